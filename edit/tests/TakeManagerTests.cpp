// The take manager's list, replacing an object's material by a take and back, and laying takes
// out in a new VIP.
#include <string>
#include <vector>

#include "edit/TakeManager.h"
#include "edit/testing/VipFixture.h"
#include "platform/StringTable.h"
#include "store/Lookup.h"

namespace {

// Tests takes as range entries of a project whose recorded VIP position, track and time are
// written in by hand, so nothing has to be recorded. ListTakes turns those entries into TakeRow
// rows, and the same kind of row drives ReplaceObjectByTake and LayOutTakes. A replace writes the
// object in place, so KeepObjectMaterial has to run before it if RestoreObjectMaterial is to undo
// it.
class TakeManagerTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        RegisterString(IdsNoSelectedRegion, "No Selected Region!");
        RegisterString(IdsRegionDoesNotMatch, "Selected Region does not match");
        RegisterString(IdsStatisticVipName, "Statistic.VIP");
    }
    // A take of `project` over its frames [left, left + length), recorded at VIP position `at`.
    PlayListEntry* Take(ProjektInfo* project, const char* name, int32_t left, int32_t length, int64_t at,
                        int32_t track = 0, int32_t time = 0)
    {
        // The descriptor wants a left and a right edge, not a length, so a take at 20000 of 30000
        // frames is passed as 20000 and 50000.
        const RangeEntryDesc d{left, left + length, 0, 0, name};
        PlayListEntry* r = NewRangeEntry(project, &d);
        r->pl_OrigPos = at;
        r->pl_OrigTrack = track;
        r->pl_KeptWord = time;
        return r;
    }
    static std::vector<std::string> Names(const std::vector<TakeRow>& rows)
    {
        std::vector<std::string> n;
        for (const TakeRow& r : rows)
            n.push_back(r.take->pl_Name);
        return n;
    }
};

TEST_F(TakeManagerTest, SameTimeListsOnlyTakesThatCoverTheObject)
{
    // The take covers VIP frames 441000 to 882000. The first object, 529200 to 793800, lies inside
    // it. The second starts at 352800, before the recording did, so an overlap alone is not enough
    // to be listed.
    Take(wave, "T", 0, 441000, 441000);  // recorded from 10 s to 20 s
    PlayListEntry* inside = Object(Track(0), 12 * 44100, 18 * 44100, 0);
    PlayListEntry* across = Object(Track(1), 8 * 44100, 12 * 44100, 0);
    EXPECT_EQ(ListTakes(inside, TAKE_SAME_TIME).size(), 1u);
    EXPECT_EQ(ListTakes(across, TAKE_SAME_TIME).size(), 0u);
    EXPECT_EQ(ListTakes(across, 0).size(), 1u);
}

TEST_F(TakeManagerTest, FiltersAndSortColumns)
{
    ProjektInfo* other = MakeWave("Other", 1000);
    Take(wave, "beta", 0, 100, 300, 1, 30);
    Take(other, "Alpha", 0, 100, 200, 2, 10);
    Take(wave, "gamma", 0, 100, 100, 1, 20);
    PlayListEntry* o = Object(Track(0), 0, 10, 0);
    o->pl_OrigTrack = 1;
    // With no sort flag the rows come project by project, and in order of creation within one
    // project, so Alpha of the second project is last although it was made second.
    EXPECT_EQ(Names(ListTakes(o, 0)), (std::vector<std::string>{"beta", "gamma", "Alpha"}));
    EXPECT_EQ(Names(ListTakes(o, TAKE_SORT_NAME)), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // Recorded positions are 100, 200 and 300 for gamma, Alpha and beta; the times in pl_KeptWord
    // are 10, 20 and 30 for Alpha, gamma and beta.
    EXPECT_EQ(Names(ListTakes(o, TAKE_SORT_POSITION)), (std::vector<std::string>{"gamma", "Alpha", "beta"}));
    EXPECT_EQ(Names(ListTakes(o, TAKE_SORT_TIME)), (std::vector<std::string>{"Alpha", "gamma", "beta"}));
    EXPECT_EQ(Names(ListTakes(o, TAKE_SORT_FILE)), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(Names(ListTakes(o, TAKE_SAME_FILE)), (std::vector<std::string>{"beta", "gamma"}));
    EXPECT_EQ(Names(ListTakes(o, TAKE_SAME_TRACK)), (std::vector<std::string>{"beta", "gamma"}));
    // An object with no recorded track matches no take by track.
    o->pl_OrigTrack = -1;
    EXPECT_TRUE(ListTakes(o, TAKE_SAME_TRACK).empty());
}

TEST_F(TakeManagerTest, ReplacePlaysTheTakeRecordedAtTheSameTimeAndCancelPutsItBack)
{
    ProjektInfo* second = MakeWave("Second", 100000);
    PlayListEntry* take = Take(second, "Take 7", 20000, 30000, 5000);
    PlayListEntry* o = Object(Track(0), 10000, 15000, 1000);
    std::snprintf(o->pl_Name, sizeof o->pl_Name, "TAKE 1");
    // Taken before the replace, which overwrites the source position, project, sample and name.
    const TakeReplaceUndo kept = KeepObjectMaterial(o);
    const TakeRow row{second, take};
    ASSERT_EQ(ReplaceObjectByTake(vip, Track(0), o, &row), 1);
    // The object starts 5000 frames after the take was recorded, so it plays from 20000 + 5000 =
    // 25000. Its end at 30000 is still within the take's end at 50000.
    EXPECT_EQ(o->pl_SrcStart, 20000 + 10000 - 5000);
    EXPECT_EQ(o->pl_SrcEnd, o->pl_SrcStart + 5000);
    EXPECT_EQ(o->pl_Start, 10000);
    EXPECT_EQ(o->pl_Projekt, second);
    EXPECT_EQ(o->pl_Sample, GetProjektSample(second, 0));
    EXPECT_STREQ(o->pl_Name, "Take 7");
    // The replace also moves the range of the take's project to the new source start and leaves no
    // range entry current there.
    EXPECT_EQ(second->pi_RangeInfo.ri_Left, 25000);
    EXPECT_EQ(second->pi_CurrentRange, nullptr);
    EXPECT_EQ(CheckVipInvariants(), "");

    RestoreObjectMaterial(vip, Track(0), o, kept);
    EXPECT_EQ(o->pl_SrcStart, 1000);
    EXPECT_EQ(o->pl_Projekt, wave);
    EXPECT_STREQ(o->pl_Name, "TAKE 1");
    EXPECT_EQ(CheckVipInvariants(), "");

    // Any other name stays.
    std::snprintf(o->pl_Name, sizeof o->pl_Name, "Vocal");
    ASSERT_EQ(ReplaceObjectByTake(vip, Track(0), o, &row), 1);
    EXPECT_STREQ(o->pl_Name, "Vocal");
}

TEST_F(TakeManagerTest, ReplaceRefusals)
{
    PlayListEntry* take = Take(wave, "T", 0, 1000, 0);
    // The take covers VIP frames 0 to 1000, but the object runs on to 1500, so the take has no
    // material for its last 500 frames. The refusal must leave the source start at 7000.
    PlayListEntry* o = Object(Track(0), 500, 1500, 7000);
    EXPECT_EQ(ReplaceObjectByTake(vip, Track(0), o, nullptr), 0);
    EXPECT_TRUE(ui.Shown("No Selected Region!"));
    const TakeRow row{wave, take};
    EXPECT_EQ(ReplaceObjectByTake(vip, Track(0), o, &row), 0);
    EXPECT_TRUE(ui.Shown("Selected Region does not match"));
    EXPECT_EQ(o->pl_SrcStart, 7000);
}

TEST_F(TakeManagerTest, ShortFormMovesDownOnlyWhereTakesOverlap)
{
    std::vector<TakeRow> rows = {
        {wave, Take(wave, "a", 0, 1000, 0)},
        {wave, Take(wave, "b", 0, 1000, 2000)},
        {wave, Take(wave, "c", 0, 1000, 2500)},
    };
    // Take b starts at 2000, after a has ended at 1000, and shares track 0 with it. Take c starts
    // at 2500 while b runs to 3000, so it goes one track down.
    EXPECT_EQ(ShortFormTracks(rows), (std::vector<int32_t>{0, 0, 1}));

    // The last argument picks the short form, with two tracks here; 0 gives each of the three
    // takes a track of its own.
    ProjektInfo* made = LayOutTakes(vip, rows, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->pi_Name, "Statistic.VIP");
    EXPECT_EQ(made->pi_Mode, 2);
    ASSERT_EQ(GetProjektSample(made, 0)->si_ObjectCount, 2);
    ASSERT_EQ(GetProjektSample(made, 1)->si_ObjectCount, 1);
    PlayListEntry* c = ListFirst<PlayListEntry>(&GetProjektSample(made, 1)->si_Objects);
    EXPECT_EQ(c->pl_Start, 2500);
    EXPECT_STREQ(c->pl_Name, "c");
    EXPECT_EQ(c->pl_OrigPos, 2500);

    ProjektInfo* longForm = LayOutTakes(vip, rows, 0);
    ASSERT_NE(longForm, nullptr);
    EXPECT_EQ(longForm->pi_Mode, 3);
    EXPECT_EQ(CheckVipInvariants(), "");
}

} // namespace
