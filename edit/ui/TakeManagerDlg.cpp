/*
 * Lists takes in a tree and lets the object that was passed in play one of them. Filter boxes and
 * header clicks change m_flags and end in Fill, which fetches m_rows again and rebuilds the tree
 * in the same order, so a tree row number is also an index into m_rows. Clicking a row sets
 * m_chosen, which Replace uses. OnOK stores the flags, OnCancel restores the object from m_kept,
 * and both leave through Close. OpenTakeManager changes two bits of the global flags for as long
 * as the dialog runs.
 */
#include "edit/ui/TakeManagerDlg.h"

#include <ctime>

#include "edit/ObjectPositions.h"
#include "edit/RangesMarkers.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/display/PositionText.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The column widths stay as the user leaves them until the program ends.
int ColumnWidths[4] = {100, 100, 100, 200};

// Indexed by column number, like kColumnTitles and ColumnWidths; the three arrays must keep the
// same order.
constexpr int32_t kSortOfColumn[4] = {TAKE_SORT_NAME, TAKE_SORT_POSITION, TAKE_SORT_FILE, TAKE_SORT_TIME};
constexpr const char* kColumnTitles[4] = {"Name", "Position", "File", "Recorded"};
// While the dialog is open these bits of "Flags" are off.
constexpr uint32_t kFlagsOffWhileOpen = 0x4 | 0x8;

// The creation time as local calendar text of 24 characters, empty for 0.
QString RecordedText(int32_t seconds)
{
    if (seconds == 0)
        return QString();
    // The detour through uint32_t reads a negative number as a late date instead of one before
    // 1970: -1 becomes 4294967295, which lies in the year 2106.
    const std::time_t t = std::time_t(uint32_t(seconds));
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    // Fixed English names keep the text independent of the locale. The pieces add up to
    // 3+1+3+1+2+1+8+1+4 = 24 characters, which fits text with its terminator.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %4d", days[local.tm_wday % 7], months[local.tm_mon % 12],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    return QString::fromLatin1(text);
}

} // namespace

DialogTemplate TakeManagerDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_TAKE_MANAGER;
    t.caption = QString::fromUtf8("Take-Manager");
    t.cx = 340;
    t.cy = 200;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Custom, IDC_TAKE_LIST, QString(), 6, 6, 328, 140, 0},
        {DlgControl::CheckBox, IDC_TAKE_SAME_FILE, QString::fromUtf8("nur gleiche Datei"), 6, 152, 90, 10, 0},
        {DlgControl::CheckBox, IDC_TAKE_SAME_TRACK, QString::fromUtf8("nur gleiche Spur"), 100, 152, 90, 10, 0},
        {DlgControl::CheckBox, IDC_TAKE_SAME_TIME, QString::fromUtf8("nur gleiche Zeit"), 194, 152, 90, 10, 0},
        {DlgControl::PushButton, IDC_TAKE_REPLACE, QString::fromUtf8("Ersetzen !"), 6, 178, 50, 14, 0},
        {DlgControl::PushButton, IDC_TAKE_PLAY, QString::fromUtf8("Play"), 60, 178, 40, 14, 0},
        {DlgControl::PushButton, IDC_TAKE_STAT_LONG, QString::fromUtf8("Statistik (lang)"), 104, 178, 64, 14, 0},
        {DlgControl::PushButton, IDC_TAKE_STAT_SHORT, QString::fromUtf8("Statistik (kurz)"), 172, 178, 64, 14, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 240, 178, 44, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 288, 178, 46, 14, 0},
    };
    return t;
}

// The object's material is kept here, before a button can replace it, so that OnCancel has the
// state from before the dialog. m_flags is a working copy; the setting stays unchanged until OnOK.
CTakeManagerDlg::CTakeManagerDlg(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object, CWnd* parent)
    : CDialog(TakeManagerDlgTemplate(), parent), m_vip(vip), m_track(track), m_object(object),
      m_kept(KeepObjectMaterial(object)), m_flags(Settings.ObjectReplaceFlags)
{
    AddCommand(IDC_TAKE_SAME_FILE, [this] { FilterChanged(); });
    AddCommand(IDC_TAKE_SAME_TRACK, [this] { FilterChanged(); });
    AddCommand(IDC_TAKE_SAME_TIME, [this] { FilterChanged(); });
    AddCommand(IDC_TAKE_REPLACE, [this] { Replace(); });
    // The active project is looked up at the click, not when the dialog opens, and without one the
    // button does nothing.
    AddCommand(IDC_TAKE_PLAY, [] {
        if (ProjektInfo* active = SysBase->sb_ActiveProjekt)
            TogglePlay(active, 0);
    });
    AddCommand(IDC_TAKE_STAT_LONG, [this] { Statistics(0); });
    AddCommand(IDC_TAKE_STAT_SHORT, [this] { Statistics(1); });
}

bool CTakeManagerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    QWidget* host = GetDlgItem(IDC_TAKE_LIST);
    // The template just reserves the area; the tree is created inside that control and fills it
    // through a layout without margins.
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTreeWidget(host);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(4);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_list);
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, ColumnWidths[c]);
    m_list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // QHeaderView emits sectionClicked only for clickable sections. Qt's own sorting is not
    // switched on, since it would reorder the tree without m_rows.
    m_list->header()->setSectionsClickable(true);
    QObject::connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortByColumn(c); });
    QObject::connect(m_list, &QTreeWidget::itemClicked, this,
                     [this](QTreeWidgetItem* item) { ChooseRow(m_list->indexOfTopLevelItem(item)); });
    CheckDlgButton(IDC_TAKE_SAME_FILE, (m_flags & TAKE_SAME_FILE) ? 1 : 0);
    CheckDlgButton(IDC_TAKE_SAME_TRACK, (m_flags & TAKE_SAME_TRACK) ? 1 : 0);
    CheckDlgButton(IDC_TAKE_SAME_TIME, (m_flags & TAKE_SAME_TIME) ? 1 : 0);
    Fill();
    return true;
}

// Rebuilds titles and rows from m_flags. The title of the column being sorted by gets a mark in
// front, the others a space.
void CTakeManagerDlg::Fill()
{
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << QString::fromUtf8((m_flags & kSortOfColumn[c]) ? "\u00AB" : " ") + QString::fromLatin1(kColumnTitles[c]);
    m_list->setHeaderLabels(titles);
    m_list->clear();
    // m_chosen pointed into the old m_rows, so a change of filter or sorting drops the choice and
    // the user has to click a row again.
    m_chosen = -1;
    m_rows = ListTakes(m_object, m_flags);
    const QIcon own = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    for (const TakeRow& row : m_rows) {
        char position[kPositionTextChars] = {};
        FormatPosition(m_vip, int32_t(row.take->pl_OrigPos), 0, position);
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromUtf8(row.take->pl_Name));
        item->setText(1, QString::fromUtf8(position));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, QString::fromUtf8(row.project->pi_Name));
        item->setText(3, RecordedText(row.take->pl_KeptWord));
        // The icon marks rows whose pl_KeptWord and pl_OrigTrack both equal the object's; several
        // rows can match. This is decided during filling, and Replace does not fill the list
        // again.
        if (row.take->pl_KeptWord == m_object->pl_KeptWord && row.take->pl_OrigTrack == m_object->pl_OrigTrack)
            item->setIcon(0, own);
    }
}

void CTakeManagerDlg::FilterChanged()
{
    // The three filter bits are cleared and rebuilt from the check boxes, so the sort bits in
    // m_flags survive.
    m_flags &= ~(TAKE_SAME_FILE | TAKE_SAME_TRACK | TAKE_SAME_TIME);
    if (IsDlgButtonChecked(IDC_TAKE_SAME_FILE))
        m_flags |= TAKE_SAME_FILE;
    if (IsDlgButtonChecked(IDC_TAKE_SAME_TRACK))
        m_flags |= TAKE_SAME_TRACK;
    if (IsDlgButtonChecked(IDC_TAKE_SAME_TIME))
        m_flags |= TAKE_SAME_TIME;
    Fill();
    m_list->setFocus();
}

void CTakeManagerDlg::SortByColumn(int column)
{
    if (column < 0 || column > 3)
        return;
    // The old sort bit is cleared first, so that Fill marks just the new column.
    m_flags = (m_flags & ~TAKE_SORT_MASK) | kSortOfColumn[column];
    Fill();
}

void CTakeManagerDlg::ChooseRow(int row)
{
    // This also catches the -1 that indexOfTopLevelItem returns for an item it does not find.
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_chosen = row;
    // A click has already made the row current, but a direct call of this public method has not.
    m_list->setCurrentItem(m_list->topLevelItem(row));
    SetRangeFromEntry(m_rows[size_t(row)].project, m_rows[size_t(row)].take);
}

void CTakeManagerDlg::Replace()
{
    // With no row chosen a null take is passed. Otherwise the pointer leads into m_rows and is
    // valid just until the next Fill.
    ReplaceObjectByTake(m_vip, m_track, m_object, m_chosen >= 0 ? &m_rows[size_t(m_chosen)] : nullptr);
}

void CTakeManagerDlg::Statistics(int shortForm)
{
    // Passes the whole filtered list; the chosen row plays no part.
    LayOutTakes(m_vip, m_rows, shortForm);
}

// The common way out for OK and cancel: it saves the column widths for the next dialog, stops
// playback and resets the play toggle before ending the dialog.
void CTakeManagerDlg::Close(int result)
{
    for (int c = 0; c < 4; ++c)
        ColumnWidths[c] = m_list->columnWidth(c);
    StopPlay();
    PlayToggleState = 0;
    EndDialog(result);
}

void CTakeManagerDlg::OnOK()
{
    // The setting is overwritten with the sort and filter bits alone; other bits of m_flags are
    // dropped.
    Settings.ObjectReplaceFlags = m_flags & (TAKE_SORT_MASK | TAKE_SAME_FILE | TAKE_SAME_TRACK | TAKE_SAME_TIME);
    Close(IDOK);
}

void CTakeManagerDlg::OnCancel()
{
    // The flags are not stored here, so the next dialog opens with the earlier filter and sorting.
    RestoreObjectMaterial(m_vip, m_track, m_object, m_kept);
    Close(IDCANCEL);
}

int OpenTakeManager(ProjektInfo* vip, CWnd* parent)
{
    SampleInfo* track = nullptr;
    PlayListEntry* object = FirstSelectedObject(vip, &track);
    if (!object)
        return 0;
    const uint32_t flags = Settings.Flags;
    Settings.Flags &= ~kFlagsOffWhileOpen;
    CTakeManagerDlg dlg(vip, track, object, parent);
    const int result = dlg.DoModal();
    // Just the two masked bits come back from the saved copy, so other bits changed meanwhile
    // survive. If Flags was 0xD, it is 0x1 while open; should 0x20 be set then, the result is
    // 0x2D.
    Settings.Flags = (Settings.Flags & ~kFlagsOffWhileOpen) | (flags & kFlagsOffWhileOpen);
    return result;
}
