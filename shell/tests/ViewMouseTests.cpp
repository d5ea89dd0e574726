// The project window's mouse state machine without a window: ranges dragged, snapped, extended
// and kept or turned into a cursor by the short-click rule, markers dragged under the CD
// spacing rule, autoscroll past a view's edge, double clicks, and wave ranges dragged into a
// VIP (including a drag called off over its source and a stereo range refused by a mono track).
#include "shell/ViewMouse.h"

#include "cd/CDMarkers.h"
#include "edit/ObjectDrag.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Settings.h"
#include "shell/RangeInfo.h"
#include "shell/ViewHitTest.h"
#include "shell/ViewWindow.h"
#include "store/Prim.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace {

uint32_t FakeNow = 0;
uint32_t FakeClock() { return FakeNow; }

// Two tracks side by side in one section: views at x 100 .. 1100, tracks at y 50 and 160,
// samples 0 .. 10000 visible (10 samples a pixel).
struct Window {
    std::unique_ptr<ProjektInfo> project = std::make_unique<ProjektInfo>();
    std::deque<SampleInfo> tracks;
    std::deque<PlayListEntry> markers;
    SettingsBlock saved = Settings;
    IViewWindow* savedWindow = SetViewWindow(nullptr);
    TestUiBridge ui;
    ScopedUiBridge use{ui};

    explicit Window(int kind = PK_WAVE, int count = 2, int32_t length = 100000, int32_t last = 10000)
    {
        *project = ProjektInfo{};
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
            s.si_Channels = 1;
            for (TrackSectionView& v : s.si_DisplayViews) {
                v.tsv_Left = 100;
                v.tsv_Top = 50 + 110 * i;
                v.tsv_Width = 1000;
                v.tsv_Height = 100;
                v.tsv_TopValue = 32767;
                v.tsv_BottomValue = -32768;
                v.tsv_FirstSample = 0;
                v.tsv_LastSample = last;
            }
            AddTail(&project->pi_Samples, ToNode(&s));
        }
        project->pi_Mode = count;
        project->pi_Kind = kind;
        project->pi_Length = length;
        project->pi_SampleRate = 44100;
        project->pi_Displays = 1;
        project->pi_VisibleEndChannels[0] = count;
        project->pi_RangeInfo = RangeInfo{0, 0, 16383, -16384, {}, -1, -1};
        Settings.MouseModeOld = 0;
        Settings.MouseMode = 1;
        Settings.ObjectDef1 = 0;
        Settings.UndoFlags = 0;
        ViewMouseClock = FakeClock;
        FakeNow = 1000;
        MousePress = MousePressRecord{};
        RangeDrag = RangeDragState{};
        RangeDragRunning = 0;
        IgnoreNextPress = 0;
    }
    ~Window()
    {
        Settings = saved;
        SetViewWindow(savedWindow);
        MousePress = MousePressRecord{};
        RangeDrag = RangeDragState{};
        RangeDragRunning = 0;
    }
    TrackSectionView* View(int track = 0) { return &tracks[track].si_DisplayViews[0]; }
    RangeInfo& Range() { return project->pi_RangeInfo; }
    void SetRange(int32_t l, int32_t r)
    {
        Range().ri_Left = l;
        Range().ri_Right = r;
    }
    // A left press, moves and a release `ms` later, as the view delivers them.
    void Press(int32_t x, int32_t y, uint32_t flags = MOUSE_LBUTTON)
    {
        int32_t mods = 0;
        if (flags & MOUSE_SHIFT)
            mods |= kPressShift;
        if (flags & MOUSE_CONTROL)
            mods |= kPressCtrl;
        ViewLeftButtonDown(project.get(), this, x, y, flags, mods);
    }
    void Move(int32_t x, int32_t y, uint32_t flags = MOUSE_LBUTTON) { ViewMouseMove(project.get(), x, y, flags); }
    void Release(int32_t x, int32_t y, uint32_t ms)
    {
        FakeNow += ms;
        ViewLeftButtonUp(project.get(), x, y, 0);
    }
    PlayListEntry* AddMarker(int32_t position, uint32_t flags = 0)
    {
        PlayListEntry& m = markers.emplace_back();
        m = PlayListEntry{};
        m.pl_From = m.pl_To = position;
        m.pl_ObjFlags = flags;
        AddTail(&project->pi_Markers, ToNode(&m));
        ++project->pi_MarkerCount;
        return &m;
    }
};

int32_t XOf(Window& w, int32_t sample) { return SampleToPixel(w.View(), sample); }

}  // namespace

TEST(ViewMouse, ADragMakesTheRangeFromPressToPointerOverTheTracksPassed)
{
    Window w;
    w.Press(200, 100);  // sample 1000 on track 0
    EXPECT_EQ(w.Range().ri_Left, 1000);
    EXPECT_EQ(w.Range().ri_Right, 1000);
    EXPECT_EQ(RangeDragRunning, 1);
    w.Move(400, 120);
    w.Move(500, 200);  // sample 4000 on track 1
    w.Release(500, 200, 300);
    EXPECT_EQ(w.Range().ri_Left, 1000);
    EXPECT_EQ(w.Range().ri_Right, 4000);
    EXPECT_EQ(w.Range().ri_StartChannel, 0);
    EXPECT_EQ(w.Range().ri_EndChannel, 1);
    EXPECT_LE(w.Range().ri_Bottom, w.Range().ri_Top);
    EXPECT_EQ(RangeDragRunning, 0);

    // Dragged backwards, the release puts the edges in order.
    w.Press(800, 100);
    w.Move(300, 100);
    w.Release(300, 100, 300);
    EXPECT_EQ(w.Range().ri_Left, 2000);
    EXPECT_EQ(w.Range().ri_Right, 7000);
}

TEST(ViewMouse, GridSnapsThePressAndTheDragHalfASpacingRoundsDown)
{
    Window w;
    w.project->pi_GridOn = 1;
    w.project->pi_GridType = 2;
    w.project->pi_GridSpacing = 100.0;
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 1050), 1000);
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 1051), 1100);
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 1149), 1100);
    w.project->pi_GridOffset = 30;
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 980), 930);
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 1000), 1030);
    w.project->pi_GridOffset = 0;

    w.Press(206, 100);  // sample 1060
    EXPECT_EQ(w.Range().ri_Left, 1100);
    w.Move(434, 100);   // sample 3340
    w.Release(434, 100, 500);
    EXPECT_EQ(w.Range().ri_Left, 1100);
    EXPECT_EQ(w.Range().ri_Right, 3300);

}

// Object snapping (grid type 1) pulls a range edge onto the nearest object edge or marker up to
// 9 pixels (90 samples here) away, not 10; a drag and a click snap alike.
TEST(ViewMouse, ObjectSnappingPullsRangeEdgesOntoObjectEdgesAndMarkers)
{
    Window w(PK_VIP);
    PlayListEntry object{};
    object.pl_Start = 2090;
    object.pl_End = 5000;
    object.pl_SrcEnd = 2910;
    AddTail(&w.tracks[1].si_Objects, ToNode(&object));
    w.tracks[1].si_ObjectCount = 1;
    w.AddMarker(8000);
    w.project->pi_GridOn = 1;
    w.project->pi_GridType = 1;
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 2000), 2090);
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 1990), 1990);
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 5050), 5000);
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 7920), 8000);
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 60), 0);
    w.Press(300, 100);  // sample 2000
    w.Move(595, 100);   // sample 4950
    w.Release(595, 100, 500);
    EXPECT_EQ(w.Range().ri_Left, 2090);
    EXPECT_EQ(w.Range().ri_Right, 5000);
    // Grid off: the pointer's own sample.
    w.project->pi_GridOn = 0;
    EXPECT_EQ(SnapRangePosition(w.project.get(), w.View(), 2000), 2000);
    RemoveNode(ToNode(&object));
}

struct ShortClickCase {
    uint32_t ms;
    int32_t dx;
    bool cursor;
};

class ShortClick : public ::testing::TestWithParam<ShortClickCase> {};

TEST_P(ShortClick, ReleaseTimeAndDistanceDecideBetweenCursorAndRange)
{
    const ShortClickCase c = GetParam();
    Window w;
    w.Press(300, 100);
    w.Move(300 + c.dx, 100);
    w.Release(300 + c.dx, 100, c.ms);
    EXPECT_EQ(w.Range().ri_Left, 2000);
    EXPECT_EQ(w.Range().ri_Right, c.cursor ? 2000 : 2000 + 10 * c.dx);
}

INSTANTIATE_TEST_SUITE_P(ViewMouse, ShortClick,
                         ::testing::Values(ShortClickCase{99, 9, true}, ShortClickCase{100, 9, false},
                                           ShortClickCase{99, 10, false}, ShortClickCase{0, 1, true},
                                           ShortClickCase{5000, 0, true}, ShortClickCase{5000, 30, false}));

TEST(ViewMouse, AReleaseExactlyAtThePressXIsACursorSnappedToTheGrid)
{
    Window w;
    w.SetRange(500, 8000);
    w.Press(305, 100);  // inside the range: the drag would move it
    EXPECT_EQ(RangeDrag.rd_Moving, 1);
    w.project->pi_GridOn = 1;
    w.project->pi_GridType = 2;
    w.project->pi_GridSpacing = 1000.0;
    w.Release(305, 100, 2000);
    EXPECT_EQ(w.Range().ri_Left, 2000);
    EXPECT_EQ(w.Range().ri_Right, 2000);
    EXPECT_EQ(w.project->pi_PrevRangeInfo.ri_Left, 500);
}

TEST(ViewMouse, ShiftClickBeyondTheRangeExtendsItInsideStartsACursor)
{
    Window w;
    w.SetRange(2000, 3000);
    w.Press(600, 100, MOUSE_LBUTTON | MOUSE_SHIFT);  // sample 5000
    w.Release(600, 100, 10);
    EXPECT_EQ(w.Range().ri_Left, 2000);
    EXPECT_EQ(w.Range().ri_Right, 5000);
    EXPECT_EQ(w.Range().ri_StartChannel, 0);
    EXPECT_EQ(w.Range().ri_EndChannel, 1);

    w.Press(150, 100, MOUSE_LBUTTON | MOUSE_SHIFT);  // sample 500: before the range
    w.Release(150, 100, 10);
    EXPECT_EQ(w.Range().ri_Left, 500);
    EXPECT_EQ(w.Range().ri_Right, 5000);

    // A cursor extended gets the whole value band first.
    w.SetRange(1000, 1000);
    w.Range().ri_Top = w.Range().ri_Bottom = 7;
    w.Press(400, 100, MOUSE_LBUTTON | MOUSE_SHIFT);
    EXPECT_EQ(w.Range().ri_Right, 3000);
    EXPECT_EQ(w.Range().ri_Top, 32767);
    EXPECT_EQ(w.Range().ri_Bottom, -32768);
    w.Release(400, 100, 10);

    // Inside the range (but strictly inside only in time) Shift starts a new cursor.
    w.SetRange(1000, 4000);
    w.Range().ri_Top = 100;
    w.Range().ri_Bottom = -100;
    w.Press(300, 60, MOUSE_LBUTTON | MOUSE_SHIFT);
    EXPECT_EQ(w.Range().ri_Left, 2000);
    EXPECT_EQ(w.Range().ri_Right, 2000);
    w.Release(300, 60, 10);
}

TEST(ViewMouse, MovingWithShiftCarriesTheWholeRangeAndStopsAtTheEnds)
{
    Window w(PK_WAVE, 2, 10000);
    w.SetRange(2000, 4000);
    w.Press(400, 100);  // sample 3000: inside
    ASSERT_EQ(RangeDrag.rd_Moving, 1);
    w.Move(500, 100, MOUSE_LBUTTON | MOUSE_SHIFT);
    EXPECT_EQ(w.Range().ri_Left, 3000);
    EXPECT_EQ(w.Range().ri_Right, 5000);
    w.Move(1100, 100, MOUSE_LBUTTON | MOUSE_SHIFT);  // past the end: the width stays
    EXPECT_EQ(w.Range().ri_Left, 8000);
    EXPECT_EQ(w.Range().ri_Right, 10000);
    w.Release(1100, 100, 500);

    // Without a modifier a drag from inside resizes from the far edge once it leaves the range.
    w.SetRange(2000, 4000);
    w.Press(400, 100);
    w.Move(200, 100);  // left of the range: the right edge stays
    w.Release(200, 100, 500);
    EXPECT_EQ(w.Range().ri_Left, 1000);
    EXPECT_EQ(w.Range().ri_Right, 4000);
}

TEST(ViewMouse, AMarkerDragsSnapsToCdFramesAndKeepsTheTrackSpacing)
{
    // 1000 samples a pixel so that four seconds are 176 pixels.
    Window w(PK_WAVE, 1, 2000000, 1000000);
    PlayListEntry* first = w.AddMarker(0, 0x200);
    PlayListEntry* second = w.AddMarker(500000, 0x200);
    const int32_t bar = 40;  // the marker bar lies 20 pixels above the first track
    w.Press(XOf(w, 500000) + 3, bar);
    EXPECT_EQ(w.project->pi_CurrentMarker, second);
    EXPECT_EQ(RangeDrag.rd_Marker, second);

    // 2.3 s after the first track marker: the rule refuses, the marker stays.
    w.Move(XOf(w, 100000), bar);
    EXPECT_EQ(second->pl_From, 500000);
    // 6.8 s: it moves to a whole CD frame below the pointer.
    w.Move(XOf(w, 300000), bar);
    EXPECT_EQ(second->pl_From, 299880);
    EXPECT_EQ(second->pl_To, 299880);
    w.Release(XOf(w, 300000), bar, 400);
    EXPECT_EQ(w.Range().ri_Left, 299880);
    EXPECT_EQ(w.Range().ri_Right, 299880);
    EXPECT_EQ(ListFirst<PlayListEntry>(&w.project->pi_Markers), first);
    EXPECT_EQ(RangeDrag.rd_Marker, nullptr);

    // A plain marker passes another and the list is put in order at the release.
    PlayListEntry* third = w.AddMarker(800000);
    w.Press(XOf(w, 800000), bar);
    w.Move(XOf(w, 100000), bar);
    w.Release(XOf(w, 100000), bar, 400);
    EXPECT_EQ(third->pl_From, 100000);
    EXPECT_EQ(ListNext(ListFirst<PlayListEntry>(&w.project->pi_Markers)), third);

    // Locked markers do not move.
    w.project->pi_ProjektFlags |= PF_MARKERS_LOCKED;
    w.Press(XOf(w, 100000), bar);
    w.Move(XOf(w, 700000), bar);
    w.Release(XOf(w, 700000), bar, 400);
    EXPECT_EQ(third->pl_From, 100000);
}

TEST(ViewMouse, ShiftOnAMarkerExtendsTheRangeToIt)
{
    Window w;
    w.AddMarker(6000);
    w.SetRange(1000, 2000);
    w.Press(XOf(w, 6000), 40, MOUSE_LBUTTON | MOUSE_SHIFT);
    EXPECT_EQ(w.Range().ri_Left, 1000);
    EXPECT_EQ(w.Range().ri_Right, 6000);
    w.Release(XOf(w, 6000), 40, 10);
    EXPECT_EQ(w.Range().ri_Right, 6000);
}

namespace {
int32_t PointerX = 0, PointerY = 0;
bool CtrlNow = false;
// The pointer and the Ctrl key as the autoscroll reads them at the frame's tick.
struct PointerWindow final : IViewWindow {
    int PointerInWindow(void*, int32_t* x, int32_t* y) override
    {
        *x = PointerX;
        *y = PointerY;
        return 1;
    }
    int CtrlHeldNow() override { return CtrlNow ? 1 : 0; }
};
}  // namespace

TEST(ViewMouse, ADragPastTheRightEdgeScrollsOneVisibleWidthPerTick)
{
    Window w;
    PointerWindow pointer;
    ScopedViewWindow use{pointer};
    CtrlNow = false;
    w.Press(600, 100);  // sample 5000
    ASSERT_EQ(MousePress.mp_Active, 1);
    w.Move(1100, 100);
    PointerX = 1100 + 500;  // half the view's width beyond its edge
    PointerY = 100;
    RangeViewAutoScroll();
    EXPECT_EQ(w.View(0)->tsv_FirstSample, 10000);
    EXPECT_EQ(w.View(0)->tsv_LastSample, 20000);
    EXPECT_EQ(w.View(1)->tsv_FirstSample, 10000);  // every track of the section follows
    EXPECT_EQ(w.Range().ri_Right, 20000);
    RangeViewAutoScroll();
    EXPECT_EQ(w.View(0)->tsv_FirstSample, 20000);
    // Inside the view nothing scrolls.
    PointerX = 700;
    RangeViewAutoScroll();
    EXPECT_EQ(w.View(0)->tsv_FirstSample, 20000);
    // Left of the view by a quarter width: half a visible width back.
    PointerX = 100 - 250;
    RangeViewAutoScroll();
    EXPECT_EQ(w.View(0)->tsv_FirstSample, 15000);
    // At the project's end the step is cut.
    PointerX = 1100 + 5000;
    for (int i = 0; i < 20; ++i)
        RangeViewAutoScroll();
    EXPECT_EQ(w.View(0)->tsv_LastSample, 100000);
    w.Release(PointerX, 100, 500);
    // The release ends the autoscroll.
    EXPECT_EQ(MousePress.mp_Active, 0);
}

TEST(ViewMouse, CtrlPressedDuringTheDragZoomsOutInsteadOfScrolling)
{
    Window w;
    PointerWindow pointer;
    ScopedViewWindow use{pointer};
    for (TrackSectionView* v : {w.View(0), w.View(1)}) {
        v->tsv_FirstSample = 20000;
        v->tsv_LastSample = 30000;
    }
    w.Press(600, 100);
    CtrlNow = true;
    PointerX = 1100 + 100;
    PointerY = 100;
    RangeViewAutoScroll();
    // 100 px of 1000 of a 10000-sample width, times 1.5: 1500 on each side.
    EXPECT_EQ(w.View(0)->tsv_FirstSample, 18500);
    EXPECT_EQ(w.View(0)->tsv_LastSample, 31500);
    EXPECT_EQ(w.Range().ri_Right, 31500);
    CtrlNow = false;
    w.Release(1200, 100, 500);
}

TEST(ViewMouse, EdgeScrollingOffLeavesThePressInactive)
{
    Window w;
    Settings.ObjectDef1 = static_cast<int32_t>(kNoEdgeScroll);
    w.Press(600, 100);
    EXPECT_EQ(MousePress.mp_Active, 0);
    w.Release(600, 100, 500);
}

TEST(ViewMouse, ADoubleClickInsideAPartlyHiddenRangeShowsItOtherwiseZoomsOut)
{
    Window w;
    w.SetRange(5000, 15000);
    // The double click's first press made a cursor; the range before it counts.
    w.project->pi_PrevRangeInfo = w.Range();
    w.SetRange(6000, 6000);
    LeftDoubleClick(w.project.get(), 700, 100);
    EXPECT_EQ(w.View(0)->tsv_FirstSample, 5000);
    EXPECT_EQ(w.View(0)->tsv_LastSample, 15000);
    EXPECT_EQ(w.Range().ri_Left, 5000);
    EXPECT_EQ(w.Range().ri_Right, 5000);

    // Now the range is cursor-sized and visible: the view zooms out.
    w.project->pi_PrevRangeInfo = w.Range();
    LeftDoubleClick(w.project.get(), 700, 100);
    EXPECT_EQ(w.View(0)->tsv_LastSample - w.View(0)->tsv_FirstSample, 20000);
}

namespace {

int ObjectCount(ProjektInfo* p)
{
    int n = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            n += o != nullptr;
    return n;
}

// A project of the store laid out as Window lays out its tracks.
ProjektInfo* MakeLaidOut(const char* name, int kind, int count)
{
    NewProjektInfo r{};
    r.np_Length = 100000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = count;
    r.np_Name = name;
    r.np_Directory = "";
    r.np_Kind = kind;
    r.np_SampleRate = 44100;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    int i = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
        for (TrackSectionView& v : s->si_DisplayViews) {
            v.tsv_Left = 100;
            v.tsv_Top = 50 + 110 * i;
            v.tsv_Width = 1000;
            v.tsv_Height = 100;
            v.tsv_TopValue = 32767;
            v.tsv_BottomValue = -32768;
            v.tsv_FirstSample = 0;
            v.tsv_LastSample = 10000;
        }
        ++i;
    }
    p->pi_Displays = 1;
    p->pi_VisibleStartChannels[0] = 0;
    p->pi_VisibleEndChannels[0] = count;
    return p;
}

}  // namespace

TEST(ViewMouse, AWaveRangeDraggedIntoAVipLandsWhereTheReleaseFindsIt)
{
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    const SettingsBlock saved = Settings;
    IViewWindow* savedWindow = SetViewWindow(nullptr);
    ASSERT_EQ(InitPrim(), 1);
    Settings.MouseModeOld = 0;
    Settings.MouseMode = 1;
    Settings.ObjectDef1 = 0;
    Settings.UndoFlags = 0;
    ViewMouseClock = FakeClock;
    MousePress = MousePressRecord{};
    RangeDrag = RangeDragState{};
    ProjektInfo* wave = MakeLaidOut("Source.RAP", PK_WAVE, 1);
    ProjektInfo* vip = MakeLaidOut("Target.VIP", PK_VIP, 3);
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(vip, nullptr);
    wave->pi_RangeInfo = RangeInfo{1000, 3000, 30000, -30000, {}, -1, -1};
    ViewLeftButtonDown(wave, &ui, 300, 100, MOUSE_LBUTTON, 0);  // inside the range
    ViewMouseMove(vip, 400, 200, MOUSE_LBUTTON);  // VIP track 1, sample 3000
    EXPECT_EQ(RangeDrag.rd_DropVip, vip);
    ViewLeftButtonUp(vip, 400, 200, 0);
    EXPECT_EQ(RangeDrag.rd_DropSource, nullptr);
    // The range became one object on the track under the release, where the release was.
    ASSERT_EQ(ObjectCount(vip), 1);
    SampleInfo* track = GetProjektSample(vip, 1);
    ASSERT_NE(track, nullptr);
    PlayListEntry* object = ListFirst<PlayListEntry>(&track->si_Objects);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->pl_Pos, 3000);
    EXPECT_EQ(object->pl_SrcStart, 1000);
    EXPECT_EQ(object->pl_SrcEnd, 3000);
    EXPECT_EQ(object->pl_Sample, GetProjektSample(wave, 0));
    DeleteProjekt(vip);
    DeleteProjekt(wave);
    ExitPrim();
    SetViewWindow(savedWindow);
    Settings = saved;
    MousePress = MousePressRecord{};
    RangeDrag = RangeDragState{};
    RangeDragRunning = 0;
}

TEST(ViewMouse, ADragTakenBackOverItsSourceDropsNothing)
{
    Window wave(PK_WAVE, 1);
    Window vip(PK_VIP, 3);
    wave.SetRange(1000, 3000);
    wave.Range().ri_Top = 30000;
    wave.Range().ri_Bottom = -30000;
    wave.Press(300, 100);
    ViewMouseMove(vip.project.get(), 400, 200, MOUSE_LBUTTON);
    ViewMouseMove(wave.project.get(), 350, 100, MOUSE_LBUTTON);
    EXPECT_EQ(RangeDrag.rd_DropVip, nullptr);
    FakeNow += 500;
    ViewLeftButtonUp(wave.project.get(), 350, 100, 0);
    EXPECT_EQ(ObjectCount(vip.project.get()), 0);
    EXPECT_EQ(wave.Range().ri_Left, 1000);
    EXPECT_EQ(wave.Range().ri_Right, 3000);
}

TEST(ViewMouse, AStereoRangeOnAMonoTrackIsRefusedWithTheReason)
{
    Window wave(PK_WAVE, 1);
    wave.tracks[0].si_Flags |= MEM_STEREO;
    Window vip(PK_VIP, 2);
    vip.tracks[1].si_Flags |= MEM_STEREO;
    struct Feedback final : IViewWindow {
        int refused = -1;
        void SetDropFeedback(int r) override { refused = r; }
    } window;
    ScopedViewWindow useWindow{window};
    const int& refused = window.refused;
    wave.SetRange(1000, 3000);
    wave.Range().ri_Top = 30000;
    wave.Range().ri_Bottom = -30000;
    wave.Press(300, 100);
    EXPECT_EQ(DragWaveRangeOverVip(wave.project.get(), vip.project.get(), 400, 200), 1);  // stereo track
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(DragWaveRangeOverVip(wave.project.get(), vip.project.get(), 400, 100), 0);  // mono track
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(DragWaveRangeOverVip(wave.project.get(), vip.project.get(), 400, 600), -1);  // no track
    ViewLeftButtonUp(vip.project.get(), 400, 100, 0);
    EXPECT_EQ(ObjectCount(vip.project.get()), 0);
    // The bridge installed last (the VIP's window) shows the message.
    ASSERT_FALSE(vip.ui.BoxTexts().empty());
    EXPECT_EQ(vip.ui.BoxTexts().back(), GetStringById(kIdDropRefused));
    EXPECT_EQ(refused, 0);
}

TEST(ViewMouse, ObjectToolsOfAVipHandThePressToTheObjectEngine)
{
    Window w(PK_VIP, 2);
    Settings.MouseMode = 2;
    w.SetRange(100, 200);
    w.Press(600, 100);
    // The engine took the press on the first track; no range drag began.
    EXPECT_EQ(ObjectDrag.startProject, w.project.get());
    EXPECT_EQ(ObjectDrag.dragTrack, 0);
    EXPECT_EQ(RangeDrag.rd_Begun, 0);
    EXPECT_EQ(RangeDragRunning, 0);
    w.Release(600, 100, 10);
    EXPECT_EQ(w.Range().ri_Left, 100);
    EXPECT_EQ(w.Range().ri_Right, 200);
    // A press after a join only clears the flag.
    Settings.MouseMode = 1;
    IgnoreNextPress = 1;
    w.Press(600, 100);
    EXPECT_EQ(IgnoreNextPress, 0);
    EXPECT_EQ(w.Range().ri_Left, 100);
}
