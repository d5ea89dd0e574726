// The offline dehisser over a wave project's range: noise far below the threshold comes out
// lowered by the attenuation, a loud tone comes out as it went in, no attenuation and the bypass
// leave the levels alone, and a run through the effect launcher is undone to the very bytes.
#include "effects/EffectLauncher.h"
#include "engine/master/MasterFilter.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterApply.h"
#include "spectral/SpectralParams.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kDehissFrames = 44100;
constexpr double kToneHz = 1000.0;
constexpr double kToneAmp = 16000.0;

// Deterministic white noise, uniform in [-amp, amp].
float Noise(int32_t i, int ch, float amp)
{
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(ch) * 40503u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return amp * (static_cast<float>(x & 0xffff) / 32767.5f - 1.0f);
}

double Tone(int32_t i)
{
    return kToneAmp * std::sin(2.0 * M_PI * kToneHz * i / 44100.0);
}

// The amplitude of the tone in v over the middle of the range (a least-squares fit of sine and
// cosine), and the RMS of what is left after taking the fitted tone away.
struct Fit {
    double amplitude;
    double residualRms;
};
Fit FitTone(const std::vector<float>& v)
{
    const int32_t from = 8192, to = kDehissFrames - 8192;
    double ss = 0, cc = 0, sc = 0, sv = 0, cv = 0;
    for (int32_t i = from; i < to; ++i) {
        const double w = 2.0 * M_PI * kToneHz * i / 44100.0;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        sv += s * v[static_cast<size_t>(i)];
        cv += c * v[static_cast<size_t>(i)];
    }
    const double det = ss * cc - sc * sc;
    const double a = (sv * cc - cv * sc) / det, b = (cv * ss - sv * sc) / det;
    double r2 = 0;
    for (int32_t i = from; i < to; ++i) {
        const double w = 2.0 * M_PI * kToneHz * i / 44100.0;
        const double r = v[static_cast<size_t>(i)] - a * std::sin(w) - b * std::cos(w);
        r2 += r * r;
    }
    return {std::hypot(a, b), std::sqrt(r2 / (to - from))};
}

double Rms(const std::vector<float>& v)
{
    double s = 0;
    const int32_t from = 8192, to = kDehissFrames - 8192;
    for (int32_t i = from; i < to; ++i)
        s += double(v[static_cast<size_t>(i)]) * v[static_cast<size_t>(i)];
    return std::sqrt(s / (to - from));
}

class DehisserTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
        FftEngine() = FftEngineControl{};
        InstallDehissStage();
        BeginDehisserSettings();
        // A threshold far above the noise's bins and far below the tone's.
        WorkingSpectralParams.p.Vol = 100.0f;
        WorkingSpectralParams.p.Mix = 20.0f;
        WorkingSpectralParams.p.BypDehiss = 0;
        WorkingSpectralParams.p.Invert = 0;
    }
    void TearDown() override
    {
        FreeFftFilterRt();
        StoreFixture::TearDown();
    }
    static std::vector<float> Channel(ProjektInfo* p, int ch)
    {
        const std::vector<float> all = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
        const int c = ListFirst<SampleInfo>(&p->pi_Samples)->si_Channels == 2 ? 2 : 1;
        std::vector<float> out(static_cast<size_t>(kDehissFrames));
        for (int32_t i = 0; i < kDehissFrames; ++i)
            out[static_cast<size_t>(i)] = all[static_cast<size_t>(i * c + ch)];
        return out;
    }
};

// Left: the tone over noise; right: the noise alone.
TEST_F(DehisserTest, NoiseBelowTheThresholdIsLoweredAndTheToneKept)
{
    ProjektInfo* p = MakeWave(kDehissFrames, 2, [](int32_t i, int ch) {
        return static_cast<float>(std::lround((ch == 0 ? Tone(i) : 0.0) + Noise(i, ch, 40.0f)));
    });
    ASSERT_NE(p, nullptr);
    const Fit inTone = FitTone(Channel(p, 0));
    const double inNoise = Rms(Channel(p, 1));
    ASSERT_EQ(ApplyFftFilter(p, p, 0, kDehissFrames, kFxDehisser), 1);
    const Fit outTone = FitTone(Channel(p, 0));
    const double outNoise = Rms(Channel(p, 1));
    const double floor = std::pow(10.0, -20.0 / 20.0);
    // The tone's bins lie far above the threshold: kept to a fraction of a dB.
    EXPECT_NEAR(outTone.amplitude / inTone.amplitude, 1.0, 0.01);
    // The noise alone: every bin at the floor.
    EXPECT_NEAR(outNoise / inNoise, floor, 0.25 * floor);
}

// The inverse box keeps what the rule takes away: the noise alone passes whole, the tone's bins
// keep only threshold / magnitude of themselves. The VIP master chain's dehisser shares the switch
// until a dialog opens again.
TEST_F(DehisserTest, TheInverseBoxKeepsTheNoiseAndRemovesTheTone)
{
    ProjektInfo* p = MakeWave(kDehissFrames, 2, [](int32_t i, int ch) {
        return static_cast<float>(std::lround((ch == 0 ? Tone(i) : 0.0) + Noise(i, ch, 40.0f)));
    });
    ASSERT_NE(p, nullptr);
    const Fit inTone = FitTone(Channel(p, 0));
    const double inNoise = Rms(Channel(p, 1));
    SetDehissInverse(1);
    EXPECT_EQ(DehisserWork.dw_Inverse, 1);
    ASSERT_EQ(ApplyFftFilter(p, p, 0, kDehissFrames, kFxDehisser), 1);
    EXPECT_LT(FitTone(Channel(p, 0)).amplitude / inTone.amplitude, 0.01);
    EXPECT_NEAR(20.0 * std::log10(Rms(Channel(p, 1)) / inNoise), 0.0, 0.2);
    BeginDehisserSettings();
    EXPECT_EQ(WorkingSpectralParams.p.Invert, 0);
    EXPECT_EQ(DehisserWork.dw_Inverse, 0);
}

// With no attenuation or with the bypass, noise and tone come out at the level they went in (the
// filter bank's own ripple aside, a small fraction of a dB).
TEST_F(DehisserTest, MixZeroAndBypassLeaveTheLevelsAlone)
{
    for (int which = 0; which < 2; ++which) {
        ProjektInfo* p = MakeWave(kDehissFrames, 2, [](int32_t i, int ch) {
            return static_cast<float>(std::lround((ch == 0 ? Tone(i) / 4 : 0.0) + Noise(i, ch, 40.0f)));
        });
        ASSERT_NE(p, nullptr);
        const Fit inTone = FitTone(Channel(p, 0));
        const double inNoise = Rms(Channel(p, 1));
        WorkingSpectralParams.p.Mix = which == 0 ? 0.0f : 20.0f;
        WorkingSpectralParams.p.BypDehiss = which == 1 ? 1 : 0;
        ASSERT_EQ(ApplyFftFilter(p, p, 0, kDehissFrames, kFxDehisser), 1);
        const char* what = which == 0 ? "Mix 0" : "bypass";
        EXPECT_NEAR(20.0 * std::log10(FitTone(Channel(p, 0)).amplitude / inTone.amplitude), 0.0, 0.1) << what;
        EXPECT_NEAR(20.0 * std::log10(Rms(Channel(p, 1)) / inNoise), 0.0, 0.2) << what;
        DeleteProjekt(p);
    }
}

TEST_F(DehisserTest, OutsideTheRangeNothingChanges)
{
    ProjektInfo* p = MakeWave(kDehissFrames, 1, [](int32_t i, int) { return Noise(i, 0, 300.0f); });
    ASSERT_NE(p, nullptr);
    const std::vector<float> before = Channel(p, 0);
    ASSERT_EQ(ApplyFftFilter(p, p, 10000, 30000, kFxDehisser), 1);
    const std::vector<float> after = Channel(p, 0);
    for (int32_t i = 0; i < kDehissFrames; ++i) {
        if (i < 10000 || i >= 30000) {
            ASSERT_EQ(after[static_cast<size_t>(i)], before[static_cast<size_t>(i)]) << i;
        }
    }
    EXPECT_NE(after, before);
}

TEST_F(DehisserTest, TheLauncherRunIsUndoneToTheBytes)
{
    ProjektInfo* p = MakeWave(kDehissFrames, 2, [](int32_t i, int ch) {
        return static_cast<float>(std::lround(Tone(i) / 2 + Noise(i, ch, 60.0f)));
    });
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 5000;
    p->pi_RangeInfo.ri_Right = 40000;
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    const EffectTypeInfo row{EFFECT_DEHISSER, 33322, 0, DehisserEngine, "Dehiss.", 527, 0x40000, false, true, true, 34};
    ASSERT_EQ(RunEffectSteps(p, row, nullptr), 1);
    EXPECT_NE(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);
}

} // namespace

namespace {

// A drawn setting changed since the last copy counts; the values no drawing shows do not; a
// fractional scroll value counts always, because the copy keeps whole numbers.
TEST_F(DehisserTest, TheSettingsChangeTestComparesTheDrawnSettingsOnly)
{
    struct Case {
        const char* name;
        void (*change)(SpectralFilterParams&);
        bool changed;
    };
    const Case cases[] = {
        {"nothing", [](SpectralFilterParams&) {}, false},
        {"Resolution", [](SpectralFilterParams& p) { p.Resolution *= 2; }, true},
        {"Drawmode", [](SpectralFilterParams& p) { p.Drawmode = static_cast<int16_t>(3 - p.Drawmode); }, true},
        {"Zoomy_Filter", [](SpectralFilterParams& p) { p.Zoomy_Filter += 0.5f; }, true},
        {"Vol", [](SpectralFilterParams& p) { p.Vol += 1.0f; }, true},
        {"Mode", [](SpectralFilterParams& p) { p.Mode = 2; }, true},
        {"LevelFigure", [](SpectralFilterParams& p) { p.LevelFigure -= 3.0f; }, true},
        {"Range", [](SpectralFilterParams& p) { p.Range = p.Range == 2 ? 3 : 2; }, true},
        {"Scrollx fraction", [](SpectralFilterParams& p) { p.Scrollx += 0.25f; }, true},
        {"Filter_Precision_Realtime", [](SpectralFilterParams& p) { p.Filter_Precision_Realtime = 7; }, false},
        {"Mix", [](SpectralFilterParams& p) { p.Mix += 5.0f; }, false},
        {"BypDehiss", [](SpectralFilterParams& p) { p.BypDehiss = 1; }, false},
    };
    SpectralFilterParams& p = WorkingSpectralParams.p;
    p.Scrollx = 12.0f;
    p.Scrolly = 500.0f;
    const SpectralFilterParams drawn = p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p = drawn;
        SaveSpectralSettingsCopy();
        EXPECT_FALSE(SpectralSettingsChanged());
        c.change(p);
        EXPECT_EQ(SpectralSettingsChanged(), c.changed);
    }
    // A fractional scroll value is never equal to its copy.
    p = drawn;
    p.Scrolly = 499.5f;
    SaveSpectralSettingsCopy();
    EXPECT_TRUE(SpectralSettingsChanged());
    p = drawn;
}

// The output gain rescales the static FilterCurve from the factor it holds: a broken held factor
// counts as 1 (never infinities), the same factor again leaves the curve to the bit, and without
// curves only the gain is clamped.
TEST_F(DehisserTest, TheOutputGainRescalesFromTheHeldFactor)
{
    SpectralParams& w = WorkingSpectralParams;
    ASSERT_TRUE(w.s.CurvesValid);
    float* curve = w.s.Curves[kCurveStatic].FilterCurve;
    const int32_t half = w.s.ResolutionInUse / 2;
    for (int32_t k = 0; k < half; ++k)
        curve[k] = 0.5f + 0.001f * static_cast<float>(k);
    const std::vector<float> base(curve, curve + half);

    DehissCurveVol2old = 0.0f;
    w.p.LevelFigure = 12.0f;
    ApplyDehisserGain();
    const float up = std::pow(10.0f, 12.0f / 20.0f);
    EXPECT_NEAR(DehissCurveVol2old, up, 1e-6);
    for (int32_t k = 0; k < half; k += 101)
        EXPECT_NEAR(curve[k], base[static_cast<size_t>(k)] * up, 1e-5);

    const std::vector<float> held(curve, curve + half);
    ApplyDehisserGain();
    EXPECT_EQ(std::vector<float>(curve, curve + half), held);

    w.p.LevelFigure = 55.0f;  // clamped to +20
    ApplyDehisserGain();
    EXPECT_EQ(w.p.LevelFigure, 20.0f);
    EXPECT_NEAR(curve[300], base[300] * 10.0f, 1e-4);

    FreeFilterCurves();
    const float before = DehissCurveVol2old;
    w.p.LevelFigure = -70.0f;
    ApplyDehisserGain();
    EXPECT_EQ(w.p.LevelFigure, -40.0f);
    EXPECT_EQ(DehissCurveVol2old, before);
    DehissCurveVol2old = 1.0f;
    w.p.LevelFigure = 0.0f;
}

} // namespace
