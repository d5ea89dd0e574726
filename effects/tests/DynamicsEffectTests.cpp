// The dynamics processor as an effect: the offline run on a stereo pair of records (one gain
// for both, the distortion table freed afterwards) and on a range written elsewhere, and the
// test filler against the processor's own test output.
#include "effects/DynamicsEffect.h"

#include "effects/Distortion.h"
#include "effects/DynamicsProcess.h"
#include "effects/tests/EffectFixture.h"
#include "engine/play/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class DynamicsEffectTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        ContinueFlag = 1;
    }
    static DynamicsParams Limiter(float thresholdDb)
    {
        DynamicsParams p;
        p.dp_Type = DYN_LIMITER;
        p.dp_Threshold = thresholdDb;
        p.dp_Ratio = 10.0f;
        p.dp_Attack = p.dp_Release = 1.0f;
        p.dp_Reset = 1;
        return p;
    }
};

TEST_F(DynamicsEffectTest, APairOfRecordsSharesOneGainAndTheTableIsFreed)
{
    ProjektInfo* p = Make("Pair.RAP", Layout::TwoRecords, 4410, 16);
    ASSERT_NE(p, nullptr);
    Channel left(4410, 1000.0f), right(4410, 1000.0f);
    right[2000] = 32767.0f;
    Write(p, {left, right});
    DynamicsParams params = Limiter(-6.0f);
    params.dp_DistLevel = 20;
    BuildCompressorCurve(&params);
    ASSERT_NE(params.dp_DistTable, nullptr);
    params.dp_Bypass = 0;
    ASSERT_EQ(ApplyDynamics(p, params, 0, 4410, 0), 1);
    EXPECT_EQ(params.dp_DistTable, nullptr);
    EXPECT_EQ(AbortCheckOn, 0);
    const Model m = Read(p);
    // The right channel's peak lowered the left as well (the table is monotonic).
    EXPECT_LT(m[0][2000], m[0][100] * 0.9f);
    for (int i = 0; i < 4410; i += 7)
        if (i != 2000)
            ASSERT_NEAR(m[0][i], m[1][i], 1.0f) << i;
}

TEST_F(DynamicsEffectTest, ARangeGoesToItsDestinationAsTheProcessorMakesIt)
{
    ProjektInfo* p = Make("Dest.RAP", Layout::Interleaved, 10000, 16);
    ASSERT_NE(p, nullptr);
    const Model before = Pattern(p);
    Write(p, before);
    DynamicsParams params = Limiter(-12.0f);
    DynamicsParams reference = params;
    ASSERT_EQ(ApplyDynamics(p, params, 1000, 3000, 6000), 1);
    std::vector<float> expect(before[0].begin() + 2000, before[0].begin() + 8000);
    DynamicsProcessValues(reference, expect, {}, 2, 44100.0, 32767.0);
    const Model after = Read(p);
    for (int32_t i = 0; i < 12000; ++i)
        ASSERT_EQ(after[0][i], before[0][i]) << i;
    for (size_t i = 0; i < expect.size(); ++i)
        ASSERT_NEAR(after[0][12000 + i], std::clamp(expect[i], -32768.0f, 32767.0f), 1.0f) << i;
}

TEST_F(DynamicsEffectTest, TestBuffersAreTheProcessorsTestOutput)
{
    ProjektInfo* p = Make("Test.RAP", Layout::Mono, 3000, 16);
    ASSERT_NE(p, nullptr);
    const Model in = Pattern(p);
    Write(p, in);
    const DynamicsParams saved = gDynamicsParams;
    gDynamicsParams = Limiter(-6.0f);
    DynamicsParams reference = gDynamicsParams;

    PU unit{};
    std::vector<int16_t> buffers[2] = {std::vector<int16_t>(1000), std::vector<int16_t>(1000)};
    unit.pu_Projekt = p;
    unit.pu_Count = 2;
    unit.pu_Frames = 1000;
    unit.pu_Channels = 1;
    unit.pu_Bytes = 2000;
    unit.pu_Current = 1;
    unit.pu_Data[0] = reinterpret_cast<uint8_t*>(buffers[0].data());
    unit.pu_Data[1] = reinterpret_cast<uint8_t*>(buffers[1].data());
    std::vector<int16_t> played;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DynamicsTestBuffer(&unit), 1);
        played.insert(played.end(), buffers[unit.pu_Current].begin(), buffers[unit.pu_Current].end());
    }
    EXPECT_EQ(unit.pu_Position, 3000);
    // The processor run buffer by buffer, its gain carried over as in the test.
    std::vector<int16_t> expect(3000);
    for (int i = 0; i < 3; ++i) {
        std::vector<float> part(in[0].begin() + 1000 * i, in[0].begin() + 1000 * (i + 1));
        const size_t n = part.size();
        DynamicsProcessValues(reference, part, {}, 1, 44100.0, 32767.0,
                              std::span<int16_t>(expect.data() + 1000 * i, n));
    }
    for (size_t i = 0; i < expect.size(); ++i)
        ASSERT_EQ(played[i], expect[i]) << i;
    EXPECT_EQ(DynamicsTestBuffer(nullptr), 0);
    gDynamicsParams = saved;
}

} // namespace
