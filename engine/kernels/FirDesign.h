// Linear-phase low-pass FIR design by the Parks-McClellan algorithm (Remez exchange,
// equiripple). The multiband dynamics of the master and the stereo enhancer design their band
// splits with it when they are set up, never per sample.
//
// Frequencies are fractions of the sample rate (0 .. 0.5). The design is plain computation in
// double precision; its working arrays are allocated for the run and freed at the end.
#pragma once

#include <cstdint>

// The most taps one design makes.
inline constexpr int32_t kMaxDesignTaps = 1000;

// Designs n taps (n clamped to 2 .. kMaxDesignTaps) of a low-pass with pass band [0, p] (weight 2)
// and stop band [s, 0.5] (weight 1) into taps[0 .. n-1]; the taps are symmetric. A p below
// 1e-7 designs with 0.005. Writes nothing when the working memory cannot be had.
void DesignLowpassFir(float* taps, int32_t n, float p, float s);

// The general exchange for even-symmetric filters (kind 1, band pass): `bands` bands with two
// edges each, one desired value and one weight per band. Returns false when its memory could
// not be had (taps untouched). After 40 iterations without convergence it writes the text
// "Reached maximum iteration count.\nResults may be bad.\n" to standard output and designs from
// the last extremal set.
bool RemezExchange(float* taps, int32_t n, int32_t bands, const double* edges,
                   const double* desired, const double* weights, int32_t kind);
