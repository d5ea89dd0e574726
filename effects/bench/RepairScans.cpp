// The declipping's scan and the silence scan over a 1-hour range, beside a plain walk of the
// same samples with a sample pointer (one value read and summed per step).
//
//   effects_bench_RepairScans (Release or RelWithDebInfo build)
//
// The source is one hard-disk wave project (mono 16-bit at 44.1 kHz, 318 MB) written once with
// a sine sweep and noise that never clips and is never quiet, so both scans read every value
// and change nothing. Each scan is compared with the walk by its time per run; the counter
// "x_walk" is the walk's speed divided by the scan's (1.0: as fast as the walk).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/QuietUiBridge.h"
#include "effects/Declip.h"
#include "effects/SilenceScan.h"
#include "platform/UiBridge.h"
#include "store/Internal.h"
#include "store/PageCache.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kHour = kRate * 3600;

QuietUiBridge gQuiet;

fs::path Folder()
{
    return fs::temp_directory_path() / ("zub_bench_repair_" + std::to_string(::getpid()));
}

ProjektInfo* Source()
{
    static ProjektInfo* p = [] {
        SetUiBridge(&gQuiet);
        InitPrim();
        fs::create_directories(Folder());
        const std::string folder = Folder().string() + "/";
        std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", folder.c_str());
        NewProjektInfo r{};
        r.np_Length = kHour;
        r.np_Bits = 16;
        r.np_Flags = MEM_HD | MEM_WAVEHEADER;
        r.np_Count = 1;
        r.np_Name = "Hour.HDP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = kRate;
        r.np_FirstFlaggedTrack = 100;
        ProjektInfo* made = CreateProjekt(&r);
        if (!made)
            return made;
        VPointer* w = CreateVPointer(ListFirst<SampleInfo>(&made->pi_Samples), 0, VP_WRITE, 2, VP_HERE, 0);
        uint32_t x = 1;
        double phase = 0;
        for (int32_t i = 0; i < kHour; ++i) {
            const double t = (i % (10 * kRate)) / double(10 * kRate);
            phase += 2 * 3.14159265358979 * (20.0 * std::pow(1000.0, t)) / kRate;
            x = x * 1664525u + 1013904223u;
            // Never quiet for a whole block of 1000 values, never beyond -0.1 dB.
            PutNextSample(w, static_cast<float>(12000 * std::sin(phase) + 3000 + int16_t(x >> 16) / 64));
        }
        FreeVPointer(w, VP_HERE);
        WriteAllPagesForProjekt(made);
        return made;
    }();
    return p;
}

SampleInfo* Channel()
{
    ProjektInfo* p = Source();
    return p ? ListFirst<SampleInfo>(&p->pi_Samples) : nullptr;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double gWalkSeconds = 0.0;

void BM_PlainWalk(benchmark::State& state)
{
    SampleInfo* ch = Channel();
    if (!ch) {
        state.SkipWithError("no source");
        return;
    }
    double sum = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        VPointer* r = CreateSamplePointer(ch, 0, VP_READ, VP_HERE, 0);
        for (int32_t i = 0; i + 1 < kHour; ++i)
            sum += GetNextSample(r);
        sum += PeekSample(r);
        FreeVPointer(r, VP_HERE);
        const double s = Seconds(t0);
        gWalkSeconds = gWalkSeconds == 0.0 ? s : std::min(gWalkSeconds, s);
        state.SetIterationTime(s);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["x_realtime"] = benchmark::Counter(3600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

template <class Scan>
void Measure(benchmark::State& state, Scan&& scan)
{
    SampleInfo* ch = Channel();
    if (!ch) {
        state.SkipWithError("no source");
        return;
    }
    double best = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        scan(ch);
        const double s = Seconds(t0);
        best = best == 0.0 ? s : std::min(best, s);
        state.SetIterationTime(s);
    }
    state.counters["x_realtime"] = benchmark::Counter(3600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    if (gWalkSeconds > 0.0)
        state.counters["x_walk"] = gWalkSeconds / best;
}

void BM_DeclipRepairScan(benchmark::State& state)
{
    gDeclipSettings = DeclipSettings{};
    Measure(state, [](SampleInfo* ch) {
        DeclipScale = 1.0;
        DeclipRepairCount = 0;
        DeclipRepair(ch, 0, kHour);
        if (DeclipRepairCount != 0)
            std::fprintf(stderr, "unexpected repairs: %d\n", DeclipRepairCount);
    });
}
BENCHMARK(BM_DeclipRepairScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SilenceScan(benchmark::State& state)
{
    Measure(state, [](SampleInfo* ch) {
        if (FindSilence16(Source(), ch, 0, kHour, 0, 1, kSilenceThreshold, kSilenceMinimum) != 0)
            std::fprintf(stderr, "unexpected markers\n");
    });
}
BENCHMARK(BM_SilenceScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ProjektInfo* p = Source())
        CloseAndDeleteProjekt(p);
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
