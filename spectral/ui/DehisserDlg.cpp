/*
 * Runs the dehisser's modal dialog: a graph of the analysed range and the controls around it. The
 * handlers edit WorkingSpectralParams in place, recompute the display curves where the setting
 * affects them, and ask for a drawing when a drawn setting differs from the copy saved at the last
 * paint. RunDehisserDialog opens the settings with BeginDehisserSettings, and both OK and Cancel
 * close them with EndDehisserSettings. Of the state at file level, the remembered preview and the
 * note choice start afresh at each opening, while the zoom step carries over. Previews and tests
 * share one engine, so the code sets its mode before starting either.
 */
#include "spectral/ui/DehisserDlg.h"
#include "effects/ui/EffectDialogHelp.h"
#include "effects/ui/EffectPresetFiles.h"
#include "effects/DynamicsPreset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <QAbstractSlider>
#include <QFileInfo>
#include <QPainter>

#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayParams.h"
#include "engine/play/Units.h"
#include "engine/ui/GraphFrame.h"
#include "platform/UiBridge.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/noise/DehisserPreset.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/GraphAxis.h"
#include "spectral/RealTimeTest.h"
#include "spectral/SpectralParams.h"
#include "spectral/ui/SpectralAxisChoice.h"
#include "store/FilePrim.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

namespace {

constexpr uint32_t kDehisserCopyBit = 0x40000;
// The level factor the dehisser's graph sets: the loudest bin sits a little below the top.
constexpr double kLevelFactor = 1.1;
constexpr int kFreqDivisions = 6;
// Six divisions give seven labelled heights, as the drawing loop includes both the top and the
// bottom.
constexpr int kLevelDivisions = 6;
constexpr int IdsWrongFileFormat = 61270;  // "Falsches Datei-Format!"
// The test buffers the engine's overlap needs at the largest resolution.
constexpr int32_t kTestBufferFrames = 8192;

const QColor kSpectrumColour(255, 255, 0);
const QColor kResidualColour(0, 255, 255);
const QColor kThresholdColour(0, 0, 255);
const QColor kGridColour(0, 128, 0);

// What the last preview was rendered with; a preview with the same values is played again.
// It belongs to one opening of the dialog: another opening may show another range, and
// another effect's preview may have replaced the project since.
struct PreviewSettings {
    float absorption = -1.0f;
    float mix = -1.0f;
    int32_t resolution = 0;
    // Used for comparison alone and never dereferenced, so it may outlive the project it points
    // to. Null matches no existing preview, which makes the next click render.
    const ProjektInfo* preview = nullptr;
};
PreviewSettings gLastPreview;

// The frequency zoom step of the hidden zoom buttons, and whether the user chose note labels
// (kept while the linear axis forces kHz).
ZoomStepState gZoom;
bool gNotesWanted = false;

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// The graph item is an empty area into which OnInitDialog puts a DehissGraph. Hidden controls
// still have their handlers and are still kept in step by SyncControls.
DialogTemplate DehisserTemplate()
{
    DialogTemplate t;
    t.id = IDD_DEHISSER;
    t.caption = U("Dehisser ");
    t.cx = 424;
    t.cy = 222;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Custom, IDC_DH_GRAPH, QString(), 6, 6, 254, 150, 0},
        {DlgControl::GroupBox, -1, U("Korrektur"), 266, 4, 44, 104, 0},
        {DlgControl::Label, -1, U("1-100"), 274, 14, 30, 8, 0},
        {DlgControl::SliderVert, IDC_DH_ABSORPTION, QString(), 280, 24, 16, 62, 0},
        {DlgControl::Edit, IDC_DH_ABSORPTION_EDIT, QString(), 272, 90, 30, 12, 0},
        {DlgControl::GroupBox, -1, U("Dämpfung"), 314, 4, 44, 104, 0},
        {DlgControl::Label, -1, U("-dB"), 326, 14, 24, 8, 0},
        {DlgControl::SliderVert, IDC_DH_MIX, QString(), 328, 24, 16, 62, 0},
        {DlgControl::Edit, IDC_DH_MIX_EDIT, QString(), 320, 90, 30, 12, 0},
        {DlgControl::GroupBox, -1, U("Int. Auflösung"), 362, 4, 56, 50, 0},
        {DlgControl::RadioButton, IDC_DH_RES_LOW, U("Niedrig"), 368, 16, 46, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_DH_RES_NORMAL, U("Normal"), 368, 27, 46, 10, 0},
        {DlgControl::RadioButton, IDC_DH_RES_HIGH, U("Hoch"), 368, 38, 46, 10, 0},
        {DlgControl::GroupBox, -1, U("Überlappung"), 362, 58, 56, 40, 0},
        {DlgControl::RadioButton, IDC_DH_OVERLAP_NORMAL, U("Normal"), 368, 70, 46, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_DH_OVERLAP_SMOOTH, U("Geglättet"), 368, 81, 46, 10, 0},
        {DlgControl::CheckBox, IDC_DH_BYPASS, U("Bypass"), 266, 112, 80, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_DH_INVERSE, U("Inverses Dehissen"), 266, 124, 90, 10, 0},
        {DlgControl::CheckBox, IDC_DH_COPY, U("Erz. Kopie"), 266, 136, 80, 10, 0},
        {DlgControl::GroupBox, -1, U("Drawmode"), 6, 160, 60, 36, 0},
        {DlgControl::RadioButton, IDC_DH_DRAW_LINES, U("Linien"), 12, 170, 50, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_DH_DRAW_BARS, U("Balken"), 12, 181, 50, 10, 0},
        {DlgControl::GroupBox, -1, U("Freq lin/ log"), 70, 160, 60, 36, 0},
        {DlgControl::RadioButton, IDC_DH_FREQ_LIN, U("lin"), 76, 170, 50, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_DH_FREQ_LOG, U("log"), 76, 181, 50, 10, 0},
        {DlgControl::GroupBox, -1, U("dB lin/ log"), 134, 160, 60, 36, 0},
        {DlgControl::RadioButton, IDC_DH_DB_LIN, U("lin"), 140, 170, 50, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_DH_DB_LOG, U("log"), 140, 181, 50, 10, 0},
        {DlgControl::PushButton, IDC_DH_PREVIEW, U("Vorschau"), 200, 162, 56, 14, DS_GROUP},
        {DlgControl::PushButton, IDC_DH_PLAY_ORIG, U("Play Orig."), 200, 180, 56, 14, 0},
        {DlgControl::PushButton, IDC_DH_TEST_LEFT, U("Links"), 266, 150, 36, 12, 0},
        {DlgControl::PushButton, IDC_DH_TEST_RIGHT, U("Rechts"), 304, 150, 36, 12, 0},
        {DlgControl::PushButton, IDC_DH_TEST_MONO, U("Test Mono"), 266, 164, 36, 12, 0},
        {DlgControl::PushButton, IDC_DH_TEST_STEREO, U("Test Stereo"), 304, 164, 36, 12, 0},
        {DlgControl::PushButton, IDC_DH_LOAD, U("&Lade Setup..."), 266, 180, 74, 12, 0},
        {DlgControl::PushButton, IDC_DH_SAVE, U("&Speich. Setup..."), 266, 194, 74, 12, 0},
        {DlgControl::DefPushButton, IDOK, U("OK"), 362, 150, 56, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Cancel"), 362, 168, 56, 14, 0},
        {DlgControl::PushButton, 57670, U("Hilfe"), 362, 186, 56, 14, 0},
        {DlgControl::Label, -1, U("kHz"), 120, 200, 30, 8, 0},
        // The template carries these but never shows them.
        {DlgControl::PushButton, IDC_DH_SETTINGS, U(" Settings..."), 200, 196, 56, 12, DS_HIDDEN},
        {DlgControl::ScrollBarVert, IDC_DH_ZOOMY, QString(), 0, 6, 6, 150, DS_HIDDEN},
        {DlgControl::ScrollBarVert, IDC_DH_ZOOMY_FILTER, QString(), 260, 6, 6, 150, DS_HIDDEN},
        {DlgControl::ScrollBarHorz, IDC_DH_SCROLLX, QString(), 6, 156, 254, 4, DS_HIDDEN},
        {DlgControl::RadioButton, IDC_DH_KHZ, U("kHz"), 200, 150, 28, 10, DS_HIDDEN | DS_GROUP},
        {DlgControl::RadioButton, IDC_DH_NOTES, U("Noten"), 228, 150, 32, 10, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DH_ZOOM_IN, U("In"), 6, 208, 24, 10, DS_HIDDEN | DS_GROUP},
        {DlgControl::PushButton, IDC_DH_ZOOM_OUT, U("Out"), 32, 208, 24, 10, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DH_ZOOM_ALL, U("All"), 58, 208, 24, 10, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DH_ZOOM_MAX, U("Max"), 84, 208, 24, 10, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DH_ANALYSE, U("Analyse"), 110, 208, 40, 10, DS_HIDDEN | DS_DISABLED},
        {DlgControl::PushButton, IDC_DH_RESET, U("Reset"), 152, 208, 40, 10, DS_HIDDEN | DS_DISABLED},
        {DlgControl::CheckBox, IDC_DH_BYPASS_FILTER, U("Byp. Filter"), 266, 100, 80, 10, DS_HIDDEN},
        {DlgControl::SliderVert, IDC_DH_GAIN, QString(), 348, 110, 12, 36, DS_HIDDEN},
        {DlgControl::Edit, IDC_DH_GAIN_EDIT, QString(), 320, 110, 26, 12, DS_HIDDEN},
        {DlgControl::RadioButton, IDC_DH_RANGE_FULL, U("Full"), 200, 140, 30, 10, DS_HIDDEN | DS_GROUP},
        {DlgControl::RadioButton, IDC_DH_RANGE_BASS, U("Bass"), 230, 140, 30, 10, DS_HIDDEN},
        {DlgControl::RadioButton, IDC_DH_RANGE_NO_BASS, U("Without Bass"), 200, 128, 60, 10, DS_HIDDEN},
    };
    return t;
}

// Returns a reference, so an assignment through P() changes the working parameters at once; there
// is no separate copy in the dialog to commit.
SpectralFilterParams& P()
{
    return WorkingSpectralParams.p;
}

// The preset file through the program's file dialog on the effect preset folder.
bool AskPresetPath(std::string* path, FileDialogKind kind)
{
    return AskEffectPresetPath(path, kind, "*.deh", IdsDehisserPresetFilter);
}

} // namespace

// Draws the bins whose x lies between fromX and toX, as joined segments or as bars from the bottom
// edge. The array is indexed by bin and must reach up to the last visible bin, at most half the
// resolution minus one.
void PlotThresholdLine(QPainter& p, const FreqAxis& axis, const LevelScale& levels, const float* values,
                       const QColor& colour, bool bars, int32_t fromX, int32_t toX)
{
    const GraphRect& r = axis.rect;
    const SpectralParams& w = WorkingSpectralParams;
    const int32_t n = w.s.DisplayedResolution > 0 ? w.s.DisplayedResolution : w.p.Resolution;
    const int32_t half = n / 2;
    const int32_t first = std::max<int32_t>(static_cast<int32_t>(axis.F0), 0);
    // Goes three bins past the right edge so that the line reaches it, but never past the last
    // bin. With n = 2048 and F1 = 200.7 the loop ends at bin 203; with F1 = 1022.4 it ends at
    // 1023.
    const int32_t last = std::min<int32_t>(static_cast<int32_t>(axis.F1) + 3, half - 1);
    // Bins outside the view are pulled on to the nearer edge, so the first and last segments end
    // at the border and not beyond it.
    auto xOf = [&](int32_t b) {
        const double x = axis.XOfBin(b);
        return std::clamp(x, static_cast<double>(r.left), static_cast<double>(r.right));
    };
    p.setPen(colour);
    QPointF prev;
    for (int32_t b = first; b <= last; ++b) {
        const QPointF pt(xOf(b), levels.YOfValue(values[b]));
        // A segment belongs to the strip when it ends in it and starts not far left of it.
        const bool inStrip = pt.x() >= fromX && pt.x() <= toX;
        // A segment needs a point before it, which prev holds from the second bin on. The loop
        // therefore updates prev for bins outside the strip too, so that a segment entering the
        // strip has its true start.
        if (bars && inStrip)
            p.drawLine(QPointF(pt.x(), r.bottom), pt);
        else if (!bars && b > first && inStrip && prev.x() >= fromX - 25 && prev.x() <= toX + 5)
            p.drawLine(prev, pt);
        prev = pt;
    }
}

// A missing or senseless rate falls back to 44100, as the frequency labels are computed from it.
DehissGraph::DehissGraph(QWidget* parent, int32_t sampleRate) : QWidget(parent), m_rate(sampleRate > 0 ? sampleRate : 44100)
{
}

// Leaves 40 pixels at the left for the level labels and 20 at the top for the frequency labels: a
// 300 x 200 widget gives 40..292 by 20..196. The area is at least one pixel wide and high even in
// a tiny widget. ZoomStep calls this as well, so its axis matches the one painted.
GraphRect DehissGraph::PlotRect(int width, int height)
{
    GraphRect r;
    r.left = 40;
    r.top = 20;
    r.right = std::max(r.left + 1, width - 8);
    r.bottom = std::max(r.top + 1, height - 4);
    return r;
}

FreqAxis DehissGraph::Axis() const
{
    // Const covers the widget only: this function writes to the global parameters. While Range is
    // 1 to 3, Zoomx and Scrollx set elsewhere are replaced here at the next drawing.
    SpectralFilterParams& p = WorkingSpectralParams.p;
    // The Range setting fixes the frequency view before every drawing.
    if (p.Range >= 1 && p.Range <= 3) {
        const RangeView v = RangeToView(p.Range);
        p.Zoomx = static_cast<int16_t>(v.zoomx);
        p.Scrollx = v.scrollx;
    }
    FreqAxisSettings s;
    // Until a displayed resolution exists, the chosen one stands in for it. Draw and
    // PlotThresholdLine choose n by the same rule, and they must agree or bins would land at the
    // wrong x.
    s.n = WorkingSpectralParams.s.DisplayedResolution > 0 ? WorkingSpectralParams.s.DisplayedResolution : p.Resolution;
    s.freqLinVsLog = p.Freq_lin_vs_log;
    s.zoomx = p.Zoomx;
    s.scrollx = p.Scrollx;
    return ComputeGraphScale(s, PlotRect(width(), height()));
}

// Builds the vertical scale from the levels of the last analysis and the zoom setting; Draw uses
// it for the labels and the curves alike, so both fit together.
LevelScale DehissGraph::Levels() const
{
    const SpectralParams& w = WorkingSpectralParams;
    LevelScale l;
    l.dbLinVsLog = w.p.dB_lin_vs_log;
    l.zoomy = w.p.Zoomy;
    // A floor of 1 keeps the lower end usable on a logarithmic scale, and the upper end is at
    // least twice the lower, so the span is never empty. Levels 10 and 1000 give about 10 to 1100;
    // with both at zero the scale runs from 1 to 2.
    l.minLevel = std::max(1.0, static_cast<double>(w.s.MinLevel));
    l.maxLevel = std::max(l.minLevel * 2.0, static_cast<double>(w.s.MaxLevel) * kLevelFactor);
    l.rect = PlotRect(width(), height());
    return l;
}

void DehissGraph::paintEvent(QPaintEvent*)
{
    // The copy is taken after the drawing because Axis may still change the zoom and scroll on the
    // way; the saved values are then the ones really shown.
    Draw();
    // The handlers compare against what this drawing showed.
    SaveSpectralSettingsCopy();
}

// Paints the background, the frequency and level labels and then the curves. Qt allows a painter
// on a widget only during its paint event, so other code must go through Redraw.
void DehissGraph::Draw()
{
    QPainter p(this);
    const FreqAxis axis = Axis();
    const LevelScale levels = Levels();
    const GraphRect& r = axis.rect;
    DrawGraphBackground(p, r, width(), height());
    const SpectralParams& w = WorkingSpectralParams;
    const int32_t n = w.s.DisplayedResolution > 0 ? w.s.DisplayedResolution : w.p.Resolution;
    const bool grid = w.p.Gitter == 2;
    const QFontMetrics fm = p.fontMetrics();
    if (w.p.Notes_vs_kHz != 2) {
        DrawFrequencyGrid(p, axis, m_rate, n, kFreqDivisions, grid);
    } else {
        // Note names over the lines of their notes, 16 pixels above the area.
        for (const NoteTick& t : NoteAxisTicks(axis, m_rate, n)) {
            if (grid) {
                p.setPen(kGridColour);
                p.drawLine(QPointF(t.nt_X, r.top), QPointF(t.nt_X, r.bottom));
            }
            const QString name = QString::fromStdString(NoteLabelFromSemitone(t.nt_Semitone));
            p.setPen(Qt::black);
            // Shifted left by half its width, so the name is centred over its line.
            p.drawText(QPointF(t.nt_X - fm.horizontalAdvance(name) / 2.0, r.top - 16 + fm.ascent() / 2.0), name);
        }
    }
    // Level labels: 20 log10(v) - 120 dB of the value at each division's height.
    for (int i = 0; i <= kLevelDivisions; ++i) {
        const double y = r.top + i * static_cast<double>(r.Height()) / kLevelDivisions;
        double v = levels.ValueAtY(y);
        // On the logarithmic scale the lowest label is held just above 1, which is just above -120
        // dB.
        if (levels.dbLinVsLog == 2)
            v = std::max(v, 1.0001);
        // A value of 1000000 gives 120 - 120 = 0 dB, and 1000 gives -60 dB. Zero and negative
        // values have no logarithm and are labelled -120.
        const double db = v > 0.0 ? 20.0 * std::log10(v) - 120.0 : -120.0;
        if (grid) {
            p.setPen(kGridColour);
            p.drawLine(QPointF(r.left, y), QPointF(r.right, y));
        }
        // Near the top a whole decibel is too coarse, so -3.52 is shown as "-3.5". Further down
        // the cast cuts towards zero: -47.8 becomes "-47".
        const QString t = db > -10.0 ? QString::asprintf("%#.1f", db) : QString::asprintf("%d", static_cast<int>(db));
        p.setPen(Qt::black);
        p.drawText(QPointF(r.left - 4 - fm.horizontalAdvance(t), y + fm.ascent() / 2.0 - 1), t);
    }
    // A later zoom step keeps this bin at the left edge.
    if (gZoom.zs_Step != 0.0f)
        m_leftBin = axis.F0;
    // Curves are indexed by bin, so they fit the axis only if they were computed at the resolution
    // n. Otherwise the graph shows the axes and labels alone.
    if (!w.s.CurvesValid || w.s.ResolutionInUse != n)
        return;
    // One pixel more each way, so that points lying exactly on the right or bottom edge are still
    // painted.
    p.setClipRect(r.left, r.top, r.Width() + 1, r.Height() + 1);
    const bool bars = w.p.Drawmode == 2;
    const DehissCurvesShown shown = DehissCurvesFor(w.p.Number_Figures, w.p.Edit_Mode);
    // The curves overlap, and the later ones are painted over the earlier: spectrum first,
    // residual next, threshold on top.
    if (shown.spectrum)
        PlotThresholdLine(p, axis, levels, w.s.Curves[kCurveStatic].SpectrumCurve, kSpectrumColour, bars, r.left, r.right);
    if (shown.residual)
        PlotThresholdLine(p, axis, levels, w.s.Curves[kCurveStatic].TargetCurve, kResidualColour, bars, r.left, r.right);
    // The threshold is kept in the filter curve of the start set, not in the static set the other
    // two come from. It is passed as a line even in bar mode, where bars would cover what lies
    // behind it.
    if (shown.threshold)
        PlotThresholdLine(p, axis, levels, w.s.Curves[kCurveStart].FilterCurve, kThresholdColour, false, r.left, r.right);
}

// Keeps two projects apart: the preview is rendered for the first, while analysis, original
// playback and real-time tests use the second. They differ when the dialog is opened for an object
// with a project of its own.
CDehisserDialog::CDehisserDialog(ProjektInfo* project, ProjektInfo* analysed, CWnd* parent)
    : CDialog(DehisserTemplate(), parent), m_project(project), m_analysed(analysed)
{
    AddNotify(IDC_DH_ABSORPTION_EDIT, EN_CHANGE, [this] { AbsorptionTyped(); });
    AddNotify(IDC_DH_MIX_EDIT, EN_CHANGE, [this] { MixTyped(); });
    AddNotify(IDC_DH_GAIN_EDIT, EN_CHANGE, [this] { GainTyped(); });
    AddCommand(IDC_DH_BYPASS, [this] { P().BypDehiss = IsDlgButtonChecked(IDC_DH_BYPASS) ? 1 : 0; });
    AddCommand(IDC_DH_BYPASS_FILTER, [this] { P().BypFilter = IsDlgButtonChecked(IDC_DH_BYPASS_FILTER) ? 1 : 0; });
    AddCommand(IDC_DH_INVERSE, [this] { SetDehissInverse(IsDlgButtonChecked(IDC_DH_INVERSE) ? 1 : 0); });
    // SyncControls recognises 7 as smoothed and shows any other value as normal, so the numbers
    // here and there must be changed together.
    AddCommand(IDC_DH_OVERLAP_NORMAL, [] { P().Filter_Precision_Realtime = 3; });
    AddCommand(IDC_DH_OVERLAP_SMOOTH, [] { P().Filter_Precision_Realtime = 7; });
    AddCommand(IDC_DH_RES_LOW, [this] { SetResolution(1024); });
    AddCommand(IDC_DH_RES_NORMAL, [this] { SetResolution(2048); });
    AddCommand(IDC_DH_RES_HIGH, [this] { SetResolution(4096); });
    AddCommand(IDC_DH_DRAW_LINES, [this] { P().Drawmode = 1; RedrawIfChanged(); });
    AddCommand(IDC_DH_DRAW_BARS, [this] { P().Drawmode = 2; RedrawIfChanged(); });
    AddCommand(IDC_DH_FREQ_LIN, [this] { ChooseFreqAxis(1); });
    AddCommand(IDC_DH_FREQ_LOG, [this] { ChooseFreqAxis(2); });
    AddCommand(IDC_DH_DB_LIN, [this] { P().dB_lin_vs_log = 1; RedrawIfChanged(); });
    AddCommand(IDC_DH_DB_LOG, [this] { P().dB_lin_vs_log = 2; RedrawIfChanged(); });
    AddCommand(IDC_DH_KHZ, [this] { ChooseLabels(1); });
    AddCommand(IDC_DH_NOTES, [this] { ChooseLabels(2); });
    AddCommand(IDC_DH_RANGE_FULL, [this] { P().Range = 1; RedrawIfChanged(); });
    AddCommand(IDC_DH_RANGE_BASS, [this] { P().Range = 2; RedrawIfChanged(); });
    AddCommand(IDC_DH_RANGE_NO_BASS, [this] { P().Range = 3; RedrawIfChanged(); });
    // The id is captured by value; a reference to the loop variable would be dead by the time a
    // button is clicked.
    for (int id : {IDC_DH_ZOOM_IN, IDC_DH_ZOOM_OUT, IDC_DH_ZOOM_ALL, IDC_DH_ZOOM_MAX})
        AddCommand(id, [this, id] { ZoomStep(id); });
    AddCommand(IDC_DH_PREVIEW, [this] { Preview(); });
    AddCommand(IDC_DH_PLAY_ORIG, [this] { PlayOriginal(); });
    for (int id : {IDC_DH_TEST_LEFT, IDC_DH_TEST_RIGHT, IDC_DH_TEST_MONO, IDC_DH_TEST_STEREO})
        AddCommand(id, [this, id] { RealTimeTest(id); });
    AddCommand(IDC_DH_RESET, [this] { ResetFilter(); });
    AddCommand(IDC_DH_LOAD, [this] { LoadPreset(); });
    AddCommand(IDC_DH_SAVE, [this] { SavePreset(); });
    AddEmptyCommand(IDC_DH_SETTINGS);
}

bool CDehisserDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QWidget* area = GetDlgItem(IDC_DH_GRAPH)) {
        // The graph is a child of the placeholder area, so Qt deletes it together with that area
        // and the dialog must not do so.
        m_graph = new DehissGraph(area, m_analysed ? m_analysed->pi_SampleRate : 44100);
        m_graph->setGeometry(area->rect());
        m_graph->show();
    }
    // Ranges come before SyncControls, because a Qt slider holds its position within the range it
    // has at that moment.
    if (QAbstractSlider* s = Slider(this, IDC_DH_ABSORPTION))
        s->setRange(0, 100);
    if (QAbstractSlider* s = Slider(this, IDC_DH_MIX))
        s->setRange(0, 30);
    if (QAbstractSlider* s = Slider(this, IDC_DH_GAIN))
        s->setRange(0, 40);
    if (QAbstractSlider* s = Slider(this, IDC_DH_ZOOMY))
        s->setRange(0, 1000);
    if (QAbstractSlider* s = Slider(this, IDC_DH_ZOOMY_FILTER))
        s->setRange(0, 1000);
    if (QAbstractSlider* s = Slider(this, IDC_DH_SCROLLX))
        s->setRange(0, 10000);
    CheckDlgButton(IDC_DH_COPY, (EffectCopyOptions & kDehisserCopyBit) ? 1 : 0);
    // Every opening forgets the note labels' choice and the preview of the last one.
    gNotesWanted = false;
    gLastPreview = PreviewSettings{};
    // The display curves are derived from the analysis, so it runs first. The closing Redraw is
    // unconditional, since the saved copy may stem from a drawing in an earlier opening.
    AnalyseDehisserRange(m_analysed);
    UpdateDehissDisplayCurves();
    SyncControls();
    Redraw();
    return true;
}

// Brings the controls into line with the working parameters, after opening and after loading a
// preset. It also corrects the label setting, so it is not purely a display step.
void CDehisserDialog::SyncControls()
{
    SpectralFilterParams& p = WorkingSpectralParams.p;
    // Setting the edits triggers their change handlers, which would write the shown numbers back;
    // they return at once while this is set.
    m_syncing = true;
    // Note names only label the logarithmic axis.
    if (p.Freq_lin_vs_log != 2)
        p.Notes_vs_kHz = 1;
    // Where a setting holds none of the values on offer, the radio buttons fall back to one of
    // them without changing the setting. A resolution of 8192, for example, is shown as normal.
    CheckRadioButton(IDC_DH_DRAW_LINES, IDC_DH_DRAW_BARS, p.Drawmode == 2 ? IDC_DH_DRAW_BARS : IDC_DH_DRAW_LINES);
    CheckRadioButton(IDC_DH_FREQ_LIN, IDC_DH_FREQ_LOG, p.Freq_lin_vs_log == 2 ? IDC_DH_FREQ_LOG : IDC_DH_FREQ_LIN);
    CheckRadioButton(IDC_DH_DB_LOG, IDC_DH_DB_LIN, p.dB_lin_vs_log == 1 ? IDC_DH_DB_LIN : IDC_DH_DB_LOG);
    CheckRadioButton(IDC_DH_OVERLAP_NORMAL, IDC_DH_OVERLAP_SMOOTH,
                     p.Filter_Precision_Realtime == 7 ? IDC_DH_OVERLAP_SMOOTH : IDC_DH_OVERLAP_NORMAL);
    CheckRadioButton(IDC_DH_RES_LOW, IDC_DH_RES_HIGH,
                     p.Resolution == 1024 ? IDC_DH_RES_LOW : p.Resolution == 4096 ? IDC_DH_RES_HIGH : IDC_DH_RES_NORMAL);
    CheckRadioButton(IDC_DH_RANGE_FULL, IDC_DH_RANGE_NO_BASS,
                     p.Range == 2 ? IDC_DH_RANGE_BASS : p.Range == 3 ? IDC_DH_RANGE_NO_BASS : IDC_DH_RANGE_FULL);
    CheckRadioButton(IDC_DH_KHZ, IDC_DH_NOTES, p.Notes_vs_kHz == 2 ? IDC_DH_NOTES : IDC_DH_KHZ);
    EnableDlgItem(IDC_DH_NOTES, p.Freq_lin_vs_log == 2);
    CheckDlgButton(IDC_DH_BYPASS, p.BypDehiss ? 1 : 0);
    CheckDlgButton(IDC_DH_BYPASS_FILTER, p.BypFilter ? 1 : 0);
    CheckDlgButton(IDC_DH_INVERSE, p.Invert ? 1 : 0);
    // The sliders stop at their ends while the edits below show the real number: a correction of
    // 150 gives slider 100 and edit 150.
    SetSlider(this, IDC_DH_ABSORPTION, std::clamp(static_cast<int>(p.Vol), 0, 100));
    SetSlider(this, IDC_DH_MIX, std::clamp(static_cast<int>(p.Mix), 0, 30));
    // The slider covers -20..+20 dB at positions 0..40, so 0 dB is position 20. Lower gains, down
    // to the -40 dB that can be typed, also sit at position 0.
    SetSlider(this, IDC_DH_GAIN, std::clamp(static_cast<int>(p.LevelFigure) + 20, 0, 40));
    // Inverted, as in OnVScroll: a Zoomy of 250 belongs to position 750.
    SetSlider(this, IDC_DH_ZOOMY, std::clamp(1000 - static_cast<int>(p.Zoomy), 0, 1000));
    SetSlider(this, IDC_DH_ZOOMY_FILTER, std::clamp(1000 - static_cast<int>(p.Zoomy_Filter), 0, 1000));
    SetScrollBarFromScrollx();
    SetDlgItemInt(IDC_DH_ABSORPTION_EDIT, static_cast<int>(p.Vol));
    SetDlgItemInt(IDC_DH_MIX_EDIT, static_cast<int>(p.Mix));
    SetDlgItemInt(IDC_DH_GAIN_EDIT, static_cast<int>(p.LevelFigure));
    EnableDlgItem(IDC_DH_RESET, false);
    m_syncing = false;
    // GainTyped ignored the edit set above, so the gain has to be applied here.
    ApplyDehisserGain();
}

// Only schedules a paint, which Qt carries out later from its event loop; the settings copy is
// renewed at that point and not on return. Before OnInitDialog there is no graph and nothing
// happens.
void CDehisserDialog::Redraw()
{
    if (m_graph)
        m_graph->update();
}

// Handlers call this after changing a drawn setting. Without valid curves it does nothing, so code
// that needs a drawing in any case calls Redraw.
void CDehisserDialog::RedrawIfChanged()
{
    // A handler that leaves every drawn setting as it was last drawn (a radio button clicked
    // again, the same number typed) costs no drawing.
    if (WorkingSpectralParams.s.CurvesValid && SpectralSettingsChanged())
        Redraw();
}

// Scrollx 1000 gives position 0, 250 gives 7500 and 0 gives 10000. OnHScroll holds the inverse,
// and the two must stay in step.
void CDehisserDialog::SetScrollBarFromScrollx()
{
    // Scrollx = 1000 - position / 10.
    const int pos = static_cast<int>(std::lround((1000.0 - P().Scrollx) * 10.0));
    SetSlider(this, IDC_DH_SCROLLX, std::clamp(pos, 0, 10000));
}

void CDehisserDialog::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    SpectralFilterParams& p = WorkingSpectralParams.p;
    // The edits set below would otherwise run their change handlers and repeat the work of this
    // one.
    m_syncing = true;
    if (bar == GetDlgItem(IDC_DH_ABSORPTION)) {
        p.Vol = static_cast<float>(std::clamp(pos, 0, 100));
        SetDlgItemInt(IDC_DH_ABSORPTION_EDIT, static_cast<int>(p.Vol));
        // The correction changes the display curves, so they are recomputed before the redraw
        // test. The damping branch below needs neither, as it touches nothing in the graph.
        UpdateDehissDisplayCurves();
        RedrawIfChanged();
    } else if (bar == GetDlgItem(IDC_DH_MIX)) {
        p.Mix = static_cast<float>(std::clamp(pos, 0, 30));
        SetDlgItemInt(IDC_DH_MIX_EDIT, static_cast<int>(p.Mix));
    } else if (bar == GetDlgItem(IDC_DH_GAIN)) {
        // Position 0 is -20 dB, 20 is 0 dB and 26 is +6 dB. Moving the slider therefore brings a
        // lower typed gain back into its narrower range.
        p.LevelFigure = static_cast<float>(std::clamp(pos, 0, 40) - 20);
        SetDlgItemInt(IDC_DH_GAIN_EDIT, static_cast<int>(p.LevelFigure));
        ApplyDehisserGain();
        RedrawIfChanged();
    } else if (bar == GetDlgItem(IDC_DH_ZOOMY)) {
        p.Zoomy = static_cast<int16_t>(1000 - std::clamp(pos, 0, 1000));
        SetSlider(this, IDC_DH_ZOOMY, pos);
        RedrawIfChanged();
    } else if (bar == GetDlgItem(IDC_DH_ZOOMY_FILTER)) {
        p.Zoomy_Filter = static_cast<float>(1000 - std::clamp(pos, 0, 1000));
        SetSlider(this, IDC_DH_ZOOMY_FILTER, pos);
        RedrawIfChanged();
    }
    m_syncing = false;
}

void CDehisserDialog::OnHScroll(int, int pos, QAbstractSlider* bar)
{
    if (bar != GetDlgItem(IDC_DH_SCROLLX))
        return;
    // Position 7500 gives 1000 - 750 = 250.
    P().Scrollx = static_cast<float>(1000.0 - std::clamp(pos, 0, 10000) * 0.1);
    SetSlider(this, IDC_DH_SCROLLX, pos);
    RedrawIfChanged();
}

void CDehisserDialog::AbsorptionTyped()
{
    if (m_syncing)
        return;
    bool ok = false;
    const int v = GetDlgItemInt(IDC_DH_ABSORPTION_EDIT, &ok);
    if (!ok)
        return;
    // A typed correction is used as typed, also beyond the slider's range.
    WorkingSpectralParams.p.Vol = static_cast<float>(v);
    SetSlider(this, IDC_DH_ABSORPTION, std::clamp(v, 0, 100));
    UpdateDehissDisplayCurves();
    RedrawIfChanged();
}

// The number is used as typed, also beyond the slider: 45 is stored as 45 while the slider stops
// at 30. The damping is not drawn, so no redraw follows.
void CDehisserDialog::MixTyped()
{
    if (m_syncing)
        return;
    bool ok = false;
    const int v = GetDlgItemInt(IDC_DH_MIX_EDIT, &ok);
    if (!ok)
        return;
    WorkingSpectralParams.p.Mix = static_cast<float>(v);
    SetSlider(this, IDC_DH_MIX, std::clamp(v, 0, 30));
}

void CDehisserDialog::GainTyped()
{
    if (m_syncing)
        return;
    bool ok = false;
    const int v = GetDlgItemInt(IDC_DH_GAIN_EDIT, &ok);
    if (!ok)
        return;
    // The output gain is always held within -40..+20 dB.
    WorkingSpectralParams.p.LevelFigure = static_cast<float>(std::clamp(v, -40, 20));
    // A typed -35 is stored as -35 dB, but -15 is below the slider's start, so the slider rests at
    // 0.
    SetSlider(this, IDC_DH_GAIN, std::clamp(v + 20, 0, 40));
    ApplyDehisserGain();
    RedrawIfChanged();
}

// The order matters: the new resolution is set first, then the range is analysed with it, then the
// display curves are derived. Choosing the current resolution again returns early and saves a full
// analysis.
void CDehisserDialog::SetResolution(int32_t n)
{
    if (WorkingSpectralParams.p.Resolution == n)
        return;
    SetDehisserResolution(n);
    // A running test must set its engine up afresh for the new frame length.
    if (FftEngine().realTime)
        FftEngine().restartState = kRestartWanted;
    AnalyseDehisserRange(m_analysed);
    UpdateDehissDisplayCurves();
    RedrawIfChanged();
}

// Takes 1 for the linear and 2 for the logarithmic axis. The note choice is handed over so that
// labels forced to kHz on the linear axis can come back on the logarithmic one. The helper works
// on the whole parameter set, so the scroll bar is placed again from Scrollx afterwards.
void CDehisserDialog::ChooseFreqAxis(int16_t linVsLog)
{
    m_syncing = true;
    ChooseSpectralFreqAxis(this, P(), linVsLog, gNotesWanted, {IDC_DH_KHZ, IDC_DH_NOTES});
    SetScrollBarFromScrollx();
    m_syncing = false;
    RedrawIfChanged();
}

void CDehisserDialog::ChooseLabels(int16_t notesVsKhz)
{
    if (ChooseSpectralLabels(P(), notesVsKhz, &gNotesWanted))
        RedrawIfChanged();
}

// Turns the zoom step into a Zoomx for the current axis, then moves Scrollx so that the left edge
// of the last zoomed drawing stays where it was.
void CDehisserDialog::ZoomStep(int button)
{
    switch (button) {
    case IDC_DH_ZOOM_IN: ZoomStepIn(&gZoom); break;
    case IDC_DH_ZOOM_OUT: ZoomStepOut(&gZoom); break;
    case IDC_DH_ZOOM_ALL: ZoomStepToggle(&gZoom, 0.0f); break;
    case IDC_DH_ZOOM_MAX: ZoomStepToggle(&gZoom, 10.0f); break;
    default: return;
    }
    SpectralFilterParams& p = P();
    p.Zoomx = ZoomxOfStep(gZoom.zs_Step, p.Freq_lin_vs_log);
    // Draw notes the left bin only while the step is not zero. A negative bin is taken as none
    // noted, and the scroll position is then left alone.
    if (m_graph && m_graph->LeftEdgeBin() >= 0.0) {
        FreqAxisSettings s;
        s.n = WorkingSpectralParams.s.DisplayedResolution > 0 ? WorkingSpectralParams.s.DisplayedResolution : p.Resolution;
        s.freqLinVsLog = p.Freq_lin_vs_log;
        s.zoomx = p.Zoomx;
        s.scrollx = p.Scrollx;
        // This axis has the new zoom but still the old scroll position; the next line works out
        // the scroll that brings the noted bin back to the left edge.
        const FreqAxis axis = ComputeGraphScale(s, DehissGraph::PlotRect(m_graph->width(), m_graph->height()));
        p.Scrollx = ScrollToKeepLeftEdge(axis, m_graph->LeftEdgeBin(), s.n, p.Zoomx);
    }
    SetScrollBarFromScrollx();
    RedrawIfChanged();
}

void CDehisserDialog::ResetFilter()
{
    // The master filter's reset: 0 dB and a flat static curve. The dehisser's own rule never
    // reads that curve, and its template keeps the button disabled.
    SpectralParams& w = WorkingSpectralParams;
    w.s.Volold = 1.0f;
    w.p.LevelFigure = 0.0f;
    m_syncing = true;
    // Position 20 is 0 dB on the slider's -20..+20 scale. m_syncing keeps the edit from applying
    // the gain a first time before the call below.
    SetSlider(this, IDC_DH_GAIN, 20);
    SetDlgItemInt(IDC_DH_GAIN_EDIT, 0);
    m_syncing = false;
    // The 0 dB factor stays held while the curve goes flat: a reset filter is at unity until
    // the gain moves.
    ApplyDehisserGain();
    if (!w.s.CurvesValid)
        return;
    CurveSet& c = w.s.Curves[kCurveStatic];
    // The smaller of the two resolutions keeps the loop within the bins both describe: 2048 and
    // 1024 give 512 bins.
    const int32_t half = std::min(w.s.DisplayedResolution, w.s.ResolutionInUse) / 2;
    for (int32_t k = 0; k < half; ++k) {
        // A factor of 1 leaves a bin unchanged, so the target becomes the spectrum itself.
        c.FilterCurve[k] = 1.0f;
        c.TargetCurve[k] = c.SpectrumCurve[k];
    }
    UpdateDehissDisplayCurves();
    Redraw();
}

// Serves as both start and stop button. When nothing plays, it renders a new preview or repeats
// the last one, depending on the settings noted in gLastPreview.
void CDehisserDialog::Preview()
{
    // Another playback (a test, the project) keeps the button from doing anything.
    if (PlayActive && !SpectralPreviewPlays())
        return;
    if (PlayActive) {
        // A click while the preview plays only stops it, so a preview is never noted as
        // rendered with settings it was not rendered with.
        StopPlay();
        return;
    }
    // A test may have left the engine in real-time mode; rendering needs it offline with both
    // channels.
    FftEngineControl& ctl = FftEngine();
    ctl.realTime = 0;
    ctl.testLayout = 2;
    const SpectralFilterParams& p = P();
    const ProjektInfo* preview = FindPreviewProjekt();
    // Plays the old result again only if the same preview project still exists and correction,
    // damping and resolution are unchanged. Moving the correction from 50 to 51 is enough to
    // render anew.
    if (!preview || preview != gLastPreview.preview || gLastPreview.absorption != p.Vol ||
        gLastPreview.mix != p.Mix || gLastPreview.resolution != p.Resolution) {
        // The settings are noted before the rendering, with no project yet. The project is looked
        // up afterwards, and if there is none the null pointer makes the next click render again.
        gLastPreview = {p.Vol, p.Mix, p.Resolution, nullptr};
        PreviewFunction(m_project, EFFECT_DEHISSER, nullptr);
        gLastPreview.preview = FindPreviewProjekt();
    } else {
        PlayPreview();
    }
}

void CDehisserDialog::PlayOriginal()
{
    // On a VIP without a selected object there is no range to play.
    if (!m_analysed || IsVip(m_analysed))
        return;
    PlaySelectionOnce(m_analysed, 0);
}

// Arms the spectral engine for the button's channel choice and then starts playback with the
// dehisser's test unit. Like PlayOriginal, it needs a wave range and does nothing on a VIP.
void CDehisserDialog::RealTimeTest(int button)
{
    ProjektInfo* project = m_analysed;
    if (!project || IsVip(project))
        return;
    const bool monoSource = IsMonoSource(project);
    int32_t channels = 0;
    switch (button) {
    case IDC_DH_TEST_LEFT: channels = ArmSpectralTest(project, 0, 0, false); break;
    case IDC_DH_TEST_RIGHT: channels = ArmSpectralTest(project, 0, 1, false); break;
    case IDC_DH_TEST_MONO: channels = ArmSpectralTest(project, 1, 1, false); break;
    // Here a mono source is armed with 1 in place of 2; the other tests pass the same arguments
    // for any source.
    default: channels = ArmSpectralTest(project, monoSource ? 1 : 2, 0, true); break;
    }
    // Zero channels means that the test could not be armed. The toggle is asked only after a
    // successful arming, because the second operand is not evaluated otherwise.
    if (channels == 0 || EffectTestToggledOff())
        return;
    // Clears one bit of the play mode and leaves the others as they were; this must happen before
    // the test starts.
    project->pi_PlayMode &= ~0x40;
    StartEffectTest(project, static_cast<CWnd*>(this), UNIT_DEHISSER_TEST, channels);
}

void CDehisserDialog::LoadPreset()
{
    std::string path;
    if (!AskPresetPath(&path, FileDialogOpen))
        return;
    // The file is read into a local preset, so one of the wrong format is reported without
    // touching the working settings.
    DehisserPreset preset{};
    if (!ReadDehisserPreset(path.c_str(), CurrentDehisserPreset(), &preset)) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return;
    }
    // Taken before the preset is applied, as applying it may change the resolution in use; both
    // comparisons below need the old value.
    const int32_t before = WorkingSpectralParams.s.ResolutionInUse;
    ApplyDehisserPreset(preset);
    if (FftEngine().realTime && WorkingSpectralParams.p.Resolution != before)
        FftEngine().restartState = kRestartWanted;
    // Curves re-sampled to another resolution no longer match an analysis at it; settings that
    // match the last drawing leave the analysis and the graph as they are.
    const bool analyse = WorkingSpectralParams.s.ResolutionInUse != before || SpectralSettingsChanged();
    if (analyse) {
        AnalyseDehisserRange(m_analysed);
        UpdateDehissDisplayCurves();
    }
    // Runs even without a new analysis, since a preset may also change values the graph does not
    // show, such as the damping.
    SyncControls();
    // The need for a drawing was settled before the analysis and the controls were updated, so it
    // is not tested again here.
    if (analyse)
        Redraw();
}

void CDehisserDialog::SavePreset()
{
    // A new preset needs a name that does not exist yet, so the dialog is the save dialog.
    std::string path;
    if (!AskPresetPath(&path, FileDialogSave))
        return;
    // "tape" becomes "tape.deh"; a name that already has a suffix, such as "tape.txt", is written
    // as it is.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty())
        path += ".deh";
    if (!WriteDehisserPreset(path.c_str(), CurrentDehisserPreset()))
        ShowFileMessage(IdsFileOpenFailed, path.c_str());
}

void CDehisserDialog::OnOK()
{
    // The dialog stays while anything plays: the run would fight the playback for the engine.
    if (PlayActive)
        return;
    // The run is offline, over the whole range, both channels.
    FftEngineControl& ctl = FftEngine();
    ctl.realTime = 0;
    ctl.testLayout = 2;
    // The copy option is stored on OK alone, unlike the other settings, which were written as they
    // were changed.
    SetEffectCopyBit(kDehisserCopyBit, IsDlgButtonChecked(IDC_DH_COPY) != 0);
    EndDehisserSettings();
    EndDialog(IDOK);
}

void CDehisserDialog::OnCancel()
{
    if (PlayActive)
        return;
    // Cancelling also releases the real-time filter, which OnOK does not do. The check above
    // ensures that no playback is running at this point.
    FreeFftFilterRt();
    EndDehisserSettings();
    // The Escape press that cancelled must not reach the window below, nor read as an abort to
    // the next long operation.
    GetUiBridge().WaitForEscapeRelease();
    EndDialog(IDCANCEL);
}

// Runs the dialog for a project or for one object in it, and returns 1 on OK and 0 otherwise.
int RunDehisserDialog(ProjektInfo* project, PlayListEntry* object)
{
    // An object's own project is the one analysed and tested; without an object, or if it has no
    // project, the project itself is used.
    ProjektInfo* analysed = object && object->pl_Projekt ? object->pl_Projekt : project;
    BeginDehisserSettings();
    // The test's engine needs buffers of this size at the largest resolution.
    const int32_t bufferSize = Settings.RealTimeBufferSize;
    // Only ever raised: 4096 becomes 8192 for the time of the dialog, while 16384 stays.
    Settings.RealTimeBufferSize = std::max(bufferSize, kTestBufferFrames);
    CDehisserDialog dlg(project, analysed);
    const int result = dlg.DoModal() == IDOK ? 1 : 0;
    // DoModal returns once the dialog is closed, so the user's buffer size comes back after OK and
    // Cancel alike.
    Settings.RealTimeBufferSize = bufferSize;
    return result;
}
