// "DSP 7" (IDD 1562): the delay bank's mode, feedback, base length and the lines that sound,
// and "Test", which plays the project through the bank in real time (unit mode 31). Reached by
// command 1562 of the project document ("Effekte" > "DSP 7..."). GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

struct ProjektInfo;

constexpr unsigned IDD_DSP7 = 1562;
constexpr int IDC_D7_COMB = 376, IDC_D7_ALLPASS = 377, IDC_D7_TAPS = 378;
constexpr int IDC_D7_BASE = 379, IDC_D7_FEEDBACK = 380, IDC_D7_FIRST = 381, IDC_D7_LAST = 382;
constexpr int IDC_D7_TEST = 383;

DialogTemplate Dsp7DlgTemplate();

class CDsp7Dialog : public CDialog {
public:
    explicit CDsp7Dialog(ProjektInfo* project, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;

    ProjektInfo* m_pProjekt;

    static bool s_Opened;

private:
    void Repaint();
    void EditChanged(int id);
    void Test();

    bool m_Painting = false;
};

// Command 1562 on an editable wave project: a 16-bit project (message 61417 otherwise) with a
// range (61266), the dialog, and on OK the bank over the range as one undoable step. 1 when it
// ran.
int RunDsp7(ProjektInfo* project);
