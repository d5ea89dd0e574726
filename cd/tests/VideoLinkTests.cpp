// The video link's cue and seek times, the frame layout, the streams a linked video gives a
// project, and the AVI sound-track commands as the link dialog starts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <strings.h>

#include "cd/media/AviTransfer.h"
#include "cd/media/VideoLink.h"
#include "cd/tests/AviTestFiles.h"
#include "edit/ObjectPlacement.h"
#include "platform/MediaDecoder.h"
#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/ShellCommands.h"
#include "store/ChannelFiles.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/testing/ProjektFileSet.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

namespace {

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
    using NamedBytes = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
    // Every project closed, as the program's end leaves them.
    static void CloseAll()
    {
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
    }
    // The folder holds the video and these files alone, and no project is open.
    void PutOnly(const std::string& video, const NamedBytes& files)
    {
        CloseAll();
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != video)
                std::filesystem::remove(e.path());
        for (const auto& [name, bytes] : files)
            Put(name, bytes);
    }
    // The names in the folder beside the video's, sorted.
    std::vector<std::string> NamesBeside(const std::string& video) const
    {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != video)
                found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // "Hole Audio aus AVI..." onto the project name, "Überschreiben" answered, as a started
    // program does it.
    int GetAudioOnto(const std::string& avi, const std::string& projectName)
    {
        GetInternalProjektFolder();
        ui.QueueFileAnswer((dir / projectName).string());
        ui.QueueAnswer(1); // "Überschreiben"
        return AviGetAudio(nullptr, avi.c_str());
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
    // Stereo sound with no project to take it: two channel files, left and right.
    const std::string avi = MakeVideo("film.avi", "-c:v mpeg4 -c:a pcm_s16le");
    ui.QueueFileAnswer((dir / "Sound.hdp").string());
    EXPECT_EQ(AviGetAudio(nullptr, avi.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "Sound.WA0"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Sound.WA1"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Sound.WAV"));
    ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pi_Name, "Sound.HDP");
    EXPECT_EQ(p->pi_Mode, 2);
    EXPECT_NEAR(p->pi_Length, 88200, 2000);
    // Left is the 440 Hz tone, right the 550 Hz one: each file is ffmpeg's channel of the sound.
    for (int channel = 0; channel < 2; ++channel) {
        const std::string mine = Output("ffmpeg -v quiet -i '" + (dir / ("Sound.WA" + std::to_string(channel))).string() +
                                        "' -f s16le -");
        const std::string theirs = Output("ffmpeg -v quiet -i '" + avi + "' -map 0:a -af 'pan=mono|c0=c" +
                                          std::to_string(channel) + "' -f s16le -");
        EXPECT_FALSE(mine.empty());
        EXPECT_TRUE(mine == theirs) << channel;
    }
    // Mono sound stays one WAV file.
    const std::string mono = MakeVideo("mono.avi", "-c:v mpeg4 -c:a pcm_s16le -ac 1");
    ui.QueueFileAnswer((dir / "Mono.hdp").string());
    EXPECT_EQ(AviGetAudio(nullptr, mono.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "Mono.WAV"));
}

// The sound taken from a video goes under the video: at 0 on the first track of the VIP the
// link dialog belongs to (a CD layout too, which puts an opened file behind its last object), as
// the object "AVI" in its own colours, at the sound's rate, as the undo step "Import Audio aus
// AVI". A project that is no VIP keeps its rate and gets the message; the sound stays open.
TEST_F(VideoLinkTest, GetAudioLaysTheSoundUnderTheVideoAtTheVipsStart)
{
    RegisterString(IdsAviImportUndo, "Import Audio aus AVI");
    RegisterString(IdsAviOnlyVip, "Diese Funktion ist nur bei virtuellen Projekten verfügbar !");
    const std::string avi = MakeVideo("film.avi", "-c:v mpeg4 -c:a pcm_s16le -ar 48000");
    const std::string probed =
        Output("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels -of csv=p=0 '" + avi + "'");
    ASSERT_EQ(probed.substr(0, 8), "48000,2\n");
    const size_t frames = Output("ffmpeg -v quiet -i '" + avi + "' -map 0:a -f s16le -").size() / 4;
    ASSERT_GT(frames, 48000u);

    // A CD layout: one stereo track, with a song already on it.
    NewProjektInfo r{};
    r.np_Kind = PK_VIP;
    r.np_Length = 100000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = 1;
    r.np_SampleRate = 44100;
    r.np_Template = 9;
    r.np_Name = "Disc.VIP";
    r.np_Directory = folder.c_str();
    ProjektInfo* disc = CreateProjekt(&r);
    ASSERT_NE(disc, nullptr);
    ASSERT_TRUE(IsCDTocVip(disc));
    r.np_Kind = PK_WAVE;
    r.np_Count = 1;
    r.np_Template = 0;
    r.np_Name = "Song.RAP";
    ProjektInfo* song = CreateProjekt(&r);
    ASSERT_NE(song, nullptr);
    song->pi_RangeInfo.ri_Left = 0;
    song->pi_RangeInfo.ri_Right = 1000;
    SysBase->sb_ActiveProjekt = song;
    ASSERT_NE(InsertClipIntoVIP(disc, 5000, 0, 0, 0, 0, "Song", 0), nullptr);
    Settings.CDPauseInSamples = 88200;
    Settings.UndoFlags |= kUndoFlagVip;
    Settings.UndoLevels = 20;
    const int32_t undo = disc->pi_UndoCount;

    const std::string chosen = (dir / "Ton.hdp").string();
    ui.QueueFileAnswer(chosen);
    EXPECT_EQ(AviGetAudio(disc, avi.c_str()), 1);
    SampleInfo* track = GetProjektSample(disc, 0);
    ASSERT_EQ(track->si_ObjectCount, 2);
    const PlayListEntry* o = ListFirst<PlayListEntry>(&track->si_Objects);
    EXPECT_EQ(o->pl_Start, 0);
    EXPECT_EQ(size_t(o->pl_End - o->pl_Start), frames);
    EXPECT_STREQ(o->pl_Name, "AVI");
    EXPECT_EQ(o->pl_Colour, ObjectColorFromName(chosen.c_str()));
    EXPECT_EQ(uint32_t(o->pl_ForeColor), 110u << 16);
    ASSERT_NE(o->pl_Projekt, nullptr);
    EXPECT_EQ(o->pl_Projekt->pi_SampleRate, 48000);
    EXPECT_EQ(disc->pi_SampleRate, 48000);
    EXPECT_EQ(disc->pi_UndoCount, undo + 1);
    const ProjektInfo* snapshot = ListFirst<ProjektInfo>(&disc->pi_UndoProjekts);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(std::string(snapshot->pi_UndoName).rfind("Import Audio aus AVI\t", 0), 0u) << snapshot->pi_UndoName;

    // Asked for a wave project: the message, the wave project as it was, the sound open.
    ui.ClearEvents();
    ui.QueueFileAnswer((dir / "Mono.hdp").string());
    EXPECT_EQ(AviGetAudio(song, avi.c_str()), 1);
    EXPECT_TRUE(ui.Shown("Diese Funktion ist nur bei virtuellen Projekten verfügbar !"));
    EXPECT_EQ(song->pi_SampleRate, 44100);
    bool open = false;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        open = open || strncasecmp(p->pi_Name, "Mono", 4) == 0;
    EXPECT_TRUE(open);
}

// "Hole Audio aus AVI..." onto the name of a WAV that is there: asked first, and Escape leaves
// it; after "Überschreiben" the sound is written beside it and takes its name only when whole,
// so a kill at any change of a file leaves the old WAV or the whole new one, and a write that
// fails (a full disk) leaves the old one and says so once, naming it.
TEST_F(VideoLinkTest, GetAudioOntoAnExistingWavAsksAndReplacesItWhole)
{
    RegisterString(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    RegisterString(333, "Überschreiben");
    avitest::AviSpec spec;
    spec.channels = 1;
    const std::string avi = Put("mono.avi", avitest::BuildAvi(spec));
    const std::string wav = (dir / "Take.WAV").string();
    const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 't', 'a', 'k', 'e'};
    auto putOld = [&] {
        CloseAll();
        Put("Take.WAV", old);
        RemoveStaleReplacements(dir.c_str());
    };
    auto bytes = [&] { return wavtest::ReadFile(wav); };
    putOld();
    ui.QueueFileAnswer((dir / "Take.hdp").string());
    EXPECT_EQ(AviGetAudio(nullptr, avi.c_str()), 0);
    EXPECT_TRUE(ui.Shown("Das Projekt\n" + wav + "\nexistiert bereits!\nSoll es überschrieben werden?"))
        << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(bytes(), old);

    auto getAudio = [&] {
        ui.QueueFileAnswer((dir / "Take.hdp").string());
        ui.QueueAnswer(1); // "Überschreiben"
        return AviGetAudio(nullptr, avi.c_str());
    };
    ASSERT_EQ(getAudio(), 1);
    const std::vector<uint8_t> whole = bytes();
    // The sound of the test AVI: sample n is n, 16-bit little-endian.
    std::vector<uint8_t> sound;
    for (uint32_t n = 0; n < spec.frames * spec.audioFrames; ++n) {
        sound.push_back(uint8_t(n));
        sound.push_back(uint8_t(n >> 8));
    }
    ASSERT_GT(whole.size(), 44u);
    EXPECT_EQ(std::vector<uint8_t>(whole.end() - std::ptrdiff_t(sound.size()), whole.end()), sound);

    const int points = ForEachKillPoint(putOld, [&] { getAudio(); }, [&](int n) {
        const std::vector<uint8_t> now = bytes();
        EXPECT_TRUE(now == old || now == whole) << "killed before change " << n;
    });
    EXPECT_GE(points, 3);

    putOld();
    const std::vector<std::string> changes = RecordFileChanges([&] { getAudio(); });
    for (int failAt = 1; failAt <= int(changes.size()); ++failAt) {
        SCOPED_TRACE(changes[size_t(failAt) - 1]);
        putOld();
        ui.ClearEvents();
        RunFailingAt(failAt, getAudio);
        const std::vector<uint8_t> now = bytes();
        ASSERT_TRUE(now == old || now == whole);
        if (now == whole)
            continue; // the failure came after the sound was in place (opening it)
        // The box names the project the sound was to become.
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Die Datei\n" + (dir / "Take.HDP").string() +
                                                          "\nkonnte nicht geschrieben werden (ist die Festplatte voll?)."});
        EXPECT_TRUE(TemporaryFilesIn(dir.string()).empty());
    }
    CloseAll();
}

// Stereo sound onto the name of an older channel pair: the new project is made whole under a
// temporary name, and its channel files, overviews and project file take the names of the old
// project's as one step, so a kill at any change of a file leaves, after the next start, the old
// set or the new project with its own project file, which opens; never the new pair beside the
// old project file or without one.
TEST_F(VideoLinkTest, GetAudioOntoAnExistingPairReplacesTheWholeProjectAsOneStep)
{
    RegisterString(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    RegisterString(333, "Überschreiben");
    const std::string avi = MakeVideo("stereo.avi", "-c:v mpeg4 -c:a pcm_s16le");
    const std::string left = (dir / "Pair.WA0").string(), right = (dir / "Pair.WA1").string();
    const std::string hdp = (dir / "Pair.HDP").string();
    const std::vector<uint8_t> oldLeft = {'o', 'l', 'd', ' ', 'l'}, oldRight = {'o', 'l', 'd', ' ', 'r'};
    // The old project's own files: a project file and an overview per channel.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> oldOwn = {
        {"Pair.HDP", {'o', 'l', 'd', ' ', 'h', 'd', 'p'}},
        {"Pair.H0", {'o', 'l', 'd', ' ', 'h', '0'}},
        {"Pair.H1", {'o', 'l', 'd', ' ', 'h', '1'}},
    };
    auto ownOld = [&] {
        for (const auto& [name, bytes] : oldOwn)
            if (wavtest::ReadFile((dir / name).string()) != bytes)
                return false;
        return true;
    };
    // Made anew for the new pair.
    auto ownNew = [&] {
        for (const auto& [name, bytes] : oldOwn)
            if (!std::filesystem::exists(dir / name) || wavtest::ReadFile((dir / name).string()) == bytes)
                return false;
        return true;
    };
    auto putOld = [&] {
        NamedBytes old = oldOwn;
        old.push_back({"Pair.WA0", oldLeft});
        old.push_back({"Pair.WA1", oldRight});
        PutOnly("stereo.avi", old);
    };
    auto getAudio = [&] { return GetAudioOnto(avi, "Pair.hdp"); };
    putOld();
    ASSERT_EQ(getAudio(), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.ShownContaining("existiert bereits"));
    CloseAll();
    const std::vector<uint8_t> newLeft = wavtest::ReadFile(left), newRight = wavtest::ReadFile(right);
    // The pair is the AVI's two channels: 2 s at 44.1 kHz each, a header before them.
    ASSERT_GT(newLeft.size(), 44u + 2 * 88200 - 4096);
    ASSERT_EQ(newLeft.size(), newRight.size());
    ASSERT_NE(newLeft, newRight);
    EXPECT_TRUE(ownNew());
    // The new set opens as the pair, without a word.
    auto opensNew = [&] {
        ui.ClearEvents();
        ProjektInfo* q = OpenWaveProjekt(hdp.c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        ASSERT_NE(q, nullptr) << ui.LastText();
        EXPECT_EQ(q->pi_Mode, 2);
        EXPECT_EQ(int64_t(q->pi_Length) * 2 + 44, int64_t(newLeft.size()));
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        CloseAll();
    };
    opensNew();
    auto isNew = [&] {
        return wavtest::ReadFile(left) == newLeft && wavtest::ReadFile(right) == newRight && ownNew();
    };
    auto others = [&] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name != "stereo.avi" && name != "Pair.WA0" && name != "Pair.WA1" && name != "Pair.HDP" &&
                name != "Pair.H0" && name != "Pair.H1")
                found.push_back(name);
        }
        return found;
    };

    int olds = 0, news = 0;
    const int points = ForEachKillPoint(putOld, [&] { getAudio(); }, [&](int n) {
        SCOPED_TRACE("killed before change " + std::to_string(n));
        CleanUpAfterCrash(nullptr); // the next start
        const bool wasOld = wavtest::ReadFile(left) == oldLeft && wavtest::ReadFile(right) == oldRight && ownOld();
        const bool wasNew = isNew();
        EXPECT_TRUE(wasOld || wasNew) << "a file of the old set beside the new, or the new pair without its project";
        olds += wasOld;
        news += wasNew;
        EXPECT_EQ(others(), std::vector<std::string>{});
        if (wasNew)
            opensNew();
    });
    EXPECT_GE(points, 4);
    RecordProperty("kill_points", points);
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 1); // killed between the renames, and the run that ended

    // Each change failed in turn: the old set whole with one box naming the user's project file,
    // or a step placed in part, said in one box and finished by the exit, or the new set.
    putOld();
    const std::vector<std::string> changes = RecordFileChanges([&] { getAudio(); });
    int failedOld = 0, failedInPart = 0;
    for (int failAt = 1; failAt <= int(changes.size()); ++failAt) {
        SCOPED_TRACE(changes[size_t(failAt) - 1]);
        putOld();
        ui.ClearEvents();
        RunFailingAt(failAt, getAudio);
        std::vector<std::string> boxes = ui.BoxTexts();
        boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                                   [](const std::string& b) { return b.find("existiert bereits") != std::string::npos; }),
                    boxes.end());
        if (isNew()) { // failed after the project was in place
            CloseAll();
            EXPECT_EQ(others(), std::vector<std::string>{});
            continue;
        }
        if (wavtest::ReadFile(left) == oldLeft && wavtest::ReadFile(right) == oldRight && ownOld()) {
            ++failedOld;
            EXPECT_EQ(boxes, std::vector<std::string>{"Die Datei\n" + hdp +
                                                      "\nkonnte nicht geschrieben werden (ist die Festplatte voll?)."});
            CloseAll();
            EXPECT_EQ(others(), std::vector<std::string>{});
            continue;
        }
        ++failedInPart;
        EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        CloseAll();
        RemoveInternalProjektFolder(); // the exit
        GetInternalProjektFolder();
        EXPECT_TRUE(isNew());
        EXPECT_EQ(others(), std::vector<std::string>{});
    }
    EXPECT_GT(failedOld, 5); // the pair's writes, the project file, the plan, the first rename
    EXPECT_GT(failedInPart, 0);
    RecordProperty("failed_changes", int(changes.size()));
    CloseAll();
}

// Stereo sound onto the name of a one-file project (a WAV with its project file and overview):
// the question names the project, and the new pair with its overviews and project file takes the
// names while the old project's WAV goes, as one step. Killed before any change of a file and
// started again, the folder holds the old project whole, or the new pair with its own project
// file and nothing of the old WAV; the same with any change failing and the program ended.
TEST_F(VideoLinkTest, GetAudioAsAPairOntoAOneFileProjectRemovesItsWaveInTheSameStep)
{
    RegisterString(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    RegisterString(333, "Überschreiben");
    const std::string avi = MakeVideo("stereo.avi", "-c:v mpeg4 -c:a pcm_s16le");
    const std::string left = (dir / "Pair.WA0").string(), right = (dir / "Pair.WA1").string();
    const std::string hdp = (dir / "Pair.HDP").string();
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> oldSet = {
        {"Pair.HDP", {'o', 'l', 'd', ' ', 'h', 'd', 'p'}},
        {"Pair.WAV", {'o', 'l', 'd', ' ', 'w', 'a', 'v'}},
        {"Pair.H0", {'o', 'l', 'd', ' ', 'h', '0'}},
    };
    auto putOld = [&] { PutOnly("stereo.avi", oldSet); };
    auto names = [&] { return NamesBeside("stereo.avi"); };
    auto getAudio = [&] { return GetAudioOnto(avi, "Pair.hdp"); };
    putOld();
    ASSERT_EQ(getAudio(), 1) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.Shown("Das Projekt\n" + hdp + "\nexistiert bereits!\nSoll es überschrieben werden?"))
        << ::testing::PrintToString(ui.Texts());
    CloseAll();
    const std::vector<uint8_t> newLeft = wavtest::ReadFile(left), newRight = wavtest::ReadFile(right);
    ASSERT_GT(newLeft.size(), 44u + 2 * 88200 - 4096);
    ASSERT_NE(newLeft, newRight);
    // 0 the old project whole, 1 the new pair with its own files (it opens as the pair), -1 else.
    auto which = [&] {
        const std::vector<std::string> now = names();
        if (now == std::vector<std::string>{"Pair.H0", "Pair.HDP", "Pair.WAV"}) {
            for (const auto& [name, bytes] : oldSet)
                if (wavtest::ReadFile((dir / name).string()) != bytes)
                    return -1;
            return 0;
        }
        if (now != std::vector<std::string>{"Pair.H0", "Pair.H1", "Pair.HDP", "Pair.WA0", "Pair.WA1"} ||
            wavtest::ReadFile(left) != newLeft || wavtest::ReadFile(right) != newRight)
            return -1;
        ui.ClearEvents();
        ProjektInfo* q = OpenWaveProjekt(hdp.c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        const bool opens = q && q->pi_Mode == 2 && int64_t(q->pi_Length) * 2 + 44 == int64_t(newLeft.size());
        EXPECT_TRUE(opens) << ui.LastText();
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        CloseAll();
        return opens ? 1 : -1;
    };
    EXPECT_EQ(which(), 1) << ::testing::PrintToString(names());

    int olds = 0, news = 0;
    const int points = ForEachKillPoint(putOld, [&] { getAudio(); }, [&](int n) {
        SCOPED_TRACE("killed before change " + std::to_string(n));
        CleanUpAfterCrash(nullptr); // the next start
        const int w = which();
        EXPECT_NE(w, -1) << ::testing::PrintToString(names());
        olds += w == 0;
        news += w == 1;
    });
    RecordProperty("kill_points", points);
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 1); // killed among the renames and removals, and the run that ended

    putOld();
    const std::vector<std::string> changes = RecordFileChanges([&] { getAudio(); });
    CloseAll();
    int failedOld = 0;
    for (int failAt = 1; failAt <= int(changes.size()); ++failAt) {
        SCOPED_TRACE(changes[size_t(failAt) - 1]);
        putOld();
        ui.ClearEvents();
        RunFailingAt(failAt, getAudio);
        CloseAll();
        RemoveInternalProjektFolder(); // the exit finishes a step begun
        GetInternalProjektFolder();
        const int w = which();
        EXPECT_NE(w, -1) << ::testing::PrintToString(names());
        failedOld += w == 0;
    }
    EXPECT_GT(failedOld, 5);
    RecordProperty("failed_changes", int(changes.size()));
}

// Sound for one WAV (a mono stream, or stereo for a VIP whose first track is stereo) onto the
// name of a project of a channel pair: the question comes, and the WAV with its project file and
// overview takes the names as one step with the removal of the pair's files, so a kill leaves the
// old project or the new one with its project file.
TEST_F(VideoLinkTest, GetAudioAsOneWavOntoAPairProjectAsksAndReplacesTheProjectAsOneStep)
{
    RegisterString(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    RegisterString(333, "Überschreiben");
    avitest::AviSpec spec;
    spec.channels = 1;
    const std::string avi = Put("mono.avi", avitest::BuildAvi(spec));
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> oldSet = {
        {"vs.HDP", {'h', 'd', 'p'}}, {"vs.WA0", {'w', 'a', '0'}}, {"vs.WA1", {'w', 'a', '1'}},
        {"vs.H0", {'h', '0'}},       {"vs.H1", {'h', '1'}},
    };
    const std::string wav = (dir / "vs.WAV").string();
    auto putOld = [&] { PutOnly("mono.avi", oldSet); };
    // 0 the old set, 1 the new WAV with its own project file and overview, -1 a mix.
    auto which = [&] {
        size_t old = 0;
        for (const auto& [name, bytes] : oldSet)
            if (std::filesystem::exists(dir / name) && wavtest::ReadFile((dir / name).string()) == bytes)
                ++old;
        if (old == oldSet.size() && !std::filesystem::exists(wav))
            return 0;
        return old == 0 && NamesBeside("mono.avi") == std::vector<std::string>{"vs.H0", "vs.HDP", "vs.WAV"} ? 1 : -1;
    };
    putOld();
    ui.QueueFileAnswer((dir / "vs.hdp").string());
    ui.QueueAnswer(0); // "Abbruch"
    EXPECT_EQ(AviGetAudio(nullptr, avi.c_str()), 0);
    EXPECT_TRUE(ui.ShownContaining("existiert bereits")) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(which(), 0);

    auto getAudio = [&] { return GetAudioOnto(avi, "vs.hdp"); };
    putOld();
    ASSERT_EQ(getAudio(), 1) << ::testing::PrintToString(ui.Texts());
    CloseAll();
    EXPECT_EQ(which(), 1);
    int olds = 0, news = 0;
    const int points = ForEachKillPoint(putOld, [&] { getAudio(); }, [&](int n) {
        SCOPED_TRACE("killed before change " + std::to_string(n));
        CleanUpAfterCrash(nullptr);
        const int w = which();
        EXPECT_NE(w, -1) << "the new WAV beside files of the old project";
        (w == 1 ? news : olds) += 1;
        EXPECT_TRUE(TemporaryFilesIn(dir.string()).empty());
    });
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    RecordProperty("kill_points", points);

    // Each change failed in turn (and the program ended): the old project with one box naming the
    // project file the sound was to become, or the new one.
    putOld();
    const std::vector<std::string> changes = RecordFileChanges([&] { getAudio(); });
    int failedOld = 0;
    for (int failAt = 1; failAt <= int(changes.size()); ++failAt) {
        SCOPED_TRACE(changes[size_t(failAt) - 1]);
        putOld();
        ui.ClearEvents();
        RunFailingAt(failAt, getAudio);
        std::vector<std::string> boxes = ui.BoxTexts();
        boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                                   [](const std::string& b) { return b.find("existiert bereits") != std::string::npos; }),
                    boxes.end());
        CloseAll();
        RemoveInternalProjektFolder(); // the exit
        GetInternalProjektFolder();
        const int w = which();
        EXPECT_NE(w, -1);
        EXPECT_TRUE(TemporaryFilesIn(dir.string()).empty());
        if (w == 0) {
            ++failedOld;
            EXPECT_EQ(boxes, std::vector<std::string>{"Die Datei\n" + (dir / "vs.HDP").string() +
                                                      "\nkonnte nicht geschrieben werden (ist die Festplatte voll?)."});
        }
    }
    EXPECT_GT(failedOld, 0);
    RecordProperty("failed_changes", int(changes.size()));
    CloseAll();
}

// "Hole Audio aus AVI..." of a mono sound onto the name of a project the program made (one WAV
// with its project file and overview, or a channel pair): the new WAV takes the project's place
// together with its own project file and overview, and the old project's other files go, as one
// step. Killed before every change of a file and started again, the folder holds the old project
// byte for byte or the new one with its project file, which opens as the sound; never the WAV
// without a project file. The same with each change failing and the program ended.
TEST_F(VideoLinkTest, GetAudioAsOneWavLeavesTheOldProjectOrTheNewOneWithItsProjectFile)
{
    RegisterString(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    RegisterString(333, "Überschreiben");
    avitest::AviSpec spec;
    spec.channels = 1;
    const uint32_t frames = spec.frames * spec.audioFrames;
    // The sound of the test AVI: sample n is n, 16-bit little-endian.
    std::vector<uint8_t> sound;
    for (uint32_t n = 0; n < frames; ++n) {
        sound.push_back(uint8_t(n));
        sound.push_back(uint8_t(n >> 8));
    }
    struct Case {
        const char* what;
        int32_t channels;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"over a one-file project", 1, {"Take.H0", "Take.HDP", "Take.WAV", "mono.avi"}},
        {"over a channel pair", 2, {"Take.H0", "Take.H1", "Take.HDP", "Take.WA0", "Take.WA1", "mono.avi"}},
    };
    const std::string hdp = (dir / "Take.HDP").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAll();
        for (const auto& e : std::filesystem::directory_iterator(dir))
            std::filesystem::remove_all(e.path());
        const std::string avi = Put("mono.avi", avitest::BuildAvi(spec));
        {
            NewProjektInfo r{};
            r.np_Kind = PK_WAVE;
            r.np_Length = 5000;
            r.np_Bits = 16;
            r.np_Flags = MEM_HD | MEM_WAVEHEADER;
            r.np_Count = c.channels;
            r.np_SampleRate = 44100;
            r.np_Name = "Take.HDP";
            r.np_Directory = folder.c_str();
            ProjektInfo* old = CreateProjekt(&r);
            ASSERT_NE(old, nullptr) << ui.LastText();
            CloseAll();
        }
        ASSERT_EQ(NamesBeside("nothing"), c.names);
        const projektset::FolderFiles original = projektset::ReadFolder(dir);
        projektset::NamedStep step = projektset::StepOverFolder(dir);
        step.closeAll = [] { CloseAll(); };
        step.step = [&] {
            GetAudioOnto(avi, "Take.hdp");
            ProjektInfo* p = FindProjektByName("Take.HDP", LOOKUP_WAVE);
            return p && std::filesystem::exists(hdp) && p->pi_Length == int32_t(frames);
        };
        step.state = [&] {
            ui.ClearEvents();
            const projektset::FolderFiles now = projektset::ReadFolder(dir);
            int found = -1;
            if (now == original) {
                found = 0;
            } else if (projektset::NamesIn(dir) ==
                       std::vector<std::string>{"Take.H0", "Take.HDP", "Take.WAV", "mono.avi"}) {
                const std::vector<uint8_t> wav = wavtest::ReadFile(dir / "Take.WAV");
                if (wav.size() >= sound.size() &&
                    std::equal(sound.begin(), sound.end(), wav.end() - std::ptrdiff_t(sound.size()))) {
                    ProjektInfo* q = OpenWaveProjekt(hdp.c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
                    if (q && q->pi_Mode == 1 && q->pi_Length == int32_t(frames))
                        found = 1;
                }
            }
            EXPECT_NE(found, -1) << ::testing::PrintToString(projektset::NamesIn(dir)) << " " << ui.LastText();
            EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
            CloseAll();
            return found;
        };
        step.prepare();
        ASSERT_TRUE(step.step()) << ::testing::PrintToString(ui.Texts());
        EXPECT_TRUE(ui.ShownContaining("existiert bereits")) << ::testing::PrintToString(ui.Texts());
        CloseAll();
        // Its overview is as the reader takes it again: a value per 128 frames and the seal.
        EXPECT_EQ(std::filesystem::file_size(dir / "Take.H0"), frames / 128 * 2 + kOverviewSealBytes);
        EXPECT_EQ(step.state(), 1);
        const auto [points, failures] = projektset::KillAndFailAtEveryChange(step);
        RecordProperty("kill_points", points);
        RecordProperty("failed_changes", failures);
    }
    CloseAll();
}

TEST_F(VideoLinkTest, RemuxPutsTheSoundUnderTheCopiedVideo)
{
    // The fall-back for sound the AVI's chunks cannot take: 8-bit mono at 22050 Hz under a
    // video whose own sound is 16-bit stereo.
    const std::string avi = MakeVideo("film.avi", "-c:v mpeg4 -c:a pcm_s16le");
    const std::string wav = (dir / "new.wav").string();
    ASSERT_TRUE(Shell("ffmpeg -y -v quiet -f lavfi -i 'sine=f=1000:r=22050:d=3' -c:a pcm_u8 '" + wav + "'"));
    const std::string out = (dir / "out.avi").string();
    EXPECT_EQ(RemuxVideoWithSound(avi, wav, out), "");
    EXPECT_EQ(Output("ffmpeg -v error -i '" + out + "' -f null -"), "");
    // Every video packet is the source's.
    auto frames = [&](const std::string& path) {
        std::string all = Output("ffmpeg -v quiet -i '" + path + "' -map 0:v -c copy -f framemd5 -");
        std::string hashes;
        for (size_t at = 0; at < all.size();) {
            const size_t end = all.find('\n', at);
            const std::string line = all.substr(at, end - at);
            if (!line.empty() && line[0] != '#')
                hashes += line.substr(line.rfind(',') + 1) + "\n";
            at = end == std::string::npos ? all.size() : end + 1;
        }
        return hashes;
    };
    EXPECT_FALSE(frames(avi).empty());
    EXPECT_EQ(frames(out), frames(avi));
    // Its sound is the WAV's, as long as the video lets it be (two seconds).
    const std::string sound = Output("ffmpeg -v quiet -i '" + out + "' -map 0:a -f u8 -");
    const std::string source = Output("ffmpeg -v quiet -i '" + wav + "' -f u8 -");
    ASSERT_GE(sound.size(), 22050u * 19 / 10);
    EXPECT_LE(sound.size(), source.size());
    EXPECT_TRUE(source.compare(0, sound.size(), sound) == 0);
    // No sound to put under it: a reason, and nothing left behind.
    const std::string bad = (dir / "bad.avi").string();
    EXPECT_NE(RemuxVideoWithSound(avi, (dir / "missing.wav").string(), bad), "");
    EXPECT_FALSE(std::filesystem::exists(bad));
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
