// The curve-edit buffer of the spectral graph and its writing into the curves.

#include "spectral/fft/CurveEdit.h"

#include <algorithm>
#include <cmath>

#include "spectral/SpectralParams.h"

CurveEditState CurveEdit{};

namespace {

bool StrictlyInside(const GraphRect& r, int32_t y, int32_t x)
{
    return x > r.left && x < r.right && y > r.top && y < r.bottom && x >= 0 && x < kCurveEditColumns;
}

} // namespace

void ClearCurveEdit()
{
    std::fill(std::begin(CurveEdit.ce_Buffer), std::end(CurveEdit.ce_Buffer), 0.0f);
}

void GraphMouseDown(const GraphRect& r, int32_t y, int32_t x)
{
    CurveEditState& c = CurveEdit;
    if (StrictlyInside(r, y, x)) {
        c.ce_Buffer[x] = static_cast<float>(y);
        c.ce_Changed = true;
    }
    // The pressed point itself starts nothing: the first move draws from where it is.
    ClearCurveEdit();
    c.ce_MarkA = x;
    c.ce_MarkB = c.ce_PrevX;
    c.ce_ButtonDown = true;
    // The last stroke's end is no point of this one: a stroke begun where the last one ended
    // would otherwise lose its first segment.
    c.ce_PrevX = -1;
    c.ce_HasPrevious = false;
}

void GraphMouseMove(const GraphRect& r, int32_t y, int32_t x)
{
    CurveEditState& c = CurveEdit;
    if (!c.ce_ButtonDown || !StrictlyInside(r, y, x))
        return;
    c.ce_Changed = true;
    c.ce_Buffer[x] = static_cast<float>(y);
    if (x != c.ce_PrevX) {
        const bool hadPrevious = c.ce_HasPrevious;
        if (hadPrevious) {
            c.ce_MarkA = c.ce_PrevX;
            c.ce_MarkB = x;
            // The columns from x up to (or down to) the previous point, without it: a stroke
            // drawn right to left fills the same columns as one drawn left to right.
            const double slope = (static_cast<double>(c.ce_PrevY) - y) / (static_cast<double>(c.ce_PrevX) - x);
            const int32_t step = c.ce_PrevX > x ? 1 : -1;
            for (int32_t col = x; col != c.ce_PrevX; col += step)
                if (col >= 0 && col < kCurveEditColumns)
                    c.ce_Buffer[col] = static_cast<float>(y + slope * (col - x));
        }
        c.ce_HasPrevious = true;
        // A column the line left empty takes its left neighbour's height.
        const int32_t last = hadPrevious ? c.ce_PrevX : 0;
        if (last > 1 && last < kCurveEditColumns && c.ce_Buffer[last] == 0.0f)
            c.ce_Buffer[last] = c.ce_Buffer[last - 1];
    }
    c.ce_PrevX = x;
    c.ce_PrevY = static_cast<float>(y);
}

void GraphMouseUp()
{
    // The graph never holds the mouse capture, so there is none to give back.
}

void CurveEditEndStroke()
{
    CurveEdit.ce_HasPrevious = false;
    CurveEdit.ce_ButtonDown = false;
}

void ApplyCurveEdit(const CurveEditScales& scales)
{
    SpectralParams& w = WorkingSpectralParams;
    if (!w.s.CurvesValid || (w.p.Edit_Mode != 2 && w.p.Edit_Mode != 3))
        return;
    const int32_t n = w.s.DisplayedResolution > 0 ? w.s.DisplayedResolution : w.p.Resolution;
    if (n != w.s.ResolutionInUse)
        return;
    CurveSet& set = w.s.Curves[std::clamp<int>(w.p.Mode, 1, 3) - 1];
    const FreqAxis& axis = scales.ce_Axis;
    const FilterScale& filter = scales.ce_Filter;
    const LevelScale& levels = scales.ce_Levels;
    const double floorLevel = std::pow(10.0, (w.p.Threshold + 120) * 0.05);
    const float* buf = CurveEdit.ce_Buffer;
    const int32_t half = n / 2;
    for (int32_t x = 0; x < kCurveEditColumns; ++x) {
        if (buf[x] == 0.0f)
            continue;
        const double d = axis.BinAtX(x + 1) - axis.BinAtX(x);
        const double h = (x + 1 < kCurveEditColumns && buf[x + 1] != 0.0f) ? buf[x + 1] - buf[x] : 1.0;
        // Sub-pixel steps fine enough to meet every bin a column covers several times.
        const double dt = d > 0.0 ? 0.2 / d : 0.4;
        for (double t = x; t < x + 1; t += dt) {
            const double bin = axis.BinAtX(t);
            if (!(bin >= 0.0))
                continue;
            const int32_t a = static_cast<int32_t>(bin);
            // Bin N/2 is the last the store has room for; the filter leaves it unchanged.
            if (a > half || a >= n)
                continue;
            const double y = buf[x] + (t - x) * h;
            if (w.p.Edit_Mode == 2) {
                set.FilterCurve[a] = static_cast<float>(filter.GainAtY(y));
                set.TargetCurve[a] = set.SpectrumCurve[a] * set.FilterCurve[a];
            } else {
                set.TargetCurve[a] = static_cast<float>(levels.ValueAtY(y));
                // Below the threshold the analysis saw nothing worth shaping: the bin keeps its
                // level and its gain of 1.
                if (set.SpectrumCurve[a] < floorLevel)
                    set.TargetCurve[a] = set.SpectrumCurve[a];
                if (set.SpectrumCurve[a] > 0.0f)
                    set.FilterCurve[a] = set.TargetCurve[a] / set.SpectrumCurve[a];
            }
        }
    }
}

std::vector<RedrawStrip> CurveEditRedrawStrips(const FreqAxis& axis, int32_t a, int32_t b)
{
    const GraphRect& r = axis.rect;
    std::vector<RedrawStrip> strips;
    if (axis.log && axis.V >= 300.0) {
        const int32_t split = static_cast<int32_t>(0.625 * r.right);
        if (a < split)
            strips.push_back({r.left, split + 30});
        else
            strips.push_back({std::min(a, b) - 20, std::max(a, b) + 20});
        if ((a < split && b > split) || (a > split && b < split))
            strips.push_back({std::min(a, b) - 20, std::max(a, b) + 20});
    } else if (!axis.log && axis.V >= 200.0) {
        if (a < b)
            strips.push_back({a - 10, b + 10});
        else
            strips.push_back({b - 30, a + 30});
    } else {
        strips.push_back({r.left, r.right});
    }
    for (RedrawStrip& s : strips) {
        s.rs_From = std::clamp(s.rs_From, r.left, r.right);
        s.rs_To = std::clamp(s.rs_To, r.left, r.right);
    }
    return strips;
}
