// The scope's arithmetic: a plot too small keeps the old geometry, a silent buffer finds no
// trigger, a rising zero crossing starts the trace, and the correlator puts left-only material
// on the falling diagonal and identical channels on the vertical centre line.
#include "engine/display/Scope.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Scope, GeometryOfAWindowAndATooSmallOne)
{
    ScopeGeometry g;
    ASSERT_TRUE(ComputeScopeGeometry(g, 415, 262));
    EXPECT_EQ(g.Right, 400);
    EXPECT_EQ(g.Bottom, 250);
    EXPECT_EQ(g.GridX, 39);
    EXPECT_EQ(g.GridY, 20);
    EXPECT_EQ(g.CenterY, 150);
    EXPECT_EQ(g.CenterX, 205);
    EXPECT_EQ(g.YScale, 655);
    EXPECT_EQ(g.XScale, 336);
    const ScopeGeometry before = g;
    EXPECT_FALSE(ComputeScopeGeometry(g, 500, 60)); // plot bottom 50: no room
    EXPECT_FALSE(ComputeScopeGeometry(g, 19, 400));
    EXPECT_EQ(g.Right, before.Right);
    EXPECT_EQ(g.YScale, before.YScale);
    EXPECT_TRUE(ComputeScopeGeometry(g, 30, 70)); // the smallest plot divides by 5 and 5
}

TEST(Scope, TriggerAfterARisingZeroCrossing)
{
    std::vector<int16_t> silent(2000, 0);
    EXPECT_EQ(FindScopeTrigger(silent.data(), 2000), -1);
    std::vector<int16_t> v = {5, 3, -2, -7, 0, 4, 9};
    EXPECT_EQ(FindScopeTrigger(v.data(), static_cast<int32_t>(v.size())), 6); // after the 4
    std::vector<int16_t> late(1200, 100);
    late[1100] = -5;
    late[1101] = 5;
    EXPECT_EQ(FindScopeTrigger(late.data(), 1200), -1); // beyond the 1000 values searched
}

TEST(Scope, CorrelatorFiguresOfMonoLeftOnlyAndAntiphase)
{
    ScopeGeometry g;
    ASSERT_TRUE(ComputeScopeGeometry(g, 415, 262));
    int32_t x = 0, y = 0;
    for (int32_t v : {-30000, -1000, 1000, 30000}) {
        ScopeCorrelatorPoint(g, v, v, &x, &y); // identical channels: the vertical line
        EXPECT_EQ(x, g.CenterX);
        ScopeCorrelatorPoint(g, v, -v, &x, &y); // opposite phase: the horizontal line
        EXPECT_EQ(y, g.CenterY);
    }
    // Left only: upper left for positive values, lower right for negative ones.
    ScopeCorrelatorPoint(g, 20000, 0, &x, &y);
    EXPECT_LT(x, g.CenterX);
    EXPECT_LT(y, g.CenterY);
    ScopeCorrelatorPoint(g, -20000, 0, &x, &y);
    EXPECT_GT(x, g.CenterX);
    EXPECT_GT(y, g.CenterY);
    EXPECT_EQ(ScopeWaveY(g, 0), g.CenterY);
}

TEST(Scope, BufferValuesTakeTheUpperSixteenBits)
{
    const uint8_t packed24[] = {0x11, 0x34, 0x12, 0x22, 0xCD, 0xAB};
    int16_t out[4] = {};
    EXPECT_EQ(ScopeBufferValues(packed24, 2, 24, false, out), 1);
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(out[1], static_cast<int16_t>(0xABCD));
    const int32_t wide[] = {0x12345678, -65536};
    EXPECT_EQ(ScopeBufferValues(wide, 2, 32, false, out), 1);
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(out[1], -1);
    std::vector<int16_t> many(10000, 1);
    std::vector<int16_t> big(8192);
    EXPECT_EQ(ScopeBufferValues(many.data(), 5000, 16, false, big.data()), 2048);
}

} // namespace
