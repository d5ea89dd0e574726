// Rendering a VIP without a device on one core: 64 stereo tracks, each with 10 objects with fades
// and a volume curve, a 3-band EQ and a compressor on every strip, master EQ and limiter; in
// 16-bit and in float mixing. The counter xRealTime is the rendered play time over the processor
// time the rendering thread took.
//
// The variants switch stages off to show where the time goes: 0 everything, 1 without the strips'
// EQ and compressor, 2 without the master EQ and limiter, 3 without both, 4 without both and
// with plain objects (no fades, no curve, unity gains: reading and adding the objects), 5
// everything of 0 and the master's real-time dehisser and multiband stereo enhancer on.
// Run: build/engine/engine_bench_VipRender
#include "engine/bench/VipBenchScene.h"
#include "engine/kernels/Dynamics.h"
#include "engine/EngineParticipant.h"
#include "engine/kernels/EqBands.h"
#include "engine/play/FillBuffers.h"
#include "engine/master/MasterDehisser.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayLayouts.h"
#include "engine/mix/Render.h"
#include "engine/master/StereoEnhancer.h"
#include "engine/play/Units.h"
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

constexpr int32_t Tracks = 64;
using namespace vipbench;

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
    for (int32_t i = 0; i < AOUCount; ++i) {
        AOUTable[i] = PU{};
        AOUTable[i].pu_Unit = i;
    }
    OutputResolution = resolution;
    Settings.StudioBuffer = 8000;
    Settings.BufferNumber = 4;
    Settings.DitherFlags = 1;
    ProjektInfo* source = MakeSource();
    ProjektInfo* vip = source ? MakeVip(source, variant == 4, Tracks) : nullptr;
    if (!vip) {
        state.SkipWithError("no VIP");
        return;
    }
    LoadProjectMixer(vip);
    SetStages(vip, variant == 0 || variant == 2 || variant == 5, variant == 0 || variant == 1 || variant == 5);
    if (variant == 5) {
        MixMaster* m = CurrentMixMaster;
        m->mm_Flags |= MM_DEHISSER | MM_ENHANCER;
        m->mm_Dehisser.dh_Absorption = 20;
        m->mm_Dehisser.dh_Mix = 10;
        m->mm_Enhancer.en_TwoChannelFlag = 1;
        m->mm_Enhancer.en_Width = 150;
    }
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
        // Shows that the variant's master stages really ran (EndRender frees them).
        state.counters["dehisser"] = MasterDehisserRunning();
        state.counters["enhancer"] = gEnhancer.ew_Designed;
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
    ->ArgsProduct({{1, 2}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

BENCHMARK_MAIN();
