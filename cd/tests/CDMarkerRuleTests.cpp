/*
 * Checks the marker functions on small projects: where a marker lands, which ones are refused and
 * with what message, how they are numbered, and what the windows hear about it. Markers are made
 * in two ways: SetCDMarker applies the snapping and distance rules, while AddMarker puts an entry
 * down directly, so that states the rules would refuse can be built. The fixture calls InitPrim
 * before each test and ExitPrim after it; the tests delete their own projects.
 */
#include <gtest/gtest.h>

#include "cd/CDMarkers.h"
#include "cd/tests/CDTestSupport.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/ProjektChangeBatch.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/testing/RecordingViews.h"

namespace {

class CDMarkerRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitPrim(), 1);
        // The tests compare the whole text shown, with the %ld places filled in, so the strings
        // are registered here under their numbers.
        RegisterString(185, "Zwischen zwei Tracks müssen mindestens 4 Sekunden liegen!");
        RegisterString(628, "Der Track Marker %ld ist zu nah am vorherigen Track Marker. Die minimale Distanz beträgt 4 Sekunden!");
        RegisterString(629, "Der Sub  Marker Track %ld Subindex %ld ist zu nah am vorhergehenden Track Marker. Die minimale Distanz ist 4 Sekunden!");
    }
    void TearDown() override { ExitPrim(); }
    TestUiBridge ui;
    ScopedUiBridge use{ui};
};

TEST_F(CDMarkerRules, SnappingToCdFrames)
{
    ProjektInfo* p48 = MakeCdProject(PK_WAVE, 48000);
    ProjektInfo* p44 = MakeCdProject(PK_WAVE, 44100);
    // A CD frame is 1/75 second: 48000 / 75 = 640 samples, 44100 / 75 = 588. A position goes down
    // to the start of its frame, so 3 * 588 + 587 = 2351 gives 1764, and a negative one goes to 0.
    EXPECT_EQ(SnapToCDFrame(p48, 1000), 640);
    EXPECT_EQ(SnapToCDFrame(p44, 588 * 3 + 587), 588 * 3);
    EXPECT_EQ(SnapToCDFrame(p44, -5), 0);
    DeleteProjekt(p48);
    DeleteProjekt(p44);
}

// The marker edits tell the windows what they touched: the markers always, the range when the
// cursor went to the new marker, the whole window when the first CD marker came or the last
// one went (the track views then show the CD layout or no longer do).
TEST_F(CDMarkerRules, MarkerEditsTellTheWindowsWhatTheyTouched)
{
    ProjektInfo* p = MakeCdProject(PK_VIP);
    RecordingProjektViews views;
    ScopedProjektViews useViews{views};

    ASSERT_NE(SetCDMarker(p, kCDTrack, "first", 0, 0), nullptr);
    EXPECT_EQ(views.Count("MarkersChanged", p), 1);
    EXPECT_EQ(views.Count("RangeChanged", p), 1) << "the cursor moved to the marker";
    EXPECT_EQ(views.Count("ProjektChanged", p), 1) << "the first CD marker";

    views.Clear();
    ASSERT_NE(SetCDMarker(p, kCDSubIndex, "sub", 10 * 44100, 0), nullptr);
    EXPECT_EQ(views.Count("MarkersChanged", p), 1);
    EXPECT_EQ(views.Count("ProjektChanged", p), 0) << "only the markers and the range changed";

    views.Clear();
    // DeleteCDMarker works at the cursor, so both ends of the range are put on the subindex
    // marker; 441000 is 750 * 588 and snaps to itself.
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = SnapToCDFrame(p, 10 * 44100);
    ASSERT_EQ(DeleteCDMarker(p), 1);
    EXPECT_EQ(views.Count("MarkersChanged", p), 1);
    EXPECT_EQ(views.Count("ProjektChanged", p), 0) << "a CD marker is left";

    views.Clear();
    EXPECT_EQ(RemoveAllCDMarkers(p), 1);
    EXPECT_EQ(views.Count("MarkersChanged", p), 1);
    EXPECT_EQ(views.Count("ProjektChanged", p), 1);
    DeleteProjekt(p);
}

// A step that sets or removes several CD markers tells each kind of change once: a later track
// marker that brings one at 0, the track markers at the objects, the removal of them all.
TEST_F(CDMarkerRules, AStepOfSeveralMarkersTellsEachKindOnce)
{
    ProjektInfo* p = MakeCdProject(PK_VIP);
    RecordingProjektViews views;
    ScopedProjektViews useViews{views};
    // MarkersChanged must come exactly once, the other kinds at most once. Clearing at the end
    // makes each check cover one step.
    auto once = [&](const char* what) {
        for (const char* kind : {"MarkersChanged", "RangeChanged", "ProjektChanged"})
            EXPECT_LE(views.Count(kind, p), 1) << what << ": " << kind;
        EXPECT_EQ(views.Count("MarkersChanged", p), 1) << what;
        views.Clear();
    };
    // Each call is one step, as the command that makes it begins one.
    auto step = [](auto call) {
        // The batch ends as this lambda returns, after call() has run, so the views are counted
        // outside it.
        ProjektChangeBatch batch;
        return call();
    };
    ASSERT_NE(step([&] { return SetCDMarker(p, kCDTrack, "b", 441000, 0); }), nullptr);
    ASSERT_EQ(p->pi_MarkerCount, 2);
    EXPECT_EQ(views.Count("RangeChanged", p), 1);
    once("a later track marker and the one at 0");
    ASSERT_NE(step([&] { return SetCDMarker(p, kCDSubIndex, "s", 600000, 0); }), nullptr);
    once("a subindex");
    // Two track markers and one subindex make 3.
    EXPECT_EQ(step([&] { return RemoveAllCDMarkers(p); }), 3);
    once("all removed");
    DeleteProjekt(p);
}

TEST_F(CDMarkerRules, TrackMarkersNearTheStartGoToZeroAndLaterOnesBringOne)
{
    ProjektInfo* p = MakeCdProject(PK_VIP);
    // 3.5 seconds are 154350 samples, under the 4 second distance, so the marker itself moves to 0
    // and no second one is made.
    ASSERT_NE(SetCDMarker(p, kCDTrack, "a", 44100 * 35 / 10, 0), nullptr);
    ASSERT_EQ(p->pi_MarkerCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&p->pi_Markers)->pl_Left, 0);
    RemoveAllCDMarkers(p);
    EXPECT_EQ(p->pi_MarkerCount, 0);

    const int32_t undoBefore = p->pi_UndoCount;
    // Ten seconds and 100 samples: the marker snaps back to 441000, and the cursor goes to that
    // snapped place, not to the one at 0.
    ASSERT_NE(SetCDMarker(p, kCDTrack, "b", 441000 + 100, 0), nullptr);
    ASSERT_EQ(p->pi_MarkerCount, 2);
    EXPECT_EQ(ListFirst<PlayListEntry>(&p->pi_Markers)->pl_Left, 0);
    EXPECT_EQ(ListNext(ListFirst<PlayListEntry>(&p->pi_Markers))->pl_Left, 441000);
    EXPECT_EQ(p->pi_UndoCount - undoBefore, 2);  // each with its own undo step
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 441000);
    DeleteProjekt(p);
}

TEST_F(CDMarkerRules, FourSecondRules)
{
    ProjektInfo* p = MakeCdProject(PK_WAVE);
    // The edge case of 4 * 44100 = 176400 samples is 300 whole CD frames, so snapping does not
    // shift it.
    ASSERT_NE(SetCDMarker(p, kCDTrack, "", 0, 0), nullptr);
    // Exactly 4 s is refused when setting (inclusive), with string 185.
    EXPECT_EQ(SetCDMarker(p, kCDTrack, "", 4 * 44100, 0), nullptr);
    EXPECT_TRUE(ui.Shown("Zwischen zwei Tracks müssen mindestens 4 Sekunden liegen!"));
    // Emptied so that the next check sees only what the silent call would show.
    ui.ClearEvents();
    EXPECT_EQ(SetCDMarker(p, kCDTrack, "", 4 * 44100, 1), nullptr);  // internal: silent
    EXPECT_TRUE(ui.BoxTexts().empty());
    // ... but the distance check accepts exactly 4 s.
    AddMarker(p, 4 * 44100, CURSOR_CDTRACK);
    RenumberCDMarkers(p);
    EXPECT_EQ(CheckCDMarkerDistance(p), 1);
    // One CD frame behind track 2. Renumbering makes it track 2, subindex 1, the numbers the
    // message shows.
    AddMarker(p, 4 * 44100 + 588, CURSOR_CDSUBINDEX);
    RenumberCDMarkers(p);
    EXPECT_EQ(CheckCDMarkerDistance(p), 0);
    EXPECT_TRUE(ui.Shown("Der Sub  Marker Track 2 Subindex 1 ist zu nah am vorhergehenden Track Marker. Die minimale Distanz ist 4 Sekunden!"));
    DeleteProjekt(p);
}

TEST_F(CDMarkerRules, OnlyTheSameKindBlocksAPosition)
{
    ProjektInfo* p = MakeCdProject(PK_WAVE);
    ASSERT_NE(SetCDMarker(p, kCDPause, "", 10 * 44100, 0), nullptr);
    EXPECT_NE(SetCDMarker(p, kCDSubIndex, "s", 10 * 44100, 0), nullptr);
    EXPECT_EQ(SetCDMarker(p, kCDSubIndex, "s", 10 * 44100, 0), nullptr);
    EXPECT_EQ(SetCDMarker(p, kCDPause, "", 10 * 44100, 0), nullptr);
    // The refused calls added nothing, and neither of these kinds brings a track marker at 0 as a
    // late track marker does.
    EXPECT_EQ(CountCDMarkers(p), 2);
    DeleteProjekt(p);
}

TEST_F(CDMarkerRules, RenumberingTracksAndSubindexes)
{
    ProjektInfo* p = MakeCdProject(PK_WAVE);
    const uint32_t T = CURSOR_CDTRACK, S = CURSOR_CDSUBINDEX;
    // A subindex before the first track marker counts under track 0, and the subindex count starts
    // again at each track marker. The markers lie 1000 samples apart, far under 4 seconds, which
    // renumbering does not mind.
    const uint32_t kinds[] = {S, T, S, S, T, S};
    for (int i = 0; i < 6; ++i)
        AddMarker(p, i * 1000, kinds[i]);
    RenumberCDMarkers(p);
    const int32_t tracks[] = {0, 1, 1, 1, 2, 2};
    // -1 stands for a track marker, whose pl_Bottom is left out of the check.
    const int32_t subs[] = {1, -1, 1, 2, -1, 1};
    int i = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers)) {
        EXPECT_EQ(m->pl_Top, tracks[i]) << i;
        if (subs[i] > 0) {
            EXPECT_EQ(m->pl_Bottom, subs[i]) << i;
        }
        ++i;
    }
    DeleteProjekt(p);
}

// The delete command takes the markers at the cursor one by one, plain or CD markers alike;
// a marker elsewhere stays.
TEST_F(CDMarkerRules, DeleteTakesAnyMarkerAtTheCursor)
{
    for (int kind : {int(PK_WAVE), int(PK_VIP)}) {
        SCOPED_TRACE(kind);
        ProjektInfo* p = MakeCdProject(kind);
        AddMarker(p, 5000, 0, "plain");
        AddMarker(p, 5000, CURSOR_CDSUBINDEX, "cd");
        AddMarker(p, 7000, 0, "elsewhere");
        p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 5000;
        // Three markers become two, then one; the third call finds none at 5000 and returns 0.
        EXPECT_EQ(DeleteCDMarker(p), 1);
        EXPECT_EQ(p->pi_MarkerCount, 2);
        EXPECT_EQ(DeleteCDMarker(p), 1);
        ASSERT_EQ(p->pi_MarkerCount, 1);
        EXPECT_STREQ(ListFirst<PlayListEntry>(&p->pi_Markers)->pl_Name, "elsewhere");
        EXPECT_EQ(DeleteCDMarker(p), 0);
        EXPECT_EQ(p->pi_MarkerCount, 1);
        DeleteProjekt(p);
    }
}

TEST_F(CDMarkerRules, OneTrackStereoVipAndCatalogs)
{
    ProjektInfo* wave = MakeCdProject(PK_WAVE);
    EXPECT_FALSE(IsCDTocVip(wave));
    EXPECT_FALSE(IsCDTocVip(nullptr));
    ProjektInfo* vip = MakeCdProject(PK_VIP);
    ListFirst<SampleInfo>(&vip->pi_Samples)->si_Channels = 2;
    EXPECT_TRUE(IsCDTocVip(vip));
    ListFirst<SampleInfo>(&vip->pi_Samples)->si_Channels = 1;
    EXPECT_FALSE(IsCDTocVip(vip));
    // An empty catalog number passes, as do 13 digits; 14 digits or a text with a letter do not.
    EXPECT_TRUE(IsValidCatalog(""));
    EXPECT_TRUE(IsValidCatalog("4006381333931"));
    EXPECT_FALSE(IsValidCatalog("40063813339312"));
    EXPECT_FALSE(IsValidCatalog("40063813A"));
    DeleteProjekt(wave);
    DeleteProjekt(vip);
}

TEST_F(CDMarkerRules, DragFindsTheTrackAndTheDropPoint)
{
    ProjektInfo* p = MakeCdProject(PK_WAVE);
    AddMarker(p, 0, CURSOR_CDTRACK);
    AddMarker(p, 300000, CURSOR_CDTRACK);
    // Position 100 lies in the track that starts at 0. The range becomes that track, up to the
    // sample before the next track marker.
    EXPECT_EQ(BeginCDTrackDrag(p, 100), 1);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 0);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 299999);
    // The distance is marker minus position, here to the marker at 300000: positive before it,
    // negative behind it.
    EXPECT_EQ(DistanceToCDTrackMarker(p, 299000), 1000);
    EXPECT_EQ(DistanceToCDTrackMarker(p, 301000), -1000);
    // -1 means no move: the drop is on the track's own start or right behind its last sample. A
    // point before the track is kept, as 100 is, while one behind it comes out earlier, 500000 as
    // 400000.
    EXPECT_EQ(CDTrackDropPoint(0, 299999, 0), -1);
    EXPECT_EQ(CDTrackDropPoint(0, 299999, 300000), -1);
    EXPECT_EQ(CDTrackDropPoint(300000, 400000, 500000), 400000);
    EXPECT_EQ(CDTrackDropPoint(300000, 400000, 100), 100);
    // A marker exactly at the position does not count, so 0 finds no track although one starts
    // there.
    EXPECT_EQ(BeginCDTrackDrag(p, 0), 0);  // no track marker before the position
    DeleteProjekt(p);
}

} // namespace
