// The FFT filter's curve operations, curve drawing, state files and entry points, on the
// working spectral state: the edge cases of clipping, gain, direct editing and resizing as
// tables, then the filter measured on white noise with an FFT: a notch drawn with the mouse
// path at 1 kHz comes out at the drawn depth and leaves the rest alone, and a cross-fading
// filter moves from its start curve to its end curve over the range.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "effects/DynamicsPreset.h"
#include "platform/Fft.h"
#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/TestUiBridge.h"
#include "spectral/fft/CurveEdit.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterApply.h"
#include "spectral/fft/FftFilterEffect.h"
#include "spectral/RealTimeTest.h"
#include "spectral/fft/SpectralCurves.h"
#include "spectral/SpectralParams.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "store/Lists.h"
#include "store/Prim.h"

namespace {

class CurveFixture : public ::testing::Test {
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
        CurveEdit = CurveEditState{};
        ResizeFilterCurves();
        ASSERT_EQ(WorkingSpectralParams.s.CurvesValid, 1);
        WorkingSpectralParams.s.DisplayedResolution = 2048;
    }
    void TearDown() override
    {
        FreeFftFilterRt();
        ExitPrim();
    }
    // Every set's spectrum at `level`, its filter at `gain`, targets recomputed.
    static void Fill(float level, float gain)
    {
        for (CurveSet& c : WorkingSpectralParams.s.Curves)
            for (int32_t k = 0; k < 1024; ++k) {
                c.SpectrumCurve[k] = level;
                c.FilterCurve[k] = gain;
            }
        RecomputeTargetCurves();
    }
    static std::vector<float> Curve(int set, int which)
    {
        const CurveSet& c = WorkingSpectralParams.s.Curves[set];
        const float* a = which == 0 ? c.SpectrumCurve : which == 1 ? c.FilterCurve : c.TargetCurve;
        return std::vector<float>(a, a + 1024);
    }
    TestUiBridge ui;
    ScopedUiBridge use{ui};
};

TEST_F(CurveFixture, PreventClippingScalesOnlyWhatExceedsTheReference)
{
    struct Case {
        float gain;     // the drawn filter gain over every bin
        float volDb;    // the output gain riding in the curves
        float expect;   // the filter gain afterwards
    } cases[] = {
        {0.5f, 0.0f, 0.5f},       // below the reference: untouched
        {1.0f, 0.0f, 1.0f},       // equal: untouched
        {4.0f, 0.0f, 1.0f},       // above: down to the reference
        // Raised by 12 dB through the gain: compared without it, so it stays.
        {std::pow(10.0f, 0.6f), 12.0f, std::pow(10.0f, 0.6f)},
        {8.0f, 12.0f, std::pow(10.0f, 0.6f)},  // beyond the gain too: down to the gain
    };
    for (const Case& c : cases) {
        Fill(100.0f, c.gain);
        WorkingSpectralParams.p.Vol = c.volDb;
        WorkingSpectralParams.p.Mode = 1;
        PreventClipping();
        const std::vector<float> once = Curve(0, 1);
        EXPECT_NEAR(once[10], c.expect, 1e-4f * c.expect) << c.gain << " " << c.volDb;
        EXPECT_NEAR(Curve(0, 2)[10], 100.0f * c.expect, 1e-2f * c.expect);
        // Applied again it finds nothing more to do.
        PreventClipping();
        EXPECT_EQ(Curve(0, 1), once);
        // The other sets are not the current Mode's.
        EXPECT_EQ(Curve(1, 1)[10], c.gain);
    }
}

TEST_F(CurveFixture, TheSameGainTwiceLeavesTheCurvesAsTheFirstTime)
{
    Fill(50.0f, 0.3f);
    for (float vol : {-7.5f, 0.0f, 6.0f, 20.0f}) {
        ApplyVolumeToCurves(vol);
        const std::vector<float> f = Curve(2, 1), t = Curve(2, 2);
        EXPECT_FLOAT_EQ(WorkingSpectralParams.s.Volold, std::pow(10.0f, vol * 0.05f));
        ApplyVolumeToCurves(vol);
        EXPECT_EQ(Curve(2, 1), f) << vol;
        EXPECT_EQ(Curve(2, 2), t) << vol;
    }
    // Back at 0 dB the drawn curve returns.
    ApplyVolumeToCurves(0.0f);
    EXPECT_NEAR(Curve(0, 1)[3], 0.3f, 1e-6f);
}

TEST_F(CurveFixture, DirectEditingTakesTheSpectrumWhereTheStaticGainIsUntouched)
{
    SpectralParams& w = WorkingSpectralParams;
    Fill(10.0f, 1.0f);
    for (int set = 0; set < 3; ++set) {
        w.s.Curves[set].SpectrumCurve[5] = 20.0f;
        w.s.Curves[set].TargetCurve[5] = 5.0f;  // drawn, but the static gain at bin 5 is 1.0
        w.s.Curves[set].TargetCurve[6] = 40.0f;
    }
    w.s.Curves[0].FilterCurve[6] = 2.0f;  // bin 6 was drawn in the static set
    w.p.Edit_Mode = 3;
    RecomputeCurveProducts();
    for (int set = 0; set < 3; ++set) {
        EXPECT_EQ(w.s.Curves[set].TargetCurve[5], 20.0f) << set;
        EXPECT_EQ(w.s.Curves[set].TargetCurve[6], 40.0f) << set;
        EXPECT_FLOAT_EQ(w.s.Curves[set].FilterCurve[6], 4.0f) << set;
    }
}

TEST_F(CurveFixture, CurveButtonsOnTheCurrentSet)
{
    SpectralParams& w = WorkingSpectralParams;
    Fill(10.0f, 0.5f);
    w.p.Mode = 2;
    w.s.Curves[1].FilterCurve[7] = 0.0f;
    InvertFilterCurve();
    // 1 / 0.5 is loud: clipping brings the set back to the analysed sum.
    double sum = 0;
    for (float v : Curve(1, 2))
        sum += v;
    EXPECT_NEAR(sum, 10.0 * 1024, 1.0);
    EXPECT_TRUE(std::isfinite(Curve(1, 1)[7]));
    EXPECT_EQ(Curve(0, 1)[7], 0.5f);  // the static set is not the shown one
    ResetCurveToFlat();
    EXPECT_EQ(Curve(1, 1), std::vector<float>(1024, 1.0f));
    EXPECT_EQ(Curve(1, 2), Curve(1, 0));
    w.s.Curves[1].SpectrumCurve[3] = 30.0f;
    AnalysisToFilter();
    EXPECT_LT(Curve(1, 1)[3], 30.0f);  // the spectrum as a gain, brought under the reference
    EXPECT_FLOAT_EQ(Curve(1, 1)[3] / Curve(1, 1)[4], 3.0f);
}

TEST_F(CurveFixture, ResolutionGrowthRepeatsAndShrinkAverages)
{
    SpectralParams& w = WorkingSpectralParams;
    struct Case {
        int32_t from, to;
    } cases[] = {{1024, 4096}, {4096, 1024}, {2048, 512}, {512, 512}};
    for (const Case& c : cases) {
        FreeFilterCurves();
        w.s.FirstUse = 1;
        w.s.ResolutionInUse = 0;
        w.p.Resolution = c.from;
        ResizeFilterCurves();
        for (int32_t k = 0; k < c.from / 2; ++k)
            w.s.Curves[2].FilterCurve[k] = static_cast<float>(k);
        float* before = w.s.Curves[2].FilterCurve;
        w.p.Resolution = c.to;
        ResizeFilterCurves();
        const float* f = w.s.Curves[2].FilterCurve;
        if (c.to > c.from) {
            const int32_t r = c.to / c.from;
            for (int32_t k : {0, r - 1, r, 4 * r + 3})
                EXPECT_EQ(f[k], static_cast<float>(k / r)) << c.from << "->" << c.to << " at " << k;
        } else if (c.to < c.from) {
            const int32_t g = c.from / c.to;
            for (int32_t k : {0, 1, 100})
                EXPECT_FLOAT_EQ(f[k], k * g + (g - 1) / 2.0f) << c.from << "->" << c.to << " at " << k;
        } else {
            EXPECT_EQ(f, before);  // the same resolution touches nothing
        }
    }
}

TEST(TestOutput, TruncatesTowardZero)
{
    const float in[] = {1.9f, -1.9f, 0.99f, -0.99f, 32767.9f, -32768.0f, std::nanf("")};
    const int16_t expect[] = {1, -1, 0, 0, 32767, -32768, 0};
    int16_t out[7] = {};
    StoreTestOutput(in, out, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], expect[i]) << in[i];
}

// The graph rectangle the stroke tests draw in.
CurveEditScales StrokeScales(const GraphRect& r)
{
    const SpectralFilterParams& p = WorkingSpectralParams.p;
    FreqAxisSettings s;
    s.n = 2048;
    s.freqLinVsLog = p.Freq_lin_vs_log;
    s.zoomx = p.Zoomx;
    s.scrollx = p.Scrollx;
    CurveEditScales sc{ComputeGraphScale(s, r), ComputeFilterScale(p.Max_Range, p.Min_Range, p.Zoomy_Filter, r), {}};
    sc.ce_Levels.rect = r;
    sc.ce_Levels.minLevel = 1.0;
    sc.ce_Levels.maxLevel = 1000.0;
    sc.ce_Levels.zoomy = p.Zoomy;
    return sc;
}

// A stroke as the graph's handlers run it.
void Stroke(const GraphRect& r, const std::vector<std::pair<int, int>>& points)
{
    const CurveEditScales sc = StrokeScales(r);
    GraphMouseDown(r, points.front().second, points.front().first);
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        GraphMouseMove(r, points[i].second, points[i].first);
        ApplyCurveEdit(sc);
        ClearCurveEdit();
        GraphMouseMove(r, points[i].second, points[i].first);
    }
    GraphMouseUp();
    ClearCurveEdit();
    GraphMouseMove(r, points.back().second, points.back().first);
    CurveEditEndStroke();
    ApplyCurveEdit(sc);
    ClearCurveEdit();
}

TEST_F(CurveFixture, StrokesEitherWayDrawTheSameCurve)
{
    const GraphRect r{40, 20, 540, 320};
    // The pressed point itself is not kept: each stroke starts with a move onto it.
    Stroke(r, {{100, 100}, {100, 100}, {150, 100}, {300, 200}, {300, 200}});
    const std::vector<float> forward = Curve(0, 1);
    Fill(0.0f, 1.0f);
    Stroke(r, {{300, 200}, {300, 200}, {150, 100}, {100, 100}, {100, 100}});
    // Every bin within a segment gets the same gain either way; a bin that straddles the
    // corner at x = 150 keeps what the segment written last gave it.
    const FreqAxis axis = StrokeScales(r).ce_Axis;
    const std::vector<float> backward = Curve(0, 1);
    int compared = 0;
    for (int32_t b = 1; b < 1024; ++b) {
        const double x0 = axis.XOfBin(b), x1 = axis.XOfBin(b + 1);
        const bool inside = (x0 > 101 && x1 < 148) || (x0 > 152 && x1 < 299);
        if (!inside)
            continue;
        EXPECT_EQ(backward[b], forward[b]) << b;
        ++compared;
    }
    EXPECT_GT(compared, 20);
    // The bins under the flat part carry the gain of that height, within the stroke only.
    const FilterScale f = StrokeScales(r).ce_Filter;
    const double bin = StrokeScales(r).ce_Axis.BinAtX(120);
    EXPECT_NEAR(forward[static_cast<size_t>(bin)], f.GainAtY(100), 1e-4);
    EXPECT_EQ(forward[static_cast<size_t>(StrokeScales(r).ce_Axis.BinAtX(450))], 1.0f);
}

TEST_F(CurveFixture, PointsOnTheBorderAndBelowTheThresholdAreLeftAlone)
{
    const GraphRect r{40, 20, 540, 320};
    // On the border: nothing is kept.
    GraphMouseDown(r, 100, 100);
    GraphMouseMove(r, 20, 200);
    GraphMouseMove(r, 100, 540);
    EXPECT_EQ(CurveEdit.ce_Buffer[200], 0.0f);
    EXPECT_EQ(CurveEdit.ce_Buffer[540 < kCurveEditColumns ? 540 : 0], 0.0f);
    CurveEditEndStroke();
    ClearCurveEdit();
    // Direct mode: bins analysed below the threshold keep their level and a gain of 1.
    SpectralParams& w = WorkingSpectralParams;
    Fill(5.0f, 1.0f);
    w.p.Edit_Mode = 3;
    w.p.Threshold = -100;  // 10^(20/20) = 10: the spectrum of 5 lies below it
    for (int32_t k = 0; k < 100; ++k)
        w.s.Curves[0].SpectrumCurve[k] = 50.0f;
    Stroke(r, {{45, 60}, {50, 60}, {530, 60}, {535, 60}});
    EXPECT_EQ(Curve(0, 1)[500], 1.0f);
    EXPECT_EQ(Curve(0, 2)[500], 5.0f);
    EXPECT_NE(Curve(0, 1)[50], 1.0f);
}

TEST_F(CurveFixture, StripsFollowTheSegmentOnceManyBinsShow)
{
    FreqAxisSettings s;
    s.n = 8192;
    s.freqLinVsLog = 2;
    const GraphRect r{40, 20, 640, 320};
    const FreqAxis log = ComputeGraphScale(s, r);
    const int32_t split = static_cast<int32_t>(0.625 * 640);
    auto strips = CurveEditRedrawStrips(log, 500, 510);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].rs_From, 480);
    EXPECT_EQ(strips[0].rs_To, 530);
    strips = CurveEditRedrawStrips(log, 100, 105);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].rs_To, split + 30);
    EXPECT_EQ(CurveEditRedrawStrips(log, split - 5, split + 5).size(), 2u);
    // Few bins: the whole graph.
    s.n = 256;
    const auto whole = CurveEditRedrawStrips(ComputeGraphScale(s, r), 300, 310);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].rs_From, r.left);
    EXPECT_EQ(whole[0].rs_To, r.right);
}

class StateFileTest : public CurveFixture {
protected:
    std::string tfi = EffectPresetFolder() + "state-test.tfi";
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove(tfi, ec);
        std::filesystem::remove(tfi + "x", ec);
        CurveFixture::TearDown();
    }
};

TEST_F(StateFileTest, StateRoundTripsAndDamagedFilesChangeNothing)
{
    SpectralParams& w = WorkingSpectralParams;
    Fill(10.0f, 1.0f);
    for (int set = 0; set < 3; ++set)
        for (int32_t k = 0; k < 1024; ++k)
            w.s.Curves[set].FilterCurve[k] = 0.25f + set + k * 0.001f;
    w.p.Mode = 3;
    w.p.Vol = -6.9f;
    w.s.Volold = 0.5f;
    w.p.Threshold = -80;
    ASSERT_EQ(WriteFftFilterState(tfi.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(tfi + ".tmp"));
    EXPECT_EQ(std::filesystem::file_size(tfi + "x"), 3u * 1024 * 4);
    EXPECT_EQ(ProfileGetString("Spektral-Filter-Parameter", "Vol", "", tfi.c_str()), "-6");

    const std::vector<float> written = Curve(2, 1);
    Fill(10.0f, 1.0f);
    w.p.Mode = 1;
    w.p.Threshold = 0;
    ASSERT_EQ(LoadFftFilterStateFrom(tfi.c_str()), kSetupRead);
    EXPECT_EQ(w.p.Mode, 3);
    EXPECT_EQ(w.p.Threshold, -80);
    EXPECT_EQ(w.p.Vol, -6.0f);  // the fraction is lost in the file
    EXPECT_FLOAT_EQ(w.s.Volold, 0.5f);
    EXPECT_EQ(Curve(2, 1), written);
    EXPECT_FLOAT_EQ(Curve(2, 2)[10], 10.0f * written[10]);

    // Each damage is refused whole: a box, and settings and curves as they were.
    const std::vector<float> kept = Curve(2, 1);
    struct Damage {
        const char* what;
        std::function<void()> make;
        int result;
    } damages[] = {
        {"resolution", [&] { ProfileWriteInt("Spektral-Filter-Parameter", "Resolution", 3000, tfi.c_str()); },
         kSetupBadValues},
        {"gain", [&] { ProfileWriteString("Spektral-Filter-Parameter", "Volold", "nan", tfi.c_str()); },
         kSetupBadValues},
        {"mode", [&] { ProfileWriteString("Spektral-Filter-Parameter", "Mode", "7", tfi.c_str()); }, kSetupBadValues},
        {"text", [&] { ProfileWriteString("Spektral-Filter-Parameter", "Zoomy", "12abc", tfi.c_str()); },
         kSetupBadValues},
        {"short curves", [&] { std::filesystem::resize_file(tfi + "x", 3u * 1024 * 4 - 4); }, kSetupShortCurves},
        {"infinite curve", [&] {
             std::fstream f(tfi + "x", std::ios::in | std::ios::out | std::ios::binary);
             const float inf = INFINITY;
             f.seekp(100);
             f.write(reinterpret_cast<const char*>(&inf), 4);
         }, kSetupBadValues},
    };
    for (const Damage& d : damages) {
        ASSERT_EQ(WriteFftFilterState(tfi.c_str()), 1);
        d.make();
        w.p.Threshold = 11;
        const size_t boxes = ui.Events().size();
        EXPECT_EQ(LoadFftFilterStateFrom(tfi.c_str()), d.result) << d.what;
        EXPECT_EQ(ui.Events().size(), boxes + 1) << d.what;
        EXPECT_EQ(w.p.Threshold, 11) << d.what;
        EXPECT_EQ(w.p.Resolution, 2048) << d.what;
        EXPECT_EQ(Curve(2, 1), kept) << d.what;
    }
    // No state yet: nothing read, nothing said.
    const size_t boxes = ui.Events().size();
    EXPECT_EQ(LoadFftFilterStateFrom((tfi + "-none").c_str()), kSetupMissing);
    EXPECT_EQ(ui.Events().size(), boxes);
}

// The two state files change as one: a save that fails at any of its changes of a file (a
// full disk, a rename refused) leaves both old files byte for byte and says so; one that
// gets through leaves both new.
TEST_F(StateFileTest, ASaveThatFailsAnywhereLeavesBothOldFiles)
{
    SpectralParams& w = WorkingSpectralParams;
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto set = [&](float gain, int32_t threshold) {
        Fill(10.0f, gain);
        w.p.Threshold = threshold;
    };
    set(0.5f, -40);
    ASSERT_EQ(WriteFftFilterState(tfi.c_str()), 1);
    const std::vector<char> oldState = bytes(tfi), oldCurves = bytes(tfi + "x");
    set(2.0f, -70);
    const std::vector<std::string> changes = RecordFileChanges([&] { ASSERT_EQ(WriteFftFilterState(tfi.c_str()), 1); });
    const std::vector<char> newState = bytes(tfi), newCurves = bytes(tfi + "x");
    ASSERT_NE(newState, oldState);
    ASSERT_NE(newCurves, oldCurves);
    ASSERT_GE(changes.size(), 6u) << "two files created, written, synced and put in place";

    static int failAt = 0, seen = 0;
    for (failAt = 1; failAt <= int(changes.size()); ++failAt) {
        SCOPED_TRACE(changes[size_t(failAt) - 1]);
        set(0.5f, -40);
        ASSERT_EQ(WriteFftFilterState(tfi.c_str()), 1);
        set(2.0f, -70);
        seen = 0;
        SetFileFaultHook([](const char*, const char*) { return ++seen == failAt ? 1 : 0; });
        const int saved = WriteFftFilterState(tfi.c_str());
        SetFileFaultHook(nullptr);
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(bytes(tfi), oldState);
        EXPECT_EQ(bytes(tfi + "x"), oldCurves);
        for (const auto& entry : std::filesystem::directory_iterator(EffectPresetFolder()))
            EXPECT_FALSE(IsReplacementTempName(entry.path().filename().string())) << entry.path();
    }
    // A state file the user made read-only keeps the curves beside it too.
    set(0.5f, -40);
    ASSERT_EQ(WriteFftFilterState(tfi.c_str()), 1);
    ASSERT_EQ(FileSetAttributes(tfi.c_str(), FileAttrReadOnly), 1);
    set(2.0f, -70);
    EXPECT_EQ(WriteFftFilterState(tfi.c_str()), 0);
    EXPECT_EQ(bytes(tfi + "x"), oldCurves);
    FileSetAttributes(tfi.c_str(), 0);
}

// "Setup speichern" over an older set-up of other values: the set-up file and its curve file
// are one step. Killed at each of its file changes, the pair on disk loads as the old set-up
// with its own curves or as the new one, and each file holds its old or its new bytes; a save
// failed at any change (a full disk) leaves the old pair and says so, naming the set-up. Both
// ways round: over a set-up whose curves have the usual name and over one whose have the other.
TEST_F(CurveFixture, ASetupSavedOverAnOlderOneIsOldOrNewAfterAKillOrAFullDisk)
{
    SpectralParams& w = WorkingSpectralParams;
    const std::string folder = EffectPresetFolder();
    const std::string fff = folder + "kill.fff";
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto set = [&](float gain, int32_t threshold) {
        Fill(10.0f, gain);
        w.p.Threshold = static_cast<int16_t>(threshold);
    };
    // What a set-up on disk loads as: its threshold and a filter value, -1 when refused.
    auto loaded = [&] {
        w.p.Threshold = 1;
        Fill(10.0f, 7.0f);
        if (!LoadFftFilterSetupFrom(fff.c_str()))
            return std::pair<int, float>{-1, -1.0f};
        return std::pair<int, float>{w.p.Threshold, w.s.Curves[1].FilterCurve[500]};
    };
    struct Pair {
        std::vector<char> setup, curves;
        std::string curvePath;
    };
    auto onDisk = [&] { return Pair{bytes(fff), bytes(FftSetupCurvePath(fff.c_str())), FftSetupCurvePath(fff.c_str())}; };
    auto removeAll = [&] {
        std::error_code ec;
        for (const std::string& f : {fff, fff + "x", fff + "x2"})
            std::filesystem::remove(f, ec);
        RemoveStaleReplacements(folder.c_str());
    };
    for (int olderSaves : {1, 2}) {
        SCOPED_TRACE(olderSaves == 1 ? "over curves of the usual name" : "over curves of the other name");
        removeAll();
        set(0.5f, -40);
        for (int i = 0; i < olderSaves; ++i)
            ASSERT_TRUE(SaveFftFilterSetupTo(fff.c_str()));
        const Pair old = onDisk();
        set(2.0f, -70);
        const std::vector<std::string> changes = RecordFileChanges([&] { ASSERT_TRUE(SaveFftFilterSetupTo(fff.c_str())); });
        const Pair now = onDisk();
        ASSERT_NE(now.setup, old.setup);
        ASSERT_NE(now.curves, old.curves);
        ASSERT_NE(now.curvePath, old.curvePath);
        EXPECT_FALSE(std::filesystem::exists(old.curvePath)) << "the old curves go with the old set-up";
        EXPECT_TRUE(SyncedBeforeReplaced(changes));
        ASSERT_EQ(loaded(), (std::pair<int, float>{-70, 2.0f}));
        auto putOldBack = [&] {
            removeAll();
            std::ofstream(fff, std::ios::binary).write(old.setup.data(), std::streamsize(old.setup.size()));
            std::ofstream(old.curvePath, std::ios::binary).write(old.curves.data(), std::streamsize(old.curves.size()));
            set(2.0f, -70);
        };
        const int points = ForEachKillPoint(putOldBack, [&] { SaveFftFilterSetupTo(fff.c_str()); }, [&](int n) {
            SCOPED_TRACE("killed before change " + std::to_string(n));
            const std::vector<char> setup = bytes(fff);
            ASSERT_TRUE(setup == old.setup || setup == now.setup);
            const bool isNew = setup == now.setup;
            // The curves the set-up names are whole, and the ones of its own save.
            EXPECT_EQ(FftSetupCurvePath(fff.c_str()), isNew ? now.curvePath : old.curvePath);
            EXPECT_EQ(bytes(FftSetupCurvePath(fff.c_str())), isNew ? now.curves : old.curves);
            EXPECT_EQ(loaded(), isNew ? (std::pair<int, float>{-70, 2.0f}) : (std::pair<int, float>{-40, 0.5f}));
        });
        EXPECT_GE(points, int(changes.size()));

        // A full disk at any change: the old pair, byte for byte, no temporary file, one box.
        static int failAt = 0, seen = 0;
        for (failAt = 1; failAt <= int(changes.size()); ++failAt) {
            SCOPED_TRACE(changes[size_t(failAt) - 1]);
            putOldBack();
            ui.ClearEvents();
            ui.QueueFileAnswer(fff);
            seen = 0;
            SetFileFaultHook([](const char*, const char*) { return ++seen == failAt ? 1 : 0; });
            const int saved = SaveFftFilterSetup();
            SetFileFaultHook(nullptr);
            const Pair after = onDisk();
            if (saved) {
                // Only the removal of the old curves, after the new pair stood, may fail.
                EXPECT_EQ(after.setup, now.setup);
                EXPECT_EQ(after.curves, now.curves);
                EXPECT_TRUE(ui.BoxTexts().empty());
                continue;
            }
            EXPECT_EQ(after.setup, old.setup);
            EXPECT_EQ(after.curves, old.curves);
            EXPECT_EQ(after.curvePath, old.curvePath);
            EXPECT_TRUE(TemporaryFilesIn(folder).empty());
            EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Die Datei\n" + fff +
                                                              "\nkonnte nicht geschrieben werden (ist die Festplatte voll?)."});
        }
    }
    removeAll();
}

// Power in [lo, hi] Hz of a mono signal, by averaged 8192-point spectra.
double BandPower(const std::vector<float>& x, double lo, double hi, int32_t rate)
{
    constexpr int32_t n = 8192;
    std::vector<float> buf(n + 2);
    double sum = 0.0;
    for (size_t at = 0; at + n <= x.size(); at += n / 2) {
        for (int32_t i = 0; i < n; ++i)
            buf[i] = x[at + i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
        RealFftForward(buf.data(), n);
        for (int32_t k = static_cast<int32_t>(lo * n / rate); k <= static_cast<int32_t>(hi * n / rate); ++k)
            sum += double(buf[2 * k]) * buf[2 * k] + double(buf[2 * k + 1]) * buf[2 * k + 1];
    }
    return sum;
}

// Gaussian white noise in whole 16-bit steps, well inside the range.
std::vector<float> WhiteNoise(int32_t length, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, 3000.0f);
    std::vector<float> white(static_cast<size_t>(length));
    for (float& v : white)
        v = std::round(std::clamp(noise(gen), -32000.0f, 32000.0f));
    return white;
}

double Db(double ratio)
{
    return 10.0 * std::log10(ratio);
}

TEST_F(CurveFixture, ANotchDrawnAt1kHzComesOutAtTheDrawnDepth)
{
    constexpr int32_t kRate = 44100, kLen = 6 * kRate;
    const std::vector<float> white = WhiteNoise(kLen, 7);
    ProjektInfo* p = MakeWave(kLen, 1, [&](int32_t i, int) { return white[static_cast<size_t>(i)]; }, kRate);
    ASSERT_NE(p, nullptr);
    // The notch drawn as a user does: across 1 kHz on the logarithmic graph, at -20 dB.
    SpectralParams& w = WorkingSpectralParams;
    w.p.Freq_lin_vs_log = 2;
    const GraphRect r{40, 20, 640, 320};
    const CurveEditScales sc = StrokeScales(r);
    const double depthY = sc.ce_Filter.y0 + 20.0 * sc.ce_Filter.pixelsPerDb;
    const int x900 = static_cast<int>(std::lround(sc.ce_Axis.XOfBin(900.0 * 2048 / kRate)));
    const int x1100 = static_cast<int>(std::lround(sc.ce_Axis.XOfBin(1100.0 * 2048 / kRate)));
    const int y = static_cast<int>(std::lround(depthY));
    const double drawn = 20.0 * std::log10(sc.ce_Filter.GainAtY(y));
    Stroke(r, {{x900, y}, {x900 + 1, y}, {x1100, y}, {x1100 + 1, y}});
    ASSERT_LT(Curve(0, 1)[static_cast<size_t>(1000.0 * 2048 / kRate)], 0.2f);

    ASSERT_EQ(ApplyFftFilter(p, p, 0, kLen, kFxFftFilter), 1);
    const std::vector<float> out = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    EXPECT_NEAR(Db(BandPower(out, 970, 1030, kRate) / BandPower(white, 970, 1030, kRate)), drawn, 1.0);
    EXPECT_NEAR(Db(BandPower(out, 150, 250, kRate) / BandPower(white, 150, 250, kRate)), 0.0, 0.2);
    EXPECT_NEAR(Db(BandPower(out, 4900, 5100, kRate) / BandPower(white, 4900, 5100, kRate)), 0.0, 0.2);
    DeleteProjekt(p);
}

TEST_F(CurveFixture, ACrossFadingFilterMovesFromTheStartToTheEndCurve)
{
    constexpr int32_t kRate = 44100, kLen = 8 * kRate;
    const std::vector<float> white = WhiteNoise(kLen, 3);
    ProjektInfo* p = MakeWave(kLen, 1, [&](int32_t i, int) { return white[static_cast<size_t>(i)]; }, kRate);
    ASSERT_NE(p, nullptr);
    SpectralParams& w = WorkingSpectralParams;
    // Start: unchanged; end: 20 dB down everywhere; directly, frame by frame.
    for (int32_t k = 0; k < 1024; ++k) {
        w.s.Curves[kCurveStart].FilterCurve[k] = 1.0f;
        w.s.Curves[kCurveEnd].FilterCurve[k] = 0.1f;
    }
    w.p.Mode = 2;
    w.p.Morph_Mode = 1;
    ASSERT_EQ(ApplyFftFilter(p, p, 0, kLen, kFxFftFilter), 1);
    const std::vector<float> out = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    // Level in eight stretches against the input's.
    std::vector<double> db;
    for (int part = 0; part < 8; ++part) {
        double a = 0, b = 0;
        for (int32_t i = part * kRate; i < (part + 1) * kRate; ++i) {
            a += double(white[i]) * white[i];
            b += double(out[i]) * out[i];
        }
        db.push_back(Db(b / a));
    }
    EXPECT_GT(db.front(), -2.0);
    EXPECT_LT(db.back(), -12.0);
    for (size_t i = 1; i < db.size(); ++i)
        EXPECT_LT(db[i], db[i - 1]) << i;
    DeleteProjekt(p);
}

} // namespace
