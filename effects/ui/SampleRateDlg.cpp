/*
 * Takes a rate and a target name from the user and has one of two converters build a new project
 * from them. ResampleProjektCommand drives it in a fixed order: the modal rate dialog, the loop
 * that settles the file name, then the conversion. The dialog hands its result over in the
 * SampleRate globals, which also carry the settings to the next opening. RateTyped brings rate,
 * radio buttons and quality into line; PolyphaseFits limits the quality there and again in the
 * command.
 */
#include "effects/ui/SampleRateDlg.h"

#include "edit/WaveEdits.h"
#include "effects/EffectLauncher.h"
#include "effects/PolyphaseResample.h"
#include "effects/ResampleKernels.h"
#include "engine/play/OutputUnits.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektOps.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

#include <QAbstractButton>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

int32_t SampleRateNew = 44100;
int32_t SampleRateIndex = 3;
int32_t SampleRateQuality = 3;
// Differs from SampleRateQuality while a pair of rates rules out the polyphase converter;
// RateTyped takes the quality back from here once a pair fits again.
int32_t SampleRateRememberedQuality = 3;

namespace {

bool gFirstOpening = true;

constexpr int32_t kMaxPhases = 1280;
constexpr int IdsNewProjektName = 311;    // "Dateinamen für neues Projekt"
constexpr int IdsHdFilter = 61262;
constexpr int IdsRamFilter = 61263;
constexpr int IdsSameFileName = 1564;
constexpr int IdsExistsOverwrite = 607;   // "Das Projekt\n%s\nexistiert bereits!..."
constexpr int IdsOverwrite = 333;
constexpr int IdsCancelButton = 61368;

struct ListedRate {
    int32_t rate;
    int32_t index;
    int button;
};
constexpr ListedRate kRates[] = {{96000, 1, IDC_SR_96K}, {48000, 2, IDC_SR_48K}, {44100, 3, IDC_SR_44K},
                                 {32000, 4, IDC_SR_32K}, {22050, 5, IDC_SR_22K}};

// Swaps the extension or appends one. A dot counts only behind the last slash: "/a.b/song" with
// ".HDP" gives "/a.b/song.HDP", not "/a.HDP".
std::string WithExtension(const std::string& path, const char* ext)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem + ext;
}

bool SamePath(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

int32_t TapsForQuality(int32_t quality)
{
    switch (quality) {
    case 1: return 0;
    case 2: return 32;
    case 4: return 256;
    case 5: return 1024;
    default: return 64;
    }
}

bool PolyphaseFits(int32_t oldRate, int32_t newRate)
{
    if (oldRate <= 0 || newRate <= 0)
        return true;
    // Each quotient is the other rate over the common divisor. From 44100 to 48000 the lcm is
    // 7056000, giving 160 and 147, which fits; 44100 and 44101 share no divisor above 1 and give
    // 44101 and 44100, which does not.
    const int64_t lcm = Lcm64(oldRate, newRate);
    return lcm / oldRate <= kMaxPhases && lcm / newRate <= kMaxPhases;
}

DialogTemplate SampleRateDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_SAMPLE_RATE;
    t.caption = QString::fromUtf8("Samplerate anpassen");
    t.cx = 210;
    t.cy = 110;
    t.style = DLG_SYSMENU | DLG_CENTER;
    auto u8 = [](const char* s) { return QString::fromUtf8(s); };
    // The 96 kHz button lies hidden in the place of the 48 kHz one and opens the radio group. The
    // hidden quality buttons are still checked and enabled by RateTyped.
    t.items = {
        {DlgControl::Label, -1, u8("Neue Samplerate:"), 8, 10, 64, 8, 0},
        {DlgControl::Edit, IDC_SR_RATE, QString(), 74, 8, 50, 12, DS_GROUP},
        {DlgControl::RadioButton, IDC_SR_96K, u8("&96 kHz"), 8, 28, 60, 10, DS_GROUP | DS_HIDDEN},
        {DlgControl::RadioButton, IDC_SR_48K, u8("4&8 kHz"), 8, 28, 60, 10, 0},
        {DlgControl::RadioButton, IDC_SR_44K, u8("&44.1 kHz"), 8, 40, 60, 10, 0},
        {DlgControl::RadioButton, IDC_SR_32K, u8("&32 kHz"), 8, 52, 60, 10, 0},
        {DlgControl::RadioButton, IDC_SR_22K, u8("&22.05 kHz"), 8, 64, 60, 10, 0},
        {DlgControl::Label, -1, u8("Qualität:"), 80, 28, 50, 8, DS_HIDDEN},
        {DlgControl::RadioButton, IDC_SR_QUALITY1, u8("Standard (Schnell)"), 80, 40, 80, 10, DS_GROUP | DS_HIDDEN},
        {DlgControl::RadioButton, IDC_SR_QUALITY2, u8("Hoch"), 80, 52, 80, 10, DS_HIDDEN},
        {DlgControl::RadioButton, IDC_SR_QUALITY3, u8("Sehr Hoch (Langsam)"), 80, 64, 80, 10, DS_HIDDEN},
        {DlgControl::DefPushButton, IDOK, u8("&OK"), 150, 8, 52, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, u8("&Abbruch"), 150, 26, 52, 14, 0},
        {DlgControl::PushButton, IDC_SR_HELP, u8("&Hilfe"), 150, 88, 52, 14, DS_DISABLED},
    };
    return t;
}

CSampleRateDlg::CSampleRateDlg(int32_t oldRate, CWnd* parent)
    : CDialog(SampleRateDlgTemplate(), parent), m_OldRate(oldRate)
{
    AddNotify(IDC_SR_RATE, EN_CHANGE, [this] { RateTyped(); });
    for (const ListedRate& r : kRates)
        AddCommand(r.button, [this, r] { RateButton(r.rate, r.index); });
    AddCommand(IDC_SR_QUALITY1, [this] { QualityButton(1); });
    AddCommand(IDC_SR_QUALITY2, [this] { QualityButton(2); });
    AddCommand(IDC_SR_QUALITY3, [this] { QualityButton(3); });
}

bool CSampleRateDlg::OnInitDialog()
{
    // The first opening in a run sets the globals to 44100 Hz and quality 3, whatever they held;
    // later openings start from the last values.
    if (gFirstOpening) {
        gFirstOpening = false;
        SampleRateQuality = SampleRateRememberedQuality = 3;
        SampleRateNew = 44100;
        SampleRateIndex = 3;
    }
    ContinueFlag = 1;
    m_Rate = SampleRateNew;
    // Keeps RateTyped quiet while the field is filled; the call below then sets the buttons and
    // the quality from the finished text.
    m_Writing = true;
    SetDlgItemText(IDC_SR_RATE, QString::number(m_Rate));
    m_Writing = false;
    RateTyped();
    return true;
}

void CSampleRateDlg::SetRateButtons()
{
    int checked = 0;
    for (const ListedRate& r : kRates)
        if (r.rate == m_Rate)
            checked = r.button;
    CheckRadioButton(IDC_SR_96K, IDC_SR_22K, checked);
}

// Stores the rate in the global at once, while a typed rate gets there in OnOK. m_Writing stays
// off here, so a change notice from the field runs RateTyped, which settles the quality for the
// new rate.
void CSampleRateDlg::RateButton(int32_t rate, int32_t index)
{
    m_Rate = rate;
    SampleRateNew = rate;
    SampleRateIndex = index;
    SetDlgItemText(IDC_SR_RATE, QString::number(rate));
    SetRateButtons();
}

void CSampleRateDlg::RateTyped()
{
    if (m_Writing)
        return;
    // Text that is no whole number leaves m_Rate and the index alone, so the buttons go on showing
    // the last rate read.
    bool ok = false;
    const int rate = GetDlgItemText(IDC_SR_RATE).trimmed().toInt(&ok);
    if (ok) {
        m_Rate = rate;
        SampleRateIndex = -3;
        for (const ListedRate& r : kRates)
            if (r.rate == rate)
                SampleRateIndex = r.index;
    }
    SetRateButtons();
    if (!ok || m_OldRate <= 0 || m_Rate <= 0)
        return;
    // Half-typed numbers come through here too. With an old rate of 48000, a typed "4" gives the
    // factors 1 and 12000 and drops the quality to 2; the finished 44100 gives 147 and 160 and
    // brings the remembered quality back.
    if (!PolyphaseFits(m_OldRate, m_Rate)) {
        // Quality 1 is kept. The remembered quality is left alone, or the drop to 2 would outlast
        // this pair of rates.
        if (SampleRateQuality != 1)
            SampleRateQuality = 2;
        CheckRadioButton(IDC_SR_QUALITY1, IDC_SR_QUALITY3, SampleRateQuality == 1 ? IDC_SR_QUALITY1 : IDC_SR_QUALITY2);
        EnableDlgItem(IDC_SR_QUALITY3, false);
    } else {
        EnableDlgItem(IDC_SR_QUALITY3, true);
        SampleRateQuality = SampleRateRememberedQuality;
        const int button = SampleRateQuality <= 1 ? IDC_SR_QUALITY1
                           : SampleRateQuality == 2 ? IDC_SR_QUALITY2
                                                    : IDC_SR_QUALITY3;
        CheckRadioButton(IDC_SR_QUALITY1, IDC_SR_QUALITY3, button);
    }
}

// A click is the user's own choice, so it also replaces the remembered quality.
void CSampleRateDlg::QualityButton(int32_t quality)
{
    SampleRateQuality = SampleRateRememberedQuality = quality;
}

void CSampleRateDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_SR_RATE, m_Rate);
}

void CSampleRateDlg::OnOK()
{
    // A failed exchange keeps the dialog open. The rate is stored as typed; ResampleProjektCommand
    // limits it.
    if (!UpdateData(true))
        return;
    SampleRateNew = m_Rate;
    EndDialog(IDOK);
}

void CSampleRateDlg::OnCancel()
{
    FreeResamplerBuffers();
    EndDialog(IDCANCEL);
}

namespace {

// The file dialog until a usable name is chosen; false when cancelled. path gets the ".HDP" path;
// for a RAM copy, `stale` the files of a hard-disk project of that name the user agreed to
// replace, which go only at the copy's first save under that name.
bool ChooseTargetPath(ProjektInfo* project, bool ram, std::string* path, std::vector<std::string>* stale)
{
    char own[kMaxPathChars];
    GetProjektPath(project, own);
    const std::string ownPath = own;
    for (;;) {
        FileDialogRequest dialog;
        dialog.save = true;
        dialog.overwritePrompt = false;
        dialog.title = GetResString(IdsNewProjektName);
        dialog.titleId = IdsNewProjektName;
        dialog.filter = GetResString(ram ? IdsRamFilter : IdsHdFilter);
        dialog.folder = project->pi_Directory;
        dialog.fileName = "RESAMPLE";
        dialog.defaultExt = ram ? "rap" : "hdp";
        if (!GetUiBridge().RunFileDialog(dialog) || dialog.fileName.empty())
            return false;
        // The tests below use the ".HDP" path for a RAM copy too; ResampleProjektCommand puts
        // ".RAP" into the name afterwards.
        const std::string chosen = WithExtension(dialog.fileName, ".HDP");
        // The source must not become its own target. Its path may carry another extension, so the
        // choice is compared with it in three forms: for a source "/m/song.wav" the choice
        // "/m/song" is refused as well.
        if (SamePath(chosen, ownPath) || SamePath(chosen, WithExtension(ownPath, ".HDP")) ||
            SamePath(WithExtension(dialog.fileName, ".WAV"), ownPath)) {
            MsgBoxId(IdsSameFileName, MB_OK);
            continue;
        }
        if (!ram) {
            // The files of that name are replaced only when the user says so, and only by the
            // whole copy (MakeRateCopy): until then they hold what they held.
            char folder[kMaxPathChars];
            char name[kMaxPathChars];
            SplitFolderAndName(chosen.c_str(), folder, name);
            // The first sample's storage flags stand for the whole project; without a sample,
            // plain hard-disk storage is assumed.
            const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
            const uint32_t flags = first ? first->si_Flags & (MEM_HD | MEM_WAVEHEADER | MEM_STEREO) : MEM_HD;
            if (!MayReplaceProjektFilesOf(folder, name, flags, project->pi_Mode))
                continue;
            *path = chosen;
            return true;
        }
        // An open project's files are in use: the copy never takes their place.
        if (OpenProjektOfName(chosen.c_str())) {
            MsgBoxId(IdsOpenTwice, MB_OK);
            continue;
        }
        std::error_code ec;
        // With an error code the test does not throw; a path that cannot be examined counts as not
        // existing.
        if (std::filesystem::exists(chosen, ec)) {
            char text[kMaxPathChars + 256];
            const char* format = GetResString(IdsExistsOverwrite);
            std::string message = format ? format : "";
            if (const size_t at = message.find("%s"); at != std::string::npos)
                message.replace(at, 2, chosen);
            std::snprintf(text, sizeof text, "%s", message.c_str());
            if (AskUserText(text, IdsOverwrite, IdsCancelButton) == 0)
                continue;
            *stale = HdProjektFilesOf(chosen.c_str());
        }
        *path = chosen;
        return true;
    }
}

} // namespace

ProjektInfo* ResampleProjektCommand(ProjektInfo* project)
{
    // A refusal here returns directly, as no flag has been set yet. Once the flags are set, each
    // exit goes through finish, which puts them back.
    if (!IsWave(project) || !Check16BitProject(project))
        return nullptr;
    const int32_t oldRate = GetProjectRate(project);
    AbortCheckOn = 1;
    // The conversion writes only the new project: an abort does the source no harm.
    AbortWarningOff = 1;
    ContinueFlag = 1;
    auto finish = [](ProjektInfo* result) {
        AbortCheckOn = 0;
        AbortWarningOff = 0;
        ContinueFlag = 1;
        return result;
    };
    CSampleRateDlg dlg(oldRate);
    if (dlg.DoModal() != IDOK)
        return finish(nullptr);
    // A local copy, so that a fallback made here does not change the quality kept for the next
    // opening.
    int32_t quality = SampleRateQuality;
    const int32_t newRate = std::clamp(SampleRateNew, 1000, 192000);
    // Tested again because the clamp may have changed the rate the dialog judged: a typed 500
    // becomes 1000.
    if (quality >= 3 && !PolyphaseFits(oldRate, newRate))
        quality = 2;
    const int32_t taps = TapsForQuality(quality);
    const double x = static_cast<double>(newRate) / oldRate;
    StretchFactor = x;
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    const bool ram = first && (first->si_Flags & MEM_RAM);
    std::string path;
    std::vector<std::string> stale;
    if (!ChooseTargetPath(project, ram, &path, &stale))
        return finish(nullptr);
    // "/m/RESAMPLE.HDP" splits into "/m/" and "RESAMPLE.HDP", or "RESAMPLE.RAP" for a RAM copy;
    // without a slash the folder is empty.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = WithExtension(path.substr(slash == std::string::npos ? 0 : slash + 1), ram ? ".RAP" : ".HDP");
    // Sets the range to the whole project before either converter runs, in place of the user's own
    // range.
    project->pi_RangeInfo.ri_Left = 0;
    project->pi_RangeInfo.ri_Right = project->pi_Length;
    // A write that fails on the way is told once by the copy, naming the project asked for.
    ProjektInfo* made = quality >= 3 ? ResampleToNewProjekt(project, x, name.c_str(), folder.c_str(), taps, newRate)
                                     : InterpolateToNewProjekt(project, x, name.c_str(), folder.c_str(), taps, newRate);
    // The copy is in memory only: the old project of the name stays until the copy is saved
    // there, and goes with that save, all of its files in the same step as the copy's file.
    if (made && !stale.empty())
        ReplaceAtFirstSave(made, stale);
    return finish(made);
}
