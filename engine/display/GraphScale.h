#pragma once
// The scale of the spectral graphs: frequency bins to x (linear or logarithmic, zoomed and
// scrolled), spectrum levels to y, and the filter dB scale. The dehisser's graph and the
// master filter's graph both draw and edit their curves on it; the dialogs hold the settings
// and pass them in.
//
// Pure functions of their inputs; any thread.

#include <cstdint>

struct GraphRect {
    int32_t left = 35, top = 0, right = 310, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// What the frequency axis depends on.
struct FreqAxisSettings {
    int32_t n = 2048;            // the displayed resolution (FFT length); n/2 bins
    int32_t freqLinVsLog = 1;    // 1 linear, 2 logarithmic
    int32_t zoomx = 0;
    float scrollx = 0.0f;        // 0 .. 1000
};

struct FreqAxis {
    double F0 = 0.0;   // first visible bin
    double F1 = 0.0;   // last visible bin
    double V = 0.0;    // visible bins F1 - F0
    double Z = 1.0;    // logarithmic: zoom against the unzoomed logarithmic scale
    double M = 0.0;    // logarithmic: the largest useful first bin
    bool log = false;
    GraphRect rect;
    // The x of bin b (unclamped), and the bin a column shows.
    double XOfBin(double b) const;
    double BinAtX(double x) const;
};
FreqAxis ComputeGraphScale(const FreqAxisSettings& s, const GraphRect& r);

// The view a dehisser/master filter Range setting fixes: 1 "Full", 2 "Bass", 3 "Without Bass".
struct RangeView {
    int32_t zoomx;
    float scrollx;
};
RangeView RangeToView(int32_t range);

// The filter dB scale: the 0 dB line and the pixels per dB.
struct FilterScale {
    double y0 = 0.0;
    double pixelsPerDb = 1.0;
    GraphRect rect;
    // The y of a linear gain (clamped to the graph), and the gain a height stands for.
    double YOfGain(double gain) const;
    double GainAtY(double y) const;
    double DbAtY(double y) const { return (y0 - y) / pixelsPerDb; }
};
FilterScale ComputeFilterScale(int32_t maxRange, int32_t minRange, float zoomyFilter, const GraphRect& r);

// The y of a spectrum level (clamped): dB axis (dbLinVsLog 2) or linear (1), between the
// analysis' minimum and maximum levels.
struct LevelScale {
    int32_t dbLinVsLog = 2;
    int32_t zoomy = 500;
    double minLevel = 1.0;
    double maxLevel = 10.0;
    GraphRect rect;
    double YOfValue(double v) const;
    double ValueAtY(double y) const;
};

// A frequency in Hz as the graphs label it in kHz: "0" at 0 Hz, "%#.2f" below 1000 Hz, "%#.1f"
// from 1000 Hz.
void FormatKhzLabel(double hz, char* out, int size);
// A filter dB label: "%.1f" between -10 and +10 dB, "%d" (truncated) otherwise.
void FormatDbLabel(double db, char* out, int size);
