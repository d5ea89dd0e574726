// The scale of the spectral graphs.

#include "engine/display/GraphScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Maps F0 to the left edge and F1 to the right, without clamping, so bins outside the window land
// outside the rectangle. On the log axis with F0 = 10 and F1 = 1000, bin 100 falls in the middle.
// An empty window gives the left edge instead of a division by zero.
double FreqAxis::XOfBin(double b) const
{
    const double w = rect.Width();
    if (!log)
        return V > 0.0 ? rect.left + (b - F0) * w / V : rect.left;
    const double span = std::log(F1 / F0);
    if (b <= 0.0 || span <= 0.0)
        return rect.left;
    return rect.left + w * std::log(b / F0) / span;
}

// Inverse of XOfBin; a width of at least 1 keeps the division valid for an empty rectangle.
double FreqAxis::BinAtX(double x) const
{
    const double w = std::max(rect.Width(), 1);
    const double t = (x - rect.left) / w;
    if (!log)
        return F0 + t * V;
    return F0 * std::pow(F1 / F0, t);
}

FreqAxis ComputeGraphScale(const FreqAxisSettings& s, const GraphRect& r)
{
    FreqAxis a;
    a.rect = r;
    const double n = s.n > 0 ? s.n : 1;
    const double half = n / 2.0;
    if (s.freqLinVsLog != 2) {
        const double p = s.zoomx * 0.095;
        // For n = 2048 the window is 1024 bins at zoomx 0 and 51.2 at 1000; scrollx from 0 to 1000
        // then slides it from bin 0 until its end meets n / 2.
        a.V = n * 0.005 * (100.0 - p);
        a.F0 = (half - a.V) * s.scrollx * 0.1 * 0.01;
        a.F1 = a.F0 + a.V;
        return a;
    }
    a.log = true;
    // log(0) has no finite value, so zoom 0 counts as 1, which gives p = 0; zoomx 1000 gives p =
    // 95.
    const int32_t zoomx = s.zoomx == 0 ? 1 : s.zoomx;
    const double p = std::log(static_cast<double>(zoomx)) * 95.0 / std::log(1000.0);
    const double octaves = std::log2(std::max(half, 1.0));
    // R is the ratio F1 / F0 before the limit. With half = 1024 it falls from 1024 at p = 0 to
    // about 1.41 at p = 95.
    const double R = std::pow(2.0, (100.0 - p) * octaves * 0.01);
    a.M = half / R;
    // The added 1 keeps F0 above zero for scrollx from 0 up, as the logarithms need.
    a.F0 = 1.0 + (s.scrollx + 1.0) * 0.001 * a.M;
    a.F1 = std::min(a.F0 * R, half);
    a.V = a.F1 - a.F0;
    const double span = std::log(a.F1 / a.F0);
    // Z is the magnification against the full log range: half = 1024, zoomx 1000 and scrollx 0
    // give about 20.
    a.Z = span > 0.0 ? std::log(half) / span : 1.0;
    return a;
}

RangeView RangeToView(int32_t range)
{
    switch (range) {
    case 2: return {69, 4.0f};
    case 3: return {26, 1000.0f};
    default: return {1, 1.0f};
    }
}

double FilterScale::YOfGain(double gain) const
{
    // Zero or negative gain has no logarithm; -1000 dB stands in and the clamp puts it on the
    // bottom edge.
    const double db = gain > 0.0 ? 20.0 * std::log10(gain) : -1000.0;
    return std::clamp(y0 - db * pixelsPerDb, static_cast<double>(rect.top), static_cast<double>(rect.bottom));
}

// Inverse of YOfGain inside the rectangle; it divides by pixelsPerDb, which ComputeFilterScale
// keeps above zero.
double FilterScale::GainAtY(double y) const
{
    return std::pow(10.0, (y0 - y) / (pixelsPerDb * 20.0));
}

FilterScale ComputeFilterScale(int32_t maxRange, int32_t minRange, float zoomyFilter, const GraphRect& r)
{
    FilterScale f;
    f.rect = r;
    const double h = r.Height();
    const double span = static_cast<double>(maxRange) - minRange;
    // y0 is the 0 dB line on a whole pixel. A range of +12 to -12 on 240 pixels puts it 120 below
    // the top at 10 pixels per dB; zoomyFilter 500 makes that 15 and leaves y0 in place.
    f.y0 = std::round(r.top + (span != 0.0 ? h * maxRange / span : 0.0));
    const double ppdb = maxRange != 0 ? (f.y0 - r.top) / maxRange : 1.0;
    f.pixelsPerDb = ppdb * (1.0 + zoomyFilter / 1000.0);
    if (f.pixelsPerDb <= 0.0)
        f.pixelsPerDb = 1.0;
    return f;
}

double LevelScale::YOfValue(double v) const
{
    const double h = rect.Height();
    double y;
    if (dbLinVsLog == 2) {
        if (v <= 0.0)
            v = 1.0;
        const double lo = std::log10(std::max(minLevel, 1e-12));
        const double hi = std::log10(std::max(maxLevel, 1e-12));
        const double span = hi - lo != 0.0 ? hi - lo : 1.0;
        // The zoom factor is 1 at zoomy 490 and grows as zoomy falls; the linear branch reaches 1
        // at zoomy 499.
        y = rect.bottom - h * (790.0 / (zoomy + 300.0)) * (std::log10(v) - lo) / span;
    } else {
        const double mx = maxLevel != 0.0 ? maxLevel : 1.0;
        y = rect.bottom - h * (500.0 / (zoomy + 1.0)) * (v - minLevel) / mx;
    }
    return std::clamp(y, static_cast<double>(rect.top), static_cast<double>(rect.bottom));
}

// Undoes YOfValue's zoom factors by multiplying with their reciprocals. In log mode with levels 1
// to 10000 and zoomy 490, the middle of the rectangle gives 100.
double LevelScale::ValueAtY(double y) const
{
    const double h = rect.Height() != 0 ? rect.Height() : 1;
    if (dbLinVsLog == 2) {
        const double lo = std::log10(std::max(minLevel, 1e-12));
        const double hi = std::log10(std::max(maxLevel, 1e-12));
        return std::pow(10.0, lo + (rect.bottom - y) / h * (zoomy + 300.0) / 790.0 * (hi - lo));
    }
    return minLevel + (rect.bottom - y) / h * maxLevel * (zoomy + 1.0) / 500.0;
}

// 440 gives "0.44" and 15500 gives "15.5"; snprintf cuts the text to size, terminator included.
void FormatKhzLabel(double hz, char* out, int size)
{
    if (hz == 0.0)
        std::snprintf(out, static_cast<size_t>(size), "0");
    else if (hz < 1000.0)
        std::snprintf(out, static_cast<size_t>(size), "%#.2f", hz / 1000.0);
    else
        std::snprintf(out, static_cast<size_t>(size), "%#.1f", hz / 1000.0);
}

void FormatDbLabel(double db, char* out, int size)
{
    if (db > -10.0 && db < 10.0)
        std::snprintf(out, static_cast<size_t>(size), "%.1f", db);
    else
        std::snprintf(out, static_cast<size_t>(size), "%d", static_cast<int>(db));
}
