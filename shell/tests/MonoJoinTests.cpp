// "2 Mono -> LR-Wave": the command only notes the request; activating another mono project's
// window joins the two.
#include <gtest/gtest.h>

#include "edit/ChannelOps.h"
#include "edit/EditHooks.h"
#include "edit/SaveAs.h"
#include "platform/StringTable.h"
#include "shell/ProjektCommands.h"
#include "shell/ViewMouse.h"
#include "store/ProjektClose.h"
#include "store/testing/StoreFixture.h"

namespace {

class MonoJoinTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        MonoJoinRequester = nullptr;
        IgnoreNextPress = 0;
    }
    void TearDown() override
    {
        MonoJoinRequester = nullptr;
        IgnoreNextPress = 0;
        StoreFixture::TearDown();
    }
    ProjektInfo* Make(const char* name, int32_t length)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        return CreateProjekt(&r);
    }
};

TEST_F(MonoJoinTest, TheRequestWaitsForAnotherWindowAndThenJoins)
{
    ProjektInfo* a = Make("A.rap", 100);
    ProjektInfo* b = Make("B.rap", 150);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(RequestMonoJoin(b), 1);
    // The requesting window getting the focus back (the menu closed) changes nothing.
    EXPECT_EQ(RunPendingMonoJoin(b), 0);
    EXPECT_EQ(MonoJoinRequester, b);
    EXPECT_EQ(IgnoreNextPress, 0);

    ui.QueueAnswer(1); // "Verbinden"
    EXPECT_EQ(RunPendingMonoJoin(a), 1);
    EXPECT_EQ(MonoJoinRequester, nullptr);
    EXPECT_EQ(IgnoreNextPress, 1);
    EXPECT_EQ(a->pi_Mode, 2);
    EXPECT_EQ(a->pi_Length, 150);
    EXPECT_FALSE(IsWaveProjektOpen(b));
}

TEST_F(MonoJoinTest, ARequesterClosedMeanwhileJoinsNothing)
{
    ProjektInfo* a = Make("A.rap", 100);
    ProjektInfo* b = Make("B.rap", 100);
    ASSERT_EQ(RequestMonoJoin(b), 1);
    CloseProjekt(b);
    EXPECT_EQ(RunPendingMonoJoin(a), 0);
    EXPECT_EQ(MonoJoinRequester, nullptr);
    EXPECT_EQ(a->pi_Mode, 1);
}



// "Projekte anhängen" notes the request the same way: the project whose window is activated next
// gets the requesting project appended at its end.
class AppendRequestTest : public MonoJoinTest {
protected:
    void SetUp() override
    {
        MonoJoinTest::SetUp();
        AppendRequester = nullptr;
        RegisterString(IdsAppendQuestion, "Soll das Projekt '%s' \nan das Ende von Projekt  '%s'\nangehangen werden?");
    }
    void TearDown() override
    {
        AppendRequester = nullptr;
        MonoJoinTest::TearDown();
    }
};

TEST_F(AppendRequestTest, TheNextActivatedProjectGetsTheRequesterAppended)
{
    ProjektInfo* a = Make("A.rap", 100);
    ProjektInfo* b = Make("B.rap", 40);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(RequestAppend(b), 1);
    EXPECT_EQ(RunPendingAppend(b), 0);
    EXPECT_EQ(AppendRequester, b);

    ui.QueueAnswer(1); // "Anhängen"
    EXPECT_EQ(RunPendingAppend(a), 1);
    EXPECT_EQ(AppendRequester, nullptr);
    EXPECT_EQ(IgnoreNextPress, 1);
    EXPECT_EQ(a->pi_Length, 140);
    EXPECT_TRUE(ui.ShownContaining("'B.rap' \nan das Ende von Projekt  'A.rap'"));
    EXPECT_TRUE(IsWaveProjektOpen(b)) << "the appended project stays open";

    // A request whose project was closed meanwhile is dropped.
    ASSERT_EQ(RequestAppend(b), 1);
    CloseProjekt(b);
    EXPECT_EQ(RunPendingAppend(a), 0);
    EXPECT_EQ(AppendRequester, nullptr);
    EXPECT_EQ(a->pi_Length, 140);
}

} // namespace
