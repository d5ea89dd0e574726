// Opening a large WAV file in place: the time must not grow with the file's length,
// apart from building the overview when there is no overview file to reuse.
//
//   store_bench_OpenWavInPlace --benchmark_filter=. (Release build)
//
// The files (64 MB and 1 GB of 16-bit stereo at 44.1 kHz) are written once into a
// temporary folder with a real signal, so the overview build reads real data.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/QuietUiBridge.h"
#include "platform/UiBridge.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

int gBoxes = 0; // boxes shown since the last look

class QuietBridge : public QuietUiBridge {
public:
    int MessageBox(std::string_view text, std::string_view caption, int style, int helpId) override
    {
        ++gBoxes;
        return QuietUiBridge::MessageBox(text, caption, style, helpId);
    }
};

QuietBridge gQuiet;

fs::path Folder() { return fs::temp_directory_path() / ("zub_bench_open_" + std::to_string(::getpid())); }

// A 16-bit stereo WAV of `megabytes` MB of samples, written once.
std::string WavOfSize(int megabytes)
{
    const fs::path path = Folder() / ("big" + std::to_string(megabytes) + ".wav");
    if (fs::exists(path))
        return path.string();
    fs::create_directories(Folder());
    const uint32_t dataBytes = uint32_t(megabytes) * 1024u * 1024u;
    std::ofstream out(path, std::ios::binary);
    auto le32 = [&](uint32_t v) { out.put(char(v)).put(char(v >> 8)).put(char(v >> 16)).put(char(v >> 24)); };
    auto le16 = [&](uint32_t v) { out.put(char(v)).put(char(v >> 8)); };
    out.write("RIFF", 4);
    le32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    le32(16);
    le16(1);
    le16(2);
    le32(44100);
    le32(44100 * 4);
    le16(4);
    le16(16);
    out.write("data", 4);
    le32(dataBytes);
    std::vector<int16_t> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = int16_t((i * 2654435761u) >> 16);
    for (uint32_t written = 0; written < dataBytes; written += uint32_t(block.size() * 2))
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
    return path.string();
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SetUiBridge(&gQuiet);
    InitPrim();
}

std::string OverviewOf(const std::string& wav)
{
    return (fs::path(wav).parent_path() / (fs::path(wav).stem().string() + ".H0")).string();
}

// The overview file exists and fits: the open reuses it.
void BM_OpenWithOverviewFile(benchmark::State& state)
{
    Setup();
    const std::string wav = WavOfSize(int(state.range(0)));
    if (ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr))
        DeleteProjekt(p); // leaves the overview file behind
    for (auto _ : state) {
        ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        if (!p) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        DeleteProjekt(p);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWithOverviewFile)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(5);

// No overview file: the open builds the overview from every sample.
void BM_OpenWithoutOverviewFile(benchmark::State& state)
{
    Setup();
    const std::string wav = WavOfSize(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(OverviewOf(wav));
        state.ResumeTiming();
        ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        if (!p) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        DeleteProjekt(p);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWithoutOverviewFile)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2);

// What a 1 GB file open in place keeps on the heap while it sits idle: its block entries (one
// per 32 KiB page; the entries come from pools that are kept once made, so they are counted, not
// measured) and the rest of the heap the open took (in use after it less before it, without new
// pools); per GB of samples.
void BM_OpenIdleHeap(benchmark::State& state)
{
    Setup();
    const std::string wav = WavOfSize(1024);
    if (ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr))
        DeleteProjekt(p);
    for (auto _ : state) {
        const double before = double(mallinfo2().uordblks);
        const int32_t pools = SysBase->sb_BEPoolCount, free = SysBase->sb_FreeBlockEntryCount;
        ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        if (!p) {
            state.SkipWithError("open failed");
            break;
        }
        const double newPools = double(SysBase->sb_BEPoolCount - pools);
        const double entries = newPools * kPoolEntries + double(free - SysBase->sb_FreeBlockEntryCount);
        const double poolBytes = newPools * kPoolEntries * double(sizeof(BlockEntry));
        state.counters["block_entries"] = entries;
        state.counters["block_entry_bytes"] = double(sizeof(BlockEntry));
        state.counters["block_entries_MiB"] = entries * double(sizeof(BlockEntry)) / 1048576.0;
        state.counters["other_heap_MiB"] = (double(mallinfo2().uordblks) - before - poolBytes) / 1048576.0;
        state.PauseTiming();
        DeleteProjekt(p);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenIdleHeap)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 1.7 GB 24-bit stereo file (sparse: silence the file system does not store) opened
// with its overview built from every sample, then its last second read: the block
// and file offsets pass 2 GB of memory bytes, and not one box may appear.
void BM_OpenLarge24BitFile(benchmark::State& state)
{
    Setup();
    const fs::path path = Folder() / "large24.wav";
    const uint32_t dataBytes = 1700000000u / 6 * 6;
    if (!fs::exists(path)) {
        fs::create_directories(Folder());
        std::ofstream out(path, std::ios::binary);
        auto le32 = [&](uint32_t v) { out.put(char(v)).put(char(v >> 8)).put(char(v >> 16)).put(char(v >> 24)); };
        auto le16 = [&](uint32_t v) { out.put(char(v)).put(char(v >> 8)); };
        out.write("RIFF", 4);
        le32(36 + dataBytes);
        out.write("WAVEfmt ", 8);
        le32(16);
        le16(1);
        le16(2);
        le32(48000);
        le32(48000 * 6);
        le16(6);
        le16(24);
        out.write("data", 4);
        le32(dataBytes);
        out.close();
        fs::resize_file(path, 44 + uint64_t(dataBytes));
    }
    for (auto _ : state) {
        fs::remove(Folder() / "large24.H0");
        gBoxes = 0;
        ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        if (!p || gBoxes) {
            state.SkipWithError("open failed or showed a box");
            break;
        }
        SampleInfo* record = GetProjektSample(p, 0);
        VPointer* vp = CreateSamplePointer(record, record->si_Length - 96000, VP_READ, VP_HERE, 0);
        float sum = 0;
        for (int i = 0; i < 96000; ++i)
            sum += GetNextSample(vp);
        FreeVPointer(vp, VP_HERE);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        DeleteProjekt(p);
        if (gBoxes)
            state.SkipWithError("closing showed a box");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLarge24BitFile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The gigabyte of test files goes again.
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
