// A 32-track VIP (10 objects a track with fades and a volume curve, a 3-band EQ and a
// compressor on every strip, master EQ and limiter, float mixing) played on the real-time
// virtual output with the default VIP buffer (StudioBuffer 8000, four buffers) while the GUI
// thread, which mixes the buffers, is blocked 40 ms out of every 100 ms. late_buffers counts the
// buffers that came back to an empty device.
//
// Plays ZUB_REFILL_SECONDS seconds (60 unless set). Not run by ctest.
// Run: build/engine/engine_bench_VipRealTime
#include "engine/bench/VipBenchScene.h"
#include "engine/kernels/Dynamics.h"
#include "engine/EngineParticipant.h"
#include "engine/kernels/EqBands.h"
#include "engine/play/FillBuffers.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/Units.h"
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

// atof returns 0 for text that is not a number, so such text, zero and negative values all fall
// back to 60; fractions such as 0.5 are accepted.
double PlaySeconds()
{
    const char* s = std::getenv("ZUB_REFILL_SECONDS");
    const double v = s ? std::atof(s) : 60.0;
    return v > 0 ? v : 60.0;
}

constexpr int32_t Tracks = 32;
using namespace vipbench;

// Works on the strips and on CurrentMixMaster as LoadProjectMixer left them, so it has to run
// after that call.
void SetStages(ProjektInfo* vip)
{
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        MixTrack* mt = GetMixTrackPtr(track);
        mt->mt_Eq.eq_Band[0] = {3.0f, 120.0f, 1.0f};
        mt->mt_Eq.eq_Band[1] = {-2.0f, 1000.0f, 1.5f};
        mt->mt_Eq.eq_Band[2] = {4.0f, 8000.0f, 1.0f};
        // The setup call receives just the strip and the rate, so the band values must already be
        // in the strip.
        SetupTrackEqBands(mt, Rate);
        mt->mt_Dynamics.ds_Ratio = 3.0f;
        mt->mt_Dynamics.ds_Thres = -12.0f;
        UpdateDynamicsState(&mt->mt_Dynamics);
    }
    MixMaster* m = CurrentMixMaster;
    m->mm_Eq.eq_Band[0] = {2.0f, 80.0f, 1.0f};
    m->mm_Eq.eq_Band[1] = {-1.5f, 2500.0f, 1.0f};
    SetupMasterEqBands(m, Rate);
    // Clearing these flags first makes the result independent of what the loaded mixer had
    // switched on.
    m->mm_Flags &= ~(MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
    m->mm_Flags |= MM_LIMITER;
    m->mm_VolumeL = m->mm_VolumeR = 0.25f;
}

// One thread does everything here: TogglePlay starts playback, and the loop then alternates
// between sleeping and pumping driver messages into DispatchOutputMessage. No message is handled
// during a sleep, so the device lives on its queue; four buffers of 8000 frames hold about 726 ms
// at 44.1 kHz.
void BM_VipWithBusyGuiThread(benchmark::State& state)
{
    QuietUi ui;
    ScopedUiBridge use{ui};
    DriverShutdown();
    ResetVirtualDevices();
    DriverInit(DriverInitVirtualOnly);
    InitPrim();
    // Registered before the first project is created, so the participant is in place for both the
    // source and the VIP.
    RegisterProjektParticipant(&EngineProjektParticipant());
    // A fresh PU also clears the underrun count that late_buffers reports; the unit number has to
    // be written back after the reset.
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
    ProjektInfo* vip = source ? MakeVip(source, false, Tracks) : nullptr;
    if (!vip) {
        state.SkipWithError("no VIP");
        return;
    }
    LoadProjectMixer(vip);
    SetStages(vip);
    // Mode 0 loops the project, which a run longer than the scene's 10 seconds needs.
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
            // At 237 ms the remainder is 37, so the thread sleeps until 237 - 37 + 40 = 240 ms.
            // The deadline is counted from start, so late wake-ups do not add up over the run.
            if (elapsed % 100 < 40) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(elapsed - elapsed % 100 + 40));
                continue;
            }
            PumpDriverMessages();
            // The short wait keeps the loop from spinning while still coming back in time for the
            // next blocked phase.
            WaitDriverMessages(1);
        }
        // Read before StopPlay and CloseAllAOU, while the unit still holds the state of this run.
        state.counters["late_buffers"] = AOUTable[0].pu_Underruns;
        state.counters["played_s"] = std::chrono::duration<double>(Clock::now() - start).count();
        StopPlay();
        CloseAllAOU();
    }
    // The sb_PLProjekts list is emptied before sb_Projekts because the VIP's objects refer to the
    // source. Each pass takes the new head, so the loop relies on DeleteProjekt unlinking the
    // project.
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
        DeleteProjekt(p);
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    ExitPrim();
    SetDriverMessageHandler(nullptr, nullptr);
    DriverShutdown();
}

// The thread sleeps for much of the run, so wall time is reported instead of processor time; the
// length of the single iteration comes from PlaySeconds.
BENCHMARK(BM_VipWithBusyGuiThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
