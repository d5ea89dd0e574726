// The dehisser's per-bin rule against its formulas: threshold and floor, the gain at the
// threshold and at twice it, the bypass and inverse cases, and the master filter's curve.
#include "engine/kernels/DehissKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct GainCase {
    const char* name;
    float absorption, mix;
    float magnitudeOverThreshold;  // the bin's magnitude in thresholds; < 0: a fixed magnitude of 1000
    bool inverse;
    double expected;               // < -1: computed below from the floor
};

class DehissGainTest : public ::testing::TestWithParam<GainCase> {};

TEST_P(DehissGainTest, GainOfABin)
{
    const GainCase& c = GetParam();
    const float thr = DehissThreshold(c.absorption);
    const float e = DehissFloor(c.mix);
    const float m = c.magnitudeOverThreshold < 0.0f ? 1000.0f : c.magnitudeOverThreshold * thr;
    double expected = c.expected;
    if (expected == -2.0)
        expected = e;
    else if (expected == -3.0)
        expected = e + (1.0 - e) / 2.0;
    EXPECT_NEAR(DehissGain(m, thr, e, c.inverse), expected, 1e-6) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rule, DehissGainTest,
    ::testing::Values(GainCase{"absorption 0 passes", 0.0f, 15.0f, -1.0f, false, 1.0},
                      GainCase{"absorption 0 inverse is silent", 0.0f, 15.0f, -1.0f, true, 0.0},
                      GainCase{"mix 0 passes a quiet bin", 50.0f, 0.0f, 0.5f, false, 1.0},
                      GainCase{"at the threshold: the floor", 10.0f, 15.0f, 1.0f, false, -2.0},
                      GainCase{"below the threshold: the floor", 10.0f, 15.0f, 0.25f, false, -2.0},
                      GainCase{"twice the threshold: halfway", 10.0f, 15.0f, 2.0f, false, -3.0},
                      GainCase{"inverse at twice the threshold", 10.0f, 15.0f, 2.0f, true, 0.5}));

TEST(DehissThreshold, ValuesOfTheCorrection)
{
    EXPECT_FLOAT_EQ(DehissThreshold(0.0f), 0.0f);
    EXPECT_NEAR(DehissThreshold(10.0f), 0.7 * (std::pow(10.0, 0.2) - 1.0), 1e-6);
    EXPECT_NEAR(DehissThreshold(100.0f), 69.3, 1e-3);
    EXPECT_NEAR(DehissFloor(20.0f), 0.1, 1e-7);
}

// A spectrum of n = 16 with every bin at magnitude 5 (real part 3, imaginary 4) and the
// Nyquist bin at 7: each case gives the factor every lower bin gets, the Nyquist bin never changes.
struct BinsCase {
    const char* name;
    int16_t master, bypDehiss, bypFilter, inverse;
    double factor;  // < 0: the dehiss gain g (times the curve where the case says)
    bool curve;
};

class DehissBinsTest : public ::testing::TestWithParam<BinsCase> {};

TEST_P(DehissBinsTest, FactorOfEveryBin)
{
    const BinsCase& c = GetParam();
    constexpr int32_t n = 16;
    std::vector<float> spectrum(n + 2);
    for (int k = 0; k < n / 2; ++k) {
        spectrum[2 * k] = 3.0f;
        spectrum[2 * k + 1] = 4.0f;
    }
    spectrum[n] = 7.0f;
    std::vector<float> curve(n / 2, 0.25f);
    std::vector<float> work(n / 2);
    DehissParams p;
    // Threshold so that magnitude 5 is twice it: g = e + (1 - e) / 2.
    p.dp_Absorption = 50.0f * std::log10(2.5f / 0.7f + 1.0f);
    p.dp_Mix = 20.0f;
    p.dp_MasterMode = c.master;
    p.dp_BypDehiss = c.bypDehiss;
    p.dp_BypFilter = c.bypFilter;
    p.dp_Inverse = c.inverse;
    p.dp_Curve = curve.data();
    DehissBins(spectrum.data(), n, p, work.data());
    const double g = c.inverse ? 0.5 : 0.1 + 0.9 / 2.0;
    const double factor = c.factor >= 0.0 ? c.factor : (c.curve ? g * 0.25 : g);
    for (int k = 0; k < n / 2; ++k) {
        EXPECT_NEAR(spectrum[2 * k], 3.0 * factor, 1e-4) << c.name << " bin " << k;
        EXPECT_NEAR(spectrum[2 * k + 1], 4.0 * factor, 1e-4) << c.name << " bin " << k;
    }
    EXPECT_EQ(spectrum[n], 7.0f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Roles, DehissBinsTest,
    ::testing::Values(BinsCase{"dehisser", 0, 0, 0, 0, -1.0, false},
                      BinsCase{"dehisser bypassed", 0, 1, 0, 0, 1.0, false},
                      BinsCase{"master: rule and curve", 1, 0, 0, 0, -1.0, true},
                      BinsCase{"master: curve alone", 1, 1, 0, 0, 0.25, false},
                      BinsCase{"master: rule alone", 1, 0, 1, 0, -1.0, false},
                      BinsCase{"master: both bypassed", 1, 1, 1, 0, 1.0, false},
                      BinsCase{"master: inverse with the curve", 1, 0, 0, 1, -1.0, true}));

TEST(DehissSpectrum, AbsorptionZeroGivesTheFrameBack)
{
    constexpr int32_t n = 256;
    std::vector<float> frame(n + 2), work(n / 2);
    for (int i = 0; i < n; ++i)
        frame[i] = static_cast<float>(1000.0 * std::sin(0.3 * i) + 37.0 * std::cos(1.7 * i));
    const std::vector<float> before(frame.begin(), frame.begin() + n);
    DehissParams p;
    p.dp_Absorption = 0.0f;
    ASSERT_TRUE(DehissSpectrum(frame.data(), n, p, work.data()));
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(frame[i], before[i], 0.01) << i;
}

} // namespace
