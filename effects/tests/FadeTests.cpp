// The fade's gain parabola: the fixed linear example, every sample width against the parabola
// computed here, the shapes of "Exp." and "Log.", unity fades and clamping.
#include "effects/Fade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// g(k) = g0 + s1 k + a k (k - 1) / 2, the closed form of the per-sample recursion.
double Parabola(int start, int end, int c, int n, int k)
{
    // The unit is 2^-27, and one percent is 1342177 units, rounded down. So 100 percent is
    // 134217700 units, slightly less than 1.
    const double unit = 1.0 / 134217728.0;
    const double gs = start * 1342177.0 * unit, ge = end * 1342177.0 * unit;
    // The sign is turned for falling fades, so that a positive c lifts the middle of the curve in
    // both directions.
    const int cc = end < start ? -c : c;
    const double s0 = (ge - gs) / n;
    // s0 is the even step and s1 the first step: c = 100 doubles it in a fade-in, c = -100 makes
    // it 0. The term a then changes the step evenly so that the gain arrives close to ge after n
    // samples.
    const double s1 = s0 * (cc + 100) / 100.0;
    const double a = 2.0 * (s0 - s1) / n;
    return gs + s1 * k + a * k * (k - 1) / 2.0;
}

TEST(Fade, LinearFadeInOverFourSamples)
{
    std::vector<int16_t> v(4, 10000);
    Fade16(FadeSetup(0, 100, 0), v, -32768, 32767);
    // The second value is 2499, not 2500: a quarter of the slightly short full gain gives
    // 2499.998, and the fraction is cut off. The end gain belongs to the sample after the last, so
    // 10000 is not reached.
    EXPECT_EQ(v, (std::vector<int16_t>{0, 2499, 4999, 7499}));
}

struct FadeCase {
    int start, end, c, n;
};

class FadeShapes : public testing::TestWithParam<FadeCase> {};

TEST_P(FadeShapes, EveryWidthFollowsTheParabola)
{
    const FadeCase p = GetParam();
    const FadeCurve curve = FadeSetup(p.start, p.end, p.c);
    std::vector<int16_t> v16(p.n, 20000);
    std::vector<float> vf(p.n, 0.5f);
    std::vector<int8_t> v8(p.n, 100);
    Fade16(curve, v16, -32768, 32767);
    FadeFloat(curve, vf);
    Fade8(curve, v8, -128, 127);
    for (int k = 0; k < p.n; ++k) {
        const double g = Parabola(p.start, p.end, p.c, p.n, k);
        // The limit matters for the fade from 100 to 200, where 20000 would rise towards 40000.
        // The float expectation below has no limit.
        ASSERT_NEAR(v16[k], std::min(32767.0, 20000.0 * g), 1.0) << k;
        ASSERT_NEAR(vf[k], 0.5 * g, 1e-4) << k;
        ASSERT_NEAR(v8[k], std::min(127.0, 100.0 * g), 2.0) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, FadeShapes,
                         testing::Values(FadeCase{0, 100, 0, 1000}, FadeCase{100, 0, 0, 777},
                                         FadeCase{0, 100, 100, 1000}, FadeCase{0, 100, -100, 1000},
                                         FadeCase{100, 0, 100, 1000}, FadeCase{100, 0, -100, 513},
                                         FadeCase{50, 150, 40, 2048}, FadeCase{100, 200, 0, 300}));

TEST(Fade, ExpAndLogShapes)
{
    const int n = 1000;
    // At sample 500 the fade-in from 0 to 100 gives about 7505 for c = 100, 5000 for c = 0 and
    // 2495 for c = -100, so the margin of 1000 is passed clearly. The fade-outs give nearly the
    // same middle values.
    auto mid = [&](int start, int end, int c) {
        std::vector<int16_t> v(n, 10000);
        Fade16(FadeSetup(start, end, c), v, -32768, 32767);
        return v[n / 2];
    };
    // "Exp." rises fastest at the start of a fade-in and keeps a fade-out high at first.
    EXPECT_GT(mid(0, 100, 100), mid(0, 100, 0) + 1000);
    EXPECT_GT(mid(100, 0, 100), mid(100, 0, 0) + 1000);
    // "Log." does the opposite.
    EXPECT_LT(mid(0, 100, -100), mid(0, 100, 0) - 1000);
    EXPECT_LT(mid(100, 0, -100), mid(100, 0, 0) - 1000);
}

TEST(Fade, UnityFadeKeepsTheDataUpToTruncation)
{
    std::vector<int16_t> v(300);
    for (int i = 0; i < 300; ++i)
        v[i] = static_cast<int16_t>(i * 211 - 30000);
    const auto orig = v;
    // With equal ends the even step is 0, so the curve value 70 has nothing to bend.
    Fade16(FadeSetup(100, 100, 70), v, -32768, 32767);
    for (int i = 0; i < 300; ++i)
        ASSERT_LE(std::abs(v[i] - orig[i]), 1) << i;
}

TEST(Fade, RaisingToTwiceClampsAtFullScale)
{
    std::vector<int16_t> v(100, 30000);
    Fade16(FadeSetup(100, 200, 0), v, -32768, 32767);
    // The last of 100 samples has a gain of about 1.99: 30000 would become 59700 and -120 about
    // -239, both beyond their limits. The float 0.9 becomes about 1.79 and is kept.
    EXPECT_EQ(v.back(), 32767);
    std::vector<int8_t> b(100, -120);
    Fade8(FadeSetup(100, 200, 0), b, -128, 127);
    EXPECT_EQ(b.back(), -128);
    std::vector<float> f(100, 0.9f);
    FadeFloat(FadeSetup(100, 200, 0), f);
    EXPECT_GT(f.back(), 1.7f);
}

// The step is a gain difference divided by the sample count, so a span without samples must be
// left before that division.
TEST(Fade, EmptySpanIsLeftAlone)
{
    std::vector<int16_t> v;
    Fade16(FadeSetup(0, 100, 0), v, -32768, 32767);
    EXPECT_TRUE(v.empty());
}

} // namespace
