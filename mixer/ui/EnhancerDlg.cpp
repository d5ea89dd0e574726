/*
 * Lets the user edit the master's stereo enhancer record directly: there is no working copy, so
 * each control handler writes into m_pMaster->mm_Enhancer and then calls Changed(), which makes
 * the playing chain reload and the graph repaint. ShowValues() carries data the other way, from
 * the record to the controls, and holds m_Syncing so that filling the fields is not taken for
 * typing. The constructor's snapshot in m_Found is what Cancel puts back. The set-up slots are
 * static and outlive each dialog.
 */
#include "mixer/ui/EnhancerDlg.h"

#include <QComboBox>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "effects/DynamicsPreset.h"
#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "engine/master/StereoEnhancer.h"
#include "engine/ui/GraphFrame.h"
#include "engine/ui/ScopeDialog.h"
#include "mixer/EnhancerPreset.h"
#include "platform/Riff.h"
#include "platform/UiBridge.h"
#include "platform/ui/Resources.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"

namespace {

// These are the ends of the sliders only. A typed frequency may lie outside them (20 to 22050 Hz):
// the record and the field then keep it while the bar rests at its nearer end.
constexpr double kFreqLow = 275.0, kFreqHigh = 18000.0;
constexpr int kFreqSteps = 1000;
constexpr int IdsDeletePresetQuestion = 61437;  // "Dieses Preset wird gelöscht. Sind Sie sicher?"

void SetBar(QScrollBar* bar, int range, int position)
{
    if (!bar)
        return;
    // A bar moved by the program must not report back as if the user had moved it, so its signals
    // stay off until this function returns.
    const QSignalBlocker quiet(bar);
    // The range has to be set before the position, because Qt bounds a slider position to the
    // range in force at that moment.
    bar->setRange(0, range);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setSliderPosition(std::clamp(position, 0, range));
}

// The band responses for the graph: the two crossovers designed as the engine designs them,
// bass = H1, middle = H2 (1 - H1), treble = (1 - H2)(1 - H1), over a logarithmic axis.
class EnhancerGraph : public QWidget {
public:
    // The graph keeps a pointer to the live record and copies nothing, so a plain update() is
    // enough to show new settings. The record must outlive the widget.
    EnhancerGraph(QWidget* parent, const EnhancerSettings* settings) : QWidget(parent), m_Settings(settings) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const int w = width(), h = height();
        // Below ten pixels there is no room for a curve; the black background is all that is
        // drawn.
        if (w < 10 || h < 10)
            return;
        float bass[kBandFilterFloats] = {}, middle[kBandFilterFloats] = {};
        int32_t m = 0, n = 0;
        // The design rate is fixed at 44100 Hz, and the 22050 Hz end of the axis and the division
        // that gives f below rely on the same rate. The counts start at 0, so a filter without
        // taps counts as a zero response further down.
        EnhancerCrossoverTaps(*m_Settings, 44100, bass, &m, middle, &n);
        // Sums the taps as a Fourier sum at one frequency, f being in cycles per sample, with
        // phase measured from the centre tap. Taps 0.25, 0.5, 0.25 give 1 at f = 0 and -0.25 + 0.5
        // - 0.25 = 0 at f = 0.5.
        auto response = [](const float* taps, int32_t count, double f) {
            std::complex<double> s = 0.0;
            for (int32_t i = 0; i < count; ++i)
                s += static_cast<double>(taps[i]) * std::polar(1.0, -2.0 * M_PI * f * (i - (count - 1) / 2.0));
            return s.real();  // linear phase: the response is real about the centre tap
        };
        // The grid: 100 Hz, 1 kHz, 10 kHz.
        p.setPen(QColor(0, 96, 0));
        // Inverse of the hz formula in the curve loop, so the grid lines fit the curves. With w =
        // 200, 1000 Hz lies at log10(50) / log10(1102.5) = 0.558 of the width, which is x = 111.
        auto xOf = [&](double hz) { return static_cast<int>(std::log10(hz / 20.0) / std::log10(22050.0 / 20.0) * w); };
        for (double hz : {100.0, 1000.0, 10000.0})
            p.drawLine(xOf(hz), 0, xOf(hz), h);
        const QColor colours[3] = {QColor(255, 80, 80), QColor(80, 255, 80), QColor(80, 160, 255)};
        for (int band = 0; band < 3; ++band) {
            p.setPen(colours[band]);
            QPoint last;
            // Each point runs through the taps of both filters, so only every second pixel column
            // is computed and lines join the points.
            for (int x = 0; x < w; x += 2) {
                const double hz = 20.0 * std::pow(22050.0 / 20.0, static_cast<double>(x) / w);
                const double f = hz / 44100.0;
                const double h1 = m > 0 ? response(bass, m, f) : 0.0;
                const double h2 = n > 0 ? response(middle, n, f) : 0.0;
                // The three gains always add up to 1, since middle and treble share out what bass
                // leaves. With h1 = 0.25 and h2 = 0.5 they are 0.25, 0.375 and 0.375. A change to
                // one product must keep that sum.
                const double g = band == 0 ? h1 : band == 1 ? h2 * (1.0 - h1) : (1.0 - h2) * (1.0 - h1);
                // The response can be negative or zero, so the magnitude is taken and held at 1e-4
                // (-80 dB) or more before the logarithm.
                const double db = 20.0 * std::log10(std::max(std::fabs(g), 1e-4));
                // 0 dB lies at y = 2 and 60 dB cover h - 4 pixels. With h = 64, -30 dB gives y =
                // 32, while the -80 dB floor gives y = 82, below the widget, where the painter
                // cuts it off.
                const QPoint pt(x, static_cast<int>(-db / 60.0 * (h - 4)) + 2);
                if (x)
                    p.drawLine(last, pt);
                last = pt;
            }
        }
    }

private:
    const EnhancerSettings* m_Settings;
};

} // namespace

// Equal slider steps multiply the frequency by an equal factor. Position 500 is the geometric mean
// of the two ends, the root of 275 * 18000, which rounds to 2225 Hz. Positions outside 0 to 1000
// are taken as the nearer end.
int32_t EnhancerFreqOfPosition(int position)
{
    const double t = std::clamp(position, 0, kFreqSteps) / static_cast<double>(kFreqSteps);
    return static_cast<int32_t>(std::lround(kFreqLow * std::pow(kFreqHigh / kFreqLow, t)));
}

// Undoes EnhancerFreqOfPosition. One step is about 1.15 Hz at the low end, so rounding to whole Hz
// shifts the result by less than half a step and a position survives the round trip. Near 18000 Hz
// one step covers about 75 Hz, so many typed values share a position.
int EnhancerPositionOfFreq(int32_t hz)
{
    const double f = std::clamp(static_cast<double>(hz), kFreqLow, kFreqHigh);
    return static_cast<int>(std::lround(std::log(f / kFreqLow) / std::log(kFreqHigh / kFreqLow) * kFreqSteps));
}

// Shared by all instances and tied to no project: a set-up stored while editing one master can be
// recalled for another. The used flags tell a stored slot from one that was never filled. Cancel
// restores the record but leaves these slots and the current number alone.
EnhancerSettings CEnhancerDlg::s_Setups[3];
bool CEnhancerDlg::s_SetupUsed[3] = {false, false, false};
int CEnhancerDlg::s_CurrentSetup = 0;

// Returns a reference so that a caller can assign another folder. As long as the string is empty,
// PresetPath() and FillPresets() use EffectPresetFolder() instead.
std::string& CEnhancerDlg::PresetFolder()
{
    static std::string folder;
    return folder;
}

DialogTemplate EnhancerDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_ENHANCER;
    t.caption = QString::fromUtf8("Multiband-Stereo-Enhancer");
    t.cx = 330;
    t.cy = 246;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // Labels such as "Höhen" hold characters outside ASCII, so the literals are converted as
    // UTF-8.
    auto S = [](const char* s) { return QString::fromUtf8(s); };
    // The controls of the three bands stand in columns 50 units apart, so a control moved in one
    // band needs the same move in the others. Within the radio buttons, DS_GROUP stands on the
    // first of each set, quality and solo; a button added to a set goes behind it without the
    // flag.
    t.items = {
        {DlgControl::Label, -1, S("Frequenz 1 (Hz)"), 7, 8, 60, 8, 0},
        {DlgControl::ScrollBarHorz, IDC_EN_FREQ1_BAR, QString(), 70, 7, 150, 10, DS_GROUP},
        {DlgControl::Edit, IDC_EN_FREQ1, QString(), 226, 6, 36, 12, DS_GROUP},
        {DlgControl::Label, -1, S("Frequenz 2 (Hz)"), 7, 24, 60, 8, 0},
        {DlgControl::ScrollBarHorz, IDC_EN_FREQ2_BAR, QString(), 70, 23, 150, 10, DS_GROUP},
        {DlgControl::Edit, IDC_EN_FREQ2, QString(), 226, 22, 36, 12, DS_GROUP},
        {DlgControl::LabelCenter, -1, S("Bass"), 10, 40, 40, 8, 0},
        {DlgControl::LabelCenter, -1, S("Mitten"), 60, 40, 40, 8, 0},
        {DlgControl::LabelCenter, -1, S("Höhen"), 110, 40, 40, 8, 0},
        {DlgControl::ScrollBarVert, IDC_EN_WIDTH1_BAR, QString(), 25, 50, 10, 64, DS_GROUP},
        {DlgControl::ScrollBarVert, IDC_EN_WIDTH2_BAR, QString(), 75, 50, 10, 64, DS_GROUP},
        {DlgControl::ScrollBarVert, IDC_EN_WIDTH3_BAR, QString(), 125, 50, 10, 64, DS_GROUP},
        {DlgControl::Edit, IDC_EN_WIDTH1, QString(), 14, 118, 32, 12, DS_GROUP},
        {DlgControl::Edit, IDC_EN_WIDTH2, QString(), 64, 118, 32, 12, DS_GROUP},
        {DlgControl::Edit, IDC_EN_WIDTH3, QString(), 114, 118, 32, 12, DS_GROUP},
        {DlgControl::ScrollBarHorz, IDC_EN_PAN1_BAR, QString(), 10, 136, 40, 10, DS_GROUP},
        {DlgControl::ScrollBarHorz, IDC_EN_PAN2_BAR, QString(), 60, 136, 40, 10, DS_GROUP},
        {DlgControl::ScrollBarHorz, IDC_EN_PAN3_BAR, QString(), 110, 136, 40, 10, DS_GROUP},
        {DlgControl::GroupBox, -1, S("Separation:"), 160, 40, 96, 36, 0},
        {DlgControl::RadioButton, IDC_EN_QUALITY1, S("Ger."), 166, 50, 40, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_EN_QUALITY2, S("Norm."), 208, 50, 44, 10, 0},
        {DlgControl::RadioButton, IDC_EN_QUALITY3, S("High"), 166, 62, 40, 10, 0},
        {DlgControl::RadioButton, IDC_EN_QUALITY4, S("Hoch"), 208, 62, 44, 10, 0},
        {DlgControl::GroupBox, -1, S("Solo"), 160, 80, 96, 24, 0},
        {DlgControl::RadioButton, IDC_EN_SOLO1, S("Bass"), 164, 90, 30, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_EN_SOLO2, S("Mitte"), 194, 90, 30, 10, 0},
        {DlgControl::RadioButton, IDC_EN_SOLO3, S("Höhen"), 224, 90, 30, 10, 0},
        {DlgControl::CheckBox, IDC_EN_MULTIBAND, S("Multiband- Modus"), 160, 108, 96, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_EN_SOLO_MODE, S("Solo-Modus"), 160, 120, 96, 10, 0},
        {DlgControl::CheckBox, IDC_EN_PAN_MODE, S("Richtungs - Pan-Modus"), 160, 132, 96, 10, 0},
        {DlgControl::GroupBox, -1, S("Filter Graph (dB/ Hz)"), 7, 152, 249, 70, 0},
        {DlgControl::Custom, IDC_EN_GRAPH, QString(), 12, 162, 239, 56, 0},
        {DlgControl::DefPushButton, IDOK, S("OK"), 266, 7, 57, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, S("Abbruch"), 266, 25, 57, 14, 0},
        {DlgControl::ComboDropDown, IDC_EN_PRESETS, QString(), 266, 47, 57, 80, DS_GROUP | DS_SORT},
        {DlgControl::PushButton, IDC_EN_LOAD, S("&Lade"), 266, 63, 57, 14, 0},
        {DlgControl::PushButton, IDC_EN_SAVE, S("&Speich."), 266, 79, 57, 14, 0},
        {DlgControl::PushButton, IDC_EN_DELETE, S("Lösche"), 266, 95, 57, 14, 0},
        {DlgControl::PushButton, IDC_EN_SCOPE, S("Phasenkorrelat."), 266, 117, 57, 14, 0},
        {DlgControl::PushButton, IDC_EN_PREVIEW, S("Vorschau"), 266, 137, 57, 14, 0},
        {DlgControl::PushButton, IDC_EN_TEST, S("&Test (Echtzeit)"), 266, 153, 57, 14, 0},
        {DlgControl::CheckBox, IDC_EN_COPY, S("Erz. Kopie"), 266, 171, 57, 10, 0},
        {DlgControl::PushButton, IDC_EN_SETUP_A, S("Setup A"), 7, 226, 50, 14, 0},
        {DlgControl::PushButton, IDC_EN_SETUP_B, S("Setup B"), 60, 226, 50, 14, 0},
        {DlgControl::PushButton, IDC_EN_SETUP_C, S("Setup C"), 113, 226, 50, 14, 0},
        {DlgControl::PushButton, 57670, S("&Hilfe"), 266, 226, 57, 14, DS_DISABLED},
    };
    return t;
}

CEnhancerDlg::CEnhancerDlg(ProjektInfo* vip, MixMaster* master, CWnd* parent)
    : CDialog(EnhancerDlgTemplate(), parent), m_pVip(vip), m_pMaster(master)
{
    // The snapshot is taken before any handler can run, so it holds the settings from before the
    // dialog. Only this line allows for a null master: the handlers use m_pMaster unchecked, and
    // RunEnhancerDialog opens no dialog without one.
    m_Found = master ? master->mm_Enhancer : DefaultEnhancerPreset();
    for (int id : {IDC_EN_FREQ1, IDC_EN_FREQ2})
        AddNotify(id, EN_CHANGE, [this, id] { FreqTyped(id); });
    for (int id : {IDC_EN_WIDTH1, IDC_EN_WIDTH2, IDC_EN_WIDTH3})
        AddNotify(id, EN_CHANGE, [this, id] { WidthTyped(id); });
    const int qualities[4] = {IDC_EN_QUALITY1, IDC_EN_QUALITY2, IDC_EN_QUALITY3, IDC_EN_QUALITY4};
    // The record counts qualities from 1, the array from 0. The loop value is captured by copy
    // because the handler runs long after the loop has ended.
    for (int q = 0; q < 4; ++q)
        AddCommand(qualities[q], [this, q] {
            m_pMaster->mm_Enhancer.en_Quality = q + 1;
            Changed();
        });
    const int solos[3] = {IDC_EN_SOLO1, IDC_EN_SOLO2, IDC_EN_SOLO3};
    for (int b = 0; b < 3; ++b)
        AddCommand(solos[b], [this, b] {
            m_pMaster->mm_Enhancer.en_MuteChannel = b + 1;
            Changed();
        });
    // The multiband box drives en_TwoChannelFlag and the pan mode box en_EnhancerFlag. The field
    // names differ from the labels, and ShowValues() reads the same pairs, so both places must
    // change together.
    AddCommand(IDC_EN_MULTIBAND, [this] {
        m_pMaster->mm_Enhancer.en_TwoChannelFlag = IsDlgButtonChecked(IDC_EN_MULTIBAND) ? 1 : 0;
        Changed();
    });
    AddCommand(IDC_EN_SOLO_MODE, [this] {
        m_pMaster->mm_Enhancer.en_MuteFlag = IsDlgButtonChecked(IDC_EN_SOLO_MODE) ? 1 : 0;
        Changed();
    });
    AddCommand(IDC_EN_PAN_MODE, [this] {
        m_pMaster->mm_Enhancer.en_EnhancerFlag = IsDlgButtonChecked(IDC_EN_PAN_MODE) ? 1 : 0;
        Changed();
    });
    AddCommand(IDC_EN_LOAD, [this] { LoadPreset(); });
    AddCommand(IDC_EN_SAVE, [this] { SavePreset(); });
    AddCommand(IDC_EN_DELETE, [this] { DeletePreset(); });
    AddCommand(IDC_EN_SCOPE, [this] { OpenScopeDialog(AfxGetMainWnd()); });
    // The settings act on the VIP's master output at once, so the real-time test is the VIP's
    // own playback: started or stopped as the space key would (the enhancer sounds while the
    // master section's enhancer is switched on).
    AddCommand(IDC_EN_TEST, [this] {
        if (m_pVip)
            TogglePlay(m_pVip, 0);
    });
    // The launcher's preview of the enhancer's type, which has no offline effect behind it: a
    // click stops a running playback, as every preview button does, and renders nothing.
    AddCommand(IDC_EN_PREVIEW, [this] {
        if (m_pVip)
            PreviewFunction(m_pVip, EFFECT_STEREO_ENHANCER, m_pVip);
    });
    AddCommand(IDC_EN_SETUP_A, [this] { SwitchSetup(0); });
    AddCommand(IDC_EN_SETUP_B, [this] { SwitchSetup(1); });
    AddCommand(IDC_EN_SETUP_C, [this] { SwitchSetup(2); });
}

// With A current, a first click on Setup B stores the present values in A and also in B; later
// edits then reach B's slot at the next switch. A click on the current set-up stores the values
// and reads the same ones back, so nothing changes.
void CEnhancerDlg::SwitchSetup(int index)
{
    if (index < 0 || index > 2)
        return;
    // A value still being typed belongs to the set-up being left.
    FreqTyped(IDC_EN_FREQ1);
    FreqTyped(IDC_EN_FREQ2);
    for (int id : {IDC_EN_WIDTH1, IDC_EN_WIDTH2, IDC_EN_WIDTH3})
        WidthTyped(id);
    // A reference to the live record: assigning to it below changes the master itself.
    EnhancerSettings& current = m_pMaster->mm_Enhancer;
    s_Setups[s_CurrentSetup] = current;
    s_SetupUsed[s_CurrentSetup] = true;
    s_CurrentSetup = index;
    if (s_SetupUsed[index]) {
        const int32_t knob = current.en_Width;
        current = s_Setups[index];
        current.en_Width = knob;
    } else {
        s_Setups[index] = current;
        s_SetupUsed[index] = true;
    }
    ShowValues();
    Changed();
}

const EnhancerSettings& CEnhancerDlg::Settings() const
{
    return m_pMaster->mm_Enhancer;
}

bool CEnhancerDlg::OnInitDialog()
{
    if (QWidget* area = GetDlgItem(IDC_EN_GRAPH)) {
        // The parent area owns the graph and deletes it with the dialog. It is created before
        // ShowValues() runs, and it takes the size the area has at this moment.
        m_pGraph = new EnhancerGraph(area, &m_pMaster->mm_Enhancer);
        m_pGraph->setGeometry(0, 0, area->width(), area->height());
        m_pGraph->show();
    }
    FillPresets();
    ShowValues();
    CheckDlgButton(IDC_EN_COPY, (EffectCopyOptions & kEnhancerCopyBit) ? 1 : 0);
    return true;
}

void CEnhancerDlg::ShowValues()
{
    const EnhancerSettings& s = m_pMaster->mm_Enhancer;
    // Setting a field's text raises the same change notice as typing. Without the guard a stored
    // width of 87.6, shown as 88, would be written back to the record as 88.
    m_Syncing = true;
    SetBar(GetScrollBar(IDC_EN_FREQ1_BAR), kFreqSteps, EnhancerPositionOfFreq(s.en_Freq1));
    SetBar(GetScrollBar(IDC_EN_FREQ2_BAR), kFreqSteps, EnhancerPositionOfFreq(s.en_Freq2));
    SetDlgItemInt(IDC_EN_FREQ1, s.en_Freq1);
    SetDlgItemInt(IDC_EN_FREQ2, s.en_Freq2);
    const float widths[3] = {s.en_Stereo1, s.en_Stereo2, s.en_Stereo3};
    const float pans[3] = {s.en_Pan1, s.en_Pan2, s.en_Pan3};
    const int widthBars[3] = {IDC_EN_WIDTH1_BAR, IDC_EN_WIDTH2_BAR, IDC_EN_WIDTH3_BAR};
    const int widthEdits[3] = {IDC_EN_WIDTH1, IDC_EN_WIDTH2, IDC_EN_WIDTH3};
    const int panBars[3] = {IDC_EN_PAN1_BAR, IDC_EN_PAN2_BAR, IDC_EN_PAN3_BAR};
    for (int b = 0; b < 3; ++b) {
        // A vertical bar has position 0 at the top, so the width is turned round: 200 sits at the
        // top, 100 in the middle and 0 at the bottom. The pan bars below run in their natural
        // direction.
        SetBar(GetScrollBar(widthBars[b]), 200, 200 - static_cast<int>(std::lround(widths[b])));
        SetDlgItemInt(widthEdits[b], static_cast<int>(std::lround(widths[b])));
        SetBar(GetScrollBar(panBars[b]), 200, static_cast<int>(std::lround(pans[b])));
    }
    const int qualities[4] = {IDC_EN_QUALITY1, IDC_EN_QUALITY2, IDC_EN_QUALITY3, IDC_EN_QUALITY4};
    // The clamp only picks a button for a value out of range, such as the first for 0 or the last
    // for 9. The record keeps its own value.
    CheckRadioButton(IDC_EN_QUALITY1, IDC_EN_QUALITY4, qualities[std::clamp(s.en_Quality, 1, 4) - 1]);
    const int solos[3] = {IDC_EN_SOLO1, IDC_EN_SOLO2, IDC_EN_SOLO3};
    CheckRadioButton(IDC_EN_SOLO1, IDC_EN_SOLO3, solos[std::clamp(s.en_MuteChannel, 1, 3) - 1]);
    CheckDlgButton(IDC_EN_MULTIBAND, s.en_TwoChannelFlag == 1);
    CheckDlgButton(IDC_EN_SOLO_MODE, s.en_MuteFlag == 1);
    CheckDlgButton(IDC_EN_PAN_MODE, s.en_EnhancerFlag == 1);
    m_Syncing = false;
    if (m_pGraph)
        m_pGraph->update();
}

// Call this after the record has been written, so that the redesign it asks for and the repaint
// both find the new values.
void CEnhancerDlg::Changed()
{
    // The master chain takes the settings anew (and designs again) at its next block.
    MasterMarks.EnhancerReady = 0;
    if (m_pGraph)
        m_pGraph->update();
}

// Runs on each change of the text, and again from SwitchSetup() and OnOK() to take what stands in
// the field. Text that gives no number leaves the record as it was.
void CEnhancerDlg::FreqTyped(int id)
{
    if (m_Syncing)
        return;
    bool ok = false;
    const int v = GetDlgItemInt(id, &ok);
    if (!ok)
        return;
    // Typing 1000 passes through 1 and 10, both stored as 20, then 100 and 1000. The field itself
    // is not rewritten, as that would disturb the typing.
    const int32_t hz = std::clamp(v, 20, 22050);
    EnhancerSettings& s = m_pMaster->mm_Enhancer;
    (id == IDC_EN_FREQ1 ? s.en_Freq1 : s.en_Freq2) = hz;
    SetBar(GetScrollBar(id == IDC_EN_FREQ1 ? IDC_EN_FREQ1_BAR : IDC_EN_FREQ2_BAR), kFreqSteps,
           EnhancerPositionOfFreq(hz));
    Changed();
}

void CEnhancerDlg::WidthTyped(int id)
{
    if (m_Syncing)
        return;
    bool ok = false;
    const int v = GetDlgItemInt(id, &ok);
    if (!ok)
        return;
    const int w = std::clamp(v, 0, 200);
    EnhancerSettings& s = m_pMaster->mm_Enhancer;
    // Any id other than the first two counts as the treble field, so callers may pass only the
    // three width fields.
    const int b = id == IDC_EN_WIDTH1 ? 0 : id == IDC_EN_WIDTH2 ? 1 : 2;
    float* widths[3] = {&s.en_Stereo1, &s.en_Stereo2, &s.en_Stereo3};
    *widths[b] = static_cast<float>(w);
    const int bars[3] = {IDC_EN_WIDTH1_BAR, IDC_EN_WIDTH2_BAR, IDC_EN_WIDTH3_BAR};
    SetBar(GetScrollBar(bars[b]), 200, 200 - w);
    Changed();
}

// The bar is recognised by its pointer and its position read from the widget, so the code and
// position arguments are not needed.
void CEnhancerDlg::OnVScroll(int, int, QAbstractSlider* bar)
{
    EnhancerSettings& s = m_pMaster->mm_Enhancer;
    const int bars[3] = {IDC_EN_WIDTH1_BAR, IDC_EN_WIDTH2_BAR, IDC_EN_WIDTH3_BAR};
    const int edits[3] = {IDC_EN_WIDTH1, IDC_EN_WIDTH2, IDC_EN_WIDTH3};
    float* widths[3] = {&s.en_Stereo1, &s.en_Stereo2, &s.en_Stereo3};
    for (int b = 0; b < 3; ++b) {
        if (bar != GetScrollBar(bars[b]))
            continue;
        // Reverses the mapping of ShowValues(): position 60 from the top is width 140.
        const int w = 200 - bar->sliderPosition();
        *widths[b] = static_cast<float>(w);
        m_Syncing = true;
        SetDlgItemInt(edits[b], w);
        m_Syncing = false;
        Changed();
    }
}

void CEnhancerDlg::OnHScroll(int, int, QAbstractSlider* bar)
{
    EnhancerSettings& s = m_pMaster->mm_Enhancer;
    if (bar == GetScrollBar(IDC_EN_FREQ1_BAR) || bar == GetScrollBar(IDC_EN_FREQ2_BAR)) {
        const bool first = bar == GetScrollBar(IDC_EN_FREQ1_BAR);
        // A slider yields only 275 to 18000 Hz, so moving it replaces a typed value outside that
        // range.
        const int32_t hz = EnhancerFreqOfPosition(bar->sliderPosition());
        (first ? s.en_Freq1 : s.en_Freq2) = hz;
        m_Syncing = true;
        SetDlgItemInt(first ? IDC_EN_FREQ1 : IDC_EN_FREQ2, hz);
        m_Syncing = false;
        Changed();
        return;
    }
    // The pan bars have no number field beside them, so no guard is needed here.
    const int bars[3] = {IDC_EN_PAN1_BAR, IDC_EN_PAN2_BAR, IDC_EN_PAN3_BAR};
    float* pans[3] = {&s.en_Pan1, &s.en_Pan2, &s.en_Pan3};
    for (int b = 0; b < 3; ++b)
        if (bar == GetScrollBar(bars[b])) {
            *pans[b] = static_cast<float>(bar->sliderPosition());
            Changed();
        }
}

// An empty result means that no name is entered, and load, save and delete then do nothing. The
// name is appended directly, so the folder must end in a separator: "presets/" and " Wide " give
// "presets/Wide.ste".
std::string CEnhancerDlg::PresetPath() const
{
    QComboBox* list = GetComboBox(IDC_EN_PRESETS);
    const std::string name = list ? list->currentText().trimmed().toStdString() : std::string();
    if (name.empty())
        return {};
    const std::string folder = PresetFolder().empty() ? EffectPresetFolder() : PresetFolder();
    return folder + name + ".ste";
}

void CEnhancerDlg::FillPresets()
{
    QComboBox* list = GetComboBox(IDC_EN_PRESETS);
    if (!list)
        return;
    // Clearing and refilling the list also changes the text in its edit field, so the entered name
    // is kept here and put back at the end.
    const QString current = list->currentText();
    const QSignalBlocker quiet(list);
    list->clear();
    const std::string folder = PresetFolder().empty() ? EffectPresetFolder() : PresetFolder();
    for (const std::string& name : ListEnhancerPresets(folder))
        list->addItem(QString::fromStdString(name));
    list->setEditText(current);
}

void CEnhancerDlg::LoadPreset()
{
    const std::string path = PresetPath();
    if (path.empty())
        return;
    // The file is read into a local record, so a failed read leaves the master's settings
    // untouched.
    EnhancerSettings read{};
    if (!ReadEnhancerPreset(path.c_str(), m_pMaster->mm_Enhancer, &read)) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return;
    }
    // The mixer's knob keeps the middle width it shows.
    read.en_Width = m_pMaster->mm_Enhancer.en_Width;
    m_pMaster->mm_Enhancer = read;
    ShowValues();
    Changed();
}

void CEnhancerDlg::SavePreset()
{
    const std::string path = PresetPath();
    if (path.empty())
        return;
    if (!WriteEnhancerPreset(path.c_str(), m_pMaster->mm_Enhancer))
        ShowFileMessage(IdsFileOpenFailed, path.c_str());
    // The list is read from the folder again even after a failed write, so it shows what is there
    // and not what was asked for.
    FillPresets();
}

void CEnhancerDlg::DeletePreset()
{
    const std::string path = PresetPath();
    if (path.empty() || !MMExists(path.c_str()))
        return;
    // Any answer other than 1 leaves the file in place.
    if (AskUserId(IdsDeletePresetQuestion, 61362, 61368) != 1)
        return;
    std::remove(path.c_str());
    // The name has to go before the refill, because FillPresets() saves the current text and would
    // put the deleted name back.
    if (QComboBox* list = GetComboBox(IDC_EN_PRESETS))
        list->setEditText(QString());
    FillPresets();
}

// The record already holds the edits, so OK has only to take the fields once more and store the
// copy option, which Cancel leaves unchanged.
void CEnhancerDlg::OnOK()
{
    FreqTyped(IDC_EN_FREQ1);
    FreqTyped(IDC_EN_FREQ2);
    for (int id : {IDC_EN_WIDTH1, IDC_EN_WIDTH2, IDC_EN_WIDTH3})
        WidthTyped(id);
    SetEffectCopyBit(kEnhancerCopyBit, IsDlgButtonChecked(IDC_EN_COPY) != 0);
    EndDialog(IDOK);
}

void CEnhancerDlg::OnCancel()
{
    // Undoes the whole record at once, including loaded presets and recalled set-ups. Preset files
    // saved or deleted meanwhile stay as they are.
    m_pMaster->mm_Enhancer = m_Found;
    Changed();
    EndDialog(IDCANCEL);
}

// A result of 0 means that the record is as it was before the call, either never touched or
// restored by Cancel, so the caller has nothing to refresh.
int RunEnhancerDialog(ProjektInfo* vip, MixMaster* master)
{
    if (!vip || !master)
        return 0;
    CEnhancerDlg dlg(vip, master);
    return dlg.DoModal() == IDOK ? 1 : 0;
}
