// The rules of the display, mouse-mode, playback and routing commands, and of the System and
// grid dialogs, without their windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/testing/VipFixture.h"
#include "engine/EngineState.h"
#include "engine/play/FillBuffers.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/plugins/PlugInChain.h"
#include "platform/StringTable.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "engine/display/PositionText.h"
#include "shell/ExternalPrograms.h"
#include "shell/PlaybackModes.h"
#include "shell/SystemSettings.h"
#include "shell/Transport.h"
#include "shell/ViewMouse.h"
#include "store/Settings.h"

namespace {

// Runs the commands behind menus, popups and dialogs directly on the fixture's wave project and
// VIP, passing command ids and reading back project fields and program-wide globals. Because many
// commands write globals, SetUp copies Settings, the frame rate and the wave mouse mode, and
// TearDown puts them back and resets play speed, recording and follow mode. CutPlayTest adds a
// virtual output driver so that play really starts and ends. The buffer-step cases use a fixture
// of their own and restore Settings themselves.
class PlaybackModesTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        saved = Settings;
        fps = TimeCodeFps;
        waveMode = WaveMouseMode;
    }
    void TearDown() override
    {
        Settings = saved;
        TimeCodeFps = fps;
        WaveMouseMode = waveMode;
        PlaySpeed = 1.0;
        EngineRecording = 0;
        ObjectFollowMode = 1;
        ObjectFollowOverride = 0;
        VipFixture::TearDown();
    }
    SettingsBlock saved{};
    int32_t fps = 25;
    int32_t waveMode = 1;
};

TEST_F(PlaybackModesTest, TimeCodeFramesAreProgramWideTheUnitIsPerProject)
{
    wave->pi_TimeUnit = TU_SAMPLES;
    vip->pi_TimeUnit = TU_MILLISECONDS;
    SetTimeUnit(vip, 4);
    EXPECT_EQ(vip->pi_TimeUnit, TU_TIMECODE);
    EXPECT_EQ(TimeCodeFps, 25);
    EXPECT_EQ(wave->pi_TimeUnit, TU_SAMPLES);
    // Unit commands 3, 4 and 9 all choose time code and differ only in the frame rate: 24, 25 and
    // 1000. Setting it through the wave project therefore also moves the VIP's menu check from
    // 32887 to 32886.
    SetTimeUnit(wave, 3);
    EXPECT_EQ(TimeCodeFps, 24); // the VIP's time code reads 24 frames now too
    EXPECT_FALSE(TimeUnitCommandChecked(vip, 32887));
    EXPECT_TRUE(TimeUnitCommandChecked(vip, 32886));
    SetTimeUnit(vip, 9);
    EXPECT_EQ(TimeCodeFps, 1000);
    EXPECT_TRUE(TimeUnitCommandChecked(vip, 33505));
    SetTimeUnit(vip, 7);
    EXPECT_EQ(vip->pi_TimeUnit, TU_CDTIME);
    EXPECT_TRUE(TimeUnitCommandChecked(vip, 33152));
    EXPECT_FALSE(TimeUnitCommandChecked(vip, 32884));
}

TEST_F(PlaybackModesTest, OnlyTheUniversalModeRepaints)
{
    Settings.MouseMode = 2054;
    // The result says whether the view must repaint. Here it is true for leaving the universal
    // mode and, further down, for entering it; range to object needs none.
    EXPECT_TRUE(SetVipMouseModeCommand(33010)); // universal -> range
    EXPECT_EQ(Settings.MouseMode, 1);
    EXPECT_FALSE(SetVipMouseModeCommand(33011)); // range -> object
    EXPECT_EQ(Settings.MouseMode, 2);
    EXPECT_TRUE(SetVipMouseModeCommand(33351));
    EXPECT_FALSE(SetVipMouseModeCommand(33351)); // already universal
    EXPECT_FALSE(SetVipMouseModeCommand(33307)); // lasso never repaints
    EXPECT_EQ(Settings.MouseMode, 256);
    EXPECT_EQ(Settings.MouseModeOld, 0);
    // The old mode toggles between mode 0 with the old buttons and the universal mode.
    EXPECT_FALSE(SetVipMouseModeCommand(33353));
    EXPECT_TRUE(VipMouseModeCommandChecked(33353));
    // The second call goes back to the universal mode, which repaints and clears the check mark.
    EXPECT_TRUE(SetVipMouseModeCommand(33353));
    EXPECT_EQ(Settings.MouseMode, 2054);
    EXPECT_FALSE(VipMouseModeCommandChecked(33353));
    // Wave projects keep their mouse mode in WaveMouseMode; 16 is the value the pencil tests use
    // for the volume pen.
    SetWaveMouseModeCommand(33136);
    EXPECT_EQ(WaveMouseMode, 16);
    EXPECT_TRUE(WaveMouseModeCommandChecked(33136));
}

TEST_F(PlaybackModesTest, FollowModesToggleWithSingleObjects)
{
    SetObjectFollowModeCommand(33360);
    EXPECT_EQ(ObjectFollowMode, 4);
    // Choosing the active mode again falls back to 1, single objects; choosing a different one, as
    // 33361 does after 33359, replaces the mode directly.
    SetObjectFollowModeCommand(33360);
    EXPECT_EQ(ObjectFollowMode, 1);
    SetObjectFollowModeCommand(33359);
    EXPECT_EQ(ObjectFollowMode, 2);
    SetObjectFollowModeCommand(33361);
    EXPECT_EQ(ObjectFollowMode, 8);
    EXPECT_FALSE(ObjectFollowModeCommandChecked(33359));
    // The override makes 33359 read as checked although the stored mode is still 8.
    ObjectFollowOverride = 1;
    EXPECT_TRUE(ObjectFollowModeCommandChecked(33359));
}

TEST_F(PlaybackModesTest, PrecisionSetsTheFlagBit)
{
    // The precision lives in two places, the InternalPrecision global and a bit in Settings.Flags:
    // 1 sets the bit and 2 clears it, so both are checked after each call.
    SetInternalPrecision(1);
    EXPECT_EQ(InternalPrecision, 1);
    EXPECT_NE(Settings.Flags & FLAG_INTEGER_PRECISION, 0u);
    SetInternalPrecision(2);
    EXPECT_EQ(InternalPrecision, 2);
    EXPECT_EQ(Settings.Flags & FLAG_INTEGER_PRECISION, 0u);
}

// The precision commands warn once when a VIP holds a plug-in chain, and say nothing otherwise.
TEST_F(PlaybackModesTest, PrecisionChangeWarnsOnceAboutPlugInChains)
{
    const std::string warning = GetResString(IdsPlugInPrecisionWarning);
    // Drops boxes shown earlier, so that an empty list proves this call was silent.
    ui.ClearEvents();
    SetInternalPrecision(1);
    EXPECT_TRUE(ui.BoxTexts().empty());
    DxChain* chain = nullptr;
    CreateEffectChain(&chain, vip, DX_REALTIME, DX_OWNER_MASTER);
    ASSERT_NE(chain, nullptr);
    SetInternalPrecision(2);
    // Comparing the whole list also proves that only one box came up.
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{warning});
    DestroyEffectChain(&chain, 1);
}

TEST_F(PlaybackModesTest, ForwardBackwardWhileStoppedFlipsBitAndSign)
{
    PlaySpeed = 1.5;
    vip->pi_PlayMode = PM_ONCE;
    // The toggle flips only the reverse bit and the sign of the speed: PM_ONCE stays set, 1.5
    // becomes -1.5, and a second call restores both.
    ToggleForwardBackward(vip);
    EXPECT_EQ(vip->pi_PlayMode, PM_ONCE | PM_REVERSE);
    EXPECT_DOUBLE_EQ(PlaySpeed, -1.5);
    ToggleForwardBackward(vip);
    EXPECT_EQ(vip->pi_PlayMode, PM_ONCE);
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.5);
}

// While playing, the transport's direction buttons follow the toggle.
TEST_F(PlaybackModesTest, ForwardBackwardWhilePlayingLatchesTheDirectionButton)
{
    vip->pi_PlayMode = PM_ONCE;
    vip->pi_RangeInfo.ri_Left = 100;
    vip->pi_RangeInfo.ri_Right = 900;
    CurrentProjekt = vip;
    // Set by hand to take the toggle's playing path without an output, and cleared again before
    // the test ends.
    EnginePlaying = 1;
    ToggleForwardBackward(vip);
    // Bit 0 of Down is the latched state; exactly one of the two direction buttons may hold it.
    EXPECT_EQ(Transport.Down[TB_BACKWARD] & 1, 1);
    EXPECT_EQ(Transport.Down[TB_PLAY] & 1, 0);
    ToggleForwardBackward(vip);
    EXPECT_EQ(Transport.Down[TB_PLAY] & 1, 1);
    EXPECT_EQ(Transport.Down[TB_BACKWARD] & 1, 0);
    EnginePlaying = 0;
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 100) << "a range stays a range";
}

// An armed track given a device or channels that another armed track of that device uses
// disarms that track; left and right of one device do not conflict.
TEST_F(PlaybackModesTest, NewInputOfAnArmedTrackDisarmsTheConflictingTracks)
{
    // Writes the fields directly instead of going through the popup commands, so that setting up a
    // conflict does not already resolve it.
    auto arm = [&](int i, int32_t device, int32_t input) {
        Track(i)->si_TrackFlags |= TRACK_ARMED;
        Track(i)->si_RecordDevice = device;
        Track(i)->si_RecordInput = input;
    };
    arm(0, 5, 4);
    arm(1, 7, 1);
    arm(2, 5, 2);
    // The popup commands act on the track named here, not on a track passed to them.
    vip->pi_InputMenuTrack = 1;
    // Track 1 brings its left input (1) to device 5. Track 0 records stereo (4) there and overlaps
    // it; track 2 records only the right channel (2) and does not.
    SetPopupTrackInputDevice(vip, 5);
    EXPECT_EQ(Track(0)->si_TrackFlags & TRACK_ARMED, 0u) << "stereo on device 5 conflicts with left";
    EXPECT_NE(Track(2)->si_TrackFlags & TRACK_ARMED, 0u) << "right and left share a device";
    EXPECT_NE(Track(1)->si_TrackFlags & TRACK_ARMED, 0u);
    SetPopupTrackInputChannels(vip, 4);
    EXPECT_EQ(Track(2)->si_TrackFlags & TRACK_ARMED, 0u) << "stereo takes the right channel too";
    EXPECT_NE(Track(1)->si_TrackFlags & TRACK_ARMED, 0u);
    // A track that is not armed disarms nobody.
    arm(0, 5, 4);
    Track(1)->si_TrackFlags &= ~TRACK_ARMED;
    SetPopupTrackInputChannels(vip, 8);
    EXPECT_NE(Track(0)->si_TrackFlags & TRACK_ARMED, 0u);
}

TEST_F(PlaybackModesTest, PunchInAndLiveInputExcludeEachOther)
{
    Settings.Flags &= ~(FLAG_PUNCH_IN | FLAG_LIVE_INPUT);
    TogglePunchInMode();
    // Masking both bits and comparing them together checks that one is set and the other is clear.
    EXPECT_EQ(Settings.Flags & (FLAG_PUNCH_IN | FLAG_LIVE_INPUT), FLAG_PUNCH_IN);
    ToggleLiveInputMode();
    EXPECT_EQ(Settings.Flags & (FLAG_PUNCH_IN | FLAG_LIVE_INPUT), FLAG_LIVE_INPUT);
    TogglePunchInMode();
    EXPECT_EQ(Settings.Flags & (FLAG_PUNCH_IN | FLAG_LIVE_INPUT), FLAG_PUNCH_IN);
    // Switching off the active mode leaves both off; it does not bring the other one back.
    TogglePunchInMode();
    EXPECT_EQ(Settings.Flags & (FLAG_PUNCH_IN | FLAG_LIVE_INPUT), 0u);
}

TEST_F(PlaybackModesTest, TrackRouting)
{
    vip->pi_InputMenuTrack = 1;
    vip->pi_OutputMenuTrack = 2;
    Track(1)->si_RecordInput = 4;
    SetPopupTrackInputDevice(vip, 5);
    EXPECT_EQ(Track(1)->si_RecordDevice, 5);
    // The header buttons name what the popups chose (record button 7, mute button 2).
    constexpr int kRecord = 7, kMute = 2;
    // Labels count devices from 1, so device 5 reads 6. The input choice sets the form: " R6" for
    // input 4, " 6M" for input 8. Output device 3 likewise reads " M4".
    EXPECT_STREQ(Track(1)->si_HeaderElements[kRecord].wb_Label, " R6");
    SetPopupTrackInputChannels(vip, 8);
    EXPECT_EQ(Track(1)->si_RecordInput, 8);
    EXPECT_STREQ(Track(1)->si_HeaderElements[kRecord].wb_Label, " 6M");
    SetPopupTrackOutputDevice(vip, 3);
    EXPECT_EQ(Track(2)->si_OutputDevice, 3);
    EXPECT_STREQ(Track(2)->si_HeaderElements[kMute].wb_Label, " M4");
    SetPopupTrackOutputDevice(vip, 32); // beyond the popup's ids
    EXPECT_EQ(Track(2)->si_OutputDevice, 3);
    // An armed track keeps its device while recording runs.
    Track(1)->si_TrackFlags |= TRACK_ARMED;
    // The lock needs both conditions, an armed track and a running recording; once EngineRecording
    // is 0 the same call goes through.
    EngineRecording = 1;
    SetPopupTrackInputDevice(vip, 7);
    EXPECT_EQ(Track(1)->si_RecordDevice, 5);
    EngineRecording = 0;
    SetPopupTrackInputDevice(vip, 7);
    EXPECT_EQ(Track(1)->si_RecordDevice, 7);
    // A track index the VIP does not have changes nothing.
    vip->pi_InputMenuTrack = 99;
    SetPopupTrackInputDevice(vip, 9);
}

TEST_F(PlaybackModesTest, MixerBankStartsAtTheRangeTrackWithinLimits)
{
    ProjektInfo* big = MakeVip("Bank.VIP", 12);
    ASSERT_NE(big, nullptr);
    InitProjectMixer(big);
    struct Case {
        int32_t first, expected;
    };
    // The mixer shows eight strips, so with 12 tracks the bank can start no later than track 12 -
    // 8 = 4. Range tracks 7 and 11 both end up there, while 3 is within the limit and is used as
    // it is.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{7, 4}, Case{11, 4}}) {
        SCOPED_TRACE(c.first);
        SetRange(big, 100, 200, c.first, c.first);
        MixerBankFromRange(big);
        EXPECT_EQ(big->pi_MixerFirstTrack, c.expected);
        EXPECT_EQ(MixStrips[0], GetProjektSample(big, c.expected)->si_MixTrack);
        EXPECT_EQ(MixStrips[7], GetProjektSample(big, c.expected + 7)->si_MixTrack);
    }
    // The VIP of four tracks: four strips point at its tracks, the rest at empty records.
    InitProjectMixer(vip);
    SetRange(vip, 100, 200, 2, 2);
    MixerBankFromRange(vip);
    // With four tracks 4 - 8 is negative, so the bank starts at 0 although the range is on track
    // 2.
    EXPECT_EQ(vip->pi_MixerFirstTrack, 0);
    EXPECT_EQ(MixStrips[3], Track(3)->si_MixTrack);
    EXPECT_EQ(MixStrips[4], &DefaultStrips[4]);
    // An empty range changes nothing.
    SetRange(vip, 100, 100, 1, 1);
    vip->pi_MixerFirstTrack = 0;
    MixerBankFromRange(vip);
    EXPECT_EQ(vip->pi_MixerFirstTrack, 0);
    InitMixerChannels();
}

// Cut play on the virtual output: each command plays its stretch; while playing it only stops.
class CutPlayTest : public PlaybackModesTest {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        // The driver is restarted with virtual devices only, so play needs no sound hardware and
        // ends the same way on any machine.
        DriverInit(DriverInitVirtualOnly);
        // Must run before the buffer settings below are written: it takes the copy of Settings
        // that TearDown restores.
        PlaybackModesTest::SetUp();
        // Routes driver messages to the output code; without it returned buffers would go
        // unnoticed and PlayEnds would run out of rounds.
        SetDriverMessageHandler(&Handle, nullptr);
        // Clears output state left by earlier tests and gives each entry its own index as its
        // unit.
        for (int32_t i = 0; i < AOUCount; ++i) {
            AOUTable[i] = PU{};
            AOUTable[i].pu_Unit = i;
        }
        PlayLayout = LAYOUT_SINGLE;
        SetPlayActive(0);
        PlayToggleState = 0;
        CurrentMixMaster = &NoProjectMixMaster;
        Settings.BufferNumber = 4;
        Settings.RamBuffer = Settings.TestBuffer = Settings.RealTimeBufferSize = 441;
        Settings.PlayDevice = 0;
        Settings.PreRollSamples = 4410;
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    }
    void TearDown() override
    {
        // Play is stopped before its outputs close, and CurrentProjekt is cleared before the base
        // class takes the projects away.
        SetPlayActive(0);
        CloseAllAOU();
        ClearPlayEvents();
        CurrentProjekt = nullptr;
        PlaybackModesTest::TearDown();
        DriverShutdown();
        // Pumped after the shutdown but before the handler is removed, so that messages still
        // queued reach the output code.
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
    }
    static void Handle(const DriverMessage& m, void*) { DispatchOutputMessage(m); }
    // Pumps messages until play is inactive and the outputs have all their buffers back. The round
    // limit turns a hang into a failed test.
    bool PlayEnds()
    {
        for (int i = 0; i < 5000; ++i) {
            PumpDriverMessages();
            if (!PlayActive && AllAOUBuffersBack())
                return true;
            WaitDriverMessages(2);
        }
        return false;
    }
};

TEST_F(CutPlayTest, EachCommandSetsItsModeAndAStopOnlyStops)
{
    struct Case {
        unsigned id;
        int32_t mode;
    };
    SetRange(wave, 50000, 60000);
    for (const Case c : {Case{33212, PM_SKIP_RANGE}, Case{33213, PM_PREROLL}, Case{33214, PM_PRELISTEN},
                         Case{33215, PM_POSTLISTEN}, Case{33216, PM_PREROLL_END}}) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(CutPlay(wave, c.id), 1);
        EXPECT_EQ(wave->pi_PlayMode, c.mode);
        EXPECT_EQ(PlayActive, 1);
        // While it plays the same command stops and changes nothing else.
        wave->pi_PlayMode = 7;
        EXPECT_EQ(CutPlay(wave, 33214), 0);
        EXPECT_EQ(wave->pi_PlayMode, 7);
        // The next command must find play ended, or it would only stop it and return 0.
        ASSERT_TRUE(PlayEnds());
    }
}

TEST_F(PlaybackModesTest, ExternalProgramsTakeOneWavFileAndItsRange)
{
    // A RAM project and a VIP do not qualify; a hard-disk WAV file of one record does.
    EXPECT_FALSE(QualifiesForExternalProgram(wave));
    EXPECT_FALSE(QualifiesForExternalProgram(vip));
    const uint32_t flags = wave->pi_StorageFlags;
    // Only the flags change, no data moves to disk, so they are put back below before the project
    // is torn down.
    wave->pi_StorageFlags = MEM_HD | MEM_WAVEHEADER;
    EXPECT_TRUE(QualifiesForExternalProgram(wave));
    wave->pi_Mode = 2;
    EXPECT_FALSE(QualifiesForExternalProgram(wave));
    wave->pi_Mode = 1;
    wave->pi_StorageFlags = flags;

    std::strcpy(wave->pi_Directory, "/data/");
    std::strcpy(wave->pi_Name, "Take.wav");
    EXPECT_EQ(ExternalProgramWavPath(wave), "/data/Take.wav");
    // A project file's extension is exchanged for .WAV; a name that already ends in .wav keeps its
    // own spelling.
    std::strcpy(wave->pi_Name, "Take.HDP");
    EXPECT_EQ(ExternalProgramWavPath(wave), "/data/Take.WAV");
    // The region argument is start and length, not start and end: 4000 - 1000 = 3000. An empty
    // range adds no region at all.
    SetRange(wave, 1000, 4000);
    EXPECT_EQ(ExternalProgramArguments(wave, "/data/Take.wav"),
              (std::vector<std::string>{"/data/Take.wav", "/REGION:1000,3000"}));
    SetRange(wave, 1000, 1000);
    EXPECT_EQ(ExternalProgramArguments(wave, "/data/Take.wav"), (std::vector<std::string>{"/data/Take.wav"}));
}

// "-" and "+" of the System dialog: {button, start value, value after, changed}.
struct BufferCase {
    int button;
    // A member pointer lets one test body work on whichever Settings field a case names.
    int32_t SettingsBlock::*setting;
    int32_t start, after;
};

class SystemBufferButtons : public ::testing::TestWithParam<BufferCase> {};

TEST_P(SystemBufferButtons, StepWithinTheirLimits)
{
    const BufferCase c = GetParam();
    const SettingsBlock saved = Settings;
    Settings.*(c.setting) = c.start;
    int32_t* shown = nullptr;
    EXPECT_EQ(StepSystemBuffer(c.button, &shown), c.start != c.after);
    EXPECT_EQ(Settings.*(c.setting), c.after);
    // The caller gets the address of the field to display, also when the step was refused.
    EXPECT_EQ(shown, &(Settings.*(c.setting)));
    // This fixture has no TearDown for Settings. The checks above are EXPECTs, which do not return
    // early, so this line is reached even when one fails.
    Settings = saved;
}

// Sizes double or halve and a step past the limit is refused, not clamped. RamBuffer goes from 512
// to 256, but 511 stays because its half, 255, is too small. RealTimeBufferSize 16738 doubles to
// 33476, while 16739 would pass that and stays. BufferNumber moves by one between 2 and 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemBufferButtons,
    ::testing::Values(BufferCase{124, &SettingsBlock::RamBuffer, 32768, 65536},
                      BufferCase{124, &SettingsBlock::RamBuffer, 65536, 65536},
                      BufferCase{123, &SettingsBlock::RamBuffer, 512, 256},
                      BufferCase{123, &SettingsBlock::RamBuffer, 511, 511},
                      BufferCase{143, &SettingsBlock::RealTimeBufferSize, 16384, 32768},
                      BufferCase{143, &SettingsBlock::RealTimeBufferSize, 16738, 33476},
                      BufferCase{143, &SettingsBlock::RealTimeBufferSize, 16739, 16739},
                      BufferCase{142, &SettingsBlock::RealTimeBufferSize, 4096, 2048},
                      BufferCase{142, &SettingsBlock::RealTimeBufferSize, 4095, 4095},
                      BufferCase{126, &SettingsBlock::TestBuffer, 131072, 262144},
                      BufferCase{128, &SettingsBlock::StudioBuffer, 131073, 131073},
                      BufferCase{134, &SettingsBlock::RecordBuffer, 1024, 2048},
                      BufferCase{136, &SettingsBlock::BufferNumber, 3, 2},
                      BufferCase{136, &SettingsBlock::BufferNumber, 2, 2},
                      BufferCase{137, &SettingsBlock::BufferNumber, 8, 9},
                      BufferCase{137, &SettingsBlock::BufferNumber, 9, 9}));

TEST_F(PlaybackModesTest, FreeBarGridOverARange)
{
    SetRange(wave, 100000, 188200);
    ASSERT_TRUE(FreeBarGridFromRange(wave, 4));
    // The range is 88200 samples long, and four beats make 22050 each; at 44100 Hz that is 60 *
    // 44100 / 22050 = 120 beats a minute.
    EXPECT_DOUBLE_EQ(wave->pi_GridSpacing, 22050.0);
    EXPECT_DOUBLE_EQ(wave->pi_Tempo, 120.0);
    // The offset is moved back by whole beats, here to 11800, so that a grid line still falls
    // exactly on the range start.
    EXPECT_EQ(wave->pi_GridOffset, 100000 - 4 * 22050);
    // A beat count of 0 is read as one beat, never a division by zero.
    ASSERT_TRUE(FreeBarGridFromRange(wave, 0));
    EXPECT_DOUBLE_EQ(wave->pi_GridSpacing, 88200.0);
    SetRange(wave, 500, 500);
    EXPECT_FALSE(FreeBarGridFromRange(wave, 4));
    EXPECT_FALSE(RangeGridFromRange(wave));
}

TEST_F(PlaybackModesTest, RangeGridAndTempoGrid)
{
    SetRange(wave, 50000, 60000);
    ASSERT_TRUE(RangeGridFromRange(wave));
    EXPECT_DOUBLE_EQ(wave->pi_GridSpacing, 10000.0);
    EXPECT_EQ(wave->pi_GridOffset, 0);
    // The offset is what remains of the range start after whole grid steps: 50500 leaves 500 with
    // a spacing of 10000, and 50000 left 0.
    SetRange(wave, 50500, 60500);
    ASSERT_TRUE(RangeGridFromRange(wave));
    EXPECT_EQ(wave->pi_GridOffset, 500);
    wave->pi_Tempo = 90.0;
    // Refused tempos leave the old value in place.
    EXPECT_FALSE(ApplyGridTempo(wave, 1.0));
    EXPECT_FALSE(ApplyGridTempo(wave, 0.0));
    EXPECT_DOUBLE_EQ(wave->pi_Tempo, 90.0);
    // An accepted tempo sets the spacing, 44100 * 60 / 120 = 22050, and moves the grid back to
    // sample 0, dropping the 500 from before.
    EXPECT_TRUE(ApplyGridTempo(wave, 120.0));
    EXPECT_DOUBLE_EQ(wave->pi_GridSpacing, 22050.0);
    EXPECT_EQ(wave->pi_GridOffset, 0);
}

} // namespace
