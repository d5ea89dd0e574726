/*
 * Runs a modal dialog that collects a level threshold, a minimum silence length, a start number
 * and a prefix, then hands them to a scan that sets markers in the project. Scroll bar moves and
 * typed numbers meet in SetThreshold and SetMinTime, which clamp the value and update the other
 * control, while m_bSetting keeps such updates from being handled as typing. Only OK copies
 * threshold and minimum time into the two globals that seed the next dialog.
 * SetMarkersAfterSilence starts the scan after the dialog has closed with OK.
 */
#include "edit/ui/SilenceDlg.h"

#include "edit/RangesMarkers.h"
#include "store/Messages.h"
#include "store/Projekt.h"

#include <QAbstractSlider>
#include <QScrollBar>

#include <algorithm>

// Read by the constructor and written by OnOK, so accepted settings carry over to the next dialog
// and a cancelled one leaves them alone.
int32_t SilenceThresholdDb = -30;
int32_t SilenceMinMs = 100;

namespace {

constexpr int kIdsNoActiveProjekt = 61236;
constexpr int32_t kThresholdMinDb = -60;
// Also the mirror point between bar position and time, so the bar's range and both conversions
// must keep using this one value.
constexpr int32_t kMinTimeMaxMs = 2000;
// The prefix's part that the prefixed delete looks for.
constexpr int kPrefixSearchChars = 12;

} // namespace

DialogTemplate SilenceDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_SILENCE;
    t.caption = QString::fromUtf8("Setze Cursor nach Stille...");
    t.cx = 236;
    t.cy = 150;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, QString::fromUtf8("Threshold dB"), 7, 7, 50, 8, 0},
        {DlgControl::ScrollBarVert, IDC_SILENCE_THRESHOLD_BAR, QString(), 7, 18, 10, 80, 0},
        {DlgControl::Edit, IDC_SILENCE_THRESHOLD, QString(), 20, 50, 36, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Min. Zeit   ms"), 66, 7, 56, 8, 0},
        {DlgControl::ScrollBarVert, IDC_SILENCE_MINTIME_BAR, QString(), 66, 18, 10, 80, 0},
        {DlgControl::Edit, IDC_SILENCE_MINTIME, QString(), 79, 50, 36, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Startnummer"), 130, 7, 60, 8, 0},
        {DlgControl::Edit, IDC_SILENCE_START, QString(), 130, 18, 50, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Prefix"), 130, 36, 60, 8, 0},
        {DlgControl::Edit, IDC_SILENCE_PREFIX, QString(), 130, 47, 98, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_SILENCE_DELETE_ALL, QString::fromUtf8("Lösche alle Cursor"), 130, 66, 98, 14, DS_GROUP},
        {DlgControl::PushButton, IDC_SILENCE_DELETE_PREFIXED, QString::fromUtf8("Lösche alle Cursor mit Prefix"), 130, 84, 98, 14, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 7, 126, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 66, 126, 50, 14, 0},
        {DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 178, 126, 50, 14, 0},
    };
    return t;
}

CSilenceDlg::CSilenceDlg(ProjektInfo* project, ShowThresholdLinesFn showLines, CWnd* parent)
    : CDialog(SilenceDlgTemplate(), parent), m_ThresholdDb(SilenceThresholdDb), m_MinMs(SilenceMinMs),
      m_pProjekt(project), m_showLines(showLines)
{
    // The m_bSetting test skips changes the dialog makes itself. Passing false leaves the field as
    // typed, so an entry of -75 stays visible while -60 is stored.
    AddNotify(IDC_SILENCE_THRESHOLD, EN_CHANGE, [this] {
        if (!m_bSetting)
            SetThreshold(GetDlgItemInt(IDC_SILENCE_THRESHOLD), false);
    });
    AddNotify(IDC_SILENCE_MINTIME, EN_CHANGE, [this] {
        if (!m_bSetting)
            SetMinTime(GetDlgItemInt(IDC_SILENCE_MINTIME), false);
    });
    AddCommand(IDC_SILENCE_DELETE_ALL, [this] { DeleteMarkers(false); });
    AddCommand(IDC_SILENCE_DELETE_PREFIXED, [this] { DeleteMarkers(true); });
}

bool CSilenceDlg::OnInitDialog()
{
    // Both bars are upside down: 0 dB and the longest time at the top.
    if (QScrollBar* bar = GetScrollBar(IDC_SILENCE_THRESHOLD_BAR)) {
        bar->setRange(0, -kThresholdMinDb);
        bar->setSingleStep(1);
        bar->setPageStep(10);
    }
    if (QScrollBar* bar = GetScrollBar(IDC_SILENCE_MINTIME_BAR)) {
        bar->setRange(0, kMinTimeMaxMs);
        bar->setSingleStep(1);
        bar->setPageStep(10);
    }
    m_bSetting = true;
    SetDlgItemInt(IDC_SILENCE_THRESHOLD, m_ThresholdDb);
    SetDlgItemInt(IDC_SILENCE_MINTIME, m_MinMs);
    m_bSetting = false;
    // The fields are filled already; these calls clamp the values, place the bars and report the
    // first threshold to m_showLines. Each call ends by clearing m_bSetting, so it has to be set
    // again for the fields below.
    SetThreshold(m_ThresholdDb, false);
    SetMinTime(m_MinMs, false);
    m_bSetting = true;
    SetDlgItemInt(IDC_SILENCE_START, static_cast<int>(m_StartNumber), false);
    SetDlgItemText(IDC_SILENCE_PREFIX, m_Prefix);
    m_bSetting = false;
    return true;
}

// fromBar names the control the value came from, and only the other one is written. The bar holds
// the negated level: -30 dB sits at position 30.
void CSilenceDlg::SetThreshold(int32_t db, bool fromBar)
{
    m_ThresholdDb = std::clamp(db, kThresholdMinDb, 0);
    m_bSetting = true;
    if (fromBar)
        SetDlgItemInt(IDC_SILENCE_THRESHOLD, m_ThresholdDb);
    else if (QScrollBar* bar = GetScrollBar(IDC_SILENCE_THRESHOLD_BAR))
        bar->setSliderPosition(-m_ThresholdDb);
    m_bSetting = false;
    if (m_showLines)
        m_showLines(m_pProjekt, m_ThresholdDb);
}

// Works like SetThreshold, with the bar position counted down from the maximum: 100 ms sits at
// position 1900.
void CSilenceDlg::SetMinTime(int32_t ms, bool fromBar)
{
    // No silence is shorter than a millisecond.
    m_MinMs = std::clamp(ms, 1, kMinTimeMaxMs);
    m_bSetting = true;
    if (fromBar)
        SetDlgItemInt(IDC_SILENCE_MINTIME, m_MinMs);
    else if (QScrollBar* bar = GetScrollBar(IDC_SILENCE_MINTIME_BAR))
        bar->setSliderPosition(kMinTimeMaxMs - m_MinMs);
    m_bSetting = false;
}

void CSilenceDlg::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    if (bar == GetScrollBar(IDC_SILENCE_THRESHOLD_BAR))
        SetThreshold(-pos, true);
    else if (bar == GetScrollBar(IDC_SILENCE_MINTIME_BAR))
        SetMinTime(kMinTimeMaxMs - pos, true);
}

// Runs as soon as a button is pressed, without waiting for OK, and takes the prefix from the
// field, since m_Prefix is updated only by OnOK. A null prefix stands for deleting regardless of
// name.
void CSilenceDlg::DeleteMarkers(bool prefixed)
{
    if (!m_pProjekt)
        return;
    // Cut before the conversion, so the limit counts QString characters and the UTF-8 text can be
    // longer than 12 bytes.
    const QByteArray text = GetDlgItemText(IDC_SILENCE_PREFIX).left(kPrefixSearchChars).toUtf8();
    DeleteMarkersInRange(m_pProjekt, m_pProjekt->pi_RangeInfo.ri_Left, m_pProjekt->pi_Length,
                         prefixed ? text.constData() : nullptr);
}

void CSilenceDlg::OnOK()
{
    m_StartNumber = static_cast<uint32_t>(GetDlgItemInt(IDC_SILENCE_START, nullptr, false));
    m_Prefix = GetDlgItemText(IDC_SILENCE_PREFIX);
    SilenceThresholdDb = m_ThresholdDb;
    SilenceMinMs = m_MinMs;
    EndDialog(IDOK);
}

// Returns 0 without a project, otherwise the dialog's result; the scan's outcome doesn't change
// it.
int SetMarkersAfterSilence(ProjektInfo* project, ShowThresholdLinesFn showLines, CWnd* parent)
{
    if (!project) {
        MsgBoxId(kIdsNoActiveProjekt, MB_OK);
        return 0;
    }
    CSilenceDlg dlg(project, showLines, parent);
    const int result = dlg.DoModal();
    if (result == IDOK) {
        // Kept in a local because params.prefix only points into this buffer, which has to live
        // until the scan returns.
        const QByteArray prefix = dlg.m_Prefix.toUtf8();
        SilenceMarkerParams params;
        params.thresholdDb = dlg.m_ThresholdDb;
        params.minMs = dlg.m_MinMs;
        params.startNumber = dlg.m_StartNumber;
        params.prefix = prefix.constData();
        ScanSilenceForMarkers(project, params);
    }
    return result;
}
