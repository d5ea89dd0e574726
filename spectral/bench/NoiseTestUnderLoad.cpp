// The noise removal's real-time test ("Test Echtzeit", unit mode 32) on the real-time virtual
// output while the GUI thread, which runs the noise removal for each played buffer, is blocked
// 40 ms out of every 100 ms (as engine/bench/RefillUnderLoad does for plain playback). A 16-bit
// stereo range of tones and noise is tested with a two-second noise sample at the dialog's
// defaults ("Rauschen (mittel)", "Musik": 4096 points, the test's overlap code 8) and the buffer
// size the dialog sets while it is open (8192 frames, four buffers per ring).
//
// Counters: "late_buffers", the buffers that came back to an empty device (the engine's underrun
// count), "late_after_first", the same without the first buffer, which waits for the learning of
// the noise sample, "lost_ms", the play time the device lost waiting, "buffers_filled", the
// buffers the noise removal processed, and "played_rms", the level of what the device played (the
// tones, about 2550, once the noise is gone).
//
// Each run plays ZUB_REFILL_SECONDS seconds (20 unless set). Not run by ctest.
// Run: build/spectral/spectral_bench_NoiseTestUnderLoad
#include "engine/EngineHooks.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/UiBridge.h"
#include "platform/VirtualDevices.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/noise/NoiseRemoval.h"
#include "spectral/RealTimeTest.h"
#include "spectral/SpectralParams.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kRate = 44100;

class QuietUi : public IUiBridge {
public:
    int SetStatusText(int, std::string_view) override { return 1; }
};

int gFilled = 0;

void CountingFiller(PU* unit)
{
    ++gFilled;
    NoiseRemovalTestBuffer(unit);
}

double Seconds()
{
    const char* s = std::getenv("ZUB_REFILL_SECONDS");
    const double v = s ? std::atof(s) : 20.0;
    return v > 0 ? v : 20.0;
}

ProjektInfo* MakeProject(int32_t frames, const char* name, bool tones, std::mt19937& rng)
{
    NewProjektInfo r{};
    r.np_Length = frames;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = 1;
    r.np_Name = name;
    r.np_Directory = "/tmp/";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = kRate;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    std::normal_distribution<double> g(0.0, 100.0);
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    VPointer* vp = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
    for (int32_t i = 0; i < s->si_Length; ++i) {
        const double t = double(i / 2) / kRate;
        const double v = (tones ? 3000 * std::sin(2 * M_PI * 440 * t) + 2000 * std::sin(2 * M_PI * 1250 * t) : 0.0) +
                         g(rng);
        const auto value = static_cast<int16_t>(std::lround(v));
        if (i + 1 < s->si_Length)
            PutNextSample(vp, value);
        else
            PokeSample(vp, value);
    }
    FreeVPointer(vp, VP_HERE);
    return p;
}

void NoiseTestWithBusyGuiThread(benchmark::State& state)
{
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
    gEngineHooks.NoiseRemovalTestBuffer = &CountingFiller;
    CurrentMixMaster = &NoProjectMixMaster;
    OutputResolution = 1;
    Settings.RealTimeBufferSize = 8192;
    Settings.BufferNumber = 4;
    Settings.PlayDevice = VirtualWaveOutDevice(0);
    Settings.Flags &= ~FLAG_UNBUFFERED_PLAYBACK;
    VirtualWaveOutConfig(0).pace = VirtualPace::RealTime;
    VirtualWaveOutConfig(0).capture = true;
    SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);

    std::mt19937 rng(3);
    ProjektInfo* noise = MakeProject(2 * kRate, "NoiseSample", false, rng);
    ProjektInfo* p = MakeProject(30 * kRate, "Test.RAP", true, rng);
    // The dialog's first opening.
    WorkingSpectralParams = {};
    SetNoiseRemovalDefaults(&WorkingSpectralParams);
    WorkingSpectralParams.s.FirstUse = 1;
    WorkingSpectralParams.s.Volold = 1.0f;
    SetNoiseRemovalFirstOpenDefaults();
    ApplyNoisePreset();
    SetStrengthFromFine();
    NoiseRemovalMode = 1;
    NoiseState.ProfileDirty = 1;
    std::snprintf(NoiseState.NoiseName, sizeof NoiseState.NoiseName, "%s", noise->pi_Name);
    if (!AllocNoiseRtBuffers()) {
        state.SkipWithError("no buffers");
        return;
    }
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = p->pi_Length;
    const double seconds = Seconds();

    for (auto _ : state) {
        const int32_t channels = ArmSpectralTest(p, 2, 0, true);
        if (!PlayBufferNow(p, nullptr, UNIT_NOISE_REMOVAL_TEST, channels)) {
            state.SkipWithError("the test did not start");
            break;
        }
        const Clock::time_point start = Clock::now();
        int32_t firstUnderruns = -1;
        for (;;) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (elapsed >= seconds * 1000)
                break;
            if (firstUnderruns < 0 && elapsed >= 1000)
                firstUnderruns = AOUTable[0].pu_Underruns;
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
        state.counters["late_after_first"] = AOUTable[0].pu_Underruns - std::max(firstUnderruns, 0);
        state.counters["lost_ms"] = played * 1000.0 - position.value * 1000.0 / kRate;
        state.counters["buffers_filled"] = gFilled;
        const std::vector<uint8_t> bytes = VirtualWaveOutCapture(0);
        double power = 0.0;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            int16_t v;
            std::memcpy(&v, bytes.data() + i, 2);
            power += double(v) * v;
        }
        state.counters["played_rms"] = bytes.size() >= 2 ? std::sqrt(power / double(bytes.size() / 2)) : 0.0;
        StopPreviewPlay();
        StopPlay();
        CloseAllAOU();
    }
    FreeNoiseRtBuffers();
    FreeFftFilterRt();
    DeleteProjekt(p);
    DeleteProjekt(noise);
    ExitPrim();
    SetDriverMessageHandler(nullptr, nullptr);
    DriverShutdown();
}
BENCHMARK(NoiseTestWithBusyGuiThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
