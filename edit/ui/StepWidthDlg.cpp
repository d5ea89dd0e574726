/*
 * Builds and runs the dialog that edits two step widths counted in samples. OpenStepWidthDialog
 * copies the settings into m_Step1 and m_Step2 before DoModal; OnInitDialog shows those members in
 * the two field groups, and OnOK reads the groups back into them. The settings are written after
 * DoModal has returned IDOK, so cancelling leaves them as they were.
 */
#include "edit/ui/StepWidthDlg.h"

#include <algorithm>

#include "store/Settings.h"

namespace {
// The longest step: about half an hour at 48 kHz.
constexpr int kMaxStep = 100000000;

void AddGroup(std::vector<DlgItem>& items, const QString& title, const TimeFieldIds& ids, int y)
{
    items.push_back({DlgControl::GroupBox, -1, title, 6, y, 228, 46, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("Samples:"), 12, y + 12, 34, 8, 0});
    items.push_back({DlgControl::Edit, ids.samples, QString(), 48, y + 10, 66, 12, DS_GROUP});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("Millisec.:"), 120, y + 12, 38, 8, 0});
    items.push_back({DlgControl::Edit, ids.milliseconds, QString(), 160, y + 10, 66, 12, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("SMPTE:"), 12, y + 28, 34, 8, 0});
    items.push_back({DlgControl::Edit, ids.timeCode, QString(), 48, y + 26, 66, 12, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("Takte:"), 120, y + 28, 38, 8, 0});
    items.push_back({DlgControl::Edit, ids.bars, QString(), 160, y + 26, 66, 12, 0});
}

} // namespace

DialogTemplate StepWidthDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_STEP_WIDTH;
    t.caption = QString::fromUtf8("Schrittweite für Objekt / Crossfade Editierung");
    t.cx = 240;
    t.cy = 124;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // A group is 46 units high: the first spans 4 to 50, the second 54 to 100, which leaves 4
    // units before the buttons at 104. A taller group needs new positions here and a larger t.cy.
    AddGroup(t.items, QString::fromUtf8("Schrittweite 1"), TimeFieldsFirst, 4);
    AddGroup(t.items, QString::fromUtf8("Schrittweite 2"), TimeFieldsStep2, 54);
    t.items.push_back({DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 50, 104, 50, 14, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 140, 104, 50, 14, 0});
    return t;
}

CStepWidthDlg::CStepWidthDlg(CWnd* parent, const ProjektInfo* project)
    : CDialog(StepWidthDlgTemplate(), parent), m_project(project)
{
    // Connect gets the address of m_project, not its value. The callbacks are empty because
    // nothing else in the dialog depends on the fields.
    m_group1.Connect(*this, &m_project, [] {});
    m_group2.Connect(*this, &m_project, [] {});
}

bool CStepWidthDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_group1.Fill(*this, m_project, m_Step1);
    m_group2.Fill(*this, m_project, m_Step2);
    return true;
}

void CStepWidthDlg::OnOK()
{
    // Pending input of both groups is applied before either value is read.
    m_group1.ApplyPending(*this, m_project);
    m_group2.ApplyPending(*this, m_project);
    // A step of 0 would make every nudge do nothing; a step beyond the limit is cut there.
    m_Step1 = std::clamp(m_group1.Value(), 1, kMaxStep);
    m_Step2 = std::clamp(m_group2.Value(), 1, kMaxStep);
    CDialog::OnOK();
}

int OpenStepWidthDialog(CWnd* parent, const ProjektInfo* project)
{
    CStepWidthDlg dlg(parent, project);
    dlg.m_Step1 = Settings.ssb_ObjectMoveTimeInSamples0;
    dlg.m_Step2 = Settings.ssb_ObjectMoveTimeInSamples1;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        Settings.ssb_ObjectMoveTimeInSamples0 = dlg.m_Step1;
        Settings.ssb_ObjectMoveTimeInSamples1 = dlg.m_Step2;
    }
    return result;
}
