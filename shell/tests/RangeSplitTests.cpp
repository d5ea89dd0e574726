// The range in three display sections: the whole project, and one frame (or video frame) per
// pixel around each range edge, inside the project.
#include "shell/RangeSplit.h"

#include "engine/EngineState.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/ViewWindow.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <utility>

namespace {

struct Split {
    std::unique_ptr<ProjektInfo> project = std::make_unique<ProjektInfo>();
    std::deque<SampleInfo> tracks;
    IViewWindow* savedWindow = SetViewWindow(nullptr);
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    explicit Split(int32_t length)
    {
        NewList(&project->pi_Samples);
        for (int i = 0; i < 2; ++i) {
            SampleInfo& s = tracks.emplace_back();
            s = SampleInfo{};
            for (TrackSectionView& v : s.si_DisplayViews) {
                v.tsv_Width = 400;
                v.tsv_TopValue = 1000;
                v.tsv_BottomValue = -1000;
                v.tsv_WaveZoom = 1.0f;
            }
            s.si_DisplayViews[0].tsv_TopValue = 32767;
            s.si_DisplayViews[0].tsv_BottomValue = -32768;
            s.si_DisplayViews[0].tsv_WaveZoom = 2.75f;
            s.si_DisplayViews[2].tsv_Width = 300;
            AddTail(&project->pi_Samples, ToNode(&s));
        }
        project->pi_Kind = PK_WAVE;
        project->pi_Length = length;
        project->pi_SampleRate = 44100;
        project->pi_Displays = 3;
    }
    ~Split() { SetViewWindow(savedWindow); }
    std::pair<int32_t, int32_t> Shown(int track, int section)
    {
        const TrackSectionView& v = tracks[size_t(track)].si_DisplayViews[section];
        return {v.tsv_FirstSample, v.tsv_LastSample};
    }
};

using Span = std::pair<int32_t, int32_t>;

TEST(RangeSplit, SectionsShowTheWholeProjectAndOneFramePerPixelAroundEachEdge)
{
    struct Case {
        int32_t left, right;
        Span start, end;
    };
    const Case cases[] = {
        {10, 5000, {0, 210}, {4850, 5150}},          // a start near 0 is held at 0
        {50000, 100000, {49800, 50200}, {99850, 100000}},  // an end at the project's end
        {300, 300, {100, 500}, {150, 450}},
        // A range behind the project's end: both sections end at it, none ends before it starts.
        {120000, 130000, {99800, 100000}, {99850, 100000}},
    };
    for (const Case& c : cases) {
        Split s(100000);
        s.project->pi_RangeInfo.ri_Left = c.left;
        s.project->pi_RangeInfo.ri_Right = c.right;
        EXPECT_EQ(SplitRange(s.project.get(), 0), 0);
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(s.Shown(t, 0), Span(0, 100000));
            EXPECT_EQ(s.Shown(t, 1), c.start) << c.left;
            EXPECT_EQ(s.Shown(t, 2), c.end) << c.right;
            const TrackSectionView& v = s.tracks[size_t(t)].si_DisplayViews[1];
            EXPECT_EQ(v.tsv_TopValue, 32767.0f);
            EXPECT_EQ(v.tsv_BottomValue, -32768.0f);
            EXPECT_EQ(v.tsv_WaveZoom, 2.0f);
        }
    }
    EXPECT_EQ(SplitRange(nullptr, 1), 0);
    Split s(1000);
    EXPECT_EQ(SplitRange(s.project.get(), 1), 1);
}

// Only the tracks a section showed when it was laid out carry its width (one scrolled out of it,
// or a section never shown, keeps 0): every track shows the same frames, and sections never laid
// out take the first section's width rather than showing nothing.
TEST(RangeSplit, TracksASectionDidNotShowGetTheSameFrames)
{
    struct Case {
        const char* name;
        bool firstLaidOut; // the first track's lower sections carry their widths
        Span start, end;
    };
    const Case cases[] = {
        {"second track scrolled out", true, {49800, 50200}, {59850, 60150}},
        {"lower sections never laid out", false, {49800, 50200}, {59800, 60200}},
    };
    for (const Case& c : cases) {
        Split s(100000);
        s.tracks[1].si_DisplayViews[1].tsv_Width = 0;
        s.tracks[1].si_DisplayViews[2].tsv_Width = 0;
        if (!c.firstLaidOut) {
            s.tracks[0].si_DisplayViews[1].tsv_Width = 0;
            s.tracks[0].si_DisplayViews[2].tsv_Width = 0;
        }
        s.project->pi_RangeInfo.ri_Left = 50000;
        s.project->pi_RangeInfo.ri_Right = 60000;
        SplitRange(s.project.get(), 1);
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(s.Shown(t, 1), c.start) << c.name << " track " << t;
            EXPECT_EQ(s.Shown(t, 2), c.end) << c.name << " track " << t;
        }
    }
}

TEST(RangeSplit, VideoSplitCountsHalfTheWidthInVideoFrames)
{
    const int32_t savedFps = TimeCodeFps;
    TimeCodeFps = 25;
    Split s(20000000);
    s.project->pi_RangeInfo.ri_Left = 1000000;
    s.project->pi_RangeInfo.ri_Right = 5000000;
    SplitRangeForVideo(s.project.get(), 0);
    // 200 frames of 1764 samples to either side of the start; 150 frames around the end.
    EXPECT_EQ(s.Shown(0, 1), Span(1000000 - 352800, 1000000 + 352800));
    EXPECT_EQ(s.Shown(1, 2), Span(5000000 - 264600, 5000000 + 264600));
    TimeCodeFps = savedFps;
}

} // namespace
