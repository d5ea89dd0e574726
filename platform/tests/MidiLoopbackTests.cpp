// MIDI of the driver library through the loop-back port: sent bytes arrive at the input's
// window, time code is decoded, remote keys are named, a chase starts preloaded devices, and
// the timer sends MIDI clock while playback runs.
#include "platform/tests/DriverTestSupport.h"

namespace {

class MidiTest : public DriverFixture {
protected:
    void OpenLoop(int slot = 1)
    {
        ASSERT_EQ(DLLMidiOutOpen(VirtualMidiOutDevice(), MidiPortClock, nullptr, nullptr), MMSYSERR_NOERROR);
        ASSERT_EQ(DLLMidiOutOpen(VirtualMidiOutDevice(), MidiPortTimeCode, nullptr, nullptr), MMSYSERR_NOERROR);
        ASSERT_EQ(DLLMidiInOpen(VirtualMidiInDevice(), &window, slot, nullptr, nullptr), MMSYSERR_NOERROR);
        ASSERT_EQ(DLLMidiInStart(VirtualMidiInDevice(), 0, slot), MMSYSERR_NOERROR);
    }

    static void Send(std::initializer_list<uint8_t> bytes, int port = MidiPortClock)
    {
        uint8_t m[4] = {};
        std::copy(bytes.begin(), bytes.end(), m);
        ASSERT_EQ(DLLMidiOutSend(m, port), MMSYSERR_NOERROR);
    }

    // MTC quarter frames of one time (eight pieces).
    static void SendTimeCode(int rateField, int hh, int mm, int ss, int ff)
    {
        int v[8] = {ff & 0xF, ff >> 4, ss & 0xF, ss >> 4, mm & 0xF, mm >> 4, hh & 0xF, (hh >> 4) | (rateField << 1)};
        for (int p = 0; p < 8; ++p)
            Send({0xF1, static_cast<uint8_t>((p << 4) | v[p])}, MidiPortTimeCode);
    }

    std::vector<DriverMessage> Midi() const
    {
        std::vector<DriverMessage> list;
        for (const DriverMessage& m : received)
            if (m.dm_Message == MM_MIM_DATA)
                list.push_back(m);
        return list;
    }

    // An output holding preloaded buffers, paused, as the engine leaves it for a chase.
    HWAVEOUT PreloadedOutput(TestBuffers& b)
    {
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        WAVEFORMATEX format = MakePcmFormat(2, 44100, 16);
        HWAVEOUT h = nullptr;
        EXPECT_EQ(DLLwaveOutOpen(this, &h, VirtualWaveOutDevice(0), &format, &window, 0, CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
        EXPECT_EQ(DLLwaveOutPause(this, h), MMSYSERR_NOERROR);
        for (int i = 0; i < b.size(); ++i) {
            EXPECT_EQ(DLLwaveOutPrepareHeader(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            EXPECT_EQ(DLLwaveOutWrite(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
        return h;
    }
};

TEST_F(MidiTest, SentBytesArriveAtTheStartedInput)
{
    OpenLoop();
    Send({0xF2, 0x10, 0x02}); // song position 16 + 2 * 128
    Send({0xFA});
    Send({0xF8});
    Send({0xFC});
    Send({0x90, 60, 100}); // an ordinary note comes through as it is
    ASSERT_TRUE(PumpUntil([&] { return Midi().size() == 5; }));
    auto m = Midi();
    EXPECT_EQ(m[0].dm_WParam, 0xF2u);
    EXPECT_EQ(m[0].dm_LParam, 0xF2 | 0x10 << 8 | 0x02 << 16);
    EXPECT_EQ(m[1].dm_WParam, 0xFAu);
    EXPECT_EQ(m[2].dm_WParam, 0xF8u);
    EXPECT_EQ(m[3].dm_WParam, 0xFCu);
    EXPECT_EQ(m[4].dm_WParam, 0x90u);
    EXPECT_EQ(m[4].dm_LParam, 0x90 | 60 << 8 | 100 << 16);
    for (const DriverMessage& x : m)
        EXPECT_EQ(x.dm_Window, &window);
    // A stopped input delivers nothing; a closed one is gone.
    ASSERT_EQ(DLLMidiInStop(VirtualMidiInDevice(), 1), MMSYSERR_NOERROR);
    Send({0xF8});
    PumpFor(30);
    EXPECT_EQ(Midi().size(), 5u);
    EXPECT_EQ(DLLMidiInClose(VirtualMidiInDevice(), 1), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLMidiInClose(VirtualMidiInDevice(), 1), MMSYSERR_INVALHANDLE);
    uint8_t sysex[4] = {0xF0, 0x7F, 0, 0};
    EXPECT_EQ(DLLMidiOutSend(sysex, MidiPortClock), MMSYSERR_INVALPARAM);
    EXPECT_EQ(DLLMidiOutClose(VirtualMidiOutDevice(), MidiPortClock), MMSYSERR_NOERROR);
    uint8_t clock[4] = {0xF8, 0, 0, 0};
    EXPECT_EQ(DLLMidiOutSend(clock, MidiPortClock), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(DLLMidiOutOpen(midiOutGetNumDevs(), MidiPortClock, nullptr, nullptr), MMSYSERR_BADDEVICEID);
}

TEST_F(MidiTest, TimeCodeIsDecodedAndItsStopReported)
{
    OpenLoop();
    SendTimeCode(1, 1, 2, 3, 4); // 25 frames/s
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_SMPTE_TIME) == 1; }));
    const DriverMessage* tc = nullptr;
    for (const DriverMessage& m : received)
        if (m.dm_Message == MM_SMPTE_TIME)
            tc = &m;
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->dm_WParam, 4u); // type code of 25 frames/s
    EXPECT_EQ(tc->dm_LParam, 1 << 24 | 2 << 16 | 3 << 8 | 4);
    EXPECT_EQ(tc->dm_Window, &window);
    // Pieces out of order are no time; a full frame is.
    Send({0xF1, 0x35}, MidiPortTimeCode);
    Send({0xF1, 0x70}, MidiPortTimeCode);
    PumpFor(20);
    EXPECT_EQ(Count(MM_SMPTE_TIME), 1u);
    // Nothing more arrives: the input reports the time code stopped.
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_SMPTE_STOPPED) == 1; }, 2000));
    PumpFor(300);
    EXPECT_EQ(Count(MM_SMPTE_STOPPED), 1u);
}

TEST_F(MidiTest, RemoteKeysAndShuttleAreNamed)
{
    OpenLoop();
    struct Case {
        std::vector<uint8_t> bytes;
        uintptr_t type;
        intptr_t data;
    };
    const std::vector<Case> cases = {
        {{0x90, 94, 127}, 22, 0}, // play pressed
        {{0x90, 94, 0}, 23, 0},   // released (note-on with velocity 0)
        {{0x80, 91, 64}, 17, 0},  // rewind released
        {{0x91, 92, 1}, 18, 0},   // fast forward pressed, any channel
        {{0x90, 84, 9}, 28, 0},   // marker
        {{0xB0, 60, 3}, 30, 61},  // shuttle forward, 3 ticks
        {{0xB0, 60, 66}, 31, 62}, // shuttle backward, 2 ticks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        received.clear();
        Send({c.bytes[0], c.bytes[1], c.bytes[2]});
        ASSERT_TRUE(PumpUntil([&] { return Midi().size() == 2; }));
        PumpFor(5);
        auto m = Midi();
        ASSERT_EQ(m.size(), 2u); // the raw message and its meaning
        EXPECT_EQ(m[0].dm_WParam, c.bytes[0]);
        EXPECT_EQ(m[1].dm_WParam, c.type);
        EXPECT_EQ(m[1].dm_LParam, c.data);
    }
    received.clear();
    Send({0x90, 50, 100}); // not a transport key
    Send({0xB0, 7, 100});  // not the wheel
    PumpFor(30);
    EXPECT_EQ(Midi().size(), 2u);
}

TEST_F(MidiTest, ClockChaseStartsThePreloadedOutputAfterThePreRoll)
{
    OpenLoop();
    TestBuffers b(3, 400);
    HWAVEOUT out = PreloadedOutput(b);
    ASSERT_EQ(DLLSetSyncParameters(SyncModeClockChase, 44100, 120.0, 4, 0, 0), MMSYSERR_NOERROR);
    Send({0xFA});
    ASSERT_EQ(DLLSetSyncParameters(SyncModeClockChase, 44100, 120.0, 4, 0, -1), MMSYSERR_NOERROR);
    // The first clock after the start is the song position; the four pre-roll clocks pass with
    // the fifth, which starts the output.
    for (int i = 0; i < 4; ++i)
        Send({0xF8});
    PumpFor(60);
    EXPECT_EQ(Count(MM_WOM_DONE), 0u);
    Send({0xF8});
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WOM_DONE) == 3; }));
    EXPECT_EQ(DLLwaveOutClose(this, out), MMSYSERR_NOERROR);
}

TEST_F(MidiTest, TimeCodeChaseStartsAtTheTargetAndReportsSpeed)
{
    OpenLoop();
    TestBuffers b(2, 400);
    HWAVEOUT out = PreloadedOutput(b);
    // Offset 1000 ms, 25 frames/s, start at 2000 ms after the offset (time code 00:00:03:00).
    ASSERT_EQ(DLLSetSyncParameters(SyncModeTimeCodeChase, 44100, 1000.0, 4, 0, 100), MMSYSERR_NOERROR);
    ASSERT_EQ(DLLSetSyncParameters(SyncModeTimeCodeChase, 44100, 1000.0, 4, 2000, -1), MMSYSERR_NOERROR);
    SendTimeCode(1, 0, 0, 2, 20);
    SendTimeCode(0, 0, 0, 3, 0); // 24 frames/s: another type, ignored by the chase
    PumpFor(60);
    EXPECT_EQ(Count(MM_WOM_DONE), 0u);
    SendTimeCode(1, 0, 0, 3, 0);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WOM_DONE) == 2; }));
    EXPECT_EQ(DLLwaveOutClose(this, out), MMSYSERR_NOERROR);
    // Velocity above 0: time code running at the wall clock's pace reports a ratio near 1.
    auto start = std::chrono::steady_clock::now();
    SendTimeCode(1, 0, 0, 10, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    int frames = static_cast<int>(ms / 40);
    SendTimeCode(1, 0, 0, 10 + frames / 25, frames % 25);
    ASSERT_TRUE(PumpUntil([&] { return !speeds.empty(); }));
    EXPECT_NEAR(speeds.back(), 1.0, 0.06);
}

TEST_F(MidiTest, TimerSendsMidiClockWhilePlaybackRuns)
{
    OpenLoop();
    ASSERT_EQ(DLLTimerStart(0, 4), MMSYSERR_NOERROR);
    ASSERT_EQ(DLLSetSyncParameters(SyncModeClockOut, 44100, 600.0, 0, 0, 0), MMSYSERR_NOERROR); // 240 clocks/s
    PumpFor(60);
    EXPECT_EQ(Midi().size(), 0u); // nothing plays yet
    VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    WAVEFORMATEX format = MakePcmFormat(2, 44100, 16);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(DLLwaveOutOpen(this, &out, VirtualWaveOutDevice(0), &format, &window, 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    ASSERT_EQ(DLLwaveOutRestart(this, out), MMSYSERR_NOERROR);
    auto start = std::chrono::steady_clock::now();
    PumpFor(250);
    ASSERT_EQ(DLLwaveOutPause(this, out), MMSYSERR_NOERROR);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PumpFor(30);
    size_t clocks = Midi().size();
    for (const DriverMessage& m : Midi())
        EXPECT_EQ(m.dm_WParam, 0xF8u);
    EXPECT_NEAR(static_cast<double>(clocks), seconds * 240, 20);
    PumpFor(60);
    EXPECT_EQ(Midi().size(), clocks); // paused: no more clocks
    EXPECT_EQ(DLLTimerStop(0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveOutClose(this, out), MMSYSERR_NOERROR);
}

TEST_F(MidiTest, TimeCodeOutputLocatesAndRunsAtItsRate)
{
    // The MTC port loops back into the input, so the decoded time code can be read back.
    OpenLoop();
    ASSERT_EQ(DLLTimerStart(0, 2), MMSYSERR_NOERROR);
    ASSERT_EQ(DLLSetSyncParameters(SyncModeTimeCodeOut, 44100, 120.0, 2, 5000, 0), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_SMPTE_TIME) == 1; })); // the full-frame locate
    EXPECT_EQ(received.back().dm_LParam, 0 << 24 | 0 << 16 | 5 << 8 | 0);
    VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    WAVEFORMATEX format = MakePcmFormat(2, 44100, 16);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(DLLwaveOutOpen(this, &out, VirtualWaveOutDevice(0), &format, &window, 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    ASSERT_EQ(DLLwaveOutRestart(this, out), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_SMPTE_TIME) >= 6; }));
    ASSERT_EQ(DLLwaveOutReset(this, out), MMSYSERR_NOERROR);
    std::vector<intptr_t> times;
    for (const DriverMessage& m : received)
        if (m.dm_Message == MM_SMPTE_TIME) {
            EXPECT_EQ(m.dm_WParam, 4u);
            times.push_back(m.dm_LParam);
        }
    // After the locate, frames 5:00, 5:02, 5:04 ... (eight quarter frames carry two frames).
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i], 5 << 8 | static_cast<intptr_t>(2 * (i - 1)));
    EXPECT_EQ(DLLTimerStop(0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveOutClose(this, out), MMSYSERR_NOERROR);
}

TEST(MidiSystem, RealDeviceListsNeverCrashWithoutASoundSystem)
{
    // Without ALSA sequencer, JACK server or sound card the lists hold the virtual devices.
    DriverShutdown();
    ASSERT_EQ(DriverInit(0), 1);
    EXPECT_GE(waveOutGetNumDevs(), static_cast<uint32_t>(VirtualWaveOutCount));
    EXPECT_GE(waveInGetNumDevs(), static_cast<uint32_t>(VirtualWaveInCount));
    EXPECT_GE(midiInGetNumDevs(), 1u);
    EXPECT_GE(midiOutGetNumDevs(), 1u);
    MIDICAPS caps;
    ASSERT_EQ(midiOutGetDevCaps(static_cast<uint32_t>(VirtualMidiOutDevice()), &caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Virtual MIDI Loop-back");
    EXPECT_EQ(midiInGetDevCaps(midiInGetNumDevs(), &caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(FindMidiInDevice("Virtual MIDI Loop-back"), VirtualMidiInDevice());
    DriverShutdown();
}

} // namespace
