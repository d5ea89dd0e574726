// The parametric equaliser's five sections on 10 minutes of 16-bit stereo at 44.1 kHz, against
// sox's `equalizer` with the same five bands on the same samples, the two in turn for three
// rounds. Ours takes the 16-bit values, filters them as an interleaved pair and stores them as
// 16-bit values again, all in memory; sox also reads and writes its WAV files, so the ratio
// (sox's processor time / ours: above 1 we are faster) leans towards us by its file work. Each
// round also runs the sections one value at a time (the pair as one channel: the same arithmetic
// without the two lanes) to show what the lanes bring.
//
// EqWholeProcessAgainstSox runs the same five bands as a user does: the WAV (made by sox) opened
// in place as a project, the equaliser run over the whole project by the launcher's steps that
// follow the dialog's OK (the write check, the undo copy, the filter, the overview, the step's
// journal and its sync), the project closed; against `sox in.wav out.wav equalizer ...`. Each
// round starts from a fresh copy of the input, made before the clock starts. Processor time is
// compared (ours: this process; sox: its child), the wall time printed beside it.
//
//   effects_bench_EqAgainstSox (Release build)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/QuietUiBridge.h"
#include "effects/EffectLauncher.h"
#include "effects/EqEffect.h"
#include "effects/EqKernel.h"
#include "platform/UiBridge.h"
#include "store/OpenFiles.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = kRate * 600;

struct Band {
    float frequency, q, gain;
};
constexpr Band kBands[] = {{80, 0.7f, 4}, {400, 1.0f, -3}, {1500, 2.0f, 2}, {5000, 1.0f, -4}, {12000, 0.8f, 3}};

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::filesystem::path Folder()
{
    return std::filesystem::temp_directory_path() / ("zub_bench_eq_" + std::to_string(::getpid()));
}

// The 16-bit stereo samples and the WAV sox made of them (false when sox is missing).
struct Input {
    std::vector<int16_t> samples;
    std::string raw, in, out;
    bool sox = false;
};

const Input& TheInput()
{
    static Input input = [] {
        Input t;
        std::vector<int16_t>& samples = t.samples;
        samples.resize(size_t(kFrames) * 2);
        double phase = 0;
        uint32_t x = 3;
        for (int32_t i = 0; i < kFrames; ++i) {
            phase += 2 * 3.14159265358979 * (110.0 + 40.0 * std::sin(i * 1e-5)) / kRate;
            x = x * 1664525u + 1013904223u;
            const double v = 9000 * std::sin(phase) + 3000 * std::sin(3.1 * phase) + int16_t(x >> 16) / 16;
            samples[2 * size_t(i)] = int16_t(v);
            samples[2 * size_t(i) + 1] = int16_t(-v * 0.8);
        }
        std::filesystem::create_directories(Folder());
        t.raw = (Folder() / "in.raw").string();
        t.in = (Folder() / "in.wav").string();
        t.out = (Folder() / "out.wav").string();
        if (FILE* f = std::fopen(t.raw.c_str(), "wb")) {
            std::fwrite(samples.data(), 2, samples.size(), f);
            std::fclose(f);
        }
        t.sox = std::system(("sox -t raw -r 44100 -e signed -b 16 -c 2 " + t.raw + " " + t.in).c_str()) == 0;
        return t;
    }();
    return input;
}

std::string SoxCommand(const Input& t)
{
    std::string command = "sox " + t.in + " " + t.out;
    for (const Band& b : kBands) {
        char band[96];
        std::snprintf(band, sizeof band, " equalizer %g %gq %g", b.frequency, b.q, b.gain);
        command += band;
    }
    return command;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_EqAgainstSox(benchmark::State& state)
{
    const Input& t = TheInput();
    const std::vector<int16_t>& samples = t.samples;
    const bool sox = t.sox;
    const std::string soxCommand = SoxCommand(t);
    EqParams params;
    for (const Band& b : kBands)
        AddEqSection(params, b.frequency, b.q, b.gain);
    ComputeEqResponse(params, kRate);
    std::vector<float> values(samples.size());
    std::vector<int16_t> result(samples.size());
    auto ours = [&](int32_t channels) {
        const double c0 = CpuSeconds(RUSAGE_SELF);
        for (size_t i = 0; i < samples.size(); ++i)
            values[i] = samples[i];
        EqKernel kernel;
        EqFilter(params, kernel, true);
        EqProcessValues(params, kernel, values, values, channels);
        for (size_t i = 0; i < values.size(); ++i)
            result[i] = int16_t(std::clamp(std::lrint(values[i]), -32768l, 32767l));
        return CpuSeconds(RUSAGE_SELF) - c0;
    };
    for (auto _ : state) {
        std::vector<double> pair, single, theirs;
        for (int round = 0; round < 3; ++round) {
            pair.push_back(ours(2));
            single.push_back(ours(1));
            if (sox) {
                const double c0 = CpuSeconds(RUSAGE_CHILDREN);
                if (std::system(soxCommand.c_str()) != 0) {
                    state.SkipWithError("sox failed");
                    return;
                }
                theirs.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
            }
            std::printf("round %d (cpu s): ours %.3f (one value at a time %.3f)", round + 1, pair.back(),
                        single.back());
            if (sox)
                std::printf(", sox equalizer x5 %.3f, ratio %.2f", theirs.back(), theirs.back() / pair.back());
            std::printf("\n");
        }
        state.SetIterationTime(Median(pair));
        state.counters["ours_cpu_s"] = Median(pair);
        state.counters["one_value_at_a_time_cpu_s"] = Median(single);
        if (sox) {
            state.counters["sox_cpu_s"] = Median(theirs);
            state.counters["ratio"] = Median(theirs) / Median(pair);
        }
    }
}
BENCHMARK(BM_EqAgainstSox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

class QuietBridge : public QuietUiBridge {
public:
    // The note on editing a WAV in place, once per file: "Weiter".
    int AskQuestion2(std::string_view, std::string_view, std::string_view) override { return 0; }
};
QuietBridge gQuiet;

// Opens a fresh copy of the input in place, runs the equaliser over all of it as the dialog's
// OK does, closes the project. The processor and wall seconds, or -1 when a step failed.
std::pair<double, double> OursWholeProcess(const Input& t, const std::string& work)
{
    std::error_code ec;
    std::filesystem::remove(work, ec);
    if (!std::filesystem::copy_file(t.in, work, ec))
        return {-1, -1};
    const double c0 = CpuSeconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    ProjektInfo* p = OpenWaveProjekt(work.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    if (!p)
        return {-1, -1};
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = p->pi_Length;
    gEqParams = EqParams{};
    for (const Band& b : kBands)
        AddEqSection(gEqParams, b.frequency, b.q, b.gain);
    ComputeEqResponse(gEqParams, kRate);
    const EffectTypeInfo* info = FindEffectType(EFFECT_PARA_EQ);
    const int ran = info ? RunEffectSteps(p, *info, nullptr) : 0;
    FreeUndoHistory(p);
    DeleteProjekt(p);
    const std::pair<double, double> spent{CpuSeconds(RUSAGE_SELF) - c0, Seconds(t0)};
    return ran ? spent : std::pair<double, double>{-1, -1};
}

void BM_EqWholeProcessAgainstSox(benchmark::State& state)
{
    const Input& t = TheInput();
    SetUiBridge(&gQuiet);
    InitPrim();
    const std::string folder = Folder().string() + "/";
    std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", folder.c_str());
    // The undo settings a new user starts with: wave undo on.
    Settings.UndoFlags = 3;
    Settings.PhysicalUndoLevels = 10;
    const std::string work = (Folder() / "work.wav").string(), soxCommand = SoxCommand(t);
    for (auto _ : state) {
        std::vector<double> ours, oursWall, theirs, theirsWall;
        for (int round = 0; round < 3; ++round) {
            const auto [cpu, wall] = OursWholeProcess(t, work);
            if (cpu < 0) {
                state.SkipWithError("our run failed");
                return;
            }
            ours.push_back(cpu);
            oursWall.push_back(wall);
            if (t.sox) {
                const double c0 = CpuSeconds(RUSAGE_CHILDREN);
                const auto t0 = std::chrono::steady_clock::now();
                if (std::system(soxCommand.c_str()) != 0) {
                    state.SkipWithError("sox failed");
                    return;
                }
                theirsWall.push_back(Seconds(t0));
                theirs.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
            }
            std::printf("round %d: ours %.3f cpu s (%.3f s wall)", round + 1, ours.back(), oursWall.back());
            if (t.sox)
                std::printf(", sox equalizer x5 %.3f cpu s (%.3f s wall), ratio %.2f (wall %.2f)", theirs.back(),
                            theirsWall.back(), theirs.back() / ours.back(), theirsWall.back() / oursWall.back());
            std::printf("\n");
        }
        state.SetIterationTime(Median(ours));
        state.counters["ours_cpu_s"] = Median(ours);
        state.counters["ours_wall_s"] = Median(oursWall);
        if (t.sox) {
            state.counters["sox_cpu_s"] = Median(theirs);
            state.counters["sox_wall_s"] = Median(theirsWall);
            state.counters["ratio"] = Median(theirs) / Median(ours);
            state.counters["wall_ratio"] = Median(theirsWall) / Median(oursWall);
        }
    }
}
BENCHMARK(BM_EqWholeProcessAgainstSox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
