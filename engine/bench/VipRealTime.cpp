// A 32-track VIP (10 objects a track with fades and a volume curve, a 3-band EQ and a
// compressor on every strip, master EQ and limiter, float mixing) played on the real-time
// virtual output with the default VIP buffer (StudioBuffer 8000, four buffers) while the GUI
// thread, which mixes the buffers, is blocked 40 ms out of every 100 ms. late_buffers counts the
// buffers that came back to an empty device.
//
// Plays ZUB_REFILL_SECONDS seconds (60 unless set). Not run by ctest.
// Run: build/engine/engine_bench_VipRealTime
#include "engine/Dynamics.h"
#include "engine/EngineParticipant.h"
#include "engine/EqBands.h"
#include "engine/FillBuffers.h"
#include "engine/MixRecords.h"
#include "engine/OutputUnits.h"
#include "engine/PlayControl.h"
#include "engine/PlayCycle.h"
#include "engine/PlayLayouts.h"
#include "engine/Units.h"
#include "platform/Driver.h"
#include "platform/UiBridge.h"
#include "platform/VirtualDevices.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class QuietUi : public IUiBridge {
public:
    int SetStatusText(int, std::string_view) override { return 1; }
};

double PlaySeconds()
{
    const char* s = std::getenv("ZUB_REFILL_SECONDS");
    const double v = s ? std::atof(s) : 60.0;
    return v > 0 ? v : 60.0;
}

constexpr int32_t Rate = 44100;
constexpr int32_t Seconds = 10;
constexpr int32_t Length = Rate * Seconds;
constexpr int32_t Tracks = 32;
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

void SetStages(ProjektInfo* vip)
{
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        MixTrack* mt = GetMixTrackPtr(track);
        mt->mt_Eq.eq_Band[0] = {3.0f, 120.0f, 1.0f};
        mt->mt_Eq.eq_Band[1] = {-2.0f, 1000.0f, 1.5f};
        mt->mt_Eq.eq_Band[2] = {4.0f, 8000.0f, 1.0f};
        SetupTrackEqBands(mt, Rate);
        mt->mt_Dynamics.ds_Ratio = 3.0f;
        mt->mt_Dynamics.ds_Thres = -12.0f;
        UpdateDynamicsState(&mt->mt_Dynamics);
    }
    MixMaster* m = CurrentMixMaster;
    m->mm_Eq.eq_Band[0] = {2.0f, 80.0f, 1.0f};
    m->mm_Eq.eq_Band[1] = {-1.5f, 2500.0f, 1.0f};
    SetupMasterEqBands(m, Rate);
    m->mm_Flags &= ~(MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
    m->mm_Flags |= MM_LIMITER;
    m->mm_VolumeL = m->mm_VolumeR = 0.25f;
}

void BM_VipWithBusyGuiThread(benchmark::State& state)
{
    QuietUi ui;
    ScopedUiBridge use{ui};
    DriverShutdown();
    ResetVirtualDevices();
    DriverInit(DriverInitVirtualOnly);
    InitPrim();
    RegisterProjektParticipant(&EngineProjektParticipant());
    InstallDynamicsServices();
    for (int32_t i = 0; i < AOUCount; ++i) {
        AOUTable[i] = PU{};
        AOUTable[i].pu_Unit = i;
    }
    CurrentMixMaster = &NoProjectMixMaster;
    OutputResolution = 2;
    Settings.StudioBuffer = 8000;
    Settings.BufferNumber = 4;
    Settings.DitherFlags = 1;
    Settings.PlayDevice = VirtualWaveOutDevice(0);
    VirtualWaveOutConfig(0).pace = VirtualPace::RealTime;
    SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
    ProjektInfo* source = MakeSource();
    ProjektInfo* vip = source ? MakeVip(source, false) : nullptr;
    if (!vip) {
        state.SkipWithError("no VIP");
        return;
    }
    LoadProjectMixer(vip);
    SetStages(vip);
    vip->pi_PlayMode = 0;
    vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 0;
    const double seconds = PlaySeconds();
    for (auto _ : state) {
        TogglePlay(vip, 0);
        const Clock::time_point start = Clock::now();
        for (;;) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (elapsed >= seconds * 1000)
                break;
            if (elapsed % 100 < 40) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(elapsed - elapsed % 100 + 40));
                continue;
            }
            PumpDriverMessages();
            WaitDriverMessages(1);
        }
        state.counters["late_buffers"] = AOUTable[0].pu_Underruns;
        state.counters["played_s"] = std::chrono::duration<double>(Clock::now() - start).count();
        StopPlay();
        CloseAllAOU();
    }
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
        DeleteProjekt(p);
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    ExitPrim();
    SetDriverMessageHandler(nullptr, nullptr);
    DriverShutdown();
}

BENCHMARK(BM_VipWithBusyGuiThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
