// Compacting a VIP's wave projects to what its objects play: 64 tracks with 2,000 objects over
// two 1-hour 16-bit hard-disk sources, against copying the same used stretches alone.
//
//   edit_bench_Compaction (Release or RelWithDebInfo build)
//
// Each iteration makes the two sources afresh (a real signal, written to disk) and lays out the
// objects (untimed). The compaction marks, merges, moves the used stretches together, shortens
// both files, re-points the objects and saves; the baseline moves exactly the stretches the
// compaction keeps to the same places with the store's copy and writes them back. Both end with
// the dirty pages on disk.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/QuietUiBridge.h"
#include "edit/Compaction.h"
#include "platform/UiBridge.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kHour = kRate * 3600;
constexpr int kTracks = 64;
constexpr int kObjects = 2000;
constexpr int kSources = 2;

QuietUiBridge gQuiet;

fs::path Folder()
{
    return fs::temp_directory_path() / ("zub_bench_compaction_" + std::to_string(::getpid()));
}

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SetUiBridge(&gQuiet);
    InitPrim();
    fs::create_directories(Folder());
    Settings.UndoFlags = 0;
}

ProjektInfo* MakeSource(int index)
{
    const std::string folder = Folder().string() + "/";
    // A new name every time: the files of a dropped scene stay until the end of the run.
    static int made = 0;
    const std::string name = "Source" + std::to_string(index) + "_" + std::to_string(made++) + ".HDP";
    NewProjektInfo r{};
    r.np_Length = kHour;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD;
    r.np_Count = 1;
    r.np_Name = name.c_str();
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = kRate;
    r.np_FirstFlaggedTrack = 100;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    SampleInfo* ch = ListFirst<SampleInfo>(&p->pi_Samples);
    VPointer* v = CreateVPointer(ch, 0, VP_WRITE | VP_REBUILD, 2, VP_HERE, 0);
    uint32_t x = 1 + uint32_t(index);
    for (int64_t i = 0; i < ch->si_Length; ++i) {
        x = x * 1664525u + 1013904223u;
        PutNextSample(v, float(int16_t(x >> 16) / 4));
    }
    FreeVPointer(v, VP_HERE);
    WriteAllPagesForProjekt(p);
    return p;
}

struct Scene {
    std::vector<ProjektInfo*> sources;
    ProjektInfo* vip = nullptr;
    // The stretches every source keeps, merged, in order.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> kept;
};

Scene MakeScene()
{
    Scene s;
    for (int i = 0; i < kSources; ++i)
        s.sources.push_back(MakeSource(i));
    const std::string folder = Folder().string() + "/";
    NewProjektInfo r{};
    r.np_Length = kHour;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = kTracks;
    r.np_Name = "Bench.VIP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_VIP;
    r.np_SampleRate = kRate;
    r.np_FirstFlaggedTrack = 1000;
    s.vip = CreateProjekt(&r);
    std::vector<std::vector<std::pair<int32_t, int32_t>>> used(kSources);
    uint32_t x = 12345;
    for (int i = 0; i < kObjects; ++i) {
        x = x * 1664525u + 1013904223u;
        const int source = int(x >> 8) % kSources;
        x = x * 1664525u + 1013904223u;
        const int32_t length = kRate / 2 + int32_t((x >> 8) % uint32_t(kRate));  // 0.5 to 1.5 s
        x = x * 1664525u + 1013904223u;
        const int32_t a = int32_t((x >> 4) % uint32_t(kHour - length));
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(ListFirst<SampleInfo>(&s.sources[size_t(source)]->pi_Samples));
        o->pl_Projekt = s.sources[size_t(source)];
        o->pl_SrcStart = a;
        o->pl_SrcEnd = a + length;
        o->pl_Start = (i / kTracks) * 2 * kRate;
        o->pl_End = o->pl_Start + length;
        o->pl_OrigTrack = -1;
        InsertObjectSorted(o, GetProjektSample(s.vip, i % kTracks));
        used[size_t(source)].emplace_back(a, a + length);
    }
    for (auto& u : used) {
        std::sort(u.begin(), u.end());
        std::vector<std::pair<int32_t, int32_t>> merged;
        for (const auto& st : u)
            if (!merged.empty() && st.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, st.second);
            else
                merged.push_back(st);
        s.kept.push_back(std::move(merged));
    }
    return s;
}

void Drop(Scene& s)
{
    DeleteProjekt(s.vip);
    for (ProjektInfo* p : s.sources)
        DeleteProjekt(p);
    s = Scene{};
}

int64_t KeptBytes(const Scene& s)
{
    int64_t n = 0;
    for (const auto& k : s.kept)
        for (const auto& st : k)
            n += int64_t(st.second - st.first) * 2;
    return n;
}

void BM_CompactVipSources(benchmark::State& state)
{
    Start();
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene s = MakeScene();
        bytes += KeptBytes(s);
        state.ResumeTiming();
        for (ProjektInfo* p : s.sources)
            if (!CompactWaveProject(p))
                state.SkipWithError("compaction failed");
        for (ProjektInfo* p : s.sources)
            WriteAllPagesForProjekt(p);
        state.PauseTiming();
        Drop(s);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CompactVipSources)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CopyTheUsedStretchesAlone(benchmark::State& state)
{
    Start();
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene s = MakeScene();
        bytes += KeptBytes(s);
        state.ResumeTiming();
        for (size_t i = 0; i < s.sources.size(); ++i) {
            SampleInfo* ch = ListFirst<SampleInfo>(&s.sources[i]->pi_Samples);
            int32_t to = 0;
            for (const auto& st : s.kept[i]) {
                if (st.first != to)
                    CopySampleRange(ch, ch, st.first, to, st.second - st.first, 61303);
                to += st.second - st.first;
            }
            WriteAllPagesForProjekt(s.sources[i]);
        }
        state.PauseTiming();
        Drop(s);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CopyTheUsedStretchesAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
