// The modeless play-parameter window "Abspiel-Parameter" and its modal companion "Möglichkeiten
// Wiedergabe" (what the chosen output device accepts).
//
// One window at a time; PlayParamDlg points at it (null when none). Its arithmetic and play
// buttons are engine/play/PlayParams.h; the window only shows the record and passes the user's input.
// The output device list holds every device of the driver (the sound card's and the virtual
// ones) and stores the choice as PlayDevice at once.
//
// GUI thread only.
#pragma once

#include "engine/play/PlayParams.h"
#include "platform/ui/Dialog.h"

#include <cstdint>

inline constexpr unsigned IDD_PLAYPARAM = 114;
inline constexpr unsigned IDD_PLAYCAPS = 146;
inline constexpr unsigned ID_PLAY_PARAMS = 32954;

class CPlayParamDlg : public CDialog {
public:
    explicit CPlayParamDlg(ProjektInfo* project);
    ~CPlayParamDlg() override;
    bool OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;

    // A project window got the focus.
    void ShowRate(int32_t rate);
    const PlayParamState& State() const { return m_state; }

private:
    void ShowVaripitch();
    void ShowRateControls();
    void EnableVaripitch();
    void OnRateRadio(int id);
    void OnRateEdit();
    void OnFieldLeft(int id);

    PlayParamState m_state{};
    bool m_quiet = false; // the window writes its own fields: their change notices are not input
};

extern CPlayParamDlg* PlayParamDlg;

// Command 32954: opens the window, or closes it when it is open.
void TogglePlayParamDialog();
bool IsPlayParamDialogOpen();
// A project window got the focus: the window shows the project's rate.
void UpdatePlayParamDialog(int32_t rate);
// IDD 146 for PlayDevice, modal.
int RunPlayCapsDialog(CWnd* parent = nullptr);

// The capability bits of a device as the old format word put them, from the formats the driver
// accepts (bits 0-3 11.025 kHz, 4-7 22.05 kHz, 8-11 44.1 kHz; in each 8-bit mono, 8-bit stereo,
// 16-bit mono, 16-bit stereo).
uint32_t PlayDeviceFormatBits(uint32_t device);
