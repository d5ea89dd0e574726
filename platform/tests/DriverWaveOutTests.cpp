// Wave output of the driver library on the virtual output: buffers come back once and in
// order as messages to the opening window, pause holds them, reset returns them, positions
// only move forward, and failures leave nothing open.
#include "platform/tests/DriverTestSupport.h"

#include <algorithm>

namespace {

// Opens a virtual output device through the driver calls, feeds it prepared headers and checks
// result codes, header flags, positions and the messages collected in received. A normal run goes
// Open, PrepareAll, write, pump until the expected MM_WOM_DONE count is reached, then
// UnprepareAndClose. Device behaviour such as pace, capture, refused formats and failing calls is
// set through VirtualWaveOutConfig(0) before the open. The tests pump messages themselves, since
// Count and Headers see what pumping has delivered. In the stereo 16-bit format of Open a frame is
// 4 bytes, so a size of 441 * 4 means 441 frames.
constexpr uint32_t Rate = 44100;

class WaveOutTest : public DriverFixture {
protected:
    // Sets only pace and capture before the open, so failures a test configured earlier still
    // apply. A failed open is recorded but does not end the test; a test that cannot go on without
    // the handle has to assert on it.
    HWAVEOUT Open(VirtualPace pace, bool capture = false, uint16_t bits = 16)
    {
        VirtualWaveOutConfig(0).pace = pace;
        VirtualWaveOutConfig(0).capture = capture;
        WAVEFORMATEX format = MakePcmFormat(2, Rate, bits);
        HWAVEOUT h = nullptr;
        EXPECT_EQ(DLLwaveOutOpen(this, &h, VirtualWaveOutDevice(0), &format, &window, 0, CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
        return h;
    }

    // A failed ASSERT leaves this helper, not the calling test, so the remaining buffers then stay
    // unprepared while the test runs on.
    void PrepareAll(HWAVEOUT h, TestBuffers& b)
    {
        for (int i = 0; i < b.size(); ++i)
            ASSERT_EQ(DLLwaveOutPrepareHeader(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }

    // The buffers must be back from the device first, because unpreparing a queued header gives
    // WAVERR_STILLPLAYING. With EXPECT, one failing header does not keep the others from being
    // unprepared or the handle from being closed.
    void UnprepareAndClose(HWAVEOUT h, TestBuffers& b)
    {
        for (int i = 0; i < b.size(); ++i)
            EXPECT_EQ(DLLwaveOutUnprepareHeader(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(DLLwaveOutClose(this, h), MMSYSERR_NOERROR);
    }

    // TIME_SAMPLES counts frames, not the samples of single channels: a 1764-byte stereo 16-bit
    // buffer adds 441.
    static uint32_t Position(HWAVEOUT h)
    {
        MMTIME t;
        t.wType = TIME_SAMPLES;
        EXPECT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
        return t.value;
    }
};

TEST_F(WaveOutTest, BuffersComeBackOnceInOrderToTheOpeningWindow)
{
    HWAVEOUT h = Open(VirtualPace::Fast, true);
    ASSERT_NE(h, nullptr);
    TestBuffers b(8, 441 * 4);
    PrepareAll(h, b);
    std::vector<uint8_t> expected;
    // Two rounds through the ring: a returned buffer is written again, as the engine does.
    std::vector<WAVEHDR*> written;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < b.size(); ++i) {
            b.Stamp(i);
            // Set after Stamp and before the copy into expected: the first byte is 0 in round one
            // and 1 in round two, so the capture cannot match if one round's data is played twice.
            b.data[i][0] = static_cast<uint8_t>(round);
            expected.insert(expected.end(), b.data[i].begin(), b.data[i].end());
            ASSERT_EQ(DLLwaveOutWrite(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            written.push_back(b[i]);
        }
        // Waits for 8 messages in round one and 16 in round two. The second round must not start
        // earlier, because writing a header that is still queued is refused.
        ASSERT_TRUE(PumpUntil([&] { return Count(MM_WOM_DONE) == written.size(); }));
    }
    // Pumps on after the count is reached, so that a late duplicate would still show up in the
    // list.
    PumpFor(50);
    EXPECT_EQ(Headers(MM_WOM_DONE), written); // once each, in order, nothing extra
    for (const DriverMessage& m : received) {
        EXPECT_EQ(m.dm_Window, &window);
        EXPECT_EQ(m.dm_WParam, reinterpret_cast<uintptr_t>(h));
    }
    for (int i = 0; i < b.size(); ++i)
        EXPECT_EQ(WaveHeaderFlags(b[i]), WHDR_DONE | WHDR_PREPARED);
    EXPECT_EQ(VirtualWaveOutCapture(0), expected);
    // 2 rounds of 8 buffers with 441 frames give 7056 frames; asked for in bytes, the same
    // position is 28224.
    EXPECT_EQ(Position(h), 2u * 8 * 441);
    MMTIME bytes;
    bytes.wType = TIME_BYTES;
    ASSERT_EQ(waveOutGetPosition(h, &bytes, sizeof bytes), MMSYSERR_NOERROR);
    EXPECT_EQ(bytes.value, 2u * 8 * 441 * 4);
    UnprepareAndClose(h, b);
}

// The pause comes before the first write. At the fast pace a buffer could otherwise be back before
// the checks see it queued.
TEST_F(WaveOutTest, PauseHoldsBuffersAndRestartPlaysOn)
{
    HWAVEOUT h = Open(VirtualPace::Fast);
    TestBuffers b(4, 1000);
    PrepareAll(h, b);
    ASSERT_EQ(DLLwaveOutPause(this, h), MMSYSERR_NOERROR);
    for (int i = 0; i < b.size(); ++i)
        ASSERT_EQ(DLLwaveOutWrite(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    PumpFor(100);
    EXPECT_EQ(Count(MM_WOM_DONE), 0u);
    EXPECT_EQ(Position(h), 0u);
    // Exact flags: queued and prepared, with WHDR_DONE not set yet.
    for (int i = 0; i < b.size(); ++i)
        EXPECT_EQ(WaveHeaderFlags(b[i]), WHDR_PREPARED | WHDR_INQUEUE);
    ASSERT_EQ(DLLwaveOutRestart(this, h), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WOM_DONE) == 4; }));
    EXPECT_EQ(Headers(MM_WOM_DONE), (std::vector<WAVEHDR*>{b[0], b[1], b[2], b[3]}));
    UnprepareAndClose(h, b);
}

TEST_F(WaveOutTest, ResetReturnsEveryQueuedBufferAndClosingWaitsForThem)
{
    HWAVEOUT h = Open(VirtualPace::RealTime);
    TestBuffers b(6, Rate / 100 * 4); // 10 ms each
    PrepareAll(h, b);
    for (int i = 0; i < b.size(); ++i)
        ASSERT_EQ(DLLwaveOutWrite(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // Buffers still in the device keep it open.
    EXPECT_EQ(DLLwaveOutClose(this, h), WAVERR_STILLPLAYING);
    // At least one buffer has played by now, so the reset meets a queue that is partly used up.
    // The test is >= because several messages may arrive in one pump.
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WOM_DONE) >= 1; }));
    ASSERT_EQ(DLLwaveOutReset(this, h), MMSYSERR_NOERROR);
    // The reset sets the position back to 0 at once, before the returned buffers' messages are
    // pumped.
    EXPECT_EQ(Position(h), 0u);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WOM_DONE) == 6; }));
    PumpFor(50);
    // Buffers that played and buffers the reset handed back form one list in the order of writing.
    EXPECT_EQ(Headers(MM_WOM_DONE), (std::vector<WAVEHDR*>{b[0], b[1], b[2], b[3], b[4], b[5]}));
    for (int i = 0; i < b.size(); ++i)
        EXPECT_TRUE(WaveHeaderFlags(b[i]) & WHDR_DONE);
    UnprepareAndClose(h, b);
}

TEST_F(WaveOutTest, PositionMovesForwardOnlyAndMatchesWhatWasConsumed)
{
    HWAVEOUT h = Open(VirtualPace::RealTime);
    // 44100 / 200 is cut to 220 frames, so a buffer has 880 bytes and all 12 together have 2640
    // frames.
    TestBuffers b(12, Rate / 200 * 4); // 5 ms each
    PrepareAll(h, b);
    for (int i = 0; i < b.size(); ++i)
        ASSERT_EQ(DLLwaveOutWrite(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    uint32_t last = 0;
    int polls = 0;
    bool pausedOnce = false;
    // The lambda runs as the wait's condition and checks the position on each poll. It uses EXPECT
    // because ASSERT cannot stand in a function that returns a value.
    ASSERT_TRUE(PumpUntil([&] {
        uint32_t now = Position(h);
        EXPECT_GE(now, last);
        // Never ahead of what came back plus the buffers being played meanwhile.
        EXPECT_LE(now, (Count(MM_WOM_DONE) + 2) * (Rate / 200));
        last = now;
        if (++polls == 5 && !pausedOnce) {
            pausedOnce = true;
            DLLwaveOutPause(this, h);
            uint32_t held = Position(h);
            // 30 ms is the length of about six buffers, so a device that went on playing would
            // show a changed position.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(Position(h), held);
            DLLwaveOutRestart(this, h);
        }
        return Count(MM_WOM_DONE) == 12;
    }));
    EXPECT_EQ(Position(h), 12u * (Rate / 200));
    UnprepareAndClose(h, b);
}

// One row of the failure table: configure changes device 0 after a reset, bits and blockAlign
// shape the requested format, and expected gives both the result of the open and the text to
// compare.
struct OpenFailure {
    const char* what;
    std::function<void(VirtualWaveConfig&)> configure;
    uint16_t bits;
    uint16_t blockAlign; // 0: the right one
    MMRESULT expected;
};

TEST_F(WaveOutTest, FailedOpenReportsTheDriverTextAndLeavesNothingOpen)
{
    const std::vector<OpenFailure> cases = {
        {"format refused", [](VirtualWaveConfig& c) { c.refuseAllFormats = true; }, 16, 0, WAVERR_BADFORMAT},
        {"32 bits refused", [](VirtualWaveConfig& c) { c.refusedBits = {32, 24}; }, 32, 0, WAVERR_BADFORMAT},
        {"24 bits refused", [](VirtualWaveConfig& c) { c.refusedBits = {32, 24}; }, 24, 0, WAVERR_BADFORMAT},
        {"bad block align", [](VirtualWaveConfig&) {}, 16, 3, WAVERR_BADFORMAT},
        {"device busy", [](VirtualWaveConfig& c) { c.open.result = MMSYSERR_ALLOCATED; }, 16, 0, MMSYSERR_ALLOCATED},
        {"no memory", [](VirtualWaveConfig& c) { c.open.result = MMSYSERR_NOMEM; }, 16, 0, MMSYSERR_NOMEM},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the settings of the row before; its refusals would otherwise carry over into this
        // one.
        ResetVirtualDevices();
        c.configure(VirtualWaveOutConfig(0));
        WAVEFORMATEX format = MakePcmFormat(2, Rate, c.bits);
        // The row with 3 contradicts its own format, since two channels of 16 bits make 4 bytes a
        // frame.
        if (c.blockAlign)
            format.nBlockAlign = c.blockAlign;
        // Format refusals must already show in the query. The busy and out-of-memory rows set the
        // result of the open call instead, so the query is not asked there.
        if (c.expected == WAVERR_BADFORMAT) {
            EXPECT_EQ(waveOutQueryFormat(VirtualWaveOutDevice(0), &format), WAVERR_BADFORMAT);
        }
        HWAVEOUT h = reinterpret_cast<HWAVEOUT>(&window); // must be cleared
        MMRESULT r = DLLwaveOutOpen(this, &h, VirtualWaveOutDevice(0), &format, &window, 0, CALLBACK_WINDOW);
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(h, nullptr);
        char text[256];
        // Looks up the text by the code the open really returned and compares it with the text of
        // the expected code.
        EXPECT_EQ(waveOutGetErrorText(r, text, sizeof text), MMSYSERR_NOERROR);
        EXPECT_STREQ(text, DriverErrorText(c.expected));
    }
    // The reasons stand in the program's German boxes.
    EXPECT_STREQ(DriverErrorText(WAVERR_BADFORMAT),
                 "Dieses Format wird nicht unterstützt und kann nicht umgewandelt werden. Welche "
                 "Formate das Gerät kann, zeigen seine Fähigkeiten.");
    EXPECT_STREQ(DriverErrorText(MMSYSERR_ALLOCATED),
                 "Das Gerät wird schon benutzt. Warten Sie, bis es frei ist, und versuchen Sie es dann noch einmal.");
    // 16 bits still open with 32 and 24 refused, so the engine's fallback lands there.
    ResetVirtualDevices();
    VirtualWaveOutConfig(0).refusedBits = {32, 24};
    WAVEFORMATEX format = MakePcmFormat(2, Rate, 16);
    EXPECT_EQ(waveOutQueryFormat(VirtualWaveOutDevice(0), &format), MMSYSERR_NOERROR);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(DLLwaveOutOpen(this, &h, VirtualWaveOutDevice(0), &format, &window, 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveOutClose(this, h), MMSYSERR_NOERROR);
    PumpFor(20);
    // Neither the refused opens nor the good open and close may leave a message for the window.
    EXPECT_TRUE(received.empty());
}

TEST_F(WaveOutTest, DeviceThatDoesNotExistFailsCleanly)
{
    EXPECT_EQ(FindWaveOutDevice("Sound Blaster 16"), -1);
    EXPECT_EQ(FindWaveOutDevice(nullptr), -1);
    // Names count from 1 and device indexes from 0, so "Virtual Output 2" is index 1.
    EXPECT_EQ(FindWaveOutDevice("Virtual Output 2"), VirtualWaveOutDevice(1));
    uint32_t count = waveOutGetNumDevs();
    ASSERT_EQ(count, static_cast<uint32_t>(VirtualWaveOutCount));
    WAVEOUTCAPS caps;
    // Valid indexes end at count - 1, so count itself is the first bad one.
    EXPECT_EQ(waveOutGetDevCaps(count, &caps), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(waveOutGetDevCaps(0, &caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Virtual Output 1");
    WAVEFORMATEX format = MakePcmFormat(2, Rate, 16);
    EXPECT_EQ(waveOutQueryFormat(count, &format), MMSYSERR_BADDEVICEID);
    HWAVEOUT h = nullptr;
    EXPECT_EQ(DLLwaveOutOpen(this, &h, count, &format, &window, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
    // -1 is what a failed FindWaveOutDevice returns. As an unsigned index it equals WAVE_MAPPER on
    // Windows, but here it selects no default device and is refused.
    EXPECT_EQ(DLLwaveOutOpen(this, &h, static_cast<uint32_t>(-1), &format, &window, 0, CALLBACK_WINDOW),
              MMSYSERR_BADDEVICEID);
    EXPECT_EQ(h, nullptr);
    // A handle that is not (or no longer) open is refused, not followed.
    WAVEHDR header;
    EXPECT_EQ(DLLwaveOutWrite(this, h, &header, sizeof header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(DLLwaveOutReset(this, reinterpret_cast<HWAVEOUT>(&header)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(DLLwaveOutClose(this, h), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, HeaderRulesAndInjectedCallFailures)
{
    // Each triple holds the result to return, the number of calls let through first and the number
    // of calls that then fail.
    VirtualWaveOutConfig(0).prepare = {MMSYSERR_NOMEM, 1, 1}; // the second prepare fails once
    VirtualWaveOutConfig(0).write = {MMSYSERR_ERROR, 2, 1};   // the third write fails once
    VirtualWaveOutConfig(0).close = {MMSYSERR_HANDLEBUSY, 0, 1};
    HWAVEOUT h = Open(VirtualPace::Fast);
    ASSERT_NE(h, nullptr);
    // Held in pause, b[0] is sure to be still queued when it is written again and unprepared
    // below.
    ASSERT_EQ(DLLwaveOutPause(this, h), MMSYSERR_NOERROR);
    TestBuffers b(3, 400);
    EXPECT_EQ(DLLwaveOutWrite(this, h, b[0], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    EXPECT_EQ(DLLwaveOutPrepareHeader(this, h, b[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveOutPrepareHeader(this, h, b[1], sizeof(WAVEHDR)), MMSYSERR_NOMEM);
    // A failed prepare leaves the header unprepared, so the same call can simply be repeated.
    EXPECT_FALSE(WaveHeaderFlags(b[1]) & WHDR_PREPARED);
    EXPECT_EQ(DLLwaveOutPrepareHeader(this, h, b[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveOutPrepareHeader(this, h, b[2], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveOutWrite(this, h, b[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveOutWrite(this, h, b[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(DLLwaveOutUnprepareHeader(this, h, b[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(DLLwaveOutWrite(this, h, b[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // Third write by the injection's count: the accepted writes of b[0] and b[1] are the first
    // two, while the unprepared write and the repeated one were refused and do not count.
    EXPECT_EQ(DLLwaveOutWrite(this, h, b[2], sizeof(WAVEHDR)), MMSYSERR_ERROR); // injected
    EXPECT_FALSE(WaveHeaderFlags(b[2]) & WHDR_INQUEUE);
    EXPECT_EQ(DLLwaveOutWrite(this, h, b[2], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveOutRestart(this, h), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return Count(MM_WOM_DONE) == 3; }));
    for (int i = 0; i < b.size(); ++i)
        EXPECT_EQ(DLLwaveOutUnprepareHeader(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // A close that fails leaves the device open and usable; the next close works.
    EXPECT_EQ(DLLwaveOutClose(this, h), MMSYSERR_HANDLEBUSY);
    // Pause serves as a probe: it works after the failed close and gives MMSYSERR_INVALHANDLE
    // after the good one.
    EXPECT_EQ(DLLwaveOutPause(this, h), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveOutClose(this, h), MMSYSERR_NOERROR);
    EXPECT_EQ(DLLwaveOutPause(this, h), MMSYSERR_INVALHANDLE);
}

// With neverReturn set, even a reset reports success without a single done message. The close
// still succeeds, unlike the close in the reset test, which is refused while buffers are queued.
TEST_F(WaveOutTest, SwallowedBuffersNeverComeBack)
{
    VirtualWaveOutConfig(0).neverReturn = true;
    HWAVEOUT h = Open(VirtualPace::Fast);
    TestBuffers b(3, 400);
    PrepareAll(h, b);
    for (int i = 0; i < b.size(); ++i)
        ASSERT_EQ(DLLwaveOutWrite(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    PumpFor(100);
    EXPECT_EQ(DLLwaveOutReset(this, h), MMSYSERR_NOERROR);
    PumpFor(50);
    EXPECT_EQ(Count(MM_WOM_DONE), 0u);
    EXPECT_EQ(DLLwaveOutClose(this, h), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, OtherFormatsPlayWholeFramesAndSilenceIsNotCaptured)
{
    // 24-bit mono, 8-bit stereo: a buffer whose length is not whole frames drops the rest.
    struct Case {
        uint16_t channels, bits;
        uint32_t bytes;
    };
    for (Case c : {Case{1, 24, 300}, Case{2, 8, 201}, Case{2, 32, 80}}) {
        SCOPED_TRACE(c.bits);
        ResetVirtualDevices();
        // Count covers whatever is in received, so the two messages of the case before would end
        // this case's wait at once.
        received.clear();
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        VirtualWaveOutConfig(0).capture = true;
        WAVEFORMATEX format = MakePcmFormat(c.channels, 8000, c.bits);
        HWAVEOUT h = nullptr;
        ASSERT_EQ(DLLwaveOutOpen(this, &h, VirtualWaveOutDevice(0), &format, &window, 0, CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
        TestBuffers b(2, c.bytes);
        PrepareAll(h, b);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(DLLwaveOutWrite(this, h, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_TRUE(PumpUntil([&] { return Count(MM_WOM_DONE) == 2; }));
        // The division drops an incomplete frame: 300 / 3 and 201 / 2 both give 100, and 80 / 8
        // gives 10. The captures are therefore 600, 400 and 160 bytes, with no silence added.
        uint32_t frames = c.bytes / format.nBlockAlign;
        EXPECT_EQ(Position(h), 2 * frames);
        EXPECT_EQ(VirtualWaveOutCapture(0).size(), 2u * frames * format.nBlockAlign);
        UnprepareAndClose(h, b);
    }
}

// Shuts down with 300 ms of output queued and an input recording.
TEST_F(WaveOutTest, ShutdownWithDevicesStillOpenGivesEveryBufferBack)
{
    HWAVEOUT out = Open(VirtualPace::RealTime);
    TestBuffers b(3, Rate / 10 * 4); // 100 ms each
    PrepareAll(out, b);
    for (int i = 0; i < b.size(); ++i)
        ASSERT_EQ(DLLwaveOutWrite(this, out, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    WAVEFORMATEX format = MakePcmFormat(1, 8000, 16);
    HWAVEIN in = nullptr;
    ASSERT_EQ(DLLwaveInOpen(this, &in, VirtualWaveInDevice(1), &format, &window, 0, 0), MMSYSERR_NOERROR);
    // 16000 bytes are one second of mono 16-bit sound at 8000 Hz, so the input buffers are not
    // full when the shutdown comes.
    TestBuffers r(2, 16000);
    for (int i = 0; i < r.size(); ++i) {
        ASSERT_EQ(DLLwaveInPrepareHeader(nullptr, in, r[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(DLLwaveInAddBuffer(nullptr, in, r[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(DLLwaveInStart(this, in, 1, 0), MMSYSERR_NOERROR);
    DriverShutdown();
    // One pump without a wait must deliver the 3 output and 2 input buffers, so their messages
    // have to be posted by the time DriverShutdown returns.
    PumpDriverMessages();
    EXPECT_EQ(Count(MM_WOM_DONE), 3u);
    EXPECT_EQ(Count(MM_WIM_DATA), 2u);
    EXPECT_EQ(DLLwaveOutClose(this, out), MMSYSERR_INVALHANDLE);
}

} // namespace
