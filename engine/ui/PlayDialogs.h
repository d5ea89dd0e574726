// The playback dialogs: the dither options (command 33261 of the Setup menu), the AUX playback
// devices (opened from the mixer windows), and the "Preload" wait between preparing and starting a
// play. The engine waits in the preload dialog through its windows (engine/EngineWindows.h).
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

inline constexpr unsigned IDD_DITHER = 1675;
inline constexpr unsigned IDD_AUXDEVICES = 1686;
inline constexpr unsigned IDD_PRELOAD = 159;
inline constexpr int IDC_DITHER_BITS = 102;
inline constexpr int IDC_DITHER_NONE = 324;
inline constexpr int IDC_DITHER_RECT = 325;
inline constexpr int IDC_DITHER_TRI = 327;
inline constexpr int IDC_AUX_DEVICE1 = 462;
inline constexpr int IDC_AUX_DEVICE2 = 463;

// "Dithering-Optionen": depth and kind of the dither noise; OK stores them and rebuilds the table.
class CDitherDialog : public CDialog {
public:
    explicit CDitherDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
};

// "AUX Wiedergabe Devices": a selection is stored at once, so Cancel keeps it too.
class CAuxDevicesDialog : public CDialog {
public:
    explicit CAuxDevicesDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
};

// The Setup menu's "Dithering Optionen...".
int RunDitherDialog(CWnd* parent);
// The mixer windows' AUX devices button.
int OpenAuxDevicesDialog(CWnd* parent = nullptr);
// The modal "Preload" dialog: bottom right of the screen the first time, later where the
// play-parameter window was last.
void RunPreloadDialogQt();
// The play-parameter window notes its place when it closes: later preload dialogs open there.
void SetPreloadPlace(int x, int y);

