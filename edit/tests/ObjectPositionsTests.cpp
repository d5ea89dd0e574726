// Looped objects, moving and multiple copies of the selected objects, recorded positions and
// opening an object's source.
#include <string>
#include <vector>

#include "edit/ObjectPositions.h"
#include "edit/WaveEdits.h"
#include "edit/testing/VipFixture.h"
#include "platform/StringTable.h"
#include "store/testing/RecordingViews.h"
#include "store/SampleOps.h"

namespace {

// Provides the message texts, and helpers that read a track's starts and the name of an undo step.
class ObjectPositionsTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        // Each text carries its number, so a test can tell which message was shown.
        for (int id : {61266, 61382, 61383, 183, 61900})
            RegisterString(id, "message " + std::to_string(id));
        RegisterString(IdsUndoMultiCopy, "Kopiere Objekte mehrfach");
        RegisterString(IdsUndoOriginalPosition, "Objekt an originale Aufnahmeposition");
    }
    // Reads the starts in list order, without sorting, so comparing them checks the order of the
    // track as well as the positions.
    std::vector<int32_t> Starts(SampleInfo* track)
    {
        std::vector<int32_t> s;
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            s.push_back(o->pl_Start);
        return s;
    }
    // The name at the head of the undo list, or an empty text when there is no step.
    std::string UndoName()
    {
        ProjektInfo* head = ListFirst<ProjektInfo>(&vip->pi_UndoProjekts);
        return head ? std::string(head->pi_UndoName) : std::string();
    }
};

TEST_F(ObjectPositionsTest, LoopedObjectTakesTheRangeInSourceFrames)
{
    PlayListEntry* a = Object(Track(0), 1000, 5000, 2000, OBJ_SELECTED);
    PlayListEntry* b = Object(Track(1), 500, 6000, 0, OBJ_SELECTED);
    PlayListEntry* other = Object(Track(2), 0, 9000, 0);
    // VIP frames turn into source frames by taking off the object's start and adding its source
    // start. For the first object 1500 - 1000 + 2000 gives 2500, for the second 1500 - 500 + 0
    // gives 1000.
    SetRange(vip, 1500, 3500);
    const int32_t changes = vip->pi_Changes;
    ASSERT_EQ(MakeLoopedObject(vip), 1);
    EXPECT_EQ(a->pl_LoopStart, 2500);
    EXPECT_EQ(a->pl_LoopEnd, 4500);
    EXPECT_EQ(b->pl_LoopStart, 1000);
    EXPECT_EQ(b->pl_LoopEnd, 3000);
    EXPECT_TRUE(a->pl_ObjFlags & OBJ_LOOP);
    EXPECT_TRUE(b->pl_ObjFlags & OBJ_LOOP);
    EXPECT_FALSE(other->pl_ObjFlags & OBJ_LOOP);
    EXPECT_GT(vip->pi_Changes, changes) << "closing must ask to save the loop";
    // Making a loop counts as a change but takes no undo step.
    EXPECT_EQ(vip->pi_UndoCount, 0);
}

// Each refusal shows its message and changes no object, even those that would fit.
TEST_F(ObjectPositionsTest, LoopedObjectRefusals)
{
    struct Case {
        int32_t left, right;
        int32_t srcStart;   // of the second object, a loop object [1000, 5000)
        const char* message;
    };
    const Case cases[] = {
        {2000, 2000, 0, "message 61266"},        // no range
        {900, 3000, 0, "message 61382"},         // starts before the second object
        {1500, 6000, 0, "message 61382"},        // ends after it
        {1500, 3500, 198000, "message 61383"},   // its source ends at VIP frame 3000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The cases share one fixture, so the objects of the previous case are removed first. The
        // head is read anew each round because removing an object unlinks it.
        for (SampleInfo* t : {Track(0), Track(1)})
            while (PlayListEntry* o = ListFirst<PlayListEntry>(&t->si_Objects))
                RemoveObject(t, o);
        // Lies on the first track and would accept every range here that is not empty. It stays
        // unchanged only if all selected objects are checked before the first one is altered.
        PlayListEntry* fits = Object(Track(0), 0, 100000, 0, OBJ_SELECTED);
        PlayListEntry* loop = Object(Track(1), 1000, 5000, c.srcStart, OBJ_SELECTED | OBJ_LOOP);
        // -1 is no loop position, so even a loop start of 0 written by mistake would show.
        fits->pl_LoopStart = loop->pl_LoopStart = -1;
        SetRange(vip, c.left, c.right);
        // Two cases expect the same message; an old event would let the second pass without
        // showing one.
        ui.ClearEvents();
        EXPECT_EQ(MakeLoopedObject(vip), 0);
        EXPECT_TRUE(ui.Shown(c.message)) << ui.LastText();
        EXPECT_FALSE(fits->pl_ObjFlags & OBJ_LOOP);
        EXPECT_EQ(fits->pl_LoopStart, -1);
        EXPECT_EQ(loop->pl_LoopStart, -1);
    }
}

TEST_F(ObjectPositionsTest, MoveToPositionPutsEverySelectedObjectThereAndKeepsOrder)
{
    Object(Track(0), 0, 1000, 0, OBJ_SELECTED);
    Object(Track(0), 44100, 45100, 0, OBJ_SELECTED);
    Object(Track(0), 50000, 51000, 0);
    Object(Track(1), 10, 20, 0, OBJ_SELECTED);
    vip->pi_Length = 60000;
    // Every selected object gets this very start; their distances are not kept. The unselected one
    // at 50000 therefore comes first, and the VIP grows to the latest end, 88200 + 1000.
    MoveSelectedObjectsTo(vip, 88200);
    EXPECT_EQ(Starts(Track(0)), (std::vector<int32_t>{50000, 88200, 88200}));
    EXPECT_EQ(Starts(Track(1)), (std::vector<int32_t>{88200}));
    EXPECT_EQ(vip->pi_Length, 89200);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectPositionsTest, MultipleCopiesLieAtTheDifferenceInOneSelectedGroup)
{
    PlayListEntry* o = Object(Track(0), 500, 800, 0, OBJ_SELECTED);
    o->pl_Group = 7;
    Object(Track(1), 0, 100, 0);
    const int32_t users = Source()->si_Users;
    // Three copies besides the original, each 1000 frames after the one before.
    ASSERT_EQ(MultiCopySelectedObjects(vip, 3, 1000), 1);
    EXPECT_EQ(Starts(Track(0)), (std::vector<int32_t>{500, 1500, 2500, 3500}));
    const uint16_t group = o->pl_Group;
    // The original joins the new group with its copies, and its former group is kept in the saved
    // field.
    EXPECT_NE(group, 7);
    EXPECT_EQ(o->pl_SavedGroup, 7);
    for (PlayListEntry* c : ListItems<PlayListEntry>(Track(0)->si_Objects)) {
        EXPECT_EQ(c->pl_Group, group);
        EXPECT_TRUE(c->pl_ObjFlags & OBJ_SELECTED);
        EXPECT_EQ(c->pl_End - c->pl_Start, 300);
    }
    EXPECT_FALSE(At(Track(1), 0)->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_GE(Source()->si_Users, users + 3);
    // Searching backwards from position 0 can only match at the beginning, so the name may carry
    // more text behind it.
    EXPECT_EQ(UndoName().rfind("Kopiere Objekte mehrfach", 0), 0u) << UndoName();
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectPositionsTest, MultipleCopiesOfTwoObjectsAtAShortDifference)
{
    Object(Track(0), 0, 400, 0, OBJ_SELECTED);
    Object(Track(0), 300, 700, 0, OBJ_SELECTED);
    vip->pi_Length = 1000;
    // Each object is repeated from its own start: 0, 100, 200 and 300, 400, 500. The copies
    // overlap and have to be sorted in among each other.
    ASSERT_EQ(MultiCopySelectedObjects(vip, 2, 100), 1);
    EXPECT_EQ(Starts(Track(0)), (std::vector<int32_t>{0, 100, 200, 300, 400, 500}));
    EXPECT_EQ(vip->pi_Length, 1000) << "0 + 100 x 4 stays below the length";
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectPositionsTest, MultipleCopiesGrowTheVipWithoutMovingMarkers)
{
    Object(Track(0), 1000, 2000, 0, OBJ_SELECTED);
    vip->pi_Length = 5000;
    const RangeEntryDesc d{4000, 4000, 0, 0, "M"};
    PlayListEntry* marker = NewCursorEntry(vip, &d);
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(MultiCopySelectedObjects(vip, 4, 1500), 1);
    // The new length is the start plus the difference times the number of copies and two more: 4
    // copies give a factor of 6, which makes 10000.
    EXPECT_EQ(vip->pi_Length, 1000 + 1500 * 6);
    // The marker keeps its frame; growing the VIP adds room behind it and does not stretch
    // positions.
    EXPECT_EQ(marker->pl_Left, 4000);
}

TEST_F(ObjectPositionsTest, MultipleCopiesWithoutSelectionOnlyTakeTheUndoStep)
{
    Object(Track(0), 0, 100, 0);
    // An empty selection is no failure: the call reports success and the undo step is taken all
    // the same.
    ASSERT_EQ(MultiCopySelectedObjects(vip, 10, 100), 1);
    EXPECT_EQ(Track(0)->si_ObjectCount, 1);
    EXPECT_EQ(vip->pi_UndoCount, 1);
}

TEST_F(ObjectPositionsTest, MultipleCopiesPastTheLongestVipAreRefused)
{
    Object(Track(0), 0, 100, 0, OBJ_SELECTED);
    // The last copy would start at 10000000000, more than int32_t can hold. The refusal comes
    // before the undo step and before the first copy.
    EXPECT_EQ(MultiCopySelectedObjects(vip, 1000, 10000000), 0);
    EXPECT_TRUE(ui.Shown("message 183")) << ui.LastText();
    EXPECT_EQ(Track(0)->si_ObjectCount, 1);
    EXPECT_EQ(vip->pi_UndoCount, 0);
}

TEST_F(ObjectPositionsTest, RecordedPositionsRoundTrip)
{
    PlayListEntry* a = Object(Track(0), 1000, 2000, 0, OBJ_SELECTED);
    PlayListEntry* b = Object(Track(0), 5000, 5500, 0, OBJ_SELECTED);
    PlayListEntry* c = Object(Track(1), 3000, 3100, 0);
    a->pl_OrigPos = 9000;
    b->pl_OrigPos = 100;
    c->pl_OrigPos = 0;
    // The objects swap places, 9000 and 100, so the track has to be sorted again. The third one is
    // not selected and stays at 3000 although its recorded position is 0.
    MoveObjectsToOriginalPosition(vip);
    EXPECT_EQ(Starts(Track(0)), (std::vector<int32_t>{100, 9000}));
    EXPECT_EQ(a->pl_End, 10000);
    EXPECT_EQ(c->pl_Start, 3000);
    EXPECT_EQ(UndoName().rfind("Objekt an originale Aufnahmeposition", 0), 0u) << UndoName();

    // Moved by hand, then made the recorded position, then back again: they stay.
    MoveSelectedObjectsTo(vip, 20000);
    // Writes the present start and track of the selected objects as their recorded position; the
    // unselected one keeps its 0.
    SetOriginalPosition(vip);
    EXPECT_EQ(a->pl_OrigPos, 20000);
    EXPECT_EQ(a->pl_OrigTrack, 0);
    EXPECT_EQ(c->pl_OrigPos, 0);
    MoveObjectsToOriginalPosition(vip);
    EXPECT_EQ(Starts(Track(0)), (std::vector<int32_t>{20000, 20000}));

    // A take that started before the VIP's start cannot be played there.
    a->pl_OrigPos = -500;
    MoveObjectsToOriginalPosition(vip);
    // The start is held at 0, not set to -500.
    EXPECT_EQ(a->pl_Start, 0);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectPositionsTest, EditObjectSourceShowsTheSourceExtent)
{
    RecordingProjektViews views;
    // Declared after the recorder it refers to, so it is destroyed first.
    ScopedProjektViews use(views);
    ProjektInfo* second = MakeWave("Second", 50000);
    PlayListEntry* first = Object(Track(0), 0, 1000, 3000, OBJ_SELECTED);
    PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
    // This object is filled in by hand because its source is the second project. It holds a use of
    // the sample, which is taken here.
    o->pl_Sample = LockSample(GetProjektSample(second, 0));
    o->pl_Projekt = second;
    o->pl_SrcStart = 100;
    o->pl_SrcEnd = 600;
    o->pl_Start = 0;
    o->pl_End = 500;
    o->pl_ObjFlags = OBJ_SELECTED;
    InsertObjectSorted(o, Track(1));

    // Neither source has a window: both get the range, nothing comes up.
    EXPECT_EQ(EditObjectSource(vip), 0);
    // The range is the object's stretch in its source, 3000 to 4000, not its place in the VIP.
    EXPECT_EQ(wave->pi_RangeInfo.ri_Left, 3000);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Right, 4000);
    EXPECT_EQ(second->pi_RangeInfo.ri_Left, 100);
    EXPECT_EQ(second->pi_RangeInfo.ri_Right, 600);
    EXPECT_EQ(wave->pi_CurrentRange, nullptr) << "an object is no named range of its source";
    EXPECT_EQ(views.Count("BringToTop"), 0);

    // The first source with a window ends the walk.
    int window = 0;
    wave->pi_Window = &window;
    // Cleared so that a range written again would show. The walk ends at the first project, so it
    // must stay 0.
    second->pi_RangeInfo.ri_Left = second->pi_RangeInfo.ri_Right = 0;
    EXPECT_EQ(EditObjectSource(vip), 1);
    EXPECT_EQ(views.ProjectsOf("BringToTop"), std::vector<ProjektInfo*>{wave});
    EXPECT_EQ(second->pi_RangeInfo.ri_Right, 0);
    // The pointer refers to a local variable and must not remain in the project when the fixture
    // is torn down.
    wave->pi_Window = nullptr;
    (void)first;
}

} // namespace
