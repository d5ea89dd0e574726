// Real-time dynamics: the gain law of every type, the block kernels with their clamps, the gate,
// the look-ahead kernels with their priming, the multiband band kernel and the distortion curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/kernels/Dynamics.h"
#include "engine/kernels/MixKernels.h"
#include "engine/mix/MixRecords.h"
#include "engine/EngineHooks.h"
#include "engine/mix/LevelFeed.h"
#include "engine/master/Multiband.h"
#include "store/PlayList.h"

namespace {

constexpr double kRate = 44100.0;

DynamicsSection Section(int32_t typ, float thres, float ratio, float attack = 1.0f,
                        float release = 3.0f, double fullScale = 32767.0)
{
    DynamicsSection s = DefaultObjectDynamics();
    s.ds_Typ = typ;
    s.ds_Thres = thres;
    s.ds_Ratio = ratio;
    s.ds_Attack = attack;
    s.ds_Release = release;
    UpdateDynamicsStateFor(&s, kRate, fullScale, false);
    return s;
}

// What the mixer's reset does before a play (the look-ahead kernels prime after it).
void ResetRunning(DynamicsSection& s)
{
    s.ds_Peak = s.ds_LastPeak = 0.0f;
    s.ds_FirstBlock = -1.0f;
    s.ds_Gain = 1.0f;
    s.ds_GainStep = 0.0f;
    s.ds_BlockCountdown = s.ds_BlockLength;
}

std::vector<int16_t> Sine16(int frames, double amplitude, double freq)
{
    std::vector<int16_t> buf(2 * frames);
    for (int i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * std::numbers::pi * freq * i / kRate);
        buf[2 * i] = static_cast<int16_t>(std::lround(v));
        buf[2 * i + 1] = static_cast<int16_t>(std::lround(-0.8 * v));
    }
    return buf;
}

TEST(DynamicsTest, DerivedLengthsAndStoppedReset)
{
    DynamicsSection s = Section(1, -10.0f, 2.0f, 50.0f, 150.0f);
    EXPECT_FLOAT_EQ(s.ds_AttackLength, 4410.0f);
    EXPECT_FLOAT_EQ(s.ds_ReleaseLength, 13230.0f);
    EXPECT_EQ(s.ds_BlockLength, 4410);
    EXPECT_EQ(s.ds_BlockCountdown, 4410);
    EXPECT_NEAR(s.ds_ThresLevel, 32767.0 * std::pow(10.0, -0.5), 0.01);
    // While playing the running state is left alone.
    s.ds_Gain = 0.5f;
    s.ds_FirstBlock = -1.0f;
    UpdateDynamicsStateFor(&s, kRate, 32767.0, true);
    EXPECT_EQ(s.ds_Gain, 0.5f);
    EXPECT_EQ(s.ds_FirstBlock, -1.0f);
    UpdateDynamicsStateFor(&s, kRate, 32767.0, false);
    EXPECT_EQ(s.ds_Gain, 1.0f);
    EXPECT_EQ(s.ds_FirstBlock, 0.0f);
}

TEST(DynamicsTest, ZeroTimesAndZeroRatioStayFinite)
{
    DynamicsSection s = Section(7, -20.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(s.ds_AttackLength, 1.0f);
    EXPECT_EQ(s.ds_ReleaseLength, 1.0f);
    EXPECT_EQ(s.ds_BlockLength, 1);
    std::vector<float> buf(512);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = (i % 7) * 0.1f;
    DynamicsBlockFloatLinked(&s, buf.data(), 256, 0);
    for (float v : buf)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(s.ds_Gain));
    // Absurd times keep the block length within its field.
    DynamicsSection slow = Section(1, -10.0f, 2.0f, 1e12f, 1e12f);
    EXPECT_EQ(slow.ds_BlockLength, 1000000000);
    // A never-updated section (all lengths 0) still turns its detector.
    DynamicsSection raw = DefaultObjectDynamics();
    DynamicsBlockFloatLinked(&raw, buf.data(), 256, 0);
    EXPECT_EQ(raw.ds_BlockCountdown, 1);
}

TEST(DynamicsTest, RatioOneKeepsTypeOneNeutral)
{
    DynamicsSection s = Section(1, -10.0f, 1.0f);
    for (double level : {0.0, 0.01, 0.2, 0.3162, 0.5, 0.9, 1.0}) {
        s.ds_Level = static_cast<float>(level);
        s.ds_Peak = static_cast<float>(level * 32767.0);
        EXPECT_NEAR(DynamicsGain(&s), 1.0, 1e-4) << level;
    }
}

TEST(DynamicsTest, GainLawOfEachType)
{
    auto gainAt = [](DynamicsSection s, double level) {
        s.ds_Level = static_cast<float>(level);
        s.ds_Peak = static_cast<float>(level * 32767.0);
        return DynamicsGain(&s);
    };
    const double T = std::pow(10.0, -0.5); // -10 dB
    // Limiters hold the output level at the threshold.
    EXPECT_NEAR(gainAt(Section(3, -10.0f, 1.0f), 0.8) * 0.8, T, 1e-5);
    // "Limiter 100" adds the make-up that brings the threshold back to full scale.
    EXPECT_NEAR(gainAt(Section(5, -10.0f, 1.0f), 0.8) * 0.8, T / std::pow(10.0, -9.9 * 0.05), 1e-4);
    // The compressor divides the excess over the threshold by the ratio (relative to the span).
    const double a = 0.8, ratio = 4.0;
    EXPECT_NEAR(gainAt(Section(7, -10.0f, 4.0f), a), (T + (a - T) / ((1 - T) * ratio)) / a, 1e-5);
    // The expander lowers what lies below the threshold by the ratio.
    EXPECT_NEAR(gainAt(Section(2, -10.0f, 2.0f), 0.1), 0.5, 1e-6);
    // Gate and distortion types are flat.
    EXPECT_NEAR(gainAt(Section(4, -10.0f, 3.0f), 0.9), 1.0, 1e-6);
    EXPECT_NEAR(gainAt(Section(6, -10.0f, 3.0f), 0.01), 1.0, 1e-6);
    // A compressor with its threshold at full scale stays finite.
    EXPECT_TRUE(std::isfinite(gainAt(Section(7, 0.0f, 2.0f), 1.2)));
}

TEST(DynamicsTest, FlatTypeLeavesFullScaleAloneAndTamesFloatOvershoot)
{
    DynamicsSection s = Section(4, -10.0f, 1.0f);
    std::vector<int16_t> buf = Sine16(4000, 32767.0, 440.0);
    const std::vector<int16_t> original = buf;
    DynamicsBlock16Linked(&s, buf.data(), 4000, 0);
    EXPECT_EQ(buf, original);

    DynamicsSection f = Section(4, -10.0f, 1.0f, 1.0f, 3.0f, 1.0);
    std::vector<float> loud(2 * 1000, 2.0f);
    DynamicsBlockFloatLinked(&f, loud.data(), 1000, 0);
    // The first block ramps at the attack rate; from the second on the gain is 1 / peak.
    EXPECT_NEAR(loud.back(), 1.0f, 1e-5);
    EXPECT_NEAR(f.ds_Gain, 0.5f, 1e-6);
}

TEST(DynamicsTest, LimiterKeeps16BitOutputUnderItsThreshold)
{
    for (bool linked : {true, false}) {
        DynamicsSection s = Section(3, -6.0f, 1.0f);
        std::vector<int16_t> buf = Sine16(8000, 32767.0, 1000.0);
        ResetOverloadCounters();
        if (linked)
            DynamicsBlock16Linked(&s, buf.data(), 8000, 0);
        else
            DynamicsBlock16Lane(&s, buf.data(), 8000, 0);
        int32_t most = 0;
        for (size_t i = 0; i < buf.size(); i += linked ? 1 : 2) // a lane kernel runs the left lane
            most = std::max(most, std::abs(int32_t{buf[i]}));
        EXPECT_LE(most, 16422);
        EXPECT_GT(linked ? OverloadEither : OverloadLeft, 0); // the first block clamps
        EXPECT_EQ(linked ? OverloadLeft : OverloadEither, 0);
    }
    ResetOverloadCounters();
}

// A gate of -40 dB on a block that stays below 1 % of full scale: the gain falls to 0 at the
// release rate.
TEST(DynamicsTest, GateSilencesAQuietBlockAtTheReleaseRate)
{
    DynamicsSection s = Section(4, -10.0f, 1.0f, 1.0f, 3.0f);
    s.ds_Gate = -40.0f;
    UpdateDynamicsStateFor(&s, kRate, 32767.0, false);
    s.ds_LastPeak = 300.0f; // the block before was as loud: the release rate applies
    const int32_t block = s.ds_BlockLength;
    const double release = s.ds_ReleaseLength;
    std::vector<int16_t> buf(2 * 4000, 300);
    DynamicsBlock16Linked(&s, buf.data(), 4000, 0);
    for (int i = 0; i < block; ++i)
        ASSERT_EQ(buf[i], 300);
    // After the first block end the gain falls by 1 / release per sample.
    for (int i = block; i < 2 * block; ++i)
        ASSERT_NEAR(buf[i], std::lround(300.0 * (1.0 - (i - block) / release)), 1) << i;
    for (size_t i = buf.size() - 200; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], 0);
}

// After a reset the look-ahead kernel primes its detector on the start of the first buffer, so
// the first samples already come out at the compressed gain, with no delay.
TEST(DynamicsTest, LookaheadPrimesAfterResetAndOutputsAtOnce)
{
    constexpr int32_t n = 1024;
    std::vector<int16_t> loud(2 * n, 30000), next(2 * n, 30000);
    DynamicsSection primed = Section(7, -20.0f, 4.0f, 2.0f, 6.0f);
    ResetRunning(primed);
    DynamicsSection updated = Section(7, -20.0f, 4.0f, 2.0f, 6.0f);
    std::vector<int16_t> a = loud, b = loud;
    LookaheadDynamics16(&primed, a.data(), next.data(), n, 0);
    LookaheadDynamics16(&updated, b.data(), next.data(), n, 0);
    EXPECT_EQ(primed.ds_FirstBlock, static_cast<float>(30000)); // the last block's peak
    const double a8 = 30000.0 / 32767.0, T = 0.1;
    const double target = (T + (a8 - T) / ((1 - T) * 4.0)) / a8;
    EXPECT_GT(a[0], 0);
    EXPECT_LT(a[0], 30000 * (target + 0.01));
    EXPECT_EQ(b[0], 30000); // without priming the first samples pass at gain 1
    EXPECT_NEAR(a.back(), 30000 * target, 30);
}

TEST(DynamicsTest, LookaheadHearsTheNextBufferAndDoesNotDelay)
{
    constexpr int32_t n = 1024;
    DynamicsSection s = Section(7, -20.0f, 4.0f, 2.0f, 6.0f);
    const int32_t m = 2 * s.ds_BlockLength;
    std::vector<int16_t> quiet(2 * n), next(2 * n, 30000);
    for (int i = 0; i < 2 * n; ++i)
        quiet[i] = static_cast<int16_t>(i % 2 ? -1000 : 1000);
    std::vector<int16_t> out = quiet;
    LookaheadDynamics16(&s, out.data(), next.data(), n, 0);
    for (int i = 0; i < 2 * n - m - s.ds_BlockLength; ++i)
        ASSERT_EQ(out[i], quiet[i]) << i; // below the knee: gain 1, same position
    EXPECT_LT(std::abs(out.back()), 900); // the loud start of the next buffer is already heard
    // Float: the same walk in full scale 1.0.
    DynamicsSection f = Section(7, -20.0f, 4.0f, 2.0f, 6.0f, 1.0);
    std::vector<float> fq(2 * n), fn(2 * n, 0.9f);
    for (int i = 0; i < 2 * n; ++i)
        fq[i] = quiet[i] / 32767.0f;
    LookaheadDynamicsFloat(&f, fq.data(), fn.data(), n, 0);
    EXPECT_FLOAT_EQ(fq[0], 1000 / 32767.0f);
    EXPECT_LT(std::fabs(fq.back()), 900 / 32767.0f);
}

TEST(DynamicsTest, LookaheadLimiterClampsToItsThreshold)
{
    constexpr int32_t n = 512;
    DynamicsSection s = Section(3, -6.0f, 1.0f, 2.0f, 6.0f);
    ResetRunning(s);
    std::vector<int16_t> buf(2 * n, 32000), next(2 * n, 32000);
    LookaheadDynamics16(&s, buf.data(), next.data(), n, 0);
    const int32_t v = static_cast<int32_t>(std::pow(10.0, (-6.0 + 90.3087336) * 0.05));
    for (int16_t x : buf)
        ASSERT_LE(x, v + 1);
}

TEST(DynamicsTest, MultibandBandScalesVolumeAndReportsItsGain)
{
    const LevelFeed saved = MixLevelFeed;
    MixLevelFeed = LevelFeed{};
    constexpr double kUnset = 99.0;
    std::fill(std::begin(MixLevelFeed.lf_BandGainDb), std::end(MixLevelFeed.lf_BandGainDb), kUnset);
    DynamicsSection s = Section(7, -20.0f, 4.0f, 2.0f, 6.0f);
    s.ds_Volband = 6.0f;
    s.ds_Gate = -60.0f;
    constexpr int32_t n = 256;
    std::vector<float> band(2 * n, 1000.25f), next(2 * n, 1000.25f);
    ProcessDynamicsBlock(&s, band.data(), next.data(), n, 0, 1.0f, 0, 0, 3);
    EXPECT_EQ(MixLevelFeed.lf_BandGainDb[2], kUnset) << "the multiband feed is off";
    MixLevelFeed.lf_MultibandOn = 1;
    band.assign(2 * n, 1000.25f);
    s = Section(7, -20.0f, 4.0f, 2.0f, 6.0f);
    s.ds_Volband = 6.0f;
    s.ds_Gate = -60.0f;
    ProcessDynamicsBlock(&s, band.data(), next.data(), n, 0, 1.0f, 0, 0, 3);
    EXPECT_FLOAT_EQ(s.ds_GateLevel, static_cast<float>(std::pow(10.0, -3.0) * 32767.0));
    EXPECT_NEAR(band[0], 1000.25 * std::pow(10.0, 0.3), 1e-2); // no rounding
    EXPECT_NEAR(MixLevelFeed.lf_BandGainDb[2], 0.0, 1e-4); // below the knee the gain stays 1
    for (int other : {0, 1, 3})
        EXPECT_EQ(MixLevelFeed.lf_BandGainDb[other], kUnset) << "only band 3 reported";
    // Without look-ahead there is nothing to average; a detector scale of 40 pushes the band over
    // its knee, and the gate at -60 dB of 16-bit full scale is quiet for a scaled-down signal.
    MixLevelFeed.lf_BandGainDb[2] = kUnset;
    std::vector<float> loud(2 * n, 1000.0f);
    ProcessDynamicsBlock(&s, loud.data(), nullptr, n, 0, 40.0f, 0, 1, 3);
    EXPECT_EQ(MixLevelFeed.lf_BandGainDb[2], kUnset);
    EXPECT_LT(loud.back(), 1000.0f * std::pow(10.0, 0.3) * 0.9);
    std::vector<float> huge(2 * n, 30000.0f);
    DynamicsSection flat = Section(4, -10.0f, 1.0f);
    ProcessDynamicsBlock(&flat, huge.data(), nullptr, n, 0, 1.0f, 0, 1, 1);
    EXPECT_EQ(huge[0], 30000.0f);
    MixLevelFeed = saved;
}

TEST(DynamicsTest, DistortionCurveLookups)
{
    std::vector<int16_t> curve(32768);
    for (int i = 0; i < 32768; ++i)
        curve[i] = static_cast<int16_t>(i / 2);
    DynamicsSection s = DefaultObjectDynamics();
    std::vector<int16_t> buf = {-32768, -2, 0, 2, 32767, 100};
    const std::vector<int16_t> original = buf;
    DistortionCurve16(&s, buf.data(), 3, 2);
    EXPECT_EQ(buf, original); // no curve, nothing to do
    s.ds_DistCurve = curve.data();
    DistortionCurve16(&s, buf.data(), 3, 2);
    EXPECT_EQ(buf, (std::vector<int16_t>{-16383, -1, 0, 1, 16383, 50}));
    std::vector<int16_t> lane = {-32768, 7, 1000, 7};
    DistortionCurve16(&s, lane.data(), 2, 1);
    EXPECT_EQ(lane, (std::vector<int16_t>{-16383, 7, 500, 7}));
    std::vector<float> f = {1.5f, -1.0f, 0.5f, -0.25f};
    DistortionCurveFloat(&s, f.data(), 2, 2);
    EXPECT_FLOAT_EQ(f[0], 16383 / 32767.0f);
    EXPECT_FLOAT_EQ(f[1], -16383 / 32767.0f);
    EXPECT_FLOAT_EQ(f[2], (16384 / 2) / 32767.0f); // 0.5 * 32767 rounds to 16384 (ties to even)
    EXPECT_FLOAT_EQ(f[3], -(8192 / 2) / 32767.0f);
}

int16_t* BuiltCurve = nullptr;
int16_t* BuildCurve(int32_t distortion, int32_t distDb, int16_t* curve)
{
    EXPECT_EQ(distortion, 40);
    EXPECT_EQ(distDb, -12);
    EXPECT_EQ(curve, nullptr);
    return BuiltCurve;
}

TEST(DynamicsTest, UpdateBuildsTheCurveThroughTheHook)
{
    const EngineHooks saved = gEngineHooks;
    std::vector<int16_t> curve(32768);
    BuiltCurve = curve.data();
    gEngineHooks.BuildCompressorCurve = &BuildCurve;
    DynamicsSection s = DefaultObjectDynamics();
    UpdateDynamicsStateFor(&s, kRate, 32767.0, false);
    EXPECT_EQ(s.ds_DistCurve, nullptr);
    s.ds_Distortion = 40;
    s.ds_DistDB = -12;
    UpdateDynamicsStateFor(&s, kRate, 32767.0, false);
    EXPECT_EQ(s.ds_DistCurve, curve.data());
    gEngineHooks = saved;
}

} // namespace

namespace {

// The set-up drives the program's one multiband engine (gMultiband) directly; each test starts
// it without buffers and with settings that differ from its last design.
class MasterDynamicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedMaster = CurrentMixMaster;
        master = MakeDefaultMixMaster();
        CurrentMixMaster = &master;
        FreeMultibandBuffers();
        gMultiband.mb_Layout = 1;
        gMultiband.mb_Quality = 2;
        gMultiband.mb_Freq[0] = 400;
        gMultiband.mb_SavedLayout = 0;
        gMultiband.mb_GraphRef[0] = 0.0f;
        std::fill(std::begin(gMultiband.mb_TapCount), std::end(gMultiband.mb_TapCount), 0);
        std::fill(std::begin(gMultiband.mb_Bands), std::end(gMultiband.mb_Bands), DynamicsSection{});
    }
    void TearDown() override
    {
        FreeMultibandBuffers();
        CurrentMixMaster = savedMaster;
    }
    MixMaster* savedMaster = nullptr;
    MixMaster master{};
};

TEST_F(MasterDynamicsTest, LinkedBandsTakeTheMasterRatioAndSetUpTheEngine)
{
    master.mm_Dynamics.ds_Ratio = 3.0f;
    master.mm_Multiband.mb_LinkFlag = 1;
    ASSERT_EQ(MultibandSettingsChanged(), 1);
    SetupMasterDynamics(nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(master.mm_Bands[i].ds_Ratio, 3.0f);
        EXPECT_GT(master.mm_Bands[i].ds_BlockLength, 0); // updated
        EXPECT_EQ(gMultiband.mb_Bands[i].ds_Ratio, 3.0f) << "handed to the engine";
        EXPECT_EQ(gMultiband.mb_Bands[i].ds_BlockLength, master.mm_Bands[i].ds_BlockLength);
    }
    EXPECT_EQ(gMultiband.mb_Allocated, 1);
    EXPECT_EQ(MultibandSettingsChanged(), 0) << "the crossovers were designed for these settings";
    EXPECT_GT(gMultiband.mb_TapCount[0], 0);
    // Unchanged settings keep the design.
    gMultiband.mb_GraphRef[0] = -1.0f;
    SetupMasterDynamics(nullptr);
    EXPECT_EQ(gMultiband.mb_GraphRef[0], -1.0f);
    // A classic-mixer refresh hands the bands over and allocates nothing.
    FreeMultibandBuffers();
    master.mm_Dynamics.ds_Ratio = 2.0f;
    RefreshMasterDynamicsBands();
    EXPECT_EQ(gMultiband.mb_Bands[1].ds_Ratio, 2.0f);
    EXPECT_EQ(gMultiband.mb_Allocated, 0);
}

TEST_F(MasterDynamicsTest, UnlinkedOnlyTheShownBandAndNothingToDoAtRatioOne)
{
    master.mm_Multiband.mb_LinkFlag = 0;
    master.mm_Multiband.mb_Band = 3;
    master.mm_Dynamics.ds_Ratio = 1.0f;
    SetupMasterDynamics(nullptr);
    EXPECT_EQ(gMultiband.mb_Allocated, 0); // every band at ratio 1: the engine stays idle
    EXPECT_EQ(MultibandSettingsChanged(), 1) << "nothing designed";
    EXPECT_EQ(gMultiband.mb_Bands[2].ds_Ratio, 1.0f) << "the bands are handed over all the same";
    master.mm_Dynamics.ds_Ratio = 2.5f;
    SetupMasterDynamics(nullptr);
    EXPECT_EQ(master.mm_Bands[2].ds_Ratio, 2.5f);
    EXPECT_EQ(master.mm_Bands[0].ds_Ratio, 1.0f);
    EXPECT_EQ(master.mm_Bands[3].ds_Ratio, 1.0f);
    EXPECT_EQ(gMultiband.mb_Bands[2].ds_Ratio, 2.5f);
    EXPECT_EQ(gMultiband.mb_Allocated, 1);
}

} // namespace
