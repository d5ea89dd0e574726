/*
 * Drives the skinned-control toolkit by hand: mouse messages, wheel steps and value calls go into
 * one root, and the tests read back values, capture, callback counts and pixels. The toolkit finds
 * its root through the global SCtrlRoot, so the fixture sets it before each test and clears it
 * afterwards. Controls made with AddSCtrl hang in the root's tree and are freed with it, while
 * groups that a test declares itself have to be freed by that test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mixer/SCtrl.h"
#include "mixer/testing/MixerFixture.h"
#include "platform/testing/TestUiBridge.h"

namespace {

// A root of its own with a window that counts invalidations and a 300 x 300 surface.
class SCtrlTest : public ::testing::Test {
protected:
    TestUiBridge ui;
    // Declared after ui, to which it refers: members are destroyed in reverse order, so the bridge
    // outlives its use.
    ScopedUiBridge use{ui};
    MixerRoot root{};
    CountingWindow window;
    SkinList skins;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(300 * 300, 0);
    // Keeps a pointer into pixels, so it must be declared after that vector, which must not be
    // resized.
    SkinCanvas canvas = MakeSkinCanvas(pixels.data(), 300, 300, 300);
    std::vector<std::unique_ptr<SBitmap>> bitmaps;
    // Static because Count is a plain function without an object; SetUp therefore has to reset
    // both values for each test.
    static inline int calls = 0;
    static inline float lastValue = -1;

    void SetUp() override
    {
        InitSkinList(&skins, "");
        root.mr_Skins = &skins;
        InitSCtrl(&root.mr_Ctrl, SC_ROOT, 0, 0, 300, 300);
        root.mr_Window = &window;
        root.mr_Canvas = &canvas;
        SCtrlRoot = &root;
        calls = 0;
        lastValue = -1;
    }
    void TearDown() override
    {
        // The controls go first, while SCtrlRoot and the skin list they may refer to are still
        // there.
        FreeSCtrl(&root.mr_Ctrl);
        FreeSkinList(&skins);
        SCtrlRoot = nullptr;
    }
    static void Count(ProjektInfo*, SampleInfo*, int32_t, int32_t, float v)
    {
        ++calls;
        lastValue = v;
    }
    // The message and the keys travel in the root and only the position is an argument, so both
    // must be set before the call. The result is 1 when a control took the message.
    int Mouse(int32_t message, int32_t x, int32_t y, int32_t keys = 0)
    {
        root.mr_Message = message;
        root.mr_KeyState = keys;
        return SCtrlMouse(&root.mr_Ctrl, x, y);
    }
    // The cap travels over the height less its own: with height 100 and cap 20 that is 80 pixels
    // from value 0 to 1, or 1/80 a pixel.
    SCtrl* Fader(int32_t x, int32_t y, int32_t h, int32_t cap, double value)
    {
        SCtrl* f = AddSCtrl(&root.mr_Ctrl, SC_FADER, x, y, 17, h);
        f->sc_CapHeight = cap;
        f->sc_Value = value;
        f->sc_ValueCb = Count;
        return f;
    }
    SBitmap* Solid(int w, int h, uint32_t colour)
    {
        // Each bitmap is its own heap object, so the pointers held by controls stay valid when the
        // vector grows.
        bitmaps.push_back(std::make_unique<SBitmap>());
        SBitmap* b = bitmaps.back().get();
        b->sb_Kind = SB_OPAQUE;
        b->sb_BitCount = 24;
        b->sb_Width = w;
        b->sb_Height = h;
        b->sb_Pixels.assign(size_t(w * h), colour);
        return b;
    }
    uint32_t At(int x, int y) const { return pixels[size_t(y * 300 + x)]; }
};

TEST_F(SCtrlTest, FaderEndZonesStepAndTheMiddleStartsADrag)
{
    SCtrl* f = Fader(10, 10, 100, 20, 0.5);
    // The fader starts at x = 10. Two pixels in, a press changes the value by 0.05 at once and
    // captures nothing; five pixels in, it starts a drag and leaves the value alone until the
    // pointer moves.
    Mouse(SCM_LBUTTONDOWN, 12, 50);
    EXPECT_DOUBLE_EQ(f->sc_Value, 0.45);
    EXPECT_EQ(root.mr_Captured, nullptr);
    EXPECT_EQ(calls, 1);
    Mouse(SCM_LBUTTONDOWN, 15, 50);
    EXPECT_EQ(root.mr_Captured, f);
    Mouse(SCM_LBUTTONUP, 15, 50);
    EXPECT_EQ(root.mr_Captured, nullptr);
    EXPECT_DOUBLE_EQ(f->sc_Value, 0.45);
}

TEST_F(SCtrlTest, FaderDragUpFortyPixelsOnAHundredPixelFaderAddsHalf)
{
    SCtrl* f = Fader(10, 10, 100, 20, 0.2);
    Mouse(SCM_LBUTTONDOWN, 18, 80);
    // Two moves of 20 pixels over a travel of 80 add 0.25 each, so 0.2 becomes 0.7.
    Mouse(SCM_MOUSEMOVE, 18, 60);
    Mouse(SCM_MOUSEMOVE, 18, 40);
    Mouse(SCM_LBUTTONUP, 18, 40);
    EXPECT_NEAR(f->sc_Value, 0.7, 1e-12);
    EXPECT_NEAR(lastValue, 0.7f, 1e-6);
    EXPECT_EQ(root.mr_PartialUpdate, 1);
}

TEST_F(SCtrlTest, FaderDraggedAboveItsTopTurnsBackAtTopPlusHalfTheCap)
{
    SCtrl* f = Fader(10, 10, 100, 20, 0.9);
    Mouse(SCM_LBUTTONDOWN, 18, 30);
    Mouse(SCM_MOUSEMOVE, 18, -50);
    EXPECT_DOUBLE_EQ(f->sc_Value, 1.0);
    // The fader's top at 10 plus half the cap gives 20. Down to there the value stays at 1,
    // however far above the pointer had been, and the next pixel takes off the first 1/80.
    Mouse(SCM_MOUSEMOVE, 18, 20);
    EXPECT_DOUBLE_EQ(f->sc_Value, 1.0);
    Mouse(SCM_MOUSEMOVE, 18, 21);
    EXPECT_NEAR(f->sc_Value, 1.0 - 1.0 / 80.0, 1e-12);
}

TEST_F(SCtrlTest, DoubleClickTogglesBetweenDefaultAndThePreviousValue)
{
    SCtrl* f = Fader(10, 10, 100, 20, 0.3);
    f->sc_Default = 1.0;
    // A double click arrives as press, release, double click, release. The first press falls in
    // the drag zone, so it does not change the value that the second double click has to bring
    // back.
    auto doubleClick = [&] {
        Mouse(SCM_LBUTTONDOWN, 18, 50);
        Mouse(SCM_LBUTTONUP, 18, 50);
        Mouse(SCM_LBUTTONDBLCLK, 18, 50);
        Mouse(SCM_LBUTTONUP, 18, 50);
    };
    doubleClick();
    EXPECT_DOUBLE_EQ(f->sc_Value, 1.0);
    doubleClick();
    EXPECT_DOUBLE_EQ(f->sc_Value, 0.3);
}

struct KnobCase {
    const char* name;
    double start;
    int32_t dx, dy;  // pointer relative to the knob's centre
    double expected;
};
class KnobAngleLaw : public SCtrlTest, public ::testing::WithParamInterface<KnobCase> {};

TEST_P(KnobAngleLaw, DragSetsTheValueOfThePointerAngle)
{
    const KnobCase& c = GetParam();
    SCtrl* k = AddSCtrl(&root.mr_Ctrl, SC_KNOB, 100, 100, 32, 32);
    k->sc_Value = c.start;
    // Pressed at the knob's centre, which for this 32 x 32 knob is 13 and 12 pixels in, not 16.
    Mouse(SCM_LBUTTONDOWN, 113, 112);
    Mouse(SCM_MOUSEMOVE, 113 + c.dx, 112 + c.dy);
    Mouse(SCM_LBUTTONUP, 113 + c.dx, 112 + c.dy);
    EXPECT_NEAR(k->sc_Value, c.expected, 1e-9);
}

// A quarter turn from left to up, or from up to right, is 0.3, so the range from 0 to 1 covers 300
// degrees and leaves a gap of 60 at the bottom. The offset (-1, 40) points into that gap, just on
// the side of value 0, while the knob stands near 1.
INSTANTIATE_TEST_SUITE_P(Pointer, KnobAngleLaw,
                         ::testing::Values(KnobCase{"Right", 0.5, 40, 0, 0.8}, KnobCase{"Up", 0.3, 0, -40, 0.5},
                                           KnobCase{"Left", 0.5, -40, 0, 0.2},
                                           // Through the dead zone at the bottom no jump to the other end.
                                           KnobCase{"DeadZoneKeeps", 0.98, -1, 40, 0.98}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SCtrlTest, MomentarySwitchIsOnWhilePressedAndOffAfterwards)
{
    SCtrl* s = AddSCtrl(&root.mr_Ctrl, SC_SWITCH, 50, 50, 12, 12);
    s->sc_Mode = 6;
    s->sc_ValueCb = Count;
    Mouse(SCM_LBUTTONDOWN, 55, 55);
    EXPECT_EQ(s->sc_State, 1);
    EXPECT_EQ(Mouse(SCM_MOUSEMOVE, 80, 80), 0);  // a captured switch ignores moves
    Mouse(SCM_LBUTTONUP, 55, 55);
    EXPECT_EQ(s->sc_State, 0);
    EXPECT_EQ(calls, 1);
    Mouse(SCM_LBUTTONDOWN, 55, 55);
    // Released outside, the click is dropped and the count stays at 1, so the callback belongs to
    // a release on the switch and not to the press.
    Mouse(SCM_LBUTTONUP, 150, 150);
    EXPECT_EQ(s->sc_State, 0);
    EXPECT_EQ(calls, 1);
    // A toggle switch released outside goes back to what it was.
    s->sc_Mode = 2;
    Mouse(SCM_LBUTTONDOWN, 55, 55);
    Mouse(SCM_LBUTTONUP, 150, 150);
    EXPECT_EQ(s->sc_State, 0);
    Mouse(SCM_LBUTTONDOWN, 55, 55);
    Mouse(SCM_LBUTTONUP, 55, 55);
    EXPECT_EQ(s->sc_State, 1);
}

TEST_F(SCtrlTest, APictureBeforeAKnobTakesItsClicks)
{
    AddSCtrl(&root.mr_Ctrl, SC_PICTURE, 100, 100, 40, 40);
    SCtrl* k = AddSCtrl(&root.mr_Ctrl, SC_KNOB, 100, 100, 32, 32);
    // Where two controls overlap, the one added first gets the click. The picture takes it without
    // capturing the mouse, so the knob behind it does not turn.
    EXPECT_EQ(Mouse(SCM_LBUTTONDOWN, 110, 110), 1);
    EXPECT_EQ(root.mr_Captured, nullptr);
    EXPECT_DOUBLE_EQ(k->sc_Value, 0.0);
}

TEST_F(SCtrlTest, LinkAssignModeShiftClickMakesAnInvertedMemberAndASecondClickRemovesIt)
{
    SCtrl* k = AddSCtrl(&root.mr_Ctrl, SC_KNOB, 100, 100, 32, 32);
    // While this is not 0, a click changes the membership in that link group instead of turning
    // the knob. Shift makes the member inverted, which is link flag 2.
    root.mr_LinkAssign = 3;
    Mouse(SCM_LBUTTONDOWN, 110, 110, SCK_SHIFT);
    EXPECT_EQ(k->sc_LinkGroup, 3);
    EXPECT_EQ(k->sc_LinkFlags, 2);
    Mouse(SCM_LBUTTONDOWN, 110, 110);
    EXPECT_EQ(k->sc_LinkGroup, 0);
    EXPECT_DOUBLE_EQ(k->sc_Value, 0.0);
}

TEST_F(SCtrlTest, SettingByKeyReachesTrackGroupsAndClamps)
{
    SCtrl strips{};
    AppendSCtrlGroup(&root.mr_Ctrl, &strips, SC_STRIPGROUP, 0, 0, 200, 200);
    SCtrl groups[4]{};
    SCtrl* pointers[4];
    for (int i = 0; i < 4; ++i) {
        InitSCtrl(&groups[i], SC_GROUP, 0, 0, 100, 100);
        SetSCtrlId(&groups[i], 0, i, 0);
        for (int id : {200, 201})
            SetSCtrlId(AddSCtrl(&groups[i], id == 200 ? SC_FADER : SC_KNOB, 0, 0, 10, 10), id, i, 0);
        pointers[i] = &groups[i];
    }
    // The track groups are not children of the root; lookups reach them through this array of
    // pointers.
    root.mr_TrackGroups = pointers;
    root.mr_TrackGroupCount = 4;
    // The -1 stands for any id, so both the fader and the knob of track 3 are set, and 1.3 is
    // limited to 1. Track 2 must stay untouched.
    EXPECT_EQ(SetSCtrlValue(&root.mr_Ctrl, -1, 3, -1, 0, 1.3, nullptr, 0), 1);
    EXPECT_DOUBLE_EQ(FindSCtrl(&root.mr_Ctrl, 200, 3, 0)->sc_Value, 1.0);
    EXPECT_DOUBLE_EQ(FindSCtrl(&root.mr_Ctrl, 201, 3, 0)->sc_Value, 1.0);
    EXPECT_DOUBLE_EQ(FindSCtrl(&root.mr_Ctrl, 201, 2, 0)->sc_Value, 0.0);
    // Within one 1/200 step nothing is redrawn, but the callback hears of it.
    SCtrl* f = FindSCtrl(&root.mr_Ctrl, 200, 1, 0);
    f->sc_Value = 0.500;
    f->sc_ValueCb = Count;
    window.invalidated.clear();
    // The change of 0.002 is less than 1/200, or 0.005. The last argument, 1 here, asks for the
    // callback.
    SetSCtrlValue(&root.mr_Ctrl, 200, 1, 0, 0, 0.502, nullptr, 1);
    EXPECT_TRUE(window.invalidated.empty());
    EXPECT_EQ(calls, 1);
    // These groups live on the test's stack, so they are freed here, and the count is set to 0 so
    // that TearDown does not reach them through the root.
    FreeSCtrl(&strips);
    for (auto& g : groups)
        FreeSCtrl(&g);
    root.mr_TrackGroupCount = 0;
}

TEST_F(SCtrlTest, SwitchTakesStateAboveHalfAndScrollBarsAreNeverFound)
{
    SCtrl* s = AddSCtrl(&root.mr_Ctrl, SC_SWITCH, 0, 0, 10, 10);
    SetSCtrlId(s, 7, 0, 0);
    // Exactly 0.5 still means off; the state needs a value above it.
    SetSCtrlValue(&root.mr_Ctrl, 7, 0, 0, 0, 0.5, nullptr, 0);
    EXPECT_EQ(s->sc_State, 0);
    SetSCtrlValue(&root.mr_Ctrl, 7, 0, 0, 0, 0.51, nullptr, 0);
    EXPECT_EQ(s->sc_State, 1);
    SCtrl* bar = AddSCtrl(&root.mr_Ctrl, SC_SCROLLBAR, 0, 0, 10, 10);
    SetSCtrlId(bar, 502, 0, 0);
    // Not even its own id finds the scroll bar, which has a lookup of its own.
    EXPECT_EQ(FindSCtrl(&root.mr_Ctrl, 502, -1, -1), nullptr);
    EXPECT_EQ(FindSCtrlScrollBar(), bar);
}

TEST_F(SCtrlTest, LinkedKnobsMoveByTheirMembership)
{
    SCtrl* relative = AddSCtrl(&root.mr_Ctrl, SC_KNOB, 0, 0, 10, 10);
    SCtrl* inverted = AddSCtrl(&root.mr_Ctrl, SC_KNOB, 20, 0, 10, 10);
    relative->sc_Value = 0.2;
    SetSCtrlLink(relative, 5, 4);
    SetSCtrlLink(inverted, 5, 2);
    inverted->sc_Value = 0.7;
    // The inverted member's 0.7 counts as 0.3 for the group, and the relative member adds that to
    // its own 0.2.
    PropagateSCtrlLink(inverted);
    EXPECT_NEAR(relative->sc_Value, 0.5, 1e-12);
}

TEST_F(SCtrlTest, StripScrollingLimitsTheFirstStripAndMakesItEven)
{
    // Seven tracks in two cells: the last cell shows track 6 alone.
    root.mr_TotalStrips = 7;
    root.mr_VisibleStrips = 4;
    root.mr_FirstStrip = 5;
    // Seven strips less four visible is 3, made even by going up to 4. Going down to 2 would show
    // tracks 2 to 5 and leave track 6 out of reach.
    ScrollSCtrlStrips(110, 0);
    EXPECT_EQ(root.mr_FirstStrip, 4);
    root.mr_TotalStrips = 8;
    root.mr_FirstStrip = 7;
    ScrollSCtrlStrips(110, 0);
    EXPECT_EQ(root.mr_FirstStrip, 4);
    root.mr_FirstStrip = -3;
    ScrollSCtrlStrips(110, 0);
    EXPECT_EQ(root.mr_FirstStrip, 0);
}

TEST_F(SCtrlTest, FaderCapAndKnobPointerAreDrawnByTheirValue)
{
    SCtrl* f = AddSCtrl(&root.mr_Ctrl, SC_FADER, 10, 10, 17, 100);
    f->sc_BackMode = 0;
    f->sc_Value = 0.5;
    f->sc_Bitmap[1] = Solid(15, 23, SkinRgb(200, 10, 10));
    DrawSCtrl(f);
    // The travel is 100 - 23 = 77 pixels, and half of it, 38.5, is cut to 38, so the cap starts in
    // that row and the one above stays blank. The cap is 15 wide in a fader of 17, hence the
    // margin of one pixel at the left.
    EXPECT_EQ(At(11, 10 + 38), SkinRgb(200, 10, 10));
    EXPECT_EQ(At(11, 10 + 37), 0u);

    SCtrl* k = AddSCtrl(&root.mr_Ctrl, SC_KNOB, 100, 100, 32, 32);
    k->sc_BackMode = 0;
    // At its default value the pointer is drawn in the darker grey; 0.505 below is off the default
    // and gets the bright one. The surface is cleared in between, so the first pointer cannot pass
    // for the second.
    k->sc_Value = k->sc_Default = 0.5;
    DrawSCtrl(k);
    // Value 0.5 points straight up from the centre (113, 112).
    EXPECT_EQ(At(113, 106), SkinRgb(120, 120, 120));
    std::fill(pixels.begin(), pixels.end(), 0);
    k->sc_Value = 0.505;
    DrawSCtrl(k);
    EXPECT_EQ(At(113, 108), SkinRgb(220, 220, 220));
}

TEST_F(SCtrlTest, ScrollBarThumbFollowsTheFirstStrip)
{
    SCtrl* bar = AddSCtrl(&root.mr_Ctrl, SC_SCROLLBAR, 0, 200, 200, 27);
    root.mr_TotalStrips = 10;
    root.mr_VisibleStrips = 4;
    root.mr_FirstStrip = 2;
    DrawSCtrl(bar);
    // Ten strips on 200 pixels are 20 each: the first visible strip, 2, starts at 40, and four
    // strips end at 120.
    EXPECT_EQ(bar->sc_ThumbStart, 40);
    EXPECT_EQ(bar->sc_ThumbEnd, 120);
}

TEST_F(SCtrlTest, TiledBackgroundEndsAtTheRootsEdges)
{
    root.mr_BackMode = 1;
    SetSCtrlSize(&root.mr_Ctrl, 200, 95);
    SBitmap* tile = Solid(95, 95, 0);
    // Only the first pixel of the tile is coloured, so counting that colour along the top row
    // counts the tiles.
    tile->sb_Pixels[0] = SkinRgb(9, 9, 9);
    root.mr_Ctrl.sc_Bitmap[0] = tile;
    DrawSCtrl(&root.mr_Ctrl);
    int tiles = 0;
    for (int x = 0; x < 200; ++x)
        tiles += At(x, 0) == SkinRgb(9, 9, 9);
    EXPECT_EQ(tiles, 3);
    EXPECT_EQ(At(0, 0), SkinRgb(9, 9, 9));
    EXPECT_EQ(At(95, 0), SkinRgb(9, 9, 9));
    // The last tile is not cut off at 190 but moved back to end at the root's edge: 200 - 95 =
    // 105. It overlaps the second tile but leaves that one's mark at 95 visible.
    EXPECT_EQ(At(105, 0), SkinRgb(9, 9, 9));
}

TEST_F(SCtrlTest, AKnobOutsideThePaintRegionStillDrawsItsShownValueBox)
{
    SCtrl* k = AddSCtrl(&root.mr_Ctrl, SC_KNOB, 100, 100, 32, 32);
    SetSCtrlValueBox(k, -8, 40, 25, 0);
    // Static because the lambda given to the canvas captures nothing; the assignment that follows
    // resets it if the test runs again.
    static int texts = 0;
    texts = 0;
    canvas.drawText = [](SkinCanvas*, const SRect&, const char*, uint32_t) { ++texts; };
    // The clip begins at y = 140, below the knob's last row at 131, so only the value box can
    // still be drawn.
    canvas.clip = {90, 140, 130, 150};
    DrawSCtrl(&root.mr_Ctrl);
    EXPECT_EQ(texts, 1);
}

TEST_F(SCtrlTest, WheelAndArrowKeysStepTheControlByOneClickStep)
{
    SCtrl* k = AddSCtrl(&root.mr_Ctrl, SC_KNOB, 100, 100, 32, 32);
    k->sc_Value = 0.5;
    // Two wheel steps of 0.05 each. No click comes before the key step below, so the wheel alone
    // has made this knob the one the keys act on.
    EXPECT_EQ(SCtrlWheel(&root, 110, 110, 2), 1);
    EXPECT_NEAR(k->sc_Value, 0.6, 1e-12);
    EXPECT_EQ(SCtrlStepLastClicked(&root, -1), 1);
    EXPECT_NEAR(k->sc_Value, 0.55, 1e-12);
    EXPECT_EQ(SCtrlWheel(&root, 5, 5, 1), 0);
}

} // namespace
