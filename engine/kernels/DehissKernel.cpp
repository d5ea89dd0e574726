// The dehisser's per-bin rule.

#include "engine/kernels/DehissKernel.h"

#include <cmath>

#include "platform/Fft.h"

float DehissThreshold(float absorption)
{
    // An absorption of 0 gives a threshold of 0, so no bin is attenuated; 50 gives 0.7 * (10 - 1)
    // = 6.3.
    return 0.7f * (std::pow(10.0f, absorption * 0.02f) - 1.0f);
}

float DehissFloor(float mix)
{
    return std::pow(10.0f, -mix * 0.05f);
}

float DehissGain(float magnitude, float threshold, float floor, bool inverse)
{
    // The fraction t is 0 up to the threshold and nears 1 far above it. With threshold 6.3 and
    // floor 0.5, a bin of 12.6 gets t = 0.5 and gain 0.75.
    const float t = magnitude > 0.0f ? std::fmax(0.0f, 1.0f - threshold / magnitude) : 0.0f;
    return inverse ? 1.0f - t : floor + (1.0f - floor) * t;
}

void DehissBins(float* spectrum, int32_t n, const DehissParams& p, float* magnitudes)
{
    const int32_t half = n / 2;
    // Without a curve, master mode falls back to the plain dehisser role, so the loop below never
    // reads a null curve.
    const bool master = p.dp_MasterMode != 0 && p.dp_Curve;
    // The dehisser's own bypass leaves the spectrum exactly as it is; in the master filter the
    // curve may still apply.
    if (!master && p.dp_BypDehiss)
        return;
    if (master && p.dp_BypDehiss && p.dp_BypFilter)
        return;
    for (int32_t k = 0; k < half; ++k) {
        float& re = spectrum[2 * k];
        float& im = spectrum[2 * k + 1];
        if (re == 0.0f)
            re = 0.0001f;
        if (im == 0.0f)
            im = 0.0001f;
        magnitudes[k] = re * re + im * im;
    }
    nspsbSqrt1(magnitudes, half);
    const float thr = DehissThreshold(p.dp_Absorption);
    const float floor = DehissFloor(p.dp_Mix);
    const bool inverse = p.dp_Inverse != 0;
    for (int32_t k = 0; k < half; ++k) {
        float g = DehissGain(magnitudes[k], thr, floor, inverse);
        if (master) {
            const float c = p.dp_Curve[k];
            // With only the dehisser bypassed the curve replaces the gain; with only the curve
            // bypassed g stays as computed. Both bypassed has already returned above.
            if (p.dp_BypDehiss)
                g = c;
            else if (!p.dp_BypFilter)
                g *= c;
        }
        spectrum[2 * k] *= g;
        spectrum[2 * k + 1] *= g;
    }
}

bool DehissSpectrum(float* frame, int32_t n, const DehissParams& params, float* magnitudes)
{
    if (!RealFftForward(frame, n))
        return false;
    DehissBins(frame, n, params, magnitudes);
    return CcsFftInverse(frame, n);
}
