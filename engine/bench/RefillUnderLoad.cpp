// Playback of a 16-bit stereo RAM wave project on the real-time virtual output while the GUI
// thread, which refills the buffers, is blocked 40 ms out of every 100 ms. For each buffer setting
// (frames per buffer, buffers per ring) it counts the buffers that came back to an empty device
// (the engine's underrun count: every other buffer of the ring was already played) and the play
// time the device lost waiting (wall time minus frames consumed).
//
// Each setting plays ZUB_REFILL_SECONDS seconds (60 unless set). Not run by ctest: it takes
// minutes. Run: build/engine/engine_bench_RefillUnderLoad [--benchmark_filter=...]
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
#include "store/Settings.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class QuietUi : public IUiBridge {
public:
    int SetStatusText(int, std::string_view) override { return 1; }
};

double Seconds()
{
    const char* s = std::getenv("ZUB_REFILL_SECONDS");
    const double v = s ? std::atof(s) : 60.0;
    return v > 0 ? v : 60.0;
}

ProjektInfo* MakeProject(int32_t frames)
{
    NewProjektInfo r{};
    r.np_Length = frames;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 2;
    r.np_Name = "Load.RAP";
    r.np_Directory = "/tmp/";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples))
        for (BlockEntry* b : ListItems<BlockEntry>(s->si_BlockList))
            for (int32_t i = 0; i < (b->be_End - b->be_Start); ++i)
                reinterpret_cast<int16_t*>(b->be_Data)[i] = static_cast<int16_t>(((b->be_Start + i) * 37) % 20000);
    p->pi_PlayMode = 0; // loop the whole project
    return p;
}

void BM_RefillWithBusyGuiThread(benchmark::State& state)
{
    const int32_t frames = static_cast<int32_t>(state.range(0));
    const int32_t count = static_cast<int32_t>(state.range(1));
    QuietUi ui;
    ScopedUiBridge use{ui};
    DriverShutdown();
    ResetVirtualDevices();
    DriverInit(DriverInitVirtualOnly);
    InitPrim();
    for (int32_t i = 0; i < AOUCount; ++i) {
        AOUTable[i] = PU{};
        AOUTable[i].pu_Unit = i;
    }
    CurrentMixMaster = &NoProjectMixMaster;
    OutputResolution = 1;
    Settings.RamBuffer = frames;
    Settings.BufferNumber = count;
    Settings.PlayDevice = VirtualWaveOutDevice(0);
    Settings.Flags &= ~FLAG_UNBUFFERED_PLAYBACK;
    VirtualWaveOutConfig(0).pace = VirtualPace::RealTime;
    SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
    ProjektInfo* p = MakeProject(44100 * 10);
    const double seconds = Seconds();

    for (auto _ : state) {
        TogglePlay(p, 0);
        const Clock::time_point start = Clock::now();
        for (;;) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (elapsed >= seconds * 1000)
                break;
            if (elapsed % 100 < 40) {
                // The GUI thread is busy elsewhere (a redraw, a dialog): nothing is refilled.
                std::this_thread::sleep_until(start + std::chrono::milliseconds(elapsed - elapsed % 100 + 40));
                continue;
            }
            PumpDriverMessages();
            WaitDriverMessages(1);
        }
        MMTIME position;
        position.wType = TIME_SAMPLES;
        waveOutGetPosition(AOUTable[0].pu_Handle, &position, sizeof position);
        const double played = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["late_buffers"] = AOUTable[0].pu_Underruns;
        state.counters["lost_ms"] = played * 1000.0 - position.value * 1000.0 / 44100.0;
        state.counters["queued_ms"] = (count - 1) * frames * 1000.0 / 44100.0;
        StopPlay();
        CloseAllAOU();
    }
    DeleteProjekt(p);
    ExitPrim();
    SetDriverMessageHandler(nullptr, nullptr);
    DriverShutdown();
}

// Frames per buffer x buffers per ring; the first is the default setting.
BENCHMARK(BM_RefillWithBusyGuiThread)
    ->Args({4000, 4})
    ->Args({2048, 4})
    ->Args({1024, 4})
    ->Args({1024, 3})
    ->Args({2048, 3})
    ->Args({1024, 5})
    ->Args({768, 4})
    ->Args({512, 4})
    ->Args({512, 6})
    ->Args({256, 8})
    ->Args({256, 10})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
