// The mix records of VIPs: defaults, byte images, and the switching of the current set.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/EngineParticipant.h"
#include "engine/EngineWindows.h"
#include "engine/master/MasterDehisser.h"
#include "engine/master/MasterFilter.h"
#include "engine/master/MasterSection.h"
#include "engine/master/Multiband.h"
#include "engine/master/StereoEnhancer.h"
#include "engine/mix/MixRecords.h"
#include "engine/testing/MasterChainTesting.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "platform/testing/TestUiBridge.h"
#include "store/ProjektParticipants.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "store/SampleOps.h"

namespace {

// Gives each test an initialised store with the engine's participant registered and no project
// current. Teardown then closes what the test left open and checks that the mixer's buffer memory
// is back at its starting level, so every test here is also a leak test.
class MixRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitPrim(), 1);
        savedSettings = Settings;
        // Registered before a test creates a VIP: MakeVip attaches no mix records itself, yet the
        // tests find them on the tracks and on the project.
        RegisterProjektParticipant(&EngineProjektParticipant());
        CurrentMixMaster = &NoProjectMixMaster;
        CurrentProjekt = nullptr;
        InitMixerChannels();
        // The level to return to; it is taken before any project exists.
        workBytes = GetMemTypeBytes(kMixBufferMemType);
    }
    void TearDown() override
    {
        // Takes the head of the list until the list is empty, which works because DeleteProjekt
        // unlinks the project. This has to happen while the participant is still registered and
        // before the memory is measured.
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        EXPECT_EQ(GetMemTypeBytes(kMixBufferMemType), workBytes) << "a delay line or curve leaked";
        // These globals may still point into a project that was just deleted, so they are reset
        // before the store is shut down.
        CurrentMixMaster = &NoProjectMixMaster;
        CurrentProjekt = nullptr;
        UnregisterProjektParticipant(&EngineProjektParticipant());
        Settings = savedSettings;
        ExitPrim();
    }

    // Without the templates' hook every track of a VIP is mono or every track is stereo.
    ProjektInfo* MakeVip(int32_t tracks, bool stereo = false)
    {
        NewProjektInfo r{};
        r.np_Length = 100000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | (stereo ? MEM_STEREO : 0u);
        r.np_Count = tracks;
        r.np_Name = "Mix.VIP";
        r.np_Directory = "/tmp/";
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_Template = stereo ? 9 : 1; // left/right pairs, or stereo tracks
        return CreateProjekt(&r);
    }

    // Declared before the scoped bridge that refers to it, so it is also destroyed after it.
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    SettingsBlock savedSettings;
    int64_t workBytes = 0;
};

// Offsets and sizes of the byte images, as the project files lay them out.
struct Field {
    const char* name;
    size_t offset, expectedOffset, size, expectedSize;
};

TEST(MixRecordImages, OffsetsAndSizesFollowTheRecordTables)
{
    // The parts follow each other without gaps: in a track 36 + 36 + 116 + 28 + 360 + 4 gives 580.
    // A field that grows shifts all offsets behind it, and image and project file then no longer
    // agree. The "track" and "master" rows compare sizes only.
    const Field fields[] = {
        {"track words", offsetof(MixTrackImage, Words), 0, sizeof(MixTrackWords), 36},
        {"track EQ", offsetof(MixTrackImage, Eq), 36, sizeof(MixEqBands), 36},
        {"track dynamics", offsetof(MixTrackImage, Dynamics), 72, sizeof(DynamicsSectionImage), 116},
        {"track echo", offsetof(MixTrackImage, Echo), 188, sizeof(EchoSectionImage), 28},
        {"track band filters", offsetof(MixTrackImage, EqFilters), 216, sizeof(EqBandFilter) * 6, 360},
        {"track chain", offsetof(MixTrackImage, ChainSlot), 576, 4, 4},
        {"track", 0, 0, sizeof(MixTrackImage), 580},
        {"master words", offsetof(MixMasterImage, Words), 0, sizeof(MixMasterWords), 36},
        {"master EQ", offsetof(MixMasterImage, Eq), 36, 36, 36},
        {"master dynamics", offsetof(MixMasterImage, Dynamics), 72, 116, 116},
        {"master limiter", offsetof(MixMasterImage, Limiter), 188, 116, 116},
        {"multiband bands", offsetof(MixMasterImage, Bands), 304, 4 * 116, 464},
        {"multiband block", offsetof(MixMasterImage, Multiband), 768, sizeof(MultibandSettings), 60},
        {"dehisser block", offsetof(MixMasterImage, Dehisser), 828, sizeof(DehisserSettings), 32},
        {"enhancer block", offsetof(MixMasterImage, Enhancer), 860, sizeof(EnhancerSettings), 72},
        {"master band filters", offsetof(MixMasterImage, EqFilters), 932, 3 * 60, 180},
        {"unit peaks", offsetof(MixMasterImage, PeaksL), 1112, 80, 80},
        {"chains", offsetof(MixMasterImage, ChainSlots), 1192, 12, 12},
        {"master", 0, 0, sizeof(MixMasterImage), 1204},
        {"dynamics Typ", offsetof(DynamicsSectionImage, Typ), 28, 4, 4},
        {"dynamics block length", offsetof(DynamicsSectionImage, BlockLength), 96, 4, 4},
        {"dynamics curve", offsetof(DynamicsSectionImage, DistCurveSlot), 104, 4, 4},
        {"dynamics Volband", offsetof(DynamicsSectionImage, Volband), 108, 4, 4},
        {"echo line", offsetof(EchoSectionImage, LineSlot), 24, 4, 4},
        {"EQ band filter meter flag", offsetof(EqBandFilter, ef_MeterFlag), 56, 4, 4},
        {"enhancer width", offsetof(EnhancerSettings, en_Width), 56, 4, 4},
        {"multiband DisPrev", offsetof(MultibandSettings, mb_DisPrev), 56, 4, 4},
        {"dehisser Vol2old", offsetof(DehisserSettings, dh_Vol2old), 28, 4, 4},
    };
    // EXPECT and not ASSERT, so one run names all the fields that have moved.
    for (const Field& f : fields) {
        EXPECT_EQ(f.offset, f.expectedOffset) << f.name;
        EXPECT_EQ(f.size, f.expectedSize) << f.name;
    }
}

TEST(MixRecordImages, PackingKeepsEveryValueAndDropsThePointers)
{
    MixTrack track = MakeDefaultMixTrack();
    // Any non-null address will do for the three pointers, because packing must drop them. Their
    // slots in the image are 4 bytes wide and could not hold a 64-bit address anyway.
    int16_t curve[4] = {};
    int line[4] = {};
    int chain = 0;
    track.mt_Flags = 0x843;
    track.mt_PanFactor = 2.0f;
    track.mt_Dynamics.ds_DistCurve = curve;
    track.mt_Dynamics.ds_Volband = -3.5f;
    track.mt_Dynamics.ds_MeterFlag = 1;
    track.mt_Dynamics.ds_BlockCountdown = 77;
    track.mt_Echo.es_Line = line;
    track.mt_Echo.es_Decay = 12345;
    track.mt_Echo.es_Position = 9;
    // The track keeps its filters as [band][stage], while the image has one flat row of six:
    // [2][1] becomes 2 * 2 + 1 = 5.
    track.mt_EqFilters[2][1].ef_K1 = 0.25f;
    track.mt_Chain = reinterpret_cast<DxChain*>(&chain);

    const MixTrackImage image = PackMixTrack(track);
    EXPECT_EQ(image.Dynamics.DistCurveSlot, 0u);
    EXPECT_EQ(image.Echo.LineSlot, 0u);
    EXPECT_EQ(image.ChainSlot, 0u);
    EXPECT_EQ(image.EqFilters[5].ef_K1, 0.25f);

    // Zeroed, so the values checked below come from the image. The attack of 50.0 was not set by
    // this test and shows that untouched defaults travel too.
    MixTrack back{};
    UnpackMixTrack(image, &back);
    EXPECT_EQ(back.mt_Flags, 0x843u);
    EXPECT_EQ(back.mt_PanFactor, 2.0f);
    EXPECT_EQ(back.mt_Dynamics.ds_Volband, -3.5f);
    EXPECT_EQ(back.mt_Dynamics.ds_MeterFlag, 1);
    EXPECT_EQ(back.mt_Dynamics.ds_BlockCountdown, 77);
    EXPECT_EQ(back.mt_Dynamics.ds_Attack, 50.0f);
    EXPECT_EQ(back.mt_Echo.es_Decay, 12345);
    EXPECT_EQ(back.mt_Echo.es_Position, 9);
    EXPECT_EQ(back.mt_EqFilters[2][1].ef_K1, 0.25f);
    EXPECT_EQ(back.mt_Dynamics.ds_DistCurve, nullptr);
    EXPECT_EQ(back.mt_Echo.es_Line, nullptr);
    EXPECT_EQ(back.mt_Chain, nullptr);

    MixMaster master = MakeDefaultMixMaster();
    master.mm_Flags = MM_MULTIBAND | MM_LINKED;
    master.mm_PeaksR[9] = kClippedPeak;
    master.mm_Bands[3].ds_Ratio = 4.0f;
    // Non-null on purpose, so that the null expected after unpacking means something.
    master.mm_MasterChain = reinterpret_cast<DxChain*>(&chain);
    MixMaster masterBack{};
    UnpackMixMaster(PackMixMaster(master), &masterBack);
    EXPECT_EQ(masterBack.mm_Flags, MM_MULTIBAND | MM_LINKED);
    EXPECT_EQ(masterBack.mm_PeaksR[9], kClippedPeak);
    EXPECT_EQ(masterBack.mm_Bands[3].ds_Ratio, 4.0f);
    EXPECT_EQ(masterBack.mm_Limiter.ds_Typ, DYN_LIMITER);
    EXPECT_EQ(masterBack.mm_Enhancer.en_Freq2, 11000);
    EXPECT_EQ(masterBack.mm_MasterChain, nullptr);
    // Comparing bytes is possible because the block is fifteen 4-byte fields in 60 bytes, without
    // padding.
    EXPECT_EQ(std::memcmp(&masterBack.mm_Multiband, &master.mm_Multiband, sizeof master.mm_Multiband), 0);
}

// The defaults are spelled out as numbers, so a changed default fails here instead of silently
// altering new projects. A default track has no flags set; the audible flag is added when the
// track becomes part of a VIP, as the next test shows.
TEST(MixRecordDefaults, TrackAndMasterDefaults)
{
    const MixTrack t = MakeDefaultMixTrack();
    EXPECT_EQ(t.mt_Flags, 0u);
    EXPECT_EQ(t.mt_Gain, 1.0f);
    EXPECT_EQ(t.mt_FaderPos, 90.0f);
    EXPECT_EQ(t.mt_PanFactor, 0.0f);
    EXPECT_EQ(t.mt_Aux1SendDb, -96.0f);
    EXPECT_EQ(t.mt_Aux2SendDb, -96.0f);
    EXPECT_EQ(t.mt_Eq.eq_Band[1].eb_Freq, 1000.0f);
    EXPECT_EQ(t.mt_Eq.eq_Band[2].eb_Q, 1.0f);
    EXPECT_EQ(t.mt_Dynamics.ds_Thres, -10.0f);
    EXPECT_EQ(t.mt_Dynamics.ds_Gate, -100.0f);
    EXPECT_EQ(t.mt_Dynamics.ds_DistDB, -20);
    EXPECT_EQ(t.mt_Echo.es_Delay, 250);
    EXPECT_EQ(t.mt_Echo.es_Decay, 0);
    EXPECT_EQ(t.mt_Echo.es_Feedback, 1);

    const MixMaster m = MakeDefaultMixMaster();
    EXPECT_EQ(m.mm_VolumeL, 1.0f);
    EXPECT_EQ(m.mm_FaderPosR, 90.0f);
    EXPECT_EQ(m.mm_Aux2Return, 1.0f);
    EXPECT_EQ(m.mm_Aux1ReturnDb, 0.0f);
    EXPECT_EQ(m.mm_Limiter.ds_Attack, 2.0f);
    EXPECT_EQ(m.mm_Limiter.ds_Release, 6.0f);
    EXPECT_EQ(m.mm_Limiter.ds_Thres, -0.2f);
    // 3 is the limiter type, DYN_LIMITER, while the bands further down start with type 1.
    EXPECT_EQ(m.mm_Limiter.ds_Typ, 3);
    EXPECT_EQ(m.mm_Bands[2].ds_Typ, 1);
    EXPECT_EQ(m.mm_Multiband.mb_Freq1, 700);
    EXPECT_EQ(m.mm_Multiband.mb_LinkFlag, 1);
    EXPECT_EQ(m.mm_Dehisser.dh_Absorption, 20);
    EXPECT_EQ(m.mm_Dehisser.dh_BlockSize, 2048);
    EXPECT_EQ(m.mm_Enhancer.en_MuteChannel, 2);
    EXPECT_EQ(m.mm_Enhancer.en_Width, 100);
    EXPECT_EQ(m.mm_Enhancer.en_Pan3, 100.0f);
}

// The pan factor runs from 0.0 for hard left through 1.0 for the centre to 2.0 for hard right.
// Mono tracks alternate between the outer two; stereo tracks sit in the centre and set flags 0x81
// on the master.
TEST_F(MixRecordsTest, NewVipGetsPanFactorsFlagsAndMaster)
{
    ProjektInfo* mono = MakeVip(4);
    ASSERT_TRUE(mono);
    const float expected[] = {0.0f, 2.0f, 0.0f, 2.0f};
    int i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(mono->pi_Samples)) {
        ASSERT_TRUE(track->si_MixTrack);
        EXPECT_EQ(track->si_MixTrack->mt_Flags, MT_AUDIBLE);
        EXPECT_EQ(track->si_MixTrack->mt_PanFactor, expected[i++]);
    }
    ASSERT_TRUE(mono->pi_MixMaster);
    EXPECT_EQ(mono->pi_MixMaster->mm_Flags, 0u);

    ProjektInfo* stereo = MakeVip(3, true);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->pi_MixMaster->mm_Flags, 0x81u);
    const float stereoExpected[] = {1.0f, 1.0f, 1.0f};
    i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(stereo->pi_Samples))
        EXPECT_EQ(track->si_MixTrack->mt_PanFactor, stereoExpected[i++]);
    // Making a new VIP asks for a restart of the dehisser and marks the next buffer as the first
    // one.
    EXPECT_EQ(MasterMarks.DehisserRestart, 1);
    EXPECT_EQ(MasterMarks.FirstBuffer, 1);
}

// With the real templates: four left/right tracks of template 2 pan hard left and right, the
// stereo tracks of template 9 sit in the centre and mark the master stereo.
TEST_F(MixRecordsTest, TemplateTracksGiveTheirPanFactors)
{
    // The request is spelled out because MakeVip offers only templates 1 and 9, and this test
    // needs template 2.
    NewProjektInfo r{};
    r.np_Length = 100000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 4;
    r.np_Name = "Pairs.VIP";
    r.np_Directory = "/tmp/";
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    r.np_Template = 2;
    ProjektInfo* pairs = CreateProjekt(&r);
    ASSERT_NE(pairs, nullptr);
    const float expected[] = {0.0f, 2.0f, 0.0f, 2.0f};
    int i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(pairs->pi_Samples)) {
        ASSERT_TRUE(track->si_MixTrack);
        EXPECT_EQ(track->si_MixTrack->mt_Flags, uint32_t(MT_AUDIBLE));
        EXPECT_EQ(track->si_MixTrack->mt_PanFactor, expected[i++]);
    }
    EXPECT_EQ(pairs->pi_MixMaster->mm_Flags, 0u);
    // The rest of the request stays as it was. np_Flags still lacks MEM_STEREO, so the centre
    // position and the master flags 0x81 must come from the template.
    r.np_Template = 9;
    r.np_Count = 3;
    r.np_Name = "Stereo.VIP";
    ProjektInfo* stereo = CreateProjekt(&r);
    ASSERT_NE(stereo, nullptr);
    for (SampleInfo* track : ListItems<SampleInfo>(stereo->pi_Samples))
        EXPECT_EQ(track->si_MixTrack->mt_PanFactor, 1.0f);
    EXPECT_EQ(stereo->pi_MixMaster->mm_Flags, 0x81u);
}

TEST_F(MixRecordsTest, LoadProjectMixerPointsTheStripsFromTheScrollOffset)
{
    ProjektInfo* vip = MakeVip(5);
    ASSERT_TRUE(vip);
    // With five tracks and the first one shown being 3, only tracks 3 and 4 are left. They fill
    // strips 0 and 1, and the remaining strips must fall back to their default records so that
    // none points past the end.
    vip->pi_MixerFirstTrack = 3;
    LoadProjectMixer(vip);
    EXPECT_EQ(CurrentMixMaster, vip->pi_MixMaster);
    EXPECT_EQ(CurrentProjekt, vip);
    EXPECT_EQ(MixStrips[0], GetProjektSample(vip, 3)->si_MixTrack);
    EXPECT_EQ(MixStrips[1], GetProjektSample(vip, 4)->si_MixTrack);
    for (int s = 2; s < kClassicStrips; ++s)
        EXPECT_EQ(MixStrips[s], &DefaultStrips[s]) << s;

    // The same master again: only the current project changes.
    CurrentProjekt = nullptr;
    // A null here serves as a marker: if the second load refilled the strips, it would be
    // overwritten.
    MixStrips[5] = nullptr;
    // A minimal window interface that records which projects it is asked to attach.
    struct MixerWindow final : IEngineWindows {
        void AttachMixerWindow(ProjektInfo* project) override { attached.push_back(project); }
        std::vector<ProjektInfo*> attached;
    } mixerWindow;
    // Installed only after the first load, so the recorded list holds the second call alone. The
    // window must be attached even when the master has not changed.
    ScopedEngineWindows use{mixerWindow};
    LoadProjectMixer(vip);
    EXPECT_EQ(mixerWindow.attached, std::vector<ProjektInfo*>{vip});
    EXPECT_EQ(CurrentProjekt, vip);
    EXPECT_EQ(MixStrips[5], nullptr);
    // The strips are global, so the marker is replaced before other tests use them.
    MixStrips[5] = &DefaultStrips[5];
}

TEST_F(MixRecordsTest, DeletingTheCurrentVipRestoresTheDefaultStrips)
{
    ProjektInfo* vip = MakeVip(3);
    ASSERT_TRUE(vip);
    LoadProjectMixer(vip);
    ASSERT_EQ(CurrentMixMaster, vip->pi_MixMaster);
    // The mix records are counted under the store's sample memory type, so their release shows up
    // as a drop in this figure.
    const int64_t recordBytes = GetMemTypeBytes(MT_SampleInfo);
    DeleteProjekt(vip);
    EXPECT_LT(GetMemTypeBytes(MT_SampleInfo), recordBytes);
    EXPECT_EQ(CurrentMixMaster, &NoProjectMixMaster);
    for (int s = 0; s < kClassicStrips; ++s) {
        EXPECT_EQ(MixStrips[s], &DefaultStrips[s]);
        EXPECT_EQ(DefaultStrips[s].mt_Flags, 0u);
        // Even strips are hard left and odd ones hard right, like the mono tracks of a new VIP.
        EXPECT_EQ(DefaultStrips[s].mt_PanFactor, (s & 1) ? 2.0f : 0.0f) << s;
    }
    CurrentProjekt = nullptr;
}

TEST_F(MixRecordsTest, DeletingAnotherVipKeepsTheCurrentSet)
{
    ProjektInfo* a = MakeVip(2);
    ProjektInfo* b = MakeVip(2);
    LoadProjectMixer(a);
    // Remembered to show that closing b leaves the strips of the current VIP a untouched.
    MixTrack* strip0 = MixStrips[0];
    DeleteProjekt(b);
    EXPECT_EQ(CurrentMixMaster, a->pi_MixMaster);
    EXPECT_EQ(MixStrips[0], strip0);
}

// Fills run-time state and settings side by side in each track, then checks that the reset clears
// the first and spares the second. Without the clearing, the tail of the previous playback would
// sound at the next start.
TEST_F(MixRecordsTest, ResetMixerRuntimeClearsEveryTrackOfThePlayingVip)
{
    ProjektInfo* vip = MakeVip(10);
    ASSERT_TRUE(vip);
    LoadProjectMixer(vip);
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        MixTrack* mix = track->si_MixTrack;
        // A short delay keeps the lines small: 10 ms give 882 values.
        mix->mt_Echo.es_Delay = 10;
        SetupEchoBuffer(&mix->mt_Echo, 0.5f);
        ASSERT_TRUE(mix->mt_Echo.es_Line);
        // Fills the line with a non-zero pattern, so the check for zero bytes proves that it was
        // really cleared.
        std::memset(mix->mt_Echo.es_Line, 0x55, size_t(mix->mt_Echo.es_LineBytes));
        mix->mt_Dynamics.ds_Gain = 0.3f;
        mix->mt_Dynamics.ds_Peak = 9.0f;
        mix->mt_Dynamics.ds_Level = 0.7f;
        mix->mt_Dynamics.ds_BlockLength = 64;
        mix->mt_EqFilters[1][1].ef_RightY2 = 5.0f;
        mix->mt_EqFilters[1][1].ef_K2 = 0.5f;
    }
    vip->pi_MixMaster->mm_EqFilters[2].ef_LeftX1 = 3.0f;
    vip->pi_MixMaster->mm_Limiter.ds_Gain = 0.5f;
    // Takes no argument and works on the VIP made current by LoadProjectMixer above.
    ResetMixerRuntime();
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        const MixTrack* mix = track->si_MixTrack;
        const auto* line = static_cast<const uint8_t*>(mix->mt_Echo.es_Line);
        for (int32_t b = 0; b < mix->mt_Echo.es_LineBytes; ++b)
            ASSERT_EQ(line[b], 0);
        EXPECT_EQ(mix->mt_Dynamics.ds_Gain, 1.0f);
        EXPECT_EQ(mix->mt_Dynamics.ds_Peak, 0.0f);
        EXPECT_EQ(mix->mt_Dynamics.ds_FirstBlock, -1.0f);
        EXPECT_EQ(mix->mt_Dynamics.ds_Level, 0.7f) << "the detected level is not reset";
        // The countdown is loaded from the block length of 64 and not set to 0, so a full block
        // passes before it runs out.
        EXPECT_EQ(mix->mt_Dynamics.ds_BlockCountdown, 64);
        EXPECT_EQ(mix->mt_EqFilters[1][1].ef_RightY2, 0.0f);
        EXPECT_EQ(mix->mt_EqFilters[1][1].ef_K2, 0.5f) << "coefficients stay";
    }
    EXPECT_EQ(vip->pi_MixMaster->mm_EqFilters[2].ef_LeftX1, 0.0f);
    EXPECT_EQ(vip->pi_MixMaster->mm_Limiter.ds_Gain, 1.0f);
    EXPECT_EQ(MasterMarks.FirstBuffer, 1);
}

TEST_F(MixRecordsTest, EchoLineFollowsLevelDelayAndFormat)
{
    ProjektInfo* vip = MakeVip(1);
    // SetupEchoBuffer has no project parameter; it takes the sample rate from the current one.
    CurrentProjekt = vip;
    // This copy belongs to no track, so no project will free its line. The call with level 0 at
    // the end does that.
    EchoSection echo = MakeDefaultMixTrack().mt_Echo;
    const int32_t savedResolution = OutputResolution;
    OutputResolution = 1;
    SetupEchoBuffer(&echo, 0.5f);
    // The level is scaled by 32767 and truncated: 0.5 gives 16383.5 and so 16383.
    EXPECT_EQ(echo.es_Decay, 16383);
    // 22050 values for 250 ms in two lanes. They take 44100 bytes as 16-bit samples and 88200 as
    // floats, so a change of format needs a new line.
    EXPECT_EQ(echo.es_DelayLength, 250 * 44100 * 2 / 1000);
    EXPECT_EQ(echo.es_LineBytes, echo.es_DelayLength * 2);
    ASSERT_TRUE(echo.es_Line);
    OutputResolution = 2;
    SetupEchoBuffer(&echo, 1.0f);
    EXPECT_EQ(echo.es_Decay, 32767);
    EXPECT_EQ(echo.es_LineBytes, echo.es_DelayLength * 4);
    // Level 0 switches the echo off, and its memory must go with it.
    SetupEchoBuffer(&echo, 0.0f);
    EXPECT_EQ(echo.es_Line, nullptr);
    EXPECT_EQ(echo.es_LineBytes, 0);
    OutputResolution = savedResolution;
}

// Whatever delay a record brings, the line stays within the longest delay the editors offer.
TEST_F(MixRecordsTest, EchoLineOfAnOverlongDelayIsBounded)
{
    ProjektInfo* vip = MakeVip(1);
    CurrentProjekt = vip;
    const int32_t savedResolution = OutputResolution;
    OutputResolution = 1;
    // 10001 is just above the limit. With the other two, delay * 44100 * 2 no longer fits 32 bits,
    // so a limit applied after the multiplication would come too late.
    for (const int32_t delay : {10001, 5822907, INT32_MAX}) {
        EchoSection echo = MakeDefaultMixTrack().mt_Echo;
        echo.es_Delay = delay;
        SetupEchoBuffer(&echo, 1.0f);
        // The limit is written back into the record, so delay and line length continue to agree:
        // 10000 ms give 882000 values or 1764000 bytes.
        EXPECT_EQ(echo.es_Delay, 10000) << delay;
        EXPECT_EQ(echo.es_DelayLength, 10000 * 44100 * 2 / 1000) << delay;
        EXPECT_EQ(echo.es_LineBytes, 10000 * 44100 * 2 / 1000 * 2) << delay;
        EXPECT_EQ(echo.es_Decay, 32767) << delay;
        // Each pass allocates its own line for a local section. It has to be freed here, or the
        // memory check in TearDown fails.
        FreeEchoLine(&echo);
    }
    // A rate no project can have gives no line at all (the echo stays off), never a line of
    // some wrapped-round size.
    vip->pi_SampleRate = 1968143616;
    // At this rate 10000 ms would need about 39 billion values, far beyond what a 32-bit size can
    // express.
    EchoSection echo = MakeDefaultMixTrack().mt_Echo;
    echo.es_Delay = 10000;
    SetupEchoBuffer(&echo, 1.0f);
    EXPECT_EQ(echo.es_Line, nullptr);
    EXPECT_EQ(echo.es_LineBytes, 0);
    // A decay of 0 keeps the echo silent, so the mixer has no reason to reach for the line that
    // does not exist.
    EXPECT_EQ(echo.es_Decay, 0);
    vip->pi_SampleRate = 44100;
    OutputResolution = savedResolution;
}

TEST_F(MixRecordsTest, CopiedTrackEffectsGetTheirOwnBuffersAndKeepTheirLevel)
{
    ProjektInfo* vip = MakeVip(2);
    CurrentProjekt = vip;
    MixTrack* from = GetProjektSample(vip, 0)->si_MixTrack;
    MixTrack* to = GetProjektSample(vip, 1)->si_MixTrack;
    // Takes the integer level directly. 20000 must come back unchanged, which a detour through a
    // float factor and truncation could not promise.
    SetupEchoBufferLevel(&from->mt_Echo, 20000);
    ASSERT_TRUE(from->mt_Echo.es_Line);
    // A derived field no update leaves negative shows which sections were brought up to date.
    constexpr float kStale = -1.0f;

    // The target's own buffers go first, because the assignment overwrites its pointers and would
    // leak them. After it both tracks share one echo line until ResetMixTrackEffects gives the
    // copy its own; freeing either track before that would pull the line from under the other.
    FreeTrackMixBuffers(GetProjektSample(vip, 1));
    *to = *from;
    // The marker is set on both tracks, so the test can tell an update of the copy from one of the
    // source.
    to->mt_Dynamics.ds_AttackLength = kStale;
    from->mt_Dynamics.ds_AttackLength = kStale;
    ResetMixTrackEffects(to);
    EXPECT_NE(to->mt_Echo.es_Line, from->mt_Echo.es_Line);
    EXPECT_TRUE(to->mt_Echo.es_Line);
    EXPECT_EQ(to->mt_Echo.es_Decay, 20000) << "a copy keeps the echo level exactly";
    EXPECT_EQ(to->mt_Chain, nullptr);
    EXPECT_GE(to->mt_Dynamics.ds_AttackLength, 1.0f) << "the copy's dynamics are updated";
    EXPECT_EQ(from->mt_Dynamics.ds_AttackLength, kStale) << "only the copy";

    // After a file load (the reader leaves no buffers) every track and the master's six
    // sections are rebuilt.
    FreeTrackMixBuffers(GetProjektSample(vip, 0));
    FreeTrackMixBuffers(GetProjektSample(vip, 1));
    MixMaster* master = vip->pi_MixMaster;
    ASSERT_TRUE(master);
    // The sections of both tracks and the six of the master: its own dynamics, the four bands and
    // the limiter.
    DynamicsSection* sections[] = {&from->mt_Dynamics,   &to->mt_Dynamics,     &master->mm_Dynamics,
                                   &master->mm_Bands[0], &master->mm_Bands[1], &master->mm_Bands[2],
                                   &master->mm_Bands[3], &master->mm_Limiter};
    for (DynamicsSection* section : sections)
        section->ds_AttackLength = kStale;
    // Works on the whole project at once. The echo lines were freed above but the stored level
    // survives, so the line comes back with a decay of 20000.
    ResetProjectMixerState(vip);
    EXPECT_TRUE(from->mt_Echo.es_Line);
    for (const DynamicsSection* section : sections)
        EXPECT_GE(section->ds_AttackLength, 1.0f);
    EXPECT_EQ(from->mt_Echo.es_Decay, 20000);
}

TEST_F(MixRecordsTest, TracksAddedAndDroppedByUndoCarryTheirOwnRecords)
{
    ProjektInfo* vip = MakeVip(2);
    ASSERT_TRUE(vip);
    SampleInfo* model = GetProjektSample(vip, 0);
    NewProjektInfo request{};
    request.np_Length = 10;
    request.np_Bits = 16;
    request.np_Flags = MEM_RAM | MEM_STEREO;
    // The sample is made on its own, outside the VIP's creation, so it needs InitTrackMix to get a
    // mix record. MEM_STEREO in the request is what puts it in the centre.
    SampleInfo* track = CreateSample(&request, "", 0);
    ASSERT_TRUE(track);
    InitTrackMix(track);
    ASSERT_TRUE(track->si_MixTrack);
    EXPECT_EQ(track->si_MixTrack->mt_Flags, MT_AUDIBLE);
    EXPECT_EQ(track->si_MixTrack->mt_PanFactor, 1.0f);
    // Strip 3 now refers to the record of a track about to be deleted. DeleteOneSample has to find
    // this strip and return it to its default, or the mixer would read freed memory.
    MixStrips[3] = track->si_MixTrack;
    // Taken after the mix record exists, so the drop includes its release.
    const int64_t before = GetMemTypeBytes(MT_SampleInfo);
    DeleteOneSample(vip, track);
    EXPECT_LT(GetMemTypeBytes(MT_SampleInfo), before);
    EXPECT_EQ(MixStrips[3], &DefaultStrips[3]) << "no strip keeps a freed record";
    EXPECT_TRUE(model->si_MixTrack);
}

// The master effects a VIP ran (dehisser, multiband, enhancer) give their memory back when
// the VIP goes, and the next VIP's first buffers sound as from a clean start: nothing of the
// previous VIP's look-ahead blocks comes through.
class MasterEffectsAcrossVips : public MixRecordsTest {
protected:
    // One value for the studio buffer and for the blocks that Play sends, so both agree.
    static constexpr int32_t kFrames = 8000;

    void SetUp() override
    {
        MixRecordsTest::SetUp();
        // Set after the base SetUp has saved the settings, so the base TearDown restores the old
        // buffer size.
        Settings.StudioBuffer = kFrames;
        savedDialogOpen = DehisserWork.dw_DialogOpen;
        // An open dialog keeps the dehisser alive across a change of VIP, so it must count as
        // closed unless a test says otherwise.
        DehisserWork.dw_DialogOpen = 0;
    }
    void TearDown() override
    {
        DehisserWork.dw_DialogOpen = savedDialogOpen;
        // Has to come before the base TearDown, which compares the mixer's buffer memory with its
        // starting level.
        FreeMasterFxBuffers();
        MixRecordsTest::TearDown();
    }

    // A stereo VIP with dehisser, multiband and enhancer switched on and set so that they change
    // the sound. Returns null if the VIP cannot be created.
    ProjektInfo* EffectsVip()
    {
        ProjektInfo* vip = MakeVip(2, true);
        if (!vip)
            return nullptr;
        for (float& v : vip->pi_MasterFilterCurve)
            v = 1.0f;
        MixMaster* m = vip->pi_MixMaster;
        m->mm_Flags |= MM_DEHISSER | MM_MULTIBAND | MM_ENHANCER;
        m->mm_Bands[0] = enginetest::Compressor(8.0f);
        m->mm_Multiband.mb_Filtertype = 3;
        m->mm_Enhancer.en_TwoChannelFlag = 1;
        m->mm_Enhancer.en_Stereo1 = 50.0f;
        m->mm_Enhancer.en_Stereo3 = 150.0f;
        // The factor that belongs to 0 dB. With it held, a start at 0 dB leaves the flat curve of
        // 1.0 where it is.
        m->mm_Dehisser.dh_Vol2old = DehisserGainFactor(0.0f);
        return vip;
    }

    // Four buffers of a loud two-tone signal through the current VIP's master effects, each
    // buffer with the next as look-ahead.
    static std::vector<int16_t> Play(double hz)
    {
        // Five buffers of stereo frames for four to be played, because the fourth still needs a
        // successor to look ahead into.
        std::vector<int16_t> in(2 * size_t{5} * kFrames);
        for (size_t i = 0; i < in.size() / 2; ++i) {
            const double t = double(i) / 44100.0;
            // The two tones add up to 16000 at most, so the input itself cannot overflow 16 bits.
            // The right side has a different frequency, which makes swapped or merged channels
            // audible in the comparison.
            in[2 * i] = int16_t(std::lrint(12000.0 * std::sin(2 * std::numbers::pi * hz * t) + 4000.0 * std::sin(2 * std::numbers::pi * 5000.0 * t)));
            in[2 * i + 1] = int16_t(std::lrint(9000.0 * std::sin(2 * std::numbers::pi * hz * 1.5 * t)));
        }
        // Plays through the current master, so a test has to call LoadProjectMixer first.
        return enginetest::RunMasterFx(CurrentMixMaster, in, kFrames);
    }

    // The enhancer's work memory is asked for in both variants, false and true, since either could
    // be left over.
    static void ExpectNothingHeld(const char* when)
    {
        EXPECT_EQ(MasterDehisserRunning(), 0) << when;
        EXPECT_EQ(gMultiband.mb_Allocated, 0) << when;
        EXPECT_EQ(gEnhancer.ew_Memory, nullptr) << when;
        EXPECT_EQ(EnhancerWorkHeld(false), 0) << when;
        EXPECT_EQ(EnhancerWorkHeld(true), 0) << when;
    }

    int32_t savedDialogOpen = 0;
};

TEST_F(MasterEffectsAcrossVips, NoBufferOutlivesItsVipAndTheNextStartsClean)
{
    ProjektInfo* a = EffectsVip();
    ProjektInfo* b = EffectsVip();
    ASSERT_TRUE(a && b);

    // What b sounds like from a clean start.
    LoadProjectMixer(b);
    FreeMasterFxBuffers();
    const std::vector<int16_t> clean = Play(110.0);

    // a plays with every effect running, then b is made current.
    LoadProjectMixer(a);
    // The sound itself is not needed; it fills the look-ahead blocks. 330 Hz instead of 110 makes
    // any remainder in b's output stand out.
    Play(330.0);
    // These are preconditions: if the effects had not run, finding them released afterwards would
    // prove nothing.
    ASSERT_EQ(MasterDehisserRunning(), 1);
    ASSERT_NE(gMultiband.mb_Allocated, 0);
    ASSERT_NE(gEnhancer.ew_Memory, nullptr);
    ASSERT_EQ(EnhancerWorkHeld(false), 1);
    LoadProjectMixer(b);
    EXPECT_EQ(MasterDehisserRunning(), 0);
    EXPECT_EQ(EnhancerWorkHeld(false), 0);
    EXPECT_EQ(EnhancerWorkHeld(true), 0);
    // An exact comparison of all samples, so even a faint remainder of a counts as a failure.
    EXPECT_EQ(Play(110.0), clean) << "the previous VIP's sound reached this one";

    // Closing a VIP that is not the current one frees the effects all the same.
    DeleteProjekt(a);
    // b is still current at this point, yet its effect buffers are released as well. The next Play
    // must build them again and give the same sound.
    ExpectNothingHeld("after closing the VIP that was not current");
    EXPECT_EQ(Play(110.0), clean);
    DeleteProjekt(b);
    ExpectNothingHeld("after closing the current VIP");

    // The next VIP starts clean too.
    ProjektInfo* c = EffectsVip();
    ASSERT_TRUE(c);
    // c has the same settings as b, so the reference taken from b applies to it too.
    LoadProjectMixer(c);
    EXPECT_EQ(Play(110.0), clean);
}

TEST_F(MasterEffectsAcrossVips, TheOpenMasterFilterDialogKeepsTheDehisserRunning)
{
    ProjektInfo* a = EffectsVip();
    ProjektInfo* b = EffectsVip();
    ASSERT_TRUE(a && b);
    LoadProjectMixer(a);
    Play(330.0);
    // Shows that the dehisser runs before the dialog flag is set, so its later state is a matter
    // of being kept and not of being started.
    ASSERT_EQ(MasterDehisserRunning(), 1);
    // Setting the flag is enough to act as the open dialog. From here on neither the change to b
    // nor the closing of a may stop the dehisser.
    DehisserWork.dw_DialogOpen = 1;
    LoadProjectMixer(b);
    EXPECT_EQ(MasterDehisserRunning(), 1);
    DeleteProjekt(a);
    EXPECT_EQ(MasterDehisserRunning(), 1);
    EXPECT_EQ(gMultiband.mb_Allocated, 0) << "only the dehisser stays for the dialog";
    EXPECT_EQ(EnhancerWorkHeld(false), 0);
    // With the flag cleared, closing b releases the dehisser like the other effects, which ties
    // its survival above to the dialog alone.
    DehisserWork.dw_DialogOpen = 0;
    DeleteProjekt(b);
    EXPECT_EQ(MasterDehisserRunning(), 0);
}

} // namespace
