#include "edit/ui/StepWidthDlg.h"

#include "platform/CommandIds.h"
#include "store/Settings.h"

namespace {
// The longest step: about half an hour at 48 kHz.
constexpr int kMaxStep = 100000000;
} // namespace

DialogTemplate StepWidthDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_STEP_WIDTH;
    t.caption = QString::fromUtf8("Schrittweite für Objekt / Crossfade Editierung");
    t.cx = 200;
    t.cy = 96;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::GroupBox, -1, QString::fromUtf8("Schrittweite 1"), 6, 4, 188, 28, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Samples:"), 12, 16, 40, 8, 0},
        {DlgControl::Edit, IDC_STEP1_SAMPLES, QString(), 56, 14, 80, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Schrittweite 2"), 6, 36, 188, 28, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Samples:"), 12, 48, 40, 8, 0},
        {DlgControl::Edit, IDC_STEP2_SAMPLES, QString(), 56, 46, 80, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 30, 72, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 110, 72, 50, 14, 0},
    };
    return t;
}

CStepWidthDlg::CStepWidthDlg(CWnd* parent) : CDialog(StepWidthDlgTemplate(), parent) {}

void CStepWidthDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    int a = m_Step1;
    int b = m_Step2;
    DDX_Text(dx, IDC_STEP1_SAMPLES, a);
    DDV_MinMaxInt(dx, a, 1, kMaxStep);
    DDX_Text(dx, IDC_STEP2_SAMPLES, b);
    DDV_MinMaxInt(dx, b, 1, kMaxStep);
    if (!dx->m_bFailed) {
        m_Step1 = a;
        m_Step2 = b;
    }
}

int OpenStepWidthDialog(CWnd* parent)
{
    CStepWidthDlg dlg(parent);
    dlg.m_Step1 = Settings.ssb_ObjectMoveTimeInSamples0;
    dlg.m_Step2 = Settings.ssb_ObjectMoveTimeInSamples1;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        Settings.ssb_ObjectMoveTimeInSamples0 = dlg.m_Step1;
        Settings.ssb_ObjectMoveTimeInSamples1 = dlg.m_Step2;
    }
    return result;
}
