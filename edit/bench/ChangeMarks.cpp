// What the changed mark costs (store/ChangeMarks.h) on a large VIP of 64 tracks:
//
//   BM_IdleTick/16000      one tick of the main window's 30 ms timer while nothing changes (at 33
//                          ticks a second, its share of a core is its time x 33 per second).
//   BM_FaderMove/16000     one mouse move of a mixer fader: the track's level and the comparison
//                          of the settings (the sums of the objects stand).
//   BM_QuietInputStep/2000 the comparison alone: a step of input that changes nothing, all of it
//                          read and compared.
//   BM_ObjectNudge/2000/c  one object moved by the nudge command, with its undo snapshot, with
//                          the comparison (c = 1) and without it (c = 0).
//
//   BM_MarkerStep/h        one marker moved by "Marke 1 setzen" in a wave project of 10 s, as a
//                          step of input: in memory (h = 0: nothing is written) and on the hard
//                          disk (h = 1: the step ends with its project file written and forced
//                          onto the disk, in a folder under $TMPDIR).
//
//   edit_bench_ChangeMarks (Release or RelWithDebInfo build)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/QuietUiBridge.h"
#include "edit/ObjectNudge.h"
#include "edit/RangesMarkers.h"
#include "platform/UiBridge.h"
#include "store/ChangeMarks.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/VipChunks.h"

namespace {

constexpr int32_t kTracks = 64;
constexpr int32_t kObjectLength = 4000;
constexpr int32_t kObjectStep = 5000;

struct BigVip {
    QuietUiBridge quiet;
    ProjektInfo* vip = nullptr;
    ProjektInfo* wave = nullptr;

    explicit BigVip(int32_t objects)
    {
        SetUiBridge(&quiet);
        InitPrim();
        Settings.UndoFlags = kUndoFlagVip;
        Settings.UndoLevels = 20;
        const int32_t perTrack = objects / kTracks;
        NewProjektInfo r{};
        r.np_Length = perTrack * kObjectStep + kObjectStep;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = "Source";
        r.np_Directory = "/tmp";
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        wave = CreateProjekt(&r);
        r.np_Name = "Big.VIP";
        r.np_Kind = PK_VIP;
        r.np_Count = kTracks;
        r.np_FirstFlaggedTrack = 1000;
        vip = CreateProjekt(&r);
        SampleInfo* source = GetProjektSample(wave, 0);
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
            for (int32_t i = 0; i < perTrack; ++i) {
                PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
                o->pl_Sample = LockSample(source);
                o->pl_Projekt = wave;
                o->pl_Start = i * kObjectStep;
                o->pl_End = o->pl_Start + kObjectLength;
                o->pl_SrcStart = o->pl_Start;
                o->pl_SrcEnd = o->pl_End;
                AddTail(&track->si_Objects, ToNode(o));
                ++track->si_ObjectCount;
            }
        // As when the file was read: the sums are noted once.
        NoteSavedState(wave);
        NoteSavedState(vip);
    }
    ~BigVip()
    {
        SetStoredChangeComparison(true);
        DeleteProjekt(vip);
        DeleteProjekt(wave);
        ExitPrim();
        SetUiBridge(nullptr);
    }
};

void BM_IdleTick(benchmark::State& state)
{
    BigVip big(int32_t(state.range(0)));
    for (auto _ : state) {
        ProjektChangeBatch step(ProjektChangeBatch::Kind::Tick);
    }
}
BENCHMARK(BM_IdleTick)->Arg(16000)->Unit(benchmark::kMicrosecond);

void BM_FaderMove(benchmark::State& state)
{
    BigVip big(int32_t(state.range(0)));
    SampleInfo* track = GetProjektSample(big.vip, 17);
    int32_t step = 0;
    for (auto _ : state) {
        ProjektChangeBatch batch(ProjektChangeBatch::Kind::Mixer);
        track->si_Volume = 20000 + (++step & 1023);
        ProjektViews().TrackChanged(big.vip, track);
    }
    benchmark::DoNotOptimize(big.vip->pi_Changes);
}
BENCHMARK(BM_FaderMove)->Arg(16000)->Unit(benchmark::kMicrosecond);

void BM_ObjectNudge(benchmark::State& state)
{
    BigVip big(int32_t(state.range(0)));
    SetStoredChangeComparison(state.range(1) != 0);
    SampleInfo* track = GetProjektSample(big.vip, 9);
    PlayListEntry* o = ListFirst<PlayListEntry>(&track->si_Objects);
    o = ListNext(ListNext(o));
    o->pl_ObjFlags |= OBJ_SELECTED;
    int32_t moved = 0;
    bool right = true;
    for (auto _ : state) {
        ProjektChangeBatch step;
        moved += NudgeObjects(big.vip, right ? NUDGE_MOVE_RIGHT_ON : NUDGE_MOVE_LEFT_BACK, 0);
        right = !right;
    }
    benchmark::DoNotOptimize(moved);
}
// The comparison alone: a step of input that changes nothing.
void BM_QuietInputStep(benchmark::State& state)
{
    BigVip big(int32_t(state.range(0)));
    for (auto _ : state) {
        ProjektChangeBatch step;
    }
    benchmark::DoNotOptimize(big.vip->pi_Changes);
}
BENCHMARK(BM_QuietInputStep)->Arg(2000)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ObjectNudge)->Args({2000, 0})->Args({2000, 1})->Unit(benchmark::kMicrosecond);

void BM_MarkerStep(benchmark::State& state)
{
    QuietUiBridge quiet;
    SetUiBridge(&quiet);
    InitPrim();
    const bool hd = state.range(0) != 0;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zub-marker-step-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string directory = folder.string() + "/";
    NewProjektInfo r{};
    r.np_Length = 441000;
    r.np_Bits = 16;
    r.np_Flags = hd ? MEM_HD : MEM_RAM;
    r.np_Count = 2;
    r.np_Name = hd ? "Marker.HDP" : "Marker.RAP";
    r.np_Directory = directory.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* p = CreateProjekt(&r);
    NoteSavedState(p);
    int32_t at = 1000;
    for (auto _ : state) {
        ProjektChangeBatch step;
        at = at == 1000 ? 2000 : 1000;
        p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = at;
        StoreMarker(p, 1, 0);
    }
    state.counters["left_marked"] = p->pi_Changes != 0;
    DeleteProjekt(p);
    ExitPrim();
    SetUiBridge(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_MarkerStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
