// The landmark distances the view jumps by, and the range-length recall of F1..F10.
#include "edit/ObjectEdges.h"

#include "edit/RangeLength.h"
#include "edit/RangesMarkers.h"
#include "edit/testing/VipFixture.h"

#include <utility>

namespace {

class ObjectEdgesTest : public VipFixture {};

TEST_F(ObjectEdgesTest, DistancesToObjectEdgesAcrossTracks)
{
    // Track 0: [1000, 2000) with its hotspot at 1300; [5000, 6000). Track 1: [1500, 1800).
    PlayListEntry* a = Object(Track(0), 1000, 2000);
    a->pl_Hotspot = 300;
    Object(Track(0), 5000, 6000);
    Object(Track(1), 1500, 1800);
    const struct {
        int32_t p;
        int32_t next;
        int32_t prev;
    } cases[] = {
        {0, 1000, 0},       // before everything; nothing lies behind
        {1000, 300, 0},     // an object starting exactly here is not "next": its hotspot is
        {1300, 200, 300},   // track 1's start at 1500 beats the end at 2000
        {1600, 200, 100},   // track 1's end at 1800; back to its start at 1500
        {2000, 3000, 200},  // the next object's start; back to track 1's end at 1800
        {7000, 0, 1000},    // past everything
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DistanceToNextObjectEdge(vip, c.p), c.next) << c.p;
        EXPECT_EQ(DistanceToPrevObjectEdge(vip, c.p), c.prev) << c.p;
    }
    // Per track the first object with an edge decides.
    EXPECT_EQ(NextObjectEdgeInTrack(Track(0), 1300), 700);
    EXPECT_EQ(PrevObjectEdgeInTrack(Track(0), 5500), 500);
    EXPECT_EQ(NextObjectEdgeInTrack(Track(3), 0), 0);
    // Wave projects have no objects.
    EXPECT_EQ(DistanceToNextObjectEdge(wave, 0), 0);
    EXPECT_EQ(DistanceToPrevObjectEdge(nullptr, 0), 0);
}

TEST_F(ObjectEdgesTest, SnapDistanceFindsTheNearestEdgeMarkerOrTheStart)
{
    // Track 0: [1000, 2000) with its hotspot at 1300 and fades of 200 and 400; track 1: a
    // selected object [3000, 3500); a marker at 6000.
    PlayListEntry* a = Object(Track(0), 1000, 2000);
    a->pl_Hotspot = 300;
    a->pl_FadeIn = 200;
    a->pl_FadeOut = 400;
    Object(Track(1), 3000, 3500, 1000, OBJ_SELECTED);
    SetRange(vip, 6000, 6000);
    ASSERT_NE(StoreMarker(vip, 1, 0), nullptr);
    const struct {
        int32_t p;
        uint32_t mask;
        int centres;
        int32_t d;
    } cases[] = {
        {5, 0, 0, -5},          // the project start beats the edge 995 away
        {900, 0, 0, 100},       // the start
        {1150, 0, 0, -150},     // start and hotspot equally far: the one met first
        {1290, 0, 0, 10},       // the hotspot
        {1150, 0, 1, -50},      // fade-in centre 1100
        {1750, 0, 1, 50},       // fade-out centre 1800, not the end
        {3100, 0, 0, -100},     // the selected object attracts without a mask ...
        {3100, OBJ_SELECTED, 0, -1100}, // ... and not with one: back to the end at 2000
        {5900, 0, 0, 100},      // the marker
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSnapDistance(vip, c.p, c.mask, c.centres, 0), c.d) << c.p << " mask " << c.mask;
    // One track: the better of `best` and its own nearest edge.
    EXPECT_EQ(NearestObjectEdge(vip, Track(0), 1900, 50, 0, 0, 0), 50);
    EXPECT_EQ(NearestObjectEdge(vip, Track(0), 1990, 50, 0, 0, 0), 10);
    EXPECT_EQ(NearestObjectEdge(vip, Track(3), 5000, 70, 0, 0, 0), 70);
    // A wave project: markers and the start only.
    EXPECT_EQ(GetSnapDistance(wave, 100), -100);
}

// A loop of 1000 source frames from 0 placed at 0 restarts at 1000, 2000, ...: those attract
// unless loops are left out.
TEST_F(ObjectEdgesTest, LoopRestartsAttractUnlessLoopsAreLeftOut)
{
    PlayListEntry* loop = Object(Track(0), 0, 4000, 0, OBJ_LOOP);
    loop->pl_LoopStart = 0;
    loop->pl_LoopEnd = 1000;
    for (const auto& [p, d] : {std::pair{1010, -10}, {1990, 10}, {2400, -400}, {3600, 400}})
        EXPECT_EQ(GetSnapDistance(vip, p, 0, 0, 0), d) << p;
    EXPECT_EQ(GetSnapDistance(vip, 2400, 0, 0, 1), 1600);
    // A selected loop object still snaps to its loop restarts.
    loop->pl_ObjFlags |= OBJ_SELECTED;
    EXPECT_EQ(GetSnapDistance(vip, 2100, OBJ_SELECTED, 0, 0), -100);
}

TEST_F(ObjectEdgesTest, DistancesToMarkersSkipAMarkerAtThePosition)
{
    EXPECT_EQ(DistanceToNextMarker(vip, 0), 0);
    EXPECT_EQ(DistanceToPrevMarker(vip, 100), 0);
    const int32_t positions[] = {500, 2000, 900};
    for (int32_t n = 1; n <= 3; ++n) {
        SetRange(vip, positions[n - 1], positions[n - 1]);
        ASSERT_NE(StoreMarker(vip, n, 0), nullptr);
    }
    EXPECT_EQ(DistanceToNextMarker(vip, 0), 500);
    EXPECT_EQ(DistanceToNextMarker(vip, 900), 1100);
    EXPECT_EQ(DistanceToPrevMarker(vip, 900), 400);
    EXPECT_EQ(DistanceToPrevMarker(vip, 2500), 500);
    EXPECT_EQ(DistanceToNextMarker(vip, 2000), 0);
    EXPECT_EQ(DistanceToPrevMarker(vip, 500), 0);
}

TEST_F(ObjectEdgesTest, RecallRangeLengthLaysTheStoredLengthAtTheRangeStart)
{
    SetRange(wave, 1000, 4000);
    wave->pi_RangeInfo.ri_Bottom = -100;
    wave->pi_RangeInfo.ri_Top = 100;
    StoreRange(wave, 3);
    const RangeInfo stored = wave->pi_RangeInfo;
    wave->pi_VerticalLock = 0;

    // No "F2": nothing changes.
    SetRange(wave, 50000, 50000);
    RecallRangeLength(wave, 2);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Right, 50000);
    EXPECT_EQ(wave->pi_RangeInfo.ri_StartChannel, -1);

    wave->pi_CurrentRange = FindRangeByName(wave, "F3");
    RecallRangeLength(wave, 3);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Left, 50000);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Right, 53000);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Bottom, stored.ri_Bottom);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Top, stored.ri_Top);
    // A range naming no tracks gets all of them; no range entry stays current.
    EXPECT_EQ(wave->pi_RangeInfo.ri_StartChannel, 0);
    EXPECT_EQ(wave->pi_RangeInfo.ri_EndChannel, wave->pi_Mode - 1);
    EXPECT_EQ(wave->pi_CurrentRange, nullptr);
    EXPECT_EQ(SysBase->sb_ActiveProjekt, wave);

    // Longer than the rest of the project: the range ends at the project's end.
    SetRange(wave, kWaveLength - 1000, kWaveLength - 1000);
    RecallRangeLength(wave, 3);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Right, kWaveLength);

    // Under the vertical lock the band is the whole first track's.
    wave->pi_VerticalLock = 1;
    SetRange(wave, 0, 0);
    RecallRangeLength(wave, 3);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Bottom, Source()->si_MinValue);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Top, Source()->si_MaxValue);
    RecallRangeLength(nullptr, 3);
}

TEST_F(ObjectEdgesTest, TheNextObjectOfTheFirstTrackThatHasOneWins)
{
    Object(Track(0), 1000, 2000);
    Object(Track(0), 9000, 9500);
    Object(Track(1), 3000, 4000);
    EXPECT_EQ(JumpToNextObject(vip, 1000), 9000) << "track 0 wins though track 1 starts earlier";
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 9000);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 9500);
    EXPECT_EQ(JumpToNextObject(vip, 9000), 9000) << "nothing starts later";
}

} // namespace
