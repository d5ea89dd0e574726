// The small buffer kernels of the mixer: gain, cross-feed, lane silencing and peaks, with their
// overload counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/kernels/MixKernels.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"

namespace {

// The kernels count clipped samples in global counters and choose their format by the global
// OutputResolution. The counters are cleared before each test and the resolution is put back after
// it, so the tests do not depend on their order.
class MixKernelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetOverloadCounters();
        savedResolution = OutputResolution;
    }
    void TearDown() override { OutputResolution = savedResolution; }
    int32_t savedResolution = 1;
};

TEST_F(MixKernelsTest, Gain16UnityKeepsSamplesAndDoubleClampsOnce)
{
    std::vector<int16_t> buf = {0, 1, -1, 32767, -32768, 12345, -20000, 20000};
    const std::vector<int16_t> original = buf;
    // The gain is fixed point with 16 fraction bits: 65536 is 1.0 and 131072 is 2.0.
    Gain16(buf.data(), 8, 65536, 1);
    EXPECT_EQ(buf, original);
    EXPECT_EQ(OverloadEither, 0);

    std::vector<int16_t> one = {20000, 7};
    // 20000 doubled is 40000 and is clamped to 32767. The count of 1 leaves the second value, 7,
    // untouched.
    Gain16(one.data(), 1, 131072, 1);
    EXPECT_EQ(one[0], 32767);
    EXPECT_EQ(one[1], 7);
    EXPECT_EQ(OverloadEither, 1);
    EXPECT_EQ(OverloadLeft + OverloadRight, 0);
}

TEST_F(MixKernelsTest, Gain16StepsOverOneLane)
{
    std::vector<int16_t> buf = {-20000, 100, 1000, 100, -3, 100};
    // A step of 2 changes values 0, 2 and 4; the 100s of the other lane must stay. Only -20000
    // leaves the range when doubled, hence one overload.
    Gain16(buf.data(), 3, 131072, 2);
    EXPECT_EQ(buf, (std::vector<int16_t>{-32768, 100, 2000, 100, -6, 100}));
    EXPECT_EQ(OverloadEither, 1);
    // A negative gain inverts; the product's shift rounds toward minus infinity.
    std::vector<int16_t> inv = {3, -32768};
    // -32768 negated is 32768, one more than 16 bits can hold, so it is clamped and counted. The
    // counter still includes the overload from the first call.
    Gain16(inv.data(), 2, -65536, 1);
    EXPECT_EQ(inv[0], -3);
    EXPECT_EQ(inv[1], 32767);
    EXPECT_EQ(OverloadEither, 2);
}

TEST_F(MixKernelsTest, GainFloatZeroesTinySamples)
{
    const float denormal = std::numeric_limits<float>::denorm_min();
    // 1e-38 doubled is about 2e-38, which a float could still represent normally, and yet it
    // becomes 0. 2^-125 is large enough to survive as 2^-124.
    std::vector<float> buf = {0.5f, denormal, 1e-38f, std::ldexp(1.0f, -125), -0.25f, 3.0f};
    GainFloat(buf.data(), 6, 2.0f, 1);
    EXPECT_EQ(buf[0], 1.0f);
    EXPECT_EQ(buf[1], 0.0f);
    EXPECT_EQ(buf[2], 0.0f);                         // exponent field 1
    EXPECT_EQ(buf[3], std::ldexp(1.0f, -124));       // exponent field 2: kept
    EXPECT_EQ(buf[4], -0.5f);
    EXPECT_EQ(buf[5], 6.0f);                         // no clamp in float
}

TEST_F(MixKernelsTest, Crossfeed16UsesTheOldLeftAndCountsPerLane)
{
    // c = 0.5 in Q15.
    std::vector<int16_t> buf = {1000, 2000, 30000, 30000, -30000, -30000};
    // Each side gains half of the other: 1000 + 1000 = 2000 on the left and 2000 + 500 = 2500 on
    // the right. Using the new left would give 3000. The other two frames reach 45000 and -45000,
    // so both lanes clip twice.
    Crossfeed16(buf.data(), 3, 16384, 2);
    EXPECT_EQ(buf[0], 2000);
    EXPECT_EQ(buf[1], 2500); // 2000 + 1000/2, not the new left
    EXPECT_EQ(buf[2], 32767);
    EXPECT_EQ(buf[3], 32767);
    EXPECT_EQ(buf[4], -32768);
    EXPECT_EQ(buf[5], -32768);
    EXPECT_EQ(OverloadLeft, 2);
    EXPECT_EQ(OverloadRight, 2);
    // The factor is clamped to 16 bits: 1 << 20 acts as 32767.
    std::vector<int16_t> big = {0, 32767};
    Crossfeed16(big.data(), 1, 1 << 20, 2);
    EXPECT_EQ(big[0], (32767 * 32767) >> 15);
}

TEST_F(MixKernelsTest, CrossfeedFloatBlendsByPercent)
{
    std::vector<float> buf = {1.0f, 0.0f, 0.5f, -0.5f};
    // The same sum as in the 16-bit version with the factor in percent: 0.5 + 0.5 * -0.5 = 0.25.
    CrossfeedFloat(buf.data(), 2, 50.0f, 2);
    EXPECT_FLOAT_EQ(buf[0], 1.0f);
    EXPECT_FLOAT_EQ(buf[1], 0.5f);
    EXPECT_FLOAT_EQ(buf[2], 0.25f);
    EXPECT_FLOAT_EQ(buf[3], -0.25f);
}

TEST_F(MixKernelsTest, SilenceOneLaneInBothFormats)
{
    std::vector<int16_t> s16 = {1, 2, 3, 4, 5, 6};
    // The last argument is the frame size in bytes: 4 bytes are two 16-bit values, so lane 1
    // covers indexes 1, 3 and 5.
    SilenceLane16(s16.data(), 1, 3, 4);
    EXPECT_EQ(s16, (std::vector<int16_t>{1, 0, 3, 0, 5, 0}));
    std::vector<float> f = {1, 2, 3, 4};
    // 2 selects float buffers and 1 selects 16-bit ones, while the caller passes the same stride
    // in both cases.
    OutputResolution = 2;
    SilenceLane(f.data(), 0, 2, 4); // the 16-bit stride, doubled for floats
    EXPECT_EQ(f, (std::vector<float>{0, 2, 0, 4}));
    OutputResolution = 1;
    std::vector<int16_t> d16 = {7, 8, 9, 10};
    SilenceLane(d16.data(), 0, 2, 4);
    EXPECT_EQ(d16, (std::vector<int16_t>{0, 8, 0, 10}));
}

TEST_F(MixKernelsTest, PeakPair16ReadsMagnitudesAndMinusFullScaleAs32767)
{
    std::vector<int16_t> buf = {-32768, 10, 100, -2000, 5, 300};
    int32_t left = 0, right = 0;
    PeakPair16(buf.data(), 3, &left, &right, 0);
    EXPECT_EQ(left, 32767);
    EXPECT_EQ(right, 2000);
    // The peaks only grow; the extra bytes skip a third value per frame.
    std::vector<int16_t> wide = {100, -50, 9999, -300, 200, 9999};
    // The left peak starts above the first frame's 100, so it must hold at 150 until the second
    // frame raises it to 300.
    left = 150;
    right = 10;
    PeakPair16(wide.data(), 2, &left, &right, 2);
    EXPECT_EQ(left, 300);
    EXPECT_EQ(right, 200);
}

TEST_F(MixKernelsTest, PeakPairFloatScalesAndSkipsOneFrameBuffers)
{
    std::vector<float> buf = {0.5f, -0.25f, -0.75f, 1e-39f, 0.1f, 0.1f};
    int32_t left = 7, right = 9;
    // With a single frame the peaks must keep their old values, 7 and 9.
    PeakPairFloat(buf.data(), 1, &left, &right);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(right, 9);
    // Peaks are scaled by 32768: 0.75 gives 24576 and 0.25 gives 8192.
    PeakPairFloat(buf.data(), 3, &left, &right);
    EXPECT_EQ(left, 24576);
    EXPECT_EQ(right, 8192);
    OutputResolution = 2;
    std::vector<float> loud = {1.0f, 0.0f, 0.0f, 0.0f};
    PeakPair(loud.data(), 2, &left, &right, 0);
    // Float full scale reads 32768, one more than the 32767 of the 16-bit kernel. The silent right
    // lane leaves its old peak standing.
    EXPECT_EQ(left, 32768);
    EXPECT_EQ(right, 8192);
}

TEST_F(MixKernelsTest, EchoParametersWithoutProjectUseTheDefaultRate)
{
    ProjektInfo* saved = CurrentProjekt;
    CurrentProjekt = nullptr;
    SetEchoParameters(250, 50, 3);
    EXPECT_EQ(ClassicEchoParameters.ep_Delay, 250);
    // 250 ms at 44100 Hz are 11025 frames, and both lanes count, which makes 22050.
    EXPECT_EQ(ClassicEchoParameters.ep_DelaySamples, 22050);
    EXPECT_EQ(ClassicEchoParameters.ep_Level, 8192);
    EXPECT_EQ(ClassicEchoParameters.ep_Extra, 3);
    CurrentProjekt = saved;
}

} // namespace
