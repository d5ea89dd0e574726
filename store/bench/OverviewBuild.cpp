// Whether the overview build keeps up with reading its channel file.
//
// Ten minutes of 16-bit stereo at 44.1 kHz in one interleaved channel file (about
// 106 MB) of a hard-disk wave project, in the same run:
//  - PlainRead: the file read sequentially in page-sized chunks, nothing else;
//  - OverviewBuild: BuildSubSamplesForRange over the whole project, which reads every
//    page through the page cache, scans the peaks of every 128 frames, writes level 1
//    (into its overview file) and rebuilds level 2 from it.
// Both report the channel file's bytes per second. Both read from the system's file
// cache (the file was just written), so they measure memory, not the disk: the worst
// case for the builder's arithmetic.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Files.h"
#include "store/Overview.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 10 * 60 * kRate;
constexpr int64_t kFileBytes = int64_t(kFrames) * 2 * 2;

struct BenchProjekt {
    fs::path dir;
    std::string channelPath;
    ProjektInfo* project = nullptr;

    BenchProjekt()
    {
        if (!InitPrim())
            return;
        SysBase->sb_MaxPages = 15;  // the program's default (MaxBlockNumber)
        dir = fs::temp_directory_path() / ("zub_ovbench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        channelPath = (dir / "Bench.S0").string();

        // A channel file of noise-like 16-bit values, written in one pass.
        FILE* f = std::fopen(channelPath.c_str(), "wb");
        if (!f)
            return;
        std::vector<int16_t> chunk(1 << 16);
        uint32_t state = 1;
        for (int64_t written = 0; written < kFileBytes;) {
            for (int16_t& v : chunk) {
                state = state * 1664525u + 1013904223u;
                v = int16_t(state >> 16);
            }
            const int64_t n = std::min<int64_t>(kFileBytes - written, int64_t(chunk.size()) * 2);
            std::fwrite(chunk.data(), 1, size_t(n), f);
            written += n;
        }
        std::fclose(f);

        const std::string folder = dir.string() + "/";
        NewProjektInfo request{};
        request.np_Length = kFrames;
        request.np_Bits = 16;
        request.np_Flags = MEM_HD | MEM_EXISTING | MEM_STEREO;
        request.np_Count = 1;
        request.np_Name = "Bench.HDP";
        request.np_Directory = folder.c_str();
        request.np_Kind = PK_WAVE;
        request.np_SampleRate = kRate;
        project = CreateProjekt(&request);
    }
    ~BenchProjekt()
    {
        if (project)
            DeleteProjekt(project);
        if (SysBase)
            ExitPrim();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

BenchProjekt& Bench()
{
    static BenchProjekt bench;
    return bench;
}

void PlainRead(benchmark::State& state)
{
    BenchProjekt& b = Bench();
    std::vector<uint8_t> page(kPageSize);
    for (auto _ : state) {
        OsFile* f = FileOpen(b.channelPath.c_str(), FileAccessRead);
        if (!f) {
            state.SkipWithError("no channel file");
            break;
        }
        int64_t total = 0;
        for (int64_t n; (n = FileRead(f, page.data(), kPageSize)) > 0;)
            total += n;
        FileClose(f);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

void OverviewBuild(benchmark::State& state)
{
    BenchProjekt& b = Bench();
    if (!b.project) {
        state.SkipWithError("no project");
        return;
    }
    for (auto _ : state) {
        if (!BuildSubSamplesForRange(b.project, 0, kFrames)) {
            state.SkipWithError("build failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

} // namespace

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(OverviewBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PlainRead)->Name("PlainReadAgain")->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
