// The media linked to a project playing along: the video window shows the frame ffmpeg decodes
// for the cue and seek times, follows the engine's start and stop, gives way to a second link
// of the same file; the link dialog's preview plays it; a VIP draws its frames. The sound of a
// linked video or WAV file is heard on a virtual output from the cue on, unless "Video ohne
// Ton" silences an AVI; a chase's start starts the cued link; the window opens on the screen,
// beside the client area and below the main frame's menus.
#include "cd/ui/AviLinkDlg.h"
#include "cd/ui/MediaPlayer.h"

#include "cd/media/VideoLink.h"
#include "engine/play/PlayParticipants.h"
#include "platform/MediaSound.h"
#include "platform/VirtualDevices.h"
#include "platform/StringTable.h"
#include "platform/testing/ShellCommands.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/Settings.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QToolBar>
#include <QGuiApplication>
#include <QMdiArea>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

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
        return OutputBytes("ffmpeg -v quiet -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(n) +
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

// ---- The sound of a link ---------------------------------------------------------------------

class LinkSoundTest : public MediaPlayerTest {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        MediaPlayerTest::SetUp();
        VirtualWaveOutConfig(1).pace = VirtualPace::Fast;
        VirtualWaveOutConfig(1).capture = true;
        LinkedSoundDevice() = VirtualWaveOutDevice(1);
    }
    void TearDown() override
    {
        MediaPlayerTest::TearDown();
        LinkedSoundDevice() = -1;
        DriverShutdown();
        ResetVirtualDevices();
    }
    // Three seconds of sound that changes with time (and a picture when `video` is set).
    std::string MakeMedia(const std::string& name, const std::string& codec, bool video)
    {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(Shell(std::string("ffmpeg -y -v quiet ") + (video ? "-f lavfi -i testsrc=s=160x120:r=25:d=3 " : "") +
                          "-f lavfi -i \"aevalsrc=0.4*sin(300*2*PI*t*t)|0.4*sin(700*2*PI*t):s=44100:d=3\" " + codec +
                          " '" + path + "'"));
        return path;
    }
    static std::vector<uint8_t> Sound(const std::string& path)
    {
        return OutputBytes("ffmpeg -v quiet -i '" + path + "' -map 0:a -f s16le -");
    }
    ProjektInfo* Linked(const std::string& file, uint32_t flags)
    {
        ProjektInfo* p = MakeVip("Film.VIP");
        std::snprintf(p->pi_VideoFile, sizeof p->pi_VideoFile, "%s", file.c_str());
        p->pi_VideoFlags = VL_PLAYALONG | flags;
        p->pi_VideoFactor = 1.0;
        p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 44100;
        return p;
    }
};

TEST_F(LinkSoundTest, ALinkedWavOrVideoIsHeardFromTheCueUnlessTheAviPlaysWithoutSound)
{
    struct Case {
        const char* name;
        const char* codec;
        bool video;
        uint32_t flags;
        bool heard;
        int32_t slack; // frames the container's timestamps leave open (Matroska counts in ms)
    };
    const Case cases[] = {
        {"take.wav", "-c:a pcm_s16le", false, 0, true, 0},
        {"film.avi", "-c:v mpeg4 -c:a pcm_s16le", true, 0, true, 0},
        {"film.mkv", "-c:v mpeg4 -c:a flac", true, 0, true, 44},
        // "Video ohne Ton" silences an AVI only, as it switches off the video device's sound.
        {"mute.avi", "-c:v mpeg4 -c:a pcm_s16le", true, VL_NOSOUND, false, 0},
        {"mute.wav", "-c:a pcm_s16le", false, VL_NOSOUND, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = MakeMedia(c.name, c.codec, c.video);
        ProjektInfo* p = Linked(file, c.flags);
        ClearVirtualWaveOutCapture(1);
        // Prepared at the range start (sample 44100): picture and sound are cued to 1001 ms.
        NotifyPlayPrepared(p);
        EXPECT_TRUE(p->pi_VideoFlags & VL_OPEN);
        EXPECT_EQ(LinkedVideoWindow(p) != nullptr, c.video);
        MediaSoundPlayer* sound = LinkedSoundPlayer(p);
        ASSERT_EQ(sound != nullptr, c.heard);
        NotifyPlayStarted(p);
        if (c.video)
            EXPECT_TRUE(LinkedVideoWindow(p)->Playing());
        if (!c.heard) {
            QTest::qWait(100);
            EXPECT_TRUE(VirtualWaveOutCapture(1).empty());
        } else {
            EXPECT_TRUE(sound->Playing());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sound->Playing(); }, 20000));
            const std::vector<uint8_t> all = Sound(file);
            const size_t from = size_t(1001 * 44100 / 1000) * 4;
            const std::vector<uint8_t> heard = VirtualWaveOutCapture(1);
            ASSERT_GT(all.size(), from);
            // Where in ffmpeg's sound the heard one starts: the cue's frame, give or take the
            // container's slack; from there on every byte to the end.
            int32_t found = -1000;
            for (int32_t k = -c.slack; k <= c.slack && found == -1000; ++k) {
                const size_t at = from + size_t(int64_t(k) * 4);
                if (heard.size() == all.size() - at && std::equal(heard.begin(), heard.end(), all.begin() + std::ptrdiff_t(at)))
                    found = k;
            }
            EXPECT_NE(found, -1000) << heard.size() << " bytes heard of " << all.size() - from;
        }
        NotifyPlayStopped(p);
        EXPECT_FALSE(ui.ShownContaining("MCI"));
        MCICloseVideo(p);
    }
}

TEST_F(LinkSoundTest, TheSoundStopsWithThePlayAndARangeMoveCuesItAnew)
{
    const std::string file = MakeMedia("take.wav", "-c:a pcm_s16le", false);
    ProjektInfo* p = Linked(file, 0);
    // Heard in real time, so the stop comes while it plays.
    VirtualWaveOutConfig(1).pace = VirtualPace::RealTime;
    NotifyPlayPrepared(p);
    MediaSoundPlayer* sound = LinkedSoundPlayer(p);
    ASSERT_NE(sound, nullptr);
    NotifyPlayStarted(p);
    ASSERT_TRUE(QTest::qWaitFor([&] { return VirtualWaveOutCapture(1).size() > 4410 * 4; }, 5000));
    NotifyPlayStopped(p);
    EXPECT_FALSE(sound->Playing());
    const size_t heard = VirtualWaveOutCapture(1).size();
    EXPECT_EQ(sound->PositionFrame(), 44144 + int64_t(heard / 4));
    QTest::qWait(60);
    EXPECT_EQ(VirtualWaveOutCapture(1).size(), heard);
    // The range moves to 2 s: the sound stands at 2001 ms.
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 88200;
    SeekVideoToRange(p);
    EXPECT_EQ(sound->PositionFrame(), 2001 * 44100 / 1000);
    // A device that refuses: message 61393 with the play command, the link stays open.
    RegisterString(61393, "MCI-Fehler bei Kommando %s:\n%s!");
    VirtualWaveOutConfig(1).open = VirtualFaultSpec{MMSYSERR_ALLOCATED, 0, -1};
    EXPECT_EQ(MCIPlayVideo(p), MMSYSERR_ALLOCATED);
    EXPECT_TRUE(ui.ShownContaining("MCI_PLAY"));
    EXPECT_TRUE(p->pi_VideoFlags & VL_OPEN);
}

TEST_F(LinkSoundTest, AChaseStartStartsTheCuedLinkOfTheProjectOrTheGlobalOne)
{
    const std::string film = MakeMedia("film.avi", "-c:v mpeg4 -c:a pcm_s16le", true);
    ProjektInfo* p = Linked(film, 0);
    // The chase prepared the run: cued, not playing.
    NotifyPlayPrepared(p);
    ASSERT_NE(LinkedVideoWindow(p), nullptr);
    EXPECT_FALSE(LinkedVideoWindow(p)->Playing());
    EXPECT_FALSE(LinkedSoundPlayer(p)->Playing());
    NotifyChaseStarted(p);
    EXPECT_TRUE(LinkedVideoWindow(p)->Playing());
    EXPECT_TRUE(LinkedSoundPlayer(p)->Playing());
    NotifyPlayStopped(p);
    MCICloseVideo(p);

    // The record dialog waits for the chase: the global link is cued to the take's start
    // (1 s plus its offset of 0.1 s) and starts with the chase.
    const std::string take = MakeMedia("take.wav", "-c:a pcm_s16le", false);
    GlobalVideoLink().vl_File = take;
    GlobalVideoLink().vl_Flags = VL_PLAYALONG;
    GlobalVideoLink().vl_Offset = 4410;
    NotifyRecordCued(44100, 44100);
    MediaSoundPlayer* sound = LinkedSoundPlayer(nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->PositionFrame(), 1101 * 44100 / 1000);
    EXPECT_FALSE(sound->Playing());
    NotifyChaseStarted(nullptr);
    EXPECT_TRUE(sound->Playing());
    // A link that does not play along stays as it is.
    MCIStopVideo(nullptr);
    GlobalVideoLink().vl_Flags = 0;
    NotifyChaseStarted(nullptr);
    EXPECT_FALSE(sound->Playing());
}

// A VIP read from its file links its AVI again: it grows to the video's play time (ffprobe's
// start plus duration of the video stream), and a file that is no video says "LoadError"; a link
// to a file that is gone, or to no AVI, is left for the player.
TEST_F(MediaPlayerTest, AVipReadFromItsFileOpensItsLinkedVideo)
{
    ScopedProjektParticipant media(&LinkedMediaProjektParticipant());
    const std::string avi = MakeVideo("film.avi", "-c:v mpeg4");
    const std::string probed = Output("ffprobe -v error -select_streams v:0 -show_entries stream=start_time,duration "
                                      "-of csv=p=0 '" + avi + "'");
    double start = 0, duration = 0;
    ASSERT_EQ(std::sscanf(probed.c_str(), "%lf,%lf", &start, &duration), 2) << probed;
    const std::string broken = (dir / "broken.avi").string();
    ASSERT_TRUE(Shell("head -c 5000 /dev/zero > '" + broken + "'"));
    struct Case { const char* name; std::string file; bool grows; const char* told; };
    const Case cases[] = {
        {"video", avi, true, nullptr},
        {"no video in it", broken, false, "LoadError"},
        {"gone", (dir / "gone.avi").string(), false, nullptr},
        {"midi", (dir / "song.mid").string(), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjektInfo* vip = MakeVip("Film.VIP");
        ASSERT_NE(vip, nullptr);
        vip->pi_Length = 1000;
        std::snprintf(vip->pi_VideoFile, sizeof vip->pi_VideoFile, "%s", c.file.c_str());
        const std::string path = folder + "film.vip";
        ASSERT_EQ(SaveProjektFile(vip, path.c_str(), 1, 1), 1);
        made.erase(std::remove(made.begin(), made.end(), vip), made.end());
        DeleteProjekt(vip);
        ui.ClearEvents();
        ProjektInfo* back = OpenProjektFile(path.c_str(), 0);
        ASSERT_NE(back, nullptr);
        made.push_back(back);
        if (c.grows)
            EXPECT_NEAR(back->pi_Length, (start + duration) * 44100, 50);
        else
            EXPECT_EQ(back->pi_Length, 1000);
        if (c.told)
            EXPECT_TRUE(ui.Shown(c.told));
        else
            EXPECT_TRUE(ui.BoxTexts().empty()) << ui.BoxTexts().front();
        made.pop_back();
        DeleteProjekt(back);
    }
}

// A picture larger than the screen: the window shrinks to fit and lies wholly on it. With the
// main frame on the screen it opens as the other tool windows do, beside the client area and
// below the menus and tool bars, however large its picture.
TEST_F(MediaPlayerTest, TheVideoWindowOpensOnTheScreenBelowTheMenus)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect free = screen->availableGeometry();
    const std::string big = (dir / "big.avi").string();
    ASSERT_TRUE(Shell("ffmpeg -y -v quiet -f lavfi -i testsrc=s=" + std::to_string(free.width() + 400) + "x" +
                      std::to_string(free.height() + 300) + ":r=25:d=1 -c:v mpeg4 '" + big + "'"));
    ProjektInfo* p = MakeVip("Film.VIP");
    ASSERT_EQ(MCIOpenVideo(big.c_str(), p), 0u);
    VideoPlayerWnd* w = LinkedVideoWindow(p);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(free.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                                                   << w->frameGeometry().width() << "x" << w->frameGeometry().height();
    MCICloseVideo(p);

    auto* frame = new CMDIFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(0));
    frame->menuBar()->addMenu(QStringLiteral("Datei"));
    frame->addToolBar(QStringLiteral("Werkzeuge"))->addAction(QStringLiteral("Neu"));
    AfxSetMainWnd(frame);
    frame->setGeometry(free.left(), free.top(), free.width() * 3 / 4, free.height() * 3 / 4);
    frame->show();
    QApplication::processEvents();
    QWidget* client = frame->GetMDIClient();
    ASSERT_NE(client, nullptr);
    const QRect area(client->mapToGlobal(QPoint(0, 0)), client->size());
    ASSERT_GT(area.top(), frame->frameGeometry().top()) << "the frame has menus above its client area";
    const std::string small = MakeVideo("small.avi", "-c:v mpeg4");
    for (const std::string& file : {big, small}) {
        ASSERT_EQ(MCIOpenVideo(file.c_str(), p), 0u) << file;
        w = LinkedVideoWindow(p);
        ASSERT_NE(w, nullptr);
        const QRect placed = w->frameGeometry();
        EXPECT_GE(placed.top(), area.top()) << file;
        EXPECT_TRUE(free.contains(placed)) << file;
        // A picture that fits keeps its size, at the client area's top right.
        if (file == small) {
            EXPECT_EQ(w->size(), QSize(160, 120));
            EXPECT_LE(placed.right(), area.right());
            EXPECT_GT(placed.left(), area.center().x());
        }
        MCICloseVideo(p);
    }
    AfxSetMainWnd(nullptr);
    delete frame;
}

} // namespace
