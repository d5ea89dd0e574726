// The master's multiband dynamics: the crossover design's tap counts, ordering and detector
// scales, the engine's exact one-block latency with neutral bands in every layout and format,
// its refusals, and a band compressor that lowers its own band only (measured with an FFT).
#include "engine/master/MasterSection.h"
#include "engine/mix/MixRecords.h"
#include "engine/master/Multiband.h"

#include <memory>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <vector>

#include "engine/kernels/CpuInfo.h"
#include "engine/kernels/Dynamics.h"
#include "engine/testing/MasterChainTesting.h"
#include "platform/Fft.h"
#include "store/testing/StoreFixture.h"

namespace {

using enginetest::NeutralDynamics;

// Every test works on the global gMultiband, so the fixture gives each one a fresh state with four
// neutral bands and frees the buffers afterwards. A test then chooses its crossovers with
// Configure and designs them with InitMultibandState; those that process audio also allocate
// buffers.
class MultibandTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        checkedMemTypes.push_back(MT_WorkBuffer);
        gMultiband = MultibandState{};
        const DynamicsSection bands[4] = {NeutralDynamics(), NeutralDynamics(), NeutralDynamics(), NeutralDynamics()};
        SetMultibandBands(bands);
    }
    void TearDown() override
    {
        // The buffers have to go before the state is replaced, since a fresh MultibandState would
        // forget their pointers. They also go before the base TearDown, because SetUp put
        // MT_WorkBuffer on its list of checked types.
        FreeMultibandBuffers();
        gMultiband = MultibandState{};
        StoreFixture::TearDown();
    }

    // Hands over the settings only. The filters stay as they were until InitMultibandState runs,
    // so each test calls that next, with its sample rate.
    static void Configure(int32_t layout, int32_t quality, int32_t f1, int32_t f2, int32_t f3)
    {
        MultibandSettings settings{};
        settings.mb_Filtertype = layout;
        settings.mb_Quality = quality;
        settings.mb_Freq1 = f1;
        settings.mb_Freq2 = f2;
        settings.mb_Freq3 = f3;
        SetMultibandSettings(&settings);
    }
};

// Three crossovers in Hz and a quality, then the tap count expected of each crossover's low-pass
// at 44100 Hz.
struct TapCase {
    int32_t f1, f2, f3, quality;
    int32_t n1, n2, n3;
};
// GoogleTest finds this by argument-dependent lookup and prints a failing case as readable
// settings instead of raw bytes, so it has to stay in the namespace of TapCase.
void PrintTo(const TapCase& c, std::ostream* os)
{
    *os << c.f1 << "/" << c.f2 << "/" << c.f3 << " Hz, quality " << c.quality;
}

class MultibandDesignTest : public MultibandTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(MultibandDesignTest, TapCountsFollowTheQualityAndTheCrossovers)
{
    const TapCase c = GetParam();
    Configure(3, c.quality, c.f1, c.f2, c.f3);
    InitMultibandState(44100);
    EXPECT_EQ(gMultiband.mb_TapCount[0], c.n1);
    EXPECT_EQ(gMultiband.mb_TapCount[1], c.n2);
    EXPECT_EQ(gMultiband.mb_TapCount[2], c.n3);
    // Each filter delays by half its length, and the cascade adds the three delays, each halved in
    // integer arithmetic: 47, 11 and 3 taps give 23 + 5 + 1 = 29 frames, and 1000, 267 and 79 give
    // 500 + 133 + 39 = 672.
    EXPECT_EQ(MultibandOffset(), c.n1 / 2 + c.n2 / 2 + c.n3 / 2);
    EXPECT_EQ(gMultiband.mb_Flatness, 15.0f);
    for (int k = 0; k < 3; ++k) {
        const int32_t n = gMultiband.mb_TapCount[k];
        const float* h = gMultiband.mb_LowTaps[k];
        EXPECT_NE(h[0], 0.0f) << "filter " << k << ": every tap designed";
        // Equal end taps are what a symmetric, linear-phase filter has, and the zero just past the
        // last tap shows that the design stops at its count.
        EXPECT_EQ(h[0], h[n - 1]);
        EXPECT_EQ(h[n], 0.0f);
        // The sum of the taps is the filter's response at 0 Hz, which a low-pass should leave near
        // 1.
        double sum = 0.0;
        for (int32_t i = 0; i < n; ++i)
            sum += h[i];
        EXPECT_NEAR(sum, 1.0, 0.03) << "unit gain at 0 Hz";
    }
}

// The first two cases differ only in quality, which lengthens every filter. The third lowers the
// crossovers at the same quality, which lengthens them further and includes an even count, 1000.
INSTANTIATE_TEST_SUITE_P(Examples, MultibandDesignTest,
                         ::testing::Values(TapCase{700, 3000, 10000, 1, 47, 11, 3},
                                           TapCase{700, 3000, 10000, 4, 113, 25, 7},
                                           TapCase{50, 300, 1000, 4, 1000, 267, 79}));

TEST_F(MultibandTest, MissingCrossoversTakeDefaultsAndLayoutThreeOrdersThem)
{
    // Copies the whole storage of a filter, not just its counted taps, so leftovers of a longer
    // earlier design would show up as a difference. A copy is needed because the next
    // InitMultibandState overwrites the taps.
    auto taps = [](int k) {
        return std::vector<float>(gMultiband.mb_LowTaps[k], gMultiband.mb_LowTaps[k] + kBandFilterFloats);
    };
    Configure(3, 2, 200, 2500, 10000);
    InitMultibandState(44100);
    const auto first = taps(0), second = taps(1);
    // Zero and a negative value both count as missing, while the third crossover stays the same as
    // in the first design.
    Configure(3, 2, 0, -5, 10000);
    InitMultibandState(44100);
    EXPECT_EQ(taps(0), first) << "Freq_1 0 designs at 200 Hz";
    EXPECT_EQ(taps(1), second) << "Freq_2 below 1 designs at 2500 Hz";

    Configure(3, 3, 1000, 1000, 3000);
    InitMultibandState(48000);
    const std::vector<std::vector<float>> ordered = {taps(0), taps(1), taps(2)};
    // The expected order is no sort, which would give 1000, 3000, 5000 Hz. The first crossover is
    // brought down to the second instead, and the third stays where it is.
    Configure(3, 3, 5000, 1000, 3000);
    InitMultibandState(48000);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(taps(k), ordered[k]) << "5000, 1000, 3000 Hz design as 1000, 1000, 3000 Hz: filter " << k;
}

TEST_F(MultibandTest, SettingsChangeOnlyWithWhatTheDesignUses)
{
    Configure(2, 1, 700, 3000, 10000);
    EXPECT_EQ(MultibandSettingsChanged(), 1) << "nothing designed yet";
    InitMultibandState(44100);
    EXPECT_EQ(MultibandSettingsChanged(), 0);
    gMultiband.mb_Flatness = 3.0f;
    EXPECT_EQ(MultibandSettingsChanged(), 0) << "the flatness is not compared";
    // The unary plus turns each captureless lambda into a plain function pointer, which gives the
    // list the single element type that the loop needs.
    for (auto change : {+[] { gMultiband.mb_Freq[2] = 9000; }, +[] { gMultiband.mb_Quality = 2; },
                        +[] { gMultiband.mb_Layout = 3; }, +[] { gMultiband.mb_FreqAxis = 1; },
                        +[] { gMultiband.mb_LevelAxis = 2; }}) {
        Configure(2, 1, 700, 3000, 10000);
        // Configure does not touch the two axes, so a change made by an earlier round would
        // otherwise carry over into this one's design.
        gMultiband.mb_FreqAxis = gMultiband.mb_LevelAxis = 0;
        InitMultibandState(44100);
        // Made after the design, so this one field is all that differs from what
        // InitMultibandState saved.
        change();
        EXPECT_EQ(MultibandSettingsChanged(), 1);
    }
    // In 16 bits 70000 is kept as 70000 - 65536 = 4464, so the comparison fails even right after a
    // design. The rate of 192000 Hz keeps 70000 Hz below half the sample rate.
    Configure(2, 1, 70000, 3000, 10000);
    gMultiband.mb_FreqAxis = gMultiband.mb_LevelAxis = 0;
    InitMultibandState(192000);
    EXPECT_EQ(MultibandSettingsChanged(), 1) << "65536 Hz and more never match the saved 16 bits";
}

// The magnitude of taps at f (cycles per sample), at the measurement's scale.
double Magnitude(const float* taps, int32_t n, double f)
{
    // Evaluates the Fourier sum of the taps at one frequency, real and imaginary part apart. A
    // filter with unit gain there comes out as 2.0e9 / 2048 = 976562.5.
    double re = 0.0, im = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        re += taps[k] * std::cos(2.0 * std::numbers::pi * f * k);
        im -= taps[k] * std::sin(2.0 * std::numbers::pi * f * k);
    }
    return std::hypot(re, im) * 2.0e9 / 2048.0;
}

// The scales against the band responses built here from the taps: the low-pass and its
// complement per crossover, cascaded as the bands of layout 3 are, each band's peak brought to
// 920000.
TEST_F(MultibandTest, DetectorScalesBringEachBandsPeakResponseToOneLevel)
{
    Configure(3, 4, 700, 3000, 10000);
    ASSERT_EQ(AllocMultibandBuffers(), 1);
    InitMultibandState(44100);
    // A product of two magnitudes carries the measurement's scale twice, and this factor takes one
    // of them back out. It is 1 / 2^20 and not 1 / 976562.5, so each further stage of the cascade
    // lowers the figure by about 0.931, which the expected scales have to include.
    const double unit = 1.0 / 1048576.0;
    double peak[4] = {};
    // Covers 0 Hz up to just under half the sample rate in 1024 steps of 44100 / 2048, about 21.5
    // Hz.
    for (int32_t i = 0; i < 1024; ++i) {
        const double f = i / 2048.0;
        double low[3], high[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t n = gMultiband.mb_TapCount[k];
            std::vector<float> complement(n);
            for (int32_t j = 0; j < n; ++j)
                complement[j] = -gMultiband.mb_LowTaps[k][j];
            // A unit impulse at the centre tap minus the low-pass is the matching high-pass. The
            // centre is exact because the counts here, 113, 25 and 7, are odd.
            complement[n / 2] += 1.0f;
            low[k] = Magnitude(gMultiband.mb_LowTaps[k], n, f);
            high[k] = Magnitude(complement.data(), n, f);
        }
        // What is left after the first two high-passes feeds both of the upper bands; the third
        // crossover then splits it into bands 3 and 4.
        const double through = high[0] * high[1] * unit;
        const double band[4] = {low[0], high[0] * low[1] * unit, through * low[2] * unit,
                                through * high[2] * unit};
        for (int j = 0; j < 4; ++j)
            peak[j] = std::max(peak[j], band[j]);
    }
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(gMultiband.mb_Scale[j], 920000.0 / peak[j], 1e-3 * gMultiband.mb_Scale[j]) << "band " << j + 1;
    // Band 1 passes a single filter, so its peak is about 976562.5 and its scale 920000 / 976562.5
    // = 0.942.
    EXPECT_NEAR(gMultiband.mb_Scale[0], 0.942, 0.005) << "one response at unit gain";
    EXPECT_EQ(gMultiband.mb_GraphRef[0], 10000.0f);
    EXPECT_EQ(gMultiband.mb_GraphRef[1], 920000.0f);
}

struct IdentityCase {
    int32_t layout;
    int32_t f1, f2, f3, quality;
    int32_t floatFormat;
};
void PrintTo(const IdentityCase& c, std::ostream* os)
{
    *os << "layout " << c.layout << ", " << c.f1 << "/" << c.f2 << "/" << c.f3 << " Hz, quality "
        << c.quality << (c.floatFormat ? ", float" : ", 16-bit");
}

class MultibandIdentityTest : public MultibandTest,
                              public ::testing::WithParamInterface<IdentityCase> {};

// With every band at gain 1 each call returns the previous call's input (the first call the
// block that stood in the output buffer): exactly in 16-bit, within 1e-6 in float.
TEST_P(MultibandIdentityTest, NeutralBandsReturnThePreviousBlock)
{
    const IdentityCase c = GetParam();
    // The blocks have to be longer than the filters' offset, which reaches 672 frames with
    // crossovers at 50, 300 and 1000 Hz in layout 3.
    constexpr int32_t frames = 1000, calls = 6;
    // Seeding from the case gives each one its own noise, the same on every run, so a failure can
    // be repeated.
    std::mt19937 rng(c.layout * 100 + c.quality + c.floatFormat);
    std::uniform_int_distribution<int32_t> ints(-12000, 12000);
    std::uniform_real_distribution<float> reals(-0.35f, 0.35f);
    std::vector<std::vector<int16_t>> blocks16(calls + 1, std::vector<int16_t>(2 * frames));
    std::vector<std::vector<float>> blocksFloat(calls + 1, std::vector<float>(2 * frames));
    for (int b = 0; b <= calls; ++b)
        for (int32_t k = 0; k < 2 * frames; ++k) {
            blocks16[b][k] = static_cast<int16_t>(ints(rng));
            blocksFloat[b][k] = reals(rng);
        }
    const uint8_t savedSse = CpuInfo.ci_UseSse;
    // The vector and the scalar filter kernels alike.
    for (const uint8_t useSse : {savedSse, uint8_t{0}}) {
        CpuInfo.ci_UseSse = useSse;
        // AllocMultibandBuffers keeps buffers that already exist, along with their contents and
        // the primed flag. Freeing them first lets the second kernel pass start without the
        // history of the first.
        FreeMultibandBuffers();
        Configure(c.layout, c.quality, c.f1, c.f2, c.f3);
        ASSERT_EQ(AllocMultibandBuffers(), 1);
        InitMultibandState(44100);
        // A block no longer than the offset is refused and leaves the output untouched, which
        // would make the comparisons below meaningless.
        ASSERT_GT(frames, MultibandOffset());
        // Block 0 stands in the output buffer; each call gets the next block as input.
        for (int b = 1; b <= calls; ++b) {
            if (c.floatFormat) {
                // When primed the buffer is not read: it holds an older block.
                std::vector<float> out = blocksFloat[b == 1 ? 0 : b - 2];
                ProcessMultiband(out.data(), blocksFloat[b].data(), frames, 1, b > 1);
                for (int32_t k = 0; k < 2 * frames; ++k)
                    ASSERT_NEAR(out[k], blocksFloat[b - 1][k], 1e-6)
                        << "call " << b << ", value " << k << ", SSE " << int{useSse};
            } else {
                // The first call has no history and takes block 0 from the output buffer as the
                // previous block. From then on the buffer holds the wrong block on purpose: call 3
                // gets block 1 in it and must still return block 2, which only the engine's own
                // history can supply.
                std::vector<int16_t> out = blocks16[b == 1 ? 0 : b - 2];
                ProcessMultiband(out.data(), blocks16[b].data(), frames, 0, b > 1);
                ASSERT_EQ(out, blocks16[b - 1]) << "call " << b << ", SSE " << int{useSse};
            }
        }
    }
    CpuInfo.ci_UseSse = savedSse;
}

// All four layouts run in both formats. The last two cases use the low crossovers with their long
// filters, where the offset takes up most of a 1000-frame block.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MultibandIdentityTest,
    ::testing::Values(IdentityCase{1, 700, 3000, 10000, 1, 0}, IdentityCase{2, 700, 3000, 10000, 2, 0},
                      IdentityCase{3, 700, 3000, 10000, 4, 0}, IdentityCase{4, 700, 3000, 10000, 4, 0},
                      IdentityCase{1, 700, 3000, 10000, 3, 1}, IdentityCase{2, 700, 3000, 10000, 4, 1},
                      IdentityCase{3, 700, 3000, 10000, 4, 1}, IdentityCase{4, 700, 3000, 10000, 1, 1},
                      IdentityCase{3, 50, 300, 1000, 4, 0}, IdentityCase{1, 50, 300, 1000, 4, 1}));

TEST_F(MultibandTest, OtherLayoutsAndBlocksTheBuffersCannotTakeLeaveTheOutputAsItIs)
{
    ASSERT_EQ(AllocMultibandBuffers(), 1);
    const std::vector<int16_t> original(2 * 1000, 1234), input(2 * 1000, -77);
    // The nearest values on either side of the valid layouts 1 to 4. Both the unprimed and the
    // primed call must leave the output alone.
    for (const int32_t layout : {0, 5}) {
        Configure(layout, 1, 700, 3000, 10000);
        InitMultibandState(44100);
        std::vector<int16_t> out = original;
        ProcessMultiband(out.data(), input.data(), 1000, 0, 0);
        ProcessMultiband(out.data(), input.data(), 1000, 0, 1);
        EXPECT_EQ(out, original) << "layout " << layout;
    }
    Configure(3, 4, 50, 300, 1000);
    InitMultibandState(44100);
    // Exactly the offset, 672 frames here, is the longest block that is still refused for being
    // too short.
    const int32_t offset = MultibandOffset();
    std::vector<int16_t> shortOut(2 * offset, 5), shortIn(2 * offset, 6);
    ProcessMultiband(shortOut.data(), shortIn.data(), offset, 0, 0);
    EXPECT_EQ(shortOut, std::vector<int16_t>(2 * offset, 5)) << "a block not longer than the offset";
    // mb_BlockLength counts floats of both channels, so half of it is the longest block in frames.
    // With the default 16384 that is 8192, and this block has 8193.
    const int32_t tooLong = gMultiband.mb_BlockLength / 2 + 1;
    std::vector<int16_t> longOut(2 * tooLong, 5), longIn(2 * tooLong, 6);
    ProcessMultiband(longOut.data(), longIn.data(), tooLong, 0, 0);
    EXPECT_EQ(longOut, std::vector<int16_t>(2 * tooLong, 5)) << "a block longer than the buffers";
}

TEST_F(MultibandTest, AllocationClearsThePrimedFlagAndGrowsForLongerBlocks)
{
    ASSERT_EQ(AllocMultibandBuffers(), 1);
    EXPECT_EQ(gMultiband.mb_BlockLength, 16384);
    // Set by hand as a marker: it survives a call that keeps the buffers and is cleared by one
    // that allocates them anew.
    gMultiband.mb_Primed = 1;
    ASSERT_EQ(AllocMultibandBuffers(), 1);
    EXPECT_EQ(gMultiband.mb_Primed, 1) << "buffers that exist stay";
    // The argument is in frames and the resulting length in floats, so 32000 stereo frames give
    // 64000.
    ASSERT_EQ(AllocMultibandBuffers(32000), 1);
    EXPECT_EQ(gMultiband.mb_BlockLength, 64000);
    EXPECT_EQ(gMultiband.mb_Primed, 0);
    gMultiband.mb_Primed = 1;
    FreeMultibandBuffers();
    EXPECT_EQ(gMultiband.mb_Allocated, 0);
    ASSERT_EQ(AllocMultibandBuffers(), 1);
    EXPECT_EQ(gMultiband.mb_Primed, 0);

    Configure(3, 1, 700, 3000, 10000);
    InitMultibandState(44100);
    const std::vector<int16_t> loud(2 * 1000, 20000);
    std::vector<int16_t> out = loud;
    // Fills the histories with a loud block first, so that the zeros checked below must come from
    // the reset.
    ProcessMultiband(out.data(), loud.data(), 1000, 0, 0);
    ResetMultibandEnvelopes();
    const int32_t n = gMultiband.mb_BlockLength;
    auto silent = [n](const float* block) { return std::all_of(block, block + n, [](float v) { return v == 0.0f; }); };
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(silent(gMultiband.mb_Current[k]) && silent(gMultiband.mb_Previous[k])) << k;
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(silent(gMultiband.mb_Lookahead[k])) << k;
    EXPECT_TRUE(silent(gMultiband.mb_AlignRing[0]) && silent(gMultiband.mb_ComplementRing[2]));
    // The input block keeps 16-bit samples at their own scale, 20000 and not a fraction of 1.
    EXPECT_EQ(gMultiband.mb_Input[0], 20000.0f) << "the input block is left alone";

    // From here allocations of this type fail, so the free below is followed by an allocation that
    // has to report 0 and leave the state marked as unallocated.
    AllocFailType(MT_WorkBuffer);
    FreeMultibandBuffers();
    EXPECT_EQ(AllocMultibandBuffers(), 0);
    EXPECT_EQ(gMultiband.mb_Allocated, 0);
    // Ends the forced failure, so that it does not reach beyond this test.
    AllocFailType(-1);
}

// Float output is not clipped: two bands near full scale add up beyond it.
TEST_F(MultibandTest, FloatSumsBeyondFullScaleComeBackAboveOne)
{
    Configure(1, 4, 700, 3000, 10000);
    ASSERT_EQ(AllocMultibandBuffers(), 1);
    InitMultibandState(44100);
    constexpr int32_t frames = 4000;
    std::vector<float> in(2 * frames), out(2 * frames, 0.0f);
    for (int32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        // The tones lie in different bands, and their sum peaks near 0.7 + 0.6 = 1.3 while each
        // alone stays below 1.
        const float v = static_cast<float>(0.7 * std::sin(2 * std::numbers::pi * 50 * t) +
                                           0.6 * std::sin(2 * std::numbers::pi * 12000 * t));
        in[2 * i] = in[2 * i + 1] = v;
    }
    // An unprimed call returns the block standing in the output buffer, so the signal has to be
    // there as well as in the input.
    out = in;
    ProcessMultiband(out.data(), in.data(), frames, 1, 0);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    // A clipped sum would stop at 1.0, so 1.1 tells the two apart and still leaves room below the
    // expected 1.3.
    EXPECT_GT(peak, 1.1f);
}

// The FFT magnitude of a tone at an exact bin relative to the amplitude that made it.
double ToneLevel(std::vector<float> frames, int32_t bin)
{
    // The transform works in place and n real values give n / 2 + 1 complex bins, which need n + 2
    // floats. The vector is taken by value because it is overwritten.
    const int32_t n = static_cast<int32_t>(frames.size());
    frames.resize(n + 2);
    EXPECT_TRUE(RealFftForward(frames.data(), n));
    // A sine of amplitude A on an exact bin has the magnitude A * n / 2, so multiplying by 2 / n
    // gives A back.
    return std::hypot(frames[2 * bin], frames[2 * bin + 1]) * 2.0 / n;
}

// Band 1 compresses a loud low tone; the high tone lies in the neutral bands and keeps its level.
TEST_F(MultibandTest, ABandCompressorLowersItsOwnBandOnly)
{
    // At 44100 Hz one bin is about 5.38 Hz, so the tones lie near 102 Hz, in band 1, and near 5001
    // Hz, in band 3 between the crossovers at 3000 and 10000 Hz.
    constexpr int32_t frames = 1000, fftSize = 8192, lowBin = 19, highBin = 929;
    constexpr double lowAmplitude = 16000.0, highAmplitude = 3000.0;
    // Plays the same two tones through a freshly built engine and returns the levels of the low
    // and the high one. Both runs share everything but the compressor, so their ratio is its
    // effect alone.
    auto run = [&](bool compress) {
        FreeMultibandBuffers();
        gMultiband = MultibandState{};
        DynamicsSection bands[4] = {NeutralDynamics(), NeutralDynamics(), NeutralDynamics(), NeutralDynamics()};
        if (compress) {
            DynamicsSection& c = bands[0];
            c.ds_Typ = DYN_COMPRESSOR;
            c.ds_Thres = -20.0f;
            c.ds_Ratio = 10.0f;
            c.ds_Attack = 5.0f;
            c.ds_Release = 50.0f;
            // Has to follow the parameters above and come before the bands are handed over. Full
            // scale is 32767 because the blocks are 16-bit.
            UpdateDynamicsStateFor(&c, 44100.0, 32767.0, false);
        }
        SetMultibandBands(bands);
        Configure(3, 4, 700, 3000, 10000);
        EXPECT_EQ(AllocMultibandBuffers(), 1);
        InitMultibandState(44100);
        std::vector<float> left;
        std::vector<int16_t> out(2 * frames, 0), in(2 * frames);
        for (int32_t b = 0; b < 60; ++b) {
            for (int32_t i = 0; i < frames; ++i) {
                // Counting frames across blocks keeps both tones continuous; restarting at each
                // block would add clicks that spread over the spectrum.
                const double n = b * frames + i;
                const double v = lowAmplitude * std::sin(2 * std::numbers::pi * lowBin * n / fftSize) +
                                 highAmplitude * std::sin(2 * std::numbers::pi * highBin * n / fftSize);
                in[2 * i] = in[2 * i + 1] = static_cast<int16_t>(std::lround(v));
            }
            ProcessMultiband(out.data(), in.data(), frames, 0, b > 0);
            // The first 50 blocks, more than a second, let the compressor settle. The last ten
            // give 10000 frames, more than the transform needs.
            if (b >= 50)
                for (int32_t i = 0; i < frames; ++i)
                    left.push_back(out[2 * i]);
        }
        // In 8192 frames both tones complete whole cycles, 19 and 929, so no energy leaks into
        // other bins wherever the window starts.
        left.resize(fftSize);
        return std::pair{ToneLevel(left, lowBin), ToneLevel(left, highBin)};
    };
    const auto [lowNeutral, highNeutral] = run(false);
    EXPECT_NEAR(lowNeutral, lowAmplitude, lowAmplitude * 0.01);
    EXPECT_NEAR(highNeutral, highAmplitude, highAmplitude * 0.01);
    const auto [lowCompressed, highCompressed] = run(true);
    // The low tone peaks about 6 dB below full scale, some 14 dB over the threshold. At 10:1 an
    // ideal peak compressor would take off about 12 dB, so the limit of 6 dB leaves a wide margin.
    EXPECT_LT(20 * std::log10(lowCompressed / lowNeutral), -6.0) << "the low band is compressed";
    EXPECT_NEAR(20 * std::log10(highCompressed / highNeutral), 0.0, 0.1) << "the high tone is not";
}

// The master chain's stage takes the bands and crossovers from the master's record on its first
// block after a set-up, so the same compressing band works there, one block late like the engine.
TEST_F(MultibandTest, TheMasterStageRunsTheEngineFromTheMastersRecord)
{
    constexpr int32_t frames = 1000, fftSize = 8192, lowBin = 19, highBin = 929;
    constexpr double lowAmplitude = 16000.0, highAmplitude = 3000.0;
    // Unlike the run of the engine test, this one never allocates, designs or sets bands itself;
    // all of that is left to the stage, which gets only the record.
    auto run = [&](bool compress) {
        FreeMultibandBuffers();
        gMultiband = MultibandState{};
        auto master = std::make_unique<MixMaster>();
        for (DynamicsSection& band : master->mm_Bands)
            band = NeutralDynamics();
        if (compress)
            master->mm_Bands[0] = enginetest::Compressor(10.0f);
        master->mm_Multiband.mb_Filtertype = 3;
        master->mm_Multiband.mb_Quality = 4;
        master->mm_Multiband.mb_Freq1 = 700;
        master->mm_Multiband.mb_Freq2 = 3000;
        master->mm_Multiband.mb_Freq3 = 10000;
        // Cleared so that the first call below sets the engine up from this run's record. Left at
        // 1 by the first run, it would keep the second from picking up the compressor.
        MasterMarks.MultibandReady = 0;
        std::vector<float> left;
        std::vector<int16_t> buffer(2 * frames), next(2 * frames);
        auto fill = [&](std::vector<int16_t>& to, int32_t b) {
            for (int32_t i = 0; i < frames; ++i) {
                const double n = b * frames + i;
                const double v = lowAmplitude * std::sin(2 * std::numbers::pi * lowBin * n / fftSize) +
                                 highAmplitude * std::sin(2 * std::numbers::pi * highBin * n / fftSize);
                to[2 * i] = to[2 * i + 1] = static_cast<int16_t>(std::lround(v));
            }
        };
        // The stage gets the current block to replace and the following one as input. As the
        // engine returns its previous input, block b comes back in the call that is given b + 1,
        // and the output lines up with the buffer it overwrites.
        for (int32_t b = 0; b < 60; ++b) {
            fill(buffer, b);
            fill(next, b + 1);
            MasterMultibandStage(master.get(), buffer.data(), next.data(), frames, false);
            if (b >= 50)
                for (int32_t i = 0; i < frames; ++i)
                    left.push_back(buffer[2 * i]);
        }
        // The stage sets the mark itself once it has taken over the record.
        EXPECT_EQ(MasterMarks.MultibandReady, 1);
        left.resize(fftSize);
        return std::pair{ToneLevel(left, lowBin), ToneLevel(left, highBin)};
    };
    const auto [lowNeutral, highNeutral] = run(false);
    EXPECT_NEAR(lowNeutral, lowAmplitude, lowAmplitude * 0.01);
    EXPECT_NEAR(highNeutral, highAmplitude, highAmplitude * 0.01);
    const auto [lowCompressed, highCompressed] = run(true);
    EXPECT_LT(20 * std::log10(lowCompressed / lowNeutral), -6.0);
    // The same limits as in the direct test, so the stage must neither lose the compressor nor let
    // it reach the high tone.
    EXPECT_NEAR(20 * std::log10(highCompressed / highNeutral), 0.0, 0.1);
}

} // namespace
