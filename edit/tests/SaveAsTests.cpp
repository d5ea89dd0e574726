// Copies of wave projects in new project files (save-as, the range copy), the size estimate of
// a project's files, and appending one project to the end of another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <string>
#include <vector>

#include "edit/SaveAs.h"
#include "edit/VipRangeEdits.h"
#include "edit/WaveEdits.h"
#include "edit/testing/VipFixture.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "store/Export.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/ProjektClose.h"
#include "store/RecordCopy.h"
#include "store/SampleFile.h"
#include "platform/testing/KillPoints.h"
#include "store/Internal.h"
#include "store/testing/ProjektFileSet.h"
#include "store/testing/RecordingViews.h"
#include "store/testing/WavTestFiles.h"

namespace fs = std::filesystem;

namespace {

class SaveAsTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        RegisterString(IdsAppendQuestion, "Soll das Projekt '%s' \\nan das Ende von Projekt  '%s'\\nangehangen werden?");
        RegisterString(IdsAppendButton, "Anhängen");
        RegisterString(IdsMonoStereoConflict, "Mono<->Stereo Konflikt zwischen Projekt und Clip!");
        RegisterString(IdsCannotOpenProject, "Es kann kein neues Projekt geöffnet werden!");
        RegisterString(IdsRetargetQuestion, "Das Projekt '%s' wird \nvon virtuellen Projekten genutzt!");
        RegisterString(IdsRetargetChange, "Ändern");
        RegisterString(IdsRetargetKeep, "Nicht ändern");
        Settings.UndoFlags = 0;
    }

    ProjektInfo* Make(const char* name, uint32_t flags, int32_t length, int32_t channels)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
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
    static void Fill(SampleInfo* s, float start, float step)
    {
        VPointer* vp = CreateSamplePointer(s, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        for (int32_t i = 0; i < s->si_Length; ++i)
            PutNextSample(vp, start + step * float(i % 1000));
        FreeVPointer(vp, VP_HERE);
    }
    // A WAV file of the shared test signal, opened in place.
    ProjektInfo* OpenWav(const char* name, int channels, int64_t frames)
    {
        wavtest::WriteFile(dir / name, wavtest::TestWav(channels, 44100, frames).b);
        return OpenWaveProjekt((dir / name).c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    }
    // The 16-bit values of a WAV file's data chunk.
    static std::vector<int16_t> WavData(const fs::path& p)
    {
        const std::vector<uint8_t> all = wavtest::ReadFile(p);
        for (size_t at = 12; at + 8 <= all.size();) {
            uint32_t size = 0;
            std::memcpy(&size, all.data() + at + 4, 4);
            if (std::memcmp(all.data() + at, "data", 4) == 0 && at + 8 + size <= all.size()) {
                std::vector<int16_t> v(size / 2);
                std::memcpy(v.data(), all.data() + at + 8, v.size() * 2);
                return v;
            }
            at += 8 + size + (size & 1);
        }
        return {};
    }
    std::vector<std::string> FilesWith(const std::string& part) const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find(part) != std::string::npos)
                found.push_back(e.path().filename().string());
        return found;
    }
    static bool Open(ProjektInfo* p) { return IsWaveProjektOpen(p) != 0; }
    // The closed project "Song.hdp" (20000 frames) and the longer one of other content already
    // under the name `oldName` (30000 frames), as the set a step replaces: `prepare` puts back
    // both, `opens` opens the set and finds the old project or one of `newLength` frames whose
    // first value is `newFirst`. The test gives the step.
    projektset::Replacement OntoProject(const std::string& oldName, int32_t newLength, float newFirst)
    {
        auto make = [&](const char* name, int32_t length, float start) {
            ProjektInfo* p = Make(name, MEM_HD, length, 2);
            if (!p) {
                ADD_FAILURE() << ui.LastText();
                return;
            }
            Fill(GetProjektSample(p, 0), start, 1);
            Fill(GetProjektSample(p, 1), start, -1);
            EXPECT_EQ(SaveWaveProjekt(p), 1);
            DeleteProjekt(p);
        };
        make("Song.hdp", 20000, -300);
        make(oldName.c_str(), 30000, 200);
        projektset::Replacement r;
        r.dir = dir;
        std::vector<std::string> songNames;
        const std::string oldStem = oldName.substr(0, oldName.find('.') + 1);
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            (name.rfind(oldStem, 0) == 0 ? r.names : songNames).push_back(name);
        }
        EXPECT_GE(r.names.size(), 5u) << ::testing::PrintToString(r.names);
        r.old = projektset::Read(dir, r.names);
        const projektset::Files song = projektset::Read(dir, songNames);
        r.keep = songNames;
        r.keep.insert(r.keep.end(), r.names.begin(), r.names.end());
        r.prepare = [this, names = r.names, old = r.old, songNames, song] {
            for (const auto& e : fs::directory_iterator(dir))
                fs::remove(e.path());
            for (size_t i = 0; i < names.size(); ++i)
                wavtest::WriteFile(dir / names[i], old[i]);
            for (size_t i = 0; i < songNames.size(); ++i)
                wavtest::WriteFile(dir / songNames[i], song[i]);
        };
        r.restart = [] { CleanUpAfterCrash(nullptr); };
        // The copy's close is no part of the step (it seals the overview with the time of the
        // channel file, which no two runs share).
        r.close = [] {
            while (ProjektInfo* q = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
                DeleteProjekt(q);
        };
        r.opens = [this, oldName, newLength, newFirst](int which) {
            ui.ClearEvents();
            ProjektInfo* q = OpenWaveProjekt((dir / oldName).c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
            ASSERT_NE(q, nullptr) << ui.LastText();
            EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
            EXPECT_EQ(q->pi_Length, which == 1 ? newLength : 30000);
            EXPECT_EQ(wavtest::RecordValues(GetProjektSample(q, 0)).at(0), which == 1 ? newFirst : 200.0f);
            DeleteProjekt(q);
        };
        return r;
    }
    // The old-or-new checks of a step onto the project: killed at every change of a file, and
    // with each of its writes failing in turn.
    void KillAndFail(const projektset::Replacement& r, const int64_t& writes, const std::string& userFile)
    {
        const projektset::Files fresh = projektset::NewSet(r);
        ASSERT_FALSE(HasFailure());
        RecordProperty("kill_points", projektset::KillAtEveryChange(r, fresh));
        r.prepare();
        ASSERT_TRUE(r.step(0)) << ui.LastText();
        r.close();
        RecordProperty("failed_writes", int(writes));
        EXPECT_GT(projektset::FailEveryWrite(r, fresh, writes, ui, userFile), 0);
    }
    static ProjektInfo* Named(const char* name)
    {
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            if (strcasecmp(p->pi_Name, name) == 0)
                return p;
        return nullptr;
    }
};

TEST_F(SaveAsTest, SizeEstimateCountsSamplesOverviewsEntriesAndWaveHeaders)
{
    struct Case {
        uint32_t flags;
        int32_t channels;
        int ranges, markers;
        int64_t size;
    };
    // Two mono 16-bit channels of 44100 frames on disk: 176400 + 1378 + 9916.
    const Case cases[] = {
        {MEM_HD, 2, 0, 0, 187694},
        {MEM_HD, 2, 2, 3, 187694 + 2 * 64 + 3 * 52},
        {MEM_RAM, 2, 0, 0, 176400 + 9916},
        // One interleaved stereo WAV channel file: the same samples, and its header.
        {MEM_HD | MEM_STEREO | MEM_WAVEHEADER, 1, 0, 0, 187694 + 40},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = "Size" + std::to_string(n++) + ".hdp";
        ProjektInfo* p = Make(name.c_str(), c.flags, 44100, c.channels);
        ASSERT_NE(p, nullptr) << ui.LastText();
        for (int i = 0; i < c.ranges; ++i) {
            const RangeEntryDesc d{i, i + 10, 0, 0, "R"};
            NewRangeEntry(p, &d);
        }
        for (int i = 0; i < c.markers; ++i) {
            const RangeEntryDesc d{i * 100, i * 100, 0, 0, "M"};
            NewCursorEntry(p, &d);
        }
        EXPECT_EQ(GetProjectFileSize(p), c.size);
        DeleteProjekt(p);
    }
    // The request's estimate: bytes per sample as stored in files (24 bits: 3).
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 24;
    r.np_Count = 1;
    r.np_Flags = MEM_HD;
    EXPECT_EQ(GetRequestFileSize(nullptr, &r), 3000 + 3000 / 128 + 9908);
}

TEST_F(SaveAsTest, AWavOpenedInPlaceIsSavedUnderANewNameWholeAndTheOldOneCloses)
{
    ProjektInfo* p = OpenWav("Take.wav", 2, 30000);
    ASSERT_NE(p, nullptr) << ui.LastText();
    RecordingProjektViews views;
    ScopedProjektViews use{views};
    const std::vector<uint8_t> original = wavtest::ReadFile(dir / "Take.wav");
    const RangeEntryDesc verse{100, 2000, -5, 5, "Vers"};
    NewRangeEntry(p, &verse);
    const RangeEntryDesc marker{500, 500, 0, 0, "M1"};
    NewCursorEntry(p, &marker);
    // An object of the VIP plays the project and follows it to the copy.
    wave = p;
    PlayListEntry* o = Object(Track(0), 0, 1000, 200);
    ui.QueueAnswer(1);  // "Ändern"
    p->pi_RangeInfo.ri_Left = 4400;
    p->pi_RangeInfo.ri_Right = 6200;

    ASSERT_EQ(SaveWaveProjectAs(p, (folder + "Copy.hdp").c_str(), 1, 1), 1) << ui.LastText();
    EXPECT_FALSE(Open(p));
    ProjektInfo* copy = Named("Copy.hdp");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->pi_Length, 30000);
    EXPECT_EQ(copy->pi_RangeCount, 1);
    EXPECT_EQ(copy->pi_MarkerCount, 1);
    // The copy's window shows the range the project had.
    EXPECT_EQ(copy->pi_RangeInfo.ri_Left, 4400);
    EXPECT_EQ(copy->pi_RangeInfo.ri_Right, 6200);
    EXPECT_EQ(o->pl_Projekt, copy);
    EXPECT_EQ(o->pl_Sample, GetProjektSample(copy, 0));
    // Its window, made before the samples were copied, is told to draw them.
    EXPECT_GE(views.Count("ProjektChanged", copy), 1);
    // The copy's channel file is a WAV file of the same samples; the source file is untouched,
    // and nothing is left under the temporary name.
    EXPECT_EQ(WavData(dir / "Copy.WAV"), WavData(dir / "Take.wav"));
    EXPECT_EQ(WavData(dir / "Copy.WAV").size(), 60000u);
    EXPECT_EQ(wavtest::ReadFile(dir / "Take.wav"), original);
    EXPECT_TRUE(fs::exists(dir / "Copy.hdp"));
    EXPECT_TRUE(FilesWith(".~sav").empty());
}

int FailCopyWrites(const char*, const char* path)
{
    return std::strstr(path, ".~sav") != nullptr;
}

TEST_F(SaveAsTest, ASaveAsThatCannotWriteLeavesTheProjectOpenAndNoFiles)
{
    ProjektInfo* p = Make("Song.hdp", MEM_HD, 20000, 1);
    ASSERT_NE(p, nullptr);
    Fill(GetProjektSample(p, 0), -100, 1);
    ASSERT_EQ(SaveWaveProjekt(p), 1);
    SetFileFaultHook(&FailCopyWrites);
    const int result = SaveWaveProjectAs(p, (folder + "Other.hdp").c_str(), 0, 0);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Open(p));
    EXPECT_EQ(Named("Other.hdp"), nullptr);
    EXPECT_TRUE(FilesWith("Other").empty());
    EXPECT_TRUE(FilesWith(".~sav").empty());
}

TEST_F(SaveAsTest, AnExistingTargetIsReplacedOnlyWhenTheUserSaysSo)
{
    ProjektInfo* p = Make("Song.hdp", MEM_HD, 5000, 1);
    ASSERT_NE(p, nullptr);
    wavtest::WriteFile(dir / "Taken.hdp", {'k', 'e', 'e', 'p'});
    ui.QueueAnswer(0);  // "Abbruch" to the overwrite question
    EXPECT_EQ(SaveWaveProjectAs(p, (folder + "Taken.hdp").c_str(), 0, 0), 0);
    EXPECT_TRUE(Open(p));
    EXPECT_EQ(wavtest::ReadFile(dir / "Taken.hdp"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(FilesWith(".~sav").empty());
}

// Save As onto an existing project's name: the user is asked before anything is written, and
// the old project's files are replaced only by the whole copy. Killed at any change of a file
// and started again, the files of that name are all the old project's or all the copy's, nothing
// is left beside them, and the project opens without a word; on a full disk, whichever write
// fails, the old project stays and one box names its file.
TEST_F(SaveAsTest, SaveAsOntoAProjectKilledOrOnAFullDiskLeavesTheOldOrTheNewProject)
{
    projektset::Replacement r = OntoProject("Old.hdp", 20000, -300.0f);
    ASSERT_FALSE(HasFailure());
    int64_t writes = 0;
    // The Save As with its `failAt`-th write failing (0: none, its writes counted).
    r.step = [&](int64_t failAt) {
        ProjektInfo* p = OpenWaveProjekt((dir / "Song.hdp").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        if (!p)
            return false;
        ui.ClearEvents();
        FileFailNthWrite(failAt);
        ui.QueueAnswer(1); // "Überschreiben"
        const int ok = SaveWaveProjectAs(p, (folder + "Old.hdp").c_str(), 0, 0);
        writes = FileWriteCallCount();
        FileFailNthWrite(0);
        return ok == 1;
    };

    // "Abbruch" leaves the old project; nothing is written.
    r.prepare();
    ProjektInfo* p = OpenWaveProjekt((dir / "Song.hdp").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr);
    ui.QueueAnswer(0);
    EXPECT_EQ(SaveWaveProjectAs(p, (folder + "Old.hdp").c_str(), 0, 0), 0);
    EXPECT_TRUE(ui.ShownContaining("existiert bereits")) << ui.LastText();
    EXPECT_EQ(projektset::Which(r.names, projektset::Read(dir, r.names), r.old, r.old), 0);
    EXPECT_EQ(projektset::Others(dir, r.keep), std::vector<std::string>{});
    DeleteProjekt(p);

    KillAndFail(r, writes, "Old.hdp");
}

// A range saved onto an existing project's name: as Save As, the user is asked before anything is
// written, and the old project's files are replaced only by the whole new one. Killed at any
// change of a file and started again, the files of that name are all the old project's or all
// the range's; on a full disk, whichever write fails, the old project stays and one box names it.
TEST_F(SaveAsTest, ARangeSavedOntoAProjectKilledOrOnAFullDiskLeavesTheOldOrTheNewProject)
{
    // The first value: the song's at 4000 (-300 + 4000 % 1000).
    projektset::Replacement r = OntoProject("Old.HDP", 12500, -300.0f);
    ASSERT_FALSE(HasFailure());
    int64_t writes = 0;
    r.step = [&](int64_t failAt) {
        ProjektInfo* p = OpenWaveProjekt((dir / "Song.hdp").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
        if (!p)
            return false;
        p->pi_RangeInfo.ri_Left = 4000;
        p->pi_RangeInfo.ri_Right = 16500;
        ui.ClearEvents();
        FileFailNthWrite(failAt);
        ui.QueueAnswer(1); // "Überschreiben"
        const int ok = SaveRangeAsProject(p, (folder + "Old.HDP").c_str());
        writes = FileWriteCallCount();
        FileFailNthWrite(0);
        return ok == 1;
    };
    KillAndFail(r, writes, "Old.HDP");
}

TEST_F(SaveAsTest, TheRangeGoesIntoANewProjectWithItsEntriesAndTheSourceStays)
{
    ProjektInfo* p = Make("Long.hdp", MEM_HD, 10000, 2);
    ASSERT_NE(p, nullptr);
    Fill(GetProjektSample(p, 0), 0, 1);
    Fill(GetProjektSample(p, 1), 0, -1);
    const RangeEntryDesc inside{3000, 3500, 0, 0, "Innen"};
    const RangeEntryDesc outside{100, 200, 0, 0, "Aussen"};
    NewRangeEntry(p, &inside);
    NewRangeEntry(p, &outside);
    p->pi_RangeInfo.ri_Left = 2500;
    p->pi_RangeInfo.ri_Right = 4500;

    ASSERT_EQ(SaveRangeAsProject(p, (folder + "Part.hdp").c_str()), 1) << ui.LastText();
    EXPECT_TRUE(Open(p));
    ProjektInfo* part = Named("Part.hdp");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->pi_Length, 2000);
    EXPECT_EQ(part->pi_Mode, 2);
    EXPECT_EQ(part->pi_RangeInfo.ri_Left, 0);
    EXPECT_EQ(part->pi_RangeInfo.ri_Right, 0);
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float> a = wavtest::RecordValues(GetProjektSample(p, ch));
        const std::vector<float> b = wavtest::RecordValues(GetProjektSample(part, ch));
        ASSERT_EQ(b.size(), 2000u);
        EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin() + 2500)) << ch;
    }
    ASSERT_EQ(part->pi_RangeCount, 1);
    const PlayListEntry* r = ListFirst<PlayListEntry>(&part->pi_Ranges);
    EXPECT_EQ(r->pl_Left, 500);
    EXPECT_EQ(r->pl_Right, 1000);
    EXPECT_TRUE(fs::exists(dir / "Part.HDP"));
    EXPECT_TRUE(FilesWith(".~sav").empty());

    // An empty range is refused.
    p->pi_RangeInfo.ri_Right = p->pi_RangeInfo.ri_Left;
    EXPECT_EQ(SaveRangeAsProject(p, (folder + "None.hdp").c_str()), 0);
    EXPECT_TRUE(FilesWith("None").empty());
}

TEST_F(SaveAsTest, AppendingAMonoProjectFillsBothChannelsAndNamesTheAppendedRange)
{
    ProjektInfo* target = Make("Target.rap", MEM_RAM, 1000, 2);
    ProjektInfo* mono = Make("Tail.rap", MEM_RAM, 300, 1);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(mono, nullptr);
    Fill(GetProjektSample(target, 0), 1, 0);
    Fill(GetProjektSample(target, 1), 2, 0);
    Fill(GetProjektSample(mono, 0), -50, 1);
    ui.QueueAnswer(1);  // "Anhängen"

    ASSERT_EQ(AppendProjekt(target, mono), 1) << ui.LastText();
    EXPECT_TRUE(ui.ShownContaining("an das Ende von Projekt"));
    EXPECT_EQ(target->pi_Length, 1300);
    EXPECT_EQ(target->pi_RangeInfo.ri_Left, 1000);
    EXPECT_EQ(target->pi_RangeInfo.ri_Right, 1300);
    const std::vector<float> tail = wavtest::RecordValues(GetProjektSample(mono, 0));
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float> v = wavtest::RecordValues(GetProjektSample(target, ch));
        ASSERT_EQ(v.size(), 1300u);
        EXPECT_EQ(v[999], float(ch + 1));
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), v.begin() + 1000)) << ch;
    }
    ASSERT_NE(target->pi_CurrentRange, nullptr);
    EXPECT_STREQ(target->pi_CurrentRange->pl_Name, "Tail.rap");
    EXPECT_EQ(target->pi_CurrentRange->pl_Left, 1000);
    EXPECT_EQ(target->pi_CurrentRange->pl_Right, 1300);
}

TEST_F(SaveAsTest, AppendingAVipLaysItsObjectsAfterTheEndInOneUndoStep)
{
    Settings.UndoFlags = kUndoFlagVip;
    vip->pi_Length = 10000;
    PlayListEntry* head = Object(Track(0), 0, 1000);
    head->pl_Group = 7;
    Object(Track(0), 9500, 10500);  // reaches past the end: the part after it makes room
    ProjektInfo* tail = MakeVip("Tail.VIP", 2, 5000);
    ASSERT_NE(tail, nullptr);
    auto place = [&](int32_t track, int32_t start, int32_t end) {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(Source());
        o->pl_Projekt = wave;
        o->pl_SrcStart = 1000;
        o->pl_SrcEnd = 1000 + (end - start);
        o->pl_Start = start;
        o->pl_End = end;
        o->pl_Group = 7;  // one group across both tracks, numbered as the target's own group
        InsertObjectSorted(o, GetProjektSample(tail, track));
    };
    place(0, 100, 600);
    place(1, 2000, 2500);
    CreateUndoProjekt(vip, 0);
    ui.QueueAnswer(1);  // "Anhängen"

    ASSERT_EQ(AppendProjekt(vip, tail), 1) << ui.LastText();
    EXPECT_EQ(vip->pi_Length, 15000);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 10000);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 15000);
    auto starts = [&](int32_t track) {
        std::vector<std::pair<int32_t, int32_t>> v;
        for (PlayListEntry* o : ListItems<PlayListEntry>(Track(track)->si_Objects))
            v.emplace_back(o->pl_Start, o->pl_End);
        return v;
    };
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(starts(0), (Spans{{0, 1000}, {9500, 10000}, {10100, 10600}, {15000, 15500}}));
    EXPECT_EQ(starts(1), (Spans{{12000, 12500}}));
    EXPECT_TRUE(starts(2).empty());
    // The pasted pair stays one group, apart from the target's group 7.
    const PlayListEntry* a = At(Track(0), 2);
    const PlayListEntry* b = At(Track(1), 0);
    EXPECT_NE(a->pl_Group, 7);
    EXPECT_EQ(a->pl_Group, b->pl_Group);
    EXPECT_EQ(head->pl_Group, 7);
    ASSERT_NE(vip->pi_CurrentRange, nullptr);
    EXPECT_STREQ(vip->pi_CurrentRange->pl_Name, "Tail.VIP");
    EXPECT_EQ(vip->pi_CurrentRange->pl_Left, 10000);
    EXPECT_EQ(vip->pi_CurrentRange->pl_Right, 15000);
    // The source VIP keeps its objects.
    EXPECT_EQ(GetProjektSample(tail, 0)->si_ObjectCount, 1);
    EXPECT_EQ(CheckVipInvariants(), "");

    // One undo takes the whole append back.
    UndoProjekt(vip);
    EXPECT_EQ(vip->pi_Length, 10000);
    EXPECT_EQ(Track(0)->si_ObjectCount, 2);
    EXPECT_EQ(Track(1)->si_ObjectCount, 0);
    EXPECT_EQ(vip->pi_RangeCount, 0);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(SaveAsTest, AppendRefusesWhatCannotBeAppended)
{
    ProjektInfo* monoRecords = Make("Mono.rap", MEM_RAM, 1000, 2);
    ProjektInfo* interleaved = Make("Stereo.rap", MEM_RAM | MEM_STEREO, 500, 1);
    ProjektInfo* empty = Make("Empty.rap", MEM_RAM, 0, 1);
    ASSERT_NE(monoRecords, nullptr);
    ASSERT_NE(interleaved, nullptr);
    ASSERT_NE(empty, nullptr);
    struct Case {
        ProjektInfo* appended;
        int answer;
        const char* message;  // null: no message
    };
    const Case cases[] = {
        {interleaved, 1, "Mono<->Stereo"},
        {monoRecords, 1, nullptr},  // onto itself: refused with the clip message
        {empty, 1, nullptr},
        {interleaved, 0, nullptr},  // "Abbruch"
    };
    for (const Case& c : cases) {
        ui.ClearEvents();
        ui.QueueAnswer(c.answer);
        EXPECT_EQ(AppendProjekt(monoRecords, c.appended), 0) << c.appended->pi_Name;
        EXPECT_EQ(monoRecords->pi_Length, 1000);
        EXPECT_EQ(monoRecords->pi_RangeCount, 0);
        if (c.message)
            EXPECT_TRUE(ui.ShownContaining(c.message)) << ui.LastText();
    }
    EXPECT_EQ(AppendProjekt(nullptr, interleaved), 1);

    // A VIP's objects do not become samples, nor samples objects.
    RegisterString(IdsWaveOnly, "Diese Operation ist nur bei Wave-Projekten möglich!");
    RegisterString(IdsVipOperationOnly, "Diese Operation ist nur bei virtuellen Projekten möglich!");
    struct Mixed { ProjektInfo* target; ProjektInfo* appended; const char* message; };
    for (const Mixed& m : {Mixed{monoRecords, vip, "Wave-Projekten"}, Mixed{vip, monoRecords, "virtuellen"}}) {
        const int32_t length = m.target->pi_Length;
        ui.ClearEvents();
        ui.QueueAnswer(1);
        EXPECT_EQ(AppendProjekt(m.target, m.appended), 0);
        EXPECT_TRUE(ui.ShownContaining(m.message)) << ui.LastText();
        EXPECT_EQ(m.target->pi_Length, length);
    }
}

// The comment of a project saved under another name replaces the comment there whole: it is made
// beside it and takes its name in one step. Killed before any change of a file and started again,
// or with any change failing, the target holds the old comment or the new one, never a part of
// one, and no temporary file stays; Save As onto a project with a comment puts it there that way.
TEST_F(SaveAsTest, ACommentCopiedOverAnotherIsReplacedWhole)
{
    const std::string from = folder + "Song.ASC", to = folder + "Old.ASC";
    const std::vector<uint8_t> oldText(3000, 'o'), newText(7000, 'n');
    auto prepare = [&] {
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());
        wavtest::WriteFile(from, newText);
        wavtest::WriteFile(to, oldText);
    };
    auto copy = [&] {
        GetInternalProjektFolder(); // as at the program's start
        return CopyCommentFileTo(from.c_str(), to.c_str());
    };
    int olds = 0, news = 0;
    const int points = ForEachKillPoint(prepare, [&] { copy(); }, [&](int k) {
        SCOPED_TRACE("killed before change " + std::to_string(k));
        CleanUpAfterCrash(nullptr);
        const std::vector<uint8_t> now = wavtest::ReadFile(to);
        EXPECT_TRUE(now == oldText || now == newText) << now.size() << " bytes";
        (now == newText ? news : olds) += 1;
        EXPECT_EQ(TemporaryFilesIn(folder), std::vector<std::string>{});
    });
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    RecordProperty("kill_points", points);
    int failures = 0;
    for (int k = 1; k <= points; ++k) {
        SCOPED_TRACE("change " + std::to_string(k) + " fails");
        prepare();
        int copied = 0;
        RunFailingAt(k, [&] { copied = copy(); });
        failures += copied ? 0 : 1;
        EXPECT_EQ(wavtest::ReadFile(to), copied ? newText : oldText);
        EXPECT_EQ(TemporaryFilesIn(folder), std::vector<std::string>{});
    }
    EXPECT_GT(failures, 0);
    RecordProperty("failed_changes", failures);

    // The Save As road: the comment goes with the copy, by a replacement of the old one.
    prepare();
    ProjektInfo* p = Make("Song.hdp", MEM_HD, 3000, 1);
    ASSERT_NE(p, nullptr);
    wavtest::WriteFile(dir / "Old.hdp", {'o', 'l', 'd'});
    const std::vector<std::string> changes = RecordFileChanges([&] {
        ui.QueueAnswer(1); // "Überschreiben"
        EXPECT_EQ(SaveWaveProjectAs(p, (folder + "Old.hdp").c_str(), 0, 0), 1) << ui.LastText();
    });
    EXPECT_EQ(wavtest::ReadFile(to), newText);
    EXPECT_NE(std::find(changes.begin(), changes.end(), "replace " + to), changes.end())
        << ::testing::PrintToString(changes);
    EXPECT_TRUE(SyncedBeforeReplaced(changes));
}

} // namespace
