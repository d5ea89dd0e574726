// The geometry of a project window: panes, track views, rulers and window buttons.
#include "shell/ProjektLayout.h"

#include "store/Settings.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

// Builds a project of count tracks that are all visible in all three sections, and lends the
// global Settings to one test. Fixtures alive together nest: the one declared last restores its
// copy first, so the outermost one puts back the original values.
struct Layout {
    std::unique_ptr<ProjektInfo> project = std::make_unique<ProjektInfo>();
    // A deque keeps its elements in place when emplace_back grows it, so the nodes already linked
    // into pi_Samples stay valid. A vector could reallocate and leave the list with dangling
    // pointers.
    std::deque<SampleInfo> tracks;
    // Copied by the member initialiser, which runs before the constructor body overwrites
    // ObjectDef1.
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
        // The end channel is exclusive: with one track, start 0 and end 1 show it, while start 1
        // and end 1 show nothing.
        for (int i = 0; i < 3; ++i)
            project->pi_VisibleEndChannels[i] = count;
        // The display flags reach LayoutProjektView through this global and not through an
        // argument, so they must be set before the call.
        Settings.ObjectDef1 = static_cast<int32_t>(objectDef);
    }
    ~Layout() { Settings = saved; }
};

// With all display flags off, the pitch is (397 - 29 - 22) / 2 = 173. The tracks therefore start
// at 32 and 205, and each is 171 rows high, the pitch less 2.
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
    // si_DisplayViews is indexed by section, so entry 0 is the track's place in the first pane.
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

TEST(ProjektLayout, WaveProjectOfTwoTracksInOneSectionAt800By600)
{
    // The program's default display word: frames around the tracks (0x1000), no headers for a
    // wave project, horizontal tracks, no grid, no CD markers.
    Layout l(2, 0x1653);
    ViewRect panes[3];
    ASSERT_EQ(LayoutProjektView(l.project.get(), 800, 600, 50, panes), 1);
    EXPECT_EQ(panes[0].vr_Left, 3);
    EXPECT_EQ(panes[0].vr_Top, 29);
    EXPECT_EQ(panes[0].vr_Right, 796);
    EXPECT_EQ(panes[0].vr_Bottom, 597);
    // Pitch (597 - 29 - 22) / 2 = 273; framed: 273 - 6.
    struct Track {
        int32_t left, top, width, height;
    };
    // The second top is 32 + 273 = 305. The frame shortens each track to 267 rows but leaves its
    // top where an unframed track would have it.
    const Track want[2] = {{4, 32, 770, 267}, {4, 305, 770, 267}};
    for (int k = 0; k < 2; ++k) {
        const TrackSectionView& v = l.tracks[size_t(k)].si_DisplayViews[0];
        EXPECT_EQ(v.tsv_Left, want[k].left) << k;
        EXPECT_EQ(v.tsv_Top, want[k].top) << k;
        EXPECT_EQ(v.tsv_Width, want[k].width) << k;
        EXPECT_EQ(v.tsv_Height, want[k].height) << k;
    }
    const TrackSectionView& vr = l.project->pi_ValueRulers[0];
    EXPECT_EQ(vr.tsv_Left, 783);
    EXPECT_EQ(vr.tsv_Top, 35);
    EXPECT_EQ(vr.tsv_Width, 10);
    EXPECT_EQ(vr.tsv_Height, 510);
    const TrackSectionView& hr = l.project->pi_TimeRulers[0];
    EXPECT_EQ(hr.tsv_Left, 6);
    EXPECT_EQ(hr.tsv_Top, 584);
    EXPECT_EQ(hr.tsv_Width, 736);
    EXPECT_EQ(hr.tsv_Height, 12);
    // The fields run x, width, y, height, unlike Track above, which gives both positions first.
    struct Button {
        int32_t x, width, y, height;
    };
    // Offsets from the pane's corner at 796, 597: the first pair shares x = 796 - 15 and stands 48
    // and 31 rows above the bottom; the second pair shares y = 597 - 15 and stands 48 and 31
    // columns left of the right edge.
    const Button buttons[4] = {{781, 15, 549, 14}, {781, 15, 566, 14}, {748, 13, 582, 14}, {765, 13, 582, 14}};
    for (int k = 0; k < 4; ++k) {
        const WindowButton& b = l.project->pi_WindowButtons[k];
        EXPECT_EQ(b.wb_X, buttons[k].x) << k;
        EXPECT_EQ(b.wb_Width, buttons[k].width) << k;
        EXPECT_EQ(b.wb_Y, buttons[k].y) << k;
        EXPECT_EQ(b.wb_Height, buttons[k].height) << k;
        EXPECT_EQ(b.wb_PressedColour, 0x80u) << k;
        EXPECT_EQ(b.wb_Colour, 0xC0C0C0u) << k;
        EXPECT_STREQ(b.wb_Label, "") << k;
    }
    // The lock button ends at the pane's right edge, 781 + 15 = 796, and at row 14 + 14 = 28, just
    // above the pane's top of 29. Its normal colour is darker than that of the other four.
    const WindowButton& lock = l.project->pi_MarkerLockButton;
    EXPECT_EQ(lock.wb_X, 781);
    EXPECT_EQ(lock.wb_Width, 15);
    EXPECT_EQ(lock.wb_Y, 14);
    EXPECT_EQ(lock.wb_Height, 14);
    EXPECT_STREQ(lock.wb_Label, "L");
    EXPECT_EQ(lock.wb_PressedColour, 0x80u);
    EXPECT_EQ(lock.wb_Colour, 0x808080u);
}

TEST(ProjektLayout, TwoSectionsSplitAtTheTruncatedHalfAndASectionWithoutTracksStopsTheLayout)
{
    Layout l(1, 0);
    l.project->pi_Displays = 2;
    ViewRect panes[3];
    ASSERT_EQ(LayoutProjektView(l.project.get(), 800, 601, 50, panes), 1);
    // R = 17 .. 598: half = 290 (581 / 2 truncated).
    EXPECT_EQ(panes[0].vr_Bottom, 17 + 290);
    EXPECT_EQ(panes[1].vr_Top, 17 + 290 + 2 + 12);
    // Each section owns four consecutive buttons, so index 4 is the first button of section 1.
    EXPECT_EQ(l.project->pi_WindowButtons[4].wb_Y, 598 - 48);
    // Section 1 shows no track: nothing of it (or after it) is laid out.
    Layout m(1, 0);
    m.project->pi_Displays = 2;
    m.project->pi_VisibleStartChannels[1] = m.project->pi_VisibleEndChannels[1] = 1;
    // A marker value that no layout would produce here; finding it unchanged proves that section 1
    // was never written. The call still returns 1, because section 0 was laid out.
    m.project->pi_WindowButtons[4].wb_Y = -7;
    ASSERT_EQ(LayoutProjektView(m.project.get(), 800, 601, 50, panes), 1);
    EXPECT_EQ(m.project->pi_WindowButtons[4].wb_Y, -7);
    EXPECT_EQ(m.project->pi_WindowButtons[0].wb_Y, 17 + 290 - 48);
}

// The amount taken off depends on the pitch: 6 rows at 21, but only 4 at 20, so the smaller pitch
// leaves the taller track. At pitch 4 one row remains, where taking 4 would leave none.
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

// Section 0 takes the full width above; sections 1 and 2 stand side by side below. Here half is
// 200, so the lower panes start at 231, and they split at column 403 with the right one starting
// at 406.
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

// A view 30 wide still counts as laid out and returns 1, with the rulers collapsed to zero size. A
// project with no tracks returns 0.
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

// The marker names stand 15 rows above their line (two rows above the first track); the info
// line is cleared down to its own height. A font taller than the standard one takes the tracks
// down with it, so the info line never covers a name's top rows. Tracks running down the window
// keep their info line in a column beside the names.
TEST(ProjektLayout, ATallerInfoLineTakesTheTracksDownWithTheMarkerNames)
{
    struct Case {
        uint32_t objectDef;
        int32_t kind;
        int32_t infoRows;
        int32_t lift;
    };
    // The lift is the excess over the standard height: 19 - 4 and 21 - 6 both give 15. The first
    // case repeats the standard call and must not move anything.
    for (const Case c : {Case{0x1653, PK_WAVE, kInfoLineRows, 0}, Case{0x1653, PK_WAVE, 19, 4},
                         Case{0x1653, PK_VIP, 21, 6}, Case{0x1653 | OD_VERTICAL, PK_WAVE, 19, 0}}) {
        Layout l(2, c.objectDef);
        l.project->pi_Kind = c.kind;
        ViewRect panes[3];
        ASSERT_EQ(LayoutProjektView(l.project.get(), 800, 600, 50, panes, kInfoLineRows), 1);
        // Taken by value, because the second call lays out the same project again and overwrites
        // the view.
        const int32_t standard = l.tracks[0].si_DisplayViews[0].tsv_Top;
        ASSERT_EQ(LayoutProjektView(l.project.get(), 800, 600, 50, panes, c.infoRows), 1);
        const int32_t top = l.tracks[0].si_DisplayViews[0].tsv_Top;
        EXPECT_EQ(top - standard, c.lift) << c.kind << " " << c.infoRows;
        // For a framed wave project at 19 rows the top moves from 32 to 36, and 36 - 2 - 15 = 19
        // just meets the limit. Vertical tracks are exempt, since their info line lies beside the
        // names.
        if (!(c.objectDef & OD_VERTICAL))
            EXPECT_GE(top - 2 - 15, c.infoRows) << "the info line covers no row of a marker name";
    }
}

} // namespace
