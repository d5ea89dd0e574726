// The master's multiband stereo enhancer: the width and pan kernel against its formulas, the
// crossover design's tap counts, the engine's exact one-block latency with neutral bands, a
// soloed band, and the stage in the chain driven by the mixer's width knob (en_Width): width 0
// makes the master mono, 100 gives the mix back without delay, and a stage that is off or in
// blend mode with the knob at 100 leaves every sample as it was.
#include "engine/master/StereoEnhancer.h"
#include "engine/master/MasterSection.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <ostream>
#include <type_traits>
#include <vector>

#include "engine/testing/MasterChainTesting.h"
#include "store/testing/StoreFixture.h"

namespace {

// ---- the kernel ----------------------------------------------------------------------------

struct KernelCase {
    const char* name;
    float width, pan;
    int32_t mode;
};
std::ostream& operator<<(std::ostream& os, const KernelCase& c) { return os << c.name; }

class KernelTest : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelTest, FramesFollowTheFormula)
{
    const KernelCase& c = GetParam();
    const float in[][2] = {{1000.0f, 200.0f}, {-300.0f, 700.0f}, {0.0f, -5000.0f}};
    std::vector<float> block;
    for (const auto& f : in)
        block.insert(block.end(), {f[0], f[1]});
    StereoBandKernel(block.data(), 3, c.width, c.pan, c.mode);
    // Computed here from the definition: g = (100 - w) / 100, k = 1 - g / 3, channel gains by pan.
    const double g = (100.0 - c.width) / 100.0;
    const double k = 1.0 - g / 3.0;
    const double gl = c.pan > 100.0f ? 1.0 : c.pan / 100.0;
    const double gr = c.pan > 100.0f ? 1.0 + (100.0 - c.pan) / 100.0 : 1.0;
    for (int i = 0; i < 3; ++i) {
        const double l = in[i][0], r = in[i][1];
        double el, er;
        if (c.mode == 0) {
            el = gl * k * (l + g * r);
            er = gr * k * (r + g * l);
        } else {
            const double m = (l + r) * (1.0 + g) / 2.0, s = (l - r) * (1.0 - g) / 2.0;
            el = k * (gl * m + s);
            er = k * (gr * m - s);
        }
        EXPECT_NEAR(block[2 * i], el, 1e-3) << "frame " << i;
        EXPECT_NEAR(block[2 * i + 1], er, 1e-3) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelTest,
                         ::testing::Values(KernelCase{"neutral_crossfeed", 100, 100, 0},
                                           KernelCase{"neutral_midside", 100, 100, 1},
                                           KernelCase{"mono_crossfeed", 0, 100, 0},
                                           KernelCase{"widest_midside", 200, 100, 1},
                                           KernelCase{"pan_left_crossfeed", 100, 200, 0},
                                           KernelCase{"pan_right_crossfeed", 100, 0, 0},
                                           KernelCase{"pan_on_the_middle_midside", 150, 40, 1}));

TEST(StereoBandKernel, TheNamedExtremes)
{
    // Width 0 in mode 0: both channels (L + R) × 2/3; width 200 in mode 1: ±(L − R) × 4/3;
    // pan 200 in mode 0 silences the right channel.
    float a[] = {300.0f, 600.0f};
    StereoBandKernel(a, 1, 0.0f, 100.0f, 0);
    EXPECT_FLOAT_EQ(a[0], 600.0f);
    EXPECT_FLOAT_EQ(a[1], 600.0f);
    float b[] = {300.0f, 600.0f};
    StereoBandKernel(b, 1, 200.0f, 100.0f, 1);
    EXPECT_FLOAT_EQ(b[0], -400.0f);
    EXPECT_FLOAT_EQ(b[1], 400.0f);
    float c[] = {300.0f, 600.0f};
    StereoBandKernel(c, 1, 100.0f, 200.0f, 0);
    EXPECT_FLOAT_EQ(c[0], 300.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
}

// ---- the engine ----------------------------------------------------------------------------

class EnhancerTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        checkedMemTypes.push_back(MT_WorkBuffer);
        FreeRtFxBuffers();
        gEnhancer = EnhancerWork{};
        settings = MakeDefaultMixMaster().mm_Enhancer;
        settings.en_TwoChannelFlag = 1;
        settings.en_Freq1 = 500;
        settings.en_Freq2 = 5000;
        settings.en_Quality = 2;
    }
    void TearDown() override
    {
        FreeRtFxBuffers();
        gEnhancer = EnhancerWork{};
        StoreFixture::TearDown();
    }
    void Design(int32_t rate = 44100)
    {
        gEnhancer.ew_Settings = settings;
        ASSERT_TRUE(AllocRtFxBuffers());
        DesignEnhancerCrossover(rate);
    }
    EnhancerSettings settings{};
};

struct TapCase {
    int32_t quality, freq1, freq2, bass;
};
std::ostream& operator<<(std::ostream& os, const TapCase& c)
{
    return os << "q" << c.quality << "_" << c.freq1 << "_" << c.freq2;
}

class EnhancerTapTest : public EnhancerTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(EnhancerTapTest, TheBassFilterLengthFollowsQualityAndCrossover)
{
    settings.en_Quality = GetParam().quality;
    settings.en_Freq1 = GetParam().freq1;
    settings.en_Freq2 = GetParam().freq2;
    Design();
    EXPECT_EQ(gEnhancer.ew_BassTaps, GetParam().bass);
    EXPECT_EQ(gEnhancer.ew_BassTaps % 2, 1);
    EXPECT_LE(gEnhancer.ew_MiddleTaps, kMaxEnhancerMiddleTaps);
    EXPECT_EQ(gEnhancer.ew_Settings.en_FilterFlatness, 15.0f);
}

INSTANTIATE_TEST_SUITE_P(Examples, EnhancerTapTest,
                         ::testing::Values(TapCase{1, 500, 10000, 67}, TapCase{4, 500, 10000, 159},
                                           // a second crossover below the first: both at it
                                           TapCase{1, 10000, 500, 67}));

// Three tones: 150 Hz (bass), 2 kHz (middle), 12 kHz (treble), each with its own stereo picture.
std::vector<float> Tones(int32_t frames, int64_t offset)
{
    std::vector<float> v(2 * static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(offset + i) / 44100.0;
        const double bass = 3000.0 * std::sin(2 * std::numbers::pi * 150.0 * t);
        const double mid = 3000.0 * std::sin(2 * std::numbers::pi * 2000.0 * t);
        const double treble = 3000.0 * std::sin(2 * std::numbers::pi * 12000.0 * t);
        v[2 * i] = static_cast<float>((bass + mid + treble) / 32768.0);
        v[2 * i + 1] = static_cast<float>((bass - mid + 0.5 * treble) / 32768.0);
    }
    return v;
}

TEST_F(EnhancerTest, NeutralBandsGiveThePreviousBlockBack)
{
    Design();
    constexpr int32_t n = 1000;
    std::vector<float> previous = Tones(n, 0);
    std::vector<float> output = previous;  // the primer
    for (int call = 1; call <= 6; ++call) {
        const std::vector<float> input = Tones(n, int64_t{call} * n);
        ProcessStereoEnhancer(output.data(), input.data(), n, true, call > 1 ? 1 : 0);
        double worst = 0.0;
        for (size_t k = 0; k < output.size(); ++k)
            worst = std::max(worst, double(std::abs(output[k] - previous[k])));
        EXPECT_LT(worst, 1e-6) << "call " << call;
        previous = input;
        output = input;  // the next call's output block: only read when priming
    }
}

// The level of a tone in one channel of interleaved floats, by correlation.
double ToneLevel(const std::vector<float>& v, int ch, double hz, int64_t offset)
{
    double c = 0.0, s = 0.0;
    const size_t frames = v.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        const double w = 2 * std::numbers::pi * hz * static_cast<double>(offset + static_cast<int64_t>(i)) / 44100.0;
        c += v[2 * i + ch] * std::cos(w);
        s += v[2 * i + ch] * std::sin(w);
    }
    return 2.0 * std::hypot(c, s) / static_cast<double>(frames) * 32768.0;
}

// Crossovers far apart: the transition bands are wide (a ratio of 2^4.5 around each crossover),
// and 500 Hz lies between them, in the middle band alone.
TEST_F(EnhancerTest, SoloedBandsAddUpToTheWholeAndTheMiddleHoldsItsTone)
{
    settings.en_Freq1 = 100;
    settings.en_Freq2 = 12000;
    constexpr int32_t n = 4000;
    auto signal = [](int64_t offset) {
        std::vector<float> v(2 * n);
        for (int32_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(offset + i) / 44100.0;
            const double x = 3000.0 * std::sin(2 * std::numbers::pi * 500.0 * t) +
                             2000.0 * std::sin(2 * std::numbers::pi * 60.0 * t) +
                             1000.0 * std::sin(2 * std::numbers::pi * 16000.0 * t);
            v[2 * i] = static_cast<float>(x / 32768.0);
            v[2 * i + 1] = static_cast<float>(-x / 32768.0);
        }
        return v;
    };
    // The second call gives back the first call's input (frames n .. 2n) through the bands.
    auto run = [&](int32_t solo, int32_t channel) {
        settings.en_MuteFlag = solo;
        settings.en_MuteChannel = channel;
        Design();
        std::vector<float> output = signal(0);
        std::vector<float> input = signal(n);
        ProcessStereoEnhancer(output.data(), input.data(), n, true, 0);
        output = input;
        const std::vector<float> next = signal(2 * n);
        ProcessStereoEnhancer(output.data(), next.data(), n, true, 1);
        return output;
    };
    const std::vector<float> bass = run(1, 1), middle = run(1, 2), treble = run(1, 3), whole = run(0, 1);
    double worst = 0.0;
    for (size_t k = 0; k < whole.size(); ++k)
        worst = std::max(worst, double(std::abs(bass[k] + middle[k] + treble[k] - whole[k])));
    EXPECT_LT(worst, 1e-6);
    EXPECT_NEAR(ToneLevel(middle, 0, 500.0, n), 3000.0, 30.0);
    EXPECT_NEAR(ToneLevel(middle, 1, 500.0, n), 3000.0, 30.0);
    EXPECT_LT(ToneLevel(bass, 0, 500.0, n), 30.0);
    EXPECT_LT(ToneLevel(treble, 0, 500.0, n), 30.0);
}

// ---- the stage in the chain ---------------------------------------------------------------

class EnhancerChainTest : public EnhancerTest {
protected:
    void SetUp() override
    {
        EnhancerTest::SetUp();
        savedCurrent = CurrentProjekt;
        project = std::make_unique<ProjektInfo>();
        project->pi_SampleRate = 44100;
        CurrentProjekt = project.get();
        master = MakeDefaultMixMaster();
        master.mm_Flags = MM_ENHANCER;
        master.mm_Enhancer = settings;
        FreeMasterFxBuffers();
    }
    void TearDown() override
    {
        FreeMasterFxBuffers();
        CurrentProjekt = savedCurrent;
        EnhancerTest::TearDown();
    }
public:
    // Buffer by buffer as the master section does, each with the next as look-ahead.
    template <typename S>
    std::vector<S> Run(const std::vector<S>& in, int32_t frames, int32_t studioBuffer = 0)
    {
        Settings.StudioBuffer = studioBuffer ? studioBuffer : frames;
        return enginetest::RunMasterFx(&master, in, frames);
    }
    ProjektInfo* savedCurrent = nullptr;
    std::unique_ptr<ProjektInfo> project;
    MixMaster master{};
};

template <typename S>
std::vector<S> Program(int32_t frames)
{
    const std::vector<float> f = Tones(frames, 0);
    std::vector<S> v(f.size());
    for (size_t k = 0; k < f.size(); ++k) {
        if constexpr (std::is_same_v<S, float>)
            v[k] = f[k];
        else
            v[k] = static_cast<int16_t>(std::lrint(f[k] * 32768.0f));
    }
    return v;
}

using enginetest::BufferCase;

class EnhancerNeutralChainTest : public EnhancerChainTest, public ::testing::WithParamInterface<BufferCase> {};

template <typename S>
void ExpectNeutralPasses(EnhancerChainTest& t, int32_t frames)
{
    const std::vector<S> in = Program<S>(5 * frames);
    const std::vector<S> out = t.Run(in, frames);
    ASSERT_EQ(out.size(), in.size() - 2 * static_cast<size_t>(frames));
    double worst = 0.0;
    for (size_t k = 0; k < out.size(); ++k)
        worst = std::max(worst, std::abs(double(out[k]) - double(in[k])));
    // The split of 16-bit audio adds up exactly; float keeps float rounding.
    EXPECT_LE(worst, (std::is_same_v<S, float> ? 1e-6 : 0.0));
}

TEST_P(EnhancerNeutralChainTest, KnobAt100GivesTheMixBackWithoutDelay)
{
    master.mm_Enhancer.en_Width = 100;
    enginetest::ForSampleType(GetParam(), [this]<typename S>() { ExpectNeutralPasses<S>(*this, GetParam().frames); });
}

INSTANTIATE_TEST_SUITE_P(Sizes, EnhancerNeutralChainTest,
                         ::testing::Values(BufferCase{4000, false}, BufferCase{8000, true}, BufferCase{16000, false},
                                           BufferCase{32000, true}));

// The engine in blocks of n frames from a clean start, each block with the next as its input:
// the signal processed, one block shorter.
template <typename S>
std::vector<S> EngineInBlocks(const EnhancerSettings& s, const std::vector<S>& in, int32_t n)
{
    FreeRtFxBuffers();
    gEnhancer = EnhancerWork{};
    const size_t step = 2 * static_cast<size_t>(n);
    std::vector<S> out;
    std::vector<S> block(step);
    for (size_t at = 0; at + 2 * step <= in.size(); at += step) {
        std::copy(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + step),
                  block.begin());
        RunMasterEnhancer(&s, 44100, block.data(), in.data() + at + step, n, std::is_same_v<S, float>);
        out.insert(out.end(), block.begin(), block.end());
    }
    FreeRtFxBuffers();
    return out;
}

class EnhancerLongSplitTest : public EnhancerChainTest, public ::testing::WithParamInterface<BufferCase> {};

// Low crossovers at the highest quality make a band split longer than the 200-frame blocks of
// an 8000-frame buffer: the chain still gives what the engine gives in long blocks, from the
// first frame on.
template <typename S>
void ExpectLongSplitRuns(EnhancerChainTest& t, int32_t frames)
{
    EnhancerSettings& e = t.master.mm_Enhancer;
    e.en_Quality = 4;
    e.en_Freq1 = 200;
    e.en_Freq2 = 600;
    e.en_Stereo1 = 40.0f;
    e.en_Stereo3 = 170.0f;
    e.en_Pan1 = 130.0f;
    e.en_Width = 30;
    gEnhancer.ew_Settings = e;
    ASSERT_TRUE(AllocRtFxBuffers());
    DesignEnhancerCrossover(44100);
    ASSERT_GT(EnhancerBandDelay(), MasterFxLayoutFor(frames).EnhancerBlock);
    FreeRtFxBuffers();

    const std::vector<S> in = Program<S>(5 * frames);
    const std::vector<S> chain = t.Run(in, frames);
    FreeMasterFxBuffers();
    const std::vector<S> engine = EngineInBlocks(e, in, 4000);
    ASSERT_EQ(chain.size(), 8 * static_cast<size_t>(frames));
    ASSERT_GE(engine.size(), chain.size());
    double worst = 0.0, changed = 0.0;
    for (size_t k = 0; k < chain.size(); ++k) {
        worst = std::max(worst, std::abs(double(chain[k]) - double(engine[k])));
        changed = std::max(changed, std::abs(double(chain[k]) - double(in[k])));
    }
    // Float rounding, or one step of 16-bit; the widths and the pan changed the sound.
    constexpr bool isFloat = std::is_same_v<S, float>;
    EXPECT_LE(worst, isFloat ? 1e-6 : 1.0);
    EXPECT_GT(changed, isFloat ? 0.003 : 100.0);
}

TEST_P(EnhancerLongSplitTest, ShortBlocksOfTheLayoutGiveWhatLongBlocksGive)
{
    enginetest::ForSampleType(GetParam(), [this]<typename S>() { ExpectLongSplitRuns<S>(*this, GetParam().frames); });
}

INSTANTIATE_TEST_SUITE_P(Sizes, EnhancerLongSplitTest,
                         ::testing::Values(BufferCase{8000, false}, BufferCase{8000, true}));

TEST_F(EnhancerChainTest, KnobAt0WithMonoOuterBandsMakesTheMasterMono)
{
    master.mm_Enhancer.en_Stereo1 = 0.0f;
    master.mm_Enhancer.en_Stereo3 = 0.0f;
    master.mm_Enhancer.en_Width = 0;  // the middle band's width comes from the knob
    master.mm_Enhancer.en_Stereo2 = 100.0f;
    constexpr int32_t frames = 16000;
    const std::vector<float> in = Program<float>(5 * frames);
    const std::vector<float> out = Run(in, frames);
    for (size_t i = 0; i < out.size() / 2; ++i)
        ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i;
    // Each band at 2/3 of the sum of its channels: the middle tone (opposite in the channels)
    // cancels, the bass doubles to 2/3 × 2, the treble (1 and 0.5) comes to 2/3 × 1.5.
    std::vector<float> steady(out.begin() + 2 * frames, out.begin() + 4 * frames);
    EXPECT_NEAR(ToneLevel(steady, 0, 2000.0, frames), 0.0, 30.0);
    EXPECT_NEAR(ToneLevel(steady, 0, 150.0, frames), 4000.0, 60.0);
    EXPECT_NEAR(ToneLevel(steady, 0, 12000.0, frames), 3000.0, 60.0);
}

TEST_F(EnhancerChainTest, TheKnobTurnedDuringPlaySetsTheMiddleBandsWidth)
{
    // A 500 Hz tone, in the middle band alone, at 3000 left and 1000 right. Two buffers with the
    // knob at 100 come back as they were; with the knob at 0 both channels carry 2/3 of the sum.
    master.mm_Enhancer.en_Freq1 = 100;
    master.mm_Enhancer.en_Freq2 = 12000;
    constexpr int32_t frames = 8000;
    std::vector<float> in(2 * 6 * static_cast<size_t>(frames));
    for (size_t i = 0; i < in.size() / 2; ++i) {
        const double x = std::sin(2 * std::numbers::pi * 500.0 * static_cast<double>(i) / 44100.0) / 32768.0;
        in[2 * i] = static_cast<float>(3000.0 * x);
        in[2 * i + 1] = static_cast<float>(1000.0 * x);
    }
    master.mm_Enhancer.en_Width = 100;
    Settings.StudioBuffer = frames;
    const size_t step = 2 * static_cast<size_t>(frames);
    std::vector<float> buffer(step);
    for (int b = 0; b < 5; ++b) {
        if (b == 2)
            master.mm_Enhancer.en_Width = 0;
        std::copy(in.begin() + b * step, in.begin() + (b + 1) * step, buffer.begin());
        MasterFxBlockFloat(&master, buffer.data(), in.data() + (b + 1) * step, frames, 2);
        if (b == 1) {
            double worst = 0.0;
            for (size_t k = 0; k < step; ++k)
                worst = std::max(worst, double(std::abs(buffer[k] - in[b * step + k])));
            EXPECT_LT(worst, 1e-6);
        }
    }
    EXPECT_NEAR(ToneLevel(buffer, 0, 500.0, 4 * frames), 4000.0 * 2.0 / 3.0, 30.0);
    EXPECT_NEAR(ToneLevel(buffer, 1, 500.0, 4 * frames), 4000.0 * 2.0 / 3.0, 30.0);
}

struct PassCase {
    const char* name;
    uint32_t flags;
    int32_t twoChannel;
    int32_t width;
    int32_t studioBuffer;
};
std::ostream& operator<<(std::ostream& os, const PassCase& c) { return os << c.name; }

class EnhancerPassTest : public EnhancerChainTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(EnhancerPassTest, EverySampleStaysAsItWas)
{
    const PassCase& c = GetParam();
    master.mm_Flags = c.flags;
    master.mm_Enhancer.en_TwoChannelFlag = c.twoChannel;
    master.mm_Enhancer.en_Width = c.width;
    master.mm_Enhancer.en_Stereo1 = 0.0f;  // would change the sound if the engine ran
    constexpr int32_t frames = 8000;
    const std::vector<int16_t> in16 = Program<int16_t>(4 * frames);
    EXPECT_EQ(Run(in16, frames, c.studioBuffer), std::vector<int16_t>(in16.begin(), in16.end() - 2 * frames));
    const std::vector<float> inF = Program<float>(4 * frames);
    const std::vector<float> outF = Run(inF, frames, c.studioBuffer);
    EXPECT_EQ(std::memcmp(outF.data(), inF.data(), outF.size() * sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnhancerPassTest,
                         ::testing::Values(PassCase{"switched_off", 0, 1, 0, 8000},
                                           PassCase{"blend_mode_knob_at_100", MM_ENHANCER, 0, 100, 8000},
                                           PassCase{"studio_buffer_not_in_tens", MM_ENHANCER, 1, 0, 8005}));

} // namespace

namespace {

// 16-bit output beyond the range is clamped to 32767 and -32767, never -32768: every band at
// width 200 in mode 1 leaves 4/3 of the difference, far over the range for +-30000.
TEST_F(EnhancerTest, SixteenBitOutputIsClampedSymmetrically)
{
    settings.en_Stereo1 = settings.en_Stereo2 = settings.en_Stereo3 = 200.0f;
    settings.en_EnhancerFlag = 1;
    Design();
    gEnhancer.ew_Settings.en_Stereo2 = 200.0f;
    constexpr int32_t n = 1000;
    std::vector<int16_t> input(2 * n), output(2 * n);
    for (int32_t i = 0; i < n; ++i) {
        input[2 * i] = 30000;
        input[2 * i + 1] = -30000;
    }
    output = input;
    for (int call = 0; call < 4; ++call)
        ProcessStereoEnhancer(output.data(), input.data(), n, false, call ? 1 : 0);
    // Past the filters' settling, the constant block comes out clamped.
    for (int32_t i = n / 2; i < n; ++i) {
        EXPECT_EQ(output[2 * i], 32767) << i;
        EXPECT_EQ(output[2 * i + 1], -32767) << i;
    }
}

} // namespace
