/*
 * Two modal dialogs edit a project's lists of ranges and markers in place: there is no Cancel
 * button, and edits reach the project as they are made. A list box row is simply the entry's
 * position in the project's list, so RowOf and EntryAt convert between the two, and Fill rebuilds
 * the rows after an entry was added or deleted. Renaming and deleting act on pi_CurrentRange or
 * pi_CurrentMarker, not on the selected row, so a selection is passed to the project first. While
 * m_bSetting is true, the selection and edit handlers return at once, which keeps the dialog's own
 * writes to its controls from coming back as user input.
 */
#include "edit/ui/EntryManagerDlgs.h"

#include "edit/EntryManagers.h"
#include "edit/RangesMarkers.h"
#include "engine/play/PlayControl.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"

#include <QLineEdit>
#include <QListWidget>

namespace {

constexpr int kIdsNoActiveProjekt = 61236;
// Store by number above 10: the entry is named in the name dialog.
constexpr int32_t kStoreByName = 11;
constexpr int32_t kPlayRangeOnce = 8;
constexpr int32_t kPlayLoop = 0;
// A limit in characters as the edit counts them, not in bytes: an umlaut takes two bytes in the
// UTF-8 text that goes to RenameListEntry.
constexpr int kNameChars = 29;
constexpr int kIsrcEditChars = 15;

// True means there is no project and the user has been told. Callers test it first and leave, so
// the code after it may use the pointer; in a condition it must stand left of any access to the
// project.
bool NoProjekt(const ProjektInfo* project)
{
    if (project)
        return false;
    MsgBoxId(kIdsNoActiveProjekt, MB_OK);
    return true;
}

// Zero-based, so the third entry gives 2. An entry that is not in the list gives -1, for which
// QListWidget::item returns null and setCurrentRow selects nothing.
int RowOf(const ListHeader& list, const PlayListEntry* entry)
{
    int row = 0;
    for (PlayListEntry* e : ListItems<PlayListEntry>(list)) {
        if (e == entry)
            return row;
        ++row;
    }
    return -1;
}

// The inverse of RowOf, counting row down to 0: for row 2 the tests see 2, 1 and 0, and the third
// entry is returned. A list box without a selection reports -1, which gives null, as does a row
// past the end.
PlayListEntry* EntryAt(const ListHeader& list, int row)
{
    if (row < 0)
        return nullptr;
    for (PlayListEntry* e : ListItems<PlayListEntry>(list))
        if (row-- == 0)
            return e;
    return nullptr;
}

// The cast yields null when the control is missing or is no line edit, and then nothing is
// limited.
void LimitEdit(CDialog& dlg, int id, int chars)
{
    if (auto* e = qobject_cast<QLineEdit*>(dlg.GetDlgItem(id)))
        e->setMaxLength(chars);
}

} // namespace

// Range manager ------------------------------------------------------------------------------

DialogTemplate RangeManagerDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_RANGE_MANAGER;
    t.caption = QString::fromUtf8("Bereichs-Manager");
    t.cx = 220;
    t.cy = 170;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::ListBox, IDC_EM_LIST, QString(), 6, 6, 140, 136, DS_NOTIFY},
        {DlgControl::Edit, IDC_EM_NAME, QString(), 6, 148, 140, 12, 0},
        {DlgControl::PushButton, IDC_EM_DELETE, QString::fromUtf8("Lösche Definition"), 152, 6, 62, 14, 0},
        {DlgControl::PushButton, IDC_EM_NEW, QString::fromUtf8("Neuer Bereich"), 152, 24, 62, 14, 0},
        {DlgControl::PushButton, IDC_RM_PLAY, QString::fromUtf8("Play"), 152, 54, 62, 14, 0},
        {DlgControl::PushButton, IDC_RM_PLAYLOOP, QString::fromUtf8("Play Loop"), 152, 72, 62, 14, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 152, 146, 62, 14, DS_GROUP},
    };
    return t;
}

CRangeManagerDlg::CRangeManagerDlg(ProjektInfo* project, CWnd* parent)
    : CDialog(RangeManagerDlgTemplate(), parent), m_pProjekt(project)
{
    AddNotify(IDC_EM_LIST, LBN_SELCHANGE, [this] { SelectionChanged(); });
    AddNotify(IDC_EM_NAME, EN_CHANGE, [this] { Renamed(); });
    AddCommand(IDC_EM_DELETE, [this] { DeleteRange(); });
    AddCommand(IDC_EM_NEW, [this] { NewRange(); });
    AddCommand(IDC_RM_PLAY, [this] { Play(kPlayRangeOnce); });
    AddCommand(IDC_RM_PLAYLOOP, [this] { Play(kPlayLoop); });
}

bool CRangeManagerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    LimitEdit(*this, IDC_EM_NAME, kNameChars);
    Fill();
    return true;
}

// Rows are added in list order, because EntryAt relies on row and position being the same. When
// the current range is not in the list, the name edit keeps its old text, so a caller that needs
// it empty must clear it.
void CRangeManagerDlg::Fill()
{
    QListWidget* list = GetListBox(IDC_EM_LIST);
    // Clearing, selecting and setting the text can raise the same notifications as the user does.
    // Without the flag, a refill could set the project's range or rename an entry.
    m_bSetting = true;
    list->clear();
    if (m_pProjekt) {
        for (PlayListEntry* r : ListItems<PlayListEntry>(m_pProjekt->pi_Ranges))
            list->addItem(QString::fromUtf8(r->pl_Name));
        const int row = RowOf(m_pProjekt->pi_Ranges, m_pProjekt->pi_CurrentRange);
        if (row >= 0) {
            list->setCurrentRow(row);
            SetDlgItemText(IDC_EM_NAME, QString::fromUtf8(m_pProjekt->pi_CurrentRange->pl_Name));
        }
    }
    m_bSetting = false;
}

// Applies the chosen range to the project, then shows its name. The name is written under the flag
// so that Renamed does not take it for typing.
void CRangeManagerDlg::SelectionChanged()
{
    if (m_bSetting)
        return;
    if (NoProjekt(m_pProjekt))
        return;
    PlayListEntry* r = EntryAt(m_pProjekt->pi_Ranges, GetListBox(IDC_EM_LIST)->currentRow());
    if (!r)
        return;
    SetRangeFromEntry(m_pProjekt, r);
    m_bSetting = true;
    SetDlgItemText(IDC_EM_NAME, QString::fromUtf8(r->pl_Name));
    m_bSetting = false;
}

// Runs on each change of the edit's text. Without a current range the typing has no effect and no
// message appears, since a box at every key would be in the way.
void CRangeManagerDlg::Renamed()
{
    if (m_bSetting || !m_pProjekt || !m_pProjekt->pi_CurrentRange)
        return;
    PlayListEntry* r = m_pProjekt->pi_CurrentRange;
    RenameListEntry(r, GetDlgItemText(IDC_EM_NAME).toUtf8().constData());
    const int row = RowOf(m_pProjekt->pi_Ranges, r);
    // The row shows pl_Name as read back from the entry, not the text typed, so list and project
    // agree. A row of -1 gives no item and is skipped.
    if (QListWidgetItem* item = GetListBox(IDC_EM_LIST)->item(row))
        item->setText(QString::fromUtf8(r->pl_Name));
}

void CRangeManagerDlg::DeleteRange()
{
    if (NoProjekt(m_pProjekt) || !m_pProjekt->pi_CurrentRange)
        return;
    DeleteCurrentRange(m_pProjekt);
    Fill();
    // Fill may just have shown the name of a new current range; the edit is emptied all the same.
    // Without the flag, Renamed would give that range an empty name.
    m_bSetting = true;
    SetDlgItemText(IDC_EM_NAME, QString());
    m_bSetting = false;
}

void CRangeManagerDlg::NewRange()
{
    if (NoProjekt(m_pProjekt))
        return;
    PlayListEntry* r = StoreRange(m_pProjekt, kStoreByName);
    // Null means no range was stored, and the list stays as it is.
    if (!r)
        return;
    Fill();
    m_bSetting = true;
    // Fill selects the row of pi_CurrentRange; this selects the new entry whichever range is
    // current. The flag keeps it from being applied as a user's choice.
    GetListBox(IDC_EM_LIST)->setCurrentRow(RowOf(m_pProjekt->pi_Ranges, r));
    m_bSetting = false;
}

// Playback goes to CurrentProjekt when there is one, and to the dialog's project otherwise. The
// mode has to be in pi_PlayMode before TogglePlay is called, as it is not passed along.
void CRangeManagerDlg::Play(int32_t mode)
{
    if (NoProjekt(m_pProjekt))
        return;
    ProjektInfo* active = CurrentProjekt ? CurrentProjekt : m_pProjekt;
    active->pi_PlayMode = mode;
    TogglePlay(active, 0);
}

int RangeManagerDialog(ProjektInfo* project, CWnd* parent)
{
    if (NoProjekt(project))
        return 0;
    CRangeManagerDlg dlg(project, parent);
    return dlg.DoModal();
}

// Marker manager -----------------------------------------------------------------------------

DialogTemplate MarkerManagerDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_MARKER_MANAGER;
    t.caption = QString::fromUtf8("Marker Manager");
    t.cx = 260;
    t.cy = 190;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // The controls marked DS_HIDDEN stay in the template because ShowMarker, AttributeChanged,
    // SetAll and IsrcDone address them by id.
    t.items = {
        {DlgControl::ListBox, IDC_EM_LIST, QString(), 6, 6, 176, 150, DS_NOTIFY},
        {DlgControl::Edit, IDC_EM_NAME, QString(), 6, 162, 176, 12, 0},
        {DlgControl::PushButton, IDC_EM_DELETE, QString::fromUtf8("Definition löschen"), 188, 6, 66, 14, 0},
        {DlgControl::PushButton, IDC_EM_NEW, QString::fromUtf8("Neuer Marker"), 188, 24, 66, 14, 0},
        {DlgControl::PushButton, IDC_MM_DELETE_ALL, QString::fromUtf8("Lösche alle Marker"), 188, 42, 66, 14, 0},
        {DlgControl::CheckBox, IDC_MM_COPYPROT, QString::fromUtf8("Copy Protection"), 188, 66, 66, 10, DS_HIDDEN},
        {DlgControl::CheckBox, IDC_MM_PREEMPHASIS, QString::fromUtf8("Preemphasis"), 188, 78, 66, 10, DS_HIDDEN},
        {DlgControl::CheckBox, IDC_MM_COPYGEN, QString::fromUtf8("Sec. Gen. Prot."), 188, 90, 66, 10, DS_HIDDEN},
        {DlgControl::Label, -1, QString::fromUtf8("ISRC Code"), 188, 104, 66, 8, DS_HIDDEN},
        {DlgControl::Edit, IDC_MM_ISRC, QString(), 188, 114, 66, 12, DS_HIDDEN},
        {DlgControl::PushButton, IDC_MM_SET_ALL, QString::fromUtf8("Setze alle"), 188, 130, 66, 14, DS_HIDDEN},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 188, 160, 66, 14, DS_GROUP},
    };
    return t;
}

CMarkerManagerDlg::CMarkerManagerDlg(ProjektInfo* project, std::function<void(ProjektInfo*, int32_t)> centre,
                                     CWnd* parent)
    : CDialog(MarkerManagerDlgTemplate(), parent), m_pProjekt(project), m_centre(std::move(centre))
{
    AddNotify(IDC_EM_LIST, LBN_SELCHANGE, [this] { SelectionChanged(); });
    // A double click passes the marker's position to the callback. Both tests are needed: there
    // may be no marker at the row, and calling an empty std::function throws.
    AddNotify(IDC_EM_LIST, LBN_DBLCLK, [this] {
        PlayListEntry* m = MarkerAt(GetListBox(IDC_EM_LIST)->currentRow());
        if (m && m_centre)
            m_centre(m_pProjekt, m->pl_Left);
    });
    AddNotify(IDC_EM_NAME, EN_CHANGE, [this] { Renamed(); });
    // The ISRC is taken when the edit loses the focus, unlike the name, so a half-typed code is
    // not stored at each key.
    AddNotify(IDC_MM_ISRC, EN_KILLFOCUS, [this] { IsrcDone(); });
    AddCommand(IDC_EM_DELETE, [this] { DeleteMarker(); });
    AddCommand(IDC_EM_NEW, [this] { NewMarker(); });
    AddCommand(IDC_MM_DELETE_ALL, [this] { DeleteAll(); });
    AddCommand(IDC_MM_COPYPROT, [this] { AttributeChanged(); });
    AddCommand(IDC_MM_PREEMPHASIS, [this] { AttributeChanged(); });
    AddCommand(IDC_MM_COPYGEN, [this] { AttributeChanged(); });
    AddCommand(IDC_MM_SET_ALL, [this] { SetAll(); });
}

bool CMarkerManagerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    LimitEdit(*this, IDC_EM_NAME, kNameChars);
    LimitEdit(*this, IDC_MM_ISRC, kIsrcEditChars);
    Fill();
    return true;
}

PlayListEntry* CMarkerManagerDlg::MarkerAt(int row) const
{
    return m_pProjekt ? EntryAt(m_pProjekt->pi_Markers, row) : nullptr;
}

// Works like the range manager's Fill, but the row text comes from MarkerManagerLine and
// ShowMarker also sets the attribute boxes and the ISRC. Without a current marker in the list,
// those controls keep their old contents.
void CMarkerManagerDlg::Fill()
{
    QListWidget* list = GetListBox(IDC_EM_LIST);
    m_bSetting = true;
    list->clear();
    if (m_pProjekt) {
        for (PlayListEntry* m : ListItems<PlayListEntry>(m_pProjekt->pi_Markers))
            list->addItem(QString::fromUtf8(MarkerManagerLine(m_pProjekt, m).c_str()));
        const int row = RowOf(m_pProjekt->pi_Markers, m_pProjekt->pi_CurrentMarker);
        if (row >= 0) {
            list->setCurrentRow(row);
            ShowMarker(m_pProjekt->pi_CurrentMarker);
        }
    }
    m_bSetting = false;
}

// Shows one marker's values; null empties the edits and clears the boxes. The flag's former value
// is put back rather than false, because Fill calls this while its own guard is still on.
void CMarkerManagerDlg::ShowMarker(PlayListEntry* marker)
{
    const bool was = m_bSetting;
    m_bSetting = true;
    SetDlgItemText(IDC_EM_NAME, marker ? QString::fromUtf8(marker->pl_Name) : QString());
    const uint32_t flags = marker ? marker->pl_Flags : 0;
    CheckDlgButton(IDC_MM_COPYPROT, (flags & CURSOR_COPYPROT) ? 1 : 0);
    CheckDlgButton(IDC_MM_PREEMPHASIS, (flags & CURSOR_PREEMPHASIS) ? 1 : 0);
    CheckDlgButton(IDC_MM_COPYGEN, (flags & CURSOR_COPYGEN) ? 1 : 0);
    SetDlgItemText(IDC_MM_ISRC, marker ? QString::fromUtf8(marker->pl_ISRC) : QString());
    m_bSetting = was;
}

void CMarkerManagerDlg::SelectionChanged()
{
    if (m_bSetting)
        return;
    if (NoProjekt(m_pProjekt))
        return;
    PlayListEntry* m = MarkerAt(GetListBox(IDC_EM_LIST)->currentRow());
    if (!m)
        return;
    // The project must follow the selection before the controls show the marker, because the
    // handlers for name, attributes and ISRC write to pi_CurrentMarker.
    SetRangeFromMarker(m_pProjekt, m);
    ShowMarker(m);
}

void CMarkerManagerDlg::Renamed()
{
    if (m_bSetting || !m_pProjekt || !m_pProjekt->pi_CurrentMarker)
        return;
    PlayListEntry* m = m_pProjekt->pi_CurrentMarker;
    RenameListEntry(m, GetDlgItemText(IDC_EM_NAME).toUtf8().constData());
    const int row = RowOf(m_pProjekt->pi_Markers, m);
    // The whole line is built again, since it is MarkerManagerLine's text and not the bare name.
    // The views are then told, as they may show the marker too.
    if (QListWidgetItem* item = GetListBox(IDC_EM_LIST)->item(row))
        item->setText(QString::fromUtf8(MarkerManagerLine(m_pProjekt, m).c_str()));
    ProjektViews().MarkersChanged(m_pProjekt);
}

// DeleteCurrentMarker returns the marker that follows, or null. In the null case Fill leaves the
// deleted marker's name and attributes on show, so ShowMarker clears them.
void CMarkerManagerDlg::DeleteMarker()
{
    if (NoProjekt(m_pProjekt) || !m_pProjekt->pi_CurrentMarker)
        return;
    PlayListEntry* next = DeleteCurrentMarker(m_pProjekt);
    Fill();
    if (!next)
        ShowMarker(nullptr);
}

void CMarkerManagerDlg::NewMarker()
{
    if (NoProjekt(m_pProjekt))
        return;
    if (PlayListEntry* m = StoreMarker(m_pProjekt, kStoreByName, 0)) {
        Fill();
        m_bSetting = true;
        GetListBox(IDC_EM_LIST)->setCurrentRow(RowOf(m_pProjekt->pi_Markers, m));
        m_bSetting = false;
    }
    // The views are told even when StoreMarker returned null and the list was not refilled.
    ProjektViews().MarkersChanged(m_pProjekt);
}

void CMarkerManagerDlg::DeleteAll()
{
    if (NoProjekt(m_pProjekt))
        return;
    // The controls are emptied by hand because no Fill follows. Without the flag, the empty name
    // would reach Renamed while pi_CurrentMarker may still be set, and rename that marker.
    m_bSetting = true;
    GetListBox(IDC_EM_LIST)->clear();
    SetDlgItemText(IDC_EM_NAME, QString());
    m_bSetting = false;
    DeleteMarkersInRange(m_pProjekt, 0, m_pProjekt->pi_Length, nullptr);
}

// Builds the flags anew from the three boxes instead of toggling one bit, so a cleared box is
// passed on as a 0 bit. One handler can therefore serve all three.
void CMarkerManagerDlg::AttributeChanged()
{
    if (m_bSetting || !m_pProjekt)
        return;
    uint32_t flags = 0;
    if (IsDlgButtonChecked(IDC_MM_COPYPROT))
        flags |= CURSOR_COPYPROT;
    if (IsDlgButtonChecked(IDC_MM_PREEMPHASIS))
        flags |= CURSOR_PREEMPHASIS;
    if (IsDlgButtonChecked(IDC_MM_COPYGEN))
        flags |= CURSOR_COPYGEN;
    SetMarkerCDAttributes(m_pProjekt->pi_CurrentMarker, flags);
}

// Takes the state of the boxes, not the flags of the current marker, and hands the same word over
// for all markers of the project.
void CMarkerManagerDlg::SetAll()
{
    if (NoProjekt(m_pProjekt))
        return;
    uint32_t flags = 0;
    if (IsDlgButtonChecked(IDC_MM_COPYPROT))
        flags |= CURSOR_COPYPROT;
    if (IsDlgButtonChecked(IDC_MM_PREEMPHASIS))
        flags |= CURSOR_PREEMPHASIS;
    if (IsDlgButtonChecked(IDC_MM_COPYGEN))
        flags |= CURSOR_COPYGEN;
    SetAllMarkersCDAttributes(m_pProjekt, flags);
}

void CMarkerManagerDlg::IsrcDone()
{
    if (m_bSetting || !m_pProjekt)
        return;
    SetMarkerISRC(m_pProjekt->pi_CurrentMarker, GetDlgItemText(IDC_MM_ISRC).toUtf8().constData());
}

int MarkerManagerDialog(ProjektInfo* project, std::function<void(ProjektInfo*, int32_t)> centre, CWnd* parent)
{
    if (NoProjekt(project))
        return 0;
    CMarkerManagerDlg dlg(project, std::move(centre), parent);
    const int result = dlg.DoModal();
    // The snapshot is taken whatever DoModal returned, because the edits were made while the
    // dialog was open and closing it does not take them back.
    CreateUndoProjekt(project, 0);
    return result;
}
