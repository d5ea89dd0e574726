// Volume and pan curves: values, point lists, rescaling, whole-curve edits and moving with
// objects.
#include <utility>
#include <vector>

#include "edit/Curves.h"
#include "edit/testing/TestEditWindows.h"
#include "edit/testing/VipFixture.h"
#include "store/testing/RecordingViews.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;  // position, value

// A curve is a track's list of points sorted by position, and between the points its value runs in
// straight lines. It starts at the track's base value at position 0 and returns to it at the end
// of the VIP. The tests lay points with Point, call the curve functions and read the list back
// with Curve as pairs of position and value. Many expected numbers depend on the length of 10000
// and the base of 0 set up here. Tracks 0 and 1 can be linked, and then deleting a point on one
// also affects the other.
class CurvesTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        vip->pi_Length = 10000;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
            t->si_TrackFlags |= TF_VOLUMECURVE | TF_PANCURVE;
            t->si_Volume = 0;
            t->si_Pan = 0;
        }
    }
    // The final 1 forces the insertion even where the curve is inactive. Bit 1 of flags marks the
    // point as selected.
    PlayListEntry* Point(SampleInfo* t, int32_t pos, int32_t value, int curve = 0, uint32_t flags = 0)
    {
        return InsertRubberBandPoint(t, pos, value, flags, curve, 1);
    }
    // Curve 0 is the volume list, and any other index reads the pan list.
    Points Curve(SampleInfo* t, int curve = 0)
    {
        Points v;
        for (PlayListEntry* p : ListItems<PlayListEntry>(curve == 0 ? t->si_VolumeCurve : t->si_PanCurve))
            v.push_back({p->pl_Left, p->pl_Value});
        return v;
    }
    // Makes tracks 0 and 1 a linked pair whose curves are linked.
    void LinkPair()
    {
        Track(0)->si_Flags |= MEM_LEFT;
        Track(1)->si_Flags |= MEM_RIGHT;
        Track(0)->si_TrackFlags |= TF_CURVESLINKED;
        Track(1)->si_TrackFlags |= TF_CURVESLINKED;
    }
};

TEST_F(CurvesTest, ValueAtAPosition)
{
    SampleInfo* t = Track(0);
    t->si_Volume = 1000;
    EXPECT_EQ(CurveValueAtPosition(vip, t, 5000, 0), 1000) << "an empty curve runs at the base";
    Point(t, 2000, 3000);
    Point(t, 4000, -1000);
    EXPECT_EQ(CurveValueAtPosition(vip, t, 0, 0), 1000);
    // Halfway from the base 1000 at position 0 to the point 3000 at 2000, hence 2000. In the same
    // way 7000 lies halfway from -1000 at 4000 to the base 1000 at 10000, which gives 0.
    EXPECT_EQ(CurveValueAtPosition(vip, t, 1000, 0), 2000);
    EXPECT_EQ(CurveValueAtPosition(vip, t, 2000, 0), 3000);
    EXPECT_EQ(CurveValueAtPosition(vip, t, 3000, 0), 1000);
    EXPECT_EQ(CurveValueAtPosition(vip, t, 7000, 0), 0) << "back to the base at the VIP's end";
    EXPECT_EQ(CurveValueAtPosition(vip, t, 12000, 0), 1000) << "past the end: the last value";
    t->si_Pan = 500;
    // The pan curve's base is the track's pan with its sign turned.
    EXPECT_EQ(CurveBaseValue(t, 1), -500);
    EXPECT_EQ(CurveValueAtPosition(vip, t, 100, 1), -500);
    EXPECT_EQ(CurveValueAtPosition(vip, t, 100, 2), 0);
}

TEST_F(CurvesTest, InsertingWhereAPointStandsPutsTheNewOneAfterIt)
{
    SampleInfo* t = Track(0);
    Point(t, 100, 1);
    Point(t, 100, 2);
    Point(t, 50, 3);
    EXPECT_EQ(Curve(t), (Points{{50, 3}, {100, 1}, {100, 2}}));
    t->si_TrackFlags &= ~TF_PANCURVE;
    EXPECT_EQ(InsertRubberBandPoint(t, 10, 0, 0, 1, 0), nullptr) << "inactive and not forced";
    // Forcing helps only for an inactive curve; an index other than 0 and 1 still gets no point.
    EXPECT_EQ(InsertRubberBandPoint(t, 10, 0, 0, 2, 1), nullptr);
}

TEST_F(CurvesTest, PointsFollowTheTracksVolumeAndPan)
{
    SampleInfo* t = Track(0);
    t->si_Volume = 5000;
    Point(t, 100, 5000);
    Point(t, 200, -32768);
    // Volume is scaled up from the bottom: the point at the old volume lands on the new one, while
    // -32768 stays where it is.
    RescaleVolumeCurve(t, 12000, 0);
    EXPECT_EQ(Curve(t), (Points{{100, 12000}, {200, -32768}}));
    t->si_Pan = 300;
    Point(t, 100, -300, 1);  // at the base
    Point(t, 200, 1000, 1);
    // The base goes from -300 to 200, so both points rise by 500.
    ShiftPanCurve(t, -200, 1);
    EXPECT_EQ(Curve(t, 1), (Points{{100, 200}, {200, 1500}})) << "moved as far as the base";
    // The points fall by 300, from pan -200 to 100. This works out only because the shift before
    // it stored -200 as the track's pan.
    RescaleVolumeCurve(t, 100, 1);  // curve 1 goes to the pan shift
    EXPECT_EQ(Curve(t, 1), (Points{{100, -100}, {200, 1200}}));
}

TEST_F(CurvesTest, DeletingTakesTheLinkedTwinAlong)
{
    LinkPair();
    PlayListEntry* p = Point(Track(0), 100, 7);
    Point(Track(1), 100, 7);
    Point(Track(1), 100, 8);
    // The twin is matched by position and value, so of the two points at 100 on track 1 only the
    // one with value 7 goes.
    DeleteRubberBandPoint(Track(0), p, 0, 1);
    EXPECT_EQ(Curve(Track(0)), Points{});
    EXPECT_EQ(Curve(Track(1)), (Points{{100, 8}}));
    // The stored count has to stay in step with the list.
    EXPECT_EQ(Track(1)->si_VolumeCurveCount, 1);
}

TEST_F(CurvesTest, IntervalDeletesIncludeAndExcludeTheirEnds)
{
    SampleInfo* t = Track(0);
    for (int32_t pos : {100, 200, 300, 400})
        Point(t, pos, 0);
    // The first bound is included and the second is not: 200 and 300 go, 400 stays.
    DeleteCurvePointsBetween(vip, t, 200, 400, 0);
    EXPECT_EQ(Curve(t), (Points{{100, 0}, {400, 0}}));
    Point(t, 200, 0);
    Point(t, 300, 0);
    DeleteCurvePointsBetween(vip, t, 300, 100, 0);  // b < pos <= a
    EXPECT_EQ(Curve(t), (Points{{100, 0}, {400, 0}}));
    // The span variant takes both ends and accepts them in falling order.
    DeleteCurvePointsInSpan(vip, t, 400, 100, 0);
    EXPECT_EQ(Curve(t), Points{});
}

TEST_F(CurvesTest, MovingSelectedPointsStopsAtTheNextUnselectedPointOfAnyTrack)
{
    Point(Track(0), 1000, 0);
    // Its own gap to the left is 500, but the selected points move together, so the smallest gap
    // on any track, 50 on track 1, limits this one too.
    Point(Track(0), 1500, 0, 0, 1);
    Point(Track(1), 1400, 0);
    Point(Track(1), 1450, 0, 0, 1);  // 50 after an unselected point
    Point(Track(1), 3000, 0);
    EXPECT_EQ(MoveSelectedCurvePoints(vip, 400, 0), 50) << "left by at most 50";
    EXPECT_EQ(Curve(Track(1)), (Points{{1400, 0}, {1400, 0}, {3000, 0}}));
    // To the right: limited by the gap to the next unselected point (1600 for the point of track
    // 1 at 1400), here less than asked.
    EXPECT_EQ(MoveSelectedCurvePoints(vip, -5000, 10), -1600);
    // 1500 went left by 50 to 1450 and then right by 1600 to 3050. A positive second amount lowers
    // the value.
    EXPECT_EQ(Curve(Track(0)), (Points{{1000, 0}, {3050, -10}}));
    PlayListEntry* moved = ListFirst<PlayListEntry>(&Track(0)->si_VolumeCurve);
    moved = ListNext(moved);
    // The factor has to follow the value: 0 would give exactly 1, and -10 gives about 0.9997.
    EXPECT_DOUBLE_EQ(moved->pl_Factor, (-10 + 32768.1) / 32768.1);
}

TEST_F(CurvesTest, DeleteSelectedPointsCommand)
{
    LinkPair();
    Point(Track(0), 100, 5, 0, 1);
    Point(Track(1), 100, 5);
    Point(Track(2), 100, 5, 1, 1);
    Point(Track(3), 100, 5, 0, 1);
    // Switched off after the selected point was laid, so the command meets a selected point on an
    // inactive curve.
    Track(3)->si_TrackFlags &= ~TF_VOLUMECURVE;
    ASSERT_EQ(DeleteSelectedCurvePoints(vip, 0), 1);
    EXPECT_EQ(Curve(Track(0)), Points{});
    EXPECT_EQ(Curve(Track(1)), Points{}) << "the twin";
    EXPECT_EQ(Curve(Track(2), 1).size(), 1u) << "the other curve";
    EXPECT_EQ(Curve(Track(3)).size(), 1u) << "inactive curve";
    // Two points on two tracks went, yet it is a single undo step.
    EXPECT_EQ(vip->pi_UndoCount, 1);
    EXPECT_EQ(DeleteSelectedCurvePoints(wave, 0), 0);
}

TEST_F(CurvesTest, WholeCurveEdits)
{
    SampleInfo* t = Track(0);
    for (int32_t pos : {100, 200, 300})
        Point(t, pos, pos);
    Point(t, 250, 9, 1);
    // The final 1 closes the gap: 200 is deleted, and 300, the excluded end, moves left by the 100
    // removed.
    DeleteTrackCurvesInRange(t, 200, 300, 1);
    EXPECT_EQ(Curve(t), (Points{{100, 100}, {200, 300}}));
    EXPECT_EQ(Curve(t, 1), Points{});

    ProjektInfo* other = MakeVip("Other.VIP", 2);
    GetProjektSample(other, 1)->si_TrackFlags = 0;
    PasteTrackCurves(vip, other, 1000);
    EXPECT_EQ(Curve(GetProjektSample(other, 0)), (Points{{1100, 100}, {1200, 300}}));
    EXPECT_EQ(GetProjektSample(other, 1)->si_TrackFlags, 0u) << "flags restored after pasting";

    HalveTrackCurves(vip);
    EXPECT_EQ(Curve(t), (Points{{50, 100}, {100, 300}}));
    // The point at 50 lies before 60 and stays; the one at 100 moves by 80 - 60 = 20.
    ShiftTrackCurvePoints(t, 60, 80, 2);
    EXPECT_EQ(Curve(t), (Points{{50, 100}, {120, 300}}));

    // Interpolated points keep the shape; none where one stands, none at 0 unless asked.
    InsertInterpolatedPoint(vip, t, 85, 0, 0);
    // 85 is halfway between 50 and 120, so the new point gets the mean of 100 and 300.
    EXPECT_EQ(Curve(t), (Points{{50, 100}, {85, 200}, {120, 300}}));
    InsertInterpolatedPoint(vip, t, 85, 0, 0);
    InsertInterpolatedPoint(vip, t, 0, 0, 0);
    EXPECT_EQ(Curve(t).size(), 3u);
    // The last segment falls from 300 at 120 to the base 0 at 10000; 5060 is its middle.
    InsertInterpolatedPoint(vip, t, 5060, 0, 0);  // on the last segment towards the base
    EXPECT_EQ(Curve(t).back(), (std::pair<int32_t, int32_t>{5060, 150}));
}

TEST_F(CurvesTest, CurvesMoveWithAnObjectToAnotherTrack)
{
    Settings.Flags2 |= 1;
    SampleInfo* from = Track(0);
    SampleInfo* to = Track(1);
    to->si_TrackFlags &= ~TF_VOLUMECURVE;
    Object(from, 0, 1000);
    PlayListEntry* moved = Object(from, 2000, 3000);
    Object(from, 4000, 5000);
    Point(from, 2500, 1000);
    // The drag took the object from track 0 at 2000 to track 1 at 6000.
    moved->pl_DragStart = 2000;
    moved->pl_DragEffEnd = 3000;
    moved->pl_DragTrack = 0;
    // Taking the node out does not touch the track's count, so it is lowered by hand. The new
    // start is set before the sorted insertion, which needs it to find the place.
    RemoveNode(ToNode(moved));
    --from->si_ObjectCount;
    moved->pl_Start = 6000;
    moved->pl_End = 7000;
    moved->pl_ObjFlags |= OBJ_SELECTED;
    InsertObjectSorted(moved, to);

    MoveCurvesWithObjects(vip, CurveMoveInfo{1, 0, 0});
    EXPECT_TRUE(to->si_TrackFlags & TF_VOLUMECURVE) << "the target's curve is switched on";
    // The origin keeps its shape around the hole: points at the neighbours' edges and at the
    // hole's edges remain, the moved stretch's own point has gone.
    const Points origin = Curve(from);
    for (auto [pos, value] : origin)
        EXPECT_TRUE(pos <= 2000 || pos >= 3000) << pos;
    // The line still rises from 0 at position 0 towards 1000 at 2500, although that point has
    // gone: 400 at 1000.
    EXPECT_EQ(CurveValueAtPosition(vip, from, 1000, 0), 0 + 1000 * 1000 / 2500);
    // The target got the point 4000 later.
    bool found = false;
    // The move may add further points around the stretch, so the list is searched for 2500 + 4000
    // = 6500 and not compared as a whole.
    for (auto [pos, value] : Curve(to))
        found = found || (pos == 6500 && value == 1000);
    EXPECT_TRUE(found);

    // Off without the setting.
    Settings.Flags2 &= ~1;
    const Points before = Curve(to);
    MoveCurvesWithObjects(vip, CurveMoveInfo{1, 0, 0});
    EXPECT_EQ(Curve(to), before);
}

TEST_F(CurvesTest, CurveColourGoesIntoTheSettingsAndRedrawsEveryVip)
{
    TestEditWindows editWindows;
    ScopedEditWindows useEditWindows{editWindows};
    EXPECT_EQ(ChooseCurveColor(0), 0) << "no colour dialog installed";
    RecordingProjektViews views;
    ScopedProjektViews useViews{views};
    editWindows.chooseColor = [](uint32_t* c) {
        *c = 0x00FF00;
        return 1;
    };
    // With a second VIP open, one choice has to notify twice.
    MakeVip("Second.VIP", 1);
    // A start value unlike the chosen colour, so that the first choice counts as a change.
    Settings.PanoramaRubberBands = 0xFF;
    ASSERT_EQ(ChooseCurveColor(1), 1);
    EXPECT_EQ(Settings.PanoramaRubberBands, 0x00FF00);
    EXPECT_EQ(CurveColor(1), 0x00FF00u);
    EXPECT_EQ(views.Count("CurvesChanged"), 2);
    // The answer is still 1 when the colour stays the same; only the redraw is left out.
    ASSERT_EQ(ChooseCurveColor(1), 1);
    EXPECT_EQ(views.Count("CurvesChanged"), 2) << "the same colour redraws nothing";
}

} // namespace
