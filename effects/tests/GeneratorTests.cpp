// The waveform generator: the frequency limit, the square wave's half periods, the sine's
// clamp at 0 dB, the triangle and sawtooth shapes, noise within the level, both channels of a
// stereo record alike, float records at 1.0, and the storage flags of a new project.
#include "effects/Generator.h"

#include "effects/tests/EffectFixture.h"
#include "store/Dither.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class GeneratorTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        gGeneratorSettings = GeneratorSettings{};
    }
    void TearDown() override
    {
        gGeneratorSettings = GeneratorSettings{};
        EffectFixture::TearDown();
    }
    Channel Generate(int32_t wave, double f, int32_t level, Layout layout = Layout::Mono, int32_t bits = 16,
                     int32_t frames = 4410)
    {
        gGeneratorSettings.gs_Level = level;
        ProjektInfo* p = Make("Gen.RAP", layout, frames, bits);
        EXPECT_EQ(FillGeneratorProjekt(p, wave, f), 1);
        Channel c = Read(p)[0];
        DeleteProjekt(p);
        return c;
    }
};

TEST_F(GeneratorTest, FrequenciesFromHalfTheRateOnAreLimited)
{
    EXPECT_DOUBLE_EQ(LimitGeneratorFrequency(30000.0, 44100), 22049.0);
    EXPECT_DOUBLE_EQ(LimitGeneratorFrequency(22050.0, 44100), 22049.0);
    EXPECT_DOUBLE_EQ(LimitGeneratorFrequency(22049.5, 44100), 22049.5);
    EXPECT_DOUBLE_EQ(LimitGeneratorFrequency(1000.0, 48000), 1000.0);
}

TEST_F(GeneratorTest, SquareWaveAlternatesEvery22Or23SamplesStartingHigh)
{
    const Channel c = Generate(WAVE_SQUARE, 1000.0, 0);
    EXPECT_GT(c[0], 32760.0f);
    std::vector<int> runs;
    int run = 1;
    for (size_t i = 1; i < c.size(); ++i) {
        ASSERT_GT(std::fabs(c[i]), 32760.0f);
        if ((c[i] > 0) == (c[i - 1] > 0)) {
            ++run;
        } else {
            runs.push_back(run);
            run = 1;
        }
    }
    ASSERT_GT(runs.size(), 100u);
    for (int r : runs)
        EXPECT_TRUE(r == 22 || r == 23) << r;
}

TEST_F(GeneratorTest, ZeroDecibelSineReachesTheClampAndMinusSixHalvesIt)
{
    const Channel full = Generate(WAVE_SINE, 1000.0, 0);
    EXPECT_EQ(*std::max_element(full.begin(), full.end()), 32767.0f);
    EXPECT_LE(*std::min_element(full.begin(), full.end()), -32767.0f);
    const Channel half = Generate(WAVE_SINE, 1000.0, -6);
    const float peak = *std::max_element(half.begin(), half.end());
    EXPECT_NEAR(peak, 32768.0 * std::pow(10.0, -0.3), 2.0);
    // 1000 Hz at 44100: sample 11 lies near the first peak.
    EXPECT_NEAR(half[11], 32768.0 * std::pow(10.0, -0.3) * std::sin(6.283185307 * 11 / 44.1), 1.5);
}

TEST_F(GeneratorTest, TriangleAndSawtoothsFollowTheirShapes)
{
    // 4410 Hz: ten samples per period.
    const Channel tri = Generate(WAVE_TRIANGLE, 4410.0, 0);
    EXPECT_NEAR(tri[0], 4 * 32767.0 / 10, 1.0);
    EXPECT_NEAR(tri[1], 8 * 32767.0 / 10, 1.0);
    EXPECT_NEAR(tri[4], 0.0, 1.0);  // a = 5: 2A - 2A
    const Channel up = Generate(WAVE_SAW_UP, 4410.0, 0);
    const Channel down = Generate(WAVE_SAW_DOWN, 4410.0, 0);
    EXPECT_NEAR(up[0], -32767.0, 1.0);
    EXPECT_NEAR(up[5], 0.0, 1.0);
    for (size_t i = 0; i < 50; ++i)
        EXPECT_NEAR(down[i], -up[i], 1.0) << i;
}

TEST_F(GeneratorTest, NoiseStaysWithinTheLevelAndIsNotConstant)
{
    const Channel n = Generate(WAVE_NOISE, 1000.0, -6);
    const double limit = 32767.0 * std::pow(10.0, -0.3) + 1.0;
    float lo = 0.0f, hi = 0.0f;
    for (float v : n) {
        EXPECT_LE(std::fabs(v), limit);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, -limit / 2);
    EXPECT_GT(hi, limit / 2);
}

TEST_F(GeneratorTest, StereoRecordsHoldIdenticalChannelsAndFloatRecordsUnitScale)
{
    const Channel st = Generate(WAVE_SINE, 440.0, -3, Layout::Interleaved);
    ASSERT_EQ(st.size(), 2u * 4410u);
    for (size_t i = 0; i < 4410; ++i)
        ASSERT_EQ(st[2 * i], st[2 * i + 1]) << i;
    const Channel fl = Generate(WAVE_SINE, 1000.0, 0, Layout::Mono, 32);
    EXPECT_NEAR(*std::max_element(fl.begin(), fl.end()), 1.0, 1e-3);
    EXPECT_NEAR(fl[11], std::sin(6.283185307 * 11 / 44.1), 1e-6);
}

// A float record's sine carries the output's dither noise on a 2^24 scale: each value is
// (G sin + n / 2^24) with n running on through the noise table from some start.
TEST_F(GeneratorTest, AFloatSineCarriesTheDitherTableOnATwentyFourBitScale)
{
    // The table as the other tests know it comes back afterwards.
    const int32_t savedKind = Settings.DitherFlags;
    const std::vector<float> savedTable(std::begin(DitherTable), std::end(DitherTable));
    Settings.DitherFlags = DITHER_TRIANGULAR;
    BuildDitherTable();
    const Channel fl = Generate(WAVE_SINE, 1000.0, -3, Layout::Mono, 32);
    const double g = std::pow(10.0, -3 * 0.05);
    std::vector<double> n(fl.size());
    for (size_t i = 0; i < fl.size(); ++i)
        n[i] = (fl[i] - g * std::sin(6.283185307 * double(i) / 44.1)) * 16777216.0;
    // Float keeps about 2^-24 near full scale: two table units either way.
    const float* table = GetDitherTable();
    int32_t start = -1;
    for (int32_t s = 0; s <= 20000 - 64 && start < 0; ++s) {
        bool run = true;
        for (int32_t k = 0; k < 64 && run; ++k)
            run = std::fabs(table[s + k] - n[size_t(k)]) <= 2.5;
        if (run)
            start = s;
    }
    EXPECT_GE(start, 0) << "the first values follow a run of the table";
    double mean = 0;
    for (double v : n)
        mean += v;
    EXPECT_NEAR(mean / double(n.size()), 128.0, 16.0) << "the table's rounding offset comes along";
    Settings.DitherFlags = savedKind;
    std::copy(savedTable.begin(), savedTable.end(), std::begin(DitherTable));
}

TEST_F(GeneratorTest, StorageFlagsOfTheNewProject)
{
    EXPECT_EQ(GeneratorStorageFlags(1, 1), 0x41u);
    EXPECT_EQ(GeneratorStorageFlags(1, 2), 0x81u);
    EXPECT_EQ(GeneratorStorageFlags(2, 1), 0x62u);
    EXPECT_EQ(GeneratorStorageFlags(2, 2), 0xA2u);
}

} // namespace
