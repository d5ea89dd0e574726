// The crossfade editor's core: the fade curve families, finding the pair, "Crossfade aus", the
// kinds kept in range, and a Cancel that restores every object.
#include <cmath>
#include <utility>

#include "edit/CrossfadeEdit.h"
#include "edit/testing/RecordingEditWindows.h"
#include "edit/testing/VipFixture.h"
#include "store/testing/RecordingViews.h"

namespace {

// These tests lay two overlapping objects on a track, let the crossfade search find and mark them,
// and check the fields that each edit leaves behind. The position and length written by the search
// are handed on to the calls that set, change or remove the fade. The last two tests go through a
// session instead, which begins, takes new lengths and curves, and ends in either Cancel or
// Commit. The fade curve formulas are checked on their own, without a project.
class CrossfadeEditTest : public VipFixture {};

struct GainCase {
    int32_t kind;
    int cosine;
    double (*fadeIn)(double x);
};

class FadeGainTest : public ::testing::TestWithParam<GainCase> {};

TEST_P(FadeGainTest, TheFadeInFollowsItsFormulaAndMirrorsTheFadeOut)
{
    // The fade-out is read at 1 - x and must equal the fade-in at x. With kind 100 and x = 0.25
    // the fade-in is 0.5 - 0.0625 = 0.4375, so the fade-out at 0.75 must be 0.4375 too.
    const GainCase c = GetParam();
    for (int i = 0; i <= 20; ++i) {
        const double x = i / 20.0;
        EXPECT_NEAR(FadeGain(c.kind, c.cosine, 1, x), c.fadeIn(x), 1e-6) << x;
        EXPECT_NEAR(FadeGain(c.kind, c.cosine, 0, 1 - x), c.fadeIn(x), 1e-6) << x;
    }
}

// At x = 0.5 the plain kinds 100 and -100 give 0.75 and 0.25, on either side of the straight line.
// Kind 0 stays straight with the cosine switched on, so the switch alone does not bend the curve.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FadeGainTest,
    ::testing::Values(GainCase{100, 0, [](double x) { return 2 * x - x * x; }},
                      GainCase{-100, 0, [](double x) { return x * x; }},
                      GainCase{0, 0, [](double x) { return x; }},
                      GainCase{100, 1, [](double x) { return (1 - std::cos(M_PI * x)) / 2; }},
                      GainCase{0, 1, [](double x) { return x; }},
                      // Kinds beyond 100 count as 100 (the objects keep them in 8 bits).
                      GainCase{200, 0, [](double x) { return 2 * x - x * x; }}));

TEST_F(CrossfadeEditTest, AnUnselectedObjectBeforeTheSelectedOneBecomesTheLeftMember)
{
    PlayListEntry* left = Object(Track(0), 0, 20000, 1000);
    PlayListEntry* right = Object(Track(0), 19000, 40000, 30000, OBJ_SELECTED);
    right->pl_FadeIn = 1000;
    int32_t p = 0, l = 0;
    EXPECT_EQ(FindCrossfadePair(vip, &p, &l), 2);
    EXPECT_EQ(p, 19000);
    EXPECT_EQ(l, 1000);
    EXPECT_EQ(left->pl_EditMark, 1);
    EXPECT_EQ(right->pl_EditMark, 2);
    // The search changes the project: it selects the left object itself, which was laid here
    // without the flag.
    EXPECT_TRUE(left->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_EQ(CheckCrossfadePossible(vip, p, l), 1);
}

TEST_F(CrossfadeEditTest, CrossfadeOffMeetsInTheMiddle)
{
    PlayListEntry* left = Object(Track(0), 0, 20000, 1000, OBJ_SELECTED);
    PlayListEntry* right = Object(Track(0), 19000, 40000, 30000, OBJ_SELECTED);
    left->pl_FadeOut = 1000;
    right->pl_FadeIn = 1000;
    int32_t p = 0, l = 0;
    // The two calls that follow get no object pointers, only the project and the span, so the pair
    // has to be known from the project's own state.
    FindCrossfadePair(vip, &p, &l);
    SetCrossfadeSpan(vip, p, l);
    RemoveCrossfade(vip, p, l);
    // The overlap 19000..20000 has its middle at 19500. The left object gives up its last 500
    // samples and the right one its first 500, and the right source start moves along by 500 so
    // that its audio keeps its place in time.
    EXPECT_EQ(left->pl_End, 19500);
    EXPECT_EQ(right->pl_Start, 19500);
    EXPECT_EQ(right->pl_SrcStart, 30500);
    EXPECT_EQ(left->pl_FadeOut, 0);
    EXPECT_EQ(right->pl_FadeIn, 0);
    EXPECT_EQ(CheckVipInvariants(), "");
}

// A curve change without a redraw shows on the members' outlines: erased before the change and
// drawn after it (two XORs around it); with a redraw the project is drawn anew instead.
TEST_F(CrossfadeEditTest, ACurveChangeWithoutRedrawXorsTheOutlinesAroundIt)
{
    PlayListEntry* left = Object(Track(0), 0, 20000, 1000, OBJ_SELECTED);
    PlayListEntry* right = Object(Track(0), 19000, 40000, 30000, OBJ_SELECTED);
    left->pl_FadeOut = 1000;
    right->pl_FadeIn = 1000;
    int32_t p = 0, l = 0;
    FindCrossfadePair(vip, &p, &l);
    RecordingProjektViews views;
    ScopedProjektViews useViews{views};
    // The feedback is built on the same recorder, so the outline calls are counted in views.
    RecordingEditWindows feedback{views};
    ScopedEditWindows useFeedback{feedback};
    CrossfadeCurves curves;
    curves.inKind = 100;
    curves.outKind = -100;
    curves.outCosine = 1;
    ApplyCrossfadeCurves(vip, curves, l, l, 0);
    EXPECT_EQ(views.Count("XorObjectOutlines", vip), 2);
    EXPECT_EQ(right->pl_FadeInKind, 100);
    EXPECT_EQ(left->pl_FadeOutKind, -100);
    // The cosine choice is kept as an object flag, apart from the kind.
    EXPECT_TRUE(left->pl_ObjFlags & OBJ_COSFADEOUT);
    // Without clearing, the two calls of the first run would still be counted below.
    views.Clear();
    ApplyCrossfadeCurves(vip, curves, l, l, 1);
    EXPECT_EQ(views.Count("XorObjectOutlines", vip), 0);
}

TEST_F(CrossfadeEditTest, CancelRestoresEveryObjectAlsoWithoutUndo)
{
    // With project undo switched off, the restored values have to come from the session itself.
    Settings.UndoFlags &= ~kUndoFlagVip;
    Settings.ssb_ObjectMoveTimeInSamples0 = 500;
    PlayListEntry* left = Object(Track(0), 0, 20000, 1000, OBJ_SELECTED);
    PlayListEntry* right = Object(Track(0), 19000, 40000, 30000, OBJ_SELECTED);
    left->pl_FadeOut = 800;
    right->pl_FadeIn = 1000;
    // Copies by value, taken before the session starts, because the live objects are changed in
    // place.
    const PlayListEntry l0 = *left, r0 = *right;
    CrossfadeSession* s = BeginCrossfadeEdit(vip);
    ASSERT_NE(s, nullptr);
    SessionCurves(s).inKind = 200;
    EXPECT_EQ(SetSessionLength(s, 3000), 3000);
    EXPECT_EQ(right->pl_FadeInKind, 100) << "a kind stays within -100..100";
    // Shows that the edit really moved the object; otherwise the comparisons after Cancel would
    // prove nothing.
    EXPECT_NE(right->pl_Start, r0.pl_Start);
    CancelCrossfadeEdit(s);
    for (const auto& [now, then] : {std::pair{left, &l0}, std::pair{right, &r0}}) {
        EXPECT_EQ(now->pl_Start, then->pl_Start);
        EXPECT_EQ(now->pl_End, then->pl_End);
        EXPECT_EQ(now->pl_SrcStart, then->pl_SrcStart);
        EXPECT_EQ(now->pl_SrcEnd, then->pl_SrcEnd);
        EXPECT_EQ(now->pl_FadeIn, then->pl_FadeIn);
        EXPECT_EQ(now->pl_FadeOut, then->pl_FadeOut);
        EXPECT_EQ(now->pl_OrigPos, then->pl_OrigPos);
    }
    EXPECT_EQ(right->pl_Start, r0.pl_Start);
    EXPECT_EQ(right->pl_FadeIn, r0.pl_FadeIn);
    // The loop above leaves out the kind and the flags, so they are compared here for the right
    // object.
    EXPECT_EQ(right->pl_FadeInKind, r0.pl_FadeInKind);
    EXPECT_EQ(right->pl_ObjFlags, r0.pl_ObjFlags);
    EXPECT_EQ(left->pl_End, l0.pl_End);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(CrossfadeEditTest, OkTakesOneUndoStep)
{
    PlayListEntry* left = Object(Track(0), 0, 20000, 1000, OBJ_SELECTED);
    PlayListEntry* right = Object(Track(0), 19000, 40000, 30000, OBJ_SELECTED);
    left->pl_FadeOut = 1000;
    right->pl_FadeIn = 1000;
    // Read before the session begins, so that a step taken at its start would be counted as well.
    const int32_t undo = vip->pi_UndoCount;
    CrossfadeSession* s = BeginCrossfadeEdit(vip);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SetSessionLength(s, 2000), 2000);
    CommitCrossfadeEdit(s);
    EXPECT_EQ(vip->pi_UndoCount, undo + 1);
    EXPECT_EQ(right->pl_FadeIn, 2000);
    EXPECT_EQ(left->pl_FadeOut, 2000);
    EXPECT_TRUE(right->pl_ObjFlags & 0x100);
    EXPECT_EQ(right->pl_Hotspot, 2000);
    EXPECT_EQ(CheckVipInvariants(), "");
}

} // namespace
