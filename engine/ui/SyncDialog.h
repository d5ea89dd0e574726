// The "Synchronisation" dialog (command 33007): the MIDI devices and settings of MIDI clock and
// time-code input and output. Showing it closes every sync device; OK stores the settings and
// opens the devices of what is active (engine/sync/Sync.h).
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

struct ProjektInfo;

inline constexpr unsigned IDD_SYNC = 1540;
inline constexpr int IDC_SYNC_SMPTE_IN_LIST = 245;
inline constexpr int IDC_SYNC_24 = 246;
inline constexpr int IDC_SYNC_25 = 247;
inline constexpr int IDC_SYNC_30_DROP = 248;
inline constexpr int IDC_SYNC_30 = 249;
inline constexpr int IDC_SYNC_SMPTE_IN_ACTIVE = 250;
inline constexpr int IDC_SYNC_CLOCK_IN_LIST = 251;
inline constexpr int IDC_SYNC_CLOCK_IN_ACTIVE = 252;
inline constexpr int IDC_SYNC_CLOCK_OUT_LIST = 253;
inline constexpr int IDC_SYNC_CLOCK_OUT_ACTIVE = 254;
inline constexpr int IDC_SYNC_OFFSET_MS = 255;
inline constexpr int IDC_SYNC_IN_BPM = 256;
inline constexpr int IDC_SYNC_OFFSET_SMPTE = 257;
inline constexpr int IDC_SYNC_OUT_BPM = 258;
inline constexpr int IDC_SYNC_FX = 259;
inline constexpr int IDC_SYNC_PREROLL = 260;
inline constexpr int IDC_SYNC_MTC_OUT_LIST = 261;
inline constexpr int IDC_SYNC_CHASE_LOCK = 262;
inline constexpr int IDC_SYNC_VELOCITY = 263;
inline constexpr int IDC_SYNC_MEDIA_LIST = 264;
inline constexpr int IDC_SYNC_HARDWARE_PITCH = 265;
inline constexpr int IDC_SYNC_MTC_OUT_ACTIVE = 266;
inline constexpr int IDC_SYNC_ACTIVE = 267;
inline constexpr int IDC_SYNC_DIRECT = 273;

class CSyncDlg : public CDialog {
public:
    explicit CSyncDlg(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    // Writes the fields from the stored values (the dialog's repaint).
    void WriteFields();

private:
    void OnActiveClicked(int id);
    void OnTempoChanged(int id);
    void OnTempoLeft(int id);
    void OnOffsetMsLeft();
    void OnOffsetSmpteLeft();
    void OnFactorLeft();
    int32_t Rate() const;
};

// Command 33007: remembers the project as the sync project and runs the dialog.
int RunSyncDialog(ProjektInfo* project, CWnd* parent = nullptr);
