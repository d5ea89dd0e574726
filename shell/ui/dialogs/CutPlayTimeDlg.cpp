/*
 * Edits the pre-roll in milliseconds while the setting itself stays in samples.
 * RunCutPlayPreRollDialog converts the setting into m_Time, runs the dialog and converts m_Time
 * back only after OK; DoDataExchange carries the value between m_Time and the edit field.
 */
#include "shell/ui/dialogs/CutPlayTimeDlg.h"

#include "engine/display/TimeConvert.h"
#include "store/Settings.h"

#include <algorithm>

DialogTemplate CutPlayTimeDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_CUTPLAYTIME;
    t.caption = QString::fromUtf8("Setzt Zeit für Spielen vom/zum Schnitt");
    t.cx = 186;
    t.cy = 62;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, QString::fromUtf8("Millisekunden:"), 7, 12, 60, 8, 0},
        {DlgControl::Edit, IDC_CUTPLAYTIME_MS, QString(), 70, 10, 60, 12, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 7, 40, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 68, 40, 50, 14, 0},
        {DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 129, 40, 50, 14, 0},
    };
    return t;
}

CCutPlayTimeDlg::CCutPlayTimeDlg(CWnd* parent) : CDialog(CutPlayTimeDlgTemplate(), parent)
{
}

void CCutPlayTimeDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // The exchange works on a copy, so an entry that is no number or lies out of range leaves
    // m_Time as it was.
    int value = m_Time;
    DDX_Text(dx, IDC_CUTPLAYTIME_MS, value);
    DDV_MinMaxInt(dx, value, 0, CutPlayTimeMaxMs);
    if (!dx->m_bFailed)
        m_Time = value;
}

int RunCutPlayPreRollDialog(ProjektInfo* project, CWnd* parent)
{
    if (!project)
        return 0;
    CCutPlayTimeDlg dlg(parent);
    // A pre-roll longer than the field allows (a hand-edited setting) shows as the longest.
    dlg.m_Time = static_cast<int32_t>(
        std::clamp<int64_t>(SamplesToMs(project, Settings.PreRollSamples), 0, INT32_MAX));
    const int result = dlg.DoModal();
    // At 44100 Hz an entry of 500 ms is stored as 22050 samples; in a 48000 Hz project that same
    // setting then shows as about 459 ms.
    if (result == IDOK)
        Settings.PreRollSamples = static_cast<int32_t>(
            std::clamp<int64_t>(MsToSamples(project, dlg.m_Time), 0, INT32_MAX));
    return result;
}
