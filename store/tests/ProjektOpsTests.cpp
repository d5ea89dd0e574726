// Project operations of the store: the VIP templates, the crossfade of pasting, and renaming a
// project with its files (all or nothing).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "store/Crossfade.h"
#include "store/Export.h"
#include "store/FileErrors.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/ProjektFile.h"
#include "store/ProjektOps.h"
#include "store/SampleFile.h"
#include "store/VipTemplates.h"
#include "store/testing/ProjektFileSet.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"
#include "store/SampleOps.h"

namespace fs = std::filesystem;

namespace {

class ProjektOpsTest : public StoreFixture {
protected:
    void TearDown() override
    {
        SetFileFaultHook(nullptr);
        StoreFixture::TearDown();
    }
    std::string PathOf(const std::string& name) const { return (dir / name).string(); }

    ProjektInfo* MakeWave(const char* name, uint32_t flags, int32_t length, int32_t channels = 1, int32_t bits = 16)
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
    ProjektInfo* MakeVip(const char* name, int32_t tracks, int32_t templateNumber)
    {
        NewProjektInfo r{};
        r.np_Length = 441000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = tracks;
        r.np_FirstFlaggedTrack = tracks;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_Template = templateNumber;
        return CreateProjekt(&r);
    }
    static void Write(SampleInfo* s, const std::vector<float>& values, int32_t at = 0)
    {
        VPointer* vp = CreateSamplePointer(s, at, VP_WRITE, VP_HERE, 0);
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
    // Every channel and overview file of the project, and its project file.
    static std::vector<std::string> FilesOf(ProjektInfo* p)
    {
        std::vector<std::string> files;
        for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
            if (s->si_Extension)
                files.push_back(s->si_Extension->sf_Path);
            if (s->si_SubSample && s->si_SubSample->si_Extension)
                files.push_back(s->si_SubSample->si_Extension->sf_Path);
        }
        char path[kMaxPathChars];
        GetProjektPath(p, path);
        files.push_back(path);
        return files;
    }
};

// Every template's track count, output channels and record files; the flags and pans of tracks.
TEST_F(ProjektOpsTest, TheTwelveTemplates)
{
    struct Row {
        int32_t tracks, outputs, recordChannels;
        uint32_t recordFlags;
        bool stereo;
    };
    const Row rows[kVipTemplateCount] = {
        {1, 1, 1, 0x222, false}, {2, 2, 2, 0x22, false}, {4, 2, 2, 0x22, false}, {8, 2, 2, 0x22, false},
        {1, 2, 1, 0xA2, true},   {2, 2, 1, 0xA2, true},  {4, 2, 1, 0xA2, true},  {8, 2, 1, 0xA2, true},
        {16, 2, 2, 0x22, false}, {8, 2, 1, 0xA2, true},  {16, 2, 2, 0x22, false}, {0, 2, 0, 0, false},
    };
    for (int32_t n = 0; n < kVipTemplateCount; ++n) {
        const VipTemplate* t = GetVipTemplate(n);
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t->vt_Tracks, rows[n].tracks) << n;
        EXPECT_EQ(t->vt_OutputChannels, rows[n].outputs) << n;
        EXPECT_EQ(t->vt_RecordChannels, rows[n].recordChannels) << n;
        EXPECT_EQ(t->vt_RecordFlags, rows[n].recordFlags) << n;
        EXPECT_EQ(IsStereoTemplate(n), rows[n].stereo) << n;
        for (int32_t i = 0; i < 3; ++i) {
            const uint32_t flags = TemplateTrackFlags(n, i);
            const int32_t pan = TemplateTrackPan(n, i);
            if (rows[n].stereo) {
                EXPECT_EQ(flags, 0x81u);
                EXPECT_EQ(pan, 0);
            } else if (n == 11) {
                EXPECT_EQ(flags, 0u);
                EXPECT_EQ(pan, 0);
            } else {
                EXPECT_EQ(flags, i % 2 ? 0x1001u : 0x801u) << n << " " << i;
                EXPECT_EQ(pan, i % 2 ? 32767 : -32768);
            }
        }
    }
    EXPECT_EQ(GetVipTemplate(12), nullptr);
    EXPECT_EQ(GetVipTemplate(-1), nullptr);
    EXPECT_EQ(TemplateTrackFlags(40, 0), 0u);
}

TEST_F(ProjektOpsTest, ANewVipTakesItsTemplatesFlagsAndPans)
{
    ProjektInfo* vip = MakeVip("NEW_LR.VIP", 2, 1);
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(vip->pi_TemplateRecord, GetVipTemplate(1));
    SampleInfo* left = GetProjektSample(vip, 0);
    SampleInfo* right = GetProjektSample(vip, 1);
    EXPECT_EQ(left->si_Flags & 0xFFFF, 0x801u);
    EXPECT_EQ(left->si_Pan, -32768);
    EXPECT_EQ(right->si_Flags & 0xFFFF, 0x1001u);
    EXPECT_EQ(right->si_Pan, 32767);
    EXPECT_STREQ(left->si_ChannelLabel, "L:  1");
    EXPECT_STREQ(right->si_ChannelLabel, "R:  2");
    ProjektInfo* stereo = MakeVip("NEW.VIP", 3, 9);
    for (SampleInfo* t : ListItems<SampleInfo>(stereo->pi_Samples)) {
        EXPECT_EQ(t->si_Flags & 0xFFFF, 0x81u);
        EXPECT_EQ(t->si_Pan, 0);
    }
}

// The crossfade of pasting, at every sample width: 4 samples fade the target out with gains
// 1, 3/4, 1/2, 1/4 while the clip comes in with 0, 1/4, 1/2, 3/4; the sample after is untouched.
TEST_F(ProjektOpsTest, CrossfadeGainsAtEveryWidth)
{
    struct Case {
        int32_t bits;
        float target, clip;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {16, 10000, 20000, {10000, 12500, 15000, 17500, 10000}},
        {8, 40, 80, {40, 50, 60, 70, 40}},
        {24, 0.5f, 1.0f, {0.5f, 0.625f, 0.75f, 0.875f, 0.5f}},
    };
    for (const Case& c : cases) {
        ProjektInfo* target = MakeWave("Target.rap", MEM_RAM, 100, 1, c.bits);
        ProjektInfo* clip = MakeWave("Clip.rap", MEM_RAM, 100, 1, c.bits);
        ASSERT_TRUE(target && clip);
        SampleInfo* t = GetProjektSample(target, 0);
        SampleInfo* k = GetProjektSample(clip, 0);
        Write(t, std::vector<float>(100, c.target));
        Write(k, std::vector<float>(100, c.clip));
        ASSERT_EQ(CrossfadeSample(k, t, 20, 4), 1);
        const std::vector<float> got = Read(t, 20, 5);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << c.bits << " bits, sample " << i;
        EXPECT_FLOAT_EQ(Read(t, 19, 1)[0], c.target);
        DeleteProjekt(target);
        DeleteProjekt(clip);
    }
    // Extremes of 16-bit data stay in range.
    ProjektInfo* target = MakeWave("Target.rap", MEM_RAM, 10, 1, 16);
    ProjektInfo* clip = MakeWave("Clip.rap", MEM_RAM, 10, 1, 16);
    Write(GetProjektSample(target, 0), std::vector<float>(10, 32767));
    Write(GetProjektSample(clip, 0), std::vector<float>(10, -32768));
    ASSERT_EQ(CrossfadeSample(GetProjektSample(clip, 0), GetProjektSample(target, 0), 0, 3), 1);
    for (float v : Read(GetProjektSample(target, 0), 0, 3)) {
        EXPECT_LE(v, 32767.0f);
        EXPECT_GE(v, -32768.0f);
    }
    EXPECT_EQ(CrossfadeSample(GetProjektSample(clip, 0), GetProjektSample(target, 0), 0, 0), 1);
}

// A rename whose first file cannot take its new name leaves the project with its name and every
// file it had, and its samples read as before.
const char* gFailingRename = nullptr;
int FailRenameOf(const char* operation, const char* path)
{
    const std::string op = operation;
    return (op == "rename" || op == "replace") && gFailingRename && std::string(path).find(gFailingRename) != std::string::npos
               ? 1
               : 0;
}

TEST_F(ProjektOpsTest, AFailedRenamePutsTheRenamedFilesBack)
{
    ProjektInfo* p = MakeWave("Song.HDP", MEM_HD, 5000, 2);
    ASSERT_NE(p, nullptr) << ui.LastText();
    Write(GetProjektSample(p, 0), {1, 2, 3});
    Write(GetProjektSample(p, 1), {4, 5, 6});
    ASSERT_EQ(SaveProjektFile(p, PathOf("Song.HDP").c_str(), 0, 1), 1) << ui.LastText();
    const std::vector<std::string> before = FilesOf(p);
    ASSERT_GE(before.size(), 3u);
    for (const std::string& f : before)
        ASSERT_TRUE(fs::exists(f)) << f;

    // The first channel's file cannot take its new name.
    const std::string firstTarget = "Take" + fs::path(before[0]).extension().string();
    gFailingRename = firstTarget.c_str();
    SetFileFaultHook(FailRenameOf);
    EXPECT_EQ(RenameProjektTo(p, PathOf("Take.HDP").c_str(), IdsRenameConflict), 0);
    SetFileFaultHook(nullptr);
    EXPECT_STREQ(p->pi_Name, "Song.HDP");
    EXPECT_EQ(FilesOf(p), before);
    for (const std::string& f : before)
        EXPECT_TRUE(fs::exists(f)) << f;
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind("Take", 0), std::string::npos) << entry.path();
    EXPECT_EQ(Read(GetProjektSample(p, 0), 0, 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Read(GetProjektSample(p, 1), 0, 3), (std::vector<float>{4, 5, 6}));

    // Without the fault the same rename goes through.
    ASSERT_EQ(RenameProjektTo(p, PathOf("Take.HDP").c_str(), IdsRenameConflict), 1) << ui.LastText();
    EXPECT_STREQ(p->pi_Name, "Take.HDP");
    for (const std::string& f : before)
        EXPECT_FALSE(fs::exists(f)) << f;
    for (const std::string& f : FilesOf(p))
        EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_EQ(Read(GetProjektSample(p, 1), 0, 3), (std::vector<float>{4, 5, 6}));
}

// Each source played by one object on a track of its own, in order.
void PlayEachOnATrack(ProjektInfo* vip, std::initializer_list<ProjektInfo*> sources)
{
    int32_t track = 0;
    for (ProjektInfo* source : sources) {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(source, 0));
        o->pl_Projekt = source;
        o->pl_SrcEnd = 100;
        o->pl_PosEnd = 100;
        SampleInfo* t = GetProjektSample(vip, track++);
        AddTail(&t->si_Objects, ToNode(o));
        ++t->si_ObjectCount;
    }
}

// A new VIP's first save names its wave projects after it, all of them as one placement: killed
// before any change of a file and started again, every wave project opens under its old name
// with its sound and nothing of the new names is there, or every one opens under its new name
// and nothing of the old names is left, so the VIP finds every one by the names it holds. The
// same with any change failing and the program ended.
TEST_F(ProjektOpsTest, AVipRenameKilledOrFailingAnywhereLeavesEveryWaveProjectUnderTheOldNamesOrTheNew)
{
    const int32_t frames = 3000;
    for (const auto& [name, value] : {std::pair{"NEW1.HDP", 700.0f}, std::pair{"NEW2.HDP", -900.0f}}) {
        ProjektInfo* p = MakeWave(name, MEM_HD, frames);
        ASSERT_NE(p, nullptr) << ui.LastText();
        Write(GetProjektSample(p, 0), std::vector<float>(size_t(frames), value));
        ASSERT_EQ(SaveWaveProjekt(p), 1) << ui.LastText();
        DeleteProjekt(p);
    }
    const std::vector<std::string> oldNames = projektset::NamesIn(dir);
    ASSERT_EQ(oldNames, (std::vector<std::string>{"NEW1.H0", "NEW1.HDP", "NEW1.S0", "NEW2.H0", "NEW2.HDP", "NEW2.S0"}));
    projektset::NamedStep c = projektset::StepOverFolder(dir);
    auto open = [&](const char* name) {
        return OpenWaveProjekt(PathOf(name).c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
    };
    c.step = [&] {
        ProjektInfo* one = open("NEW1.HDP");
        ProjektInfo* two = open("NEW2.HDP");
        ProjektInfo* vip = MakeVip("NEW.VIP", 2, 5);
        if (!one || !two || !vip)
            return false;
        PlayEachOnATrack(vip, {one, two});
        const int done = RenameVipWaveProjekte(vip, PathOf("Song.VIP").c_str());
        EXPECT_STREQ(one->pi_Name, done ? "Song1.HDP" : "NEW1.HDP");
        EXPECT_STREQ(two->pi_Name, done ? "Song2.HDP" : "NEW2.HDP");
        return done == 1;
    };
    c.state = [&] {
        ui.ClearEvents();
        const std::vector<std::string> names = projektset::NamesIn(dir);
        int found = -1;
        const char* stem = nullptr;
        if (names == oldNames) {
            found = 0;
            stem = "NEW";
        } else if (names == std::vector<std::string>{"Song1.H0", "Song1.HDP", "Song1.S0", "Song2.H0", "Song2.HDP",
                                                     "Song2.S0"}) {
            found = 1;
            stem = "Song";
        }
        EXPECT_NE(found, -1) << ::testing::PrintToString(names);
        for (int n = 1; stem && n <= 2; ++n) {
            const std::string name = std::string(stem) + std::to_string(n) + ".HDP";
            ProjektInfo* q = open(name.c_str());
            const bool ok = q && q->pi_Length == frames &&
                            Read(GetProjektSample(q, 0), frames - 1, 1) == std::vector<float>{n == 1 ? 700.0f : -900.0f};
            EXPECT_TRUE(ok) << name << " " << ui.LastText();
            found = ok ? found : -1;
        }
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        c.closeAll();
        return found;
    };
    const auto [points, failures] = projektset::KillAndFailAtEveryChange(c);
    RecordProperty("kill_points", points);
    RecordProperty("failed_changes", failures);
}

// A new VIP's wave projects take its name, and a VIP renamed later takes the new name alone.
TEST_F(ProjektOpsTest, ANewVipsWaveProjectsTakeItsName)
{
    ProjektInfo* one = MakeWave("NEW1.HDP", MEM_HD, 3000);
    ProjektInfo* two = MakeWave("NEW2.HDP", MEM_HD, 3000);
    ASSERT_TRUE(one && two);
    ASSERT_EQ(SaveProjektFile(one, PathOf("NEW1.HDP").c_str(), 0, 1), 1);
    ASSERT_EQ(SaveProjektFile(two, PathOf("NEW2.HDP").c_str(), 0, 1), 1);
    ProjektInfo* vip = MakeVip("NEW.VIP", 2, 5);
    ASSERT_NE(vip, nullptr);
    PlayEachOnATrack(vip, {one, two});
    ASSERT_EQ(RenameVipWaveProjekte(vip, PathOf("Song.VIP").c_str()), 1) << ui.LastText();
    EXPECT_STREQ(one->pi_Name, "Song1.HDP");
    EXPECT_STREQ(two->pi_Name, "Song2.HDP");
    // A VIP itself takes the new name with its wave projects.
    std::snprintf(vip->pi_Name, sizeof vip->pi_Name, "NEW.VIP");
    EXPECT_EQ(RenameProjektTo(vip, PathOf("Final.VIP").c_str(), IdsRenameConflict), 1);
    EXPECT_STREQ(vip->pi_Name, "Final.VIP");
    EXPECT_STREQ(one->pi_Name, "Song1.HDP"); // no longer named after the VIP's stem
}

// A stereo hard-disk project renamed onto the name of a longer one after "Überschreiben": killed
// before any change of a file and started again, the files of the new name are all the longer
// project's and the renamed one is whole under its old name, or the files of the new name are all
// the renamed project's and nothing is left under its old name; both open as what they are. With
// any change failing, the rename leaves the old sets with one box naming the new name's file, or,
// once its files have begun to take their names, the new set after the exit, told once too.
TEST_F(ProjektOpsTest, ARenameOntoAnotherProjectKilledOrFailingAnywhereLeavesOneWholeSetUnderEachName)
{
    RegisterString(IdsFileNotWritten, "Die Datei\n%s\nkonnte nicht geschrieben werden (ist die Festplatte voll?).");
    auto make = [&](const char* name, int32_t length, float value) {
        ProjektInfo* p = MakeWave(name, MEM_HD | MEM_WAVEHEADER, length, 2);
        ASSERT_NE(p, nullptr) << ui.LastText();
        for (int32_t channel = 0; channel < 2; ++channel) {
            VPointer* vp = CreateSamplePointer(GetProjektSample(p, channel), 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
            for (int32_t i = 0; i < length; ++i)
                PutNextSample(vp, channel ? -value : value);
            FreeVPointer(vp, VP_HERE);
        }
        ASSERT_EQ(SaveWaveProjekt(p), 1) << ui.LastText();
        DeleteProjekt(p);
    };
    make("Take.HDP", 30000, 250.0f);
    make("Song.HDP", 20000, 500.0f);
    // The overviews of the renamed project are made anew when it opens (they hold the time of
    // the files they were made from): they are checked apart, by being there or not.
    const std::vector<std::string> overviews = {"Song.H0", "Song.H1"};
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (std::find(overviews.begin(), overviews.end(), e.path().filename().string()) == overviews.end())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"Song.HDP", "Song.WA0", "Song.WA1", "Take.H0", "Take.H1", "Take.HDP",
                                               "Take.WA0", "Take.WA1"}));
    auto closeAll = [] {
        while (ProjektInfo* q = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(q);
    };
    projektset::Replacement r;
    r.dir = dir;
    r.names = names;
    r.keep = names;
    r.keep.insert(r.keep.end(), overviews.begin(), overviews.end());
    r.old = projektset::Read(dir, r.keep);
    r.prepare = [&] {
        closeAll();
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());
        for (size_t i = 0; i < r.keep.size(); ++i)
            wavtest::WriteFile(dir / r.keep[i], r.old[i]);
    };
    r.old.resize(names.size());
    auto rename = [&](ProjektInfo* p) {
        for (int i = 0; i < 5; ++i)
            ui.QueueAnswer(1); // "Überschreiben", for each file of the name
        const int done = RenameProjektTo(p, PathOf("Take.HDP").c_str(), IdsRenameConflict);
        EXPECT_EQ(ui.AnswersLeft(), 0u);
        EXPECT_STREQ(p->pi_Name, done ? "Take.HDP" : "Song.HDP");
        return done == 1;
    };
    auto open = [&] { return OpenWaveProjekt(PathOf("Song.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr); };
    r.step = [&](int64_t) {
        GetInternalProjektFolder(); // the step runs as a program of its own: its folder named as at start
        ProjektInfo* p = open();
        return p && rename(p);
    };
    r.restart = [] { CleanUpAfterCrash(nullptr); };
    r.close = closeAll;
    r.opens = [&](int which) {
        ui.ClearEvents();
        for (const std::string& o : overviews)
            EXPECT_EQ(fs::exists(dir / o), which == 0) << o;
        for (const auto& [name, length, value] : {std::tuple{"Take.HDP", which == 1 ? 20000 : 30000, which == 1 ? 500.0f : 250.0f},
                                                  std::tuple{"Song.HDP", which == 1 ? 0 : 20000, 500.0f}}) {
            if (length == 0)
                continue;
            ProjektInfo* q = OpenWaveProjekt(PathOf(name).c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
            ASSERT_NE(q, nullptr) << name << ": " << ui.LastText();
            EXPECT_EQ(q->pi_Length, length) << name;
            EXPECT_EQ(Read(GetProjektSample(q, 1), length - 1, 1), std::vector<float>{-value}) << name;
            DeleteProjekt(q);
        }
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
    };
    const projektset::Files fresh = projektset::NewSet(r);
    ASSERT_FALSE(HasFailure());
    RecordProperty("kill_points", projektset::KillAtEveryChange(r, fresh));

    // Each change of the rename failing in turn (the open before it is no part of it).
    r.prepare();
    ProjektInfo* p = open();
    ASSERT_NE(p, nullptr);
    const size_t changes = RecordFileChanges([&] { EXPECT_TRUE(rename(p)); }).size();
    int failures = 0;
    for (size_t k = 1; k <= changes; ++k) {
        SCOPED_TRACE("change " + std::to_string(k) + " of " + std::to_string(changes) + " fails");
        r.prepare();
        p = open();
        ASSERT_NE(p, nullptr);
        ui.ClearEvents();
        bool renamed = false;
        RunFailingAt(int(k), [&] { renamed = rename(p); });
        const std::vector<std::string> boxes = ui.BoxTexts();
        // The exit finishes what was begun (the close, which seals the overviews anew, is left
        // out of the comparison).
        RemoveInternalProjektFolder();
        const int which = projektset::Which(names, projektset::Read(dir, names), r.old, fresh);
        closeAll();
        EXPECT_EQ(which, renamed ? 1 : 0);
        EXPECT_EQ(projektset::Others(dir, r.keep), std::vector<std::string>{});
        if (boxes.empty())
            continue;
        ++failures;
        EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        if (!renamed)
            EXPECT_NE(boxes.front().find("Take.HDP\nkonnte nicht geschrieben"), std::string::npos) << boxes.front();
        r.opens(which);
    }
    EXPECT_GT(failures, 0);
    RecordProperty("failed_changes", failures);
}

} // namespace
