// "Dialog" (IDD 209) before the silence markers: two vertical scroll bars, OK and "Cancel". The
// scan's threshold and minimum are fixed (1000 sample values, 5000 values); the bars' positions
// are exchanged with the dialog but set nothing. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

struct ProjektInfo;

constexpr unsigned IDD_REMOVE_SILENCE = 209;
constexpr int IDC_SILENCE_BAR1 = 301, IDC_SILENCE_BAR2 = 302;

DialogTemplate RemoveSilenceDlgTemplate();

class CRemoveSilenceDlg : public CDialog {
public:
    explicit CRemoveSilenceDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;

    int m_Bar1 = 0;
    int m_Bar2 = 0;
};

// Command 33209: the dialog, then on OK the "S" / "E" markers of the quiet stretches of the
// range (effects/SilenceScan.h). The markers set, or -1 when nothing was done.
int RemoveSilence(ProjektInfo* project);
