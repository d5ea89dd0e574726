// The object drag engine: what a press hits, the steps' limits, moves between tracks, the
// growth of the VIP, the Ctrl copy and the undo step of a release.
#include <string>

#include "edit/Curves.h"
#include "edit/ObjectDrag.h"
#include "edit/ObjectNudge.h"
#include "edit/testing/VipFixture.h"
#include "store/VipChunks.h"
#include "platform/StringTable.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/TrackView.h"
#include "edit/testing/RecordingEditWindows.h"
#include "store/testing/RecordingViews.h"
#include "store/SampleOps.h"

namespace {

class ObjectDragTest : public VipFixture {
protected:
    TrackSectionView view{};

    void SetUp() override
    {
        VipFixture::SetUp();
        Settings.MouseModeOld = 0;
        Settings.MouseMode = 2;
        Settings.ObjectDef1 = 0;
        Settings.Flags &= ~int32_t(kLockNoMove | kLockNoVolume | kLockNoFade | kLockNoLength);
        MoveZoneKind = 0;
        ObjectLinkMode = LINK_SINGLE;
        vip->pi_Length = 100000;
        vip->pi_GridOn = 0;
        // 1000 pixels for 100000 samples: 100 samples a pixel; 100 pixels of values.
        view.tsv_Left = 0;
        view.tsv_Width = 1000;
        view.tsv_Top = 0;
        view.tsv_Height = 100;
        view.tsv_FirstSample = 0;
        view.tsv_LastSample = 100000;
        view.tsv_TopValue = 32767;
        view.tsv_BottomValue = -32768;
    }
    void TearDown() override
    {
        ObjectDrag = ObjectDragState{};
        ObjectLinkMode = LINK_SINGLE;
        VipFixture::TearDown();
    }
    // A press at sample position s (mid height) on a track, then steps and the release.
    int32_t Press(int32_t track, int32_t s, uint32_t keys = DRAG_KEY_LBUTTON)
    {
        return BeginObjectDragAt(vip, &view, track, s / 100, 50, keys);
    }
    void Move(int32_t track, int32_t s, uint32_t keys = DRAG_KEY_LBUTTON, int32_t y = 50)
    {
        DragObjectsAt(vip, &view, track, s / 100, y, keys);
    }
    void Release(uint32_t keys = DRAG_KEY_LBUTTON) { EndObjectDragAt(vip, keys); }
};

TEST_F(ObjectDragTest, APressInAnOverlapHitsTheLaterObject)
{
    Object(Track(0), 0, 50000);
    PlayListEntry* later = Object(Track(0), 30000, 80000);
    EXPECT_EQ(ObjectAtPoint(vip, Track(0), &view, 400, 50), later);
    EXPECT_EQ(ObjectAtPoint(vip, Track(0), &view, 900, 50), nullptr);
}

TEST_F(ObjectDragTest, TheZonesOfAnObject)
{
    Track(0)->si_TrackFlags |= 0x1000 | 0x2000;
    PlayListEntry* o = Object(Track(0), 10000, 50000);
    o->pl_FadeIn = 5000;
    o->pl_FadeOut = 5000;
    o->pl_Volume = 0xFFFF;  // the volume line at the top
    EXPECT_EQ(ObjectZoneAt(vip, Track(0), &view, o, 101, 98), DRAG_START);
    EXPECT_EQ(ObjectZoneAt(vip, Track(0), &view, o, 499, 98), DRAG_END);
    EXPECT_EQ(ObjectZoneAt(vip, Track(0), &view, o, 151, 2), DRAG_FADEIN);
    EXPECT_EQ(ObjectZoneAt(vip, Track(0), &view, o, 447, 2), DRAG_FADEOUT);
    EXPECT_EQ(ObjectZoneAt(vip, Track(0), &view, o, 301, 2), DRAG_VOLUME);
    EXPECT_EQ(ObjectZoneAt(vip, Track(0), &view, o, 300, 60), DRAG_MOVE);
    MoveZoneKind = 3;
    EXPECT_EQ(ObjectZoneAt(vip, Track(0), &view, o, 300, 60), DRAG_NOMOVE);
}

TEST_F(ObjectDragTest, AMoveLeftStopsAtTheStartAndTheReleaseTakesOneUndoStep)
{
    PlayListEntry* o = Object(Track(0), 10000, 20000);
    const int32_t undo = vip->pi_UndoCount;
    Press(0, 15000);
    EXPECT_TRUE(o->pl_ObjFlags & OBJ_SELECTED);
    Move(0, 0);
    EXPECT_EQ(o->pl_Start, 0);
    EXPECT_EQ(o->pl_End, 10000);
    Release();
    EXPECT_EQ(vip->pi_UndoCount, undo + 1);
    EXPECT_FALSE(ObjectDrag.active);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectDragTest, WithMagneticSnappingAMovePastTheStartIsRefused)
{
    vip->pi_GridOn = 1;
    vip->pi_GridType = 1;
    PlayListEntry* o = Object(Track(0), 10000, 20000);
    Press(0, 15000);
    Move(0, 0);
    EXPECT_EQ(o->pl_Start, 10000);
    Release();
}

TEST_F(ObjectDragTest, AnObjectDroppedPastTheEndGrowsTheVip)
{
    PlayListEntry* o = Object(Track(1), 50000, 90000);
    Press(1, 60000);
    Move(1, 90000);
    EXPECT_EQ(o->pl_End, 120000);
    Release();
    EXPECT_EQ(vip->pi_Length, 150000);
}

TEST_F(ObjectDragTest, ObjectsMoveBetweenTracksAsABlock)
{
    PlayListEntry* a = Object(Track(0), 10000, 20000, 1000, OBJ_SELECTED);
    PlayListEntry* b = Object(Track(1), 30000, 40000, 1000, OBJ_SELECTED);
    Press(0, 15000);
    Move(3, 15000);
    // The lower object stays on the last track: the block moves two tracks, not three.
    EXPECT_EQ(Track(2)->si_ObjectCount, 1);
    EXPECT_EQ(Track(3)->si_ObjectCount, 1);
    EXPECT_EQ(At(Track(2), 0), a);
    EXPECT_EQ(At(Track(3), 0), b);
    Move(0, 15000);
    Release();
    EXPECT_EQ(At(Track(0), 0), a);
    EXPECT_EQ(At(Track(1), 0), b);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectDragTest, AStartDragMovesTheStartsThatMatchTheDraggedOne)
{
    Track(0)->si_TrackFlags &= ~0x1000u;
    PlayListEntry* a = Object(Track(0), 10000, 20000, 1000, OBJ_SELECTED);
    PlayListEntry* b = Object(Track(1), 10000, 30000, 1000, OBJ_SELECTED);
    PlayListEntry* c = Object(Track(2), 12000, 30000, 1000, OBJ_SELECTED);
    BeginObjectDragAt(vip, &view, 0, 101, 98, DRAG_KEY_LBUTTON);
    ASSERT_EQ(ObjectDrag.mode, DRAG_START);
    DragObjectsAt(vip, &view, 0, 151, 98, DRAG_KEY_LBUTTON);
    EXPECT_EQ(a->pl_Start, 15000);
    EXPECT_EQ(b->pl_Start, 15000);
    EXPECT_EQ(c->pl_Start, 12000);
    // Past the end the start stops one frame before it.
    DragObjectsAt(vip, &view, 0, 600, 98, DRAG_KEY_LBUTTON);
    EXPECT_EQ(a->pl_Start, 19999);
    Release();
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectDragTest, CtrlWithoutAMoveTogglesAndCtrlWithAMoveCopiesOnce)
{
    PlayListEntry* o = Object(Track(0), 10000, 20000, 1000, OBJ_SELECTED);
    Press(0, 15000, DRAG_KEY_LBUTTON | DRAG_KEY_CONTROL);
    Release(DRAG_KEY_LBUTTON | DRAG_KEY_CONTROL);
    EXPECT_FALSE(o->pl_ObjFlags & OBJ_SELECTED);

    o->pl_ObjFlags |= OBJ_SELECTED;
    Press(0, 15000, DRAG_KEY_LBUTTON | DRAG_KEY_CONTROL);
    Move(0, 15600, DRAG_KEY_LBUTTON | DRAG_KEY_CONTROL);
    Move(0, 25000, DRAG_KEY_LBUTTON | DRAG_KEY_CONTROL);
    Release(DRAG_KEY_LBUTTON | DRAG_KEY_CONTROL);
    ASSERT_EQ(Track(0)->si_ObjectCount, 2);
    EXPECT_EQ(o->pl_Start, 10000) << "the original stays";
    EXPECT_EQ(At(Track(0), 1)->pl_Start, 20000);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectDragTest, AStereoObjectIsNotDroppedOnAMonoTrack)
{
    ProjektInfo* stereo = MakeWave("Stereo", 50000);
    GetProjektSample(stereo, 0)->si_Flags |= MEM_STEREO;
    PlayListEntry* o = Object(Track(0), 10000, 20000);
    o->pl_Sample->si_Users--;
    o->pl_Sample = LockSample(GetProjektSample(stereo, 0));
    o->pl_Projekt = stereo;
    RegisterString(IdsStereoObjectRefused, "Mono-Samples ...");
    Press(0, 15000);
    Move(1, 15000);
    EXPECT_EQ(Track(0)->si_ObjectCount, 1);
    Release();
    EXPECT_TRUE(ui.Shown("Mono-Samples ..."));
    GetProjektSample(stereo, 0)->si_Flags &= ~MEM_STEREO;
}

TEST_F(ObjectDragTest, ALassoSelectsWhatItTouchesAndNothingWhenItHasNoWidth)
{
    PlayListEntry* a = Object(Track(0), 10000, 20000);
    PlayListEntry* b = Object(Track(1), 30000, 40000);
    PlayListEntry* c = Object(Track(3), 30000, 40000);
    EXPECT_EQ(Press(0, 50000), PRESS_LASSO);
    Release();
    EXPECT_FALSE((a->pl_ObjFlags | b->pl_ObjFlags | c->pl_ObjFlags) & OBJ_SELECTED);

    EXPECT_EQ(Press(0, 15000), PRESS_DONE) << "a press on an object";
    Release();
    a->pl_ObjFlags &= ~OBJ_SELECTED;
    BeginObjectDragAt(vip, &view, 0, 250, 50, DRAG_KEY_LBUTTON);
    ASSERT_EQ(ObjectDrag.lasso, 2);
    Move(1, 35000);
    Release();
    EXPECT_FALSE(a->pl_ObjFlags & OBJ_SELECTED) << "left of the lasso";
    EXPECT_TRUE(b->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_FALSE(c->pl_ObjFlags & OBJ_SELECTED) << "below the lasso's tracks";
}

TEST_F(ObjectDragTest, ALassoDraggedLeftInLassoModeSelectsCurvePoints)
{
    Settings.MouseMode = 0x100;
    Track(0)->si_TrackFlags |= 0x4000;
    PlayListEntry* o = Object(Track(0), 10000, 20000);
    PlayListEntry* point = InsertRubberBandPoint(Track(0), 15000, 1000, 0, 0, 1);
    ASSERT_NE(point, nullptr);
    BeginObjectDragAt(vip, &view, 0, 300, 98, DRAG_KEY_LBUTTON);
    ASSERT_EQ(ObjectDrag.lasso, 2);
    Move(0, 5000, DRAG_KEY_LBUTTON, 98);
    Release();
    EXPECT_TRUE(point->pl_Flags & 1);
    EXPECT_FALSE(o->pl_ObjFlags & OBJ_SELECTED);
}

TEST_F(ObjectDragTest, AFreehandStrokeDrawsTheVolumeCurve)
{
    Settings.MouseMode = 0x20;
    RegisterString(IdsActivateVolumeCurve, "Bitte aktivieren Sie erst die Volumenkurve");
    Track(0)->si_TrackFlags &= ~0x4000u;
    BeginObjectDragAt(vip, &view, 0, 100, 50, DRAG_KEY_LBUTTON);
    Release();
    EXPECT_TRUE(ui.ShownContaining("Bitte aktivieren Sie erst die Volumenkurve"));
    EXPECT_EQ(Track(0)->si_VolumeCurveCount, 0);

    Track(0)->si_TrackFlags |= 0x4000;
    const int32_t undo = vip->pi_UndoCount;
    BeginObjectDragAt(vip, &view, 0, 100, 50, DRAG_KEY_LBUTTON);
    for (int x = 110; x <= 200; x += 10)
        DragObjectsAt(vip, &view, 0, x, 20, DRAG_KEY_LBUTTON);
    Release();
    EXPECT_EQ(Track(0)->si_VolumeCurveCount, 10);
    EXPECT_EQ(vip->pi_UndoCount, undo + 1);
    // A second stroke over the same stretch replaces the points it passes.
    BeginObjectDragAt(vip, &view, 0, 100, 80, DRAG_KEY_LBUTTON);
    DragObjectsAt(vip, &view, 0, 205, 80, DRAG_KEY_LBUTTON);
    Release();
    EXPECT_EQ(Track(0)->si_VolumeCurveCount, 1);
}

// A curve point drag and a freehand stroke show the point under the pen in the info line: at
// the press, after every step, with the point's new place and value and the curve it is on.
TEST_F(ObjectDragTest, CurvePointDragsAndStrokesShowThePointInTheInfoLine)
{
    RecordingProjektViews views;
    ScopedProjektViews use{views};
    RecordingEditWindows feedback{views};
    ScopedEditWindows useFeedback{feedback};
    Settings.MouseMode = 0;
    Track(0)->si_TrackFlags |= TF_VOLUMECURVE | TF_PANCURVE;
    PlayListEntry* pan = InsertRubberBandPoint(Track(0), 30000, 0, 0, 1, 1);
    ASSERT_NE(pan, nullptr);
    BeginObjectDragAt(vip, &view, 0, 300, RubberBandValueToPixel(&view, 0, 1), DRAG_KEY_LBUTTON);
    ASSERT_EQ(ObjectDrag.curvePoint, pan);
    ASSERT_EQ(views.Count("CurvePointInfoChanged", vip), 1) << "shown at the press";
    EXPECT_EQ(views.Last("CurvePointInfoChanged")->from, 1) << "the pan curve";
    Move(0, 40000, DRAG_KEY_LBUTTON, 20);
    ASSERT_EQ(views.Count("CurvePointInfoChanged", vip), 2);
    EXPECT_EQ(views.Last("CurvePointInfoChanged")->to, pan->pl_Left);
    EXPECT_EQ(views.Last("CurvePointInfoChanged")->value, pan->pl_Value);
    EXPECT_NE(pan->pl_Left, 30000) << "the point moved";
    Release();

    views.Clear();
    Settings.MouseMode = 0x20;
    BeginObjectDragAt(vip, &view, 0, 100, 50, DRAG_KEY_LBUTTON);
    DragObjectsAt(vip, &view, 0, 102, 50, DRAG_KEY_LBUTTON);
    EXPECT_EQ(views.Count("CurvePointInfoChanged", vip), 0) << "no point is drawn within 3 pixels";
    DragObjectsAt(vip, &view, 0, 120, 30, DRAG_KEY_LBUTTON);
    ASSERT_EQ(views.Count("CurvePointInfoChanged", vip), 1);
    EXPECT_EQ(views.Last("CurvePointInfoChanged")->from, 0) << "the volume curve";
    EXPECT_EQ(views.Last("CurvePointInfoChanged")->to, PixelToSample(&view, 120));
    EXPECT_EQ(views.Last("CurvePointInfoChanged")->value, RubberBandValueAt(&view, 30, 0));
    Release();
}

// The feedback of a drag is inverted over the window's picture: every figure drawn is taken
// away again with the same geometry, and no track is drawn anew before the release.
TEST_F(ObjectDragTest, StepsInvertOutlinesInsteadOfRedrawingTracks)
{
    RecordingProjektViews views;
    ScopedProjektViews use{views};
    RecordingEditWindows feedback{views};
    ScopedEditWindows useFeedback{feedback};
    Object(Track(0), 10000, 20000);
    Press(0, 15000);
    EXPECT_EQ(views.Count("XorObjectOutlines", vip), 1);
    for (int32_t s : {20000, 30000, 25000})
        Move(1, s);
    EXPECT_EQ(views.Count("XorObjectOutlines", vip), 7) << "one figure out and one in per step";
    EXPECT_EQ(views.Count("TrackChanged") + views.Count("ProjektChanged"), 0)
        << "the steps leave the tracks' pictures alone";
    Release();
    EXPECT_EQ(views.Count("XorObjectOutlines", vip) % 2, 0) << "the release takes the figure away";
    EXPECT_EQ(views.Count("ProjektChanged", vip), 1) << "the window is drawn once";
    // The outlines go before the window is drawn.
    size_t lastXor = 0, redraw = views.events.size();
    for (size_t i = 0; i < views.events.size(); ++i) {
        if (views.events[i].kind == "XorObjectOutlines")
            lastXor = i;
        if (views.events[i].kind == "ProjektChanged")
            redraw = std::min(redraw, i);
    }
    EXPECT_LT(lastXor, redraw);

    // The lasso: each rectangle is erased with the corners it was drawn with.
    views.Clear();
    EXPECT_EQ(Press(2, 50000), PRESS_LASSO);
    Move(2, 60000);
    Move(3, 70000);
    Release();
    std::vector<std::pair<int32_t, int32_t>> corners;
    for (const auto& e : views.events)
        if (e.kind == "XorLassoRect")
            corners.emplace_back(e.from, e.to);
    ASSERT_EQ(corners.size(), 6u);
    for (size_t i = 0; i < corners.size(); i += 2)
        EXPECT_EQ(corners[i], corners[i + 1]);
    EXPECT_EQ(corners[0], std::make_pair(500, 500));
    EXPECT_EQ(corners[4], std::make_pair(500, 700));
}

// With Alt held each step draws the tracks it touched anew (the outlines taken away first and
// put back after); pressing or releasing Alt without a move does the same at once. The info
// line follows the dragged object in the drag's form.
TEST_F(ObjectDragTest, AltRedrawsTheTouchedTracksLiveAndTheInfoLineFollows)
{
    RecordingProjektViews views;
    ScopedProjektViews use{views};
    RecordingEditWindows feedback{views};
    ScopedEditWindows useFeedback{feedback};
    Object(Track(0), 10000, 20000);
    Press(0, 15000);
    ASSERT_EQ(views.Count("ObjectInfoChanged", vip), 1) << "shown at the press";
    EXPECT_EQ(views.Last("ObjectInfoChanged")->from, 5) << "a move shows start and end";
    Move(1, 20000);
    EXPECT_EQ(views.Count("TrackChanged", vip), 0) << "without Alt the pictures stay";
    EXPECT_EQ(views.Count("ObjectInfoChanged", vip), 2);

    views.Clear();
    Move(2, 25000, DRAG_KEY_LBUTTON | DRAG_KEY_ALT);
    std::vector<SampleInfo*> redrawn;
    for (const auto& e : views.events)
        if (e.kind == "TrackChanged")
            redrawn.push_back(e.track);
    // Track 0 the press left, track 1 the first step passed, track 2 where the object is now.
    EXPECT_EQ(redrawn, (std::vector<SampleInfo*>{Track(0), Track(1), Track(2)}));
    size_t firstXor = views.events.size(), firstRedraw = views.events.size(), lastXor = 0, lastRedraw = 0;
    for (size_t i = 0; i < views.events.size(); ++i) {
        if (views.events[i].kind == "XorObjectOutlines") {
            firstXor = std::min(firstXor, i);
            lastXor = i;
        }
        if (views.events[i].kind == "TrackChanged") {
            firstRedraw = std::min(firstRedraw, i);
            lastRedraw = i;
        }
    }
    EXPECT_LT(firstXor, firstRedraw) << "the outlines go before the tracks are drawn";
    EXPECT_GT(lastXor, lastRedraw) << "and come back after";

    // The marks were used: the next Alt step draws only the tracks it touches.
    views.Clear();
    Move(3, 25000, DRAG_KEY_LBUTTON | DRAG_KEY_ALT);
    redrawn.clear();
    for (const auto& e : views.events)
        if (e.kind == "TrackChanged")
            redrawn.push_back(e.track);
    EXPECT_EQ(redrawn, (std::vector<SampleInfo*>{Track(2), Track(3)}));

    // Alt pressed without a move: the track holding the dragged object is drawn at once.
    views.Clear();
    ObjectDragAltChanged();
    EXPECT_EQ(views.Count("TrackChanged", vip), 1);
    EXPECT_EQ(views.Count("XorObjectOutlines", vip), 2);
    Release();
    views.Clear();
    ObjectDragAltChanged();
    EXPECT_TRUE(views.events.empty()) << "no drag, nothing drawn";
    EXPECT_EQ(CheckVipInvariants(), "");
}

// Link modes: the objects behind the pressed one follow it along the timeline; the earlier
// ones, the other tracks (mode 2) and the track index stay.
struct LinkCase {
    int32_t mode;
    bool otherTrackFollows;
};
class LinkedDragTest : public ObjectDragTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedDragTest, ObjectsBehindThePressedOneFollow)
{
    ObjectLinkMode = GetParam().mode;
    PlayListEntry* before = Object(Track(0), 2000, 8000);
    PlayListEntry* pressed = Object(Track(0), 10000, 20000);
    PlayListEntry* after = Object(Track(0), 30000, 40000);
    PlayListEntry* other = Object(Track(2), 50000, 60000);
    PlayListEntry* otherEarly = Object(Track(2), 1000, 5000);
    Press(0, 15000);
    Move(1, 20000);  // five thousand to the right, one track down
    EXPECT_EQ(pressed->pl_Start, 15000);
    EXPECT_EQ(Track(0)->si_ObjectCount, 3) << "a linked drag keeps the tracks";
    EXPECT_EQ(after->pl_Start, 35000);
    EXPECT_EQ(before->pl_Start, 2000);
    EXPECT_EQ(otherEarly->pl_Start, 1000);
    EXPECT_EQ(other->pl_Start, GetParam().otherTrackFollows ? 55000 : 50000);
    Release();
    EXPECT_TRUE(pressed->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_FALSE(after->pl_ObjFlags & OBJ_SELECTED) << "only the pressed object stays selected";
    EXPECT_FALSE(other->pl_ObjFlags & (OBJ_SELECTED | 0x400000));
    EXPECT_EQ(CheckVipInvariants(), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, LinkedDragTest,
                         ::testing::Values(LinkCase{LINK_TRACK, false}, LinkCase{LINK_ALL_TRACKS, true}));

TEST_F(ObjectDragTest, ALinkedMoveTakesTheMarkersAndCurvePointsBehindIt)
{
    ObjectLinkMode = LINK_TRACK;
    Track(0)->si_TrackFlags |= 0x4000;
    PlayListEntry* early = InsertRubberBandPoint(Track(0), 5000, 100, 0, 0, 1);
    PlayListEntry* late = InsertRubberBandPoint(Track(0), 25000, 200, 0, 0, 1);
    auto marker = [&](int32_t at) {
        RangeEntryDesc d{};
        d.rd_Left = d.rd_Right = at;
        d.rd_Name = "M";
        return NewCursorEntry(vip, &d);
    };
    PlayListEntry* m1 = marker(3000);
    marker(6000);  // between the new and the old start: it goes
    PlayListEntry* m3 = marker(30000);
    PlayListEntry* pressed = Object(Track(0), 10000, 20000);
    Press(0, 15000);
    Move(0, 11000);
    EXPECT_EQ(pressed->pl_Start, 6000);
    EXPECT_EQ(late->pl_Left, 21000);
    EXPECT_EQ(early->pl_Left, 5000);
    Release();
    ASSERT_EQ(vip->pi_MarkerCount, 2);
    EXPECT_EQ(ListFirst<PlayListEntry>(&vip->pi_Markers), m1);
    EXPECT_EQ(m1->pl_Left, 3000);
    EXPECT_EQ(m3->pl_Left, 26000);
    EXPECT_EQ(m3->pl_Right, 26000);
}

TEST_F(ObjectDragTest, ObjectsDraggedIntoAnotherVipLandThereWithAnUndoStepInBoth)
{
    ProjektInfo* other = MakeVip("Other.VIP", 2);
    ASSERT_NE(other, nullptr);
    other->pi_Length = 100000;
    other->pi_SampleRate = 48000;
    PlayListEntry* resident = Object(GetProjektSample(other, 1), 60000, 70000, 1000, OBJ_SELECTED);
    PlayListEntry* o = Object(Track(3), 10000, 20000);
    const int32_t undoHere = vip->pi_UndoCount, undoThere = other->pi_UndoCount;
    Press(3, 15000);
    Move(3, 16000);
    // Over the other VIP's second track: the selection goes there, as far down as it can.
    DragObjectsAt(other, &view, 1, 170, 50, DRAG_KEY_LBUTTON);
    EXPECT_EQ(Track(3)->si_ObjectCount, 0);
    EXPECT_EQ(GetProjektSample(other, 1)->si_ObjectCount, 2);
    EXPECT_FALSE(resident->pl_ObjFlags & OBJ_SELECTED) << "what was selected there is not carried along";
    EXPECT_EQ(o->pl_Start, 12000);
    EndObjectDragAt(other, DRAG_KEY_LBUTTON);
    EXPECT_EQ(other->pi_UndoCount, undoThere + 1);
    EXPECT_EQ(vip->pi_UndoCount, undoHere + 1);
    EXPECT_EQ(other->pi_SampleRate, vip->pi_SampleRate);
    EXPECT_EQ(resident->pl_Start, 60000);
    EXPECT_EQ(CheckVipInvariants(), "");
}

} // namespace

namespace {

// The link modes (commands 33358-33361, K held): a drag takes every object from the pressed one
// on along, keeps the objects on their tracks, moves the curve points after the press and the
// markers behind it, and leaves only the earlier selection selected.
class ObjectLinkTest : public ObjectDragTest {
protected:
    PlayListEntry *a0 = nullptr, *b0 = nullptr, *before0 = nullptr, *a1 = nullptr;
    void SetUp() override
    {
        ObjectDragTest::SetUp();
        before0 = Object(Track(0), 0, 5000);
        a0 = Object(Track(0), 10000, 20000);
        b0 = Object(Track(0), 30000, 40000);
        a1 = Object(Track(1), 25000, 30000);
    }
    void TearDown() override
    {
        ObjectLinkMode = 1;
        ObjectLinkKey = 0;
        ObjectDragTest::TearDown();
    }
};

struct LinkKeyCase {
    int32_t mode;
    int32_t key;
    int32_t otherTrackStart;  // where the object on the other track ends up
};
class ObjectLinkModes : public ObjectLinkTest, public ::testing::WithParamInterface<LinkKeyCase> {};

TEST_P(ObjectLinkModes, ADragTakesTheLaterObjectsAlong)
{
    const LinkKeyCase& c = GetParam();
    ObjectLinkMode = c.mode;
    ObjectLinkKey = c.key;
    Press(0, 15000);
    Move(2, 18000);  // down two tracks and 3000 samples right
    Release();
    const bool links = c.mode == 2 || c.mode == 4 || c.key;
    // The pressed object stays on its track in a link mode and moves down without one.
    EXPECT_EQ(Track(0)->si_ObjectCount, links ? 3 : 2);
    EXPECT_EQ(a0->pl_Start, 13000);
    EXPECT_EQ(b0->pl_Start, links ? 33000 : 30000);
    EXPECT_EQ(before0->pl_Start, 0);
    EXPECT_EQ(a1->pl_Start, c.otherTrackStart);
    // Only what was selected before stays selected.
    EXPECT_TRUE(a0->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_FALSE(b0->pl_ObjFlags & (OBJ_SELECTED | OBJ_SELECTEDBEFORE));
    EXPECT_FALSE(a1->pl_ObjFlags & (OBJ_SELECTED | OBJ_SELECTEDBEFORE));
    EXPECT_EQ(CheckVipInvariants(), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, ObjectLinkModes,
                         ::testing::Values(LinkKeyCase{1, 0, 25000},    // single objects
                                           LinkKeyCase{2, 0, 25000},    // one track
                                           LinkKeyCase{4, 0, 28000},    // all tracks
                                           LinkKeyCase{8, 0, 25000},    // links nothing
                                           LinkKeyCase{1, 1, 25000}));  // K held: as mode 2

TEST_F(ObjectLinkTest, MarkersBehindFollowAndThosePassedOverGo)
{
    ObjectLinkMode = 2;
    InsertMarkerEntry(vip, 2000, "early");
    InsertMarkerEntry(vip, 8000, "passed");
    InsertMarkerEntry(vip, 10000, "at");
    InsertMarkerEntry(vip, 35000, "late");
    Press(0, 15000);
    Move(0, 12000);  // 3000 to the left
    Release();
    EXPECT_EQ(a0->pl_Start, 7000);
    std::vector<int32_t> positions;
    for (PlayListEntry* m : ListItems<PlayListEntry>(vip->pi_Markers))
        positions.push_back(m->pl_Left);
    EXPECT_EQ(positions, (std::vector<int32_t>{2000, 7000, 32000}));
}

TEST_F(ObjectLinkTest, CurvePointsAfterThePressMoveWithTheObjects)
{
    ObjectLinkMode = 2;
    Track(0)->si_TrackFlags |= TF_VOLUMECURVE;
    PlayListEntry* early = InsertCurvePoint(Track(0), 0, 5000, 1000, 0);
    PlayListEntry* late = InsertCurvePoint(Track(0), 0, 25000, 2000, 0);
    ASSERT_TRUE(early && late);
    Press(0, 15000);
    Move(0, 19000);
    Release();
    EXPECT_EQ(early->pl_Left, 5000);
    EXPECT_EQ(late->pl_Left, 29000);
}

} // namespace
