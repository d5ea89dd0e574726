// The engine's program-wide start values, set right after the store's start-up.

#include <gtest/gtest.h>

#include "engine/EngineState.h"
#include "engine/play/Units.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Prim.h"

namespace {

TEST(EngineStateTest, StartUpGivesTheEngineItsStartValues)
{
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    // Values left over from an earlier run must not survive.
    TimeCodeFps = 30;
    AOUTable[5].pu_Unit = -1;
    AIUTable[31].ru_Unit = -1;

    ASSERT_EQ(InitPrim(), 1);
    InitEngineState();
    EXPECT_EQ(TimeCodeFps, 25);
    for (int32_t i = 0; i < AOUCount; ++i)
        EXPECT_EQ(AOUTable[i].pu_Unit, i);
    for (int32_t i = 0; i < AIUCount; ++i)
        EXPECT_EQ(AIUTable[i].ru_Unit, i);
    ExitPrim();
}

} // namespace
