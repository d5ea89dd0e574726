// The section rulers under the mouse (paging, 1/12 steps, thumb and edge drags, the minimum
// thumb) and the four window buttons of a section.
#include "shell/SectionRulers.h"

#include "platform/testing/TestUiBridge.h"
#include "shell/ViewHitTest.h"
#include "shell/testing/WindowFixture.h"
#include "store/TrackView.h"

#include <gtest/gtest.h>

namespace {

using Span = std::pair<int32_t, int32_t>;

// Drives the section rulers and window buttons through their mouse entry points and checks the
// resulting view, not the drawing. A test sets up a window with this fixture, chooses the visible
// part, reads the thumb's pixels from the mapping helpers, then presses, drags or clicks at
// positions derived from them. A press stores its mode in the global RulerDragInfo, later
// RulerDrag calls act on it, and ResetRulerDrag ends it. Because that state outlives a window, the
// fixture clears it before and after each test. Expected values come from the mapping helpers, so
// they don't depend on the window's pixel size.
struct Rulers : WindowFixture {
    TestUiBridge ui;
    // Members are destroyed in reverse order, so this must stay below ui: the scope then ends
    // while the bridge it refers to still exists.
    ScopedUiBridge use{ui};
    Rulers(int kind, int count, int32_t length) : WindowFixture(kind, count, length)
    {
        // A constructor can't use ASSERT, which returns a value-less failure, so a failed layout
        // is reported but the test body still runs.
        EXPECT_EQ(Layout(), 1);
        RulerDragInfo = RulerDragState{};
    }
    ~Rulers() { RulerDragInfo = RulerDragState{}; }
    const TrackSectionView& Time(int s = 0) { return p()->pi_TimeRulers[s]; }
    const TrackSectionView& Value(int s = 0) { return p()->pi_ValueRulers[s]; }
    // View takes the track first and the section second; track 0 stands for the whole section
    // here.
    Span Shown(int s = 0) { return {View(0, s).tsv_FirstSample, View(0, s).tsv_LastSample}; }
    int32_t TimeY() { return Time().tsv_Top + 5; }
};

TEST(SectionRulers, PressBesideTheThumbStepsByATwelfthAndOnItStartsADrag)
{
    Rulers r(PK_WAVE, 2, 1200000);
    r.Show(600000, 720000);
    const TimeThumb t = TimeRulerThumb(r.p(), 0);
    ASSERT_GT(t.l - t.h, 8);
    // The view is 120000 samples wide, so a twelfth is 10000 and 600000 becomes 590000. The left
    // edge still reacts at h - 1, which makes h - 2 the nearest pixel that counts as beside the
    // thumb.
    EXPECT_EQ(HeaderAndRulerMouseDown(r.p(), t.h - 2, r.TimeY(), 0), 1);
    EXPECT_EQ(r.Shown(), Span(590000, 710000));
    EXPECT_EQ(r.View(1).tsv_FirstSample, 590000);  // every track follows
    EXPECT_EQ(RulerDragInfo.rd_Active, 0);
    const TimeThumb u = TimeRulerThumb(r.p(), 0);
    EXPECT_EQ(HeaderAndRulerMouseDown(r.p(), u.l + 2, r.TimeY(), 0), 1);
    EXPECT_EQ(r.Shown(), Span(600000, 720000));
    const TimeThumb v = TimeRulerThumb(r.p(), 0);
    // The edges (3 pixels) and the body.
    struct Case {
        int32_t x, mode;
    };
    // The left edge takes h - 1 to h + 2 and the right edge l - 2 to l + 1; the cases sit on these
    // limits and on the first body pixel, h + 3.
    for (Case c : {Case{v.h - 1, RULER_LEFT_EDGE}, Case{v.h + 2, RULER_LEFT_EDGE}, Case{v.h + 3, RULER_THUMB},
                   Case{v.l - 2, RULER_RIGHT_EDGE}, Case{v.l + 1, RULER_RIGHT_EDGE}}) {
        // Ends the previous case's drag, so that the mode checked below can only come from this
        // press.
        ResetRulerDrag(r.p(), 0, 0);
        EXPECT_EQ(HeaderAndRulerMouseDown(r.p(), c.x, r.TimeY(), 0), 1);
        EXPECT_EQ(RulerDragInfo.rd_Active, 1) << c.x;
        EXPECT_EQ(RulerDragInfo.rd_EdgeMode, c.mode) << c.x;
        EXPECT_EQ(RulerDragInfo.rd_Ruler, 3);
    }
    // Letting go of a time ruler drag returns 3, the same number rd_Ruler held during the drag.
    EXPECT_EQ(ResetRulerDrag(r.p(), r.Time().tsv_Left, r.TimeY()), 3);
    EXPECT_EQ(RulerDragInfo.rd_Active, 0);
    // Outside every ruler nothing is taken.
    EXPECT_EQ(HeaderAndRulerMouseDown(r.p(), 1, 1, 0), 0);
}

TEST(SectionRulers, ANarrowThumbIsEightPixelsWideWithTwoPixelEdges)
{
    Rulers r(PK_WAVE, 1, 10000000);
    // A view worth about three ruler pixels: on a ruler 600 pixels wide, 30000000 / 600 = 50000
    // samples.
    r.Show(5000000, 5000000 + 3 * 10000000 / r.Time().tsv_Width);
    const TrackSectionView map = TimeRulerMapping(r.p(), 0);
    // The unwidened thumb, mapped directly, shows that the view really is too narrow before the
    // widened one is checked.
    const int32_t h = SampleToPixel(&map, r.View(0).tsv_FirstSample);
    const int32_t l = SampleToPixel(&map, r.View(0).tsv_LastSample);
    ASSERT_LE(l - h, 3);
    const TimeThumb t = TimeRulerThumb(r.p(), 0);
    // Mapped on a width reduced by the missing pixels and widened again: 8 pixels less the
    // rounding of the reduced mapping.
    EXPECT_GE(t.l - t.h, 7);
    EXPECT_LE(t.l - t.h, 8);
    EXPECT_EQ(t.edge, 2);
    // The right edge wins where both edges overlap; beyond l + 5 pages right.
    EXPECT_EQ(HeaderAndRulerMouseDown(r.p(), t.h, r.TimeY(), 0), 1);
    EXPECT_EQ(RulerDragInfo.rd_EdgeMode, RULER_LEFT_EDGE);
    ResetRulerDrag(r.p(), 0, 0);
    HeaderAndRulerMouseDown(r.p(), t.l, r.TimeY(), 0);
    EXPECT_EQ(RulerDragInfo.rd_EdgeMode, RULER_RIGHT_EDGE);
    ResetRulerDrag(r.p(), 0, 0);
    const Span before = r.Shown();
    // At l + 5 the view must stay as it was; one pixel further, at l + 6, it must move right.
    HeaderAndRulerMouseDown(r.p(), t.l + 5, r.TimeY(), 0);
    EXPECT_EQ(r.Shown(), before);
    HeaderAndRulerMouseDown(r.p(), t.l + 6, r.TimeY(), 0);
    EXPECT_GT(r.Shown().first, before.first);
}

TEST(SectionRulers, DraggingTheThumbKeepsTheWidthAndStopsAtTheEnds)
{
    Rulers r(PK_WAVE, 1, 1000000);
    r.Show(100000, 200000);
    const TimeThumb t = TimeRulerThumb(r.p(), 0);
    const int32_t x = (t.h + t.l) / 2;
    HeaderAndRulerMouseDown(r.p(), x, r.TimeY(), 0);
    ASSERT_EQ(RulerDragInfo.rd_EdgeMode, RULER_THUMB);
    RulerDrag(r.p(), x + 10, r.TimeY(), 0);
    const TrackSectionView map = TimeRulerMapping(r.p(), 0);
    // The time mapping starts at sample 0, so the sample ten pixels from its left end is also the
    // distance a ten pixel drag covers.
    const int32_t step = PixelToSample(&map, map.tsv_Left + 10);
    EXPECT_EQ(r.Shown(), Span(100000 + step, 200000 + step));
    // Far past the end the start stops at 1000000 - 100000 = 900000, so the view keeps its width
    // instead of being cut off.
    RulerDrag(r.p(), x + 5000, r.TimeY(), 0);
    EXPECT_EQ(r.Shown(), Span(900000, 1000000));
    RulerDrag(r.p(), x - 5000, r.TimeY(), 0);
    EXPECT_EQ(r.Shown(), Span(0, 100000));
}

TEST(SectionRulers, EdgesZoomAboutTheMiddleOrWithCtrlAboutTheRangeStart)
{
    Rulers r(PK_WAVE, 1, 1000000);
    r.Show(400000, 600000);
    const TrackSectionView map = TimeRulerMapping(r.p(), 0);
    const TimeThumb t = TimeRulerThumb(r.p(), 0);
    HeaderAndRulerMouseDown(r.p(), t.h, r.TimeY(), 0);
    ASSERT_EQ(RulerDragInfo.rd_EdgeMode, RULER_LEFT_EDGE);
    RulerDrag(r.p(), t.h - 20, r.TimeY(), 0);
    const int32_t p = PixelToSample(&map, t.h - 20);
    // The middle, 500000, stays fixed, so the right end mirrors the left: 2 * 500000 - p. If p
    // were 380000, the view would be 380000 to 620000.
    EXPECT_EQ(r.Shown(), Span(p, 1000000 - p));

    // Restoring the same view puts the thumb back where t was measured, so t.h and p stay valid
    // for the second drag.
    r.Show(400000, 600000);
    r.Range(450000, 450000);
    ResetRulerDrag(r.p(), 0, 0);
    HeaderAndRulerMouseDown(r.p(), t.h, r.TimeY(), MOUSE_CONTROL);
    RulerDrag(r.p(), t.h - 20, r.TimeY(), MOUSE_CONTROL);
    // With Ctrl the fixed point is the range start, 450000, so the right end is 2 * 450000 - p; a
    // p of 380000 would give 520000.
    EXPECT_EQ(r.Shown(), Span(p, 900000 - p));
}

TEST(SectionRulers, OneEdgeDragsNeverMakeTheViewNarrowerThanEightSamples)
{
    Rulers r(PK_WAVE, 1, 1000000);
    r.Show(400000, 600000);
    const TimeThumb t = TimeRulerThumb(r.p(), 0);
    EXPECT_EQ(RulerRightButtonDown(r.p(), t.h, r.TimeY()), 1);
    ASSERT_EQ(RulerDragInfo.rd_EdgeMode, RULER_LEFT_ONLY);
    // The right button moves one edge and leaves the other at 600000. Pulled past it, the left
    // edge stops eight samples short, at 599992.
    RulerDrag(r.p(), t.l + 50, r.TimeY(), 0);
    EXPECT_EQ(r.Shown(), Span(599992, 600000));
    ResetRulerDrag(r.p(), 0, 0);
    r.Show(400000, 600000);
    EXPECT_EQ(RulerRightButtonDown(r.p(), t.l, r.TimeY()), 1);
    ASSERT_EQ(RulerDragInfo.rd_EdgeMode, RULER_RIGHT_ONLY);
    RulerDrag(r.p(), t.h - 50, r.TimeY(), 0);
    EXPECT_EQ(r.Shown(), Span(400000, 400008));
    // The same drag goes on without a new press; beyond the ruler's end the right edge stops at
    // the project length.
    RulerDrag(r.p(), r.Time().tsv_Left + r.Time().tsv_Width + 40, r.TimeY(), 0);
    EXPECT_EQ(r.Shown(), Span(400000, 1000000));
    // A right press on a vertical ruler does nothing here.
    EXPECT_EQ(RulerRightButtonDown(r.p(), r.Value().tsv_Left, r.Value().tsv_Top + 2), 0);
}

TEST(SectionRulers, VipValueRulerPagesTracksAndDragsFromThePress)
{
    Rulers r(PK_VIP, 12, 100000);
    r.p()->pi_VisibleStartChannels[0] = 6;
    r.p()->pi_VisibleEndChannels[0] = 9;
    ASSERT_EQ(r.Layout(), 1);
    const TrackSectionView map = ValueRulerMapping(r.p(), 0);
    // Values count up from the bottom while tracks count down from the top, so track n is at value
    // 12 - n: the thumb runs from value 6 at t1 down to value 3 at t2.
    const int32_t t1 = ValueToPixel(&map, 12 - 6), t2 = ValueToPixel(&map, 12 - 9);
    const int32_t x = r.Value().tsv_Left + 2;
    // Above the thumb: one page of tracks up.
    EXPECT_EQ(HeaderAndRulerMouseDown(r.p(), x, t1 - 1, 0), 1);
    // A page is the number of visible tracks, 9 - 6 = 3, so the start goes from 6 to 3.
    EXPECT_EQ(r.p()->pi_VisibleStartChannels[0], 3);
    EXPECT_EQ(r.p()->pi_VisibleEndChannels[0], 6);
    ASSERT_EQ(r.Layout(), 1);
    const int32_t u1 = ValueToPixel(&map, 12 - 3), u2 = ValueToPixel(&map, 12 - 6);
    EXPECT_EQ(HeaderAndRulerMouseDown(r.p(), x, u2 + 1, 0), 1);
    EXPECT_EQ(r.p()->pi_VisibleStartChannels[0], 6);
    // On the thumb: a drag measured from the press.
    ASSERT_EQ(r.Layout(), 1);
    const int32_t mid = (t1 + t2) / 2;
    HeaderAndRulerMouseDown(r.p(), x, mid, 0);
    ASSERT_EQ(RulerDragInfo.rd_Active, 1);
    const int32_t perTrack = map.tsv_Height / 12;
    // Two tracks down from the pressed position moves 6 to 9 on to 8 to 11.
    RulerDrag(r.p(), x, mid + 2 * perTrack + 1, 0);
    EXPECT_EQ(r.p()->pi_VisibleStartChannels[0], 8);
    EXPECT_EQ(r.p()->pi_VisibleEndChannels[0], 11);
    // Ten tracks down would start at 16; the last start that still shows three tracks is 12 - 3 =
    // 9.
    RulerDrag(r.p(), x, mid + 10 * perTrack, 0);
    EXPECT_EQ(r.p()->pi_VisibleStartChannels[0], 9);
    RulerDrag(r.p(), x, mid - 20 * perTrack, 0);
    EXPECT_EQ(r.p()->pi_VisibleStartChannels[0], 0);
    EXPECT_EQ(r.p()->pi_VisibleEndChannels[0], 3);
    (void)u1;
}

TEST(SectionRulers, WaveValueRulerDragMovesTheBandAndStopsAtFullScale)
{
    Rulers r(PK_WAVE, 1, 100000);
    TrackSectionView& v = r.View(0);
    v.tsv_TopValue = 8000;
    v.tsv_BottomValue = -8000;
    const TrackSectionView map = ValueRulerMapping(r.p(), 0);
    const int32_t t1 = ValueToPixel(&map, 8000), t2 = ValueToPixel(&map, -8000);
    const int32_t x = r.Value().tsv_Left + 2;
    HeaderAndRulerMouseDown(r.p(), x, (t1 + t2) / 2, 0);
    ASSERT_EQ(RulerDragInfo.rd_Active, 1);
    RulerDrag(r.p(), x, (t1 + t2) / 2 + 10, 0);
    // The mapping's top is full scale, 32767, so this is the value distance of ten pixels, cut to
    // a whole number. Dragging down lowers both limits by it.
    const double f = 32767 - static_cast<int32_t>(PixelToValue(&map, map.tsv_Top + 10));
    EXPECT_FLOAT_EQ(v.tsv_TopValue, static_cast<float>(8000 - f));
    EXPECT_FLOAT_EQ(v.tsv_BottomValue, static_cast<float>(-8000 - f));
    // The band keeps its height of 16000 at the stop: the bottom rests at -32768 and the top at
    // -16768.
    RulerDrag(r.p(), x, (t1 + t2) / 2 + 1000, 0);
    EXPECT_EQ(v.tsv_BottomValue, -32768.0f);
    EXPECT_EQ(v.tsv_TopValue, -32768.0f + 16000.0f);
    RulerDrag(r.p(), x, (t1 + t2) / 2 - 2000, 0);
    EXPECT_EQ(v.tsv_TopValue, 32767.0f);
    EXPECT_EQ(v.tsv_BottomValue, 32767.0f - 16000.0f);
    // A double click on the thumb shows the whole band, beside it pages.
    ResetRulerDrag(r.p(), 0, 0);
    // The last drag left the band at 32767 to 16767, so 30000 lies on the thumb. The mapping
    // covers the full scale and not the band, so it still fits.
    const int32_t on = ValueToPixel(&map, 30000);
    EXPECT_EQ(RulerDoubleClick(r.p(), x, on), 1);
    EXPECT_EQ(v.tsv_TopValue, 32767.0f);
    EXPECT_EQ(v.tsv_BottomValue, -32768.0f);
}

TEST(SectionRulers, WindowButtonsZoomTheirSectionAndMakeItActive)
{
    Rulers r(PK_WAVE, 1, 100000);
    r.p()->pi_Displays = 2;
    ASSERT_EQ(r.Layout(), 1);
    r.Show(0, 1000, 1);
    r.Range(-5, -5);  // no cursor in the view: zooming keeps the middle
    struct Buttons final : IViewWindow {
        int redraws = 0;
        void RedrawWindowButton(ProjektInfo*, WindowButton* b) override
        {
            ++redraws;
            // The count is raised first, so the first redraw of a click must find bit 0 set and
            // the second must find it clear.
            EXPECT_EQ(b->wb_State & 1, redraws % 2);  // pressed while the action runs
        }
    } window;
    ScopedViewWindow use{window};
    const int& redraws = window.redraws;
    // Each section has four buttons in one array, so section 1 begins at index 4.
    const WindowButton& b2 = r.p()->pi_WindowButtons[4 + 2];
    // The press returns 0 even though the button acts, as the active section and the view below
    // show.
    EXPECT_EQ(HeaderAndRulerMouseDown(r.p(), b2.wb_X + 1, b2.wb_Y + 1, 0), 0);
    EXPECT_EQ(r.p()->pi_ActiveDisplay, 1);
    // Zooming in halves the view about its middle, 500: 250 samples go at each end.
    EXPECT_EQ(r.Shown(1), Span(250, 750));
    EXPECT_EQ(redraws, 2);
    const WindowButton& b3 = r.p()->pi_WindowButtons[4 + 3];
    EXPECT_EQ(WindowButtonClick(r.p(), b3.wb_X, b3.wb_Y), 1);
    EXPECT_EQ(r.Shown(1), Span(0, 1000));
    const WindowButton& b0 = r.p()->pi_WindowButtons[0];
    // The far corner, x + width and y + height, still counts as on the button.
    EXPECT_EQ(WindowButtonClick(r.p(), b0.wb_X + b0.wb_Width, b0.wb_Y + b0.wb_Height), 1);
    EXPECT_EQ(r.p()->pi_ActiveDisplay, 0);
    // Halving the full band of 65535 about its middle takes a quarter off the top, leaving
    // 16383.25.
    EXPECT_FLOAT_EQ(r.View(0, 0).tsv_TopValue, 32767.0f - 65535.0f / 4);
    const WindowButton& b1 = r.p()->pi_WindowButtons[1];
    EXPECT_EQ(WindowButtonClick(r.p(), b1.wb_X, b1.wb_Y), 1);
    EXPECT_FLOAT_EQ(r.View(0, 0).tsv_TopValue, 32767.0f);
}

TEST(SectionRulers, DoubleClickOnTheTimeRulerPagesOrShowsEverything)
{
    Rulers r(PK_WAVE, 1, 1000000);
    r.Show(400000, 500000);
    const TimeThumb t = TimeRulerThumb(r.p(), 0);
    // A double click beside the thumb moves by the whole view, 100000 samples, where a single
    // press moves by a twelfth.
    EXPECT_EQ(RulerDoubleClick(r.p(), t.h - 3, r.TimeY()), 1);
    EXPECT_EQ(r.Shown(), Span(300000, 400000));
    const TimeThumb u = TimeRulerThumb(r.p(), 0);
    EXPECT_EQ(RulerDoubleClick(r.p(), (u.h + u.l) / 2, r.TimeY()), 1);
    EXPECT_EQ(r.Shown(), Span(0, 1000000));
    EXPECT_EQ(RulerDoubleClick(r.p(), 1, 1), 0);
}

} // namespace
