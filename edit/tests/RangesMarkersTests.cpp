// Named ranges and markers: store and recall by number, copies, deletion, the command table.
#include <cstdio>
#include <string>
#include <vector>

#include "edit/RangesMarkers.h"
#include "edit/testing/TestEditWindows.h"
#include "edit/testing/VipFixture.h"
#include "engine/play/PlayCycle.h"
#include "platform/StringTable.h"
#include "store/testing/RecordingParticipant.h"

namespace {

// Checks how named ranges and markers are stored, recalled, copied between VIPs, deleted and
// reached through command numbers. Marker creates entries directly, SetRange supplies the range
// that the store functions read, and MarkerNames turns the marker list into text. The last test
// puts StubAskName in place of the name dialog, so entries with numbers above ten can be stored
// without a user. Several tests build on entries stored earlier in the same body, so their
// statements cannot be reordered freely.
class RangesMarkersTest : public VipFixture {
protected:
    std::vector<std::string> MarkerNames(ProjektInfo* p)
    {
        std::vector<std::string> names;
        // The names come in list order with their positions, so one comparison covers name,
        // position and sorting.
        for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
            names.push_back(std::string(m->pl_Name) + "@" + std::to_string(m->pl_Left));
        return names;
    }
    PlayListEntry* Marker(ProjektInfo* p, const char* name, int32_t position)
    {
        const RangeEntryDesc desc{position, position, 0, 0, name};
        // This path adds no undo step, which is why the first test counts two steps for its two
        // StoreMarker calls alone.
        return NewCursorEntry(p, &desc);
    }
};

TEST_F(RangesMarkersTest, StoringMarkerThreeAgainMovesTheSingleThree)
{
    Marker(vip, "1", 100);
    Marker(vip, "2", 500);
    SetRange(vip, 300, 300);
    ASSERT_TRUE(StoreMarker(vip, 3, 0));
    EXPECT_EQ(MarkerNames(vip), (std::vector<std::string>{"1@100", "3@300", "2@500"}));
    SetRange(vip, 900, 900);
    // The marker named 3 already exists at 300, so it moves to 900 and takes its new place behind
    // 500. The count stays at three, and each store adds one undo step.
    PlayListEntry* three = StoreMarker(vip, 3, 0);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->pl_Right, 900);
    EXPECT_EQ(vip->pi_CurrentMarker, three);
    EXPECT_EQ(MarkerNames(vip), (std::vector<std::string>{"1@100", "2@500", "3@900"}));
    EXPECT_EQ(vip->pi_MarkerCount, 3);
    EXPECT_EQ(vip->pi_UndoCount, 2);
}

TEST_F(RangesMarkersTest, ANewMarkerGoesInFrontOfMarkersAtItsPosition)
{
    Marker(vip, "a", 200);
    // The second marker at 200 is placed before the first one there, so equal positions end up in
    // reverse order of creation.
    Marker(vip, "b", 200);
    Marker(vip, "c", 100);
    EXPECT_EQ(MarkerNames(vip), (std::vector<std::string>{"c@100", "b@200", "a@200"}));
}

TEST_F(RangesMarkersTest, StoreRangeTwiceKeepsOneEntryWithTheSecondRange)
{
    SetRange(vip, 100, 200);
    vip->pi_RangeInfo.ri_Top = 1000;
    vip->pi_RangeInfo.ri_Bottom = -1000;
    ASSERT_TRUE(StoreRange(vip, 4));
    SetRange(vip, 300, 700);
    // Number 4 is stored under the name F4. The second store finds that name and changes the
    // entry, so the count stays at one.
    PlayListEntry* f4 = StoreRange(vip, 4);
    ASSERT_TRUE(f4);
    EXPECT_EQ(vip->pi_RangeCount, 1);
    EXPECT_STREQ(f4->pl_Name, "F4");
    EXPECT_EQ(f4->pl_Left, 300);
    EXPECT_EQ(f4->pl_Right, 700);
    EXPECT_EQ(vip->pi_CurrentRange, f4);

    SetRange(vip, 50, 50);
    // An empty range is refused with one message box, and the stored ranges stay as they were.
    EXPECT_EQ(StoreRange(vip, 5), nullptr);
    EXPECT_EQ(ui.BoxTexts().size(), 1u) << "message 61266";
    EXPECT_EQ(vip->pi_RangeCount, 1);

    // Recall keeps the current tracks and takes the stored band, or the first track's whole
    // band with the vertical lock.
    SetRange(vip, 0, 0, 1, 2);
    vip->pi_VerticalLock = 0;
    RecallRange(vip, 4);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 300);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 700);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Top, 1000);
    EXPECT_EQ(vip->pi_RangeInfo.ri_StartChannel, 1);
    EXPECT_EQ(vip->pi_RangeInfo.ri_EndChannel, 2);
    // With the lock on, the band comes from track 0 even though the selected tracks are 1 and 2.
    vip->pi_VerticalLock = 1;
    RecallRange(vip, 4);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Top, Track(0)->si_MaxValue);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Bottom, Track(0)->si_MinValue);
    RecallRange(vip, 9);  // no such range: nothing
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 300);
}

TEST_F(RangesMarkersTest, GotoMarkerMakesACursorOnAllTracks)
{
    Marker(vip, "7", 4321);
    // The range starts out on one track and not empty, so the checks show that both its extent and
    // its tracks are replaced.
    SetRange(vip, 10, 20, 1, 1);
    GotoMarker(vip, 7);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 4321);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 4321);
    EXPECT_EQ(vip->pi_RangeInfo.ri_StartChannel, -1);
    EXPECT_STREQ(vip->pi_CurrentMarker->pl_Name, "7");
    EXPECT_EQ(SysBase->sb_ActiveProjekt, vip);
}

TEST_F(RangesMarkersTest, CopiesTakeOrLeaveTheEdgesOfTheirIntervals)
{
    ProjektInfo* target = MakeVip("Target.VIP", 1);
    Marker(vip, "at a", 100);
    Marker(vip, "inside", 150);
    Marker(vip, "at b", 200)->pl_Flags = CURSOR_CDTRACK;
    // The left edge belongs to the interval and the right edge does not. Positions become relative
    // to the left edge, so 100 gives 0, 150 gives 50 and the marker at 200 is left out.
    CopyCursorEntries(vip, target, 100, 200);
    EXPECT_EQ(MarkerNames(target), (std::vector<std::string>{"at a@0", "inside@50"}));

    ProjektInfo* second = MakeVip("Second.VIP", 1);
    RecordingParticipant cd;
    ScopedProjektParticipant takePart{&cd};
    // This copy takes both edges and shifts by the target position: 150 goes to 1000 and 200 to
    // 1000 + 50 = 1050.
    CopyCursorEntriesAt(vip, second, 1000, 150, 200);
    EXPECT_EQ(MarkerNames(second), (std::vector<std::string>{"inside@1000", "at b@1050"}));
    EXPECT_EQ(ListFirst<PlayListEntry>(&second->pi_Markers)->pl_Flags, 0u);
    // Two markers arrive but the participant hears of one change, so the notice is sent per copy
    // and not per marker.
    EXPECT_EQ(cd.Count("MarkersChanged", second), 1);

    const RangeEntryDesc all{0, 500, 0, 0, "All"};
    const RangeEntryDesc endsAtB{120, 200, -5, 5, "edge"};
    const RangeEntryDesc beyond{120, 201, 0, 0, "beyond"};
    NewRangeEntry(vip, &all);
    NewRangeEntry(vip, &endsAtB);
    NewRangeEntry(vip, &beyond);
    // Only ranges lying wholly inside are copied, and an end exactly at 200 still counts as
    // inside. An end at 201 does not, nor does the range from 0 to 500. The start 120 becomes 20.
    CopyRangeEntries(vip, target, 100, 200);
    ASSERT_EQ(target->pi_RangeCount, 1);
    EXPECT_STREQ(target->pi_CurrentRange->pl_Name, "edge");
    EXPECT_EQ(target->pi_CurrentRange->pl_Left, 20);
    EXPECT_EQ(target->pi_CurrentRange->pl_Bottom, -5);
}

TEST_F(RangesMarkersTest, DeletingTheCurrentMarkerClearsIt)
{
    PlayListEntry* m = Marker(vip, "x", 10);
    Marker(vip, "keep", 20);
    Marker(vip, "xx", 30);
    ASSERT_STREQ(vip->pi_CurrentMarker->pl_Name, "xx");
    // Creating a marker makes it current, so the one about to be deleted has to be set by hand.
    vip->pi_CurrentMarker = m;
    // The name is not compared as a whole: xx goes along with x, while keep stays although it lies
    // in the range. The marker at 30 shows that the right edge is included.
    DeleteMarkersInRange(vip, 0, 30, "x");
    EXPECT_EQ(vip->pi_CurrentMarker, nullptr);
    EXPECT_EQ(MarkerNames(vip), (std::vector<std::string>{"keep@20"}));
}

TEST_F(RangesMarkersTest, MarkersAtRangeEdgesMoveThePairOnASecondCall)
{
    SetRange(vip, 100, 400);
    ASSERT_EQ(SetMarkersAtRangeEdges(vip), 1);
    SetRange(vip, 1000, 2000);
    // The markers S and E already exist, so the second call moves them to 1000 and 2000 instead of
    // adding another pair.
    ASSERT_EQ(SetMarkersAtRangeEdges(vip), 1);
    EXPECT_EQ(MarkerNames(vip), (std::vector<std::string>{"S@1000", "E@2000"}));
    SetRange(vip, 5, 5);
    EXPECT_EQ(SetMarkersAtRangeEdges(vip), 0);
    EXPECT_EQ(vip->pi_UndoCount, 0) << "no undo step";
}

TEST_F(RangesMarkersTest, CommandTableRunsItsActions)
{
    EXPECT_TRUE(IsRangeMarkerCommand(32820));
    EXPECT_TRUE(IsRangeMarkerCommand(32862));
    EXPECT_TRUE(IsRangeMarkerCommand(33036));
    EXPECT_TRUE(IsRangeMarkerCommand(33435));
    // The answer depends on the installed edit windows: no name dialog is available here, while
    // the last test installs one and gets true for the same number.
    EXPECT_FALSE(IsRangeMarkerCommand(32830)) << "needs the name dialog";
    EXPECT_FALSE(IsRangeMarkerCommand(32842));
    EXPECT_FALSE(IsRangeMarkerCommand(33161)) << "range-length recall";
    EXPECT_FALSE(IsRangeMarkerCommand(33032));

    SetRange(vip, 10, 90);
    ASSERT_TRUE(RunRangeMarkerCommand(vip, 32822));  // store range 3
    EXPECT_TRUE(FindRangeByName(vip, "F3"));
    ASSERT_TRUE(RunRangeMarkerCommand(vip, 32852));  // store marker 10 at the range start
    EXPECT_TRUE(FindCursorByName(vip, "10"));
    ASSERT_TRUE(RunRangeMarkerCommand(vip, 33033));  // "real-time" marker 8, not playing
    // Nothing is playing, so the marker falls back to the start of the range, which is 10.
    EXPECT_EQ(FindCursorByName(vip, "8")->pl_Left, 10);
    // The range is emptied first, so the 90 below can only come from the recall.
    SetRange(vip, 0, 0);
    ASSERT_TRUE(RunRangeMarkerCommand(vip, 32833));  // recall range 3
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 90);
    EXPECT_EQ(SetMarkerAtPlayPosition(vip), 0) << "only while playing";
    // Running the command is refused on the same ground as the query above.
    EXPECT_FALSE(RunRangeMarkerCommand(vip, 32830));
}

// What the stub name dialog was shown and answers.
struct NameDialogStub {
    int dialog = 0;
    std::string preset;
    const char* answer = nullptr;  // null: Cancel
};
// The stub is a free function that gets no object of its own, so it shares its state with the test
// through this variable.
NameDialogStub gNameDialog;

int StubAskName(int dialog, char* text, int size)
{
    gNameDialog.dialog = dialog;
    // The buffer carries the preset in and the answer out, so the preset must be saved before it
    // is overwritten.
    gNameDialog.preset = text;
    // Cancel returns 0 and leaves the buffer as it was.
    if (!gNameDialog.answer)
        return 0;
    // The size limit cuts an answer that is too long and still ends it with a zero.
    std::snprintf(text, size_t(size), "%s", gNameDialog.answer);
    return 1;
}

TEST_F(RangesMarkersTest, NumbersAboveTenStoreUnderTheNameTheDialogGives)
{
    TestEditWindows editWindows;
    ScopedEditWindows useEditWindows{editWindows};
    editWindows.askName = &StubAskName;
    // The shared state is cleared first: dialog 0 then means that no dialog was asked for, and the
    // null answer means Cancel.
    gNameDialog = {};
    EXPECT_TRUE(IsRangeMarkerCommand(32830));
    EXPECT_TRUE(IsRangeMarkerCommand(32842));
    // A range: refused without one, asked for with one; Cancel stores nothing.
    SetRange(vip, 0, 0);
    EXPECT_EQ(StoreRange(vip, 12), nullptr);
    EXPECT_EQ(gNameDialog.dialog, 0) << "the empty range is refused before the dialog";
    SetRange(vip, 100, 900);
    // The answer is still null, so the dialog appears and is cancelled. Its number is recorded but
    // no range is stored.
    EXPECT_EQ(StoreRange(vip, 12), nullptr);
    EXPECT_EQ(gNameDialog.dialog, 120);
    EXPECT_EQ(gNameDialog.preset, GetResString(IDS_RANGE_NAME_PRESET));
    EXPECT_EQ(vip->pi_RangeCount, 0);
    gNameDialog.answer = "Refrain";
    ASSERT_TRUE(RunRangeMarkerCommand(vip, 32830));
    PlayListEntry* range = FindRangeByName(vip, "Refrain");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->pl_Left, 100);
    EXPECT_EQ(range->pl_Right, 900);
    // The same name again overwrites that range.
    SetRange(vip, 200, 300);
    // The entry is changed in place, so the pointer found before stays valid and shows the new
    // start 200.
    RunRangeMarkerCommand(vip, 32830);
    EXPECT_EQ(vip->pi_RangeCount, 1);
    EXPECT_EQ(range->pl_Left, 200);
    // A marker goes to the range start under its name, with an undo step.
    const int32_t undo = vip->pi_UndoCount;
    gNameDialog.answer = "Strophe";
    ASSERT_TRUE(RunRangeMarkerCommand(vip, 32842));
    EXPECT_EQ(gNameDialog.dialog, 119);
    EXPECT_EQ(gNameDialog.preset, GetResString(IDS_MARKER_NAME_PRESET));
    // The marker stands at 200 because the range was last set to 200..300.
    EXPECT_EQ(MarkerNames(vip), (std::vector<std::string>{"Strophe@200"}));
    EXPECT_EQ(vip->pi_UndoCount, undo + 1);
    gNameDialog.answer = nullptr;
    // A cancelled name leaves neither a marker nor an undo step behind, so the undo step must not
    // be taken before the dialog has been answered.
    EXPECT_EQ(StoreMarker(vip, 11, 0), nullptr);
    EXPECT_EQ(vip->pi_MarkerCount, 1);
    EXPECT_EQ(vip->pi_UndoCount, undo + 1);
}

} // namespace
