// Playing wave projects into the capturing virtual output (fast mode): what the device consumed is
// compared with the project's samples, converted as the output format says, for RAM and
// file-backed projects of every width, forward, backward, looped and at half speed; the play range
// table; the play/stop toggle and the space key; direct playback of wave files; the cursor queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "store/Dither.h"
#include "engine/play/FillBuffers.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/EngineWindows.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/PlayParticipants.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "store/FilePrim.h"
#include "store/PlayList.h"
#include "store/SampleFile.h"
#include "store/testing/WavTestFiles.h"
#include "engine/testing/PlaybackTesting.h"

namespace {

using namespace wavtest;

// 10 ms at 44100 Hz. The buffer settings below take this length, so with four buffers a ring holds
// 1764 frames, and the tests can choose lengths that end inside a buffer or exactly at its end.
constexpr int32_t kPlayFrames = 441;

Bytes WavBytes(const Bytes& fmt, const Bytes& data)
{
    return Riff("WAVE", Bytes().Raw(Chunk("fmt ", fmt).b).Raw(Chunk("data", data).b));
}


// Fixture for plays into the capturing virtual output. A test toggles a play on and pumps driver
// messages; Handle passes them to the engine, which refills the buffers, while the device keeps
// the bytes it took. The captured bytes are then compared word by word with values computed from
// the source. Work and audio buffer memory is measured before and after each test, so units that
// leave buffers behind fail it.
class PlaybackTest : public StoreFixture {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        StoreFixture::SetUp();
        SetDriverMessageHandler(&Handle, nullptr);
        enginetest::ResetPlaybackState();
        Settings.BufferNumber = 4;
        Settings.RamBuffer = kPlayFrames;
        Settings.TestBuffer = kPlayFrames;
        Settings.RealTimeBufferSize = kPlayFrames;
        Settings.PlayDevice = 0;
        // Dither adds noise to the low bits, so it is off wherever words are compared exactly.
        Settings.DitherFlags = DITHER_NONE;
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | 0x3u);
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        VirtualWaveOutConfig(0).capture = true;
        workBefore = GetMemTypeBytes(MT_WorkBuffer);
        audioBefore = GetMemTypeBytes(MT_AudioBuffer);
    }

    void TearDown() override
    {
        SetPlayActive(0);
        CloseAllAOU();
        // Checked only once the units are closed, because an open unit still owns its buffers.
        EXPECT_EQ(GetMemTypeBytes(MT_WorkBuffer), workBefore);
        EXPECT_EQ(GetMemTypeBytes(MT_AudioBuffer), audioBefore);
        ClearPlayEvents();
        CurrentProjekt = nullptr;
        PlaySpeed = 1.0;
        StoreFixture::TearDown();
        DriverShutdown();
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
    }

    static void Handle(const DriverMessage& m, void*) { DispatchOutputMessage(m); }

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

    // Plays the project once through and returns what the device consumed.
    std::vector<uint8_t> PlayThrough(ProjektInfo* p)
    {
        // Bytes from an earlier play on this device would otherwise stand in front of this one's.
        ClearVirtualWaveOutCapture(0);
        // TogglePlay would stop a running play and return 1 just the same, so this is called only
        // when idle. The checks are EXPECTs because a function that returns a value cannot use
        // ASSERT.
        EXPECT_EQ(TogglePlay(p, 0), 1);
        // Both conditions are needed: the play can have ended while its last buffers are still
        // with the device.
        EXPECT_TRUE(PumpUntil([] { return !PlayActive && AllAOUBuffersBack(); }));
        return VirtualWaveOutCapture(0);
    }

    // A RAM project of two mono 16-bit records holding the given left and right values.
    ProjektInfo* MakeRam16(const std::vector<int16_t>& left, const std::vector<int16_t>& right)
    {
        NewProjektInfo r{};
        r.np_Length = static_cast<int32_t>(left.size());
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = "Play.RAP";
        const std::string folder = dir.string() + "/";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        ProjektInfo* p = CreateProjekt(&r);
        if (!p)
            return nullptr;
        // The first record gets the left values, the second the right. Each block is filled with
        // its own stretch be_Start..be_End, the end excluded, so both vectors must hold np_Length
        // values whatever the block size is.
        int ch = 0;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
            const auto& v = ch++ == 0 ? left : right;
            for (BlockEntry* b : ListItems<BlockEntry>(s->si_BlockList))
                std::memcpy(b->be_Data, v.data() + b->be_Start, static_cast<size_t>(b->be_End - b->be_Start) * 2);
        }
        return p;
    }

    // A WAV file opened in place (a file-backed interleaved record).
    ProjektInfo* OpenWav(Fmt f, int channels, int64_t frames, const std::string& name)
    {
        const int container = ContainerBytes(f);
        // Tag 3 is IEEE float and tag 1 PCM in a WAV format chunk.
        const int tag = f == Fmt::F32 ? 3 : 1;
        const int bits = f == Fmt::F32 ? 32 : container * 8;
        const std::string path = Put(name, WavBytes(FmtBody(tag, channels, 44100, bits, container, false),
                                                    Samples(f, channels, frames)));
        return OpenWaveProjekt(path.c_str(), 0, 32, 1, nullptr);
    }

    static std::vector<int32_t> Words(const std::vector<uint8_t>& bytes, int width)
    {
        std::vector<int32_t> out(bytes.size() / static_cast<size_t>(width));
        for (size_t i = 0; i < out.size(); ++i) {
            uint32_t v = 0;
            // The bytes land in the low end of v, which relies on a little-endian machine.
            std::memcpy(&v, &bytes[i * static_cast<size_t>(width)], static_cast<size_t>(width));
            if (width == 2)
                out[i] = static_cast<int16_t>(v);
            else if (width == 3)
                out[i] = static_cast<int32_t>(v << 8) >> 8;
            else
                out[i] = static_cast<int32_t>(v);
        }
        return out;
    }

    int64_t workBefore = 0, audioBefore = 0;
};

// Pseudo-random words that can be computed again. 7919 is odd, so no value repeats within 65536
// frames and a play that is off by one frame shows at once; another seed gives the other channel
// other values. With seed 1, frame 0 is 104729 % 65536 - 32768 = 6425. The int product holds up to
// about 271000 frames; the longest signal here has 200000.
std::vector<int16_t> Signal(int32_t n, int seed)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>((i * 7919 + seed * 104729) % 65536 - 32768);
    return v;
}

TEST_F(PlaybackTest, PlayRangeTable)
{
    ProjektInfo* p = MakeRam16(Signal(1000, 1), Signal(1000, 2));
    ASSERT_NE(p, nullptr);
    // The pre-roll is 100 frames, and that is the length the table expects for pre-listen,
    // post-listen and pre-roll.
    Settings.PreRollSamples = 100;
    PU unit{};
    unit.pu_Projekt = p;
    struct Case {
        int32_t left, right, mode;
        double speed;
        int32_t start, end;
    };
    // With a range, PM_OUTSIDE plays what lies before it when going forward and after it when
    // going backward. An empty range is a cursor: 500 plays to the end, or back to 0 in reverse. A
    // cursor with nothing left in its direction, 1000 forward or 0 backward, plays the whole
    // project. Post-listen from 950 stops at the end, 1000, instead of 1050.
    const Case cases[] = {
        {200, 600, 0, 1.0, 200, 600},          {200, 600, PM_ONCE, 1.0, 200, 600},
        {200, 600, PM_WHOLE, 1.0, 0, 1000},    {200, 600, PM_OUTSIDE, 1.0, 0, 200},
        {200, 600, PM_OUTSIDE, -1.0, 600, 1000}, {200, 600, PM_PRELISTEN, 1.0, 200, 300},
        {200, 600, PM_POSTLISTEN, 1.0, 600, 700}, {200, 600, PM_PREROLL, 1.0, 100, 200},
        {200, 600, PM_SKIP_RANGE, 1.0, 100, 200}, {200, 600, PM_PREROLL_END, 1.0, 500, 600},
        {500, 500, 0, 1.0, 500, 1000},         {1000, 1000, 0, 1.0, 0, 1000},
        {0, 0, 0, -1.0, 0, 1000},              {500, 500, 0, -1.0, 0, 500},
        {950, 950, PM_POSTLISTEN, 1.0, 950, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ".." << c.right << " mode " << c.mode << " speed " << c.speed);
        p->pi_RangeInfo.ri_Left = c.left;
        p->pi_RangeInfo.ri_Right = c.right;
        // ComputePlayRange marks a backward play with PM_REVERSE in the project's mode, by the
        // sign of PlaySpeed, so the mode is written anew for each row.
        p->pi_PlayMode = c.mode;
        unit.pu_PlayMode = c.mode;
        unit.pu_Position = c.left; // where the cursor stands
        PlaySpeed = c.speed;
        EXPECT_EQ(ComputePlayRange(&unit), 1);
        EXPECT_EQ(unit.pu_RangeStart, c.start);
        EXPECT_EQ(unit.pu_RangeEnd, c.end);
        EXPECT_EQ((p->pi_PlayMode & PM_REVERSE) != 0, c.speed < 0);
    }
}

TEST_F(PlaybackTest, StereoRamProjectPlaysExactlyItsSamples)
{
    const int32_t n = 5000;
    const auto l = Signal(n, 1), r = Signal(n, 2);
    ProjektInfo* p = MakeRam16(l, r);
    ASSERT_NE(p, nullptr);
    // 3621 frames are eight buffers and 93 frames, so the play ends inside a buffer, whose rest
    // has to be silence.
    p->pi_RangeInfo.ri_Left = 700;
    p->pi_RangeInfo.ri_Right = 4321;
    p->pi_PlayMode = PM_ONCE;
    const auto words = Words(PlayThrough(p), 2);
    ASSERT_GE(words.size(), size_t{2 * (4321 - 700)});
    for (int32_t i = 0; i < 4321 - 700; ++i) {
        ASSERT_EQ(words[2 * i], l[static_cast<size_t>(700 + i)]) << i;
        ASSERT_EQ(words[2 * i + 1], r[static_cast<size_t>(700 + i)]) << i;
    }
    for (size_t i = 2 * (4321 - 700); i < words.size(); ++i)
        ASSERT_EQ(words[i], 0) << "after the range " << i;
    EXPECT_EQ(PlayToggleState, 0);
}

// Counts what playback tells about the end of an object's play.
struct StepRecorder final : PlayParticipant {
    const char* ParticipantName() const override { return "test"; }
    void ObjectPlayEnded(ProjektInfo*) override { ++ended; }
    void MasterObjectPlayEnded(ProjektInfo*, int32_t) override { ++masterEnded; }
    int ended = 0, masterEnded = 0;
};

struct ObjectStepCase {
    const char* name;
    int32_t rangeFrames;  // a range shorter than one buffer ends while the buffers are preloaded
    bool stepFlag;
    int32_t playMode;
    int told;             // per play, each of the two notices
};

class ObjectStepPlayTest : public PlaybackTest, public ::testing::WithParamInterface<ObjectStepCase> {};

TEST_P(ObjectStepPlayTest, TheEndOfAPlayOnceStepsTheObjectsOncePerPlay)
{
    const ObjectStepCase c = GetParam();
    const int32_t n = 5000;
    ProjektInfo* p = MakeRam16(Signal(n, 1), Signal(n, 2));
    ASSERT_NE(p, nullptr);
    StepRecorder recorder;
    ScopedPlayParticipant scoped(&recorder);
    const uint32_t flagsBefore = uint32_t(Settings.Flags);
    if (c.stepFlag)
        Settings.Flags = int32_t(flagsBefore | FLAG_OBJECT_STEP_PLAY);
    else
        Settings.Flags = int32_t(flagsBefore & ~FLAG_OBJECT_STEP_PLAY);
    // Two plays: the second one is told again (nothing of the first stop lingers).
    for (int play = 1; play <= 2; ++play) {
        // The range and mode are set again, because a play may change both.
        p->pi_RangeInfo.ri_Left = 1000;
        p->pi_RangeInfo.ri_Right = 1000 + c.rangeFrames;
        p->pi_PlayMode = c.playMode;
        CurrentProjekt = p;
        PlayThrough(p);
        // The counts run on over both plays, so a notice repeated from the first would give 3 here
        // rather than 2.
        EXPECT_EQ(recorder.ended, c.told * play) << "play " << play;
        EXPECT_EQ(recorder.masterEnded, c.told * play) << "play " << play;
    }
    Settings.Flags = int32_t(flagsBefore);
}

// 100 frames fit into the first buffer of 441, so that play reaches its end during preloading;
// 3000 frames need seven buffers, more than the ring of four.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectStepPlayTest,
    ::testing::Values(ObjectStepCase{"LongRange", 3000, true, PM_ONCE, 1},
                      ObjectStepCase{"RangeEndsInThePreload", 100, true, PM_ONCE, 1},
                      ObjectStepCase{"FlagOff", 3000, false, PM_ONCE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Stands in for the object list of a VIP: its "next object" is the stretch 2000..2600.
struct NextObjectAsRange final : PlayParticipant {
    const char* ParticipantName() const override { return "test"; }
    void SelectNextObject(ProjektInfo* p, int32_t position) override
    {
        // The position is kept for the test; changing the range here is the whole answer, as the
        // play reads the range afterwards.
        asked.push_back(position);
        p->pi_RangeInfo.ri_Left = 2000;
        p->pi_RangeInfo.ri_Right = 2600;
    }
    std::vector<int32_t> asked;
};

// Stepping through the objects, a play from a cursor plays the next object: it becomes the range
// before the units preload, so what is heard is that object and nothing else.
TEST_F(PlaybackTest, ObjectStepPlayFromACursorPlaysTheNextObject)
{
    const int32_t n = 5000;
    const auto l = Signal(n, 1), r = Signal(n, 2);
    ProjektInfo* p = MakeRam16(l, r);
    ASSERT_NE(p, nullptr);
    NextObjectAsRange next;
    ScopedPlayParticipant scoped(&next);
    const uint32_t flagsBefore = uint32_t(Settings.Flags);
    Settings.Flags = int32_t(flagsBefore | FLAG_OBJECT_STEP_PLAY);
    // Equal ends make this a cursor, not a range. The sound has to come from 2000..2600, so frame
    // 0 of the capture is source frame 2000.
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 1000;
    p->pi_PlayMode = PM_ONCE;
    CurrentProjekt = p;
    const auto words = Words(PlayThrough(p), 2);
    ASSERT_GE(words.size(), size_t{2 * 600});
    for (size_t i = 0; i < 600; ++i) {
        ASSERT_EQ(words[2 * i], l[2000 + i]) << i;
        ASSERT_EQ(words[2 * i + 1], r[2000 + i]) << i;
    }
    for (size_t i = 2 * 600; i < words.size(); ++i)
        ASSERT_EQ(words[i], 0) << "after the object " << i;

    struct Case { const char* name; bool flag; int32_t mode; int32_t left, right; bool asked; };
    const Case cases[] = {
        {"cursor", true, PM_ONCE, 1000, 1000, true},
        {"cursor at 0", true, PM_ONCE, 0, 0, true},
        {"range", true, PM_ONCE, 1000, 1500, false},
        {"flag off", false, PM_ONCE, 1000, 1000, false},
        {"looped play", true, 0, 1000, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.Flags = int32_t(c.flag ? flagsBefore | FLAG_OBJECT_STEP_PLAY : flagsBefore & ~FLAG_OBJECT_STEP_PLAY);
        next.asked.clear();
        p->pi_RangeInfo.ri_Left = c.left;
        p->pi_RangeInfo.ri_Right = c.right;
        p->pi_PlayMode = c.mode;
        // Preparing alone is enough, because the next object is chosen before a unit starts.
        ASSERT_EQ(PreparePlay(p), 1);
        CloseAllAOU();
        // The position asked about lies one frame before the cursor: 999 for 1000, and -1 for a
        // cursor at 0, so a SelectNextObject must accept -1.
        if (c.asked)
            EXPECT_EQ(next.asked, std::vector<int32_t>{c.left - 1});
        else
            EXPECT_TRUE(next.asked.empty());
    }

    Settings.Flags = int32_t(flagsBefore);
}

// A play the user stops while stepping through the objects leaves the object after the position
// reached as the range.
TEST_F(PlaybackTest, ObjectStepPlayStoppedByTheUserSelectsTheNextObject)
{
    // At real-time pace 100000 frames last more than two seconds, so the play is still running
    // when it is stopped.
    VirtualWaveOutConfig(0).pace = VirtualPace::RealTime;
    ProjektInfo* p = MakeRam16(Signal(100000, 1), Signal(100000, 2));
    ASSERT_NE(p, nullptr);
    NextObjectAsRange next;
    ScopedPlayParticipant scoped(&next);
    const uint32_t flagsBefore = uint32_t(Settings.Flags);
    Settings.Flags = int32_t(flagsBefore | FLAG_OBJECT_STEP_PLAY);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = 100000;
    p->pi_PlayMode = PM_ONCE;
    CurrentProjekt = p;
    ASSERT_EQ(TogglePlay(p, 0), 1);
    ASSERT_TRUE(PumpUntil([p] { return GetActiveAOU(p) && GetActiveAOU(p)->pu_Cursor > 0; }));
    // Nothing is pumped between this reading and StopPlay, so this is the cursor that StopPlay
    // passes on. Here it is the position itself, not one frame before it.
    const int32_t reached = GetActiveAOU(p)->pu_Cursor;
    ASSERT_TRUE(PlayActive);
    StopPlay();
    ASSERT_TRUE(PumpUntil([] { return AllAOUBuffersBack(); }));
    EXPECT_EQ(next.asked, std::vector<int32_t>{reached});
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 2000);
    Settings.Flags = int32_t(flagsBefore);
}

TEST_F(PlaybackTest, ReversePlaysTheSamplesBackwardsAndStops)
{
    // A range of whole buffers reaches its start exactly at a buffer's end.
    for (int32_t n : {3000, 3 * kPlayFrames}) {
        SCOPED_TRACE(n);
        const auto l = Signal(n, 3), r = Signal(n, 4);
        ProjektInfo* p = MakeRam16(l, r);
        ASSERT_NE(p, nullptr);
        p->pi_RangeInfo.ri_Left = 0;
        p->pi_RangeInfo.ri_Right = n;
        p->pi_PlayMode = PM_ONCE;
        PlaySpeed = -1.0;
        const auto words = Words(PlayThrough(p), 2);
        EXPECT_FALSE(PlayActive);
        ASSERT_GE(words.size(), size_t(2 * n));
        // Played backward, output frame i is source frame n - 1 - i: the last frame sounds first
        // and frame 0 last.
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(words[2 * i], l[static_cast<size_t>(n - 1 - i)]) << i;
            ASSERT_EQ(words[2 * i + 1], r[static_cast<size_t>(n - 1 - i)]) << i;
        }
        for (size_t i = size_t(2 * n); i < words.size(); ++i)
            ASSERT_EQ(words[i], 0) << "after the range " << i;
        PlaySpeed = 1.0;
    }
}

TEST_F(PlaybackTest, LoopShorterThanABufferRepeatsExactly)
{
    for (double speed : {1.0, -1.0}) {
        SCOPED_TRACE(speed);
        const auto l = Signal(2000, 5), r = Signal(2000, 6);
        ProjektInfo* p = MakeRam16(l, r);
        ASSERT_NE(p, nullptr);
        // A buffer of 441 frames holds four passes of 97 and 53 frames more, so each buffer starts
        // at another point of the loop than the one before.
        const int32_t a = 300, len = 97;
        p->pi_RangeInfo.ri_Left = a;
        p->pi_RangeInfo.ri_Right = a + len;
        p->pi_PlayMode = 0;
        PlaySpeed = speed;
        ClearVirtualWaveOutCapture(0);
        ASSERT_EQ(TogglePlay(p, 0), 1);
        // Four bytes make a stereo frame, so this waits for more than 20 buffers, or over 90
        // passes of the loop.
        ASSERT_TRUE(PumpUntil([] { return VirtualWaveOutCapture(0).size() > 20 * kPlayFrames * 4; }));
        StopPlay();
        ASSERT_TRUE(PumpUntil([] { return AllAOUBuffersBack(); }));
        const auto words = Words(VirtualWaveOutCapture(0), 2);
        ASSERT_GE(words.size(), size_t{20 * kPlayFrames * 2});
        // Checked up to the last word captured: buffers that come out after the stop hold the loop
        // too, not silence.
        for (size_t i = 0; i < words.size() / 2; ++i) {
            const size_t k = speed > 0 ? a + i % len : a + len - 1 - i % len;
            ASSERT_EQ(words[2 * i], l[k]) << i;
            ASSERT_EQ(words[2 * i + 1], r[k]) << i;
        }
        // The units go first, because they refer to the project that is deleted next.
        CloseAllAOU();
        DeleteProjekt(p);
    }
}

TEST_F(PlaybackTest, HalfSpeedGivesTheLinearInterpolation)
{
    const int32_t n = 4000;
    const auto l = Signal(n, 7), r = Signal(n, 8);
    ProjektInfo* p = MakeRam16(l, r);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = n;
    p->pi_PlayMode = PM_ONCE;
    PlaySpeed = 0.5;
    const auto words = Words(PlayThrough(p), 2);
    // Output frame k lies (k + 1) / 2 frames into the source; frame -1 is silence.
    auto expect = [](const std::vector<int16_t>& x, int64_t k) {
        // The position in 16.16 fixed point, half a frame per step. k = 0 gives index 0 and
        // fraction 0.5, halfway from silence to x[0]; k = 1 gives index 1 and fraction 0, which is
        // x[0]; k = 2 is halfway between x[0] and x[1].
        const int64_t total = (k + 1) * 32768;
        const int64_t idx = total >> 16, frac = total & 0xFFFF;
        const int64_t prev = idx == 0 ? 0 : x[static_cast<size_t>(idx - 1)];
        const int64_t d = (x[static_cast<size_t>(idx)] - prev) * frac;
        // floor rounds down for falling signals too: a step of -3 at half way is -1.5 and becomes
        // -2, where an integer division would give -1.
        return static_cast<int16_t>(prev + static_cast<int64_t>(std::floor(static_cast<double>(d) / 65536.0)));
    };
    // The last two source buffers are left out of the comparison, so 2 * (4000 - 882) = 6236 of
    // about 8000 output frames are checked.
    const int64_t checked = 2 * (n - 2 * kPlayFrames);
    ASSERT_GE(static_cast<int64_t>(words.size()), 2 * checked);
    for (int64_t k = 0; k < checked; ++k) {
        ASSERT_EQ(words[static_cast<size_t>(2 * k)], expect(l, k)) << k;
        ASSERT_EQ(words[static_cast<size_t>(2 * k + 1)], expect(r, k)) << k;
    }
}

// Wide projects through the 32-, 24- and 16-bit device formats.
struct WideCase {
    Fmt format;
    int deviceBits;
};

class WidePlayback : public PlaybackTest, public ::testing::WithParamInterface<WideCase> {};

TEST_P(WidePlayback, ConvertsAsTheOutputFormatSays)
{
    const WideCase c = GetParam();
    // Resolution 1 asks for 16 bits and 2 for more. The device takes 32 by default; refusing 32
    // makes the engine fall back to 24, which pu_Bits confirms below.
    OutputResolution = c.deviceBits == 16 ? 1 : 2;
    if (c.deviceBits == 24)
        VirtualWaveOutConfig(0).refusedBits = {32};
    const int64_t n = 3000;
    ProjektInfo* p = OpenWav(c.format, 2, n, "wide.wav");
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = static_cast<int32_t>(n);
    p->pi_PlayMode = PM_ONCE;
    const auto words = Words(PlayThrough(p), c.deviceBits / 8);
    EXPECT_EQ(AOUTable[0].pu_Bits, c.deviceBits);
    ASSERT_GE(static_cast<int64_t>(words.size()), 2 * n);
    for (int64_t i = 0; i < n; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            // The store's value: a 24-bit integer v as v / 2^23, a float as it is.
            const double x = c.format == Fmt::F32 ? static_cast<double>(FloatValue(i, ch))
                                                  : static_cast<double>(IntValue(Fmt::S24, i, ch)) / 8388608.0;
            int64_t want;
            if (c.deviceBits == 16) {
                const int64_t v = std::llrint(x * 8388607.0);
                // Rounds half away from zero on both sides: 384 gives 2 and -384 gives -2, while a
                // bare add and shift would give -1 for the negative one. Full scale, 8388607,
                // rounds up to 32768 and needs the clamp.
                want = std::clamp<int64_t>(v >= 0 ? (v + 128) >> 8 : -((-v + 128) >> 8), -32768, 32767);
            } else if (c.deviceBits == 24) {
                // A 24-bit source comes back unchanged, since it was divided by the same 2^23; a
                // float of 1.0 would be 8388608 and is limited to 8388607.
                want = std::clamp<int64_t>(std::llround(x * 8388608.0), -8388608, 8388607);
            } else {
                // The value is made in 31 bits and doubled, so the lowest bit of a word is always
                // 0. The upper limit is lower than the scale: 1.0 ends at 2 * 0x3FFF8000 =
                // 0x7FFF0000.
                want = 2 * std::clamp<int64_t>(std::llrint(x * 1073741696.0), -0x40000000, 0x3FFF8000);
            }
            ASSERT_EQ(words[static_cast<size_t>(2 * i + ch)], want) << "frame " << i << " channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WidePlayback,
                         ::testing::Values(WideCase{Fmt::S24, 32}, WideCase{Fmt::S24, 24}, WideCase{Fmt::S24, 16},
                                           WideCase{Fmt::F32, 32}, WideCase{Fmt::F32, 24}, WideCase{Fmt::F32, 16}));

TEST_F(PlaybackTest, FileBacked16BitPlaysExactlyBufferedAndUnbuffered)
{
    for (bool unbuffered : {false, true}) {
        SCOPED_TRACE(unbuffered);
        if (unbuffered)
            Settings.Flags |= FLAG_UNBUFFERED_PLAYBACK;
        const int64_t n = 2345;
        // The first project stays open during the second pass, so the second gets a file of its
        // own.
        ProjektInfo* p = OpenWav(Fmt::S16, 2, n, unbuffered ? "u.wav" : "b.wav");
        ASSERT_NE(p, nullptr);
        // Frame 17 lies 68 bytes into the samples, so the range does not begin on a sector
        // boundary.
        p->pi_RangeInfo.ri_Left = 17;
        p->pi_RangeInfo.ri_Right = 2001;
        p->pi_PlayMode = PM_ONCE;
        const auto words = Words(PlayThrough(p), 2);
        if (unbuffered) {
            // Without this the pass would succeed on buffered reads as well and prove nothing
            // about the direct file.
            ASSERT_NE(GetProjektSample(p, 0)->si_Extension->sf_DirectFile, nullptr);
        }
        ASSERT_GE(words.size(), size_t{2 * (2001 - 17)});
        for (int32_t i = 0; i < 2001 - 17; ++i)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(words[static_cast<size_t>(2 * i + ch)], IntValue(Fmt::S16, 17 + i, ch)) << i;
    }
}

TEST_F(PlaybackTest, FailedUnbufferedReadPlaysSilenceAndSaysSo)
{
    Settings.Flags |= FLAG_UNBUFFERED_PLAYBACK;
    ProjektInfo* p = OpenWav(Fmt::S16, 2, 2000, "short.wav");
    ASSERT_NE(p, nullptr);
    // No play runs in this test to open the direct files, so they are opened by hand.
    ASSERT_EQ(ReopenChannelFiles(), 1);
    SampleInfo* s = GetProjektSample(p, 0);
    // The filler shows that the zeros below are written by the failed read and were not there
    // before.
    std::vector<uint8_t> buffer(4000, 0xAB);
    // Past the file's end: nothing there to read.
    EXPECT_EQ(ReadUnbuffered(s, buffer.data(), 4000, 100000), 0);
    for (uint8_t b : buffer)
        ASSERT_EQ(b, 0);
    EXPECT_TRUE(ui.ShownContaining("Lese-Fehler beim Abspielen"));
    // An unaligned read in the middle gives exactly the bytes asked for.
    EXPECT_EQ(ReadUnbuffered(s, buffer.data(), 6, 2 * 2 * 333 + 2), 1);
    EXPECT_EQ(static_cast<int16_t>(buffer[0] | buffer[1] << 8), IntValue(Fmt::S16, 333, 1));
}

TEST_F(PlaybackTest, SpaceStopsOnlyAfterItWasReleased)
{
    ProjektInfo* p = MakeRam16(Signal(200000, 1), Signal(200000, 2));
    ASSERT_NE(p, nullptr);
    // Held space means stop only while this program is in front and overloaded: not now.
    Settings.Flags |= FLAG_SPACE_ONLY_IN_FRONT;
    ui.spaceDown = true;
    ASSERT_EQ(TogglePlay(p, 0), 1);
    ui.spaceDown = false;
    // The key is up for ten buffers and down for ten more, and the play goes on; with the flag
    // cleared, the second half of the test stops on the same press.
    PumpUntil([] { return VirtualWaveOutCapture(0).size() > 10 * kPlayFrames * 4; });
    ui.spaceDown = true;
    PumpUntil([] { return VirtualWaveOutCapture(0).size() > 20 * kPlayFrames * 4; });
    EXPECT_TRUE(PlayActive);
    ui.spaceDown = false;
    EXPECT_EQ(TogglePlay(p, 0), 1);
    EXPECT_FALSE(PlayActive);
    ASSERT_TRUE(PumpUntil([] { return AllAOUBuffersBack(); }));

    Settings.Flags &= ~FLAG_SPACE_ONLY_IN_FRONT;
    ClearVirtualWaveOutCapture(0);
    ui.spaceDown = true; // the press that started the play
    ASSERT_EQ(TogglePlay(p, 0), 1);
    EXPECT_EQ(PlayToggleState, 1);
    ASSERT_TRUE(PumpUntil([] { return VirtualWaveOutCapture(0).size() > 10 * kPlayFrames * 4; }));
    EXPECT_TRUE(PlayActive);
    ui.spaceDown = false;
    // The new press counts only after the engine has seen the key up. Pressing again before that
    // would look like the hold that started the play.
    ASSERT_TRUE(PumpUntil([] { return SpaceReleased != 0; }));
    ui.spaceDown = true;
    ASSERT_TRUE(PumpUntil([] { return !PlayActive; }));
    // State 2 records that the key ended the play. The same press also arrives as a toggle
    // command, which would start the play again if state 2 did not absorb it.
    EXPECT_EQ(PlayToggleState, 2);
    // The key's own command that follows does nothing more.
    EXPECT_EQ(TogglePlay(p, 0), 1);
    EXPECT_EQ(PlayToggleState, 0);
    EXPECT_FALSE(PlayActive);
    ui.spaceDown = false;
}

TEST_F(PlaybackTest, ToggleStartsAndStops)
{
    ProjektInfo* p = MakeRam16(Signal(200000, 1), Signal(200000, 2));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(TogglePlay(p, 0), 1);
    EXPECT_TRUE(PlayActive);
    EXPECT_EQ(CurrentProjekt, p);
    ASSERT_TRUE(PumpUntil([] { return AOUTable[0].pu_Cursor > 0; }));
    EXPECT_EQ(TogglePlay(p, 0), 1);
    EXPECT_FALSE(PlayActive);
    ASSERT_TRUE(PumpUntil([] { return AllAOUIdle(); }));
}

TEST_F(PlaybackTest, WaveFileRatesSnapAndFilesPlay)
{
    // A rate within 10 Hz of a usual one is taken as that rate, one 11 Hz away is not: 22060
    // becomes 22050, 22039 stays.
    EXPECT_EQ(SnapFileRate(44103), 44100);
    EXPECT_EQ(SnapFileRate(44111), 44111);
    EXPECT_EQ(SnapFileRate(47990), 48000);
    EXPECT_EQ(SnapFileRate(22039), 22039);
    EXPECT_EQ(SnapFileRate(22060), 22050);
    EXPECT_EQ(SnapFileRate(24010), 24000);

    const std::string path = Put("direct.wav", WavBytes(FmtBody(1, 2, 44103, 16, 2, false), Samples(Fmt::S16, 2, 3000)));
    ClearVirtualWaveOutCapture(0);
    ASSERT_EQ(PlayWaveFile(path.c_str()), 1);
    EXPECT_EQ(AOUTable[0].pu_Rate, 44100);
    ASSERT_TRUE(PumpUntil([] { return !PlayActive && AllAOUBuffersBack(); }));
    const auto words = Words(VirtualWaveOutCapture(0), 2);
    ASSERT_GE(words.size(), size_t{6000});
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(words[static_cast<size_t>(2 * i)], IntValue(Fmt::S16, i, 0)) << i;
    CloseAllAOU();

    // Not a WAV file, or no file: nothing plays, no file stays open.
    const int32_t open = OpenFileCount;
    const std::string junk = Put("junk.wav", Bytes().Le32(12345).Le32(99));
    EXPECT_EQ(PlayWaveFile(junk.c_str()), 0);
    EXPECT_EQ(PlayWaveFile((dir / "missing.wav").string().c_str()), 0);
    EXPECT_EQ(OpenFileCount, open);
}

TEST_F(PlaybackTest, SecondCallWithTheSamePathStops)
{
    const std::string path = Put("long.wav", WavBytes(FmtBody(1, 2, 44100, 16, 2, false), Samples(Fmt::S16, 2, 400000)));
    ASSERT_EQ(PlayWaveFile(path.c_str()), 1);
    EXPECT_TRUE(PlayActive);
    EXPECT_EQ(PlayWaveFile(path.c_str()), 1);
    EXPECT_FALSE(PlayActive);
}

TEST_F(PlaybackTest, CursorQueueStepsAndWrapSafeDrain)
{
    PU unit{};
    unit.pu_Master = 1;
    unit.pu_Device = 0;
    SysBase->sb_SentFrames = 0;
    PlaySpeed = 1.0;
    // A move of 99 frames queues one position, a move of 100 queues 16, so the count goes from 1
    // to 17. At speed 0 nothing is queued.
    QueueScrubPositions(&unit, 0, 99);
    EXPECT_EQ(SysBase->sb_CursorEventCount, 1);
    QueueScrubPositions(&unit, 0, 100);
    EXPECT_EQ(SysBase->sb_CursorEventCount, 17);
    PlaySpeed = 0.0;
    QueueScrubPositions(&unit, 0, 1000);
    EXPECT_EQ(SysBase->sb_CursorEventCount, 17);
    ClearPlayEvents();
    EXPECT_EQ(SysBase->sb_CursorEventCount, 0);

    // Stamps just below the 2^32 wrap stay before a clock that has wrapped.
    EXPECT_TRUE(StampBefore(0xFFFFFF00u, 0x10u));
    EXPECT_FALSE(StampBefore(0x10u, 0xFFFFFF00u));
    EXPECT_FALSE(StampBefore(5u, 5u));
}

struct Inverted {
    int32_t track, display, position, rangeForm;
};
// Globals, so a test clears them before it counts.
std::vector<Inverted> g_inverted;
int g_redraws = 0;

// The project window as far as the cursor goes: what was inverted, and how often the views that
// follow it were redrawn.
class CursorWindows final : public IEngineWindows {
public:
    void InvertPlayCursor(ProjektInfo*, int32_t t, int32_t d, int32_t pos, int form) override
    {
        g_inverted.push_back({t, d, pos, form});
    }
    void RedrawChangedViews(ProjektInfo*) override { ++g_redraws; }
};

TEST_F(PlaybackTest, CursorIsDrawnErasedAndFollowed)
{
    ProjektInfo* p = MakeRam16(Signal(100000, 1), Signal(100000, 2));
    ASSERT_NE(p, nullptr);
    CursorWindows windows;
    ScopedEngineWindows use{windows};
    g_inverted.clear();
    g_redraws = 0;
    PU unit{};
    unit.pu_Projekt = p;
    unit.pu_Master = 1;
    // -1 means that no cursor is drawn, so the first update inverts only the new place.
    unit.pu_CursorDrawn = -1;
    Settings.Flags &= ~0x3u;

    unit.pu_Cursor = 100;
    UpdatePlayCursor(&unit);
    ASSERT_EQ(g_inverted.size(), 2u); // both channels of display 0
    EXPECT_EQ(g_inverted[0].position, 100);
    EXPECT_EQ(g_inverted[1].track, 1);
    unit.pu_Cursor = 200;
    UpdatePlayCursor(&unit);
    // Inverting twice restores the picture, so a move costs an erase and a draw for each channel:
    // four calls on top of two.
    ASSERT_EQ(g_inverted.size(), 6u);
    EXPECT_EQ(g_inverted[2].position, 100); // erased
    EXPECT_EQ(g_inverted[3].position, 200);
    unit.pu_Cursor = -1;
    UpdatePlayCursor(&unit);
    ASSERT_EQ(g_inverted.size(), 8u); // erased where drawn, nothing new
    EXPECT_EQ(g_inverted[6].position, 200);
    EXPECT_EQ(g_inverted[7].position, 200);

    // Page following: a cursor past the right edge becomes the new left edge.
    Settings.Flags |= 0x3u;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
        s->si_DisplayViews[0].tsv_FirstSample = 0;
        s->si_DisplayViews[0].tsv_LastSample = 1000;
    }
    unit.pu_Cursor = 1500;
    UpdatePlayCursor(&unit);
    // The span keeps its width of 1000 frames: 1500..2500. One redraw serves both channels.
    EXPECT_EQ(GetProjektSample(p, 0)->si_DisplayViews[0].tsv_FirstSample, 1500);
    EXPECT_EQ(GetProjektSample(p, 0)->si_DisplayViews[0].tsv_LastSample, 2500);
    EXPECT_EQ(g_inverted.back().rangeForm, 1);
    EXPECT_EQ(g_redraws, 1);

    // Centred following: the span centres on the cursor.
    Settings.Flags = (Settings.Flags & ~0x3u) | 0x1u;
    unit.pu_Cursor = 5000;
    UpdatePlayCursor(&unit);
    // 5000 less half the span of 1000.
    EXPECT_EQ(GetProjektSample(p, 1)->si_DisplayViews[0].tsv_FirstSample, 4500);
    EXPECT_EQ(GetProjektSample(p, 1)->si_DisplayViews[0].tsv_LastSample, 5500);
}

// A played VIP draws its cursor moving through the range as a wave project does.
TEST_F(PlaybackTest, TheCursorMovesDuringPlayOfAWaveProjectAndAVip)
{
    CursorWindows windows;
    ScopedEngineWindows use{windows};
    Settings.Flags &= ~0x3u;
    // The cursor follows the clock of the device: buffers come back as they would be heard.
    VirtualWaveOutConfig(0).pace = VirtualPace::RealTime;
    Settings.StudioBuffer = kPlayFrames; // a VIP's buffers
    for (int kind : {int(PK_WAVE), int(PK_VIP)}) {
        SCOPED_TRACE(kind);
        NewProjektInfo r{};
        r.np_Length = 20 * kPlayFrames;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = kind == PK_VIP ? "Cursor.VIP" : "Cursor.RAP";
        const std::string folder = dir.string() + "/";
        r.np_Directory = folder.c_str();
        r.np_Kind = kind;
        r.np_SampleRate = 44100;
        r.np_Template = kind == PK_VIP ? 1 : 0;
        ProjektInfo* p = CreateProjekt(&r);
        ASSERT_NE(p, nullptr);
        p->pi_RangeInfo.ri_Left = 0;
        p->pi_RangeInfo.ri_Right = 20 * kPlayFrames;
        p->pi_PlayMode = PM_ONCE;
        CurrentProjekt = p;
        g_inverted.clear();
        ASSERT_EQ(TogglePlay(p, 0), 1);
        ASSERT_TRUE(PumpUntil([] { return !PlayActive && AllAOUBuffersBack(); }));
        // A position appears twice in a row, once drawn and once erased, so repeats are dropped;
        // what remains must only rise.
        std::vector<int32_t> positions;
        for (const auto& i : g_inverted)
            if (i.track == 0 && (positions.empty() || positions.back() != i.position))
                positions.push_back(i.position);
        EXPECT_GE(positions.size(), 5u);
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        CloseAllAOU();
        CurrentProjekt = nullptr;
        DeleteProjekt(p);
    }
}

TEST_F(PlaybackTest, DrainTakesTheEventsWhoseTimeHasCome)
{
    ProjektInfo* p = MakeRam16(Signal(1000, 1), Signal(1000, 2));
    ASSERT_NE(p, nullptr);
    PlayLayout = LAYOUT_SINGLE;
    AOUTable[0].pu_Projekt = p;
    AOUTable[0].pu_Master = 1;
    // The clock stands at about 10000 frames.
    SysBase->sb_ClockRate = 1000;
    // At a rate of 1000 one millisecond is one frame, so 10000 ms put the clock at 10000 frames
    // and leave the stamp 900000 far ahead.
    SysBase->sb_ClockMs = 10000;
    SysBase->sb_ClockTime = static_cast<int32_t>(timeGetTime());
    const struct {
        int64_t stamp;
        int32_t position;
    } events[] = {{5000, 50}, {9000, 90}, {7000, 70}, {900000, 200}};
    for (const auto& e : events) {
        // The stamp of a cursor event is the count of frames sent when it is queued. The stamps
        // are not in order: position 90 has to win by its time, though 70 is queued after it.
        SysBase->sb_SentFrames = e.stamp;
        QueueCursorPosition(e.position);
    }
    // The meters get every peak that is due (a track's and the master's), then one redraw.
    struct Meters final : IEngineWindows {
        void SetTrackPeak(ProjektInfo*, int32_t track, int32_t left, int32_t right) override
        {
            peaks.push_back({track, left, right});
        }
        void DrawTrackMeters(ProjektInfo*) override { ++draws; }
        std::vector<std::array<int32_t, 3>> peaks;
        int draws = 0;
    } meters;
    ScopedEngineWindows useMeters{meters};
    QueuePeakEvent(5000, 100, 200, 1);
    QueuePeakEvent(6000, 300, 400, -1);
    QueuePeakEvent(900000, 1, 2, 0);
    SetPlayActive(1);
    ProcessTimedPlayEvents(&AOUTable[0]);
    SetPlayActive(0);
    EXPECT_EQ(SysBase->sb_CursorEventCount, 1);
    EXPECT_EQ(AOUTable[0].pu_Cursor, 90) << "the latest of the events due";
    EXPECT_EQ(SysBase->sb_CursorPos, 90);
    EXPECT_EQ(meters.peaks, (std::vector<std::array<int32_t, 3>>{{1, 100, 200}, {-1, 300, 400}}));
    EXPECT_EQ(meters.draws, 1);
    EXPECT_EQ(SysBase->sb_PeakEventCount, 1) << "the peak not yet due waits";
    ClearPlayEvents();
    // The unit still points at the project, so it is emptied before TearDown closes the units.
    AOUTable[0] = PU{};
}

TEST_F(PlaybackTest, EightBitMonoAndTheMonoSwitch)
{
    // An 8-bit mono WAV (unsigned in the file) plays as left-justified 16-bit words.
    ProjektInfo* p = OpenWav(Fmt::U8, 1, 1500, "eight.wav");
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = 1500;
    p->pi_PlayMode = PM_ONCE;
    auto words = Words(PlayThrough(p), 2);
    EXPECT_EQ(AOUTable[0].pu_Channels, 1);
    ASSERT_GE(words.size(), 1500u);
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(words[static_cast<size_t>(i)], IntValue(Fmt::U8, i, 0) * 256) << i;
    CloseAllAOU();

    // The mono switch: both channels carry (left >> 1) + (right >> 1).
    const auto l = Signal(2000, 9), r = Signal(2000, 10);
    ProjektInfo* q = MakeRam16(l, r);
    ASSERT_NE(q, nullptr);
    q->pi_ProjektFlags |= PF_MONO_OUTPUT;
    q->pi_RangeInfo.ri_Left = 0;
    q->pi_RangeInfo.ri_Right = 2000;
    q->pi_PlayMode = PM_ONCE;
    words = Words(PlayThrough(q), 2);
    ASSERT_GE(words.size(), 4000u);
    for (size_t i = 0; i < 2000; ++i) {
        // Each side is halved before the sum, so the sum always fits into 16 bits; the price is
        // the lowest bits: 3 and 5 give 1 + 2 = 3.
        const int32_t m = (l[i] >> 1) + (r[i] >> 1);
        ASSERT_EQ(words[2 * i], m) << i;
        ASSERT_EQ(words[2 * i + 1], m) << i;
    }
}

TEST_F(PlaybackTest, LoadDisplayAndBufferFillInTheStatusBar)
{
    Settings.Flags |= FLAG_PROFILING;
    ProjektInfo* p = MakeRam16(Signal(100000, 1), Signal(100000, 2));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(TogglePlay(p, 0), 1);
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    ASSERT_TRUE(PumpUntil([this] { return ui.StatusText(0).rfind("DSP: ", 0) == 0; }));
    EXPECT_TRUE(ui.StatusText(1).rfind("Buf: ", 0) == 0) << ui.StatusText(1);
    StopPlay();
    // The units close once their buffers are back (the main frame's timer): the play's texts go.
    ASSERT_TRUE(PumpUntil([] { return AllAOUIdle() != 0; }));
    CloseAllAOU();
    EXPECT_EQ(ui.StatusText(0), "");
    EXPECT_EQ(ui.StatusText(1), "");
}

TEST_F(PlaybackTest, EffectTestPlaybackRunsAndStops)
{
    int window = 0;
    ASSERT_EQ(PlayBufferNow(nullptr, &window, 8, 2), 1); // a mode without filler plays its buffers
    EXPECT_TRUE(PlayActive);
    EXPECT_EQ(AOUTable[0].pu_Mode, 8);
    ASSERT_TRUE(PumpUntil([] { return AOUTable[0].pu_ShownFilled > 0; }));
    StopPreviewPlay();
    EXPECT_FALSE(PlayActive);
    // The units are closed by StopPreviewPlay itself; no CloseAllAOU is needed.
    for (const PU& u : AOUTable)
        EXPECT_EQ(u.pu_State, AOU_CLOSED);
}

} // namespace
