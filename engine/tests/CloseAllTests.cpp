// Closing every project: nothing closes while a project plays; the temporary projects stay.

#include <gtest/gtest.h>

#include "engine/play/CloseAll.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "store/Internal.h"
#include "store/ProjektClose.h"
#include "store/testing/RecordingViews.h"
#include "store/testing/StoreFixture.h"

namespace {

class CloseAllTest : public StoreFixture {
protected:
    void TearDown() override
    {
        SetPlayActive(0);
        StoreFixture::TearDown();
    }
    ProjektInfo* Make(const char* name, int32_t kind)
    {
        NewProjektInfo r{};
        r.np_Length = 1000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = kind == PK_VIP ? 2 : 1;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = kind;
        r.np_SampleRate = 44100;
        return CreateProjekt(&r);
    }
};

TEST_F(CloseAllTest, PlaybackIsStoppedBeforeAnythingCloses)
{
    ProjektInfo* vip = Make("Mix.VIP", PK_VIP);
    ProjektInfo* a = Make("A.rap", PK_WAVE);
    ProjektInfo* b = Make("B.rap", PK_WAVE);
    ProjektInfo* clip = CreateClipProjekt(a, 100, 0);
    ASSERT_TRUE(vip && a && b && clip);

    // The units still read the projects: the first try only stops playback.
    SetPlayActive(1);
    EXPECT_EQ(CloseAllProjekte(), 0);
    EXPECT_EQ(EnginePlaying, 0);
    EXPECT_TRUE(IsVipOpen(vip));
    EXPECT_TRUE(IsWaveProjektOpen(a));
    EXPECT_TRUE(IsWaveProjektOpen(b));

    // Stopped, everything but the temporary clip goes, newest first.
    RecordingProjektViews views;
    ScopedProjektViews useViews{views};
    EXPECT_EQ(CloseAllProjekte(), 1);
    EXPECT_EQ(views.ProjectsOf("CloseProjekt"), (std::vector<ProjektInfo*>{vip, b, a}));
    EXPECT_TRUE(IsWaveProjektOpen(clip));
    EXPECT_EQ(ListFirst<ProjektInfo>(&SysBase->sb_Projekts), clip);
}

TEST_F(CloseAllTest, AProjectThatStaysOpenGivesZero)
{
    ProjektInfo* a = Make("A.rap", PK_WAVE);
    ProjektInfo* b = Make("B.rap", PK_WAVE);
    ASSERT_TRUE(a && b);
    // The user cancels the save question of A.
    RecordingProjektViews views;
    views.onClose = [a](ProjektInfo* p) {
        if (p != a)
            DeleteProjekt(p);
    };
    ScopedProjektViews useViews{views};
    EXPECT_EQ(CloseAllProjekte(), 0);
    EXPECT_TRUE(IsWaveProjektOpen(a));
    EXPECT_FALSE(IsWaveProjektOpen(b));
    EXPECT_EQ(CloseProjekt(nullptr), 0);
}

// Cancelling the save question of a VIP at quit: the user goes on working, with every project
// that was not closed yet still open.
TEST_F(CloseAllTest, ACancelledSaveQuestionKeepsTheRestOpen)
{
    ProjektInfo* vip = Make("Mix.VIP", PK_VIP);
    ProjektInfo* a = Make("A.rap", PK_WAVE);
    ProjektInfo* b = Make("B.rap", PK_WAVE);
    ASSERT_TRUE(vip && a && b);
    RecordingProjektViews views;
    views.onClose = [vip](ProjektInfo* p) {
        if (p != vip)
            DeleteProjekt(p);
    };
    ScopedProjektViews useViews{views};
    EXPECT_EQ(CloseAllProjekte(), 0);
    EXPECT_TRUE(IsVipOpen(vip));
    EXPECT_TRUE(IsWaveProjektOpen(a));
    EXPECT_TRUE(IsWaveProjektOpen(b));
}

} // namespace
