// Synchronisation through the driver's MIDI loop-back: the program's MIDI clock and MTC output
// announce the start it plays from and the looped-back messages decode to that start; MIDI clock
// with song position and incoming time code chase a project and the driver starts the preloaded
// output where the chase says (after the pre-roll, at the target frame, at zero for a start before
// it); the settings refuse values the chase divides by.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineState.h"
#include "engine/play/FillBuffers.h"
#include "engine/record/InputUnits.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/PlayParticipants.h"
#include "engine/sync/Sync.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/StringTable.h"
#include "platform/VirtualDevices.h"
#include "store/Dither.h"
#include "store/PlayList.h"
#include "store/testing/StoreFixture.h"
#include "engine/testing/PlaybackTesting.h"

namespace {

constexpr int32_t kSyncFrames = 441;

// What the linked media hears of a chase: cued with the run's preparation, started only when
// the chase reaches its start.
struct MediaEvents final : PlayParticipant {
    const char* ParticipantName() const override { return "chase test"; }
    void PlayPrepared(ProjektInfo* project) override { cued.push_back(project); }
    void PlayStarted(ProjektInfo* project) override { started.push_back(project); }
    void ChaseStarted(ProjektInfo* project) override { started.push_back(project); }
    std::vector<ProjektInfo*> cued;
    std::vector<ProjektInfo*> started;
};
constexpr int32_t Rate = 44100;

class SyncTest : public StoreFixture {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        StoreFixture::SetUp();
        me = this;
        SetDriverMessageHandler(&Handle, nullptr);
        enginetest::ResetPlaybackState();
        TimeCodeFps = 25;
        Settings.BufferNumber = 4;
        Settings.RamBuffer = kSyncFrames;
        Settings.TestBuffer = kSyncFrames;
        Settings.PlayDevice = VirtualWaveOutDevice(0);
        Settings.DitherFlags = DITHER_NONE;
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | FLAG_PUNCH_IN | FLAG_LIVE_INPUT | 0x3u);
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        VirtualWaveOutConfig(0).capture = true;
        savedSync = SyncSettings;
        SyncSettings = SyncSettingsRecord{0, 0, 0, 0, 0, 0, 4, 120, 120, 0, 0, 1.0, 0.0, 1, 100, nullptr};
        SyncChase = {};
        SyncMaxDeviation = 1.0;
        for (int id : {IdsSyncMcStart, IdsSyncClockStart, IdsSyncWrongFormat, IdsSyncSmpteStarted,
                       IdsSyncSmpteJumped, IdsSyncCent, IdsSyncSmpteTime, IdsSyncDeviceFailed})
            RegisterString(id, Texts(id));
    }

    void TearDown() override
    {
        CloseSyncDevices();
        SetPlayActive(0);
        CloseAllAOU();
        ClearPlayEvents();
        CurrentProjekt = nullptr;
        PlaySpeed = 1.0;
        SyncSettings = savedSync;
        // A time-code message just now would make the next play toggle an echo of its start.
        SyncLastStartTime = 0;
        StoreFixture::TearDown();
        DriverShutdown();
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
        me = nullptr;
    }

    static const char* Texts(int id)
    {
        switch (id) {
        case IdsSyncMcStart: return "MC-Start %ld ms  ";
        case IdsSyncClockStart: return "MIDI-Clock Start";
        case IdsSyncWrongFormat: return "Wrong SMPTE-Format!";
        case IdsSyncSmpteStarted: return "SMPTE started";
        case IdsSyncSmpteJumped: return "SMPTE jumped";
        case IdsSyncCent: return "Cent: %ld Max: %ld ";
        case IdsSyncSmpteTime: return "SMPTE %02ld:%02ld:%02ld:%02ld ";
        case IdsSyncDeviceFailed: return "Das Sync-Gerät \"%s\" lässt sich nicht öffnen:\n%s";
        default: return "";
        }
    }

    static inline SyncTest* me = nullptr;

    // The main frame's routing: buffers to the play cycle, MIDI and time code to the chase
    // (when the test lets it chase) and into the record.
    static void Handle(const DriverMessage& m, void*)
    {
        switch (m.dm_Message) {
        case MM_WOM_DONE:
            DispatchOutputMessage(m);
            break;
        case MM_MIM_DATA:
            me->midi.push_back(m);
            if (me->chase && (m.dm_WParam < 16 || m.dm_WParam > 32))
                OnMidiInData(static_cast<uint32_t>(m.dm_WParam), m.dm_LParam, m.dm_Value);
            break;
        case MM_SMPTE_TIME:
            me->timeCodes.push_back(static_cast<int32_t>(m.dm_LParam));
            if (me->chase)
                OnSmpteTime(static_cast<int32_t>(m.dm_WParam), static_cast<int32_t>(m.dm_LParam));
            break;
        default:
            break;
        }
    }

    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            PumpDriverMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            WaitDriverMessages(2);
        }
    }

    void PumpFor(int ms)
    {
        PumpUntil([] { return false; }, ms);
    }

    // A RAM stereo project whose frame i holds i: left the low 15 bits, right the rest, so the
    // first frame the device consumed names the position playback started from.
    ProjektInfo* MakeCounting(int32_t length)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = "Sync.RAP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = Rate;
        ProjektInfo* p = CreateProjekt(&r);
        if (!p)
            return nullptr;
        int ch = 0;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
            for (BlockEntry* b : ListItems<BlockEntry>(s->si_BlockList)) {
                auto* data = reinterpret_cast<int16_t*>(b->be_Data);
                for (int32_t i = b->be_Start; i < b->be_End; ++i)
                    data[i - b->be_Start] = static_cast<int16_t>(ch == 0 ? (i & 0x7FFF) : (i >> 15));
            }
            ++ch;
        }
        return p;
    }

    // The position of the first frame the device consumed, or -1 when it consumed nothing.
    static int32_t FirstPlayed()
    {
        const std::vector<uint8_t> bytes = VirtualWaveOutCapture(0);
        if (bytes.size() < 4)
            return -1;
        int16_t left = 0, right = 0;
        std::memcpy(&left, bytes.data(), 2);
        std::memcpy(&right, bytes.data() + 2, 2);
        return left + (right << 15);
    }

    // Opens the loop-back's clock port as the sending side of an outside master.
    static void OpenMaster()
    {
        ASSERT_EQ(DLLMidiOutOpen(static_cast<uint32_t>(VirtualMidiOutDevice()), MidiPortClock, nullptr, nullptr),
                  MMSYSERR_NOERROR);
    }

    static void Send(std::initializer_list<uint8_t> bytes, int port = MidiPortClock)
    {
        uint8_t m[4] = {};
        std::copy(bytes.begin(), bytes.end(), m);
        ASSERT_EQ(DLLMidiOutSend(m, port), MMSYSERR_NOERROR);
    }

    // One time as eight MTC quarter frames on the clock port (which loops back like any port).
    static void SendTimeCode(int rateField, int hh, int mm, int ss, int ff)
    {
        const int v[8] = {ff & 0xF, ff >> 4, ss & 0xF, ss >> 4, mm & 0xF, mm >> 4, hh & 0xF, (hh >> 4) | (rateField << 1)};
        for (int piece = 0; piece < 8; ++piece)
            Send({0xF1, static_cast<uint8_t>((piece << 4) | v[piece])});
    }

    std::vector<DriverMessage> MidiOfType(uintptr_t type) const
    {
        std::vector<DriverMessage> list;
        for (const DriverMessage& m : midi)
            if (m.dm_WParam == type)
                list.push_back(m);
        return list;
    }

    bool chase = false;
    std::vector<DriverMessage> midi;
    std::vector<int32_t> timeCodes;
    SyncSettingsRecord savedSync{};
};

// ---- Settings and conversions ----------------------------------------------------------------

TEST_F(SyncTest, SettingsRefuseDivisorsAndKeepOnlyThePersistedFlags)
{
    Settings.SyncFlags = 0xFFFF;
    Settings.SyncBPM = 0;
    Settings.SyncOutBPM = -5;
    Settings.SyncSMPTEType = 9;
    Settings.SyncFX = 0.0;
    Settings.SyncPreRollFrames = -3;
    Settings.SyncSMPTEOffset = -250;
    Settings.SyncMidiIn = 1;
    LoadSyncSettings();
    EXPECT_EQ(SyncSettings.SyncFlags, SYNC_CHASE_LOCK | SYNC_HARDWARE_PITCH);
    EXPECT_EQ(SyncSettings.SyncBPM, 120);
    EXPECT_EQ(SyncSettings.SyncOutBPM, 120);
    EXPECT_EQ(SyncSettings.SyncSMPTEType, 4);
    EXPECT_EQ(SyncSettings.FrameTypeIndex, 1);
    EXPECT_DOUBLE_EQ(SyncSettings.SyncFX, 1.0);
    EXPECT_EQ(SyncSettings.SyncPreRollFrames, 0);
    EXPECT_EQ(SyncSettings.SyncSMPTEOffset, -250);
    EXPECT_EQ(SyncSettings.SyncMidiIn, 1);

    // Back into the settings block: the running bits never reach the file.
    SyncSettings.SyncFlags |= SYNC_CLOCK_RUNNING | SYNC_MTC_OUT;
    SyncSettings.SyncFlags &= ~SYNC_HARDWARE_PITCH;
    SyncSettings.SyncBPM = 96;
    SyncSettings.SyncSMPTEType = 3;
    Settings.SyncFlags = 0;
    StoreSyncSettings();
    EXPECT_EQ(Settings.SyncFlags, SYNC_CHASE_LOCK);
    EXPECT_EQ(Settings.SyncBPM, 96);
    EXPECT_EQ(Settings.SyncSMPTEType, 3);
    EXPECT_DOUBLE_EQ(Settings.SyncFX, 1.0);
}

TEST_F(SyncTest, ConversionsAndTimeCodeTexts)
{
    ProjektInfo* p = MakeCounting(1000);
    ASSERT_NE(p, nullptr);
    TimeCodeFps = 25;
    EXPECT_EQ(FramesToSamples(p, 25), 44100);
    EXPECT_EQ(FramesToSamples(p, 1), 1764);
    EXPECT_EQ(MsToSamples(p, 1700), 74970);
    EXPECT_EQ(MsToSamples(nullptr, 1700), 0);
    EXPECT_EQ(MsToSamplesAtRate(0, 1700), 1);
    EXPECT_EQ(MsToSamplesAtRate(48000, 10), 480);
    EXPECT_EQ(SamplesToMs(p, 44099), 999);
    EXPECT_EQ(SamplesToMsAtRate(48000, 48000), 1000);
    EXPECT_EQ(SamplesToMsAtRate(0, 48000), 0);
    // Time code in ms without frames: drop-frame counts 1001 ms a second.
    EXPECT_EQ(SyncTimeCodeMs(4, 1 << 24 | 2 << 16 | 3 << 8 | 4), 3723000);
    EXPECT_EQ(SyncTimeCodeMs(3, 0 << 24 | 12 << 16 | 5 << 8), 60000 * 12 - 6 * 2 + 1001 * 5);
    EXPECT_EQ(SyncFrameMs(5), 42);
    EXPECT_EQ(SyncFrameMs(7), 0);

    struct Case {
        const char* text;
        bool ok;
        int32_t ms;
    };
    const Case cases[] = {
        {"00:00:01:00", true, 1000}, {"01:00:00:12", true, 3600480}, {"02:05", true, 2200},
        {" 00:10:00:00 ", true, 600000}, {"", false, 0}, {"1:2:3:4:5", false, 0}, {"ab:00", false, 0},
        {"00:01x", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t ms = -7;
        EXPECT_EQ(TimeCodeTextToMs(c.text, &ms), c.ok);
        if (c.ok) {
            EXPECT_EQ(ms, c.ms);
        }
    }
}

// ---- Output: what the program sends, looped back ---------------------------------------------

struct OutputCase {
    const char* name;
    int32_t flags;       // SYNC_CLOCK_OUT or SYNC_MTC_OUT
    int32_t bpmOrType;   // out BPM, or the frame-type code
    int32_t offsetMs;
    int32_t start;       // the range start asked for
    int32_t played;      // where playback starts
    int32_t decoded;     // clock: song position; MTC: the packed locate time
    uint8_t go;          // clock: 0xFA or 0xFB
};

class SyncOutputTest : public SyncTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(SyncOutputTest, LoopedBackOutputDecodesToThePlayedStart)
{
    const OutputCase& c = GetParam();
    ProjektInfo* p = MakeCounting(3 * Rate);
    ASSERT_NE(p, nullptr);
    SyncSettings.SyncFlags = c.flags;
    SyncSettings.SyncMidiOut = static_cast<int16_t>(VirtualMidiOutDevice());
    SyncSettings.SyncSMPTEOut = static_cast<int16_t>(VirtualMidiOutDevice());
    SyncSettings.SyncOutBPM = static_cast<int16_t>(c.flags == SYNC_CLOCK_OUT ? c.bpmOrType : 120);
    SyncSettings.SyncSMPTEType = c.flags == SYNC_MTC_OUT ? c.bpmOrType : 4;
    SyncSettings.FrameTypeIndex = SyncFrameIndexOfType(SyncSettings.SyncSMPTEType);
    SyncSettings.SyncSMPTEOffset = c.offsetMs;
    ASSERT_EQ(OpenSyncDevices(p, this), 1);
    // The program's output loops back into an input the test reads.
    ASSERT_EQ(DLLMidiInOpen(static_cast<uint32_t>(VirtualMidiInDevice()), this, 1, nullptr, nullptr), MMSYSERR_NOERROR);
    ASSERT_EQ(DLLMidiInStart(static_cast<uint32_t>(VirtualMidiInDevice()), 0, 1), MMSYSERR_NOERROR);
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = c.start;
    p->pi_PlayMode = PM_ONCE; // from the cursor to the end, once

    ClearVirtualWaveOutCapture(0);
    ASSERT_EQ(TogglePlay(p, 0), 1);
    ASSERT_TRUE(PumpUntil([] { return !PlayActive && AllAOUBuffersBack(); }));
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, c.played);

    if (c.flags == SYNC_MTC_OUT) {
        ASSERT_TRUE(PumpUntil([&] { return !timeCodes.empty(); }));
        EXPECT_EQ(timeCodes.front(), c.decoded);
        EXPECT_EQ(p->pi_TimeUnit, 3); // an active time-code output shows time code
    } else {
        ASSERT_TRUE(PumpUntil([&] { return MidiOfType(c.go).size() == 1; }));
        const auto positions = MidiOfType(0xF2);
        ASSERT_EQ(positions.size(), 1u);
        const intptr_t data = positions[0].dm_LParam;
        const int32_t songPosition = static_cast<int32_t>((data >> 8 & 0x7F) + 128 * (data >> 16 & 0x7F));
        EXPECT_EQ(songPosition, c.decoded);
        // The chase side reads the song position back to the played start.
        EXPECT_EQ(MsToSamples(p, songPosition * 15000 / c.bpmOrType), c.played);
        // Stopping sends MIDI stop.
        ASSERT_TRUE(PumpUntil([&] { return !MidiOfType(0xFC).empty(); }));
    }
    EXPECT_EQ(DLLMidiInClose(static_cast<uint32_t>(VirtualMidiInDevice()), 1), MMSYSERR_NOERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, SyncOutputTest,
    ::testing::Values(
        // MTC starts on a whole second: 1.7 s plays from 1 s and locates the receiver there.
        OutputCase{"MtcAt1_7s", SYNC_MTC_OUT, 4, 0, 74970, 44100, 1 << 8, 0},
        OutputCase{"MtcOffset24fps", SYNC_MTC_OUT, 5, 500, 101430, 88200, 2 << 8 | 12, 0},
        OutputCase{"MtcAtZero30", SYNC_MTC_OUT, 2, 0, 1000, 0, 0, 0},
        // MIDI clock starts on a sixteenth note with song position and continue (start at 0).
        OutputCase{"ClockAt1000ms", SYNC_CLOCK_OUT, 120, 0, 44100, 44100, 8, 0xFB},
        OutputCase{"ClockAtZero", SYNC_CLOCK_OUT, 120, 0, 0, 0, 0, 0xFA},
        OutputCase{"Clock100Bpm", SYNC_CLOCK_OUT, 100, 0, 57330, 52920, 8, 0xFB}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// ---- Chasing an outside master ---------------------------------------------------------------

TEST_F(SyncTest, MidiClockWithSongPositionStartsAfterThePreRoll)
{
    ProjektInfo* p = MakeCounting(3 * Rate);
    ASSERT_NE(p, nullptr);
    CurrentProjekt = p;
    chase = true;
    SyncSettings.SyncFlags = SYNC_CLOCK_IN;
    SyncSettings.SyncMidiIn = static_cast<int16_t>(VirtualMidiInDevice());
    ASSERT_EQ(OpenSyncDevices(p, this), 1);
    OpenMaster();
    MediaEvents media;
    ScopedPlayParticipant hearing(&media);

    // Preload: 441 frames x 4 buffers = 40 ms, + 1000 ms; 120 BPM: 49 pre-roll clocks; song
    // position 8 (1000 ms) + 49 clocks of 20.8 ms = 2020 ms = sample 89082.
    Send({0xF2, 8, 0});
    Send({0xFB});
    ASSERT_TRUE(PumpUntil([] { return (SyncSettings.SyncFlags & SYNC_CLOCK_PREROLL) != 0; }));
    EXPECT_EQ(SyncChase.PreRollClocks, 49);
    EXPECT_EQ(SyncChase.SongPositionMs, 2020);
    EXPECT_TRUE(ui.Shown("MC-Start 2020 ms  "));
    EXPECT_TRUE(PlayActive);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 89082);
    ClearVirtualWaveOutCapture(0);
    for (int i = 0; i < 48; ++i)
        Send({0xF8});
    PumpFor(50);
    EXPECT_EQ(FirstPlayed(), -1); // still preloaded and paused
    // The linked media was cued with the run and waits for the start.
    EXPECT_EQ(media.cued, std::vector<ProjektInfo*>{p});
    EXPECT_TRUE(media.started.empty());
    Send({0xF8});
    Send({0xF8});
    ASSERT_TRUE(PumpUntil([] { return FirstPlayed() >= 0; }));
    EXPECT_EQ(FirstPlayed(), 89082);
    ASSERT_TRUE(PumpUntil([] { return (SyncSettings.SyncFlags & SYNC_CLOCK_RUNNING) != 0; }));
    EXPECT_TRUE(ui.Shown("MIDI-Clock Start"));
    EXPECT_EQ(media.started, std::vector<ProjektInfo*>{p});

    // The master's stop ends the chase and the play.
    Send({0xFC});
    ASSERT_TRUE(PumpUntil([] { return !PlayActive; }));
    EXPECT_EQ(SyncSettings.SyncFlags & (SYNC_CLOCK_RUNNING | SYNC_CLOCK_PREROLL), 0);
}

TEST_F(SyncTest, StopDuringPreRollKeepsThePreRollAndCountsAgain)
{
    ProjektInfo* p = MakeCounting(3 * Rate);
    ASSERT_NE(p, nullptr);
    CurrentProjekt = p;
    chase = true;
    SyncSettings.SyncFlags = SYNC_CLOCK_IN;
    SyncSettings.SyncMidiIn = static_cast<int16_t>(VirtualMidiInDevice());
    ASSERT_EQ(OpenSyncDevices(p, this), 1);
    OpenMaster();
    Send({0xFA});
    for (int i = 0; i < 5; ++i)
        Send({0xF8});
    ASSERT_TRUE(PumpUntil([] { return SyncChase.ClockCount == 5; }));
    Send({0xFC});
    ASSERT_TRUE(PumpUntil([] { return SyncChase.ClockCount == 0; }));
    EXPECT_NE(SyncSettings.SyncFlags & SYNC_CLOCK_PREROLL, 0);
    EXPECT_EQ(SyncSettings.SyncFlags & SYNC_CLOCK_RUNNING, 0);
    Send({0xF8});
    Send({0xF8});
    ASSERT_TRUE(PumpUntil([] { return SyncChase.ClockCount == 2; }));
}

TEST_F(SyncTest, TimeCodeChaseArmsPrerollsAndStartsAtTheTarget)
{
    ProjektInfo* p = MakeCounting(4 * Rate);
    ASSERT_NE(p, nullptr);
    CurrentProjekt = p;
    chase = true;
    SyncSettings.SyncFlags = SYNC_SMPTE_IN;
    SyncSettings.SyncSMPTEIn = static_cast<int16_t>(VirtualMidiInDevice());
    SyncSettings.SyncPreRollFrames = 2;
    ASSERT_EQ(OpenSyncDevices(p, this), 1);
    EXPECT_EQ(SyncChase.PreloadMs, 4000);
    OpenMaster();
    MediaEvents media;
    ScopedPlayParticipant hearing(&media);

    // Another frame type updates the status line but changes no chase state.
    SendTimeCode(0, 0, 0, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return timeCodes.size() == 1; }));
    EXPECT_EQ(ui.StatusText(0), "Wrong SMPTE-Format!");
    EXPECT_EQ(ui.StatusText(1), "SMPTE 00:00:01:00 ");
    EXPECT_EQ(SyncChase.TimeCodeCount, 0);

    // Two messages before arming; the preload of 40 ms rounds to 2 s: the target is 00:00:03:00.
    SendTimeCode(1, 0, 0, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return timeCodes.size() == 2; }));
    EXPECT_EQ(SyncChase.TargetTimeCode, 0);
    EXPECT_FALSE(PlayActive);
    ClearVirtualWaveOutCapture(0);
    SendTimeCode(1, 0, 0, 1, 5);
    ASSERT_TRUE(PumpUntil([] { return (SyncSettings.SyncFlags & SYNC_SMPTE_ARMED) != 0; }));
    EXPECT_EQ(SyncChase.TargetTimeCode, 3 << 8);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 3 * Rate);
    EXPECT_TRUE(PlayActive);
    PumpFor(40);
    EXPECT_EQ(FirstPlayed(), -1);
    EXPECT_EQ(media.cued, std::vector<ProjektInfo*>{p});
    EXPECT_TRUE(media.started.empty());
    SendTimeCode(1, 0, 0, 3, 0);
    ASSERT_TRUE(PumpUntil([] { return FirstPlayed() >= 0; }));
    EXPECT_EQ(FirstPlayed(), 3 * Rate);
    // (Time code that stops arriving ends the chase after a while, so only the report is checked.)
    ASSERT_TRUE(PumpUntil([&] { return ui.Shown("SMPTE started"); }));
    EXPECT_EQ(media.started, std::vector<ProjektInfo*>{p});
}

TEST_F(SyncTest, AJumpStopsTheChaseAndCountsAfresh)
{
    ProjektInfo* p = MakeCounting(4 * Rate);
    ASSERT_NE(p, nullptr);
    CurrentProjekt = p;
    SyncChase.PreloadMs = 4000;
    EXPECT_EQ(OnSmpteTime(4, 1 << 8), 1); // armed at once (no pre-roll frames)
    EXPECT_EQ(SyncChase.TargetTimeCode, 3 << 8);
    EXPECT_EQ(OnSmpteTime(4, 3 << 8 | 1), 0);
    EXPECT_NE(SyncSettings.SyncFlags & SYNC_SMPTE_RUNNING, 0);
    EXPECT_EQ(ui.StatusText(0), "SMPTE started");
    // Backwards, or forward by more than the preload: a jump.
    EXPECT_EQ(OnSmpteTime(4, 0 << 8 | 10), 1);
    EXPECT_TRUE(ui.Shown("SMPTE jumped"));
    EXPECT_EQ(SyncSettings.SyncFlags & (SYNC_SMPTE_RUNNING | SYNC_SMPTE_ARMED), SYNC_SMPTE_ARMED);
    EXPECT_EQ(SyncChase.TimeCodeCount, 1);
    // The stopped run is armed again from the jump's time: 0 + 2 s preload.
    EXPECT_EQ(SyncChase.TargetTimeCode, 2 << 8);
    OnSmpteStopped();
    EXPECT_EQ(SyncSettings.SyncFlags & (SYNC_SMPTE_RUNNING | SYNC_SMPTE_ARMED), 0);
    EXPECT_EQ(SyncChase.TargetTimeCode, 0);
    // The start frame passed by more than two frames before the start: disarmed.
    SyncChase.LastTimeCodeMs = 0;
    EXPECT_EQ(OnSmpteTime(4, 1 << 8), 1);
    EXPECT_EQ(OnSmpteTime(4, 3 << 8 | 3), 0);
    EXPECT_EQ(SyncSettings.SyncFlags & (SYNC_SMPTE_RUNNING | SYNC_SMPTE_ARMED), 0);
    EXPECT_EQ(SyncChase.TimeCodeCount, 0);
}

TEST_F(SyncTest, ChaseStartBeforeZeroStartsAtZeroWithTheOffsetAsTarget)
{
    ProjektInfo* p = MakeCounting(Rate);
    ASSERT_NE(p, nullptr);
    CurrentProjekt = p;
    SyncSettings.SyncSMPTEOffset = 10000;
    SyncChase.PreloadMs = 4000;
    EXPECT_EQ(OnSmpteTime(4, 1 << 8), 1);
    EXPECT_EQ(SyncChase.ChaseStart, 0);
    EXPECT_EQ(SyncChase.TargetMs, 10000);
    EXPECT_EQ(SyncChase.TargetTimeCode, 10 << 8);
    EXPECT_NE(SyncSettings.SyncFlags & SYNC_SMPTE_ARMED, 0);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 0);
    // A start beyond the project arms nothing.
    OnSmpteStopped();
    StopPlay();
    SetPlayActive(0);
    CloseAllAOU();
    SyncSettings.SyncSMPTEOffset = 0;
    SyncChase.LastTimeCodeMs = 0;
    EXPECT_EQ(OnSmpteTime(4, 5 << 8), 0);
    EXPECT_EQ(SyncChase.TargetTimeCode, 0);
    // Frame-type codes outside 2..5 are no time code.
    EXPECT_EQ(OnSmpteTime(9, 0), 0);
}

TEST_F(SyncTest, SpeedReportsDriveThePlaySpeedAndTheLargestDeviation)
{
    EXPECT_EQ(OnMidiInData(MidiTypeSpeedReport, 0, 1.01), 1);
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.01);
    EXPECT_EQ(ui.StatusText(2), "Cent: 16 Max: 16 ");
    OnMidiInData(MidiTypeSpeedReport, 0, 0.995);
    EXPECT_DOUBLE_EQ(PlaySpeed, 0.995);
    EXPECT_DOUBLE_EQ(SyncMaxDeviation, 1.01);
    EXPECT_EQ(ui.StatusText(2), "Cent: -8 Max: 16 ");
}

// Speed reports are for playback: an input monitor ignores them, and a recording whose
// hardware pitches takes them at its record unit while the play speed stays 1.0.
TEST_F(SyncTest, SpeedReportsWhileMonitoringOrRecordingLeaveThePlaySpeed)
{
    MonitorActive = 1;
    EXPECT_EQ(OnMidiInData(MidiTypeSpeedReport, 0, 1.02), 1);
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.0);
    EXPECT_DOUBLE_EQ(SyncMaxDeviation, 1.0);
    MonitorActive = 0;
    RecordActive = 1;
    SyncSettings.SyncFlags |= SYNC_HARDWARE_PITCH;
    // No record unit for the current project: nothing changes.
    CurrentProjekt = nullptr;
    EXPECT_EQ(OnMidiInData(MidiTypeSpeedReport, 0, 1.02), 1);
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.0);
    SyncSettings.SyncFlags &= ~SYNC_HARDWARE_PITCH;
    // Without hardware pitching a recording follows the speed as playback does.
    EXPECT_EQ(OnMidiInData(MidiTypeSpeedReport, 0, 1.01), 1);
    EXPECT_DOUBLE_EQ(PlaySpeed, 1.01);
    RecordActive = 0;
    PlaySpeed = 1.0;
}

TEST_F(SyncTest, ADeviceThatDoesNotOpenIsReportedOnce)
{
    SyncSettings.SyncFlags = SYNC_CLOCK_IN | SYNC_SMPTE_IN;
    SyncSettings.SyncMidiIn = 99;
    SyncSettings.SyncSMPTEIn = 98;
    EXPECT_EQ(OpenSyncDevices(nullptr, this), 0);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_NE(ui.BoxTexts().front().find("lässt sich nicht öffnen"), std::string::npos);
}

} // namespace
