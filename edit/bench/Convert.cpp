// Converting a 1-hour 16-bit stereo hard-disk wave project to 24 bits and back, and saving it in
// another channel layout, each into a new hard-disk project written to the disk, beside sox doing
// the same conversion from file to file on the same machine.
//
//   edit_bench_Convert (Release or RelWithDebInfo build; sox on the path)
//
// The project (one interleaved stereo record, 635 MB) and a WAV file with the same samples for
// sox are written once into a temporary folder. Every timed step of the program ends with its
// new project's pages on the disk; the sox steps are runs of the sox program (started directly,
// never through a shell), timed from start to exit.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "edit/Convert.h"
#include "platform/QuietUiBridge.h"
#include "platform/UiBridge.h"
#include "store/Internal.h"
#include "store/PageCache.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kHour = kRate * 3600;
constexpr int64_t kFrameBytes = 4;

fs::path Folder()
{
    return fs::temp_directory_path() / ("zub_bench_convert_" + std::to_string(::getpid()));
}

// Names every new project as the test asks, and stays quiet.
class BenchBridge : public QuietUiBridge {
public:
    std::string nextFile;
    bool RunFileDialog(FileDialogRequest& request) override
    {
        request.fileName = nextFile;
        return !nextFile.empty();
    }
};
BenchBridge gBridge;

ProjektInfo* gHour = nullptr;
std::string gWav;

// Writes a 16-bit stereo WAV of the samples: the same hour for sox.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            std::fputc(int((v >> (8 * i)) & 0xFF), out);
    };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, out);
    le(36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, out);
    le(16, 4), le(1, 2), le(2, 2), le(kRate, 4), le(kRate * 4, 4), le(4, 2), le(16, 2);
    std::fwrite("data", 1, 4, out);
    le(dataBytes, 4);
    const bool ok = std::fwrite(samples.data(), 2, samples.size(), out) == samples.size();
    return std::fclose(out) == 0 && ok;
}

ProjektInfo* Hour()
{
    if (gHour)
        return gHour;
    SetUiBridge(&gBridge);
    InitPrim();
    fs::create_directories(Folder());
    const std::string folder = Folder().string() + "/";
    std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", folder.c_str());
    Settings.UndoFlags = 0;
    NewProjektInfo r{};
    r.np_Length = kHour;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD | MEM_STEREO;
    r.np_Count = 1;
    r.np_Name = "Hour.HDP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = kRate;
    r.np_FirstFlaggedTrack = 100;
    gHour = CreateProjekt(&r);
    if (!gHour)
        return nullptr;
    SampleInfo* ch = ListFirst<SampleInfo>(&gHour->pi_Samples);
    std::vector<int16_t> samples(size_t(ch->si_Length));
    uint32_t x = 1;
    for (int16_t& s : samples) {
        x = x * 1664525u + 1013904223u;
        s = int16_t(int16_t(x >> 16) / 4);
    }
    VPointer* p = CreateVPointer(ch, 0, VP_WRITE | VP_REBUILD, 2, VP_HERE, 0);
    for (int16_t s : samples)
        PutNextSample(p, float(s));
    FreeVPointer(p, VP_HERE);
    WriteAllPagesForProjekt(gHour);
    gWav = (Folder() / "hour.wav").string();
    if (!WriteWav(gWav, samples))
        gWav.clear();
    return gHour;
}

// Runs a program with its arguments (no shell); true when it exited with 0.
bool Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Path(const char* name)
{
    return (Folder() / name).string();
}

void Drop(ProjektInfo* p)
{
    if (p)
        CloseAndDeleteProjekt(p);
}

void BM_ConvertTo24Bits(benchmark::State& state)
{
    ProjektInfo* hour = Hour();
    if (!hour) {
        state.SkipWithError("no project");
        return;
    }
    for (auto _ : state) {
        gBridge.nextFile = Path("Hour_24b.HDP");
        ProjektInfo* copy = ChangeBitResolutionTo(hour, 24);
        if (!copy) {
            state.SkipWithError("conversion failed");
            break;
        }
        state.PauseTiming();
        Drop(copy);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHour * kFrameBytes);
}
BENCHMARK(BM_ConvertTo24Bits)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ConvertBackTo16Bits(benchmark::State& state)
{
    ProjektInfo* hour = Hour();
    gBridge.nextFile = Path("Hour24.HDP");
    ProjektInfo* wide = hour ? ChangeBitResolutionTo(hour, 24) : nullptr;
    if (!wide) {
        state.SkipWithError("no 24-bit project");
        return;
    }
    for (auto _ : state) {
        gBridge.nextFile = Path("Hour_16b.HDP");
        ProjektInfo* copy = ChangeBitResolutionTo(wide, 16);
        if (!copy) {
            state.SkipWithError("conversion failed");
            break;
        }
        state.PauseTiming();
        Drop(copy);
        state.ResumeTiming();
    }
    Drop(wide);
    state.SetBytesProcessed(int64_t(state.iterations()) * kHour * kFrameBytes);
}
BENCHMARK(BM_ConvertBackTo16Bits)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SaveStereoAsTwoMono(benchmark::State& state)
{
    ProjektInfo* hour = Hour();
    if (!hour) {
        state.SkipWithError("no project");
        return;
    }
    for (auto _ : state) {
        const std::string path = Path("Split.HDP");
        ProjektInfo* copy = SaveInFormatTo(hour, {LAYOUT_TWO_MONO, 1, 1}, path.c_str());
        if (!copy) {
            state.SkipWithError("save failed");
            break;
        }
        state.PauseTiming();
        Drop(copy);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHour * kFrameBytes);
}
BENCHMARK(BM_SaveStereoAsTwoMono)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SaveStereoAsMono(benchmark::State& state)
{
    ProjektInfo* hour = Hour();
    if (!hour) {
        state.SkipWithError("no project");
        return;
    }
    for (auto _ : state) {
        const std::string path = Path("Mono.HDP");
        ProjektInfo* copy = SaveInFormatTo(hour, {LAYOUT_MONO, 1, 1}, path.c_str());
        if (!copy) {
            state.SkipWithError("save failed");
            break;
        }
        state.PauseTiming();
        Drop(copy);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHour * kFrameBytes);
}
BENCHMARK(BM_SaveStereoAsMono)->Unit(benchmark::kMillisecond)->Iterations(2);

// sox doing the same from file to file.
void SoxRun(benchmark::State& state, const std::vector<std::vector<std::string>>& runs)
{
    if (!Hour() || gWav.empty() || !Run({"sox", "--version"})) {
        state.SkipWithError("no sox or no WAV");
        return;
    }
    for (auto _ : state) {
        for (const auto& args : runs)
            if (!Run(args)) {
                state.SkipWithError("sox failed");
                return;
            }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHour * kFrameBytes);
}

void BM_SoxTo24Bits(benchmark::State& state)
{
    SoxRun(state, {{"sox", "-q", "-V1", gWav, "-b", "24", Path("sox24.wav")}});
}
BENCHMARK(BM_SoxTo24Bits)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SoxBackTo16Bits(benchmark::State& state)
{
    const std::string wide = Path("sox24in.wav");
    if (Hour() && !gWav.empty() && !fs::exists(wide))
        Run({"sox", "-q", gWav, "-b", "24", wide});
    // No dither: the program truncates too.
    SoxRun(state, {{"sox", "-q", "-D", wide, "-b", "16", Path("sox16.wav")}});
}
BENCHMARK(BM_SoxBackTo16Bits)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SoxStereoToTwoMono(benchmark::State& state)
{
    SoxRun(state, {{"sox", "-q", gWav, Path("soxL.wav"), "remix", "1"},
                   {"sox", "-q", gWav, Path("soxR.wav"), "remix", "2"}});
}
BENCHMARK(BM_SoxStereoToTwoMono)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SoxStereoToMono(benchmark::State& state)
{
    SoxRun(state, {{"sox", "-q", "-D", gWav, Path("soxM.wav"), "channels", "1"}});
}
BENCHMARK(BM_SoxStereoToMono)->Unit(benchmark::kMillisecond)->Iterations(2);

struct Cleanup {
    ~Cleanup()
    {
        std::error_code ec;
        fs::remove_all(Folder(), ec);
    }
} gCleanup;

} // namespace

BENCHMARK_MAIN();
