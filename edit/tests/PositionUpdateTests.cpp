// Positions after a timeline edit: display sections, named ranges, markers and curves.
#include <string>
#include <vector>

#include "edit/Curves.h"
#include "edit/PositionUpdate.h"
#include "edit/RangesMarkers.h"
#include "edit/testing/VipFixture.h"
#include "store/testing/RecordingParticipant.h"
#include "store/testing/RecordingViews.h"

namespace {

// Runs single timeline edits through UpdatePositionsAfterEdit on the fixture's VIP and compares
// every affected position with worked-out numbers. ShowView, Range and Marker lay out sections,
// named ranges and markers, Edit sets the new length and runs the update, and MarkerPositions
// reads the markers back. The cases show that each kind of position has its own rule at the edges
// of the edited stretch. In the halving and curve tests each edit starts from the positions the
// one before it left, so the order of the Edit calls matters.
class PositionUpdateTest : public VipFixture {
protected:
    void SetUp() override
    {
        // The tests reach sections 0 and 1 of a track through View, so two displays are set once
        // the base set-up has run.
        VipFixture::SetUp();
        vip->pi_Displays = 2;
    }
    TrackSectionView& View(int track = 0, int section = 0)
    {
        return Track(track)->si_DisplayViews[section];
    }
    void ShowView(int32_t first, int32_t last)
    {
        // Every section of every track gets the same stretch, so a test that needs a different
        // section must change it after this call.
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            for (TrackSectionView& v : t->si_DisplayViews) {
                v.tsv_FirstSample = first;
                v.tsv_LastSample = last;
            }
    }
    PlayListEntry* Range(int32_t left, int32_t right)
    {
        const RangeEntryDesc d{left, right, 0, 0, "r"};
        // All ranges made here share one name and still become separate entries, so the tests tell
        // them apart by the returned pointers.
        return NewRangeEntry(vip, &d);
    }
    PlayListEntry* Marker(int32_t p, const char* name = "m")
    {
        const RangeEntryDesc d{p, p, 0, 0, name};
        return NewCursorEntry(vip, &d);
    }
    std::vector<int32_t> MarkerPositions()
    {
        std::vector<int32_t> v;
        for (PlayListEntry* m : ListItems<PlayListEntry>(vip->pi_Markers)) {
            // A marker is an entry with equal ends, so an update that moved only one end shows up
            // here in whichever test reads the markers.
            EXPECT_EQ(m->pl_Left, m->pl_Right);
            v.push_back(m->pl_Left);
        }
        return v;
    }
    // Runs an edit: the new length first, as the callers do.
    void Edit(int32_t newLength, int32_t oldLength, int32_t a, int32_t b, int32_t kind, double factor = 0.0,
              int curves = 1)
    {
        // The call below passes only the old length, so the new one has to be in pi_Length
        // already.
        vip->pi_Length = newLength;
        UpdatePositionsAfterEdit(vip, oldLength, a, b, kind, factor, curves);
    }
};

TEST_F(PositionUpdateTest, DeleteMovesSectionsRangesAndMarkers)
{
    ShowView(5000, 9000);
    View(1, 1).tsv_FirstSample = 1000;
    View(1, 1).tsv_LastSample = 3500;  // ends inside the deleted stretch
    View(2, 0).tsv_FirstSample = 2000;
    View(2, 0).tsv_LastSample = 2500;  // its end drops before its start: reset
    PlayListEntry* after = Range(5000, 6000);
    // Its right end lies inside the deleted stretch and is pulled back to a: 2500 becomes 2000,
    // not 1500.
    PlayListEntry* over = Range(1000, 2500);
    // Both ends lie between 2000 and 3000 and would meet at 2000, so the range is reset to the
    // whole new length, 0 to 9000.
    PlayListEntry* inside = Range(2200, 2800);
    Marker(1999);
    Marker(2000);  // at a: deleted
    Marker(2999);
    Marker(3000);  // at b: moves to a
    Marker(7000);
    Edit(9000, 10000, 2000, 3000, EDIT_DELETE);

    EXPECT_EQ(View().tsv_FirstSample, 4000);
    EXPECT_EQ(View().tsv_LastSample, 8000);
    EXPECT_EQ(View().tsv_Drawn.LastSample, 8000);
    EXPECT_EQ(View(1, 1).tsv_FirstSample, 1000);
    EXPECT_EQ(View(1, 1).tsv_LastSample, 2500) << "drops by the whole deleted length";
    EXPECT_EQ(View(2, 0).tsv_FirstSample, 0);
    EXPECT_EQ(View(2, 0).tsv_LastSample, 9000) << "reset";
    EXPECT_EQ(after->pl_Left, 4000);
    EXPECT_EQ(after->pl_Right, 5000);
    EXPECT_EQ(over->pl_Left, 1000);
    EXPECT_EQ(over->pl_Right, 2000);
    EXPECT_EQ(inside->pl_Left, 0) << "nothing left of it: reset";
    EXPECT_EQ(inside->pl_Right, 9000);
    EXPECT_EQ(MarkerPositions(), (std::vector<int32_t>{1999, 2000, 6000}));
}

TEST_F(PositionUpdateTest, InsertStretchesWholeProjectViewsAndRanges)
{
    ShowView(0, 10000);
    View(3, 1).tsv_FirstSample = 1000;
    View(3, 1).tsv_LastSample = 5000;  // a part that holds the insertion stays
    PlayListEntry* whole = Range(0, 10000);
    PlayListEntry* later = Range(3000, 4000);
    PlayListEntry* before = Range(100, 200);
    // A marker exactly at the insertion point moves with the material behind it: 2000 + 1000 =
    // 3000.
    Marker(2000);
    Marker(2500);
    Edit(11000, 10000, 2000, 3000, EDIT_INSERT);
    EXPECT_EQ(View().tsv_LastSample, 11000);
    EXPECT_EQ(View(3, 1).tsv_LastSample, 5000);
    EXPECT_EQ(whole->pl_Right, 11000);
    EXPECT_EQ(later->pl_Left, 4000);
    EXPECT_EQ(later->pl_Right, 5000);
    EXPECT_EQ(before->pl_Right, 200);
    EXPECT_EQ(MarkerPositions(), (std::vector<int32_t>{3000, 3500}));
}

TEST_F(PositionUpdateTest, KeepingARangeFollowsTheRangeRulesAndDropsMarkersOutsideIt)
{
    ShowView(100, 900);
    PlayListEntry* inside = Range(3000, 4000);
    PlayListEntry* covers = Range(1000, 9000);
    PlayListEntry* startOnly = Range(1000, 3000);
    PlayListEntry* endOnly = Range(4000, 9000);
    PlayListEntry* outside = Range(100, 500);
    Marker(1000);
    Marker(2000);
    Marker(3500);
    Marker(5000);
    Marker(6000);
    // Kept positions lose 2000 and ranges are clipped to 0 and 3000: endOnly goes from 4000..9000
    // to 2000..3000. A range wholly outside is reset to the new length. Markers on either edge
    // stay, so 2000 becomes 0 and 5000 becomes 3000, while 1000 and 6000 are dropped.
    Edit(3000, 10000, 2000, 5000, EDIT_KEEP);
    EXPECT_EQ(View().tsv_FirstSample, 0);
    EXPECT_EQ(View().tsv_LastSample, 3000);
    EXPECT_EQ(inside->pl_Left, 1000);
    EXPECT_EQ(inside->pl_Right, 2000);
    EXPECT_EQ(covers->pl_Left, 0);
    EXPECT_EQ(covers->pl_Right, 3000);
    EXPECT_EQ(startOnly->pl_Left, 0);
    EXPECT_EQ(startOnly->pl_Right, 1000);
    EXPECT_EQ(endOnly->pl_Left, 2000);
    EXPECT_EQ(endOnly->pl_Right, 3000);
    EXPECT_EQ(outside->pl_Left, 0);
    EXPECT_EQ(outside->pl_Right, 3000);
    EXPECT_EQ(MarkerPositions(), (std::vector<int32_t>{0, 1500, 3000}));
}

TEST_F(PositionUpdateTest, HalvingDoublingAndScaling)
{
    ShowView(1001, 3003);
    PlayListEntry* r = Range(1001, 3003);
    Marker(777);
    // Odd positions round down: 1001 gives 500, 3003 gives 1501 and 777 gives 388.
    Edit(5000, 10000, 0, 0, EDIT_HALVE);
    EXPECT_EQ(View().tsv_FirstSample, 500);
    EXPECT_EQ(View().tsv_LastSample, 1501);
    EXPECT_EQ(r->pl_Left, 500);
    EXPECT_EQ(MarkerPositions(), (std::vector<int32_t>{388}));
    // Doubling starts from the rounded values, so the lost half does not come back: 500 gives
    // 1000, not 1001.
    Edit(10000, 5000, 0, 0, EDIT_DOUBLE);
    EXPECT_EQ(View().tsv_FirstSample, 1000);
    EXPECT_EQ(r->pl_Right, 3002);
    EXPECT_EQ(MarkerPositions(), (std::vector<int32_t>{776}));
    // Scaling by 0.5 gives what halving gives.
    ShowView(1001, 3003);
    // The sections were set back to odd values, so 0.5 has to round down as well. The marker was
    // not set back and goes from 776 to exactly 388.
    Edit(5000, 10000, 0, 0, EDIT_SCALE, 0.5);
    EXPECT_EQ(View().tsv_FirstSample, 500);
    EXPECT_EQ(View().tsv_LastSample, 1501);
    EXPECT_EQ(MarkerPositions(), (std::vector<int32_t>{388}));
}

TEST_F(PositionUpdateTest, CurvesFollowKindsOneToThreeAndTheTitleAndCdMarkersAreUpdated)
{
    SampleInfo* t = Track(0);
    t->si_TrackFlags |= TF_VOLUMECURVE;
    for (int32_t p : {1000, 2500, 3000, 6000})
        InsertRubberBandPoint(t, p, 100, 0, 0, 0);
    RecordingProjektViews views;
    ScopedProjektViews useViews{views};
    RecordingParticipant cd;
    ScopedProjektParticipant takePart{&cd};
    auto positions = [&] {
        std::vector<int32_t> v;
        for (PlayListEntry* p : ListItems<PlayListEntry>(t->si_VolumeCurve))
            v.push_back(p->pl_Left);
        return v;
    };
    // Unlike markers, curve points inside the deleted stretch are kept and pulled to a: 2500 and
    // 3000 both end at 2000, and 6000 becomes 5000.
    Edit(9000, 10000, 2000, 3000, EDIT_DELETE);
    EXPECT_EQ(positions(), (std::vector<int32_t>{1000, 2000, 2000, 5000}));
    // Points exactly at the insertion point stay, where markers would move: both remain at 2000
    // and only 5000 goes on to 6000.
    Edit(10000, 9000, 2000, 3000, EDIT_INSERT);
    EXPECT_EQ(positions(), (std::vector<int32_t>{1000, 2000, 2000, 6000}));
    // Points outside the kept stretch land on its edges: 1000 becomes 0 and 6000 becomes 3000,
    // while 2000 becomes 500.
    Edit(3000, 10000, 1500, 4500, EDIT_KEEP);
    EXPECT_EQ(positions(), (std::vector<int32_t>{0, 500, 500, 3000}));
    Edit(3000, 3000, 0, 0, EDIT_HALVE, 0.0, 1);  // kind 4 leaves the curves to HalveTrackCurves
    EXPECT_EQ(positions(), (std::vector<int32_t>{0, 500, 500, 3000}));
    Edit(3000, 3000, 0, 100, EDIT_DELETE, 0.0, 0);  // curves off
    EXPECT_EQ(positions(), (std::vector<int32_t>{0, 500, 500, 3000}));
    // All five edits report once each, including the one that leaves the curves alone by kind and
    // the one with curves off.
    EXPECT_EQ(views.Count("TitleChanged"), 5);
    EXPECT_EQ(cd.Count("MarkersChanged"), 5);
}

} // namespace
