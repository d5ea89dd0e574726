// The video link's cue and seek times, the frame layout, the streams a linked video gives a
// project, and the AVI sound-track commands as the link dialog starts them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cd/AviTransfer.h"
#include "cd/VideoLink.h"
#include "store/Lookup.h"
#include "store/testing/StoreFixture.h"

namespace {

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class VideoLinkTest : public StoreFixture {
protected:
    ProjektInfo* MakeVip(int32_t length)
    {
        NewProjektInfo r{};
        r.np_Kind = PK_VIP;
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_SampleRate = 44100;
        r.np_Name = "Film.VIP";
        r.np_Directory = folder.c_str();
        return CreateProjekt(&r);
    }
    std::string MakeVideo(const std::string& name, const std::string& args)
    {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(Shell("ffmpeg -y -v quiet -f lavfi -i testsrc=s=320x240:r=25:d=2 "
                          "-f lavfi -i \"aevalsrc=0.5*sin(440*2*PI*t)|0.5*sin(550*2*PI*t):s=44100:d=2\" " +
                          args + " '" + path + "'"));
        return path;
    }
};

TEST_F(VideoLinkTest, CueAndSeekTimesFollowFactorOffsetAndRange)
{
    ProjektInfo* p = MakeVip(441000);
    ASSERT_NE(p, nullptr);
    p->pi_VideoFactor = 2.0;
    p->pi_VideoOffset = 0;
    p->pi_RangeInfo.ri_Left = 44100;
    p->pi_RangeInfo.ri_Right = 88200;
    EXPECT_EQ(CueProjectVideoMs(p), 2001);
    EXPECT_EQ(SeekVideoToRangeMs(p), 1001);
    // A range start beyond the project's end cues at the offset alone.
    p->pi_VideoOffset = 22050;
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 500000;
    EXPECT_EQ(CueProjectVideoMs(p), 501);
    EXPECT_EQ(SeekVideoToRangeMs(p), 501);
    GlobalVideoLink().vl_Offset = 4410;
    EXPECT_EQ(CueRecordVideoMs(44100, 44100), 1101);
    GlobalVideoLink() = VideoLink{};
}

TEST_F(VideoLinkTest, FrameWidthAndAviNames)
{
    EXPECT_EQ(VideoFrameWidth(320, 240, 50), 67);
    EXPECT_EQ(VideoFrameWidth(320, 240, 25), 34);
    EXPECT_EQ(VideoFrameWidth(320, 240, 200), 267);
    EXPECT_EQ(VideoFrameWidth(320, 0, 50), 0);
    EXPECT_TRUE(IsAviFile("/x/Film.AVI"));
    EXPECT_TRUE(IsAviFile("film.avi"));
    EXPECT_FALSE(IsAviFile("film.mid"));
    EXPECT_FALSE(IsAviFile("avi"));
}

TEST_F(VideoLinkTest, ThreeStreamsGiveTwoAndTheMessage)
{
    const std::string three = MakeVideo("three.avi", "-map 0:v -map 1:a -map 1:a -c:v mpeg4 -c:a pcm_s16le");
    ProjektInfo* p = MakeVip(1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(OpenProjectVideo(p, three.c_str()), 2);
    EXPECT_TRUE(ui.Shown("Too many Streams!"));
    // The project grows to the video's two seconds.
    EXPECT_GE(p->pi_Length, 88200 - 2000);
    EXPECT_EQ(OpenProjectVideo(p, (dir / "none.avi").c_str()), 0);
    EXPECT_TRUE(ui.Shown("LoadError"));
}

TEST_F(VideoLinkTest, GetAudioSaysNoAudioTrackBeforeTheFileDialog)
{
    RegisterString(113, "Diese AVI-Datei hat keine Audiospur");
    RegisterString(298, "Es muß ein AVI-Dateiname angegeben werden!");
    const std::string silent = (dir / "silent.avi").string();
    ASSERT_TRUE(Shell("ffmpeg -y -v quiet -f lavfi -i testsrc=s=64x48:r=25:d=1 -c:v mpeg4 '" + silent + "'"));
    EXPECT_EQ(AviGetAudio(nullptr, silent.c_str()), 2);
    EXPECT_TRUE(ui.Shown("Diese AVI-Datei hat keine Audiospur"));
    for (const UiEvent& e : ui.Events())
        EXPECT_NE(e.kind, UiEvent::Kind::FileDialog);
    EXPECT_EQ(AviGetAudio(nullptr, ""), 0);
    EXPECT_TRUE(ui.Shown("Es muß ein AVI-Dateiname angegeben werden!"));
}

TEST_F(VideoLinkTest, GetAudioMakesAProjectOfTheSoundTrack)
{
    const std::string avi = MakeVideo("film.avi", "-c:v mpeg4 -c:a pcm_s16le");
    ui.QueueFileAnswer((dir / "Sound.hdp").string());
    EXPECT_EQ(AviGetAudio(nullptr, avi.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "Sound.WAV"));
    ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pi_Name, "Sound.HDP");
    EXPECT_NEAR(p->pi_Length, 88200, 2000);
}

TEST_F(VideoLinkTest, ReplaceAndCopyNeedAVipWithALink)
{
    RegisterString(61390, "Diese Funktion ist nur bei virtuellen Projekten verfügbar !");
    RegisterString(298, "Es muß ein AVI-Dateiname angegeben werden!");
    EXPECT_EQ(AviReplaceAudio(nullptr), 0);
    EXPECT_TRUE(ui.Shown("Diese Funktion ist nur bei virtuellen Projekten verfügbar !"));
    ProjektInfo* vip = MakeVip(1000);
    ASSERT_NE(vip, nullptr);
    vip->pi_VideoFile[0] = 0;
    EXPECT_EQ(AviCreateCopy(vip), 0);
    EXPECT_TRUE(ui.Shown("Es muß ein AVI-Dateiname angegeben werden!"));
}

} // namespace
