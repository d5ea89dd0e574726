// What lies under a point of a project window: track views (3 pixels of slack), rulers,
// markers (5 pixels), the grid ruler and the video areas.
#include "shell/ViewHitTest.h"

#include "shell/testing/WindowFixture.h"
#include "store/PlayList.h"
#include "store/TrackView.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Probes points just inside and just outside the slack of each edge, then the sections of a
// three-section layout, then a project without tracks.
TEST(ViewHitTest, TrackViewsAreHitThreePixelsAroundTheirRectangle)
{
    WindowFixture w(PK_WAVE, 2, 10000);
    w.p()->pi_Displays = 3;
    ASSERT_EQ(w.Layout(), 1);
    const TrackSectionView& a = w.View(0, 0);
    const TrackSectionView& b = w.View(1, 0);
    struct Case {
        int32_t x, y, index, section;
    };
    // The slack counts from left plus width and from top plus height, so right + 3 still hits and
    // right + 4 misses.
    const int32_t right = a.tsv_Left + a.tsv_Width, bottomB = b.tsv_Top + b.tsv_Height;
    for (Case c : {Case{a.tsv_Left - 3, a.tsv_Top - 3, 0, 0}, Case{a.tsv_Left - 4, a.tsv_Top, -1, -1},
                   Case{right + 3, a.tsv_Top, 0, 0}, Case{right + 4, a.tsv_Top, -1, -1},
                   Case{a.tsv_Left, a.tsv_Top - 4, -1, -1}, Case{a.tsv_Left, bottomB + 3, 1, 0},
                   Case{a.tsv_Left, bottomB + 4, -1, -1},
                   // Between two tracks the first one in order wins within its slack.
                   Case{a.tsv_Left, a.tsv_Top + a.tsv_Height + 3, 0, 0}}) {
        // Both lookups must agree on every point: a miss gives -1 for the track and for the
        // section alike.
        EXPECT_EQ(TrackIndexAt(w.p(), c.x, c.y), c.index) << c.x << "," << c.y;
        EXPECT_EQ(SectionOfTrackViewAt(w.p(), c.x, c.y), c.section) << c.x << "," << c.y;
    }
    // Sections 1 and 2 side by side in the lower half.
    const TrackSectionView& c1 = w.View(1, 1);
    const TrackSectionView& c2 = w.View(0, 2);
    EXPECT_EQ(SectionOfTrackViewAt(w.p(), c1.tsv_Left + 5, c1.tsv_Top + 5), 1);
    EXPECT_EQ(SectionOfTrackViewAt(w.p(), c2.tsv_Left + 5, c2.tsv_Top + 5), 2);
    EXPECT_EQ(TrackIndexAt(w.p(), c1.tsv_Left + 5, c1.tsv_Top + 5), 1);
    // Compared by address: the result is the project's own view, not a copy.
    EXPECT_EQ(FindTrackViewAt(w.p(), c2.tsv_Left + 5, c2.tsv_Top + 5), &c2);

    // With no tracks there is no view or ruler to match, so both lookups must fall through to -1.
    WindowFixture none(PK_WAVE, 0, 0);
    EXPECT_EQ(TrackIndexAt(none.p(), 10, 10), -1);
    EXPECT_EQ(SectionIndexAt(none.p(), 10, 10), -1);
}

// One return value carries both ruler kinds: for section 1 the value ruler gives 1 and the time
// ruler 1 + 3 = 4.
TEST(ViewHitTest, RulersGiveTheirSectionVerticalBelowThreeHorizontalFromThree)
{
    WindowFixture w(PK_WAVE, 1, 10000);
    w.p()->pi_Displays = 2;
    ASSERT_EQ(w.Layout(), 1);
    for (int s = 0; s < 2; ++s) {
        const TrackSectionView& v = w.p()->pi_ValueRulers[s];
        const TrackSectionView& h = w.p()->pi_TimeRulers[s];
        EXPECT_EQ(SectionIndexAt(w.p(), v.tsv_Left, v.tsv_Top), s);
        // The far corner, left plus width and top plus height, still counts, but rulers have no
        // slack: one pixel further out is a miss.
        EXPECT_EQ(SectionIndexAt(w.p(), v.tsv_Left + v.tsv_Width, v.tsv_Top + v.tsv_Height), s);
        EXPECT_EQ(SectionIndexAt(w.p(), v.tsv_Left - 1, v.tsv_Top), -1);
        EXPECT_EQ(SectionIndexAt(w.p(), h.tsv_Left, h.tsv_Top), s + 3);
        EXPECT_EQ(SectionIndexAt(w.p(), h.tsv_Left + h.tsv_Width, h.tsv_Top + h.tsv_Height), s + 3);
        EXPECT_EQ(SectionIndexAt(w.p(), h.tsv_Left, h.tsv_Top + h.tsv_Height + 1), -1);
    }
    // A view too narrow for its rulers has none to hit.
    ASSERT_EQ(w.Layout(30, 300), 1);
    // Even the ruler's own top left corner must miss, so an empty rectangle is not hit at its
    // origin.
    const TrackSectionView& h = w.p()->pi_TimeRulers[0];
    EXPECT_EQ(SectionIndexAt(w.p(), h.tsv_Left, h.tsv_Top), -1);
}

struct Markers : WindowFixture {
    // The project's marker list links straight into these entries. A deque keeps its elements in
    // place when it grows at the end, so earlier nodes stay valid.
    std::deque<PlayListEntry> entries;
    Markers() : WindowFixture(PK_WAVE, 1, 100000)
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(Layout(), 1);
        Show(0, 100000);
    }
    // Appends at the tail without sorting, so list order is the order of the calls, whatever the
    // positions.
    PlayListEntry* Add(int32_t position)
    {
        PlayListEntry& m = entries.emplace_back();
        m = PlayListEntry{};
        m.pl_Left = m.pl_Right = position;
        AddTail(&project->pi_Markers, ToNode(&m));
        return &m;
    }
};

TEST(ViewHitTest, MarkersAreHitFivePixelsEitherSideAndTheFirstInListOrderWins)
{
    Markers w;
    const TrackSectionView& v = w.View(0);
    const int32_t x = v.tsv_Left + 200;
    // Markers exactly at the samples of x - 5 and x + 5 are hit; one pixel beyond is not.
    PlayListEntry* left = w.Add(PixelToSample(&v, x - 5));
    const int32_t y = v.tsv_Top - 10;
    PlayListEntry* hit = nullptr;
    // The 1 asks for a probe: the view and the marker are reported, but the current marker is not
    // set.
    EXPECT_EQ(FindMarkerAt(w.p(), x, y, 0, 1, &hit), &v);
    EXPECT_EQ(hit, left);
    EXPECT_EQ(w.p()->pi_CurrentMarker, nullptr);  // probing changes nothing
    // The list still points at the destroyed entries until NewList empties it, so nothing may walk
    // it between these two steps.
    w.entries.clear();
    NewList(&w.p()->pi_Markers);
    // First in the list but out of reach, so it must be skipped rather than end the search.
    w.Add(PixelToSample(&v, x - 6) - 1);
    PlayListEntry* right = w.Add(PixelToSample(&v, x + 5));
    // Exactly under the pointer, yet it loses to the marker five pixels away that was added before
    // it: order decides, not distance.
    w.Add(PixelToSample(&v, x));
    EXPECT_EQ(FindMarkerAt(w.p(), x, y, MOUSE_SHIFT, 0, &hit), &v);
    EXPECT_EQ(hit, right);
    EXPECT_EQ(w.p()->pi_CurrentMarker, right);
    // With Shift the range stays; without, it moves to the marker.
    EXPECT_NE(w.p()->pi_RangeInfo.ri_Left, right->pl_Left);
    FindMarkerAt(w.p(), x, y, 0, 0);
    EXPECT_EQ(w.p()->pi_RangeInfo.ri_Left, right->pl_Left);
    EXPECT_EQ(w.p()->pi_RangeInfo.ri_Right, right->pl_Left);
}

TEST(ViewHitTest, MarkerBarSpansTwentyPixelsAboveTheFirstTrackAndTheGridRulerBelowIt)
{
    Markers w;
    const TrackSectionView& v = w.View(0);
    const int32_t x = v.tsv_Left + 100;
    // No marker: FindMarkerAt misses, MarkerBarAt still names the section's view.
    EXPECT_EQ(FindMarkerAt(w.p(), x, v.tsv_Top - 1, 0, 1), nullptr);
    EXPECT_EQ(MarkerBarAt(w.p(), x, v.tsv_Top - 1, 0, 1), &v);
    EXPECT_EQ(MarkerBarAt(w.p(), x, v.tsv_Top - 20, 0, 1), &v);
    EXPECT_EQ(MarkerBarAt(w.p(), x, v.tsv_Top - 21, 0, 1), nullptr);
    EXPECT_EQ(MarkerBarAt(w.p(), x, v.tsv_Top, 0, 1), nullptr);
    // On the left the bar reaches one pixel beyond the view; the second pixel is a miss.
    EXPECT_EQ(MarkerBarAt(w.p(), v.tsv_Left - 1, v.tsv_Top - 5, 0, 1), &v);
    EXPECT_EQ(MarkerBarAt(w.p(), v.tsv_Left - 2, v.tsv_Top - 5, 0, 1), nullptr);
    EXPECT_EQ(GridRulerAt(w.p(), x, v.tsv_Top - 1), nullptr);

    // With the grid: the grid ruler lies right above the track, the marker bar above it.
    w.p()->pi_GridShown = 1;
    // The grid ruler gets its room from the layout, so the track's top is read again afterwards.
    ASSERT_EQ(w.Layout(), 1);
    const int32_t top = w.View(0).tsv_Top;
    EXPECT_EQ(GridRulerAt(w.p(), x, top - 1), &w.View(0));
    // The ruler's rows run from top - 1 up to top - kMarkerBarHeight - 2; the next row up already
    // belongs to the marker bar.
    EXPECT_EQ(GridRulerAt(w.p(), x, top - kMarkerBarHeight - 2), &w.View(0));
    EXPECT_EQ(GridRulerAt(w.p(), x, top - kMarkerBarHeight - 3), nullptr);
    EXPECT_EQ(MarkerBarAt(w.p(), x, top - kMarkerBarHeight - 3, 0, 1), &w.View(0));
    EXPECT_EQ(MarkerBarAt(w.p(), x, top - 1, 0, 1), nullptr);
}

TEST(ViewHitTest, VideoAreasCountOnlyWhenNotEmptyAndSpansConvertToPixels)
{
    WindowFixture w(PK_VIP, 1, 1000);
    // The four numbers are left, top, right and bottom. Top and bottom are both 20 here, so the
    // strip is empty and a point on that row gives 0.
    w.p()->pi_VideoStrip = {10, 20, 100, 20};
    EXPECT_EQ(VideoAreaAt(w.p(), 50, 20), 0);
    w.p()->pi_VideoFrameA = {0, 0, 85, 50};
    // The right and bottom edges are inclusive: 85 hits, 86 does not.
    EXPECT_EQ(VideoAreaAt(w.p(), 85, 50), 1);
    EXPECT_EQ(VideoAreaAt(w.p(), 86, 50), 0);

    TrackSectionView v{};
    v.tsv_Width = 300;
    v.tsv_Height = 100;
    v.tsv_FirstSample = 0;
    v.tsv_LastSample = 900;
    v.tsv_TopValue = 1000;
    v.tsv_BottomValue = -1000;
    // 900 samples on 300 pixels are 3 per pixel; 899 / 3 is 299.67, cut down to 299.
    EXPECT_EQ(SampleSpanToPixels(&v, 899), 299);
    // 2000 values on 100 pixels are 20 per pixel; 399 / 20 is 19.95, cut down to 19.
    EXPECT_EQ(ValueSpanToPixels(&v, 399), 19);
    // First and last sample are now equal, so the visible width is zero and the result must be 0
    // instead of a division by it.
    v.tsv_LastSample = 0;
    EXPECT_EQ(SampleSpanToPixels(&v, 10), 0);
}

TEST(ViewHitTest, SectionWindowButtonsByOrder)
{
    WindowFixture w(PK_WAVE, 1, 1000);
    w.p()->pi_Displays = 2;
    ASSERT_EQ(w.Layout(), 1);
    for (int k = 0; k < 8; ++k) {
        const WindowButton& b = w.p()->pi_WindowButtons[k];
        // The result is the button's index in pi_WindowButtons, counted on through both sections,
        // and its top left corner belongs to it.
        EXPECT_EQ(SectionWindowButtonAt(w.p(), b.wb_X, b.wb_Y), k);
    }
    EXPECT_EQ(SectionWindowButtonAt(w.p(), 0, 0), -1);
}

} // namespace
