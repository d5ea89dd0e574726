// Halving the sample count of a VIP: after the warning every wave project it plays is halved
// with it (each frame the average of two), the objects follow with every position halved, the
// VIP's length and rate go down; a declined warning changes nothing.
#include "effects/RangeOps.h"

#include "edit/testing/VipFixture.h"
#include "engine/play/OutputUnits.h"
#include "platform/StringTable.h"
#include "store/VPointer.h"
#include "store/SampleOps.h"

#include <gtest/gtest.h>

namespace {

class HalveVipTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        RegisterString(IdsAllProjectsWarning, "Diese Operation verändert alle Wave-Projekte");
        VPointer* w = CreateSamplePointer(Source(), 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        for (int32_t i = 0; i < kWaveLength; ++i)
            PutNextSample(w, static_cast<float>(i % 1000));
        FreeVPointer(w, VP_HERE);
    }
    float SourceAt(int32_t i)
    {
        VPointer* r = CreateSamplePointer(Source(), i, VP_READ, VP_HERE, 0);
        const float v = PeekSample(r);
        FreeVPointer(r, VP_HERE);
        return v;
    }
};

TEST_F(HalveVipTest, TheVipAndEveryWaveProjectItPlaysGoToHalfTheRate)
{
    PlayListEntry* o = Object(Track(0), 5000, 9001, 2001, OBJ_LOOP);
    o->pl_LoopStart = 3001;
    o->pl_LoopEnd = 4001;
    o->pl_FadeIn = 101;
    const int32_t vipLength = vip->pi_Length;
    ui.QueueAnswer(1);
    ASSERT_EQ(HalveVipSampleCount(vip), 1);
    EXPECT_TRUE(ui.ShownContaining("alle Wave-Projekte"));
    EXPECT_EQ(wave->pi_Length, kWaveLength / 2);
    EXPECT_EQ(GetProjectRate(wave), 22050);
    EXPECT_EQ(GetProjectRate(vip), 22050);
    EXPECT_EQ(vip->pi_Length, vipLength / 2);
    // Frames 2k and 2k + 1 averaged: 0 and 1 give 0 (integer), 10 and 11 give 10.
    EXPECT_EQ(SourceAt(5), 10.0f);
    EXPECT_EQ(o->pl_Start, 2500);
    EXPECT_EQ(o->pl_End, 4500);
    EXPECT_EQ(o->pl_SrcStart, 1000);
    EXPECT_EQ(o->pl_SrcEnd, 3001);  // 6002 / 2
    EXPECT_EQ(o->pl_LoopStart, 1500);
    EXPECT_EQ(o->pl_LoopEnd, 2000);
    EXPECT_EQ(o->pl_FadeIn, 50);
}

TEST_F(HalveVipTest, ADeclinedWarningChangesNothing)
{
    PlayListEntry* o = Object(Track(0), 5000, 9000);
    ui.QueueAnswer(0);
    EXPECT_EQ(HalveVipSampleCount(vip), 0);
    EXPECT_EQ(wave->pi_Length, kWaveLength);
    EXPECT_EQ(o->pl_Start, 5000);
    EXPECT_EQ(GetProjectRate(vip), 44100);
}

TEST_F(HalveVipTest, ASecondVipsObjectsAreHalvedTooWhileItsLengthAndRateStay)
{
    ProjektInfo* second = MakeVip("Second.VIP", 2, 500000);
    ASSERT_NE(second, nullptr);
    Object(Track(0), 5000, 9000);
    PlayListEntry* other = CreatePlayListEntry(__FILE__, __LINE__);
    other->pl_Sample = LockSample(Source());
    other->pl_Projekt = wave;
    other->pl_SrcStart = 3000;
    other->pl_SrcEnd = 4000;
    other->pl_Start = 10000;
    other->pl_End = 11000;
    InsertObjectSorted(other, GetProjektSample(second, 0));
    CreateUndoProjekt(second, 0);
    ASSERT_GT(second->pi_UndoCount, 0);
    const int32_t changes = second->pi_Changes;
    ui.QueueAnswer(1);
    ASSERT_EQ(HalveVipSampleCount(vip), 1);
    EXPECT_EQ(other->pl_Start, 5000);
    EXPECT_EQ(other->pl_SrcStart, 1500);
    EXPECT_EQ(second->pi_Length, 500000);
    EXPECT_EQ(GetProjectRate(second), 44100);
    // Its snapshots held the old positions: they go, and the change is counted.
    EXPECT_EQ(second->pi_UndoCount, 0);
    EXPECT_EQ(second->pi_Changes, changes + 1);
}

} // namespace
