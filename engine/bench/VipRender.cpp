// Rendering a VIP without a device on one core: 64 stereo tracks, each with 10 objects with fades
// and a volume curve, a 3-band EQ and a compressor on every strip, master EQ and limiter; in
// 16-bit and in float mixing. The counter xRealTime is the rendered play time over the processor
// time the rendering thread took.
//
// The variants switch stages off to show where the time goes: 0 everything, 1 without the strips'
// EQ and compressor, 2 without the master EQ and limiter, 3 without both, 4 without both and
// with plain objects (no fades, no curve, unity gains: reading and adding the objects).
// Run: build/engine/engine_bench_VipRender
#include "engine/Dynamics.h"
#include "engine/EngineParticipant.h"
#include "engine/EqBands.h"
#include "engine/FillBuffers.h"
#include "engine/MixRecords.h"
#include "engine/OutputUnits.h"
#include "engine/PlayControl.h"
#include "engine/PlayLayouts.h"
#include "engine/Render.h"
#include "engine/Units.h"
#include "platform/UiBridge.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

namespace {

class QuietUi : public IUiBridge {
public:
    int SetStatusText(int, std::string_view) override { return 1; }
};

constexpr int32_t Rate = 44100;
constexpr int32_t Seconds = 10;
constexpr int32_t Length = Rate * Seconds;
constexpr int32_t Tracks = 64;
constexpr int32_t ObjectsPerTrack = 10;

ProjektInfo* MakeSource()
{
    NewProjektInfo r{};
    r.np_Length = Length;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = 1;
    r.np_Name = "Source.RAP";
    r.np_Directory = "/tmp/";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = Rate;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    uint32_t x = 12345;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
        for (BlockEntry* b : ListItems<BlockEntry>(s->si_BlockList))
            for (int32_t i = 0; i < (b->be_End - b->be_Start); ++i) {
                x = x * 1664525u + 1013904223u;
                reinterpret_cast<int16_t*>(b->be_Data)[i] = static_cast<int16_t>((x >> 16) % 12000) - 6000;
            }
    return p;
}

ProjektInfo* MakeVip(ProjektInfo* source, bool plain)
{
    NewProjektInfo r{};
    r.np_Length = Length;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = Tracks;
    r.np_Name = "Bench.VIP";
    r.np_Directory = "/tmp/";
    r.np_Kind = PK_VIP;
    r.np_SampleRate = Rate;
    r.np_Template = 1;
    r.np_FirstFlaggedTrack = 1000;
    ProjektInfo* vip = CreateProjekt(&r);
    if (!vip)
        return nullptr;
    vip->pi_Length = Length;
    SampleInfo* sourceRecord = GetProjektSample(source, 0);
    int32_t t = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        track->si_Volume = plain ? 32767 : 20000 + t * 100;
        track->si_Pan = plain ? 0 : (t % 5) * 3000 - 6000;
        if (!plain) {
            track->si_TrackFlags |= 0x4000;
            for (int32_t k = 1; k <= 4; ++k) {
                PlayListEntry* p = CreatePlayListEntry(__FILE__, __LINE__);
                p->pl_Left = p->pl_Right = k * Length / 5;
                p->pl_Value = (k % 2) ? 30000 : 5000;
                AddTail(&track->si_VolumeCurve, ToNode(p));
                ++track->si_VolumeCurveCount;
            }
        }
        const int32_t span = Length / ObjectsPerTrack;
        for (int32_t k = 0; k < ObjectsPerTrack; ++k) {
            PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
            o->pl_Sample = LockSample(sourceRecord);
            o->pl_Projekt = source;
            o->pl_Start = k * span;
            o->pl_End = (k + 1) * span;
            o->pl_SrcStart = (k * 7919 + t * 104729) % (Length - span);
            o->pl_SrcEnd = o->pl_SrcStart + span;
            if (!plain) {
                o->pl_FadeIn = 2000 + 100 * k;
                o->pl_FadeOut = 3000;
                o->pl_Volume = 50000;
                o->pl_FadeInKind = static_cast<int8_t>(k * 10);
                o->pl_ObjFlags = (k % 2) ? OBJ_COSFADEOUT : 0;
            }
            AddTail(&track->si_Objects, ToNode(o));
            ++track->si_ObjectCount;
        }
        ++t;
    }
    return vip;
}

void SetStages(ProjektInfo* vip, bool strips, bool master)
{
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        MixTrack* mt = GetMixTrackPtr(track);
        mt->mt_Eq.eq_Band[0] = {strips ? 3.0f : 0.0f, 120.0f, 1.0f};
        mt->mt_Eq.eq_Band[1] = {strips ? -2.0f : 0.0f, 1000.0f, 1.5f};
        mt->mt_Eq.eq_Band[2] = {strips ? 4.0f : 0.0f, 8000.0f, 1.0f};
        SetupTrackEqBands(mt, Rate);
        mt->mt_Dynamics.ds_Ratio = strips ? 3.0f : 1.0f;
        mt->mt_Dynamics.ds_Thres = -12.0f;
        UpdateDynamicsState(&mt->mt_Dynamics);
    }
    MixMaster* m = CurrentMixMaster;
    m->mm_Eq.eq_Band[0] = {master ? 2.0f : 0.0f, 80.0f, 1.0f};
    m->mm_Eq.eq_Band[1] = {master ? -1.5f : 0.0f, 2500.0f, 1.0f};
    m->mm_Eq.eq_Band[2] = {master ? 1.0f : 0.0f, 12000.0f, 1.0f};
    SetupMasterEqBands(m, Rate);
    m->mm_Flags &= ~(MM_LIMITER | MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
    if (master)
        m->mm_Flags |= MM_LIMITER;
    m->mm_VolumeL = m->mm_VolumeR = master ? 0.25f : 1.0f;
}

void BM_RenderVip(benchmark::State& state)
{
    const int resolution = static_cast<int>(state.range(0));
    const int variant = static_cast<int>(state.range(1));
    QuietUi ui;
    ScopedUiBridge use{ui};
    InitPrim();
    RegisterProjektParticipant(&EngineProjektParticipant());
    InstallDynamicsServices();
    for (int32_t i = 0; i < AOUCount; ++i) {
        AOUTable[i] = PU{};
        AOUTable[i].pu_Unit = i;
    }
    OutputResolution = resolution;
    Settings.StudioBuffer = 8000;
    Settings.BufferNumber = 4;
    Settings.DitherFlags = 1;
    ProjektInfo* source = MakeSource();
    ProjektInfo* vip = source ? MakeVip(source, variant == 4) : nullptr;
    if (!vip) {
        state.SkipWithError("no VIP");
        return;
    }
    LoadProjectMixer(vip);
    SetStages(vip, variant == 0 || variant == 2, variant == 0 || variant == 1);
    double seconds = 0;
    for (auto _ : state) {
        vip->pi_RangeInfo.ri_Left = 0;
        vip->pi_RangeInfo.ri_Right = Length;
        vip->pi_PlayMode = PM_ONCE;
        ResetMixerRuntime();
        if (!BeginRender(vip)) {
            state.SkipWithError("BeginRender failed");
            break;
        }
        PU* unit = GetActiveAOU(vip);
        unit->pu_Current = 0;
        unit->pu_Position = 0;
        // Processor time of this thread: the machine may be busy with other work.
        timespec t0{}, t1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        for (int32_t done = -unit->pu_Frames; done < Length; done += unit->pu_Frames)
            if (!FillOutputBuffer(unit, 1, -1, 0)) {
                state.SkipWithError("fill failed");
                break;
            }
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
        seconds += double(t1.tv_sec - t0.tv_sec) + 1e-9 * double(t1.tv_nsec - t0.tv_nsec);
        EndRender(vip);
    }
    if (seconds > 0)
        state.counters["xRealTime"] = double(Seconds) * double(state.iterations()) / seconds;
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
        DeleteProjekt(p);
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    ExitPrim();
}

BENCHMARK(BM_RenderVip)
    ->ArgsProduct({{1, 2}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

BENCHMARK_MAIN();
