/*
 * Edits the reverb in a working copy, m_Params, which sliders, buttons and preset files change;
 * Test and OK copy it to Reverb.rs_Params once UpdateData has checked the ranges. A room type
 * brings parameters and the file name of an impulse response, which is found or opened as a wave
 * project and offered in the hidden impulse list, while a parameter set brings parameters alone.
 * ShowValues brings the controls in line after such a load. Projects opened on the way are noted
 * by name, and RunReverbDlg closes them once the dialog is gone, except the response in use after
 * OK.
 */
#include "spectral/ui/ReverbDlg.h"

#include <QComboBox>
#include <QFileInfo>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <strings.h>

#include "effects/DynamicsPreset.h"
#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "engine/play/PlayParams.h"
#include "platform/UiBridge.h"
#include "store/FilePrim.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

namespace {

constexpr int kVolumeMin = -40, kVolumeMax = 20;
constexpr int IdsReverbPresetTitle = 203;        // "Name für Effekt-Setup-Datei..."
constexpr int IdsDeletePresetQuestion = 61437;   // "Dieses Preset wird gelöscht. Sind Sie sicher?"
constexpr const char* kRoomTypeFilter = "Preset für Raum Simulator(*.rms)|*.rms|All Files (*.*)|*.*||";
constexpr const char* kParameterSetFilter = "Preset für Raumsimulator-Parameter(*.rsp)|*.rsp|All Files (*.*)|*.*||";

// What the last run (or "Test") used, for "Test" to play the last preview again.
struct LastRun {
    // False until the first Test or OK. The other members mean nothing before that, and index -1
    // alone would not tell, since it also stands for a list without a selection.
    bool valid = false;
    ReverbParams params;
    std::string impulse;
    int index = -1;
};
// Outlives the dialog, so a later opening can still play the preview again if nothing differs.
// Test also takes its parameters back from here when the range check fails.
LastRun gLastRun;

// A vertical scroll bar has its minimum at the top, so the position counts down from the highest
// value. Volume runs from -40 to 20, giving positions 0 to 60; a volume of 5 sits at 15, and
// OnVScroll gets it back as 20 - 15.
void SetBar(QScrollBar* bar, int lowest, int highest, int value)
{
    if (!bar)
        return;
    // Setting range and position would otherwise signal a scroll and write the value back while it
    // is being shown.
    const QSignalBlocker quiet(bar);
    bar->setRange(0, highest - lowest);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setSliderPosition(highest - std::clamp(value, lowest, highest));
}

// The hidden shaping sliders and their edits.
struct ShapingControl {
    int bar, edit;
    // The member pointer lets ShowValues and OnVScroll treat all five controls in one loop, so a
    // further control needs only a row in the table.
    int32_t ReverbParams::*field;
    int32_t lowest;
};
// The upper end is 100 for each row; ShowValues and OnVScroll both build on that. Only the length
// starts above 0.
constexpr ShapingControl kShaping[] = {
    {IDC_RV_LATE_BAR, IDC_RV_LATE, &ReverbParams::rv_LateDecay, 0},
    {IDC_RV_EARLY_BAR, IDC_RV_EARLY, &ReverbParams::rv_EarlyLevel, 0},
    {IDC_RV_LENGTH_BAR, IDC_RV_LENGTH, &ReverbParams::rv_Length, 5},
    {IDC_RV_HIGH_BAR, IDC_RV_HIGH, &ReverbParams::rv_HighDamping, 0},
    {IDC_RV_LOW_BAR, IDC_RV_LOW, &ReverbParams::rv_LowDamping, 0},
};

// Keeps temporary projects and everything that is not a wave out of the impulse list.
bool IsUserWave(const ProjektInfo* p)
{
    return p->pi_Kind == PK_WAVE && !(p->pi_TempFlags & TMP_TEMPORARY);
}

} // namespace

// Returned by reference, so a caller can set the folder for the rest of the program run. While it
// is empty, RoomsFolder uses the program folder.
std::string& CReverbDlg::RoomFolder()
{
    static std::string folder;
    return folder;
}

// Works like RoomFolder, except that SetsFolder falls back to the effect preset folder while this
// is empty.
std::string& CReverbDlg::ParameterSetFolder()
{
    static std::string folder;
    return folder;
}

DialogTemplate ReverbDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_REVERB;
    t.caption = QString::fromUtf8("Hall");
    t.cx = 196;
    t.cy = 150;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // The room and impulse combos share one rectangle, which works because only the room combo is
    // visible.
    t.items = {
        {DlgControl::GroupBox, -1, QString::fromUtf8("Hall-Typ"), 7, 4, 118, 28, 0},
        {DlgControl::ComboDropList, IDC_RV_ROOMS, QString(), 14, 14, 104, 80, DS_GROUP},
        {DlgControl::ComboDropList, IDC_RV_IMPULSES, QString(), 14, 14, 104, 80, DS_HIDDEN},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Mix"), 7, 36, 118, 106, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Volume Hall"), 14, 46, 48, 8, 0},
        {DlgControl::ScrollBarVert, IDC_RV_VOLUME_BAR, QString(), 26, 58, 10, 62, DS_GROUP},
        {DlgControl::Edit, IDC_RV_VOLUME, QString(), 16, 124, 30, 12, DS_DISABLED},
        {DlgControl::Label, -1, QString::fromUtf8("Hall- anteil (%)"), 68, 46, 54, 8, 0},
        {DlgControl::ScrollBarVert, IDC_RV_DRY_BAR, QString(), 84, 58, 10, 62, DS_GROUP},
        {DlgControl::Edit, IDC_RV_DRY, QString(), 74, 124, 30, 12, DS_DISABLED},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 134, 7, 55, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 134, 25, 55, 14, 0},
        {DlgControl::PushButton, IDC_RV_TEST, QString::fromUtf8("Test"), 134, 47, 55, 14, 0},
        {DlgControl::PushButton, IDC_RV_HELP, QString::fromUtf8("&Hilfe"), 134, 128, 55, 14, DS_DISABLED},
    };
    // The hidden controls all get the same rectangle, since their position never shows. They exist
    // so that their values, lists and click handlers work.
    auto hidden = [&t](DlgControl kind, int id, const char* text) {
        t.items.push_back({kind, id, QString::fromUtf8(text), 134, 66, 55, 10, DS_HIDDEN});
    };
    hidden(DlgControl::ComboDropList, IDC_RV_SETS, "");
    for (auto [bar, edit] : {std::pair{IDC_RV_LATE_BAR, IDC_RV_LATE}, std::pair{IDC_RV_EARLY_BAR, IDC_RV_EARLY},
                             std::pair{IDC_RV_LENGTH_BAR, IDC_RV_LENGTH}, std::pair{IDC_RV_HIGH_BAR, IDC_RV_HIGH},
                             std::pair{IDC_RV_LOW_BAR, IDC_RV_LOW}}) {
        hidden(DlgControl::ScrollBarVert, bar, "");
        hidden(DlgControl::Edit, edit, "");
    }
    const std::pair<int, const char*> buttons[] = {
        {IDC_RV_MEDIUM, "Medium"}, {IDC_RV_SHORT, "Short"}, {IDC_RV_EFFECT, "Effect"}, {IDC_RV_ORIGINAL, "Original"},
        {IDC_RV_LONG1, "Long"}, {IDC_RV_LONG2, "Long"}, {IDC_RV_LONG3, "Long"}, {IDC_RV_NORMAL, "normal"},
        {IDC_RV_HIGHQ, "hoch"}, {IDC_RV_LOWQ, "low"}, {IDC_RV_DB_LIN, "dB lin"}, {IDC_RV_DB_LOG, "dB log"},
        {IDC_RV_LOAD_ROOM, "&Laden"}, {IDC_RV_SAVE_ROOM, "&Speich."}, {IDC_RV_LOAD_SET, "&Laden"},
        {IDC_RV_SAVE_SET, "&Speich."}, {IDC_RV_DELETE_ROOM, "Löschen"}, {IDC_RV_DELETE_SET, "Löschen"},
        {IDC_RV_LOAD_IMPULSE, "Laden"}, {IDC_RV_PLAY, "Play"}, {IDC_RV_PLAY_ORIGINAL, "Play Original"},
    };
    for (const auto& [id, text] : buttons)
        hidden(DlgControl::PushButton, id, text);
    hidden(DlgControl::CheckBox, IDC_RV_COPY, "Erz.Kopie");
    hidden(DlgControl::CheckBox, IDC_RV_YMIN, "YMIN");
    hidden(DlgControl::CheckBox, IDC_RV_YMAX, "ymax");
    return t;
}

// The parameter set buttons capture their table entry by reference, so kReverbParameterSets has to
// outlive the dialog.
CReverbDlg::CReverbDlg(ProjektInfo* target, CWnd* parent) : CDialog(ReverbDlgTemplate(), parent), m_pTarget(target)
{
    AddCommand(IDC_RV_TEST, [this] { Test(); });
    // The hidden controls: nothing shows them, but each does its work when it is clicked.
    for (const ReverbParameterSet& set : kReverbParameterSets)
        AddCommand(set.id, [this, &set] { TakeParameterSet(set); });
    AddCommand(IDC_RV_NORMAL, [this] { SetQuality(1); });
    AddCommand(IDC_RV_HIGHQ, [this] { SetQuality(2); });
    AddCommand(IDC_RV_LOWQ, [this] { SetQuality(3); }); // full rate, as every quality but 1
    AddCommand(IDC_RV_DB_LIN, [this] { m_Params.rv_ScaleMode = 1; });
    AddCommand(IDC_RV_DB_LOG, [this] { m_Params.rv_ScaleMode = 2; });
    // Takes effect at the click, not at OK, so Cancel does not undo it. The same goes for the YMIN
    // and ymax boxes, which write to Reverb and not to m_Params.
    AddCommand(IDC_RV_COPY, [this] { SetEffectCopyBit(kReverbCopyBit, IsDlgButtonChecked(IDC_RV_COPY) != 0); });
    AddCommand(IDC_RV_LOAD_ROOM, [this] { LoadRoomPreset(); });
    AddCommand(IDC_RV_SAVE_ROOM, [this] { SaveRoomPreset(); });
    AddCommand(IDC_RV_LOAD_SET, [this] { LoadSetPreset(); });
    AddCommand(IDC_RV_SAVE_SET, [this] { SaveSetPreset(); });
    AddCommand(IDC_RV_DELETE_ROOM, [this] { DeletePreset(true); });
    AddCommand(IDC_RV_DELETE_SET, [this] { DeletePreset(false); });
    AddCommand(IDC_RV_LOAD_IMPULSE, [this] { LoadImpulse(); });
    AddCommand(IDC_RV_PLAY, [this] { PlayImpulse(); });
    AddCommand(IDC_RV_PLAY_ORIGINAL, [this] { PlayTarget(); });
    AddCommand(IDC_RV_YMIN, [this] { Reverb.rs_YMin = IsDlgButtonChecked(IDC_RV_YMIN) ? 1 : 0; });
    AddCommand(IDC_RV_YMAX, [this] { Reverb.rs_YMax = IsDlgButtonChecked(IDC_RV_YMAX) ? 1 : 0; });
    // FillSets leaves the list without a selection, so index -1 has to be skipped here, or a file
    // with an empty name would be looked for.
    AddNotify(IDC_RV_SETS, CBN_SELCHANGE, [this] {
        if (QComboBox* sets = GetComboBox(IDC_RV_SETS); sets && sets->currentIndex() >= 0)
            LoadSetFile(SetsFolder() + sets->currentText().toStdString() + ".rsp");
    });
    AddNotify(IDC_RV_ROOMS, CBN_SELCHANGE, [this] {
        if (QComboBox* rooms = GetComboBox(IDC_RV_ROOMS))
            LoadRoomType(rooms->currentIndex());
    });
}

bool CReverbDlg::OnInitDialog()
{
    ContinueFlag = 1;
    // Only the first opening starts from the defaults. Later ones start from what the last Test or
    // OK stored.
    if (Reverb.rs_FirstOpen) {
        Reverb.rs_Params = ReverbParams{};
        Reverb.rs_FirstOpen = 0;
    }
    m_Params = Reverb.rs_Params;
    // Has to come before the choice below, because it fills m_Rooms, by which the remembered index
    // is limited.
    FillRooms();
    FillSets();
    // Loading the room type replaces the parameters taken from Reverb with those of its file. A
    // remembered index 7 with three rooms left becomes 2. Without rooms the stored parameters
    // stay, and only the impulse list is filled.
    if (m_Rooms.empty())
        FillImpulses({});
    else
        LoadRoomType(std::clamp<int>(Reverb.rs_RoomIndex, 0, static_cast<int>(m_Rooms.size()) - 1));
    ShowValues();
    return true;
}

// An index outside the list, such as -1 for no selection, changes nothing. A valid one is
// remembered in Reverb before the file is read, so it stays even if the read fails.
void CReverbDlg::LoadRoomType(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Rooms.size()))
        return;
    Reverb.rs_RoomIndex = index;
    LoadRoomFile(RoomsFolder() + m_Rooms[static_cast<size_t>(index)] + ".rms");
}

// Takes parameters and impulse response from one file. A missing response does not undo the
// parameters: if the user declines another file or it cannot be loaded, the room's values still
// apply.
void CReverbDlg::LoadRoomFile(const std::string& path)
{
    const std::string folder = RoomsFolder();
    std::string file;
    // Reading into a copy leaves m_Params as it was when the file has the wrong format. The
    // impulse list is filled even then, so that a response can still be chosen.
    ReverbParams read = m_Params;
    if (!ReadReverbPreset(path.c_str(), &read, &file)) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        FillImpulses({});
        return;
    }
    m_Params = read;
    // Tells a project opened by this call from one that was already open; this decides later
    // whether the project is closed again.
    bool opened = false;
    ProjektInfo* impulse = FindRoomImpulse(folder, file, &opened);
    if (!impulse && AskUserId(IdsImpulseFileMissing, IdsUseOtherFile, IdsCancelRun) == 1) {
        char dir[kMaxPathChars];
        char name[kMaxPathChars] = "";
        std::snprintf(dir, sizeof dir, "%s", folder.c_str());
        if (FileDialogById(IdsLoadWaveTitle, dir, name, IdsImpulseFileFilter, FileDialogOpen)) {
            // PathBuffer is shared, so the path is copied before the load; it is needed afterwards
            // to write the room type's file.
            const std::string chosen = PathBuffer;
            impulse = LoadImpulseFile(chosen, &opened);
            // The room type names the file from now on (the folder may be read-only).
            if (impulse)
                WriteReverbPreset(path.c_str(), m_Params, chosen);
        }
    }
    // Only a project opened here is noted for closing. One the user already had open must survive
    // the dialog.
    if (impulse && opened)
        m_Loaded.push_back(impulse->pi_Name);
    FillImpulses(impulse && opened ? std::string(impulse->pi_Name) : std::string());
    ShowValues();
}

std::string CReverbDlg::RoomsFolder()
{
    return RoomFolder().empty() ? GetProgramFolder() : RoomFolder();
}

std::string CReverbDlg::SetsFolder()
{
    return ParameterSetFolder().empty() ? EffectPresetFolder() : ParameterSetFolder();
}

void CReverbDlg::FillRooms()
{
    m_Rooms = ListRoomTypes(RoomsFolder());
    QComboBox* rooms = GetComboBox(IDC_RV_ROOMS);
    if (!rooms)
        return;
    // Clearing and refilling would otherwise signal a selection change and load a room type,
    // replacing the parameters just because the list was refreshed.
    const QSignalBlocker quiet(rooms);
    rooms->clear();
    for (const std::string& name : m_Rooms)
        rooms->addItem(QString::fromStdString(name));
    rooms->setCurrentIndex(m_Rooms.empty() ? -1 : std::clamp<int>(Reverb.rs_RoomIndex, 0, int(m_Rooms.size()) - 1));
}

void CReverbDlg::FillSets()
{
    QComboBox* sets = GetComboBox(IDC_RV_SETS);
    if (!sets)
        return;
    const QSignalBlocker quiet(sets);
    sets->clear();
    for (const std::string& name : ListParameterSets(SetsFolder()))
        sets->addItem(QString::fromStdString(name));
    // Qt selects the first item added to an empty combo. Taking the selection away shows that no
    // set has been applied, and lets a pick of the first entry count as a change.
    sets->setCurrentIndex(-1);
}

// Serves both kinds of preset; room chooses folder, pattern, filter and extension together. The
// chosen path comes back in PathBuffer, and an empty one counts as cancelled. When saving,
// "church" becomes "church.rms" for a room type and "church.rsp" for a parameter set.
bool CReverbDlg::AskPresetPath(bool room, FileDialogKind kind, std::string* path)
{
    char dir[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(dir, sizeof dir, "%s", (room ? RoomsFolder() : SetsFolder()).c_str());
    std::snprintf(name, sizeof name, "%s", room ? "*.rms" : "*.rsp");
    if (!FileDialogByText(IdsReverbPresetTitle, dir, name, room ? kRoomTypeFilter : kParameterSetFilter, kind))
        return false;
    *path = PathBuffer;
    if (path->empty())
        return false;
    // A name typed without an extension gets the list's own.
    if (kind == FileDialogSave && QFileInfo(QString::fromStdString(*path)).suffix().isEmpty())
        *path += room ? ".rms" : ".rsp";
    return true;
}

// Loads by path alone: rs_RoomIndex and the entry shown in the room list stay as they are.
void CReverbDlg::LoadRoomPreset()
{
    std::string path;
    if (AskPresetPath(true, FileDialogOpen, &path))
        LoadRoomFile(path);
}

void CReverbDlg::SaveRoomPreset()
{
    std::string path;
    if (!AskPresetPath(true, FileDialogSave, &path))
        return;
    // The room type names its impulse response by the selected project's folder and name.
    std::string impulseFile;
    if (QComboBox* list = GetComboBox(IDC_RV_IMPULSES))
        if (const ProjektInfo* impulse = FindImpulseProjekt(list->currentText().toStdString())) {
            // Folder "/waves" and name "rev_hall" give "/waves/rev_hall"; the slash is added only
            // when the folder lacks it. With an empty folder the bare name is stored, and without
            // a matching project the text stays empty.
            impulseFile = impulse->pi_Directory;
            if (!impulseFile.empty() && impulseFile.back() != '/')
                impulseFile += '/';
            impulseFile += impulse->pi_Name;
        }
    if (!WriteReverbPreset(path.c_str(), m_Params, impulseFile))
        ShowFileMessage(IdsFileOpenFailed, path.c_str());
    // Reads the folder again, so a room type saved there appears in the list.
    FillRooms();
}

void CReverbDlg::LoadSetPreset()
{
    std::string path;
    if (AskPresetPath(false, FileDialogOpen, &path))
        LoadSetFile(path);
}

// The null argument says that no impulse file name is wanted, so the selected response stays. As
// with a room file, the copy protects m_Params when the read fails.
void CReverbDlg::LoadSetFile(const std::string& path)
{
    ReverbParams read = m_Params;
    if (!ReadReverbPreset(path.c_str(), &read, nullptr)) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return;
    }
    m_Params = read;
    ShowValues();
}

void CReverbDlg::SaveSetPreset()
{
    std::string path;
    if (!AskPresetPath(false, FileDialogSave, &path))
        return;
    if (!WriteReverbPreset(path.c_str(), m_Params, std::string()))
        ShowFileMessage(IdsFileOpenFailed, path.c_str());
    FillSets();
}

// Works on the selected entry, and does nothing without a selection or when the file is already
// gone. Only the answer 1 deletes.
void CReverbDlg::DeletePreset(bool room)
{
    QComboBox* list = GetComboBox(room ? IDC_RV_ROOMS : IDC_RV_SETS);
    const std::string name = list ? list->currentText().trimmed().toStdString() : std::string();
    if (name.empty())
        return;
    const std::string path = (room ? RoomsFolder() : SetsFolder()) + name + (room ? ".rms" : ".rsp");
    if (!MMExists(path.c_str()))
        return;
    if (AskUserId(IdsDeletePresetQuestion, IdsUseOtherFile, IdsCancelRun) != 1)
        return;
    std::remove(path.c_str());
    // The lists are refilled with their signals blocked, so the dialog keeps the values in
    // m_Params even if they came from the deleted preset.
    if (room)
        FillRooms();
    else
        FillSets();
}

void CReverbDlg::LoadImpulse()
{
    char dir[kMaxPathChars];
    char name[kMaxPathChars] = "";
    std::snprintf(dir, sizeof dir, "%s", RoomsFolder().c_str());
    if (!FileDialogById(IdsLoadWaveTitle, dir, name, IdsImpulseFileFilter, FileDialogOpen))
        return;
    bool opened = false;
    ProjektInfo* impulse = LoadImpulseFile(PathBuffer, &opened);
    if (!impulse)
        return;
    // Noted only if this call opened it, so that RunReverbDlg leaves the user's own projects open.
    if (opened)
        m_Loaded.push_back(impulse->pi_Name);
    // The loaded response heads the list and is selected.
    FillImpulses(impulse->pi_Name);
}

void CReverbDlg::PlayImpulse()
{
    QComboBox* list = GetComboBox(IDC_RV_IMPULSES);
    if (ProjektInfo* impulse = list ? FindImpulseProjekt(list->currentText().toStdString()) : nullptr)
        PlaySelectionOnce(impulse, 1);  // the whole response
}

void CReverbDlg::PlayTarget()
{
    if (m_pTarget)
        PlaySelectionOnce(m_pTarget, 0);
}

// Builds the list by priority: the room's response, the one last used, names starting with "rev_",
// then the remaining waves. With Song as target, rev_big from the room, no response used before,
// and rev_small and Voice open, the result is rev_big, rev_small, Voice.
void CReverbDlg::FillImpulses(const std::string& roomImpulse)
{
    QComboBox* list = GetComboBox(IDC_RV_IMPULSES);
    if (!list)
        return;
    list->clear();
    std::vector<std::string> names;
    // Every candidate passes through here, so the later passes can offer a project again without
    // harm. The target is left out, and names differing only in case count as the same.
    auto add = [&](const ProjektInfo* p) {
        if (!p || p == m_pTarget || !IsUserWave(p))
            return;
        const std::string n = p->pi_Name;
        for (const std::string& have : names)
            if (strcasecmp(have.c_str(), n.c_str()) == 0)
                return;
        names.push_back(n);
    };
    add(FindImpulseProjekt(roomImpulse));
    add(FindImpulseProjekt(Reverb.rs_ImpulseName));
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (strncasecmp(p->pi_Name, "rev_", 4) == 0)
            add(p);
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        add(p);
    // The blank entry keeps the list from being empty; SelectedImpulse turns it down with a
    // message.
    if (names.empty())
        names.push_back(" ");
    for (const std::string& n : names)
        list->addItem(QString::fromStdString(n));
    list->setCurrentIndex(0);
}

std::vector<std::string> CReverbDlg::RoomTypes() const
{
    return m_Rooms;
}

std::vector<std::string> CReverbDlg::ImpulseNames() const
{
    std::vector<std::string> out;
    if (QComboBox* list = GetComboBox(IDC_RV_IMPULSES))
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->itemText(i).toStdString());
    return out;
}

// Copies m_Params and the options to the controls and reads nothing back. SetBar blocks the bars'
// signals, so no scroll handler runs in between.
void CReverbDlg::ShowValues()
{
    SetDlgItemInt(IDC_RV_VOLUME, m_Params.rv_Volume);
    SetDlgItemInt(IDC_RV_DRY, m_Params.rv_Dry);
    SetBar(GetScrollBar(IDC_RV_VOLUME_BAR), kVolumeMin, kVolumeMax, m_Params.rv_Volume);
    SetBar(GetScrollBar(IDC_RV_DRY_BAR), 0, 100, m_Params.rv_Dry);
    for (const ShapingControl& c : kShaping) {
        SetDlgItemInt(c.edit, m_Params.*c.field);
        SetBar(GetScrollBar(c.bar), c.lowest, 100, m_Params.*c.field);
    }
    CheckDlgButton(IDC_RV_COPY, (EffectCopyOptions & kReverbCopyBit) ? 1 : 0);
    CheckDlgButton(IDC_RV_YMIN, Reverb.rs_YMin);
    CheckDlgButton(IDC_RV_YMAX, Reverb.rs_YMax);
}

// Replaces seven values at once and leaves quality and scale mode as they are.
void CReverbDlg::TakeParameterSet(const ReverbParameterSet& set)
{
    m_Params.rv_Dry = set.dry;
    m_Params.rv_LateDecay = set.late;
    m_Params.rv_HighDamping = set.high;
    m_Params.rv_LowDamping = set.low;
    m_Params.rv_Length = set.length;
    m_Params.rv_EarlyLevel = set.early;
    m_Params.rv_Volume = set.volume;
    ShowValues();
}

void CReverbDlg::SetQuality(int32_t quality)
{
    m_Params.rv_Quality = quality;
}

void CReverbDlg::OnVScroll(int, int, QAbstractSlider* bar)
{
    for (const ShapingControl& c : kShaping)
        if (bar == GetScrollBar(c.bar)) {
            // The reverse of SetBar for an upper end of 100. It holds for the length too: its bar
            // runs from 0 to 95, and position 95 gives the lowest length, 5.
            m_Params.*c.field = 100 - bar->sliderPosition();
            SetDlgItemInt(c.edit, m_Params.*c.field);
            return;
        }
    if (bar == GetScrollBar(IDC_RV_VOLUME_BAR)) {
        // Position 0 gives 20 and position 60 gives -40, so the value always fits the 16-bit
        // field.
        m_Params.rv_Volume = static_cast<int16_t>(kVolumeMax - bar->sliderPosition());
        SetDlgItemInt(IDC_RV_VOLUME, m_Params.rv_Volume);
    } else if (bar == GetScrollBar(IDC_RV_DRY_BAR)) {
        m_Params.rv_Dry = 100 - bar->sliderPosition();
        SetDlgItemInt(IDC_RV_DRY, m_Params.rv_Dry);
    }
}

void CReverbDlg::DoDataExchange(CDataExchange* dx)
{
    // Only the checking pass does anything, as ShowValues fills the controls.
    if (!dx->m_bSaveAndValidate)
        return;
    // The values come from the sliders and the room types; a room type read from elsewhere is
    // checked again here.
    int volume = m_Params.rv_Volume;
    // Names the control a failed check belongs to, as usual in MFC, so it has to stand before its
    // DDV call.
    dx->PrepareCtrl(IDC_RV_VOLUME);
    DDV_MinMaxInt(dx, volume, kVolumeMin, kVolumeMax);
    dx->PrepareCtrl(IDC_RV_DRY);
    DDV_MinMaxInt(dx, m_Params.rv_Dry, 0, 100);
    DDV_MinMaxInt(dx, m_Params.rv_Length, 5, 100);
    for (int v : {m_Params.rv_LateDecay, m_Params.rv_HighDamping, m_Params.rv_LowDamping, m_Params.rv_EarlyLevel})
        DDV_MinMaxInt(dx, v, 0, 100);
}

// Returns the name only if a response can really be used. A blank entry, the preview project
// itself, or a project closed since the list was filled gives the message and an empty string, on
// which Test and OK both stop.
std::string CReverbDlg::SelectedImpulse()
{
    QComboBox* list = GetComboBox(IDC_RV_IMPULSES);
    const std::string name = list ? list->currentText().toStdString() : std::string();
    if (name.empty() || name == " " || strcasecmp(name.c_str(), kPreviewName) == 0 || !FindImpulseProjekt(name)) {
        MsgBoxId(IdsNoImpulseSelected, MB_OK);
        return {};
    }
    return name;
}

void CReverbDlg::Test()
{
    // When a value is out of range, the parameters of the last run come back if there was one, and
    // nothing is played.
    if (!UpdateData(true)) {
        if (gLastRun.valid)
            m_Params = gLastRun.params;
        ShowValues();
        return;
    }
    QComboBox* list = GetComboBox(IDC_RV_IMPULSES);
    const int index = list ? list->currentIndex() : -1;
    const std::string current = list ? list->currentText().toStdString() : std::string();
    // The old preview is played again only if parameters, list position and name are unchanged and
    // both projects still exist, as the user may have closed either. Otherwise a new one is
    // rendered.
    if (gLastRun.valid && gLastRun.params == m_Params && gLastRun.index == index && gLastRun.impulse == current &&
        FindImpulseProjekt(current) && FindPreviewProjekt()) {
        PlayPreview();
        return;
    }
    const std::string name = SelectedImpulse();
    if (name.empty())
        return;
    Reverb.rs_ImpulseName = name;
    Reverb.rs_Params = m_Params;
    // Recorded before the rendering starts and whatever its outcome. If no preview results, the
    // search for the preview project in the next Test leads to a new rendering.
    gLastRun = {true, m_Params, name, index};
    PreviewFunction(m_pTarget, EFFECT_REVERB, nullptr);
}

// A value out of range or an unusable response keeps the dialog open, with nothing written to
// Reverb.
void CReverbDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    const std::string name = SelectedImpulse();
    if (name.empty())
        return;
    QComboBox* list = GetComboBox(IDC_RV_IMPULSES);
    Reverb.rs_ImpulseName = name;
    Reverb.rs_Params = m_Params;
    gLastRun = {true, m_Params, name, list ? list->currentIndex() : -1};
    EndDialog(IDOK);
}

// Drops m_Params, but Reverb keeps what the last Test stored there.
void CReverbDlg::OnCancel()
{
    GetUiBridge().WaitForEscapeRelease();
    EndDialog(IDCANCEL);
}

// Returns 1 on OK and 0 on Cancel or without a target project.
int RunReverbDlg(ProjektInfo* project, PlayListEntry*)
{
    if (!project)
        return 0;
    std::vector<std::string> loaded;
    int result = 0;
    {
        // The inner block destroys the dialog before any project is closed, so its list of names
        // is copied out first.
        CReverbDlg dlg(project);
        result = dlg.DoModal() == IDOK ? 1 : 0;
        loaded = dlg.Loaded();
    }
    // The projects the dialog opened go again, except the impulse response in use; they are
    // found by name, since the user may have closed some of them meanwhile.
    for (const std::string& name : loaded) {
        // The response is spared only after OK; after Cancel it is closed as well if the dialog
        // had opened it.
        if (result && strcasecmp(name.c_str(), Reverb.rs_ImpulseName.c_str()) == 0)
            continue;
        // The name may no longer match any project, or may match the one being edited, which must
        // not be closed here.
        if (ProjektInfo* p = FindImpulseProjekt(name); p && p != project)
            CloseProjekt(p);
    }
    return result;
}
