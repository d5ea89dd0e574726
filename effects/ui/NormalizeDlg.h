// "Normalisierung" (IDD 2105): the target level of normalizing as a percentage of full scale,
// typed as percent or dB, set with an inverted slider (0..400 %) or the 100 % and 50 % buttons,
// with the level change the peak undergoes shown beside it. "Vorschau" plays the first seconds
// of the range normalized with the current value.
//
// The runner measures the peak first (a silent range ends it with message 265) and keeps the
// value of an OK for the next run of this program. Cancel keeps the value the dialog started
// with, also after a preview. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

constexpr unsigned IDD_NORMALIZE = 2105;
constexpr int IDC_NORMALIZE_PERCENT = 127;
constexpr int IDC_NORMALIZE_DB = 466;
constexpr int IDC_NORMALIZE_BAR = 123;
constexpr int IDC_NORMALIZE_100 = 124;
constexpr int IDC_NORMALIZE_50 = 125;
constexpr int IDC_NORMALIZE_DIFFERENCE = 249;
constexpr int IDC_NORMALIZE_COPY = 302;
constexpr int IDC_NORMALIZE_PREVIEW = 3;
constexpr int IDC_NORMALIZE_HELP = 9;

DialogTemplate NormalizeDlgTemplate();

class CNormalizeDlg : public CDialog {
public:
    // full: the full-scale value of the data; peak: the measured peak.
    CNormalizeDlg(ProjektInfo* project, int32_t full, int32_t peak, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    // The percent edit as a whole number 0..400; a dB value typed has set it already.
    void DoDataExchange(CDataExchange* dx) override;

    float m_Percent;

private:
    void PercentTyped();
    void DbTyped();
    void SetPercent(float percent, const QString& percentText);
    void ShowDb();
    void ShowDifference();
    void Preview();

    ProjektInfo* m_pProjekt;
    int32_t m_Full;
    int32_t m_Peak;
    float m_OpenPercent;
    QString m_DbShown; // the dB edit's text as last shown or taken over
};

// The dialog runner of effect type 1: 1 on OK.
int NormalizeDialog(ProjektInfo* project, PlayListEntry* object);
