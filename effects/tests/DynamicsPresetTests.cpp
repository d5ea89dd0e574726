// Dynamics presets: a round trip, the defaults of a missing file, and a damaged file brought
// into range instead of giving zero lengths or ratios.
#include "effects/DynamicsPreset.h"

#include "effects/DynamicsParams.h"
#include "effects/DynamicsProcess.h"
#include "platform/Files.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Saves and loads dynamics presets as files in the fixture's folder and checks what reaches the
// parameter struct. One test sends a full set of values through a save and a load, and another
// makes file replaces fail through a global fault hook. The rest load a missing file and damaged
// text, and the last goes on to run the processor with the loaded values. Each load is given a
// struct that already holds something, because some outcomes depend on its previous content.
class DynamicsPresetTest : public StoreFixture {};

TEST_F(DynamicsPresetTest, RoundTrip)
{
    // Each value differs from the default given for a missing file, so a key lost in the save or
    // the load shows up as a mismatch.
    DynamicsParams a;
    a.dp_Type = DYN_COMPRESSOR;
    a.dp_Threshold = -23.5f;
    a.dp_Ratio = 3.2f;
    a.dp_Attack = 4.5f;
    a.dp_Release = 250.0f;
    a.dp_Gate = -55;
    a.dp_DistLevel = -30;
    a.dp_DistThreshold = -12;
    const std::string path = folder + "Soft.dyn";
    ASSERT_EQ(SaveDynamicsPreset(path.c_str(), a), 1);
    // The loader fills both structs. Starting b as a gate shows that the type is really
    // overwritten.
    DynamicsParams b, last;
    b.dp_Type = DYN_GATE;
    LoadDynamicsPreset(path.c_str(), b, &last);
    for (const DynamicsParams* p : {&b, &last}) {
        EXPECT_EQ(p->dp_Type, DYN_COMPRESSOR);
        EXPECT_FLOAT_EQ(p->dp_Threshold, -23.5f);
        EXPECT_FLOAT_EQ(p->dp_Ratio, 3.2f);
        EXPECT_FLOAT_EQ(p->dp_Attack, 4.5f);
        EXPECT_FLOAT_EQ(p->dp_Release, 250.0f);
        EXPECT_EQ(p->dp_Gate, -55);
        EXPECT_EQ(p->dp_DistLevel, -30);
        EXPECT_EQ(p->dp_DistThreshold, -12);
    }
}

// A kill or a full disk at any replace during a save leaves the old preset or the new one,
// whole, and a save that could not write says so.
TEST_F(DynamicsPresetTest, EveryFailedReplaceLeavesTheOldOrTheNewPresetWhole)
{
    // Static, because the hook is a lambda without captures and can reach only variables of static
    // storage.
    static int replaces = 0;
    static int failAt = 0;
    SetFileFaultHook([](const char* operation, const char*) {
        return std::strcmp(operation, "replace") == 0 && ++replaces == failAt ? 1 : 0;
    });
    const std::string path = folder + "Killed.dyn";
    DynamicsParams oldValues, newValues;
    oldValues.dp_Type = DYN_COMPRESSOR;
    oldValues.dp_Threshold = -10.0f;
    oldValues.dp_Gate = -60;
    newValues.dp_Type = DYN_EXPANDER;
    newValues.dp_Threshold = -20.0f;
    newValues.dp_Gate = -40;
    for (failAt = 1; failAt <= 3; ++failAt) {
        SCOPED_TRACE(failAt);
        const int at = failAt;
        // Zero disarms the hook: the counter is incremented before the comparison, so it never
        // equals 0 and the old preset is written undisturbed.
        failAt = 0;
        ASSERT_EQ(SaveDynamicsPreset(path.c_str(), oldValues), 1);
        failAt = at;
        replaces = 0;
        const int result = SaveDynamicsPreset(path.c_str(), newValues);
        // If the save makes fewer replaces than failAt, the fault never fires and the save must
        // report success.
        EXPECT_EQ(result, failAt <= replaces ? 0 : 1);
        DynamicsParams read;
        LoadDynamicsPreset(path.c_str(), read, nullptr);
        const DynamicsParams& want = result ? newValues : oldValues;
        EXPECT_EQ(read.dp_Type, want.dp_Type);
        EXPECT_FLOAT_EQ(read.dp_Threshold, want.dp_Threshold);
        EXPECT_EQ(read.dp_Gate, want.dp_Gate);
    }
    SetFileFaultHook(nullptr);
}

TEST_F(DynamicsPresetTest, MissingFileGivesTheDefaults)
{
    DynamicsParams p;
    p.dp_Type = DYN_EXPANDER;
    p.dp_Ratio = 7.0f;
    LoadDynamicsPreset((folder + "none.dyn").c_str(), p, nullptr);
    EXPECT_EQ(p.dp_Type, DYN_COMP_MAX);
    EXPECT_FLOAT_EQ(p.dp_Threshold, -6.0f);
    EXPECT_FLOAT_EQ(p.dp_Ratio, 1.0f);
    EXPECT_FLOAT_EQ(p.dp_Attack, 20.0f);
    EXPECT_FLOAT_EQ(p.dp_Release, 100.0f);
    EXPECT_EQ(p.dp_Gate, -100);
    EXPECT_EQ(p.dp_DistLevel, 0);
    EXPECT_EQ(p.dp_DistThreshold, -20);
}

TEST_F(DynamicsPresetTest, DamagedValuesAreBroughtIntoRange)
{
    const std::string text = "[Dynamics]\nType=12\nThreshold=-90\nRatio=-4\nAttack=0\n"
                             "Release=0\nGate=20\nDistortion=250\nDistDB=3\n";
    const std::string path = Put("Broken.dyn", std::vector<uint8_t>(text.begin(), text.end()));
    DynamicsParams p;
    // Type 12 is invalid, so the type already in the struct must survive. A missing file resets it
    // to DYN_COMP_MAX instead.
    p.dp_Type = DYN_EXPANDER;
    LoadDynamicsPreset(path.c_str(), p, nullptr);
    EXPECT_EQ(p.dp_Type, DYN_EXPANDER);
    EXPECT_FLOAT_EQ(p.dp_Threshold, -60.0f);
    // The sign is dropped before the range applies: -4 becomes 4, not the minimum.
    EXPECT_FLOAT_EQ(p.dp_Ratio, 4.0f);
    EXPECT_FLOAT_EQ(p.dp_Attack, 0.1f);
    EXPECT_FLOAT_EQ(p.dp_Release, 0.1f);
    EXPECT_EQ(p.dp_Gate, 0);
    EXPECT_EQ(p.dp_DistLevel, 100);
    EXPECT_EQ(p.dp_DistThreshold, 0);

    // A ratio of 0 would be a divisor in the gain law, so it has to come back as 1.
    const std::string zero = "[Dynamics]\nType=1\nRatio=0\n";
    LoadDynamicsPreset(Put("Zero.dyn", std::vector<uint8_t>(zero.begin(), zero.end())).c_str(), p,
                       nullptr);
    EXPECT_FLOAT_EQ(p.dp_Ratio, 1.0f);
    // The processor then runs with finite gains.
    std::vector<float> v(1000, 100.0f);
    DynamicsProcessValues(p, v, {}, 1, 44100.0, 32767.0);
    for (float x : v)
        ASSERT_TRUE(std::isfinite(x));
}

} // namespace
