// The geometry of a project window: panes, track views, rulers and window buttons.
#include "shell/ProjektLayout.h"

#include "store/Settings.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

struct Layout {
    std::unique_ptr<ProjektInfo> project = std::make_unique<ProjektInfo>();
    std::deque<SampleInfo> tracks;
    SettingsBlock saved = Settings;
    explicit Layout(int count, uint32_t objectDef)
    {
        NewList(&project->pi_Samples);
        NewList(&project->pi_Markers);
        for (int i = 0; i < count; ++i) {
            SampleInfo& s = tracks.emplace_back();
            s = SampleInfo{};
            AddTail(&project->pi_Samples, ToNode(&s));
        }
        project->pi_Mode = count;
        project->pi_Kind = PK_WAVE;
        project->pi_Displays = 1;
        for (int i = 0; i < 3; ++i)
            project->pi_VisibleEndChannels[i] = count;
        Settings.ObjectDef1 = static_cast<int32_t>(objectDef);
    }
    ~Layout() { Settings = saved; }
};

TEST(ProjektLayout, OneSectionStacksTheTracks)
{
    Layout l(2, 0);
    ViewRect panes[3];
    ASSERT_EQ(LayoutProjektView(l.project.get(), 800, 400, 50, panes), 1);
    // Margins 3, 17, 4, 3; marker gap 2 + 10.
    EXPECT_EQ(panes[0].vr_Left, 3);
    EXPECT_EQ(panes[0].vr_Top, 29);
    EXPECT_EQ(panes[0].vr_Right, 796);
    EXPECT_EQ(panes[0].vr_Bottom, 397);
    const int32_t pitch = (397 - 29 - 22) / 2;
    const TrackSectionView& a = l.tracks[0].si_DisplayViews[0];
    const TrackSectionView& b = l.tracks[1].si_DisplayViews[0];
    EXPECT_EQ(a.tsv_Left, 4);
    EXPECT_EQ(a.tsv_Width, 796 - 3 - 23);
    EXPECT_EQ(a.tsv_Top, 29 + 3);
    EXPECT_EQ(b.tsv_Top, 29 + 3 + pitch);
    EXPECT_EQ(a.tsv_Height, pitch - 2);
    // Rulers and window buttons of the section.
    EXPECT_EQ(l.project->pi_ValueRulers[0].tsv_Left, 796 - 13);
    EXPECT_EQ(l.project->pi_TimeRulers[0].tsv_Top, 397 - 13);
    EXPECT_EQ(l.project->pi_TimeRulers[0].tsv_Height, 12);
    EXPECT_EQ(l.project->pi_WindowButtons[2].wb_X, 796 - 48);
    EXPECT_EQ(l.project->pi_WindowButtons[0].wb_Y, 397 - 48);
}

TEST(ProjektLayout, FramedTracksLoseTheirFrameFromThePitch)
{
    // Pitch 21 gives 15, 20 gives 16, 4 gives 1.
    struct Case {
        int32_t height, pitch, inner;
    };
    for (Case c : {Case{21, 21, 15}, Case{20, 20, 16}, Case{4, 4, 1}}) {
        Layout l(1, OD_FRAME);
        ViewRect panes[3];
        // Client height for one track of pitch p: 17 + 3 + 12 + 22 + p.
        ASSERT_EQ(LayoutProjektView(l.project.get(), 600, 54 + c.pitch, 50, panes), 1);
        EXPECT_EQ(l.tracks[0].si_DisplayViews[0].tsv_Height, c.inner) << c.pitch;
    }
}

TEST(ProjektLayout, ThreeSectionsShareTheLowerHalf)
{
    Layout l(1, 0);
    l.project->pi_Displays = 3;
    ViewRect panes[3];
    ASSERT_EQ(LayoutProjektView(l.project.get(), 807, 420, 50, panes), 1);
    const int32_t half = (417 - 17) / 2;
    EXPECT_EQ(panes[0].vr_Bottom, 17 + half);
    EXPECT_EQ(panes[1].vr_Top, 17 + half + 2 + 12);
    EXPECT_EQ(panes[2].vr_Top, panes[1].vr_Top);
    const int32_t middle = 3 + (803 - 3) / 2;
    EXPECT_EQ(panes[1].vr_Right, middle);
    EXPECT_EQ(panes[2].vr_Left, middle + 3);
}

TEST(ProjektLayout, NarrowViewsGetNoScrollBarsAndEmptyProjectsNoLayout)
{
    Layout l(1, 0);
    ViewRect panes[3];
    ASSERT_EQ(LayoutProjektView(l.project.get(), 30, 200, 50, panes), 1);
    EXPECT_EQ(l.project->pi_ValueRulers[0].tsv_Width, 0);
    EXPECT_EQ(l.project->pi_TimeRulers[0].tsv_Height, 0);
    Layout none(0, 0);
    EXPECT_EQ(LayoutProjektView(none.project.get(), 800, 400, 50, panes), 0);
}

} // namespace
