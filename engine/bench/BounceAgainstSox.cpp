// Bouncing 64 stereo tracks of 3 minutes each to one 16-bit WAV file, in float mixing: every
// track plays one object of a 16-bit WAV opened in place (read from the disk, widened to float),
// no fades, unity gains, master stages off. Where sox is installed, `sox -m` mixes the same 64
// files into one WAV in the same run; the two take turns for three rounds, and the benchmark
// prints each round and reports the medians and the ratio (sox's time / ours: above 1 we are
// faster), for the wall clock and for processor time (the machine may be busy with other work).
// Where ecasound is installed it mixes the same 64 files in the same rounds (64 chains summed into
// one 16-bit WAV), with its ratios beside sox's.
// Run: build-rel/engine/engine_bench_BounceAgainstSox
#include "engine/bench/NoiseWav.h"
#include "engine/bench/PeerTiming.h"
#include "engine/EngineParticipant.h"
#include "engine/mix/MixRecords.h"
#include "engine/mix/Render.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/Units.h"
#include "platform/UiBridge.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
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
constexpr int32_t kTracks = 64;
constexpr int32_t kLength = kRate * 180;

class QuietUi : public IUiBridge {
public:
    int SetStatusText(int, std::string_view) override { return 1; }
};

std::filesystem::path Folder()
{
    return std::filesystem::temp_directory_path() / ("zub_bench_bounce_" + std::to_string(::getpid()));
}

// Three minutes of the benchmarks' noise for every track.
std::string WriteSource()
{
    std::filesystem::create_directories(Folder());
    const std::string path = (Folder() / "source.wav").string();
    return WriteNoiseWav(path, kLength, kRate) ? path : std::string();
}

ProjektInfo* MakeVip(ProjektInfo* source)
{
    NewProjektInfo r{};
    r.np_Length = kLength;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = kTracks;
    r.np_Name = "Bounce.VIP";
    r.np_Directory = "/tmp/";
    r.np_Kind = PK_VIP;
    r.np_SampleRate = kRate;
    r.np_Template = 1;
    r.np_FirstFlaggedTrack = 1000;
    ProjektInfo* vip = CreateProjekt(&r);
    if (!vip)
        return nullptr;
    vip->pi_Length = kLength;
    SampleInfo* record = GetProjektSample(source, 0);
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        track->si_Volume = 32767;
        track->si_Pan = 0;
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(record);
        o->pl_Projekt = source;
        o->pl_Start = 0;
        o->pl_End = kLength;
        o->pl_SrcStart = 0;
        o->pl_SrcEnd = kLength;
        AddTail(&track->si_Objects, ToNode(o));
        ++track->si_ObjectCount;
    }
    return vip;
}

void BM_BounceAgainstSox(benchmark::State& state)
{
    QuietUi ui;
    ScopedUiBridge use{ui};
    InitPrim();
    RegisterProjektParticipant(&EngineProjektParticipant());
    for (int32_t i = 0; i < AOUCount; ++i) {
        AOUTable[i] = PU{};
        AOUTable[i].pu_Unit = i;
    }
    OutputResolution = 2;
    Settings.StudioBuffer = 8000;
    Settings.BufferNumber = 4;
    const std::string wav = WriteSource();
    ProjektInfo* source = wav.empty() ? nullptr : OpenWaveProjekt(wav.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ProjektInfo* vip = source ? MakeVip(source) : nullptr;
    if (!vip) {
        state.SkipWithError("no VIP");
        return;
    }
    LoadProjectMixer(vip);
    CurrentMixMaster->mm_Flags &= ~(MM_LIMITER | MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
    const bool sox = std::system("sox --version >/dev/null 2>&1") == 0;
    std::string soxCommand = "sox -m";
    for (int32_t t = 0; t < kTracks; ++t)
        soxCommand += " '" + wav + "'";
    const std::string soxOut = (Folder() / "sox.wav").string();
    soxCommand += " -b 16 '" + soxOut + "' 2>/dev/null";
    // (ecasound answers --version with a failure status, so the shell is asked whether it is there.)
    const bool eca = std::system("command -v ecasound >/dev/null 2>&1") == 0;
    std::string ecaCommand = "ecasound -q -z:mixmode,sum";
    for (int32_t t = 0; t < kTracks; ++t)
        ecaCommand += " -a:" + std::to_string(t + 1) + " -i:'" + wav + "'";
    const std::string ecaOut = (Folder() / "ecasound.wav").string();
    ecaCommand += " -a:all -f:s16_le,2," + std::to_string(kRate) + " -o:'" + ecaOut + "' >/dev/null 2>&1";
    const std::string ours = (Folder() / "bounce.wav").string();
    for (auto _ : state) {
        std::vector<double> wall, cpu, soxWall, soxCpu, ecaWall, ecaCpu;
        for (int round = 0; round < 3; ++round) {
            double c0 = CpuSeconds(RUSAGE_SELF), t0 = Now();
            if (!WriteProjectAsWave(vip, ours.c_str(), kLength)) {
                state.SkipWithError("the bounce failed");
                return;
            }
            wall.push_back(Now() - t0);
            cpu.push_back(CpuSeconds(RUSAGE_SELF) - c0);
            std::filesystem::remove(ours);
            if (sox) {
                c0 = CpuSeconds(RUSAGE_CHILDREN), t0 = Now();
                if (std::system(soxCommand.c_str()) != 0) {
                    state.SkipWithError("sox failed");
                    return;
                }
                soxWall.push_back(Now() - t0);
                soxCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
                std::filesystem::remove(soxOut);
            }
            if (eca) {
                c0 = CpuSeconds(RUSAGE_CHILDREN), t0 = Now();
                if (std::system(ecaCommand.c_str()) != 0) {
                    state.SkipWithError("ecasound failed");
                    return;
                }
                ecaWall.push_back(Now() - t0);
                ecaCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
                std::filesystem::remove(ecaOut);
            }
            std::printf("round %d: ours %.3f s (cpu %.3f)", round + 1, wall.back(), cpu.back());
            if (sox)
                std::printf(", sox -m %.3f s (cpu %.3f), ratio %.2f (cpu %.2f)", soxWall.back(), soxCpu.back(),
                            soxWall.back() / wall.back(), soxCpu.back() / cpu.back());
            if (eca)
                std::printf(", ecasound %.3f s (cpu %.3f), ratio %.2f (cpu %.2f)", ecaWall.back(), ecaCpu.back(),
                            ecaWall.back() / wall.back(), ecaCpu.back() / cpu.back());
            std::printf("\n");
        }
        state.SetIterationTime(Median(wall));
        state.counters["ours_s"] = Median(wall);
        state.counters["ours_cpu_s"] = Median(cpu);
        if (sox) {
            state.counters["sox_s"] = Median(soxWall);
            state.counters["ratio"] = Median(soxWall) / Median(wall);
            state.counters["cpu_ratio"] = Median(soxCpu) / Median(cpu);
        }
        if (eca) {
            state.counters["ecasound_s"] = Median(ecaWall);
            state.counters["ecasound_ratio"] = Median(ecaWall) / Median(wall);
            state.counters["ecasound_cpu_ratio"] = Median(ecaCpu) / Median(cpu);
        }
    }
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
        DeleteProjekt(p);
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    ExitPrim();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}

BENCHMARK(BM_BounceAgainstSox)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
