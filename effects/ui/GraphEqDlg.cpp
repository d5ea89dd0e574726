/*
 * Edits the gain, frequency and Q of five bands and a volume, and turns them into the filter
 * sections of gEqParams. Edit fields, sliders and presets change the members m_Gain, m_Freq, m_Q
 * and m_Volume, from which Recompute builds the sections. ShowAll goes the other way and paints
 * the controls from the members, while m_Painting holds the handlers off. The values of an OK are
 * kept in the static s_Unsaved and return through the preset list when the dialog is next shown.
 * OnInitDialog has to come before that, as it fills s_Unsaved on first use.
 */
#include "effects/ui/GraphEqDlg.h"

#include "effects/EqEffect.h"
#include "effects/SliderLaws.h"
#include "effects/ui/EffectDialogHelp.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/Units.h"
#include "store/Projekt.h"

#include <QAbstractSlider>

#include <algorithm>
#include <cmath>

GraphEqParamRecord CGraphEqDialog::s_Unsaved = {};
bool CGraphEqDialog::s_Opened = false;
EqPresetMemory CGraphEqDialog::s_Presets;
// Until a preset file has been loaded, the comparison at OK is made against these default values.
EqPreset CGraphEqDialog::s_LastLoaded = [] {
    EqPreset p;
    p.ep_Bands = 5;
    return p;
}();

namespace {

constexpr int kMaxRead = 9;  // characters of an edit's text that count
constexpr uint32_t kCopyBit = 0x4;

QString Text1(double v)
{
    return QString::asprintf("%.1f", v);
}

// Moves -20..20 dB to 0..40 for the slider. The cast drops the fraction towards zero: 3.7 dB gives
// 23, -3.7 dB gives 17.
int GainSliderValue(float gain)
{
    return static_cast<int>(gain) + 20;
}

const EqPresetKind kKind{kGraphEqExt, 5, 217, 222, IDC_GEQ_PRESETS, IDC_GEQ_LOAD, IDC_GEQ_SAVE, IDC_GEQ_DELETE};

} // namespace

DialogTemplate GraphEqDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_GRAPH_EQ;
    t.caption = QString::fromUtf8("5 Band Equalizer");
    t.cx = 300;
    t.cy = 226;
    t.style = DLG_SYSMENU | DLG_CENTER;
    for (int b = 0; b < 5; ++b) {
        // The columns stand 50 units apart, so the third band (b = 2) starts at x = 106.
        const int x = 6 + b * 50;
        t.items.push_back({DlgControl::GroupBox, -1, QString::fromUtf8("Band %1").arg(b + 1), x - 2, 2, 48, 168, 0});
        t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("db:"), x, 14, 14, 8, 0});
        t.items.push_back({DlgControl::Edit, kGeqGainEdit[b], QString(), x + 14, 12, 28, 12, DS_GROUP});
        t.items.push_back({DlgControl::ScrollBarVert, kGeqGainBar[b], QString(), x + 17, 28, 10, 104, 0});
        t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("Hz:"), x, 138, 14, 8, 0});
        t.items.push_back({DlgControl::Edit, kGeqFreqEdit[b], QString(), x + 14, 136, 28, 12, DS_GROUP});
        t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("Q:"), x, 154, 14, 8, 0});
        t.items.push_back({DlgControl::Edit, kGeqQEdit[b], QString(), x + 14, 152, 28, 12, DS_GROUP});
    }
    // Items with DS_HIDDEN still exist as controls: OnInitDialog and OnOK carry m_MakeCopy through
    // the hidden copy box.
    t.items.insert(t.items.end(), {
        {DlgControl::LabelCenter, -1, QString::fromUtf8("Volumen"), 256, 2, 40, 8, 0},
        {DlgControl::Edit, IDC_GEQ_VOLUME, QString(), 262, 12, 28, 12, DS_GROUP},
        {DlgControl::ScrollBarVert, IDC_GEQ_VOLUME_BAR, QString(), 271, 28, 10, 104, 0},
        {DlgControl::LabelCenter, -1, QString::fromUtf8("Dezibel"), 256, 136, 40, 8, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 6, 176, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 60, 176, 50, 14, 0},
        {DlgControl::PushButton, IDC_GEQ_TEST, QString::fromUtf8("&Test"), 114, 176, 50, 14, 0},
        {DlgControl::CheckBox, IDC_GEQ_BYPASS, QString::fromUtf8("Bypass"), 170, 178, 50, 10, 0},
        {DlgControl::PushButton, IDC_GEQ_HELP, QString::fromUtf8("&Hilfe"), 244, 176, 50, 14, DS_DISABLED},
        {DlgControl::CheckBox, IDC_GEQ_COPY, QString::fromUtf8("Erz. Kopie"), 256, 150, 40, 10, DS_HIDDEN},
        {DlgControl::PushButton, IDC_GEQ_FILTER, QString::fromUtf8("Filter"), 256, 160, 30, 4, DS_HIDDEN},
        {DlgControl::PushButton, IDC_GEQ_FFT, QString::fromUtf8("FFT"), 256, 160, 30, 4, DS_HIDDEN},
        {DlgControl::PushButton, IDC_GEQ_FFT3D, QString::fromUtf8("&FFT-3D"), 256, 160, 30, 4, DS_HIDDEN},
        // The presets: shown here, so that a user can keep and choose them.
        {DlgControl::ComboDropList, IDC_GEQ_PRESETS, QString(), 6, 195, 130, 80, DS_GROUP},
        {DlgControl::PushButton, IDC_GEQ_LOAD, QString::fromUtf8("&Laden"), 142, 194, 48, 14, 0},
        {DlgControl::PushButton, IDC_GEQ_SAVE, QString::fromUtf8("&Speich."), 194, 194, 48, 14, 0},
        {DlgControl::PushButton, IDC_GEQ_DELETE, QString::fromUtf8("Löschen"), 246, 194, 48, 14, 0},
        {DlgControl::PushButton, IDC_GEQ_RESET, QString::fromUtf8("Reset"), 256, 160, 30, 4, DS_HIDDEN},
    });
    AddEqLevelItems(t, 6, 213);
    return t;
}

CGraphEqDialog::CGraphEqDialog(ProjektInfo* project, CWnd* parent)
    : CEqDialog(GraphEqDlgTemplate(), project, parent)
{
    // Fields are evaluated when they are left, so a half-typed number is neither limited nor
    // rewritten.
    for (int b = 0; b < 5; ++b)
        for (int id : {kGeqGainEdit[b], kGeqFreqEdit[b], kGeqQEdit[b]})
            AddNotify(id, EN_KILLFOCUS, [this, id] { EditDone(id); });
    AddNotify(IDC_GEQ_VOLUME, EN_KILLFOCUS, [this] { EditDone(IDC_GEQ_VOLUME); });
    AddCommand(IDC_GEQ_TEST, [this] { StartTest(UNIT_PARAM_EQ_TEST); });
    SetUpBypass(IDC_GEQ_BYPASS);
    AddCommand(IDC_GEQ_FILTER, [this] { Recompute(); });
    // Must come before the two callbacks below, which are set through m_Presets.
    SetUpPresets(kKind, s_Presets, s_LastLoaded);
    m_Presets->TakeRecord = [this](bool mixer) {
        if (mixer) {
            // No mixer values of its own: the graphic dialog takes zeros.
            EqPreset zero;
            zero.ep_Bands = 5;
            // With all gains at 0, Recompute adds no section for these values, so the frequencies
            // and Qs of 0 never reach the filter.
            for (EqPresetBand& band : zero.ep_Band)
                band = {0.0f, 0.0f, 0.0f};
            TakeValues(zero);
        } else {
            TakeUnsaved();
        }
    };
    // ShowAll ends in Recompute, so a chosen preset takes effect as well as being shown.
    m_Presets->Refresh = [this] { ShowAll(); };
}

bool CGraphEqDialog::OnInitDialog()
{
    // The first use in the program run starts from a flat curve; later dialogs find what the last
    // OK stored.
    if (!s_Opened) {
        s_Opened = true;
        const uint16_t f[5] = {100, 300, 1000, 3000, 10000};
        for (int b = 0; b < 5; ++b)
            s_Unsaved.gr_Bands[b] = {f[b], 1.0f, 0.0f};
        s_Unsaved.gr_Volume = 0;
    }
    CheckDlgButton(IDC_GEQ_COPY, m_MakeCopy ? 1 : 0);
    CheckDlgButton(IDC_GEQ_BYPASS, gEqParams.ep_Bypass ? 1 : 0);
    const bool ok = CDialog::OnInitDialog();
    // Null because this dialog edits no mixer record; the displays then show the levels of the
    // test only.
    m_Levels.Open(this, nullptr);
    return ok;
}

void CGraphEqDialog::showEvent(QShowEvent* event)
{
    CDialog::showEvent(event);
    // The list's selection brings back the values of the previous use; the values of an OK
    // that differ from the preset loaded last come back as the unsaved entry.
    if (s_Presets.pm_Differs) {
        // Index 0 makes Fill choose the unsaved entry. The mark is cleared once used, so a later
        // show returns to the entry remembered since.
        s_Presets.pm_Index = 0;
        s_Presets.pm_Differs = 0;
    }
    m_Presets->Fill(true);
    // Fill paints only through Select, which returns early without a list or selection; this call
    // shows the values in that case too.
    ShowAll();
}

void CGraphEqDialog::DoDataExchange(CDataExchange* dx)
{
    if (!dx->m_bSaveAndValidate)
        return;
    for (int b = 0; b < 5; ++b) {
        // The text is read into a local, so a refused value does not reach m_Gain; the members are
        // changed by EditDone.
        float gain = m_Gain[b];
        DDX_Text(dx, kGeqGainEdit[b], gain);
        DDV_MinMaxFloat(dx, gain, -20.0f, 20.0f);
    }
    int volume = m_Volume;
    DDX_Text(dx, IDC_GEQ_VOLUME, volume);
    DDV_MinMaxInt(dx, volume, -20, 20);
}

EqPreset CGraphEqDialog::Values() const
{
    return EqPresetOfBands(m_Freq, m_Q, m_Gain, m_Volume);
}

void CGraphEqDialog::TakeValues(const EqPreset& p)
{
    TakeEqPresetBands(p, m_Freq, m_Q, m_Gain, m_Volume);
}

void CGraphEqDialog::StoreUnsaved()
{
    // The frequency is kept as whole Hz, so 1000.6 comes back as 1000, in line with the comparison
    // in EqDiffersFromPreset. It must fit 16 bits, which is why OnOK runs the limits of EditDone
    // first.
    for (int b = 0; b < 5; ++b)
        s_Unsaved.gr_Bands[b] = {static_cast<uint16_t>(m_Freq[b]), m_Q[b], m_Gain[b]};
    s_Unsaved.gr_Volume = static_cast<int16_t>(m_Volume);
}

void CGraphEqDialog::TakeUnsaved()
{
    for (int b = 0; b < 5; ++b) {
        m_Freq[b] = s_Unsaved.gr_Bands[b].gb_Frequency;
        m_Q[b] = s_Unsaved.gr_Bands[b].gb_Q;
        m_Gain[b] = s_Unsaved.gr_Bands[b].gb_Gain;
    }
    m_Volume = s_Unsaved.gr_Volume;
}

void CGraphEqDialog::Recompute()
{
    // While ShowAll paints, its own call at the end does this work once for all controls.
    if (m_Painting)
        return;
    // The sections are added anew one by one, so the count restarts at 0; otherwise those of the
    // previous values would stay.
    gEqParams.ep_Count = 0;
    // A band with 0 dB changes nothing and is left out: gains of 0, 3, 0, 0, -2 give two sections.
    for (int b = 0; b < 5; ++b)
        if (m_Gain[b] != 0.0f)
            AddEqSection(gEqParams, m_Freq[b], m_Q[b], m_Gain[b]);
    gEqParams.ep_Volume = EqVolumeFactor(static_cast<float>(m_Volume));
    // The response depends on the sample rate; without a project 44100 Hz is assumed.
    ComputeEqResponse(gEqParams, m_pProjekt ? GetProjectRate(m_pProjekt) : 44100);
}

void CGraphEqDialog::ShowAll()
{
    m_Painting = true;
    for (int b = 0; b < 5; ++b) {
        SetInvertedSlider(this, kGeqGainBar[b], kGeqGainSliderMax, GainSliderValue(m_Gain[b]));
        SetDlgItemText(kGeqGainEdit[b], Text1(m_Gain[b]));
        SetDlgItemText(kGeqFreqEdit[b], Text1(m_Freq[b]));
        SetDlgItemText(kGeqQEdit[b], QString::asprintf("%.2f", m_Q[b]));
    }
    SetInvertedSlider(this, IDC_GEQ_VOLUME_BAR, kGeqGainSliderMax, m_Volume + 20);
    SetDlgItemText(IDC_GEQ_VOLUME, QString::asprintf("%d", m_Volume));
    // Cleared before Recompute, which returns at once while the flag is set.
    m_Painting = false;
    Recompute();
}

void CGraphEqDialog::EditDone(int id)
{
    if (m_Painting)
        return;
    const double v = ReadEditNumber(this, id, kMaxRead);
    // Cuts each value to its range and remembers in el_Limited whether it had to.
    EqEditLimit limit;
    if (id == IDC_GEQ_VOLUME) {
        // The volume is a whole number of dB, so 3.9 becomes 3 before the limit is applied.
        m_Volume = static_cast<int32_t>(limit(std::trunc(v), kEqMinVolume, kEqMaxVolume));
        SetInvertedSlider(this, IDC_GEQ_VOLUME_BAR, kGeqGainSliderMax, m_Volume + 20);
    }
    // The id matches at most one field of one band. Only the gain has a slider to move along; it
    // shows whole dB, while m_Gain keeps the fraction.
    for (int b = 0; b < 5; ++b) {
        if (id == kGeqGainEdit[b]) {
            m_Gain[b] = static_cast<float>(limit(v, kEqMinGain, kEqMaxGain));
            SetInvertedSlider(this, kGeqGainBar[b], kGeqGainSliderMax, GainSliderValue(m_Gain[b]));
        } else if (id == kGeqFreqEdit[b]) {
            m_Freq[b] = static_cast<float>(limit(v, kEqMinFreq, kEqMaxFreq));
        } else if (id == kGeqQEdit[b]) {
            m_Q[b] = static_cast<float>(limit(v, kEqMinQ, kEqMaxQ));
        }
    }
    // After a cut the field still holds the typed text, so the controls are painted again from the
    // members.
    if (limit.el_Limited)
        ShowAll();
    Recompute();
}

void CGraphEqDialog::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    for (int b = 0; b < 5; ++b)
        if (bar == GetScrollBar(kGeqGainBar[b])) {
            // Undoes both the reversed direction of the slider and the offset of GainSliderValue:
            // a value of 23 means 3 dB. Moving the slider replaces a typed fraction by whole dB.
            m_Gain[b] = static_cast<float>(InvertedSliderValue(kGeqGainSliderMax, pos) - 20);
            SetDlgItemText(kGeqGainEdit[b], Text1(m_Gain[b]));
            Recompute();
            return;
        }
    if (bar == GetScrollBar(IDC_GEQ_VOLUME_BAR)) {
        m_Volume = InvertedSliderValue(kGeqGainSliderMax, pos) - 20;
        SetDlgItemText(IDC_GEQ_VOLUME, QString::asprintf("%d", m_Volume));
        Recompute();
    }
}

void CGraphEqDialog::OnOK()
{
    // A value still being typed counts.
    for (int b = 0; b < 5; ++b)
        for (int id : {kGeqGainEdit[b], kGeqFreqEdit[b], kGeqQEdit[b]})
            EditDone(id);
    EditDone(IDC_GEQ_VOLUME);
    StopTest();
    // Noted before the flat check below, so that an OK without effect still decides which entry
    // the next dialog shows.
    s_Presets.pm_Differs = EqDiffersFromPreset(Values(), s_LastLoaded);
    // Also done for flat values, which therefore come back as the unsaved entry.
    StoreUnsaved();
    bool flat = m_Volume == 0;
    for (float g : m_Gain)
        flat = flat && g == 0.0f;
    // Nothing to do: no band and no change of volume. (A volume change alone is applied.)
    if (flat) {
        // Ends the dialog as cancelled, so the caller sees no result to apply.
        OnCancel();
        return;
    }
    // A refused value keeps the dialog open, though the test has already been stopped.
    if (!UpdateData(true))
        return;
    m_MakeCopy = IsDlgButtonChecked(IDC_GEQ_COPY);
    // Brings gEqParams up to the final values before the dialog ends.
    Recompute();
    // The displays hold a pointer to this dialog, so they are closed while it still exists.
    m_Levels.Close();
    EndDialog(IDOK);
}

// s_Unsaved is not written here, so the edits of a cancelled dialog are dropped; a flat OK has
// stored its values before it gets here.
void CGraphEqDialog::OnCancel()
{
    m_Levels.Close();
    StopTest();
    EndDialog(IDCANCEL);
}

// The dialog object lives only for this call; what has to last is in its static members and in
// gEqParams.
int RunGraphEqDialog(ProjektInfo* project, PlayListEntry*)
{
    CGraphEqDialog dlg(project);
    return RunEqEffectDialog(dlg, kCopyBit);
}
