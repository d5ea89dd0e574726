// Project records: creation, the fixed order of deletion, and VIP undo snapshots, with the
// editing and CD services the store reaches through its hooks installed.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "cd/CDMarkers.h"
#include "store/RecordCopy.h"
#include "platform/StringTable.h"
#include "store/testing/StoreFixture.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/PlayList.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/SampleFile.h"
#include "store/ChannelFiles.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

// Records calls of the hooks in order.
std::vector<std::string>* gCalls = nullptr;
// Appends `what` to the list gCalls points to. The participant objects in the tests have no access
// to the fixture, so this global pointer is their only way into its `calls` list.
void Note(const char* what)
{
    // The pointer is null outside the span from SetUp to TearDown, and a hook that runs then
    // leaves no record.
    if (gCalls)
        gCalls->push_back(what);
}

// Sets up the store with undo on and the message texts registered, and afterwards deletes whatever
// projects a test left open. The helpers build requests, VIPs and objects, and ObjectStarts turns
// an arrangement into a plain vector, so that a state before and after an undo can be compared in
// one step.
class ProjektTest : public StoreFixture {
protected:
    // Filled through gCalls while a test runs. A test that checks the order of hooks clears it
    // first, since creating a project can add entries as well.
    std::vector<std::string> calls;
    // The CD numbering follows the store's marker changes, as in the program.
    ScopedProjektParticipant cdPart{&CdProjektParticipant()};

    void SetUp() override
    {
        // The base set-up goes first and the values below after it, so these are the settings the
        // test body sees.
        StoreFixture::SetUp();
        checkedMemTypes = {MT_ProjektInfo, MT_SampleInfo, MT_SampleFile, MT_SampleMemory,
                           MT_VPointer, MT_WorkBuffer};
        // Two separate bits: 1 switches the VIP snapshots and 2 the wave undo, so 3 turns both on.
        // One test below sets 2 and then 1 to tell them apart.
        Settings.UndoFlags = 3;
        // The cap on snapshots for each VIP. The cap test counts on exactly 10.
        Settings.UndoLevels = 10;
        // New VIP tracks take this over as their si_RecordDevice, which AVipGetsItsTracks checks.
        Settings.RecordDevice = 2;
        gCalls = &calls;
        // The tests compare shown messages with these exact texts. 40001 is different: it is the
        // label passed to CreateUndoProjekt, which turns up at the start of pi_UndoName.
        RegisterString(61235, "Kann HD-Wave-Projekt nicht zweimal öffnen");
        RegisterString(61283, "Es ist kein Redo mehr möglich!");
        RegisterString(61284, "Es ist kein Undo mehr möglich!");
        RegisterString(61285, "Undo/Redo ist für virtuelle Projekte nicht freigegeben (siehe Undo-Optionen)");
        RegisterString(40001, "Objekt verschieben");
    }
    void TearDown() override
    {
        // VIPs go before wave projects because their objects and snapshots hold locks on the wave
        // projects' samples. The list head is read anew on each turn, as deleting a project takes
        // it off the list.
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
        // Every pooled entry is on its free list again.
        EXPECT_EQ(SysBase->sb_FreePlayListEntryCount, SysBase->sb_PLPoolCount * kPoolEntries);
        // One block entry not given back makes the free count smaller than pools times
        // kPoolEntries, so a leak in any test of this fixture shows up here.
        EXPECT_EQ(SysBase->sb_FreeBlockEntryCount, SysBase->sb_BEPoolCount * kPoolEntries);
        // Cleared only after the deletions above, which may still call hooks, and before `calls`
        // goes away with the fixture.
        gCalls = nullptr;
        StoreFixture::TearDown();
    }

    // Builds a request with common defaults, for a test to change before it calls CreateProjekt.
    // np_Name and np_Directory are bare pointers into the caller's string and the fixture's
    // folder, so both must outlive the use of the request.
    NewProjektInfo Request(const char* name, int32_t kind, uint32_t flags, int32_t count,
                           int32_t length = 1000, int32_t bits = 16)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = bits;
        r.np_Flags = flags;
        r.np_Count = count;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = kind;
        r.np_ShowWindow = 1;
        r.np_SampleRate = 44100;
        // Tracks from this index on get TF_BUTTON1. At 100 it lies beyond the track counts used
        // here, so no track is flagged unless a test lowers it.
        r.np_FirstFlaggedTrack = 100;
        r.np_PPQ = 384;
        return r;
    }

    // The result is null when creation fails. A test need not delete the project, because TearDown
    // empties both project lists.
    ProjektInfo* MakeVip(int32_t tracks, int32_t length = 100000)
    {
        NewProjektInfo r = Request("Mix.VIP", PK_VIP, MEM_RAM, tracks, length);
        return CreateProjekt(&r);
    }

    // An object of `source` placed on `track` at `pos`.
    static PlayListEntry* AddObject(SampleInfo* track, SampleInfo* source, ProjektInfo* owner,
                                    int32_t pos, int32_t length)
    {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        // The object keeps one lock on its source, which raises si_Users by one until the object
        // is freed. `owner` is the wave project the sample belongs to, not the VIP that holds the
        // track.
        o->pl_Sample = LockSample(source);
        o->pl_Projekt = owner;
        o->pl_SrcStart = 0;
        o->pl_SrcEnd = length;
        o->pl_Start = pos;
        o->pl_End = pos + length;
        // Inserted last, when the position is already set: an ordered insert has to compare
        // pl_Start. For pos 1000 and length 500 the object runs from 1000 to 1500.
        InsertObjectSorted(o, track);
        return o;
    }

    // Lists the object starts track by track, with -1 after each track. Two tracks with objects at
    // 1000 and 2000 on the first give {1000, 2000, -1, -1}, so the result shows the number of
    // tracks as well as the objects, and an empty track still counts.
    static std::vector<int32_t> ObjectStarts(ProjektInfo* vip)
    {
        std::vector<int32_t> starts;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
            for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
                starts.push_back(o->pl_Start);
            starts.push_back(-1); // track boundary
        }
        return starts;
    }
};

TEST_F(ProjektTest, AWaveProjectGetsItsChannelsOverviewsAndDefaults)
{
    NewProjektInfo r = Request("Song.hdp", PK_WAVE, MEM_HD | MEM_LEFT, 2, 300000);
    ProjektInfo* p = CreateProjekt(&r);
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_EQ(SysBase->sb_ProjektCount, 1);
    EXPECT_EQ(p->pi_Mode, 2);
    EXPECT_EQ(p->pi_Length, 300000);
    EXPECT_EQ(p->pi_Tempo, 120.0);
    // One beat in samples: at 120 beats a minute and 44100 samples a second this is 22050.
    EXPECT_EQ(p->pi_GridSpacing, 44100 * 60.0 / 120.0);
    EXPECT_EQ(p->pi_GridMode, 3);
    EXPECT_EQ(p->pi_VerticalLock, 0);
    EXPECT_EQ(p->pi_VisibleEndChannels[2], 2);
    EXPECT_EQ(p->pi_Displays, 1);
    EXPECT_EQ(p->pi_StorageFlags, MEM_HD | MEM_LEFT);
    EXPECT_EQ(p->pi_VideoFlags, 24u);
    EXPECT_EQ(p->pi_CDOptions, 1);
    EXPECT_EQ(p->pi_MasterCurve[1023], 1.0f);
    EXPECT_EQ(p->pi_RangeInfo.ri_StartChannel, -1);
    EXPECT_EQ(p->pi_EditValue1, -1);

    SampleInfo* left = GetProjektSample(p, 0);
    SampleInfo* right = GetProjektSample(p, 1);
    // With MEM_LEFT both channels of a wave project are labelled left and only the number goes up.
    // In a VIP the same flag gives alternating sides, see AVipGetsItsTracks.
    EXPECT_STREQ(left->si_ChannelLabel, "L:  1");
    EXPECT_STREQ(right->si_ChannelLabel, "L:  2");
    EXPECT_EQ(left->si_SampleRate, 44100);
    // The extension of the project name is replaced: channel n is stored in .S<n> and its level 1
    // overview in .H<n>, both counted from 0.
    EXPECT_STREQ(left->si_Extension->sf_Path, (dir / "Song.S0").c_str());
    ASSERT_NE(left->si_SubSample, nullptr);
    EXPECT_EQ(left->si_SubSample->si_SubLevel, 1);
    // One overview value stands for 128 samples and an incomplete last group is dropped: 300000 /
    // 128 gives 2343.
    EXPECT_EQ(left->si_SubSample->si_Length, 300000 / 128);
    EXPECT_NE(left->si_SubSample->si_Extension, nullptr) << "level 1 of an HD channel is a file";
    EXPECT_STREQ(right->si_SubSample->si_Extension->sf_Path, (dir / "Song.H1").c_str());
    SampleInfo* level2 = left->si_SubSample->si_SubSample;
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(level2->si_SubLevel, 2);
    // Level 2 condenses level 1 by 128 once more: 2343 / 128 gives 18 values.
    EXPECT_EQ(level2->si_Length, 300000 / 128 / 128);
    EXPECT_EQ(level2->si_Extension, nullptr) << "level 2 is always RAM";
    EXPECT_TRUE(fs::exists(dir / "Song.S1"));
    EXPECT_TRUE(fs::exists(dir / "Song.H0"));
}

TEST_F(ProjektTest, RefusedRequests)
{
    // The depth of 32 bits is refused for RAM and for HD projects alike, so each storage kind gets
    // its own turn with the messages cleared before it.
    for (uint32_t flags : {unsigned(MEM_RAM), unsigned(MEM_HD)}) {
        ui.ClearEvents();
        NewProjektInfo r = Request("Float.hdp", PK_WAVE, flags, 1, 1000, 32);
        EXPECT_EQ(CreateProjekt(&r), nullptr);
        EXPECT_TRUE(ui.Shown("Diese Version kann keine 32-Bit-Float-Daten laden."));
    }

    NewProjektInfo song = Request("Song.hdp", PK_WAVE, MEM_HD, 1);
    ASSERT_NE(CreateProjekt(&song), nullptr);
    // The name differs from the open project only in upper and lower case, and MEM_EXISTING asks
    // for the files on disk. Both still count as opening the same project twice.
    NewProjektInfo again = Request("SONG.HDP", PK_WAVE, MEM_HD | MEM_EXISTING, 1);
    ui.ClearEvents();
    EXPECT_EQ(CreateProjekt(&again), nullptr);
    EXPECT_TRUE(ui.Shown("Kann HD-Wave-Projekt nicht zweimal öffnen"));

    // The internal project "clip" blocks a request for "clip.hdp" in its folder.
    NewProjektInfo clip = Request("clip", PK_WAVE, MEM_RAM, 1);
    ASSERT_NE(CreateProjekt(&clip), nullptr);
    NewProjektInfo clipFile = Request("clip.hdp", PK_WAVE, MEM_HD, 1);
    ui.ClearEvents();
    EXPECT_EQ(CreateProjekt(&clipFile), nullptr);
    EXPECT_TRUE(ui.Shown("Kann HD-Wave-Projekt nicht zweimal öffnen"));

    // A channel file that cannot be made leaves nothing behind.
    NewProjektInfo broken = Request("Gone.hdp", PK_WAVE, MEM_HD, 2);
    const std::string missing = (dir / "no" / "such").string();
    broken.np_Directory = missing.c_str();
    // "Song.hdp" and "clip" are still open, so the count is compared with its value before the
    // failed request and not with zero.
    const int32_t projects = SysBase->sb_ProjektCount;
    EXPECT_EQ(CreateProjekt(&broken), nullptr);
    EXPECT_EQ(SysBase->sb_ProjektCount, projects);
}

TEST_F(ProjektTest, ReopeningExistingFilesReusesAFittingOverviewFile)
{
    NewProjektInfo r = Request("Take.hdp", PK_WAVE, MEM_HD | MEM_STEREO, 1, 70000, 24);
    ProjektInfo* p = CreateProjekt(&r);
    ASSERT_NE(p, nullptr) << ui.LastText();
    SampleInfo* ch = GetProjektSample(p, 0);
    // si_Length counts the values of both stereo channels, so 70000 sample frames make 140000. The
    // overview keeps left and right apart: 70000 / 128 is 546 for each side, 1092 values in all.
    EXPECT_EQ(ch->si_Length, 140000);
    EXPECT_EQ(ch->si_SubSample->si_Length, 70000 / 128 * 2);
    // The seal is added to the overview file when the project is closed. While the project is open
    // the file has none and so does not count as reusable.
    EXPECT_EQ(IsOverviewFileReusable(ch, (dir / "Take.H0").c_str()), 0) << "an open overview has no seal";
    DeleteProjekt(p);
    EXPECT_TRUE(fs::exists(dir / "Take.S0")) << "a normal project keeps its files";
    EXPECT_EQ(fs::file_size(dir / "Take.H0"), uintmax_t(70000 / 128 * 2 * 3 + kOverviewSealBytes)) << "sealed";

    // The overview file no longer fits: it is made anew, through the builder.
    fs::resize_file(dir / "Take.H0", 10);
    int builds = 0;
    // The builder below captures nothing, so it reaches the local `builds` through this static
    // pointer. It is set again on each run of the test, because `builds` is a new variable each
    // time.
    static int* counter;
    counter = &builds;
    ScopedOverviewBuild countBuilds([](SampleInfo*, int32_t, int32_t, int) {
        ++*counter;
        return 1;
    });
    NewProjektInfo reopen = Request("Take.hdp", PK_WAVE, MEM_HD | MEM_EXISTING | MEM_STEREO, 1, 70000, 24);
    p = CreateProjekt(&reopen);
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_EQ(builds, 2) << "the channel's level 1, then level 2 from it";
    // The rebuilt file has its 3276 bytes and no seal yet, since the project is still open. The
    // DeleteProjekt below closes it and so makes it reusable.
    EXPECT_EQ(fs::file_size(dir / "Take.H0"), uintmax_t(70000 / 128 * 2 * 3));
    // MEM_EXISTING only says how to open the files and is not kept in the project. The request
    // itself still carries it, which is why `reopen` can be used a second time below.
    EXPECT_EQ(p->pi_StorageFlags & MEM_EXISTING, 0u);
    ui.ClearEvents();
    DeleteProjekt(p);

    // Now it fits: reused, only level 2 is rebuilt.
    builds = 0;
    // Level 1 now comes from the sealed file. Level 2 lives in RAM only and must be computed at
    // each opening, hence the single build.
    p = CreateProjekt(&reopen);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(builds, 1);
}

TEST_F(ProjektTest, DeleteProjektRunsItsStepsInTheFixedOrder)
{
    // The participants as app/ registers them: plug-in chains, engine, mixer window, CD/video.
    struct Chains : ProjektParticipant {
        const char* ParticipantName() const override { return "chains"; }
        void ProjektDeleting(ProjektInfo*) override { Note("chains"); }
    } chains;
    struct Engine : ProjektParticipant {
        const char* ParticipantName() const override { return "engine"; }
        void ProjektDeleting(ProjektInfo* p) override
        {
            // pi_Mode is the number of tracks. Still above zero, it shows that this participant is
            // called before the tracks are freed. For wave projects the engine notes nothing.
            if (p->pi_Kind == PK_VIP)
                Note(p->pi_Mode > 0 ? "project mixer (tracks still there)" : "project mixer (too late)");
        }
    } engine;
    struct Mixer : ProjektParticipant {
        const char* ParticipantName() const override { return "mixer"; }
        void ProjektCreated(ProjektInfo* p) override
        {
            // Expects the three tracks that MakeVip(3) asks for: the creation hook has to run
            // after the tracks were added, or a mixer set up here would see too few.
            Note(p->pi_Mode == 3 ? "init vip mixer (after tracks)" : "init vip mixer (too early)");
        }
        void ProjektDeleting(ProjektInfo*) override { Note("vip mixer"); }
    } mixer;
    struct Video : ProjektParticipant {
        const char* ParticipantName() const override { return "video"; }
        void ProjektDeleting(ProjektInfo* p) override
        {
            Note(p->pi_Mode > 0 ? "video (records intact)" : "video (too late)");
        }
    } video;
    // The participants are called in the order they are registered here. These guards end with the
    // test body, before the participants they point to and before TearDown, so the deletions there
    // no longer reach them.
    ScopedProjektParticipant p1{&chains}, p2{&engine}, p3{&mixer}, p4{&video};

    ProjektInfo* vip = MakeVip(3);
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"init vip mixer (after tracks)"}));
    calls.clear();
    EXPECT_EQ(DeleteProjekt(vip), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"chains", "project mixer (tracks still there)",
                                               "vip mixer", "video (records intact)"}));

    calls.clear();
    NewProjektInfo r = Request("W.hdp", PK_WAVE, MEM_RAM, 1);
    ProjektInfo* wave = CreateProjekt(&r);
    // Creating the wave project made the mixer note something too, with the "too early" text
    // because there is one channel and not three. That entry is thrown away, so that only the
    // deletion is compared.
    calls.clear();
    DeleteProjekt(wave);
    EXPECT_EQ(calls, (std::vector<std::string>{"chains", "vip mixer", "video (records intact)"}));

    ui.ClearEvents();
    // A null project is reported in a message and answered with 0; it does not crash.
    EXPECT_EQ(DeleteProjekt(nullptr), 0);
    EXPECT_TRUE(ui.ShownContaining("No PI in DeleteProjekt"));
}

TEST_F(ProjektTest, DeletingATemporaryHdProjectDeletesItsFiles)
{
    NewProjektInfo r = Request("Undo.hdp", PK_WAVE, MEM_HD, 2);
    ProjektInfo* p = CreateProjekt(&r);
    ASSERT_NE(p, nullptr);
    // The mark is set on the finished project, as DeleteProjekt looks at it only when the project
    // goes.
    p->pi_TempFlags |= TMP_TEMPORARY;
    ASSERT_TRUE(fs::exists(dir / "Undo.S1"));
    // The result 1 says that files were deleted. Without the mark the files stay, as the "Take"
    // project above shows, and the temporary RAM project below gives 0.
    EXPECT_EQ(DeleteProjekt(p), 1);
    for (const char* f : {"Undo.S0", "Undo.S1", "Undo.H0", "Undo.H1"})
        EXPECT_FALSE(fs::exists(dir / f)) << f;

    // A temporary RAM project has no files to delete.
    NewProjektInfo ram = Request("Clip", PK_WAVE, MEM_RAM, 1);
    p = CreateProjekt(&ram);
    p->pi_TempFlags |= TMP_TEMPORARY;
    EXPECT_EQ(DeleteProjekt(p), 0);
}

TEST_F(ProjektTest, AVipGetsItsTracks)
{
    // Template 0 makes left/right pairs: the tracks alternate hard left and hard right.
    NewProjektInfo r = Request("Mix.VIP", PK_VIP, MEM_RAM | MEM_LEFT, 12, 500000);
    // The index counts from 0: with 12 tracks and a limit of 10, tracks 10 and 11 are flagged and
    // track 9 is the last one without the flag.
    r.np_FirstFlaggedTrack = 10;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(SysBase->sb_PLProjektCount, 1);
    EXPECT_EQ(vip->pi_Length, 500000);
    EXPECT_EQ(vip->pi_GridMode, 1);
    EXPECT_EQ(vip->pi_VerticalLock, 1);
    SampleInfo* t0 = GetProjektSample(vip, 0);
    SampleInfo* t9 = GetProjektSample(vip, 9);
    SampleInfo* t10 = GetProjektSample(vip, 10);
    // A track record has no audio of its own, so its length is a small constant and not the
    // project's 500000, and it has no overview.
    EXPECT_EQ(t0->si_Length, 10);
    EXPECT_EQ(t0->si_SubSample, nullptr);
    EXPECT_EQ(t0->si_RecordDevice, 2);
    // Even indexes go hard left and odd ones hard right. Index 9 is therefore right, and its label
    // shows the number counted from 1, "R: 10".
    EXPECT_EQ(t0->si_Pan, -32768);
    EXPECT_EQ(t9->si_Pan, 32767);
    EXPECT_STREQ(t0->si_ChannelLabel, "L:  1");
    EXPECT_STREQ(t9->si_ChannelLabel, "R: 10");
    EXPECT_STREQ(t0->si_TrackName, "Mix1.HDP");
    // The tenth track is written with the letter a, not as "10", so the number takes up one
    // character here.
    EXPECT_STREQ(t9->si_TrackName, "Mixa.HDP");
    EXPECT_EQ(t9->si_TrackFlags & TF_BUTTON1, 0u);
    EXPECT_EQ(t10->si_TrackFlags & TF_BUTTON1, TF_BUTTON1);
    DeleteProjekt(vip);

    // Tracks are RAM records whatever the request says.
    NewProjektInfo hd = Request("Hd.VIP", PK_VIP, MEM_HD, 2);
    vip = CreateProjekt(&hd);
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(GetProjektSample(vip, 0)->si_Extension, nullptr);
    EXPECT_FALSE(fs::exists(dir / "Hd.S0"));
}

// Snapshots are whole copies of the arrangement; undo and redo walk them.
TEST_F(ProjektTest, UndoAndRedoWalkTheSnapshots)
{
    NewProjektInfo wr = Request("Src.hdp", PK_WAVE, MEM_RAM, 1, 100000);
    ProjektInfo* wave = CreateProjekt(&wr);
    SampleInfo* source = GetProjektSample(wave, 0);
    ProjektInfo* vip = MakeVip(2);
    SampleInfo* track = GetProjektSample(vip, 0);

    // A snapshot holds the state after a change. Without this first one there would be nothing to
    // go back to from the first object, and the empty arrangement could not be restored.
    ASSERT_NE(CreateUndoProjekt(vip, 0), nullptr); // the empty start
    for (int i = 1; i <= 3; ++i) {
        AddObject(track, source, wave, i * 1000, 500);
        ProjektInfo* s = CreateUndoProjekt(vip, 40001);
        ASSERT_NE(s, nullptr);
        // "Objekt verschieben" has 18 characters and the tab is the 19th. Only this much is
        // compared, because more text may follow the tab.
        EXPECT_EQ(std::string(s->pi_UndoName).substr(0, 19), "Objekt verschieben\t");
    }
    EXPECT_EQ(vip->pi_UndoCount, 4);
    // The VIP's three objects hold 3 locks. The snapshots hold 0, 1, 2 and 3 objects, which makes
    // 6 more and 9 in all.
    EXPECT_EQ(source->si_Users, 3 + (1 + 2 + 3)) << "each snapshot object holds its own lock";
    const auto three = ObjectStarts(vip);

    UndoProjekt(vip);
    EXPECT_EQ(ObjectStarts(vip), (std::vector<int32_t>{1000, 2000, -1, -1}));
    UndoProjekt(vip);
    UndoProjekt(vip);
    EXPECT_EQ(ObjectStarts(vip), (std::vector<int32_t>{-1, -1}));
    ui.ClearEvents();
    // Three undos have reached the oldest of the four snapshots. A further one changes nothing,
    // returns 0 and says why.
    EXPECT_EQ(UndoProjekt(vip), 0);
    EXPECT_TRUE(ui.Shown("Es ist kein Undo mehr möglich!"));

    RedoProjekt(vip);
    RedoProjekt(vip);
    RedoProjekt(vip);
    EXPECT_EQ(ObjectStarts(vip), three);
    ui.ClearEvents();
    EXPECT_EQ(RedoProjekt(vip), 0);
    EXPECT_TRUE(ui.Shown("Es ist kein Redo mehr möglich!"));

    // Undo twice, then a change: the two newer snapshots go before the new one comes.
    UndoProjekt(vip);
    UndoProjekt(vip);
    // Position 0 is the newest snapshot and each undo adds one, so the two snapshots at 0 and 1
    // are now ahead of the current state and could be redone.
    EXPECT_EQ(vip->pi_UndoPos, 2);
    AddObject(track, source, wave, 9000, 100);
    ASSERT_NE(CreateUndoProjekt(vip, 0), nullptr);
    // Of four snapshots the two newer ones are dropped and the new one is added: 4 - 2 + 1 = 3. A
    // redo into the abandoned states is no longer possible.
    EXPECT_EQ(vip->pi_UndoCount, 3);
    EXPECT_EQ(vip->pi_UndoPos, 0);
    EXPECT_STREQ(std::string(ListFirst<ProjektInfo>(&vip->pi_UndoProjekts)->pi_UndoName).substr(0, 8).c_str(),
                 "Unknown\t");
    // Goes to the snapshot with the single object at 1000, the state the new change was based on,
    // and not to one with the dropped objects at 2000 or 3000.
    UndoProjekt(vip);
    EXPECT_EQ(ObjectStarts(vip), (std::vector<int32_t>{1000, -1, -1}));

    // Deleting the VIP gives every lock back.
    DeleteProjekt(vip);
    // The objects of the VIP and those of its snapshots are both gone, so no lock on the source
    // may be left.
    EXPECT_EQ(source->si_Users, 0);
}

TEST_F(ProjektTest, TheCapDropsTheOldestSnapshotButKeepsTheRecordingMark)
{
    // Each snapshot is told apart by the CD options it keeps and an undo gives back.
    Settings.UndoLevels = 10;
    ProjektInfo* vip = MakeVip(1);
    for (int i = 0; i < 10; ++i) {
        // The snapshots get the options 0 to 9, so the number read from a snapshot tells which one
        // it is.
        vip->pi_CDOptions = i;
        ASSERT_NE(CreateUndoProjekt(vip, 0), nullptr);
    }
    auto oldestChanges = [&] {
        // New snapshots go in at the head of the list, so the oldest is the last node. It is
        // looked up on each call, since the tail changes when a snapshot is dropped.
        return FromNode<ProjektInfo>(ListTailPred(&vip->pi_UndoProjekts))->pi_CDOptions;
    };
    EXPECT_EQ(vip->pi_UndoCount, 10);
    vip->pi_CDOptions = 10;
    CreateUndoProjekt(vip, 0);
    EXPECT_EQ(vip->pi_UndoCount, 10);
    EXPECT_EQ(oldestChanges(), 1) << "the oldest went";

    FromNode<ProjektInfo>(ListTailPred(&vip->pi_UndoProjekts))->pi_UndoMark = 1;
    vip->pi_CDOptions = 11;
    // The list held 1 to 10 and 1 is marked. Making room for 11 drops 2, which leaves 1 and 3 to
    // 11, again ten snapshots.
    CreateUndoProjekt(vip, 0);
    EXPECT_EQ(vip->pi_UndoCount, 10);
    EXPECT_EQ(oldestChanges(), 1) << "the marked oldest stays";
    auto* second = FromNode<ProjektInfo>(PrevNode(ListTailPred(&vip->pi_UndoProjekts)));
    EXPECT_EQ(second->pi_CDOptions, 3) << "the second oldest went instead";

    // Undo reaches back to the cap and no further.
    int steps = 0;
    // The position ends this loop: at 9, the last of ten, 9 + 1 < 10 is false, so the undo that
    // would be refused with a message is not tried.
    while (UndoProjekt(vip) >= 0 && vip->pi_UndoPos + 1 < vip->pi_UndoCount)
        ++steps;
    EXPECT_EQ(vip->pi_UndoPos, 9);
    EXPECT_EQ(vip->pi_CDOptions, 1);
    while (vip->pi_UndoPos > 0)
        RedoProjekt(vip);
    EXPECT_EQ(vip->pi_CDOptions, 11);
}

TEST_F(ProjektTest, VipUndoIsSwitchedByTheFirstBitOfUndoFlags)
{
    ProjektInfo* vip = MakeVip(1);
    // The VIP bit is off and the wave bit on. No snapshot may be made, and undo and redo must say
    // that they are not enabled rather than that there is nothing left.
    Settings.UndoFlags = 2; // wave undo only
    EXPECT_EQ(CreateUndoProjekt(vip, 0), nullptr);
    EXPECT_EQ(vip->pi_UndoCount, 0);
    ui.ClearEvents();
    EXPECT_EQ(UndoProjekt(vip), 0);
    EXPECT_TRUE(ui.Shown("Undo/Redo ist für virtuelle Projekte nicht freigegeben (siehe Undo-Optionen)"));
    ui.ClearEvents();
    EXPECT_EQ(RedoProjekt(vip), 0);
    EXPECT_TRUE(ui.ShownContaining("nicht freigegeben"));

    // The setting is read at each call, so switching it on takes effect for a project that is
    // already open.
    Settings.UndoFlags = 1;
    EXPECT_NE(CreateUndoProjekt(vip, 0), nullptr);

    // A wave project goes to the wave undo, which has nothing to undo on a new project; it
    // takes no VIP snapshots.
    NewProjektInfo r = Request("W.hdp", PK_WAVE, MEM_RAM, 1);
    ProjektInfo* wave = CreateProjekt(&r);
    EXPECT_EQ(UndoProjekt(wave), 0);
    EXPECT_EQ(RedoProjekt(wave), 0);
    EXPECT_EQ(CreateUndoProjekt(wave, 0), nullptr) << "wave projects take no snapshots";
}

TEST_F(ProjektTest, RestoringChangesTheTrackCountRangesMarkersAndCurves)
{
    ProjektInfo* vip = MakeVip(2);
    vip->pi_RangeInfo.ri_Left = 10;
    vip->pi_RangeInfo.ri_Right = 20;
    RangeEntryDesc range{100, 200, -5, 5, "Strophe"};
    NewRangeEntry(vip, &range);
    RangeEntryDesc mark{500, 500, 0, 0, "Track 1"};
    // The flag is put on the marker after it was inserted, so its CD number is not checked yet. It
    // is checked after the undo, when the restored markers have been numbered.
    NewCursorEntry(vip, &mark)->pl_Flags = CURSOR_CDTRACK;
    GetProjektSample(vip, 1)->si_TrackFlags |= TF_VOLUMECURVE;
    InsertRubberBandPoint(GetProjektSample(vip, 1), 300, -1000, 0, 0, 0);
    GetProjektSample(vip, 0)->si_DisplayViews[0].tsv_TopValue = 7.0f;
    ASSERT_NE(CreateUndoProjekt(vip, 0), nullptr);

    // A change: a third track, no ranges or markers, other view and range.
    SampleInfo* extra = NewTrackSample(vip, GetProjektSample(vip, 0), 2);
    ASSERT_NE(extra, nullptr);
    // A track made by NewTrackSample is not part of the project until it is linked into
    // pi_Samples. pi_Mode must go up with it, because the two together describe the tracks.
    AddTail(&vip->pi_Samples, ToNode(extra));
    ++vip->pi_Mode;
    vip->pi_VisibleEndChannels[0] = 3;
    vip->pi_RangeInfo.ri_Left = 99;
    FreePlayListCounted(&vip->pi_Ranges, &vip->pi_RangeCount);
    FreePlayListCounted(&vip->pi_Markers, &vip->pi_MarkerCount);
    FreeTrackCurves(GetProjektSample(vip, 1));
    GetProjektSample(vip, 0)->si_DisplayViews[0].tsv_TopValue = 1.0f;
    ASSERT_NE(CreateUndoProjekt(vip, 0), nullptr);

    // A result other than 0 reports that the layout changed, here from three tracks back to two.
    EXPECT_NE(UndoProjekt(vip), 0) << "a layout change";
    EXPECT_EQ(vip->pi_Mode, 2);
    EXPECT_EQ(vip->pi_VisibleEndChannels[0], 2);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 10);
    ASSERT_EQ(vip->pi_RangeCount, 1);
    EXPECT_STREQ(ListFirst<PlayListEntry>(&vip->pi_Ranges)->pl_Name, "Strophe");
    ASSERT_EQ(vip->pi_MarkerCount, 1);
    // The number comes from the CD participant that the fixture registers as cdPart. For the only
    // track marker it is 1.
    EXPECT_EQ(ListFirst<PlayListEntry>(&vip->pi_Markers)->pl_Top, 1) << "CD markers renumbered";
    EXPECT_EQ(GetProjektSample(vip, 1)->si_VolumeCurveCount, 1);
    EXPECT_EQ(GetProjektSample(vip, 0)->si_DisplayViews[0].tsv_TopValue, 7.0f);

    EXPECT_NE(RedoProjekt(vip), 0);
    EXPECT_EQ(vip->pi_Mode, 3);
    EXPECT_EQ(vip->pi_MarkerCount, 0);
    EXPECT_EQ(GetProjektSample(vip, 1)->si_VolumeCurveCount, 0);

    // The view follows the window into the current snapshot.
    GetProjektSample(vip, 0)->si_DisplayViews[0].tsv_FirstSample = 4242;
    vip->pi_RangeInfo.ri_Right = 4343;
    // Writes the current view and range into the snapshot in use instead of adding another one.
    // After the redo the position is 0 again, so that snapshot is the head of the list.
    RefreshCurrentUndoProjekt(vip);
    ProjektInfo* head = ListFirst<ProjektInfo>(&vip->pi_UndoProjekts);
    EXPECT_EQ(GetProjektSample(head, 0)->si_DisplayViews[0].tsv_FirstSample, 4242);
    EXPECT_EQ(head->pi_RangeInfo.ri_Right, 4343);
}

TEST_F(ProjektTest, ChannelsAreCopiedWithTheirOverviewIntoNewRecordsOfTheProject)
{
    NewProjektInfo r = Request("Copy.hdp", PK_WAVE, MEM_HD, 1, 50000);
    ProjektInfo* p = CreateProjekt(&r);
    ASSERT_NE(p, nullptr);
    SampleInfo* from = GetProjektSample(p, 0);
    VPointer* w = CreateSamplePointer(from, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
    // The values rise from -1500 to 1499 and start over every 3000 samples. The first group of 128
    // thus holds -1500 to -1373, whose largest magnitude is 1500; the overview check below expects
    // that as a positive value.
    for (int32_t i = 0; i < from->si_Length; ++i)
        PutNextSample(w, float(i % 3000 - 1500));
    FreeVPointer(w, VP_HERE);

    // Channel number 1 gives the new record the files .S1 and .H1, so the copy does not touch
    // those of channel 0.
    SampleInfo* to = CreateSampleWithSubSamples(p, from, 1);
    ASSERT_NE(to, nullptr) << ui.LastText();
    EXPECT_STREQ(to->si_Extension->sf_Path, (dir / "Copy.S1").c_str());
    EXPECT_STREQ(to->si_SubSample->si_Extension->sf_Path, (dir / "Copy.H1").c_str());
    EXPECT_EQ(to->si_Length, from->si_Length);
    // Both levels of the target are brought to the source's size before the copy: 50000 samples,
    // and 390 overview values from 50000 / 128.
    ASSERT_EQ(SetSampleSize(to, from->si_Length), 1);
    ASSERT_EQ(SetSampleSize(to->si_SubSample, from->si_SubSample->si_Length), 1);
    EXPECT_EQ(CopyChannel(p, from, to), 1);

    VPointer* a = CreateSamplePointer(from, 0, VP_READ, VP_HERE, 0);
    VPointer* b = CreateSamplePointer(to, 0, VP_READ, VP_HERE, 0);
    // Keeps the index of the first difference and ends the loop there, so a failed copy is
    // reported once with its place and not up to 50000 times.
    int32_t bad = -1;
    for (int32_t i = 0; i < from->si_Length && bad < 0; ++i)
        if (GetNextSample(a) != GetNextSample(b))
            bad = i;
    FreeVPointer(a, VP_HERE);
    FreeVPointer(b, VP_HERE);
    EXPECT_EQ(bad, -1);
    VPointer* o = CreateSamplePointer(to->si_SubSample, 0, VP_READ, VP_HERE, 0);
    EXPECT_EQ(PeekSample(o), 1500.0f) << "the peak of the first 128 samples";
    FreeVPointer(o, VP_HERE);

    // A target without an overview cannot take the source's.
    NewProjektInfo bare{};
    bare.np_Length = 10;
    bare.np_Bits = 16;
    bare.np_Flags = MEM_RAM;
    SampleInfo* plain = CreateSample(&bare, "", 0);
    // The refusal is the result 0. Both records still have to be deleted by the caller.
    EXPECT_EQ(CopyChannel(p, from, plain), 0);
    // The test put neither record into pi_Samples, so both are deleted here and not left to
    // DeleteProjekt.
    DeleteOneSample(p, plain);
    DeleteOneSample(p, to);
    EXPECT_EQ(IsProjektSampleUsed(p), 0);
    // One lock on any channel is enough for the project to count as used. It is given back below,
    // before TearDown deletes the project.
    LockSample(from);
    EXPECT_EQ(IsProjektSampleUsed(p), 1);
    UnLockSample(from);
}

TEST_F(ProjektTest, SnapshotListsAreFreedOneByOneOrAllAtOnce)
{
    ProjektInfo* vip = MakeVip(2);
    // Nothing changes between the calls and there are still four snapshots afterwards: equal
    // states are not merged.
    for (int i = 0; i < 4; ++i)
        CreateUndoProjekt(vip, 0);
    ProjektInfo* head = ListFirst<ProjektInfo>(&vip->pi_UndoProjekts);
    EXPECT_EQ(DeleteUndoProjekt(head, vip), 1);
    EXPECT_EQ(vip->pi_UndoCount, 3);
    ui.ClearEvents();
    EXPECT_EQ(DeleteUndoProjekt(nullptr, vip), 0);
    EXPECT_TRUE(ui.ShownContaining("No ProjektInfo in DeleteUndoProjekt"));
    // Moves the position off 0, so that the check below really shows it being reset together with
    // the list.
    vip->pi_UndoPos = 1;
    DeleteAllUndoProjekte(vip);
    EXPECT_EQ(vip->pi_UndoCount, 0);
    EXPECT_EQ(vip->pi_UndoPos, 0);
    EXPECT_TRUE(IsListEmpty(&vip->pi_UndoProjekts));
}

} // namespace
