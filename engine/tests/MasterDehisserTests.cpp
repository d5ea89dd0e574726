// The master chain's real-time dehisser: the per-bin rule against its formulas, and the stage in
// the chain in 16-bit and float mixing: a flat setting gives the mix back without delay, noise
// under the threshold is lowered while a loud tone keeps its level, the drawn curve filters, a
// stage that is off or has no room leaves every sample as it was.
#include "engine/master/MasterDehisser.h"
#include "engine/master/MasterFilter.h"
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
#include <random>
#include <type_traits>
#include <vector>

#include "engine/testing/MasterChainTesting.h"
#include "store/testing/StoreFixture.h"

namespace {

// ---- the rule ------------------------------------------------------------------------------

struct RuleCase {
    const char* name;
    float absorption, mix;
    bool bypDehiss, bypFilter;
    float curveValue;   // every bin of the curve
    float magnitude;    // of every bin (in threshold units when relative)
    bool relative;      // magnitude × the threshold
    float expectedGain; // < 0: computed from the formula in the test
};
std::ostream& operator<<(std::ostream& os, const RuleCase& c) { return os << c.name; }

float Threshold(float absorption)
{
    return 0.7f * (std::pow(10.0f, absorption * 0.02f) - 1.0f);
}

class DehissRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DehissRuleTest, EveryBinGetsTheGainOfTheFormula)
{
    const RuleCase& c = GetParam();
    constexpr int32_t n = 2048;
    const float thr = Threshold(c.absorption);
    const float mag = c.relative ? c.magnitude * thr : c.magnitude;
    std::vector<float> spectrum(n + 2);
    // Bins at a 3-4-5 angle so neither part is 0; the Nyquist bin keeps a value of its own.
    for (int32_t k = 0; k < n / 2; ++k) {
        spectrum[2 * k] = 0.6f * mag;
        spectrum[2 * k + 1] = -0.8f * mag;
    }
    spectrum[n] = 123.0f;
    const std::vector<float> curve(n / 2, c.curveValue);
    std::vector<float> work(n / 2);
    DehissBinRule rule;
    rule.Absorption = c.absorption;
    rule.Mix = c.mix;
    rule.BypDehiss = c.bypDehiss;
    rule.BypFilter = c.bypFilter;
    DehissBins(spectrum.data(), n, rule, curve.data(), work.data());
    float g = c.expectedGain;
    if (g < 0.0f) {
        const float e = std::pow(10.0f, -c.mix / 20.0f);
        const float t = std::max(0.0f, 1.0f - thr / mag);
        g = (c.bypDehiss ? 1.0f : e + (1.0f - e) * t) * (c.bypFilter ? 1.0f : c.curveValue);
    }
    for (int32_t k : {0, 1, 100, n / 2 - 1}) {
        EXPECT_NEAR(spectrum[2 * k], 0.6f * mag * g, 1e-5f * mag) << "bin " << k;
        EXPECT_NEAR(spectrum[2 * k + 1], -0.8f * mag * g, 1e-5f * mag) << "bin " << k;
    }
    EXPECT_EQ(spectrum[n], 123.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DehissRuleTest,
    ::testing::Values(
        RuleCase{"absorption0_passes", 0.0f, 20.0f, false, true, 1.0f, 5.0f, false, 1.0f},
        RuleCase{"mix0_passes_whatever_the_threshold", 80.0f, 0.0f, false, true, 1.0f, 1.0f, true, 1.0f},
        RuleCase{"at_the_threshold_the_floor", 40.0f, 20.0f, false, true, 1.0f, 1.0f, true, 0.1f},
        RuleCase{"twice_the_threshold_halfway", 40.0f, 20.0f, false, true, 1.0f, 2.0f, true, 0.55f},
        RuleCase{"far_below_the_threshold_the_floor", 60.0f, 12.0f, false, true, 1.0f, 0.01f, true, -1.0f},
        RuleCase{"loud_bin_nearly_passes", 30.0f, 30.0f, false, true, 1.0f, 1000.0f, true, -1.0f},
        RuleCase{"curve_times_rule", 40.0f, 20.0f, false, false, 0.25f, 2.0f, true, 0.1375f},
        RuleCase{"bypassed_dehiss_the_curve_alone", 40.0f, 20.0f, true, false, 0.25f, 0.5f, true, 0.25f},
        RuleCase{"both_bypassed_unchanged", 40.0f, 20.0f, true, true, 0.25f, 0.5f, true, 1.0f}));

TEST(DehissRule, ZeroPartsBecomeATinyValueInsteadOfDividingByZero)
{
    constexpr int32_t n = 256;
    std::vector<float> spectrum(n + 2, 0.0f);
    std::vector<float> work(n / 2);
    DehissBinRule rule;
    rule.Absorption = 50.0f;
    rule.Mix = 10.0f;
    rule.BypFilter = true;
    DehissBins(spectrum.data(), n, rule, nullptr, work.data());
    const float e = std::pow(10.0f, -0.5f);
    for (int32_t k = 0; k < n / 2; ++k) {
        EXPECT_TRUE(std::isfinite(spectrum[2 * k]));
        EXPECT_NEAR(spectrum[2 * k], 0.0001f * e, 1e-9f);
    }
}

// ---- the stage in the chain ---------------------------------------------------------------

template <typename S>
constexpr double FullScale()
{
    return std::is_same_v<S, float> ? 1.0 : 32767.0;
}

template <typename S>
S ToSample(double v)
{
    if constexpr (std::is_same_v<S, float>)
        return static_cast<float>(v);
    else
        return static_cast<int16_t>(std::lrint(std::clamp(v * 32767.0, -32767.0, 32767.0)));
}

// A stereo signal of `frames` frames from a function of (frame, channel) in ±1.
template <typename S, typename F>
std::vector<S> Signal(int64_t frames, F f)
{
    std::vector<S> v(static_cast<size_t>(2 * frames));
    for (int64_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            v[static_cast<size_t>(2 * i + ch)] = ToSample<S>(f(i, ch));
    return v;
}

class DehisserChainTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        savedCurrent = CurrentProjekt;
        savedWork = DehisserWork;
        project = std::make_unique<ProjektInfo>();
        for (float& v : project->pi_MasterFilterCurve)
            v = 1.0f;
        project->pi_SampleRate = 44100;
        CurrentProjekt = project.get();
        master = MakeDefaultMixMaster();
        master.mm_Flags = MM_DEHISSER;
        master.mm_Dehisser.dh_Absorption = 0;
        master.mm_Dehisser.dh_Mix = 0;
        master.mm_Dehisser.dh_BypFilter = 0;
        master.mm_Dehisser.dh_LevelFigure = 0;
        // The curve already holds the 0 dB factor: the output gain leaves it at unity.
        master.mm_Dehisser.dh_Vol2old = DehisserGainFactor(0.0f);
        Settings.StudioBuffer = 8000;
        FreeMasterFxBuffers();
    }
    void TearDown() override
    {
        FreeMasterFxBuffers();
        CurrentProjekt = savedCurrent;
        DehisserWork = savedWork;
        StoreFixture::TearDown();
    }

public:
    // Runs the signal through the chain buffer by buffer as the master section does (each
    // buffer with the next as look-ahead) and gives back the processed buffers in order.
    template <typename S>
    std::vector<S> Run(const std::vector<S>& in, int32_t frames)
    {
        return enginetest::RunMasterFx(&master, in, frames);
    }

    ProjektInfo* savedCurrent = nullptr;
    DehisserWorkState savedWork{};
    std::unique_ptr<ProjektInfo> project;
    MixMaster master{};
};

// A tone in the left channel and another in the right, with some noise: anything the bank
// smears, delays or swaps shows.
double Music(int64_t i, int ch)
{
    static std::vector<double> noise = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(-0.02, 0.02);
        std::vector<double> v(1 << 20);
        for (double& x : v)
            x = u(rng);
        return v;
    }();
    const double t = static_cast<double>(i) / 44100.0;
    const double tone = ch == 0 ? 0.5 * std::sin(2 * std::numbers::pi * 440.0 * t)
                                : 0.3 * std::sin(2 * std::numbers::pi * 1234.5 * t + 1.0);
    return tone + noise[static_cast<size_t>((2 * i + ch) % (1 << 20))];
}

template <typename S>
double MaxError(const std::vector<S>& a, const std::vector<S>& b)
{
    double worst = 0.0;
    for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        worst = std::max(worst, std::abs(double(a[k]) - double(b[k])));
    return worst / FullScale<S>();
}

using enginetest::BufferCase;

class DehisserFlatTest : public DehisserChainTest, public ::testing::WithParamInterface<BufferCase> {};

template <typename S>
void ExpectFlatPassesWithoutDelay(DehisserChainTest& t, int32_t frames)
{
    Settings.StudioBuffer = frames;
    const std::vector<S> in = Signal<S>(6LL * frames, Music);
    const std::vector<S> out = t.Run(in, frames);
    // From the first buffer on, value for value: one step of 16-bit, float rounding in float.
    const double tolerance = std::is_same_v<S, float> ? 2e-6 : 1.0 / 32767.0;
    EXPECT_LE(MaxError(in, out), tolerance);
    EXPECT_EQ(MasterDehisserRunning(), 1);
    EXPECT_EQ(MasterMarks.DehisserRestart, 0);
}

TEST_P(DehisserFlatTest, AbsorptionZeroAndAFlatCurveGiveTheMixBackWithoutDelay)
{
    enginetest::ForSampleType(GetParam(),
                              [this]<typename S>() { ExpectFlatPassesWithoutDelay<S>(*this, GetParam().frames); });
}

INSTANTIATE_TEST_SUITE_P(Sizes, DehisserFlatTest,
                         ::testing::Values(BufferCase{8000, false}, BufferCase{8000, true}, BufferCase{16000, false},
                                           BufferCase{32000, true}));

// The level of a tone of frequency hz in one channel, by correlation over the frames given.
template <typename S>
double ToneLevel(const std::vector<S>& v, int ch, double hz, size_t from, size_t to)
{
    double c = 0.0, s = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double x = double(v[2 * i + ch]) / FullScale<S>();
        const double w = 2 * std::numbers::pi * hz * static_cast<double>(i) / 44100.0;
        c += x * std::cos(w);
        s += x * std::sin(w);
    }
    return 2.0 * std::hypot(c, s) / static_cast<double>(to - from);
}

template <typename S>
double Rms(const std::vector<S>& v, int ch, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double x = double(v[2 * i + ch]) / FullScale<S>();
        sum += x * x;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_F(DehisserChainTest, HissUnderTheThresholdIsLoweredAndALoudToneKeepsItsLevel)
{
    // Absorption 60 puts the threshold at about 10.4 in the bank's units (the amplitude of a
    // sine in 16-bit steps); white noise of 100 steps rms spreads to about 5 a bin, a tone of
    // 8000 steps keeps 1 - 0.9 × 10.4 / 8000 of itself. Mix 20 dB: the floor is 0.1.
    master.mm_Dehisser.dh_Absorption = 60;
    master.mm_Dehisser.dh_Mix = 20;
    master.mm_Dehisser.dh_BypFilter = 1;
    constexpr int32_t frames = 8000;
    std::mt19937 rng(3);
    std::normal_distribution<double> hiss(0.0, 100.0 / 32767.0);
    std::vector<double> noise(2 * 8 * frames);
    for (double& x : noise)
        x = hiss(rng);
    auto sig = [&](int64_t i, int ch) {
        const double tone = ch == 0 ? 8000.0 / 32767.0 * std::sin(2 * std::numbers::pi * 1000.0 * i / 44100.0) : 0.0;
        return tone + noise[static_cast<size_t>(2 * i + ch)];
    };
    const std::vector<int16_t> in = Signal<int16_t>(8LL * frames, sig);
    const std::vector<int16_t> out = Run(in, frames);
    const size_t from = frames, to = 7 * frames;
    // The right channel is hiss only: the floor and the soft knee take most of it away.
    const double hissIn = Rms(in, 1, from, to), hissOut = Rms(out, 1, from, to);
    EXPECT_LT(hissOut, 0.3 * hissIn);
    EXPECT_GT(hissOut, 0.05 * hissIn);
    // The tone comes through within a few tenths of a dB.
    const double toneIn = ToneLevel(in, 0, 1000.0, from, to);
    const double toneOut = ToneLevel(out, 0, 1000.0, from, to);
    EXPECT_NEAR(20.0 * std::log10(toneOut / toneIn), 0.0, 0.3);
}

TEST_F(DehisserChainTest, TheDrawnCurveFiltersAndTheChannelsStayApart)
{
    // A curve that removes everything above bin 256 (about 5.5 kHz at 44.1 kHz): a 1 kHz tone
    // in the left channel passes, a 10 kHz tone in the left is gone, the silent right stays
    // silent.
    master.mm_Dehisser.dh_BypDehiss = 1;
    for (int k = 0; k < kMasterCurvePoints; ++k)
        project->pi_MasterFilterCurve[k] = k < 256 ? 1.0f : 0.0f;
    constexpr int32_t frames = 16000;
    Settings.StudioBuffer = frames;
    auto sig = [](int64_t i, int ch) {
        if (ch == 1)
            return 0.0;
        const double t = static_cast<double>(i) / 44100.0;
        return 0.4 * std::sin(2 * std::numbers::pi * 1000.0 * t) + 0.4 * std::sin(2 * std::numbers::pi * 10000.0 * t);
    };
    const std::vector<float> in = Signal<float>(5LL * frames, sig);
    const std::vector<float> out = Run(in, frames);
    const size_t from = frames / 2, to = 4 * frames;
    EXPECT_NEAR(ToneLevel(out, 0, 1000.0, from, to), 0.4, 0.004);
    EXPECT_LT(ToneLevel(out, 0, 10000.0, from, to), 0.004);
    EXPECT_LT(Rms(out, 1, from, to), 1e-6);
}

TEST_F(DehisserChainTest, TheCurveWithItsGainScalesTheMix)
{
    // BypDehiss with a curve of 0.5 everywhere: half the level, at every frame from the first.
    // (Tones only: the curve leaves the Nyquist bin alone.)
    master.mm_Dehisser.dh_BypDehiss = 1;
    for (float& v : project->pi_MasterFilterCurve)
        v = 0.5f;
    const std::vector<float> in = Signal<float>(4 * 8000, [](int64_t i, int ch) {
        const double t = static_cast<double>(i) / 44100.0;
        return ch == 0 ? 0.5 * std::sin(2 * std::numbers::pi * 440.0 * t) : 0.3 * std::sin(2 * std::numbers::pi * 3000.0 * t);
    });
    const std::vector<float> out = Run(in, 8000);
    double worst = 0.0;
    for (size_t k = 0; k < out.size(); ++k)
        worst = std::max(worst, std::abs(double(out[k]) - 0.5 * double(in[k])));
    // What the window's side lobes put into the Nyquist bin keeps its level: about -100 dB.
    EXPECT_LT(worst, 1e-5);
}

TEST_F(DehisserChainTest, TheKnobsGainReachesTheCurveWhilePlaying)
{
    // The project's curve holds the factor 1.0; the record's gain, which the mixer's knob
    // writes, is -6 dB from the start and +6 dB from the fourth buffer on. Cuts sit one dB lower
    // than they read, boosts do not.
    master.mm_Dehisser.dh_BypDehiss = 1;
    master.mm_Dehisser.dh_LevelFigure = -6;
    master.mm_Dehisser.dh_Vol2old = 1.0f;
    constexpr int32_t frames = 8000;
    const std::vector<float> in = Signal<float>(8 * frames, [](int64_t i, int ch) {
        return ch == 0 ? 0.1 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 44100.0) : 0.0;
    });
    const size_t step = 2 * static_cast<size_t>(frames);
    std::vector<float> out(in.size());
    std::vector<float> buffer(step);
    for (size_t b = 0; b + 1 < 8; ++b) {
        if (b == 3)
            master.mm_Dehisser.dh_LevelFigure = 6;
        std::copy(in.begin() + b * step, in.begin() + (b + 1) * step, buffer.begin());
        MasterFxBlockFloat(&master, buffer.data(), in.data() + (b + 1) * step, frames, 2);
        std::copy(buffer.begin(), buffer.end(), out.begin() + b * step);
    }
    EXPECT_NEAR(ToneLevel(out, 0, 440.0, 0, 2 * frames), 0.1 * std::pow(10.0, -7.0 / 20.0), 1e-4);
    EXPECT_NEAR(ToneLevel(out, 0, 440.0, 5 * frames, 7 * frames), 0.1 * std::pow(10.0, 6.0 / 20.0), 1e-4);
    // The project keeps the curve as it was stored.
    EXPECT_EQ(project->pi_MasterFilterCurve[100], 1.0f);
}

TEST_F(DehisserChainTest, InverseModeKeepsWhatTheRuleTakesAway)
{
    // Per bin the rule keeps e + (1 - e) t (e the floor of Mix, t = max(0, 1 - threshold /
    // magnitude)) and the inverse mode 1 - t, so inverse = (input - normal) / (1 - e) in every
    // bin and, the bank being linear, in every sample. The rule leaves the Nyquist bin alone in
    // both modes, so the hiss here is a few hundred sines below 16 kHz, each well under the
    // threshold of the hiss test's settings: the tone goes, the hiss stays.
    master.mm_Dehisser.dh_Absorption = 60;
    master.mm_Dehisser.dh_Mix = 20;
    master.mm_Dehisser.dh_BypFilter = 1;
    constexpr int32_t frames = 8000;
    constexpr int kSines = 300;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> hz(50.0, 16000.0), phase(0.0, 2 * std::numbers::pi);
    std::vector<double> sineHz(2 * kSines), sinePhase(2 * kSines);
    for (int j = 0; j < 2 * kSines; ++j) {
        sineHz[j] = hz(rng);
        sinePhase[j] = phase(rng);
    }
    const double sineAmp = 100.0 / 32767.0 / std::sqrt(kSines / 2.0);  // 100 steps rms
    const std::vector<float> in = Signal<float>(6LL * frames, [&](int64_t i, int ch) {
        const double t = static_cast<double>(i) / 44100.0;
        double x = ch == 0 ? 8000.0 / 32767.0 * std::sin(2 * std::numbers::pi * 1000.0 * t) : 0.0;
        for (int j = ch * kSines; j < (ch + 1) * kSines; ++j)
            x += sineAmp * std::sin(2 * std::numbers::pi * sineHz[j] * t + sinePhase[j]);
        return x;
    });
    const std::vector<float> normal = Run(in, frames);
    FreeMasterFxBuffers();
    DehisserWork.dw_Inverse = 1;
    const std::vector<float> inverse = Run(in, frames);
    ASSERT_EQ(inverse.size(), normal.size());
    const double e = std::pow(10.0, -20.0 * 0.05);
    double worst = 0.0;
    for (size_t k = 0; k < inverse.size(); ++k)
        worst = std::max(worst, std::abs(double(inverse[k]) - (double(in[k]) - double(normal[k])) / (1.0 - e)));
    EXPECT_LT(worst, 1e-5);
    const size_t from = frames, to = 5 * frames;
    EXPECT_LT(ToneLevel(inverse, 0, 1000.0, from, to), 0.01 * ToneLevel(in, 0, 1000.0, from, to));
    EXPECT_GT(Rms(inverse, 1, from, to), 0.7 * Rms(in, 1, from, to));
    EXPECT_LT(Rms(normal, 1, from, to), 0.3 * Rms(in, 1, from, to));
}

struct PassCase {
    const char* name;
    uint32_t flags;
    int32_t studioBuffer;
    int32_t frames;
};
std::ostream& operator<<(std::ostream& os, const PassCase& c) { return os << c.name; }

class DehisserPassTest : public DehisserChainTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(DehisserPassTest, EverySampleStaysAsItWas)
{
    const PassCase& c = GetParam();
    master.mm_Flags = c.flags;
    master.mm_Dehisser.dh_Absorption = 80;
    master.mm_Dehisser.dh_Mix = 30;
    Settings.StudioBuffer = c.studioBuffer;
    const std::vector<int16_t> in16 = Signal<int16_t>(4LL * c.frames, Music);
    EXPECT_EQ(Run(in16, c.frames), std::vector<int16_t>(in16.begin(), in16.end() - 2 * c.frames));
    const std::vector<float> inF = Signal<float>(4LL * c.frames, Music);
    const std::vector<float> outF = Run(inF, c.frames);
    EXPECT_EQ(std::memcmp(outF.data(), inF.data(), outF.size() * sizeof(float)), 0);
    EXPECT_EQ(MasterDehisserRunning(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DehisserPassTest,
    ::testing::Values(PassCase{"switched_off", 0, 8000, 8000},
                      PassCase{"other_stages_only_blend_off", MM_ENHANCER, 16000, 16000},
                      PassCase{"buffer_of_4000", MM_DEHISSER, 4000, 4000},
                      PassCase{"studio_buffer_not_in_tens", MM_DEHISSER, 8005, 8000},
                      PassCase{"buffer_of_12000", MM_DEHISSER, 12000, 12000}));

TEST_F(DehisserChainTest, SwitchingOffFreesTheBankAndSwitchingOnRestartsItClean)
{
    const std::vector<float> in = Signal<float>(5 * 8000, Music);
    Run(in, 8000);
    EXPECT_EQ(MasterDehisserRunning(), 1);
    master.mm_Flags = 0;
    Run(in, 8000);
    EXPECT_EQ(MasterDehisserRunning(), 0);
    EXPECT_EQ(MasterMarks.DehisserRestart, 1);
    // Back on: the first buffer is already the mix, no remains of the earlier run.
    master.mm_Flags = MM_DEHISSER;
    const std::vector<float> out = Run(in, 8000);
    EXPECT_LE(MaxError(in, out), 2e-6);
}

TEST_F(DehisserChainTest, WhileTheDialogIsOpenARestartKeepsItsEdits)
{
    // The dialog edits the working curve; a restart of the chain (playback started again) must
    // not throw the edit away for the project's committed curve.
    DehisserWork.dw_DialogOpen = 1;
    LoadDehisserWork(master.mm_Dehisser);
    DehisserWork.dw_BypDehiss = 1;
    std::fill(std::begin(DehisserWork.dw_Curve), std::end(DehisserWork.dw_Curve), 0.25f);
    MasterMarks.DehisserRestart = 1;
    const std::vector<float> in = Signal<float>(3 * 8000, Music);
    const std::vector<float> out = Run(in, 8000);
    EXPECT_NEAR(ToneLevel(out, 0, 440.0, 0, 8000), 0.125, 0.002);
    DehisserWork.dw_DialogOpen = 0;
}

} // namespace
