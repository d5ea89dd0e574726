// The current range on screen, the move tables, the display sections and the view memories.
#include "shell/RangeInfo.h"

#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/testing/WindowFixture.h"
#include "store/TrackView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Span = std::pair<int32_t, int32_t>;

// The tests set up a WindowFixture project, put a range or view into it, call one shell function
// and compare the fields stored in the project and its views. Move cases come from a parameter
// table, and this helper reduces the stored range to a pair so that both edges are compared at
// once. Drawing tests install their own IViewWindow, whose InvertRect() either flips a pixel grid
// or records rectangles. The section and memory tests change views after copying or storing them,
// so a passing check shows where the values came from. RangeDragRunning and the pixel grid are
// global state, so a test that changes them has to reset them.
Span RangeOf(const ProjektInfo* p)
{
    return {p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right};
}

// The move tables --------------------------------------------------------------------------

struct MoveCase {
    // Picks the function under test. The sign of the amount does not pick it, so toward-start rows
    // pass negative steps themselves.
    bool towardEnd;
    int kind;
    // A signed step in samples for kinds 0, 1, 2 and 8, but a position for kind 9 toward the
    // start: 77 gives the cursor 77, 77. The rows of the other kinds pass 0.
    int32_t amount, l, r;
    int32_t wantL, wantR;
};

class MoveTable : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveTable, GivesTheTablesRange)
{
    const MoveCase c = GetParam();
    WindowFixture w(PK_WAVE, 2, 1000);
    w.Range(c.l, c.r);
    if (c.towardEnd)
        MoveRangeTowardEnd(w.p(), c.kind, c.amount);
    else
        MoveRangeTowardStart(w.p(), c.kind, c.amount);
    EXPECT_EQ(RangeOf(w.p()), Span(c.wantL, c.wantR));
    // Every move remembers the range it made and sets the default tracks.
    EXPECT_EQ(w.p()->pi_PrevRangeInfo.ri_Left, c.wantL);
    // The fixture has two tracks, so the default selection runs from 0 to 1, with the end track
    // included.
    EXPECT_EQ(w.p()->pi_RangeInfo.ri_StartChannel, 0);
    EXPECT_EQ(w.p()->pi_RangeInfo.ri_EndChannel, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MoveTable,
    ::testing::Values(
        // toward the start (project length 1000)
        MoveCase{false, 0, -150, 100, 300, 0, 150}, MoveCase{false, 1, -50, 100, 300, 50, 300},
        MoveCase{false, 2, -250, 100, 300, 50, 50}, MoveCase{false, 2, -50, 100, 300, 100, 250},
        MoveCase{false, 3, 0, 100, 300, 100, 100}, MoveCase{false, 4, 0, 100, 300, 0, 300},
        MoveCase{false, 5, 0, 100, 300, 100, 300}, MoveCase{false, 5, 0, 300, 400, 200, 300},
        MoveCase{false, 6, 0, 100, 300, 0, 0}, MoveCase{false, 8, -500, 100, 300, 0, 0},
        MoveCase{false, 9, 77, 100, 300, 77, 77}, MoveCase{false, 7, 0, 100, 300, 100, 300},
        // toward the end
        MoveCase{true, 0, 800, 100, 300, 900, 1000}, MoveCase{true, 1, 250, 100, 300, 350, 350},
        MoveCase{true, 2, 900, 100, 300, 100, 1000}, MoveCase{true, 3, 0, 100, 300, 300, 300},
        MoveCase{true, 4, 0, 100, 300, 100, 1000}, MoveCase{true, 5, 0, 100, 300, 300, 500},
        MoveCase{true, 5, 0, 400, 701, 400, 701}, MoveCase{true, 5, 0, 400, 700, 700, 1000},
        MoveCase{true, 5, 0, 500, 750, 750, 1000}, MoveCase{true, 6, 0, 100, 300, 1000, 1000},
        MoveCase{true, 7, 0, 100, 300, 0, 1000}, MoveCase{true, 8, 2000, 100, 300, 1000, 1000},
        MoveCase{true, 9, 5, 100, 300, 100, 300}),
    [](const ::testing::TestParamInfo<MoveCase>& info) {
        const MoveCase& c = info.param;
        // GoogleTest needs unique names of letters, digits and underscores. Kinds repeat within a
        // direction, so the index is appended, as in Start2_2 and Start2_3.
        return std::string(c.towardEnd ? "End" : "Start") + std::to_string(c.kind) + "_" + std::to_string(info.index);
    });

TEST(RangeMoves, WholeProjectTakesHalfTheBandAndNothingHappensWithoutLengthOrWhileDragging)
{
    WindowFixture w(PK_WAVE, 1, 1000, 8);
    MoveRangeTowardEnd(w.p(), 7, 0);
    // Half of the 8-bit top 127 is 63 in whole numbers, while the bottom half is -64, so the band
    // is not symmetric.
    EXPECT_EQ(w.p()->pi_RangeInfo.ri_Top, 63);
    EXPECT_EQ(w.p()->pi_RangeInfo.ri_Bottom, -64);

    // While the mouse drags a range the keys only remember the previous one.
    w.Range(10, 20);
    // A marker value that no move here would produce. Reading 10 afterwards proves that the
    // blocked call still copied the current range.
    w.p()->pi_PrevRangeInfo.ri_Left = -5;
    RangeDragRunning = 1;
    MoveRangeTowardEnd(w.p(), 0, 100);
    // The flag is global, so it goes back to 0 before anything else moves a range.
    RangeDragRunning = 0;
    EXPECT_EQ(RangeOf(w.p()), Span(10, 20));
    EXPECT_EQ(w.p()->pi_PrevRangeInfo.ri_Left, 10);

    WindowFixture empty(PK_WAVE, 1, 0);
    empty.Range(0, 0);
    MoveRangeTowardEnd(empty.p(), 6, 0);
    // Still -1, so the call returned before it reached the step that sets default tracks.
    EXPECT_EQ(empty.p()->pi_RangeInfo.ri_StartChannel, -1);
    EXPECT_EQ(SetRangeToPosition(empty.p(), 5), 0);
}

TEST(RangeMoves, ResetViewRangesGivesHalfTheFormatsBandAndWholeProjectMemories)
{
    WindowFixture w(PK_WAVE, 1, 5000, 8);
    // Nothing is called after construction: the values checked here are those the fixture's set-up
    // leaves behind.
    EXPECT_EQ(w.p()->pi_RangeInfo.ri_Top, 63);
    EXPECT_EQ(w.p()->pi_RangeInfo.ri_Bottom, -64);
    // Indexed by section, memory and field. In a wave project field 0 holds the top of the band;
    // in the VIP project below, fields 0 and 1 hold the first track and the one past the last.
    EXPECT_EQ(w.p()->pi_TrackMemories[2][3][0], 127);
    EXPECT_EQ(w.p()->pi_TrackMemories[2][3][3], 5000);
    EXPECT_EQ(w.p()->pi_ZoomMemories[1][0][2], 5000);
    EXPECT_EQ(w.p()->pi_ZoomMemoryCounts[3], 1);
    WindowFixture vip(PK_VIP, 3, 100);
    EXPECT_EQ(vip.p()->pi_TrackMemories[0][0][0], 0);
    EXPECT_EQ(vip.p()->pi_TrackMemories[0][0][1], 3);
}

TEST(RangeMoves, ZoomRangeStepMovesOneEdgeByTwoPixelsWorth)
{
    WindowFixture w(PK_WAVE, 1, 100000);
    w.View(0).tsv_Width = 500;
    w.Show(0, 10000);  // 20 samples a pixel: d = 40
    w.Range(1000, 2000);
    ZoomRangeStep(w.p(), 0);
    EXPECT_EQ(RangeOf(w.p()), Span(960, 2000));
    ZoomRangeStep(w.p(), 3);
    EXPECT_EQ(RangeOf(w.p()), Span(960, 2040));
    // Edges cross: the range stays ordered; clamped to the project.
    w.Range(10, 30);
    // The left edge goes from 10 to 50 and passes the right edge at 30, so the two swap roles.
    ZoomRangeStep(w.p(), 1);
    EXPECT_EQ(RangeOf(w.p()), Span(30, 50));
    // The first step would reach 30 - 40 = -10 and is held at 0; the second has to stay there.
    ZoomRangeStep(w.p(), 0);
    ZoomRangeStep(w.p(), 0);
    EXPECT_EQ(RangeOf(w.p()), Span(0, 50));
    // Less than a sample per pixel still steps by one.
    w.Show(0, 100);
    // 100 samples over 500 pixels make two pixels worth 0.4 samples, which would round down to no
    // movement without the minimum of one.
    ZoomRangeStep(w.p(), 2);
    EXPECT_EQ(RangeOf(w.p()), Span(0, 49));
}

// The range on screen ---------------------------------------------------------------------

// A pixel grid that the window's inversion flips: the range on screen as the window would show it.
struct Screen final : IViewWindow {
    // Static, so that Expected() can read the grid without an instance. It is empty until Clear()
    // sizes it, and at() throws on a pixel outside 800 by 600.
    static inline std::vector<std::vector<uint8_t>> pixels;
    // Both corners are inclusive. Flipping a pixel twice restores it, so a strip drawn once too
    // often shows up as a difference.
    void InvertRect(ProjektInfo*, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x)
                pixels.at(size_t(y)).at(size_t(x)) ^= 1;
    }
    static void Clear() { pixels.assign(600, std::vector<uint8_t>(800, 0)); }
};

// What one inversion of the range alone shows.
std::vector<std::vector<uint8_t>> Expected(ProjektInfo* p, const RangeInfo& r)
{
    Screen::Clear();
    DrawRangeInAllViews(p, &r);
    return Screen::pixels;
}

// SetRangeInfo() draws on top of what earlier steps left, and the grid must then equal a fresh
// drawing of the new range.
TEST(SetRangeInfoTest, ChangesOnlyTheDifferenceAndAlwaysShowsTheRangeOnce)
{
    for (int kind : {PK_WAVE, PK_VIP}) {
        WindowFixture w(kind, 3, 100000);
        w.p()->pi_Displays = 2;
        ASSERT_EQ(w.Layout(), 1);
        w.Show(0, 100000, 0);
        w.Show(20000, 30000, 1);
        Screen screen;
        ScopedViewWindow use{screen};
        w.Range(0, 0);
        Screen::Clear();
        // The grid has to show the stored range before the first step, because the differences are
        // drawn relative to it.
        DrawRangeInAllViews(w.p(), &w.p()->pi_RangeInfo);
        std::mt19937 random(kind);
        // The limits reach past the project on both sides, past 16-bit values, and to tracks -1
        // and 3 where only 0 to 2 exist.
        std::uniform_int_distribution<int32_t> position(-100, 101000), value(-33000, 33000), track(-1, 3);
        for (int step = 0; step < 100; ++step) {
            RangeInfo next = w.p()->pi_RangeInfo;
            next.ri_Left = position(random);
            // Cursors, ranges reaching outside the views, ranges in one view only.
            next.ri_Right = step % 5 == 0 ? next.ri_Left : position(random);
            next.ri_Top = value(random);
            next.ri_Bottom = step % 3 ? next.ri_Bottom : value(random);
            next.ri_StartChannel = track(random);
            // Tracks are kept in order here, whereas left and right may arrive reversed.
            next.ri_EndChannel = std::max(next.ri_StartChannel, track(random));
            SetRangeInfo(w.p(), &w.p()->pi_RangeInfo, &next, 0);
            // Expected() clears and redraws the same static grid, so the result must be copied out
            // first.
            auto shown = Screen::pixels;
            // Stops at the first mismatch, since later steps build on this grid.
            ASSERT_EQ(shown, Expected(w.p(), next)) << "kind " << kind << " step " << step;
            Screen::pixels = shown;
            EXPECT_EQ(w.p()->pi_RangeInfo.ri_EndChannel, next.ri_EndChannel);
        }
    }
}

TEST(SetRangeInfoTest, MovingOneEdgeInvertsOnlyTheStripBetweenTheOldAndTheNewEdge)
{
    WindowFixture w(PK_WAVE, 1, 1000);
    ASSERT_EQ(w.Layout(), 1);
    w.Range(100, 200);
    struct Recorder final : IViewWindow {
        std::vector<PixelRect> inverted;
        void InvertRect(ProjektInfo*, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
        {
            inverted.push_back({x1, y1, x2, y2});
        }
    } window;
    ScopedViewWindow use{window};
    const std::vector<PixelRect>& inverted = window.inverted;
    RangeInfo next = w.p()->pi_RangeInfo;
    next.ri_Right = 300;
    SetRangeInfo(w.p(), &w.p()->pi_RangeInfo, &next, 0);
    const TrackSectionView& v = w.View(0);
    ASSERT_EQ(inverted.size(), 1u);
    // The column of the old edge is already inverted and rectangles include their corners, so the
    // strip starts one pixel later; inverting that column again would erase it.
    EXPECT_EQ(inverted[0].x1, SampleToPixel(&v, 200) + 1);
    EXPECT_EQ(inverted[0].x2, SampleToPixel(&v, 300));
}

// Sections ---------------------------------------------------------------------------------

TEST(Sections, TwoFromThreeMakesSectionZeroActiveAndOneCopiesTheFirstSection)
{
    WindowFixture w(PK_WAVE, 2, 10000);
    w.Show(100, 200, 0);
    w.View(1, 0).tsv_WaveZoom = 2.5f;
    EXPECT_EQ(ShowDisplaySections(w.p(), 3), 1);
    EXPECT_EQ(w.View(1, 2).tsv_FirstSample, 100);
    EXPECT_EQ(w.View(1, 1).tsv_LastSample, 200);
    EXPECT_EQ(w.View(1, 2).tsv_WaveZoom, 2.5f);
    // Section 2 disappears when the count drops to two, so the active section cannot stay there
    // and falls back to 0.
    w.p()->pi_ActiveDisplay = 2;
    MarkActiveDisplaySection(w.p());
    EXPECT_EQ(ShowDisplaySections(w.p(), 2), 1);
    EXPECT_EQ(w.p()->pi_ActiveDisplay, 0);
    EXPECT_EQ(w.View(0, 0).tsv_Active, 1);
    EXPECT_EQ(w.View(0, 2).tsv_Active, 0);
    // The current count does nothing; two to three copies section 1 to 2.
    EXPECT_EQ(ShowDisplaySections(w.p(), 2), 0);
    // Section 0 still shows 100 to 200, so finding 7 in section 2 identifies section 1 as the
    // source.
    w.Show(7, 9, 1);
    ShowDisplaySections(w.p(), 3);
    EXPECT_EQ(w.View(0, 2).tsv_FirstSample, 7);
}

TEST(Sections, CopyToAllTracksCopiesTheFiveSettingsRaw)
{
    WindowFixture w(PK_VIP, 3, 10000);
    TrackSectionView& m = w.View(0, 1);
    // Far outside a 16-bit band, and the bottom value is a fraction, so clamping or rounding on
    // the way would show.
    m.tsv_TopValue = 1.5e9f;
    m.tsv_BottomValue = -0.25f;
    m.tsv_FirstSample = 12;
    m.tsv_LastSample = 34;
    m.tsv_WaveZoom = 3.0f;
    // A layout position is not among the copied settings and must survive.
    w.View(2, 1).tsv_Left = 99;
    CopySectionSettingsToAllTracks(w.p(), 1);
    EXPECT_EQ(w.View(2, 1).tsv_TopValue, 1.5e9f);
    EXPECT_EQ(w.View(2, 1).tsv_BottomValue, -0.25f);
    EXPECT_EQ(w.View(2, 1).tsv_LastSample, 34);
    EXPECT_EQ(w.View(2, 1).tsv_WaveZoom, 3.0f);
    EXPECT_EQ(w.View(2, 1).tsv_Left, 99);
    EXPECT_EQ(w.View(2, 0).tsv_FirstSample, 0);
}

// View memories ------------------------------------------------------------------------------

TEST(ViewMemories, ZoomMemoryKeepsWidthAndBandAndCentresOnTheRangeStart)
{
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    WindowFixture w(PK_WAVE, 2, 100000);
    w.p()->pi_Displays = 2;
    w.Show(1000, 3000, 0);
    w.Show(0, 500, 1);
    w.View(0, 0).tsv_TopValue = 1000;
    w.View(0, 0).tsv_BottomValue = -999.5f;
    StoreZoomMemory(w.p(), 2);
    EXPECT_EQ(w.p()->pi_ZoomMemoryCounts[2], 2);
    w.p()->pi_Displays = 1;
    w.Show(50000, 90000, 0);
    w.Range(60000, 60000);
    RecallZoomMemory(w.p(), 2);
    EXPECT_EQ(w.p()->pi_Displays, 2);
    EXPECT_EQ(w.View(1, 0).tsv_FirstSample, 59000);
    EXPECT_EQ(w.View(1, 0).tsv_LastSample, 61000);
    EXPECT_EQ(w.View(1, 0).tsv_TopValue, 1000);
    // The memory holds whole numbers: -999.5 loses its fraction toward zero.
    EXPECT_EQ(w.View(1, 0).tsv_BottomValue, -999);
    // No range start inside the view: the view's middle; each edge held on its own.
    w.Show(0, 100, 1);
    // Widens the stored section to 1000 samples. Around the middle 50 that gives -450..550, and
    // only the left edge is moved, to 0.
    w.p()->pi_ZoomMemories[1][2][2] = 1000;
    RecallZoomMemory(w.p(), 2);
    EXPECT_EQ(w.View(0, 1).tsv_FirstSample, 0);
    EXPECT_EQ(w.View(0, 1).tsv_LastSample, 550);
    EXPECT_EQ(ui.StatusText(0), GetStringById(kIdZoomMemoryHint));
}

TEST(ViewMemories, TrackMemoryKeepsTracksIntervalMuteAndSolo)
{
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    WindowFixture w(PK_VIP, 4, 100000);
    w.p()->pi_VisibleStartChannels[0] = 1;
    w.p()->pi_VisibleEndChannels[0] = 3;
    w.Show(10, 20, 0);
    w.tracks[1].si_TrackFlags |= kTrackSolo;
    w.tracks[3].si_TrackFlags |= kTrackMute;
    StoreTrackMemory(w.p(), 1);
    // Each memory has its own bit for solo and for mute, found by shifting the base flag by the
    // memory's number.
    EXPECT_TRUE(w.tracks[1].si_TrackFlags & (kTrackMemorySolo << 1));
    EXPECT_TRUE(w.tracks[3].si_TrackFlags & (kTrackMemoryMute << 1));

    w.tracks[1].si_TrackFlags &= ~kTrackSolo;
    w.tracks[3].si_TrackFlags &= ~kTrackMute;
    // Mute that the memory does not contain; the recall has to remove it.
    w.tracks[0].si_TrackFlags |= kTrackMute;
    w.p()->pi_VisibleStartChannels[0] = 0;
    w.p()->pi_VisibleEndChannels[0] = 4;
    w.Show(0, 100000, 0);
    RecallTrackMemory(w.p(), 1);
    EXPECT_EQ(w.p()->pi_VisibleStartChannels[0], 1);
    EXPECT_EQ(w.p()->pi_VisibleEndChannels[0], 3);
    EXPECT_EQ(w.View(2, 0).tsv_FirstSample, 10);
    EXPECT_EQ(w.View(2, 0).tsv_LastSample, 20);
    // Its own mute is gone, but the recalled solo on track 1 silences it.
    EXPECT_EQ(w.tracks[0].si_TrackFlags & (kTrackMute | kTrackSolo | kTrackMutedBySolo), kTrackMutedBySolo);
    EXPECT_EQ(w.tracks[1].si_TrackFlags & (kTrackMute | kTrackSolo | kTrackMutedBySolo), kTrackSolo);
    EXPECT_EQ(w.tracks[3].si_TrackFlags & (kTrackMute | kTrackMutedBySolo), kTrackMute | kTrackMutedBySolo);
    EXPECT_EQ(w.tracks[1].si_HeaderElements[3].wb_State, 1);
    EXPECT_EQ(w.tracks[3].si_HeaderElements[2].wb_State, 1);
    EXPECT_EQ(ui.StatusText(0), GetStringById(kIdTrackMemoryHint));

    // A stored run beyond the tracks is held inside them.
    w.p()->pi_TrackMemories[0][1][0] = 9;
    w.p()->pi_TrackMemories[0][1][1] = 9;
    RecallTrackMemory(w.p(), 1);
    // A run of 9 to 9 opens to all four tracks instead of becoming empty.
    EXPECT_EQ(w.p()->pi_VisibleStartChannels[0], 0);
    EXPECT_EQ(w.p()->pi_VisibleEndChannels[0], 4);
}

} // namespace
