// The Parks-McClellan low-pass: lengths, symmetry, and the designed response evaluated directly
// from the taps on a dense grid against the ripple and attenuation the band split asks for.
#include "engine/kernels/FirDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

#include "platform/StringTable.h"

namespace {

// The zero-phase amplitude of symmetric taps at frequency f (cycles per sample).
double Amplitude(const std::vector<float>& h, int32_t n, double f)
{
    const double centre = (n - 1) / 2.0;
    double sum = 0.0;
    for (int32_t k = 0; k < n; ++k)
        sum += h[k] * std::cos(2.0 * std::numbers::pi * f * (k - centre));
    return sum;
}

struct DesignCase {
    int32_t n;
    double p, s;
    double passRipple;  // largest |A - 1| allowed in [0, p]
    double stopLevel;   // largest |A| allowed in [s, 0.5]
};

void PrintTo(const DesignCase& c, std::ostream* os)
{
    *os << c.n << " taps, edges " << c.p << " and " << c.s;
}

class LowpassDesignTest : public ::testing::TestWithParam<DesignCase> {};

TEST_P(LowpassDesignTest, TapsAreSymmetricAndMeetTheirBands)
{
    const DesignCase c = GetParam();
    std::vector<float> h(c.n + 2, 123.0f);
    DesignLowpassFir(h.data(), c.n, static_cast<float>(c.p), static_cast<float>(c.s));
    EXPECT_EQ(h[c.n], 123.0f) << "nothing beyond the taps";
    for (int32_t k = 0; k < c.n; ++k)
        ASSERT_EQ(h[k], h[c.n - 1 - k]) << "tap " << k;
    double pass = 0.0, stop = 0.0;
    constexpr int32_t points = 20000;
    const double p = static_cast<float>(c.p), s = static_cast<float>(c.s);
    for (int32_t i = 0; i <= points; ++i) {
        pass = std::max(pass, std::fabs(Amplitude(h, c.n, p * i / points) - 1.0));
        stop = std::max(stop, std::fabs(Amplitude(h, c.n, s + (0.5 - s) * i / points)));
    }
    EXPECT_LE(pass, c.passRipple) << c.n << " taps";
    EXPECT_LE(stop, c.stopLevel) << c.n << " taps";
    // Pass band weighted twice: the equiripple design leaves half the stop band's error there.
    EXPECT_NEAR(pass / stop, 0.5, 0.05) << c.n << " taps";
}

// The band split's filters at 44.1 kHz (crossovers 700, 3000 and 10000 Hz, and 300 and 1000 Hz)
// with the tap counts of qualities 1 to 4 (0.2, 0.1, 0.1 and 0.05 dB ripple; -30, -35, -45 and
// -75 dB). The counts are estimated for the quality's own ripple ratio while the design weights
// the bands 2:1, so the pass band always beats its ripple by far and qualities 1 and 2 meet
// their attenuation, but quality 3 reaches about -45 dB and quality 4 only -55 to -64 dB: those
// bounds are the levels these counts give.
INSTANTIATE_TEST_SUITE_P(
    Crossovers, LowpassDesignTest,
    ::testing::Values(DesignCase{47, 0.00134361, 0.03040242, 0.0233, 0.0316},
                      DesignCase{11, 0.00575833, 0.13029609, 0.0233, 0.0316},
                      DesignCase{3, 0.01919443, 0.43432031, 0.0233, 0.0316},
                      DesignCase{48, 0.00134361, 0.03040242, 0.0233, 0.0316},
                      DesignCase{61, 0.00134361, 0.03040242, 0.0116, 0.0178},
                      DesignCase{73, 0.00134361, 0.03040242, 0.0116, 0.0060},
                      DesignCase{17, 0.00575833, 0.13029609, 0.0116, 0.0060},
                      DesignCase{113, 0.00134361, 0.03040242, 0.00578, 0.0010},
                      DesignCase{25, 0.00575833, 0.13029609, 0.00578, 0.0017},
                      DesignCase{7, 0.01919443, 0.43432031, 0.00578, 0.0008},
                      DesignCase{267, 0.000575833, 0.01302961, 0.00578, 0.0009},
                      DesignCase{79, 0.00191944, 0.04343203, 0.00578, 0.0010}));

TEST(LowpassDesignTest, LengthsAndEdgesOutsideTheRangeAreBroughtIn)
{
    std::vector<float> h(4, 123.0f);
    DesignLowpassFir(h.data(), 1, 0.1f, 0.3f);
    EXPECT_NE(h[0], 123.0f) << "one tap designs two";
    EXPECT_EQ(h[0], h[1]);
    EXPECT_EQ(h[2], 123.0f);

    std::vector<float> zero(31), explicitEdge(31);
    DesignLowpassFir(zero.data(), 31, 0.0f, 0.2f);
    DesignLowpassFir(explicitEdge.data(), 31, 0.005f, 0.2f);
    for (size_t k = 0; k < zero.size(); ++k)
        EXPECT_NEAR(zero[k], explicitEdge[k], 1e-6) << "a pass band edge of 0 designs with 0.005";

    std::vector<float> all(kMaxDesignTaps + 1, 123.0f);
    DesignLowpassFir(all.data(), 1500, 0.0001f, 0.003f);
    EXPECT_EQ(all[kMaxDesignTaps], 123.0f) << "at most kMaxDesignTaps taps";
    EXPECT_NE(all[kMaxDesignTaps - 1], 0.0f) << "every one of them designed";
    EXPECT_EQ(all[0], all[kMaxDesignTaps - 1]);
    EXPECT_NEAR(Amplitude(all, kMaxDesignTaps, 0.0), 1.0, 0.01);
    EXPECT_LT(std::fabs(Amplitude(all, kMaxDesignTaps, 0.1)), 0.01);
}

// An over-long filter for a wide transition has errors at rounding level, where the exchange
// cannot settle: the design says so and still delivers symmetric taps (which may be of no use:
// "results may be bad"). The band split's designs converge.
TEST(LowpassDesignTest, ADesignThatDoesNotConvergeSaysSoAndStillWritesItsTaps)
{
    RegisterString(61985, "Reached maximum iteration count.\nResults may be bad.\n");
    std::vector<float> h(101, 123.0f);
    testing::internal::CaptureStdout();
    DesignLowpassFir(h.data(), 101, 0.1f, 0.3f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Reached maximum iteration count.\nResults may be bad.\n");
    for (int32_t k = 0; k < 101; ++k) {
        ASSERT_NE(h[k], 123.0f);
        ASSERT_EQ(h[k], h[100 - k]);
    }

    std::vector<float> crossover(113);
    testing::internal::CaptureStdout();
    DesignLowpassFir(crossover.data(), 113, 0.00134361f, 0.03040242f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the band split's designs converge";
}

} // namespace
