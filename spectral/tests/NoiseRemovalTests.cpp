// The noise removal's block rule, its clean-up steps, the learning of the profile and the runs:
// the gain formula with and without a noise sample, the mix-back, the isolated-bin gate at its
// transform sizes, the smoothing over time and across frequency, the three layouts of a noise
// sample, the relearn rule, a real noise removed by at least 6 dB, and the real-time test
// giving what the offline run gives.
#include "spectral/noise/NoiseRemoval.h"

#include "engine/play/Units.h"
#include "platform/Fft.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/RealTimeTest.h"
#include "spectral/SpectralParams.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

class NoiseRemovalTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        savedParams = NoiseParams;
        savedState = NoiseState;
        WorkingSpectralParams = {};
        SetNoiseRemovalDefaults(&WorkingSpectralParams);
        WorkingSpectralParams.s.FirstUse = 1;
        WorkingSpectralParams.s.Volold = 1.0f;
        SetNoiseRemovalFirstOpenDefaults();
        NoiseState.Presnoise = 3;
        NoiseState.Presaudio = 1;
        ApplyNoisePreset();
        NoiseState.StrengthFine = 0;
        SetStrengthFromFine();
        NoiseRemovalMode = 1;
        NoiseState.ProfileDirty = 1;
        NoiseState.LearnedResolution = -100;
        ASSERT_EQ(AllocNoiseRtBuffers(), 1);
    }
    void TearDown() override
    {
        FreeNoiseRtBuffers();
        FreeFftFilterRt();
        FftEngine() = FftEngineControl{};
        NoiseParams = savedParams;
        NoiseState = savedState;
        NoiseRemovalMode = 1;
        StoreFixture::TearDown();
    }
    NoiseRemovalParams savedParams{};
    NoiseRemovalState savedState{};
};

// A frame of n values: a few tones and a little noise.
std::vector<float> TestFrame(int32_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, 30.0f);
    std::vector<float> f(static_cast<size_t>(n) + 2, 0.0f);
    for (int32_t i = 0; i < n; ++i)
        f[static_cast<size_t>(i)] = 3000.0f * std::sin(2.0f * 3.14159265f * 37.0f * i / n) +
                                    800.0f * std::sin(2.0f * 3.14159265f * 301.0f * i / n) + g(rng);
    return f;
}

// The block's rule written out for Attack, Release and Smooth 0: g = max(0, 1 - D / |X|),
// X' = (1 - a) g X + a X (a = 10^(-Mix / 20); Mix 40: X' = g X).
std::vector<float> ExpectedPlainRule(std::vector<float> f, int32_t n, const std::vector<float>& D, int mix)
{
    RealFftForward(f.data(), n);
    const float a = mix == 40 ? 0.0f : std::pow(10.0f, -mix / 20.0f);
    for (int32_t k = 0; k < n / 2; ++k) {
        float& re = f[2 * k];
        float& im = f[2 * k + 1];
        if (re == 0.0f)
            re = 0.0001f;
        if (im == 0.0f)
            im = 0.0001f;
        const float m = std::sqrt(re * re + im * im);
        const float g = std::max(0.0f, 1.0f - D[static_cast<size_t>(k)] / m);
        const float w = mix == 40 ? g : (1.0f - a) * g + a;
        re *= w;
        im *= w;
    }
    CcsFftInverse(f.data(), n);
    return f;
}

TEST_F(NoiseRemovalTest, PlainRuleAndMixBack)
{
    const int32_t n = 2048;
    NoiseState.Resolution = n;
    NoiseParams.Attack = NoiseParams.Release = NoiseParams.Smooth = 0;
    NoiseState.NoiseStrength = 4.0f;  // s = 1
    std::vector<float> profile(static_cast<size_t>(n / 2));
    for (int32_t k = 0; k < n / 2; ++k)
        profile[static_cast<size_t>(k)] = 2000.0f + 50.0f * (k % 7);
    std::vector<float> D = profile;  // s x profile with s = 1
    std::vector<float> mag(static_cast<size_t>(n) + 2);
    struct Row {
        int mix;
        const char* what;
    };
    for (const Row& r : {Row{0, "Mix 0 gives the input back"}, Row{39, "Mix 39: the copy at -39 dB"},
                         Row{40, "Mix 40: no mix-back"}}) {
        NoiseParams.Mix = static_cast<int16_t>(r.mix);
        const std::vector<float> in = TestFrame(n, 7);
        std::vector<float> frame = in;
        NoiseRtProcessBlock(frame.data(), n, mag.data(), profile.data(), NoiseTimeState(0));
        const std::vector<float> want = ExpectedPlainRule(in, n, D, r.mix);
        double err = 0.0, diff = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            err = std::max(err, std::fabs(double(frame[size_t(i)]) - want[size_t(i)]));
            diff = std::max(diff, std::fabs(double(frame[size_t(i)]) - in[size_t(i)]));
        }
        EXPECT_LT(err, 0.05) << r.what;
        if (r.mix == 0) {
            EXPECT_LT(diff, 0.05) << r.what;
        } else {
            EXPECT_GT(diff, 10.0) << r.what;
        }
    }
}

TEST_F(NoiseRemovalTest, WithoutNoiseSampleTheFixedLevelOfStrengthFive)
{
    const int32_t n = 2048;
    NoiseState.Resolution = n;
    NoiseParams.Attack = NoiseParams.Release = NoiseParams.Smooth = 0;
    NoiseParams.Mix = 40;
    NoiseRemovalMode = 2;
    NoiseState.StrengthFine = 0;
    SetStrengthFromFine();
    EXPECT_FLOAT_EQ(NoiseState.NoiseStrength, 5.0f);
    const float level = std::pow(10.0f, 0.5f * std::sqrt(5.0f)) - 1.0f;
    EXPECT_NEAR(level, 12.1f, 0.05f);
    std::vector<float> mag(static_cast<size_t>(n) + 2);
    const std::vector<float> in = TestFrame(n, 3);
    std::vector<float> frame = in;
    NoiseRtProcessBlock(frame.data(), n, mag.data(), nullptr, NoiseTimeState(0));
    const std::vector<float> want = ExpectedPlainRule(in, n, std::vector<float>(size_t(n / 2), level), 40);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_NEAR(frame[size_t(i)], want[size_t(i)], 0.05) << i;
}

TEST_F(NoiseRemovalTest, IsolatedBinGateBySize)
{
    NoiseParams.GateBase = -65;
    NoiseParams.Smooth = 1;
    struct Row {
        int32_t n;
        bool pair;
        double residualDb;
        bool removed;
    };
    // At 8192 points: a single bin below 25 + Smooth dB and a pair below 20 + Smooth dB go.
    const Row rows[] = {
        {8192, false, 20.0, true},  {8192, false, 27.0, false}, {8192, true, 20.0, true},
        {8192, true, 23.0, false},  {4096, false, 10.0, true},  {4096, false, 12.0, false},
        {2048, false, 20.0, false}, {2048, true, -20.0, false},
    };
    for (const Row& r : rows) {
        const int32_t half = r.n / 2;
        std::vector<float> G(static_cast<size_t>(half), 0.00001f), T(static_cast<size_t>(half)), R(static_cast<size_t>(half), 0.0f);
        const int32_t j = half / 2;
        G[size_t(j)] = 1.0f;
        R[size_t(j)] = static_cast<float>(std::pow(10.0, r.residualDb / 20.0));
        if (r.pair) {
            G[size_t(j + 1)] = 1.0f;
            // The pair's level is that of R[j] + 0.5 R[j + 1].
            R[size_t(j + 1)] = 0.0f;
        }
        GateIsolatedBins(G.data(), T.data(), R.data(), r.n);
        EXPECT_EQ(G[size_t(j)] <= 0.00001f, r.removed) << r.n << (r.pair ? " pair " : " single ") << r.residualDb;
        if (r.pair) {
            EXPECT_EQ(G[size_t(j)], G[size_t(j + 1)]);
        }
    }
}

TEST_F(NoiseRemovalTest, SmoothingOverTimeAndAcross)
{
    const int32_t n = 2048;
    std::vector<float> state(size_t(n / 2), 0.5f), G(size_t(n / 2));
    struct Row {
        int16_t attack, release;
        float gain, want;
    };
    // Rising: Release / 102; falling: Attack / 100; 0 passes the gain straight through.
    const Row rows[] = {{0, 0, 1.0f, 1.0f}, {0, 51, 1.0f, 0.75f}, {50, 0, 0.0f, 0.25f}, {50, 51, 0.5f, 0.5f}};
    for (const Row& r : rows) {
        NoiseParams.Attack = r.attack;
        NoiseParams.Release = r.release;
        std::fill(state.begin(), state.end(), 0.5f);
        std::fill(G.begin(), G.end(), r.gain);
        SmoothGainsOverTime(G.data(), state.data(), n);
        EXPECT_NEAR(G[100], r.want, 1e-6) << r.attack << "/" << r.release;
        EXPECT_EQ(state[100], G[100]);
    }
    // Across: a flat gain stays flat past the first written bin; a step is spread out.
    std::vector<float> T(static_cast<size_t>(n / 2));
    std::fill(G.begin(), G.end(), 0.8f);
    SmoothGainsAcross(G.data(), T.data(), n, 3);
    for (int32_t k = 40; k < 1000; ++k)
        ASSERT_NEAR(G[size_t(k)], 0.8f, 1e-5) << k;
    for (int32_t k = 0; k < n / 2; ++k)
        G[size_t(k)] = k < 500 ? 1.0f : 0.0f;
    SmoothGainsAcross(G.data(), T.data(), n, 4);
    EXPECT_GT(G[500], 0.0f);
    EXPECT_LT(G[499], 1.0f);
    for (int32_t k = 0; k <= n / 128; ++k)
        EXPECT_EQ(G[size_t(k)], 1.0f) << "the lowest bins keep their gains";
}

// White noise of the given RMS.
float Noise(std::mt19937& rng, float rms)
{
    std::normal_distribution<float> g(0.0f, rms);
    return g(rng);
}

TEST_F(NoiseRemovalTest, MonoNoiseGivesThreeEqualProfilesAndTheLayoutsLearn)
{
    std::mt19937 rng(1);
    ProjektInfo* noise = MakeWave(60000, 1, [&](int32_t, int) { return std::round(Noise(rng, 300.0f)); });
    ProjektInfo* target = MakeWave(20000, 2, [&](int32_t, int) { return std::round(Noise(rng, 300.0f)); });
    target->pi_RangeInfo = {};
    ASSERT_EQ(ApplyNoiseRemoval(target, noise, 0, 20000), 1);
    const int32_t half = NoiseState.Resolution / 2;
    EXPECT_GT(NoiseProfile(0)[100], 5.0f);
    for (int32_t k = 0; k < half; ++k) {
        ASSERT_EQ(NoiseProfile(0)[k], NoiseProfile(2)[k]) << k;
        ASSERT_EQ(NoiseProfile(1)[k], NoiseProfile(2)[k]) << k;
    }
    // An interleaved stereo noise: each side into its profile, the mean between them.
    ProjektInfo* stereo = MakeWave(60000, 2, [&](int32_t, int ch) { return std::round(Noise(rng, ch ? 900.0f : 300.0f)); });
    NoiseState.NoiseIndex = 1;
    ASSERT_EQ(ApplyNoiseRemoval(target, stereo, 0, 20000), 1);
    double l = 0, r = 0;
    for (int32_t k = 20; k < half; ++k) {
        l += NoiseProfile(0)[k];
        r += NoiseProfile(1)[k];
        ASSERT_NEAR(NoiseProfile(2)[k], 0.5f * (NoiseProfile(0)[k] + NoiseProfile(1)[k]), 1e-2f);
    }
    EXPECT_NEAR(r / l, 3.0, 0.3);
}

TEST_F(NoiseRemovalTest, RelearnOnlyWhenSizePrecisionOrNoiseSampleChange)
{
    std::mt19937 rng(2);
    ProjektInfo* noise = MakeWave(40000, 1, [&](int32_t, int) { return std::round(Noise(rng, 300.0f)); });
    ProjektInfo* target = MakeWave(10000, 1, [&](int32_t, int) { return std::round(Noise(rng, 300.0f)); });
    ASSERT_EQ(ApplyNoiseRemoval(target, noise, 0, 10000), 1);
    const float learned = NoiseProfile(0)[200];
    // The noise sample's content changes; strength and mix alone never learn again.
    SampleInfo* s = ListFirst<SampleInfo>(&noise->pi_Samples);
    VPointer* vp = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
    for (int32_t i = 0; i + 1 < s->si_Length; ++i)
        PutNextSample(vp, 0.0f);
    PokeSample(vp, 0.0f);
    FreeVPointer(vp, VP_HERE);
    struct Row {
        const char* change;
        void (*apply)();
        bool relearns;
    };
    const Row rows[] = {
        {"strength", [] { NoiseState.NoiseStrength = 7.0f; }, false},
        {"mix", [] { NoiseParams.Mix = 20; }, false},
        {"noise type with another precision", [] { NoiseState.FilterPrecision = 4; }, true},
    };
    for (const Row& r : rows) {
        r.apply();
        CheckNoiseProfileCurrent();
        EXPECT_EQ(NoiseState.ProfileDirty == 1, r.relearns) << r.change;
        ASSERT_EQ(ApplyNoiseRemoval(target, noise, 0, 10000), 1);
        if (r.relearns)
            EXPECT_EQ(NoiseProfile(0)[200], 0.0f) << r.change << ": the new profile holds only the new noise";
        else
            EXPECT_EQ(NoiseProfile(0)[200], learned) << r.change;
    }
}

// The launcher frees the buffers after each object of a VIP; the next object's run learns again
// instead of working against empty profiles.
TEST_F(NoiseRemovalTest, FreedBuffersLearnAgain)
{
    std::mt19937 rng(12);
    ProjektInfo* noise = MakeWave(40000, 1, [&](int32_t, int) { return std::round(Noise(rng, 300.0f)); });
    ProjektInfo* target = MakeWave(10000, 1, [&](int32_t, int) { return std::round(Noise(rng, 300.0f)); });
    ASSERT_EQ(ApplyNoiseRemoval(target, noise, 0, 10000), 1);
    const float learned = NoiseProfile(0)[200];
    FreeNoiseRtBuffers();
    EXPECT_EQ(NoiseProfile(0), nullptr);
    ASSERT_EQ(ApplyNoiseRemoval(target, noise, 0, 10000), 1);
    EXPECT_EQ(NoiseProfile(0)[200], learned);
}

// Signal-to-noise ratio in dB of `processed` against the clean signal, scale-invariant: the
// clean signal at the level `processed` holds it is the signal, the rest the noise (a small
// change of level is no noise).
double SnrDb(const std::vector<float>& clean, const std::vector<float>& processed, size_t from, size_t to)
{
    double cc = 0, cp = 0;
    for (size_t i = from; i < to; ++i) {
        cc += double(clean[i]) * clean[i];
        cp += double(clean[i]) * processed[i];
    }
    const double a = cp / cc;
    double s = 0, e = 0;
    for (size_t i = from; i < to; ++i) {
        s += a * clean[i] * a * clean[i];
        const double d = double(processed[i]) - a * clean[i];
        e += d * d;
    }
    return 10.0 * std::log10(s / std::max(e, 1e-9));
}

TEST_F(NoiseRemovalTest, RemovesWhiteNoiseByMoreThanSixDb)
{
    const int32_t frames = 44100 * 4;
    std::mt19937 rng(5);
    // Tones and a speech-like signal (a pulsed vowel-like chord), the noise 30 dB below.
    std::vector<float> clean(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t);
        clean[size_t(i)] = static_cast<float>(3000 * std::sin(2 * M_PI * 440 * t) + 2000 * std::sin(2 * M_PI * 1250 * t) +
                                              env * (2500 * std::sin(2 * M_PI * 180 * t) + 1200 * std::sin(2 * M_PI * 720 * t)));
    }
    double power = 0;
    for (float v : clean)
        power += double(v) * v;
    const float noiseRms = static_cast<float>(std::sqrt(power / frames) * std::pow(10.0, -30.0 / 20.0));
    std::vector<float> noisy(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        noisy[size_t(i)] = std::round(clean[size_t(i)] + Noise(rng, noiseRms));
    ProjektInfo* target = MakeWave(frames, 1, [&](int32_t i, int) { return noisy[size_t(i)]; });
    ProjektInfo* noise = MakeWave(44100 * 2, 1, [&](int32_t, int) { return std::round(Noise(rng, noiseRms)); });
    ASSERT_EQ(ApplyNoiseRemoval(target, noise, 0, frames), 1);
    const std::vector<float> out = ReadSamples(ListFirst<SampleInfo>(&target->pi_Samples));
    const size_t from = 44100 / 2, to = size_t(frames) - 44100 / 2;
    const double before = SnrDb(clean, noisy, from, to);
    const double after = SnrDb(clean, out, from, to);
    RecordProperty("snr_gain_db", std::to_string(after - before));
    std::printf("noise removal: SNR %.2f dB -> %.2f dB (gain %.2f dB)\n", before, after, after - before);
    EXPECT_GT(after - before, 6.0);
}

// The real-time test plays what the offline run writes, after one buffer of the engine's
// latency (each value truncated rather than rounded to 16 bits; the residue of the removed noise
// differs a little where the real-time blocks lie otherwise over the range).
TEST_F(NoiseRemovalTest, RealTimeTestEqualsTheOfflineRun)
{
    const int32_t frames = 44100;
    std::mt19937 rng(9);
    std::vector<float> src(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        src[size_t(i)] = std::round(
            4000.0f * std::sin(2.0f * 3.14159265f * (200.0f + 900.0f * i / 44100.0f) * i / 44100.0f) + Noise(rng, 200.0f));
    ProjektInfo* noise = MakeWave(30000, 1, [&](int32_t, int) { return std::round(Noise(rng, 200.0f)); });
    std::snprintf(NoiseState.NoiseName, sizeof NoiseState.NoiseName, "%s", noise->pi_Name);
    ProjektInfo* offline = MakeWave(frames, 1, [&](int32_t i, int) { return src[size_t(i)]; });
    ProjektInfo* live = MakeWave(frames, 1, [&](int32_t i, int) { return src[size_t(i)]; });
    NoiseState.FilterPrecision = NoiseState.FilterPrecisionRt = 3;
    ASSERT_EQ(ApplyNoiseRemoval(offline, noise, 0, frames), 1);
    const std::vector<float> want = ReadSamples(ListFirst<SampleInfo>(&offline->pi_Samples));

    live->pi_RangeInfo.ri_Left = 0;
    live->pi_RangeInfo.ri_Right = frames;
    ASSERT_EQ(ArmSpectralTest(live, 1, 0, true), 1);
    constexpr int32_t kBuffer = 8192;
    PU unit{};
    std::vector<std::vector<int16_t>> buffers(2, std::vector<int16_t>(kBuffer));
    unit.pu_Projekt = live;
    unit.pu_Count = 2;
    unit.pu_Frames = kBuffer;
    unit.pu_Channels = 1;
    unit.pu_Bytes = kBuffer * 2;
    unit.pu_Current = 1;
    unit.pu_Data[0] = reinterpret_cast<uint8_t*>(buffers[0].data());
    unit.pu_Data[1] = reinterpret_cast<uint8_t*>(buffers[1].data());
    // The noise project the test hook finds by the name the dialog took.
    std::vector<int16_t> played;
    for (int b = 0; b < 5; ++b) {
        ASSERT_EQ(NoiseRemovalTestBufferRun(&unit), 1);
        const auto& buf = buffers[size_t(unit.pu_Current)];
        played.insert(played.end(), buf.begin(), buf.end());
    }
    // Find the latency: the offset where the played stream matches the offline result.
    int best = -1;
    double bestErr = 1e300;
    for (int lag = 0; lag < 3 * kBuffer; ++lag) {
        double err = 0;
        for (int i = 4000; i < 6000; ++i)
            err += std::fabs(played[size_t(lag + i)] - want[size_t(i)]);
        if (err < bestErr) {
            bestErr = err;
            best = lag;
        }
    }
    // One buffer of latency; what is left differs only by the noise residue of blocks laid a
    // little differently over the range.
    EXPECT_EQ(best, kBuffer);
    double err = 0, sig = 0;
    int count = 0;
    for (int i = 2000; i + best < int(played.size()) && i < frames - 8000; ++i, ++count) {
        const double d = played[size_t(best + i)] - want[size_t(i)];
        err += d * d;
        sig += double(want[size_t(i)]) * want[size_t(i)];
    }
    ASSERT_GT(count, 20000);
    EXPECT_LT(std::sqrt(err / count), 0.005 * std::sqrt(sig / count));
}

// The display analysis of a noise sample: a tone on bin 64 of 4096 points, A sin, averages to
// A x n / 2 per frame, times 100 / n: 50 A. Both channels of a pair add and divide by twice the
// frames (Channels 3); a sample shorter than a transform says so and fills its frame by repeating.
TEST_F(NoiseRemovalTest, AnalyseNoiseSpectrumAveragesTheMagnitudes)
{
    NoiseState.Resolution = 4096;
    WorkingSpectralParams.p.Mode = 1;
    WorkingSpectralParams.p.Analyse_Accuracy = 1;
    WorkingSpectralParams.p.Analyse_Precision = 0;
    auto tone = [](int32_t i, float a) { return std::round(a * std::sin(2.0f * 3.14159265f * 64.0f * i / 4096.0f)); };
    struct Case {
        const char* what;
        int channels;
        int16_t channelsSetting;
        int32_t frames;
        float expect;
        bool message;
    };
    const Case cases[] = {
        {"mono", 1, 1, 44100, 50.0f * 1000.0f, false},
        {"mono with Channels 3: twice the frames", 1, 3, 44100, 25.0f * 1000.0f, false},
        {"interleaved pair", 2, 3, 44100, 50.0f * (1000.0f + 400.0f) / 2.0f, false},
        {"shorter than a transform", 1, 1, 2048, 50.0f * 1000.0f, true},
    };
    RegisterString(200, "Die Rauschprobe ist nicht lang genug.\nBitte nehmen Sie eine längere Rauschprobe oder \nwählen Sie eine niedrigere Auflösung!");
    for (const Case& c : cases) {
        ui.ClearEvents();
        WorkingSpectralParams.p.Channels = c.channelsSetting;
        ProjektInfo* p = MakeWave(c.frames, c.channels, [&](int32_t i, int ch) { return tone(i, ch == 0 ? 1000.0f : 400.0f); });
        ASSERT_EQ(AnalyseNoiseForDisplay(p, 2.0f), 1) << c.what;
        const float* spectrum = WorkingSpectralParams.s.Curves[kCurveStatic].SpectrumCurve;
        ASSERT_NE(spectrum, nullptr);
        EXPECT_NEAR(spectrum[64], c.expect, 0.002f * c.expect) << c.what;
        EXPECT_LT(spectrum[200], 0.01f * c.expect) << c.what;
        EXPECT_EQ(!ui.BoxTexts().empty(), c.message) << c.what;
        // The display curve is the spectrum times the strength.
        NoiseParams.Smooth = 0;
        UpdateNoiseDisplayCurve();
        EXPECT_FLOAT_EQ(WorkingSpectralParams.s.Curves[kCurveStatic].FilterCurve[64], spectrum[64] * NoiseState.NoiseStrength)
            << c.what;
        DeleteProjekt(p);
    }
}

TEST_F(NoiseRemovalTest, NoisePresetCombinations)
{
    NoiseState.Presnoise = 4;
    NoiseState.Presaudio = 1;
    ApplyNoisePreset();
    EXPECT_EQ(NoiseState.Res, 2);
    EXPECT_EQ(NoiseState.Resolution, 4096);
    EXPECT_EQ(NoiseState.FilterPrecision, 4);
    EXPECT_EQ(NoiseParams.Smooth, 3);
    EXPECT_EQ(NoiseParams.Attack, 45);
    EXPECT_EQ(NoiseParams.Release, 15);
    NoiseState.StrengthFine = 0;
    SetStrengthFromFine();
    EXPECT_EQ(NoiseState.NoiseStrength, 5.0f);
}

TEST_F(NoiseRemovalTest, PresetsRoundTripAndDamagedOnesAreRefusedWhole)
{
    const std::string path = folder + "a.nrd";
    NoiseState.StrengthFine = 7;
    NoiseParams.Smooth = 5;
    ASSERT_EQ(WriteNoiseRemovalPreset(path.c_str(), CurrentNoiseRemovalPreset()), 1);
    NoiseRemovalPreset p{};
    ASSERT_TRUE(ReadNoiseRemovalPreset(path.c_str(), &p));
    EXPECT_EQ(p.nr_StrengthFine, 7);
    EXPECT_EQ(p.nr_Smooth, 5);
    struct Row {
        const char* text;
        bool ok;
    };
    const Row rows[] = {
        {"[Denoising]\nRes=3\nSmooth=4\n", true},
        {"[Denoising]\nRes=4\n", false},
        {"[Denoising]\nSmooth=21\n", false},
        {"[Denoising]\nAttack=1x\n", false},
        {"[Denoising]\nStrengthFine=-21\n", false},
        {"[Other]\nRes=2\n", false},
        {"[Denoising]\nMixZub50=20\nMix=5\n", true},
    };
    for (const Row& r : rows) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(r.text, f);
        std::fclose(f);
        NoiseRemovalPreset out{};
        out.nr_Res = -7;
        EXPECT_EQ(ReadNoiseRemovalPreset(path.c_str(), &out), r.ok) << r.text;
        if (!r.ok) {
            EXPECT_EQ(out.nr_Res, -7) << r.text;
        }
        if (r.ok && std::strstr(r.text, "Mix=5")) {
            EXPECT_EQ(out.nr_Mix, 40) << "a key Mix other than 999 sets Mix 40";
        }
    }
}

} // namespace
