// The destructive echo: a click becomes a train of clicks, the delay's range check, growing
// echoes clamping, stereo values echoing into their own channel, and the recursion in float.
#include "effects/EchoRange.h"

#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A single 10000 over silence leaves the echo alone in the result, so each expected value can be
// read off directly.
TEST(EchoRange, ClickBecomesAFallingTrain)
{
    // 44100 frames a second for 10 ms is 441 frames.
    const int32_t d = EchoDelayFrames(44100.0, 10);
    ASSERT_EQ(d, 441);
    std::vector<int16_t> v(4 * d, 0);
    v[0] = 10000;
    // The kernel reads the value d earlier after it has already been changed, so one pass feeds
    // echoes back: 10000, 8000, 6400, 5120 at 80 percent.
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

// The range has to exceed the delay. With equal lengths no value would have a source inside the
// range, so 22050 is refused and 22051 is the first length accepted, shown by the return value 0.
TEST(EchoRange, RangeMustBeLongerThanTheDelay)
{
    const int32_t d = EchoDelayFrames(44100.0, 500);
    EXPECT_EQ(d, 22050);
    EXPECT_EQ(CheckEchoRange(d, d), kMsgRangeShorterThanDelay);
    EXPECT_EQ(CheckEchoRange(d - 1, d), 61353);
    EXPECT_EQ(CheckEchoRange(d + 1, d), 0);

    // One frame longer changes only the last frame.
    std::vector<int16_t> v(d + 1, 1000);
    // Just v[d] has a value d places before it within the vector: 1000 + 1000 * 50 / 100 = 1500.
    EchoValues16(v, d, 50, -32768, 32767);
    for (int i = 0; i < d; ++i)
        ASSERT_EQ(v[i], 1000);
    EXPECT_EQ(v[d], 1500);
}

TEST(EchoRange, DecayAboveHundredGrowsUntilItClamps)
{
    // Doubling every 4 values gives 32000 at index 20. Index 24 would be 64000 and clamps to
    // 32767, and each later echo clamps again, up to the last one at 76.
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
    // Flooring or rounding to nearest would both give -330.
    EchoValues16(v, 1, 33, -32768, 32767);
    EXPECT_EQ(v[1], -329); // -999 * 33 / 100 = -329.67
}

TEST(EchoRange, InterleavedChannelsEchoIntoThemselves)
{
    const int32_t d = 5;
    std::vector<int16_t> v(2 * 3 * d, 0);
    v[0] = 10000; // left
    v[1] = -5000; // right
    // The delay counts values, not frames. Passing plain d = 5 would put the left click's echo at
    // index 5, which is a right slot.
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
    // The double reference reads y, not x, at k - 7, so echoes feed later echoes. The first 7
    // values have no source and stay as they are.
    for (int k = 7; k < 50; ++k)
        y[k] = x[k] + y[k - 7] * 0.65;
    for (int k = 0; k < 50; ++k)
        ASSERT_NEAR(v[k], y[k], 1e-5) << k;
}

} // namespace

// On a channel record the trailing read pointer passes over values the write pointer changed.

namespace {

class EchoRecordTest : public StoreFixture {};

TEST_F(EchoRecordTest, RecordMatchesTheValueKernel)
{
    NewProjektInfo r{};
    r.np_Length = 9000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = 1;
    r.np_Name = "Echo.RAP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    r.np_FirstFlaggedTrack = 100;
    ProjektInfo* p = CreateProjekt(&r);
    ASSERT_NE(p, nullptr);
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    std::vector<int16_t> in(18000);
    // 997 is odd, so the 20000 spikes fall on left and right in turn, and the steady values differ
    // by channel.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(i % 997 == 0 ? 20000 : (i % 2 ? -300 : 500));
    VPointer* vp = CreateSamplePointer(s, 0, VP_WRITE, VP_HERE, 0);
    for (int16_t v : in)
        PutNextSample(vp, v);
    FreeVPointer(vp, VP_HERE);

    // Range [1000, 8000) frames, delay 1500 frames, stereo: values are frames x 2.
    const int32_t c = 2, left = 1000, right = 8000, d = 1500;
    ContinueFlag = 1;
    // In values: writing starts at 5000, reading at 2000, for 11000 values, so writing ends at
    // 16000, the end of the range. After 3000 values the read pointer meets echoes already
    // written.
    EchoRecord(s, c * (left + d), c * left, c * (right - left - d), 90);
    std::vector<int16_t> expect = in;
    EchoValues16(std::span<int16_t>(expect.data() + c * left, c * (right - left)), c * d, 90, -32768, 32767);

    std::vector<int16_t> out(in.size());
    vp = CreateSamplePointer(s, 0, VP_READ, VP_HERE, 0);
    for (int16_t& x : out)
        x = static_cast<int16_t>(GetNextSample(vp));
    FreeVPointer(vp, VP_HERE);
    // Comparing all 18000 values also shows that nothing outside the range was touched.
    EXPECT_EQ(out, expect);
}

} // namespace
