// The object drag engine: what a press hits, the steps' limits, moves between tracks, the
// growth of the VIP, the Ctrl copy and the undo step of a release.
#include <string>

#include "edit/ObjectDrag.h"
#include "edit/ObjectNudge.h"
#include "edit/testing/VipFixture.h"
#include "platform/StringTable.h"
#include "store/Settings.h"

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

} // namespace
