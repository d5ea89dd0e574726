#include <gtest/gtest.h>

#include "effects/PlugInChains.h"
#include "mixer/VipMixer.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/StoreHooks.h"
#include "store/testing/StoreFixture.h"

namespace {

// With the participants registered, every project the store creates gets mixer state
// and loses it again when it is deleted.
class VipMixerTest : public StoreFixture {};

TEST_F(VipMixerTest, ProjectsGetAndLoseTheirMixerStateThroughTheStore)
{
    ScopedProjektParticipant effects{&EffectsProjektParticipant()};
    ScopedProjektParticipant mixer{&MixerProjektParticipant()};

    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 2;
    r.np_Name = "M.VIP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(HasVipMixer(vip), 1);
    DeleteProjekt(vip);
    EXPECT_EQ(HasVipMixer(vip), 0);
}

} // namespace
