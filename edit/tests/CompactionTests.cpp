// Compaction of wave projects to what VIP objects play: merged stretches, the objects' new source
// positions, loops, stereo records, several VIPs, and the project untouched where nothing plays.
#include "edit/Compaction.h"

#include "edit/testing/VipFixture.h"
#include "store/testing/ChannelValues.h"
#include "store/SampleOps.h"

#include <string>
#include <vector>

namespace {

// Builds wave projects whose frames hold their own index, puts objects on them that play chosen
// stretches, runs CompactWaveProject and compares what is left. Since each value names the frame
// it came from, a stretch that was cut or moved wrongly shows up in the data as well as in the
// lengths. The objects are then checked for source positions that still lead to the same frames,
// while their places in the VIP stay. The last test leaves CompactWaveProject out and drives the
// usage marks directly, through InsertUsageMark and MergeUsageMarks.
class CompactionTest : public VipFixture {
protected:
    static constexpr int32_t kLength = 1000;

    void SetUp() override
    {
        VipFixture::SetUp();
        small = MakeWave("Small", kLength);
        ASSERT_NE(small, nullptr);
        Fill(small);
    }
    // Every frame holds its own index (plus 3000 in the second record).
    static void Fill(ProjektInfo* p)
    {
        // With records of 1000 frames, the first holds 0 to 999 and the second 3000 to 3999, so a
        // value taken from the wrong record cannot pass for a right one.
        int32_t base = 0;
        for (SampleInfo* c : ListItems<SampleInfo>(p->pi_Samples)) {
            ChannelValues v(static_cast<size_t>(p->pi_Length));
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = int32_t(i) + base;
            WriteChannel(c, v);
            base += 3000;
        }
    }
    // An object at VIP position `at` playing [a, b) of the project's record `record`.
    PlayListEntry* Plays(ProjektInfo* p, int32_t a, int32_t b, int32_t at = 0, ProjektInfo* in = nullptr,
                         int record = 0)
    {
        // The object goes on track 0 of `in`, or of the fixture's VIP when `in` is null. Source
        // and VIP ranges have the same length, b - a. The lock taken on the record has to be given
        // back with UnLockSample by a test that frees the object itself.
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(p, record));
        o->pl_Projekt = p;
        o->pl_SrcStart = a;
        o->pl_SrcEnd = b;
        o->pl_Start = at;
        o->pl_End = at + (b - a);
        o->pl_OrigPos = at;
        InsertObjectSorted(o, GetProjektSample(in ? in : vip, 0));
        return o;
    }
    static ChannelValues Frames(int32_t a, int32_t b, int32_t base = 0)
    {
        ChannelValues v;
        for (int32_t i = a; i < b; ++i)
            v.push_back(i + base);
        return v;
    }
    static ChannelValues Head(SampleInfo* c, size_t n)
    {
        // A compacted record is two frames longer than its project, so the values read are cut to
        // the n that are to be compared.
        ChannelValues v = ReadChannel(c);
        v.resize(n);
        return v;
    }

    ProjektInfo* small = nullptr;
};

TEST_F(CompactionTest, UsedStretchesMergeAndMoveTogether)
{
    struct Stretch {
        int32_t a, b;
    };
    struct Case {
        const char* what;
        std::vector<Stretch> objects;
        int32_t kept;
        std::vector<int32_t> newStarts;
        ChannelValues data;
    };
    auto cat = [](ChannelValues a, const ChannelValues& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each new start is the old one less the frames dropped before it. In "apart", [50, 60) stays
    // as the first 10 frames, so the object at 900 moves to 10 and 10 + 100 = 110 frames are kept.
    // In "one inside another", 100 frames fall away in front, which takes 300 to 200.
    const Case cases[] = {
        {"overlapping", {{100, 300}, {200, 500}}, 400, {0, 100}, Frames(100, 500)},
        {"adjacent", {{0, 100}, {100, 200}}, 200, {0, 100}, Frames(0, 200)},
        {"apart", {{50, 60}, {900, 1000}}, 110, {0, 10}, cat(Frames(50, 60), Frames(900, 1000))},
        {"one inside another", {{100, 800}, {300, 400}}, 700, {0, 200}, Frames(100, 800)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjektInfo* p = MakeWave("Case", kLength);
        Fill(p);
        std::vector<PlayListEntry*> objects;
        // The objects stand 10000 apart in the VIP, so stretches that overlap in the source do not
        // overlap on the track.
        for (const Stretch& s : c.objects)
            objects.push_back(Plays(p, s.a, s.b, 10000 * int32_t(objects.size())));
        ASSERT_EQ(CompactWaveProject(p), 1);
        EXPECT_EQ(p->pi_Length, c.kept);
        EXPECT_EQ(GetProjektSample(p, 0)->si_Length, c.kept + 2);
        EXPECT_EQ(Head(GetProjektSample(p, 0), size_t(c.kept)), c.data);
        for (size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(objects[i]->pl_SrcStart, c.newStarts[i]) << i;
            EXPECT_EQ(objects[i]->pl_SrcEnd - objects[i]->pl_SrcStart, c.objects[i].b - c.objects[i].a);
        }
        EXPECT_EQ(GetProjektSample(p, 0)->si_UsageMarkCount, 0);
        EXPECT_TRUE(IsListEmpty(&GetProjektSample(p, 0)->si_UsageMarks));
        // The cases share the fixture's VIP, so each takes its objects out again before its
        // project is deleted; otherwise they would go on pointing to it. The lock is released
        // while pl_Sample can still be read, and the track's count is lowered by hand because
        // RemoveNode is given only the node.
        for (PlayListEntry* o : objects) {
            UnLockSample(o->pl_Sample);
            RemoveNode(ToNode(o));
            FreePlayListEntry(o);
            --Track(0)->si_ObjectCount;
        }
        DeleteProjekt(p);
    }
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(CompactionTest, AnUnusedProjectKeepsEverySampleApartFromTheTwoExtraFrames)
{
    ASSERT_EQ(CompactWaveProject(small), 1);
    EXPECT_EQ(small->pi_Length, kLength);
    EXPECT_EQ(GetProjektSample(small, 0)->si_Length, kLength + 2);
    EXPECT_EQ(Head(GetProjektSample(small, 0), kLength), Frames(0, kLength));
}

TEST_F(CompactionTest, ALoopObjectKeepsItsWholeLoop)
{
    PlayListEntry* o = Plays(small, 500, 600);
    o->pl_ObjFlags |= OBJ_LOOP;
    // The loop 300 to 700 reaches beyond the played range 500 to 600 on both sides, so it decides
    // what is kept: 400 frames. The 300 dropped in front are taken off all four positions, 500
    // becoming 200 and 700 becoming 400.
    o->pl_LoopStart = 300;
    o->pl_LoopEnd = 700;
    ASSERT_EQ(CompactWaveProject(small), 1);
    EXPECT_EQ(small->pi_Length, 400);
    EXPECT_EQ(o->pl_LoopStart, 0);
    EXPECT_EQ(o->pl_SrcStart, 200);
    EXPECT_EQ(o->pl_SrcEnd, 300);
    EXPECT_EQ(o->pl_LoopEnd, 400);
    EXPECT_EQ(Head(GetProjektSample(small, 0), 400), Frames(300, 700));
}

TEST_F(CompactionTest, StereoRecordsKeepTheSameStretchesWhenOnlyTheLeftIsPlayed)
{
    NewProjektInfo r{};
    r.np_Length = kLength;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 2;
    r.np_Name = "Stereo";
    r.np_Directory = "/tmp";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* stereo = CreateProjekt(&r);
    ASSERT_NE(stereo, nullptr);
    ASSERT_EQ(stereo->pi_Mode, 2);
    Fill(stereo);
    // Only record 0 is played, yet both records must be cut to 600 to 800, or left and right would
    // run apart. The right one then holds 3600 to 3799.
    PlayListEntry* o = Plays(stereo, 600, 800);
    ASSERT_EQ(CompactWaveProject(stereo), 1);
    EXPECT_EQ(stereo->pi_Length, 200);
    EXPECT_EQ(o->pl_SrcStart, 0);
    EXPECT_EQ(Head(GetProjektSample(stereo, 0), 200), Frames(600, 800));
    EXPECT_EQ(Head(GetProjektSample(stereo, 1), 200), Frames(600, 800, 3000));
    EXPECT_EQ(GetProjektSample(stereo, 1)->si_Length, 202);
}

TEST_F(CompactionTest, ObjectsOfEveryVipFollowAndLoseTheirUndoSnapshots)
{
    ProjektInfo* second = MakeVip("Second.VIP", 2);
    ASSERT_NE(second, nullptr);
    PlayListEntry* first = Plays(small, 400, 500, 0);
    PlayListEntry* other = Plays(small, 100, 200, 5000, second);
    CreateUndoProjekt(vip, 0);
    CreateUndoProjekt(second, 0);
    // Without a snapshot to begin with, the zero expected after compaction would prove nothing.
    ASSERT_GT(second->pi_UndoCount, 0);
    const int32_t changes = second->pi_Changes;
    ASSERT_EQ(CompactWaveProject(small), 1);
    EXPECT_EQ(small->pi_Length, 200);
    // The stretches [100, 200) and [400, 500) are kept in source order, whichever VIP plays them:
    // 100 moves to 0 and 400 to 100.
    EXPECT_EQ(other->pl_SrcStart, 0);
    EXPECT_EQ(first->pl_SrcStart, 100);
    EXPECT_EQ(first->pl_Start, 0);
    EXPECT_EQ(other->pl_Start, 5000);
    EXPECT_EQ(second->pi_Changes, changes + 1);
    EXPECT_EQ(second->pi_UndoCount, 0);
    EXPECT_EQ(vip->pi_UndoCount, 0);
    EXPECT_EQ(Head(GetProjektSample(small, 0), 200), [] {
        ChannelValues v = Frames(100, 200);
        const ChannelValues w = Frames(400, 500);
        v.insert(v.end(), w.begin(), w.end());
        return v;
    }());
}

TEST_F(CompactionTest, MarksAreInsertedByPositionAndMergedToTheOutermostEdges)
{
    SampleInfo* c = GetProjektSample(small, 0);
    auto mark = [&](int32_t at, uint32_t kind) {
        PlayListEntry* m = CreatePlayListEntry(__FILE__, __LINE__);
        m->pl_Left = at;
        m->pl_Flags = kind;
        InsertUsageMark(m, c);
    };
    // Sorted by position the marks read start 100, 200, 250, end 260, 300, 500, then start 700,
    // end 800. The number of open stretches climbs to three and is back at zero only at 500, so
    // 100 and 500 remain of the first six marks.
    mark(100, USAGE_START);
    mark(300, USAGE_END);
    mark(200, USAGE_START);
    mark(500, USAGE_END);
    mark(250, USAGE_START);
    mark(260, USAGE_END);
    mark(700, USAGE_START);
    mark(800, USAGE_END);
    EXPECT_EQ(c->si_UsageMarkCount, 8);
    MergeUsageMarks(c);
    std::vector<std::pair<int32_t, uint32_t>> marks;
    for (PlayListEntry* m : ListItems<PlayListEntry>(c->si_UsageMarks))
        marks.emplace_back(m->pl_Left, m->pl_Flags);
    EXPECT_EQ(marks, (std::vector<std::pair<int32_t, uint32_t>>{
                         {100, USAGE_START}, {500, USAGE_END}, {700, USAGE_START}, {800, USAGE_END}}));
    EXPECT_EQ(c->si_UsageMarkCount, 4);
    // No compaction runs here to clear the marks, so the four left over are freed by the test.
    FreePlayListCounted(&c->si_UsageMarks, &c->si_UsageMarkCount);
}

} // namespace
