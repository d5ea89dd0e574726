// The equaliser engine: the transform against a direct DFT, section widths, the normalisation
// bins, peak gains, the response over a stepped sine sweep against the sections' analytic response,
// stereo states, volume without sections, bypass and the test buffer's clamping.
#include "effects/EqKernel.h"

#include "engine/kernels/CpuInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t kKernelRate = 44100;

// The analytic response of one section at f: m [kc (1 + A) + (1 - kc) (1 - A)] with the
// all-pass A(z) = (d + k z^-1 + z^-2) / (1 + k z^-1 + d z^-2).
std::complex<double> SectionResponse(const EqSection& s, double f)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / kKernelRate);
    const double d = s.es_Pole, k = (1.0 + d) * s.es_Cosine, kc = s.es_Mix;
    const std::complex<double> a = (d + k * z1 + z1 * z1) / (1.0 + k * z1 + d * z1 * z1);
    return double(s.es_Scale) * (kc * (1.0 + a) + (1.0 - kc) * (1.0 - a));
}

double ResponseDb(const EqParams& p, double f)
{
    std::complex<double> h = p.ep_Volume;
    for (int i = 0; i < p.ep_Count; ++i)
        h *= SectionResponse(p.ep_Sections[i], f);
    return 20.0 * std::log10(std::abs(h));
}

// The gain of the filtered steady-state sine at f, by a least-squares fit of sin and cos.
double MeasuredDb(const EqParams& p, double f)
{
    EqKernel k;
    EqFilter(p, k, true);
    const int n = 22050;
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(10000.0 * std::sin(2.0 * std::numbers::pi * f * i / kKernelRate));
    EqProcessValues(p, k, x, y, 1);
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (int i = n / 2; i < n; ++i) {
        const double ph = 2.0 * std::numbers::pi * f * i / kKernelRate;
        const double s = std::sin(ph), c = std::cos(ph);
        ss += s * s; cc += c * c; sc += s * c; ys += y[i] * s; yc += y[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return 20.0 * std::log10(std::hypot(a, b) / 10000.0);
}

TEST(EqKernel, TransformMatchesADirectDft)
{
    std::vector<float> v(512), mag(512);
    for (int i = 0; i < 512; ++i)
        v[i] = static_cast<float>(std::sin(i * 0.37) * 100.0 + (i % 7) * 3.0 - 9.0);
    EqMagnitudes512(v.data(), mag.data());
    for (int bin : {0, 1, 5, 60, 128, 255, 256, 300, 511}) {
        std::complex<double> sum = 0.0;
        for (int i = 0; i < 512; ++i)
            sum += double(v[i]) * std::polar(1.0, -2.0 * std::numbers::pi * bin * i / 512.0);
        EXPECT_NEAR(mag[bin], std::abs(sum) / 512.0, 1e-3 + std::abs(sum) / 512.0 * 1e-4) << bin;
    }
}

TEST(EqKernel, CutsAreTwiceAsWideAsBoosts)
{
    EXPECT_FLOAT_EQ(EqSectionWidth(1000.0f, 2.0f, -6.0f), 1000.0f);
    EXPECT_FLOAT_EQ(EqSectionWidth(1000.0f, 2.0f, 6.0f), 500.0f);
    EXPECT_FLOAT_EQ(EqSectionWidth(1000.0f, 2.0f, 0.0f), 1000.0f);
    EqParams p;
    for (int i = 0; i < 7; ++i)
        AddEqSection(p, 100.0f * (i + 1), 1.0f, 3.0f);
    EXPECT_EQ(p.ep_Count, 5);
}

TEST(EqKernel, BoostAtOneKilohertz)
{
    EqParams p;
    AddEqSection(p, 1000.0f, 1.0f, 12.0f);
    ComputeEqResponse(p, kKernelRate);
    EXPECT_NEAR(MeasuredDb(p, 1000.0), 12.0, 0.2);
    EXPECT_NEAR(MeasuredDb(p, 21000.0), 0.0, 0.1);
    // Normalised at bin 255 (below rate / 8): unity gain there.
    EXPECT_NEAR(ResponseDb(p, 255.0 * kKernelRate / 512.0), 0.0, 0.01);
}

TEST(EqKernel, HighSectionIsNormalisedAtDc)
{
    EqParams p;
    AddEqSection(p, 8000.0f, 2.0f, 9.0f);
    ComputeEqResponse(p, kKernelRate);
    EXPECT_NEAR(ResponseDb(p, 0.0), 0.0, 0.01);
    EXPECT_NEAR(MeasuredDb(p, 8000.0), 9.0, 0.3);
}

TEST(EqKernel, SweepMatchesTheSectionsAnalyticResponse)
{
    EqParams p;
    p.ep_Volume = EqVolumeFactor(-3.0f);
    AddEqSection(p, 120.0f, 0.7f, 6.0f);
    AddEqSection(p, 1500.0f, 2.0f, -9.0f);
    AddEqSection(p, 9000.0f, 1.0f, 4.0f);
    ComputeEqResponse(p, kKernelRate);
    for (double f = 40.0; f < 20000.0; f *= 1.4)
        EXPECT_NEAR(MeasuredDb(p, f), ResponseDb(p, f), 0.1) << f;
}

TEST(EqKernel, InterleavedPairKeepsSeparateStates)
{
    EqParams p;
    AddEqSection(p, 500.0f, 1.0f, 10.0f);
    AddEqSection(p, 4000.0f, 3.0f, -8.0f);
    ComputeEqResponse(p, kKernelRate);
    std::vector<float> l(400), r(400), both(800);
    for (int i = 0; i < 400; ++i) {
        l[i] = static_cast<float>(8000.0 * std::sin(i * 0.05));
        r[i] = i == 3 ? 20000.0f : 0.0f;
        both[2 * i] = l[i];
        both[2 * i + 1] = r[i];
    }
    EqKernel k;
    EqFilter(p, k, true);
    EqProcessValues(p, k, l, l, 1);
    EqFilter(p, k, true);
    EqProcessValues(p, k, r, r, 1);
    EqFilter(p, k, true);
    EqProcessValues(p, k, both, both, 2);
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(both[2 * i], l[i]) << i;
        ASSERT_EQ(both[2 * i + 1], r[i]) << i;
    }
}

// A pair runs both channels side by side: every value equals the one-channel run bit for bit,
// with five sections, through the tails that flush to zero, for a buffer that ends half way
// through a frame (its last value belongs to the left channel), with bypass and volume, and in
// two calls whose states carry over.
TEST(EqKernel, APairEqualsItsChannelsRunAloneBitForBit)
{
    EqParams p;
    AddEqSection(p, 60.0f, 0.7f, 9.0f);
    AddEqSection(p, 700.0f, 1.5f, -6.0f);
    AddEqSection(p, 2500.0f, 4.0f, 3.0f);
    AddEqSection(p, 8000.0f, 0.5f, -12.0f);
    AddEqSection(p, 15000.0f, 2.0f, 6.0f);
    ComputeEqResponse(p, kKernelRate);
    p.ep_Volume = EqVolumeFactor(-3.0f);
    constexpr int kFrames = 30000;  // long enough for the impulse's tail to reach the flush
    std::vector<float> l(kFrames + 1), r(kFrames);
    uint32_t x = 99;
    for (int i = 0; i < kFrames; ++i) {
        x = x * 1664525u + 1013904223u;
        l[size_t(i)] = i < 5000 ? float(int32_t(x >> 16) - 32768) : 0.0f;
        r[size_t(i)] = i == 10 ? 30000.0f : 0.0f;
    }
    l[kFrames] = 1234.5f;
    for (int bypass : {0, 1}) {
        SCOPED_TRACE(bypass ? "bypass" : "filtering");
        p.ep_Bypass = bypass;
        std::vector<float> both;
        for (int i = 0; i < kFrames; ++i) {
            both.push_back(l[size_t(i)]);
            both.push_back(r[size_t(i)]);
        }
        both.push_back(l[kFrames]);
        EqKernel k;
        std::vector<float> el = l, er = r;
        EqFilter(p, k, true);
        EqProcessValues(p, k, el, el, 1);
        EqFilter(p, k, true);
        EqProcessValues(p, k, er, er, 1);
        EqFilter(p, k, true);
        const std::span<float> all(both);
        EqProcessValues(p, k, all.first(1001 * 2), all.first(1001 * 2), 2);
        EqProcessValues(p, k, all.subspan(1001 * 2), all.subspan(1001 * 2), 2);
        int bad = 0, first = -1;
        for (int i = 0; i < kFrames; ++i)
            if (both[2 * size_t(i)] != el[size_t(i)] || both[2 * size_t(i) + 1] != er[size_t(i)]) {
                first = bad++ ? first : i;
            }
        EXPECT_EQ(bad, 0) << "first differing frame " << first;
        EXPECT_EQ(both.back(), el[kFrames]);
        if (!bypass)
            EXPECT_EQ(el[kFrames - 1], 0.0f) << "the tail reached the flush";
    }
}

void PairInShortAndStoppedCalls();

// Whatever the number of sections, a pair run in calls shorter than the sections (one frame,
// two, three) and longer ones, with a call stopped before its first frame in between, leaves
// the same values as each channel run alone in one call: with each vector width the processor
// offers (512, 256 and 128 bits).
TEST(EqKernel, APairInShortAndStoppedCallsEqualsItsChannelsRunAloneForEverySectionCount)
{
    const uint8_t avx2 = CpuAvx2Fma, avx512 = CpuAvx512;
    for (const auto& [wide, wider] : {std::pair{avx2, avx512}, std::pair{avx2, uint8_t(0)},
                                      std::pair{uint8_t(0), uint8_t(0)}}) {
        CpuAvx2Fma = wide;
        CpuAvx512 = wider;
        SCOPED_TRACE(wider ? "512 bits" : wide ? "256 bits" : "128 bits");
        PairInShortAndStoppedCalls();
    }
    CpuAvx2Fma = avx2;
    CpuAvx512 = avx512;
}

void PairInShortAndStoppedCalls()
{
    const float bands[][3] = {{90.0f, 0.8f, 8.0f}, {600.0f, 1.2f, -7.0f}, {2200.0f, 3.0f, 4.0f},
                              {7000.0f, 0.6f, -10.0f}, {14000.0f, 1.5f, 5.0f}};
    constexpr int kFrames = 6000;
    std::vector<float> l(kFrames), r(kFrames);
    uint32_t x = 7;
    for (int i = 0; i < kFrames; ++i) {
        x = x * 1664525u + 1013904223u;
        l[size_t(i)] = float(int32_t(x >> 16) - 32768);
        r[size_t(i)] = i % 700 == 5 ? -25000.0f : 0.0f;
    }
    const size_t calls[] = {1, 2, 3, 0, 7, 1, 4000};
    for (int count = 1; count <= kEqMaxSections; ++count) {
        SCOPED_TRACE(std::to_string(count) + " sections");
        EqParams p;
        for (int s = 0; s < count; ++s)
            AddEqSection(p, bands[s][0], bands[s][1], bands[s][2]);
        ComputeEqResponse(p, kKernelRate);
        p.ep_Volume = EqVolumeFactor(2.0f);
        EqKernel k;
        std::vector<float> el = l, er = r, both(2 * size_t(kFrames));
        EqFilter(p, k, true);
        EqProcessValues(p, k, el, el, 1);
        EqFilter(p, k, true);
        EqProcessValues(p, k, er, er, 1);
        for (int i = 0; i < kFrames; ++i) {
            both[2 * size_t(i)] = l[size_t(i)];
            both[2 * size_t(i) + 1] = r[size_t(i)];
        }
        EqFilter(p, k, true);
        const std::span<float> all(both);
        size_t at = 0;
        const int32_t stop = 0;
        for (const size_t frames : calls) {
            if (frames == 0) {
                EXPECT_EQ(EqProcessValues(p, k, all.subspan(at, 20), all.subspan(at, 20), 2, &stop), 0);
                continue;
            }
            EqProcessValues(p, k, all.subspan(at, 2 * frames), all.subspan(at, 2 * frames), 2);
            at += 2 * frames;
        }
        EqProcessValues(p, k, all.subspan(at), all.subspan(at), 2);
        int bad = 0, first = -1;
        for (int i = 0; i < kFrames; ++i)
            if (both[2 * size_t(i)] != el[size_t(i)] || both[2 * size_t(i) + 1] != er[size_t(i)])
                first = bad++ ? first : i;
        EXPECT_EQ(bad, 0) << "first differing frame " << first;
    }
}

TEST(EqKernel, VolumeWithoutSectionsIsApplied)
{
    EqParams p; // all gains 0 dB: no sections
    p.ep_Volume = EqVolumeFactor(-6.0f);
    EqKernel k;
    EqFilter(p, k, true);
    std::vector<float> v{1000.0f, -2000.0f};
    EqProcessValues(p, k, v, v, 1);
    EXPECT_NEAR(v[0], 1000.0 * std::pow(10.0, -0.3), 1e-3);
    EXPECT_NEAR(v[1], -2000.0 * std::pow(10.0, -0.3), 1e-3);
    // Bypass passes the input and ignores the volume.
    p.ep_Bypass = 1;
    AddEqSection(p, 1000.0f, 1.0f, 12.0f);
    ComputeEqResponse(p, kKernelRate);
    EqFilter(p, k, true);
    std::vector<float> w{1000.0f, 5.0f, -7.0f};
    EqProcessValues(p, k, w, w, 1);
    EXPECT_EQ(w, (std::vector<float>{1000.0f, 5.0f, -7.0f}));
}

TEST(EqKernel, TestBufferClampsAndTruncates)
{
    EqParams p;
    EqKernel k;
    EqFilter(p, k, true);
    const std::vector<float> in{2.9f, -2.9f, 40000.0f, -40000.0f};
    std::vector<int16_t> out(4);
    EqProcessTestValues(p, k, in, out, 1, 2, 16);
    EXPECT_EQ(out, (std::vector<int16_t>{2, -2, 32767, -32767}));
    EqProcessTestValues(p, k, in, out, 1, 4, 32);
    EXPECT_EQ(out[3], -32768);
    const std::vector<float> f{0.5f, -0.25f};
    EqProcessTestValues(p, k, f, out, 1, 4, 32);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], -8192);
}

TEST(EqKernel, FilterLoadsBlocksAndResetClearsState)
{
    EqParams p;
    AddEqSection(p, 1000.0f, 1.0f, 6.0f);
    ComputeEqResponse(p, kKernelRate);
    EqKernel k;
    EqFilter(p, k, true);
    const EqBandBlock& b = k.ek_Blocks[0];
    EXPECT_FLOAT_EQ(b.eb_K, (1.0f + p.ep_Sections[0].es_Pole) * p.ep_Sections[0].es_Cosine);
    EXPECT_FLOAT_EQ(b.eb_Mix + b.eb_OneMinusMix, 1.0f);
    EXPECT_NEAR(b.eb_Mix, 1.0 / (1.0 + std::pow(10.0, 0.3)), 1e-6);
    EXPECT_NEAR(b.eb_Pole, std::exp(-6.28318 * 1000.0 / kKernelRate), 1e-6);
    std::vector<float> v(10, 100.0f);
    EqProcessValues(p, k, v, v, 1);
    EXPECT_NE(k.ek_State[0][0].rs_Y1, 0.0f);
    EqFilter(p, k, false);
    EXPECT_NE(k.ek_State[0][0].rs_Y1, 0.0f);
    EqFilter(p, k, true);
    EXPECT_EQ(k.ek_State[0][0].rs_Y1, 0.0f);
}

} // namespace
