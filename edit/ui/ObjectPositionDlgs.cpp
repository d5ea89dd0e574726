/*
 * Dialogs that ask for a time in samples, milliseconds, time code or bars and then move objects,
 * copy them several times or set the CD pause. The constructors store the start values,
 * OnInitDialog fills the fields, and OnOK first takes over what was typed but not yet applied. In
 * the copy dialog, difference, count and duration depend on each other: duration is count times
 * difference, and a change to one recalculates another. The functions at the end run the dialogs
 * and act only on IDOK.
 */
#include "edit/ui/ObjectPositionDlgs.h"

#include <algorithm>
#include <climits>

#include "edit/ObjectPositions.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/Settings.h"

namespace {

// Adds a frame and four labelled edits with its top at y. The frame must stay the first item
// pushed, because PauseLengthDlgTemplate renames it through items.front().
void AddTimeGroup(std::vector<DlgItem>& items, const QString& title, const TimeFieldIds& ids, int y)
{
    items.push_back({DlgControl::GroupBox, -1, title, 7, y, 226, 48, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("Samples:"), 14, y + 12, 34, 8, 0});
    items.push_back({DlgControl::Edit, ids.samples, QString(), 50, y + 10, 66, 12, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("Millisec.:"), 122, y + 12, 38, 8, 0});
    items.push_back({DlgControl::Edit, ids.milliseconds, QString(), 160, y + 10, 66, 12, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("SMPTE:"), 14, y + 30, 34, 8, 0});
    items.push_back({DlgControl::Edit, ids.timeCode, QString(), 50, y + 28, 66, 12, 0});
    items.push_back({DlgControl::Label, -1, QString::fromUtf8("Takte:"), 122, y + 30, 38, 8, 0});
    items.push_back({DlgControl::Edit, ids.bars, QString(), 160, y + 28, 66, 12, 0});
}

// Limits a 64-bit result to 0..INT32_MAX. Callers widen a factor before multiplying, or the
// product would overflow before it gets here: 2,000,000 times 2,000 is 4,000,000,000 and becomes
// 2,147,483,647.
int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX));
}

} // namespace

DialogTemplate MoveObjectsDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_MOVE_OBJECTS;
    t.caption = QString::fromUtf8("Objekte verschieben nach...");
    t.cx = 240;
    t.cy = 80;
    t.style = DLG_SYSMENU | DLG_CENTER;
    AddTimeGroup(t.items, QString::fromUtf8("Neue Startposition"), TimeFieldsFirst, 6);
    t.items.push_back({DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 60, 60, 50, 14, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 130, 60, 50, 14, 0});
    return t;
}

DialogTemplate PauseLengthDlgTemplate()
{
    DialogTemplate t = MoveObjectsDlgTemplate();
    t.id = IDD_PAUSE_LENGTH;
    t.caption = QString::fromUtf8("Länge der Pausen setzen...");
    t.items.front().text = QString::fromUtf8("Neue Pausenlänge");
    return t;
}

DialogTemplate MultiCopyDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_MULTI_COPY;
    t.caption = QString::fromUtf8("Objekte mehrfach kopieren");
    t.cx = 240;
    t.cy = 172;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("Objekt-Anzahl:"), 14, 10, 56, 8, 0});
    t.items.push_back({DlgControl::Edit, IDC_MULTI_COUNT, QString(), 72, 8, 44, 12, DS_NUMBER});
    AddTimeGroup(t.items, QString::fromUtf8("Zeit-Differenz"), TimeFieldsFirst, 26);
    AddTimeGroup(t.items, QString::fromUtf8("Dauer"), TimeFieldsSecond, 78);
    t.items.push_back({DlgControl::CheckBox, IDC_MULTI_GROUP, QString::fromUtf8("Neue Objekte gruppieren"), 14, 132, 120, 10, 0});
    t.items.push_back({DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 60, 152, 50, 14, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 130, 152, 50, 14, 0});
    return t;
}

CMoveObjectsDlg::CMoveObjectsDlg(const ProjektInfo* vip, int32_t start, CWnd* parent)
    : CMoveObjectsDlg(MoveObjectsDlgTemplate(), vip, start, parent)
{
}

CMoveObjectsDlg::CMoveObjectsDlg(const DialogTemplate& t, const ProjektInfo* project, int32_t value, CWnd* parent)
    : CDialog(t, parent), m_vip(project)
{
    m_position.SetValue(value);
    // The callback is empty because this dialog has a single time group and no other value to
    // recalculate.
    m_position.Connect(*this, &m_vip, [] {});
}

CPauseLengthDlg::CPauseLengthDlg(const ProjektInfo* project, int32_t length, CWnd* parent)
    : CMoveObjectsDlg(PauseLengthDlgTemplate(), project, length, parent)
{
}

bool CMoveObjectsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_position.Fill(*this, m_vip, m_position.Value());
    return true;
}

void CMoveObjectsDlg::OnOK()
{
    // Enter can trigger OK while a field still has the focus, so its text is applied before the
    // dialog closes.
    m_position.ApplyPending(*this, m_vip);
    CDialog::OnOK();
}

CMultiCopyDlg::CMultiCopyDlg(const ProjektInfo* vip, int32_t difference, CWnd* parent)
    : CDialog(MultiCopyDlgTemplate(), parent), m_vip(vip)
{
    m_difference.SetValue(difference);
    // The duration starts out consistent with the preset difference and m_count, by the same
    // formula as in DifferenceApplied.
    m_duration.SetValue(Clamp32(int64_t(difference) * m_count));
    m_difference.Connect(*this, &m_vip, [this] { DifferenceApplied(); });
    m_duration.Connect(*this, &m_vip, [this] { DurationApplied(); });
    AddNotify(IDC_MULTI_COUNT, EN_KILLFOCUS, [this] { CountLeft(); });
}

bool CMultiCopyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemInt(IDC_MULTI_COUNT, m_count);
    // The copies are always grouped: the box shows it.
    CheckDlgButton(IDC_MULTI_GROUP, 1);
    m_difference.Fill(*this, m_vip, m_difference.Value());
    m_duration.Fill(*this, m_vip, m_duration.Value());
    return true;
}

// The count is kept and the duration follows: 4 copies at 1000 samples give 4000.
void CMultiCopyDlg::DifferenceApplied()
{
    m_duration.Fill(*this, m_vip, Clamp32(int64_t(m_count) * m_difference.Value()));
}

// The count is kept and the difference follows, rounded down: 1000 samples over 3 copies give 333.
// The duration field still holds 1000 until CountLeft sets it to 999.
void CMultiCopyDlg::DurationApplied()
{
    // No copies give no difference to divide into: the difference stays.
    if (m_count > 0)
        m_difference.Fill(*this, m_vip, m_duration.Value() / m_count);
    SetDlgItemInt(IDC_MULTI_COUNT, m_count);
}

// Text that is no number counts as 0, and so does a negative one. The difference is kept, so a
// count of 0 makes the duration 0.
void CMultiCopyDlg::CountLeft()
{
    bool ok = false;
    const int n = GetDlgItemInt(IDC_MULTI_COUNT, &ok, false);
    m_count = ok ? std::max(n, 0) : 0;
    m_duration.Fill(*this, m_vip, Clamp32(int64_t(m_difference.Value()) * m_count));
}

// The count comes last because it recalculates the duration from the final difference; it is read
// here since the edit may not have lost the focus yet.
void CMultiCopyDlg::OnOK()
{
    if (m_difference.ApplyPending(*this, m_vip))
        DifferenceApplied();
    if (m_duration.ApplyPending(*this, m_vip))
        DurationApplied();
    CountLeft();
    CDialog::OnOK();
}

// Without a selected object no dialog opens and the result is 0. The first one's start is the
// preset.
int MoveObjectsToPosition(ProjektInfo* vip, CWnd* parent)
{
    PlayListEntry* first = FirstSelectedObject(vip);
    if (!first)
        return 0;
    CMoveObjectsDlg dlg(vip, first->pl_Start, parent);
    if (dlg.DoModal() != IDOK)
        return 0;
    MoveSelectedObjectsTo(vip, dlg.Position());
    return 1;
}

int MultiCopyObjects(ProjektInfo* vip, CWnd* parent)
{
    if (!vip)
        return 0;
    int32_t first = 0;
    int32_t last = 0;
    SelectedObjectsSpan(vip, &first, &last);
    // The preset difference is the length of the selection: a span from 48000 to 144000 gives
    // 96000, so each copy starts where the one before ends. The duration is not passed on below,
    // as it only helps to find the difference.
    CMultiCopyDlg dlg(vip, std::max(last - first, 0), parent);
    if (dlg.DoModal() != IDOK)
        return 0;
    return MultiCopySelectedObjects(vip, dlg.Count(), dlg.Difference());
}

// The project serves the time fields; the pause itself is kept in Settings, not in the project,
// and stays as it was on Cancel.
int PauseLengthDialog(ProjektInfo* project, CWnd* parent)
{
    CPauseLengthDlg dlg(project, Settings.CDPauseInSamples, parent);
    if (dlg.DoModal() != IDOK)
        return 0;
    Settings.CDPauseInSamples = dlg.Length();
    return 1;
}
