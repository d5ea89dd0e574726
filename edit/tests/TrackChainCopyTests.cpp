// Whole tracks carry their plug-in chain through the VIP clipboard; a time range does not.
#include "edit/VipRangeEdits.h"
#include "edit/testing/PlugInVipFixture.h"

namespace {

class TrackChainCopyTest : public PlugInVipFixture {
protected:
    void SetUp() override
    {
        PlugInVipFixture::SetUp();
        if (IsSkipped())
            return;
        DxChain* chain = CreateEffectChain(&Chain(vip, 1), vip, DX_REALTIME, DX_OWNER_TRACK);
        ASSERT_EQ(InsertPlugIn(chain, -1, NumberOf(kAmp) - 1), 0);
        ASSERT_EQ(InsertPlugIn(chain, 0, NumberOf(kLowPass) - 1), 0);
        *Control(chain, 1, "cutoff") = 13230.0f;
        MutePlugIn(chain, 0);
        Object(Track(1), 100, 500, 0);
    }

    static DxChain*& Chain(ProjektInfo* p, int32_t track) { return GetProjektSample(p, track)->si_MixTrack->mt_Chain; }
    static ProjektInfo* Clip() { return FindClipProjekt(PK_VIP); }
};

TEST_F(TrackChainCopyTest, WholeTrackCopyAndPasteCarryAChainOfTheirOwn)
{
    SetRange(vip, 0, 0, 1, 1);
    ASSERT_EQ(CopyVipRangeToClip(vip, 1), 1) << ui.LastText();
    DxChain* inClip = Chain(Clip(), 0);
    ASSERT_NE(inClip, nullptr);
    EXPECT_NE(inClip, Chain(vip, 1));
    ASSERT_EQ(ChainPlugInCount(inClip), 2);
    EXPECT_EQ(ChainPlugIn(inClip, 0)->cf_PlayState, DX_MUTED);
    EXPECT_FLOAT_EQ(*Control(inClip, 1, "cutoff"), 13230.0f);
    // The clip's template may give it more tracks than were copied; those have none.
    const int32_t clipTracks = Clip()->pi_Mode;
    for (int32_t j = 1; j < clipTracks; ++j)
        EXPECT_EQ(Chain(Clip(), j), nullptr);

    // Pasted before track 3: the new track has its own copy, the clip keeps its chain.
    SetRange(vip, 0, 0, 3, 3);
    ASSERT_EQ(PasteVipClip(vip, 1, 1), 1) << ui.LastText();
    DxChain* pasted = Chain(vip, 3);
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, inClip);
    EXPECT_NE(pasted, Chain(vip, 1));
    ASSERT_EQ(ChainPlugInCount(pasted), 2);
    EXPECT_EQ(ChainPlugIn(pasted, 0)->cf_PlayState, DX_MUTED);
    EXPECT_FLOAT_EQ(*Control(pasted, 1, "cutoff"), 13230.0f);
    EXPECT_EQ(Chain(vip, 3 + clipTracks), nullptr) << "the track that was at 3 keeps having none";

    // Changing one copy leaves the others.
    *Control(pasted, 1, "cutoff") = 0.7f;
    EXPECT_FLOAT_EQ(*Control(Chain(vip, 1), 1, "cutoff"), 13230.0f);
    EXPECT_FLOAT_EQ(*Control(inClip, 1, "cutoff"), 13230.0f);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(TrackChainCopyTest, ARangeCopyLeavesTheChainBehind)
{
    SetRange(vip, 0, 1000, 1, 1);
    ASSERT_EQ(CopyVipRangeToClip(vip, 0), 1) << ui.LastText();
    EXPECT_EQ(Chain(Clip(), 0), nullptr);
    ASSERT_EQ(ChainPlugInCount(Chain(vip, 1)), 2);
}

// Pasted in front of the track it came from: two tracks with equal but separate chains.
TEST_F(TrackChainCopyTest, PastingNextToTheOriginalGivesTwoChains)
{
    SetRange(vip, 0, 0, 1, 1);
    ASSERT_EQ(CopyVipRangeToClip(vip, 1), 1) << ui.LastText();
    DxChain* original = Chain(vip, 1);
    ASSERT_EQ(PasteVipClip(vip, 1, 1), 1) << ui.LastText();
    const int32_t clipTracks = Clip()->pi_Mode;
    EXPECT_EQ(Chain(vip, 1 + clipTracks), original);
    ASSERT_EQ(ChainPlugInCount(Chain(vip, 1)), 2);
    EXPECT_NE(Chain(vip, 1), original);
}

} // namespace
