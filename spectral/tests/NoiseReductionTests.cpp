// The FFT noise reduction: the subtraction kernel, the two profile learners, the fingerprint,
#include "store/VPointer.h"
// the three precisions' edges and fades, the channel layouts, the relearn rule, the refusals
#include "store/VPointer.h"
// with their messages, the presets, and a real noise reduced by more than 6 dB.
#include "store/VPointer.h"
#include "spectral/noise/NoiseReduction.h"
#include "store/VPointer.h"

#include "store/VPointer.h"
#include "platform/Fft.h"
#include "store/VPointer.h"
#include "platform/StringTable.h"
#include "store/VPointer.h"
#include "spectral/SpectralParams.h"
#include "store/VPointer.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "store/VPointer.h"
#include "store/Lists.h"
#include "store/VPointer.h"
#include "store/Projekt.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Puts the global DenoiseSettings into a known state around each test, because ApplyNoiseReduction
// and the relearn rule read their parameters from that global and a test's changes would otherwise
// carry over into the next one.
class NoiseReductionTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ResetDenoiseSettings();
        SetDenoiseFirstUseDefaults();
        DenoiseSettings.FirstUse = 0;
        // The program's texts of the messages these tests look for.
        RegisterString(200, "Die Rauschprobe ist nicht lang genug.\nBitte nehmen Sie eine längere Rauschprobe oder \nwählen Sie eine niedrigere Auflösung!");
        // The refusal tests expect this shorter text at Res 1 and the one with the hint about a
        // lower resolution at Res 2; a preset with Res 0 is refused, so Res 1 has no lower setting
        // to offer.
        RegisterString(201, "Die Rauschprobe ist nicht lang genug.\nBitte nehmen Sie eine längere Rauschprobe!");
        RegisterString(207, "Es ist keine Rauschprobe selektiert!");
        RegisterString(288, "Das Noisesample und das Projekt haben unterschiedliche Bitauflösungen");
    }
    // Undoes SetUp in reverse order: the settings are reset while the store fixture is still up.
    void TearDown() override
    {
        ResetDenoiseSettings();
        StoreFixture::TearDown();
    }
    // Sets the resolution index and the transform size together, since N is a field of its own and
    // does not follow a change of Res by itself. Res 1 gives 2048 points and Res 3 gives 16384.
    void Use(int precision, int res)
    {
        DenoiseSettings.Precision = static_cast<int16_t>(precision);
        DenoiseSettings.Res = static_cast<int16_t>(res);
        DenoiseSettings.N = DenoiseSizeOfRes(res);
    }
};

// A project made with two channels here holds them interleaved in this one sample, so the stereo
// test also reads both sides through it.
SampleInfo* First(ProjektInfo* p)
{
    return ListFirst<SampleInfo>(&p->pi_Samples);
}

// Builds a new distribution on each call, so nothing is kept between calls except the state of
// rng; with a fixed seed the sequence repeats from run to run. Two projects filled from the same
// rng get different values of the same level.
float Gauss(std::mt19937& rng, float rms)
{
    std::normal_distribution<float> g(0.0f, rms);
    return g(rng);
}

// SubtractNoiseSpectrum takes a frame in time and returns it in time, so the test transforms the
// result again to look at single bins. Bin k lies at indices 2k (real) and 2k + 1 (imaginary).
TEST(SubtractNoiseSpectrum, ZeroesBinsBelowTheProfileAndKeepsPhases)
{
    const int32_t n = 256;
    // The transform works in place and returns n / 2 + 1 complex bins, which is n + 2 floats; a
    // buffer of n would be overrun by the last bin.
    std::vector<float> frame(n + 2, 0.0f);
    // Both tones make a whole number of turns in the frame, 5 and 20, so each one falls into a
    // single bin without leaking. The offset of 0.7 gives bin 5 a phase other than a trivial one
    // to preserve.
    for (int32_t i = 0; i < n; ++i)
        frame[size_t(i)] = 100.0f * std::cos(2.0f * 3.14159265f * 5.0f * i / n + 0.7f) +
                           10.0f * std::cos(2.0f * 3.14159265f * 20.0f * i / n);
    std::vector<float> spec = frame;
    RealFftForward(spec.data(), n);
    std::vector<float> profile(n / 2 + 1, 0.0f);
    // Bin 20's power lies below factor x profile: it goes; bin 5 loses a quarter of its power.
    const float p5 = spec[10] * spec[10] + spec[11] * spec[11];
    const float p20 = spec[40] * spec[40] + spec[41] * spec[41];
    // With factor 2 the amount taken off is 2 x p5 / 8 = p5 / 4, which leaves the 0.75 of the
    // power checked below.
    profile[5] = p5 / 4.0f / 2.0f;
    // Here 2 x (p20 / 2 + 1) = p20 + 2 is a little more than the bin holds, so the difference is
    // negative and has to end at zero instead of reaching a square root.
    profile[20] = p20 / 2.0f + 1.0f;
    SubtractNoiseSpectrum(frame.data(), n, profile.data(), 2.0f);
    RealFftForward(frame.data(), n);
    EXPECT_NEAR(frame[40], 0.0f, 1e-2f);
    EXPECT_NEAR(frame[41], 0.0f, 1e-2f);
    const float q5 = frame[10] * frame[10] + frame[11] * frame[11];
    EXPECT_NEAR(q5 / p5, 0.75f, 1e-3f);
    EXPECT_NEAR(std::atan2(frame[11], frame[10]), std::atan2(spec[11], spec[10]), 1e-3f) << "the phase stays";
    // A frame of zeros stays zeros (phase 0, no magnitude).
    std::vector<float> zeros(n + 2, 0.0f);
    // The comparison with 0 also catches a NaN, which a division by the zero magnitude would
    // leave, because NaN equals nothing.
    SubtractNoiseSpectrum(zeros.data(), n, profile.data(), 2.0f);
    for (float v : zeros)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(NoiseReductionTest, TestProfileOfAShortNoiseIsOneRepeatedFrame)
{
    const int32_t n = 2048;
    const int32_t length = 1700;  // between 3N/4 and N
    std::mt19937 rng(3);
    ProjektInfo* noise = MakeWave(length, 1, [&](int32_t, int) { return std::round(Gauss(rng, 500.0f)); });
    // Read back from the store instead of generated again: the generator has moved rng on, and a
    // second pass would give other values.
    const std::vector<float> x = ReadSamples(First(noise));
    std::vector<float> profile(n / 2 + 1, 0.0f);
    ASSERT_EQ(LearnReductionProfile(First(noise), length, 1, 0, n, 0, profile.data()), 1);
    // Builds the expected frame by wrapping: positions 1700 to 2047 repeat samples 0 to 347, and
    // the window is laid over the filled frame afterwards. Windowing the 1700 samples first would
    // give another spectrum.
    std::vector<float> frame(n + 2);
    for (int32_t i = 0; i < n; ++i)
        frame[size_t(i)] = x[size_t(i % length)] * 0.5f * (1.0f - std::cos(i * 6.2831852f / (n - 1)));
    RealFftForward(frame.data(), n);
    for (int32_t k = 0; k <= n / 2; ++k) {
        const float p = frame[2 * k] * frame[2 * k] + frame[2 * k + 1] * frame[2 * k + 1];
        // The tolerance is relative for strong bins, with 1.0 added so that a bin with almost no
        // power does not fail on rounding.
        ASSERT_NEAR(profile[size_t(k)], p, p * 1e-3f + 1.0f) << k;
    }
}

TEST_F(NoiseReductionTest, NormalProfileWithFewHopsDividesByTheHops)
{
    const int32_t n = 2048, H = n / 2;
    // m = 2 hops (< 3): the whole noise is analysed, three frames summed, divided by 2.
    const int32_t length = 2 * H + 300;
    ProjektInfo* noise = MakeWave(length, 1, [&](int32_t i, int) { return float((i * 37) % 2001 - 1000); });
    const std::vector<float> x = ReadSamples(First(noise));
    std::vector<float> profile(H + 1, 0.0f);
    ASSERT_EQ(LearnReductionProfile(First(noise), length, 1, 0, n, 1, profile.data()), 1);
    std::vector<double> want(H + 1, 0.0);
    // The length is 2348, so the frames start at 0, 1024 and 2048 with 2348, 1324 and 300 samples
    // left. Dividing the sum of three frames by 2 makes the profile one and a half times their
    // mean.
    for (int32_t j = 0; j < 3; ++j) {
        std::vector<float> frame(n + 2, 0.0f);
        const int32_t start = j * H;
        const int32_t r = length - start;
        for (int32_t i = 0; i < n; ++i) {
            // A frame that fits is copied straight; otherwise the r samples left are repeated. The
            // second frame wraps after 1324 values, and the third runs through its 300 samples
            // almost seven times.
            const float v = (n + start < length || r >= n) ? x[size_t(start + i)] : x[size_t(start + i % r)];
            frame[size_t(i)] = v * 0.5f * (1.0f - std::cos(i * 6.2831852f / (n - 1)));
        }
        RealFftForward(frame.data(), n);
        for (int32_t k = 0; k <= H; ++k)
            want[size_t(k)] += double(frame[2 * k]) * frame[2 * k] + double(frame[2 * k + 1]) * frame[2 * k + 1];
    }
    for (int32_t k = 0; k <= H; ++k)
        ASSERT_NEAR(profile[size_t(k)], want[size_t(k)] / 2.0, want[size_t(k)] * 1e-3 + 1.0) << k;
}

TEST_F(NoiseReductionTest, FingerprintSteps)
{
    // The first value differs from all others, so a read of another frame would show: 1100 x 3 =
    // 3300.
    ProjektInfo* shortNoise = MakeWave(1000, 1, [](int32_t i, int) { return i == 0 ? 3.0f : 1000.0f; });
    EXPECT_EQ(NoiseSampleFingerprint(First(shortNoise), 1000, 1, 0), 3300.0f) << "step 0: 1100 times the first";
    // Ones stand at each tenth frame with zeros between, so 1100 reads at step 10 add up to 1100,
    // while a step of 11 would meet a one at just each tenth read.
    ProjektInfo* noise = MakeWave(12000, 1, [](int32_t i, int) { return i % 10 == 0 ? 1.0f : 0.0f; });
    // Step 10: frames 10, 20, ..., 11000.
    EXPECT_EQ(NoiseSampleFingerprint(First(noise), 12000, 1, 0), 1100.0f);
}

// A target whose noise is the noise sample's: every precision takes most of it away and keeps
// the edges the way its rule says.
TEST_F(NoiseReductionTest, PrecisionEdgesAndFades)
{
    const int32_t frames = 40000;
    std::mt19937 rng(11);
    std::vector<float> src(frames);
    for (float& v : src)
        v = std::round(Gauss(rng, 600.0f));
    ProjektInfo* noise = MakeWave(30000, 1, [&](int32_t, int) { return std::round(Gauss(rng, 600.0f)); });
    std::snprintf(DenoiseSettings.CurrentName, sizeof DenoiseSettings.CurrentName, "%s", "x");
    struct Row {
        int precision;
        int32_t S, L;
        int fade;
        // Both ends are inclusive, while the range passed to the call excludes its right end: 5000
        // to 25000 gives 24999 as the last frame. Precision 2 leaves one more frame untouched at
        // each end.
        int32_t firstWritten, lastWritten;  // frames changed
    };
    const Row rows[] = {
        // "Test" and "Normal" would write S + L too; the range's undo copy ends before it.
        {0, 5000, 20000, 0, 5000, 24999},
        {1, 5000, 20000, 0, 5000, 24999},
        {2, 5000, 20000, 0, 5001, 24998},
    };
    for (const Row& r : rows) {
        ProjektInfo* target = MakeWave(frames, 1, [&](int32_t i, int) { return src[size_t(i)]; });
        Use(r.precision, 1);
        DenoiseSettings.FadeIn = static_cast<int16_t>(r.fade);
        ASSERT_EQ(ApplyNoiseReduction(target, noise, r.S, r.S + r.L), 1) << r.precision;
        const std::vector<float> out = ReadSamples(First(target));
        // These four checks pin both borders: the frame just outside keeps its exact value and the
        // one just inside differs. Noise serves well as source here, because a processed frame
        // hardly comes out equal by chance.
        EXPECT_EQ(out[size_t(r.firstWritten - 1)], src[size_t(r.firstWritten - 1)]) << r.precision;
        EXPECT_NE(out[size_t(r.firstWritten)], src[size_t(r.firstWritten)]) << r.precision;
        EXPECT_NE(out[size_t(r.lastWritten)], src[size_t(r.lastWritten)]) << r.precision;
        EXPECT_EQ(out[size_t(r.lastWritten + 1)], src[size_t(r.lastWritten + 1)]) << r.precision;
        double before = 0, after = 0;
        // Leaves out 3000 frames at each end, more than one 2048 point transform, so that the
        // transitions at the borders do not count. A quarter of the energy corresponds to 6 dB.
        for (int32_t i = r.S + 3000; i < r.S + r.L - 3000; ++i) {
            before += double(src[size_t(i)]) * src[size_t(i)];
            after += double(out[size_t(i)]) * out[size_t(i)];
        }
        EXPECT_LT(after, before * 0.25) << r.precision << ": the noise goes";
        DeleteProjekt(target);
    }
    // A range at the channel's start with the fades on: silence at the first sample, rising over
    // half the zone ("Normal": H).
    ProjektInfo* target = MakeWave(frames, 1, [](int32_t i, int) { return 5000.0f * std::sin(i * 0.05f); });
    const std::vector<float> orig = ReadSamples(First(target));
    // A silent noise gives a profile of zeros and nothing to subtract, so whatever changes in the
    // target comes from the fade.
    ProjektInfo* quiet = MakeWave(30000, 1, [](int32_t, int) { return 0.0f; });
    Use(1, 1);
    DenoiseSettings.FadeIn = 1;
    ASSERT_EQ(ApplyNoiseReduction(target, quiet, 0, 10000), 1);
    const std::vector<float> out = ReadSamples(First(target));
    EXPECT_EQ(out[0], 0.0f);
    // H for Res 1, half of 2048. The weight w is 0 at the first frame, about 0.5 at frame 256 and
    // about 1 at 512, where the fade is over and the next loop expects the plain sound.
    const int32_t Z = 1024;
    for (int32_t i = 1; i < Z / 2; i += 37) {
        const float w = 0.5f * (1.0f - std::cos(i * 6.2831852f / (Z - 1)));
        ASSERT_NEAR(out[size_t(i)], orig[size_t(i)] * w, 10.0f) << i;
    }
    // Stops 1000 frames before the range ends at 10000, so whatever happens at the right edge is
    // not part of this check.
    for (int32_t i = Z / 2; i < 9000; i += 53)
        ASSERT_NEAR(out[size_t(i)], orig[size_t(i)], 10.0f) << i << ": a silent noise leaves the sound";
}

TEST_F(NoiseReductionTest, FilterBankPassesSoundWithASilentNoise)
{
    ProjektInfo* target = MakeWave(30000, 1, [](int32_t i, int) { return 5000.0f * std::sin(i * 0.031f); });
    const std::vector<float> orig = ReadSamples(First(target));
    ProjektInfo* quiet = MakeWave(20000, 1, [](int32_t, int) { return 0.0f; });
    Use(2, 1);
    DenoiseSettings.FadeIn = 0;
    ASSERT_EQ(ApplyNoiseReduction(target, quiet, 6000, 26000), 1);
    const std::vector<float> out = ReadSamples(First(target));
    // Covers the frames the filter bank writes in this range, 6001 to 25997. The tolerance is 2
    // percent of the amplitude, 100, against 10 for the frame pass above: the bank rebuilds the
    // sound less exactly.
    for (int32_t i = 6001; i < 25998; i += 17)
        ASSERT_NEAR(out[size_t(i)], orig[size_t(i)], 0.02f * 5000.0f) << i;
}

// A stop asked while the noise is taken out (Escape, or "Abbruch" in the progress dialog) ends
// the pass with 0 at once, in the frame pass (precisions 0 and 1) and the filter bank (2).
TEST_F(NoiseReductionTest, AStopAskedEndsThePass)
{
    ProjektInfo* noise = MakeWave(20000, 1, [](int32_t i, int) { return 300.0f * std::sin(i * 1.7f); });
    for (int precision : {0, 1, 2}) {
        ProjektInfo* target = MakeWave(30000, 1, [](int32_t i, int) { return 5000.0f * std::sin(i * 0.031f); });
        Use(precision, 1);
        // The stop is already set before the run starts, so the pass meets it at its first check
        // and the test needs no second thread or timing.
        AbortCheckOn = 1;
        ContinueFlag = 0;
        // EXPECT, not ASSERT: a failure must still reach the two lines below, or the stop would
        // stay set in these globals for the tests that follow.
        EXPECT_EQ(ApplyNoiseReduction(target, noise, 6000, 26000), 0) << precision;
        AbortCheckOn = 0;
        ContinueFlag = 1;
    }
}

TEST_F(NoiseReductionTest, TheRightChannelOfAnInterleavedTargetRunsOneFrameLater)
{
    std::mt19937 rng(4);
    const int32_t frames = 30000;
    ProjektInfo* target = MakeWave(frames, 2, [&](int32_t, int) { return std::round(Gauss(rng, 600.0f)); });
    const std::vector<float> src = ReadSamples(First(target));
    ProjektInfo* noise = MakeWave(20000, 1, [&](int32_t, int) { return std::round(Gauss(rng, 600.0f)); });
    Use(0, 1);
    DenoiseSettings.FadeIn = 0;
    const int32_t S = 4000, L = 10000;
    ASSERT_EQ(ApplyNoiseReduction(target, noise, S, S + L), 1);
    const std::vector<float> out = ReadSamples(First(target));
    // Index of a frame and channel in the interleaved values: the right side of frame 4001 is 2 x
    // 4001 + 1 = 8003.
    auto at = [](int32_t frame, int ch) { return size_t(2 * frame + ch); };
    EXPECT_NE(out[at(S, 0)], src[at(S, 0)]);
    EXPECT_EQ(out[at(S, 1)], src[at(S, 1)]) << "the right channel starts at S + 1";
    EXPECT_NE(out[at(S + 1, 1)], src[at(S + 1, 1)]);
    // Frame 13999 is still processed on the right: the later start shortens that side's run by one
    // frame at the front and none at the back.
    EXPECT_NE(out[at(S + L - 1, 1)], src[at(S + L - 1, 1)]);
    // Its run would reach S + L + 1; nothing past the range is written (the undo copy ends there).
    EXPECT_EQ(out[at(S + L, 0)], src[at(S + L, 0)]);
    EXPECT_EQ(out[at(S + L, 1)], src[at(S + L, 1)]);
    EXPECT_EQ(out[at(S + L + 1, 1)], src[at(S + L + 1, 1)]);
    // A mono noise serves both channels: the two profiles are the same.
    ASSERT_TRUE(ReductionProfile.present);
    EXPECT_EQ(ReductionProfile.L, ReductionProfile.R);
}

TEST_F(NoiseReductionTest, RefusalsLeaveTheTargetAlone)
{
    ProjektInfo* target = MakeWave(20000, 1, [](int32_t i, int) { return float(i % 100); });
    const std::vector<float> src = ReadSamples(First(target));
    struct Row {
        int32_t res;
        int32_t noiseFrames;
        int bits;
        const char* message;
    };
    // A length of 5000 frames is too short at Res 2, while at Res 1 the same length is refused for
    // its bit depth alone. The row with 0 frames stands for an empty noise project.
    const Row rows[] = {
        {1, 1000, 16, "Die Rauschprobe ist nicht lang genug.\nBitte nehmen Sie eine längere Rauschprobe!"},
        {2, 5000, 16,
         "Die Rauschprobe ist nicht lang genug.\nBitte nehmen Sie eine längere Rauschprobe oder \nwählen Sie eine "
         "niedrigere Auflösung!"},
        {1, 0, 16, "Die Rauschprobe ist nicht lang genug.\nBitte nehmen Sie eine längere Rauschprobe!"},
        {1, 5000, 24, "Das Noisesample und das Projekt haben unterschiedliche Bitauflösungen"},
    };
    for (const Row& r : rows) {
        // Without this a message left from the row before could satisfy the check of this one.
        ui.ClearEvents();
        Use(1, r.res);
        // The project is made with at least one frame, and its length is set to 0 afterwards to
        // stand for the empty one.
        ProjektInfo* noise = MakeWave(std::max(r.noiseFrames, 1), 1, [](int32_t, int) { return 7.0f; });
        if (r.noiseFrames == 0)
            noise->pi_Length = 0;
        // This changes the label alone; the stored values stay as they were made. The label is put
        // back before the project is deleted, so that it matches its data again.
        if (r.bits != 16)
            First(noise)->si_Bits = r.bits;
        EXPECT_EQ(ApplyNoiseReduction(target, noise, 100, 19000), 0) << r.message;
        EXPECT_TRUE(ui.Shown(r.message)) << r.message << ::testing::PrintToString(ui.Texts());
        EXPECT_EQ(ReadSamples(First(target)), src) << r.message;
        if (r.bits != 16)
            First(noise)->si_Bits = 16;
        DeleteProjekt(noise);
    }
    ui.ClearEvents();
    EXPECT_EQ(ApplyNoiseReduction(target, nullptr, 100, 19000), 0);
    EXPECT_TRUE(ui.Shown("Es ist keine Rauschprobe selektiert!"));
}

TEST_F(NoiseReductionTest, RelearnRule)
{
    std::mt19937 rng(8);
    ProjektInfo* noise = MakeWave(20000, 1, [&](int32_t, int) { return std::round(Gauss(rng, 400.0f)); });
    ProjektInfo* target = MakeWave(20000, 1, [&](int32_t, int) { return std::round(Gauss(rng, 400.0f)); });
    std::snprintf(DenoiseSettings.CurrentName, sizeof DenoiseSettings.CurrentName, "%s", "NoiseSample");
    Use(1, 1);
    UpdateRelearnFlag();
    EXPECT_EQ(DenoiseSettings.Relearn, 1) << "no profile yet";
    ASSERT_EQ(ApplyNoiseReduction(target, noise, 1000, 5000), 1);
    // A copy, since the profile is overwritten by the second learning and both are compared at the
    // end.
    const std::vector<float> learned = ReductionProfile.L;
    struct Row {
        const char* change;
        // A plain function pointer, so the lambdas in the rows can capture nothing and work on the
        // global settings.
        void (*apply)();
        int relearn;
    };
    // Each row is one change against the settings the profile was learned with. Strength acts when
    // the profile is applied, so it needs no new one, and names are compared without regard to
    // case. N is changed without Res, which shows that the size itself counts.
    const Row rows[] = {
        {"nothing", [] {}, 0},
        {"attenuation only", [] { DenoiseSettings.StrengthFine = 9; }, 0},
        {"the name in capitals", [] { std::snprintf(DenoiseSettings.CurrentName, 260, "%s", "NOISESAMPLE"); }, 0},
        {"another noise sample", [] { std::snprintf(DenoiseSettings.CurrentName, 260, "%s", "Other"); }, 1},
        {"another size", [] { DenoiseSettings.N = 8192; }, 1},
        {"another precision", [] { DenoiseSettings.Precision = 0; }, 1},
    };
    for (const Row& r : rows) {
        // Saves the whole record, name and flag included, so that the rows do not add up and the
        // run after the loop starts from the settings the profile was learned with.
        const DenoiseSettingsRecord saved = DenoiseSettings;
        r.apply();
        UpdateRelearnFlag();
        EXPECT_EQ(DenoiseSettings.Relearn, r.relearn) << r.change;
        DenoiseSettings = saved;
    }
    // The same settings but changed content: the fingerprint asks for a new profile.
    SampleInfo* s = First(noise);
    // Overwrites the noise with silence: 19999 values through PutNextSample and the last one
    // through PokeSample.
    VPointer* vp = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
    for (int32_t i = 0; i + 1 < s->si_Length; ++i)
        PutNextSample(vp, 0.0f);
    PokeSample(vp, 0.0f);
    FreeVPointer(vp, VP_HERE);
    // Name, size and precision are all as learned, so the settings alone would keep the old
    // profile. The sum over silence is 0 and differs from the one stored for the noise, which
    // forces the learning.
    ASSERT_EQ(ApplyNoiseReduction(target, noise, 1000, 5000), 1);
    EXPECT_NE(ReductionProfile.L, learned);
    EXPECT_EQ(ReductionProfile.L[100], 0.0f) << "the new profile holds only the new noise";
}

TEST_F(NoiseReductionTest, PresetsRoundTripAndRangeChecks)
{
    const std::string path = folder + "d.eff";
    Use(2, 3);
    // A negative value also shows that the sign survives the text file.
    DenoiseSettings.StrengthFine = -4;
    ASSERT_EQ(WriteDenoisePreset(path.c_str(), CurrentDenoisePreset()), 1);
    DenoisePreset p{};
    ASSERT_TRUE(ReadDenoisePreset(path.c_str(), &p));
    EXPECT_EQ(p.dp_Precision, 2);
    EXPECT_EQ(p.dp_Res, 3);
    EXPECT_EQ(p.dp_StrengthFine, -4);
    struct Row {
        const char* text;
        bool ok;
        int32_t n;
    };
    // Missing keys do not refuse a preset, as the first two rows show. A value out of range, text
    // in place of a number or a file without the expected section refuses it as a whole.
    const Row rows[] = {
        {"[Denoising]\nRes=1\n", true, 2048},
        {"[Denoising]\nRes=3\nPrecision=0\n", true, 16384},
        {"[Denoising]\nRes=0\n", false, 0},
        {"[Denoising]\nStrength=5\n", false, 0},
        {"[Denoising]\nFadeIn=2\n", false, 0},
        {"[Denoising]\nPrecision=abc\n", false, 0},
        {"[Spektral-Filter-Parameter]\nResolution=2048\n", false, 0},
    };
    for (const Row& r : rows) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(r.text, f);
        std::fclose(f);
        DenoisePreset out{};
        // A value no valid preset can hold: if it is still there after a refusal, the reader has
        // not filled the record halfway.
        out.dp_Res = -7;
        ASSERT_EQ(ReadDenoisePreset(path.c_str(), &out), r.ok) << r.text;
        if (!r.ok) {
            EXPECT_EQ(out.dp_Res, -7) << r.text;
            continue;
        }
        // The file holds Res but not N; applying the preset has to derive the size, 2048 for 1 and
        // 16384 for 3.
        ApplyDenoisePreset(out);
        EXPECT_EQ(DenoiseSettings.N, r.n) << r.text;
    }
}

// The signal-to-noise ratio in dB over the middle of the run, the clean signal taken at the level
// the processed one holds it (a small change of level is no noise).
double ScaleInvariantSnr(const std::vector<float>& clean, const std::vector<float>& processed)
{
    // Leaves out half a second at each end, where the edges of the run would distort the figure.
    // The signal therefore has to be longer than one second; four seconds leave frames 22050 to
    // 154349.
    const size_t from = 44100 / 2, to = clean.size() - 44100 / 2;
    double cc = 0, cp = 0;
    for (size_t i = from; i < to; ++i) {
        cc += double(clean[i]) * clean[i];
        cp += double(clean[i]) * processed[i];
    }
    // The level at which the clean signal fits the processed one best in the least squares sense.
    // If the output is the clean signal at half level plus some noise, a is about 0.5 and only
    // that noise ends up in e.
    const double a = cp / cc;
    double e = 0;
    for (size_t i = from; i < to; ++i)
        e += std::pow(double(processed[i]) - a * clean[i], 2);
    // The lower limit keeps the division defined when both signals are equal up to their level.
    return 10.0 * std::log10(a * a * cc / std::max(e, 1e-9));
}

TEST_F(NoiseReductionTest, ReducesWhiteNoiseByMoreThanSixDb)
{
    const int32_t frames = 44100 * 4;
    std::mt19937 rng(5);
    std::vector<float> clean(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        // Swings between 0 and 1 three times a second, so two of the tones keep sinking into the
        // noise and rising again, as parts of speech do.
        const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t);
        clean[size_t(i)] = static_cast<float>(3000 * std::sin(2 * M_PI * 440 * t) + 2000 * std::sin(2 * M_PI * 1250 * t) +
                                              env * (2500 * std::sin(2 * M_PI * 180 * t) + 1200 * std::sin(2 * M_PI * 720 * t)));
    }
    double power = 0;
    for (float v : clean)
        power += double(v) * v;
    // 30 dB below the mean level of the clean signal, which is a factor of about 0.0316 on the
    // RMS.
    const float noiseRms = static_cast<float>(std::sqrt(power / frames) * std::pow(10.0, -30.0 / 20.0));
    std::vector<float> noisy(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        noisy[size_t(i)] = std::round(clean[size_t(i)] + Gauss(rng, noiseRms));
    // A separate draw at the same level: the reduction can learn the spectrum of the noise but
    // cannot subtract its actual values.
    ProjektInfo* noise = MakeWave(44100 * 2, 1, [&](int32_t, int) { return std::round(Gauss(rng, noiseRms)); });
    for (int precision : {0, 1, 2}) {
        ProjektInfo* target = MakeWave(frames, 1, [&](int32_t i, int) { return noisy[size_t(i)]; });
        // Goes back to the defaults for each round and then changes the precision alone, so Res
        // and N stay those a user meets at first use.
        SetDenoiseFirstUseDefaults();
        DenoiseSettings.Precision = static_cast<int16_t>(precision);
        ASSERT_EQ(ApplyNoiseReduction(target, noise, 0, frames), 1);
        const std::vector<float> out = ReadSamples(First(target));
        // Both figures are free of level, so an output that is merely quieter gains nothing.
        // Precision 0 just has to run through; its gain is printed without a limit.
        const double gain = ScaleInvariantSnr(clean, out) - ScaleInvariantSnr(clean, noisy);
        std::printf("noise reduction precision %d: SNR gain %.2f dB\n", precision, gain);
        if (precision == 1) {
            EXPECT_GT(gain, 6.0) << "the defaults";
        }
        if (precision == 2) {
            // Its profile is learned on the scale of the frames it processes: one learned many
            // times too loud would subtract the weaker parts of the sound with the noise.
            EXPECT_GT(gain, 3.0) << "Hoch";
        }
        DeleteProjekt(target);
    }
}

} // namespace
