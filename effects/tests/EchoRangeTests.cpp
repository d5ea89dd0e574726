// The destructive echo: a click becomes a train of clicks, the delay's range check, growing
// echoes clamping, stereo values echoing into their own channel, and the recursion in float.
#include "effects/EchoRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(EchoRange, ClickBecomesAFallingTrain)
{
    const int32_t d = EchoDelayFrames(44100.0, 10);
    ASSERT_EQ(d, 441);
    std::vector<int16_t> v(4 * d, 0);
    v[0] = 10000;
    EchoValues16(v, d, 80, -32768, 32767);
    EXPECT_EQ(v[d], 8000);
    EXPECT_EQ(v[2 * d], 6400);
    EXPECT_EQ(v[3 * d], 5120);
    for (int i = 1; i < 4 * d; ++i) {
        if (i % d == 0)
            continue;
        ASSERT_EQ(v[i], 0) << i;
    }
}

TEST(EchoRange, RangeMustBeLongerThanTheDelay)
{
    const int32_t d = EchoDelayFrames(44100.0, 500);
    EXPECT_EQ(d, 22050);
    EXPECT_EQ(CheckEchoRange(d, d), kMsgRangeShorterThanDelay);
    EXPECT_EQ(CheckEchoRange(d - 1, d), 61353);
    EXPECT_EQ(CheckEchoRange(d + 1, d), 0);

    // One frame longer changes only the last frame.
    std::vector<int16_t> v(d + 1, 1000);
    EchoValues16(v, d, 50, -32768, 32767);
    for (int i = 0; i < d; ++i)
        ASSERT_EQ(v[i], 1000);
    EXPECT_EQ(v[d], 1500);
}

TEST(EchoRange, DecayAboveHundredGrowsUntilItClamps)
{
    std::vector<int16_t> v(20 * 4, 0);
    v[0] = 1000;
    EchoValues16(v, 4, 200, -32768, 32767);
    EXPECT_EQ(v[4], 2000);
    EXPECT_EQ(v[8], 4000);
    EXPECT_EQ(v[76], 32767);

    std::vector<int8_t> b(40, 0);
    b[0] = -100;
    EchoValues8(b, 4, 200, -128, 127);
    EXPECT_EQ(b[36], -128);
}

TEST(EchoRange, NegativeValuesTruncateTowardZero)
{
    std::vector<int16_t> v{-999, 0};
    EchoValues16(v, 1, 33, -32768, 32767);
    EXPECT_EQ(v[1], -329); // -999 * 33 / 100 = -329.67
}

TEST(EchoRange, InterleavedChannelsEchoIntoThemselves)
{
    const int32_t d = 5;
    std::vector<int16_t> v(2 * 3 * d, 0);
    v[0] = 10000; // left
    v[1] = -5000; // right
    EchoValues16(v, 2 * d, 80, -32768, 32767);
    EXPECT_EQ(v[2 * d], 8000);
    EXPECT_EQ(v[2 * d + 1], -4000);
    EXPECT_EQ(v[4 * d], 6400);
    EXPECT_EQ(v[4 * d + 1], -3200);
}

TEST(EchoRange, FloatFollowsTheRecursion)
{
    std::vector<float> x(50);
    for (int i = 0; i < 50; ++i)
        x[i] = std::sin(i * 0.7f) * 0.5f;
    std::vector<float> v = x;
    EchoValuesFloat(v, 7, 65);
    std::vector<double> y(x.begin(), x.end());
    for (int k = 7; k < 50; ++k)
        y[k] = x[k] + y[k - 7] * 0.65;
    for (int k = 0; k < 50; ++k)
        ASSERT_NEAR(v[k], y[k], 1e-5) << k;
}

} // namespace
