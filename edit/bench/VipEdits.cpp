// Timeline edits and object operations on a large VIP: the cost must grow linearly with the
// number of objects, markers and curve points.
//
//   edit_bench_VipEdits (Release or RelWithDebInfo build)
//
// The VIP has T tracks of 1,000 objects each, T x 156 markers (10,000 at 64 tracks) and a
// volume curve of 1,000 points per track; the argument is T. The records of 64 tracks and more
// no longer fit the processor caches, so the cost per record steps up once between 32 and 64
// tracks and stays flat from there.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/QuietUiBridge.h"
#include "store/RecordCopy.h"
#include "edit/ObjectOps.h"
#include "edit/PositionUpdate.h"
#include "edit/TrackObjects.h"
#include "platform/UiBridge.h"
#include "store/Settings.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"

namespace {

constexpr int32_t kObjectsPerTrack = 1000;
constexpr int32_t kObjectLength = 4000;
constexpr int32_t kObjectStep = 5000;  // objects every 5000 frames with a gap of 1000
constexpr int32_t kPointsPerTrack = 1000;

struct BigVip {
    QuietUiBridge quiet;
    ProjektInfo* vip = nullptr;
    ProjektInfo* wave = nullptr;
    int32_t tracks = 0;

    explicit BigVip(int32_t trackCount) : tracks(trackCount)
    {
        SetUiBridge(&quiet);
        InitPrim();
        Settings.UndoFlags = 0;  // the operations are timed, not the snapshots
        NewProjektInfo r{};
        r.np_Length = kObjectsPerTrack * kObjectStep;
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
        r.np_Count = tracks;
        r.np_FirstFlaggedTrack = 1000;
        vip = CreateProjekt(&r);
        SampleInfo* source = GetProjektSample(wave, 0);
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
            track->si_TrackFlags |= TF_VOLUMECURVE;
            for (int32_t i = 0; i < kObjectsPerTrack; ++i) {
                PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
                o->pl_Sample = LockSample(source);
                o->pl_Projekt = wave;
                o->pl_Start = i * kObjectStep;
                o->pl_End = o->pl_Start + kObjectLength;
                o->pl_SrcStart = o->pl_Start;
                o->pl_SrcEnd = o->pl_End;
                o->pl_ObjFlags = OBJ_SELECTED;
                AddTail(&track->si_Objects, ToNode(o));
                ++track->si_ObjectCount;
            }
            const int32_t pointStep = vip->pi_Length / kPointsPerTrack;
            for (int32_t i = 0; i < kPointsPerTrack; ++i)
                InsertRubberBandPoint(track, i * pointStep + 7, i, 0, 0, 1);
        }
        const int32_t markers = tracks * 10000 / 64;
        const int32_t markerStep = vip->pi_Length / markers;
        for (int32_t i = 0; i < markers; ++i) {
            PlayListEntry* m = CreatePlayListEntry(__FILE__, __LINE__);
            m->pl_Left = m->pl_Right = i * markerStep + 3;
            AddTail(&vip->pi_Markers, ToNode(m));
            ++vip->pi_MarkerCount;
        }
    }
    ~BigVip()
    {
        DeleteProjekt(vip);
        DeleteProjekt(wave);
        ExitPrim();
        SetUiBridge(nullptr);
    }
};

// An insertion of 1000 frames at a gap between objects, then the deletion of the same stretch:
// two position updates over every section, range, marker and curve point.
void BM_InsertThenDelete(benchmark::State& state)
{
    BigVip big(int32_t(state.range(0)));
    const int32_t a = 500 * kObjectStep + kObjectLength + 100;
    const int32_t b = a + 1000;
    for (auto _ : state) {
        const int32_t length = big.vip->pi_Length;
        big.vip->pi_Length = length + 1000;
        UpdatePositionsAfterEdit(big.vip, length, a, b, EDIT_INSERT, 0.0, 1);
        big.vip->pi_Length = length;
        UpdatePositionsAfterEdit(big.vip, length + 1000, a, b, EDIT_DELETE, 0.0, 1);
    }
    state.counters["markers"] = double(big.vip->pi_MarkerCount);
    state.SetItemsProcessed(state.iterations() * 2 * (int64_t(big.tracks) * kPointsPerTrack + big.vip->pi_MarkerCount));
}
BENCHMARK(BM_InsertThenDelete)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// Selecting the objects in a range and deselecting them again, on every track.
void BM_SelectInRange(benchmark::State& state)
{
    BigVip big(int32_t(state.range(0)));
    for (auto _ : state) {
        for (SampleInfo* track : ListItems<SampleInfo>(big.vip->pi_Samples))
            DoTrackObjectOp(big.vip, track, 1000000, 2000000, OP_SELECT_IN);
        for (SampleInfo* track : ListItems<SampleInfo>(big.vip->pi_Samples))
            DoTrackObjectOp(big.vip, track, 1000000, 2000000, OP_DESELECT_IN);
    }
    state.SetItemsProcessed(state.iterations() * 2 * int64_t(big.tracks) * kObjectsPerTrack);
}
BENCHMARK(BM_SelectInRange)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// Splitting the selected objects of every track at one position (one object per track spans
// it), with the group renumbering that follows a split; the split is undone untimed.
void BM_SplitAtPosition(benchmark::State& state)
{
    BigVip big(int32_t(state.range(0)));
    const int32_t p = 500 * kObjectStep + 2000;
    for (auto _ : state) {
        for (SampleInfo* track : ListItems<SampleInfo>(big.vip->pi_Samples))
            DoTrackObjectOp(big.vip, track, p, 0, OP_SPLIT);
        RenumberNewGroups(big.vip);
        state.PauseTiming();
        for (SampleInfo* track : ListItems<SampleInfo>(big.vip->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                if (o->pl_Start == p) {
                    PlayListEntry* left = FromNode<PlayListEntry>(PrevNode(ToNode(o)));
                    left->pl_End = o->pl_End;
                    left->pl_SrcEnd = o->pl_SrcEnd;
                    left->pl_ObjFlags |= OBJ_SELECTED;
                    RemoveObject(track, o);
                }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(big.tracks) * kObjectsPerTrack);
}
BENCHMARK(BM_SplitAtPosition)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
