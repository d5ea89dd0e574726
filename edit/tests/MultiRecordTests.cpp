// Recording into a VIP's armed tracks: two mono tracks on the left and right of one device record
// through one unit into two mono projects and become objects; a third track on the device is
// refused; punch-in and punch-out inside one buffer make the take at the punch-out; a punch
// recording that never reached its punch-in is discarded without a question; punch markers keep
// "PI" before "PO"; a play command in punch-in mode records while the VIP plays and the punch
// command punches in and out by hand, and the engine's play commands (the toggle of the effect
// dialogs, the play-parameter window's play button) record the same way; the multi-card monitor
// brings each device channel's level to its track and draws the record meters once per buffer
// however many devices feed them; with a MIDI clock input the recording waits for the master's
// start and ends with its stop, and in punch-in mode its start records while the VIP plays; punch
// markers set before the space key are kept to, and "Punch In Aufnahme" pressed twice while the
// VIP only plays punches in where it is heard and out again.
#include <gtest/gtest.h>

#include <string>

#include "edit/MultiRecord.h"
#include "edit/RecordTakes.h"
#include "edit/testing/TestEditWindows.h"
#include "edit/testing/VipFixture.h"
#include "engine/record/ArmedRecorder.h"
#include "engine/EngineWindows.h"
#include "engine/record/InputUnits.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/FillBuffers.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayParams.h"
#include "engine/record/RecordWrite.h"
#include "engine/sync/Sync.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/StringTable.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/DriverWait.h"
#include "store/testing/ChannelValues.h"
#include "store/testing/WavTestFiles.h"

namespace {

constexpr int32_t Frames = 1000;
int gAsked = 0;

int AskKeep(ProjektInfo*)
{
    ++gAsked;
    return 1;
}

void HandleMessage(const DriverMessage& message, void*)
{
    // The main frame's routing: the sync input's clock messages go to the chase.
    if (message.dm_Message == MM_MIM_DATA) {
        OnMidiInData(static_cast<uint32_t>(message.dm_WParam), message.dm_LParam, message.dm_Value);
        return;
    }
    if (!DispatchInputMessage(message))
        DispatchOutputMessage(message);
}

int16_t LeftAt(int i)
{
    return int16_t(i % 3000 * 9 - 13000);
}
int16_t RightAt(int i)
{
    return int16_t(-(i % 3000) * 5 + 7000);
}

class MultiRecordTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        // The windows that show recordings join the program's stack, as in the program.
        SetRecordWindows(&ProgramRecordWindows());
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        SetDriverMessageHandler(&HandleMessage, nullptr);
        for (int32_t i = 0; i < AIUCount; ++i) {
            AIUTable[i] = RU{};
            AIUTable[i].ru_Unit = i;
        }
        savedTakeHooks = gRecordTakeHooks;
        editWindows.askKeepRecording = &AskKeep;
        SetEditWindows(&editWindows);
        Settings.PlayDevice = VirtualWaveOutDevice(0);
        gRecordTakeHooks.MakeTakes = &MakeTakes;
        RecordActive = 0;
        CloseAllAOU();
        PlaySpeed = 1.0;
        gAsked = 0;
        Settings.Flags = RECFLAG_VIP_OBJECTS;
        Settings.RecordBuffer = Frames;
        Settings.StudioBuffer = Frames;
        Settings.BufferNumber = 4;
        Settings.CrossFadeTime = 0;
        device = VirtualWaveInDevice(0);
        VirtualWaveInConfig(0).pace = VirtualPace::Fast;
        wavtest::Bytes data;
        for (int i = 0; i < 3000; ++i)
            data.Le16(uint16_t(LeftAt(i))).Le16(uint16_t(RightAt(i)));
        VirtualWaveInConfig(0).source = VirtualSource::WavFile;
        VirtualWaveInConfig(0).wavPath = Put("lr.wav", wavtest::PcmWav(2, 44100, 16, data));
        if (SysBase)
            SysBase->sb_PunchState = 0;
        recorderBefore = SetArmedTrackRecorder(&ArmedRecorder());
    }
    void TearDown() override
    {
        StopArmedRecording();
        SetArmedTrackRecorder(recorderBefore);
        StopPlay();
        CloseAllAOU();
        CloseAllAIU();
        RecordActive = 0;
        gRecordTakeHooks = savedTakeHooks;
        SetDriverMessageHandler(nullptr, nullptr);
        DriverShutdown();
        ResetVirtualDevices();
        SetRecordWindows(nullptr);
        VipFixture::TearDown();
    }

    void Arm(int32_t track, int32_t kind)
    {
        SampleInfo* t = Track(track);
        t->si_TrackFlags |= TrackArmedFlag | TrackRamFlag;
        t->si_RecordDevice = device;
        t->si_RecordInput = kind;
    }

    // Runs the recording until the device's unit has seen `frames` input frames.
    void RunFor(int32_t frames)
    {
        RU* u = &AIUTable[device];
        ASSERT_TRUE(drivertest::PumpUntil([&] { return u->ru_RecordPos >= frames || !RecordActive; }));
    }

    int32_t device = 0;
    RecordTakeHooks savedTakeHooks;
    // VipFixture puts the windows it found back.
    TestEditWindows editWindows;
    ArmedTrackRecorder* recorderBefore = nullptr;
};

TEST_F(MultiRecordTest, LeftAndRightTracksOfOneDeviceRecordIntoTwoMonoProjects)
{
    Arm(0, INPUT_LEFT);
    Arm(1, INPUT_RIGHT);
    ASSERT_EQ(MultiRecordStart(vip, 44100), 1);
    RU* u = &AIUTable[device];
    EXPECT_EQ(u->ru_Targets, 2);
    EXPECT_EQ(u->ru_First, 1);
    RunFor(4000);
    EXPECT_EQ(StopRecording(vip, &AskKeep), 1);
    EXPECT_EQ(gAsked, 1);
    ProjektInfo* left = u->ru_Target[0];
    ProjektInfo* right = u->ru_Target[1];
    ASSERT_TRUE(left && right);
    EXPECT_STREQ(left->pi_Name, "Edit1M.RAP"); // the tracks' names with "M" for one channel
    EXPECT_STREQ(right->pi_Name, "Edit2M.RAP");
    ASSERT_GE(left->pi_Length, 4000);
    EXPECT_EQ(left->pi_Length, right->pi_Length);
    const ChannelValues l = ReadChannel(ListFirst<SampleInfo>(&left->pi_Samples));
    const ChannelValues r = ReadChannel(ListFirst<SampleInfo>(&right->pi_Samples));
    for (int i : {0, 1, 2999, 3000, 3999}) {
        EXPECT_EQ(l[size_t(i)], LeftAt(i)) << i;
        EXPECT_EQ(r[size_t(i)], RightAt(i)) << i;
    }
    // Each take is an object on its own track.
    ASSERT_EQ(Track(0)->si_ObjectCount, 1);
    ASSERT_EQ(Track(1)->si_ObjectCount, 1);
    EXPECT_EQ(At(Track(0), 0)->pl_Projekt, left);
    EXPECT_EQ(At(Track(1), 0)->pl_Projekt, right);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(MultiRecordTest, AThirdTrackOnTheDeviceIsRefusedWithBothNumbers)
{
    Arm(0, INPUT_LEFT);
    Arm(1, INPUT_RIGHT);
    Arm(3, INPUT_LEFT);
    EXPECT_EQ(MultiRecordStart(vip, 44100), 0);
    EXPECT_TRUE(ui.Shown("Ärger in Track 1 und 4\n"));
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(AIUTable[device].ru_hWaveIn, nullptr);
}

TEST_F(MultiRecordTest, NoArmedTrackIsRefused)
{
    EXPECT_EQ(MultiRecordStart(vip, 44100), 0);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
}

// Punch-in at 1,500 and punch-out at 1,800 both lie in the second buffer: the take is made at
// the punch-out, covers exactly 300 frames from the punch-in and sits at the punch-in in the VIP.
TEST_F(MultiRecordTest, PunchInAndOutInOneBufferMakeTheTake)
{
    Settings.Flags |= RECFLAG_PUNCH_IN;
    SysBase->sb_PunchState = 2;
    Arm(0, INPUT_STEREO);
    SetRange(vip, 0, 0);
    vip->pi_PlayMode = 8; // stops at the end: no loop wrap
    SetPunchMarker(vip, 0);
    PlayListEntry* in = FindMarkerByFlags(vip, CURSOR_PUNCHIN);
    ASSERT_NE(in, nullptr);
    in->pl_Left = in->pl_Right = 1500;
    SetRange(vip, 1800, 1800);
    SetPunchMarker(vip, 1);
    SetRange(vip, 0, 0);
    ASSERT_EQ(MultiRecordStart(vip, 44100), 1);
    RunFor(5000);
    RU* u = &AIUTable[device];
    EXPECT_EQ(u->ru_PunchState, 4);
    EXPECT_EQ(StopRecording(vip, &AskKeep), 1);
    ProjektInfo* target = u->ru_Target[0];
    ASSERT_NE(target, nullptr);
    PlayListEntry* take = ListFirst<PlayListEntry>(&target->pi_Ranges);
    ASSERT_NE(take, nullptr);
    EXPECT_STREQ(take->pl_Name, "Take1");
    EXPECT_EQ(take->pl_Right - take->pl_Left, 300);
    ASSERT_EQ(Track(0)->si_ObjectCount, 1);
    PlayListEntry* o = At(Track(0), 0);
    EXPECT_EQ(o->pl_Start, 1500);
    EXPECT_EQ(o->pl_End, 1800);
    // The object plays the input from the punch-in on.
    const ChannelValues v = ReadChannel(ListFirst<SampleInfo>(&target->pi_Samples));
    ASSERT_GE(v.size(), size_t(2 * o->pl_SrcEnd));
    EXPECT_EQ(v[size_t(2 * o->pl_SrcStart)], LeftAt(1500));
    EXPECT_EQ(v[size_t(2 * o->pl_SrcStart + 1)], RightAt(1500));
}

TEST_F(MultiRecordTest, APunchRecordingThatNeverPunchedInIsDiscardedWithoutAsking)
{
    Settings.Flags |= RECFLAG_PUNCH_IN;
    SysBase->sb_PunchState = 2;
    Arm(0, INPUT_STEREO);
    SetRange(vip, 900000, 900000);
    SetPunchMarker(vip, 0);
    SetRange(vip, 0, 0);
    ASSERT_EQ(MultiRecordStart(vip, 44100), 1);
    RunFor(3000);
    RU* u = &AIUTable[device];
    ProjektInfo* target = u->ru_Target[0];
    EXPECT_EQ(StopRecording(vip, &AskKeep), 0);
    EXPECT_EQ(gAsked, 0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->pi_Length, 0);
    EXPECT_EQ(Track(0)->si_ObjectCount, 0);
}

TEST_F(MultiRecordTest, PunchMarkersStayInOrder)
{
    SetRange(vip, 5000, 9000);
    SetPunchMarker(vip, 0);
    SetPunchMarker(vip, 1);
    EXPECT_EQ(FindMarkerByFlags(vip, CURSOR_PUNCHIN)->pl_Left, 5000);
    EXPECT_EQ(FindMarkerByFlags(vip, CURSOR_PUNCHOUT)->pl_Left, 9000);
    // A punch-out before the punch-in removes the punch-in.
    SetRange(vip, 1000, 2000);
    SetPunchMarker(vip, 1);
    EXPECT_EQ(FindMarkerByFlags(vip, CURSOR_PUNCHIN), nullptr);
    EXPECT_EQ(FindMarkerByFlags(vip, CURSOR_PUNCHOUT)->pl_Left, 2000);
    // Markers that were moved out of order swap names and roles.
    SetRange(vip, 1000, 1000);
    SetPunchMarker(vip, 0);
    FindMarkerByFlags(vip, CURSOR_PUNCHIN)->pl_Left = 3000;
    OrderPunchMarkers(vip);
    EXPECT_EQ(FindMarkerByFlags(vip, CURSOR_PUNCHIN)->pl_Left, 2000);
    EXPECT_STREQ(FindMarkerByFlags(vip, CURSOR_PUNCHIN)->pl_Name, "PI");
    DeletePunchMarkers(vip);
    EXPECT_EQ(vip->pi_MarkerCount, 0);
}

} // namespace

// The play command on a VIP in punch-in mode records while the VIP plays; nothing is written until
// the punch command punches in at the record position, and its second press punches out there.
// The second play command ends the recording with the record-finished question: the take lies
// between the two punches and holds the input of that stretch.
TEST_F(MultiRecordTest, APlayCommandInPunchModeRecordsWhilePlayingAndPunchesByHand)
{
    Settings.Flags |= RECFLAG_PUNCH_IN;
    Arm(0, INPUT_STEREO);
    SetRange(vip, 0, 0);
    vip->pi_PlayMode = 8;
    ASSERT_EQ(PlayOrRecord(vip, 0), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(RecordActive, 1);
    EXPECT_EQ(EngineRecording, 1);
    EXPECT_TRUE(MultiRecordPlaysAlong());
    EXPECT_EQ(SysBase->sb_PunchState, 1);
    RunFor(2000);
    RU* u = &AIUTable[device];
    EXPECT_EQ(u->ru_ProjektPos[0], 0) << "nothing is written before the punch-in";

    PunchInRecord(vip);
    EXPECT_EQ(SysBase->sb_PunchState, 3);
    PlayListEntry* in = FindMarkerByFlags(vip, CURSOR_PUNCHIN);
    ASSERT_NE(in, nullptr);
    const int32_t punchIn = in->pl_Left;
    EXPECT_GE(punchIn, 2000);
    RunFor(punchIn + 1500);
    PunchInRecord(vip);
    EXPECT_EQ(SysBase->sb_PunchState, 1);
    PlayListEntry* out = FindMarkerByFlags(vip, CURSOR_PUNCHOUT);
    ASSERT_NE(out, nullptr);
    const int32_t punchOut = out->pl_Left;
    EXPECT_GT(punchOut, punchIn);
    RunFor(punchOut + 2000);
    EXPECT_EQ(u->ru_PunchState, 4);

    EXPECT_EQ(PlayOrRecord(vip, 0), 1);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(EngineRecording, 0);
    EXPECT_EQ(MultiRecordVip(), nullptr);
    EXPECT_EQ(gAsked, 1);
    ASSERT_EQ(Track(0)->si_ObjectCount, 1);
    PlayListEntry* o = At(Track(0), 0);
    EXPECT_EQ(o->pl_Start, punchIn);
    EXPECT_EQ(o->pl_End, punchOut);
    const ChannelValues v = ReadChannel(ListFirst<SampleInfo>(&o->pl_Projekt->pi_Samples));
    ASSERT_GE(v.size(), size_t(2 * o->pl_SrcEnd));
    EXPECT_EQ(v[size_t(2 * o->pl_SrcStart)], LeftAt(punchIn % 3000));
    EXPECT_EQ(v[size_t(2 * o->pl_SrcStart + 1)], RightAt(punchIn % 3000));
}

// A recording started by the play command ends when the VIP's playback stops.
TEST_F(MultiRecordTest, AStopOfThePlaybackEndsThePlayCommandsRecording)
{
    Settings.Flags |= RECFLAG_PUNCH_IN;
    Arm(0, INPUT_STEREO);
    ASSERT_EQ(PlayOrRecord(vip, 0), 1);
    RunFor(1000);
    StopPlay();
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(MultiRecordVip(), nullptr);
    EXPECT_EQ(gAsked, 0) << "nothing was punched in: nothing to ask";
}

// Left and right of one device on two tracks: each track's meter gets its own channel's level.
TEST_F(MultiRecordTest, TheMonitorBringsEachChannelsLevelToItsTrack)
{
    wavtest::Bytes data;
    for (int i = 0; i < 3000; ++i)
        data.Le16(uint16_t(int16_t(i % 2 ? 20000 : -20000))).Le16(uint16_t(int16_t(i % 2 ? 5000 : -5000)));
    VirtualWaveInConfig(0).wavPath = Put("levels.wav", wavtest::PcmWav(2, 44100, 16, data));
    Arm(0, INPUT_LEFT);
    Arm(2, INPUT_RIGHT);
    ASSERT_EQ(MultiMonitor(vip, 44100), 1);
    EXPECT_EQ(MonitorActive, 1);
    ASSERT_TRUE(drivertest::PumpUntil([&] { return Track(0)->si_MeterState[0] != 0 && Track(2)->si_MeterState[1] != 0; }));
    EXPECT_EQ(Track(0)->si_MeterState[0], 20000);
    EXPECT_EQ(Track(2)->si_MeterState[1], 5000);
    EXPECT_EQ(Track(1)->si_MeterState[0], 0) << "an unarmed track shows nothing";
    StopMultiMonitor(vip);
    EXPECT_EQ(MonitorActive, 0);
    EXPECT_EQ(AIUTable[device].ru_hWaveIn, nullptr);
    EXPECT_EQ(Track(0)->si_MeterState[0], 0);
    EXPECT_EQ(Track(0)->si_ObjectCount, 0) << "monitoring records nothing";
}

// The play commands of the engine (the effect dialogs' play toggle, the play-parameter window's
// play button, the project window's play commands) on a VIP in punch-in mode record its armed tracks while it plays, as the space
// key does; the same command again ends the recording (nothing punched in: nothing to ask).
struct EnginePlayCommand {
    const char* name;
    int (*press)(ProjektInfo* vip);
};

class EnginePlayCommandTest : public MultiRecordTest, public ::testing::WithParamInterface<EnginePlayCommand> {};

TEST_P(EnginePlayCommandTest, RecordsTheArmedTracksInPunchModeAndEndsOnTheNextPress)
{
    Settings.Flags |= RECFLAG_PUNCH_IN;
    Arm(0, INPUT_STEREO);
    SetRange(vip, 0, 0);
    ASSERT_EQ(GetParam().press(vip), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(RecordActive, 1);
    EXPECT_EQ(MultiRecordVip(), vip);
    EXPECT_TRUE(MultiRecordPlaysAlong());
    EXPECT_EQ(SysBase->sb_PunchState, 1);
    RunFor(2000);
    EXPECT_GE(AIUTable[device].ru_RecordPos, 2000);
    GetParam().press(vip);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(MultiRecordVip(), nullptr);
    EXPECT_EQ(AIUTable[device].ru_hWaveIn, nullptr);
    EXPECT_EQ(gAsked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EnginePlayCommandTest,
    ::testing::Values(EnginePlayCommand{"Toggle", [](ProjektInfo* v) { return TogglePlay(v, 0); }},
                      EnginePlayCommand{"PlayOnce", [](ProjektInfo* v) { return PlayParamPlayOnce(v); }},
                      EnginePlayCommand{"WindowPlay", [](ProjektInfo* v) { return PlayInMode(v, PM_OUTSIDE); }}),
    [](const ::testing::TestParamInfo<EnginePlayCommand>& info) { return std::string(info.param.name); });

// Without a registered recorder the engine's play command says the feature is missing and starts
// nothing.
TEST_F(MultiRecordTest, WithoutARecorderThePlayCommandSaysSo)
{
    SetArmedTrackRecorder(nullptr);
    RegisterString(IdsMultiRecordNotBuilt, "Not built yet: multitrack recording started by a play command");
    Settings.Flags |= RECFLAG_LIVE_INPUT;
    Arm(0, INPUT_STEREO);
    EXPECT_EQ(TogglePlay(vip, 0), 0);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(PlayActive, 0);
    EXPECT_EQ(ui.StatusText(0), GetStringById(IdsMultiRecordNotBuilt));
}

namespace {
// Counts the record-meter drawings the engine asks of its windows.
struct MeterDrawCounter : IEngineWindows {
    int draws = 0;
    void DrawRecordMeters(ProjektInfo*) override { ++draws; }
};

class BufferCounter : public RecordWindows {
public:
    void MonitorBuffer(RU* unit) override { ++buffers[unit->ru_Unit]; }
    int buffers[AIUCount] = {};
};
} // namespace

// Two devices monitored for one VIP: each unit stores its levels in its track, but the record
// meters are drawn once per buffer of the leading unit, not once per device.
TEST_F(MultiRecordTest, TwoDevicesDrawTheRecordMetersOncePerBuffer)
{
    const int32_t second = VirtualWaveInDevice(1);
    VirtualWaveInConfig(1) = VirtualWaveInConfig(0);
    Arm(0, INPUT_STEREO);
    Arm(1, INPUT_STEREO);
    Track(1)->si_RecordDevice = second;
    MeterDrawCounter meters;
    ScopedEngineWindows installed(meters);
    BufferCounter counter;
    RecordWindows* windowsBefore = SetRecordWindows(&counter);
    ASSERT_EQ(MultiMonitor(vip, 44100), 1);
    ASSERT_TRUE(drivertest::PumpUntil([&] { return counter.buffers[device] >= 6 && counter.buffers[second] >= 6; }));
    StopMultiMonitor(vip);
    SetRecordWindows(windowsBefore);
    const int lead = AIUTable[device].ru_First ? device : second;
    EXPECT_GE(counter.buffers[second], 6);
    EXPECT_GE(counter.buffers[device], 6);
    EXPECT_EQ(meters.draws, counter.buffers[lead]);
}

namespace {
void SendClock(std::initializer_list<uint8_t> bytes)
{
    uint8_t m[4] = {};
    std::copy(bytes.begin(), bytes.end(), m);
    ASSERT_EQ(DLLMidiOutSend(m, MidiPortClock), MMSYSERR_NOERROR);
}
} // namespace

// With a MIDI clock input the recording of the armed tracks waits for the master: nothing opens
// until its start, which prepares and arms the units at the located position; they record only
// once the pre-roll clocks have passed. The master's stop ends the recording with the
// record-finished question, and the take sits where the chase started.
TEST_F(MultiRecordTest, ARecordingWaitsForTheMidiClockStartAndEndsWithItsStop)
{
    const SyncSettingsRecord savedSync = SyncSettings;
    SyncSettings = SyncSettingsRecord{0, 0, 0, 0, 0, 0, 4, 120, 120, 0, 0, 1.0, 0.0, 1, 100, nullptr};
    SyncSettings.SyncFlags = SYNC_CLOCK_IN;
    SyncSettings.SyncMidiIn = static_cast<int16_t>(VirtualMidiInDevice());
    SyncChase = {};
    Arm(0, INPUT_STEREO);
    vip->pi_Length = 10 * 44100;
    CurrentProjekt = vip;
    ASSERT_EQ(OpenSyncDevices(vip, nullptr), 1);
    ASSERT_EQ(DLLMidiOutOpen(static_cast<uint32_t>(VirtualMidiOutDevice()), MidiPortClock, nullptr, nullptr),
              MMSYSERR_NOERROR);

    ASSERT_EQ(MultiRecordStart(vip, 44100), 1);
    EXPECT_EQ(WaitingForSync, 1);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(AIUTable[device].ru_hWaveIn, nullptr) << "nothing opens before the start";
    EXPECT_EQ(ui.StatusText(0), WaitingForSyncStatus);

    SendClock({0xFA});
    RU* u = &AIUTable[device];
    ASSERT_TRUE(drivertest::PumpUntil([&] { return RecordActive != 0; }));
    ASSERT_EQ(RecordActive, 1);
    ASSERT_NE(u->ru_hWaveIn, nullptr);
    const int32_t start = vip->pi_RangeInfo.ri_Left;
    EXPECT_GT(start, 0);
    for (int i = 0; i < 20; ++i) {
        PumpDriverMessages();
        WaitDriverMessages(5);
    }
    EXPECT_EQ(u->ru_RecordPos, 0) << "armed, not started, during the pre-roll";

    for (int32_t i = 0; i <= SyncChase.PreRollClocks; ++i)
        SendClock({0xF8});
    RunFor(3000);
    EXPECT_GE(u->ru_RecordPos, 3000);

    SendClock({0xFC});
    ASSERT_TRUE(drivertest::PumpUntil([&] { return RecordActive == 0; }));
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(MultiRecordVip(), nullptr);
    EXPECT_EQ(gAsked, 1);
    ASSERT_EQ(Track(0)->si_ObjectCount, 1);
    EXPECT_EQ(At(Track(0), 0)->pl_Start, start);

    CloseSyncDevices();
    CurrentProjekt = nullptr;
    SyncSettings = savedSync;
    SyncChase = {};
}

// Stopped while it still waits, the recording ends without a question and leaves nothing open.
TEST_F(MultiRecordTest, AWaitingRecordingStoppedBeforeTheStartAsksNothing)
{
    const SyncSettingsRecord savedSync = SyncSettings;
    SyncSettings.SyncFlags = SYNC_SMPTE_IN;
    Arm(0, INPUT_STEREO);
    ASSERT_EQ(MultiRecordStart(vip, 44100), 1);
    EXPECT_EQ(WaitingForSync, 1);
    EXPECT_EQ(StopRecording(vip, &AskKeep), 0);
    EXPECT_EQ(WaitingForSync, 0);
    EXPECT_EQ(gAsked, 0);
    EXPECT_EQ(MultiRecordVip(), nullptr);
    EXPECT_EQ(Track(0)->si_ObjectCount, 0);
    SyncSettings = savedSync;
}

// In punch-in mode with a MIDI clock input the punch command only waits for the master. Its
// start records the armed tracks while the VIP plays, both armed for the end of the pre-roll,
// with the punch markers honoured (the waiting punch command's state becomes 2); the master's
// stop ends playback and recording, and the take lies between the markers.
TEST_F(MultiRecordTest, APunchRecordingStartsWithTheMidiClockAndKeepsToItsMarkers)
{
    const SyncSettingsRecord savedSync = SyncSettings;
    SyncSettings = SyncSettingsRecord{0, 0, 0, 0, 0, 0, 4, 120, 120, 0, 0, 1.0, 0.0, 1, 100, nullptr};
    SyncSettings.SyncFlags = SYNC_CLOCK_IN;
    SyncSettings.SyncMidiIn = static_cast<int16_t>(VirtualMidiInDevice());
    SyncChase = {};
    Settings.Flags |= RECFLAG_PUNCH_IN;
    Arm(0, INPUT_STEREO);
    vip->pi_Length = 60 * 44100;
    SetRange(vip, 60000, 62000);
    SetPunchMarker(vip, 0);
    SetPunchMarker(vip, 1);
    SetRange(vip, 0, 0);
    CurrentProjekt = vip;
    ASSERT_EQ(OpenSyncDevices(vip, nullptr), 1);
    ASSERT_EQ(DLLMidiOutOpen(static_cast<uint32_t>(VirtualMidiOutDevice()), MidiPortClock, nullptr, nullptr),
              MMSYSERR_NOERROR);

    PunchInRecord(vip);
    EXPECT_EQ(SysBase->sb_PunchState, 3);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(ui.StatusText(1), WaitingForSyncStatus);

    SendClock({0xFA});
    RU* u = &AIUTable[device];
    ASSERT_TRUE(drivertest::PumpUntil([&] { return RecordActive != 0; }));
    ASSERT_EQ(RecordActive, 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(PlayActive, 1);
    EXPECT_EQ(SysBase->sb_PunchState, 2);
    EXPECT_TRUE(MultiRecordPlaysAlong());
    EXPECT_LT(vip->pi_RangeInfo.ri_Left, 60000) << "the chase starts before the punch-in";
    for (int i = 0; i < 20; ++i) {
        PumpDriverMessages();
        WaitDriverMessages(5);
    }
    EXPECT_EQ(u->ru_RecordPos, vip->pi_RangeInfo.ri_Left) << "armed, not started, during the pre-roll";

    for (int32_t i = 0; i <= SyncChase.PreRollClocks; ++i)
        SendClock({0xF8});
    RunFor(64000);
    EXPECT_EQ(u->ru_PunchState, 4);
    SendClock({0xFC});
    ASSERT_TRUE(drivertest::PumpUntil([&] { return RecordActive == 0; }));
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(PlayActive, 0);
    EXPECT_EQ(MultiRecordVip(), nullptr);
    EXPECT_EQ(gAsked, 1);
    ASSERT_EQ(Track(0)->si_ObjectCount, 1);
    EXPECT_EQ(At(Track(0), 0)->pl_Start, 60000);
    EXPECT_EQ(At(Track(0), 0)->pl_End, 62000);

    CloseSyncDevices();
    CurrentProjekt = nullptr;
    SyncSettings = savedSync;
    SyncChase = {};
}

// Punch markers set before a play command in punch-in mode are kept to: the space key records
// the stretch between them and puts the take on the armed track at the punch-in.
TEST_F(MultiRecordTest, APlayCommandWithPunchMarkersRecordsTheStretchBetweenThem)
{
    Settings.Flags |= RECFLAG_PUNCH_IN;
    Arm(0, INPUT_STEREO);
    vip->pi_PlayMode = 8;
    SetRange(vip, 2500, 2500);
    SetPunchMarker(vip, 0);
    SetRange(vip, 4200, 4200);
    SetPunchMarker(vip, 1);
    SetRange(vip, 0, 0);
    ASSERT_EQ(PlayOrRecord(vip, 0), 1);
    EXPECT_EQ(SysBase->sb_PunchState, 2);
    RunFor(6000);
    RU* u = &AIUTable[device];
    EXPECT_EQ(u->ru_PunchState, 4);
    EXPECT_EQ(PlayOrRecord(vip, 0), 1);
    EXPECT_EQ(RecordActive, 0);
    ASSERT_EQ(Track(0)->si_ObjectCount, 1);
    PlayListEntry* o = At(Track(0), 0);
    EXPECT_EQ(o->pl_Start, 2500);
    EXPECT_EQ(o->pl_End, 4200);
    const ChannelValues v = ReadChannel(ListFirst<SampleInfo>(&o->pl_Projekt->pi_Samples));
    ASSERT_GE(v.size(), size_t(2 * o->pl_SrcEnd));
    EXPECT_EQ(v[size_t(2 * o->pl_SrcStart)], LeftAt(2500));
    EXPECT_EQ(v[size_t(2 * o->pl_SrcStart + 1)], RightAt(2500));
}

// "Punch In Aufnahme" pressed while the VIP only plays: the armed tracks record from the
// position heard, this press punches in there and the second punches out; the take lies
// between the two punches on the armed track (whatever the record dialog last had for placing
// takes), and the punch-in lies where the VIP was heard
// (not where the input buffers have run ahead to).
TEST_F(MultiRecordTest, PunchInAufnahmeTwiceDuringPlaybackPlacesTheTake)
{
    // "Erzeuge VIP Objekt" as the record dialog left it after a wave project's take: a punch
    // places its take all the same.
    Settings.Flags &= ~RECFLAG_VIP_OBJECTS;
    Arm(0, INPUT_STEREO);
    vip->pi_PlayMode = 8;
    SetRange(vip, 0, 0);
    ASSERT_EQ(TogglePlay(vip, 0), 1);
    ASSERT_EQ(RecordActive, 0);
    ASSERT_TRUE(drivertest::PumpUntil([&] { return AOUTable[Settings.PlayDevice].pu_Cursor >= 3000; }));
    const int32_t heard = AOUTable[Settings.PlayDevice].pu_Cursor;
    ASSERT_GT(heard, 0);
    PunchInRecord(vip);
    EXPECT_EQ(RecordActive, 1);
    EXPECT_EQ(SysBase->sb_PunchState, 3);
    PlayListEntry* in = FindMarkerByFlags(vip, CURSOR_PUNCHIN);
    ASSERT_NE(in, nullptr);
    const int32_t punchIn = in->pl_Left;
    EXPECT_GE(punchIn, heard);
    EXPECT_LT(punchIn, heard + 2 * Frames) << "the punch-in lies where the VIP was heard";
    RunFor(punchIn + 1500);
    PunchInRecord(vip);
    EXPECT_EQ(SysBase->sb_PunchState, 1);
    PlayListEntry* out = FindMarkerByFlags(vip, CURSOR_PUNCHOUT);
    ASSERT_NE(out, nullptr);
    const int32_t punchOut = out->pl_Left;
    EXPECT_GT(punchOut, punchIn);
    RunFor(punchOut + 2000);
    EXPECT_EQ(PlayOrRecord(vip, 0), 1);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(gAsked, 1);
    ASSERT_EQ(Track(0)->si_ObjectCount, 1);
    PlayListEntry* o = At(Track(0), 0);
    EXPECT_EQ(o->pl_Start, punchIn);
    EXPECT_EQ(o->pl_End, punchOut);
}

// Punch markers at the ends of the range, the VIP playing the range in a loop from its start (the
// space key, then the space key again a little after the punch-out): the take lands as one object
// on the armed track between the markers, over the object that lay there, and one undo step takes
// it back.
TEST_F(MultiRecordTest, ALoopedPunchRecordingLandsAsAnObjectBetweenTheMarkers)
{
    Object(Track(0), 0, 30000);
    Object(Track(1), 0, 30000);
    Arm(0, INPUT_STEREO);
    SetRange(vip, 0, 8000);
    SetPunchMarker(vip, 0);
    SetPunchMarker(vip, 1);
    Settings.Flags |= RECFLAG_PUNCH_IN;
    const int32_t undoBefore = vip->pi_UndoCount;
    ASSERT_EQ(PlayOrRecord(vip, 0), 1) << ::testing::PrintToString(ui.Texts());
    RU* u = &AIUTable[device];
    // The playback loops over the range: the record position wraps, so the wait is for buffers.
    ASSERT_TRUE(drivertest::PumpUntil([&] { return u->ru_PunchBuffers >= 12 || !RecordActive; }));
    EXPECT_EQ(u->ru_PunchState, 4) << "the take is made at the punch-out on the range end";
    ASSERT_EQ(PlayOrRecord(vip, 0), 1);
    EXPECT_EQ(RecordActive, 0);
    EXPECT_EQ(gAsked, 1);
    ASSERT_EQ(Track(0)->si_ObjectCount, 2) << "the take and what is left of the old object";
    PlayListEntry* take = At(Track(0), 0);
    EXPECT_EQ(take->pl_Start, 0);
    EXPECT_EQ(take->pl_End, 8000);
    EXPECT_NE(take->pl_Projekt, wave);
    EXPECT_EQ(At(Track(0), 1)->pl_Start, 8000);
    EXPECT_EQ(Track(1)->si_ObjectCount, 1) << "an unarmed track keeps its object";
    EXPECT_EQ(CheckVipInvariants(), "");
    EXPECT_EQ(vip->pi_UndoCount, undoBefore + 1);
    UndoProjekt(vip);
    EXPECT_EQ(Track(0)->si_ObjectCount, 1);
    EXPECT_EQ(At(Track(0), 0)->pl_Projekt, wave);
}
