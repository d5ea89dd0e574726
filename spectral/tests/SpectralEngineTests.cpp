#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "effects/DynamicsPreset.h"
#include "platform/Profile.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/TestFolders.h"
#include "platform/testing/TestUiBridge.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterEffect.h"
#include "spectral/SpectralParams.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "store/Internal.h"
#include "store/Prim.h"
#include "store/testing/ProjektFileSet.h"

namespace {

class SpectralFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitPrim(), 1);
        WorkingSpectralParams = {};
        SetFftFilterDefaults(&WorkingSpectralParams);
        WorkingSpectralParams.s.FirstUse = 1;
        WorkingSpectralParams.s.Volold = 1.0f;
        FftEngine() = FftEngineControl{};
        ContinueFlag = 1;
    }
    void TearDown() override
    {
        FreeFftFilterRt();
        ExitPrim();
    }
    TestUiBridge ui;
    ScopedUiBridge use{ui};
};

TEST(PrecisionTable, HopsAndPreRolls)
{
    struct Row { int32_t code, hop; };
    for (Row r : {Row{10, 1536}, Row{8, 1024}, Row{3, 683}, Row{4, 512}, Row{5, 1170}, Row{7, 1024}}) {
        PrecisionEntry e{};
        ASSERT_TRUE(LookUpPrecision(r.code, 2048, &e)) << r.code;
        EXPECT_EQ(PrecisionHop(e), r.hop) << r.code;
    }
    EXPECT_FALSE(LookUpPrecision(0, 2048, nullptr));
    PrecisionEntry e{};
    LookUpPrecision(3, 2048, &e);
    EXPECT_EQ(FilterPreRoll(1000, e.L), 1000);
    EXPECT_EQ(FilterPreRoll(20000, e.L), 20000);
    EXPECT_EQ(FilterPreRoll(100000, e.L), 8192);
}

TEST(HammingWindow, EndsAtPointZeroEight)
{
    std::vector<float> w(2 * 64 + 1);
    MakeHammingWindow(w.data() + 64, 64);
    EXPECT_FLOAT_EQ(w[64], 1.0f);
    EXPECT_NEAR(w[0], 0.08f, 1e-6);
    EXPECT_NEAR(w[128], 0.08f, 1e-6);
    EXPECT_FLOAT_EQ(w[64 - 10], w[64 + 10]);
}

TEST_F(SpectralFixture, ResizingRepeatsOrAveragesTheGains)
{
    SpectralParams& w = WorkingSpectralParams;
    ResizeFilterCurves();
    ASSERT_EQ(w.s.CurvesValid, 1);
    EXPECT_EQ(w.s.ResolutionInUse, 2048);
    EXPECT_EQ(w.s.Curves[0].FilterCurve[17], 1.0f);
    for (int32_t k = 0; k < 1024; ++k)
        w.s.Curves[1].FilterCurve[k] = static_cast<float>(k);
    float* before = w.s.Curves[1].FilterCurve;
    ResizeFilterCurves();  // same resolution: untouched
    EXPECT_EQ(w.s.Curves[1].FilterCurve, before);

    w.p.Resolution = 4096;
    ResizeFilterCurves();
    EXPECT_EQ(w.s.ResolutionChanged, 1);
    EXPECT_EQ(w.s.Curves[1].FilterCurve[6], 3.0f);
    EXPECT_EQ(w.s.Curves[1].FilterCurve[7], 3.0f);
    w.p.Resolution = 512;
    ResizeFilterCurves();
    // Groups of eight of the 4096-point curve = groups of four of the original.
    EXPECT_FLOAT_EQ(w.s.Curves[1].FilterCurve[1], (4 + 5 + 6 + 7) / 4.0f);
    EXPECT_EQ(w.s.ResolutionInUse, 512);
}

TEST_F(SpectralFixture, CopiesNeverCarryModeOrTheCurves)
{
    SpectralParams a{};
    SetDehisserDefaults(&a);
    a.p.Mode = 3;
    a.p.LevelFigure = 7.0f;
    a.s.Volold = 2.0f;
    a.s.CurvesValid = 1;
    WorkingSpectralParams.p.Mode = 1;
    LoadWorkingParams(&a);
    EXPECT_EQ(WorkingSpectralParams.p.Mode, 1);
    EXPECT_EQ(WorkingSpectralParams.p.LevelFigure, 0.0f);
    EXPECT_EQ(WorkingSpectralParams.p.Vol, 10.0f);
    EXPECT_EQ(WorkingSpectralParams.s.Volold, 2.0f);
    EXPECT_EQ(WorkingSpectralParams.s.CurvesValid, 0);
}

TEST_F(SpectralFixture, SetupRoundTripAndItsRules)
{
    SpectralParams& w = WorkingSpectralParams;
    const std::string folder = EffectPresetFolder();
    EXPECT_NE(folder.find("zubrano/fx-preset"), std::string::npos);
    ResizeFilterCurves();
    for (int set = 0; set < 3; ++set)
        for (int32_t k = 0; k < 1024; ++k)
            w.s.Curves[set].FilterCurve[k] = 0.5f + set + k * 0.001f;
    w.p.Threshold = -90;
    w.p.Vol = -3.7f;
    w.s.Volold = 0.5f;
    std::string saved;
    ASSERT_TRUE(SaveFftFilterSetupTo((folder + "roundtrip").c_str(), &saved));
    EXPECT_EQ(saved, folder + "roundtrip.fff");
    EXPECT_EQ(std::filesystem::file_size(saved + "x"), 3u * 1024 * 4);
    EXPECT_EQ(ProfileGetString("Spektral-Filter-Parameter", "Vol", "", saved.c_str()), "-3");

    // A resolution the engine cannot run refuses the whole setup: nothing changes.
    ProfileWriteInt("Spektral-Filter-Parameter", "Resolution", 3000, saved.c_str());
    w.p.Threshold = 0;
    for (int set = 0; set < 3; ++set)
        std::fill(w.s.Curves[set].FilterCurve, w.s.Curves[set].FilterCurve + 1024, 1.0f);
    int result = -1;
    EXPECT_FALSE(LoadFftFilterSetupFrom(saved.c_str(), &result));
    EXPECT_EQ(result, kSetupBadValues);
    EXPECT_EQ(w.p.Threshold, 0);
    EXPECT_EQ(w.s.Curves[2].FilterCurve[10], 1.0f);
    ProfileWriteInt("Spektral-Filter-Parameter", "Resolution", 2048, saved.c_str());
    ASSERT_TRUE(LoadFftFilterSetupFrom(saved.c_str()));
    EXPECT_EQ(w.p.Resolution, 2048);
    EXPECT_EQ(w.p.Threshold, -90);
    EXPECT_FLOAT_EQ(w.p.Vol, -3.0f);
    EXPECT_FLOAT_EQ(w.s.Volold, 0.5f);
    EXPECT_FLOAT_EQ(w.s.Curves[2].FilterCurve[10], 2.51f);
    // The short-overlap codes run in real time too; a code no engine knows does not load.
    for (const auto& [code, loads] : {std::pair{1, true}, std::pair{6, false}}) {
        ProfileWriteInt("Spektral-Filter-Parameter", "Filter_Precision_Realtime", code, saved.c_str());
        w.p.Filter_Precision_Realtime = 3;
        EXPECT_EQ(LoadFftFilterSetupFrom(saved.c_str()), loads) << code;
        EXPECT_EQ(w.p.Filter_Precision_Realtime, loads ? code : 3);
    }

    // Edit_Mode 1: an empty curve file, and loading reads no curves.
    w.p.Edit_Mode = 1;
    ASSERT_TRUE(SaveFftFilterSetupTo((folder + "plain.fff").c_str()));
    EXPECT_EQ(std::filesystem::file_size(folder + "plain.fffx"), 0u);
    ProfileWriteInt("Spektral-Filter-Parameter", "Resolution", 4096, (folder + "plain.fff").c_str());
    ASSERT_TRUE(LoadFftFilterSetupFrom((folder + "plain.fff").c_str()));
    EXPECT_EQ(w.s.ResolutionInUse, 4096);
    EXPECT_EQ(w.s.ResolutionIndex, 4);
    EXPECT_FLOAT_EQ(w.s.Curves[2].FilterCurve[20], 2.51f);  // re-sampled, not read
    EXPECT_FALSE(LoadFftFilterSetupFrom((folder + "missing.fff").c_str()));
}

TEST_F(SpectralFixture, NoiseRemovalPresetRoundTrip)
{
    SpectralParams& n = NoiseRemovalSpectralParams;
    n = {};
    SetNoiseRemovalDefaults(&n);
    n.s.MaxLevel = 123.5f;
    n.s.MinLevel = 2.25f;
    WorkingSpectralParams.p.Resolution = 4096;
    ResizeFilterCurves();
    for (CurveSet& c : WorkingSpectralParams.s.Curves)
        for (int32_t k = 0; k < 2048; ++k) {
            c.SpectrumCurve[k] = 2.0f;
            c.TargetCurve[k] = 3.0f;
        }
    const std::string path = EffectPresetFolder() + "noise.eff";
    ASSERT_TRUE(SaveSpectralSettingsTo(path.c_str()));
    EXPECT_EQ(std::filesystem::file_size(path + "x"), 3u * 2048 * 4);
    EXPECT_EQ(ProfileGetString("Spektral-Filter-Parameter", "Vol", "none", path.c_str()), "none");
    n.s.MaxLevel = 0.0f;
    n.p.Threshold = 7;
    for (CurveSet& c : WorkingSpectralParams.s.Curves)
        std::fill(c.TargetCurve, c.TargetCurve + 2048, 0.0f);
    ASSERT_TRUE(LoadSpectralSettingsFrom(path.c_str()));
    EXPECT_FLOAT_EQ(n.s.MaxLevel, 123.5f);
    EXPECT_FLOAT_EQ(n.s.MinLevel, 2.25f);
    EXPECT_EQ(n.p.Threshold, -120);
    EXPECT_EQ(n.s.ResolutionIndex, 4);
    EXPECT_FLOAT_EQ(WorkingSpectralParams.s.Curves[2].TargetCurve[99], 3.0f);
    EXPECT_FLOAT_EQ(WorkingSpectralParams.s.Curves[2].FilterCurve[99], 1.5f);
}

// A preset saved over an older one is its keys and its curves together: killed before any change
// of a file and started again, or with any change failing (and the program ended), both files are
// the old preset's or both the new one's, and no temporary file stays beside them.
TEST_F(SpectralFixture, APresetSavedOverAnotherKeepsItsKeysAndCurvesTogether)
{
    const std::string dir = MakeTestFolder("eff");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/noise.eff";
    const std::vector<std::string> names = {"noise.eff", "noise.effx"};
    SpectralParams& n = NoiseRemovalSpectralParams;
    auto state = [&](float level, float curve) {
        n = {};
        SetNoiseRemovalDefaults(&n);
        n.p.Edit_Mode = 3;
        n.s.MaxLevel = level;
        WorkingSpectralParams.p.Resolution = 4096;
        n.p.Resolution = 4096;
        ResizeFilterCurves();
        WorkingSpectralParams.s.CurvesValid = 1;
        WorkingSpectralParams.s.ResolutionInUse = 4096;
        for (CurveSet& c : WorkingSpectralParams.s.Curves)
            std::fill(c.TargetCurve, c.TargetCurve + 2048, curve);
    };
    state(11.0f, 1.0f);
    ASSERT_TRUE(SaveSpectralSettingsTo(path.c_str()));
    // Lines of the user's own stay with the keys.
    ProfileWriteString("Notiz", "Wer", "ich", path.c_str());
    const projektset::Files old = projektset::Read(dir, names);
    ASSERT_EQ(old[1].size(), 3u * 2048 * 4);
    auto prepare = [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            std::filesystem::remove(e.path());
        for (size_t i = 0; i < names.size(); ++i)
            std::ofstream(dir + "/" + names[i], std::ios::binary)
                .write(reinterpret_cast<const char*>(old[i].data()), std::streamsize(old[i].size()));
    };
    state(22.0f, 2.0f);
    prepare();
    ASSERT_TRUE(SaveSpectralSettingsTo(path.c_str()));
    const projektset::Files fresh = projektset::Read(dir, names);
    ASSERT_EQ(projektset::Which(names, old, old, fresh), 0);
    EXPECT_EQ(ProfileGetString("Notiz", "Wer", "", path.c_str()), "ich");
    EXPECT_EQ(ProfileGetString("Spektral-Filter", "Spektr_Max", "", path.c_str()), "22.000000");

    const int points = projektset::KillPointsLeaveOldOrNew(prepare, [&] {
        GetInternalProjektFolder(); // the save runs as a program of its own: its folder named as at start
        SaveSpectralSettingsTo(path.c_str());
    }, dir, names, old, fresh, "the keys of one preset beside the curves of the other");
    RecordProperty("kill_points", points);

    int failures = 0;
    for (int k = 1; k <= points; ++k) {
        SCOPED_TRACE("change " + std::to_string(k) + " fails");
        prepare();
        bool saved = false;
        RunFailingAt(k, [&] { saved = SaveSpectralSettingsTo(path.c_str()); });
        RemoveInternalProjektFolder(); // the exit finishes a step begun
        failures += saved ? 0 : 1;
        EXPECT_EQ(projektset::Which(names, projektset::Read(dir, names), old, fresh), saved ? 1 : 0);
        EXPECT_EQ(projektset::Others(dir, names), std::vector<std::string>{});
    }
    EXPECT_GT(failures, 0);
    RecordProperty("failed_changes", failures);
}

double Rms(const std::vector<float>& v, size_t from, size_t to, int stride, int offset)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = from * stride + offset; i < to * stride; i += stride, ++count)
        sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / std::max<size_t>(count, 1));
}

struct FilterCase {
    int32_t code;
    int channels;
};
class FilterRun : public SpectralFixture, public ::testing::WithParamInterface<FilterCase> {};

// A flat curve of 0.5 lowers the level by 6.02 dB; Edit_Mode 1 leaves the signal as it was
// but for the bank's ripple. Both over a range in the middle of the project, so the pre-roll
// and the samples after the range matter, and the samples outside stay untouched.
TEST_P(FilterRun, FlatHalfCurveAndPassThrough)
{
    const FilterCase c = GetParam();
    SpectralParams& w = WorkingSpectralParams;
    w.p.Filter_Precision = c.code;
    ResizeFilterCurves();
    ASSERT_EQ(w.s.CurvesValid, 1);
    // Tones on bin centres: between bins the bank's own ripple (up to 0.8 dB for the "Test"
    // precision) would hide what is tested here.
    auto sine = [](int32_t i, int ch) {
        return static_cast<float>(8000.0 * std::sin(2.0 * M_PI * (ch ? 47.0 : 20.0) * i / 2048.0));
    };
    const int32_t frames = 60000, start = 20000, length = 30000;
    for (int editMode : {2, 1}) {
        w.p.Edit_Mode = static_cast<int16_t>(editMode);
        for (int set = 0; set < 3; ++set)
            std::fill(w.s.Curves[set].FilterCurve, w.s.Curves[set].FilterCurve + 1024, 0.5f);
        ProjektInfo* p = MakeWave(frames, c.channels, sine);
        ASSERT_NE(p, nullptr);
        SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
        const std::vector<float> before = ReadSamples(s);
        ASSERT_EQ(FftFilterRange(1, s, nullptr, start, length, 0, c.channels, c.channels, c.channels == 2 ? 2 : 1, 0, 0), 1);
        const std::vector<float> after = ReadSamples(s);
        const int st = c.channels;
        for (int ch = 0; ch < c.channels; ++ch) {
            const double ratioDb = 20.0 * std::log10(Rms(after, start + 2000, start + length - 2000, st, ch) /
                                                     Rms(before, start + 2000, start + length - 2000, st, ch));
            EXPECT_NEAR(ratioDb, editMode == 2 ? -6.02 : 0.0, 0.05) << "code " << c.code << " ch " << ch;
        }
        // Outside the range nothing changes; the range's last sample is written too.
        EXPECT_EQ(after[(start - 1) * st], before[(start - 1) * st]);
        EXPECT_EQ(after[(start + length) * st], before[(start + length) * st]);
        const size_t last = static_cast<size_t>(start + length - 1) * st;
        if (editMode == 2) {
            EXPECT_NEAR(after[last], before[last] * 0.5f, 40.0f);
        }
        DeleteProjekt(p);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, FilterRun,
                         ::testing::Values(FilterCase{3, 1}, FilterCase{3, 2}, FilterCase{7, 1}, FilterCase{10, 2},
                                           FilterCase{4, 1}, FilterCase{8, 1}, FilterCase{5, 2}, FilterCase{2, 1}));

// The filter reads and writes a record a block at a time: one interleaved stereo record, two
// records of a pair and a lone mono record meet their block ends at other frames, yet each
// channel comes out the same to the last bit. The range runs to the records' end (the last value
// read and written without a step past it), and a gain of 2 drives the peaks past full scale,
// where the 16-bit store clips.
TEST_F(SpectralFixture, EveryLayoutGivesEachChannelTheSameValues)
{
    SpectralParams& w = WorkingSpectralParams;
    w.p.Edit_Mode = 2;
    auto tone = [](int32_t i, int ch) {
        return std::round(static_cast<float>(30000.0 * std::sin(2.0 * M_PI * (ch ? 47.0 : 20.0) * i / 2048.0)));
    };
    const int32_t frames = 50003, start = 17001, length = frames - start;
    for (int32_t code : {3, 7}) {
        SCOPED_TRACE(code);
        w.p.Filter_Precision = static_cast<int16_t>(code);
        ResizeFilterCurves();
        ASSERT_EQ(w.s.CurvesValid, 1);
        for (int set = 0; set < 3; ++set)
            std::fill(w.s.Curves[set].FilterCurve, w.s.Curves[set].FilterCurve + 1024, 2.0f);

        ProjektInfo* stereo = MakeWave(frames, 2, tone);
        ProjektInfo* left = MakeWave(frames, 1, [&](int32_t i, int) { return tone(i, 0); });
        ProjektInfo* right = MakeWave(frames, 1, [&](int32_t i, int) { return tone(i, 1); });
        ProjektInfo* alone = MakeWave(frames, 1, [&](int32_t i, int) { return tone(i, 0); });
        ASSERT_TRUE(stereo && left && right && alone);
        SampleInfo* s = ListFirst<SampleInfo>(&stereo->pi_Samples);
        SampleInfo* l = ListFirst<SampleInfo>(&left->pi_Samples);
        SampleInfo* r = ListFirst<SampleInfo>(&right->pi_Samples);
        SampleInfo* a = ListFirst<SampleInfo>(&alone->pi_Samples);
        const std::vector<float> before = ReadSamples(a);
        ASSERT_EQ(FftFilterRange(1, s, nullptr, start, length, 0, 2, 2, 2, 0, 0), 1);
        ASSERT_EQ(FftFilterRange(1, l, r, start, length, 0, 2, 1, 1, 0, 0), 1);
        ASSERT_EQ(FftFilterRange(1, a, nullptr, start, length, 0, 1, 1, 1, 0, 0), 1);
        const std::vector<float> both = ReadSamples(s), lv = ReadSamples(l), rv = ReadSamples(r), av = ReadSamples(a);
        ASSERT_EQ(both.size(), 2 * static_cast<size_t>(frames));
        int clipped = 0;
        for (int32_t i = 0; i < frames; ++i) {
            ASSERT_EQ(both[2 * static_cast<size_t>(i)], lv[i]) << "left, frame " << i;
            ASSERT_EQ(both[2 * static_cast<size_t>(i) + 1], rv[i]) << "right, frame " << i;
            ASSERT_EQ(av[i], lv[i]) << "mono, frame " << i;
            clipped += lv[i] == 32767.0f || lv[i] == -32768.0f;
        }
        EXPECT_GT(clipped, 100);
        EXPECT_EQ(av[start - 1], before[start - 1]);
        EXPECT_NE(av[frames - 1], before[frames - 1]) << "the range's last value is written";
        for (ProjektInfo* p : {stereo, left, right, alone})
            DeleteProjekt(p);
    }
}

TEST_F(SpectralFixture, AnalysisLengthMessages)
{
    SpectralParams& w = WorkingSpectralParams;
    struct Row { int32_t n, frames; const char* text; };
    const Row rows[] = {
        {1024, 500, nullptr},
        {2048, 1000, "Sample or Range not long enough! Please increase the lenght! "},
        {4096, 2000, "Sample or Range not long enough! Please choose lower resolution or increase the lenght! "},
    };
    for (const Row& r : rows) {
        ui.ClearEvents();
        w.p.Resolution = r.n;
        ResizeFilterCurves();
        ProjektInfo* p = MakeWave(r.frames, 1, [](int32_t i, int) { return (i % 3) * 100.0f; });
        SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
        EXPECT_EQ(FftFilterRange(0, s, nullptr, 0, r.frames, 0, 1, 1, 1, 0, 0), 1);
        if (r.text) {
            EXPECT_TRUE(ui.Shown(r.text)) << r.n;
        } else {
            EXPECT_TRUE(ui.BoxTexts().empty()) << r.n;
        }
        DeleteProjekt(p);
    }
}

TEST_F(SpectralFixture, AnalysisFindsTheSinesBin)
{
    SpectralParams& w = WorkingSpectralParams;
    w.p.Resolution = 1024;
    ResizeFilterCurves();
    // Bin 40 of 1024 points at 44.1 kHz.
    const double f = 40.0 * 44100.0 / 1024.0;
    ProjektInfo* p = MakeWave(8192, 1, [f](int32_t i, int) { return static_cast<float>(10000.0 * std::cos(2 * M_PI * f * i / 44100.0)); });
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    ASSERT_EQ(FftFilterRange(0, s, nullptr, 0, 8192, 0, 1, 1, 1, 0, 0), 1);
    const float* curve = w.s.Curves[0].SpectrumCurve;
    // 10000 * N/2 per frame, divided by N, times 100.
    EXPECT_NEAR(curve[40], 10000.0f * 512.0f / 1024.0f * 100.0f, 100.0f);
    EXPECT_FLOAT_EQ(curve[300], 100.0f / 8.0f / 1024.0f);  // raised to 1 before the scaling
    EXPECT_EQ(w.s.MaxLevel, curve[40]);
    DeleteProjekt(p);
}

// The master form gives back what comes in (Edit_Mode 1) after its latency, interleaved.
TEST_F(SpectralFixture, MasterFormPassesThroughWithLatency)
{
    SpectralParams& w = WorkingSpectralParams;
    w.p.Edit_Mode = 1;
    w.p.Filter_Precision_Realtime = 3;
    ResizeFilterCurves();
    FftEngine().restartState = kRestartWanted;
    std::vector<float> in(8192), out;
    int32_t t = 0;
    for (int call = 0; call < 40; ++call) {
        for (int32_t i = 0; i < 4096; ++i, ++t) {
            in[2 * i] = static_cast<float>(5000.0 * std::sin(2 * M_PI * 300.0 * t / 44100.0));
            in[2 * i + 1] = -in[2 * i];
        }
        if (call == 0) {  // the first call sets the engine up (and clears the master ring)
            ASSERT_EQ(FftFilterBlocks(nullptr, nullptr, kFxDehisser, 1, 0, 2, 4096, 0, 8192, 2, 2, 0), 1);
        }
        FftMasterInput(in.data(), 4096);
        ASSERT_EQ(FftFilterBlocks(nullptr, nullptr, kFxDehisser, 1, 0, 2, 4096, 0, 8192, 2, 2, 0), 1);
        const float* o = FftRtOutput();
        out.insert(out.end(), o, o + 8192);
    }
    double peakL = 0.0, antisym = 0.0;
    for (size_t i = out.size() / 2; i < out.size(); i += 2) {
        peakL = std::max(peakL, static_cast<double>(std::fabs(out[i])));
        antisym = std::max(antisym, static_cast<double>(std::fabs(out[i] + out[i + 1])));
    }
    EXPECT_NEAR(peakL, 5000.0, 100.0);
    EXPECT_LT(antisym, 1.0);
}

// Both channels of a stereo block use the same morph frame: identical channels stay identical
// while the gain moves from the start set (1) to the end set (0) over the run.
TEST_F(SpectralFixture, MorphingMovesFromStartToEndOnBothChannelsAlike)
{
    SpectralParams& w = WorkingSpectralParams;
    w.p.Mode = 2;
    w.p.Morph_Mode = 1;
    ResizeFilterCurves();
    std::fill(w.s.Curves[kCurveStart].FilterCurve, w.s.Curves[kCurveStart].FilterCurve + 1024, 1.0f);
    std::fill(w.s.Curves[kCurveEnd].FilterCurve, w.s.Curves[kCurveEnd].FilterCurve + 1024, 0.0f);
    const int32_t frames = 88200;
    ProjektInfo* p = MakeWave(frames, 2, [](int32_t i, int) {
        return static_cast<float>(8000.0 * std::sin(2.0 * M_PI * 20.0 * i / 2048.0));
    });
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    ASSERT_EQ(FftFilterRange(1, s, nullptr, 0, frames, 0, 2, 2, 2, 0, 0), 1);
    const std::vector<float> out = ReadSamples(s);
    for (size_t i = 0; i < out.size(); i += 2)
        ASSERT_EQ(out[i], out[i + 1]) << i;
    const double early = Rms(out, 2000, 10000, 2, 0);
    const double late = Rms(out, frames - 10000, frames - 2000, 2, 0);
    EXPECT_GT(early, 4000.0);
    EXPECT_LT(late, 800.0);
    DeleteProjekt(p);
}

// A real-time test plays the range through the engine: layout 2 gives both channels in turn,
// layouts 1 and 0 one value per sample frame (the mean, or the chosen channel).
TEST_F(SpectralFixture, RealTimeLayouts)
{
    SpectralParams& w = WorkingSpectralParams;
    w.p.Edit_Mode = 1;
    w.p.Filter_Precision_Realtime = 3;
    ResizeFilterCurves();
    ProjektInfo* p = MakeWave(20000, 2, [](int32_t, int ch) { return ch ? -1000.0f : 3000.0f; });
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    struct Row { int layout; int channel; float a, b; };
    for (Row r : {Row{2, 0, 3000.0f, -1000.0f}, Row{1, 0, 1000.0f, 1000.0f}, Row{0, 1, -1000.0f, -1000.0f}}) {
        FftEngineControl& c = FftEngine();
        c = FftEngineControl{};
        c.realTime = 1;
        c.restartState = kRestartWanted;
        c.valuesPerBuffer = 2048;
        c.testLayout = r.layout;
        c.testChannel = r.channel;
        c.rangeStart = 0;
        c.rangeLength = 20000;
        for (int call = 0; call < 30; ++call)
            ASSERT_EQ(FftFilterRange(1, s, nullptr, 0, 20000, 0, 2, 2, 2, 0, 0), 1);
        const float* o = FftRtOutput();
        EXPECT_NEAR(o[1000], r.a, 15.0f) << r.layout;
        EXPECT_NEAR(o[1001], r.b, 15.0f) << r.layout;
    }
    FftEngine() = FftEngineControl{};
    DeleteProjekt(p);
}

// The short-overlap filter as its blocks are described, in doubles with a plain DFT: each block
// of N stream values transformed, its bins below N/2 times the gain, transformed back, faded
// in over its first V values (k / V) and out over its last V ((N - k) / V), its first V added to
// the last block's tail, N - V values released. Released values before `back` are not played;
// the played ones are limited to -32767..32767.
std::vector<double> ShortOverlapReference(const std::function<double(int64_t)>& stream, int n, int v, int back,
                                          const std::vector<float>& gain, size_t count)
{
    const int hop = n - v;
    std::vector<double> c(n), sn(n), x(n), y(n), re(n / 2 + 1), im(n / 2 + 1), tail(v, 0.0);
    for (int i = 0; i < n; ++i) {
        c[i] = std::cos(2.0 * M_PI * i / n);
        sn[i] = std::sin(2.0 * M_PI * i / n);
    }
    std::vector<double> out;
    for (int64_t b = 0; out.size() < count; ++b) {
        for (int k = 0; k < n; ++k)
            x[k] = stream(b * hop + k);
        for (int f = 0; f <= n / 2; ++f) {
            double r = 0.0, i = 0.0;
            for (int m = 0; m < n; ++m) {
                const int at = static_cast<int>((static_cast<int64_t>(f) * m) % n);
                r += x[m] * c[at];
                i -= x[m] * sn[at];
            }
            const double g = f < n / 2 ? gain[f] : 1.0;
            re[f] = r * g;
            im[f] = i * g;
        }
        for (int m = 0; m < n; ++m) {
            double sum = re[0] + (m % 2 ? -re[n / 2] : re[n / 2]);
            for (int f = 1; f < n / 2; ++f) {
                const int at = static_cast<int>((static_cast<int64_t>(f) * m) % n);
                sum += 2.0 * (re[f] * c[at] - im[f] * sn[at]);
            }
            y[m] = sum / n;
        }
        for (int k = 0; k < v; ++k)
            y[k] *= static_cast<double>(k) / v;
        for (int k = hop; k < n; ++k)
            y[k] *= static_cast<double>(n - k) / v;
        for (int k = 0; k < v; ++k)
            y[k] += tail[k];
        std::copy(y.begin() + hop, y.end(), tail.begin());
        for (int k = 0; k < hop && out.size() < count; ++k)
            if (b * hop + k >= back)
                out.push_back(std::clamp(y[k], -32767.0, 32767.0));
    }
    return out;
}

// Precision codes 0 to 2 in a real-time test run the short-overlap engine: buffer after buffer
// the output is the range filtered block by block from its left edge, looping with it, begun
// before the range by the code's pre-roll (code 0 7N/8, code 1 3N/4, code 2 none; code 0 at
// N 4096 is code 2). Buffers of 1000 values cut the blocks anywhere. Stereo interleaves both
// channels; test layout 0 plays the chosen channel alone.
TEST_F(SpectralFixture, ShortOverlapCodesRunInRealTime)
{
    struct Case {
        int32_t code, n;
        int channels, layout, testChannel;
        int v, back;  // the reference's overlap and pre-roll
    };
    const Case cases[] = {
        {0, 2048, 1, 2, 0, 256, 1792},
        {1, 2048, 1, 2, 0, 512, 1536},
        {2, 2048, 2, 2, 0, 1024, 0},
        {0, 4096, 1, 2, 0, 2048, 0},
        {1, 1024, 2, 0, 1, 256, 768},
    };
    const int32_t frames = 30000, start = 5000, length = 7000;
    const int calls = 18, values = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " N " + std::to_string(c.n));
        SpectralParams& w = WorkingSpectralParams;
        w.p.Resolution = c.n;
        w.p.Mode = 1;
        w.p.Edit_Mode = 2;
        w.p.Filter_Precision_Realtime = c.code;
        ResizeFilterCurves();
        ASSERT_EQ(w.s.CurvesValid, 1);
        std::vector<float> gain(static_cast<size_t>(c.n / 2));
        for (size_t k = 0; k < gain.size(); ++k)
            gain[k] = k < 60 ? 0.5f : k < 300 ? 1.25f : 0.2f;
        std::copy(gain.begin(), gain.end(), w.s.Curves[kCurveStatic].FilterCurve);
        ProjektInfo* p = MakeWave(frames, c.channels, [](int32_t i, int ch) {
            return static_cast<float>(6000.0 * std::sin(2.0 * M_PI * 37.3 * i / 2048.0 + ch) +
                                      3000.0 * std::sin(2.0 * M_PI * (ch ? 410.2 : 301.7) * i / 2048.0) +
                                      (i * 7919 % 601) - 300);
        });
        ASSERT_NE(p, nullptr);
        SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
        const std::vector<float> stored = ReadSamples(s);
        FftEngineControl& ctl = FftEngine();
        ctl = FftEngineControl{};
        ctl.realTime = 1;
        ctl.restartState = kRestartWanted;
        ctl.valuesPerBuffer = values;
        ctl.testLayout = c.layout;
        ctl.testChannel = c.testChannel;
        ctl.rangeStart = start;
        ctl.rangeLength = length;
        std::vector<float> heard;
        for (int call = 0; call < calls; ++call) {
            ASSERT_EQ(FftFilterRange(1, s, nullptr, start, length, 0, c.channels, c.channels, c.channels == 2 ? 2 : 1,
                                     0, 0), 1);
            ASSERT_NE(FftRtOutput(), nullptr);
            heard.insert(heard.end(), FftRtOutput(), FftRtOutput() + values);
        }
        const int played = c.channels == 2 && c.layout == 2 ? 2 : 1;
        for (int ch = 0; ch < played; ++ch) {
            const int from = played == 2 ? ch : c.testChannel;
            auto stream = [&](int64_t q) -> double {
                const int64_t offset = q - c.back;
                const int64_t frame = offset < 0 ? start + offset : start + offset % length;
                return frame < 0 ? 0.0 : stored[static_cast<size_t>(frame * c.channels + (c.channels == 2 ? from : 0))];
            };
            const size_t count = heard.size() / played;
            ASSERT_GT(count, static_cast<size_t>(length) + 1000);  // the range loops
            const std::vector<double> want = ShortOverlapReference(stream, c.n, c.v, c.back, gain, count);
            double worst = 0.0;
            size_t worstAt = 0;
            for (size_t i = 0; i < count; ++i) {
                const double d = std::fabs(heard[i * played + ch] - want[i]);
                if (d > worst) {
                    worst = d;
                    worstAt = i;
                }
            }
            EXPECT_LT(worst, 0.5) << "channel " << ch << " at " << worstAt;
        }
        DeleteProjekt(p);
    }
    FftEngine() = FftEngineControl{};
}

// Start and end curves with their peak at the same bin never shift: Morph_Mode 3 then filters
// with the start curve like the static stage does.
TEST_F(SpectralFixture, EqualPeaksNeverShift)
{
    SpectralParams& w = WorkingSpectralParams;
    ResizeFilterCurves();
    for (CurveSet& c : w.s.Curves) {
        std::fill(c.FilterCurve, c.FilterCurve + 1024, 0.5f);
        c.FilterCurve[20] = 2.0f;
    }
    w.s.Curves[kCurveEnd].FilterCurve[300] = 1.5f;  // lower than the peak: no new peak
    auto source = [](int32_t i, int) {
        return static_cast<float>(3000.0 * std::sin(2.0 * M_PI * 20.0 * i / 2048.0) +
                                  3000.0 * std::sin(2.0 * M_PI * 200.0 * i / 2048.0));
    };
    std::vector<std::vector<float>> out;
    for (int mode : {1, 2}) {
        w.p.Mode = static_cast<int16_t>(mode);
        w.p.Morph_Mode = 3;
        ProjektInfo* p = MakeWave(40000, 1, source);
        SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
        ASSERT_EQ(FftFilterRange(1, s, nullptr, 0, 40000, 0, 1, 1, 1, 0, 0), 1);
        out.push_back(ReadSamples(s));
        DeleteProjekt(p);
    }
    EXPECT_TRUE(out[0] == out[1]);
}

TEST_F(SpectralFixture, NoCurvesNoChange)
{
    ProjektInfo* p = MakeWave(30000, 1, [](int32_t i, int) { return static_cast<float>((i * 37) % 2000 - 1000); });
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    const std::vector<float> before = ReadSamples(s);
    ASSERT_EQ(WorkingSpectralParams.s.CurvesValid, 0);
    EXPECT_EQ(FftFilterRange(1, s, nullptr, 0, 30000, 0, 1, 1, 1, 0, 0), 1);
    WorkingSpectralParams.p.Resolution = 4096;  // curves of another size count as none
    ResizeFilterCurves();
    WorkingSpectralParams.p.Resolution = 2048;
    EXPECT_EQ(FftFilterRange(1, s, nullptr, 0, 30000, 0, 1, 1, 1, 0, 0), 1);
    EXPECT_EQ(FftFilterRange(0, s, nullptr, 0, 30000, 0, 1, 1, 1, 0, 0), 1);
    EXPECT_EQ(ReadSamples(s), before);
    DeleteProjekt(p);
}

TEST(PowerSpectrum, SquaresOfTheBins)
{
    std::vector<float> buf(258, 0.0f), power(129);
    buf[0] = 2.0f;
    ASSERT_TRUE(FftPowerSpectrum(buf.data(), 256, power.data()));
    EXPECT_FLOAT_EQ(power[0], 4.0f);
    EXPECT_FLOAT_EQ(power[128], 4.0f);
    EXPECT_FLOAT_EQ(buf[2], 2.0f);  // the spectrum stays in the buffer
}

} // namespace
