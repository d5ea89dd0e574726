/*
 * Runs the recorder interface through its Dev calls, mostly against an image recorder that writes
 * into a temporary folder, so no hardware is needed. A session follows one order: DevOpen,
 * DevSetSession with the layout, DevWrite and DevCloseTrack for each track, DevFinalise, DevClose.
 * The fixture registers the message callback and the recorder, and tests reach the recorder's
 * settings by its id to make opens and writes fail on purpose. Layout lengths are CD frames of
 * 1/75 second; write lengths are bytes, 2352 to a frame.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "cd/burn/CdEngine.h"
#include "platform/Files.h"
#include "platform/testing/TestUiBridge.h"

namespace {

struct Seen {
    std::vector<std::pair<int, std::string>> messages;
};

// context is the address given at registration, here the fixture's seen, so the callback may run
// only while the fixture lives.
void Collect(int type, int, const char* text, void* context)
{
    static_cast<Seen*>(context)->messages.emplace_back(type, text);
}

class CdEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps the folders of test runs going on at the same time apart.
        folder = (std::filesystem::temp_directory_path() / ("zub_cdimg_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
        MsgRegisterMsgCbFunc(&Collect, CdEngineApplicationName().c_str(), &seen);
        ImageRecorderConfig c;
        c.folder = folder;
        // 60 seconds of 75 frames make 4500 frames.
        c.capacityFrames = 60 * 75;
        c.writeSpeeds = {16, 8};
        id = AddImageRecorder(c);
    }
    void TearDown() override
    {
        // Unregistered first, so that nothing reported during the shutdown lands in seen.
        MsgRegisterMsgCbFunc(nullptr, nullptr);
        RemoveImageRecorders();
        ShutDownCdEngine();
        // Given an error code, remove_all reports a file system error there instead of throwing.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    Seen seen;
    std::string folder;
    std::string id;
};

// There is no drive here: the list holds only the image recorder, and opening a drive address
// fails with a message instead of crashing.
TEST_F(CdEngine, ListingFindsOnlyTheImageRecorder)
{
    std::vector<CdDeviceEntry> list;
    ASSERT_EQ(DevGetDevList(nullptr, &list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].image);
    std::string mapped;
    // The entry maps to the id that AddImageRecorder returned, the same text DevOpen takes.
    EXPECT_EQ(DevMapLetter(nullptr, list[0], &mapped), 0);
    EXPECT_EQ(mapped, id);
    EXPECT_EQ(DevOpen(nullptr, "/dev/sr7", 0), -1);
    // A failed open has no handle, so its reason is read under -1.
    EXPECT_FALSE(DevLastError(-1).empty());
    EXPECT_EQ(DevOpen(nullptr, "image:none", 0), -1);
}

TEST_F(CdEngine, OpeningRetriesWhileTheUserAsks)
{
    // Two opens fail, each shows a box that takes one queued answer, and the third open succeeds:
    // hence two boxes and two messages.
    ImageRecorderConfigOf(id)->failOpens = 2;
    ui.QueueAnswer(IDRETRY);
    ui.QueueAnswer(IDRETRY);
    const int h = OpenRecorderWithRetry(nullptr, id, 2);
    ASSERT_NE(h, -1);
    EXPECT_EQ(ui.BoxTexts().size(), 2u);
    EXPECT_EQ(seen.messages.size(), 2u);
    EXPECT_EQ(seen.messages[0].first, 2);
    DevClose(nullptr, h);

    ImageRecorderConfigOf(id)->failOpens = 1;
    // Cancel ends the attempts at once with -1, although only this one open was set to fail.
    ui.QueueAnswer(IDCANCEL);
    EXPECT_EQ(OpenRecorderWithRetry(nullptr, id, 2), -1);
}

TEST_F(CdEngine, InformationAndSpeeds)
{
    const int h = DevOpen(nullptr, id, 0);
    ASSERT_NE(h, -1);
    const CdRecorderConf* conf = DevGetConf(nullptr, h);
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(conf->writeSpeeds, (std::vector<int32_t>{16, 8}));
    EXPECT_EQ(conf->capacityFrames, 60 * 75);
    EXPECT_TRUE(conf->discBlank);
    EXPECT_TRUE(conf->capabilities & CDCAP_SIMULATE);
    EXPECT_EQ(DevSetSpeed(nullptr, h, 8, 1), 0);
    EXPECT_EQ(DevGetConf(nullptr, h)->currentSpeed, 8);
    // 12 is not among the recorder's speeds of 16 and 8.
    EXPECT_NE(DevSetSpeed(nullptr, h, 12, 0), 0);
    // A blank disc still has a table of contents, only without tracks.
    ASSERT_NE(DevGetToc(nullptr, h), nullptr);
    EXPECT_TRUE(DevGetToc(nullptr, h)->tracks.empty());
    // A drive that cannot be tested is never reported as tested.
    EXPECT_NE(DevSelftest(nullptr, h), 0);
    EXPECT_EQ(DevLastError(h), "The drive cannot run a self-test.");
    EXPECT_EQ(DevClose(nullptr, h), 0);
    // A handle can be closed once; after that a second close fails and DevGetConf gives null.
    EXPECT_NE(DevClose(nullptr, h), 0);
    EXPECT_EQ(DevGetConf(nullptr, h), nullptr);
}

// The first track has a 2 second pause and 300 frames, exactly the 4 seconds a track needs; the
// second has 301 frames and no pause. In the image that makes 150 + 300 + 301 = 751 frames, as the
// post gap goes only into the cue sheet. An index offset counts from the start of the track's
// audio, not from its pause.
CdSessionLayout TwoTracks()
{
    CdSessionLayout s;
    s.catalog = "0400638133393";
    CdSessionLayout::Track a;
    a.pauseFrames = 150;
    a.frames = 300;
    a.flags = CDTRACK_COPY_PERMITTED | CDTRACK_PREEMPHASIS;
    a.isrc = "DEA120400001";
    a.indexOffsets = {100};
    CdSessionLayout::Track b;
    b.frames = 301;
    b.postGapFrames = 150;
    s.tracks = {a, b};
    return s;
}

TEST_F(CdEngine, ImageOfASessionWithPausesAndCueSheet)
{
    const int h = DevOpen(nullptr, id, 2);
    ASSERT_EQ(DevSetSession(nullptr, h, TwoTracks(), 0), 0);
    // 300 sectors and one more frame (4 bytes), for the part sector of the second track.
    std::vector<int16_t> audio(300 * 588 * 2 + 2, 1000);
    // DevWrite takes and returns bytes: 300 * 588 samples of 2 channels and 2 bytes are 300 *
    // 2352.
    ASSERT_EQ(DevWrite(nullptr, h, audio.data(), 300 * 2352), 300 * 2352);
    ASSERT_EQ(DevCloseTrack(nullptr, h, 1), 0);
    ASSERT_EQ(DevWrite(nullptr, h, audio.data(), 300 * 2352 + 4), 300 * 2352 + 4);  // a part sector
    // Closing the track fills the begun sector with zeros, so 300 sectors and 4 bytes become 301
    // sectors.
    ASSERT_EQ(DevCloseTrack(nullptr, h, 1), 0);
    ASSERT_EQ(DevFinalise(nullptr, h, 0, 0), 0);
    DevClose(nullptr, h);

    const std::string bin = folder + "/disc.bin";
    EXPECT_EQ(std::filesystem::file_size(bin), static_cast<uintmax_t>((150 + 300 + 301) * 2352));
    std::ifstream in(bin, std::ios::binary);
    std::vector<char> data(std::filesystem::file_size(bin));
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_EQ(data[150 * 2352 - 1], 0);                       // the pause is silence
    EXPECT_EQ(static_cast<uint8_t>(data[150 * 2352]), 0xE8);  // 1000, little-endian
    EXPECT_EQ(data[150 * 2352 + 1], 3);
    EXPECT_EQ(data.back(), 0);                                // the part sector is padded

    std::ifstream cueIn(folder + "/disc.cue", std::ios::binary);
    const std::string cue((std::istreambuf_iterator<char>(cueIn)), std::istreambuf_iterator<char>());
    // Times are minutes, seconds and frames from the start of the image. INDEX 02 lies at 150 +
    // 100 = 250 frames, which is 3 seconds and 25 frames; track 2 starts at 150 + 300 = 450
    // frames, or 6 seconds. It has no pause and so gets no INDEX 00.
    EXPECT_EQ(cue, "CATALOG 0400638133393\r\n"
                   "FILE \"disc.bin\" BINARY\r\n"
                   "  TRACK 01 AUDIO\r\n"
                   "    FLAGS DCP PRE\r\n"
                   "    ISRC DEA120400001\r\n"
                   "    INDEX 00 00:00:00\r\n"
                   "    INDEX 01 00:02:00\r\n"
                   "    INDEX 02 00:03:25\r\n"
                   "  TRACK 02 AUDIO\r\n"
                   "    INDEX 01 00:06:00\r\n"
                   "    POSTGAP 00:02:00\r\n");
}

// An image is written under a temporary name and takes its own at the end: a write that fails
// anywhere (a full disk), and a session given up half-way, leave the older image whole and no
// temporary file behind.
TEST_F(CdEngine, AFailedOrUnfinishedImageLeavesTheOlderOneWhole)
{
    // Each step runs only if those before it worked, but the handle is closed in either case. With
    // finish false the session is given up after the first track, without DevFinalise.
    auto burn = [&](int16_t value, bool finish) {
        const int h = DevOpen(nullptr, id, 2);
        bool ok = DevSetSession(nullptr, h, TwoTracks(), 0) == 0;
        std::vector<int16_t> audio(301 * 588 * 2, value);
        ok = ok && DevWrite(nullptr, h, audio.data(), 300 * 2352) == 300 * 2352;
        ok = ok && DevCloseTrack(nullptr, h, 1) == 0;
        if (finish) {
            ok = ok && DevWrite(nullptr, h, audio.data(), 301 * 2352) == 301 * 2352;
            ok = ok && DevCloseTrack(nullptr, h, 1) == 0;
            ok = ok && DevFinalise(nullptr, h, 0, 0) == 0;
        }
        DevClose(nullptr, h);
        return ok;
    };
    const std::string bin = folder + "/disc.bin";
    auto sample = [&] {
        std::ifstream in(bin, std::ios::binary);
        // Ten sectors into the first track's audio. The 150 sectors before it are the pause, whose
        // zeros would not tell one burn from another.
        in.seekg(150 * 2352 + 2352 * 10);
        int16_t v = 0;
        in.read(reinterpret_cast<char*>(&v), 2);
        return v;
    };
    auto files = [&] {
        int n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    };
    const uintmax_t size = (150 + 300 + 301) * 2352;
    ASSERT_TRUE(burn(1000, true));
    ASSERT_EQ(sample(), 1000);

    ASSERT_TRUE(burn(2000, false));
    EXPECT_EQ(std::filesystem::file_size(bin), size);
    EXPECT_EQ(sample(), 1000);
    // disc.bin and disc.cue; a temporary file left behind would make it three.
    EXPECT_EQ(files(), 2);

    // The number is far beyond the writes of a burn, so this run succeeds and only counts them;
    // the loop then fails each one in turn.
    FileFailNthWrite(1 << 30);
    ASSERT_TRUE(burn(1000, true));
    const int64_t writes = FileWriteCallCount();
    ASSERT_GT(writes, 0);
    for (int64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE(n);
        FileFailNthWrite(n);
        // The value differs from 1000, so sample() would show it if new audio reached the older
        // image.
        const bool ok = burn(int16_t(3000 + n), true);
        FileFailNthWrite(0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(std::filesystem::file_size(bin), size);
        EXPECT_EQ(sample(), 1000);
        EXPECT_EQ(files(), 2);
    }
}

TEST_F(CdEngine, SimulationWritesNothingAndInjectedErrorsFail)
{
    int h = DevOpen(nullptr, id, 2);
    // The last argument turns simulation on: the calls report success, but neither the image nor
    // the cue sheet appears.
    ASSERT_EQ(DevSetSpeed(nullptr, h, 16, 1), 0);
    ASSERT_EQ(DevSetSession(nullptr, h, TwoTracks(), 0), 0);
    std::vector<char> audio(2352 * 10, 1);
    EXPECT_EQ(DevWrite(nullptr, h, audio.data(), static_cast<int64_t>(audio.size())), static_cast<int64_t>(audio.size()));
    EXPECT_EQ(DevCloseTrack(nullptr, h, 1), 0);
    EXPECT_EQ(DevCloseTrack(nullptr, h, 1), 0);
    EXPECT_EQ(DevFinalise(nullptr, h, 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/disc.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/disc.cue"));
    DevClose(nullptr, h);

    // One whole sector passes; the next single byte goes over the limit and fails.
    ImageRecorderConfigOf(id)->failWriteAfterBytes = 2352;
    h = DevOpen(nullptr, id, 2);
    ASSERT_EQ(DevSetSession(nullptr, h, TwoTracks(), 0), 0);
    EXPECT_EQ(DevWrite(nullptr, h, audio.data(), 2352), 2352);
    EXPECT_EQ(DevWrite(nullptr, h, audio.data(), 1), -1);
    EXPECT_EQ(DevLastError(h), "Write error on the recorder.");
    CdDeviceStatus st;
    DevGetStatus(h, &st);
    EXPECT_EQ(st.state, 2);

    // Too long a session for the disc, and a track under 4 seconds, are refused.
    CdSessionLayout big = TwoTracks();
    // 150 + 4500 + 301 frames are more than the 4500 the disc holds.
    big.tracks[0].frames = 60 * 75;
    EXPECT_NE(DevSetSession(nullptr, h, big, 0), 0);
    CdSessionLayout shortTrack = TwoTracks();
    // 4 seconds are 300 frames, so 299 is one too few.
    shortTrack.tracks[1].frames = 299;
    EXPECT_NE(DevSetSession(nullptr, h, shortTrack, 0), 0);
    DevClose(nullptr, h);
}

// Without drives the list holds only the image recorders, and an address that names no drive
// does not open (with its reason).
TEST_F(CdEngine, NoDriveIsListedAndAMissingOneDoesNotOpen)
{
    std::vector<CdDeviceEntry> list;
    ASSERT_EQ(DevGetDevList(nullptr, &list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].image);
    EXPECT_EQ(DevOpen(nullptr, "/dev/zub-no-such-drive", 0), -1);
    EXPECT_FALSE(DevLastError(-1).empty());
}

// A drive whose medium cannot take an audio disc (here libburn's pseudo drive of a file)
// refuses the session before a byte is written; nothing is written and the handle closes.
TEST_F(CdEngine, ADriveThatCannotTakeAudioRefusesTheSession)
{
    const std::string file = folder + "/disc.iso";
    const int h = DevOpen(nullptr, "stdio:" + file, 0);
    ASSERT_NE(h, -1) << DevLastError(-1);
    const CdRecorderConf* conf = DevGetConf(nullptr, h);
    ASSERT_NE(conf, nullptr);
    CdSessionLayout layout;
    layout.tracks.resize(1);
    // The image recorder accepts a track of this length and pause, so the refusal here comes from
    // the medium and not from the layout.
    layout.tracks[0].frames = 300;
    layout.tracks[0].pauseFrames = 150;
    EXPECT_NE(DevSetSession(nullptr, h, layout, 0), 0);
    EXPECT_FALSE(DevLastError(h).empty());
    const std::vector<uint8_t> audio(2352, 1);
    // Without an accepted session, writing and finalising fail too, while closing still succeeds.
    EXPECT_EQ(DevWrite(nullptr, h, audio.data(), int64_t(audio.size())), -1);
    EXPECT_NE(DevFinalise(nullptr, h, 0, 0), 0);
    EXPECT_EQ(DevClose(nullptr, h), 0);
    EXPECT_TRUE(!std::filesystem::exists(file) || std::filesystem::file_size(file) == 0);
    EXPECT_FALSE(seen.messages.empty());
}

} // namespace
