// "Erzeuge AVI/Audio Kopie..." as a user reaches it: the VIP's "&AVI / MIDI Verknüpfung..."
// command opens the link dialog, "Hole Audio aus AVI..." puts the video's sound into the VIP, and
// the copy button writes a new AVI with the VIP's mix behind the progress dialog. ffprobe finds
// the video and a sound stream of the mix's format, the length of the video, no error; every
// video packet is the source's and the sound is the VIP's mix.
#include "cd/media/AviTransfer.h"
#include "cd/media/VideoLink.h"
#include "cd/ui/AviLinkDlg.h"
#include "edit/ObjectPlacement.h"
#include "engine/EngineParticipant.h"
#include "engine/mix/MixRecords.h"
#include "engine/mix/Render.h"
#include "platform/testing/ShellCommands.h"
#include "platform/testing/ui/ModalScript.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/ui/dialogs/ProgressDlg.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Dither.h"
#include "store/OpenFiles.h"
#include "store/ProjektParticipants.h"
#include "store/SampleInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kVideoLink = 32972;

// The hash of every video packet, in order.
std::string VideoPackets(const std::string& path)
{
    const std::string all = Output("ffmpeg -v quiet -i '" + path + "' -map 0:v -c copy -f framemd5 -");
    std::string hashes;
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\n', at);
        const std::string line = all.substr(at, end - at);
        if (!line.empty() && line[0] != '#')
            hashes += line.substr(line.rfind(',') + 1) + "\n";
        at = end == std::string::npos ? all.size() : end + 1;
    }
    return hashes;
}

class AviCopyCommandTest : public ProjektWindowFixture {
protected:
    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        // The VIP mixes through the engine's mix records, as in the program.
        RegisterProjektParticipant(&EngineProjektParticipant());
        savedHooks = gOpenFileHooks;
        gOpenFileHooks.InsertClipIntoVIP = &InsertClipIntoVIPHook;
        savedRunner = InstalledAviJobRunner();
        SetAviJobRunner(&RunAviJobWithProgress);
    }
    void TearDown() override
    {
        SetAviJobRunner(savedRunner);
        gOpenFileHooks = savedHooks;
        ProjektWindowFixture::TearDown();
        UnregisterProjektParticipant(&EngineProjektParticipant());
    }
    OpenFileHooks savedHooks;
    AviJobRunner savedRunner = nullptr;
};

TEST_F(AviCopyCommandTest, TheLinkDialogWritesACopyWithTheVipsMixUnderTheSameVideo)
{
    const std::string avi = (dir / "film.avi").string();
    ASSERT_TRUE(Shell("ffmpeg -y -v quiet -f lavfi -i testsrc=s=320x240:r=25:d=2 "
                      "-f lavfi -i \"aevalsrc=0.5*sin(440*2*PI*t)|0.3*sin(550*2*PI*t):s=44100:d=2\" "
                      "-c:v mpeg4 -c:a pcm_s16le '" + avi + "'"));
    ProjektInfo* vip = OpenTestWindow(folder, "Film.VIP", PK_VIP, 3 * 44100, 2);
    ASSERT_NE(vip, nullptr);
    std::snprintf(Settings.HDDirectory, sizeof Settings.HDDirectory, "%s/", folder.c_str());
    // Renders without dither are the same each time.
    Settings.DitherFlags = DITHER_NONE;
    const std::string copy = (dir / "Kopie.AVI").string();
    // "Hole Audio aus AVI..." asks for the new project's name, the copy for the new AVI's.
    ui.QueueFileAnswer((dir / "Ton.hdp").string());
    ui.QueueFileAnswer(copy);
    bool seen = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CAviLinkDlg*>(w);
        if (!dlg)
            return false;
        seen = true;
        QTest::keyClicks(qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_AVI_FILE)), QString::fromStdString(avi));
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_AVI_GETAUDIO))->click();
        // The link is the project's once the dialog is accepted; the copy reads it from there.
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    ASSERT_TRUE(GetProjektDocument(vip)->DispatchOwnMap(kVideoLink, CN_COMMAND, nullptr, false));
    QApplication::processEvents();
    ASSERT_TRUE(seen);
    ASSERT_STREQ(vip->pi_VideoFile, avi.c_str());
    // The video's sound now plays in the VIP.
    EXPECT_GE(vip->pi_Length, 88200);
    LoadProjectMixer(vip);
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        if (MixTrack* mt = GetMixTrackPtr(t))
            mt->mt_Flags |= MT_AUDIBLE;

    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CAviLinkDlg*>(w);
        if (!dlg)
            return false;
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_AVI_COPY))->click();
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    ASSERT_TRUE(GetProjektDocument(vip)->DispatchOwnMap(kVideoLink, CN_COMMAND, nullptr, false));
    QApplication::processEvents();
    ASSERT_TRUE(fs::exists(copy)) << ui.LastText();
    EXPECT_FALSE(fs::exists(TempAviWavePath()));

    // What ffprobe sees: no error, the video and a 16-bit stereo sound at 44.1 kHz, two seconds.
    EXPECT_EQ(Output("ffprobe -v error '" + copy + "'"), "");
    EXPECT_EQ(Output("ffprobe -v error -show_entries stream=codec_type,codec_name,channels,sample_rate -of csv=p=0 '" +
                     copy + "'"),
              "mpeg4,video\npcm_s16le,audio,44100,2\n");
    const double seconds = std::atof(
        Output("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + copy + "'").c_str());
    EXPECT_NEAR(seconds, 2.0, 0.05);
    EXPECT_EQ(Output("ffmpeg -v error -i '" + copy + "' -f null -"), "");
    EXPECT_EQ(VideoPackets(copy), VideoPackets(avi));

    // The mix is the video's sound coming back through the VIP's two tracks (not silence).
    const std::string mix = (dir / "mix.wav").string();
    ASSERT_TRUE(WriteProjectAsWave(vip, mix.c_str(), 88200));
    const std::string heard = Output("ffmpeg -v quiet -i '" + copy + "' -map 0:a -f s16le -");
    const std::string wanted = Output("ffmpeg -v quiet -i '" + mix + "' -f s16le -");
    ASSERT_EQ(heard.size(), 88200u * 4);
    // The copy's sound is the rendered mix; where the render ends before the video, the rest of
    // the video's audio chunks is silence.
    ASSERT_GE(wanted.size(), 44100u * 4);
    ASSERT_LE(wanted.size(), heard.size());
    EXPECT_EQ(heard.compare(0, wanted.size(), wanted), 0);
    EXPECT_EQ(heard.find_first_not_of('\0', wanted.size()), std::string::npos);
    double sum = 0;
    for (size_t i = 0; i + 1 < wanted.size(); i += 2) {
        int16_t v = 0;
        std::memcpy(&v, wanted.data() + i, 2);
        sum += double(v) * v;
    }
    EXPECT_GT(std::sqrt(sum / double(wanted.size() / 2)), 2000.0);
}

} // namespace
