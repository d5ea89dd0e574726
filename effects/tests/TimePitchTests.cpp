// The resampler kernels, the splice stretch and the phase vocoder on small wave projects: the
// fixed-point values of the linear kernels, the filtered kernels' alignment, the splice points of
// the stretch, and what the engines of effect types 15, 16 and 17 leave behind.
#include "effects/Dsp4Resample.h"
#include "effects/EffectLauncher.h"
#include "effects/PhaseMath.h"
#include "effects/PhaseVocoder.h"
#include "effects/ResampleKernels.h"
#include "effects/TimeStretch.h"
#include "effects/tests/EffectFixture.h"
#include "engine/kernels/CpuInfo.h"
#include "engine/play/OutputUnits.h"
#include "store/Lookup.h"
#include "store/WaveUndo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <string>

namespace {


Channel Sine(int32_t n, double hz, double rate, double amplitude, int32_t step = 1, int32_t offset = 0,
             double sign = 1.0)
{
    Channel c(size_t(n) * step);
    for (int32_t i = 0; i < n; ++i)
        c[size_t(i) * step + offset] = static_cast<float>(sign * amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
    return c;
}

// The frequency of the sine in [from, to) of every step-th value, from its rising zero
// crossings (interpolated).
double Frequency(const Channel& c, int32_t from, int32_t to, double rate, int32_t step = 1, int32_t offset = 0)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (int32_t i = from + 1; i < to; ++i) {
        const float a = c[size_t(i - 1) * step + offset], b = c[size_t(i) * step + offset];
        if (a < 0 && b >= 0) {
            const double at = i - 1 + a / (a - b);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

double Rms(const Channel& c, int32_t from, int32_t to)
{
    double sum = 0;
    for (int32_t i = from; i < to; ++i)
        sum += double(c[size_t(i)]) * c[size_t(i)];
    return std::sqrt(sum / std::max(1, to - from));
}

class TimePitchTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        saved = CurrentResampleParams;
        savedSegment = SpliceSegmentLength;
        CurrentResampleParams = {1, 2, 1.0f, 1.0f, 0, RESAMPLE_STRETCH};
        SpliceSegmentLength = 1000;
    }
    void TearDown() override
    {
        StretchFactor = 1.0;
        CurrentResampleParams = saved;
        SavedResampleParams = {};
        SpliceSegmentLength = savedSegment;
        ContinueFlag = 1;
        EffectFixture::TearDown();
    }
    ResampleParamSet saved{};
    int32_t savedSegment = 0;
};

TEST_F(TimePitchTest, LinearKernelsWorkInTwentyBitPhaseAndFifteenBitFraction)
{
    // A ramp of 10 per sample: output j is the value at (j + 1) / x, rounded toward minus
    // infinity by the 15-bit fraction.
    ProjektInfo* src = Make("Ramp.RAP", Layout::Mono, 44100, 16);
    ProjektInfo* dst = Make("Out.RAP", Layout::Mono, 48000, 16);
    ASSERT_TRUE(src && dst);
    Channel ramp(44100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>((i * 10) % 30000);
    WriteChannel(Chans(src)[0], ramp);
    const double x = 48000.0 / 44100.0;
    Resample16LinearRange(Chans(src)[0], Chans(dst)[0], 0, 44100, 0, x);
    const Channel out = ReadChannel(Chans(dst)[0]);
    const uint32_t step = static_cast<uint32_t>((1.0 / x) * (1 << 20));
    EXPECT_EQ(out[0], static_cast<float>((10 * int32_t(step >> 5)) >> 15));
    EXPECT_EQ(out[0], 9.0f);
    // int(frames x 48000 / 44100) frames: exactly the new length, and the end holds the source's
    // last values.
    EXPECT_EQ(static_cast<int32_t>(44100 * x), 48000);
    for (int32_t j : {100, 4800, 20000}) {
        const double pos = (j + 1) / x;
        EXPECT_NEAR(out[size_t(j)], ramp[size_t(pos)] + 10 * (pos - int(pos)), 1.0) << j;
    }
}

TEST_F(TimePitchTest, AnInterleavedPairKeepsLeftAndRightApart)
{
    for (int bits : {8, 16}) {
        ProjektInfo* src = Make("Pair.RAP", Layout::Interleaved, 1000, bits);
        ProjektInfo* dst = Make("PairOut.RAP", Layout::Interleaved, 1500, bits);
        Channel v(2000);
        for (int32_t i = 0; i < 1000; ++i) {
            v[size_t(2 * i)] = static_cast<float>(i % 100);
            v[size_t(2 * i + 1)] = -static_cast<float>(i % 100);
        }
        WriteChannel(Chans(src)[0], v);
        if (bits == 8)
            Resample8Linear(Chans(src)[0], Chans(dst)[0], 1.5);
        else
            Resample16LinearRange(Chans(src)[0], Chans(dst)[0], 0, 1000, 0, 1.5);
        const Channel out = ReadChannel(Chans(dst)[0]);
        // Output j is the value at (j + 1) / x in the 20-bit phase, interpolated with the 15-bit
        // fraction; past the range's end each channel holds its own last value, so the last
        // outputs stay apart too.
        const auto step = static_cast<uint64_t>((1.0 / 1.5) * (1 << 20));
        auto value = [&](uint64_t i, int ch) { return int32_t(v[size_t(2 * std::min<uint64_t>(i, 999) + ch)]); };
        for (int32_t j = 0; j < 1500; ++j) {
            const uint64_t phase = (uint64_t(j) + 1) * step;
            const uint64_t at = phase >> 20;
            const auto fraction = int32_t((phase & ((1u << 20) - 1)) >> 5);
            for (int ch = 0; ch < 2; ++ch) {
                const int32_t a = value(at, ch), b = value(at + 1, ch);
                ASSERT_EQ(out[size_t(2 * j + ch)], float(a + (((b - a) * fraction) >> 15)))
                    << bits << " frame " << j << " channel " << ch;
            }
        }
    }
}

TEST_F(TimePitchTest, FilteredKernelsAreCentredOnTheSource)
{
    // x = 1: theta = 3.1415926 leaves every side coefficient near 0, the output is the input.
    ProjektInfo* p = Make("Float.RAP", Layout::Mono, 4000, 32);
    const Model m = Pattern(p);
    Write(p, m);
    ProjektInfo* q = Make("FloatOut.RAP", Layout::Mono, 4000, 32);
    for (int32_t taps : {24, 32}) {
        ResampleFilteredUp(Chans(p)[0], Chans(q)[0], 0, 4000, 0, 1.0, taps);
        const Channel out = ReadChannel(Chans(q)[0]);
        for (int32_t i = 0; i < 4000; ++i)
            ASSERT_NEAR(out[size_t(i)], m[0][size_t(i)], 2e-6) << taps << " at " << i;
    }
    // Taps 0 count as one: plain linear interpolation of float values, output j at j / x.
    ResampleFilteredUp(Chans(p)[0], Chans(q)[0], 0, 2000, 0, 2.0, 0);
    Channel out = ReadChannel(Chans(q)[0]);
    for (int32_t j = 0; j < 3998; ++j)
        ASSERT_NEAR(out[size_t(j)], j % 2 ? (m[0][size_t(j / 2)] + m[0][size_t(j / 2 + 1)]) / 2 : m[0][size_t(j / 2)],
                    1e-6)
            << j;
    ResampleFilteredDown(Chans(p)[0], Chans(q)[0], 0, 4000, 0, 0.5, 0);
    out = ReadChannel(Chans(q)[0]);
    for (int32_t j = 0; j < 2000; ++j)
        ASSERT_NEAR(out[size_t(j)], m[0][size_t(2 * j)], 1e-6) << j;
}

TEST_F(TimePitchTest, TheCoefficientTableIsNormalisedOverAllValues)
{
    std::vector<float> t(25);
    BuildResampleTable(t.data(), 24, static_cast<float>(3.1415926 / 2.0));
    EXPECT_NEAR(std::accumulate(t.begin(), t.end(), 0.0), 1.0, 1e-6);
    EXPECT_FLOAT_EQ(t[12 - 3], t[12 + 3]);
    EXPECT_GT(t[12], t[11]);
    BuildResampleTable(t.data(), 1, 1.0f);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[1], 0.0f);
}

TEST_F(TimePitchTest, SpliceStretchAtOneCopiesTheRange)
{
    ProjektInfo* p = Make("Same.RAP", Layout::Interleaved, 6000, 16);
    const Model m = Pattern(p);
    Write(p, m);
    SpliceStretchRange(Chans(p)[0], Chans(p)[0], 1000, 3000, 3000, 1.0, 1000);
    const Channel out = ReadChannel(Chans(p)[0]);
    for (int32_t i = 0; i < 4000; ++i)
        ASSERT_EQ(out[size_t(6000 + i)], m[0][size_t(2000 + i)]) << i;
}

TEST_F(TimePitchTest, SpliceStretchByOneAndAHalfRepeatsAThousandAndOneSamples)
{
    // A ramp makes a repeat visible: after 2002 copied samples the surplus is 1001 > 1000, and
    // the output fades from sample 2002 into the stretch from 1001, then goes on from 2002.
    const int32_t n = 8000;
    ProjektInfo* p = Make("Ramp.RAP", Layout::Mono, n + 12010, 16);
    Channel v(size_t(n) + 12010, 0.0f);
    for (int32_t i = 0; i < n; ++i)
        v[size_t(i)] = static_cast<float>(i);
    WriteChannel(Chans(p)[0], v);
    SpliceStretchRange(Chans(p)[0], Chans(p)[0], 0, n, n, 1.5, 1000);
    const Channel all = ReadChannel(Chans(p)[0]);
    const Channel out(all.begin() + n, all.begin() + n + int32_t(1.5 * n));
    for (int32_t i = 0; i < 2002; ++i)
        ASSERT_EQ(out[size_t(i)], static_cast<float>(i));
    EXPECT_EQ(out[2002], 2002.0f) << "the crossfade starts on the source";
    EXPECT_NEAR(out[3002], 2001.0f, 2.0f) << "and ends on the stretch before it";
    EXPECT_EQ(out[3003], 2002.0f) << "the source goes on where it was";
    EXPECT_EQ(out[3003 + 500], 2502.0f);
    // The output is exactly int(1.5 n) long and ends with the source's last samples.
    EXPECT_EQ(out.back(), static_cast<float>(n - 1));
    EXPECT_EQ(all[size_t(n + int32_t(1.5 * n))], 0.0f) << "nothing written past the target";
}

TEST_F(TimePitchTest, SplicesOfAPairAreEvenSoTheSidesNeverSwap)
{
    for (double x : {0.5, 0.8, 1.7}) {
        for (int32_t segment : {0, 7, 1000}) {
            const int32_t n = 5000, out = static_cast<int32_t>(n * x);
            ProjektInfo* p = Make("Pair.RAP", Layout::Interleaved, n + out, 16);
            Channel v(size_t(n + out) * 2, 0.0f);
            for (int32_t i = 0; i < n; ++i) {
                v[size_t(2 * i)] = static_cast<float>(1 + i % 3000);
                v[size_t(2 * i + 1)] = -static_cast<float>(1 + i % 3000);
            }
            WriteChannel(Chans(p)[0], v);
            SpliceStretchRange(Chans(p)[0], Chans(p)[0], 0, n, n, x, segment);
            const Channel all = ReadChannel(Chans(p)[0]);
            for (int32_t j = 0; j < out; ++j) {
                const float l = all[size_t(2 * (n + j))], r = all[size_t(2 * (n + j) + 1)];
                // A crossfade steps its gains per value, so the sides may differ in level, but a
                // left value never lands on the right.
                ASSERT_GT(l, 0.0f) << x << "/" << segment << " frame " << j;
                ASSERT_LT(r, 0.0f) << x << "/" << segment << " frame " << j;
            }
        }
    }
}

TEST_F(TimePitchTest, TheSpliceStretchRefusesFactorsAboveTwoHundredFifty)
{
    ProjektInfo* p = Make("Big.RAP", Layout::Mono, 300, 16);
    Channel v(300, 5.0f);
    WriteChannel(Chans(p)[0], v);
    SpliceStretchRange(Chans(p)[0], Chans(p)[0], 0, 1, 100, 251.0, 1000);
    EXPECT_EQ(ReadChannel(Chans(p)[0]), v);
    SpliceStretchRange(Chans(p)[0], Chans(p)[0], 0, 1, 100, 0.0, 1000);
    EXPECT_EQ(ReadChannel(Chans(p)[0]), v);
}

// The polynomial angle functions against the library in double: atan2 over a dense grid of
// directions at magnitudes from 1e-30 to 1e30 and on the axes, sine and cosine over [-2 pi, 2 pi].
TEST(PhaseMath, AnglesStayWithinAMillionthOfTheLibrary)
{
    double worst = 0;
    const double magnitudes[] = {1e-30, 1e-6, 1.0, 3.7e4, 1e30};
    for (double m : magnitudes)
        for (int i = 0; i < 200000; ++i) {
            const double angle = -std::numbers::pi + 2 * std::numbers::pi * (i + 0.5) / 200000;
            const float y = float(m * std::sin(angle)), x = float(m * std::cos(angle));
            worst = std::max(worst, std::fabs(PhaseAtan2(y, x) - std::atan2(double(y), double(x))));
        }
    struct Axis {
        float y, x;
    };
    for (const Axis a : {Axis{0, 1}, Axis{1, 0}, Axis{0, -1}, Axis{-1, 0}, Axis{0, 0}, Axis{5, 5}, Axis{-5, -5}})
        worst = std::max(worst, std::fabs(PhaseAtan2(a.y, a.x) - std::atan2(double(a.y), double(a.x))));
    EXPECT_LE(worst, 1e-6) << "atan2";
    double worstSin = 0, worstCos = 0;
    for (int i = 0; i <= 400000; ++i) {
        const float a = float(-2 * std::numbers::pi + 4 * std::numbers::pi * i / 400000);
        float s = 0, c = 0;
        PhaseSinCos(a, &s, &c);
        worstSin = std::max(worstSin, std::fabs(s - std::sin(double(a))));
        worstCos = std::max(worstCos, std::fabs(c - std::cos(double(a))));
    }
    EXPECT_LE(worstSin, 1e-6);
    EXPECT_LE(worstCos, 1e-6);
}

// The vocoder's bins against the same steps with the library's angle functions in double, over
// 64 successive frames of a table of spectra (tones on and between bins, noise, silent bins):
// the phases stay within 1e-4 rad of the reference (each frame adds at most a few millionths,
// times the hop ratio) and every synthesis value within 1e-4 of the bin's magnitude.
TEST(PhaseMath, VocoderBinsFollowTheLibraryWithinTolerance)
{
    constexpr int32_t kBins = 257;
    const float kPiF = 4.0f * std::atan(1.0f);
    struct Case {
        const char* what;
        float ka, ks;
    };
    const Case cases[] = {{"stretch 120 %", 44100.0f / (256 * 2 * kPiF), 2 * kPiF * 307 / 44100.0f},
                          {"stretch 250 %", 44100.0f / (100 * 2 * kPiF), 2 * kPiF * 250 / 44100.0f},
                          {"shrink 50 %", 44100.0f / (512 * 2 * kPiF), 2 * kPiF * 256 / 44100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> ap(kBins, 0.0f), sp(kBins, 0.0f), synth(2 * kBins);
        std::vector<double> refAp(kBins, 0.0), refSp(kBins, 0.0);
        uint32_t x = 17;
        double worstPhase = 0, worstValue = 0;
        for (int frame = 0; frame < 64; ++frame) {
            std::vector<float> spectrum(2 * kBins);
            for (int32_t b = 0; b < kBins; ++b) {
                x = x * 1664525u + 1013904223u;
                const double noise = double(int32_t(x >> 8) - (1 << 23)) / double(1 << 23);
                // Bins 3 and 40.5 carry tones that turn each frame; every seventh bin is silent.
                const double turn = b == 3 ? 0.9 * frame : b == 40 || b == 41 ? 2.7 * frame : noise * 3.14;
                const double magnitude = b % 7 == 0 ? 0.0 : 1.0 + 100.0 * std::fabs(noise);
                spectrum[2 * size_t(b)] = float(magnitude * std::cos(turn));
                spectrum[2 * size_t(b) + 1] = float(magnitude * std::sin(turn));
            }
            VocoderBins(spectrum.data(), synth.data(), kBins, ap.data(), sp.data(), c.ka, c.ks);
            for (int32_t b = 0; b < kBins; ++b) {
                const double re = spectrum[2 * size_t(b)], im = spectrum[2 * size_t(b) + 1];
                const double M = std::sqrt(re * re + im * im);
                double delta = 0;
                if (M != 0) {
                    const double phi = std::atan2(im, re);
                    delta = phi - refAp[size_t(b)];
                    refAp[size_t(b)] = phi;
                }
                if (delta > std::numbers::pi)
                    delta -= 2 * std::numbers::pi;
                else if (delta < -std::numbers::pi)
                    delta += 2 * std::numbers::pi;
                refSp[size_t(b)] = std::remainder(refSp[size_t(b)] + delta * c.ka * c.ks, 2 * std::numbers::pi);
                // The same angle may stand as +pi or -pi: compared on the circle.
                const double d = std::remainder(sp[size_t(b)] - refSp[size_t(b)], 2 * std::numbers::pi);
                worstPhase = std::max(worstPhase, std::fabs(d));
                const double scale = std::max(M, 1.0);
                worstValue = std::max({worstValue, std::fabs(synth[2 * size_t(b)] - M * std::cos(refSp[size_t(b)])) / scale,
                                       std::fabs(synth[2 * size_t(b) + 1] - M * std::sin(refSp[size_t(b)])) / scale});
            }
        }
        EXPECT_LE(worstPhase, 1e-4);
        EXPECT_LE(worstValue, 1e-4);
    }
}

// The eight-bin path gives every bin bit for bit what the scalar loop gives, over 64 frames in
// a row (the phases carry over) of spectra with the cases its blends must get right: silent bins
// (the phase is kept), values on both axes and both signed zeros, tones turning past +-pi in
// one frame, noise of every size, and bin counts that leave a scalar tail.
TEST(PhaseMath, TheVectorBinsGiveTheScalarLoopsValuesBitForBit)
{
    if (CpuAvx2Fma != 1)
        GTEST_SKIP() << "this processor does not run AVX2";
    const float kPiF = 4.0f * std::atan(1.0f);
    for (const int32_t bins : {257, 8, 13}) {
        SCOPED_TRACE(::testing::Message() << bins << " bins");
        const float ka = 44100.0f / (117 * 2 * kPiF), ks = 2 * kPiF * 146 / 44100.0f;
        std::vector<float> ap[2], sp[2];
        for (int path = 0; path < 2; ++path) {
            ap[path].assign(size_t(bins), 0.0f);
            sp[path].assign(size_t(bins), 0.0f);
        }
        uint32_t x = 5;
        for (int frame = 0; frame < 64; ++frame) {
            std::vector<float> spectrum(2 * size_t(bins));
            for (int32_t b = 0; b < bins; ++b) {
                x = x * 1664525u + 1013904223u;
                const float noise = float(int32_t(x >> 8) - (1 << 23)) / float(1 << 23);
                float re = std::ldexp(noise, int(x % 24) - 12), im = std::ldexp(noise * 0.37f - 0.2f, int(x % 9));
                switch ((b + frame) % 9) {
                case 0: re = im = 0.0f; break;
                case 1: re = -0.0f; break;
                case 2: im = -0.0f; break;
                case 3: re = 0.0f, im = -std::fabs(im); break;
                case 4: re = -std::fabs(re), im = 0.0f; break;
                case 5: re = std::cos(3.1f * float(frame)), im = std::sin(3.1f * float(frame)); break;
                default: break;
                }
                spectrum[2 * size_t(b)] = re;
                spectrum[2 * size_t(b) + 1] = im;
            }
            std::vector<float> synth[2];
            for (int path = 0; path < 2; ++path) {
                CpuAvx2Fma = uint8_t(path);
                synth[path].assign(2 * size_t(bins), 0.0f);
                VocoderBins(spectrum.data(), synth[path].data(), bins, ap[path].data(), sp[path].data(), ka, ks);
            }
            CpuAvx2Fma = 1;
            ASSERT_EQ(0, std::memcmp(synth[0].data(), synth[1].data(), synth[0].size() * sizeof(float)))
                << "frame " << frame;
            ASSERT_EQ(0, std::memcmp(ap[0].data(), ap[1].data(), ap[0].size() * sizeof(float))) << "frame " << frame;
            ASSERT_EQ(0, std::memcmp(sp[0].data(), sp[1].data(), sp[0].size() * sizeof(float))) << "frame " << frame;
        }
    }
}

TEST_F(TimePitchTest, VocoderSizesFollowTheBlockChoiceAndTheRate)
{
    struct Case {
        int32_t block, rate, A, o, u;
    };
    for (const Case& c : {Case{1, 44100, 256, 1023, 14}, Case{5, 22050, 2048, 2047, 4}, Case{3, 44100, 1024, 2047, 6},
                          Case{1, 22050, 128, 511, 14}, Case{4, 48000, 2048, 4095, 7}}) {
        const VocoderSizes s = GetVocoderSizes(c.block, c.rate);
        EXPECT_EQ(s.vs_Fft, c.A) << c.block << "@" << c.rate;
        EXPECT_EQ(s.vs_Window, c.o) << c.block << "@" << c.rate;
        EXPECT_EQ(s.vs_Overlap, c.u) << c.block << "@" << c.rate;
    }
    int32_t D = 0, F = 0;
    GetVocoderHops(GetVocoderSizes(3, 44100), 1000, 2000, &D, &F);
    EXPECT_EQ(D, 170);
    EXPECT_EQ(F, 340);
    GetVocoderHops(GetVocoderSizes(3, 44100), 1000, 1000, &D, &F);
    EXPECT_EQ(D, F) << "x = 1: analysis and synthesis advance alike";
}

TEST_F(TimePitchTest, TheVocoderKeepsPitchAndStretchesTheLength)
{
    struct Case {
        double x;
        int32_t block, rate;
    };
    for (const Case& c : {Case{1.0, 3, 44100}, Case{1.25, 2, 44100}, Case{0.7, 4, 44100}, Case{2.0, 1, 22050},
                          Case{1.5, 5, 22050}}) {
        const int32_t n = c.rate;  // one second
        const int32_t w = static_cast<int32_t>(n * c.x + 0.5);
        ProjektInfo* p = Make("Voc.RAP", Layout::Mono, n + w + 10, 16);
        Channel v = Sine(n, 440.0, c.rate, 10000.0);
        v.resize(size_t(n + w + 10), 0.0f);
        v[size_t(n + w)] = 1234.0f;
        WriteChannel(Chans(p)[0], v);
        EXPECT_EQ(PhaseVocoderStretch(Chans(p)[0], Chans(p)[0], n, 0, n, c.x, c.rate, c.block, 1, 0) & 0xFFFF, 1u);
        const Channel all = ReadChannel(Chans(p)[0]);
        const Channel out(all.begin() + n, all.begin() + n + w);
        EXPECT_NEAR(Frequency(out, w / 5, w - w / 5, c.rate), 440.0, 2.0) << c.x;
        const double rms = Rms(out, w / 5, w - w / 5);
        EXPECT_GT(rms, 10000.0 / std::sqrt(2.0) * 0.7) << c.x;
        EXPECT_LT(rms, 10000.0 / std::sqrt(2.0) * 1.3) << c.x;
        EXPECT_EQ(all[size_t(n + w)], 1234.0f) << "nothing written past w";
    }
}

// A voice of three partials (300, 600 and 1,200 Hz at -14, -20 and -26 dBFS) stretched by the
// vocoder keeps each partial's level wherever the voice starts: from the file's start, after a
// second of hiss or after a second of silence. By 2 every synthesis hop is two analysis hops, and
// the partials come out within 0.5 dB of the input in every case; by 0.8 and 1.2 a voice that
// sounds from the file's start does too. A partial's level is its amplitude over a Hann window of
// 8,192 values in the middle of the voice, in the input and in the output (Goertzel).
TEST_F(TimePitchTest, TheVocoderKeepsEachPartialsLevelWhereverTheVoiceStarts)
{
    constexpr int32_t kRate = 44100, kVoice = kRate, kWindow = 8192;
    const double partials[][2] = {{300.0, 6500.0}, {600.0, 3250.0}, {1200.0, 1625.0}};
    auto level = [&](const Channel& c, int32_t centre, double hz) {
        double s1 = 0, s2 = 0, sum = 0;
        const double k = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
        for (int32_t i = 0; i < kWindow; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kWindow);
            const double s0 = w * c[size_t(centre - kWindow / 2 + i)] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
            sum += w;
        }
        const double re = s1 - s2 * std::cos(2 * std::numbers::pi * hz / kRate), im = s2 * std::sin(2 * std::numbers::pi * hz / kRate);
        return 20.0 * std::log10(2.0 * std::sqrt(re * re + im * im) / sum);
    };
    enum class Before { Nothing, Hiss, Silence };
    struct Case {
        Before before;
        double x;
        int32_t block;
    };
    const Case cases[] = {
        {Before::Nothing, 2.0, 2}, {Before::Hiss, 2.0, 2}, {Before::Silence, 2.0, 2},
        {Before::Nothing, 2.0, 4}, {Before::Hiss, 2.0, 4}, {Before::Silence, 2.0, 4},
        {Before::Nothing, 1.2, 2}, {Before::Nothing, 0.8, 2}, {Before::Nothing, 1.2, 4}, {Before::Nothing, 0.8, 4},
    };
    for (const Case& c : cases) {
        const int32_t onset = c.before == Before::Nothing ? 0 : kRate;
        const int32_t n = onset + kVoice;
        const int32_t w = static_cast<int32_t>(n * c.x + 0.5);
        Channel in(size_t(n), 0.0f);
        uint32_t seed = 99;
        for (int32_t i = 0; i < onset && c.before == Before::Hiss; ++i) {
            seed = seed * 1664525u + 1013904223u;
            in[size_t(i)] = static_cast<float>(int16_t(seed >> 16) / 8);
        }
        for (int32_t i = 0; i < kVoice; ++i)
            for (const auto& [hz, amplitude] : partials)
                in[size_t(onset + i)] += static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate));
        ProjektInfo* p = Make("Voice.RAP", Layout::Mono, n + w, 16);
        Channel all = in;
        all.resize(size_t(n + w), 0.0f);
        WriteChannel(Chans(p)[0], all);
        ASSERT_EQ(PhaseVocoderStretch(Chans(p)[0], Chans(p)[0], n, 0, n, c.x, kRate, c.block, 1, 0) & 0xFFFF, 1u);
        const Channel got = ReadChannel(Chans(p)[0]);
        const Channel out(got.begin() + n, got.end());
        const int32_t inCentre = onset + kVoice / 2;
        const auto outCentre = static_cast<int32_t>(inCentre * static_cast<double>(w) / n);
        for (const auto& [hz, amplitude] : partials)
            EXPECT_NEAR(level(out, outCentre, hz), level(in, inCentre, hz), 0.5)
                << hz << " Hz stretched by " << c.x << " with block " << c.block << " after "
                << (c.before == Before::Hiss ? "hiss" : c.before == Before::Silence ? "silence" : "nothing");
        CloseAndDeleteProjekt(p);
    }
}

TEST_F(TimePitchTest, TheVocoderTouchesOnlyItsSideOfAPair)
{
    const int32_t n = 22050;
    ProjektInfo* p = Make("Side.RAP", Layout::Interleaved, 2 * n, 16);
    Channel v(size_t(4 * n), 777.0f);
    const Channel s = Sine(n, 300.0, 44100, 8000.0, 2, 1);
    for (int32_t i = 0; i < n; ++i)
        v[size_t(2 * i + 1)] = s[size_t(2 * i + 1)];
    WriteChannel(Chans(p)[0], v);
    PhaseVocoderStretch(Chans(p)[0], Chans(p)[0], 2 * n, 0, n, 1.0, 44100, 2, 2, 1);
    const Channel out = ReadChannel(Chans(p)[0]);
    for (int32_t i = 0; i < 2 * n; ++i)
        ASSERT_EQ(out[size_t(2 * i)], 777.0f) << i;
    EXPECT_NEAR(Frequency(out, n + 2000, 2 * n - 2000, 44100, 2, 1), 300.0, 1.0);
}

// A channel's stretch is the same arithmetic wherever its samples lie: from a start inside the
// record, as either side of an interleaved pair, into the record it reads from, or cut short by
// the end of either record, every value written equals, bit for bit, what the channel alone as a
// mono record read from 0 gives. The records span several blocks, so reads and writes cross
// block boundaries at other places in each layout; nothing outside the output is touched.
TEST_F(TimePitchTest, TheVocoderGivesAChannelTheSameValuesWhereverItLies)
{
    constexpr int32_t n = 40000;
    struct Case {
        Layout layout;  // Mono or Interleaved (both sides in turn)
        bool sameRecord;
        double x;
        int32_t block, srcStart, dstStart;
        int32_t srcFrames;  // of the channel in the record; below n the record ends early
        int32_t dstFrames;  // room from dstStart; below the output's length the output is cut
    };
    const Case cases[] = {
        {Layout::Mono, false, 1.25, 3, 0, 0, n, 50000},
        {Layout::Mono, false, 0.75, 2, 12345, 777, n, 30000},
        {Layout::Interleaved, false, 1.25, 3, 0, 0, n, 50000},
        {Layout::Interleaved, false, 0.5, 1, 9001, 16000, n, 20000},
        {Layout::Interleaved, false, 2.0, 4, 3, 5, 31000, 80000},
        {Layout::Interleaved, false, 1.0, 3, 20000, 1, n, 25000},
        {Layout::Interleaved, true, 1.25, 3, 4321, 4321 + n + 99, n, 50000},
        {Layout::Mono, true, 0.75, 5, 100, 100 + n, n, 30000},
    };
    for (const Case& c : cases) {
        const int32_t w = static_cast<int32_t>(n * c.x + 0.5);
        Channel data(size_t(c.srcFrames));
        uint32_t seed = 7;
        for (int32_t i = 0; i < c.srcFrames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            data[size_t(i)] = std::round(static_cast<float>(9000.0 * std::sin(0.031 * i) + 5000.0 * std::sin(0.0021 * i)) +
                                         static_cast<float>(int16_t(seed >> 16) / 16));
        }
        ProjektInfo* ref = Make("Ref.RAP", Layout::Mono, c.srcFrames, 16);
        ProjektInfo* refOut = Make("RefOut.RAP", Layout::Mono, c.dstFrames, 16);
        WriteChannel(Chans(ref)[0], data);
        WriteChannel(Chans(refOut)[0], Channel(size_t(c.dstFrames), 555.0f));
        ASSERT_EQ(PhaseVocoderStretch(Chans(ref)[0], Chans(refOut)[0], n, 0, 0, c.x, 44100, c.block, 1, 0) & 0xFFFF, 1u);
        const Channel expected = ReadChannel(Chans(refOut)[0]);
        ASSERT_NE(expected[size_t(std::min(w, c.dstFrames) - 1)], 555.0f) << "the reference reaches its end";
        const int32_t f = c.layout == Layout::Interleaved ? 2 : 1;
        for (int32_t g = 0; g < f; ++g) {
            const std::string at = "x " + std::to_string(c.x) + " from " + std::to_string(c.srcStart) + " to " +
                                   std::to_string(c.dstStart) + (c.sameRecord ? " in the same record" : "") +
                                   ", side " + std::to_string(g) + " of " + std::to_string(f);
            const int32_t srcLength = c.sameRecord ? c.dstStart + c.dstFrames : c.srcStart + c.srcFrames;
            ProjektInfo* sp = Make("Src.RAP", c.layout, srcLength, 16);
            ProjektInfo* dp = c.sameRecord ? sp : Make("Dst.RAP", c.layout, c.dstStart + c.dstFrames, 16);
            Channel before(size_t(srcLength) * f, -321.0f);
            for (int32_t i = 0; i < c.srcFrames; ++i)
                before[size_t(f) * (c.srcStart + i) + g] = data[size_t(i)];
            WriteChannel(Chans(sp)[0], before);
            if (dp != sp) {
                before.assign(size_t(c.dstStart + c.dstFrames) * f, -321.0f);
                WriteChannel(Chans(dp)[0], before);
            }
            ASSERT_EQ(PhaseVocoderStretch(Chans(sp)[0], Chans(dp)[0], f * n, c.srcStart, c.dstStart, c.x, 44100,
                                          c.block, f, g) & 0xFFFF,
                      1u)
                << at;
            const Channel out = ReadChannel(Chans(dp)[0]);
            for (int32_t i = 0; i < int32_t(out.size()); ++i) {
                const int32_t frame = i / f, side = i % f;
                const bool written = side == g && frame >= c.dstStart && frame - c.dstStart < std::min(w, c.dstFrames);
                if (written)
                    ASSERT_EQ(out[size_t(i)], expected[size_t(frame - c.dstStart)]) << at << ", frame " << frame;
                else
                    ASSERT_EQ(out[size_t(i)], before[size_t(i)]) << at << ", untouched value " << i;
            }
            CloseAndDeleteProjekt(sp);
            if (dp != sp)
                CloseAndDeleteProjekt(dp);
        }
        CloseAndDeleteProjekt(ref);
        CloseAndDeleteProjekt(refOut);
    }
}

// The engines through the launcher's steps on a copy, with undo.
class EngineTest : public TimePitchTest {
protected:
    ProjektInfo* SineProject(Layout layout, int32_t bits, int32_t frames, double hz)
    {
        ProjektInfo* p = Make("Engine.RAP", layout, frames, bits);
        Model m;
        for (SampleInfo* s : Chans(p)) {
            const int32_t k = s->si_Channels == 2 ? 2 : 1;
            Channel c(size_t(frames) * k);
            const double amp = s->si_BytesPerSample == 4 ? 0.5 : 10000.0;
            for (int32_t i = 0; i < frames; ++i)
                for (int32_t ch = 0; ch < k; ++ch)
                    c[size_t(i * k + ch)] = static_cast<float>((ch ? -amp : amp) * std::sin(2 * std::numbers::pi * hz * i / 44100));
            m.push_back(c);
        }
        Write(p, m);
        return p;
    }
};

TEST_F(EngineTest, PitchShiftByAHalfDoublesTheFrequencyAndKeepsTheLength)
{
    for (int32_t method : {1, 2}) {
        for (Layout layout : {Layout::Mono, Layout::Interleaved, Layout::TwoRecords}) {
            ProjektInfo* p = SineProject(layout, 16, 44100, 441.0);
            SetRange(p, 4410, 4410 + 22050);
            StretchFactor = 0.5;
            CurrentResampleParams.rp_Method = method;
            CurrentResampleParams.rp_BlockIndex = 2;
            ASSERT_EQ(RunEffectSteps(p, *FindEffectType(EFFECT_PITCH_SHIFT), nullptr), 1);
            EXPECT_EQ(p->pi_Length, 44100) << "exactly (b - a) frames come back";
            for (SampleInfo* s : Chans(p)) {
                EXPECT_EQ(s->si_Length, 44100 * (s->si_Channels == 2 ? 2 : 1));
                const int32_t k = s->si_Channels == 2 ? 2 : 1;
                const Channel out = ReadChannel(s);
                EXPECT_NEAR(Frequency(out, 4410 + 3000, 4410 + 22050 - 3000, 44100, k, 0), 882.0, 3.0)
                    << method << " " << int(layout);
                EXPECT_NEAR(Frequency(out, 30000, 44000, 44100, k, 0), 441.0, 1.0) << "after the range";
            }
        }
    }
}

TEST_F(EngineTest, TimeStretchGrowsTheProjectAndUndoGivesTheRangeBack)
{
    for (int32_t method : {1, 2}) {
        for (int32_t bits : {16, 32}) {
            ProjektInfo* p = SineProject(Layout::Interleaved, bits, 20000, 1000.0);
            const Model before = Read(p);
            SetRange(p, 5000, 15000);
            StretchFactor = 1.2;
            CurrentResampleParams.rp_Method = method;
            ASSERT_EQ(RunEffectSteps(p, *FindEffectType(EFFECT_TIME_STRETCH), nullptr), 1);
            EXPECT_EQ(p->pi_Length, 22000);
            const Channel out = ReadChannel(Chans(p)[0]);
            EXPECT_NEAR(Frequency(out, 6000, 16000, 44100, 2, 0), 1000.0, 3.0) << method << "/" << bits;
            // The tail moved right by 2000 frames, unchanged.
            for (int32_t i = 17000; i < 22000; ++i)
                ASSERT_EQ(out[size_t(2 * i)], before[0][size_t(2 * (i - 2000))]) << i;
            ASSERT_TRUE(UndoLastEdit(p));
            EXPECT_EQ(p->pi_Length, 20000);
            EXPECT_EQ(Read(p), before);
        }
    }
}

// A whole file stretched or pitch-shifted with the vocoder ends as steadily as it runs: the peak
// of the last 50 ms (and of the first) is the middle's within 0.1 dB, so the last frames give no
// click. A stereo 440 Hz sine at -6.02 dBFS (16384), at each rate and with both block sizes.
TEST_F(EngineTest, TheVocodersEndsKeepTheLevelOfTheMiddle)
{
    for (int32_t rate : {44100, 48000, 96000}) {
        for (int32_t type : {EFFECT_TIME_STRETCH, EFFECT_PITCH_SHIFT}) {
            for (int32_t block : {1, 3}) {
                SCOPED_TRACE(std::to_string(rate) + (type == EFFECT_TIME_STRETCH ? " stretch" : " shift") +
                             " block " + std::to_string(block));
                const int32_t frames = rate;
                ProjektInfo* p = Make("End.RAP", Layout::Interleaved, frames, 16);
                p->pi_SampleRate = rate;
                for (SampleInfo* s : Chans(p))
                    s->si_SampleRate = rate;
                Channel c(size_t(frames) * 2);
                for (int32_t i = 0; i < frames; ++i)
                    c[size_t(2 * i)] = c[size_t(2 * i + 1)] =
                        static_cast<float>(std::lround(16384.0 * std::sin(2 * std::numbers::pi * 440.0 * i / rate)));
                WriteChannel(Chans(p)[0], c);
                SetRange(p, 0, frames);
                StretchFactor = 1.2;
                CurrentResampleParams.rp_Method = 2;
                CurrentResampleParams.rp_BlockIndex = block;
                ASSERT_EQ(RunEffectSteps(p, *FindEffectType(type), nullptr), 1);
                const Channel out = ReadChannel(Chans(p)[0]);
                const int32_t length = p->pi_Length, tail = rate / 20;
                for (int32_t side : {0, 1}) {
                    auto peak = [&](int32_t from, int32_t to) {
                        float most = 0.0f;
                        for (int32_t i = from; i < to; ++i)
                            most = std::max(most, std::fabs(out[size_t(2 * i + side)]));
                        return 20.0 * std::log10(std::max(most, 1.0f) / 32768.0);
                    };
                    const double middle = peak(length / 3, 2 * length / 3);
                    EXPECT_NEAR(middle, -6.02, 0.1) << side;
                    EXPECT_NEAR(peak(length - tail, length), middle, 0.1) << "the end, side " << side;
                    EXPECT_NEAR(peak(0, tail), middle, 0.1) << "the start, side " << side;
                }
                CloseAndDeleteProjekt(p);
            }
        }
    }
}

TEST_F(EngineTest, ResamplingChangesLengthAndPitchTogether)
{
    ProjektInfo* p = SineProject(Layout::Mono, 16, 30000, 500.0);
    SetRange(p, 0, 20000);
    StretchFactor = 0.5;
    CurrentResampleParams.rp_Taps = 24;
    ASSERT_EQ(RunEffectSteps(p, *FindEffectType(EFFECT_RESAMPLE), nullptr), 1);
    EXPECT_EQ(p->pi_Length, 20000);
    const Channel out = ReadChannel(Chans(p)[0]);
    EXPECT_NEAR(Frequency(out, 500, 9500, 44100), 1000.0, 2.0);
    EXPECT_TRUE(SameResampleParams()) << "the engine saved its parameters";
}

TEST_F(EngineTest, AnAbortedStretchLeavesTheProjectAsItWas)
{
    ProjektInfo* p = SineProject(Layout::Mono, 16, 20000, 1000.0);
    const Model before = Read(p);
    SetRange(p, 1000, 9000);
    StretchFactor = 1.5;
    ContinueFlag = 0;
    EXPECT_EQ(RunEffectSteps(p, *FindEffectType(EFFECT_TIME_STRETCH), nullptr), 1);
    EXPECT_EQ(p->pi_Length, 20000);
    EXPECT_EQ(Read(p), before);
}

TEST_F(EngineTest, ANewProjectAtAnotherRate)
{
    ProjektInfo* p = SineProject(Layout::Interleaved, 16, 44100, 1000.0);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = 44100;
    for (int32_t taps : {0, 32}) {
        ProjektInfo* q = InterpolateToNewProjekt(p, 48000.0 / 44100.0, "NEW.RAP", folder.c_str(), taps, 48000);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->pi_Length, 48000);
        EXPECT_EQ(GetProjectRate(q), 48000);
        const Channel out = ReadChannel(Chans(q)[0]);
        EXPECT_NEAR(Frequency(out, 2000, 46000, 48000, 2, 0), 1000.0, 0.5) << taps;
        DeleteProjekt(q);
    }
    ContinueFlag = 0;
    EXPECT_EQ(InterpolateToNewProjekt(p, 2.0, "ABORT.RAP", folder.c_str(), 32, 88200), nullptr);
    ContinueFlag = 1;
}

TEST_F(EngineTest, Dsp4BuildsNewProjectsAndLeavesTheSource)
{
    ProjektInfo* p = SineProject(Layout::Mono, 16, 22050, 441.0);
    const Model before = Read(p);
    // "Resampling 1" by 2: twice the frames at twice the rate, the same sound.
    ProjektInfo* r = ResamplePitchProject(p, 2.0, "RESAMPLE", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pi_Length, 44100);
    EXPECT_EQ(GetProjectRate(r), 88200);
    EXPECT_NEAR(Frequency(ReadChannel(Chans(r)[0]), 2000, 42000, 88200), 441.0, 1.0);
    DeleteProjekt(r);
    // "Pitch Shifting" by 12 halftones: RESAMPLE is the stretch at 88200 Hz, PITCHSHF the source's
    // length an octave higher at the source's rate.
    double x = 1.0;
    for (int i = 0; i < 12; ++i)
        x *= 1.0594631;
    ProjektInfo* stretched = ResamplePitchProject(p, x, "RESAMPLE", 2);
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(stretched->pi_Length, static_cast<int32_t>(22050 * x));
    EXPECT_EQ(GetProjectRate(stretched), static_cast<int32_t>(x * 44100));
    ProjektInfo* shifted = FindProjektByName("PITCHSHF", LOOKUP_WAVE);
    ASSERT_NE(shifted, nullptr);
    EXPECT_NEAR(shifted->pi_Length, 22050, 1);
    EXPECT_EQ(GetProjectRate(shifted), 44100);
    EXPECT_NEAR(Frequency(ReadChannel(Chans(shifted)[0]), 3000, 19000, 44100), 882.0, 3.0);
    EXPECT_EQ(Read(p), before);
    DeleteProjekt(shifted);
    DeleteProjekt(stretched);
}

} // namespace
