// Keyboard nudge of the selected objects: limits, lock options, crossfade pairs, volume steps,
// the command table and the undo steps.
#include <climits>
#include <set>

#include "edit/ObjectNudge.h"
#include "edit/testing/VipFixture.h"

namespace {

// Drives keyboard nudges on a test VIP and checks both the reported amount and the object fields
// afterwards. Each test places selected objects on tracks, passes a kind and a step index to the
// nudge call, and reads positions, fades or gain back. SetUp gives every test the same start: step
// 0 is worth 4410 frames, step 1 is worth 8820, and the lock options are off. Several tests finish
// with CheckVipInvariants, where an empty string means that no rule is broken.
class ObjectNudgeTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        Settings.ssb_ObjectMoveTimeInSamples0 = 4410;
        Settings.ssb_ObjectMoveTimeInSamples1 = 8820;
        Settings.Flags &= ~int32_t(kLockNoMove | kLockNoVolume | kLockNoFade | kLockNoLength);
    }
    int32_t Snapshots() { return vip->pi_UndoCount; }
};

TEST_F(ObjectNudgeTest, AMoveLeftIsCutAtTheVipStart)
{
    PlayListEntry* a = Object(Track(0), 1000, 2000, 1000, OBJ_SELECTED);
    PlayListEntry* b = Object(Track(1), 5000, 6000, 1000, OBJ_SELECTED);
    // Both selected: a is the left object; kind 33390 moves the left objects only.
    EXPECT_EQ(NudgeObjects(vip, NUDGE_MOVE_LEFT_BACK, 0), -1000);
    // The step asks for 4410 frames to the left, but only 1000 lie before a, so it stops at 0 and
    // -1000 is reported.
    EXPECT_EQ(a->pl_Start, 0);
    EXPECT_EQ(b->pl_Start, 5000);
    EXPECT_EQ(NudgeObjects(vip, NUDGE_MOVE_RIGHT_ON, 1), 8820);
    EXPECT_EQ(b->pl_Start, 13820);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectNudgeTest, TheLockOptionKeepsLockedObjectsInPlace)
{
    PlayListEntry* locked = Object(Track(0), 10000, 12000, 1000, OBJ_SELECTED | OBJ_LOCKED);
    PlayListEntry* free = Object(Track(1), 10000, 12000, 1000, OBJ_SELECTED);
    Settings.Flags |= int32_t(kLockNoMove);
    EXPECT_EQ(NudgeObjects(vip, NUDGE_MOVE_LEFT_ON, 0), 4410);
    EXPECT_EQ(locked->pl_Start, 10000);
    EXPECT_EQ(free->pl_Start, 14410);
    Settings.Flags &= ~int32_t(kLockNoMove);
    EXPECT_EQ(NudgeObjects(vip, NUDGE_MOVE_LEFT_BACK, 0), -4410);
    EXPECT_EQ(locked->pl_Start, 5590) << "without the option the locked object moves too";
}

TEST_F(ObjectNudgeTest, ALongerFadeInOfTheRightObjectMovesItsStartByHalf)
{
    PlayListEntry* left = Object(Track(0), 0, 20000, 1000, OBJ_SELECTED);
    PlayListEntry* right = Object(Track(0), 19000, 40000, 30000, OBJ_SELECTED);
    right->pl_FadeIn = 1000;
    right->pl_ObjFlags |= 0x100;
    EXPECT_EQ(NudgeObjects(vip, NUDGE_FADEIN_LONGER, 0), 4410);
    EXPECT_EQ(right->pl_FadeIn, 5410);
    // Half of the 4410 added frames goes in front: the start moves from 19000 to 16795, and the
    // source start moves by the same 2205 so that the audio keeps its place.
    EXPECT_EQ(right->pl_Start, 19000 - 2205);
    EXPECT_EQ(right->pl_SrcStart, 30000 - 2205);
    EXPECT_EQ(left->pl_End, 20000) << "the left object's fade-out is not touched";
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectNudgeTest, AFadeCannotBecomeNegative)
{
    PlayListEntry* o = Object(Track(0), 0, 20000, 1000, OBJ_SELECTED);
    o->pl_FadeOut = 100;
    // Only 100 of the 4410 frames can be taken off. The result is that amount as a positive
    // number, although the fade gets shorter.
    EXPECT_EQ(NudgeObjects(vip, NUDGE_FADEOUT_SHORTER, 0), 100);
    EXPECT_EQ(o->pl_FadeOut, 0);
    const int32_t undo = Snapshots();
    EXPECT_EQ(NudgeObjects(vip, NUDGE_FADEOUT_SHORTER, 0), 0);
    EXPECT_EQ(Snapshots(), undo) << "a nudge that changes nothing takes no undo step";
}

TEST_F(ObjectNudgeTest, VolumeStepsAndTheirLimit)
{
    PlayListEntry* o = Object(Track(0), 0, 1000, 1000, OBJ_SELECTED);
    EXPECT_NE(NudgeObjects(vip, NUDGE_VOLUME_LEFT_UP, 1), 0);
    EXPECT_EQ(o->pl_Volume, 73530);
    o->pl_Volume = INT32_MAX - 10;
    NudgeObjects(vip, NUDGE_VOLUME_RIGHT_UP, 1);
    EXPECT_EQ(o->pl_Volume, INT32_MAX) << "the gain stays within its 32-bit range";
    o->pl_Volume = 0xFFFF;
    NudgeObjects(vip, NUDGE_VOLUME_LEFT_DOWN, 0);
    // 65535 times 0.988533 is about 64783.5, which is truncated to 64783. The factor is a float
    // widened to double, and the expected value repeats that.
    EXPECT_EQ(o->pl_Volume, int32_t(double(0xFFFF) * double(0.988533f)));
}

TEST_F(ObjectNudgeTest, TrimsKeepOneFrameAndStayInTheSource)
{
    PlayListEntry* o = Object(Track(0), 100, 200, kWaveLength - 100, OBJ_SELECTED);
    EXPECT_EQ(NudgeObjects(vip, NUDGE_END_LONGER, 0), 0) << "the source ends where the object ends";
    // Of 4410 frames only 99 can go: the end drops from 200 to 101, and the one frame left gives
    // the later start no room.
    EXPECT_EQ(NudgeObjects(vip, NUDGE_END_SHORTER, 0), -99);
    EXPECT_EQ(o->pl_End, 101);
    EXPECT_EQ(NudgeObjects(vip, NUDGE_START_LATER, 0), 0);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(ObjectNudgeTest, TheCommandTableCoversFortyFourCommands)
{
    std::set<uint32_t> commands;
    for (uint32_t id = 33380; id <= 33440; ++id) {
        int32_t kind = 0, step = -1;
        if (NudgeCommand(id, &kind, &step))
            commands.insert(id);
    }
    EXPECT_EQ(commands.size(), 44u);
    int32_t kind = 0, step = 0;
    ASSERT_TRUE(NudgeCommand(33405, &kind, &step));
    EXPECT_EQ(kind, 33386);
    EXPECT_EQ(step, 1);
    ASSERT_TRUE(NudgeCommand(33429, &kind, &step));
    EXPECT_EQ(kind, 33431);
    EXPECT_EQ(step, 0);
    EXPECT_FALSE(NudgeCommand(33410, &kind, &step));
}

TEST_F(ObjectNudgeTest, TheCrossfadeStepsShapeTheSelectedPair)
{
    PlayListEntry* left = Object(Track(0), 0, 20000, 1000, OBJ_SELECTED);
    PlayListEntry* right = Object(Track(0), 18000, 40000, 30000, OBJ_SELECTED);
    left->pl_FadeOut = 2000;
    right->pl_FadeIn = 2000;
    // Each side takes half of the 1000: the left end moves 500 later and the right start 500
    // earlier, so overlap and fades all grow from 2000 to 3000.
    EXPECT_EQ(NudgeObjectsByStep(vip, 1000), 1000);
    EXPECT_EQ(left->pl_FadeOut, 3000);
    EXPECT_EQ(left->pl_End, 20500);
    EXPECT_EQ(right->pl_FadeIn, 3000);
    EXPECT_EQ(right->pl_Start, 17500);
    // This step shifts the crossfade instead: both edges move 300 later and the overlap stays
    // 3000.
    EXPECT_EQ(NudgeCrossfadeByStep(vip, 300), 300);
    EXPECT_EQ(left->pl_End, 20800);
    EXPECT_EQ(right->pl_Start, 17800);
    EXPECT_EQ(CheckVipInvariants(), "");
}

} // namespace
