#include "spectral/ui/DehisserDlg.h"

#include <algorithm>
#include <cmath>

#include <QAbstractSlider>
#include <QPainter>

#include "effects/EffectLauncher.h"
#include "engine/ui/GraphFrame.h"
#include "spectral/Dehisser.h"
#include "spectral/FftFilter.h"
#include "spectral/SpectralParams.h"
#include "store/PlayList.h"
#include "store/Projekt.h"

namespace {

constexpr uint32_t kDehisserCopyBit = 0x40000;
// The level factor the dehisser's graph sets: the loudest bin sits a little below the top.
constexpr double kLevelFactor = 1.1;
constexpr int kFreqDivisions = 6;
constexpr int kLevelDivisions = 6;

const QColor kSpectrumColour(255, 255, 0);
const QColor kResidualColour(0, 255, 255);
const QColor kThresholdColour(0, 0, 255);

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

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
        // The preview, the real-time tests and the presets of this dialog are not there yet.
        {DlgControl::PushButton, IDC_DH_PREVIEW, U("Vorschau"), 200, 162, 56, 14, DS_DISABLED | DS_GROUP},
        {DlgControl::PushButton, IDC_DH_PLAY_ORIG, U("Play Orig."), 200, 180, 56, 14, DS_DISABLED},
        {DlgControl::PushButton, 192, U("Links"), 266, 150, 36, 12, DS_DISABLED},
        {DlgControl::PushButton, 194, U("Rechts"), 304, 150, 36, 12, DS_DISABLED},
        {DlgControl::PushButton, 193, U("Test Mono"), 266, 164, 36, 12, DS_DISABLED},
        {DlgControl::PushButton, 195, U("Test Stereo"), 304, 164, 36, 12, DS_DISABLED},
        {DlgControl::PushButton, 190, U("&Lade Setup..."), 266, 180, 74, 12, DS_DISABLED},
        {DlgControl::PushButton, 191, U("&Speich. Setup..."), 266, 194, 74, 12, DS_DISABLED},
        {DlgControl::DefPushButton, IDOK, U("OK"), 362, 150, 56, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Cancel"), 362, 168, 56, 14, 0},
        {DlgControl::PushButton, 57670, U("Hilfe"), 362, 186, 56, 14, 0},
        {DlgControl::Label, -1, U("kHz"), 120, 200, 30, 8, 0},
    };
    return t;
}

SpectralFilterParams& P()
{
    return WorkingSpectralParams.p;
}

QAbstractSlider* Slider(const CDialog* dlg, int id)
{
    return dynamic_cast<QAbstractSlider*>(dlg->GetDlgItem(id));
}

} // namespace

DehissGraph::DehissGraph(QWidget* parent, int32_t sampleRate) : QWidget(parent), m_rate(sampleRate > 0 ? sampleRate : 44100)
{
}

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
    SpectralFilterParams& p = WorkingSpectralParams.p;
    // The Range setting fixes the frequency view before every drawing.
    if (p.Range >= 1 && p.Range <= 3) {
        const RangeView v = RangeToView(p.Range);
        p.Zoomx = static_cast<int16_t>(v.zoomx);
        p.Scrollx = v.scrollx;
    }
    FreqAxisSettings s;
    s.n = WorkingSpectralParams.s.DisplayedResolution > 0 ? WorkingSpectralParams.s.DisplayedResolution : p.Resolution;
    s.freqLinVsLog = p.Freq_lin_vs_log;
    s.zoomx = p.Zoomx;
    s.scrollx = p.Scrollx;
    return ComputeGraphScale(s, PlotRect(width(), height()));
}

LevelScale DehissGraph::Levels() const
{
    const SpectralParams& w = WorkingSpectralParams;
    LevelScale l;
    l.dbLinVsLog = w.p.dB_lin_vs_log;
    l.zoomy = w.p.Zoomy;
    l.minLevel = std::max(1.0, static_cast<double>(w.s.MinLevel));
    l.maxLevel = std::max(l.minLevel * 2.0, static_cast<double>(w.s.MaxLevel) * kLevelFactor);
    l.rect = PlotRect(width(), height());
    return l;
}

void DehissGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const FreqAxis axis = Axis();
    const LevelScale levels = Levels();
    const GraphRect& r = axis.rect;
    DrawGraphBackground(p, r, width(), height());
    const SpectralParams& w = WorkingSpectralParams;
    const int32_t n = w.s.DisplayedResolution > 0 ? w.s.DisplayedResolution : w.p.Resolution;
    const bool grid = w.p.Gitter == 2;
    if (w.p.Notes_vs_kHz != 2)
        DrawFrequencyGrid(p, axis, m_rate, n, kFreqDivisions, grid);
    // Level labels: 20 log10(v) - 120 dB of the value at each division's height.
    const QFontMetrics fm = p.fontMetrics();
    for (int i = 0; i <= kLevelDivisions; ++i) {
        const double y = r.top + i * static_cast<double>(r.Height()) / kLevelDivisions;
        double v = levels.ValueAtY(y);
        if (levels.dbLinVsLog == 2)
            v = std::max(v, 1.0001);
        const double db = v > 0.0 ? 20.0 * std::log10(v) - 120.0 : -120.0;
        if (grid) {
            p.setPen(QColor(0, 128, 0));
            p.drawLine(QPointF(r.left, y), QPointF(r.right, y));
        }
        const QString t = db > -10.0 ? QString::asprintf("%#.1f", db) : QString::asprintf("%d", static_cast<int>(db));
        p.setPen(Qt::black);
        p.drawText(QPointF(r.left - 4 - fm.horizontalAdvance(t), y + fm.ascent() / 2.0 - 1), t);
    }
    if (!w.s.CurvesValid || w.s.ResolutionInUse != n)
        return;
    p.setClipRect(r.left, r.top, r.Width() + 1, r.Height() + 1);
    const int32_t half = n / 2;
    const int32_t first = std::max<int32_t>(static_cast<int32_t>(axis.F0), 0);
    const int32_t last = std::min<int32_t>(static_cast<int32_t>(axis.F1) + 3, half - 1);
    auto xOf = [&](int32_t b) {
        const double x = axis.XOfBin(b);
        return std::clamp(x, static_cast<double>(r.left), static_cast<double>(r.right));
    };
    auto plot = [&](const float* curve, const QColor& colour, bool bars) {
        p.setPen(colour);
        QPointF prev;
        for (int32_t b = first; b <= last; ++b) {
            const QPointF pt(xOf(b), levels.YOfValue(curve[b]));
            if (bars)
                p.drawLine(QPointF(pt.x(), r.bottom), pt);
            else if (b > first)
                p.drawLine(prev, pt);
            prev = pt;
        }
    };
    const bool bars = w.p.Drawmode == 2;
    plot(w.s.Curves[kCurveStatic].SpectrumCurve, kSpectrumColour, bars);
    plot(w.s.Curves[kCurveStatic].TargetCurve, kResidualColour, bars);
    plot(w.s.Curves[kCurveStart].FilterCurve, kThresholdColour, false);
}

CDehisserDialog::CDehisserDialog(ProjektInfo* analysed, CWnd* parent)
    : CDialog(DehisserTemplate(), parent), m_analysed(analysed)
{
    AddNotify(IDC_DH_ABSORPTION_EDIT, EN_CHANGE, [this] { AbsorptionTyped(); });
    AddNotify(IDC_DH_MIX_EDIT, EN_CHANGE, [this] { MixTyped(); });
    AddCommand(IDC_DH_BYPASS, [this] { P().BypDehiss = IsDlgButtonChecked(IDC_DH_BYPASS) ? 1 : 0; });
    AddCommand(IDC_DH_INVERSE, [this] { SetDehissInverse(IsDlgButtonChecked(IDC_DH_INVERSE) ? 1 : 0); });
    AddCommand(IDC_DH_OVERLAP_NORMAL, [] { P().Filter_Precision_Realtime = 3; });
    AddCommand(IDC_DH_OVERLAP_SMOOTH, [] { P().Filter_Precision_Realtime = 7; });
    AddCommand(IDC_DH_RES_LOW, [this] { SetResolution(1024); });
    AddCommand(IDC_DH_RES_NORMAL, [this] { SetResolution(2048); });
    AddCommand(IDC_DH_RES_HIGH, [this] { SetResolution(4096); });
    AddCommand(IDC_DH_DRAW_LINES, [this] { P().Drawmode = 1; Redraw(); });
    AddCommand(IDC_DH_DRAW_BARS, [this] { P().Drawmode = 2; Redraw(); });
    AddCommand(IDC_DH_FREQ_LIN, [this] {
        // The note labels only exist on the logarithmic axis.
        P().Freq_lin_vs_log = 1;
        P().Notes_vs_kHz = 1;
        Redraw();
    });
    AddCommand(IDC_DH_FREQ_LOG, [this] { P().Freq_lin_vs_log = 2; Redraw(); });
    AddCommand(IDC_DH_DB_LIN, [this] { P().dB_lin_vs_log = 1; Redraw(); });
    AddCommand(IDC_DH_DB_LOG, [this] { P().dB_lin_vs_log = 2; Redraw(); });
    AddEmptyCommand(57670);  // no help system to open
}

bool CDehisserDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QWidget* area = GetDlgItem(IDC_DH_GRAPH)) {
        m_graph = new DehissGraph(area, m_analysed ? m_analysed->pi_SampleRate : 44100);
        m_graph->setGeometry(area->rect());
        m_graph->show();
    }
    if (QAbstractSlider* s = Slider(this, IDC_DH_ABSORPTION))
        s->setRange(0, 100);
    if (QAbstractSlider* s = Slider(this, IDC_DH_MIX))
        s->setRange(0, 30);
    CheckDlgButton(IDC_DH_COPY, (EffectCopyOptions & kDehisserCopyBit) ? 1 : 0);
    AnalyseDehisserRange(m_analysed);
    UpdateDehissDisplayCurves();
    SyncControls();
    return true;
}

void CDehisserDialog::SyncControls()
{
    const SpectralFilterParams& p = WorkingSpectralParams.p;
    m_syncing = true;
    CheckRadioButton(IDC_DH_DRAW_LINES, IDC_DH_DRAW_BARS, p.Drawmode == 2 ? IDC_DH_DRAW_BARS : IDC_DH_DRAW_LINES);
    CheckRadioButton(IDC_DH_FREQ_LIN, IDC_DH_FREQ_LOG, p.Freq_lin_vs_log == 2 ? IDC_DH_FREQ_LOG : IDC_DH_FREQ_LIN);
    CheckRadioButton(IDC_DH_DB_LOG, IDC_DH_DB_LIN, p.dB_lin_vs_log == 1 ? IDC_DH_DB_LIN : IDC_DH_DB_LOG);
    CheckRadioButton(IDC_DH_OVERLAP_NORMAL, IDC_DH_OVERLAP_SMOOTH,
                     p.Filter_Precision_Realtime == 7 ? IDC_DH_OVERLAP_SMOOTH : IDC_DH_OVERLAP_NORMAL);
    CheckRadioButton(IDC_DH_RES_LOW, IDC_DH_RES_HIGH,
                     p.Resolution == 1024 ? IDC_DH_RES_LOW : p.Resolution == 4096 ? IDC_DH_RES_HIGH : IDC_DH_RES_NORMAL);
    CheckDlgButton(IDC_DH_BYPASS, p.BypDehiss ? 1 : 0);
    CheckDlgButton(IDC_DH_INVERSE, p.Invert ? 1 : 0);
    if (QAbstractSlider* s = Slider(this, IDC_DH_ABSORPTION)) {
        const QSignalBlocker quiet(s);
        s->setValue(std::clamp(static_cast<int>(p.Vol), 0, 100));
    }
    if (QAbstractSlider* s = Slider(this, IDC_DH_MIX)) {
        const QSignalBlocker quiet(s);
        s->setValue(std::clamp(static_cast<int>(p.Mix), 0, 30));
    }
    SetDlgItemInt(IDC_DH_ABSORPTION_EDIT, static_cast<int>(p.Vol));
    SetDlgItemInt(IDC_DH_MIX_EDIT, static_cast<int>(p.Mix));
    m_syncing = false;
    Redraw();
}

void CDehisserDialog::Redraw()
{
    if (m_graph)
        m_graph->update();
}

void CDehisserDialog::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    SpectralFilterParams& p = WorkingSpectralParams.p;
    m_syncing = true;
    if (bar == GetDlgItem(IDC_DH_ABSORPTION)) {
        p.Vol = static_cast<float>(std::clamp(pos, 0, 100));
        SetDlgItemInt(IDC_DH_ABSORPTION_EDIT, static_cast<int>(p.Vol));
        UpdateDehissDisplayCurves();
        Redraw();
    } else if (bar == GetDlgItem(IDC_DH_MIX)) {
        p.Mix = static_cast<float>(std::clamp(pos, 0, 30));
        SetDlgItemInt(IDC_DH_MIX_EDIT, static_cast<int>(p.Mix));
    }
    m_syncing = false;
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
    if (QAbstractSlider* s = Slider(this, IDC_DH_ABSORPTION)) {
        const QSignalBlocker quiet(s);
        s->setValue(std::clamp(v, 0, 100));
    }
    UpdateDehissDisplayCurves();
    Redraw();
}

void CDehisserDialog::MixTyped()
{
    if (m_syncing)
        return;
    bool ok = false;
    const int v = GetDlgItemInt(IDC_DH_MIX_EDIT, &ok);
    if (!ok)
        return;
    WorkingSpectralParams.p.Mix = static_cast<float>(v);
    if (QAbstractSlider* s = Slider(this, IDC_DH_MIX)) {
        const QSignalBlocker quiet(s);
        s->setValue(std::clamp(v, 0, 30));
    }
}

void CDehisserDialog::SetResolution(int32_t n)
{
    if (WorkingSpectralParams.p.Resolution == n)
        return;
    SetDehisserResolution(n);
    AnalyseDehisserRange(m_analysed);
    UpdateDehissDisplayCurves();
    Redraw();
}

void CDehisserDialog::OnOK()
{
    // The run is offline, over the whole range, both channels.
    FftEngineControl& ctl = FftEngine();
    ctl.realTime = 0;
    ctl.testLayout = 2;
    SetEffectCopyBit(kDehisserCopyBit, IsDlgButtonChecked(IDC_DH_COPY) != 0);
    EndDehisserSettings();
    EndDialog(IDOK);
}

void CDehisserDialog::OnCancel()
{
    FreeFftFilterRt();
    EndDehisserSettings();
    EndDialog(IDCANCEL);
}

int RunDehisserDialog(ProjektInfo* project, PlayListEntry* object)
{
    ProjektInfo* analysed = object && object->pl_Projekt ? object->pl_Projekt : project;
    BeginDehisserSettings();
    CDehisserDialog dlg(analysed);
    return dlg.DoModal() == IDOK ? 1 : 0;
}
