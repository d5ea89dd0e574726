// Declipping: the plateau found and replaced by the cubic through the samples around it, the
// scaling pass, runs below the minimum and above 1000 samples left alone, the steadiness test
// after positive and negative clips, interleaved channels repaired apart, the launcher's run
// with its undo, and the setup files read whole or refused.
#include "effects/Declip.h"

#include "edit/WaveEdits.h"
#include "effects/EffectLauncher.h"
#include "effects/tests/EffectFixture.h"
#include "store/WaveUndo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace {

constexpr int32_t kFrames = 400;
constexpr int32_t kPeakAt = 200;

// A parabola around `at` (its peak `top`, falling by `slope` per squared sample, 0 where it
// would go below), cut at `clip` with the sign of `sign`.
Channel Bump(double top, double slope, double clip, double sign = 1.0, int32_t at = kPeakAt, int32_t n = kFrames)
{
    Channel c(n, 0.0f);
    for (int32_t j = 0; j < n; ++j) {
        const double v = std::max(0.0, top - slope * (j - at) * (j - at));
        c[j] = static_cast<float>(sign * std::min(v, clip));
    }
    return c;
}

double Parabola(double top, double slope, int32_t j, int32_t at = kPeakAt)
{
    return std::max(0.0, top - slope * (j - at) * (j - at));
}

class DeclipTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        gDeclipSettings = DeclipSettings{};
    }
    void TearDown() override
    {
        gDeclipSettings = DeclipSettings{};
        EffectFixture::TearDown();
    }
    ProjektInfo* Mono(const Channel& c)
    {
        ProjektInfo* p = Make("Clip.RAP", Layout::Mono, static_cast<int32_t>(c.size()), 16);
        Write(p, {c});
        SetRange(p, 0, static_cast<int32_t>(c.size()));
        return p;
    }
};

TEST_F(DeclipTest, CubicThroughFourPointsOfACubicGivesTheCubic)
{
    auto f = [](double x) { return 3.0 - 2.0 * x + 0.5 * x * x - 0.125 * x * x * x; };
    float out[12];
    DeclipCubic(out, 12, -3, f(-3), -1, f(-1), 8, f(8), 11, f(11));
    for (int j = 0; j < 12; ++j)
        EXPECT_NEAR(out[j], f(j), 1e-3) << j;
}

// A plateau of five samples at full scale: its true peak (34000) lies above full scale, so the
// scaling pass (on by default) first brings the channel down to 32767 / 34000 x 0.999.
TEST_F(DeclipTest, PlateauOfFiveIsReplacedByTheCubicAfterTheChannelIsScaled)
{
    ProjektInfo* p = Mono(Bump(34000.0, 300.0, 32767.0));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(ApplyDeclip(p, 0, kFrames), 1);
    EXPECT_EQ(DeclipRepairCount, 1);
    EXPECT_EQ(ui.StatusText(2), "Clippings: 1");
    const double scale = 32767.0 / 34000.0 * 0.999;
    EXPECT_NEAR(DeclipScale, scale, 1e-9);
    const Channel out = Read(p)[0];
    for (int32_t j = 0; j < kFrames; ++j)
        ASSERT_NEAR(out[j], Parabola(34000.0, 300.0, j) * scale, 2.01) << j;
    EXPECT_GT(out[kPeakAt], 32700.0f);
}

TEST_F(DeclipTest, WithoutTheScalingFlagOnlyThePlateauChanges)
{
    gDeclipSettings.ds_Flags = 0;
    gDeclipSettings.ds_ClipLevel = -1.0;  // C = 29204: the plateau at 30000 lies above it
    const Channel in = Bump(31000.0, 250.0, 30000.0);
    ProjektInfo* p = Mono(in);
    ASSERT_EQ(ApplyDeclip(p, 0, kFrames), 1);
    EXPECT_EQ(DeclipRepairCount, 1);
    EXPECT_DOUBLE_EQ(DeclipScale, 1.0);
    const Channel out = Read(p)[0];
    for (int32_t j = 0; j < kFrames; ++j) {
        if (j >= kPeakAt - 2 && j <= kPeakAt + 3)
            EXPECT_NEAR(out[j], Parabola(31000.0, 250.0, j), 2.01) << j;
        else
            EXPECT_EQ(out[j], in[j]) << j;
    }
}

TEST_F(DeclipTest, NegativePlateauIsRepairedAndItsScalingFollowsTheMagnitude)
{
    ProjektInfo* p = Mono(Bump(34000.0, 300.0, 32768.0, -1.0));
    ASSERT_EQ(ApplyDeclip(p, 0, kFrames), 1);
    EXPECT_EQ(DeclipRepairCount, 1);
    const double scale = 32767.0 / 34000.0 * 0.999;
    const Channel out = Read(p)[0];
    EXPECT_NEAR(out[kPeakAt], -34000.0 * scale, 2.01);
}

// Runs that do not count: two samples (below the minimum of three), and more than 1000. With
// the scaling flag (the default) the range still gets its headroom: FS / M x 0.999 with M = FS.
TEST_F(DeclipTest, ShortAndVeryLongRunsAreOnlyScaledForHeadroom)
{
    struct Case {
        const char* name;
        Channel in;
    };
    Channel longRun(3000, 0.0f);
    for (int32_t j = 0; j < 3000; ++j)
        longRun[j] = j < 500 ? j * 60.0f : j < 1600 ? 32767.0f : std::max(0.0f, 32767.0f - (j - 1600) * 60.0f);
    Channel twoSamples(kFrames, 0.0f);
    const float shape[] = {10000.0f, 20000.0f, 28000.0f, 30000.0f, 30000.0f, 28000.0f, 20000.0f, 10000.0f};
    for (int k = 0; k < 8; ++k)
        twoSamples[kPeakAt - 4 + k] = shape[k];
    const Case cases[] = {
        {"two samples", twoSamples},
        {"1100 samples", longRun},
    };
    gDeclipSettings.ds_ClipLevel = -1.0;
    for (const Case& c : cases) {
        ProjektInfo* p = Mono(c.in);
        ASSERT_EQ(ApplyDeclip(p, 0, static_cast<int32_t>(c.in.size())), 1);
        EXPECT_EQ(DeclipRepairCount, 0) << c.name;
        EXPECT_NEAR(DeclipScale, 0.999, 1e-12) << c.name;
        const Channel out = Read(p)[0];
        ASSERT_EQ(out.size(), c.in.size());
        for (size_t j = 0; j < out.size(); ++j)
            ASSERT_NEAR(out[j], c.in[j] * (32767.0 / 32767.0 * 0.999), 1.01) << c.name << " " << j;
    }
}

// The window after a run: strictly falling after a positive clip, strictly rising after a
// negative one, anything when the sample before the run was 0; a failed test moves it on.
TEST_F(DeclipTest, SteadinessFollowsTheSignOfTheSampleBeforeTheRun)
{
    struct Case {
        float p0;
        int32_t steady;
        std::vector<float> after;  // samples after the run, in order
        int succeedsAt;            // index of the sample that passes, -1: none
    };
    const Case cases[] = {
        {100.0f, 1, {500.0f, 400.0f}, 1},
        {100.0f, 1, {500.0f, 600.0f, 300.0f}, 2},
        {-100.0f, 1, {-500.0f, -400.0f}, 1},
        {-100.0f, 1, {-500.0f, -600.0f}, -1},
        {100.0f, 3, {500.0f, 400.0f, 300.0f, 200.0f}, 3},
        {100.0f, 3, {500.0f, 400.0f, 450.0f, 300.0f, 200.0f}, -1},
        {0.0f, 2, {500.0f}, 0},
    };
    for (const Case& c : cases) {
        DeclipScanner s;
        s.dc_Steady = c.steady;
        s.dc_P0 = c.p0;
        int passed = -1;
        for (size_t k = 0; k < c.after.size() && passed < 0; ++k)
            if (s.SteadyCheck(c.after[k]))
                passed = static_cast<int>(k);
        EXPECT_EQ(passed, c.succeedsAt) << "p0 " << c.p0 << " steady " << c.steady;
    }
}

TEST_F(DeclipTest, InterleavedChannelsAreRepairedApartWithPositionsPerChannel)
{
    gDeclipSettings.ds_Flags = 0;
    gDeclipSettings.ds_ClipLevel = -1.0;
    const Channel left = Bump(31000.0, 250.0, 30000.0, 1.0, 100);
    const Channel right = Bump(31000.0, 250.0, 30000.0, -1.0, 300);
    Channel both(2 * kFrames);
    for (int32_t j = 0; j < kFrames; ++j) {
        both[2 * j] = left[j];
        both[2 * j + 1] = right[j];
    }
    ProjektInfo* p = Make("Clip2.RAP", Layout::Interleaved, kFrames, 16);
    Write(p, {both});
    SetRange(p, 0, kFrames);
    ASSERT_EQ(ApplyDeclip(p, 0, kFrames), 1);
    EXPECT_EQ(DeclipRepairCount, 2);
    const Channel out = Read(p)[0];
    EXPECT_NEAR(out[2 * 100], 31000.0, 2.01);
    EXPECT_NEAR(out[2 * 300 + 1], -31000.0, 2.01);
    EXPECT_EQ(out[2 * 300], left[300]);
    EXPECT_EQ(out[2 * 100 + 1], right[100]);
}

TEST_F(DeclipTest, TheLauncherRepairsTheRangeAndUndoTakesItBack)
{
    const Channel in = Bump(34000.0, 300.0, 32767.0);
    ProjektInfo* p = Mono(in);
    ASSERT_EQ(RunEffectSteps(p, *FindEffectType(EFFECT_DECLIP), nullptr), 1);
    EXPECT_GT(Read(p)[0][kPeakAt], 32700.0f);
    EXPECT_NE(Read(p)[0], in);
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(Read(p)[0], in);
}

TEST_F(DeclipTest, SetupFilesAreReadWholeOrRefused)
{
    const std::string path = folder + "setup.dcl";
    DeclipSettings s{5, -2.5, 4, 0};
    ASSERT_EQ(WriteDeclipSetup(path.c_str(), s), 1);
    DeclipSettings back{};
    ASSERT_TRUE(ReadDeclipSetup(path.c_str(), &back));
    EXPECT_EQ(back.ds_MinRun, 5);
    EXPECT_DOUBLE_EQ(back.ds_ClipLevel, -2.5);
    EXPECT_EQ(back.ds_Steady, 4);
    EXPECT_EQ(back.ds_Flags, 0);

    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"[Declipping]\n", true},
        {"[Declipping]\nSmooth=19\n", false},
        {"[Declipping]\nSmooth=0\n", false},
        {"[Declipping]\nSamples=31\n", false},
        {"[Declipping]\ndB=loud\n", false},
        {"[Declipping]\ndB=-300\n", false},
        {"[Declipping]\nSamples=2.5\n", false},
        {"[Declipping]\nSamples=4\ndB=-0.5\n", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = folder + "case" + std::to_string(n++) + ".dcl";
        std::ofstream(file) << c.text;
        DeclipSettings out{7, -7.0, 7, 7};
        EXPECT_EQ(ReadDeclipSetup(file.c_str(), &out), c.ok) << c.text;
        if (!c.ok)
            EXPECT_EQ(out.ds_MinRun, 7) << c.text;
        else
            EXPECT_EQ(out.ds_Steady, 1) << c.text;
    }
}

} // namespace
