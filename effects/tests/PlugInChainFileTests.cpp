// Plug-in chains inside VIP files: saved with the VIP, found again on loading, and a plug-in
// that is not installed any more skipped with one message while the rest of the VIP loads.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/testing/PlugInVipFixture.h"
#include "effects/PlugInChains.h"
#include "platform/StringTable.h"
#include "store/ProjektFile.h"

namespace {

// What a chain holds: plug-in names in order and each one's first control value.
std::vector<std::pair<std::string, float>> Describe(DxChain* chain)
{
    std::vector<std::pair<std::string, float>> d;
    for (int32_t k = 0; k < ChainPlugInCount(chain); ++k) {
        DxChainFilter* f = ChainPlugIn(chain, k);
        // The name is copied into a string, so a description stays valid after its chain is
        // destroyed. Only control 0 of the first instance is recorded.
        d.emplace_back(f->cf_Name, Lv2ControlValues(f->cf_Instance[0])[0]);
    }
    return d;
}

class PlugInChainFileTest : public PlugInVipFixture {
protected:
    // Registered before the engine's participant (the fixture's SetUp adds that one).
    ScopedProjektParticipant effects{&EffectsProjektParticipant()};

    void SetUp() override
    {
        PlugInVipFixture::SetUp();
        // A skip in the base SetUp ends only that function, so this one has to stop by itself.
        if (IsSkipped())
            return;
        if (!FindStringById(IdsPlugInsSkipped))
            RegisterString(IdsPlugInsSkipped, "skipped");
    }

    // Counts from 0 in list order and gives null past the end. The callers use the result
    // unchecked, so the track must exist.
    SampleInfo* Track(ProjektInfo* p, int index)
    {
        int k = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
            if (k++ == index)
                return t;
        return nullptr;
    }

    // The slot is the VIP's own field, so the new chain belongs to the project and is saved with
    // it.
    DxChain* MakeChain(DxChain** slot, int32_t kind, std::vector<std::pair<const char*, float>> plugIns)
    {
        CreateEffectChain(slot, vip, DX_REALTIME, kind);
        for (const auto& [uri, value] : plugIns) {
            // Passes the index of the current last plug-in, which is -1 for an empty chain, so the
            // new one goes to the end. The next line relies on that when it sets the value on the
            // last plug-in.
            EXPECT_EQ(InsertPlugIn(*slot, ChainPlugInCount(*slot) - 1, NumberOf(uri) - 1), 0);
            Lv2ControlValues(ChainPlugIn(*slot, ChainPlugInCount(*slot) - 1)->cf_Instance[0])[0] = value;
        }
        return *slot;
    }

    // The VIP is deleted before the file is opened, so whatever the tests find afterwards came
    // from the file. Pointers to the old tracks and chains are dead after this call, and the
    // result is null if loading fails.
    ProjektInfo* SaveAndReload(const std::string& path)
    {
        EXPECT_EQ(SaveProjektFile(vip, path.c_str(), 1, 1), 1);
        DeleteProjekt(vip);
        vip = nullptr;
        ProjektInfo* back = OpenProjektFile(path.c_str(), 0);
        return back;
    }
};

TEST_F(PlugInChainFileTest, ChainsOfTwoTracksAndTheMasterSurviveSaveAndLoad)
{
    DxChain* t0 = MakeChain(&Track(vip, 0)->si_MixTrack->mt_Chain, DX_OWNER_TRACK, {{kAmp, -7.5f}, {kLowPass, 8820.0f}});
    DxChain* t2 = MakeChain(&Track(vip, 2)->si_MixTrack->mt_Chain, DX_OWNER_TRACK, {{kLowPass, 17640.0f}});
    DxChain* m = MakeChain(&vip->pi_MixMaster->mm_MasterChain, DX_OWNER_MASTER, {{kAmp, 3.0f}});
    // Taken before saving, because SaveAndReload destroys these chains.
    const auto d0 = Describe(t0), d2 = Describe(t2), dm = Describe(m);
    ASSERT_EQ(d0.size(), 2u);

    ProjektInfo* back = SaveAndReload(folder + "chains.vip");
    ASSERT_NE(back, nullptr);
    vip = back;
    EXPECT_EQ(Describe(Track(back, 0)->si_MixTrack->mt_Chain), d0);
    // A track saved without a chain must come back with none, not with an empty one.
    EXPECT_EQ(Track(back, 1)->si_MixTrack->mt_Chain, nullptr);
    EXPECT_EQ(Describe(Track(back, 2)->si_MixTrack->mt_Chain), d2);
    EXPECT_EQ(Describe(back->pi_MixMaster->mm_MasterChain), dm);
    EXPECT_EQ(back->pi_MixMaster->mm_BusChain1, nullptr);
    EXPECT_FALSE(ui.Shown("skipped"));

    // Counted while the loaded VIP is alive. The 3 that must go are the chains of tracks 0 and 2
    // and of the master.
    const size_t live = DxHost.Chains.size();
    DeleteProjekt(back);
    vip = nullptr;
    EXPECT_EQ(DxHost.Chains.size(), live - 3) << "deleting the VIP destroys its chains";
}

TEST_F(PlugInChainFileTest, APlugInThatIsNotInstalledIsSkippedWithOneMessage)
{
    DxChain* t0 = MakeChain(&Track(vip, 0)->si_MixTrack->mt_Chain, DX_OWNER_TRACK, {{kAmp, -7.5f}, {kLowPass, 8820.0f}});
    MakeChain(&Track(vip, 1)->si_MixTrack->mt_Chain, DX_OWNER_TRACK, {{kAmp, 1.0f}});
    // Stands for a plug-in that was uninstalled after the project was saved.
    ChainPlugIn(t0, 0)->cf_Clsid[0] ^= 0xFF;
    // A second missing plug-in on another track, so that one message for the whole load differs
    // from one per plug-in.
    ChainPlugIn(Track(vip, 1)->si_MixTrack->mt_Chain, 0)->cf_Clsid[0] ^= 0xFF;

    ProjektInfo* back = SaveAndReload(folder + "missing.vip");
    ASSERT_NE(back, nullptr);
    vip = back;
    DxChain* c = Track(back, 0)->si_MixTrack->mt_Chain;
    // The low-pass moves up from index 1 to 0. Its cutoff of 8820 shows that skipping the entry
    // before it did not upset the reading of its own values.
    ASSERT_EQ(ChainPlugInCount(c), 1);
    EXPECT_EQ(std::string(ChainPlugIn(c, 0)->cf_Name), "GLAME Butterworth Lowpass");
    EXPECT_FLOAT_EQ(*Control(c, 0, "cutoff"), 8820.0f);
    // This track's only plug-in was skipped, so no chain is left on it.
    EXPECT_EQ(Track(back, 1)->si_MixTrack->mt_Chain, nullptr);
    int shown = 0;
    for (const std::string& t : ui.BoxTexts())
        shown += t == "skipped";
    // Two plug-ins were skipped, yet exactly one box may carry the text.
    EXPECT_EQ(shown, 1);
}

} // namespace
