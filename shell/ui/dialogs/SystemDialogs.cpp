/*
 * Builds and runs the system, bar, grid, warning and about dialogs from templates made in code.
 * The system dialog edits the global Settings: text fields pass through DoDataExchange, check
 * boxes through OnInitDialog and OnOK, while the folder and step buttons change a value directly
 * and then refresh its field. The bar and grid dialogs write to a project they do not own, and the
 * bar dialog hands its tempo back to the grid dialog that opened it. The system command stops
 * playback before its dialog opens; the bar and grid commands return at once on a null project.
 */
#include "shell/ui/dialogs/SystemDialogs.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "edit/SaveAs.h"
#include "engine/kernels/CpuInfo.h"
#include "engine/master/MasterSection.h"
#include "engine/play/PlayControl.h"
#include "platform/UiBridge.h"
#include "platform/ui/Resources.h"
#include "shell/ProjektTitle.h"
#include "shell/SystemSettings.h"
#include "shell/ui/dialogs/FileDialogs.h"
#include "shell/ui/MainFrame.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/VirtualInputFiles.h"

namespace {

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

constexpr int IdsNoGridDefined = 61299;
constexpr int IdsAllProjekteWarning = 65240;
constexpr int IdsAboutProduct = 65241;
constexpr int IdsAboutVersion = 65242;
constexpr int IdsAboutCredits = 65243;

// Folder rows of the System dialog: edit, "?" button, setting, title and filter string ids.
struct FolderRow {
    int edit;
    int button;
    // A pointer to a member array, so a row names its buffer without copying it. The size is part
    // of the type: a folder field of another length would not compile here.
    char (SettingsBlock::*setting)[SettingsPathMax];
    int titleId;
    int filterId;
};
constexpr FolderRow kFolderRows[] = {
    {101, 129, &SettingsBlock::ImportDirectory, 61298, 61265},
    {104, 130, &SettingsBlock::HDDirectory, 61294, 61262},
    {109, 138, &SettingsBlock::AltHDDirectory, 61294, 61262},
    {106, 131, &SettingsBlock::RamDirectory, 61296, 61263},
    {112, 139, &SettingsBlock::AltRamDirectory, 61296, 61263},
    {108, 132, &SettingsBlock::VipDirectory, 61297, 61264},
    {144, 145, &SettingsBlock::SessionDirectory, 61372, 61354},
};

// The result is the live buffer inside Settings, SettingsPathMax bytes with the terminator.
// Writing through it changes the setting at once.
char* FolderOf(const FolderRow& row)
{
    return Settings.*(row.setting);
}

// Buffer rows: edit, "-" button, "+" button.
struct BufferRow {
    int edit;
    int minus;
    int plus;
};
// The order here is the order on screen and has to match bufferLabels in SystemTemplate, which is
// read with the same index.
constexpr BufferRow kBufferRows[] = {
    {114, 123, 124}, {115, 125, 126}, {118, 127, 128}, {120, 133, 134}, {140, 142, 143}, {122, 136, 137},
};

constexpr int IDC_DISABLE_UNREACHABLE = 262;
constexpr int IDC_VIP_AND_RECORD_AT_START = 263;
constexpr int IDC_SPACE_IN_BACKGROUND = 265;
constexpr int IDC_SIMD = 542;
constexpr int IDC_PREVIEW_TIME = 146;

// The virtual inputs' WAV files: edit and "?" button per input (empty: the input plays its tone).
struct VirtualInputRow {
    int edit;
    int button;
    int input;
};
constexpr VirtualInputRow kVirtualInputRows[] = {
    {IDC_VIRTUAL_INPUT_FILE1, IDC_VIRTUAL_INPUT_FILE1 + 1, 0},
    {IDC_VIRTUAL_INPUT_FILE2, IDC_VIRTUAL_INPUT_FILE2 + 1, 1},
};

// y runs down the dialog in steps of 16: seven folder rows from 8 end at 120, six buffer rows from
// 124 end at 220, the check boxes lie at 224 to 266, and the input rows run from 282 to 314. The
// buttons at 322 and the height of 344 are fixed numbers, so an extra row means moving them by
// hand.
DialogTemplate SystemTemplate()
{
    DialogTemplate t;
    t.id = IDD_SYSTEM;
    t.caption = U("System");
    t.cx = 330;
    t.cy = 344;
    t.style = DLG_SYSMENU | DLG_CENTER;
    const char* folderLabels[] = {"Im/Export",          "HD-Projekte",        "HD-Projekte 2", "RAM-Projekte",
                                  "RAM-Projekte 2",     "Virtuelle Projekte", "Sessions"};
    int y = 8;
    for (size_t i = 0; i < std::size(kFolderRows); ++i, y += 16) {
        t.items.push_back({DlgControl::Label, -1, U(folderLabels[i]), 7, y + 2, 70, 8, 0});
        t.items.push_back({DlgControl::Edit, kFolderRows[i].edit, QString(), 80, y, 220, 12, DS_GROUP});
        t.items.push_back({DlgControl::PushButton, kFolderRows[i].button, U("?"), 304, y, 18, 12, 0});
    }
    const char* bufferLabels[] = {"RAM-Puffer:", "HD-Puffer:", "VIP-Puffer:", "HD-Record-Puffer:", "Test-Puffer:",
                                  "Puffer-Anzahl:"};
    y += 4;
    for (size_t i = 0; i < std::size(kBufferRows); ++i, y += 16) {
        t.items.push_back({DlgControl::Label, -1, U(bufferLabels[i]), 7, y + 2, 70, 8, 0});
        t.items.push_back({DlgControl::Edit, kBufferRows[i].edit, QString(), 80, y, 60, 12, DS_GROUP | DS_NUMBER});
        t.items.push_back({DlgControl::PushButton, kBufferRows[i].minus, U("-"), 144, y, 14, 12, 0});
        t.items.push_back({DlgControl::PushButton, kBufferRows[i].plus, U("+"), 160, y, 14, 12, 0});
    }
    // Placed by fixed coordinates in the space right of the buffer rows, whose "+" buttons end at
    // 174; y has no part in it.
    t.items.push_back({DlgControl::Label, -1, U("Vorschauzeit (Sekunden)"), 184, 132, 90, 8, 0});
    t.items.push_back({DlgControl::Edit, IDC_PREVIEW_TIME, QString(), 278, 130, 40, 12, DS_GROUP | DS_NUMBER});
    t.items.push_back({DlgControl::CheckBox, IDC_DISABLE_UNREACHABLE,
                       U("Deaktivieren von nicht erreichbaren Menüs und Buttons"), 7, y + 4, 300, 10, DS_GROUP});
    t.items.push_back({DlgControl::CheckBox, IDC_VIP_AND_RECORD_AT_START,
                       U("Öffne VIP und Recordfenster beim Programmstart"), 7, y + 18, 300, 10, 0});
    t.items.push_back({DlgControl::CheckBox, IDC_SPACE_IN_BACKGROUND,
                       U("Teste Leertaste (Play Stop) auch im Hintergrund"), 7, y + 32, 300, 10, 0});
    t.items.push_back({DlgControl::CheckBox, IDC_SIMD, U("Pentium III optimizations"), 7, y + 46, 300, 10, 0});
    const char* inputLabels[] = {"Virtual Input 1", "Virtual Input 2"};
    y += 62;
    for (size_t i = 0; i < std::size(kVirtualInputRows); ++i, y += 16) {
        t.items.push_back({DlgControl::Label, -1, U(inputLabels[i]), 7, y + 2, 70, 8, 0});
        t.items.push_back({DlgControl::Edit, kVirtualInputRows[i].edit, QString(), 80, y, 220, 12, DS_GROUP});
        t.items.push_back({DlgControl::PushButton, kVirtualInputRows[i].button, U("?"), 304, y, 18, 12, 0});
    }
    t.items.push_back({DlgControl::DefPushButton, IDOK, U("OK"), 80, 322, 50, 14, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDCANCEL, U("Abbruch"), 200, 322, 50, 14, 0});
    return t;
}

DialogTemplate BarTemplate()
{
    DialogTemplate t;
    t.id = IDD_BAR_SETTINGS;
    t.caption = U("Takt-Einstellungen");
    t.cx = 170;
    t.cy = 100;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, U("Zähler"), 7, 9, 50, 8, 0},
        {DlgControl::Edit, 102, QString(), 60, 7, 40, 12, DS_GROUP},
        {DlgControl::Label, -1, U("Nenner"), 7, 25, 50, 8, 0},
        {DlgControl::Edit, 161, QString(), 60, 23, 40, 12, 0},
        {DlgControl::Label, -1, U("BPM"), 7, 41, 50, 8, 0},
        {DlgControl::Edit, 103, QString(), 60, 39, 60, 12, 0},
        {DlgControl::Label, -1, U("PPQ"), 7, 57, 50, 8, 0},
        {DlgControl::Edit, 162, QString(), 60, 55, 40, 12, 0},
        {DlgControl::DefPushButton, IDOK, U("OK"), 7, 78, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Abbruch"), 110, 78, 50, 14, 0},
    };
    return t;
}

constexpr int IDC_GRID_OBJECT = 150;
constexpr int IDC_GRID_RANGE = 151;
constexpr int IDC_GRID_FIXED = 152;
constexpr int IDC_GRID_FREE = 153;
constexpr int IDC_GRID_BPM = 160;
constexpr int IDC_GRID_BEATS = 171;
constexpr int IDC_GRID_GET_RANGE = 173;
constexpr int IDC_GRID_GET_FREE = 170;
constexpr int IDC_GRID_BAR_SETTINGS = 172;

// IDOK and IDCANCEL carry the captions for grid on and grid off. Neither one discards the dialog's
// work: OnOK and OnCancel both go through Finish, which writes to the project.
DialogTemplate GridTemplate()
{
    DialogTemplate t;
    t.id = IDD_GRID_SETTINGS;
    t.caption = U("Raster-Einstellungen");
    t.cx = 220;
    t.cy = 196;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::GroupBox, -1, U("Objekt"), 7, 4, 206, 26, 0},
        {DlgControl::RadioButton, IDC_GRID_OBJECT, U("ein"), 14, 15, 40, 10, DS_GROUP},
        {DlgControl::GroupBox, -1, U("Bereich"), 7, 34, 206, 26, 0},
        {DlgControl::RadioButton, IDC_GRID_RANGE, U("ein"), 14, 45, 40, 10, 0},
        {DlgControl::PushButton, IDC_GRID_GET_RANGE, U("Hole Bereich"), 140, 43, 66, 14, DS_GROUP},
        {DlgControl::GroupBox, -1, U("Festes Takt-Raster"), 7, 64, 206, 42, 0},
        {DlgControl::RadioButton, IDC_GRID_FIXED, U("ein"), 14, 75, 40, 10, 0},
        {DlgControl::Label, -1, U("BPM"), 60, 77, 20, 8, 0},
        {DlgControl::Edit, IDC_GRID_BPM, QString(), 84, 75, 50, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_GRID_BAR_SETTINGS, U("Takt-Einstellungen..."), 140, 88, 66, 14, 0},
        {DlgControl::GroupBox, -1, U("Freies Takt-Raster"), 7, 110, 206, 42, 0},
        {DlgControl::RadioButton, IDC_GRID_FREE, U("ein"), 14, 121, 40, 10, 0},
        {DlgControl::Label, -1, U("Beats"), 60, 123, 20, 8, 0},
        {DlgControl::Edit, IDC_GRID_BEATS, QString(), 84, 121, 30, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::PushButton, IDC_GRID_GET_FREE, U("Hole Bereich"), 140, 119, 66, 14, 0},
        {DlgControl::DefPushButton, IDOK, U("Raster ein"), 7, 172, 60, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Raster aus"), 153, 172, 60, 14, 0},
    };
    return t;
}

DialogTemplate WarningTemplate()
{
    DialogTemplate t;
    t.id = IDD_ALL_PROJEKTE_WARNING;
    t.caption = U("Warnung !");
    t.cx = 220;
    t.cy = 80;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::LabelCenter, -1, LoadResString(IdsAllProjekteWarning), 7, 7, 206, 40, 0},
        {DlgControl::DefPushButton, IDOK, U("Fortsetzen"), 30, 56, 60, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Abbruch"), 130, 56, 60, 14, 0},
    };
    return t;
}

DialogTemplate AboutTemplate()
{
    DialogTemplate t;
    t.id = IDD_ABOUT;
    t.caption = LoadResString(IdsAboutProduct);
    t.cx = 220;
    t.cy = 96;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::LabelCenter, -1, LoadResString(IdsAboutProduct), 7, 8, 206, 10, 0},
        {DlgControl::LabelCenter, -1, LoadResString(IdsAboutVersion), 7, 22, 206, 8, 0},
        {DlgControl::LabelCenter, -1, LoadResString(IdsAboutCredits), 7, 36, 206, 30, 0},
        {DlgControl::DefPushButton, IDOK, U("OK"), 85, 74, 50, 14, DS_GROUP},
    };
    return t;
}

QString Long(long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return U(text);
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool ChooseDirectory(int titleId, char* folder, int size, int)
{
    // Two bytes are the least that can hold one character and its terminator.
    if (!folder || size < 2)
        return false;
    size_t n = std::strlen(folder);
    // A closing slash is dropped from the starting folder, so "/audio/" becomes "/audio". A lone
    // "/" has length 1 and stays, as it would otherwise turn into an empty path.
    if (n > 1 && folder[n - 1] == '/')
        folder[n - 1] = 0;
    std::string chosen = folder;
    const QByteArray title = LoadResString(static_cast<unsigned>(titleId)).toUtf8();
    // The program's folder chooser: the filter of the old file dialog named the kind of file the
    // folder is for; a folder chooser lists folders only.
    if (!RunProgramFolderDialog(std::string_view(title.constData(), static_cast<size_t>(title.size())), chosen))
        return false;
    // Leaves room for the terminator: with a size of 260, at most 259 bytes are copied and
    // folder[259] is the last byte that can be written.
    const size_t copy = std::min(chosen.size(), static_cast<size_t>(size - 1));
    std::memcpy(folder, chosen.data(), copy);
    folder[copy] = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------

CSystemSettingsDialog::CSystemSettingsDialog(CWnd* parent) : CDialog(SystemTemplate(), parent)
{
    // The handlers capture row by value, so each one keeps its own ids and setting pointer after
    // the loop has moved on.
    for (const FolderRow& row : kFolderRows)
        AddCommand(static_cast<unsigned>(row.button),
                   [this, row] { ChooseFolder(row.edit, FolderOf(row), row.titleId, row.filterId); });
    for (const BufferRow& row : kBufferRows) {
        AddCommand(static_cast<unsigned>(row.minus), [this, row] { StepBuffer(row.minus, row.edit); });
        AddCommand(static_cast<unsigned>(row.plus), [this, row] { StepBuffer(row.plus, row.edit); });
    }
    for (const VirtualInputRow& row : kVirtualInputRows)
        AddCommand(static_cast<unsigned>(row.button), [this, row] { ChooseInputFile(row.edit); });
    // Takes effect at the click, not with OK. The switch stays 0 when ci_HasSse is 0, whatever the
    // box shows.
    AddCommand(IDC_SIMD, [this] {
        CpuInfo.ci_UseSse = IsDlgButtonChecked(IDC_SIMD) && CpuInfo.ci_HasSse ? 1 : 0;
    });
}

bool CSystemSettingsDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The check boxes are not part of DoDataExchange; they are set here and read back in OnOK, so
    // a new one needs a line in both places.
    CheckDlgButton(IDC_DISABLE_UNREACHABLE, (Settings.Flags & FLAG_DISABLE_UNREACHABLE) ? 1 : 0);
    CheckDlgButton(IDC_VIP_AND_RECORD_AT_START, (Settings.Flags & FLAG_VIP_AND_RECORD_AT_START) ? 1 : 0);
    // The flag says the opposite of the caption: a set bit leaves the box clear. OnOK turns it
    // round again with its comparison to 0.
    CheckDlgButton(IDC_SPACE_IN_BACKGROUND, (Settings.Flags & FLAG_SPACE_ONLY_IN_FRONT) ? 0 : 1);
    EnableDlgItem(IDC_SIMD, CpuInfo.ci_HasSse == 1 && CpuInfo.ci_OsSse == 1);
    CheckDlgButton(IDC_SIMD, CpuInfo.ci_UseSse == 1 && CpuInfo.ci_OsSse == 1 ? 1 : 0);
    return true;
}

void CSystemSettingsDialog::DoDataExchange(CDataExchange* dx)
{
    // Reading: the folders; then every number with its range, nothing stored until all hold.
    for (const FolderRow& row : kFolderRows)
        if (!dx->m_bSaveAndValidate)
            SetDlgItemText(row.edit, U(FolderOf(row)));
    for (const VirtualInputRow& row : kVirtualInputRows)
        if (!dx->m_bSaveAndValidate)
            SetDlgItemText(row.edit, QString::fromStdString(VirtualInputFile(row.input)));
    // Entry i belongs to entry i of kSystemRanges, which supplies the control and the limits. Both
    // lists have to keep the same order and length, or a number lands in the wrong setting.
    int32_t* const values[] = {&Settings.RamBuffer,    &Settings.TestBuffer,   &Settings.StudioBuffer,
                               &Settings.RecordBuffer, &Settings.BufferNumber, &Settings.PreViewTime};
    int typed[std::size(kSystemRanges)];
    for (size_t i = 0; i < std::size(kSystemRanges); ++i) {
        // The numbers wait in typed until m_bFailed has been tested below. Writing to Settings
        // inside this loop would keep the good fields of a form that is refused for a bad one.
        typed[i] = *values[i];
        DDX_Text(dx, kSystemRanges[i].control, typed[i]);
        DDV_MinMaxInt(dx, typed[i], kSystemRanges[i].min, kSystemRanges[i].max);
    }
    int testBuffer = Settings.RealTimeBufferSize;
    DDX_Text(dx, 140, testBuffer);
    if (!dx->m_bSaveAndValidate || dx->m_bFailed)
        return;
    for (size_t i = 0; i < std::size(kSystemRanges); ++i)
        *values[i] = typed[i];
    Settings.RealTimeBufferSize = testBuffer;
    for (const FolderRow& row : kFolderRows) {
        const QByteArray text = GetDlgItemText(row.edit).toUtf8();
        // The limit counts UTF-8 bytes, not characters, so a path with umlauts reaches it sooner.
        // One byte is held back for the terminator.
        const size_t n = std::min<size_t>(static_cast<size_t>(text.size()), SettingsPathMax - 1);
        std::memcpy(FolderOf(row), text.constData(), n);
        FolderOf(row)[n] = 0;
    }
    // Trimming makes a field of blanks count as empty, which gives the input its tone again.
    for (const VirtualInputRow& row : kVirtualInputRows)
        SetVirtualInputFile(row.input, GetDlgItemText(row.edit).trimmed().toStdString());
}

void CSystemSettingsDialog::OnOK()
{
    // When a field is refused the dialog stays open, and the flags and the work buffers are left
    // alone because they are handled only after this test.
    if (!UpdateData(true))
        return;
    auto setBit = [](uint32_t bit, bool on) {
        if (on)
            Settings.Flags |= bit;
        else
            Settings.Flags &= ~bit;
    };
    setBit(FLAG_DISABLE_UNREACHABLE, IsDlgButtonChecked(IDC_DISABLE_UNREACHABLE) != 0);
    setBit(FLAG_VIP_AND_RECORD_AT_START, IsDlgButtonChecked(IDC_VIP_AND_RECORD_AT_START) != 0);
    setBit(FLAG_SPACE_ONLY_IN_FRONT, IsDlgButtonChecked(IDC_SPACE_IN_BACKGROUND) == 0);
    // The master chain's work buffers are sized from the settings: they are made again.
    FreeMasterFxBuffers();
    EndDialog(IDOK);
}

// The chooser writes straight into the setting. The field has to follow, since OK copies the text
// of every folder field back over its setting and would otherwise restore the old path.
void CSystemSettingsDialog::ChooseFolder(int edit, char* setting, int titleId, int filterId)
{
    if (ChooseDirectory(titleId, setting, SettingsPathMax, filterId))
        SetDlgItemText(edit, U(setting));
}

// Unlike ChooseFolder this changes only the field. The input gets its new file when OK runs the
// data exchange.
void CSystemSettingsDialog::ChooseInputFile(int edit)
{
    FileDialogRequest request;
    request.filter = "Wave (*.wav)|*.wav;*.WAV||";
    request.defaultExt = "wav";
    request.fileName = GetDlgItemText(edit).toStdString();
    if (GetUiBridge().RunFileDialog(request))
        SetDlgItemText(edit, QString::fromStdString(request.fileName));
}

// StepSystemBuffer reports through value which setting belongs to the button, and null leaves the
// field alone. The field is rewritten because OK reads it back: stale text would undo the step.
void CSystemSettingsDialog::StepBuffer(int button, int edit)
{
    int32_t* value = nullptr;
    StepSystemBuffer(button, &value);
    if (value)
        SetDlgItemText(edit, Long(*value));
}

void SystemSettingsCommand()
{
    // Playback has to end before the dialog opens, as OnOK frees the work buffers of the master
    // chain.
    StopPlay();
    CSystemSettingsDialog dlg(MainFrame);
    dlg.DoModal();
}

// ---------------------------------------------------------------------------------------------

CBarSettingsDialog::CBarSettingsDialog(ProjektInfo* project, CGridSettingsDialog* grid, CWnd* parent)
    : CDialog(BarTemplate(), parent), m_project(project), m_grid(grid)
{
    // The dialog works on copies, and the project changes only in OnOK. Without a project the
    // members keep their initial values.
    if (project) {
        m_beatsPerBar = project->pi_BeatsPerBar;
        m_beatUnit = project->pi_BeatUnit;
        m_tempo = project->pi_Tempo;
        m_ppq = project->pi_PPQ;
    }
}

void CBarSettingsDialog::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, 102, m_beatsPerBar);
    DDX_Text(dx, 161, m_beatUnit);
    DDX_Text(dx, 103, m_tempo);
    DDX_Text(dx, 162, m_ppq);
    // Every one of these divides a bars-and-beats position: 0 or less is refused.
    if (dx->m_bSaveAndValidate) {
        // The four fields have already been exchanged above, so each check first names its own
        // control again. Otherwise a refusal would be tied to the last field, 162, instead of the
        // one at fault.
        dx->PrepareCtrl(102);
        DDV_MinMaxInt(dx, m_beatsPerBar, 1, INT_MAX);
        dx->PrepareCtrl(161);
        DDV_MinMaxInt(dx, m_beatUnit, 1, INT_MAX);
        dx->PrepareCtrl(103);
        DDV_MinMaxDouble(dx, m_tempo, 0.001, 1.0e6);
        dx->PrepareCtrl(162);
        DDV_MinMaxInt(dx, m_ppq, 1, INT_MAX);
    }
}

void CBarSettingsDialog::OnOK()
{
    if (!UpdateData(true))
        return;
    if (m_project) {
        m_project->pi_BeatsPerBar = m_beatsPerBar;
        m_project->pi_BeatUnit = m_beatUnit;
        m_project->pi_Tempo = m_tempo;
        m_project->pi_PPQ = m_ppq;
    }
    // Set only when the grid dialog opened this one. Its BPM field then shows the new tempo, which
    // keeps its Finish from writing the old one back to the project.
    if (m_grid)
        m_grid->ShowTempo(m_tempo);
    EndDialog(IDOK);
}

void BarSettingsCommand(ProjektInfo* project)
{
    if (!project)
        return;
    CBarSettingsDialog dlg(project, nullptr, MainFrame);
    // Redraws only after OK. When the dialog is opened from the grid settings, the redraw is left
    // to CGridSettingsDialog::Finish.
    if (dlg.DoModal() == IDOK)
        RedrawProjekt(project);
}

// ---------------------------------------------------------------------------------------------

CGridSettingsDialog::CGridSettingsDialog(ProjektInfo* project, CWnd* parent)
    : CDialog(GridTemplate(), parent), m_project(project)
{
    // A missing project or a tempo of 0 or less starts the dialog at 120. m_acceptedTempo begins
    // with the same number, so there is a usable tempo to fall back on from the start.
    m_bpm = project && project->pi_Tempo > 0.0 ? project->pi_Tempo : 120.0;
    m_acceptedTempo = m_bpm;
    // pi_GridMode counts from 1 and m_kind from 0: mode 3 becomes kind 2, the fixed bar grid. A
    // mode of 0 or below gives kind 0 and one above 4 gives kind 3, which keeps the index into
    // kRadios valid.
    m_kind = project ? std::clamp(project->pi_GridMode - 1, 0, 3) : 0;
    for (int id : {IDC_GRID_OBJECT, IDC_GRID_RANGE, IDC_GRID_FIXED, IDC_GRID_FREE})
        AddCommand(static_cast<unsigned>(id), [this, id] { OnKind(id); });
    AddNotify(IDC_GRID_BPM, EN_CHANGE, [this] {
        // m_quiet is set while the program itself fills the field, so only typing by the user
        // reaches OnBpmTyped.
        if (!m_quiet)
            OnBpmTyped();
    });
    AddCommand(IDC_GRID_GET_RANGE, [this] {
        if (!RangeGridFromRange(m_project)) {
            MsgNeedRange();
            return;
        }
        EnableRangeKinds();
    });
    AddCommand(IDC_GRID_GET_FREE, [this] {
        bool ok = false;
        const int beats = GetDlgItemText(IDC_GRID_BEATS).trimmed().toInt(&ok);
        // Text that is not a whole number counts as one beat.
        if (!FreeBarGridFromRange(m_project, ok ? beats : 1)) {
            MsgNeedRange();
            return;
        }
        // The grid taken from the range may bring another tempo, so the field is refreshed from
        // the project before Finish can store an outdated one.
        ShowTempo(m_project->pi_Tempo);
        EnableRangeKinds();
    });
    AddCommand(IDC_GRID_BAR_SETTINGS, [this] {
        CBarSettingsDialog bar(m_project, this, this);
        bar.DoModal();
    });
}

bool CGridSettingsDialog::OnInitDialog()
{
    // Covers the filling of the fields by the base class, whose change notices would otherwise
    // apply a tempo to the project merely because the dialog opens.
    m_quiet = true;
    CDialog::OnInitDialog();
    // The order is that of m_kind, 0 to 3, and has to agree with the cases in OnKind.
    static constexpr int kRadios[] = {IDC_GRID_OBJECT, IDC_GRID_RANGE, IDC_GRID_FIXED, IDC_GRID_FREE};
    CheckDlgButton(kRadios[m_kind], 1);
    // Equal ends mean that no range is marked, and the two buttons that take a grid from the range
    // have nothing to work on.
    const bool hasRange = m_project && m_project->pi_RangeInfo.ri_Left != m_project->pi_RangeInfo.ri_Right;
    EnableDlgItem(IDC_GRID_GET_RANGE, hasRange);
    EnableDlgItem(IDC_GRID_GET_FREE, hasRange);
    // Both kinds need a spacing other than 0. The buttons that take a grid from the range enable
    // them later through EnableRangeKinds.
    if (!m_project || m_project->pi_GridSpacing == 0.0) {
        EnableDlgItem(IDC_GRID_RANGE, false);
        EnableDlgItem(IDC_GRID_FREE, false);
    }
    EnableDlgItem(IDC_GRID_OBJECT, m_project && m_project->pi_Kind == PK_VIP);
    m_quiet = false;
    return true;
}

void CGridSettingsDialog::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_GRID_BPM, m_bpm);
    DDX_Text(dx, IDC_GRID_BEATS, m_beats);
    DDV_MinMaxInt(dx, m_beats, 1, 32);
}

void CGridSettingsDialog::EnableRangeKinds()
{
    EnableDlgItem(IDC_GRID_RANGE, true);
    EnableDlgItem(IDC_GRID_FREE, true);
}

// Keeps m_kind in step with the radio buttons. The project's pi_GridMode is not touched until
// Finish.
void CGridSettingsDialog::OnKind(int id)
{
    switch (id) {
    case IDC_GRID_OBJECT:
        m_kind = 0;
        break;
    case IDC_GRID_RANGE:
        if (m_project && m_project->pi_GridSpacing != 0.0) {
            m_kind = 1;
        } else {
            // Without a spacing the choice falls back to kind 0, and both buttons are set by hand
            // so that the screen agrees with m_kind.
            AfxMessageBox(IdsNoGridDefined);
            m_kind = 0;
            CheckDlgButton(IDC_GRID_RANGE, 0);
            CheckDlgButton(IDC_GRID_OBJECT, 1);
        }
        break;
    case IDC_GRID_FIXED:
        m_kind = 2;
        // Choosing the fixed grid applies the tempo already in the field, without waiting for a
        // keystroke.
        OnBpmTyped();
        break;
    case IDC_GRID_FREE:
        m_kind = 3;
        break;
    default:
        break;
    }
}

void CGridSettingsDialog::OnBpmTyped()
{
    const QByteArray text = GetDlgItemText(IDC_GRID_BPM).trimmed().toUtf8();
    // strtod stops at the first character that does not fit: "128x" gives 128, and text without a
    // number gives 0. ApplyGridTempo decides whether the result is accepted.
    const double x = std::strtod(text.constData(), nullptr);
    if (ApplyGridTempo(m_project, x)) {
        m_acceptedTempo = x;
        m_bpm = x;
    } else {
        // The field keeps what was typed, so that a half-finished number can be completed; only
        // the member returns to the last accepted tempo.
        m_bpm = m_acceptedTempo;
    }
}

// Shows a tempo with three decimals, 120 as "120.000", and takes it as accepted. It leaves m_quiet
// false, so a call from inside another quiet stretch would end that stretch early.
void CGridSettingsDialog::ShowTempo(double tempo)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", tempo);
    m_quiet = true;
    SetDlgItemText(IDC_GRID_BPM, U(text));
    m_quiet = false;
    // The change handler was silenced above, so both members have to be set here.
    m_bpm = tempo;
    m_acceptedTempo = tempo;
}

// Shared end of OnOK and OnCancel. It stores the kind and the tempo, whichever button was used;
// the callers set pi_GridOn first, so the redraw already shows the new state.
void CGridSettingsDialog::Finish()
{
    if (!m_project)
        return;
    m_project->pi_GridMode = m_kind + 1;
    if (m_bpm > 0.0)
        m_project->pi_Tempo = m_bpm;
    if (m_project->pi_GridShown)
        RedrawProjekt(m_project);
}

void CGridSettingsDialog::OnOK()
{
    EnableDlgItem(IDC_GRID_OBJECT, true);
    if (!UpdateData(true))
        return;
    if (m_project)
        m_project->pi_GridOn = 1;
    Finish();
    EndDialog(IDOK);
}

void CGridSettingsDialog::OnCancel()
{
    if (m_project)
        m_project->pi_GridOn = 0;
    // The fields are not read on this path. Going back to the accepted tempo keeps a refused entry
    // out of the project when Finish stores m_bpm.
    m_bpm = m_acceptedTempo;
    Finish();
    EndDialog(IDCANCEL);
}

void GridSettingsCommand(ProjektInfo* project)
{
    if (!project)
        return;
    CGridSettingsDialog dlg(project, MainFrame);
    dlg.DoModal();
}

// ---------------------------------------------------------------------------------------------

int ShowAllProjekteWarning()
{
    // A plain CDialog is enough, as the two buttons need no handlers. The caller gets IDOK for
    // "Fortsetzen" and IDCANCEL for "Abbruch", and has to act on it itself.
    CDialog dlg(WarningTemplate(), MainFrame);
    return dlg.DoModal();
}

void RunAboutDialog()
{
    // The template is built anew for each call, so its strings are loaded at that moment; the
    // result of the dialog is of no interest.
    CDialog dlg(AboutTemplate(), MainFrame);
    dlg.DoModal();
}
