// Curves on a track view: values and pixels, hitting and toggling points, inserting on a
// segment, the nearest curve and the selection marks; the drawing calls are counted through
// the editing hooks.
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "edit/Curves.h"
#include "edit/testing/VipFixture.h"
#include "store/TrackView.h"
#include "edit/EditHooks.h"
#include "store/ProjektViews.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;  // position, value

// A view of samples 0..10000 on 1000 x 200 pixels at (100, 50), the whole 16-bit band.
TrackSectionView MakeView(float top = 32767.0f, float bottom = -32768.0f)
{
    TrackSectionView v{};
    v.tsv_Left = 100;
    v.tsv_Top = 50;
    v.tsv_Width = 1000;
    v.tsv_Height = 200;
    v.tsv_TopValue = top;
    v.tsv_BottomValue = bottom;
    v.tsv_FirstSample = 0;
    v.tsv_LastSample = 10000;
    return v;
}

// What the drawing hooks were asked to do.
struct DrawLog {
    int handles = 0;         // XorCurvePointHandle
    int selectedFigures = 0; // XorSelectedCurvePoints
    int trackRedraws = 0;    // RedrawTrack
    int redraws = 0;         // RedrawProjekt
    std::vector<const TrackSectionView*> handleViews;
};
DrawLog gLog;

// The windows as far as the curve edits draw: every call counted in gLog.
class LogViews : public IProjektViews {
public:
    void TrackChanged(ProjektInfo*, SampleInfo*) override { ++gLog.trackRedraws; }
    void ProjektChanged(ProjektInfo*) override { ++gLog.redraws; }
};

// The curve drags' inverted figures.
class LogFeedback : public IEditWindows {
public:
    void XorCurvePointHandle(ProjektInfo*, PlayListEntry*, TrackSectionView* v, int) override
    {
        ++gLog.handles;
        gLog.handleViews.push_back(v);
    }
    void XorSelectedCurvePoints(ProjektInfo*, int) override { ++gLog.selectedFigures; }
};

class CurvePixelTest : public VipFixture {
protected:
    LogViews logViews;
    ScopedProjektViews useLogViews{logViews};
    LogFeedback logFeedback;
    ScopedEditWindows useLogFeedback{logFeedback};
    TrackSectionView view = MakeView();

    void SetUp() override
    {
        VipFixture::SetUp();
        vip->pi_Length = 10000;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
            t->si_TrackFlags |= TF_VOLUMECURVE | TF_PANCURVE;
            t->si_Volume = 0;
            t->si_Pan = 0;
            t->si_DisplayViews[0] = view;
        }
        gLog = {};
    }
    PlayListEntry* Point(SampleInfo* t, int32_t pos, int32_t value, int curve = 0, uint32_t flags = 0)
    {
        return InsertRubberBandPoint(t, pos, value, flags, curve, 1);
    }
    static Points Curve(SampleInfo* t, int curve = 0)
    {
        Points v;
        for (PlayListEntry* p : ListItems<PlayListEntry>(curve == 0 ? t->si_VolumeCurve : t->si_PanCurve))
            v.push_back({p->pl_Left, p->pl_Value});
        return v;
    }
    void LinkPair()
    {
        Track(0)->si_Flags |= MEM_LEFT;
        Track(1)->si_Flags |= MEM_RIGHT;
        Track(0)->si_TrackFlags |= TF_CURVESLINKED;
        Track(1)->si_TrackFlags |= TF_CURVESLINKED;
    }
};

// curve, view band (top, bottom), value, expected row; and back from the row.
struct ValueCase {
    int curve;
    float top, bottom;
    int32_t value;
    int32_t row;
    int32_t valueAtRow;
};

class CurveValuePixel : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CurveValuePixel, MapsBothWays)
{
    const ValueCase c = GetParam();
    const TrackSectionView v = MakeView(c.top, c.bottom);
    EXPECT_EQ(RubberBandValueToPixel(&v, c.value, c.curve), c.row);
    EXPECT_EQ(RubberBandValueAt(&v, c.row, c.curve), c.valueAtRow);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurveValuePixel,
    ::testing::Values(
        // The whole band: full scale at the top row, silence at the bottom edge.
        ValueCase{0, 32767, -32768, 32767, 50, 32767},
        ValueCase{0, 32767, -32768, -32768, 250, -32768},
        ValueCase{0, 32767, -32768, 0, 149, 327},  // 149 rows down: 32767 - 99 * 65535 / 200
        ValueCase{1, 32767, -32768, 0, 149, 327},
        // Zoomed in to half the band: the volume curve follows, the pan curve keeps the whole band.
        ValueCase{0, 16384, -16384, 16384, 50, 16384},
        ValueCase{0, 16384, -16384, 32767, 50, 16384},   // above the band: the top edge
        ValueCase{0, 16384, -16384, -32768, 250, -16384}, // below it: the bottom edge
        ValueCase{1, 16384, -16384, 16384, 99, 16710},
        ValueCase{1, 16384, -16384, 32767, 50, 32767},
        // Other curve indices have no value.
        ValueCase{2, 32767, -32768, 0, 149, 0}));

TEST(CurvePixels, RowsOutsideTheViewHoldToTheBand)
{
    const TrackSectionView v = MakeView();
    EXPECT_EQ(RubberBandValueAt(&v, 0, 0), 32767);
    EXPECT_EQ(RubberBandValueAt(&v, 400, 1), -32768);
}

TEST(CurvePixels, SegmentsAreCutToTheViewsSamples)
{
    TrackSectionView v = MakeView();
    v.tsv_FirstSample = 2000;
    v.tsv_LastSample = 6000;
    CurveSegmentLine line{};
    // Entirely before or after the view: nothing.
    EXPECT_EQ(CurveSegmentInView(&v, 0, 0, 1999, 0, 0, &line), 0);
    EXPECT_EQ(CurveSegmentInView(&v, 6001, 0, 9000, 0, 0, &line), 0);
    // Across both edges: each cut end takes the segment's value there (truncated).
    ASSERT_EQ(CurveSegmentInView(&v, 0, -32768, 10000, 32767, 0, &line), 1);
    EXPECT_EQ(line.x1, 100);
    EXPECT_EQ(line.x2, 1100);
    EXPECT_EQ(line.y1, ValueToPixel(&v, -32768 + int32_t(int64_t(65535) * 2000 / 10000)));
    EXPECT_EQ(line.y2, ValueToPixel(&v, -32768 + int32_t(int64_t(65535) * 6000 / 10000)));
    // Touching the first sample is inside.
    ASSERT_EQ(CurveSegmentInView(&v, 1000, 100, 2000, 100, 1, &line), 1);
    EXPECT_EQ(line.x1, line.x2);
}

// x, y, display definition, whether the point at (5000, 0) is hit.
using HitCase = std::tuple<int32_t, int32_t, int32_t, bool>;
class CurveHit : public CurvePixelTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(CurveHit, TheHandleSizeIsTheTolerance)
{
    const auto [x, y, display, hit] = GetParam();
    vip->pi_ObjectView = display;
    SampleInfo* t = Track(0);
    PlayListEntry* p = Point(t, 5000, 0);
    ASSERT_EQ(SampleToPixel(&view, 5000), 600);
    ASSERT_EQ(RubberBandValueToPixel(&view, 0, 0), 149);
    int curve = -1;
    EXPECT_EQ(HitCurvePoint(vip, t, &view, x, y, &curve), hit ? p : nullptr) << x << "," << y;
    EXPECT_EQ((p->pl_Flags & 1) != 0, hit);
    EXPECT_EQ(curve, hit ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurveHit,
    ::testing::Values(HitCase{600, 149, 0, true}, HitCase{596, 149, 0, true}, HitCase{595, 149, 0, false},
                      HitCase{603, 149, 0, true}, HitCase{604, 149, 0, false}, HitCase{600, 143, 0, true},
                      HitCase{600, 142, 0, false}, HitCase{600, 154, 0, true}, HitCase{600, 155, 0, false},
                      HitCase{592, 149, 1, true}, HitCase{607, 149, 1, true}, HitCase{608, 149, 1, false},
                      HitCase{600, 137, 1, true}, HitCase{600, 160, 1, true}, HitCase{600, 161, 1, false}));

TEST_F(CurvePixelTest, HittingPrefersTheVolumeCurveSelectsTheTwinAndDrawsTheMark)
{
    LinkPair();
    SampleInfo* t = Track(0);
    PlayListEntry* pan = Point(t, 5000, 0, 1);
    PlayListEntry* volume = Point(t, 5000, 0, 0);
    PlayListEntry* twin = Point(Track(1), 5000, 0, 0);
    PlayListEntry* other = Point(Track(1), 5000, 10, 0);
    int curve = -1;
    EXPECT_EQ(HitCurvePoint(vip, t, &view, 600, 149, &curve), volume);
    EXPECT_EQ(curve, 0);
    EXPECT_EQ(pan->pl_Flags & 1, 0u);
    EXPECT_EQ(twin->pl_Flags & 3, 3u) << "the twin is selected and its mark drawn";
    EXPECT_EQ(other->pl_Flags & 1, 0u);
    EXPECT_EQ(gLog.handles, 2);
    // Without an active volume curve the pan point answers.
    DeselectAllCurvePoints(vip);
    t->si_TrackFlags &= ~TF_VOLUMECURVE;
    EXPECT_EQ(HitCurvePoint(vip, t, &view, 600, 149, &curve), pan);
    EXPECT_EQ(curve, 1);
    // Points outside the view's samples are not hit at its edge.
    view.tsv_LastSample = 4000;
    DeselectAllCurvePoints(vip);
    EXPECT_EQ(HitCurvePoint(vip, t, &view, 1100, 149), nullptr);
    // Only VIPs have curves.
    EXPECT_EQ(HitCurvePoint(wave, t, &view, 600, 149), nullptr);
}

TEST_F(CurvePixelTest, MarksFollowTheSelectionInEverySectionThatShowsTheTrack)
{
    vip->pi_Displays = 2;
    SampleInfo* t = Track(1);
    t->si_DisplayViews[1] = MakeView();
    PlayListEntry* p = Point(t, 5000, 0, 0, 1 | 4);
    UpdateCurvePointMarks(vip);
    EXPECT_EQ(p->pl_Flags, 0xFu);
    ASSERT_EQ(gLog.handles, 2);
    EXPECT_EQ(gLog.handleViews[0], &t->si_DisplayViews[0]);
    EXPECT_EQ(gLog.handleViews[1], &t->si_DisplayViews[1]);
    UpdateCurvePointMarks(vip);
    EXPECT_EQ(gLog.handles, 2) << "nothing changed, nothing drawn";
    // Section 1 no longer shows the track: only section 0 draws.
    vip->pi_VisibleStartChannels[1] = 2;
    p->pl_Flags &= ~5u;
    UpdateCurvePointMarks(vip);
    EXPECT_EQ(p->pl_Flags, 0u);
    EXPECT_EQ(gLog.handles, 3);
    // A track outside the first section keeps its flags as they are.
    vip->pi_VisibleStartChannels[0] = 2;
    p->pl_Flags = 1;
    UpdateCurvePointMarks(vip);
    EXPECT_EQ(p->pl_Flags, 1u);
}

TEST_F(CurvePixelTest, MovingPointsInvertsTheFigureAwayAndBack)
{
    Point(Track(0), 5000, 0, 0, 1);
    Point(Track(0), 6000, 0, 1, 1);
    MoveSelectedCurvePoints(vip, 100, 0);
    EXPECT_EQ(gLog.selectedFigures, 4) << "out and in again, for each curve";
    EXPECT_EQ(Curve(Track(0), 0), (Points{{4900, 0}}));
    EXPECT_EQ(Curve(Track(0), 1), (Points{{5900, 0}}));
}

TEST_F(CurvePixelTest, ToggleAddsAPointAtTheMouseAndRemovesItAgainWithUndo)
{
    LinkPair();
    SampleInfo* t = Track(0);
    CreateUndoProjekt(vip, 0);
    // An empty curve: a point at the mouse on both tracks of the pair.
    EXPECT_EQ(ToggleCurvePointAt(vip, t, &view, 600, 100, 0), 1);
    const int32_t value = RubberBandValueAt(&view, 100, 0);
    EXPECT_EQ(value, 16383);
    EXPECT_EQ(Curve(t), (Points{{5000, value}}));
    EXPECT_EQ(Curve(Track(1)), (Points{{5000, value}}));
    EXPECT_EQ(gLog.trackRedraws, 2);
    EXPECT_EQ(vip->pi_UndoCount, 2);
    // Within 4 pixels of the point (-4..3 both ways): removed with its twin.
    EXPECT_EQ(ToggleCurvePointAt(vip, t, &view, 603, 96, 0), 1);
    EXPECT_TRUE(Curve(t).empty());
    EXPECT_TRUE(Curve(Track(1)).empty());
    EXPECT_EQ(gLog.redraws, 1);
    EXPECT_EQ(vip->pi_UndoCount, 3);
    // Undo brings the point back, again undo takes it away, redo brings it back (the calls
    // answer whether the layout changed).
    UndoProjekt(vip);
    EXPECT_EQ(Curve(GetProjektSample(vip, 0)), (Points{{5000, value}}));
    EXPECT_EQ(Curve(GetProjektSample(vip, 1)), (Points{{5000, value}}));
    UndoProjekt(vip);
    EXPECT_TRUE(Curve(GetProjektSample(vip, 0)).empty());
    RedoProjekt(vip);
    EXPECT_EQ(Curve(GetProjektSample(vip, 0)), (Points{{5000, value}}));
    // 4 pixels off is outside: a second point.
    t = GetProjektSample(vip, 0);
    EXPECT_EQ(ToggleCurvePointAt(vip, t, &view, 604, 100, 0), 1);
    EXPECT_EQ(Curve(t).size(), 2u);
}

TEST_F(CurvePixelTest, ToggleNeedsAnActiveCurveOnAVip)
{
    SampleInfo* t = Track(2);
    t->si_TrackFlags &= ~TF_VOLUMECURVE;
    EXPECT_EQ(ToggleCurvePointAt(vip, t, &view, 600, 100, 0), 0);
    EXPECT_EQ(ToggleCurvePointAt(wave, t, &view, 600, 100, 1), 0);
    EXPECT_EQ(ToggleCurvePointAt(vip, t, &view, 600, 100, 2), 0);
    EXPECT_TRUE(Curve(t).empty());
    EXPECT_EQ(vip->pi_UndoCount, 0);
}

// The segment (2000, 0) -> (8000, 30000) with the mouse at sample 5000 (value 15000, row 104).
struct SegmentCase {
    int32_t x, y;
    int answer;
    size_t points;  // on the curve afterwards
};
class CurveSegment : public CurvePixelTest, public ::testing::WithParamInterface<SegmentCase> {};

TEST_P(CurveSegment, InsertsOnlyNearTheLine)
{
    const SegmentCase c = GetParam();
    SampleInfo* t = Track(0);
    ASSERT_EQ(RubberBandValueToPixel(&view, 15000, 0), 104);
    EXPECT_EQ(InsertPointOnSegmentAt(vip, t, &view, 2000, 0, 8000, 30000, c.x, c.y, 0), c.answer);
    EXPECT_EQ(Curve(t).size(), c.points);
    EXPECT_EQ(vip->pi_UndoCount, int32_t(c.points));
}

INSTANTIATE_TEST_SUITE_P(Cases, CurveSegment,
                         ::testing::Values(SegmentCase{600, 104, 1, 1}, SegmentCase{600, 107, 1, 1},
                                           SegmentCase{600, 101, 1, 1}, SegmentCase{600, 108, 0, 0},
                                           SegmentCase{600, 100, 0, 0}, SegmentCase{200, 104, 0, 0},
                                           SegmentCase{1000, 104, 0, 0}));

TEST_F(CurvePixelTest, ASegmentOfOnePositionAnswersWithoutAction)
{
    EXPECT_EQ(InsertPointOnSegmentAt(vip, Track(0), &view, 5000, 0, 5000, 0, 600, 10, 0), 1);
    EXPECT_TRUE(Curve(Track(0)).empty());
    EXPECT_EQ(vip->pi_UndoCount, 0);
}

TEST_F(CurvePixelTest, InsertOnCurveWalksEveryActiveCurve)
{
    SampleInfo* t = Track(0);
    t->si_Volume = 32767;  // the volume curve runs along the top
    Point(t, 2000, 32767);
    Point(t, 8000, -32768);
    // On the falling segment at sample 5000: value 0 (row 149); the mouse 3 rows below.
    const int32_t row = RubberBandValueToPixel(&view, 0, 0) + 1;
    EXPECT_EQ(InsertPointOnCurveAt(vip, t, &view, 600, row + 2), 1);
    ASSERT_EQ(Curve(t).size(), 3u);
    EXPECT_EQ(Curve(t)[1].first, 5000);
    // The pan curve lies flat at 0 (its base): reached when the volume curve is far away.
    t->si_Volume = -32768;
    const int32_t panRow = RubberBandValueToPixel(&view, 0, 1);
    EXPECT_EQ(InsertPointOnCurveAt(vip, t, &view, 1000, panRow), 1);
    EXPECT_EQ(Curve(t, 1), (Points{{9000, RubberBandValueAt(&view, panRow, 1)}}));
    // Far from both: nothing.
    EXPECT_EQ(InsertPointOnCurveAt(vip, t, &view, 200, 60), 0);
    EXPECT_EQ(InsertPointOnCurveAt(wave, t, &view, 600, row), 0);
}

TEST_F(CurvePixelTest, NearestCurveComparesEachCurveOnItsOwnScale)
{
    SampleInfo* t = Track(0);
    t->si_Volume = 32767;
    EXPECT_EQ(NearestActiveCurve(vip, t, &view, 600, 52), 0);
    EXPECT_EQ(NearestActiveCurve(vip, t, &view, 600, 150), 1);
    t->si_TrackFlags &= ~TF_VOLUMECURVE;
    EXPECT_EQ(NearestActiveCurve(vip, t, &view, 600, 52), 1);
    t->si_TrackFlags &= ~TF_PANCURVE;
    EXPECT_EQ(NearestActiveCurve(vip, t, &view, 600, 52), -1);
    EXPECT_EQ(NearestActiveCurve(wave, t, &view, 600, 52), 0);
    // Zoomed in to half the band: the pan curve at 16000 (row 101 on its whole band) and the
    // volume curve at 4000 (row 125 on the zoomed band). The mouse on the pan curve's row picks
    // the pan curve, although its value on the view's band (8028) lies nearer to 4000.
    t->si_TrackFlags |= TF_VOLUMECURVE | TF_PANCURVE;
    TrackSectionView zoomed = MakeView(16384, -16384);
    t->si_Volume = 4000;
    t->si_Pan = -16000;
    ASSERT_EQ(RubberBandValueToPixel(&zoomed, 16000, 1), 101);
    ASSERT_EQ(RubberBandValueToPixel(&zoomed, 4000, 0), 125);
    EXPECT_EQ(NearestActiveCurve(vip, t, &zoomed, 600, 101), 1);
    EXPECT_EQ(NearestActiveCurve(vip, t, &zoomed, 600, 124), 0);
}

} // namespace
