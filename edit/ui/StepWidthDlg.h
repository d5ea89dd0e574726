// "Schrittweite für Objekt / Crossfade Editierung" (command 33410 and the crossfade editor's
// "-?+"): the two step widths of the keyboard nudge (settings ssb_ObjectMoveTimeInSamples0 and
// 1), each in a time-field group (samples, milliseconds, time code, bars counted from 0) that
// reads in the project's rate and tempo. OK stores both, "Abbruch" keeps them.
//
// GUI thread only.
#pragma once

#include "engine/ui/TimeFieldGroup.h"
#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

constexpr unsigned IDD_STEP_WIDTH = 306;
constexpr int IDC_STEP1_SAMPLES = 205;
constexpr int IDC_STEP2_SAMPLES = 208;

DialogTemplate StepWidthDlgTemplate();

class CStepWidthDlg : public CDialog {
public:
    // project: whose rate and tempo the fields other than samples use (null: samples only).
    explicit CStepWidthDlg(CWnd* parent = nullptr, const ProjektInfo* project = nullptr);
    int32_t m_Step1 = 0;
    int32_t m_Step2 = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    const ProjektInfo* m_project;
    TimeFieldGroup m_group1{TimeFieldsFirst, 1};
    TimeFieldGroup m_group2{TimeFieldsStep2, 1};
};

// The dialog on the two settings; IDOK when it stored them.
int OpenStepWidthDialog(CWnd* parent, const ProjektInfo* project = nullptr);
