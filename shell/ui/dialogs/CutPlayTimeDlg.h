// The pre-roll of the play-to-cut and play-from-cut commands: how long before a cut the play
// starts, entered in milliseconds and kept in samples (setting PreRollSamples).
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

constexpr unsigned IDD_CUTPLAYTIME = 1668;
constexpr int IDC_CUTPLAYTIME_MS = 205;
// Longest pre-roll the dialog accepts, in milliseconds.
constexpr int CutPlayTimeMaxMs = 100000;

class CCutPlayTimeDlg : public CDialog {
public:
    explicit CCutPlayTimeDlg(CWnd* parent = nullptr);

    // The edit field: an integer of 0..CutPlayTimeMaxMs milliseconds, else the framework's
    // message and the dialog stays open.
    void DoDataExchange(CDataExchange* dx) override;

    int32_t m_Time = 0; // milliseconds
};

DialogTemplate CutPlayTimeDlgTemplate();

// The pre-roll command on the active project: shows the dialog with the current pre-roll in
// milliseconds; OK stores the entry as samples of the project's rate. Cancel changes nothing.
// Returns the dialog's result (IDOK or IDCANCEL), 0 for a null project.
int RunCutPlayPreRollDialog(ProjektInfo* project, CWnd* parent = nullptr);
