// The oscilloscope and phase correlator's arithmetic: the plot geometry of a window size, the
// 16-bit values of a played buffer, the rising zero crossing that triggers the waveform, and
// where a stereo pair lands in the correlator (mono on the vertical centre line, out of phase on
// the horizontal one). The window (engine/ui/ScopeDialog.h) draws what these compute. Nothing
// is measured: sample values are only scaled to pixels.
#pragma once

#include <cstdint>

struct ScopeGeometry {
    int32_t Left = 10, Top = 50, Right = 0, Bottom = 0;
    int32_t GridX = 0, GridY = 0;
    int32_t CenterX = 0, CenterY = 0;
    int32_t XScale = 1, YScale = 1; // divisors from sample values to pixels
};

// Recomputes the geometry from the client rectangle's right and bottom; a plot smaller than
// 10 x 50 pixels keeps the old geometry and returns false.
bool ComputeScopeGeometry(ScopeGeometry& g, int32_t clientRight, int32_t clientBottom);

inline constexpr int32_t ScopeMaxValues = 4096;
inline constexpr int32_t ScopeTriggerSearch = 1000;

// The values a buffer draws: n = min(frames, 4096) / 2 pairs, as 16-bit values (24-bit packed
// and 32-bit samples give their upper 16 bits, unless raw16 is set). out holds at least 2n
// values. Returns n.
int32_t ScopeBufferValues(const void* data, int32_t frames, int32_t bits, bool raw16, int16_t* out);
// Where the trace starts: just after the first rising zero crossing (a run of non-positive
// values followed by a positive one) within the first 1000 values; -1 when there is none.
int32_t FindScopeTrigger(const int16_t* values, int32_t count);
// The pixel of a stereo pair in the correlator.
void ScopeCorrelatorPoint(const ScopeGeometry& g, int32_t left, int32_t right, int32_t* x, int32_t* y);
// The pixel row of a value in the waveform.
int32_t ScopeWaveY(const ScopeGeometry& g, int32_t value);
