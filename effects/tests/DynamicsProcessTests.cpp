// The offline dynamics processor: the gain laws of every type against their formulas, the
// limiter's 0 dB rule, the make-up of type 5, the gate's block ramps with look-ahead, stereo
// pairs, bypass, float records, the test output, minimum block length and preset checks.
#include "effects/DynamicsProcess.h"

#include "effects/Distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks the processor at two levels: first the gain a type gives to a single peak, then whole
// runs over vectors of samples. The expected gains come from LawGain, a second statement of the
// formulas that shares no code with the processor, so a change to a law has to be made in both
// places. The run tests cover block ramps, paired channels, bypass, the 16-bit test output and
// stopping early. A run updates the parameter struct it is given, so a test that runs twice sets
// dp_Reset or takes a new struct.
constexpr double kFs = 32767.0;

// Sets only what the gain laws depend on; the other fields keep the struct's defaults unless a
// test changes them.
DynamicsParams Params(int16_t type, float threshold, float ratio)
{
    DynamicsParams p;
    p.dp_Type = type;
    p.dp_Threshold = threshold;
    p.dp_Ratio = ratio;
    return p;
}

double Db(double g)
{
    return 20.0 * std::log10(g);
}

// Only a limiter at exactly 0 dB is moved to -1 dB. A setting of -0.1 dB is used as it stands, and
// a compressor at 0 dB stays there.
TEST(Dynamics, LimiterAtZeroDbLimitsAtMinusOne)
{
    EXPECT_NEAR(Db(DynamicsThreshold(Params(DYN_LIMITER, 0.0f, 10.0f))), -1.0, 1e-9);
    EXPECT_NEAR(Db(DynamicsThreshold(Params(DYN_LIMITER, -0.1f, 10.0f))), -0.1, 1e-6);
    EXPECT_NEAR(Db(DynamicsThreshold(Params(DYN_COMPRESSOR, 0.0f, 2.0f))), 0.0, 1e-9);
    EXPECT_NEAR(Db(DynamicsTypeGain(Params(DYN_LIMITER, 0.0f, 10.0f), kFs, kFs)), -1.0, 1e-9);
}

// The make-up is -(threshold + 2) dB, here 10 dB. A peak at -40 dB gets all of it, while full
// scale is first limited to -12 dB and so ends at -2 dB, whatever the threshold is.
TEST(Dynamics, Limiter100RaisesTheLimitToMinus2Db)
{
    const DynamicsParams p = Params(DYN_LIMITER100, -12.0f, 100.0f);
    EXPECT_NEAR(Db(DynamicsTypeGain(p, kFs, kFs)), -2.0, 1e-6);
    EXPECT_NEAR(Db(DynamicsTypeGain(p, 0.01 * kFs, kFs)), 10.0, 1e-6);
}

// The ratio has no effect on types 3 to 6, so their rows may hold any value there.
struct GainCase {
    int16_t type;
    float threshold, ratio;
    double v; // peak relative to full scale
};

// The gain laws written out from their definitions: knee P, second level X, k = (1-X)/(1.00001-P).
double LawGain(const GainCase& c)
{
    const double t = c.type == DYN_LIMITER && c.threshold == 0.0f ? std::pow(10.0, -0.05)
                                                                 : std::pow(10.0, c.threshold / 20.0);
    const double r = c.ratio, v = c.v;
    // Slope of the straight line from output x at input p up to full scale, where output equals
    // input. The 1.00001 keeps the divisor above zero when the knee itself is at full scale.
    auto k = [](double p, double x) { return (1.0 - x) / (1.00001 - p); };
    switch (c.type) {
    // With -6 dB and ratio 2, t is 0.501 and the knee 0.251. A peak of 0.2 gets gain 2; at 0.3 the
    // slope is 0.666, the output 0.534 and the gain 1.78. Both branches give output t at the knee,
    // so the curve has no jump.
    case 1: { const double p = t / r; return v <= p ? r : (k(p, t) * v + 1 - k(p, t)) / v; }
    case 2: { const double x = t / r; return v <= t ? 1 / r : (k(t, x) * v + 1 - k(t, x)) / v; }
    case 3: return v <= t ? 1.0 : t / v;
    case 4: case 6: return v <= 1.0 ? 1.0 : 1.0 / v;
    case 5: { const double m = std::pow(10.0, -(c.threshold + 2.0) / 20.0); return v <= t ? m : m * t / v; }
    // The excess over the threshold is divided by (1-t)·r, not by r alone. At -20 dB, ratio 4 and
    // full scale this gives 0.1 + 0.9/3.6 = 0.35.
    case 7: return v <= t ? 1.0 : (t + (v - t) / ((1 - t) * r)) / v;
    }
    return 1.0;
}

class DynamicsLaws : public testing::TestWithParam<GainCase> {};

TEST_P(DynamicsLaws, TypeGainFollowsItsLaw)
{
    const GainCase c = GetParam();
    const DynamicsParams p = Params(c.type, c.threshold, c.ratio);
    // Peak and full scale are passed in the same unit, and only their quotient decides the gain.
    EXPECT_NEAR(DynamicsTypeGain(p, c.v * kFs, kFs), LawGain(c), 1e-6);
    // Float records: the same law in a full scale of 1.0.
    EXPECT_NEAR(DynamicsTypeGain(p, c.v, 1.0), LawGain(c), 1e-6);
}

// The peaks lie on both sides of each knee where a type has one, for example 0.05 and 0.6 around
// 0.316 for type 2. The limiter row at 0 dB also covers the -1 dB rule.
INSTANTIATE_TEST_SUITE_P(
    Types, DynamicsLaws,
    testing::Values(GainCase{1, -6, 2, 0.2}, GainCase{1, -6, 2, 0.3}, GainCase{1, -6, 2, 0.9},
                    GainCase{2, -10, 4, 0.05}, GainCase{2, -10, 4, 0.6}, GainCase{3, -0.2f, 10, 0.5},
                    GainCase{3, -6, 10, 1.0}, GainCase{3, 0, 10, 1.0}, GainCase{4, 0, 1, 0.5},
                    GainCase{5, -12, 100, 0.1}, GainCase{5, -12, 100, 0.7}, GainCase{6, 0, 1, 0.8},
                    GainCase{7, -20, 2, 0.05}, GainCase{7, -20, 2, 0.5}, GainCase{7, -20, 4, 1.0}));

TEST(Dynamics, CompMaxWorkedExample)
{
    const DynamicsParams p = Params(DYN_COMP_MAX, -6.0f, 2.0f);
    EXPECT_DOUBLE_EQ(DynamicsTypeGain(p, 0.2 * kFs, kFs), 2.0);
    EXPECT_NEAR(DynamicsTypeGain(p, kFs, kFs), 1.0, 1e-5);
}

// The attack time sets the block: 20 ms at 44100 Hz is 882 samples. The release of 100 ms is 4410
// samples, so one block covers a fifth of a full release.
TEST(Dynamics, GateRampsInBlocksWithLookAhead)
{
    DynamicsParams p = Params(DYN_GATE, 0.0f, 1.0f);
    p.dp_Gate = -40;
    p.dp_Attack = 20.0f;
    p.dp_Release = 100.0f;
    const DynamicsTimes t = DynamicsBlockTimes(p, 1, 44100.0);
    ASSERT_EQ(t.dt_Block, 882);
    EXPECT_FLOAT_EQ(t.dt_Release, 4410.0f);

    // Loud, quiet, loud, loud blocks; the scan runs one block ahead of the output.
    const int l = 882;
    std::vector<float> in(4 * l);
    // The gate at -40 dB opens at 0.01 of full scale: 0.005 lies below it and 0.5 above. The
    // alternating sign checks that the peak is taken from magnitudes, and no sample is zero, so
    // gainAt can divide by the input.
    for (int i = 0; i < 4 * l; ++i)
        in[i] = (i / l == 1 ? 0.005f : 0.5f) * 32767.0f * (i % 2 ? -1.0f : 1.0f);
    std::vector<float> v = in;
    p.dp_Reset = 1;
    DynamicsProcessValues(p, v, {}, 1, 44100.0, kFs);
    EXPECT_EQ(p.dp_Reset, 0);
    auto gainAt = [&](int i) { return v[i] / in[i]; };
    EXPECT_NEAR(gainAt(0), 1.0, 1e-6);
    // The quiet block's gate target 0 ramps in release time during the block before it.
    EXPECT_NEAR(gainAt(l), 1.0 - 882.0 / 4410.0, 1e-4);
    // The loud block after it brings the gain back all the way within one block (attack time).
    EXPECT_NEAR(gainAt(2 * l), 1.0, 1e-4);
    // The gain reached at the end stays in the struct.
    EXPECT_NEAR(p.dp_Gain, 1.0, 1e-4);
}

TEST(Dynamics, StereoPairSharesOneGain)
{
    DynamicsParams p = Params(DYN_LIMITER, -6.0f, 10.0f);
    p.dp_Attack = p.dp_Release = 1.0f;
    std::vector<float> left(441, 1000.0f), right(441, 1000.0f);
    right[200] = 32767.0f;
    DynamicsProcessValues(p, left, right, 1, 44100.0, kFs);
    // Each output is divided by its own input, so equal quotients mean equal gains even at the one
    // sample where the channels differ.
    for (int i = 0; i < 441; ++i)
        ASSERT_NEAR(left[i] / 1000.0, i == 200 ? right[i] / 32767.0 : right[i] / 1000.0, 1e-6) << i;
    EXPECT_LT(left[200], 900.0f); // the right channel's peak lowered the left as well
}

// Every value is checked, the first included, so the gain must start at its target and not ramp
// down from 1.
TEST(Dynamics, ConstantFullScaleThroughALimiterSitsAtTheThreshold)
{
    for (double fs : {kFs, 1.0}) {
        DynamicsParams p = Params(DYN_LIMITER, -6.0f, 10.0f);
        std::vector<float> v(5000, static_cast<float>(fs));
        DynamicsProcessValues(p, v, {}, 2, 48000.0, fs);
        const double t = std::pow(10.0, -0.3);
        for (float x : v)
            ASSERT_NEAR(x, fs * t, fs * 1e-5);
    }
}

TEST(Dynamics, BypassPassesSamplesAlsoWithDistortion)
{
    DynamicsParams p = Params(DYN_DISTORTION, 0.0f, 1.0f);
    p.dp_DistLevel = 100;
    // The table must exist before the run and is kept until both runs are compared; only then is
    // it freed.
    BuildCompressorCurve(&p);
    p.dp_Bypass = 1;
    std::vector<float> in(3000);
    for (int i = 0; i < 3000; ++i)
        in[i] = static_cast<float>(std::round(20000.0 * std::sin(i * 0.01)));
    std::vector<float> v = in;
    DynamicsProcessValues(p, v, {}, 1, 44100.0, kFs);
    EXPECT_EQ(v, in);
    // Without bypass the table shapes the samples.
    p.dp_Bypass = 0;
    p.dp_Reset = 1;
    v = {1000.0f, -1000.0f};
    DynamicsProcessValues(p, v, {}, 1, 44100.0, kFs);
    EXPECT_EQ(v[0], p.dp_DistTable[1000]);
    // The table is indexed by magnitude and the sign is put back afterwards.
    EXPECT_EQ(v[1], -p.dp_DistTable[1000]);
    FreeCompressorCurve(&p);
}

TEST(Dynamics, TestOutputLeavesTheValuesAndClamps)
{
    DynamicsParams p = Params(DYN_COMP_MAX, -6.0f, 2.0f); // quiet material is lifted by 2
    std::vector<float> v(100, 0.8f);
    std::vector<int16_t> out(100);
    DynamicsProcessValues(p, v, {}, 1, 44100.0, 1.0, out);
    EXPECT_EQ(v[0], 0.8f);
    // The law gives about 0.867 of full scale for a peak of 0.8, which is about 28405 as a 16-bit
    // sample.
    const double g = LawGain(GainCase{1, -6, 2, 0.8});
    EXPECT_NEAR(out[0], std::trunc(std::min(0.8 * g, 1.0) * 32767.0), 1.0);
    // Louder input is clamped to full scale before it becomes a 16-bit sample.
    DynamicsParams q = Params(DYN_COMP_MAX, -6.0f, 2.0f);
    std::vector<float> loud(10, 3.0f);
    DynamicsProcessValues(q, loud, {}, 1, 44100.0, 1.0, out);
    EXPECT_EQ(out[0], 32767);
}

TEST(Dynamics, ShortTimesStillMakeOneValueBlocks)
{
    DynamicsParams p = Params(DYN_LIMITER, -6.0f, 10.0f);
    p.dp_Attack = p.dp_Release = 0.1f;
    // 0.1 ms at 4000 Hz is 0.4 of a sample, so the length has to be raised to 1; a block of zero
    // samples would never advance.
    EXPECT_EQ(DynamicsBlockTimes(p, 1, 4000.0).dt_Block, 1);
    p.dp_Attack = 0.0f; // as an unchecked preset could hold
    EXPECT_EQ(DynamicsBlockTimes(p, 1, 4000.0).dt_Block, 1);
    std::vector<float> v(50, 32767.0f);
    DynamicsProcessValues(p, v, {}, 1, 4000.0, kFs);
    EXPECT_NEAR(v.back(), 32767.0 * std::pow(10.0, -0.3), 1.0);
}

TEST(Dynamics, EscapeStopsBeforeTheNextBlock)
{
    DynamicsParams p = Params(DYN_LIMITER, -20.0f, 10.0f);
    std::vector<float> v(1000, 30000.0f);
    // A flag of 0 means stop. It is already 0 at the start, so not even the first block may
    // change, though 30000 is far above the -20 dB limit.
    const int32_t stop = 0;
    DynamicsProcessValues(p, v, {}, 1, 44100.0, kFs, {}, &stop);
    EXPECT_EQ(v, std::vector<float>(1000, 30000.0f));
}

struct PresetCase {
    DynamicsParams in;
    int16_t type;
    float threshold, ratio, attack, release;
    int16_t gate;
};

TEST(Dynamics, PresetValuesAreBroughtIntoRange)
{
    auto make = [](int16_t type, float thr, float ratio, float attack, float release, int16_t gate) {
        DynamicsParams p = Params(type, thr, ratio);
        p.dp_Attack = attack;
        p.dp_Release = release;
        p.dp_Gate = gate;
        return p;
    };
    // The ratio's ceiling depends on the type: 25 is cut to 20 for type 3, while type 5 keeps 100.
    // Unknown type 9 becomes the fallback 2 passed below, and its ratio of 12 ends at 10.
    const PresetCase cases[] = {
        {make(1, -6, 0, 0, 100, -100), 1, -6, 1, 0.1f, 100, -100},
        {make(7, -80, -4, 20, 20000, 5), 7, -60, 4, 20, 10000, 0},
        {make(3, 3, 25, 2, 6, -120), 3, 0, 20, 2, 6, -100},
        {make(5, -12, 100, 20, 100, -100), 5, -12, 100, 20, 100, -100},
        {make(9, -6, 12, 20, 100, -40), 2, -6, 10, 20, 100, -40},
    };
    for (const PresetCase& c : cases) {
        DynamicsParams p = c.in;
        p.dp_DistLevel = 300;
        p.dp_DistThreshold = 7;
        CheckDynamicsPreset(p, 2);
        EXPECT_EQ(p.dp_Type, c.type);
        EXPECT_FLOAT_EQ(p.dp_Threshold, c.threshold);
        EXPECT_FLOAT_EQ(p.dp_Ratio, c.ratio);
        EXPECT_FLOAT_EQ(p.dp_Attack, c.attack);
        EXPECT_FLOAT_EQ(p.dp_Release, c.release);
        EXPECT_EQ(p.dp_Gate, c.gate);
        EXPECT_EQ(p.dp_DistLevel, 100);
        EXPECT_EQ(p.dp_DistThreshold, 0);
    }
}

} // namespace
