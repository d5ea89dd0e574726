/*
 * Puts a modal dialog in front of the silence scan: RemoveSilence hands the project to MarkSilence
 * when the dialog ends with OK, and returns that function's result.
 */
#include "effects/ui/SilenceDlg.h"

#include "effects/SilenceScan.h"
#include "store/Projekt.h"

DialogTemplate RemoveSilenceDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_REMOVE_SILENCE;
    t.caption = QString::fromUtf8("Dialog");
    t.cx = 186;
    t.cy = 94;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::ScrollBarVert, IDC_SILENCE_BAR1, QString(), 20, 8, 10, 78, 0},
        {DlgControl::ScrollBarVert, IDC_SILENCE_BAR2, QString(), 50, 8, 10, 78, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 129, 7, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Cancel"), 129, 24, 50, 14, 0},
        {DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 129, 72, 50, 14, 0},
    };
    return t;
}

CRemoveSilenceDlg::CRemoveSilenceDlg(CWnd* parent) : CDialog(RemoveSilenceDlgTemplate(), parent) {}

void CRemoveSilenceDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Scroll(dx, IDC_SILENCE_BAR1, m_Bar1);
    DDX_Scroll(dx, IDC_SILENCE_BAR2, m_Bar2);
}

int RemoveSilence(ProjektInfo* project)
{
    if (!project)
        return -1;
    CRemoveSilenceDlg dlg;
    // The length is tested after the dialog, so an empty project still shows it and then gives -1,
    // just as a cancelled dialog does.
    if (dlg.DoModal() != IDOK || project->pi_Length == 0)
        return -1;
    return MarkSilence(project);
}
