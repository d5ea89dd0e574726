// The small in-place kernels of the real-time mixer: cross-feed, gain multipliers that count
// clipped samples, lane silencing and the left/right peak measurement, each for 16-bit samples
// and for 32-bit floats (full scale 1.0) on interleaved stereo buffers.
//
// The 16-bit kernels saturate instead of wrapping and count every clamped sample on one of three
// overload counters shared by the whole mixer; the track strip and the VIP mix reset and fold
// them per buffer and mark a buffer with a non-zero count as clipped. The float kernels never
// clamp: the mix is converted to the output format at the end.
//
// No kernel allocates; GUI thread only, like the whole mixer.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

// Clamped samples of the left lane, of the right lane, and of kernels that do not tell lanes
// apart.
extern int32_t OverloadLeft;
extern int32_t OverloadRight;
extern int32_t OverloadEither;
void ResetOverloadCounters();

// L' = L + (R * c) >> 15 and R' = R + (L * c) >> 15 over n frames `stride` samples apart, with L
// as it was before the frame; c (Q15) is clamped to -32768..32767 first. Each result saturates,
// L' counting on OverloadLeft and R' on OverloadRight.
void Crossfeed16(int16_t* buf, int32_t n, int32_t c, int32_t stride);
// L' = L + e * R, R' = R + e * L with e = p / 100; then resets the floating-point unit.
void CrossfeedFloat(float* buf, int32_t n, float p, int32_t stride);

// n samples `step` samples apart: s' = (s * g) >> 16 (g in 16.16 fixed point, 64-bit product),
// clamped to -32768..32767 and each clamp counted on OverloadEither.
void Gain16(int16_t* buf, int32_t n, int32_t g, int32_t step);
// n samples `step` apart: a sample below about 2^-125 in magnitude (exponent field 0 or 1:
// zero, denormals and their neighbours) becomes 0 first, then s' = s * gain.
void GainFloat(float* buf, int32_t n, float gain, int32_t step);

// Writes 0 into one lane (0 left, 1 right) of n frames byteStride bytes apart.
void SilenceLane16(int16_t* buf, int32_t lane, int32_t n, int32_t byteStride);
void SilenceLaneFloat(float* buf, int32_t lane, int32_t n, int32_t byteStride);
// Chooses by OutputResolution; byteStride is the 16-bit one and is doubled for floats.
void SilenceLane(void* buf, int32_t lane, int32_t n, int32_t byteStride);

// Raises *peakL and *peakR (0..32767) to the largest magnitudes of n frames, 4 + extraBytes bytes
// apart. -32768 reads as 32767.
void PeakPair16(const int16_t* buf, int32_t n, int32_t* peakL, int32_t* peakR, int32_t extraBytes);
// The same from float frames (full scale 1.0 reads as 32768); samples below about 2^-125 are
// ignored. Does nothing for n <= 1.
void PeakPairFloat(const float* buf, int32_t n, int32_t* peakL, int32_t* peakR);
// Chooses by OutputResolution (extraBytes only applies to 16-bit frames).
void PeakPair(const void* buf, int32_t n, int32_t* peakL, int32_t* peakR, int32_t extraBytes);

// Whether the upper seven bits of a float's exponent field are zero: zero, a denormal, or a
// value below 2^-125 in magnitude. Such samples count as silence.
bool IsTinyFloat(float v);

// Rounds to nearest with ties to even, as the SIMD conversions do (one instruction on x86, where
// the library call would cost more than the filter step); v must lie within 32-bit range.
inline int32_t RoundToInt32(double v)
{
#if defined(__x86_64__) || defined(__i386__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return static_cast<int32_t>(std::lrint(v));
#endif
}

// The classic echo dialog's parameters. Kept for the dialog; nothing in the mixer reads them.
struct EchoParameters {
    int32_t ep_Delay;        // ms
    int32_t ep_DelaySamples; // interleaved samples
    int32_t ep_Level;        // percentage * 16384 / 100
    int32_t ep_Extra;
};
extern EchoParameters ClassicEchoParameters;
// Stores the delay, the delay in samples (delay * rate * 2 / 1000; rate 44100 without a current
// project), percentage * 16384 / 100 and the third value.
void SetEchoParameters(int32_t delayMs, int32_t percentage, int32_t extra);
