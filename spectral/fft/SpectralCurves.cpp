// The curve operations of the FFT filter on the working curve store.

#include "spectral/fft/SpectralCurves.h"

#include <algorithm>
#include <cmath>

#include "spectral/SpectralParams.h"

namespace {

// The smallest gain inverting takes: -120 dB, so a bin drawn to nothing comes back loud but
// finite, and PreventClipping can still bring it down.
constexpr float kSmallestGain = 1.0e-6f;

CurveSet* CurrentSet()
{
    SpectralParams& w = WorkingSpectralParams;
    if (!w.s.CurvesValid)
        return nullptr;
    return &w.s.Curves[std::clamp<int>(w.p.Mode, 1, 3) - 1];
}

// Bins of the products: half of Resolution within the store.
int32_t ProductBins()
{
    const SpectralParams& w = WorkingSpectralParams;
    return std::min(w.p.Resolution, w.s.ResolutionInUse) / 2;
}

// The gain that turns a target back into a filter value; where the analysis left nothing
// (a zero spectrum) the filter value stays.
inline void FilterFromTarget(CurveSet& c, int32_t k)
{
    if (c.SpectrumCurve[k] > 0.0f)
        c.FilterCurve[k] = c.TargetCurve[k] / c.SpectrumCurve[k];
}

void RecomputeProducts(int firstSet, int lastSet)
{
    SpectralParams& w = WorkingSpectralParams;
    if (!w.s.CurvesValid)
        return;
    const int32_t bins = ProductBins();
    CurveSet* sets = w.s.Curves;
    if (w.p.Edit_Mode == 2) {
        for (int s = firstSet; s <= lastSet; ++s)
            for (int32_t k = 0; k < bins; ++k)
                sets[s].TargetCurve[k] = sets[s].SpectrumCurve[k] * sets[s].FilterCurve[k];
    } else if (w.p.Edit_Mode == 3) {
        for (int32_t k = 0; k < bins; ++k) {
            // A static gain of exactly 1.0 is a bin nobody drew: it shows the spectrum.
            const bool untouched = sets[kCurveStatic].FilterCurve[k] == 1.0f;
            for (int s = firstSet; s <= lastSet; ++s) {
                if (untouched)
                    sets[s].TargetCurve[k] = sets[s].SpectrumCurve[k];
                else
                    FilterFromTarget(sets[s], k);
            }
        }
    }
}

} // namespace

int32_t CurveOpBins()
{
    const SpectralParams& w = WorkingSpectralParams;
    const int32_t shown = w.s.DisplayedResolution > 0 ? w.s.DisplayedResolution : w.p.Resolution;
    return std::max(0, std::min(shown, w.s.ResolutionInUse) / 2);
}

void ResetCurveToFlat()
{
    CurveSet* c = CurrentSet();
    if (!c)
        return;
    for (int32_t k = 0, n = CurveOpBins(); k < n; ++k) {
        c->TargetCurve[k] = c->SpectrumCurve[k];
        c->FilterCurve[k] = 1.0f;
    }
}

void InvertFilterCurve()
{
    CurveSet* c = CurrentSet();
    if (!c)
        return;
    for (int32_t k = 0, n = CurveOpBins(); k < n; ++k) {
        c->FilterCurve[k] = 1.0f / std::max(c->FilterCurve[k], kSmallestGain);
        c->TargetCurve[k] = c->SpectrumCurve[k] * c->FilterCurve[k];
    }
    PreventClipping();
}

void PreventClipping()
{
    CurveSet* c = CurrentSet();
    if (!c)
        return;
    const SpectralParams& w = WorkingSpectralParams;
    const int32_t n = CurveOpBins();
    // The output gain rides in the curves; the comparison is of the shape alone.
    const double gain = std::pow(10.0, w.p.Vol * 0.05);
    double filtered = 0.0, staticSum = 0.0, endSum = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        filtered += c->TargetCurve[k] / gain;
        staticSum += w.s.Curves[kCurveStatic].SpectrumCurve[k];
        endSum += w.s.Curves[kCurveEnd].SpectrumCurve[k];
    }
    const double reference = std::max(staticSum, endSum);
    if (!(filtered > 0.0))
        return;
    const double ratio = reference / filtered;
    if (ratio >= 1.0)
        return;
    const float r = static_cast<float>(ratio);
    for (int32_t k = 0; k < n; ++k) {
        c->TargetCurve[k] *= r;
        if (c->SpectrumCurve[k] > 0.0f)
            c->FilterCurve[k] = c->TargetCurve[k] / c->SpectrumCurve[k];
        else
            c->FilterCurve[k] *= r;
    }
}

void PreventClippingInEverySet()
{
    SpectralFilterParams& p = WorkingSpectralParams.p;
    const int16_t mode = p.Mode;
    for (int16_t m = 1; m <= 3; ++m) {
        p.Mode = m;
        PreventClipping();
    }
    p.Mode = mode;
}

void AnalysisToFilter()
{
    CurveSet* c = CurrentSet();
    if (!c)
        return;
    for (int32_t k = 0, n = CurveOpBins(); k < n; ++k)
        c->FilterCurve[k] = c->SpectrumCurve[k];
    RecomputeTargetCurves();
    PreventClipping();
}

void RecomputeCurveProducts()
{
    RecomputeProducts(kCurveStatic, kCurveEnd);
}

void RecomputeStaticProduct()
{
    RecomputeProducts(kCurveStatic, kCurveStatic);
}

void ResampleCurvePair(const float* oldTarget, const float* oldFilter, float* newFilter, float* newTarget,
                       int32_t m, int32_t n)
{
    if (m <= 0 || n <= 0 || m == n)
        return;
    ResampleCurve(oldFilter, m, newFilter, n);
    ResampleCurve(oldTarget, m, newTarget, n);
}
