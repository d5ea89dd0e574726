/*
 * Runs the waveform generator dialog and makes a new project filled with the chosen waveform. The
 * controls write straight into gGeneratorSettings, so the choices outlast the dialog, even a
 * cancelled one, and GeneratorCommand reads them from there after DoModal. The length is kept in
 * samples alone; the three length fields are views of it that ShowLength redraws when the length
 * or the rate changes. m_Painting marks the time in which code sets the texts, so that the change
 * handlers do not read them back.
 */
#include "effects/ui/GeneratorDlg.h"

#include "edit/RecordTakes.h"
#include "effects/EffectServices.h"
#include "effects/Generator.h"
#include "effects/ui/EffectDialogHelp.h"
#include "engine/EngineState.h"
#include "engine/play/OutputUnits.h"
#include "engine/display/PositionText.h"
#include "engine/display/TimeTexts.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/TrackView.h"
#include "store/VPointer.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

// False until the first dialog of the program run; OnInitDialog then sets the defaults once, and
// later dialogs start with the last choices.
bool CGeneratorDialog::s_Opened = false;

namespace {

constexpr int IdsNewProjektTitle = 311;  // "Dateinamen für neues Projekt"
constexpr int IdsRamFilter = 61263;
constexpr int IdsHdFilter = 61262;

GeneratorSettings& G()
{
    return gGeneratorSettings;
}

// The buttons that are disabled while take-over is on, as the format then comes from the active
// project.
const int kFormatButtons[] = {IDC_GEN_MONO, IDC_GEN_RAM, IDC_GEN_16BIT, IDC_GEN_44K, IDC_GEN_STEREO,
                              IDC_GEN_HD,   IDC_GEN_FLOAT, IDC_GEN_48K, IDC_GEN_96K};

} // namespace

DialogTemplate GeneratorDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_GENERATOR;
    t.caption = QString::fromUtf8("Waveform Generator");
    t.cx = 262;
    t.cy = 196;
    t.style = DLG_SYSMENU | DLG_CENTER;
    const char* waves[6] = {"Rechteck", "Dreieck", "Sinus", "Sägezahn (aufw.)", "Sägezahn (abw.)", "Weißes Rauschen"};
    t.items.push_back({DlgControl::GroupBox, -1, QString::fromUtf8("Wellenform"), 6, 4, 86, 104, 0});
    // The ids run on from IDC_GEN_SQUARE in the order of the names above, so i is also the
    // waveform number stored by the handlers. DS_GROUP on the first button alone makes the six one
    // group.
    for (int i = 0; i < 6; ++i)
        t.items.push_back({DlgControl::RadioButton, IDC_GEN_SQUARE + i, QString::fromUtf8(waves[i]), 12, 16 + i * 15,
                           74, 12, i == 0 ? DS_GROUP : 0u});
    t.items.insert(t.items.end(), {
        {DlgControl::Label, -1, QString::fromUtf8("Frequenz (Hz):"), 100, 8, 60, 8, 0},
        {DlgControl::Edit, IDC_GEN_FREQ, QString(), 164, 6, 60, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Pegel (dB):"), 100, 24, 60, 8, 0},
        {DlgControl::Edit, IDC_GEN_LEVEL, QString(), 164, 22, 60, 12, DS_GROUP},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Länge"), 98, 40, 158, 68, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Samples:"), 104, 54, 54, 8, 0},
        {DlgControl::Edit, IDC_GEN_SAMPLES, QString(), 164, 52, 86, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Millisek.:"), 104, 70, 54, 8, 0},
        {DlgControl::Edit, IDC_GEN_MS, QString(), 164, 68, 86, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("SMPTE:"), 104, 86, 54, 8, 0},
        {DlgControl::Edit, IDC_GEN_SMPTE, QString(), 164, 84, 86, 12, DS_GROUP},
        {DlgControl::RadioButton, IDC_GEN_MONO, QString::fromUtf8("Mono"), 8, 116, 50, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_GEN_STEREO, QString::fromUtf8("Stereo"), 8, 130, 50, 10, 0},
        {DlgControl::RadioButton, IDC_GEN_RAM, QString::fromUtf8("RAM"), 62, 116, 40, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_GEN_HD, QString::fromUtf8("HD"), 62, 130, 40, 10, 0},
        {DlgControl::RadioButton, IDC_GEN_16BIT, QString::fromUtf8("16 Bit"), 106, 116, 60, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_GEN_FLOAT, QString::fromUtf8("32 Bit Float"), 106, 130, 60, 10, 0},
        {DlgControl::RadioButton, IDC_GEN_44K, QString::fromUtf8("44.1 kHz"), 172, 116, 50, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_GEN_48K, QString::fromUtf8("48 kHz"), 172, 130, 50, 10, 0},
        {DlgControl::RadioButton, IDC_GEN_96K, QString::fromUtf8("96 kHz"), 172, 144, 50, 10, 0},
        {DlgControl::CheckBox, IDC_GEN_TAKEOVER, QString::fromUtf8("Übernehme Eigen- schaften des aktiven Wave-Projektes"),
         8, 146, 160, 20, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 6, 176, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 62, 176, 50, 14, 0},
        {DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 206, 176, 50, 14, 0},
    });
    return t;
}

CGeneratorDialog::CGeneratorDialog(ProjektInfo* active, CWnd* parent)
    : CDialog(GeneratorDlgTemplate(), parent), m_pActive(active)
{
    // i is captured by value because the handler runs long after the loop has ended. Noise has no
    // frequency, so its field is disabled.
    for (int i = 0; i < 6; ++i)
        AddCommand(IDC_GEN_SQUARE + i, [this, i] {
            G().gs_Waveform = i;
            EnableDlgItem(IDC_GEN_FREQ, i != WAVE_NOISE);
        });
    AddCommand(IDC_GEN_MONO, [] { G().gs_Channels = 1; });
    AddCommand(IDC_GEN_STEREO, [] { G().gs_Channels = 2; });
    AddCommand(IDC_GEN_RAM, [] { G().gs_Storage = 1; });
    AddCommand(IDC_GEN_HD, [] { G().gs_Storage = 2; });
    AddCommand(IDC_GEN_16BIT, [] { G().gs_Resolution = 16; });
    // The float choice is stored as 24, not 32; Repaint and GeneratorCommand both test for 24 to
    // recognise it.
    AddCommand(IDC_GEN_FLOAT, [] { G().gs_Resolution = 24; });
    // A new rate leaves the sample count alone and changes only what it means in time: 44100
    // samples are 1000 ms at 44.1 kHz but 918.75 ms at 48 kHz.
    AddCommand(IDC_GEN_44K, [this] { G().gs_Rate = 44100; ShowLength(); });
    AddCommand(IDC_GEN_48K, [this] { G().gs_Rate = 48000; ShowLength(); });
    AddCommand(IDC_GEN_96K, [this] { G().gs_Rate = 96000; ShowLength(); });
    AddCommand(IDC_GEN_TAKEOVER, [this] {
        G().gs_TakeOver = IsDlgButtonChecked(IDC_GEN_TAKEOVER) ? 1 : 0;
        for (int id : kFormatButtons)
            EnableDlgItem(id, !G().gs_TakeOver);
        // Take-over can switch DisplayRate between the project's rate and the chosen one, so the
        // time texts must be redrawn.
        ShowLength();
    });
    AddNotify(IDC_GEN_FREQ, EN_CHANGE, [this] {
        // Repaint sets this text rounded to one decimal; read back without the guard, a frequency
        // of 440.26 would turn into 440.3.
        if (!m_Painting)
            G().gs_Frequency = ReadEditNumber(this, IDC_GEN_FREQ, 30);
    });
    AddNotify(IDC_GEN_LEVEL, EN_CHANGE, [this] {
        // The fraction is dropped and levels above 0 dB are cut to 0: -6.5 gives -6, and 6 gives
        // 0. Too low a level is left for DoDataExchange to refuse.
        if (!m_Painting)
            G().gs_Level = std::min(0, static_cast<int32_t>(ReadEditNumber(this, IDC_GEN_LEVEL, 30)));
    });
    // The length fields are evaluated when they are left, since LengthDone rewrites all three and
    // would replace the text during typing.
    for (int id : {IDC_GEN_SAMPLES, IDC_GEN_MS, IDC_GEN_SMPTE})
        AddNotify(id, EN_KILLFOCUS, [this, id] { LengthDone(id); });
}

bool CGeneratorDialog::CanTakeOver() const
{
    return m_pActive && IsWave(m_pActive);
}

int32_t CGeneratorDialog::DisplayRate() const
{
    // CanTakeOver is asked again because the take-over setting outlives the dialog, and the active
    // project may be another one or none by now.
    return G().gs_TakeOver && CanTakeOver() ? GetProjectRate(m_pActive) : G().gs_Rate;
}

bool CGeneratorDialog::OnInitDialog()
{
    if (!s_Opened) {
        s_Opened = true;
        gGeneratorSettings = GeneratorSettings{};
    }
    Repaint();
    return true;
}

void CGeneratorDialog::Repaint()
{
    m_Painting = true;
    // A stored waveform outside 0..5 checks the nearest button, so no id beyond the group is used.
    CheckRadioButton(IDC_GEN_SQUARE, IDC_GEN_NOISE, IDC_GEN_SQUARE + std::clamp(G().gs_Waveform, 0, 5));
    // The format choices are pairs and a triple whose ids interleave (519/523, 520/524, ...):
    // each button is set on its own, as a range of ids would clear the other groups' buttons.
    auto choose = [this](std::initializer_list<int> ids, int chosen) {
        for (int id : ids)
            CheckDlgButton(id, id == chosen ? 1 : 0);
    };
    choose({IDC_GEN_MONO, IDC_GEN_STEREO}, G().gs_Channels == 1 ? IDC_GEN_MONO : IDC_GEN_STEREO);
    choose({IDC_GEN_RAM, IDC_GEN_HD}, G().gs_Storage == 2 ? IDC_GEN_HD : IDC_GEN_RAM);
    choose({IDC_GEN_16BIT, IDC_GEN_FLOAT}, G().gs_Resolution == 24 ? IDC_GEN_FLOAT : IDC_GEN_16BIT);
    choose({IDC_GEN_44K, IDC_GEN_48K, IDC_GEN_96K},
           G().gs_Rate == 96000 ? IDC_GEN_96K : G().gs_Rate == 48000 ? IDC_GEN_48K : IDC_GEN_44K);
    // Cleared before the check box and the format buttons are set, so that these show the
    // corrected state.
    if (!CanTakeOver())
        G().gs_TakeOver = 0;
    EnableDlgItem(IDC_GEN_TAKEOVER, CanTakeOver());
    CheckDlgButton(IDC_GEN_TAKEOVER, G().gs_TakeOver);
    SetDlgItemText(IDC_GEN_FREQ, QString::asprintf("%.1f", G().gs_Frequency));
    // A level of 0 dB appears as an empty field.
    SetDlgItemText(IDC_GEN_LEVEL, G().gs_Level == 0 ? QString() : QString::asprintf("%d", G().gs_Level));
    EnableDlgItem(IDC_GEN_FREQ, G().gs_Waveform != WAVE_NOISE);
    for (int id : kFormatButtons)
        EnableDlgItem(id, !G().gs_TakeOver);
    // ShowLength sets and clears the flag itself; called any earlier, it would end the painting
    // state too soon.
    m_Painting = false;
    ShowLength();
}

void CGeneratorDialog::ShowLength()
{
    const int32_t rate = DisplayRate();
    const int64_t n = static_cast<int64_t>(G().gs_Length);
    char text[kPositionTextChars];
    m_Painting = true;
    // One buffer serves all three texts, because QString::fromUtf8 copies it before the next call
    // overwrites it.
    FormatSampleCount64(n, text);
    SetDlgItemText(IDC_GEN_SAMPLES, QString::fromUtf8(text));
    FormatSamplesAsMs(rate, n, text);
    SetDlgItemText(IDC_GEN_MS, QString::fromUtf8(text));
    FormatSamplesAsTime(rate, n, TimeCodeFps, text);
    SetDlgItemText(IDC_GEN_SMPTE, QString::fromUtf8(text));
    m_Painting = false;
}

void CGeneratorDialog::LengthDone(int id)
{
    if (m_Painting)
        return;
    // Milliseconds and time code are converted with the same rate that ShowLength displays them
    // with, so an unchanged field keeps its meaning.
    const int32_t rate = DisplayRate();
    const QByteArray text = GetDlgItemText(id).left(kTimeTextChars).toUtf8();
    int64_t n = 0;
    if (id == IDC_GEN_SAMPLES) {
        // Anything but digits is skipped, so a grouped number such as "44.100" reads as 44100. The
        // cap at each digit stops n from growing with the length of the text; a field without
        // digits gives 0.
        for (char c : text)
            if (c >= '0' && c <= '9')
                n = std::min<int64_t>(n * 10 + (c - '0'), kGeneratorMaxLength);
    } else if (id == IDC_GEN_MS) {
        n = ParseMsToSamples(rate, text.constData());
    } else {
        n = ParseTimeToSamples(rate, text.constData(), TimeCodeFps);
    }
    // The clamp covers the results of the two parsers as well; ShowLength then brings the other
    // two fields into line.
    G().gs_Length = static_cast<double>(std::clamp<int64_t>(n, 0, kGeneratorMaxLength));
    ShowLength();
}

void CGeneratorDialog::DoDataExchange(CDataExchange* dx)
{
    if (!dx->m_bSaveAndValidate)
        return;
    // The level is checked from the setting, which the change handler keeps current, not from the
    // field. -150 is refused here. PrepareCtrl comes first so that a failed check refers to this
    // field.
    int level = G().gs_Level;
    dx->PrepareCtrl(IDC_GEN_LEVEL);
    DDV_MinMaxInt(dx, level, -144, 0);
}

void CGeneratorDialog::OnOK()
{
    // Pressing Enter can reach OK while a length field still has the focus, so that its
    // EN_KILLFOCUS has not come yet; the field is evaluated here instead.
    for (int id : {IDC_GEN_SAMPLES, IDC_GEN_MS, IDC_GEN_SMPTE})
        if (GetDlgItem(id) && GetDlgItem(id)->hasFocus())
            LengthDone(id);
    // A refused level keeps the dialog open.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

ProjektInfo* GeneratorCommand(ProjektInfo* active)
{
    AbortCheckOn = 1;
    AbortWarningOff = 1;
    ContinueFlag = 1;
    // The destructor puts the three flags back on each way out of the function, including a
    // cancelled dialog and a failed creation.
    struct Reset {
        ~Reset()
        {
            AbortCheckOn = 0;
            AbortWarningOff = 0;
            ContinueFlag = 1;
        }
    } reset;
    CGeneratorDialog dlg(active);
    if (dlg.DoModal() != IDOK)
        return nullptr;
    const GeneratorSettings& g = gGeneratorSettings;
    // Tested again as in CanTakeOver, since active may be null and the setting may be left from an
    // earlier project.
    const bool takeOver = g.gs_TakeOver && active && IsWave(active);
    const SampleInfo* activeFirst = takeOver ? ListFirst<SampleInfo>(&active->pi_Samples) : nullptr;
    // The format is read from the first sample record, so an active project without one gives
    // nothing to take over.
    if (takeOver && !activeFirst)
        return nullptr;
    // This one choice decides the proposed folder, the file filter and the suffix below.
    const bool ram = takeOver ? (activeFirst->si_Flags & MEM_RAM) != 0 : g.gs_Storage != 2;
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s",
                  takeOver ? active->pi_Directory : ram ? Settings.RamDirectory : Settings.HDDirectory);
    std::snprintf(name, sizeof name, "GENERATOR");
    if (!FileDialogById(IdsNewProjektTitle, folder, name, ram ? IdsRamFilter : IdsHdFilter, FileDialogSave))
        return nullptr;
    // The suffix follows the storage, whatever was typed: "tone.wav" becomes "tone.rap" for RAM
    // and "tone.hdp" for hard disk.
    const std::string fileName =
        (QFileInfo(QString::fromUtf8(name)).completeBaseName() + (ram ? ".rap" : ".hdp")).toStdString();

    NewProjektInfo r{};
    // Clamped before the cast, since converting a double outside the int32_t range is undefined.
    r.np_Length = static_cast<int32_t>(std::clamp(g.gs_Length, 0.0, double(kGeneratorMaxLength)));
    // np_Name and np_Directory point into local buffers, which must live until CreateProjektWindow
    // has returned.
    r.np_Name = fileName.c_str();
    r.np_Directory = folder;
    r.np_ShowWindow = 1;
    r.np_Tempo = 120.0;
    r.np_PPQ = 384;
    r.np_FirstFlaggedTrack = 100;
    bool isFloat = false;
    if (takeOver) {
        // The whole active project becomes its range (nothing is redrawn for it).
        active->pi_RangeInfo.ri_Left = 0;
        active->pi_RangeInfo.ri_Right = active->pi_Length;
        // Capped at 24 for the creation; a float source with 32 bits gets its own value back in
        // the loop after it.
        r.np_Bits = std::min(activeFirst->si_Bits, 24);
        // Only storage, header and channel flags are carried over; other flags of the source
        // record stay behind.
        r.np_Flags = activeFirst->si_Flags & (MEM_RAM | MEM_HD | MEM_WAVEHEADER | MEM_WAVEMONO | MEM_STEREO);
        r.np_Count = active->pi_Mode;
        r.np_Kind = active->pi_Kind;
        r.np_SampleRate = active->pi_SampleRate;
        // Four bytes per sample mark the source as float, whatever its bit count says.
        isFloat = activeFirst->si_BytesPerSample == 4;
    } else {
        r.np_Bits = g.gs_Resolution;
        r.np_Flags = GeneratorStorageFlags(g.gs_Storage, g.gs_Channels);
        r.np_Count = 1;
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = g.gs_Rate;
        isFloat = g.gs_Resolution == 24;
    }
    ProjektInfo* made = ProjektViews().CreateProjektWindow(&r);
    if (!made) {
        MsgBoxId(IdsNoNewProjekt, MB_OK);
        return nullptr;
    }
    // A float project's records hold values of -1.0 .. 1.0.
    if (isFloat)
        for (SampleInfo* s : ListItems<SampleInfo>(made->pi_Samples))
            s->si_Bits = takeOver ? activeFirst->si_Bits : 32;
    const int32_t rate = GetProjectRate(made);
    // The limit depends on the rate of the project just made, which under take-over is not the
    // rate chosen in the dialog.
    const double frequency = LimitGeneratorFrequency(g.gs_Frequency, rate);
    // ContinueFlag was set to 1 at the start; if it has been cleared by now, the filling is not
    // begun.
    if (!ContinueFlag || !FillGeneratorProjekt(made, g.gs_Waveform, frequency))
        return nullptr;
    made->pi_Displays = 1;
    made->pi_TimeUnit = 3;
    MarkActiveDisplaySection(made);
    ResetViewRanges(made);
    // The window was drawn when the project was made, before a sample was generated.
    ProjektViews().ProjektChanged(made);
    return made;
}
