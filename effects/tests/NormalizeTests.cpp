// Normalizing: the peak measurement (exact and from the overview), the factor for every width,
// the dialog's difference text, the launcher's run in place with undo, object gains, the
// channel swap and the float scaling command.
#include "effects/Normalize.h"

#include "edit/testing/VipFixture.h"
#include "effects/EffectLauncher.h"
#include "effects/tests/EffectFixture.h"
#include "store/Overview.h"
#include "store/PlayList.h"
#include "store/WaveUndo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds small projects with known samples, runs the measuring, scaling and channel commands on
// them, and compares what is read back with values worked out by hand. The measured peak travels
// through the global NormalizePeak: PrepareNormalize fills it for the marked range, so it runs
// before the scaling. NormalizePercent is shared in the same way, and both are put back after each
// NormalizeTest. The last test uses a VIP instead, where the gain is stored in the objects rather
// than in the samples.
class NormalizeTest : public EffectFixture {
protected:
    void TearDown() override
    {
        // Both globals outlive a test, so a percent or peak left behind would change the result of
        // the next one.
        NormalizePercent = 100.0f;
        NormalizePeak = 0;
        EffectFixture::TearDown();
    }
    static float PeakOf(const Model& m)
    {
        float peak = 0.0f;
        for (const Channel& c : m)
            for (float v : c)
                peak = std::max(peak, std::fabs(v));
        return peak;
    }
};

TEST_F(NormalizeTest, SixteenBitPeak16384At100PercentReachesFullScaleThroughTheLauncherAndUndoes)
{
    ProjektInfo* p = Make("Norm.RAP", Layout::Interleaved, 1000, 16);
    ASSERT_NE(p, nullptr);
    // One interleaved record holds 1000 frames as 2000 values, with frame f at 2f and 2f + 1.
    Model m{Channel(2000, 0.0f)};
    for (int i = 0; i < 2000; ++i)
        m[0][i] = static_cast<float>((i * 37) % 16384 - 8192);
    // The fill stays within -8192 to 8191, so this is the only peak. Value 701 is the second
    // channel of frame 350, inside the range, and -16384 × 32767 / 16384 gives exactly -32767.
    m[0][701] = -16384.0f;
    Write(p, m);
    SetRange(p, 100, 900);

    ASSERT_EQ(PrepareNormalize(p), 1);
    EXPECT_EQ(NormalizePeak, 16384);
    const EffectTypeInfo* info = FindEffectType(EFFECT_NORMALIZE);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(RunEffectSteps(p, *info, nullptr), 1);

    const Model got = Read(p);
    EXPECT_EQ(got[0][701], -32767.0f);
    // Value 199 belongs to frame 99, the last before the range, and 1800 to frame 900. Together
    // they show that the start is included and the end is not.
    EXPECT_EQ(got[0][199], m[0][199]) << "outside the range";
    EXPECT_EQ(got[0][1800], m[0][1800]) << "outside the range";
    EXPECT_EQ(ContinueFlag, 1);
    EXPECT_EQ(AbortCheckOn, 0);
    // A single undo has to bring back every value exactly; dividing by the factor could not,
    // because the scaled values were rounded to 16 bits.
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(Read(p), m);
}

TEST_F(NormalizeTest, FactorsOfEveryWidth)
{
    // The factor is the width's full scale × percent / 100 / peak. At 8 bits that is 127 × 0.5 /
    // 64 = 0.992, and the 24-bit row shows that a percent above 100 is not capped at full scale.
    struct {
        int32_t bits;
        int32_t peak;
        float percent;
        double factor;
    } cases[] = {
        {16, 16384, 100.0f, 32767.0 / 16384.0},
        {8, 64, 50.0f, 127.0 * 0.5 / 64.0},
        // A float peak of 0.5 is measured as 0.5 × 8388607 truncated and scaled by about 2.
        {32, 4194303, 100.0f, 1.0 / (4194303.0f / 8388607.0)},
        {24, 8388607, 200.0f, 2.0},
    };
    for (const auto& c : cases) {
        ProjektInfo* p = Make("F.RAP", Layout::Mono, 10, c.bits);
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(NormalizeFactor(Chans(p)[0], c.peak, c.percent), c.factor, c.factor * 1e-6) << c.bits;
        DeleteProjekt(p);
    }
}

// 8-bit values are scaled and converted toward zero: 15 at a peak of 102 and 100 % is
// 15 × 127 / 102 = 18.68, stored as 18; the negative mirror as -18.
TEST_F(NormalizeTest, EightBitValuesAreTruncatedTowardZero)
{
    ProjektInfo* p = Make("Byte.RAP", Layout::Mono, 6, 8);
    ASSERT_NE(p, nullptr);
    Write(p, Model{Channel{15.0f, -15.0f, 102.0f, -102.0f, 1.0f, -60.0f}});
    SetRange(p, 0, 6);
    ASSERT_EQ(PrepareNormalize(p), 1);
    EXPECT_EQ(NormalizePeak, 102);
    // Called directly with the peak just measured, so the conversion is tested without the
    // launcher.
    ASSERT_EQ(NormalizeInPlace(p, NormalizePeak), 1);
    // 1 × 1.245 = 1.245 and -60 × 1.245 = -74.7; the peak itself lands a hair below 127 in
    // single precision (126.99999) and so at 126.
    EXPECT_EQ(Read(p), (Model{Channel{18.0f, -18.0f, 126.0f, -126.0f, 1.0f, -74.0f}}));
}

TEST_F(NormalizeTest, LongRangesAreMeasuredFromTheOverviewAndShortOnesExactly)
{
    // A lone peak inside a whole overview group is found through the overview; one in a
    // partial group at either end through the samples.
    for (int32_t peakAt : {40001, 100, 64990, 5000}) {
        ProjektInfo* p = Make("Peak.RAP", Layout::Mono, 70000, 16);
        ASSERT_NE(p, nullptr);
        Model m{Channel(70000, 3.0f)};
        m[0][peakAt] = -12345.0f;
        // If the measurement took in a whole group reaching back before frame 99, it would return
        // this 30000 instead of 12345.
        m[0][30] = 30000.0f;  // outside the measured frames
        Write(p, m);
        // Built after the samples are written, since the long measurement can be no better than
        // the overview it reads.
        BuildAllSubSamples(p, 0);
        // The end is exclusive, so 64990 is the last frame measured and 100 the second.
        EXPECT_EQ(ProjektPeak(p, 99, 64991), 12345) << peakAt;
        // Of the four positions only 5000 lies in this shorter range; for the others the constant
        // 3 is the peak.
        EXPECT_EQ(ProjektPeak(p, 4000, 6000), peakAt == 5000 ? 12345 : 3) << peakAt;
        DeleteProjekt(p);
    }
}

TEST_F(NormalizeTest, DifferenceTextAndSilentRange)
{
    char text[32];
    // The text is 20 × log10(full scale × percent / 100 / peak). Half of full scale gives -6.021,
    // while 32767 / 16384 is slightly under 2 and so gives 6.020. At 0 percent the logarithm has
    // no finite value, and a fixed -90 dB stands in.
    FormatNormalizeDifference(32767, 32767, 50.0, text, sizeof text);
    EXPECT_EQ(std::string(text), "-6.021 dB");
    FormatNormalizeDifference(32767, 16384, 100.0, text, sizeof text);
    EXPECT_EQ(std::string(text), "+6.020 dB");
    FormatNormalizeDifference(32767, 16384, 0.0, text, sizeof text);
    EXPECT_EQ(std::string(text), "-90 dB");

    ProjektInfo* p = Make("Silent.RAP", Layout::Mono, 100, 16);
    ASSERT_NE(p, nullptr);
    SetRange(p, 10, 90);
    RegisterString(IdsOnlyZeros, "Der markierte Bereich enthält nur Nullen!");
    // A peak of 0 would become the divisor of the factor, so preparing returns 0 and tells the
    // user instead.
    EXPECT_EQ(PrepareNormalize(p), 0);
    EXPECT_TRUE(ui.ShownContaining("nur Nullen"));
}

TEST_F(NormalizeTest, SwappingInterleavedAndTwoRecordStereoGivesTheSameAndMonoIsRefused)
{
    ProjektInfo* a = Make("I.RAP", Layout::Interleaved, 50, 16);
    ProjektInfo* b = Make("T.RAP", Layout::TwoRecords, 50, 16);
    ASSERT_TRUE(a && b);
    const Model two = Pattern(b);
    // Both projects get the same audio, one as a single record of 100 values and one as two
    // records of 50, so their results can be compared frame by frame.
    Model inter{Channel(100)};
    for (int i = 0; i < 50; ++i) {
        inter[0][2 * i] = two[0][i];
        inter[0][2 * i + 1] = two[1][i];
    }
    Write(a, inter);
    Write(b, two);
    EXPECT_EQ(SwapChannels(a, 10, 40), 1);
    EXPECT_EQ(SwapChannels(b, 10, 40), 1);
    const Model ga = Read(a), gb = Read(b);
    for (int i = 0; i < 50; ++i) {
        // Frames 10 to 39 are exchanged; frame 40 must already be untouched.
        const bool in = i >= 10 && i < 40;
        EXPECT_EQ(gb[0][i], in ? two[1][i] : two[0][i]) << i;
        EXPECT_EQ(gb[1][i], in ? two[0][i] : two[1][i]) << i;
        EXPECT_EQ(ga[0][2 * i], gb[0][i]) << i;
        EXPECT_EQ(ga[0][2 * i + 1], gb[1][i]) << i;
    }

    ProjektInfo* mono = Make("M.RAP", Layout::Mono, 50, 16);
    ASSERT_NE(mono, nullptr);
    RegisterString(IdsMonoSwap, "Cannot switch Channels in a mono project!");
    EXPECT_EQ(SwapChannels(mono, 10, 40), 0);
    EXPECT_TRUE(ui.ShownContaining("mono project"));
}

TEST_F(NormalizeTest, FloatScalingDividesFloatDataAndLeaves16BitAloneWithAnUndoCopy)
{
    ProjektInfo* f = Make("Float.RAP", Layout::Mono, 10, 32);
    ASSERT_NE(f, nullptr);
    // The first value is the divisor itself and becomes 1.0; the second becomes about -0.5.
    Write(f, {{8388607.0f, -4194303.5f, 1.0f, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(FloatScalingCommand(f), 1);
    const Model got = Read(f);
    EXPECT_FLOAT_EQ(got[0][0], 1.0f);
    EXPECT_FLOAT_EQ(got[0][1], static_cast<float>(-4194303.5f * (1.0 / 8388607.0)));
    EXPECT_EQ(AbortWarningKind, 0);

    ProjektInfo* s = Make("Int.RAP", Layout::Mono, 10, 16);
    ASSERT_NE(s, nullptr);
    const Model before = Pattern(s);
    Write(s, before);
    EXPECT_EQ(FloatScalingCommand(s), 1);
    EXPECT_EQ(Read(s), before);
    // The 16-bit project gets its undo entry although no sample changes, so a return of 1 does not
    // mean that the data was altered.
    EXPECT_EQ(s->pi_UndoHistoryCount, 1);
}

class NormalizeObjectsTest : public VipFixture {};

TEST_F(NormalizeObjectsTest, TwoObjectsWithPeaks8000And16000GetTheSameGain)
{
    // The last number places each object in the source: from 1000, 5000 and 9000 on, so each one
    // covers exactly one of the peaks written below.
    PlayListEntry* a = Object(Track(0), 0, 1000, 1000, OBJ_SELECTED);
    PlayListEntry* b = Object(Track(1), 0, 1000, 5000, OBJ_SELECTED);
    PlayListEntry* c = Object(Track(2), 0, 1000, 9000);  // not selected: louder, not measured
    VPointer* vp = CreateSamplePointer(Source(), 0, VP_WRITE, VP_HERE, 0);
    for (int32_t i = 0; i < 12000; ++i)
        PutNextSample(vp, i == 1500 ? 8000.0f : i == 5500 ? -16000.0f : i == 9500 ? 30000.0f : 5.0f);
    FreeVPointer(vp, VP_HERE);

    // The loudest selected sample is negative, so the peak is an absolute value.
    EXPECT_EQ(ObjectsPeak(vip), 16000);
    NormalizeObjects(vip);
    // 65535 × 32767 / 16000 = 134211.58, kept without its fraction. Both objects share the common
    // peak, which preserves their balance; measured by its own 8000, the first would get about
    // twice as much.
    EXPECT_EQ(a->pl_Volume, 134211);
    EXPECT_EQ(b->pl_Volume, 134211);
    EXPECT_NE(c->pl_Volume, 134211);
}

} // namespace
