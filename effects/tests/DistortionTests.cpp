// The distortion curve: its table for positive and negative drive against the curve's formulas,
// the knee fallback, the table's life on its record, the direct forms against the table and the
// formulas, and the peak magnitudes.
#include "effects/Distortion.h"

#include "effects/DynamicsParams.h"
#include "store/Alloc.h"
#include "store/MixTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<int16_t> Table(int32_t d, int32_t t)
{
    std::vector<int16_t> table(kDistortionTableSize, -1);
    FillDistortionTable(table.data(), d, t);
    return table;
}

// The saturating part above the knee, in 16-bit units.
double Saturation(double i, int32_t d, int32_t t)
{
    const double a = std::pow(10.0, d * 0.01), b = std::pow(10.0, t * 0.05) * 32768.0;
    const double k = b / a;
    return std::min(32767.0, b + (i - k) * (100 - d) * 0.01
                                 + d * 0.01 * 32700.0 * (std::sqrt((i - k) / (32768.0 - k) + 0.01) - 0.1));
}

TEST(Distortion, FullDriveWithKneeAtMinus20Db)
{
    EXPECT_NEAR(MakeDistortionShape(100, -20, true).sh_K, 327.68f, 1e-3f);
    const auto t = Table(100, -20);
    for (int i = 0; i < 327; ++i)
        ASSERT_EQ(t[i], 10 * i) << i;
    // The entry at the integer part of a fractional knee takes the saturating part's value.
    EXPECT_EQ(t[327], static_cast<int16_t>(std::trunc(Saturation(327, 100, -20))));
    EXPECT_EQ(t[327], 3273);
    for (int i : {328, 400, 1000, 5000, 20000})
        EXPECT_NEAR(t[i], std::trunc(Saturation(i, 100, -20)), 1.0) << i;
    EXPECT_EQ(t[32767], 32767);
    // Continuous at the knee: the square-root term starts at 0, so the step there is about one
    // slope of the linear part.
    EXPECT_LE(t[328] - t[327], 12);
}

TEST(Distortion, SmallDriveRunsLinearUpToAHighKnee)
{
    const DistortionShape s = MakeDistortionShape(1, 0, true);
    EXPECT_NEAR(s.sh_K, 32768.0 / std::pow(10.0, 0.01), 1.0);
    const auto t = Table(1, 0);
    for (int i : {0, 1, 100, 10000, 32000})
        EXPECT_EQ(t[i], static_cast<int16_t>(std::trunc(i * std::pow(10.0, 0.01)))) << i;
    for (int i = 32100; i < 32767; ++i)
        ASSERT_LE(t[i], t[i + 1]) << i;
}

TEST(Distortion, KneeBeyondTheTableFallsBackToAFixedPoint)
{
    // Only a threshold above 0 dB (which the dialog never sets) puts the knee beyond the table.
    const auto t = Table(1, 5);
    for (int i = 0; i < 23767; ++i)
        ASSERT_EQ(t[i], static_cast<int16_t>(std::min(double(std::trunc(float(i) * float(std::pow(10.0, 0.01)))), 32767.0))) << i;
    EXPECT_EQ(t[23767], 32767);
}

TEST(Distortion, NegativeDriveIsQuadratic)
{
    const auto t = Table(-100, -20);
    EXPECT_EQ(t[16384], 8192);
    EXPECT_EQ(t[32767], 32766);
    const auto h = Table(-50, 0);
    for (int i : {0, 1000, 16384, 30000})
        EXPECT_EQ(h[i], static_cast<int16_t>(std::trunc(0.5 * i * i / 32768.0 + 0.5 * i))) << i;
}

TEST(Distortion, TableLivesWithItsRecord)
{
    const int64_t before = GetMemTypeBytes(MT_WorkBuffer);
    DynamicsParams p;
    p.dp_DistLevel = 100;
    p.dp_DistThreshold = -20;
    BuildCompressorCurve(&p);
    ASSERT_NE(p.dp_DistTable, nullptr);
    EXPECT_EQ(p.dp_DistTable[100], 1000);
    int16_t* first = p.dp_DistTable;
    p.dp_DistLevel = -100;
    BuildCompressorCurve(&p);
    EXPECT_EQ(p.dp_DistTable, first); // rebuilt in place
    EXPECT_EQ(p.dp_DistTable[16384], 8192);
    p.dp_DistLevel = 0;
    BuildCompressorCurve(&p);
    EXPECT_EQ(p.dp_DistTable, nullptr);
    EXPECT_EQ(GetMemTypeBytes(MT_WorkBuffer), before);
    BuildCompressorCurve(nullptr);
}

DynamicsSection Section(int32_t d, int32_t t)
{
    DynamicsSection s{};
    s.ds_Distortion = d;
    s.ds_DistDB = t;
    return s;
}

TEST(Distortion, DirectFormsFollowTheCurve)
{
    for (auto [d, t] : {std::pair{100, -20}, std::pair{50, -6}, std::pair{-100, 0}, std::pair{-30, -10}}) {
        const auto table = Table(d, t);
        const DynamicsSection s = Section(d, t);
        std::vector<int16_t> v;
        for (int i = -32767; i <= 32767; i += 97)
            v.push_back(static_cast<int16_t>(i));
        auto out = v;
        ApplyDistortion16(&s, out.data(), static_cast<int32_t>(out.size()));
        for (size_t i = 0; i < v.size(); ++i) {
            const int a = std::abs(v[i]);
            const int expect = v[i] > 0 ? table[a] : -table[a];
            ASSERT_NEAR(out[i], expect, 1) << d << " " << v[i];
        }
    }
    // The float form scales the square-root term by 1.0 and clamps at 1.0.
    const DynamicsSection s = Section(100, -20);
    std::vector<float> f{0.005f, -0.005f, 0.5f, -1.0f, 0.0f};
    ApplyDistortionFloat(&s, f.data(), 5);
    const double k = 0.01;
    const double sat = std::min(1.0, 0.1 + (std::sqrt((0.5 - k) / (1.0 - k) + 0.01) - 0.1));
    EXPECT_NEAR(f[0], 0.05, 1e-6);
    EXPECT_NEAR(f[1], -0.05, 1e-6);
    EXPECT_NEAR(f[2], sat, 1e-5);
    EXPECT_NEAR(f[3], -1.0, 1e-6);
    EXPECT_EQ(f[4], 0.0f);
    // Drive 0 and empty calls change nothing.
    const DynamicsSection off = Section(0, -20);
    std::vector<int16_t> v{1000, -1000};
    ApplyDistortion16(&off, v.data(), 2);
    ApplyDistortion16(&s, nullptr, 2);
    EXPECT_EQ(v, (std::vector<int16_t>{1000, -1000}));
}

TEST(Distortion, PeakMagnitudes)
{
    const std::vector<int16_t> a{3, -32768, 100};
    EXPECT_EQ(PeakAbs16(a.data(), 3), 32767);
    const std::vector<int16_t> b{-200, 150, -5};
    EXPECT_EQ(PeakAbs16(b.data(), 3), 200);
    const std::vector<int16_t> c{-7};
    EXPECT_EQ(PeakAbs16(c.data(), 1), 7);
    const std::vector<float> f{0.25f, -0.75f, 0.5f};
    EXPECT_EQ(PeakAbsFloat(f.data(), 3), 0.75f);
    EXPECT_EQ(PeakAbsFloat(f.data(), 0), 0.0f);
}

// The readings of the level displays: dB against full scale, silence and anything below the
// floor at -100 dB, absent displays untouched.
TEST(Distortion, PeakLevelsInDb)
{
    struct Case16 {
        std::vector<int16_t> samples;
        float db;
    };
    const Case16 cases16[] = {
        {{0, 0, 0}, -100.0f},
        {{32767}, 0.0f},
        {{5, -32768}, 0.0f}, // -32768 counts as 32767
        {{16384, -3}, -6.0204f},
        {{-3277}, -19.9992f},
        {{1}, -90.3087f},
    };
    for (const Case16& c : cases16) {
        LevelDisplay d{1, 1, 7.0f};
        PeakDb16(&d, c.samples.data(), static_cast<int32_t>(c.samples.size()));
        EXPECT_NEAR(d.ld_Level, c.db, 1e-3) << c.samples[0];
    }
    struct CaseFloat {
        std::vector<float> samples;
        double scale;
        float db;
    };
    const CaseFloat casesFloat[] = {
        {{0.0f}, 1.0, -100.0f},
        {{1.0f, -0.5f}, 1.0, 0.0f},
        {{-0.5f}, 1.0, -6.0206f},
        {{0.01f}, 1.0, -40.0f},
        {{1e-6f}, 1.0, -100.0f}, // -120 dB is below the floor
        {{2.0f}, 1.0, 6.0206f},  // over full scale reads above 0
        {{32767.0f}, 1.0 / 32768.0, -0.000265f},
        {{-16384.0f}, 1.0 / 32768.0, -6.0206f},
    };
    for (const CaseFloat& c : casesFloat) {
        LevelDisplay d{1, 1, 7.0f};
        if (c.scale == 1.0)
            PeakDbFloat(&d, c.samples.data(), static_cast<int32_t>(c.samples.size()));
        else
            PeakDbFloatScaled(&d, c.samples.data(), static_cast<int32_t>(c.samples.size()), c.scale);
        EXPECT_NEAR(d.ld_Level, c.db, 1e-3) << c.samples[0];
    }
    // An absent display (x 0), a null display and an empty buffer change nothing.
    const std::vector<int16_t> loud{32767};
    LevelDisplay absent{0, 1, 7.0f};
    PeakDb16(&absent, loud.data(), 1);
    PeakDb16(nullptr, loud.data(), 1);
    LevelDisplay shown{1, 1, 7.0f};
    PeakDb16(&shown, loud.data(), 0);
    PeakDbFloat(&shown, nullptr, 4);
    EXPECT_EQ(absent.ld_Level, 7.0f);
    EXPECT_EQ(shown.ld_Level, 7.0f);
}

} // namespace
