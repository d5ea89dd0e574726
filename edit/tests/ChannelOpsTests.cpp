// Splitting, joining and converting the channel layout of wave projects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "edit/ChannelOps.h"
#include "edit/Convert.h"
#include "edit/EditHooks.h"
#include "store/RecordCopy.h"
#include "platform/StringTable.h"
#include "store/Export.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "platform/testing/KillPoints.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/PlayList.h"
#include "store/ProjektClose.h"
#include "store/ProjektFile.h"
#include "store/SampleFile.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/testing/ProjektFileSet.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"
#include "platform/testing/ShellCommands.h"
#include "store/SampleOps.h"
#include "store/ChannelFiles.h"
#include "store/Overview.h"
#include "store/SampleFileNames.h"

namespace fs = std::filesystem;

namespace {

class ChannelOpsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        for (int id : {IdsUsedByVipLayout, IdsWrongTrackCount, IdsJoinSelf, IdsJoinBits, IdsJoinRamWithHd})
            RegisterString(id, ("message " + std::to_string(id)).c_str());
        RegisterString(IdsJoinQuestion, "Soll das Projekt '%s' \nmit dem Projekt  '%s'\nverbunden werden?");
    }

    // A step that failed is told once, naming the project file, never a temporary name (a
    // placement left for the exit to finish names the file it could not place).
    void ExpectAFailureToldOnceNaming(const char* projektFile)
    {
        const std::vector<std::string> boxes = ui.BoxTexts();
        EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        for (const std::string& box : boxes)
            EXPECT_NE(box.find(projektFile), std::string::npos) << box;
        EXPECT_FALSE(ui.ShownContaining(".~")) << ::testing::PrintToString(ui.Texts());
    }

    ProjektInfo* Make(const char* name, uint32_t flags, int32_t length, int32_t channels, int32_t bits = 16)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = bits;
        r.np_Flags = flags;
        r.np_Count = channels;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        r.np_Tempo = 120.0;
        r.np_PPQ = 384;
        return CreateProjekt(&r);
    }
    static void Write(SampleInfo* s, const std::vector<float>& values)
    {
        VPointer* vp = CreateSamplePointer(s, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        for (float v : values)
            PutNextSample(vp, v);
        FreeVPointer(vp, VP_HERE);
    }
    static std::vector<float> Read(SampleInfo* s, int32_t at, int32_t count)
    {
        std::vector<float> out;
        VPointer* vp = CreateSamplePointer(s, at, VP_READ, VP_HERE, 0);
        for (int32_t i = 0; i < count; ++i)
            out.push_back(GetNextSample(vp));
        FreeVPointer(vp, VP_HERE);
        return out;
    }
    bool Exists(const char* name) const { return fs::exists(dir / name); }
};

TEST_F(ChannelOpsTest, SplitNames)
{
    char out[kMaxPathChars];
    MakeSplitName("Song.hdp", out, 0);
    EXPECT_STREQ(out, "Song1.hdp");
    MakeSplitName("Song.hdp", out, 1);
    EXPECT_STREQ(out, "Song2.hdp");
    MakeSplitName("AVeryLongProjectNameIndeed.rap", out, 1);
    EXPECT_STREQ(out, "AVeryLongProjectName2.rap");
    MakeSplitName("NoDot", out, 0);
    EXPECT_STREQ(out, "NoDot1");
}

TEST_F(ChannelOpsTest, SongSplitsIntoSongOneAndSongTwo)
{
    ProjektInfo* song = Make("Song.hdp", MEM_HD, 3000, 2);
    ASSERT_NE(song, nullptr) << ui.LastText();
    Write(GetProjektSample(song, 0), {100, 200, 300});
    Write(GetProjektSample(song, 1), {-1, -2, -3});
    RangeEntryDesc range{10, 500, -100, 100, "Vers"};
    NewRangeEntry(song, &range);
    ASSERT_EQ(SaveProjektByKind(song, 0, 0, 1), 1);
    ASSERT_TRUE(Exists("Song.hdp"));

    ProjektInfo* second = SplitLRWave(song);
    ASSERT_NE(second, nullptr) << ui.LastText();
    EXPECT_STREQ(song->pi_Name, "Song1.hdp");
    EXPECT_STREQ(second->pi_Name, "Song2.hdp");
    EXPECT_EQ(song->pi_Mode, 1);
    EXPECT_EQ(second->pi_Mode, 1);
    EXPECT_EQ(second->pi_Length, 3000);
    EXPECT_EQ(Read(GetProjektSample(song, 0), 0, 3), (std::vector<float>{100, 200, 300}));
    EXPECT_EQ(Read(GetProjektSample(second, 0), 0, 3), (std::vector<float>{-1, -2, -3}));
    EXPECT_EQ(second->pi_RangeCount, 1);
    EXPECT_EQ(song->pi_VisibleEndChannels[0], 1);
    // Every file is under its new name, and nothing is left under the old one.
    EXPECT_TRUE(Exists("Song1.hdp"));
    EXPECT_TRUE(Exists("Song2.hdp"));
    EXPECT_FALSE(Exists("Song.hdp"));
    for (ProjektInfo* p : {song, second}) {
        SampleInfo* s = GetProjektSample(p, 0);
        ASSERT_TRUE(s->si_Extension);
        EXPECT_TRUE(fs::exists(s->si_Extension->sf_Path)) << s->si_Extension->sf_Path;
        EXPECT_NE(std::string(s->si_Extension->sf_Path).find(p == song ? "Song1" : "Song2"), std::string::npos);
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().stem().string(), "Song") << entry.path();
}

// A file of a half's name is asked about before anything changes: "Abbruch" leaves the project
// whole and the file as it was, "Überschreiben" lets the half take its place.
TEST_F(ChannelOpsTest, ASplitAsksAboutAFileOfAHalfsName)
{
    RegisterString(334, "Kann nicht umbenennen:\n%s in\n%s\nGrund: Die Datei existiert bereits.");
    ProjektInfo* song = Make("Song.hdp", MEM_HD, 300, 2);
    ASSERT_NE(song, nullptr) << ui.LastText();
    Write(GetProjektSample(song, 1), {-1, -2, -3});
    { std::ofstream(dir / "Song2.hdp") << "another project's file"; }
    ui.QueueAnswer(2); // "Abbruch"
    EXPECT_EQ(SplitLRWave(song), nullptr);
    EXPECT_TRUE(ui.ShownContaining("Song2.hdp\nGrund: Die Datei existiert bereits.")) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(song->pi_Mode, 2);
    EXPECT_STREQ(song->pi_Name, "Song.hdp");
    EXPECT_EQ(Read(GetProjektSample(song, 1), 0, 3), (std::vector<float>{-1, -2, -3}));
    std::ifstream in(dir / "Song2.hdp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "another project's file");

    ui.QueueAnswer(1); // "Überschreiben"
    ProjektInfo* second = SplitLRWave(song);
    ASSERT_NE(second, nullptr) << ui.LastText();
    EXPECT_EQ(ui.AnswersLeft(), 0u);
    EXPECT_EQ(Read(GetProjektSample(second, 0), 0, 3), (std::vector<float>{-1, -2, -3}));
    DeleteProjekt(second);
    ProjektInfo* reopened = OpenWaveProjekt((dir / "Song2.hdp").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(reopened, nullptr) << ui.LastText();
    EXPECT_EQ(Read(GetProjektSample(reopened, 0), 0, 3), (std::vector<float>{-1, -2, -3}));
}

// A project with an undo history changes its layout too: the history, whose copies hold the
// old layout, goes first.
TEST_F(ChannelOpsTest, AnUndoHistoryGoesBeforeTheLayoutChanges)
{
    Settings.UndoFlags = 3;
    ProjektInfo* song = Make("Undone.rap", MEM_RAM, 300, 2);
    ASSERT_NE(song, nullptr) << ui.LastText();
    ASSERT_NE(SaveUndoRange(song, 0, 10, 0, 10, UNDO_REPLACE, 0), nullptr) << ui.LastText();
    ASSERT_EQ(song->pi_UndoHistoryCount, 1);

    ProjektInfo* second = SplitLRWave(song);
    ASSERT_NE(second, nullptr) << ui.LastText();
    EXPECT_EQ(song->pi_Mode, 1);
    EXPECT_EQ(song->pi_UndoHistoryCount, 0);
    EXPECT_TRUE(IsListEmpty(&song->pi_UndoHistory));
}

// The new project is asked for at 16 bits; a float channel keeps its width in it.
TEST_F(ChannelOpsTest, ASplitKeepsTheChannelsOwnWidth)
{
    for (int32_t bits : {8, 16, 24}) {
        ProjektInfo* p = Make("Wide.rap", MEM_RAM, 100, 2, bits);
        ASSERT_NE(p, nullptr);
        ProjektInfo* second = SplitLRWave(p);
        ASSERT_NE(second, nullptr) << bits;
        EXPECT_EQ(second->pi_BytesPerSample, GetProjektSample(second, 0)->si_BytesPerSample) << bits;
        EXPECT_EQ(second->pi_BytesPerSample, p->pi_BytesPerSample) << bits;
        DeleteProjekt(second);
        DeleteProjekt(p);
    }
}

TEST_F(ChannelOpsTest, LayoutChangesAreRefusedWhereTheyWouldBreakSomething)
{
    ProjektInfo* mono = Make("Mono.rap", MEM_RAM, 100, 1);
    EXPECT_EQ(SplitLRWave(mono), nullptr);
    EXPECT_TRUE(ui.Shown("message 61239"));
    // A VIP object plays the first channel.
    ProjektInfo* stereo = Make("Used.rap", MEM_RAM, 100, 2);
    SampleInfo* used = LockSample(GetProjektSample(stereo, 0));
    EXPECT_EQ(SplitLRWave(stereo), nullptr);
    EXPECT_EQ(LRWaveToMono(stereo), 0);
    EXPECT_TRUE(ui.Shown("message 61334"));
    EXPECT_EQ(stereo->pi_Mode, 2);
    UnLockSample(used);
}

TEST_F(ChannelOpsTest, TwoChannelsToOneAndBack)
{
    ProjektInfo* p = Make("Duo.rap", MEM_RAM, 4, 2);
    Write(GetProjektSample(p, 0), {10, 20, -30, 100});
    Write(GetProjektSample(p, 1), {20, 40, -10, -100});
    ASSERT_EQ(LRWaveToMono(p), 1);
    EXPECT_EQ(p->pi_Mode, 1);
    EXPECT_EQ(Read(GetProjektSample(p, 0), 0, 4), (std::vector<float>{15, 30, -20, 0}));
    ASSERT_EQ(MonoToLRWave(p), 1);
    ASSERT_EQ(p->pi_Mode, 2);
    EXPECT_EQ(Read(GetProjektSample(p, 1), 0, 4), (std::vector<float>{15, 30, -20, 0}));
    EXPECT_EQ(p->pi_VisibleEndChannels[2], 2);
    EXPECT_EQ(MonoToLRWave(p), 0); // already two
}

// After an edit the project has undo copies of its old layout: each layout change drops them
// and goes ahead, and no undo copy is left behind.
TEST_F(ChannelOpsTest, LayoutChangesDropTheWaveUndoHistory)
{
    Settings.UndoFlags |= kUndoFlagWave;
    auto edited = [&](const char* name) {
        ProjektInfo* p = Make(name, MEM_RAM, 100, 2);
        ProjektInfo* copy = SaveUndoRange(p, 0, 10, 0, 10, UNDO_REPLACE, 0);
        EXPECT_NE(copy, nullptr);
        EXPECT_EQ(p->pi_UndoHistoryCount, 1);
        return std::make_pair(p, copy ? std::string(copy->pi_Name) : std::string());
    };
    auto [mono, monoCopy] = edited("ToMono.rap");
    ASSERT_EQ(LRWaveToMono(mono), 1) << ui.LastText();
    EXPECT_EQ(mono->pi_Mode, 1);
    EXPECT_EQ(mono->pi_UndoHistoryCount, 0);
    EXPECT_EQ(FindProjektByName(monoCopy.c_str(), LOOKUP_WAVE), nullptr);

    ASSERT_NE(SaveUndoRange(mono, 0, 10, 0, 10, UNDO_REPLACE, 0), nullptr);
    ASSERT_EQ(MonoToLRWave(mono), 1) << ui.LastText();
    EXPECT_EQ(mono->pi_Mode, 2);
    EXPECT_EQ(mono->pi_UndoHistoryCount, 0);

    auto [split, splitCopy] = edited("Split.rap");
    ProjektInfo* second = SplitLRWave(split);
    ASSERT_NE(second, nullptr) << ui.LastText();
    EXPECT_EQ(split->pi_Mode, 1);
    EXPECT_EQ(split->pi_UndoHistoryCount, 0);
    EXPECT_EQ(FindProjektByName(splitCopy.c_str(), LOOKUP_WAVE), nullptr);
}

TEST_F(ChannelOpsTest, JoiningTwoMonoProjects)
{
    ProjektInfo* a = Make("A.rap", MEM_RAM, 100, 1);
    ProjektInfo* b = Make("B.rap", MEM_RAM, 150, 1);
    Write(GetProjektSample(a, 0), std::vector<float>(100, 7));
    Write(GetProjektSample(b, 0), std::vector<float>(150, 9));
    ui.QueueAnswer(2); // "Abbruch"
    EXPECT_EQ(JoinProjekte(a, b), 0);
    EXPECT_EQ(a->pi_Mode, 1);
    ui.QueueAnswer(1);
    EXPECT_EQ(JoinProjekte(a, a), 0);
    EXPECT_TRUE(ui.Shown("message 61287"));

    ui.QueueAnswer(1);
    ASSERT_EQ(JoinProjekte(a, b), 1) << ui.LastText();
    EXPECT_FALSE(IsWaveProjektOpen(b));
    ASSERT_EQ(a->pi_Mode, 2);
    EXPECT_EQ(a->pi_Length, 150);
    EXPECT_EQ(Read(GetProjektSample(a, 0), 98, 3), (std::vector<float>{7, 7, 0}));
    EXPECT_EQ(Read(GetProjektSample(a, 1), 148, 2), (std::vector<float>{9, 9}));

    ProjektInfo* c = Make("C.rap", MEM_RAM, 10, 1, 8);
    ProjektInfo* d = Make("D.rap", MEM_RAM, 10, 1, 16);
    ui.QueueAnswer(1);
    EXPECT_EQ(JoinProjekte(c, d), 0);
    EXPECT_TRUE(ui.Shown("message 61290"));
}

// On a VIP the sources of the selected objects are split and the objects follow their channels.
TEST_F(ChannelOpsTest, SplittingTheSourcesOfAVip)
{
    Settings.UndoFlags |= kUndoFlagVip;
    ProjektInfo* song = Make("Song.hdp", MEM_HD, 3000, 2);
    ASSERT_NE(song, nullptr);
    NewProjektInfo r{};
    r.np_Length = 10000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 2;
    r.np_Name = "Mix.VIP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    PlayListEntry* objects[2];
    for (int32_t t = 0; t < 2; ++t) {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(song, t));
        o->pl_Projekt = song;
        o->pl_SrcEnd = 1000;
        o->pl_PosEnd = 1000;
        o->pl_Group = 7;
        o->pl_ObjFlags = OBJ_SELECTED;
        SampleInfo* track = GetProjektSample(vip, t);
        AddTail(&track->si_Objects, ToNode(o));
        ++track->si_ObjectCount;
        objects[t] = o;
    }
    // A file of the name the second half would take: asked about, "Abbruch" splits nothing.
    { std::ofstream(dir / "Song2.S0") << "mine"; }
    ui.QueueAnswer(2);
    EXPECT_EQ(SplitLRWaveInVip(vip), 0);
    EXPECT_EQ(song->pi_Mode, 2);
    fs::remove(dir / "Song2.S0");

    ASSERT_EQ(SplitLRWaveInVip(vip), 1) << ui.LastText();
    ProjektInfo* second = objects[1]->pl_Projekt;
    ASSERT_NE(second, song);
    EXPECT_STREQ(second->pi_Name, "Song2.hdp");
    EXPECT_STREQ(song->pi_Name, "Song1.hdp");
    EXPECT_EQ(objects[0]->pl_Projekt, song);
    EXPECT_EQ(objects[1]->pl_Sample, GetProjektSample(second, 0));
    for (PlayListEntry* o : objects) {
        EXPECT_EQ(o->pl_ObjFlags & OBJ_SELECTED, 0u);
        EXPECT_EQ(o->pl_Group, 0);
    }
}

// "Mono aus L/R" on a stereo hard-disk project of two channel files: the mix is made whole under
// temporary names beside the names of one channel; then it takes them, the project file names
// one channel and the files of the two go, as one placement. Killed before any change of a file
// and started again, the folder holds the two channels as they were (their files byte for byte)
// or the one mixed channel with nothing of the two left, never the mix beside a channel of the
// two; the same with any change failing and the program ended.
TEST_F(ChannelOpsTest, MonoFromTwoChannelFilesKilledOrFailingAnywhereLeavesTheTwoChannelsOrTheMix)
{
    const int32_t frames = 20000;
    {
        ProjektInfo* p = Make("Duo.HDP", MEM_HD | MEM_WAVEHEADER, frames, 2);
        ASSERT_NE(p, nullptr) << ui.LastText();
        Write(GetProjektSample(p, 0), std::vector<float>(size_t(frames), 1000.0f));
        Write(GetProjektSample(p, 1), std::vector<float>(size_t(frames), 3000.0f));
        ASSERT_EQ(SaveWaveProjekt(p), 1) << ui.LastText();
        DeleteProjekt(p);
    }
    const projektset::FolderFiles original = projektset::ReadFolder(dir);
    auto bytesNow = [&](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto bytesBefore = [&](const char* name) {
        for (const auto& [n, bytes] : original)
            if (n == name)
                return bytes;
        return std::vector<char>{};
    };
    projektset::NamedStep c = projektset::StepOverFolder(dir);
    auto open = [&] { return OpenWaveProjekt((dir / "Duo.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr); };
    c.step = [&] {
        ProjektInfo* p = open();
        ui.ClearEvents();
        const bool done = p && LRWaveToMono(p) == 1;
        EXPECT_LE(ui.BoxTexts().size(), 1u) << ::testing::PrintToString(ui.BoxTexts());
        if (p && !done) {
            ExpectAFailureToldOnceNaming("Duo.HDP");
            EXPECT_EQ(p->pi_Mode, 2);
        }
        return done;
    };
    c.state = [&] {
        ui.ClearEvents();
        const std::vector<std::string> names = projektset::NamesIn(dir);
        int found = -1;
        std::vector<float> values;
        if (names == std::vector<std::string>{"Duo.H0", "Duo.H1", "Duo.HDP", "Duo.WA0", "Duo.WA1"}) {
            bool same = true;
            for (const char* n : {"Duo.HDP", "Duo.WA0", "Duo.WA1"})
                same = same && bytesNow(n) == bytesBefore(n);
            found = same ? 0 : -1;
            values = {1000.0f, 3000.0f};
        } else if (names == std::vector<std::string>{"Duo.H0", "Duo.HDP", "Duo.WAV"}) {
            found = 1;
            values = {2000.0f};
        }
        ProjektInfo* q = found >= 0 ? open() : nullptr;
        bool ok = q && q->pi_Mode == int32_t(values.size()) && q->pi_Length == frames;
        for (size_t i = 0; ok && i < values.size(); ++i) {
            SampleInfo* s = GetProjektSample(q, int32_t(i));
            ok = Read(s, 0, 1).at(0) == values[i] && Read(s, frames - 1, 1).at(0) == values[i] && s->si_SubSample &&
                 Read(s->si_SubSample, 0, 1).at(0) == values[i];
        }
        EXPECT_TRUE(ok) << ::testing::PrintToString(names) << " " << (q ? q->pi_Mode : -1) << " " << ui.LastText();
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        c.closeAll();
        return ok ? found : -1;
    };
    const auto [points, failures] = projektset::KillAndFailAtEveryChange(c);
    RecordProperty("kill_points", points);
    RecordProperty("failed_changes", failures);

    // Run here: the mix is the project's one channel, drawn from an overview of its own.
    c.prepare();
    ProjektInfo* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(LRWaveToMono(p), 1) << ui.LastText();
    EXPECT_EQ(p->pi_Mode, 1);
    SampleInfo* mix = GetProjektSample(p, 0);
    ASSERT_TRUE(mix && mix->si_SubSample);
    EXPECT_EQ(mix->si_SubSample->si_Length, frames / kOverviewRatio);
    EXPECT_EQ(Read(mix->si_SubSample, 0, mix->si_SubSample->si_Length),
              std::vector<float>(size_t(frames / kOverviewRatio), 2000.0f));
    EXPECT_STREQ(mix->si_Extension->sf_Path, (dir / "Duo.WAV").c_str());
    c.closeAll();
}

// A WAV opened in place with chunks of its own (cue points, their labels, texts; before or behind
// its samples) made two channels ("1 Mono -> LR-Wave") and mixed back ("Mono aus L/R") is the
// WAV it was: every chunk of it stays, byte for byte, around the mixed samples. Read back by a
// RIFF walk here and decoded by ffmpeg.
TEST_F(ChannelOpsTest, AWavMadeTwoChannelsAndMixedBackKeepsItsOwnChunks)
{
    using wavtest::Bytes;
    const int32_t frames = 30011;
    Bytes samples;
    for (int32_t i = 0; i < frames; ++i)
        samples.Le16(uint32_t(int32_t(i % 4001) - 2000));
    const Bytes fmt = wavtest::Chunk("fmt ", Bytes().Le16(1).Le16(1).Le32(44100).Le32(88200).Le16(2).Le16(16));
    const Bytes cue = wavtest::Chunk("cue ", Bytes().Le32(1).Le32(7).Le32(1234).Tag("data").Le32(0).Le32(0).Le32(1234));
    const Bytes labels = wavtest::List("adtl", wavtest::Chunk("labl", Bytes().Le32(7).Text("Refrain")));
    const Bytes info = wavtest::List("INFO", wavtest::Chunk("INAM", Bytes().Text("Titel")));
    const Bytes junk = wavtest::Chunk("junk", Bytes().U8(1).U8(2).U8(3));
    struct Case {
        const char* what;
        std::vector<Bytes> before; // the chunks before the data chunk, then those behind it
        std::vector<Bytes> behind;
    };
    const std::vector<Case> cases = {
        {"chunks behind the samples", {fmt}, {cue, labels, info}},
        {"chunks on both sides", {fmt, info, junk}, {cue, labels}},
    };
    // The top-level chunks of a RIFF file: each id with its whole chunk's bytes.
    auto chunksOf = [](const std::vector<uint8_t>& file) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
        for (size_t at = 12; at + 8 <= file.size();) {
            const uint32_t size = uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 | uint32_t(file[at + 6]) << 16 |
                                  uint32_t(file[at + 7]) << 24;
            const size_t end = std::min(file.size(), at + 8 + size + (size & 1));
            out.emplace_back(std::string(file.begin() + long(at), file.begin() + long(at) + 4),
                             std::vector<uint8_t>(file.begin() + long(at), file.begin() + long(end)));
            at = end;
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        projektset::DeleteEveryProjekt();
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        Bytes body;
        for (const Bytes& b : c.before)
            body.Raw(b.b);
        body.Raw(wavtest::Chunk("data", samples).b);
        for (const Bytes& b : c.behind)
            body.Raw(b.b);
        const std::vector<uint8_t> original = wavtest::Riff("WAVE", body).b;
        const std::string path = Put("Song.WAV", original);
        ProjektInfo* p = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
        ASSERT_NE(p, nullptr) << ui.LastText();
        ASSERT_EQ(MonoToLRWave(p), 1) << ui.LastText();
        ASSERT_TRUE(Exists("Song.WA0") && Exists("Song.WA1")) << ::testing::PrintToString(projektset::NamesIn(dir));
        ASSERT_EQ(LRWaveToMono(p), 1) << ui.LastText();
        projektset::DeleteEveryProjekt();
        EXPECT_EQ(projektset::NamesIn(dir), (std::vector<std::string>{"Song.H0", "Song.HDP", "Song.WAV"}));

        const std::vector<uint8_t> after = wavtest::ReadFile(path);
        const auto was = chunksOf(original);
        const auto now = chunksOf(after);
        ASSERT_EQ(now.size(), was.size()) << ::testing::PrintToString(now.size());
        for (size_t i = 0; i < was.size(); ++i) {
            EXPECT_EQ(now[i].first, was[i].first) << i;
            EXPECT_TRUE(now[i].second == was[i].second) << was[i].first;
        }
        // The mix of two equal channels is the channel: ffmpeg reads the samples as they were.
        const std::string decoded = Output("ffmpeg -v quiet -i '" + path + "' -f s16le -");
        EXPECT_TRUE(decoded == std::string(samples.b.begin(), samples.b.end())) << decoded.size();
        // The program reads it back with its markers.
        ProjektInfo* q = OpenWaveProjekt((dir / "Song.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        ASSERT_NE(q, nullptr) << ui.LastText();
        EXPECT_EQ(q->pi_Mode, 1);
        EXPECT_EQ(q->pi_Length, frames);
    }
    projektset::DeleteEveryProjekt();
}

// Every overview file a channel conversion writes is one the reader takes as it is: once the
// projects are closed, each holds one value per 128 frames of its channel and the seal that
// names the channel, and opening the project again builds no overview from the channel. Its
// values are the peaks of the channel's groups, computed here from the samples.
TEST_F(ChannelOpsTest, EveryOverviewAConversionWritesIsTakenAsItIsWhenReopened)
{
    static int channelBuilds;
    struct Case {
        const char* what;
        int32_t bits;
        int32_t frames;
        std::vector<std::pair<const char*, int32_t>> before; // project files and channel counts
        std::function<bool(std::vector<ProjektInfo*>&)> step;
    };
    const std::string target = (dir / "Other.HDP").string();
    const std::vector<Case> cases = {
        {"1 Mono -> LR-Wave, 16 bit", 16, 88200, {{"Solo.HDP", 1}},
         [](std::vector<ProjektInfo*>& p) { return MonoToLRWave(p[0]) == 1; }},
        {"1 Mono -> LR-Wave, 24 bit", 24, 40000, {{"Solo.HDP", 1}},
         [](std::vector<ProjektInfo*>& p) { return MonoToLRWave(p[0]) == 1; }},
        {"Mono aus L/R, 16 bit", 16, 88200, {{"Duo.HDP", 2}},
         [](std::vector<ProjektInfo*>& p) { return LRWaveToMono(p[0]) == 1; }},
        {"Mono aus L/R, 24 bit", 24, 40000, {{"Duo.HDP", 2}},
         [](std::vector<ProjektInfo*>& p) { return LRWaveToMono(p[0]) == 1; }},
        {"split", 16, 30000, {{"Duo.HDP", 2}},
         [](std::vector<ProjektInfo*>& p) { return SplitLRWave(p[0]) != nullptr; }},
        {"join", 24, 30000, {{"A.HDP", 1}, {"B.HDP", 1}},
         [this](std::vector<ProjektInfo*>& p) {
             ui.QueueAnswer(1);
             return JoinProjekte(p[0], p[1]) == 1;
         }},
        {"two mono files as a new project", 16, 30000, {{"Solo.HDP", 1}},
         [&target](std::vector<ProjektInfo*>& p) {
             return SaveInFormatTo(p[0], SaveFormatChoice{LAYOUT_TWO_MONO, 1, 1}, target.c_str()) != nullptr;
         }},
        {"24 bit to float in place", 24, 30000, {{"Duo.HDP", 2}},
         [](std::vector<ProjektInfo*>& p) { return ConvertProjektBitsQuick(p[0], 1) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        projektset::DeleteEveryProjekt();
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        const float unit = c.bits > 16 ? 1.0f / 8388608.0f : 1.0f;
        for (const auto& [name, channels] : c.before) {
            ProjektInfo* p = Make(name, MEM_HD | MEM_WAVEHEADER, c.frames, channels, c.bits);
            ASSERT_NE(p, nullptr) << ui.LastText();
            for (int32_t k = 0; k < channels; ++k) {
                std::vector<float> values(size_t(c.frames));
                for (int32_t i = 0; i < c.frames; ++i)
                    values[size_t(i)] = float((i * (k + 1)) % 3001 - 1500) * unit;
                Write(GetProjektSample(p, k), values);
            }
            ASSERT_EQ(SaveWaveProjekt(p), 1) << ui.LastText();
        }
        projektset::DeleteEveryProjekt();
        std::vector<ProjektInfo*> opened;
        for (const auto& before : c.before) {
            opened.push_back(OpenWaveProjekt((dir / before.first).c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr));
            ASSERT_NE(opened.back(), nullptr) << ui.LastText();
        }
        ui.ClearEvents();
        ASSERT_TRUE(c.step(opened)) << ui.LastText();
        projektset::DeleteEveryProjekt();
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});

        ScopedOverviewBuild count([](SampleInfo* record, int32_t start, int32_t n, int progress) {
            if (record->si_SubLevel == 0)
                ++channelBuilds;
            return BuildSubSample(record, start, n, progress);
        });
        // What the conversion left, before any reopen touches it.
        std::map<std::string, int64_t> left;
        for (const auto& e : fs::directory_iterator(dir))
            left[e.path().string()] = int64_t(fs::file_size(e.path()));
        int projects = 0;
        for (const std::string& name : projektset::NamesIn(dir)) {
            if (!projektset::IsProjektFile(name))
                continue;
            ++projects;
            SCOPED_TRACE(name);
            channelBuilds = 0;
            ProjektInfo* q = OpenWaveProjekt((dir / name).c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
            ASSERT_NE(q, nullptr) << ui.LastText();
            EXPECT_EQ(channelBuilds, 0) << "an overview file was found unfit and built anew";
            std::vector<std::pair<std::string, int64_t>> sizes;
            for (int32_t k = 0; k < q->pi_Mode; ++k) {
                SampleInfo* s = GetProjektSample(q, k);
                ASSERT_TRUE(s && s->si_SubSample && s->si_SubSample->si_Extension);
                SampleInfo* level1 = s->si_SubSample;
                const int32_t values = s->si_Length / kOverviewRatio;
                EXPECT_EQ(level1->si_Length, values);
                const std::vector<float> samples = Read(s, 0, s->si_Length);
                std::vector<float> peaks(size_t(values), 0.0f);
                for (size_t i = 0; i < size_t(values) * kOverviewRatio; ++i)
                    peaks[i / kOverviewRatio] = std::max(peaks[i / kOverviewRatio], std::abs(samples[i]));
                EXPECT_EQ(Read(level1, 0, values), peaks) << "channel " << k;
                sizes.emplace_back(level1->si_Extension->sf_Path,
                                   int64_t(values) * level1->si_FileBytesPerSample + kOverviewSealBytes);
            }
            projektset::DeleteEveryProjekt();
            // Each overview file was as long as the reader wants it: its values and the seal.
            for (const auto& [overview, size] : sizes)
                EXPECT_EQ(left[overview], size) << overview;
        }
        EXPECT_GE(projects, 1);
    }
}

} // namespace

namespace {

using projektset::FolderFiles;
using projektset::ReadFolder;

} // namespace

// A stereo hard-disk project of two channel files split into its halves: the second channel's
// files and the first's take the names of the halves, the two project files are written and the
// files of the whole go as one placement. Killed before any change of a file and started again,
// the whole project opens as it was with nothing of the halves beside it, or both halves open,
// each with its channel, with nothing of the whole left; the same with any change failing and
// the program ended.
TEST_F(ChannelOpsTest, ASplitKilledOrFailingAnywhereLeavesTheWholeOrBothHalves)
{
    const int32_t frames = 20000;
    {
        ProjektInfo* p = Make("Song.HDP", MEM_HD | MEM_WAVEHEADER, frames, 2);
        ASSERT_NE(p, nullptr) << ui.LastText();
        Write(GetProjektSample(p, 0), std::vector<float>(size_t(frames), 1000.0f));
        Write(GetProjektSample(p, 1), std::vector<float>(size_t(frames), -3000.0f));
        ASSERT_EQ(SaveWaveProjekt(p), 1) << ui.LastText();
        DeleteProjekt(p);
    }
    projektset::NamedStep c = projektset::StepOverFolder(dir);
    c.step = [&] {
        ProjektInfo* p = OpenWaveProjekt((dir / "Song.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        return p && SplitLRWave(p) != nullptr;
    };
    auto opens = [&](const char* name, int32_t channels, std::vector<float> last) {
        ProjektInfo* q = OpenWaveProjekt((dir / name).c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        bool ok = q && q->pi_Mode == channels && q->pi_Length == frames;
        for (int32_t i = 0; ok && i < channels; ++i)
            ok = Read(GetProjektSample(q, i), frames - 1, 1) == std::vector<float>{last[size_t(i)]};
        EXPECT_TRUE(ok) << name << " " << (q ? q->pi_Mode : -1) << " " << ui.LastText();
        return ok;
    };
    c.state = [&] {
        ui.ClearEvents();
        const std::vector<std::string> names = projektset::NamesIn(dir);
        int found = -1;
        if (names == std::vector<std::string>{"Song.H0", "Song.H1", "Song.HDP", "Song.WA0", "Song.WA1"})
            found = opens("Song.HDP", 2, {1000.0f, -3000.0f}) ? 0 : -1;
        else if (names == std::vector<std::string>{"Song1.H0", "Song1.HDP", "Song1.WAV", "Song2.H0", "Song2.HDP",
                                                   "Song2.WAV"})
            found = opens("Song1.HDP", 1, {1000.0f}) && opens("Song2.HDP", 1, {-3000.0f}) ? 1 : -1;
        EXPECT_NE(found, -1) << ::testing::PrintToString(names);
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        c.closeAll();
        return found;
    };
    const auto [points, failures] = projektset::KillAndFailAtEveryChange(c);
    RecordProperty("kill_points", points);
    RecordProperty("failed_changes", failures);
}

// Two mono hard-disk projects of different lengths joined into one of two channels: the shorter
// one is lengthened with silence as a step of its own, then the second channel's file and
// overview take the names of the project's second channel (the first channel's WAV those of the
// first of two), the project file names both, and the other project's file goes, as one
// placement, whichever of the two the other joins. Killed before any change of a file and started
// again, the two mono projects open (the shorter one as it was or lengthened with silence) with
// nothing of a joined project beside them, or the joined project opens with both channels and
// nothing of the other is left; the same with any change failing and the program ended.
TEST_F(ChannelOpsTest, AJoinKilledOrFailingAnywhereLeavesTheTwoMonoProjectsOrTheJoinedOne)
{
    for (const auto& [name, length, value] : {std::tuple{"A.HDP", 20000, 1000.0f}, std::tuple{"B.HDP", 30000, -3000.0f}}) {
        ProjektInfo* p = Make(name, MEM_HD | MEM_WAVEHEADER, length, 1);
        ASSERT_NE(p, nullptr) << ui.LastText();
        Write(GetProjektSample(p, 0), std::vector<float>(size_t(length), value));
        ASSERT_EQ(SaveWaveProjekt(p), 1) << ui.LastText();
        DeleteProjekt(p);
    }
    projektset::NamedStep c = projektset::StepOverFolder(dir);
    bool bLeft = false; // B the project the other joins, its channel the left one
    auto open = [&](const char* file) { return OpenWaveProjekt((dir / file).c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr); };
    c.step = [&] {
        ProjektInfo* a = open("A.HDP");
        ProjektInfo* b = open("B.HDP");
        ui.QueueAnswer(1); // "Verbinden"
        return a && b && (bLeft ? JoinProjekte(b, a) : JoinProjekte(a, b)) == 1;
    };
    c.state = [&] {
        ui.ClearEvents();
        // The journal of a lengthening a kill cut is put back when its project opens.
        std::vector<std::string> names = projektset::NamesIn(dir);
        names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n == "A.WAV.zjr"; }),
                    names.end());
        bool ok = false;
        int found = -1;
        if (names == std::vector<std::string>{"A.H0", "A.HDP", "A.WAV", "B.H0", "B.HDP", "B.WAV"}) {
            found = 0;
            ProjektInfo* a = open("A.HDP");
            ProjektInfo* b = open("B.HDP");
            ok = a && b && a->pi_Mode == 1 && b->pi_Mode == 1 && b->pi_Length == 30000 &&
                 (a->pi_Length == 20000 || a->pi_Length == 30000) &&
                 Read(GetProjektSample(a, 0), 19999, 1) == std::vector<float>{1000.0f} &&
                 Read(GetProjektSample(b, 0), 29999, 1) == std::vector<float>{-3000.0f} &&
                 (a->pi_Length == 20000 || Read(GetProjektSample(a, 0), 29999, 1) == std::vector<float>{0.0f});
            ok = ok && projektset::NamesIn(dir) == names;
        } else if (!bLeft && names == std::vector<std::string>{"A.H0", "A.H1", "A.HDP", "A.WA0", "A.WA1"}) {
            found = 1;
            ProjektInfo* a = open("A.HDP");
            ok = a && a->pi_Mode == 2 && a->pi_Length == 30000 &&
                 Read(GetProjektSample(a, 0), 19999, 2) == std::vector<float>{1000.0f, 0.0f} &&
                 Read(GetProjektSample(a, 1), 29999, 1) == std::vector<float>{-3000.0f};
        } else if (bLeft && names == std::vector<std::string>{"B.H0", "B.H1", "B.HDP", "B.WA0", "B.WA1"}) {
            found = 1;
            ProjektInfo* b = open("B.HDP");
            ok = b && b->pi_Mode == 2 && b->pi_Length == 30000 &&
                 Read(GetProjektSample(b, 0), 29999, 1) == std::vector<float>{-3000.0f} &&
                 Read(GetProjektSample(b, 1), 19999, 2) == std::vector<float>{1000.0f, 0.0f};
        }
        EXPECT_TRUE(ok) << ::testing::PrintToString(names) << " " << ui.LastText();
        for (const std::string& box : ui.BoxTexts()) // the put back is said, nothing else
            EXPECT_NE(box.find("wurde unterbrochen, als das Programm endete"), std::string::npos) << box;
        c.closeAll();
        return ok ? found : -1;
    };
    // The longer one joined into the shorter one, and the shorter one into the longer one.
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "A joins B" : "B joins A");
        bLeft = left;
        const auto [points, failures] = projektset::KillAndFailAtEveryChange(c);
        RecordProperty(left ? "kill_points_b_left" : "kill_points", points);
        RecordProperty(left ? "failed_changes_b_left" : "failed_changes", failures);
    }
}

// A mono hard-disk project made one of two channels: the second channel's file and overview are
// made whole under temporary names, then they take the names of the second of two channels, the
// first channel's WAV those of the first (".WAV" -> ".WA0"), and the project file names both, as
// one placement. Killed before any change of a file and started again, the mono project opens as
// it was with nothing of a second channel beside it, or the project opens with two channels that
// hold the same samples, its channel files alike byte for byte; the same with any change failing
// and the program ended.
TEST_F(ChannelOpsTest, MonoToTwoChannelsKilledOrFailingAnywhereLeavesTheMonoProjectOrTheOneOfTwo)
{
    const int32_t frames = 20000;
    {
        ProjektInfo* p = Make("Solo.HDP", MEM_HD | MEM_WAVEHEADER, frames, 1);
        ASSERT_NE(p, nullptr) << ui.LastText();
        std::vector<float> ramp(static_cast<size_t>(frames));
        for (int32_t i = 0; i < frames; ++i)
            ramp[size_t(i)] = float(i % 2000 - 1000);
        Write(GetProjektSample(p, 0), ramp);
        ASSERT_EQ(SaveWaveProjekt(p), 1) << ui.LastText();
        DeleteProjekt(p);
    }
    std::vector<char> wav;
    for (const auto& [name, bytes] : ReadFolder(dir))
        if (name == "Solo.WAV")
            wav = bytes;
    ASSERT_FALSE(wav.empty());
    auto bytesOf = [&](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    projektset::NamedStep c = projektset::StepOverFolder(dir);
    auto open = [&] { return OpenWaveProjekt((dir / "Solo.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr); };
    c.step = [&] {
        ProjektInfo* p = open();
        ui.ClearEvents();
        const bool done = p && MonoToLRWave(p) == 1;
        EXPECT_LE(ui.BoxTexts().size(), 1u) << ::testing::PrintToString(ui.BoxTexts());
        if (p && !done)
            ExpectAFailureToldOnceNaming("Solo.HDP");
        return done;
    };
    c.state = [&] {
        ui.ClearEvents();
        const std::vector<std::string> names = projektset::NamesIn(dir);
        int found = -1;
        int32_t channels = 0;
        if (names == std::vector<std::string>{"Solo.H0", "Solo.HDP", "Solo.WAV"} && bytesOf("Solo.WAV") == wav) {
            found = 0;
            channels = 1;
        } else if (names == std::vector<std::string>{"Solo.H0", "Solo.H1", "Solo.HDP", "Solo.WA0", "Solo.WA1"} &&
                   bytesOf("Solo.WA0") == wav && bytesOf("Solo.WA1") == wav) {
            found = 1;
            channels = 2;
            // The second channel's overview holds the peaks of its samples, the first one's
            // values (the first one's file may end in a seal the other has not got yet).
            const std::vector<char> h0 = bytesOf("Solo.H0");
            const std::vector<char> h1 = bytesOf("Solo.H1");
            const size_t values = size_t(frames / kOverviewRatio) * 2;
            EXPECT_TRUE(h0.size() >= values && h1.size() >= values && std::equal(h1.begin(), h1.begin() + values, h0.begin()))
                << h0.size() << " " << h1.size();
        }
        ProjektInfo* q = found >= 0 ? open() : nullptr;
        bool ok = q && q->pi_Mode == channels && q->pi_Length == frames;
        for (int32_t i = 0; ok && i < channels; ++i)
            ok = Read(GetProjektSample(q, i), frames - 3, 3) == std::vector<float>{997.0f, 998.0f, 999.0f};
        EXPECT_TRUE(ok) << ::testing::PrintToString(names) << " " << (q ? q->pi_Mode : -1) << " " << ui.LastText();
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        c.closeAll();
        return ok ? found : -1;
    };
    const auto [points, failures] = projektset::KillAndFailAtEveryChange(c);
    RecordProperty("kill_points", points);
    RecordProperty("failed_changes", failures);
}
