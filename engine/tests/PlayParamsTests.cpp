// The play-parameter arithmetic (pitch, semitones, effective rate, tempo, the rate fields) and its
// play buttons: typed values against formulas computed here, and a typed rate played through
// the virtual output.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "engine/play/FillBuffers.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/PlayParams.h"
#include "engine/sync/Sync.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "store/Dither.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/testing/StoreFixture.h"
#include "engine/testing/PlaybackTesting.h"

namespace {

// Builds a state with normal pitch and the given rate and tempo. The other fields are zero,
// varipitch among them, so a test that expects PlaySpeed to follow the pitch has to switch
// pp_VaripitchOn on itself.
PlayParamState StateAt(int32_t rate, double tempo = 120.0)
{
    PlayParamState s{};
    s.pp_Rate = rate;
    s.pp_BaseTempo = tempo;
    s.pp_Pitch = 1.0;
    return s;
}

class PlayParamArithmetic : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlaySpeed = 1.0;
        flagsBefore = Settings.Flags;
    }
    void TearDown() override
    {
        PlaySpeed = 1.0;
        Settings.Flags = flagsBefore;
    }
    uint32_t flagsBefore = 0;
};

TEST_F(PlayParamArithmetic, PitchSliderAt750)
{
    PlayParamState s = StateAt(44100);
    s.pp_VaripitchOn = 1;
    PlayParamPitchSlider(&s, 750);
    EXPECT_NEAR(s.pp_Pitch, 1.002, 1e-12);
    // 44100 * 1.002 is 44188.2, cut to an integer. The same small change of pitch is about 0.03
    // semitones, which is cut to 0.
    EXPECT_EQ(s.pp_EffectiveRate, 44188);
    EXPECT_EQ(s.pp_Semitones, 0);
    EXPECT_NEAR(s.pp_OutputTempo, 120.0 * 1.002, 1e-9);
    EXPECT_DOUBLE_EQ(PlaySpeed, s.pp_Pitch);
}

TEST_F(PlayParamArithmetic, PitchSliderEndsAndMiddle)
{
    struct Case {
        int32_t d;
        double pitch;
    };
    // The values fit (d - 500) / 250, moved away from zero by 0.002: downwards at 500 and below,
    // upwards above it. So 250 gives -1.002 and 501 gives 0.004 + 0.002 = 0.006, and no position
    // gives exactly 0. The ends would reach -2.002 and 2.002 and are limited to 2.0 either way.
    for (const Case c : {Case{0, -2.0}, Case{1000, 2.0}, Case{500, -0.002}, Case{501, 0.006}, Case{250, -1.002}}) {
        SCOPED_TRACE(c.d);
        PlayParamState s = StateAt(48000);
        PlayParamPitchSlider(&s, c.d);
        EXPECT_NEAR(s.pp_Pitch, c.pitch, 1e-12);
        EXPECT_GE(s.pp_Pitch, -2.0);
        EXPECT_LE(s.pp_Pitch, 2.0);
        // The cast cuts towards zero and keeps the sign, so a backward pitch gives a negative
        // rate, about -48096 for -1.002. Taking the pitch from the state makes the rounding the
        // same on both sides.
        EXPECT_EQ(s.pp_EffectiveRate, static_cast<int32_t>(48000 * s.pp_Pitch));
    }
}

TEST_F(PlayParamArithmetic, TwelveSemitonesAreLimitedToTwoAndOneHalf)
{
    // The factors are multiplied step by step, as 12 rounded steps do not land exactly on 2 and
    // 0.5. Upwards the product passes 2.0 and is limited; downwards it ends just under 0.5 and is
    // kept as it is.
    double up = 1.0, down = 1.0;
    for (int i = 0; i < 12; ++i) {
        up *= 1.0594631;
        down *= 0.9438743076563968;
    }
    EXPECT_GT(up, 2.0); // why the limit matters
    EXPECT_LT(down, 0.5);
    PlayParamState s = StateAt(44100);
    PlayParamTypedSemitones(&s, 12);
    EXPECT_DOUBLE_EQ(s.pp_Pitch, 2.0);
    EXPECT_EQ(s.pp_Semitones, 12);
    EXPECT_EQ(s.pp_PitchSlider, 1000);
    PlayParamTypedSemitones(&s, -12);
    EXPECT_DOUBLE_EQ(s.pp_Pitch, down);
    EXPECT_NEAR(s.pp_Pitch, 0.5, 1e-6);
    // The semitones are read back from the pitch: the product is a little beyond -12, so cutting
    // it towards zero still gives -12.
    EXPECT_EQ(s.pp_Semitones, static_cast<int16_t>(static_cast<int32_t>(std::log(down) * 17.312419930057825)));
    // Taken as a 16-bit value: 65536 + 3 semitones is 3.
    EXPECT_DOUBLE_EQ(PitchOfSemitones(65539), PitchOfSemitones(3));
}

TEST_F(PlayParamArithmetic, TypedFieldsDeriveThePitch)
{
    PlayParamState s = StateAt(44100, 120.0);
    PlayParamTypedEffectiveRate(&s, 22050);
    EXPECT_DOUBLE_EQ(s.pp_Pitch, 0.5);
    // Half is added to the rate before multiplying: 44100.5 * 0.5 = 22050.25, cut to the typed
    // 22050.
    EXPECT_EQ(s.pp_EffectiveRate, static_cast<int32_t>(44100.5 * 0.5));
    PlayParamTypedOutputTempo(&s, 180.0);
    EXPECT_DOUBLE_EQ(s.pp_Pitch, 1.5);
    // A base tempo of 0 is taken as 1.0, never a division by zero.
    PlayParamTypedBaseTempo(&s, 0.0);
    EXPECT_DOUBLE_EQ(s.pp_BaseTempo, 1.0);
    EXPECT_DOUBLE_EQ(s.pp_Pitch, 2.0); // 180 / 1, limited
    PlayParamTypedPitch(&s, -7.0);
    EXPECT_DOUBLE_EQ(s.pp_Pitch, -2.0);
    // A NaN compares false with both limits, so a plain limit check would let it through; it has
    // to be turned into 0 separately.
    PlayParamTypedPitch(&s, std::nan(""));
    EXPECT_DOUBLE_EQ(s.pp_Pitch, 0.0);
}

TEST_F(PlayParamArithmetic, WithoutVaripitchEveryChangeKeepsNormalSpeed)
{
    PlayParamState s = StateAt(44100);
    PlayParamSetVaripitch(&s, 0);
    EXPECT_EQ(Settings.Flags & FLAG_VARIPITCH, 0u);
    // The pitch in the state still follows the controls; only PlaySpeed is held at 1.0. That is
    // why switching varipitch on later applies the last pitch at once, here 30000 / 44100, about
    // 0.68.
    PlayParamPitchSlider(&s, 900);
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.0);
    PlayParamTypedSemitones(&s, 5);
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.0);
    PlayParamTypedEffectiveRate(&s, 30000);
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.0);
    PlayParamSetVaripitch(&s, 1);
    EXPECT_NE(Settings.Flags & FLAG_VARIPITCH, 0u);
    EXPECT_DOUBLE_EQ(PlaySpeed, s.pp_Pitch);
    PlayParamSetVaripitch(&s, 0);
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.0);
}

TEST_F(PlayParamArithmetic, RadiosAndSliderPositions)
{
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(RateRadioIndex(kPlayParamRates[i]), i);
    EXPECT_EQ(RateRadioIndex(50000), -1);
    EXPECT_EQ(RateSliderPosition(90000), kRateSliderRange);
    EXPECT_EQ(RateOfSliderPosition(0), 6000);
    EXPECT_EQ(RateOfSliderPosition(RateSliderPosition(44100)), 44100);
}

// With a project: the rate fields and the play buttons on the virtual output.
class PlayParamPlay : public StoreFixture {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        StoreFixture::SetUp();
        SetDriverMessageHandler(&Handle, nullptr);
        enginetest::ResetPlaybackState();
        SyncLastStartTime = 0;
        Settings.BufferNumber = 4;
        Settings.RamBuffer = 441;
        Settings.TestBuffer = 441;
        Settings.RealTimeBufferSize = 441;
        Settings.PlayDevice = 0;
        Settings.DitherFlags = DITHER_NONE;
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | 0x3u | FLAG_VARIPITCH);
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        VirtualWaveOutConfig(0).capture = true;
    }

    void TearDown() override
    {
        SetPlayActive(0);
        CloseAllAOU();
        ClearPlayEvents();
        CurrentProjekt = nullptr;
        PlaySpeed = 1.0;
        SyncLastStartTime = 0;
        StoreFixture::TearDown();
        DriverShutdown();
        // One more pump after the shutdown delivers what the driver still had queued while the
        // handler is set; only then is the handler removed.
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
    }

    static void Handle(const DriverMessage& m, void*) { DispatchOutputMessage(m); }

    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            PumpDriverMessages();
            // The condition is tested before the deadline, so one met by the last pump still
            // counts. After ten seconds the result is false, and a stuck play fails its test
            // instead of hanging it.
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            WaitDriverMessages(2);
        }
    }

    ProjektInfo* MakeRam(int32_t length)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = "Params.RAP";
        const std::string folder = dir.string() + "/";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        return CreateProjekt(&r);
    }
};

TEST_F(PlayParamPlay, TypedRatePlaysAtThatRateWithNoRadio)
{
    ProjektInfo* p = MakeRam(4000);
    ASSERT_NE(p, nullptr);
    PlayParamState s{};
    BuildPlayParamState(&s, p);
    EXPECT_EQ(s.pp_RateIndex, 3);
    // The typed rate goes into both the state and the project, and the return value is the rate
    // accepted. A rate outside the table has radio index -1 but plays all the same.
    EXPECT_EQ(PlayParamTypedRate(&s, p, 50000), 50000);
    EXPECT_EQ(s.pp_RateIndex, -1);
    EXPECT_EQ(p->pi_SampleRate, 50000);
    ASSERT_EQ(PlayParamPlayOnce(p), 1);
    EXPECT_EQ(AOUTable[0].pu_Rate, 50000);
    EXPECT_TRUE(PumpUntil([] { return !PlayActive && AllAOUBuffersBack(); }));
    // Above the highest rate it is limited; 0 and below are refused.
    EXPECT_EQ(PlayParamTypedRate(&s, p, 500000), kPlayParamMaxRate);
    EXPECT_EQ(PlayParamTypedRate(&s, p, 0), 0);
    EXPECT_EQ(PlayParamTypedRate(&s, p, -5), 0);
    // A refused rate returns 0 and leaves the project at the last accepted one.
    EXPECT_EQ(p->pi_SampleRate, kPlayParamMaxRate);
}

TEST_F(PlayParamPlay, ATypedRateMovesAShownBarGrid)
{
    ProjektInfo* p = MakeRam(4000);
    ASSERT_NE(p, nullptr);
    p->pi_GridOn = 1;
    p->pi_GridShown = 1;
    p->pi_GridMode = 3;
    p->pi_Tempo = 120.0;
    p->pi_GridOffset = 17;
    PlayParamState s{};
    BuildPlayParamState(&s, p);
    PlayParamTypedRate(&s, p, 48000);
    // At 120 beats a minute a beat is half a second, 24000 frames at 48000; the offset of 17 is
    // dropped.
    EXPECT_DOUBLE_EQ(p->pi_GridSpacing, 24000.0);
    EXPECT_EQ(p->pi_GridOffset, 0);
    // A project tempo of 0 leaves the grid alone and reads as 100 in the window.
    p->pi_Tempo = 0.0;
    p->pi_GridOffset = 5;
    PlayParamTypedRate(&s, p, 32000);
    EXPECT_EQ(p->pi_GridOffset, 5);
    BuildPlayParamState(&s, p);
    EXPECT_DOUBLE_EQ(s.pp_BaseTempo, 100.0);
}

TEST_F(PlayParamPlay, PlayOnceRightAfterATimeCodeStartDoesNotStart)
{
    ProjektInfo* p = MakeRam(4000);
    ASSERT_NE(p, nullptr);
    // A start time of just now stands for a time-code start. The refused call still has to clear
    // the pending request.
    SyncLastStartTime = static_cast<int32_t>(timeGetTime());
    SyncStartRequest = 3;
    EXPECT_EQ(PlayParamPlayOnce(p), 0);
    EXPECT_EQ(PlayActive, 0);
    EXPECT_EQ(SyncStartRequest, 0);
}

TEST_F(PlayParamPlay, ToggleStatesAndPlaySelectionOnce)
{
    ProjektInfo* p = MakeRam(4000);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 100;
    p->pi_RangeInfo.ri_Right = 200;
    // State 2 (the space key stopped the play) only resets.
    PlayToggleState = 2;
    EXPECT_EQ(PlaySelectionOnce(p, 1), 1);
    EXPECT_EQ(PlayToggleState, 0);
    EXPECT_EQ(PlayActive, 0);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 100);
    // The whole project first, then once.
    ASSERT_EQ(PlaySelectionOnce(p, 1), 1);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 0);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 4000);
    EXPECT_EQ(p->pi_PlayMode, PM_ONCE);
    EXPECT_EQ(PlayActive, 1);
    // While playing: stops.
    EXPECT_EQ(PlaySelectionOnce(p, 0), 1);
    EXPECT_TRUE(PumpUntil([] { return !PlayActive && AllAOUBuffersBack(); }));
    // Without a project: stop only.
    EXPECT_EQ(PlaySelectionOnce(nullptr, 1), 1);
    EXPECT_EQ(PlayActive, 0);
}

} // namespace
