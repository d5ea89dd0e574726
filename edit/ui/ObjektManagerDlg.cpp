/*
 * Runs the modal list in which the objects of a VIP are selected by mouse, by text search or by
 * playback. The selection itself lives in the OBJ_SELECTED bit of the objects; list row i belongs
 * to entry i of m_lines, and the state is copied from list to objects or back. m_filling is set
 * while code changes the list, so those changes are not taken for clicks. The lines are built once
 * on opening and point straight at the objects, so these must stay alive while the dialog is up.
 * Playback reaches the open dialog through OpenManager.
 */
#include "edit/ui/ObjektManagerDlg.h"

#include "edit/ObjectEdges.h"
#include "edit/ObjectPositions.h"
#include "edit/RangesMarkers.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayParticipants.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"

#include <QLineEdit>
#include <QListWidget>

namespace {

CObjektManagerDlg* OpenManager = nullptr;

constexpr uint32_t kFlagStepObjects = 0x80000000u;  // "Flags": playback steps through objects
// Stored as the whole play mode when a play starts here, but tested as a bit later on: a mode of 9
// passes the test too.
constexpr int32_t kPlayRangeOnce = 8;

} // namespace

DialogTemplate ObjektManagerDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_OBJEKT_MANAGER;
    t.caption = QString::fromUtf8("Objekt-Manager");
    t.cx = 260;
    t.cy = 200;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::ListBox, IDC_OM_LIST, QString(), 6, 6, 248, 150, DS_MULTISEL},
        {DlgControl::Edit, IDC_OM_TEXT, QString(), 6, 162, 120, 12, 0},
        {DlgControl::PushButton, IDC_OM_SEARCH, QString::fromUtf8("&Suchen..."), 132, 161, 50, 14, 0},
        {DlgControl::PushButton, IDC_OM_PLAY, QString::fromUtf8("Play"), 188, 161, 40, 14, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 105, 180, 50, 14, DS_GROUP},
    };
    return t;
}

CObjektManagerDlg::CObjektManagerDlg(ProjektInfo* vip, std::function<void(ProjektInfo*, int32_t)> centre,
                                     CWnd* parent)
    : CDialog(ObjektManagerDlgTemplate(), parent), m_vip(vip), m_centre(std::move(centre))
{
    AddCommand(IDC_OM_SEARCH, [this] { Search(); });
    AddCommand(IDC_OM_PLAY, [this] { Play(); });
    OpenManager = this;
}

CObjektManagerDlg::~CObjektManagerDlg()
{
    // The test keeps a dialog from clearing the entry of another one that registered after it.
    if (OpenManager == this)
        OpenManager = nullptr;
}

bool CObjektManagerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(IDC_OM_TEXT)))
        e->setMaxLength(kObjectSearchChars);
    QListWidget* list = GetListBox(IDC_OM_LIST);
    m_lines = ObjectManagerLines(m_vip);
    m_filling = true;
    for (const ObjectLine& l : m_lines)
        list->addItem(QString::fromUtf8(l.text.c_str()));
    // The caret starts on the first line, as a list box's does; stepping starts there.
    if (list->count() > 0)
        list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    m_filling = false;
    // Comes before the signals are connected, so showing the objects' present selection reports no
    // change.
    ObjectsToSelection();
    // m_centre is tested because calling an empty std::function throws.
    QObject::connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem* item) {
        const int row = list->row(item);
        if (row >= 0 && row < int(m_lines.size()) && m_centre)
            m_centre(m_vip, m_lines[size_t(row)].object->pl_Start);
    });
    QObject::connect(list, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_filling)
            SelectionToObjects();
    });
    return true;
}

// Each setSelected can emit itemSelectionChanged at once. Without m_filling the first signal would
// copy the half-updated list back and overwrite the flags of objects whose rows come later.
void CObjektManagerDlg::ObjectsToSelection()
{
    QListWidget* list = GetListBox(IDC_OM_LIST);
    m_filling = true;
    for (size_t i = 0; i < m_lines.size(); ++i)
        list->item(int(i))->setSelected((m_lines[i].object->pl_ObjFlags & OBJ_SELECTED) != 0);
    m_filling = false;
}

void CObjektManagerDlg::SelectionToObjects()
{
    QListWidget* list = GetListBox(IDC_OM_LIST);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        PlayListEntry* o = m_lines[i].object;
        if (list->item(int(i))->isSelected())
            o->pl_ObjFlags |= OBJ_SELECTED;
        else
            o->pl_ObjFlags &= ~OBJ_SELECTED;
    }
    ProjektViews().ObjectsChanged(m_vip);
}

// The matches go to the objects first and then to the list. The list's handler is muted during the
// copy, so the windows are told here.
void CObjektManagerDlg::Search()
{
    const std::string text = GetDlgItemText(IDC_OM_TEXT).toStdString();
    SelectMatchingObjects(m_lines, text);
    ObjectsToSelection();
    ProjektViews().ObjectsChanged(m_vip);
}

// Steps from the caret, not from the first selected row: with the caret on row 4, row 4 is
// deselected and row 5 gets caret and selection, while other selected rows stay. On the last row
// the selection is only taken away. The muted list leaves one SelectionToObjects call for both
// changes.
void CObjektManagerDlg::PlayNext()
{
    QListWidget* list = GetListBox(IDC_OM_LIST);
    const int row = list->currentRow();
    if (row < 0)
        return;
    m_filling = true;
    list->item(row)->setSelected(false);
    if (row + 1 < list->count()) {
        list->setCurrentRow(row + 1, QItemSelectionModel::NoUpdate);
        list->item(row + 1)->setSelected(true);
    }
    m_filling = false;
    SelectionToObjects();
}

void CObjektManagerDlg::Play()
{
    if (!EnginePlaying) {
        PlayListEntry* first = FirstSelectedObject(m_vip);
        if (!first)
            return;
        SetRangeFromObject(m_vip, first);
        m_vip->pi_PlayMode = kPlayRangeOnce;
        TogglePlay(m_vip, 0);
        return;
    }
    const ProjektInfo* active = CurrentProjekt;
    // While a play runs, the button first steps to the next line if stepping is on and the playing
    // project is in the once mode; TogglePlay follows either way.
    if ((Settings.Flags & kFlagStepObjects) && active && (active->pi_PlayMode & kPlayRangeOnce))
        PlayNext();
    TogglePlay(m_vip, 0);
}

void OpenObjektManager(ProjektInfo* vip, std::function<void(ProjektInfo*, int32_t)> centre, CWnd* parent)
{
    if (!vip)
        return;
    CObjektManagerDlg dlg(vip, std::move(centre), parent);
    dlg.DoModal();
}

void ObjektManagerPlayNext()
{
    if (OpenManager)
        OpenManager->PlayNext();
}

CObjektManagerDlg* OpenObjektManagerDlg() { return OpenManager; }

namespace {

class ObjectStepPlay final : public PlayParticipant {
public:
    const char* ParticipantName() const override { return "object step play"; }
    void ObjectPlayEnded(ProjektInfo*) override { ObjektManagerPlayNext(); }
    void MasterObjectPlayEnded(ProjektInfo* project, int32_t cursor) override
    {
        if (IsVip(project))
            JumpToNextObject(project, cursor);
    }
    void SelectNextObject(ProjektInfo* project, int32_t position) override
    {
        if (IsVip(project))
            JumpToNextObject(project, position);
    }
};

} // namespace

PlayParticipant& ObjectStepPlayParticipant()
{
    // A local static is built at the first call and lives until the program ends, so the returned
    // reference stays valid for whoever registers it.
    static ObjectStepPlay participant;
    return participant;
}
