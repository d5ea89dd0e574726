// The graphic equaliser's five sections measured with a sine stepped through the audio band:
// each level after the filter matches the product of the sections' analytic responses
// (m (1 + (2 mix - 1) A(z)) with A the tuned second-order all-pass) within 0.1 dB.
#include "effects/EqKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// AnalyticDb evaluates the sections' formula at one frequency, MeasuredDb sends a sine of that
// frequency through the real kernel, and the test compares the two in decibels. Both read the same
// EqParams, which must have gone through ComputeEqResponse first. The all-pass turns only the
// phase, so a section's gain comes from adding it to the direct signal: at 0 Hz it is 1, and the
// section gives es_Scale * 2 * es_Mix.
double AnalyticDb(const EqParams& p, double f, int32_t rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = p.ep_Volume;
    for (int32_t s = 0; s < p.ep_Count; ++s) {
        const EqSection& sec = p.ep_Sections[s];
        const double d = sec.es_Pole;
        const double k = static_cast<double>(static_cast<float>((1.0f + sec.es_Pole) * sec.es_Cosine));
        const std::complex<double> a = (d + k * z1 + z2) / (1.0 + k * z1 + d * z2);
        h *= static_cast<double>(sec.es_Scale) * (1.0 + (2.0 * sec.es_Mix - 1.0) * a);
    }
    return 20.0 * std::log10(std::abs(h));
}

// A new kernel for each call keeps one frequency's history out of the next.
double MeasuredDb(const EqParams& p, double f, int32_t rate)
{
    EqKernel kernel;
    EqFilter(p, kernel, true);
    // The first 30000 outputs, about 0.7 seconds, are skipped so that the filters' onset is not
    // measured.
    const int32_t settle = 30000;
    // At least 40 periods, otherwise half a second: 30 Hz takes 40 periods or 58800 samples, 1000
    // Hz takes 500 or 22050.
    const int32_t periods = std::max(40, static_cast<int32_t>(f * 0.5));
    const int32_t n = static_cast<int32_t>(std::floor(periods * rate / f));
    std::vector<float> x(settle + n), y(settle + n);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * f * i / rate));
    EqProcessValues(p, kernel, x, y, 1);
    double s = 0.0, c = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double w = 2.0 * std::numbers::pi * f * (settle + i) / rate;
        s += y[settle + i] * std::sin(w);
        c += y[settle + i] * std::cos(w);
    }
    // Sine and cosine sums together give the amplitude whatever the phase shift. An unchanged 0.25
    // sine sums to 0.25 * n / 2, which comes back as 0.25 and 0 dB.
    const double amplitude = 2.0 / n * std::hypot(s, c);
    return 20.0 * std::log10(amplitude / 0.25);
}

TEST(GraphEqResponseTest, SteppedSineMatchesTheSectionsAnalyticResponse)
{
    const int32_t rate = 44100;
    EqParams p;
    const float freq[5] = {100.0f, 300.0f, 1234.5f, 3000.0f, 10000.0f};
    const float q[5] = {1.0f, 2.0f, 0.7f, 1.5f, 1.0f};
    const float gain[5] = {6.0f, -4.0f, 3.7f, -10.0f, 8.0f};
    for (int b = 0; b < 5; ++b)
        AddEqSection(p, freq[b], q[b], gain[b]);
    p.ep_Volume = EqVolumeFactor(-3.0f);
    // AddEqSection is not told the rate, so this call has to follow the last section and precede
    // both calculations.
    ComputeEqResponse(p, rate);
    double largest = 0.0;
    // Steps of a quarter upwards give 29 frequencies, the last near 15500 Hz.
    for (double f = 30.0; f < 19000.0; f *= 1.25) {
        const double analytic = AnalyticDb(p, f, rate);
        const double measured = MeasuredDb(p, f, rate);
        EXPECT_NEAR(measured, analytic, 0.1) << f << " Hz";
        // Adding 3 takes the volume of -3 dB out again, leaving what the sections alone do.
        largest = std::max(largest, std::fabs(analytic + 3.0));
    }
    // The response is no flat line: the bands are heard.
    EXPECT_GT(largest, 5.0);
}

} // namespace
