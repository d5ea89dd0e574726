#pragma once
// The signal-processing primitives of the spectral effects: an in-place real FFT and its
// inverse, a vector square root and FIR filtering with separate tap and delay-line states.
//
// Spectrum layout (n + 2 floats): bin k of n/2 + 1 at [2k] (real) and [2k + 1] (imaginary);
// the imaginary parts of bins 0 and n/2 are 0. The forward transform is unscaled, the inverse
// carries the 1/n, so forward followed by inverse gives the input back.
//
// Transforms run on FFTW single precision. One plan pair per size is made on first use and
// kept for the run of the program; planning happens under a lock (the planner is not
// thread-safe), execution needs none. Buffers from AllocFftBuffer take the fast aligned path;
// any other buffer is transformed through an aligned scratch copy.

#include <cstdint>
#include <vector>

inline constexpr int32_t kFftMinSize = 256;
inline constexpr int32_t kFftMaxSize = 1 << 24;

// log2 n for a power of two, as the callers pass it on (rounded from the logarithm).
int32_t FftOrder(int32_t n);
// True for a power of two from kFftMinSize to kFftMaxSize.
bool IsFftSize(int32_t n);

// Forward transform of n real samples in place (buffer of n + 2 floats). False for a size
// outside the range or a failed plan; the buffer is then unchanged.
bool RealFftForward(float* buffer, int32_t n);
// Inverse of the layout above back to n real samples in place, scaled by 1/n.
bool CcsFftInverse(float* buffer, int32_t n);

// Aligned float buffers for the transforms (zeroed); null on failure. FreeFftBuffer(null) is
// allowed.
float* AllocFftBuffer(int64_t floats);
void FreeFftBuffer(float* buffer);

// Replaces each of the length floats by its square root (negative values give 0).
void nspsbSqrt1(float* vector, int32_t length);

// FIR filtering. The tap state holds the filter, one delay state per channel holds the
// history, so one filter serves several channels and each channel's history carries across
// calls.
struct FirTapState {
    std::vector<float> taps;
};
struct FirDelayState {
    std::vector<float> line;  // the last taps - 1 inputs, newest last
};
// Binds the tap state to count taps copied from `taps`.
void nspsFirlInit(const float* taps, int32_t count, FirTapState* tapState);
// Makes a delay line fit the tap state; `delayBuffer` (may be null) gives its first contents,
// oldest first.
void nspsFirlInitDlyl(const FirTapState* tapState, const float* delayBuffer, FirDelayState* delayState);
// Installs new taps of the same count.
void nspsFirlSetTaps(const float* taps, FirTapState* tapState);
// Sets the delay line from `delayBuffer`, or clears it for null.
void nspsFirlSetDlyl(const FirTapState* tapState, const float* delayBuffer, FirDelayState* delayState);
// Filters count floats from input into output (they may be the same array) through the
// channel's delay line: out[i] = sum over j of taps[j] * x[i - j].
void nspsbFirl(const FirTapState* tapState, FirDelayState* delayState, const float* input,
               float* output, int32_t count);
