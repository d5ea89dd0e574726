#pragma once
// The dehisser's per-bin rule, shared by the offline dehisser (the spectral library's FFT
// filter engine calls it for every frame) and the master section's real-time dehisser.
//
// Each bin whose magnitude lies near or below a threshold is pulled down towards a floor;
// louder bins pass. In the master filter role a drawn curve of gains joins in. The threshold is
// in the units of the unscaled transform of the engine's windowed frames (16-bit sample scale).
//
// Plain functions on caller-owned arrays: no allocation, no state, any thread.

#include <cstdint>

struct DehissParams {
    float dp_Absorption = 10.0f;    // correction, 0..100: sets the threshold
    float dp_Mix = 15.0f;           // attenuation of bins below the threshold, dB (0..30)
    int16_t dp_BypDehiss = 0;       // the dehiss stage is bypassed
    int16_t dp_BypFilter = 0;       // the master filter curve is bypassed
    int16_t dp_Inverse = 0;         // keep the hiss, remove the signal
    int16_t dp_MasterMode = 0;      // 1: the master filter's curve joins in
    const float* dp_Curve = nullptr; // master mode: one linear gain per bin, n/2 of them
};

// thr = 0.7 (10^(Absorption / 50) - 1).
float DehissThreshold(float absorption);
// e = 10^(-Mix / 20).
float DehissFloor(float mix);
// The gain of a bin of magnitude `magnitude` in the dehisser role (curve not included).
float DehissGain(float magnitude, float threshold, float floor, bool inverse);

// The rule on a transformed frame (n + 2 floats in the platform FFT's layout): bins 0 .. n/2 - 1
// are scaled, the Nyquist bin is never touched. Real or imaginary parts that are exactly 0 are
// replaced by 0.0001 first so a silent bin never divides by zero. `magnitudes` takes n/2 floats.
void DehissBins(float* spectrum, int32_t n, const DehissParams& params, float* magnitudes);

// Forward transform, the rule, inverse transform of one frame of n real samples in place
// (n + 2 floats, n a power of two). The dehisser bypass alone lets the frame pass the transforms
// unchanged. False when the transform fails (the frame is then as it came).
bool DehissSpectrum(float* frame, int32_t n, const DehissParams& params, float* magnitudes);
