// "Setze Cursor nach Stille...": markers where the sound resumes after silence in a wave
// project's range.
//
// The threshold (-60..0 dB) and the minimum silence (1..2000 ms) are set with an inverted scroll
// bar or typed; while the threshold moves, the caller's line display shows it in the project's
// window. Two buttons delete the markers from the range start on (all, or those whose name
// contains the prefix) without closing the dialog. OK runs the scan (edit/SilenceMarkers.h)
// and keeps threshold and minimum for the next run of this program.
//
// GUI thread only.
#pragma once

#include "edit/SilenceMarkers.h"
#include "platform/ui/Dialog.h"

#include <QString>

#include <cstdint>

struct ProjektInfo;

constexpr unsigned IDD_SILENCE = 1550;
constexpr int IDC_SILENCE_THRESHOLD_BAR = 276;
constexpr int IDC_SILENCE_THRESHOLD = 277;
constexpr int IDC_SILENCE_MINTIME_BAR = 285;
constexpr int IDC_SILENCE_MINTIME = 286;
constexpr int IDC_SILENCE_START = 287;
constexpr int IDC_SILENCE_PREFIX = 288;
constexpr int IDC_SILENCE_DELETE_ALL = 3;
constexpr int IDC_SILENCE_DELETE_PREFIXED = 4;

// Shows the threshold (dB) as level lines in the project's window; null: no lines.
using ShowThresholdLinesFn = void (*)(ProjektInfo* project, int32_t thresholdDb);

DialogTemplate SilenceDlgTemplate();

class CSilenceDlg : public CDialog {
public:
    CSilenceDlg(ProjektInfo* project, ShowThresholdLinesFn showLines, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;

    // The dialog's values: threshold and minimum as the controls show them.
    int32_t m_ThresholdDb;
    int32_t m_MinMs;
    uint32_t m_StartNumber = 0;
    QString m_Prefix;

private:
    void SetThreshold(int32_t db, bool fromBar);
    void SetMinTime(int32_t ms, bool fromBar);
    void DeleteMarkers(bool prefixed);

    ProjektInfo* m_pProjekt;
    ShowThresholdLinesFn m_showLines;
    bool m_bSetting = false;
};

// The threshold and minimum of the last OK, kept while the program runs.
extern int32_t SilenceThresholdDb;
extern int32_t SilenceMinMs;

// The command: "Kein aktives Projekt!" without a project; otherwise the dialog, and on OK the
// scan. Returns the dialog's result (0 without a project).
int SetMarkersAfterSilence(ProjektInfo* project, ShowThresholdLinesFn showLines = nullptr, CWnd* parent = nullptr);
