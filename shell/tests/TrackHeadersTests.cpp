// The VIP track headers: mute, solo, record arm and the lane lock under a press, the mixer's mute
// and solo taken back, and the button texts.
#include <gtest/gtest.h>

#include "shell/TrackHeaders.h"
#include "shell/ViewHitTest.h"
#include "shell/testing/WindowFixture.h"
#include "store/MixTypes.h"
#include "store/PlayList.h"

namespace {

struct Headers : WindowFixture {
    Headers() : WindowFixture(PK_VIP, 4, 100000)
    {
        Settings.ObjectDef1 = 0x40;
        project->pi_FirstFlaggedTrack = 1000;
        Layout(800, 800);
    }
    int Press(int track, int element, uint32_t flags = MOUSE_LBUTTON)
    {
        const WindowButton& b = tracks[size_t(track)].si_HeaderElements[element];
        return TrackHeaderPress(p(), b.wb_X + b.wb_Width / 2, b.wb_Y + b.wb_Height / 2, flags);
    }
    uint32_t Flags(int track) { return tracks[size_t(track)].si_TrackFlags; }
};

constexpr int kMute = 2, kSolo = 3, kLane = 4, kRecord = 7;

// The "?" button asks the window for the track's settings dialog; the request is taken once and
// only by its own project.
TEST(TrackHeadersTest, TheQuestionMarkAsksForTheTrackSettingsOnce)
{
    Headers h;
    constexpr int kSettingsButton = 0;
    EXPECT_EQ(TakeTrackSettingsRequest(h.p()), -1);
    EXPECT_EQ(h.Press(2, kSettingsButton), 1);
    EXPECT_EQ(TakeTrackSettingsRequest(nullptr), -1);
    EXPECT_EQ(TakeTrackSettingsRequest(h.p()), 2);
    EXPECT_EQ(TakeTrackSettingsRequest(h.p()), -1);
}

TEST(TrackHeadersTest, MuteTogglesWithItsButton)
{
    Headers h;
    ASSERT_GT(h.tracks[1].si_HeaderElements[kMute].wb_Height, 0);
    EXPECT_EQ(h.Press(1, kMute), 1);
    EXPECT_EQ(h.Flags(1) & kHeaderMute, kHeaderMute);
    EXPECT_EQ(h.tracks[1].si_HeaderElements[kMute].wb_State & 1, 1);
    h.Press(1, kMute);
    EXPECT_EQ(h.Flags(1) & kHeaderMute, 0u);
    EXPECT_EQ(h.tracks[1].si_HeaderElements[kMute].wb_State & 1, 0);
}

TEST(TrackHeadersTest, ShiftMakesTheSoloExclusive)
{
    Headers h;
    h.Press(0, kSolo);
    h.Press(1, kSolo);
    EXPECT_EQ(h.Flags(0) & kHeaderSolo, kHeaderSolo);
    EXPECT_EQ(h.Flags(1) & kHeaderSolo, kHeaderSolo);
    EXPECT_EQ(h.Flags(2) & kHeaderMutedBySolo, kHeaderMutedBySolo);
    h.Press(3, kSolo, MOUSE_LBUTTON | MOUSE_SHIFT);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.Flags(i) & kHeaderSolo, 0u) << i;
        EXPECT_EQ(h.Flags(i) & kHeaderMutedBySolo, kHeaderMutedBySolo) << i;
        EXPECT_EQ(h.tracks[size_t(i)].si_HeaderElements[kSolo].wb_State & 1, 0) << i;
    }
    EXPECT_EQ(h.Flags(3) & (kHeaderSolo | kHeaderMutedBySolo), kHeaderSolo);
    h.Press(3, kSolo);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h.Flags(i) & kHeaderMutedBySolo, 0u) << i;
}

struct ArmCase {
    int32_t otherInput;
    bool staysArmed;
};
class ArmTest : public ::testing::TestWithParam<ArmCase> {};

TEST_P(ArmTest, ArmingDisarmsConflictingTracksOfTheDevice)
{
    Headers h;
    h.tracks[0].si_RecordDevice = 1;
    h.tracks[0].si_RecordInput = kInputLeft;
    h.tracks[2].si_RecordDevice = 1;
    h.tracks[2].si_RecordInput = GetParam().otherInput;
    h.tracks[3].si_RecordDevice = 0;
    h.tracks[3].si_RecordInput = kInputLeft;
    h.Press(2, kRecord);
    h.Press(3, kRecord);
    ASSERT_EQ(h.Flags(2) & kHeaderArmed, kHeaderArmed);
    EXPECT_EQ(ToggleTrackRecordArm(h.p(), 0), 1);
    EXPECT_EQ((h.Flags(2) & kHeaderArmed) != 0, GetParam().staysArmed);
    EXPECT_EQ(h.Flags(3) & kHeaderArmed, kHeaderArmed) << "another device is no conflict";
}

INSTANTIATE_TEST_SUITE_P(Inputs, ArmTest,
                         ::testing::Values(ArmCase{kInputRight, true}, ArmCase{kInputStereo, false},
                                           ArmCase{kInputMono, false}, ArmCase{kInputLeft, false}));

TEST(TrackHeadersTest, ShiftOnTheLaneButtonFlipsEveryTrack)
{
    Headers h;
    h.Press(1, kLane);
    EXPECT_EQ(h.Flags(1) & kHeaderLane, kHeaderLane);
    h.Press(0, kLane, MOUSE_LBUTTON | MOUSE_SHIFT);
    EXPECT_EQ(h.Flags(0) & kHeaderLane, kHeaderLane);
    EXPECT_EQ(h.Flags(1) & kHeaderLane, 0u);
    EXPECT_EQ(h.Flags(2) & kHeaderLane, kHeaderLane);
}

TEST(TrackHeadersTest, ButtonTexts)
{
    SampleInfo t{};
    t.si_OutputDevice = 2;
    SetOutputButtonText(&t);
    EXPECT_STREQ(t.si_HeaderElements[kMute].wb_Label, " M3");
    t.si_OutputDevice = 9;
    SetOutputButtonText(&t);
    EXPECT_STREQ(t.si_HeaderElements[kMute].wb_Label, " 10");
    t.si_RecordDevice = 0;
    t.si_RecordInput = kInputStereo;
    SetRecordButtonText(&t);
    EXPECT_STREQ(t.si_HeaderElements[kRecord].wb_Label, " R1");
    t.si_RecordInput = kInputLeft;
    SetRecordButtonText(&t);
    EXPECT_STREQ(t.si_HeaderElements[kRecord].wb_Label, " 1L");
}

TEST(TrackHeadersTest, WithoutHeadersNothingIsPressed)
{
    Headers h;
    Settings.ObjectDef1 = 0;
    EXPECT_EQ(h.Press(1, kMute), 0);
    EXPECT_EQ(h.Flags(1) & kHeaderMute, 0u);
}

// The "Multi Card Mode" switch lies under the info line however tall the window's font draws
// that line, and above the first track's header row, with and without CD markers; a taller
// info line takes the first section down by the difference and nothing else.
struct SwitchCase {
    int32_t infoRows;
    bool cdMarkers;
};
class MultiCardSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(MultiCardSwitchTest, LiesBetweenTheInfoLineAndTheHeaders)
{
    const SwitchCase c = GetParam();
    Headers h;
    PlayListEntry marker{};
    marker.pl_Flags = CURSOR_CDTRACK;
    if (c.cdMarkers)
        AddTail(&h.project->pi_Markers, ToNode(&marker));
    ASSERT_EQ(LayoutProjektView(h.p(), 800, 800, 50, h.panes), 1);
    const int32_t baseTop = h.View(0).tsv_Top;
    const int32_t baseSwitch = h.p()->pi_MultiCardSwitch.wb_Y;
    ASSERT_EQ(LayoutProjektView(h.p(), 800, 800, 50, h.panes, c.infoRows), 1);
    const WindowButton& s = h.p()->pi_MultiCardSwitch;
    const int32_t lift = c.infoRows - kInfoLineRows;
    EXPECT_EQ(s.wb_Y, baseSwitch + lift);
    EXPECT_GE(s.wb_Y, c.infoRows) << "the info line covers no row of the switch";
    EXPECT_EQ(s.wb_Height, c.cdMarkers ? 16 : 14);
    EXPECT_EQ(h.View(0).tsv_Top, baseTop + lift);
    for (const WindowButton& e : h.tracks[0].si_HeaderElements)
        if (e.wb_Height > 0)
            EXPECT_GT(e.wb_Y, s.wb_Y + s.wb_Height) << "the switch's frame ends above the header row";
    if (c.cdMarkers)
        RemoveNode(ToNode(&marker));
}

// Pressed, the switch bypasses the master section with its AUX paths and sends the pairs to
// their own outputs; released, the master plays again with the flags it kept.
TEST(TrackHeadersTest, TheMultiCardSwitchBypassesTheMaster)
{
    Headers h;
    MixMaster master{};
    master.mm_Flags = MM_LINKED | MM_AUX1_ON | MM_AUX2_ON | MM_AUX1_RETURN | MM_AUX2_RETURN | MM_AUX1_OWNDEVICE |
                      MM_AUX2_OWNDEVICE | MM_LIMITER;
    h.project->pi_MixMaster = &master;
    h.project->pi_OutputMode = 1;
    const WindowButton& s = h.p()->pi_MultiCardSwitch;
    ASSERT_GT(s.wb_Height, 0);
    TrackHeaderPress(h.p(), s.wb_X + s.wb_Width / 2, s.wb_Y + s.wb_Height / 2, MOUSE_LBUTTON);
    EXPECT_EQ(s.wb_State & 1, 1);
    EXPECT_EQ(master.mm_Flags, uint32_t(MM_LINKED | MM_LIMITER | MM_BYPASS_MASTER));
    EXPECT_EQ(h.project->pi_OutputMode, 2);
    TrackHeaderPress(h.p(), s.wb_X + s.wb_Width / 2, s.wb_Y + s.wb_Height / 2, MOUSE_LBUTTON);
    EXPECT_EQ(s.wb_State & 1, 0);
    EXPECT_EQ(master.mm_Flags, uint32_t(MM_LINKED | MM_LIMITER));
    EXPECT_EQ(h.project->pi_OutputMode, 1);
    h.project->pi_MixMaster = nullptr;
}

INSTANTIATE_TEST_SUITE_P(InfoLines, MultiCardSwitchTest,
                         ::testing::Values(SwitchCase{kInfoLineRows, false}, SwitchCase{kInfoLineRows, true},
                                           SwitchCase{23, false}, SwitchCase{23, true}));

// The CD marker bar's "Track" and "SubIndex" captions keep 10 rows apart at the standard info
// line and move apart as a taller font draws them taller: the font's text is two rows shorter
// than the info line, and of its height only the three rows under the baseline of "Track" (no
// descender) may be shared with the caption below. The "Track" caption stays under the info line.
struct CaptionCase {
    int32_t infoRows;
    bool grid;
};
class CDCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CDCaptionTest, TrackAndSubIndexDoNotOverlap)
{
    const CaptionCase c = GetParam();
    Headers h;
    PlayListEntry marker{};
    marker.pl_Flags = CURSOR_CDTRACK;
    AddTail(&h.project->pi_Markers, ToNode(&marker));
    h.p()->pi_GridShown = c.grid ? 1 : 0;
    ASSERT_EQ(LayoutProjektView(h.p(), 800, 800, 50, h.panes, c.infoRows), 1);
    const CDCaptionRows rows = PlaceCDCaptions(h.p(), c.infoRows);
    const int32_t bar = c.grid ? kMarkerBarHeight : 0;
    EXPECT_EQ(rows.cr_Track, h.View(0).tsv_Top - bar - 35);
    EXPECT_GE(rows.cr_Track, c.infoRows) << "the info line covers no row of the Track caption";
    const int32_t textRows = c.infoRows - 2;
    if (c.infoRows == kInfoLineRows)
        EXPECT_EQ(rows.cr_SubIndex - rows.cr_Track, 10);
    EXPECT_GE(rows.cr_SubIndex - rows.cr_Track, textRows - 3) << "SubIndex starts below the ink of Track";
    RemoveNode(ToNode(&marker));
}

INSTANTIATE_TEST_SUITE_P(InfoLines, CDCaptionTest,
                         ::testing::Values(CaptionCase{kInfoLineRows, false}, CaptionCase{kInfoLineRows, true},
                                           CaptionCase{23, false}, CaptionCase{23, true}));

} // namespace
