/*
 * Pins the mixer's number laws to literal values: fader position to step, decibels and volume word
 * and back, the texts shown for control values, and how meters rise, sink and light their
 * segments. The fader and meter laws are called directly on plain values. The text tests run on
 * the store fixture because the display words come from its string table, and the recording tests
 * build VIPs because the input peaks are read from track records.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/mix/MixRecords.h"
#include "mixer/LevelMeters.h"
#include "mixer/StripControls.h"
#include "mixer/testing/MixerFixture.h"
#include "store/SampleInfo.h"

namespace {

// One position followed through the three laws. Position 0.9f lies just below 0.9, so 110 times it
// is just below 99 and is cut to step 98. That is 8 steps of 0.3 dB above step 90, or 2.4 dB, a
// gain of about 1.3183. Times 65535 gives 86391.9, cut to 86391, and less 32768 the word is 53623.
struct FaderCase {
    float position;
    int32_t step;
    double db;
    int32_t word;
};
class FaderLaw : public ::testing::TestWithParam<FaderCase> {};

TEST_P(FaderLaw, PositionGivesStepDbAndVolumeWord)
{
    const FaderCase& c = GetParam();
    const int32_t s = FaderStepOf(c.position);
    EXPECT_EQ(s, c.step);
    EXPECT_NEAR(FaderStepDb(s), c.db, 1e-5);
    EXPECT_EQ(GainToVolumeWord(FaderStepToGain(s)), c.word);
}

// Step 0 is -70 dB and not silence: its gain times 65535 is 20.7, so the word is 20 - 32768 =
// -32748, a little above the lowest word.
INSTANTIATE_TEST_SUITE_P(Steps, FaderLaw,
                         ::testing::Values(FaderCase{1.0f, 110, 6.0000062, 97991}, FaderCase{0.0f, 0, -70.0, -32748},
                                           FaderCase{0.9f, 98, 2.4000024, 53623},
                                           FaderCase{90.0f / 110.0f, 89, -0.3000003, 30542}));

TEST(VolumeWord, IsKeptWithinTheTrackHeadersRange)
{
    // Unlimited, a gain of 3 would come to 3 * 65535 - 32768 = 163837.
    EXPECT_EQ(GainToVolumeWord(3.0), kMaxVolumeWord);
    EXPECT_EQ(GainToVolumeWord(0.0), -32768);
    EXPECT_EQ(GainToVolumeWord(1.0), 32767);
}

TEST(VolumeToStep, UnityShowsNinetyAndHalfShowsSeventy)
{
    EXPECT_EQ(VolumeToFaderStep(32767), 90);
    // -6.02 dB: step 70 reads -6.0 dB (step 72 would read -5.4).
    EXPECT_EQ(VolumeToFaderStep(0), 70);
    EXPECT_EQ(VolumeToFaderStep(-32768), 0);
}

// Every whole step's volume word shows that step again, across the bend of the law at -8 dB.
TEST(VolumeToStep, EveryStepsWordShowsThatStep)
{
    // The word is cut to a whole number, so the gain read back is slightly low. The way back has
    // to round to the nearest step, or it could show s - 1.
    for (int32_t s = 0; s <= 110; ++s)
        EXPECT_EQ(VolumeToFaderStep(GainToVolumeWord(FaderStepToGain(s))), s) << s;
}

TEST(MasterFaderLaw, DefaultPositionIsExactlyUnity)
{
    // In float arithmetic the product comes out as exactly 90, whereas FaderStepOf gives 89 for
    // the same position in the table above.
    const float s = (90.0f / 110.0f) * 110.0f;
    EXPECT_EQ(s, 90.0f);
    EXPECT_FLOAT_EQ(float(std::pow(10.0, FaderStepDb(s) / 20.0)), 1.0f);
    EXPECT_NEAR(GainToFaderStep(1.0), 90.0, 1e-9);
    // A gain of 0.5 is -6.02 dB, 20.07 steps below 90, so the law gives 69.93. The cast cuts that
    // to 69, while VolumeToFaderStep shows 70 for the same gain.
    EXPECT_EQ(int32_t(GainToFaderStep(0.5)), 69);
    EXPECT_NEAR(FaderStepDb(69), -6.3000063, 1e-5);
}

class ValueTexts : public MixerStoreFixture {};

TEST_F(ValueTexts, EveryLawHasItsText)
{
    // Half way from the middle to the end leaves the right side at half gain, about -6 dB. The
    // middle and the two ends show words instead of numbers.
    EXPECT_EQ(PanText(0.25), "r:-6");
    EXPECT_EQ(PanText(0.5), "Pan");
    EXPECT_EQ(PanText(1.0), "l:off");
    EXPECT_EQ(PanText(0.0), "r:off");
    EXPECT_EQ(EqText(0.75, 0), "10.0");
    // The second argument picks the word shown at the middle, where the band changes nothing.
    EXPECT_EQ(EqText(0.5, 1), "Mi");
    EXPECT_EQ(EqText(0.5, 2), "Hi");
    EXPECT_EQ(EchoText(0.5), "-6.0");
    EXPECT_EQ(EchoText(0.0), "Delay");
    EXPECT_EQ(DynText(0.1), "2.0");
    EXPECT_EQ(DynText(0.0), "Dyn");
    EXPECT_EQ(AuxText(0.0), "off");
    EXPECT_EQ(AuxText(0.5), "0.0");
    EXPECT_EQ(FaderText(1.0), " 6.0");
    EXPECT_EQ(DehissText(0.75), "10 dB");
    EXPECT_EQ(EnhancerText(0.5), "100");
}

TEST(MixerMeter, FallsFromFullScaleBelowMinusTenDbAfterTwentyThreeUpdates)
{
    LedMeter m{};
    InitMixerMeter(&m, 0, 0, 5, 99, LM_SHOWN);
    m.lm_Decay = 0.95;
    SetMeterLevel(&m, 32767);
    int updates = 0;
    // After 22 updates the level is 32767 * 0.95^22, about 10601, still above 10362, which is -10
    // dB of full scale. The 23rd brings it to about 10071.
    while (m.lm_Level >= 10362) {
        SetMeterLevel(&m, 0);
        ++updates;
    }
    EXPECT_EQ(updates, 23);
    // The peak mark stays where the level reached: segment 18 (32767), not the over segment.
    EXPECT_EQ(m.lm_PeakHold, 32767);
}

TEST(MixerMeter, LevelSinksByTheDecayButNotBelowTheNewLevel)
{
    LedMeter m{};
    InitMixerMeter(&m, 0, 0, 5, 99, LM_SHOWN);
    m.lm_Decay = 0.8;
    // From 20000 the decay leaves 16000. A new level of 10000 lies below that, so 16000 is shown;
    // 18000 lies above it and is taken as it is; 25000 is a rise and shows at once.
    for (auto [level, shown] : {std::pair{10000, 16000}, {18000, 18000}, {25000, 25000}}) {
        m.lm_Level = 20000;
        EXPECT_EQ(SetMeterLevel(&m, level), shown);
    }
}

TEST(MixerMeter, SegmentPassesPaintOnlyWhatChanges)
{
    LedMeter m{};
    // The surface is 20 pixels wide, hence the factor 20 in the pixel lookups below.
    std::vector<uint32_t> px(20 * 120, 0);
    SkinCanvas c = MakeSkinCanvas(px.data(), 20, 120, 20);
    InitMixerMeter(&m, 2, 10, 5, 99, LM_SHOWN);
    DrawMixerMeter(&m, &c);
    // Set directly and not through SetMeterLevel, so the peak has to be raised by a call of its
    // own.
    m.lm_Level = 32767;
    RaiseMeterPeak(&m);
    for (int k = 0; k < kMixerSegments; ++k)
        DrawMeterSegments(&m, &c, k, k + 1, 0, m.lm_Segments[k].ls_Lit);
    // Full scale lights up to segment 18; the over segment stays dark.
    EXPECT_EQ(m.lm_Segments[18].ls_State, LS_LIT);
    EXPECT_EQ(m.lm_Segments[19].ls_State, LS_DARK);
    const LedSegment& top = m.lm_Segments[19];
    EXPECT_EQ(px[size_t(top.ls_Top * 20 + top.ls_Left)], top.ls_Dark);
    const LedSegment& s18 = m.lm_Segments[18];
    EXPECT_EQ(px[size_t(s18.ls_Top * 20 + s18.ls_Left)], s18.ls_Lit);
}

TEST(HeaderMeter, MinusThreeDbLightsUpToItsMark)
{
    LedMeter m{};
    InitLedMeter(&m, 10, 0, 141, 8, LM_SHOWN, 0);
    // With all segments marked dark, the update reports just those that turn lit, and the count is
    // the height of the bar.
    for (LedSegment& s : m.lm_Segments)
        s.ls_State = LS_DARK;
    m.lm_Decay = 0.95;
    // 23197 is 32767 times 0.708, which is -3 dB. Segments 0 to 40 light, 41 in all, and the
    // topmost of them carries the "-3" mark.
    FeedRecordMeter(&m, 23197);
    int lit = 0;
    UpdateLedMeterSegments(&m, [&](const LedSegment&, uint32_t) { ++lit; });
    EXPECT_EQ(lit, 41);
    EXPECT_EQ(m.lm_Segments[40].ls_State, LS_LIT);
    EXPECT_EQ(m.lm_Segments[41].ls_State, LS_DARK);
    EXPECT_EQ(m.lm_PeakHold, 23197);
    EXPECT_STREQ(m.lm_Segments[40].ls_Label, "-3");
}

} // namespace

namespace {

// What an armed track's header meters show while recording: the recorder's input peaks of the
// track itself, chosen by its channels and input mode.
class RecordMeters : public MixerStoreFixture {};

TEST_F(RecordMeters, ArmedTracksShowTheirOwnInputs)
{
    ProjektInfo* stereo = MakeVip(2, 2);
    ProjektInfo* mono = MakeVip(3, 1);
    ASSERT_TRUE(stereo && mono);
    SampleInfo* s0 = GetVipTrack(stereo, 0);
    s0->si_Channels = 2;  // a stereo track whatever layout the template chose
    s0->si_MeterState[0] = 1000;
    s0->si_MeterState[1] = 3000;
    s0->si_RecordInput = 4;
    EXPECT_EQ(RecordMeterInput(s0, 0), 1000);
    EXPECT_EQ(RecordMeterInput(s0, 1), 3000);
    s0->si_RecordInput = 8;  // mono sum: the louder input on both
    EXPECT_EQ(RecordMeterInput(s0, 0), 3000);
    EXPECT_EQ(RecordMeterInput(s0, 1), 3000);

    // A mono track reads its own input, not its neighbour's; the right half of a linked pair
    // its right one.
    SampleInfo* m0 = GetVipTrack(mono, 0);
    SampleInfo* m1 = GetVipTrack(mono, 1);
    SampleInfo* m2 = GetVipTrack(mono, 2);
    for (SampleInfo* t : {m0, m1, m2})
        ASSERT_EQ(t->si_Channels, 1);
    m0->si_MeterState[0] = m0->si_MeterState[1] = 500;
    // The two inputs differ, so the checks can tell which one was read: 111 while the track stands
    // alone, 7000 once it is the second of a linked pair.
    m1->si_MeterState[0] = 111;
    m1->si_MeterState[1] = 7000;
    m2->si_MeterState[0] = m2->si_MeterState[1] = 900;
    EXPECT_EQ(RecordMeterInput(m0, 1), 500);
    EXPECT_EQ(RecordMeterInput(m1, 0), 111);
    m0->si_MixTrack->mt_Flags |= MT_LINKED;
    m1->si_MixTrack->mt_Flags |= MT_LINKED;
    EXPECT_EQ(RecordMeterInput(m1, 0), 7000);
    EXPECT_EQ(RecordMeterInput(m2, 0), 900);

    // Only armed tracks take their inputs.
    m2->si_TrackFlags |= 0x100;
    for (int32_t i : {0, 2})
        for (int j = 0; j < 2; ++j) {
            LedMeter& lm = HeaderMeters(mono, i)[j];
            InitLedMeter(&lm, 0, 0, 141, 5, LM_SHOWN, 0);
            ResetLedMeter(&lm, 1);
        }
    FeedRecordMeters(mono);
    EXPECT_EQ(HeaderMeters(mono, 2)[0].lm_Level, 900);
    EXPECT_EQ(HeaderMeters(mono, 2)[1].lm_Level, 900);
    EXPECT_EQ(HeaderMeters(mono, 0)[0].lm_Level, 0);
}

// Units that open or stop reset every meter of the VIP: the levels go to 0, the peak holds only
// when asked.
TEST_F(RecordMeters, ResetClearsLevelsAndThePeakHoldOnlyWhenAsked)
{
    ProjektInfo* vip = MakeVip(2, 2);
    ASSERT_NE(vip, nullptr);
    LedMeter* m = HeaderMeters(vip, 1);
    ASSERT_NE(m, nullptr);
    InitLedMeter(&m[0], 0, 0, 141, 5, LM_SHOWN, 0);
    ResetLedMeter(&m[0], 1);
    FeedRecordMeter(&m[0], 29204);
    // Without a peak above 0 at this point, the last check of the test would prove nothing.
    ASSERT_EQ(m[0].lm_PeakHold, 29204);
    ResetLevelMetersOf(vip, 0);
    EXPECT_EQ(m[0].lm_Level, 0);
    EXPECT_EQ(m[0].lm_PeakHold, 29204);
    ResetLevelMetersOf(vip, 1);
    EXPECT_EQ(m[0].lm_PeakHold, 0);
}

} // namespace
