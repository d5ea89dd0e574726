// How much a virtual sample pointer costs over reading the channel file directly.
//
// Ten minutes of 16-bit stereo at 44.1 kHz in a raw channel file (about 106 MB),
// walked forward once per iteration:
//  - PlainRead: the file read sequentially in page-sized chunks, every value
//    converted to float and summed;
//  - VPointerWalk: the same values through GetNextSample on a pointer of the
//    file-backed record, so every page passes through the page cache.
// Both sum the same values in the same order, so the difference is the pointer's and
// the cache's overhead. Both read the file from the system's file cache (it was just
// written); neither measures the disk.
//  - VPointerRewrite16 / VPointerRewrite24: an effect's pass: each value read, moved
//    by a fraction of a step and stored back through a read/write pointer, so every
//    store rounds and every page is written back (packed to 3 bytes for 24 bits).
//    The 24-bit record is a quarter of the length, so the file stays small.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Files.h"
#include "store/PageCache.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 10 * 60 * kRate;

// The store, started once for every channel of the run and ended after the last.
struct Store {
    bool up = InitPrim() != 0;
    Store()
    {
        if (up)
            SysBase->sb_MaxPages = 15;
    }
    ~Store()
    {
        if (up)
            ExitPrim();
    }
};

struct Channel {
    fs::path dir;
    std::string path;
    SampleInfo* sample = nullptr;

    explicit Channel(int32_t bits = 16, int32_t frames = kFrames)
    {
        static Store store;
        if (!store.up)
            return;
        dir = fs::temp_directory_path() /
              ("zub_vpbench_" + std::to_string(::getpid()) + "_" + std::to_string(bits));
        fs::create_directories(dir);
        path = (dir / "Walk.S0").string();

        NewProjektInfo request{};
        request.np_Length = frames;
        request.np_Bits = bits;
        request.np_Flags = MEM_HD | MEM_STEREO;
        request.np_Count = 1;
        request.np_SampleRate = kRate;
        sample = CreateSample(&request, path.c_str(), 1);
        if (!sample)
            return;
        VPointer* p = CreateSamplePointer(sample, 0, VP_WRITE, VP_HERE, 0);
        const float scale = bits > 16 ? 1.0f / 32768.0f : 1.0f;
        for (int32_t i = 0; i < sample->si_Length; ++i)
            PutNextSample(p, static_cast<float>((i * 37) % 65536 - 32768) * scale);
        FreeVPointer(p, VP_HERE);
        WriteAllPagesForSI(sample);
    }
    ~Channel()
    {
        if (sample)
            DeleteSample(nullptr, sample);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    int64_t Bytes() const { return int64_t(sample->si_Length) * sample->si_BytesPerSample; }
};

// The passes themselves, out of line so that their sums live in registers and
// DoNotOptimize only sees the result.
[[gnu::noinline]] float SumFile(const char* path, std::vector<int16_t>& buffer)
{
    OsFile* file = FileOpen(path, FileAccessRead);
    float sum = 0.0f;
    int64_t got;
    while ((got = FileRead(file, buffer.data(), kPageSize)) > 0) {
        const int64_t values = got / 2;
        for (int64_t i = 0; i < values; ++i)
            sum += buffer[i];
    }
    FileClose(file);
    return sum;
}

[[gnu::noinline]] float SumWalk(SampleInfo* sample)
{
    VPointer* p = CreateShortPointer(sample, 0, VP_READ, VP_HERE, 0);
    float sum = 0.0f;
    for (int32_t i = 0; i < sample->si_Length; ++i)
        sum += GetNextSample(p);
    FreeVPointer(p, VP_HERE);
    return sum;
}

// Every value moved by a third of a step (of a 16-bit step for float data) and
// stored back: the stores round, the pages go back dirty.
[[gnu::noinline]] void RewriteWalk(SampleInfo* sample, float step)
{
    VPointer* p = CreateSamplePointer(sample, 0, VP_READ | VP_WRITE, VP_HERE, 0);
    for (int32_t i = 0; i < sample->si_Length; ++i)
        PutNextSample(p, PeekSample(p) + step);
    FreeVPointer(p, VP_HERE);
    WriteAllPagesForSI(sample);
}

Channel& TheChannel()
{
    static Channel channel;
    return channel;
}

void PlainRead(benchmark::State& state)
{
    Channel& ch = TheChannel();
    if (!ch.sample) {
        state.SkipWithError("no channel file");
        return;
    }
    std::vector<int16_t> buffer(kPageSize / 2);
    for (auto _ : state) {
        float sum = SumFile(ch.path.c_str(), buffer);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * ch.Bytes());
}

void VPointerWalk(benchmark::State& state)
{
    Channel& ch = TheChannel();
    if (!ch.sample) {
        state.SkipWithError("no channel file");
        return;
    }
    // The walk should find no page of the channel resident from the set-up.
    FreeAllPagesForSI(ch.sample);
    for (auto _ : state) {
        float sum = SumWalk(ch.sample);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * ch.Bytes());
}

void Rewrite(benchmark::State& state, int32_t bits)
{
    // Its own file: the 16-bit channel of the walks above stays as it is.
    static Channel rewrite16(16, kFrames / 4);
    static Channel rewrite24(24, kFrames / 4);
    Channel* ch = bits > 16 ? &rewrite24 : &rewrite16;
    if (!ch->sample) {
        state.SkipWithError("no channel file");
        return;
    }
    const float step = bits > 16 ? 0.34f / 32768.0f : 0.34f;
    float sign = 1.0f;
    for (auto _ : state) {
        // Up and back down again, so the data does not drift across iterations.
        RewriteWalk(ch->sample, step * sign);
        sign = -sign;
    }
    state.SetBytesProcessed(state.iterations() * ch->Bytes());
}

void VPointerRewrite16(benchmark::State& state) { Rewrite(state, 16); }
void VPointerRewrite24(benchmark::State& state) { Rewrite(state, 24); }

} // namespace

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(VPointerWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(VPointerRewrite16)->Unit(benchmark::kMillisecond);
BENCHMARK(VPointerRewrite24)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
