// The launcher's first steps: codes without an effect still select the first object's stretch
// and change nothing, the bit-depth check of the types that need more than 8 bits, and no
// selected object on a VIP.
#include "effects/ui/EffectCommands.h"

#include "edit/testing/VipFixture.h"
#include "edit/WaveEdits.h"
#include "effects/EffectLauncher.h"

#include <gtest/gtest.h>

namespace {

class EffectCommandsTest : public VipFixture {};

TEST_F(EffectCommandsTest, CodesWithoutAnEffectSelectTheStretchAndReturn0)
{
    EXPECT_EQ(ApplyFunction(vip, 36), 0) << "no selected object";
    PlayListEntry* o = Object(Track(0), 100, 600, 1000, OBJ_SELECTED | OBJ_LOOP);
    o->pl_LoopStart = 900;
    o->pl_LoopEnd = 1200;
    for (int32_t code : {14, 36, 37, 6, 39}) {
        wave->pi_RangeInfo.ri_Left = wave->pi_RangeInfo.ri_Right = 0;
        EXPECT_EQ(ApplyFunction(vip, code), 0) << code;
        EXPECT_EQ(wave->pi_RangeInfo.ri_Left, 900) << code;
        EXPECT_EQ(wave->pi_RangeInfo.ri_Right, 1200) << code;
    }
    EXPECT_EQ(ContinueFlag, 1);
}

TEST_F(EffectCommandsTest, TypesThatNeedMoreThan8BitsRefuse8BitData)
{
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 8;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "Eight.RAP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* p = CreateProjekt(&r);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 10;
    p->pi_RangeInfo.ri_Right = 20;
    RegisterString(IdsNeed16Bit, "Diese Funktion ist nur mit 16-Bit-Projekten möglich!");
    for (int32_t code : {5, 15, 16, 17, 31, 32, 34, 35}) {
        ui.ClearEvents();
        EXPECT_EQ(ApplyFunction(p, code), 0) << code;
        EXPECT_TRUE(ui.ShownContaining("16-Bit-Projekten")) << code;
    }
    // Normalizing has no such check: 8-bit data are normalized too (here: silent, so message 265).
    ui.ClearEvents();
    EXPECT_EQ(ApplyFunction(p, EFFECT_NORMALIZE), 0);
    EXPECT_FALSE(ui.ShownContaining("16-Bit-Projekten"));
}

} // namespace
