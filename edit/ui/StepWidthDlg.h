// "Schrittweite für Objekt / Crossfade Editierung" (command 33410 and the crossfade editor's
// "-?+"): the two step widths of the keyboard nudge (settings ssb_ObjectMoveTimeInSamples0 and
// 1). OK stores both, "Abbruch" keeps them.
//
// Not built yet: the time-field groups (milliseconds, SMPTE, bars); the widths are entered in
// samples.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

constexpr unsigned IDD_STEP_WIDTH = 306;
constexpr int IDC_STEP1_SAMPLES = 205;
constexpr int IDC_STEP2_SAMPLES = 208;

DialogTemplate StepWidthDlgTemplate();

class CStepWidthDlg : public CDialog {
public:
    explicit CStepWidthDlg(CWnd* parent = nullptr);
    int32_t m_Step1 = 0;
    int32_t m_Step2 = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

// The dialog on the two settings; IDOK when it stored them.
int OpenStepWidthDialog(CWnd* parent);
