// "DSP 4" (IDD 1559): the factor of a new-project resampling, pitch shift or time stretch of the
// whole wave project (effects/Dsp4Resample.h), given as a factor, halftones, a new length, rate,
// duration or tempo. OK builds the new project "RESAMPLE" (and "PITCHSHF" for pitch shifting);
// the source stays as it is. Its texts are English. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct ProjektInfo;

constexpr unsigned IDD_DSP4 = 1559;
constexpr int IDC_D4_FACTOR = 163, IDC_D4_HALFTONES = 164;
constexpr int IDC_D4_LENGTH_OLD = 165, IDC_D4_LENGTH_NEW = 166;
constexpr int IDC_D4_RATE_OLD = 167, IDC_D4_RATE_NEW = 168;
constexpr int IDC_D4_DURATION_OLD = 169, IDC_D4_DURATION_NEW = 170;
constexpr int IDC_D4_BPM_OLD = 177, IDC_D4_BPM_NEW = 178;
constexpr int IDC_D4_BLOCK = 329;
constexpr int IDC_D4_ALGORITHM = 171;  // 171..174

DialogTemplate Dsp4DlgTemplate();

class CDsp4Dlg : public CDialog {
public:
    explicit CDsp4Dlg(ProjektInfo* project, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    double m_Factor = 1.0;
    int m_Halftones = 0;
    double m_BpmOld = 120.0;
    double m_BpmNew = 120.0;
    int m_Block = 3;
    int m_Algorithm = 0;

private:
    void FactorChanged();
    void FromHalftones();
    void FromRatio(int id, int32_t old);
    void BpmOldChanged();
    void FromBpm();
    void SetAlgorithm(int algorithm);
    void WriteFactor(double x);

    ProjektInfo* m_pProjekt;
    int32_t m_OldLength = 0;
    int32_t m_OldRate = 44100;
    int32_t m_OldDuration = 0;
    bool m_Writing = false;
};

// Runs the dialog on the project; OK builds the new project(s).
void RunDsp4Dlg(ProjektInfo* project);
