// The rate converters and the time stretches on 10 minutes of 16-bit stereo at 44.1 kHz, file to
// file, beside sox on the same file.
//
//   effects_bench_TimePitch (Release or RelWithDebInfo build)
//
// The source is one hard-disk wave project (an interleaved stereo WAV channel file, 106 MB)
// written once with a sine sweep and noise. A conversion makes a new hard-disk project and ends
// with every page written back; the sox run reads the same samples from a WAV and writes one.
// The stretches write 1.25 x 10 minutes into a hard-disk project. An hour-long source measures
// the peak resident memory of a block-wise conversion.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

#include "effects/PhaseVocoder.h"
#include "effects/PolyphaseResample.h"
#include "effects/ResampleKernels.h"
#include "effects/TimeStretch.h"
#include "platform/UiBridge.h"
#include "store/Internal.h"
#include "store/PageCache.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VPointer.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kTenMinutes = kRate * 600;

class QuietBridge : public IUiBridge {
public:
    int MessageBox(std::string_view text, std::string_view, int, int) override
    {
        std::fprintf(stderr, "box: %.*s\n", int(text.size()), text.data());
        return IDOK;
    }
    int SetStatusText(int, std::string_view) override { return 1; }
};
QuietBridge gQuiet;

fs::path Folder()
{
    return fs::temp_directory_path() / ("zub_bench_timepitch_" + std::to_string(::getpid()));
}

std::string FolderText()
{
    return Folder().string() + "/";
}

ProjektInfo* MakeProject(const char* name, int32_t frames, bool fill)
{
    static bool started = false;
    if (!started) {
        started = true;
        SetUiBridge(&gQuiet);
        InitPrim();
        fs::create_directories(Folder());
        std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", FolderText().c_str());
    }
    const std::string folder = FolderText();
    NewProjektInfo r{};
    r.np_Length = frames;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD | MEM_STEREO | MEM_WAVEHEADER;
    r.np_Count = 1;
    r.np_Name = name;
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = kRate;
    r.np_FirstFlaggedTrack = 100;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p || !fill)
        return p;
    SampleInfo* ch = ListFirst<SampleInfo>(&p->pi_Samples);
    VPointer* w = CreateVPointer(ch, 0, VP_WRITE | VP_REBUILD, 2, VP_HERE, 0);
    uint32_t x = 1;
    double phase = 0;
    for (int32_t i = 0; i < frames; ++i) {
        // A sweep from 20 Hz to 20 kHz every 10 seconds, with a little noise.
        const double t = (i % (10 * kRate)) / double(10 * kRate);
        phase += 2 * 3.14159265358979 * (20.0 * std::pow(1000.0, t)) / kRate;
        x = x * 1664525u + 1013904223u;
        const float v = static_cast<float>(12000 * std::sin(phase) + int16_t(x >> 16) / 64);
        PutNextSample(w, v);
        PutNextSample(w, -v);
    }
    FreeVPointer(w, VP_HERE);
    WriteAllPagesForProjekt(p);
    return p;
}

ProjektInfo* Source()
{
    static ProjektInfo* p = MakeProject("Ten.HDP", kTenMinutes, true);
    return p;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Convert(benchmark::State& state, int32_t taps)
{
    ProjektInfo* src = Source();
    if (!src) {
        state.SkipWithError("no source");
        return;
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ProjektInfo* q = ResampleToNewProjekt(src, 48000.0 / kRate, "Out.HDP", FolderText().c_str(), taps, 48000);
        if (!q) {
            state.SkipWithError("conversion failed");
            break;
        }
        WriteAllPagesForProjekt(q);
        state.SetIterationTime(Seconds(t0));
        CloseAndDeleteProjekt(q);
    }
    state.counters["x_realtime"] = benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Polyphase44To48Quality3(benchmark::State& state)
{
    Convert(state, 64);
}
BENCHMARK(BM_Polyphase44To48Quality3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Polyphase44To48Quality5(benchmark::State& state)
{
    Convert(state, 1024);
}
BENCHMARK(BM_Polyphase44To48Quality5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// sox on the same samples: its input WAV is the source's channel file.
void BM_SoxRateHigh(benchmark::State& state)
{
    ProjektInfo* src = Source();
    SampleInfo* ch = src ? ListFirst<SampleInfo>(&src->pi_Samples) : nullptr;
    if (!ch || !ch->si_Extension || std::system("sox --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("no sox or no source file");
        return;
    }
    const std::string in = FolderText() + "in.wav", out = FolderText() + "out.wav";
    std::vector<char> data(size_t(kTenMinutes) * 4);
    {
        VPointer* r = CreateVPointer(ch, 0, VP_READ, 2, VP_HERE, 0);
        auto* v = reinterpret_cast<int16_t*>(data.data());
        for (int64_t i = 0; i < int64_t{kTenMinutes} * 2; ++i)
            v[i] = static_cast<int16_t>(i + 1 < int64_t{kTenMinutes} * 2 ? GetNextSample(r) : PeekSample(r));
        FreeVPointer(r, VP_HERE);
        std::ofstream f(FolderText() + "in.raw", std::ios::binary);
        f.write(data.data(), std::streamsize(data.size()));
    }
    const std::string toWav = "sox -t raw -r 44100 -e signed -b 16 -c 2 " + FolderText() + "in.raw " + in;
    if (std::system(toWav.c_str()) != 0) {
        state.SkipWithError("sox could not make the input");
        return;
    }
    const std::string cmd = "sox " + in + " -r 48000 " + out + " rate -h";
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("sox failed");
            break;
        }
        state.SetIterationTime(Seconds(t0));
    }
    state.counters["x_realtime"] = benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoxRateHigh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void Stretch(benchmark::State& state, int method)
{
    ProjektInfo* src = Source();
    if (!src) {
        state.SkipWithError("no source");
        return;
    }
    const int32_t outFrames = static_cast<int32_t>(kTenMinutes * 1.25);
    ProjektInfo* dst = MakeProject(method == 2 ? "Voc.HDP" : "Splice.HDP", outFrames, false);
    SampleInfo* s = ListFirst<SampleInfo>(&src->pi_Samples);
    SampleInfo* d = ListFirst<SampleInfo>(&dst->pi_Samples);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (method == 2) {
            PhaseVocoderStretch(s, d, 2 * kTenMinutes, 0, 0, 1.25, kRate, 2, 2, 0);
            PhaseVocoderStretch(s, d, 2 * kTenMinutes, 0, 0, 1.25, kRate, 2, 2, 1);
        } else {
            SpliceStretchRange(s, d, 0, kTenMinutes, 0, 1.25, 1000);
        }
        WriteAllPagesForProjekt(dst);
        state.SetIterationTime(Seconds(t0));
    }
    state.counters["x_realtime"] = benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    CloseAndDeleteProjekt(dst);
}

void BM_PhaseVocoderStretch125(benchmark::State& state)
{
    Stretch(state, 2);
}
BENCHMARK(BM_PhaseVocoderStretch125)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SpliceStretch125(benchmark::State& state)
{
    Stretch(state, 1);
}
BENCHMARK(BM_SpliceStretch125)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// An hour of stereo converted block-wise: the peak resident memory of the process after it.
void BM_HourConversionResidentMemory(benchmark::State& state)
{
    ProjektInfo* hour = MakeProject("Hour.HDP", kRate * 3600, true);
    if (!hour) {
        state.SkipWithError("no hour");
        return;
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ProjektInfo* q = ResampleToNewProjekt(hour, 48000.0 / kRate, "HourOut.HDP", FolderText().c_str(), 64, 48000);
        if (!q) {
            state.SkipWithError("conversion failed");
            break;
        }
        WriteAllPagesForProjekt(q);
        state.SetIterationTime(Seconds(t0));
        CloseAndDeleteProjekt(q);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    CloseAndDeleteProjekt(hour);
}
BENCHMARK(BM_HourConversionResidentMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
