/*
 * Edits a project's range through start, length and end fields that are kept in agreement. Leaving
 * a field runs its callback, which limits the typed value, writes the range at once through
 * SetRange and refills the fields that depend on it. The range in the project is the state that
 * counts; the fields only show it. Since each change is written immediately, closing the dialog
 * has nothing left to store.
 */
#include "edit/ui/RangeEditDlg.h"

#include <algorithm>

#include "store/Projekt.h"
#include "store/ProjektViews.h"

namespace {

// A group is 48 units high and the callers place them at 7, 59 and 111, which leaves 4 units
// between two groups.
void AddGroup(std::vector<DlgItem>& items, const QString& title, const TimeFieldIds& ids, int y)
{
    items.push_back({DlgControl::GroupBox, -1, title, 7, y, 266, 48, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("Samples:"), 14, y + 12, 40, 8, 0});
    items.push_back({DlgControl::Edit, ids.samples, QString(), 56, y + 10, 78, 12, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("ms:"), 140, y + 12, 40, 8, 0});
    items.push_back({DlgControl::Edit, ids.milliseconds, QString(), 184, y + 10, 82, 12, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("SMPTE:"), 14, y + 30, 40, 8, 0});
    items.push_back({DlgControl::Edit, ids.timeCode, QString(), 56, y + 28, 78, 12, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("Takt:"), 140, y + 30, 40, 8, 0});
    items.push_back({DlgControl::Edit, ids.bars, QString(), 184, y + 28, 82, 12, 0});
}

} // namespace

DialogTemplate RangeEditTemplate()
{
    DialogTemplate t;
    t.id = IDD_RANGEEDIT;
    t.caption = QString::fromUtf8("Bereichs-Editor");
    t.cx = 280;
    t.cy = 188;
    t.style = DLG_SYSMENU | DLG_CENTER;
    AddGroup(t.items, QString::fromUtf8("Bereichs-Start"), TimeFieldsFirst, 7);
    AddGroup(t.items, QString::fromUtf8("Bereichs-Länge"), TimeFieldsSecond, 59);
    AddGroup(t.items, QString::fromUtf8("Bereichs-Ende"), TimeFieldsThird, 111);
    t.items.push_back({DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 60, 166, 50, 14, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 170, 166, 50, 14, 0});
    return t;
}

CRangeEditDlg::CRangeEditDlg(ProjektInfo* project, CWnd* parent)
    : CDialog(RangeEditTemplate(), parent), m_project(project), m_projectConst(project)
{
    m_start.Connect(*this, &m_projectConst, [this] { StartApplied(); });
    m_length.Connect(*this, &m_projectConst, [this] { LengthApplied(); });
    m_end.Connect(*this, &m_projectConst, [this] { EndApplied(); });
}

bool CRangeEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillAll();
    return true;
}

void CRangeEditDlg::FillAll()
{
    if (!m_project)
        return;
    const RangeInfo& r = m_project->pi_RangeInfo;
    m_start.Fill(*this, m_project, r.ri_Left);
    m_end.Fill(*this, m_project, r.ri_Right);
    m_length.Fill(*this, m_project, r.ri_Right - r.ri_Left);
}

// Expects limits that are already checked: left not above right, both inside the project. The old
// range is copied before the write because both the previous-range field and the windows need it.
void CRangeEditDlg::SetRange(int32_t left, int32_t right)
{
    const RangeInfo before = m_project->pi_RangeInfo;
    m_project->pi_PrevRangeInfo = before;
    m_project->pi_RangeInfo.ri_Left = left;
    m_project->pi_RangeInfo.ri_Right = right;
    ProjektViews().RangeChanged(m_project, before, 1);
}

void CRangeEditDlg::StartApplied()
{
    if (!m_project)
        return;
    // A start typed behind the end takes the end along (the range keeps its length, cut at the
    // project's end): lowering it to the end would throw the typed position away, and a cursor
    // could then never be moved by its start field.
    const int32_t left = m_project->pi_RangeInfo.ri_Left;
    int32_t end = m_project->pi_RangeInfo.ri_Right;
    // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined for
    // reversed bounds.
    const int32_t start = std::clamp(m_start.Value(), 0, std::max(m_project->pi_Length, 0));
    // In a project of 1000 samples with the range 100 to 300, a start of 950 gives the end min(950
    // + 200, 1000) = 1000 and a length of 50. A start of 200 leaves the end at 300.
    if (start > end)
        end = std::min(start + std::max(end - left, 0), m_project->pi_Length);
    SetRange(start, end);
    m_start.Fill(*this, m_project, start);
    m_end.Fill(*this, m_project, end);
    m_length.Fill(*this, m_project, end - start);
}

void CRangeEditDlg::EndApplied()
{
    if (!m_project)
        return;
    // An end typed before the start is raised to it, which leaves an empty range: with the start
    // at 100, an end of 50 becomes 100. The second step caps it at the project's length.
    int32_t end = std::max(m_end.Value(), m_project->pi_RangeInfo.ri_Left);
    end = std::min(end, m_project->pi_Length);
    SetRange(m_project->pi_RangeInfo.ri_Left, end);
    m_end.Fill(*this, m_project, end);
    m_length.Fill(*this, m_project, end - m_start.Value());
}

void CRangeEditDlg::LengthApplied()
{
    if (!m_project)
        return;
    const int32_t left = m_project->pi_RangeInfo.ri_Left;
    // A negative length counts as 0. With the start at 900 in a project of 1000 samples, a length
    // of 300 ends at 1000, and the field is refilled with 100.
    const int32_t end = std::min(left + std::max(m_length.Value(), 0), m_project->pi_Length);
    SetRange(left, end);
    m_end.Fill(*this, m_project, end);
    m_length.Fill(*this, m_project, end - m_start.Value());
}

void RunRangeEditor(ProjektInfo* project, CWnd* parent)
{
    if (!project)
        return;
    CRangeEditDlg dlg(project, parent);
    dlg.DoModal();
}
