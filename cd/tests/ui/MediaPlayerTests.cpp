// The media linked to a project playing along: the video window shows the frame ffmpeg decodes
// for the cue and seek times, follows the engine's start and stop, gives way to a second link
// of the same file; the link dialog's preview plays it; a VIP draws its frames.
#include "cd/ui/AviLinkDlg.h"
#include "cd/ui/MediaPlayer.h"

#include "cd/VideoLink.h"
#include "engine/play/PlayParticipants.h"
#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/Gdi.h"
#include "store/Settings.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<uint8_t> Output(const std::string& command)
{
    std::vector<uint8_t> out;
    if (FILE* f = popen(command.c_str(), "r")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        pclose(f);
    }
    return out;
}

class MediaPlayerTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        play = std::make_unique<ScopedPlayParticipant>(&LinkedMediaPlayParticipant());
    }
    void TearDown() override
    {
        for (ProjektInfo* p : made)
            MCICloseVideo(p);
        MCICloseVideo(nullptr);
        GlobalVideoLink() = VideoLink{};
        play.reset();
        StoreFixture::TearDown();
    }
    ProjektInfo* MakeVip(const char* name)
    {
        NewProjektInfo r{};
        r.np_Kind = PK_VIP;
        r.np_Length = 441000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_SampleRate = 44100;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        ProjektInfo* p = CreateProjekt(&r);
        made.push_back(p);
        return p;
    }
    // Four seconds of ffmpeg's test picture (a frame counter in it) at 25 frames per second.
    std::string MakeVideo(const std::string& name, const std::string& codec)
    {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(Shell("ffmpeg -y -v quiet -f lavfi -i testsrc=s=160x120:r=25:d=4 " + codec + " '" + path + "'"));
        return path;
    }
    // Frame n as ffmpeg decodes it, as RGB24.
    std::vector<uint8_t> FfmpegFrame(const std::string& path, int n)
    {
        return Output("ffmpeg -v quiet -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(n) +
                      ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    }
    // The mean difference per colour value between the shown picture and ffmpeg's frame.
    static double Difference(const QImage& shown, const std::vector<uint8_t>& rgb)
    {
        if (shown.isNull() || rgb.size() != size_t(shown.width()) * size_t(shown.height()) * 3)
            return 1e9;
        double sum = 0;
        size_t i = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x, i += 3) {
                const QRgb c = shown.pixel(x, y);
                sum += std::abs(qRed(c) - rgb[i]) + std::abs(qGreen(c) - rgb[i + 1]) + std::abs(qBlue(c) - rgb[i + 2]);
            }
        return sum / double(rgb.size());
    }
    // The number of colour values that differ by more than 40: a frame of another time shows
    // its counter and moving parts elsewhere.
    static size_t Differing(const QImage& shown, const std::vector<uint8_t>& rgb)
    {
        if (shown.isNull() || rgb.size() != size_t(shown.width()) * size_t(shown.height()) * 3)
            return rgb.size() + 1;
        size_t count = 0;
        size_t i = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x, i += 3) {
                const QRgb c = shown.pixel(x, y);
                count += (std::abs(qRed(c) - rgb[i]) > 40) + (std::abs(qGreen(c) - rgb[i + 1]) > 40) +
                         (std::abs(qBlue(c) - rgb[i + 2]) > 40);
            }
        return count;
    }

    std::unique_ptr<ScopedPlayParticipant> play;
    std::vector<ProjektInfo*> made;
};

TEST_F(MediaPlayerTest, CueAndRangeSeekShowTheFramesFfmpegDecodesAtThoseTimes)
{
    struct Case {
        const char* name;
        const char* codec;
        double tolerance;
    };
    for (const Case& c : {Case{"raw.avi", "-c:v rawvideo -pix_fmt bgr24", 0.0},
                          Case{"mpeg4.avi", "-c:v mpeg4 -q:v 2", 2.0}}) {
        SCOPED_TRACE(c.name);
        const std::string avi = MakeVideo(c.name, c.codec);
        ProjektInfo* p = MakeVip("Film.VIP");
        ASSERT_NE(p, nullptr);
        std::snprintf(p->pi_VideoFile, sizeof p->pi_VideoFile, "%s", avi.c_str());
        p->pi_VideoFlags = VL_PLAYALONG;
        p->pi_VideoFactor = 2.0;
        p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 44100;
        // Playback is prepared: the player opens and is cued to 2001 ms, frame 50.
        NotifyPlayPrepared(p);
        VideoPlayerWnd* w = LinkedVideoWindow(p);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(p->pi_VideoFlags & VL_OPEN);
        EXPECT_EQ(w->PositionMs(), 2001);
        EXPECT_LE(Difference(w->Frame(), FfmpegFrame(avi, 50)), c.tolerance);
        EXPECT_LT(Differing(w->Frame(), FfmpegFrame(avi, 50)), 20u);
        EXPECT_GT(Differing(w->Frame(), FfmpegFrame(avi, 49)), 50u);
        // The range moves: the player seeks to 1001 ms (no factor), frame 25.
        SeekVideoToRange(p);
        EXPECT_EQ(w->PositionMs(), 1001);
        EXPECT_LE(Difference(w->Frame(), FfmpegFrame(avi, 25)), c.tolerance);
        // Back to the start and beyond the end.
        EXPECT_TRUE(w->ShowAt(0));
        EXPECT_LE(Difference(w->Frame(), FfmpegFrame(avi, 0)), c.tolerance);
        EXPECT_FALSE(w->ShowAt(60000));
        MCICloseVideo(p);
        EXPECT_FALSE(p->pi_VideoFlags & VL_OPEN);
    }
}

TEST_F(MediaPlayerTest, PlayFollowsTheClockAndStopClosesWhenTheLinkReloads)
{
    const std::string avi = MakeVideo("film.avi", "-c:v mpeg4");
    ProjektInfo* p = MakeVip("Film.VIP");
    std::snprintf(p->pi_VideoFile, sizeof p->pi_VideoFile, "%s", avi.c_str());
    p->pi_VideoFlags = VL_PLAYALONG;
    NotifyPlayPrepared(p);
    VideoPlayerWnd* w = LinkedVideoWindow(p);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->PositionMs(), 1);
    // The clock the window follows says 3 s: it shows frame 75.
    w->SetClock([] { return int64_t(3000); });
    NotifyPlayStarted(p);
    EXPECT_TRUE(w->Playing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->PositionMs() == 3000; }, 5000));
    NotifyPlayStopped(p);
    EXPECT_FALSE(w->Playing());
    EXPECT_EQ(LinkedVideoWindow(p), w);
    // "Immer neu laden": the stop closes the player.
    p->pi_VideoFlags |= VL_RELOAD;
    NotifyPlayStarted(p);
    NotifyPlayStopped(p);
    EXPECT_EQ(LinkedVideoWindow(p), nullptr);
    EXPECT_FALSE(p->pi_VideoFlags & VL_OPEN);
    // Without "Immer mitspielen" nothing opens.
    p->pi_VideoFlags = 0;
    NotifyPlayPrepared(p);
    EXPECT_EQ(LinkedVideoWindow(p), nullptr);
}

TEST_F(MediaPlayerTest, ASecondLinkOfTheSameFileClosesTheFirstAndBadFilesSayWhy)
{
    RegisterString(61393, "MCI-Fehler bei Kommando %s:\n%s!");
    const std::string avi = MakeVideo("film.avi", "-c:v mpeg4");
    ProjektInfo* a = MakeVip("A.VIP");
    ProjektInfo* b = MakeVip("B.VIP");
    for (ProjektInfo* p : {a, b}) {
        std::snprintf(p->pi_VideoFile, sizeof p->pi_VideoFile, "%s", avi.c_str());
        p->pi_VideoFlags = VL_PLAYALONG;
    }
    CueProjectVideo(a);
    ASSERT_NE(LinkedVideoWindow(a), nullptr);
    CueProjectVideo(b);
    EXPECT_NE(LinkedVideoWindow(b), nullptr);
    EXPECT_EQ(LinkedVideoWindow(a), nullptr);
    EXPECT_FALSE(a->pi_VideoFlags & VL_OPEN);
    // A file that is no video: the open fails with the command's name in the message.
    const std::string text = Put("noise.avi", std::vector<uint8_t>(5000, 'x'));
    EXPECT_NE(MCIOpenVideo(text.c_str(), a), 0u);
    EXPECT_TRUE(ui.ShownContaining("MCI_OPEN"));
    EXPECT_EQ(LinkedVideoWindow(a), nullptr);
}

TEST_F(MediaPlayerTest, FramesAlongAVipAreSixtySevenPixelsWideAtHeightFifty)
{
    const std::string avi = (dir / "qvga.avi").string();
    ASSERT_TRUE(Shell("ffmpeg -y -v quiet -f lavfi -i testsrc=s=320x240:r=25:d=2 -c:v mpeg4 '" + avi + "'"));
    ProjektInfo* p = MakeVip("Film.VIP");
    std::snprintf(p->pi_VideoFile, sizeof p->pi_VideoFile, "%s", avi.c_str());
    Settings.VideoHeight = 50;
    QImage canvas(400, 50, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        CDC dc(&canvas);
        // Five frames of 67 pixels fit into 400; the rest stays as it was.
        EXPECT_EQ(DrawVideoFrames(&dc, p, nullptr, 44100, 0, 0, 400, 50), 5);
    }
    auto whiteColumns = [&](int from, int to) {
        int white = 0;
        for (int x = from; x < to; ++x) {
            bool all = true;
            for (int y = 0; y < 50; ++y)
                all = all && canvas.pixel(x, y) == qRgb(255, 255, 255);
            white += all;
        }
        return white;
    };
    EXPECT_EQ(whiteColumns(0, 335), 0);
    EXPECT_EQ(whiteColumns(335, 400), 65);
    // Beyond the video's end the places are dark grey.
    {
        CDC dc(&canvas);
        EXPECT_EQ(DrawVideoFrames(&dc, p, nullptr, 44100 * 10, 0, 0, 67, 50), 1);
    }
    EXPECT_EQ(canvas.pixel(30, 25), qRgb(64, 64, 64));
    // No video behind the link: nothing is drawn.
    std::snprintf(p->pi_VideoFile, sizeof p->pi_VideoFile, "%s", (dir / "none.avi").c_str());
    CDC dc(&canvas);
    EXPECT_EQ(DrawVideoFrames(&dc, p, nullptr, 0, 0, 0, 400, 50), 0);
}

TEST_F(MediaPlayerTest, TheLinkDialogsPreviewPlaysTheTypedFileForReal)
{
    const std::string avi = MakeVideo("film.avi", "-c:v mpeg4");
    ProjektInfo* p = MakeVip("Film.VIP");
    bool played = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CAviLinkDlg*>(w);
        if (!dlg)
            return false;
        auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_AVI_FILE));
        QTest::keyClicks(edit, QString::fromStdString(avi));
        auto* preview = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_AVI_PREVIEW));
        EXPECT_TRUE(preview->isEnabled());
        preview->click();
        played = VideoPreviewPlaying() && LinkedVideoWindow(p) && LinkedVideoWindow(p)->Playing();
        // A second click stops it; the player stays open.
        preview->click();
        EXPECT_FALSE(VideoPreviewPlaying());
        EXPECT_FALSE(LinkedVideoWindow(p)->Playing());
        // "Löse Verknüpfung" closes it.
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_AVI_UNLINK))->click();
        EXPECT_EQ(LinkedVideoWindow(p), nullptr);
        QTest::keyClicks(edit, QString::fromStdString(avi));
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    EXPECT_EQ(EditVideoLink(p), IDOK);
    EXPECT_TRUE(played);
    EXPECT_STREQ(p->pi_VideoFile, avi.c_str());
    EXPECT_FALSE(p->pi_VideoFlags & VL_OPEN);
}

} // namespace
