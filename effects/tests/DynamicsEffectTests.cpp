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

// The dialog's settings as a user leaves them (the type its template offers, "Comp. Max.",
// attack 20 ms and release 100 ms) at ratio 4 and -25 dB on a steady tone: the level after the
// first blocks is the input's times the gain the law gives the tone's peak, written out here from
// its definition. "Comp. Max." lifts everything below full scale, so a tone of -25 dB RMS comes
// out about 3.5 dB louder; the "Compressor" law lowers the same tone. A tone at full scale passes
// "Comp. Max." as it is.
TEST_F(DynamicsEffectTest, ASteadyToneSettlesAtTheLevelItsLawGivesItsPeak)
{
    struct Case {
        int16_t type;
        double peak;       // of full scale
        double expectDb;   // change of level the law gives, rounded, as the help page tells it
    };
    const Case cases[] = {{DYN_COMP_MAX, std::pow(10.0, -22.0 / 20.0), 3.5},
                          {DYN_COMP_MAX, 1.0, 0.0},
                          {DYN_COMPRESSOR, std::pow(10.0, -22.0 / 20.0), -2.1}};
    const double t = std::pow(10.0, -25.0 / 20.0), r = 4.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.peak);
        constexpr int32_t kFrames = 44100;
        ProjektInfo* p = Make("Tone.RAP", Layout::Mono, kFrames, 16);
        ASSERT_NE(p, nullptr);
        Channel tone(kFrames);
        for (int32_t i = 0; i < kFrames; ++i)
            tone[size_t(i)] = float(std::lround(c.peak * 32767.0 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0)));
        Write(p, {tone});
        DynamicsParams params;
        params.dp_Type = c.type;
        params.dp_Threshold = -25.0f;
        params.dp_Ratio = 4.0f;
        params.dp_Reset = 1;
        ASSERT_EQ(ApplyDynamics(p, params, 0, kFrames, 0), 1);
        const Channel out = Read(p)[0];

        double law = 1.0;
        const double v = c.peak;
        if (c.type == DYN_COMP_MAX) {
            const double knee = t / r, k = (1.0 - t) / (1.00001 - knee);
            law = v <= knee ? r : (k * v + 1.0 - k) / v;
        } else {
            law = v <= t ? 1.0 : (t + (v - t) / ((1.0 - t) * r)) / v;
        }
        // The level over the second half, where the gain has long reached its target.
        auto rms = [](const Channel& x) {
            double sum = 0.0;
            for (size_t i = x.size() / 2; i < x.size(); ++i)
                sum += double(x[i]) * x[i];
            return std::sqrt(sum / double(x.size() - x.size() / 2));
        };
        const double changeDb = 20.0 * std::log10(rms(out) / rms(tone));
        EXPECT_NEAR(changeDb, 20.0 * std::log10(law), 0.02);
        EXPECT_NEAR(changeDb, c.expectDb, 0.05);
        DeleteProjekt(p);
    }
}

} // namespace
