// The recording write path: a 10-minute take of 16-bit stereo at 44.1 kHz recorded through the
// virtual input (fed by a one-minute WAV in a loop, delivering as fast as buffers are queued)
// into a hard-disk wave project, from the first queued buffer to the closed unit and the
// record's final length. Where sox and ecasound are installed they write the same ten minutes
// from the same looped file in the same rounds (`sox in.wav out.wav repeat 9`, ecasound with
// an audioloop input); the three take turns for three rounds, and the benchmark prints each
// round and reports the medians: the take's throughput in MB/s of written samples, the
// processor seconds per second of audio, and the ratios (the peer's time / ours: above 1 we
// are faster), for the wall clock and for processor time. Processor time counts the device
// thread that reads the WAV as well, as a sound card's driver would count with us.
// Run: build-rel/engine/engine_bench_RecordTake
#include "engine/bench/NoiseWav.h"
#include "engine/bench/PeerTiming.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "engine/record/InputUnits.h"
#include "platform/Driver.h"
#include "platform/QuietUiBridge.h"
#include "platform/UiBridge.h"
#include "platform/VirtualDevices.h"
#include "store/Internal.h"
#include "store/Lists.h"
#include "store/PageCache.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kSourceFrames = kRate * 60;
constexpr int32_t kTakeFrames = kRate * 600;
constexpr int32_t kBufferFrames = 16384;
constexpr int32_t kBuffers = 4;

std::filesystem::path Folder()
{
    return std::filesystem::temp_directory_path() / ("zub_bench_record_" + std::to_string(::getpid()));
}

// One minute of the benchmarks' noise.
std::string WriteSource()
{
    std::filesystem::create_directories(Folder());
    const std::string path = (Folder() / "input.wav").string();
    return WriteNoiseWav(path, kSourceFrames, kRate) ? path : std::string();
}

void HandleMessage(const DriverMessage& message, void*)
{
    DispatchInputMessage(message);
}

// Hands the driver's messages to the input units until done() holds; false after three minutes
// without it (a hang, not a slow machine).
template <class Done>
bool PumpUntil(Done done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return done();
        PumpDriverMessages();
        if (!done())
            WaitDriverMessages(5);
    }
    return true;
}

// One take into a new hard-disk stereo project; false when any step failed.
bool RecordTake(int round)
{
    DriverShutdown();
    ResetVirtualDevices();
    DriverInit(DriverInitVirtualOnly);
    SetDriverMessageHandler(&HandleMessage, nullptr);
    VirtualWaveInConfig(0).pace = VirtualPace::Fast;
    VirtualWaveInConfig(0).source = VirtualSource::WavFile;
    VirtualWaveInConfig(0).wavPath = (Folder() / "input.wav").string();
    for (int32_t i = 0; i < AIUCount; ++i) {
        AIUTable[i] = RU{};
        AIUTable[i].ru_Unit = i;
    }
    const std::string folder = Folder().string() + "/";
    const std::string name = "Take" + std::to_string(round) + ".HDP";
    NewProjektInfo r{};
    r.np_Kind = PK_WAVE;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD | MEM_STEREO | MEM_WAVEHEADER;
    r.np_Count = 1;
    r.np_SampleRate = kRate;
    r.np_Name = name.c_str();
    r.np_Directory = folder.c_str();
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return false;
    RU* u = &AIUTable[0];
    bool ok = OpenAIU(u, kRate, 16, MEM_HD | MEM_STEREO, 1, VirtualWaveInDevice(0), nullptr, kBufferFrames,
                      kBuffers) == 1;
    if (ok) {
        u->ru_Target[0] = p;
        u->ru_TargetOn[0] = 1;
        u->ru_Sample[0] = ListFirst<SampleInfo>(&p->pi_Samples);
        RecordActive = 1;
        ok = PreloadAIU(u, INPUT_RECORD) == 1 && StartAIU(u, 1) == 1;
        ok = ok && PumpUntil([u] { return !RecordActive || u->ru_ProjektPos[0] >= kTakeFrames; });
        ok = ok && RecordActive;
        RecordActive = 0;
        StopAIU(u);
        PumpUntil([] { return AllInputUnitsIdle() != 0; });
        ok = CloseAIU(u) == 1 && ok;
        ok = ok && SetSampleSize(u->ru_Sample[0], u->ru_SampleLength[0]) == 1;
        p->pi_Length = u->ru_ProjektPos[0];
        ok = ok && WriteAllPagesForProjekt(p) == 1;
    }
    SetDriverMessageHandler(nullptr, nullptr);
    DriverShutdown();
    CloseAndDeleteProjekt(p);
    return ok;
}

void BM_RecordTake(benchmark::State& state)
{
    QuietUiBridge ui;
    ScopedUiBridge use{ui};
    InitPrim();
    RecordActive = 0;
    MonitorActive = 0;
    PlaySpeed = 1.0;
    Settings.Flags = 0;
    Settings.RecordBuffer = kBufferFrames;
    Settings.StudioBuffer = kBufferFrames;
    const std::string wav = WriteSource();
    if (wav.empty()) {
        state.SkipWithError("no source");
        return;
    }
    const bool sox = std::system("command -v sox >/dev/null 2>&1") == 0;
    const bool eca = std::system("command -v ecasound >/dev/null 2>&1") == 0;
    const std::string soxOut = (Folder() / "sox.wav").string(), ecaOut = (Folder() / "ecasound.wav").string();
    const std::string soxCommand = "sox '" + wav + "' -b 16 '" + soxOut + "' repeat 9 2>/dev/null";
    const std::string ecaCommand = "ecasound -q -i:audioloop,'" + wav + "' -t:600 -f:s16_le,2," +
                                   std::to_string(kRate) + " -o:'" + ecaOut + "' >/dev/null 2>&1";
    const double megabytes = double(kTakeFrames) * 4 / 1e6;
    auto peer = [](const std::string& command, const std::string& out, std::vector<double>& wall,
                   std::vector<double>& cpu) {
        const double c0 = CpuSeconds(RUSAGE_CHILDREN), t0 = Now();
        const bool ran = std::system(command.c_str()) == 0;
        wall.push_back(Now() - t0);
        cpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
        std::filesystem::remove(out);
        return ran;
    };
    for (auto _ : state) {
        std::vector<double> wall, cpu, soxWall, soxCpu, ecaWall, ecaCpu;
        for (int round = 0; round < 3; ++round) {
            const double c0 = CpuSeconds(RUSAGE_SELF), t0 = Now();
            if (!RecordTake(round)) {
                state.SkipWithError("the take failed");
                return;
            }
            wall.push_back(Now() - t0);
            cpu.push_back(CpuSeconds(RUSAGE_SELF) - c0);
            if (sox && !peer(soxCommand, soxOut, soxWall, soxCpu)) {
                state.SkipWithError("sox failed");
                return;
            }
            if (eca && !peer(ecaCommand, ecaOut, ecaWall, ecaCpu)) {
                state.SkipWithError("ecasound failed");
                return;
            }
            std::printf("round %d: ours %.3f s (cpu %.3f, %.0f MB/s, %.5f cpu s per s of audio)", round + 1,
                        wall.back(), cpu.back(), megabytes / wall.back(), cpu.back() / 600.0);
            if (sox)
                std::printf(", sox %.3f s (cpu %.3f), ratio %.2f (cpu %.2f)", soxWall.back(), soxCpu.back(),
                            soxWall.back() / wall.back(), soxCpu.back() / cpu.back());
            if (eca)
                std::printf(", ecasound %.3f s (cpu %.3f), ratio %.2f (cpu %.2f)", ecaWall.back(), ecaCpu.back(),
                            ecaWall.back() / wall.back(), ecaCpu.back() / cpu.back());
            std::printf("\n");
        }
        state.SetIterationTime(Median(wall));
        state.counters["ours_s"] = Median(wall);
        state.counters["MB_per_s"] = megabytes / Median(wall);
        state.counters["cpu_s_per_audio_s"] = Median(cpu) / 600.0;
        if (sox) {
            state.counters["sox_ratio"] = Median(soxWall) / Median(wall);
            state.counters["sox_cpu_ratio"] = Median(soxCpu) / Median(cpu);
        }
        if (eca) {
            state.counters["ecasound_ratio"] = Median(ecaWall) / Median(wall);
            state.counters["ecasound_cpu_ratio"] = Median(ecaCpu) / Median(cpu);
        }
    }
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    ExitPrim();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}

BENCHMARK(BM_RecordTake)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
