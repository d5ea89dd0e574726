#pragma once
// The gain curve of the fade command and its kernels for 8-bit, 16-bit and float values.
//
// The gain runs along a parabola from the start level to (about) the end level: characteristic
// 0 is a straight line, +100 starts with twice the linear slope and flattens out, -100 starts
// flat and ends with twice the slope. A falling fade mirrors the shape by negating the
// characteristic, so "Exp." and "Log." look alike whichever way the level goes. Levels are in
// fixed point with 2^27 as (about) 100 %. An interleaved record fades both channels together,
// value by value. The value kernels run on any thread; FadeRecord on the GUI thread.

#include <cstdint>
#include <span>

struct SampleInfo;

// "Beim Ein/Ausblenden"
inline constexpr int kIdsFadeProgress = 61324;

struct FadeCurve {
    int32_t fc_Start = 0;          // Gs: start % x 1342177
    int32_t fc_End = 0;            // Ge: end % x 1342177
    int32_t fc_Characteristic = 0; // c', the characteristic, negated for a falling fade
};

// start and end in percent (0..200), c from -100 to 100.
FadeCurve FadeSetup(int32_t startPercent, int32_t endPercent, int32_t c);

// The curve over all the values given (n = values.size()), in place. 16-bit: double precision,
// truncated toward zero and clamped; float: single precision without clamping; 8-bit: fixed
// point. Nothing happens for an empty span.
void Fade16(const FadeCurve& curve, std::span<int16_t> values, int32_t minValue, int32_t maxValue);
void FadeFloat(const FadeCurve& curve, std::span<float> values);
void Fade8(const FadeCurve& curve, std::span<int8_t> values, int32_t minValue, int32_t maxValue);

// The curve over the values [from, to) of a channel record (positions in values, so an
// interleaved record fades both channels together), in the record's own sample width and
// limits, then over the same stretch of each overview level below (from / 128, to / 128),
// which is faded in full even after an Escape. Stops at the next piece when ContinueFlag is
// cleared. GUI thread only.
void FadeRecord(const FadeCurve& curve, SampleInfo* record, int32_t from, int32_t to);
