// The sound of a media file played on a virtual output beside the engine: what the output hears
// after a cue is ffmpeg's decoding of the file from that frame on, a stop and a new play go on
// without a gap or a repeat, the output sends no buffer messages (the engine would take them for
// its own), and a device that refuses is reported.
#include "platform/MediaSound.h"
#include "platform/testing/ShellCommands.h"
#include "platform/testing/TestFolders.h"

#include "DriverTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class MediaSoundTest : public DriverFixture {
protected:
    void SetUp() override
    {
        DriverFixture::SetUp();
        folder = MakeTestFolder("mediasound");
        ASSERT_FALSE(folder.empty());
        VirtualWaveOutConfig(1).pace = VirtualPace::Fast;
        VirtualWaveOutConfig(1).capture = true;
    }
    void TearDown() override
    {
        DriverFixture::TearDown();
        std::filesystem::remove_all(folder);
    }
    // Three seconds of two tones that differ per channel and change over time, so a frame off
    // anywhere shows.
    std::string Make(const std::string& name, const std::string& codec, const std::string& video = "")
    {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(Shell("ffmpeg -y -v quiet " + video +
                          " -f lavfi -i \"aevalsrc=0.4*sin(300*2*PI*t*t)|0.4*sin(700*2*PI*t):s=44100:d=3\" " + codec +
                          " '" + path + "'"));
        return path;
    }
    static std::vector<uint8_t> Decoded(const std::string& path)
    {
        return OutputBytes("ffmpeg -v quiet -i '" + path + "' -map 0:a -f s16le -");
    }
    // Pumps the player (as the program's 20 ms timer does) until its sound has ended.
    static bool PlayToEnd(MediaSoundPlayer& player)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (player.Pump()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string folder;
};

TEST_F(MediaSoundTest, AfterACueTheOutputHearsFfmpegsSoundFromThatFrameOn)
{
    struct Case {
        const char* name;
        const char* codec;
        const char* video; // the picture input, if any
    };
    const Case cases[] = {
        {"plain.wav", "-c:a pcm_s16le", ""},
        {"film.avi", "-c:v mpeg4 -c:a pcm_s16le", "-f lavfi -i testsrc=s=64x48:r=25:d=3"},
        {"sound.flac", "-c:a flac", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.name, c.codec, c.video);
        const std::vector<uint8_t> all = Decoded(path);
        ASSERT_GT(all.size(), 44100u * 4 * 2);
        std::string error;
        std::unique_ptr<MediaSoundPlayer> player = MediaSoundPlayer::Open(path, &error);
        ASSERT_TRUE(player) << error;
        EXPECT_EQ(player->Format().ma_Channels, 2);
        EXPECT_EQ(player->Format().ma_Bits, 16);
        for (int64_t ms : {1001, 0, 2500}) {
            SCOPED_TRACE(ms);
            ClearVirtualWaveOutCapture(1);
            player->Cue(ms);
            const size_t from = size_t(ms * 44100 / 1000) * 4;
            EXPECT_EQ(player->PositionFrame(), int64_t(from / 4));
            ASSERT_EQ(player->Play(uint32_t(VirtualWaveOutDevice(1))), MMSYSERR_NOERROR);
            EXPECT_TRUE(player->Playing());
            ASSERT_TRUE(PlayToEnd(*player));
            const std::vector<uint8_t> heard = VirtualWaveOutCapture(1);
            ASSERT_EQ(heard.size(), all.size() - from);
            EXPECT_TRUE(std::equal(heard.begin(), heard.end(), all.begin() + std::ptrdiff_t(from)));
            EXPECT_EQ(player->PositionFrame(), int64_t(all.size() / 4));
        }
    }
    // The output never posted a buffer message.
    PumpDriverMessages();
    EXPECT_TRUE(received.empty());
}

TEST_F(MediaSoundTest, AStopAndANewPlayGoOnFromTheFrameLastHeard)
{
    const std::string path = Make("plain.wav", "-c:a pcm_s16le");
    const std::vector<uint8_t> all = Decoded(path);
    std::unique_ptr<MediaSoundPlayer> player = MediaSoundPlayer::Open(path);
    ASSERT_TRUE(player);
    player->Cue(500);
    const uint32_t device = uint32_t(VirtualWaveOutDevice(1));
    // Three short plays, each stopped after a few refills, then one to the end.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(player->Play(device), MMSYSERR_NOERROR);
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            player->Pump();
        }
        player->Stop();
        EXPECT_FALSE(player->Playing());
        EXPECT_EQ(player->PositionFrame() * 4, int64_t(VirtualWaveOutCapture(1).size()) + 22050 * 4);
    }
    ASSERT_EQ(player->Play(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(PlayToEnd(*player));
    const std::vector<uint8_t> heard = VirtualWaveOutCapture(1);
    ASSERT_EQ(heard.size(), all.size() - 22050 * 4);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), all.begin() + 22050 * 4));
    // A play after the end has nothing to do.
    ASSERT_EQ(player->Play(device), MMSYSERR_NOERROR);
    EXPECT_FALSE(player->Pump());
}

TEST_F(MediaSoundTest, ARefusingOutputAndFilesWithoutSoundAreReported)
{
    const std::string path = Make("plain.wav", "-c:a pcm_s16le");
    std::unique_ptr<MediaSoundPlayer> player = MediaSoundPlayer::Open(path);
    ASSERT_TRUE(player);
    VirtualWaveOutConfig(1).open = VirtualFaultSpec{MMSYSERR_ALLOCATED, 0, -1};
    EXPECT_EQ(player->Play(uint32_t(VirtualWaveOutDevice(1))), MMSYSERR_ALLOCATED);
    EXPECT_FALSE(player->Playing());
    EXPECT_EQ(player->Play(99), MMSYSERR_BADDEVICEID);

    const std::string silent = folder + "/silent.avi";
    ASSERT_TRUE(Shell("ffmpeg -y -v quiet -f lavfi -i testsrc=s=64x48:r=25:d=1 -c:v mpeg4 '" + silent + "'"));
    std::string error;
    EXPECT_FALSE(MediaSoundPlayer::Open(silent, &error));
    EXPECT_FALSE(error.empty());
    const std::string garbage = folder + "/garbage.wav";
    {
        std::FILE* f = std::fopen(garbage.c_str(), "wb");
        ASSERT_TRUE(f);
        for (int i = 0; i < 4000; ++i)
            std::fputc((i * 37) & 0xFF, f);
        std::fclose(f);
    }
    EXPECT_FALSE(MediaSoundPlayer::Open(garbage, &error));
}

} // namespace
