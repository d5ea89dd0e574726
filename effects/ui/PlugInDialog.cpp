/*
 * Runs the windows in which a user builds and adjusts a chain of LV2 plug-ins, together with the
 * menu that fills a chain slot and the drop of a bundle folder. The chain dialog works in two
 * modes fixed at construction: modal on the offline chain, or modeless on a real-time chain in a
 * slot. Chain and window point at each other, as do a filter and its property window, so whichever
 * side goes first has to clear the other's pointer. Structural edits pause the chain, change it,
 * refill the list and resume; control values go straight into the plug-in instances. The slot menu
 * keeps its target in shared state between building the menu and handling the choice.
 */
#include "effects/ui/PlugInDialog.h"

#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "effects/EffectServices.h"
#include "effects/PlugInChains.h"
#include "effects/PlugInOffline.h"
#include "engine/play/PlayControl.h"
#include "engine/play/Units.h"
#include "platform/Lv2Host.h"
#include "platform/StringTable.h"
#include "platform/ui/ToolPlacement.h"
#include "store/AppProfile.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/MixTypes.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Sliders hold whole positions 0 to 1000 whatever the port's range; SliderToValue and
// ValueToSlider both divide by this, so it has to match the range set in OnInitDialog.
constexpr int kSliderSteps = 1000;

QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

// Turns a pointer into a number for the log, where it identifies the chain; it is not turned back
// into a pointer.
unsigned long Address(const void* p)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// The chain dialog ---------------------------------------------------------------------------

DialogTemplate DxPlugInDlgTemplate()
{
    // One template serves both modes, and OnInitDialog disables what real-time mode has no use
    // for. The copy check box is hidden yet still carries state: it is set from EffectCopyOptions
    // on opening and written back by OnOK in offline mode.
    DialogTemplate t;
    t.id = IDD_DXPLUGIN;
    t.caption = Text("DirectX Plug-Ins Wave-Editing (destruktive Bearbeitung) ");
    t.cx = 330;
    t.cy = 190;
    t.style = DLG_SYSMENU;
    t.items = {
        {DlgControl::GroupBox, -1, Text("Aktive Plug-Ins"), 7, 4, 150, 150, 0},
        {DlgControl::ListBox, IDC_DX_ACTIVE, QString(), 13, 16, 138, 116, DS_NOTIFY},
        {DlgControl::PushButton, IDC_DX_DELETE, Text("Lösche das selektierte Plug-In"), 13, 135, 138, 14, 0},
        {DlgControl::GroupBox, -1, Text("Installierte DirectX Plug-Ins"), 172, 4, 150, 150, 0},
        {DlgControl::ListBox, IDC_DX_INSTALLED, QString(), 178, 16, 138, 132, DS_NOTIFY},
        {DlgControl::DefPushButton, IDOK, Text("OK"), 7, 164, 45, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, Text("Abbruch"), 56, 164, 45, 14, 0},
        {DlgControl::PushButton, IDC_DX_TEST, Text("Test"), 105, 164, 35, 14, 0},
        {DlgControl::PushButton, IDC_DX_PREVIEW, Text("Vorschau"), 144, 164, 40, 14, 0},
        {DlgControl::CheckBox, IDC_DX_COPYOPTION, Text("Erz. Kopie"), 188, 176, 50, 10, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DX_SOLO, Text("Solo"), 188, 164, 30, 14, 0},
        {DlgControl::PushButton, IDC_DX_MUTE, Text("Mute"), 222, 164, 30, 14, 0},
        {DlgControl::PushButton, IDC_DX_COPY, Text("AMCOPY"), 256, 164, 20, 14, 0},
        {DlgControl::PushButton, IDC_DX_PASTE, Text("AMPASTE"), 280, 164, 20, 14, 0},
        {DlgControl::PushButton, IDC_DX_HELP, Text("&Hilfe"), 304, 164, 20, 14, DS_DISABLED},
    };
    return t;
}

// Takes the chain out of the slot once; later code compares *m_pSlot with m_pChain to see whether
// the slot still holds it. A missing chain counts as offline, as does one whose mode is not
// DX_REALTIME.
CDxPlugInDialog::CDxPlugInDialog(DxChain** slot, ProjektInfo* project, CWnd* parent)
    : CDialog(DxPlugInDlgTemplate(), parent), m_pSlot(slot), m_pChain(slot ? *slot : nullptr), m_pProjekt(project),
      m_Offline(!m_pChain || m_pChain->dc_Mode != DX_REALTIME)
{
    AddNotify(IDC_DX_INSTALLED, LBN_DBLCLK, [this] {
        if (QListWidget* l = GetListBox(IDC_DX_INSTALLED))
            InsertInstalled(l->currentRow());
    });
    AddNotify(IDC_DX_ACTIVE, LBN_DBLCLK, [this] { ShowSelectedProperties(); });
    AddCommand(IDC_DX_DELETE, [this] { DeleteSelected(); });
    AddCommand(IDC_DX_SOLO, [this] { SoloSelected(); });
    AddCommand(IDC_DX_MUTE, [this] { MuteSelected(); });
    AddCommand(IDC_DX_COPY, [this] { CopyChain(); });
    AddCommand(IDC_DX_PASTE, [this] { PasteChain(); });
    AddCommand(IDC_DX_TEST, [this] { TestPressed(); });
    AddCommand(IDC_DX_PREVIEW, [this] { PreviewPressed(); });
    // The back pointer lets other code reach the open window, for example UpdatePasteButtons. It
    // has to be cleared before the window goes, which OnOK, OnCancel and the destructor see to.
    if (m_pChain)
        m_pChain->dc_Window = this;
}

// Clears the back pointer if it still names this window; another window may have taken the chain
// over, and its registration must stay.
CDxPlugInDialog::~CDxPlugInDialog()
{
    if (m_pChain && m_pChain->dc_Window == this)
        m_pChain->dc_Window = nullptr;
}

bool CDxPlugInDialog::OnInitDialog()
{
    EnablePaste(DxHost.Slot1 != nullptr);
    // Test, preview and the copy option belong to the offline edit. There, a snapshot kept in
    // DxHost.LastOffline is put into the chain before the lists are filled, so the active list
    // shows the restored plug-ins.
    if (!m_Offline) {
        EnableDlgItem(IDC_DX_PREVIEW, false);
        EnableDlgItem(IDC_DX_TEST, false);
        EnableDlgItem(IDC_DX_COPYOPTION, false);
    } else {
        CheckDlgButton(IDC_DX_COPYOPTION, (EffectCopyOptions & kDxCopyBit) ? 1 : 0);
        if (DxHost.LastOffline && m_pChain)
            RestoreChainSnapshot(DxHost.LastOffline, m_pChain);
    }
    RefillInstalledList();
    if (QListWidget* l = GetListBox(IDC_DX_INSTALLED))
        l->installEventFilter(this);
    if (QListWidget* l = GetListBox(IDC_DX_ACTIVE))
        l->installEventFilter(this);
    // Selects the last plug-in. For an empty chain this passes -1, which FillActiveList takes as
    // no selection.
    FillActiveList(ChainPlugInCount(m_pChain) - 1);
    if (m_pChain && m_pChain->dc_HasPlacement) {
        // Entries 7 and 8 are the window's x and y, as EndRealTime stores them.
        const auto& p = m_pChain->dc_Placement;
        RestoreSavedFramePosition(this, QPoint(p[7], p[8]));
    }
    return true;
}

// Counting starts at 1, so row 0 shows plug-in 1. HideInstalled adds the 1 back to look up the
// name, while InsertPlugIn takes the zero-based row itself.
void CDxPlugInDialog::RefillInstalledList()
{
    QListWidget* l = GetListBox(IDC_DX_INSTALLED);
    if (!l)
        return;
    l->clear();
    char name[128];
    for (int32_t n = 1; n < GetPlugInCount(); ++n)
        if (GetPlugInName(n, name, sizeof name))
            l->addItem(Text(name));
}

void CDxPlugInDialog::EnablePaste(bool on)
{
    EnableDlgItem(IDC_DX_PASTE, on);
}

void CDxPlugInDialog::ChainDestroyed()
{
    // The chain went under the window (the slot menu replaced it, or its project closed).
    m_pChain = nullptr;
    // A real-time window has no purpose without its chain and closes. The offline dialog stays
    // open, and its button handlers return early on the null pointer.
    if (!m_Offline) {
        EndDialog(IDCANCEL);
        DestroyWindow();
    }
}

// Rebuilds the list with one blank row per plug-in and lets WriteTexts put the names in, so the
// text format lives in one place. A select outside the rows leaves the list without a chosen row.
void CDxPlugInDialog::FillActiveList(int select)
{
    QListWidget* l = GetListBox(IDC_DX_ACTIVE);
    if (!l)
        return;
    l->clear();
    for (int32_t k = 0; k < ChainPlugInCount(m_pChain); ++k)
        l->addItem(QString());
    WriteTexts();
    if (select >= 0 && select < l->count())
        l->setCurrentRow(select);
}

// Rewrites the texts in place, so the selection survives a mute or solo. The loop is bounded by
// both counts because the chain may have changed length before the list is refilled.
void CDxPlugInDialog::WriteTexts()
{
    QListWidget* l = GetListBox(IDC_DX_ACTIVE);
    if (!l)
        return;
    for (int32_t k = 0; k < ChainPlugInCount(m_pChain) && k < l->count(); ++k) {
        const DxChainFilter* f = ChainPlugIn(m_pChain, k);
        l->item(k)->setText((f->cf_PlayState == DX_MUTED ? Text("M ") : Text("    ")) + Text(f->cf_Name));
    }
}

// Inserts the plug-in behind the selected one, or at the end without a selection. With three
// plug-ins and none selected, after is 2 and the new one lands at position 3; in an empty chain
// after is -1 and it lands at 0.
void CDxPlugInDialog::InsertInstalled(int row)
{
    if (!m_pChain || row < 0)
        return;
    const int paused = PauseEffectChain(m_pChain);
    QListWidget* active = GetListBox(IDC_DX_ACTIVE);
    const int c = active && active->currentRow() >= 0 ? active->currentRow() : -1;
    const int after = c >= 0 ? c : ChainPlugInCount(m_pChain) - 1;
    DxLog("\nBEGIN FILTER INSERT VIA DIALOG");
    DxLogCode(1, Address(m_pChain));
    const int before = ChainPlugInCount(m_pChain);
    // InsertPlugIn reports success with 0. If the chain could not be paused, the insertion is not
    // attempted.
    const bool ok = paused && InsertPlugIn(m_pChain, after, row) == 0;
    DxLog("END FILTER INSERT VIA DIALOG");
    DxLogCode(1, Address(m_pChain));
    DxLog("\n");
    if (ok) {
        FillActiveList(after + 1);
        ShowPlugInProperties(m_pChain, after + 1);
        // A failed insertion can still have changed the number of plug-ins, so the count decides
        // whether the list is refilled and the edit is noted.
        TakeChainSnapshot(m_pChain);
    } else if (ChainPlugInCount(m_pChain) != before) {
        FillActiveList(ChainPlugInCount(m_pChain) - 1);
    }
    if (ChainPlugInCount(m_pChain) != before)
        NoteChainEdited(m_pChain);
    ResumeEffectChain(m_pChain);
    WriteTexts();
}

// Removes the selected plug-in and keeps the selection at the same row, where its follower now
// stands. Deleting row 2 of three leaves n = 2 and selects min(2, 1) = 1; an emptied chain passes
// -1.
void CDxPlugInDialog::DeleteSelected()
{
    if (!m_pChain || ChainPlugInCount(m_pChain) == 0)
        return;
    PauseEffectChain(m_pChain);
    DxLog("\nBEGIN FILTER DELETION VIA DIALOG");
    DxLogCode(1, Address(m_pChain));
    QListWidget* l = GetListBox(IDC_DX_ACTIVE);
    const int w = l ? l->currentRow() : -1;
    if (w >= 0 && RemovePlugIn(m_pChain, w, 1) == 0) {
        const int n = ChainPlugInCount(m_pChain);
        FillActiveList(n == 0 ? -1 : std::min(w, n - 1));
        NoteChainEdited(m_pChain);
    }
    DxLog("END FILTER DELETION VIA DIALOG");
    DxLogCode(1, Address(m_pChain));
    DxLog("\n");
    TakeChainSnapshot(m_pChain);
    ResumeEffectChain(m_pChain);
    WriteTexts();
}

// Solo and mute change play states and not the order, so the rows stay and WriteTexts is enough to
// show the new marks. The snapshot comes last so that it holds the new states.
void CDxPlugInDialog::SoloSelected()
{
    QListWidget* l = GetListBox(IDC_DX_ACTIVE);
    if (!m_pChain || !l || l->currentRow() < 0)
        return;
    SoloPlugIn(m_pChain, l->currentRow());
    WriteTexts();
    TakeChainSnapshot(m_pChain);
}

void CDxPlugInDialog::MuteSelected()
{
    QListWidget* l = GetListBox(IDC_DX_ACTIVE);
    if (!m_pChain || !l || l->currentRow() < 0)
        return;
    MutePlugIn(m_pChain, l->currentRow());
    WriteTexts();
    TakeChainSnapshot(m_pChain);
}

// Stores the chain in the host's snapshot 1, from which any chain window can paste. The buttons
// are updated after the store because UpdatePasteButtons reads DxHost.Slot1.
void CDxPlugInDialog::CopyChain()
{
    if (!m_pChain)
        return;
    PauseEffectChain(m_pChain);
    TakeChainSnapshot(m_pChain);
    StoreHostSnapshot(m_pChain, 1);
    UpdatePasteButtons();
    ResumeEffectChain(m_pChain);
}

// Replaces the contents of the chain: the present plug-ins are removed before the stored ones are
// restored. The list is filled from the chain afterwards, with the last plug-in selected.
void CDxPlugInDialog::PasteChain()
{
    if (!m_pChain || !DxHost.Slot1)
        return;
    PauseEffectChain(m_pChain);
    RemoveAllPlugIns(m_pChain);
    RestoreHostSnapshot(m_pChain, 1);
    FillActiveList(ChainPlugInCount(m_pChain) - 1);
    ResumeEffectChain(m_pChain);
    NoteChainEdited(m_pChain);
}

void CDxPlugInDialog::ShowSelectedProperties()
{
    QListWidget* l = GetListBox(IDC_DX_ACTIVE);
    if (m_pChain && l && l->currentRow() >= 0)
        ShowPlugInProperties(m_pChain, l->currentRow());
}

// Hides a plug-in by setting its name to 1 in the "DirectX" profile section, once the user has
// confirmed. The plug-in list is rebuilt before the list box is refilled, since the box takes its
// names from that list.
void CDxPlugInDialog::HideInstalled(int row)
{
    char name[128];
    if (row < 0 || !GetPlugInName(row + 1, name, sizeof name))
        return;
    if (AskUserText("Hide Plug-In?", IdsContinue, IdsCancelRun) != 1)
        return;
    WriteIniInt("DirectX", name, 1);
    RebuildPlugInList();
    RefillInstalledList();
}

// Gives the two lists their keys: Delete hides an installed plug-in, M mutes and S solos the
// selected active one. Returning true swallows the key, so the list's own search by typed letter
// does not move the selection.
bool CDxPlugInDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return CDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QListWidget* installed = GetListBox(IDC_DX_INSTALLED);
    QListWidget* active = GetListBox(IDC_DX_ACTIVE);
    if (watched == installed && key->key() == Qt::Key_Delete) {
        HideInstalled(installed->currentRow());
        return true;
    }
    if (watched == active && active && active->currentRow() >= 0) {
        if (key->key() == Qt::Key_M) {
            MutePlugIn(m_pChain, active->currentRow());
            WriteTexts();
            return true;
        }
        if (key->key() == Qt::Key_S) {
            SoloPlugIn(m_pChain, active->currentRow());
            WriteTexts();
            return true;
        }
    }
    // The lists move their selection with the arrows; every other key does nothing.
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Home ||
        key->key() == Qt::Key_End || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
        key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        return CDialog::eventFilter(watched, event);
    // True here drops the key for either list; for another watched object the event goes on as
    // usual.
    return watched == installed || watched == active;
}

// Plays the material through the offline chain, and works as a switch: pressed during playback, it
// stops the chain and the playback instead.
void CDxPlugInDialog::TestPressed()
{
    if (!m_Offline || !m_pChain)
        return;
    DxDialogResult = 0;
    // A VIP's test plays the source of its first selected object.
    ProjektInfo* project = m_pProjekt;
    if (project && project->pi_Kind == PK_VIP) {
        ProjektInfo* source = nullptr;
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                if (!source && (o->pl_ObjFlags & OBJ_SELECTED))
                    source = o->pl_Projekt;
        // With no selected object in the VIP this stays null, and the test ends before anything
        // starts.
        project = source;
    }
    if (!project)
        return;
    if (EnginePlaying) {
        StopEffectChain(m_pChain);
        m_pChain->dc_Mode = DX_OFFLINE;
        EffectStopPlay();
        return;
    }
    const RangeInfo& r = project->pi_RangeInfo;
    int32_t start = r.ri_Left, end = r.ri_Right;
    // An empty or reversed range means the whole project.
    if (end <= start) {
        start = 0;
        end = project->pi_Length;
    }
    DxStartTest(project, start, end);
    project->pi_ProjektFlags &= ~0x40u;
    // Two sample records are played as two channels, whatever each one holds. Any other number
    // takes the channel count of the first record, and a project without records falls back to 1.
    // So two mono records give 2, and a single record gives its own si_Channels.
    int32_t records = 0;
    int32_t firstChannels = 1;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        if (records == 0)
            firstChannels = s->si_Channels;
        ++records;
    }
    PlayBufferNow(project, this, UNIT_PLUGIN_TEST, records == 2 ? 2 : firstChannels);
}

void CDxPlugInDialog::PreviewPressed()
{
    if (!m_Offline || !m_pChain || !m_pProjekt)
        return;
    // A test may still be using the chain, so it is stopped and set back to offline mode before
    // the preview takes over.
    StopEffectChain(m_pChain);
    m_pChain->dc_Mode = DX_OFFLINE;
    DxDialogResult = 0;
    PreviewFunction(m_pProjekt, EFFECT_PLUGINS, nullptr);
}

// Detaches the window from a real-time chain when it closes. An empty chain is destroyed, so
// merely opening and closing the window leaves no chain in the slot; a chain with plug-ins stays
// and remembers the window's position.
void CDxPlugInDialog::EndRealTime()
{
    if (m_pChain && ChainPlugInCount(m_pChain) == 0 && m_pSlot && *m_pSlot == m_pChain) {
        // Cleared first, so that destroying the chain finds no window to notify.
        m_pChain->dc_Window = nullptr;
        DestroyEffectChain(m_pSlot, 0);
        m_pChain = nullptr;
        // The plug-in switches of every slot without a chain go off with it.
        if (m_pProjekt && m_pProjekt->pi_Kind == PK_VIP) {
            for (SampleInfo* t : ListItems<SampleInfo>(m_pProjekt->pi_Samples))
                if (t->si_MixTrack && !t->si_MixTrack->mt_Chain)
                    t->si_MixTrack->mt_Flags &= ~MT_CHAIN_ON;
            if (MixMaster* m = m_pProjekt->pi_MixMaster)
                if (!m->mm_MasterChain)
                    m->mm_Flags &= ~MM_CHAIN_ON;
        }
    }
    // Entry 2 marks the placement as visible and entries 7 and 8 hold the corner, the same layout
    // as CDxFilterPropDialog::Placement.
    if (m_pChain && m_pSlot && *m_pSlot == m_pChain) {
        m_pChain->dc_HasPlacement = true;
        m_pChain->dc_Placement = {};
        m_pChain->dc_Placement[2] = 1;
        m_pChain->dc_Placement[7] = x();
        m_pChain->dc_Placement[8] = y();
        m_pChain->dc_Window = nullptr;
    }
    // The destructor runs later and must not touch the chain, which from here on can go without
    // this window hearing of it.
    m_pChain = nullptr;
}

void CDxPlugInDialog::OnOK()
{
    if (m_Offline) {
        SetEffectCopyBit(kDxCopyBit, IsDlgButtonChecked(IDC_DX_COPYOPTION) != 0);
        if (m_pChain && m_pChain->dc_Window == this)
            m_pChain->dc_Window = nullptr;
        OfflineDialogOk();
        // ClosePropertyWindows does nothing on null, so m_pChain is cleared after it.
        ClosePropertyWindows(m_pChain);
        m_pChain = nullptr;
        EndDialog(IDOK);
        return;
    }
    // The real-time window is modeless, so ending the dialog is followed by destroying the window.
    EndRealTime();
    EndDialog(IDOK);
    DestroyWindow();
}

// Offline, the property windows are closed while the chain is still known, since they point at its
// filters, and then OfflineDialogCancel runs. In real-time mode this matches OK apart from the
// result code: the edits already act on the chain and are not taken back.
void CDxPlugInDialog::OnCancel()
{
    if (m_Offline) {
        ClosePropertyWindows(m_pChain);
        if (m_pChain && m_pChain->dc_Window == this)
            m_pChain->dc_Window = nullptr;
        m_pChain = nullptr;
        OfflineDialogCancel();
        EndDialog(IDCANCEL);
        return;
    }
    EndRealTime();
    EndDialog(IDCANCEL);
    DestroyWindow();
}

// The property window -------------------------------------------------------------------------

namespace {

// Builds the window from the plug-in's control ports. Port k owns three ids from IDC_DXPROP_FIRST
// + 3k: name, control and value text, so port 4 has offsets 12, 13 and 14. The controls of all
// pages are created at once and share the same rows; ShowPage decides which are visible. The
// filter needs at least one instance.
DialogTemplate FilterPropTemplate(const DxChainFilter* f)
{
    DialogTemplate t;
    t.id = IDD_DXFILTERPROP;
    t.caption = Text("Filter Eigenschaften");
    t.cx = 260;
    t.cy = 40 + 16 * kDxPropRowsPerPage;
    t.style = DLG_SYSMENU;
    t.items = {
        {DlgControl::ComboDropList, IDC_DXPROP_PRESETS, QString(), 7, 7, 150, 100, 0},
        {DlgControl::PushButton, IDC_DXPROP_BACK, Text("Zurück"), 162, 6, 42, 14, 0},
        {DlgControl::PushButton, IDC_DXPROP_NEXT, Text("Weiter"), 208, 6, 42, 14, 0},
    };
    const auto& controls = Lv2InstanceDesc(f->cf_Instance[0]).Controls;
    for (size_t k = 0; k < controls.size(); ++k) {
        const Lv2ControlPort& c = controls[k];
        const int y = 28 + 16 * static_cast<int>(k % kDxPropRowsPerPage);
        const int id = IDC_DXPROP_FIRST + 3 * static_cast<int>(k);
        t.items.push_back({DlgControl::Label, id, Text(c.Name.c_str()), 7, y + 2, 80, 8, 0});
        // Toggle is tested before Points, so a port with both becomes a check box. ShowValue and
        // ControlChanged test in the same order and have to agree with this.
        if (c.Toggle)
            t.items.push_back({DlgControl::CheckBox, id + 1, QString(), 90, y, 110, 12, 0});
        else if (!c.Points.empty())
            t.items.push_back({DlgControl::ComboDropList, id + 1, QString(), 90, y, 110, 100, 0});
        else
            t.items.push_back({DlgControl::SliderHorz, id + 1, QString(), 90, y, 110, 12, 0});
        t.items.push_back({DlgControl::Label, id + 2, QString(), 204, y + 2, 50, 8, 0});
    }
    return t;
}

// Maps a slider position to a port value. A logarithmic port from 20 to 20000 at position 500
// gives 20 * 1000^0.5, about 632.5, where a linear one would give 10010. The logarithmic formula
// needs Min above 0 and Max above Min; otherwise the linear one is used.
float SliderToValue(const Lv2ControlPort& c, int pos)
{
    const double f = static_cast<double>(pos) / kSliderSteps;
    double v;
    if (c.Logarithmic && c.Min > 0 && c.Max > c.Min)
        v = c.Min * std::pow(static_cast<double>(c.Max) / c.Min, f);
    else
        v = c.Min + f * (c.Max - c.Min);
    if (c.Integer)
        v = std::round(v);
    return static_cast<float>(v);
}

// The inverse of SliderToValue: 632.5 on a port from 20 to 20000 comes back as position 500. A
// range without width gives 0, and values outside the range are clamped to the ends. Rounding to
// whole positions loses detail: 0.12345 on a linear 0 to 1 port becomes 123, which reads back as
// 0.123.
int ValueToSlider(const Lv2ControlPort& c, float v)
{
    double f = 0;
    if (c.Logarithmic && c.Min > 0 && c.Max > c.Min && v > 0)
        f = std::log(v / c.Min) / std::log(static_cast<double>(c.Max) / c.Min);
    else if (c.Max > c.Min)
        f = (v - c.Min) / (c.Max - c.Min);
    return static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * kSliderSteps));
}

} // namespace

CDxFilterPropDialog::CDxFilterPropDialog(DxChainFilter* filter, CWnd* parent)
    : CDialog(FilterPropTemplate(filter), parent), m_Filter(filter)
{
    const auto& controls = Lv2InstanceDesc(filter->cf_Instance[0]).Controls;
    // Rounds the number of pages up, with at least one so that a plug-in without controls still
    // has page 1.
    m_Filter->cf_PageCount = std::max<int32_t>(1, (static_cast<int32_t>(controls.size()) + kDxPropRowsPerPage - 1) /
                                                      kDxPropRowsPerPage);
    m_Filter->cf_CurrentPage = 1;
    AddCommand(IDC_DXPROP_NEXT, [this] { SelectPage(1); });
    AddCommand(IDC_DXPROP_BACK, [this] { SelectPage(-1); });
    AddNotify(IDC_DXPROP_PRESETS, CBN_SELCHANGE, [this] {
        if (QComboBox* c = GetComboBox(IDC_DXPROP_PRESETS))
            ChoosePreset(c->currentIndex());
    });
    // Check boxes and lists are connected one by one here. Sliders are left out because their
    // movements arrive through OnHScroll.
    for (size_t k = 0; k < controls.size(); ++k) {
        const int id = IDC_DXPROP_FIRST + 3 * static_cast<int>(k) + 1;
        const int row = static_cast<int>(k);
        if (controls[k].Toggle)
            AddCommand(id, [this, row] { ControlChanged(row); });
        else if (!controls[k].Points.empty())
            AddNotify(id, CBN_SELCHANGE, [this, row] { ControlChanged(row); });
    }
}

// m_Filter is null once Close or OnCancel has run, so a deferred deletion does not reach into a
// filter that may be gone.
CDxFilterPropDialog::~CDxFilterPropDialog()
{
    if (m_Filter && m_Filter->cf_PropertyWindow == this)
        m_Filter->cf_PropertyWindow = nullptr;
}

bool CDxFilterPropDialog::OnInitDialog()
{
    setWindowTitle(Text(m_Filter->cf_Name));
    if (QComboBox* c = GetComboBox(IDC_DXPROP_PRESETS)) {
        for (const std::string& name : Lv2PresetNames(m_Filter->cf_Instance[0]))
            c->addItem(Text(name.c_str()));
    }
    const auto& controls = Lv2InstanceDesc(m_Filter->cf_Instance[0]).Controls;
    for (size_t k = 0; k < controls.size(); ++k) {
        const int id = IDC_DXPROP_FIRST + 3 * static_cast<int>(k) + 1;
        // The range has to be set before ShowValue: a Qt slider starts with 0 to 99 and would
        // clamp a position such as 500.
        if (auto* s = qobject_cast<QAbstractSlider*>(GetDlgItem(id)))
            s->setRange(0, kSliderSteps);
        // Each entry carries its port value as item data; ShowValue searches by it and
        // ControlChanged reads it back.
        if (QComboBox* c = GetComboBox(id))
            for (const auto& [value, label] : controls[k].Points)
                c->addItem(Text(label.c_str()), value);
        ShowValue(static_cast<int>(k));
    }
    ShowPage();
    return true;
}

// Pages count from 1, while port indices count from 0, hence the + 1 after the whole-number
// division. Back and Next are disabled at the two ends.
void CDxFilterPropDialog::ShowPage()
{
    const auto& controls = Lv2InstanceDesc(m_Filter->cf_Instance[0]).Controls;
    for (size_t k = 0; k < controls.size(); ++k) {
        const bool on = static_cast<int>(k) / kDxPropRowsPerPage + 1 == m_Filter->cf_CurrentPage;
        for (int j = 0; j < 3; ++j)
            ShowDlgItem(IDC_DXPROP_FIRST + 3 * static_cast<int>(k) + j, on);
    }
    EnableDlgItem(IDC_DXPROP_BACK, m_Filter->cf_CurrentPage > 1);
    EnableDlgItem(IDC_DXPROP_NEXT, m_Filter->cf_CurrentPage < m_Filter->cf_PageCount);
}

void CDxFilterPropDialog::SelectPage(int step)
{
    const int page = m_Filter->cf_CurrentPage + step;
    if (page < 1 || page > m_Filter->cf_PageCount)
        return;
    m_Filter->cf_CurrentPage = page;
    ShowPage();
}

// Brings one row in line with the value in the first instance, which stands for all instances of
// the filter.
void CDxFilterPropDialog::ShowValue(int row)
{
    const Lv2ControlPort& c = Lv2InstanceDesc(m_Filter->cf_Instance[0]).Controls[row];
    const float v = Lv2ControlValues(m_Filter->cf_Instance[0])[row];
    const int id = IDC_DXPROP_FIRST + 3 * row;
    if (c.Toggle) {
        CheckDlgButton(id + 1, v > 0.5f ? 1 : 0);
    } else if (QComboBox* combo = GetComboBox(id + 1)) {
        // Without the blocker, setting the entry would come back as a change by the user. For the
        // slider below that would also replace the exact value with one rounded to a slider
        // position.
        const QSignalBlocker quiet(combo);
        for (int i = 0; i < combo->count(); ++i)
            if (std::fabs(combo->itemData(i).toFloat() - v) < 1e-6f)
                combo->setCurrentIndex(i);
    } else if (auto* s = qobject_cast<QAbstractSlider*>(GetDlgItem(id + 1))) {
        const QSignalBlocker quiet(s);
        s->setValue(ValueToSlider(c, v));
    }
    // Whole-number and toggle ports are shown rounded, others with four significant digits:
    // 632.4555 appears as 632.5.
    QString text = c.Integer || c.Toggle ? QString::number(static_cast<int>(std::lround(v))) : QString::number(v, 'g', 4);
    if (!c.Unit.empty())
        text += QStringLiteral(" ") + Text(c.Unit.c_str());
    SetDlgItemText(id + 2, text);
}

// Writes the value to every instance of the filter, so that they keep sounding alike, then
// refreshes the row and notes the edit on the owning chain.
void CDxFilterPropDialog::SetControlValue(int row, float value)
{
    for (int k = 0; k < m_Filter->cf_Instances; ++k)
        Lv2ControlValues(m_Filter->cf_Instance[k])[row] = value;
    ShowValue(row);
    NoteChainEdited(m_Filter->cf_Owner);
}

// Reads the control the user changed and passes its value on. If no control is found for the row,
// the present value is written again.
void CDxFilterPropDialog::ControlChanged(int row)
{
    const Lv2ControlPort& c = Lv2InstanceDesc(m_Filter->cf_Instance[0]).Controls[row];
    const int id = IDC_DXPROP_FIRST + 3 * row + 1;
    float v = Lv2ControlValues(m_Filter->cf_Instance[0])[row];
    // A ticked box gives at least 1 even if the port's Max is lower, which keeps it above the 0.5
    // that ShowValue asks for to show the tick.
    if (c.Toggle)
        v = IsDlgButtonChecked(id) ? std::max(c.Max, 1.0f) : c.Min;
    else if (QComboBox* combo = GetComboBox(id))
        v = combo->currentData().toFloat();
    else if (auto* s = qobject_cast<QAbstractSlider*>(GetDlgItem(id)))
        // While the user moves the slider, its position leads its value: the value would put
        // the knob back where it was.
        v = SliderToValue(c, s->sliderPosition());
    SetControlValue(row, v);
}

// Finds the row by comparing widgets. The code and position arguments are not needed, since
// ControlChanged reads the slider itself.
void CDxFilterPropDialog::OnHScroll(int, int, QAbstractSlider* bar)
{
    const auto& controls = Lv2InstanceDesc(m_Filter->cf_Instance[0]).Controls;
    for (size_t k = 0; k < controls.size(); ++k)
        if (GetDlgItem(IDC_DXPROP_FIRST + 3 * static_cast<int>(k) + 1) == bar)
            ControlChanged(static_cast<int>(k));
}

void CDxFilterPropDialog::ChoosePreset(int index)
{
    if (index < 0)
        return;
    Lv2ApplyPreset(m_Filter->cf_Instance[0], index);
    // The preset was applied to the first instance alone; its control values are copied so that
    // the second one matches.
    if (m_Filter->cf_Instances == 2) {
        const size_t n = Lv2InstanceDesc(m_Filter->cf_Instance[0]).Controls.size();
        std::copy_n(Lv2ControlValues(m_Filter->cf_Instance[0]), n, Lv2ControlValues(m_Filter->cf_Instance[1]));
    }
    const auto& controls = Lv2InstanceDesc(m_Filter->cf_Instance[0]).Controls;
    // A preset can change any of the values, so all rows are refreshed, including those on hidden
    // pages.
    for (size_t k = 0; k < controls.size(); ++k)
        ShowValue(static_cast<int>(k));
    NoteChainEdited(m_Filter->cf_Owner);
}

// Entry 2 is the visibility, 7 and 8 the top left corner, 9 and 10 the bottom right: a window of
// 300 by 200 at (100, 50) gives 100, 50, 400, 250. It has to be taken before hiding, because
// ShowPlugInProperties ignores a placement whose entry 2 is 0.
std::array<int32_t, 11> CDxFilterPropDialog::Placement() const
{
    std::array<int32_t, 11> p{};
    p[0] = 44;
    p[2] = isVisible() ? 1 : 0;
    p[7] = x();
    p[8] = y();
    p[9] = x() + width();
    p[10] = y() + height();
    return p;
}

// Closing from the chain's side, used by ClosePropertyWindows, which has already saved the
// placement and cleared the filter's pointer. m_Filter must still be set on entry. Deletion is
// deferred to the event loop, so a handler of this window still on the stack can finish.
void CDxFilterPropDialog::Close()
{
    m_Filter->cf_CurrentPage = 1;
    m_Filter = nullptr;
    hide();
    deleteLater();
}

// Closing by the user: the window saves its own placement and unhooks itself from the filter. The
// test on m_Filter makes a second call harmless to the filter. Values already set stay in the
// plug-in.
void CDxFilterPropDialog::OnCancel()
{
    if (m_Filter) {
        m_Filter->cf_Placement = Placement();
        m_Filter->cf_HasPlacement = true;
        m_Filter->cf_PropertyWindow = nullptr;
        m_Filter->cf_CurrentPage = 1;
        m_Filter = nullptr;
    }
    hide();
    deleteLater();
}

void CDxFilterPropDialog::OnOK()
{
    // Changes take effect as they are made, so OK has nothing more to apply.
    OnCancel();
}

// Free functions ---------------------------------------------------------------------------

void ShowPlugInProperties(DxChain* chain, int32_t position)
{
    // A filter has at most one property window; if it is already open, it is raised instead. A
    // position without a filter, or a filter without instances, opens nothing, because the window
    // reads its controls from the first instance.
    DxChainFilter* f = ChainPlugIn(chain, position);
    if (!f || f->cf_Instances == 0)
        return;
    if (auto* w = dynamic_cast<CDxFilterPropDialog*>(f->cf_PropertyWindow)) {
        w->show();
        w->raise();
        return;
    }
    // While the offline chain dialog runs modally, a window of no owner would be blocked with
    // the rest of the program: the dialog owns it then, so its sliders take the mouse.
    auto* chainDialog = dynamic_cast<CDxPlugInDialog*>(chain->dc_Window);
    CWnd* owner = chainDialog && chainDialog->isModal() ? chainDialog : nullptr;
    auto* w = new CDxFilterPropDialog(f, owner);
    // Registered before Create and withdrawn if that fails, so the filter does not keep a pointer
    // to the deleted window.
    f->cf_PropertyWindow = w;
    if (!w->Create(owner)) {
        f->cf_PropertyWindow = nullptr;
        delete w;
        return;
    }
    // Back where it was last, or beside the client area the first time.
    const bool placed = f->cf_HasPlacement && f->cf_Placement[2] != 0;
    const QPoint corner(f->cf_Placement[7], f->cf_Placement[8]);
    ShowToolWindow(w, placed ? &corner : nullptr);
}

// Closes the property windows of all filters in the chain. The placement is read before Close
// hides the window, or it would be stored as not visible.
void ClosePropertyWindows(DxChain* chain)
{
    if (!chain)
        return;
    for (DxChainFilter* f : chain->dc_PlugIns)
        if (DxPropertyWindow* w = f->cf_PropertyWindow) {
            f->cf_Placement = w->Placement();
            f->cf_HasPlacement = true;
            f->cf_PropertyWindow = nullptr;
            w->Close();
        }
}

// Brings the paste button of each open chain window in line with whether a stored chain exists.
void UpdatePasteButtons()
{
    for (DxChain* c : DxHost.Chains)
        if (c->dc_Window)
            c->dc_Window->EnablePaste(DxHost.Slot1 != nullptr);
}

// Opens the window of the chain in the slot, or raises the one already there. An empty slot opens
// nothing.
void ShowChainWindow(DxChain** slot)
{
    if (!slot || !*slot)
        return;
    DxChain* chain = *slot;
    if (auto* w = dynamic_cast<CDxPlugInDialog*>(chain->dc_Window)) {
        w->show();
        w->raise();
        return;
    }
    auto* w = new CDxPlugInDialog(slot, chain->dc_Project, nullptr);
    // No one holds this window after the function returns, so it deletes itself on closing.
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (!w->Create(nullptr)) {
        // The constructor has already entered the window in the chain; the destructor takes it out
        // again.
        delete w;
        return;
    }
    w->setWindowTitle(Text("DirectX Plug-Ins"));
    w->show();
}

// Creates a real-time chain for an empty slot first, but just for a VIP; otherwise the slot stays
// empty and no window opens. If the user adds no plug-in, EndRealTime destroys the new chain on
// closing.
void ShowChainProperties(DxChain** slot, int32_t ownerKind, ProjektInfo* vip)
{
    if (!slot)
        return;
    if (!*slot && vip && vip->pi_Kind == PK_VIP)
        CreateEffectChain(slot, vip, DX_REALTIME, ownerKind);
    ShowChainWindow(slot);
}

int DxOfflineEdit(ProjektInfo* project, PlayListEntry*)
{
    // The dialog's constructor reads DxOfflineChain once, so the offline edit has to be begun
    // before the dialog is built. EndOfflineEdit gets the outcome in either case, so that each
    // begin has its end.
    BeginOfflineEdit(project);
    CDxPlugInDialog dlg(&DxOfflineChain, project, AfxGetMainWnd());
    const int ok = dlg.DoModal() == IDOK;
    return EndOfflineEdit(project, ok);
}

// The slot menu -----------------------------------------------------------------------------

namespace {

// Remembers the project for HandlePlugInMenu, which is given just an id and cannot ask an empty
// slot for its project.
struct MenuOwner {
    ProjektInfo* Vip;
} Owner = {};

} // namespace

// Fills the menu and notes slot, owner kind and project for HandlePlugInMenu, so building another
// menu in between redirects the choice. Id 1001 is "No Effect" and plug-in n has 1001 + n;
// dc_MenuValue is the id less 1000, so 1 means no effect.
void BuildPlugInMenu(QMenu& menu, DxChain** slot, int32_t ownerKind, ProjektInfo* vip, int screenHeight)
{
    Owner.Vip = vip;
    DxHost.MenuSlot = slot;
    DxHost.MenuOwnerKind = ownerKind;
    // One row is reckoned at 17 pixels: a height of 768 gives 45 rows, so the first break falls on
    // id 1046. The minimum of 1 keeps the remainder below from dividing by zero.
    const int rows = std::max(screenHeight / 17, 1);
    const int checked = 1000 + (slot && *slot ? (*slot)->dc_MenuValue : 1);
    auto add = [&](const QString& text, int id) {
        QAction* a = menu.addAction(text);
        a->setData(id);
        a->setCheckable(true);
        a->setChecked(id == checked);
        // A column starts where a Windows menu bar break would: Qt menus show one column and
        // scroll, so the break is kept as a property the mixer may use for its layout.
        a->setProperty("menuBarBreak", (id - 1000) > 1 && (id - 1000 - 1) % rows == 0);
    };
    add(QStringLiteral("No Effect"), 1001);
    char name[128];
    for (int32_t n = 1; n < GetPlugInCount(); ++n)
        if (GetPlugInName(n, name, sizeof name))
            add(Text(name), 1001 + n);
}

void ShowPlugInMenu(QWidget* window, int x, int y, DxChain** slot, int32_t ownerKind, ProjektInfo* vip)
{
    QMenu menu(window);
    const QScreen* screen = window ? window->screen() : QApplication::primaryScreen();
    BuildPlugInMenu(menu, slot, ownerKind, vip, screen ? screen->geometry().height() : 768);
    const QSize size = menu.sizeHint();
    // Centres the menu on x. If it is dismissed, there is no action and the slot stays as it is.
    QAction* chosen = menu.exec(QPoint(x - size.width() / 2, y));
    if (chosen)
        HandlePlugInMenu(chosen->data().toUInt());
}

void HandlePlugInMenu(unsigned id)
{
    DxChain** slot = DxHost.MenuSlot;
    if (!slot)
        return;
    const int32_t current = *slot ? (*slot)->dc_MenuValue : 1;
    // Choosing the entry that is already checked opens the first plug-in's properties and leaves
    // the chain alone.
    if (id == 1000u + static_cast<unsigned>(current) && *slot) {
        ShowPlugInProperties(*slot, 0);
        return;
    }
    // Project and plug-in count are read now, since the chain is destroyed just below.
    ProjektInfo* vip = *slot ? (*slot)->dc_Project : Owner.Vip;
    const bool had = *slot && ChainPlugInCount(*slot) > 0;
    if (*slot)
        DestroyEffectChain(slot, 0);
    // Id 1001 stops at the destruction above. A plug-in id is turned into the zero-based row that
    // InsertPlugIn expects: plug-in 3 has id 1004, is inserted as 2 and leaves dc_MenuValue at 4.
    if (id > 1001 && vip && vip->pi_Kind == PK_VIP) {
        DxChain* chain = CreateEffectChain(slot, vip, DX_REALTIME, DxHost.MenuOwnerKind);
        PauseEffectChain(chain);
        if (InsertPlugIn(chain, -1, static_cast<int32_t>(id) - 1002) == 0) {
            ResumeEffectChain(chain);
            ShowPlugInProperties(chain, 0);
            chain->dc_MenuValue = static_cast<int32_t>(id) - 1000;
            NoteChainEdited(chain);
            return;
        }
    }
    // Reached when no new plug-in went in. The project counts as changed if the old chain held
    // plug-ins; clearing a slot that had none changes nothing worth saving.
    if (had && vip && vip->pi_Kind == PK_VIP) {
        ++vip->pi_Changes;
        ProjektViews().TitleChanged(vip);
    }
}

// Registration by drop ------------------------------------------------------------------------

namespace {

// The user's LV2 folder entry a dropped bundle folder is (or would be) copied to; empty when the
// drop is no bundle (a folder with its manifest) or has no name of its own.
std::filesystem::path UserBundleTarget(const std::filesystem::path& bundle)
{
    namespace fs = std::filesystem;
    // With an error code the file queries report false instead of throwing, so an unreadable path
    // counts as no bundle.
    std::error_code ec;
    if (!fs::is_directory(bundle, ec) || !fs::is_regular_file(bundle / "manifest.ttl", ec))
        return {};
    const char* home = std::getenv("HOME");
    // A path with a trailing slash has an empty file name, so "/tmp/x.lv2/" takes its name from
    // the parent path, "x.lv2". The names "." and ".." are refused because the target would then
    // be the LV2 folder itself or the home folder.
    const fs::path name = bundle.filename().empty() ? bundle.parent_path().filename() : bundle.filename();
    if (!home || !*home || name.empty() || name == "." || name == "..")
        return {};
    return fs::path(home) / ".lv2" / name;
}

// Shift-drop: the bundle of that name leaves the user's LV2 folder. Only a bundle there is
// removed (the system's folders are the package manager's); chains that use its plug-ins keep
// their instances until they are rebuilt.
int UnregisterDroppedBundle(const std::filesystem::path& bundle)
{
    namespace fs = std::filesystem;
    const fs::path target = UserBundleTarget(bundle);
    std::error_code ec;
    if (target.empty() || !fs::is_regular_file(target / "manifest.ttl", ec))
        return 0;
    char question[1024];
    std::snprintf(question, sizeof question, GetResString(IdsDxBundleRemoveQuestion), target.filename().c_str());
    if (AskUserText(question, IdsContinue, IdsCancelRun) != 1)
        return 0;
    // On an error part of the folder may already be gone; the user is told, and the plug-in lists
    // are not refreshed.
    fs::remove_all(target, ec);
    if (ec) {
        MsgBoxText(GetResString(IdsDxBundleRemoveFailed));
        return 0;
    }
    MsgBoxText(GetResString(IdsPlugInUnregistered));
    RefreshPlugInLists();
    return 1;
}

} // namespace

int RegisterDroppedPlugIns(const char* path, int unregister)
{
    // Returns 1 when the bundle was registered or, with unregister set, removed. An empty path, a
    // drop that is no bundle, a declined question or a failure gives 0.
    if (!path || !*path)
        return 0;
    namespace fs = std::filesystem;
    const fs::path bundle(path);
    if (unregister)
        return UnregisterDroppedBundle(bundle);
    // Only an LV2 bundle is taken: a folder with its manifest. No dropped file is loaded or run.
    const fs::path target = UserBundleTarget(bundle);
    if (target.empty())
        return 0;
    std::error_code ec;
    char question[1024];
    std::snprintf(question, sizeof question, GetResString(IdsDxBundleQuestion), target.filename().c_str());
    if (AskUserText(question, IdsContinue, IdsCancelRun) != 1)
        return 0;
    // The parent folder has to exist first, because the copy creates the bundle folder but not
    // missing folders above it. Copying over a bundle of the same name replaces files of equal
    // name and leaves its other files in place.
    fs::create_directories(target.parent_path(), ec);
    // A bundle dropped from the user's own LV2 folder is already in place.
    if (!fs::equivalent(bundle, target, ec))
        fs::copy(bundle, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    else
        ec.clear();
    EnsurePlugInList();
    // ec holds the outcome of the copy here, or nothing when the bundle was already in place.
    // After a failed copy the bundle is not loaded.
    if (ec || !Lv2LoadBundle(target.string())) {
        MsgBoxText(GetResString(IdsDxBundleFailed));
        return 0;
    }
    MsgBoxText(GetResString(IdsPlugInRegistered));
    RefreshPlugInLists();
    return 1;
}

namespace {

// Lets code that knows just the DxWindowHost interface open a property window.
class WindowHost final : public DxWindowHost {
public:
    void OpenPropertyWindow(DxChain* chain, int32_t position) override { ShowPlugInProperties(chain, position); }
};

} // namespace

DxWindowHost& PlugInWindowHost()
{
    // Created on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that store it.
    static WindowHost host;
    return host;
}
