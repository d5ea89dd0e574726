// The three-band EQ: the response of a band measured on a stepped sine sweep, the skipped bands,
// the 16-bit clamps, and the SIMD kernels against the scalar ones (within single precision).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/kernels/CpuInfo.h"
#include "engine/kernels/EqBands.h"
#include "engine/mix/MixRecords.h"
#include "engine/kernels/MixKernels.h"
#include "engine/mix/LevelFeed.h"
#include "store/PlayList.h"

namespace {

constexpr double kBandRate = 44100.0;
constexpr double kPi = std::numbers::pi;

// Runs a block with the SIMD kernels switched on or off, restoring the switch after.
class SimdSwitch {
public:
    explicit SimdSwitch(bool on) : m_saved(CpuInfo)
    {
        CpuInfo.ci_HasSse = CpuInfo.ci_OsSse = CpuInfo.ci_UseSse = on ? 1 : 0;
    }
    ~SimdSwitch() { CpuInfo = m_saved; }

private:
    CpuInfoFlags m_saved;
};

MixEqBands Levels(float l1, float l2, float l3)
{
    MixEqBands eq = DefaultObjectEq();
    eq.eq_Band[0].eb_Level = l1;
    eq.eq_Band[1].eb_Level = l2;
    eq.eq_Band[2].eb_Level = l3;
    return eq;
}

struct EqSet {
    MixEqBands levels;
    EqBandFilter bands[3] = {};
    explicit EqSet(const MixEqBands& l) : levels(l)
    {
        for (int i = 0; i < 3; ++i)
            ComputeEqBandCoefficients(bands[i], l.eq_Band[i].eb_Level, l.eq_Band[i].eb_Freq,
                                      l.eq_Band[i].eb_Q, kBandRate);
    }
};

// Music-like test material: three sines and a little deterministic noise, both lanes different.
std::vector<float> Material(int frames, float amplitude)
{
    std::vector<float> buf(2 * frames);
    uint32_t seed = 12345;
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<int32_t>(seed) / 2147483648.0) * 0.1;
        const double t = i / kBandRate;
        buf[2 * i] = static_cast<float>(
            amplitude * (0.4 * std::sin(2 * kPi * 97 * t) + 0.3 * std::sin(2 * kPi * 1013 * t) + noise));
        buf[2 * i + 1] = static_cast<float>(
            amplitude * (0.4 * std::sin(2 * kPi * 211 * t) + 0.3 * std::sin(2 * kPi * 9001 * t) - noise));
    }
    return buf;
}

std::vector<int16_t> To16(const std::vector<float>& f)
{
    std::vector<int16_t> out(f.size());
    for (size_t i = 0; i < f.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(f[i], -32768.0f, 32767.0f)));
    return out;
}

// The gain of one band at frequency f: a sine of an exact number of periods in the measuring
// window, after the filter has settled, fitted with sine and cosine.
double MeasureGain(const EqBandFilter& coefficients, double f)
{
    constexpr int kSettle = 8820, kWindow = 8820; // multiples of every period of 5 Hz steps
    EqBandFilter band = coefficients;
    ClearEqBandHistory(band);
    std::vector<float> buf(2 * (kSettle + kWindow));
    for (int i = 0; i < kSettle + kWindow; ++i)
        buf[2 * i] = buf[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * kPi * f * i / kBandRate));
    EqBandFloat(&band, buf.data(), kSettle + kWindow, 2, 2);
    double s = 0, c = 0;
    for (int i = kSettle; i < kSettle + kWindow; ++i) {
        const double phase = 2 * kPi * f * i / kBandRate;
        s += buf[2 * i] * std::sin(phase);
        c += buf[2 * i] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, c) / kWindow / 0.5;
}

double Db(double gain)
{
    return 20.0 * std::log10(gain);
}

struct BandCase {
    float level, freq, q;
};

class EqResponseTest : public ::testing::TestWithParam<BandCase> {};

// The swept sine finds the band's gain G at the centre, 1 near DC and half the rate, and nothing
// outside 1..G in between.
TEST_P(EqResponseTest, GainAtCentreAndUnityAtTheEdges)
{
    const BandCase p = GetParam();
    EqBandFilter band{};
    ComputeEqBandCoefficients(band, p.level, p.freq, p.q, kBandRate);
    EXPECT_NEAR(Db(MeasureGain(band, p.freq)), p.level, 0.1) << "centre";
    EXPECT_NEAR(Db(MeasureGain(band, 5.0)), 0.0, 0.1) << "near DC";
    EXPECT_NEAR(Db(MeasureGain(band, 22000.0)), 0.0, 0.1) << "near half the rate";
    const double lo = std::min(0.0, double{p.level}) - 0.1, hi = std::max(0.0, double{p.level}) + 0.1;
    for (double f = 20.0; f < 22000.0; f *= 1.5) {
        const double stepped = std::round(f / 5.0) * 5.0;
        const double db = Db(MeasureGain(band, stepped));
        EXPECT_GE(db, lo) << stepped << " Hz";
        EXPECT_LE(db, hi) << stepped << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, EqResponseTest,
                         ::testing::Values(BandCase{12.0f, 1000.0f, 1.0f}, BandCase{-12.0f, 1000.0f, 1.0f},
                                           BandCase{6.0f, 100.0f, 2.0f}, BandCase{-20.0f, 250.0f, 4.0f},
                                           BandCase{9.0f, 10000.0f, 1.0f},
                                           BandCase{-6.0f, 8000.0f, 0.7f}));

TEST(EqBandsTest, AllLevelsZeroLeaveTheBufferAlone)
{
    EqSet eq(Levels(0.0f, 0.0f, 0.0f));
    for (bool simd : {false, true}) {
        SimdSwitch sw(simd);
        std::vector<float> f = Material(512, 0.8f);
        const std::vector<float> f0 = f;
        ApplyEqBandsFloat(eq.levels, eq.bands, f.data(), 512, 2, 2);
        EXPECT_EQ(std::memcmp(f.data(), f0.data(), f.size() * sizeof(float)), 0);
        std::vector<int16_t> s = To16(Material(512, 30000.0f));
        const std::vector<int16_t> s0 = s;
        ApplyEqBands16(eq.levels, eq.bands, s.data(), 512, 2, 2);
        EXPECT_EQ(s, s0);
        EXPECT_EQ(eq.bands[0].ef_LeftX1, 0.0f);
    }
}

TEST(EqBandsTest, TheSmallestLevelStillRuns)
{
    for (bool simd : {false, true}) {
        SimdSwitch sw(simd);
        EqSet eq(Levels(0.0f, 0.0001f, 0.0f));
        std::vector<float> f = Material(64, 0.8f);
        ApplyEqBandsFloat(eq.levels, eq.bands, f.data(), 64, 2, 2);
        EXPECT_NE(eq.bands[1].ef_LeftX1, 0.0f);
        EXPECT_NE(eq.bands[1].ef_RightY1, 0.0f);
        EXPECT_EQ(eq.bands[0].ef_LeftX1, 0.0f);
    }
}

// Three active bands through the pair kernel and the one-band kernel, and any two through the
// pair alone, against the scalar passes; in two calls, so the histories carry over.
TEST(EqBandsTest, SimdMatchesScalarWithinSinglePrecision)
{
    const MixEqBands cases[] = {Levels(6.0f, -9.0f, 3.0f), Levels(0.0f, 12.0f, -4.0f),
                                Levels(-3.0f, 0.0f, 0.0f), Levels(5.0f, 0.0f, -5.0f)};
    for (const MixEqBands& levels : cases) {
        for (int channels : {2, 1}) {
            EqSet scalarEq(levels), simdEq(levels);
            std::vector<float> scalar = Material(4096, 0.5f), simd = scalar;
            std::vector<int16_t> scalar16 = To16(Material(4096, 16000.0f)), simd16 = scalar16;
            EqSet scalarEq16(levels), simdEq16(levels);
            for (int part = 0; part < 2; ++part) {
                const int32_t offset = part * 2 * 1000, n = part ? 3096 : 1000;
                {
                    SimdSwitch off(false);
                    ApplyEqBandsFloat(levels, scalarEq.bands, scalar.data() + offset, n, channels, 2);
                    ApplyEqBands16(levels, scalarEq16.bands, scalar16.data() + offset, n, channels, 2);
                }
                SimdSwitch on(true);
                ApplyEqBandsFloat(levels, simdEq.bands, simd.data() + offset, n, channels, 2);
                ApplyEqBands16(levels, simdEq16.bands, simd16.data() + offset, n, channels, 2);
            }
            double worst = 0;
            int worst16 = 0;
            for (size_t i = 0; i < scalar.size(); ++i) {
                worst = std::max(worst, std::fabs(double{scalar[i]} - simd[i]));
                worst16 = std::max(worst16, std::abs(scalar16[i] - simd16[i]));
            }
            // Single precision through recursive filters whose poles sit close to the unit circle:
            // the rounding grows by the filters' gain, still 80 dB below full scale.
            EXPECT_LT(worst, 1e-4) << "channels " << channels;
            // The scalar passes round between bands, the pair kernel does not.
            EXPECT_LE(worst16, 2) << "channels " << channels;
            if (channels == 1) {
                // The right lane of a mono track's buffer belongs to no one: untouched.
                const std::vector<float> original = Material(4096, 0.5f);
                for (size_t i = 1; i < simd.size(); i += 2)
                    ASSERT_EQ(simd[i], original[i]);
            }
        }
    }
}

TEST(EqBandsTest, OneOrTwoFramesTakeTheScalarPath)
{
    const MixEqBands levels = Levels(6.0f, -9.0f, 3.0f);
    for (int32_t n : {1, 2}) {
        EqSet a(levels), b(levels);
        std::vector<float> fa = Material(2, 0.5f), fb = fa;
        {
            SimdSwitch off(false);
            ApplyEqBandsFloat(levels, a.bands, fa.data(), n, 2, 2);
        }
        SimdSwitch on(true);
        ApplyEqBandsFloat(levels, b.bands, fb.data(), n, 2, 2);
        EXPECT_EQ(std::memcmp(fa.data(), fb.data(), fa.size() * sizeof(float)), 0) << n;
    }
}

// A boost drives a 16-bit sine past full scale: every sample that the float kernel puts beyond
// 16 bits is stored at the limit and counted once on its lane; both paths count alike.
TEST(EqBandsTest, Overload16ClampsAndCountsPerLane)
{
    const MixEqBands levels = Levels(0.0f, 12.0f, 0.0f);
    constexpr int kFrames = 2000;
    std::vector<float> f(2 * kFrames);
    for (int i = 0; i < kFrames; ++i)
        f[2 * i] = static_cast<float>(std::lround(16000.0 * std::sin(2 * kPi * 1000 * i / kBandRate)));
    int expectedLeft = 0;
    {
        EqSet reference(levels);
        std::vector<float> out = f;
        EqBandFloat(&reference.bands[1], out.data(), kFrames, 2, 2);
        for (int i = 0; i < kFrames; ++i)
            expectedLeft += out[2 * i] >= 32767.5f || out[2 * i] < -32768.5f;
    }
    ASSERT_GT(expectedLeft, 100);
    for (bool simd : {false, true}) {
        SimdSwitch sw(simd);
        EqSet eq(levels);
        std::vector<int16_t> buf = To16(f);
        ResetOverloadCounters();
        ApplyEqBands16(levels, eq.bands, buf.data(), kFrames, 2, 2);
        EXPECT_NEAR(OverloadLeft, expectedLeft, simd ? 2 : 0);
        EXPECT_EQ(OverloadRight, 0);
        EXPECT_EQ(*std::max_element(buf.begin(), buf.end()), 32767);
        EXPECT_EQ(*std::min_element(buf.begin(), buf.end()), -32768);
    }
    ResetOverloadCounters();
}

TEST(EqBandsTest, ObjectEqUsesTheObjectsLevelsAndStates)
{
    PlayListEntry object{};
    object.pl_EQ = Levels(0.0f, 0.0f, -6.0f);
    for (int i = 0; i < 3; ++i)
        ComputeEqBandCoefficients(object.pl_EqFilters[i], object.pl_EQ.eq_Band[i].eb_Level,
                                  object.pl_EQ.eq_Band[i].eb_Freq, object.pl_EQ.eq_Band[i].eb_Q, kBandRate);
    EqBandFilter reference = object.pl_EqFilters[2];
    std::vector<float> buf = Material(256, 0.5f), expected = buf;
    SimdSwitch off(false);
    ApplyObjectEqFloat(&object, buf.data(), 256, 2, 2);
    EqBandFloat(&reference, expected.data(), 256, 2, 2);
    EXPECT_EQ(buf, expected);
}

// The EQ level feed takes the buffer's peak before and after the bands, only while it is on
// and band 1 carries the meter flag.
TEST(EqBandsTest, LevelFeedTakesThePeakBeforeAndAfter)
{
    const LevelFeed saved = MixLevelFeed;
    MixLevelFeed = LevelFeed{};
    EqSet eq(Levels(-20.0f, 0.0f, 0.0f));
    std::vector<float> buf = {0.5f, -0.75f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const std::vector<float> input = buf;
    MixLevelFeed.lf_EqPeakBefore = -1.0;
    eq.bands[0].ef_MeterFlag = 1;
    ApplyEqBandsFloat(eq.levels, eq.bands, buf.data(), 4, 2, 2);
    EXPECT_EQ(MixLevelFeed.lf_EqPeakBefore, -1.0) << "the feed is off";
    MixLevelFeed.lf_EqOn = 1;
    eq.bands[0].ef_MeterFlag = 0;
    buf = input;
    ApplyEqBandsFloat(eq.levels, eq.bands, buf.data(), 4, 2, 2);
    EXPECT_EQ(MixLevelFeed.lf_EqPeakBefore, -1.0) << "band 1 carries no meter flag";
    eq.bands[0].ef_MeterFlag = 1;
    buf = input;
    ApplyEqBandsFloat(eq.levels, eq.bands, buf.data(), 4, 2, 2);
    EXPECT_DOUBLE_EQ(MixLevelFeed.lf_EqPeakBefore, 0.75);
    double after = 0.0;
    for (float v : buf)
        after = std::max(after, std::fabs(double{v}));
    EXPECT_DOUBLE_EQ(MixLevelFeed.lf_EqPeakAfter, after);
    EXPECT_NE(after, 0.75) << "the bands changed the buffer";
    MixLevelFeed = saved;
}

} // namespace

namespace {

// A track runs its live band states, never the copies the coefficient set-up writes first; a
// mono track's lane is filtered on the SIMD path too.
TEST(EqAppliersTest, TrackUsesItsLiveBandsAndFiltersAMonoLane)
{
    MixTrack track = MakeDefaultMixTrack();
    track.mt_Eq = Levels(-6.0f, 0.0f, 9.0f);
    for (int i = 0; i < 3; ++i) {
        ComputeEqBandCoefficients(track.mt_EqFilters[i][0], track.mt_Eq.eq_Band[i].eb_Level,
                                  track.mt_Eq.eq_Band[i].eb_Freq, track.mt_Eq.eq_Band[i].eb_Q, kBandRate);
        track.mt_EqFilters[i][1] = track.mt_EqFilters[i][0];
    }
    EqBandFilter low = track.mt_EqFilters[0][0], high = track.mt_EqFilters[2][0];
    std::vector<float> buf = Material(512, 0.5f), expected = buf;
    {
        SimdSwitch on(true);
        ApplyTrackEqFloat(&track, buf.data(), 512, 1, 2);
    }
    EqBandFloat(&low, expected.data(), 512, 1, 2);
    EqBandFloat(&high, expected.data(), 512, 1, 2);
    for (size_t i = 0; i < buf.size(); ++i)
        ASSERT_NEAR(buf[i], expected[i], 1e-4) << i;
    EXPECT_NE(track.mt_EqFilters[0][0].ef_LeftX1, 0.0f);
    EXPECT_EQ(track.mt_EqFilters[0][1].ef_LeftX1, 0.0f);
    EXPECT_EQ(track.mt_EqFilters[0][0].ef_RightX1, 0.0f); // mono: the right history stays
}

TEST(EqAppliersTest, MasterReadsTheCurrentMastersLevels)
{
    MixMaster* const saved = CurrentMixMaster;
    MixMaster current = MakeDefaultMixMaster();
    current.mm_Eq = Levels(0.0f, -12.0f, 0.0f);
    MixMaster passed = MakeDefaultMixMaster(); // its own levels say: nothing to do
    ComputeEqBandCoefficients(passed.mm_EqFilters[1], -12.0f, 1000.0f, 1.0f, kBandRate);
    EqBandFilter reference = passed.mm_EqFilters[1];
    CurrentMixMaster = &current;
    std::vector<int16_t> buf = To16(Material(256, 16000.0f)), expected = buf;
    {
        SimdSwitch off(false);
        ApplyMasterEq16(&passed, buf.data(), 256, 2, 2);
        EqBand16(&reference, expected.data(), 256, 2, 2);
    }
    EXPECT_EQ(buf, expected);
    EXPECT_EQ(current.mm_EqFilters[1].ef_LeftX1, 0.0f);
    CurrentMixMaster = saved;
}

} // namespace

namespace {

TEST(EqAppliersTest, SetupChangesCoefficientsAndKeepsHistories)
{
    MixTrack track = MakeDefaultMixTrack();
    track.mt_Eq = Levels(3.0f, -3.0f, 6.0f);
    track.mt_EqFilters[1][0].ef_LeftX1 = 0.25f;
    track.mt_EqFilters[1][0].ef_MeterFlag = 1;
    SetupTrackEqBands(&track, kBandRate);
    for (int i = 0; i < 3; ++i) {
        EqBandFilter expected{};
        ComputeEqBandCoefficients(expected, track.mt_Eq.eq_Band[i].eb_Level,
                                  track.mt_Eq.eq_Band[i].eb_Freq, track.mt_Eq.eq_Band[i].eb_Q, kBandRate);
        for (const EqBandFilter& f : track.mt_EqFilters[i]) {
            EXPECT_EQ(f.ef_Gain, expected.ef_Gain);
            EXPECT_EQ(f.ef_K1, expected.ef_K1);
            EXPECT_EQ(f.ef_Diff, expected.ef_Diff);
        }
    }
    EXPECT_EQ(track.mt_EqFilters[1][0].ef_LeftX1, 0.25f);
    EXPECT_EQ(track.mt_EqFilters[1][0].ef_MeterFlag, 1);
    MixMaster master = MakeDefaultMixMaster();
    master.mm_Eq = Levels(0.0f, 0.0f, -6.0f);
    SetupMasterEqBands(&master, kBandRate);
    // A band at 0 dB still gets its coefficients: a unity response.
    EXPECT_NEAR(master.mm_EqFilters[0].ef_Gain, 1.0f, 1e-3);
    EXPECT_NEAR(master.mm_EqFilters[2].ef_Diff, 0.5f / 1.5f, 0.01);
}

} // namespace
