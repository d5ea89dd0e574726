/*
 * Draws the spectrum, target and filter curves over a frequency axis and turns mouse strokes on
 * the plot into curve edits. Settings and curves come from the global WorkingSpectralParams, and
 * the stroke in progress lives in the global CurveEdit. Painting and editing take their scales
 * from the same three functions, so a pixel means the same bin and level to both. A press starts a
 * stroke, moves apply it piece by piece and ask for narrow strips to be repainted, and the release
 * ends it, repaints the whole widget and reports a change through onCurveChanged.
 */
#include "spectral/ui/SpectralGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "spectral/fft/GraphAxis.h"
#include "spectral/fft/SpectralCurves.h"
#include "spectral/SpectralParams.h"

namespace {

const QColor kSpectrum(255, 255, 0);
const QColor kTarget(0, 255, 255);
const QColor kFilter(255, 0, 0);
const QColor kGrid(0, 128, 0);
const QColor kFrame(192, 192, 192);
const QColor kLevelText(0, 0, 255);
const QColor kFilterText(255, 0, 0);
constexpr int kHzDivisions = 6;
constexpr int kNoteDivisions = 12;
constexpr int kLevelDivisions = 6;

// Falls back to the chosen Resolution while no displayed one is set. With the result n, bin b lies
// at b * rate / n Hz and the curves are read up to bin n / 2 - 1.
int32_t ShownResolution()
{
    const SpectralParams& w = WorkingSpectralParams;
    return w.s.DisplayedResolution > 0 ? w.s.DisplayedResolution : w.p.Resolution;
}

void DrawText(QPainter& p, double x, double y, const char* text, const QColor& colour)
{
    p.setPen(colour);
    p.drawText(QPointF(x, y), QString::fromLatin1(text));
}

void DrawFrequencyAxis(QPainter& p, const FreqAxis& axis, const SpectralGraphView& view, bool grid)
{
    const GraphRect& r = axis.rect;
    const int32_t n = ShownResolution();
    const QFontMetrics fm = p.fontMetrics();
    const double labelY = r.top - 16 + fm.ascent() / 2.0;
    if (WorkingSpectralParams.p.Notes_vs_kHz == 2 && axis.log) {
        for (const NoteTick& t : NoteAxisTicks(axis, view.gv_Rate, n)) {
            if (grid) {
                p.setPen(kGrid);
                p.drawLine(QPointF(t.nt_X, r.top), QPointF(t.nt_X, r.bottom));
            }
            const std::string name = NoteLabelFromSemitone(t.nt_Semitone);
            DrawText(p, t.nt_X - fm.horizontalAdvance(QString::fromStdString(name)) / 2.0, labelY, name.c_str(),
                     Qt::black);
        }
        return;
    }
    const double step = static_cast<double>(r.Width()) / kHzDivisions;
    // The labels are evenly spaced in pixels, not in Hz, so each frequency is read back from the
    // axis: bin 1024 of 4096 at 44100 Hz gives 11025.
    for (int i = 0; i <= kHzDivisions; ++i) {
        const double x = r.left + i * step;
        const double hz = std::max(0.0, axis.BinAtX(x)) * view.gv_Rate / std::max(n, 1);
        if (grid) {
            p.setPen(kGrid);
            p.drawLine(QPointF(x, r.top), QPointF(x, r.bottom));
        }
        char text[32];
        // A value that would print as 0.0 is made exactly zero, so that FormatHzLabel writes a
        // plain 0.
        FormatHzLabel(hz < 0.05 ? 0.0 : hz, text, sizeof text);
        const double w = fm.horizontalAdvance(QString::fromLatin1(text));
        // The first and last labels are aligned to the plot's edges instead of centred, so they do
        // not stick out past them.
        const double at = i == 0 ? r.left : i == kHzDivisions ? x - w : x - w / 2.0;
        DrawText(p, at, labelY, text, Qt::black);
    }
}

void DrawLevelAxes(QPainter& p, const LevelScale& levels, const FilterScale& filter, bool grid, int16_t editMode)
{
    const GraphRect& r = levels.rect;
    const QFontMetrics fm = p.fontMetrics();
    for (int i = 0; i <= kLevelDivisions; ++i) {
        const double y = r.top + i * static_cast<double>(r.Height()) / kLevelDivisions;
        double v = levels.ValueAtY(y);
        if (levels.dbLinVsLog == 2)
            v = std::max(v, 1.0);
        // 0 dB stands at a value of 1000000, so 1000 gives 60 - 120 = -60 dB. Zero or less has no
        // logarithm and shows as -120, the same floor that the clamp to 1 gives on the logarithmic
        // scale.
        const double db = v > 0.0 ? 20.0 * std::log10(v) - 120.0 : -120.0;
        if (grid && (editMode == 1 || editMode == 3)) {
            p.setPen(kGrid);
            p.drawLine(QPointF(r.left, y), QPointF(r.right, y));
        }
        char text[32];
        if (db > -100.0)
            std::snprintf(text, sizeof text, "%.1f", db);
        else
            std::snprintf(text, sizeof text, "%d", static_cast<int>(db));
        DrawText(p, r.left - 3 - fm.horizontalAdvance(QString::fromLatin1(text)), y + fm.ascent() / 2.0 - 1, text,
                 kLevelText);
    }
    // The filter scale has its own lines, an eighth of the plot height apart and counted from
    // filter.y0. A height of 240 gives 30 pixels; below 4 the step rounds to zero and every line
    // would fall on the same spot, so none is drawn.
    const double step = std::round(r.Height() / 8.0);
    if (step <= 0.0)
        return;
    for (int j = -38; j <= 38; ++j) {
        const double y = filter.y0 + j * step;
        if (y <= r.top || y >= r.bottom)
            continue;
        if (grid && editMode == 2) {
            p.setPen(kGrid);
            p.drawLine(QPointF(r.left, y), QPointF(r.right, y));
        }
        // Grid lines go on to 38 steps either way, which still reaches the plot when y0 lies well
        // outside it; labels stop at 8.
        if (j < -8 || j > 8)
            continue;
        char text[32];
        const double db = filter.DbAtY(y);
        if (j == 0)
            std::snprintf(text, sizeof text, "0.0");
        else if (std::fabs(db) >= 10.0)
            std::snprintf(text, sizeof text, "%d", static_cast<int>(db));
        else
            std::snprintf(text, sizeof text, "%.1f", db);
        DrawText(p, r.right + (j == 0 ? 8 : 7), y + fm.ascent() / 2.0 - 1, text, kFilterText);
    }
}

void DrawVolumeLabel(QPainter& p, const GraphRect& r)
{
    const float vol = WorkingSpectralParams.p.Vol;
    // The wider the number, the further left it starts, so that it ends near the fixed dB sign:
    // 5.0 starts at r.right + 2 and -12.5 at r.right - 6.
    const int x = vol >= 10.0f ? r.right + 17 : vol >= 0.0f ? r.right + 22 : vol > -10.0f ? r.right + 19 : r.right + 14;
    const QFontMetrics fm = p.fontMetrics();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(vol));
    DrawText(p, x - 20, r.bottom + 5 + fm.ascent(), text, Qt::black);
    DrawText(p, r.right + 20, r.bottom + 5 + fm.ascent(), "dB", Qt::black);
}

// The bins whose segments can touch the strip [from, to]: a segment joins bin i - 1 to bin i
// and is drawn when its end lies in the strip.
void VisibleBins(const FreqAxis& axis, int32_t half, int32_t from, int32_t to, int32_t* first, int32_t* last)
{
    *first = std::max<int32_t>(static_cast<int32_t>(axis.F0), 1);
    *last = std::min<int32_t>(static_cast<int32_t>(axis.F1) + 3, half - 1);
    // A strip narrows the range by the margins the drawing loops test, 25 pixels on the left and 5
    // on the right, plus a bin on each side for rounding. It can only shrink the range, so first
    // stays at 1 or more and first - 1 is never negative.
    const GraphRect& r = axis.rect;
    if (from > r.left || to < r.right) {
        const double b0 = axis.BinAtX(std::max<double>(from - 25, r.left));
        const double b1 = axis.BinAtX(std::min<double>(to + 5, r.right));
        *first = std::max(*first, static_cast<int32_t>(std::floor(b0)) - 1);
        *last = std::min(*last, static_cast<int32_t>(std::ceil(b1)) + 1);
    }
}

double ClampedX(const FreqAxis& axis, double b, bool lines)
{
    const GraphRect& r = axis.rect;
    double x = axis.XOfBin(b);
    x = std::max(x, static_cast<double>(r.left));
    // Bars on the linear axis keep their place past the right edge and are cut off by the clip;
    // clamped, they would pile up on the edge.
    if (lines || axis.log)
        x = std::min(x, static_cast<double>(r.right));
    return x;
}

// Serves both the spectrum and the target. Drawmode 2 draws a bar from the bottom edge for each
// bin; otherwise each bin is joined to the one before it.
void DrawSpectrumCurve(QPainter& p, const FreqAxis& axis, const LevelScale& levels, const float* curve,
                       const QColor& colour, int32_t from, int32_t to)
{
    const GraphRect& r = axis.rect;
    const int32_t half = ShownResolution() / 2;
    const bool bars = WorkingSpectralParams.p.Drawmode == 2;
    int32_t first = 0, last = 0;
    VisibleBins(axis, half, from, to, &first, &last);
    p.setPen(colour);
    QPointF prev(ClampedX(axis, first - 1, !bars), levels.YOfValue(curve[std::max(first - 1, 0)]));
    for (int32_t b = first; b <= last; ++b) {
        const QPointF pt(ClampedX(axis, b, !bars), levels.YOfValue(curve[b]));
        if (pt.x() >= from - 25 && pt.x() <= to + 5) {
            if (bars)
                p.drawLine(QPointF(pt.x(), r.bottom), pt);
            else
                p.drawLine(prev, pt);
        }
        // Moves on even when nothing was drawn, so the first segment inside a strip starts at its
        // true neighbour and meets the part still on screen.
        prev = pt;
    }
}

// Draws joined lines whatever Drawmode says, and places them on the gain scale, not the level
// scale.
void DrawFilterCurve(QPainter& p, const FreqAxis& axis, const FilterScale& filter, const float* curve,
                     int32_t from, int32_t to)
{
    const GraphRect& r = axis.rect;
    const int32_t half = ShownResolution() / 2;
    int32_t first = 0, last = 0;
    VisibleBins(axis, half, from, to, &first, &last);
    p.setPen(kFilter);
    QPointF prev(ClampedX(axis, first - 1, true), filter.YOfGain(curve[std::max(first - 1, 0)]));
    for (int32_t b = first; b <= last; ++b) {
        const QPointF pt(ClampedX(axis, b, true), filter.YOfGain(curve[b]));
        // A gain below the scale sits on the bottom edge; it is left out rather than drawn along it.
        if (pt.y() < r.bottom && pt.x() >= from - 25 && pt.x() <= to + 5)
            p.drawLine(prev, pt);
        // A point left out still starts the next segment, so a curve rising from below the scale
        // is drawn from the bottom edge.
        prev = pt;
    }
}

} // namespace

// From 1000 Hz on the fraction is cut, not rounded: 440 gives 440.0, while 1234.7 gives 1234.
void FormatHzLabel(double hz, char* out, int size)
{
    if (hz == 0.0)
        std::snprintf(out, static_cast<size_t>(size), "0");
    else if (hz < 1000.0)
        std::snprintf(out, static_cast<size_t>(size), "%#.1f", hz);
    else
        std::snprintf(out, static_cast<size_t>(size), "%d", static_cast<int>(hz));
}

// Built from the working settings on every call; an axis kept across a zoom, scroll or resolution
// change no longer fits the graph.
FreqAxis SpectralGraphAxis(const SpectralGraphView& view)
{
    const SpectralFilterParams& p = WorkingSpectralParams.p;
    FreqAxisSettings s;
    s.n = ShownResolution();
    s.freqLinVsLog = p.Freq_lin_vs_log;
    s.zoomx = p.Zoomx;
    s.scrollx = p.Scrollx;
    return ComputeGraphScale(s, view.gv_Rect);
}

FilterScale SpectralGraphFilterScale(const SpectralGraphView& view)
{
    const SpectralFilterParams& p = WorkingSpectralParams.p;
    return ComputeFilterScale(p.Max_Range, p.Min_Range, p.Zoomy_Filter, view.gv_Rect);
}

// The level factor stretches only the top of the scale. With both stored levels at 0 it runs from
// 1 to 10.
LevelScale SpectralGraphLevels(const SpectralGraphView& view)
{
    const SpectralParams& w = WorkingSpectralParams;
    LevelScale l;
    l.dbLinVsLog = w.p.dB_lin_vs_log;
    l.zoomy = w.p.Zoomy;
    // Before any analysis the scale still spans a decade, so nothing divides by an empty span.
    l.minLevel = std::max(1.0, static_cast<double>(w.s.MinLevel));
    l.maxLevel = std::max(l.minLevel * 10.0, static_cast<double>(w.s.MaxLevel) * view.gv_LevelFactor);
    l.rect = view.gv_Rect;
    return l;
}

// Paints everything when the range covers the plot's width, otherwise only the columns fromX to
// toX inside the plot. A strip gets its background, grid and curves again under a clip; the axis
// labels drawn along with it fall outside that clip, so those on screen stay.
void DrawFilterGraph(QPainter& p, const SpectralGraphView& view, int32_t fromX, int32_t toX)
{
    const SpectralParams& w = WorkingSpectralParams;
    const GraphRect& r = view.gv_Rect;
    const bool whole = fromX <= r.left && toX >= r.right;
    if (whole) {
        p.fillRect(0, 0, view.gv_Width, view.gv_Height, kFrame);
        // The columns and rows at r.right and r.bottom belong to the plot, hence the + 1 on both
        // sizes.
        p.fillRect(r.left, r.top, r.Width() + 1, r.Height() + 1, Qt::black);
    } else {
        fromX = std::max(fromX, r.left);
        toX = std::min(toX, r.right);
        if (toX < fromX)
            return;
        p.setClipRect(fromX, r.top, toX - fromX + 1, r.Height() + 1);
        p.fillRect(fromX, r.top, toX - fromX + 1, r.Height() + 1, Qt::black);
    }
    const FreqAxis axis = SpectralGraphAxis(view);
    const FilterScale filter = SpectralGraphFilterScale(view);
    const LevelScale levels = SpectralGraphLevels(view);
    const bool grid = w.p.Gitter == 2;
    DrawFrequencyAxis(p, axis, view, grid);
    DrawLevelAxes(p, levels, filter, grid, w.p.Edit_Mode);
    if (whole)
        DrawVolumeLabel(p, r);
    const int32_t n = ShownResolution();
    // Bins computed for another resolution would land at the wrong frequencies, so the curves are
    // skipped until both agree. Axes and grid are already drawn by then.
    if (!w.s.CurvesValid || w.s.ResolutionInUse != n)
        return;
    // A full repaint has no clip before this point because its labels lie outside the plot; the
    // curves must stay inside.
    p.setClipRect(std::max(fromX, r.left), r.top, std::min(toX, r.right) - std::max(fromX, r.left) + 1, r.Height() + 1);
    // Mode 1 to 3 picks set 0 to 2; a value outside is pulled to the nearest, so 0 reads the first
    // set and 5 the third.
    const CurveSet& c = w.s.Curves[std::clamp<int>(w.p.Mode, 1, 3) - 1];
    const int16_t figures = w.p.Number_Figures;
    const int16_t edit = w.p.Edit_Mode;
    // Edit_Mode 1 shows the spectrum alone. Otherwise one figure is the edited curve (2 filter, 3
    // target), two are the target with the filter or with the spectrum, and three are all of them;
    // another count shows none. The filter is painted last and lies on top.
    bool spectrum = false, target = false, filterCurve = false;
    if (edit == 1) {
        spectrum = figures >= 1 && figures <= 3;
    } else if (figures == 1) {
        filterCurve = edit == 2;
        target = edit == 3;
    } else if (figures == 2) {
        target = true;
        filterCurve = edit == 2;
        spectrum = edit == 3;
    } else if (figures == 3) {
        spectrum = target = filterCurve = true;
    }
    if (spectrum)
        DrawSpectrumCurve(p, axis, levels, c.SpectrumCurve, kSpectrum, fromX, toX);
    if (target)
        DrawSpectrumCurve(p, axis, levels, c.TargetCurve, kTarget, fromX, toX);
    if (filterCurve)
        DrawFilterCurve(p, axis, filter, c.FilterCurve, fromX, toX);
    p.setClipping(false);
}

SpectralGraph::SpectralGraph(QWidget* parent, int32_t sampleRate)
    : QWidget(parent), m_rate(sampleRate > 0 ? sampleRate : 44100)
{
    // Qt does not clear the widget before a paint with this set, so the painting has to fill the
    // background itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// An 800 by 300 widget gives a plot from 44 to 748 across and 22 to 280 down. However small the
// widget, right and bottom stay at least one pixel past left and top.
GraphRect SpectralGraph::PlotRect(int width, int height)
{
    GraphRect r;
    r.left = 44;
    r.top = 22;
    // The curve-edit buffer has a column per pixel up to x = 999.
    r.right = std::clamp(width - 52, r.left + 1, kCurveEditColumns - 1);
    r.bottom = std::max(r.top + 1, height - 20);
    return r;
}

SpectralGraphView SpectralGraph::View() const
{
    SpectralGraphView v;
    v.gv_Rect = PlotRect(width(), height());
    v.gv_Width = width();
    v.gv_Height = height();
    v.gv_Rate = m_rate;
    return v;
}

CurveEditScales SpectralGraph::Scales() const
{
    const SpectralGraphView v = View();
    return {SpectralGraphAxis(v), SpectralGraphFilterScale(v), SpectralGraphLevels(v)};
}

void SpectralGraph::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const SpectralGraphView v = View();
    const QRect area = event->rect();
    // True when the area spans the plot's full height but not the widget's width, as the updates
    // from mouseMoveEvent do. Qt may join several strips into one event, whose rectangle then also
    // covers the gap between them. Any other area repaints everything.
    const bool strip = area.top() <= v.gv_Rect.top && area.bottom() >= v.gv_Rect.bottom &&
                       (area.left() > v.gv_Rect.left || area.right() < v.gv_Rect.right) && area.width() < width();
    if (strip) {
        DrawFilterGraph(p, v, area.left(), area.right());
        return;
    }
    DrawFilterGraph(p, v, v.gv_Rect.left, v.gv_Rect.right);
    // The handlers compare against what this drawing showed; a later zoom keeps its left edge.
    SaveSpectralSettingsCopy();
    if (m_zoomed)
        m_leftBin = SpectralGraphAxis(v).F0;
}

void SpectralGraph::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !WorkingSpectralParams.s.CurvesValid)
        return;
    const QPoint at = event->position().toPoint();
    // The graph mouse functions take y before x; swapped arguments would still compile.
    GraphMouseDown(View().gv_Rect, at.y(), at.x());
}

void SpectralGraph::mouseMoveEvent(QMouseEvent* event)
{
    // A held button is not enough: the press may have been refused for lack of curves, and then no
    // stroke was begun.
    if (!(event->buttons() & Qt::LeftButton) || !CurveEdit.ce_ButtonDown || !WorkingSpectralParams.s.CurvesValid)
        return;
    const QPoint at = event->position().toPoint();
    const SpectralGraphView v = View();
    // Read before GraphMouseMove, so strips are requested only when a previous point was there
    // both before and after the move.
    const bool had = CurveEdit.ce_HasPrevious;
    GraphMouseMove(v.gv_Rect, at.y(), at.x());
    const CurveEditScales scales = Scales();
    ApplyCurveEdit(scales);
    ClearCurveEdit();
    if (had && CurveEdit.ce_HasPrevious) {
        // Sums the strip widths in pixels with both ends counted: 100 to 119 and 300 to 309 give
        // 30.
        m_lastStrip = 0;
        for (const RedrawStrip& s : CurveEditRedrawStrips(scales.ce_Axis, CurveEdit.ce_MarkA, CurveEdit.ce_MarkB)) {
            // Must reach from the plot's top to its bottom, or paintEvent would not take it for a
            // strip and would redraw everything.
            update(QRect(s.rs_From, v.gv_Rect.top, s.rs_To - s.rs_From + 1, v.gv_Rect.Height() + 1));
            m_lastStrip += s.rs_To - s.rs_From + 1;
        }
    }
    GraphMouseMove(v.gv_Rect, at.y(), at.x());
}

void SpectralGraph::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !CurveEdit.ce_ButtonDown)
        return;
    const QPoint at = event->position().toPoint();
    GraphMouseUp();
    ClearCurveEdit();
    GraphMouseMove(View().gv_Rect, at.y(), at.x());
    CurveEditEndStroke();
    // Checked only here and not at the top, so a stroke is still ended when the curves became
    // invalid while it ran.
    if (WorkingSpectralParams.s.CurvesValid)
        ApplyCurveEdit(Scales());
    ClearCurveEdit();
    // Only schedules the repaint, so onCurveChanged runs before it. The full paint also renews the
    // settings copy, which strips leave alone.
    update();
    if (CurveEdit.ce_Changed && onCurveChanged)
        onCurveChanged();
}

void SpectralGraph::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !WorkingSpectralParams.s.CurvesValid)
        return;
    ResetCurveToFlat();
    ClearCurveEdit();
    // Qt sends a double click in place of the second press. Marking the button as down lets the
    // release that follows pass its check, and the change mark makes it call onCurveChanged; that
    // release also repaints the flattened curve.
    CurveEdit.ce_ButtonDown = true;
    CurveEdit.ce_Changed = true;
}
