// Zoom and scroll of the active display section: the interval and value-band arithmetic, the
// copy to the other tracks and a VIP growing when its view passes its end.
#include "shell/Zoom.h"

#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/ProjektLayout.h"
#include "shell/ViewWindow.h"
#include "store/Settings.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <utility>

namespace {

// Builds a project with `count` linked tracks and shields the tests from global state: the
// constructor changes Settings and takes away the view window, the destructor puts both back.
// Several may live in one test, because each saves what the one before it left and they are
// destroyed in reverse order.
struct Zoomed {
    std::unique_ptr<ProjektInfo> project = std::make_unique<ProjektInfo>();
    // The project's list links these elements themselves, so they must not move. A deque keeps
    // them in place as emplace_back adds more, where a vector could reallocate.
    std::deque<SampleInfo> tracks;
    SettingsBlock saved = Settings;
    IViewWindow* savedWindow = SetViewWindow(nullptr);
    TestUiBridge ui;
    // Declared after ui so that it is destroyed first and the bridge is not left in use past its
    // end.
    ScopedUiBridge use{ui};
    Zoomed(int kind, int32_t length, int count = 2)
    {
        NewList(&project->pi_Samples);
        NewList(&project->pi_Markers);
        NewList(&project->pi_UndoProjekts);
        for (int i = 0; i < count; ++i) {
            SampleInfo& s = tracks.emplace_back();
            s = SampleInfo{};
            s.si_MaxValue = 32767;
            s.si_MinValue = -32768;
            s.si_BytesPerSample = 2;
            for (TrackSectionView& v : s.si_DisplayViews) {
                v.tsv_Width = 500;
                v.tsv_Height = 100;
                v.tsv_TopValue = 32767;
                v.tsv_BottomValue = -32768;
            }
            AddTail(&project->pi_Samples, ToNode(&s));
        }
        project->pi_Mode = count;
        project->pi_Kind = kind;
        project->pi_Length = length;
        project->pi_SampleRate = 44100;
        project->pi_Displays = 1;
        // Parks the range outside the views the tests show, so zooming centres on the middle of
        // the view until a test calls Range.
        project->pi_RangeInfo.ri_Left = project->pi_RangeInfo.ri_Right = -1000;
        project->pi_RangeInfo.ri_StartChannel = project->pi_RangeInfo.ri_EndChannel = -1;
        for (int i = 0; i < 3; ++i)
            project->pi_VisibleEndChannels[i] = count;
        Settings.UndoFlags = 0;
        Settings.ObjectDef1 = 0;
    }
    ~Zoomed()
    {
        Settings = saved;
        SetViewWindow(savedWindow);
    }
    // Follows pi_ActiveDisplay at each call, so a test has to choose the section before Show fills
    // it. The index is not checked; with count 0 there is no track to ask for.
    TrackSectionView& View(int track = 0) { return tracks[track].si_DisplayViews[project->pi_ActiveDisplay]; }
    void Show(int32_t first, int32_t last)
    {
        for (SampleInfo& s : tracks) {
            s.si_DisplayViews[project->pi_ActiveDisplay].tsv_FirstSample = first;
            s.si_DisplayViews[project->pi_ActiveDisplay].tsv_LastSample = last;
        }
    }
    std::pair<int32_t, int32_t> Shown(int track = 0) { return {View(track).tsv_FirstSample, View(track).tsv_LastSample}; }
    void Range(int32_t l, int32_t r) { project->pi_RangeInfo.ri_Left = l, project->pi_RangeInfo.ri_Right = r; }
};

using Span = std::pair<int32_t, int32_t>;

TEST(Zoom, ZoomInNeedsEightSamplesAndCentresOnTheCursorOrVisibleRangeEdge)
{
    Zoomed z(PK_WAVE, 100000);
    z.Show(1000, 1007);
    ZoomIn(z.project.get());
    EXPECT_EQ(z.Shown(), Span(1000, 1007));
    z.Show(1000, 1008);
    ZoomIn(z.project.get());
    EXPECT_EQ(z.Shown(), Span(1002, 1006));

    // A cursor exactly on the left edge counts as inside; a range start there does not.
    z.Show(1000, 2000);
    z.Range(1000, 1000);
    ZoomIn(z.project.get());
    EXPECT_EQ(z.Shown(), Span(750, 1250));
    z.Show(1000, 2000);
    z.Range(1000, 1500);
    // Had the start at 1000 counted, the result would be 750 .. 1250 as before. The range's end
    // and the middle of the view are both 1500 here, so either gives 1250 .. 1750.
    ZoomIn(z.project.get());
    EXPECT_EQ(z.Shown(), Span(1250, 1750));
    // The range's end inside while its start lies before the view.
    z.Show(1000, 2000);
    z.Range(500, 1800);
    ZoomIn(z.project.get());
    EXPECT_EQ(z.Shown(), Span(1550, 2050));
    // Clamped at both ends to half the width.
    z.Show(0, 1000);
    z.Range(10, 10);
    ZoomIn(z.project.get());
    EXPECT_EQ(z.Shown(), Span(0, 500));
    z.Show(99000, 100000);
    // 250 samples to each side of 99990 would reach 100240; the view moves back by 240 and keeps
    // its width of 500.
    z.Range(99990, 99990);
    ZoomIn(z.project.get());
    EXPECT_EQ(z.Shown(), Span(99500, 100000));
    // Every other track of the section follows the first.
    EXPECT_EQ(z.Shown(1), Span(99500, 100000));
}

TEST(Zoom, ZoomOutClampsAWaveProjectGrowsAVipAndRefusesPastTwoToThe30)
{
    Zoomed z(PK_WAVE, 10000);
    // Doubling 8900 samples round 4550 would give -4350 .. 13450, which a wave project cuts to its
    // own 10000 samples.
    z.Show(100, 9000);
    ZoomOut(z.project.get());
    EXPECT_EQ(z.Shown(), Span(0, 10000));

    Zoomed v(PK_VIP, 10000);
    v.Show(4000, 8000);
    ZoomOut(v.project.get());
    EXPECT_EQ(v.Shown(), Span(2000, 10000));
    // Doubled, 4000 samples round 10000 end at 14000, so the length has to follow. The view before
    // ended exactly at 10000 and needed no growth.
    v.Show(8000, 12000);
    ZoomOut(v.project.get());
    EXPECT_EQ(v.Shown(), Span(6000, 14000));
    EXPECT_EQ(v.project->pi_Length, 14000);

    RegisterString(kIdProjectTooLong, "Die Projektlänge ist zu groß!");
    // Twice this width is 2000000000, above 1073741824, so the view stays and one message box
    // shows the text registered above.
    v.Show(0, 1000000000);
    ZoomOut(v.project.get());
    EXPECT_EQ(v.Shown(), Span(0, 1000000000));
    ASSERT_EQ(v.ui.BoxTexts().size(), 1u);
    EXPECT_EQ(v.ui.BoxTexts()[0], "Die Projektlänge ist zu groß!");
}

TEST(Zoom, ScrollStepsClampAtTheStartAndTheEnd)
{
    Zoomed z(PK_WAVE, 10000);
    struct Case {
        void (*op)(ProjektInfo*);
        int32_t first, last, wantFirst, wantLast;
    };
    const Case cases[] = {
        {ScrollViewLeft, 1000, 2000, 0, 1000},         // first = w: clamps
        {ScrollViewLeft, 1001, 2001, 1, 1001},         // first > w: shifts
        {ScrollViewHalfLeft, 500, 1500, 0, 1000},      // first = w/2: shifts
        {ScrollViewHalfLeft, 499, 1499, 0, 1000},
        {ScrollViewToBegin, 5000, 6000, 0, 1000},
        {ScrollViewRight, 1000, 2000, 2000, 3000},
        {ScrollViewRight, 8500, 9500, 9000, 10000},    // past the end: shows the end
        {ScrollViewHalfRight, 8000, 9000, 8500, 9500},
        {ScrollViewToEnd, 1000, 2000, 9000, 10000},
    };
    for (const Case& c : cases) {
        // Each case sets its own view, so none depends on the one before. From 499 a half step of
        // 500 would reach -1 and is held at 0.
        z.Show(c.first, c.last);
        c.op(z.project.get());
        EXPECT_EQ(z.Shown(), Span(c.wantFirst, c.wantLast)) << c.first << ".." << c.last;
    }
    // Twelfth steps; the cursor flag moves the range to the middle of the view.
    z.Show(1200, 2400);
    // The view is 1200 samples wide, so one step is 100. Flag 0 leaves the parked range alone;
    // flag 1 below puts both its ends at (1200 + 2400) / 2 = 1800.
    ScrollViewStepLeft(z.project.get(), 0);
    EXPECT_EQ(z.Shown(), Span(1100, 2300));
    EXPECT_EQ(z.project->pi_RangeInfo.ri_Left, -1000);
    ScrollViewStepRight(z.project.get(), 1);
    EXPECT_EQ(z.Shown(), Span(1200, 2400));
    EXPECT_EQ(z.project->pi_RangeInfo.ri_Left, 1800);
    EXPECT_EQ(z.project->pi_RangeInfo.ri_Right, 1800);
}

TEST(Zoom, ScrollingAVipPastItsEndLengthensIt)
{
    Zoomed v(PK_VIP, 10000);
    struct ScrollBars final : IViewWindow {
        int drawn = 0;
        void DrawSectionScrollBar(ProjektInfo*, int) override { ++drawn; }
    } window;
    // Has to come after v, whose constructor clears the view window, and is destroyed before
    // window is.
    ScopedViewWindow use{window};
    const int& scrollBars = window.drawn;
    v.Show(8500, 9500);
    ScrollViewRight(v.project.get());
    EXPECT_EQ(v.Shown(), Span(9500, 10500));
    EXPECT_EQ(v.project->pi_Length, 10500);
    EXPECT_EQ(scrollBars, 1);
    // An interval ending at the length leaves it alone; one beyond grows the VIP.
    ShowRangeInView(v.project.get(), 100, 10500);
    EXPECT_EQ(scrollBars, 1);
    ShowRangeInView(v.project.get(), 100, 20000);
    EXPECT_EQ(v.project->pi_Length, 20000);
    EXPECT_EQ(v.Shown(1), Span(100, 20000));
}

TEST(Zoom, CentringSecondsOnePixelAndWholeProject)
{
    Zoomed z(PK_WAVE, 100000);
    z.Show(0, 7);
    // Half of 7 is 3 in whole numbers, so the view reaches 3 samples to each side and ends up 6
    // wide.
    CenterViewOn(z.project.get(), &z.View(), 100);
    EXPECT_EQ(z.Shown(), Span(97, 103));
    z.Show(0, 1000);
    CenterViewOn(z.project.get(), &z.View(), 99900);
    EXPECT_EQ(z.Shown(), Span(99000, 100000));
    CenterViewOn(z.project.get(), &z.View(), 10);
    EXPECT_EQ(z.Shown(), Span(0, 1000));

    Zoomed s(PK_WAVE, 5 * 44100);
    s.Show(1000, 2000);
    // Ten seconds are 441000 samples, twice the project's 220500, so the whole project is shown.
    // One second round the cursor takes 22050 samples to each side.
    ZoomToSeconds(s.project.get(), 10);
    EXPECT_EQ(s.Shown(), Span(0, 5 * 44100));
    s.Show(40000, 60000);
    s.Range(50000, 50000);
    ZoomToSeconds(s.project.get(), 1);
    EXPECT_EQ(s.Shown(), Span(50000 - 22050, 50000 + 22050));

    z.Show(1000, 2000);
    // The view is 500 pixels wide and keeps its first sample. From 99800 that would reach 100300,
    // so the last sample stays at the project's end.
    ZoomOnePixelPerSample(z.project.get());
    EXPECT_EQ(z.Shown(), Span(1000, 1500));
    z.Show(99800, 100000);
    ZoomOnePixelPerSample(z.project.get());
    EXPECT_EQ(z.Shown(), Span(99800, 100000));
    ViewWholeProjekt(z.project.get());
    EXPECT_EQ(z.Shown(), Span(0, 100000));

    Zoomed v(PK_VIP, 100000);
    v.tracks[0].si_ObjectCount = 7;
    // With this flag the view counts the track's objects, 7 here, instead of samples. It is set
    // after v's constructor, which clears ObjectDef1.
    Settings.ObjectDef1 = OD_SIDEBYSIDE;
    ViewWholeProjekt(v.project.get());
    EXPECT_EQ(v.Shown(), Span(0, 7));

    z.Range(300, 900);
    ShowRangeAsView(z.project.get(), 1);
    EXPECT_EQ(z.Shown(), Span(300, 900));
}

TEST(Zoom, OnlyTheActiveSectionMoves)
{
    Zoomed z(PK_WAVE, 100000);
    z.project->pi_Displays = 2;
    z.project->pi_ActiveDisplay = 1;
    z.Show(0, 1000);
    // A mark in the inactive section: a scroll that reached it would change the 5000.
    z.tracks[0].si_DisplayViews[0].tsv_LastSample = 5000;
    ScrollViewRight(z.project.get());
    EXPECT_EQ(z.Shown(1), Span(1000, 2000));
    EXPECT_EQ(z.tracks[0].si_DisplayViews[0].tsv_LastSample, 5000);
}

TEST(Zoom, ValueBandOfAWaveProject)
{
    Zoomed z(PK_WAVE, 1000);
    auto band = [&] { return std::pair<float, float>(z.View().tsv_BottomValue, z.View().tsv_TopValue); };
    using B = std::pair<float, float>;
    z.View().tsv_BottomValue = -1000;
    z.View().tsv_TopValue = 1000;
    // The band is 2000 values high, so a full step moves it by 2000 and a half step by 1000. At
    // either limit it stops with its height unchanged.
    VScrollUp(z.project.get());
    EXPECT_EQ(band(), B(1000, 3000));
    VScrollHalfDown(z.project.get());
    EXPECT_EQ(band(), B(0, 2000));
    VScrollToTop(z.project.get());
    EXPECT_EQ(band(), B(32767 - 2000, 32767));
    VScrollUp(z.project.get());
    EXPECT_EQ(band(), B(32767 - 2000, 32767));
    VScrollToBottom(z.project.get());
    EXPECT_EQ(band(), B(-32768, -32768 + 2000));
    VScrollDown(z.project.get());
    EXPECT_EQ(band(), B(-32768, -32768 + 2000));
    VZoomIn(z.project.get());
    EXPECT_EQ(band(), B(-32768 + 500, -32768 + 1500));
    VZoomOnePixelPerValue(z.project.get());
    EXPECT_EQ(band(), B(-32768 + 500, -32768 + 600));
    EXPECT_EQ(z.View(1).tsv_TopValue, -32768 + 600);
    // 16-bit data never leaves its value range.
    for (int i = 0; i < 20; ++i)
        VZoomOut(z.project.get());
    EXPECT_EQ(band(), B(-32768, 32767));
    z.project->pi_RangeInfo.ri_Top = 200;
    z.project->pi_RangeInfo.ri_Bottom = -100;
    VZoomToRange(z.project.get());
    EXPECT_EQ(band(), B(-100, 200));
    VZoomAll(z.project.get());
    EXPECT_EQ(band(), B(-32768, 32767));

    // Data held in 4 bytes grows without a clamp until the band passes 1073741822.
    z.tracks[0].si_BytesPerSample = 4;
    for (int i = 0; i < 40; ++i)
        VZoomOut(z.project.get());
    const float d = z.View().tsv_TopValue - z.View().tsv_BottomValue;
    EXPECT_GT(d, 1073741822.0f);
    EXPECT_LT(d, 4 * 1073741822.0f);
}

TEST(Zoom, TrackRunAndWaveformScaleOfAVip)
{
    Zoomed v(PK_VIP, 1000, 10);
    // In a VIP the vertical commands move the run of visible tracks, its end exclusive, instead of
    // the value band.
    int32_t* s = v.project->pi_VisibleStartChannels;
    int32_t* e = v.project->pi_VisibleEndChannels;
    using R = std::pair<int32_t, int32_t>;
    auto run = [&] { return R(s[0], e[0]); };
    s[0] = 0, e[0] = 4;
    VScrollDown(v.project.get());
    EXPECT_EQ(run(), R(4, 8));
    // Another full step would give 8 .. 12; with 10 tracks the run stops at 6 .. 10 and keeps its
    // four tracks.
    VScrollDown(v.project.get());
    EXPECT_EQ(run(), R(6, 10));
    VScrollHalfDown(v.project.get());
    EXPECT_EQ(run(), R(6, 10));
    VScrollHalfUp(v.project.get());
    EXPECT_EQ(run(), R(5, 9));
    VScrollUp(v.project.get());
    EXPECT_EQ(run(), R(1, 5));
    VScrollUp(v.project.get());
    EXPECT_EQ(run(), R(0, 4));
    VZoomIn(v.project.get());
    EXPECT_EQ(run(), R(0, 2));
    // Zooming out keeps the start and adds tracks after the run: two become three, and a run of
    // one still grows to two.
    VZoomOut(v.project.get());
    EXPECT_EQ(run(), R(0, 3));
    s[0] = 4, e[0] = 5;
    VZoomOut(v.project.get());
    EXPECT_EQ(run(), R(4, 6));
    VZoomAll(v.project.get());
    EXPECT_EQ(run(), R(0, 10));
    // A range without tracks leaves the run alone.
    v.Range(10, 20);
    VZoomToRange(v.project.get());
    EXPECT_EQ(run(), R(0, 10));
    v.project->pi_RangeInfo.ri_StartChannel = 2;
    v.project->pi_RangeInfo.ri_EndChannel = 3;
    // ri_EndChannel is included in the range, so tracks 2 and 3 give the run 2 .. 4.
    VZoomToRange(v.project.get());
    EXPECT_EQ(run(), R(2, 4));

    v.View().tsv_BottomValue = 0;
    v.View().tsv_TopValue = 7;
    // A top of 7 is too small to halve and stays, while 100 goes to 50 and back. Track 1 held
    // 32767 before, so the 100 found there shows that the scale is copied.
    ZoomWaveIn(v.project.get());
    EXPECT_EQ(v.View().tsv_TopValue, 7);
    v.View().tsv_TopValue = 100;
    ZoomWaveIn(v.project.get());
    EXPECT_EQ(v.View().tsv_TopValue, 50);
    ZoomWaveOut(v.project.get());
    EXPECT_EQ(v.View().tsv_TopValue, 100);
    EXPECT_EQ(v.View(1).tsv_TopValue, 100);

    // The waveform scale is for VIPs only.
    Zoomed w(PK_WAVE, 1000);
    w.View().tsv_BottomValue = 0;
    w.View().tsv_TopValue = 100;
    ZoomWaveIn(w.project.get());
    EXPECT_EQ(w.View().tsv_TopValue, 100);
}

TEST(Zoom, NullProjectAndProjectWithoutTracksAreLeftAlone)
{
    ZoomIn(nullptr);
    ZoomOut(nullptr);
    VZoomOut(nullptr);
    ScrollViewStepRight(nullptr, 1);
    // Without tracks there is no view to compare, so the unchanged length is what can be checked.
    Zoomed z(PK_WAVE, 1000, 0);
    ZoomOut(z.project.get());
    VScrollDown(z.project.get());
    EXPECT_EQ(z.project->pi_Length, 1000);
}

}  // namespace
