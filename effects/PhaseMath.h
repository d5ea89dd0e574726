#pragma once
// The phase vocoder's angle functions as polynomials: atan2 and the sine and cosine of one angle
// in plain float arithmetic, inline, without calls or table look-ups (the library's calls were
// most of the time of a loop over a frame's bins). Both stay within 1e-6 rad (atan2) and 1e-6 (sine, cosine) of the exact
// values: atan2 for every pair of finite values, the sine and cosine for angles in [-2 pi, 2 pi]
// (the vocoder keeps its phases within one turn).

#include <cstdint>

// atan(t) for |t| <= tan(pi / 8): the series to t^15, whose first dropped term is below 1e-8.
inline float PhaseAtanSmall(float t)
{
    const float t2 = t * t;
    float p = -1.0f / 15.0f;
    p = p * t2 + 1.0f / 13.0f;
    p = p * t2 - 1.0f / 11.0f;
    p = p * t2 + 1.0f / 9.0f;
    p = p * t2 - 1.0f / 7.0f;
    p = p * t2 + 1.0f / 5.0f;
    p = p * t2 - 1.0f / 3.0f;
    return t + t * t2 * p;
}

// atan2(y, x) in (-pi, pi]; 0 for (0, 0), as the library gives for positive zeros.
inline float PhaseAtan2(float y, float x)
{
    constexpr float kPi = 3.14159265358979f, kHalfPi = 1.57079632679490f, kQuarterPi = 0.785398163397448f;
    const float ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const float big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
    const float z = big > 0 ? small / big : 0.0f;  // in [0, 1]
    // Above tan(pi / 8) the angle is pi / 4 plus the atan of (z - 1) / (z + 1).
    const bool upper = z > 0.414213562f;
    const float t = upper ? (z - 1.0f) / (z + 1.0f) : z;
    float a = PhaseAtanSmall(t) + (upper ? kQuarterPi : 0.0f);
    a = ay > ax ? kHalfPi - a : a;
    a = x < 0 ? kPi - a : a;
    return y < 0 ? -a : a;
}

// The sine and cosine of a: the angle less its nearest multiple of pi / 2 (taken off in two
// parts, so the remainder keeps its precision), the two series on [-pi / 4, pi / 4], and the
// quadrant choosing and signing them.
inline void PhaseSinCos(float a, float* s, float* c)
{
    constexpr float kTwoOverPi = 0.636619772367581f;
    constexpr float kHalfPiHigh = 1.5707963705062866f;       // pi / 2 as a float
    constexpr float kHalfPiLow = -4.37113900018624283e-8f;   // what that float misses
    constexpr float kRound = 12582912.0f;                    // 1.5 x 2^23: adds and rounds to whole
    const float q = (a * kTwoOverPi + kRound) - kRound;
    const float r = (a - q * kHalfPiHigh) - q * kHalfPiLow;
    const float r2 = r * r;
    float ps = -1.0f / 39916800.0f;
    ps = ps * r2 + 1.0f / 362880.0f;
    ps = ps * r2 - 1.0f / 5040.0f;
    ps = ps * r2 + 1.0f / 120.0f;
    ps = ps * r2 - 1.0f / 6.0f;
    const float sr = r + r * r2 * ps;
    float pc = 1.0f / 479001600.0f;
    pc = pc * r2 - 1.0f / 3628800.0f;
    pc = pc * r2 + 1.0f / 40320.0f;
    pc = pc * r2 - 1.0f / 720.0f;
    pc = pc * r2 + 1.0f / 24.0f;
    pc = pc * r2 - 0.5f;
    const float cr = 1.0f + r2 * pc;
    const int32_t quadrant = static_cast<int32_t>(q) & 3;
    const float sOut = (quadrant & 1) ? cr : sr;
    const float cOut = (quadrant & 1) ? sr : cr;
    *s = (quadrant & 2) ? -sOut : sOut;
    *c = ((quadrant + 1) & 2) ? -cOut : cOut;
}
