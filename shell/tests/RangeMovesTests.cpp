// The range and cursor moves of the keys, menus and the "Bereich" tool bar, the numeric pad's
// edge steps, the range length in beats and the view's jumps to object edges and markers.
#include "shell/RangeMoves.h"

#include "edit/EditHooks.h"
#include "engine/play/PlayControl.h"
#include "platform/testing/TestUiBridge.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Every range the window was asked to show, with the time-display flag.
std::vector<std::pair<RangeInfo, int>> gShown;

class RecordRanges : public IProjektViews {
public:
    void RangeChanged(ProjektInfo* project, const RangeInfo&, int withTimeDisplay) override
    {
        gShown.emplace_back(project->pi_RangeInfo, withTimeDisplay);
    }
};

// A project of `count` tracks that are 16-bit in value range, 500 pixels wide, without a store.
struct Ranged {
    std::unique_ptr<ProjektInfo> project = std::make_unique<ProjektInfo>();
    std::deque<SampleInfo> tracks;
    std::deque<PlayListEntry> entries;
    RecordRanges views;
    ScopedProjektViews useViews{views};
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    Ranged(int kind, int32_t length, int count = 2)
    {
        NewList(&project->pi_Samples);
        NewList(&project->pi_Markers);
        NewList(&project->pi_Ranges);
        NewList(&project->pi_UndoProjekts);
        for (int i = 0; i < count; ++i) {
            SampleInfo& s = tracks.emplace_back();
            s = SampleInfo{};
            NewList(&s.si_Objects);
            s.si_MaxValue = 32767;
            s.si_MinValue = -32768;
            for (TrackSectionView& v : s.si_DisplayViews) {
                v.tsv_Width = 500;
                v.tsv_Height = 100;
                v.tsv_TopValue = 32767;
                v.tsv_BottomValue = -32768;
                v.tsv_LastSample = length;
            }
            AddTail(&project->pi_Samples, ToNode(&s));
        }
        project->pi_Mode = count;
        project->pi_Kind = kind;
        project->pi_Length = length;
        project->pi_SampleRate = 44100;
        project->pi_Tempo = 120.0;
        project->pi_Displays = 1;
        project->pi_RangeInfo.ri_StartChannel = project->pi_RangeInfo.ri_EndChannel = -1;
        for (int i = 0; i < 3; ++i)
            project->pi_VisibleEndChannels[i] = count;
        gShown.clear();
        RangeDragRunning = 0;
        CurrentProjekt = nullptr;
    }
    ~Ranged()
    {
        RangeDragRunning = 0;
    }
    void Range(int32_t l, int32_t r) { project->pi_RangeInfo.ri_Left = l, project->pi_RangeInfo.ri_Right = r; }
    std::pair<int32_t, int32_t> Now() const { return {project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right}; }
    void Marker(int32_t at)
    {
        PlayListEntry& m = entries.emplace_back();
        m = PlayListEntry{};
        m.pl_Left = m.pl_Right = at;
        AddTail(&project->pi_Markers, ToNode(&m));
        ++project->pi_MarkerCount;
    }
    void Object(int track, int32_t start, int32_t end, int32_t hotspot = 0)
    {
        PlayListEntry& o = entries.emplace_back();
        o = PlayListEntry{};
        o.pl_Start = start;
        o.pl_End = end;
        o.pl_Hotspot = hotspot;
        AddTail(&tracks[track].si_Objects, ToNode(&o));
    }
    void Show(int32_t first, int32_t last)
    {
        for (SampleInfo& s : tracks) {
            s.si_DisplayViews[0].tsv_FirstSample = first;
            s.si_DisplayViews[0].tsv_LastSample = last;
        }
    }
    std::pair<int32_t, int32_t> Shown() const
    {
        return {tracks[0].si_DisplayViews[0].tsv_FirstSample, tracks[0].si_DisplayViews[0].tsv_LastSample};
    }
};

using Span = std::pair<int32_t, int32_t>;

struct RangeMoveCase {
    bool towardEnd;
    int kind;
    int32_t amount;
    Span before;
    Span after;
};

class RangeMove : public ::testing::TestWithParam<RangeMoveCase> {};

TEST_P(RangeMove, GivesTheRangeOfItsKind)
{
    const RangeMoveCase& c = GetParam();
    Ranged r(PK_WAVE, 1000);
    r.Range(c.before.first, c.before.second);
    if (c.towardEnd)
        MoveRangeTowardEnd(r.project.get(), c.kind, c.amount);
    else
        MoveRangeTowardStart(r.project.get(), c.kind, c.amount);
    EXPECT_EQ(r.Now(), c.after);
    // Every move becomes the previous range too.
    EXPECT_EQ(r.project->pi_PrevRangeInfo.ri_Left, c.after.first);
    EXPECT_EQ(r.project->pi_PrevRangeInfo.ri_Right, c.after.second);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RangeMove,
    ::testing::Values(
        // Shift+Left / Shift+Right: 20 samples, never below 0 nor past the end.
        RangeMoveCase{false, 0, -20, {100, 300}, {80, 280}}, RangeMoveCase{false, 0, -20, {10, 300}, {0, 280}},
        RangeMoveCase{false, 0, -20, {0, 0}, {0, 0}}, RangeMoveCase{true, 0, 20, {100, 300}, {120, 320}},
        RangeMoveCase{true, 0, 20, {900, 990}, {920, 1000}}, RangeMoveCase{true, 0, 20, {1000, 1000}, {1000, 1000}},
        // Flips by the range's own length: only when the flipped range fits.
        RangeMoveCase{false, 5, 0, {100, 300}, {100, 300}}, RangeMoveCase{false, 5, 0, {300, 400}, {200, 300}},
        RangeMoveCase{false, 5, 0, {200, 400}, {0, 200}}, RangeMoveCase{true, 5, 0, {600, 900}, {600, 900}},
        RangeMoveCase{true, 5, 0, {600, 800}, {800, 1000}}, RangeMoveCase{true, 5, 0, {0, 0}, {0, 0}},
        // Cursor to the range edges, the project's ends, the whole project.
        RangeMoveCase{false, 3, 0, {100, 300}, {100, 100}}, RangeMoveCase{true, 3, 0, {100, 300}, {300, 300}},
        RangeMoveCase{false, 6, 0, {100, 300}, {0, 0}}, RangeMoveCase{true, 6, 0, {100, 300}, {1000, 1000}},
        RangeMoveCase{true, 7, 0, {100, 300}, {0, 1000}},
        // The other kinds of the table.
        RangeMoveCase{false, 1, -150, {100, 300}, {0, 300}}, RangeMoveCase{false, 2, -250, {100, 300}, {50, 50}},
        RangeMoveCase{false, 4, 0, {100, 300}, {0, 300}}, RangeMoveCase{false, 8, -150, {100, 300}, {0, 0}},
        RangeMoveCase{false, 9, 42, {100, 300}, {42, 42}}, RangeMoveCase{true, 1, 250, {100, 300}, {350, 350}},
        RangeMoveCase{true, 2, 900, {100, 300}, {100, 1000}}, RangeMoveCase{true, 4, 0, {100, 300}, {100, 1000}},
        RangeMoveCase{true, 8, 950, {100, 300}, {1000, 1000}},
        // An unknown kind changes nothing but still shows the range.
        RangeMoveCase{true, 11, 5, {100, 300}, {100, 300}}));

TEST(RangeMoves, AMoveOverNoTracksTakesAllTracksAndTheWholeProjectHalfTheBand)
{
    Ranged r(PK_VIP, 1000, 3);
    r.Range(100, 300);
    MoveRangeTowardEnd(r.project.get(), 7, 0);
    const RangeInfo& now = r.project->pi_RangeInfo;
    EXPECT_EQ(now.ri_StartChannel, 0);
    EXPECT_EQ(now.ri_EndChannel, 2);
    EXPECT_EQ(now.ri_Top, 16383);
    EXPECT_EQ(now.ri_Bottom, -16384);
    // A range on some tracks keeps them.
    r.project->pi_RangeInfo.ri_StartChannel = r.project->pi_RangeInfo.ri_EndChannel = 1;
    MoveRangeTowardStart(r.project.get(), 6, 0);
    EXPECT_EQ(r.project->pi_RangeInfo.ri_StartChannel, 1);
    EXPECT_EQ(r.project->pi_RangeInfo.ri_EndChannel, 1);
}

TEST(RangeMoves, NothingMovesInAnEmptyProjectOrWhileTheMouseDragsARange)
{
    Ranged r(PK_WAVE, 0);
    MoveRangeTowardEnd(r.project.get(), 6, 0);
    EXPECT_TRUE(gShown.empty());
    MoveRangeTowardStart(nullptr, 6, 0);

    Ranged d(PK_WAVE, 1000);
    d.Range(100, 300);
    d.project->pi_PrevRangeInfo.ri_Left = 7;
    RangeDragRunning = 1;
    MoveRangeTowardStart(d.project.get(), 6, 0);
    EXPECT_EQ(d.Now(), Span(100, 300));
    EXPECT_TRUE(gShown.empty());
    EXPECT_EQ(d.project->pi_PrevRangeInfo.ri_Left, 100);
    EXPECT_EQ(d.project->pi_PrevRangeInfo.ri_Right, 300);
}

TEST(RangeMoves, CheckMarksFollowTheRange)
{
    Ranged r(PK_WAVE, 1000);
    r.Range(0, 0);
    EXPECT_TRUE(RangeIsCursorAtStart(r.project.get()));
    EXPECT_FALSE(RangeIsCursorAtEnd(r.project.get()));
    EXPECT_FALSE(RangeIsWholeProjekt(r.project.get()));
    r.Range(1000, 0);
    EXPECT_TRUE(RangeIsWholeProjekt(r.project.get()));
    r.Range(1000, 1000);
    EXPECT_TRUE(RangeIsCursorAtEnd(r.project.get()));
    EXPECT_FALSE(RangeIsCursorAtStart(nullptr));
}

TEST(RangeMoves, PadStepsMoveOneEdgeByTwoPixelsOfTheActiveSection)
{
    Ranged r(PK_WAVE, 100000);
    // 50000 samples over 500 pixels: 100 samples a pixel, a step of 200.
    r.Show(0, 50000);
    const struct {
        int kind;
        Span before;
        Span after;
    } cases[] = {
        {0, {1000, 3000}, {800, 3000}},  {1, {1000, 3000}, {1200, 3000}}, {2, {1000, 3000}, {1000, 2800}},
        {3, {1000, 3000}, {1000, 3200}}, {0, {100, 3000}, {0, 3000}},     {3, {1000, 99900}, {1000, 100000}},
        // Edges are ordered first and again after the step; a cursor opens or stays.
        {1, {3000, 1000}, {1200, 3000}}, {1, {1000, 1100}, {1100, 1200}}, {2, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        r.Range(c.before.first, c.before.second);
        ZoomRangeStep(r.project.get(), c.kind);
        EXPECT_EQ(r.Now(), c.after) << c.kind << " " << c.before.first;
    }
    // Zoomed in past one sample a pixel the step is still one sample.
    r.Show(0, 100);
    r.Range(50, 60);
    ZoomRangeStep(r.project.get(), 3);
    EXPECT_EQ(r.Now(), Span(50, 61));
}

TEST(RangeMoves, RangeOfBeatsEndsAtTheProjectAndSelectsAllTracks)
{
    Ranged r(PK_VIP, 200000, 4);
    r.Range(1000, 1000);
    // 44100 Hz at 120 bpm: 22050 samples a beat.
    SetRangeLengthInBeats(r.project.get(), 4);
    EXPECT_EQ(r.Now(), Span(1000, 1000 + 4 * 22050));
    EXPECT_EQ(r.project->pi_RangeInfo.ri_StartChannel, 0);
    EXPECT_EQ(r.project->pi_RangeInfo.ri_EndChannel, 3);
    r.Range(190000, 190000);
    SetRangeLengthInBeats(r.project.get(), 16);
    EXPECT_EQ(r.Now(), Span(190000, 200000));

    Ranged empty(PK_WAVE, 0);
    SetRangeLengthInBeats(empty.project.get(), 1);
    EXPECT_TRUE(gShown.empty());
}

TEST(RangeMoves, JumpsCentreTheViewOnTheNearestEdgeOrMarker)
{
    Ranged r(PK_VIP, 100000, 2);
    r.Show(0, 1000); // middle 500
    r.Object(0, 800, 3000, 200);
    r.Object(1, 100, 450);
    ViewNextObjectEdge(r.project.get()); // object 1 starts at 800
    EXPECT_EQ(r.Shown(), Span(300, 1300));
    ViewNextObjectEdge(r.project.get()); // middle 800: its hotspot at 1000
    EXPECT_EQ(r.Shown(), Span(500, 1500));
    ViewPrevObjectEdge(r.project.get()); // middle 1000: back to the start at 800
    EXPECT_EQ(r.Shown(), Span(300, 1300));
    ViewPrevObjectEdge(r.project.get()); // middle 800: the end of track 1's object at 450
    EXPECT_EQ(r.Shown(), Span(0, 1000));

    // Markers: one exactly at the middle is skipped; none left keeps the view where it is.
    r.Show(1000, 2000);
    r.Marker(400);
    r.Marker(1500);
    r.Marker(5000);
    ViewPrevMarker(r.project.get());
    EXPECT_EQ(r.Shown(), Span(0, 1000));
    ViewNextMarker(r.project.get()); // middle 500 -> 1500
    EXPECT_EQ(r.Shown(), Span(1000, 2000));
    ViewNextMarker(r.project.get());
    EXPECT_EQ(r.Shown(), Span(4500, 5500));
    ViewNextMarker(r.project.get());
    EXPECT_EQ(r.Shown(), Span(4500, 5500));
}

TEST(RangeMoves, JumpsWithoutLandmarksStayPut)
{
    Ranged wave(PK_WAVE, 100000, 1);
    wave.Show(1000, 3000);
    ViewNextObjectEdge(wave.project.get());
    ViewPrevMarker(wave.project.get());
    EXPECT_EQ(wave.Shown(), Span(1000, 3000));
}

} // namespace
