// The polyphase converter: its set-up for pairs of rates, the designed low-pass, a DC and a sine
// through whole projects, the stream's first block, and what an abort leaves.
#include "effects/PolyphaseResample.h"

#include "effects/ResampleKernels.h"
#include "effects/tests/EffectFixture.h"
#include "engine/kernels/CpuInfo.h"
#include "engine/play/OutputUnits.h"
#include "platform/testing/KillPoints.h"
#include "store/Export.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/testing/ProjektFileSet.h"
#include "store/PageCache.h"
#include "store/SystemBase.h"
#include "store/testing/WavTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {


// Amplitude at hz (least squares over [from, to)) and the RMS of what is left, in dB below it.
struct SineFit {
    double amplitude;
    double residualDb;
};

SineFit FitSine(const std::vector<float>& v, int32_t step, int32_t offset, int32_t from, int32_t to, double hz,
                double rate)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (int32_t i = from; i < to; ++i) {
        const double s = std::sin(2 * std::numbers::pi * hz * i / rate), c = std::cos(2 * std::numbers::pi * hz * i / rate);
        const double y = v[size_t(i) * step + offset];
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y * s;
        yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double residual = 0;
    for (int32_t i = from; i < to; ++i) {
        const double fit = a * std::sin(2 * std::numbers::pi * hz * i / rate) + b * std::cos(2 * std::numbers::pi * hz * i / rate);
        const double e = v[size_t(i) * step + offset] - fit;
        residual += e * e;
    }
    const double amplitude = std::hypot(a, b);
    const double rms = std::sqrt(residual / (to - from));
    return {amplitude, 20 * std::log10(std::max(rms, 1e-12) / (amplitude / std::sqrt(2.0)))};
}

// The frequency that fits best, searched around hz (to 0.001 Hz).
double BestFrequency(const std::vector<float>& v, int32_t step, int32_t from, int32_t to, double hz, double rate)
{
    double best = hz, bestDb = 1e9;
    for (double span = 1.0; span > 0.0005; span /= 10) {
        const double centre = best;
        for (int i = -10; i <= 10; ++i) {
            const double f = centre + i * span / 10;
            const double db = FitSine(v, step, 0, from, to, f, rate).residualDb;
            if (db < bestDb) {
                bestDb = db;
                best = f;
            }
        }
    }
    return best;
}

int32_t CountProjekts()
{
    int32_t n = 0;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        (void)p;
        ++n;
    }
    return n;
}

class PolyphaseTest : public EffectFixture {
protected:
    void TearDown() override
    {
        FreeResamplerBuffers();
        ContinueFlag = 1;
        EffectFixture::TearDown();
    }
};

TEST_F(PolyphaseTest, TheSetUpFollowsTheLeastCommonMultiple)
{
    struct Case {
        int32_t in, out, taps;
        int64_t lcm, L, M, N, outTime;
    };
    for (const Case& c : {Case{44100, 48000, 64, 7056000, 160, 147, 10240, 0},
                          Case{48000, 44100, 64, 7056000, 147, 160, 9408, -160},
                          Case{44100, 22050, 64, 44100, 1, 2, 64, -2},
                          Case{22050, 44100, 1024, 44100, 2, 1, 2048, 0}}) {
        ASSERT_EQ(InitResampler(c.in, c.out, c.taps, 1000), 1);
        EXPECT_EQ(Polyphase.ps_Lcm, c.lcm);
        EXPECT_EQ(Polyphase.ps_L, c.L);
        EXPECT_EQ(Polyphase.ps_M, c.M);
        EXPECT_EQ(Polyphase.ps_N, c.N);
        EXPECT_EQ(Polyphase.ps_OutTime, c.outTime);
        EXPECT_NEAR(Polyphase.ps_Sum, 0.9999, 1e-6) << c.in << "->" << c.out;
    }
    EXPECT_EQ(Lcm64(44100, 44101), int64_t{44100} * 44101);
    EXPECT_EQ(Lcm64(192000, 191999), int64_t{192000} * 191999) << "beyond 32 bits";
}

TEST_F(PolyphaseTest, TheLowPassIsCutAtTheLowerRatesNyquistFrequency)
{
    // 48000 -> 44100: cut-off 1 / M = 1/160 of the interpolated rate, so the first zero of the
    // sinc lies 160 coefficients from the centre.
    ASSERT_EQ(InitResampler(48000, 44100, 64, 1000), 1);
    const int64_t centre = Polyphase.ps_N / 2;
    EXPECT_GT(ResamplerCoefficient(centre), 0.0f);
    EXPECT_NEAR(ResamplerCoefficient(centre + 160), 0.0f, 1e-9);
    EXPECT_NEAR(ResamplerCoefficient(centre - 320), 0.0f, 1e-9);
    EXPECT_LT(ResamplerCoefficient(centre + 240), 0.0f) << "the first side lobe";
}

// The vector paths compute what the SSE2 baseline does, rounded once per product and summed in
// another order (the grouped outputs also add the zeros their rows are padded with): for inputs
// within full scale every output stays within 2e-6 of the baseline's, at every rate pair and
// filter length (the sums meet up to 1,024 products). The input comes in blocks of unequal
// sizes, so groups of outputs meet block ends at every offset and the history carries over;
// the pairs cover groups of 4 (L = 160, 320), 3 (L = 441, 147) and 2 (L = 2), and no groups
// (L = 1). The 256-bit and the 512-bit paths (where the processor runs them) are each compared.
TEST_F(PolyphaseTest, TheVectorPathsGiveTheBaselinesOutputsWithinRounding)
{
    if (CpuAvx2Fma != 1)
        GTEST_SKIP() << "this processor does not run AVX2 and FMA";
    const uint8_t machine512 = CpuAvx512;
    struct Case {
        int32_t in, out, taps;
        bool stereo;
    };
    const Case cases[] = {
        {44100, 48000, 64, true},   {44100, 48000, 1024, true}, {48000, 44100, 256, false},
        {48000, 44100, 1024, true}, {44100, 22050, 64, false},  {22050, 44100, 1024, false},
        {44100, 96000, 256, true},  {32000, 44100, 64, true},   {8000, 44100, 256, false},
        {48000, 96000, 64, true},
    };
    constexpr int32_t kFrames = 3000;
    const int32_t blocks[] = {1000, 1, 777, 2, 1220};
    std::vector<float> in(size_t(kFrames) * 2);
    uint32_t x = 7;
    for (size_t i = 0; i < in.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        in[i] = 0.7f * std::sin(0.01f * float(i)) + float(int32_t(x >> 8) - (1 << 23)) / float(1 << 26);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in << " -> " << c.out << ", " << c.taps << " taps"
                                          << (c.stereo ? ", stereo" : ", mono"));
        const int32_t k = c.stereo ? 2 : 1;
        auto run = [&](uint8_t avx2, uint8_t avx512) {
            CpuAvx2Fma = avx2;
            CpuAvx512 = avx512;
            EXPECT_EQ(InitResampler(c.in, c.out, c.taps, 1220), 1);
            std::vector<float> all, out(size_t(1220 * 6 + 2000) * 2);
            int32_t from = 0;
            for (int32_t frames : blocks) {
                ResampleBlock(in.data() + size_t(from) * k, frames, out.data(), c.stereo);
                all.insert(all.end(), out.begin(), out.begin() + ptrdiff_t(Polyphase.ps_Produced) * k);
                from += frames;
            }
            return all;
        };
        const std::vector<float> base = run(0, 0);
        std::vector<std::vector<float>> paths{run(1, 0)};
        if (machine512)
            paths.push_back(run(1, 1));
        for (const std::vector<float>& fast : paths) {
            ASSERT_EQ(fast.size(), base.size());
            float worst = 0, loudest = 0;
            for (size_t i = 0; i < base.size(); ++i) {
                worst = std::max(worst, std::fabs(fast[i] - base[i]));
                loudest = std::max(loudest, std::fabs(base[i]));
            }
            EXPECT_LE(worst, 2e-6f) << (&fast == &paths.back() && machine512 ? "512-bit" : "256-bit");
            EXPECT_GT(loudest, 0.3f) << "the blocks carried the signal";
        }
    }
    CpuAvx2Fma = 1;
    CpuAvx512 = machine512;
}

TEST_F(PolyphaseTest, DecimatingByTwoGivesOneOutputForEverySecondInput)
{
    ASSERT_EQ(InitResampler(44100, 22050, 64, 1000), 1);
    std::vector<float> in(1000, 0.0f), out(2000);
    // The output clock starts one output early, and each output waits for the input after the
    // last one its row meets: the first input gives output 0, every second one after it the next.
    ResampleBlock(in.data(), 1000, out.data(), false);
    EXPECT_EQ(Polyphase.ps_Produced, 500);
    ResampleBlock(in.data(), 1000, out.data(), false);
    EXPECT_EQ(Polyphase.ps_Produced, 500);
}

// A constant comes out at 0.9999 of its level, at every output: every rate pair the rate
// dialog's buttons give (96 kHz is hidden there), at each quality's filter length. At full scale
// in 16 bits (32767, a user's loudest constant) no output reaches the clip; in float each output's
// gain is the coefficients' sum to float precision.
TEST_F(PolyphaseTest, AConstantComesOutAtTheCoefficientSumAtEveryRatePairAndQuality)
{
    const int32_t rates[] = {48000, 44100, 32000, 22050};
    for (const int32_t taps : {64, 256, 1024})
        for (const int32_t inRate : rates)
            for (const int32_t outRate : rates) {
                if (inRate == outRate)
                    continue;
                SCOPED_TRACE(testing::Message() << inRate << " -> " << outRate << ", " << taps << " taps");
                const int32_t n = 3000 + 4 * taps;
                // What the filter's start and end touch: T input frames at either end.
                const int32_t edge = static_cast<int32_t>(int64_t{taps} * outRate / inRate) + 2;
                for (const int32_t bits : {16, 32}) {
                    const float level = bits == 16 ? 32767.0f : 0.5f;
                    ProjektInfo* p = Make("Dc.RAP", Layout::Mono, n, bits);
                    p->pi_SampleRate = inRate;
                    Chans(p)[0]->si_SampleRate = inRate;
                    WriteChannel(Chans(p)[0], Channel(size_t(n), level));
                    ProjektInfo* q = ResampleToNewProjekt(p, double(outRate) / inRate, "DC.RAP", folder.c_str(),
                                                          taps, outRate);
                    ASSERT_NE(q, nullptr);
                    const Channel out = ReadChannel(Chans(q)[0]);
                    ASSERT_GT(int32_t(out.size()), 2 * edge + 1000);
                    double sum = 0, lo = 1e9, hi = -1e9;
                    int32_t clipped = 0;
                    for (int32_t i = edge; i < int32_t(out.size()) - edge; ++i) {
                        const double gain = out[size_t(i)] / level;
                        sum += gain;
                        lo = std::min(lo, gain);
                        hi = std::max(hi, gain);
                        clipped += bits == 16 && out[size_t(i)] >= 32767.0f;
                    }
                    const double mean = sum / double(out.size() - 2 * size_t(edge));
                    if (bits == 16) {
                        // 32767 x 0.9999 = 32763.7: every output rounds to 32764.
                        EXPECT_EQ(clipped, 0);
                        EXPECT_EQ(lo, hi) << "lowest " << lo * level << ", highest " << hi * level;
                        EXPECT_NEAR(mean * level, 32767 * 0.9999, 0.5);
                    } else {
                        EXPECT_NEAR(lo, 0.9999, 2e-6);
                        EXPECT_NEAR(hi, 0.9999, 2e-6);
                    }
                    DeleteProjekt(q);
                    DeleteProjekt(p);
                }
            }
}

TEST_F(PolyphaseTest, ASineKeepsItsFrequencyAndStaysClean)
{
    // 1 kHz at 44.1 kHz into 48 kHz, 16-bit stereo, for quality 3 and quality 5; 22.05 kHz into
    // 44.1 kHz two mono records.
    struct Case {
        int32_t inRate, outRate, taps;
        Layout layout;
        double limitDb;
    };
    // 16-bit in and out: the two roundings alone leave the residual near -88.8 dB.
    for (const Case& c : {Case{44100, 48000, 64, Layout::Interleaved, -87.0},
                          Case{44100, 48000, 1024, Layout::Interleaved, -87.5},
                          Case{22050, 44100, 64, Layout::TwoRecords, -72.0},
                          Case{48000, 44100, 256, Layout::Mono, -82.0}}) {
        const int32_t n = c.inRate;
        ProjektInfo* p = Make("Sine.RAP", c.layout, n, 16);
        p->pi_SampleRate = c.inRate;
        for (SampleInfo* s : Chans(p)) {
            s->si_SampleRate = c.inRate;
            const int32_t k = s->si_Channels == 2 ? 2 : 1;
            Channel v(size_t(n) * k);
            for (int32_t i = 0; i < n; ++i)
                for (int32_t ch = 0; ch < k; ++ch)
                    v[size_t(i) * k + ch] = static_cast<float>(std::round(16000 * std::sin(2 * std::numbers::pi * 1000 * i / c.inRate)));
            WriteChannel(s, v);
        }
        ProjektInfo* q = ResampleToNewProjekt(p, double(c.outRate) / c.inRate, "SINE.RAP", folder.c_str(), c.taps,
                                              c.outRate);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(GetProjectRate(q), c.outRate);
        EXPECT_EQ(q->pi_Length, static_cast<int32_t>(int64_t{n} * c.outRate / c.inRate));
        for (SampleInfo* s : Chans(q)) {
            const int32_t k = s->si_Channels == 2 ? 2 : 1;
            const Channel out = ReadChannel(s);
            const int32_t from = c.outRate / 10, to = q->pi_Length - c.outRate / 10;
            EXPECT_NEAR(BestFrequency(out, k, from, to, 1000.0, c.outRate), 1000.0, 0.1) << c.taps;
            const SineFit fit = FitSine(out, k, 0, from, to, 1000.0, c.outRate);
            EXPECT_NEAR(fit.amplitude, 16000 * 0.9999, 16.0) << c.taps;
            EXPECT_LT(fit.residualDb, c.limitDb) << c.inRate << "->" << c.outRate << " taps " << c.taps;
            // The start is in time: the sine's phase at output 0 is the source's at 0.
            EXPECT_NEAR(out[0], 0.0f, 600.0f) << c.taps;
        }
        DeleteProjekt(q);
        DeleteProjekt(p);
    }
}

TEST_F(PolyphaseTest, EqualRatesAndAnAbortMakeNoProject)
{
    ProjektInfo* p = Make("Same.RAP", Layout::Mono, 1000, 16);
    const int32_t before = CountProjekts();
    EXPECT_EQ(ResampleToNewProjekt(p, 1.0, "SAME.RAP", folder.c_str(), 64, 44100), nullptr);
    EXPECT_EQ(CountProjekts(), before);
    ContinueFlag = 0;
    EXPECT_EQ(ResampleToNewProjekt(p, 2.0, "ABORT.RAP", folder.c_str(), 64, 88200), nullptr);
    EXPECT_EQ(CountProjekts(), before);
}

// A hard-disk conversion killed at any change of a file never leaves part of a file under the
// chosen name: the name holds nothing or the whole new file, and what the kill left under the
// temporary name goes at the next start.
TEST_F(PolyphaseTest, AHardDiskConversionKilledAtAnyChangeLeavesNoPartOfAFile)
{
    NewProjektInfo r{};
    r.np_Length = 30000;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD | MEM_WAVEHEADER;
    r.np_Count = 1;
    r.np_Name = "SRC.HDP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    r.np_FirstFlaggedTrack = 100;
    r.np_PPQ = 384;
    ProjektInfo* p = CreateProjekt(&r);
    ASSERT_NE(p, nullptr);
    Write(p, Pattern(p));
    WriteAllPagesForProjekt(p);
    namespace fs = std::filesystem;
    auto outFiles = [&] {
        std::map<std::string, std::vector<char>> files;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("OUT.", 0) == 0) {
                std::ifstream in(e.path(), std::ios::binary);
                files[name] = std::vector<char>(std::istreambuf_iterator<char>(in), {});
            }
        }
        return files;
    };
    auto clear = [&] {
        for (const auto& [name, bytes] : outFiles())
            fs::remove(fs::path(folder) / name);
    };
    auto convert = [&] { ResampleToNewProjekt(p, 48000.0 / 44100.0, "OUT.HDP", folder.c_str(), 64, 48000); };
    clear();
    ASSERT_FALSE(killpoints::RunKilledAt(1 << 30, convert));
    const auto finished = outFiles();
    ASSERT_TRUE(finished.count("OUT.WAV"));
    ASSERT_GT(finished.at("OUT.WAV").size(), 44u);
    const int points = ForEachKillPoint(clear, convert, [&](int n) {
        for (const auto& [name, bytes] : outFiles()) {
            if (IsReplacementTempName(name))
                continue; // the project file's replacement under way: removed at the next start
            ASSERT_TRUE(finished.count(name)) << name << ", killed before change " << n;
            // The project file carries the time it was made: whole is its full size.
            if (name == "OUT.HDP")
                EXPECT_EQ(bytes.size(), finished.at(name).size()) << "killed before change " << n;
            else
                EXPECT_TRUE(bytes == finished.at(name)) << name << " is part of a file, killed before change " << n;
        }
    });
    EXPECT_GT(points, 3);
    DeleteProjekt(p);
}

// A rate copy onto the name of an existing project of other content, by either converter: the
// old project's files are replaced only by the whole copy. Killed at any change of a file and
// started again, the files of that name are all the old project's or all the copy's, nothing is
// left beside them, and the project opens without a word at its rate; on a full disk, whichever
// write fails, the old project stays and one box names its file.
TEST_F(PolyphaseTest, ACopyOntoAProjectKilledOrOnAFullDiskLeavesTheOldOrTheNewProject)
{
    namespace fs = std::filesystem;
    auto make = [&](const char* name, int32_t frames, int32_t rate, uint32_t seed) {
        NewProjektInfo r{};
        r.np_Length = frames;
        r.np_Bits = 16;
        r.np_Flags = MEM_HD | MEM_WAVEHEADER;
        r.np_Count = 1;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = rate;
        r.np_FirstFlaggedTrack = 100;
        r.np_PPQ = 384;
        ProjektInfo* p = CreateProjekt(&r);
        if (p) {
            Write(p, Pattern(p, seed));
            SaveWaveProjekt(p);
        }
        return p;
    };
    ProjektInfo* old = make("OUT.HDP", 20000, 22050, 7);
    ASSERT_NE(old, nullptr);
    DeleteProjekt(old);
    ProjektInfo* p = make("SRC.HDP", 30000, 44100, 1);
    ASSERT_NE(p, nullptr);
    const int32_t frames = int32_t(30000 * (48000.0 / 44100.0));
    // The user chose to replace the project in the file dialog; whatever the copy asks again,
    // the answer stays "Überschreiben".
    ui.SetDefaultAnswer(1);

    struct Case {
        const char* converter;
        ProjektInfo* (*run)(ProjektInfo*, double, const char*, const char*, int32_t, int32_t);
        int32_t taps;
    };
    const Case cases[] = {{"polyphase", ResampleToNewProjekt, 64}, {"interpolating", InterpolateToNewProjekt, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.converter);
        projektset::Replacement r;
        r.dir = folder;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            (name.rfind("OUT.", 0) == 0 ? r.names : r.keep).push_back(name);
        }
        ASSERT_GE(r.names.size(), 3u) << ::testing::PrintToString(r.names);
        r.old = projektset::Read(r.dir, r.names);
        r.keep.insert(r.keep.end(), r.names.begin(), r.names.end());
        r.prepare = [&] {
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().filename().string().rfind("SRC.", 0) != 0)
                    fs::remove(e.path());
            for (size_t i = 0; i < r.names.size(); ++i)
                wavtest::WriteFile(r.dir / r.names[i], r.old[i]);
        };
        int64_t writes = 0;
        r.step = [&](int64_t failAt) {
            ContinueFlag = 1;
            FileFailNthWrite(failAt);
            ProjektInfo* q = c.run(p, 48000.0 / 44100.0, "OUT.HDP", folder.c_str(), c.taps, 48000);
            writes = FileWriteCallCount();
            FileFailNthWrite(0);
            return q != nullptr;
        };
        r.restart = [] { CleanUpAfterCrash(nullptr); };
        r.close = [&] {
            for (ProjektInfo* q = ListFirst<ProjektInfo>(&SysBase->sb_Projekts); q;) {
                ProjektInfo* next = ListNext<ProjektInfo>(q);
                if (q != p)
                    DeleteProjekt(q);
                q = next;
            }
        };
        r.opens = [&](int which) {
            ui.ClearEvents();
            ProjektInfo* q = OpenWaveProjekt((r.dir / "OUT.HDP").c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
            ASSERT_NE(q, nullptr) << ui.LastText();
            EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
            EXPECT_EQ(q->pi_Length, which == 1 ? frames : 20000);
            EXPECT_EQ(GetProjectRate(q), which == 1 ? 48000 : 22050);
            DeleteProjekt(q);
            EXPECT_TRUE(projektset::WavDeclaresNoMoreThanItHolds(wavtest::ReadFile(r.dir / "OUT.WAV")));
        };

        const projektset::Files fresh = projektset::NewSet(r);
        ASSERT_FALSE(HasFailure());
        RecordProperty(std::string("kill_points_") + c.converter, projektset::KillAtEveryChange(r, fresh));
        r.prepare();
        ASSERT_TRUE(r.step(0)) << ui.LastText();
        r.close();
        EXPECT_GT(projektset::FailEveryWrite(r, fresh, writes, ui, "OUT.HDP"), 0);
    }
    DeleteProjekt(p);
}

TEST_F(PolyphaseTest, TheStreamDropsTheFilterDelayFromItsFirstBlock)
{
    ASSERT_EQ(InitStreamResampler(22050, 44100, 4000), 1);
    std::vector<int16_t> in(8000, 1000), out(20000);
    const int32_t bytes = ResampleStreamBlock(in.data(), 8000, out.data());
    // 4000 frames give 8000; int(2 x 32) = 64 of them are the start-up.
    EXPECT_EQ(bytes % 4, 0);
    EXPECT_NEAR(bytes / 4, 8000 - 64, 2);
    EXPECT_NEAR(out[2 * 100], 1000 * 0.9999, 1.0);
    EXPECT_EQ(ResampleStreamBlock(in.data(), 8000, out.data()), 8000 * 4) << "later blocks keep all";
    FreeStreamResampler();
}

// The converter as its definition gives it, in doubles: the windowed-sinc low-pass over N = L x T
// coefficients scaled to a sum of 0.9999, the input and output clocks in units of 1/lcm, and
// each output the sum over k of h(p + k L) x (the input k frames before the newest), times L,
// with p = output time - input time when interpolating and that + L when decimating.
//
// With whole rows, as the converter runs: each phase's row of T coefficients (h(q + k L)) is
// evened out to the mean share of the sum, 0.9999 / L, by the same amount added to each of its
// coefficients, and a decimating output is taken one input later at the phase p - L, so that it
// meets its whole row (p + (T - 1) L lies past the filter's end) at the same output time.
struct DefinedConverter {
    int64_t L, M, T;
    bool whole;
    std::vector<double> h;
    std::vector<double> inputs;
    int64_t inTime = 0, outTime;
    DefinedConverter(int64_t inRate, int64_t outRate, int64_t taps, bool wholeRows = false)
        : T(taps), whole(wholeRows)
    {
        const int64_t lcm = std::lcm(inRate, outRate);
        L = lcm / inRate;
        M = lcm / outRate;
        outTime = inRate < outRate ? 0 : -M;
        const int64_t N = L * T;
        const double pi = 3.14159265358979;
        const double fc = inRate < outRate ? 1.0 / double(L) : 1.0 / double(M);
        h.resize(size_t(N));
        double sum = 0;
        for (int64_t i = 0; i < N; ++i) {
            const double a = pi * fc * double(i - N / 2);
            const double sinc = std::fabs(a) < 1e-50 ? 1.0 : std::sin(a) / a;
            const double w = 0.5 - 0.46 * std::cos(2 * pi * double(i) / double(N - 1));
            h[size_t(i)] = sinc * w / (2 * fc);
            sum += h[size_t(i)];
        }
        for (double& v : h)
            v *= 0.9999 / sum;
        if (whole)
            for (int64_t q = 0; q < L; ++q) {
                double row = 0;
                for (int64_t k = 0; k < T; ++k)
                    row += h[size_t(q + k * L)];
                for (int64_t k = 0; k < T; ++k)
                    h[size_t(q + k * L)] += (0.9999 / double(L) - row) / double(T);
            }
    }
    double At(int64_t p) const
    {
        double y = 0;
        for (int64_t k = 0; k < T; ++k) {
            const int64_t i = p + k * L;
            const int64_t m = int64_t(inputs.size()) - 1 - k;
            if (i >= 0 && i < int64_t(h.size()) && m >= 0)
                y += h[size_t(i)] * inputs[size_t(m)];
        }
        return y * double(L);
    }
    void Push(double x, std::vector<double>& out)
    {
        inTime += L;
        inputs.push_back(x);
        if (M < L) {
            while (outTime < inTime + L) {
                outTime += M;
                out.push_back(At(outTime - inTime));
            }
        } else if (outTime + M < inTime + (whole ? 0 : L)) {
            outTime += M;
            out.push_back(At(outTime - inTime + L));
        }
    }
};

// Two tones well inside every rate's band, so a frame early or late shows as a large error.
double Tones(int64_t i, double rate)
{
    return 0.4 * std::sin(2 * std::numbers::pi * 997 * double(i) / rate) +
           0.3 * std::sin(2 * std::numbers::pi * 3100 * double(i) / rate + 0.5);
}

// Both converters against the definition: a project's output starts 2 int(D) produced frames
// after its read position of -T/2 (D = T/2 x L / M), the stream drops int(L / M x T / 2) frames
// of its first block. Decimating follows the definition with whole rows to float precision, and
// the literal definition within 1e-3 of full scale (the coefficient each output gains and
// the evened rows); interpolating evaluates each output with the next input in the window, so
// only the filter's far ends differ. A frame early or late would differ by a tenth of full scale.
TEST_F(PolyphaseTest, ProjectAndStreamConvertersStayInStepWithTheDefinition)
{
    struct Case {
        int32_t inRate, outRate;
        bool whole;
        double tolerance;  // of a full scale of 1
    };
    for (const Case& c : {Case{48000, 44100, true, 2e-6}, Case{44100, 22050, true, 2e-6},
                          Case{48000, 44100, false, 1e-3}, Case{44100, 22050, false, 1e-3},
                          Case{22050, 44100, true, 1e-3}, Case{44100, 48000, false, 1e-3}}) {
        SCOPED_TRACE(testing::Message() << c.inRate << " -> " << c.outRate << (c.whole ? ", whole rows" : ""));
        const int32_t n = 12000, T = 64;
        DefinedConverter ref(c.inRate, c.outRate, T, c.whole);
        // The project converter, on a float record.
        std::vector<double> raw;
        for (int64_t m = -T / 2; m < n + 2 * T; ++m)
            ref.Push(m >= 0 && m < n ? Tones(m, c.inRate) : 0.0, raw);
        const int64_t skip = 2 * int64_t(float(T) * 0.5f * float(ref.L) / float(ref.M));
        ProjektInfo* p = Make("Step.RAP", Layout::Mono, n, 32);
        p->pi_SampleRate = c.inRate;
        Chans(p)[0]->si_SampleRate = c.inRate;
        Channel source(static_cast<size_t>(n), 0.0f);
        for (int32_t i = 0; i < n; ++i)
            source[size_t(i)] = static_cast<float>(Tones(i, c.inRate));
        WriteChannel(Chans(p)[0], source);
        ProjektInfo* q = ResampleToNewProjekt(p, double(c.outRate) / c.inRate, "STEP.RAP", folder.c_str(), T,
                                              c.outRate);
        ASSERT_NE(q, nullptr);
        const Channel out = ReadChannel(Chans(q)[0]);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], raw[i + size_t(skip)], c.tolerance) << "project frame " << i;
        DeleteProjekt(q);
        DeleteProjekt(p);

        // The stream, 16-bit stereo in blocks of 1000 frames, the right channel the left's negative.
        DefinedConverter sref(c.inRate, c.outRate, T, c.whole);
        std::vector<double> sraw;
        for (int64_t m = 0; m < n; ++m)
            sref.Push(double(std::lround(16000 * Tones(m, c.inRate))), sraw);
        const size_t drop = size_t(double(sref.L) / double(sref.M) * T * 0.5);
        ASSERT_EQ(InitStreamResampler(c.inRate, c.outRate, 1000), 1);
        std::vector<int16_t> in(2000), block(8000), stream;
        for (int32_t at = 0; at < n; at += 1000) {
            for (int32_t i = 0; i < 1000; ++i) {
                const auto v = static_cast<int16_t>(std::lround(16000 * Tones(at + i, c.inRate)));
                in[size_t(2 * i)] = v;
                in[size_t(2 * i + 1)] = static_cast<int16_t>(-v);
            }
            const int32_t bytes = ResampleStreamBlock(in.data(), 2000, block.data());
            stream.insert(stream.end(), block.begin(), block.begin() + bytes / 2);
        }
        FreeStreamResampler();
        ASSERT_GT(stream.size(), size_t(2000));
        // The output's rounding, and the float sums.
        const double steps = 0.5 + 16000 * c.tolerance * 2;
        for (size_t f = 0; f < stream.size() / 2 && f + drop < sraw.size(); ++f) {
            ASSERT_NEAR(stream[2 * f], sraw[f + drop], steps) << "stream frame " << f;
            ASSERT_NEAR(stream[2 * f + 1], -sraw[f + drop], steps) << "stream frame " << f;
        }
    }
}

// A 1 kHz sine at 44.1 kHz into 48 kHz and back at qualities 3 (64 taps) and 5 (1024 taps), beside sox's
// rate -q, -m, -h and -v on the same samples, THD+N measured alike (the residual after the
// least-squares 1 kHz fit). In 16 bits, as a user's project holds it, sox writes without dither
// (-D) so that both round once; in float the filters alone are compared.
//
// The comparable settings: quality 3 beside sox -m (both a short filter for everyday use),
// quality 5 beside sox -v. Ours is worse, and the figures say why. In float the filter alone
// leaves -101 dB at quality 3 and -104 dB at quality 5 (the window 0.5 - 0.46 cos over L x T
// coefficients), where sox -m leaves about -115 dB and -v about -147 dB. From 48 into 44.1 kHz
// the window's stop band passes the source's images at 48 kHz +- 1 kHz, which fold back into
// the band: about -73 dB at quality 3 and -97 dB at quality 5, above the 16-bit rounding floor,
// so that direction is held to its float figures only. In 16 bits both sit at the rounding floor, which
// the test computes: the ideal band-limited conversion of the rounded source (it repeats every
// 441 frames, so a 441-point transform interpolates it exactly), rounded again. At gain 1 many
// of its outputs round back onto the source's own errors and the floor is low (about -90.2 dB,
// where sox lands); the coefficients' sum of 0.9999 moves every output off them and the floor
// of the same ideal conversion at gain 0.9999 is about 1.9 dB higher. So in 16 bits ours must
// stay within 0.5 dB of the ideal conversion at gain 0.9999, and within that floors'
// difference + 0.5 dB of its sox setting; in float quality 5 must beat -100 dB and quality 3
// -90 dB.
// P source frames and Q output frames span the same ten periods of the tone.
std::vector<float> IdealRounded(const std::vector<float>& source, double gain, int32_t P, int32_t Q)
{
    std::vector<double> re(P), im(P);
    for (int32_t k = 0; k < P; ++k)
        for (int32_t j = 0; j < P; ++j) {
            re[size_t(k)] += source[size_t(j)] * std::cos(2 * std::numbers::pi * k * j / P);
            im[size_t(k)] -= source[size_t(j)] * std::sin(2 * std::numbers::pi * k * j / P);
        }
    std::vector<float> out(Q);
    for (int32_t m = 0; m < Q; ++m) {
        const double t = double(m) * P / Q;
        double v = 0;
        for (int32_t k = 0; k < P; ++k) {
            const int32_t f = k <= P / 2 ? k : k - P;
            v += re[size_t(k)] * std::cos(2 * std::numbers::pi * f * t / P) - im[size_t(k)] * std::sin(2 * std::numbers::pi * f * t / P);
        }
        out[size_t(m)] = static_cast<float>(std::round(gain * v / P));
    }
    return out;
}

TEST_F(PolyphaseTest, A1kHzSineStaysCleanBesideSox)
{
    if (std::system("sox --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    struct Figures {
        double ours3, ours5, q, m, h, v;
    };
    struct Pair {
        int32_t in, out, P, Q;
        double float3, float5; // the limits in float at qualities 3 and 5
    };
    for (const Pair& r : {Pair{44100, 48000, 441, 480, -98.0, -102.0}, Pair{48000, 44100, 480, 441, -70.0, -95.0}})
    for (const int bits : {16, 32}) {
        SCOPED_TRACE(testing::Message() << r.in << " -> " << r.out << ", " << bits << " bits");
        const int32_t n = 2 * r.in;
        auto measure = [&](const Channel& out, double scale) {
            const int32_t from = r.out / 10, to = int32_t(out.size()) - r.out / 10;
            Channel scaled(out.size());
            for (size_t i = 0; i < out.size(); ++i)
                scaled[i] = static_cast<float>(out[i] * scale);
            EXPECT_NEAR(BestFrequency(scaled, 1, from, to, 1000.0, r.out), 1000.0, 0.1);
            return FitSine(scaled, 1, 0, from, to, 1000.0, r.out).residualDb;
        };
        // 16 bits: 16000 x sin, rounded; float: 0.5 x sin.
        Channel source(size_t(n), 0.0f);
        for (int32_t i = 0; i < n; ++i) {
            const double s = std::sin(2 * std::numbers::pi * 1000 * i / double(r.in));
            source[size_t(i)] = bits == 16 ? static_cast<float>(std::round(16000 * s)) : static_cast<float>(0.5 * s);
        }
        const double scale = bits == 16 ? 1.0 : 32000.0; // both into the 16-bit scale
        const double unityDb = FitSine(IdealRounded(source, 1.0, r.P, r.Q), 1, 0, 0, r.Q, 1000.0, r.out).residualDb;
        const double floorDb = FitSine(IdealRounded(source, 0.9999, r.P, r.Q), 1, 0, 0, r.Q, 1000.0, r.out).residualDb;
        Figures f{};
        for (const int32_t taps : {64, 1024}) {
            ProjektInfo* p = Make("Thd.RAP", Layout::Mono, n, bits);
            p->pi_SampleRate = r.in;
            Chans(p)[0]->si_SampleRate = r.in;
            WriteChannel(Chans(p)[0], source);
            ProjektInfo* q = ResampleToNewProjekt(p, double(r.out) / r.in, "THD.RAP", folder.c_str(), taps, r.out);
            ASSERT_NE(q, nullptr);
            (taps == 64 ? f.ours3 : f.ours5) = measure(ReadChannel(Chans(q)[0]), scale);
            DeleteProjekt(q);
            DeleteProjekt(p);
        }
        const std::string in = (dir / "thd_in.wav").string(), out = (dir / "thd_out.wav").string();
        if (bits == 16) {
            wavtest::Bytes data;
            for (float v : source)
                data.Le16(static_cast<uint16_t>(static_cast<int16_t>(v)));
            wavtest::WriteFile(in, wavtest::PcmWav(1, r.in, 16, data).b);
        } else {
            wavtest::WriteFloatWav(in, source, 1, r.in);
        }
        for (const char* setting : {"q", "m", "h", "v"}) {
            const std::string format = bits == 16 ? "-b 16 -e signed-integer" : "-b 32 -e floating-point";
            const std::string command =
                "sox -D -V1 '" + in + "' " + format + " '" + out + "' rate -" + setting + " " + std::to_string(r.out);
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            Channel values;
            const std::vector<uint8_t> all = wavtest::ReadFile(out);
            for (size_t at = 12; at + 8 <= all.size();) {
                uint32_t size = 0;
                std::memcpy(&size, all.data() + at + 4, 4);
                if (std::memcmp(all.data() + at, "data", 4) == 0) {
                    const size_t width = bits == 16 ? 2 : 4;
                    for (size_t k = at + 8; k + width <= std::min(all.size(), at + 8 + size); k += width) {
                        if (bits == 16) {
                            int16_t v;
                            std::memcpy(&v, all.data() + k, 2);
                            values.push_back(v);
                        } else {
                            float v;
                            std::memcpy(&v, all.data() + k, 4);
                            values.push_back(v);
                        }
                    }
                    break;
                }
                at += 8 + size + (size & 1);
            }
            ASSERT_NEAR(double(values.size()), 2.0 * r.out, 1.0) << setting;
            const double db = measure(values, scale);
            (*setting == 'q' ? f.q : *setting == 'm' ? f.m : *setting == 'h' ? f.h : f.v) = db;
        }
        std::printf("THD+N of 1 kHz %d->%d Hz, %s: quality 3 %.1f dB, quality 5 %.1f dB; sox -q %.1f, -m %.1f, "
                    "-h %.1f, -v %.1f dB\n",
                    r.in, r.out, bits == 16 ? "16 bits" : "float", f.ours3, f.ours5, f.q, f.m, f.h, f.v);
        if (bits == 16 && r.in < r.out) {
            std::printf("  the ideal conversion rounded: %.1f dB at gain 1, %.1f dB at gain 0.9999\n", unityDb,
                        floorDb);
            EXPECT_LE(f.ours3, floorDb + 0.5);
            EXPECT_LE(f.ours5, floorDb + 0.5);
            const double margin = floorDb - unityDb + 0.5;
            EXPECT_LE(f.ours3, f.m + margin) << "quality 3 beside sox -m";
            EXPECT_LE(f.ours5, f.v + margin) << "quality 5 beside sox -v";
        } else if (bits == 32) {
            EXPECT_LT(f.ours3, r.float3);
            EXPECT_LT(f.ours5, r.float5);
        }
    }
}

} // namespace
