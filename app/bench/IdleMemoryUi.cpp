// What the program keeps in anonymous memory (heap, mappings of its own, the private pages of the
// libraries it loaded, stacks) while it sits idle: started as it starts (wired, with its main
// frame, offscreen), a 1 GB 16-bit stereo WAV opened in place in a window, then four more
// five-second WAVs each in a window of its own. The counters give the process's anonymous MiB
// (/proc/self/smaps_rollup) idle with the large file open and the growth per further open file,
// read once every window has packed its picture, as a window left alone does.
//
//   app_bench_IdleMemoryUi (Release or RelWithDebInfo build)
//
// The offscreen platform keeps the main window's own picture on the heap (the X11 one keeps it in
// shared memory, which is not anonymous), so the figure here is a little above the program's on a
// desktop. The files are written once into a temporary folder and removed at the end.

#include "app/bench/BenchProgram.h"
#include "app/Wiring.h"
#include "platform/ui/WinApp.h"
#include "shell/OpenByType.h"
#include "shell/ui/App.h"
#include "shell/ui/UiBridgeQt.h"
#include "shell/ui/Zub4View.h"
#include "shell/ui/draw/ViewDraw.h"
#include "platform/ui/DocView.h"
#include "store/Projekt.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path gFolder;

// A 16-bit stereo 44.1 kHz WAV of `frames` frames of a quiet noise.
std::string WriteWav(const char* name, int64_t frames)
{
    const std::string path = (gFolder / name).string();
    std::ofstream out(path, std::ios::binary);
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char((v >> (8 * i)) & 0xFF));
    };
    const uint32_t dataBytes = uint32_t(frames * 4);
    out.write("RIFF", 4);
    le(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    le(16, 4);
    le(1, 2);
    le(2, 2);
    le(44100, 4);
    le(44100 * 4, 4);
    le(4, 2);
    le(16, 2);
    out.write("data", 4);
    le(dataBytes, 4);
    std::vector<int16_t> block(1 << 20);
    uint32_t x = 1;
    for (int64_t left = frames * 2; left > 0;) {
        const int64_t n = std::min<int64_t>(left, int64_t(block.size()));
        for (int64_t i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            block[size_t(i)] = int16_t(int16_t(x >> 16) / 8);
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n * 2));
        left -= n;
    }
    return path;
}

// The process's anonymous memory in MiB.
double AnonymousMiB()
{
    FILE* in = std::fopen("/proc/self/smaps_rollup", "r");
    if (!in)
        return -1;
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, in))
        if (std::sscanf(line, "Anonymous: %lld kB", &kib) == 1)
            break;
    std::fclose(in);
    return double(kib) / 1024.0;
}

// Events run until every given window has packed its picture (as each does once left alone).
bool SettleIdle(const std::vector<ProjektInfo*>& projects)
{
    for (int round = 0; round < 1200; ++round) {
        bool packed = true;
        for (ProjektInfo* p : projects)
            if (CZub4View* view = GetProjektView(p); view && !view->IsBackBufferPacked())
                packed = false;
        if (packed) {
            QApplication::processEvents();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QApplication::processEvents();
    }
    return false;
}

void BM_IdleWithAGigabyteWavOpen(benchmark::State& state)
{
    const std::string big = WriteWav("Big.wav", (int64_t(1) << 30) / 4);
    std::vector<std::string> small;
    for (const char* name : {"S1.wav", "S2.wav", "S3.wav", "S4.wav"})
        small.push_back(WriteWav(name, 44100 * 5));
    // A first open builds the overview file, which every later open reuses.
    if (ProjektInfo* p = OpenFileByType(big.c_str(), 1, 1))
        if (CZub4View* view = GetProjektView(p))
            view->GetDocument()->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    double idle = 0, perFile = 0;
    for (auto _ : state) {
        std::vector<ProjektInfo*> open;
        open.push_back(OpenFileByType(big.c_str(), 1, 1));
        if (!open.back() || !SettleIdle(open)) {
            state.SkipWithError("the large WAV did not open or its window did not settle");
            break;
        }
        const double withBig = AnonymousMiB();
        for (const std::string& path : small)
            open.push_back(OpenFileByType(path.c_str(), 1, 1));
        if (!SettleIdle(open)) {
            state.SkipWithError("a small WAV did not open or its window did not settle");
            break;
        }
        const double withAll = AnonymousMiB();
        idle += withBig;
        perFile += (withAll - withBig) / double(small.size());
        state.PauseTiming();
        // Closed as the user closes them: through their documents, newest first.
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (CZub4View* view = GetProjektView(*it))
                view->GetDocument()->OnCloseDocument();
        QApplication::processEvents();
        // The closed windows are deleted later, which the program's event loop does at once;
        // events run by hand leave them, and the next round would count them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["idle_anon_MiB"] = idle / n;
    state.counters["per_file_MiB"] = perFile / n;
}
BENCHMARK(BM_IdleWithAGigabyteWavOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return RunProgramBenchmarks(argc, argv, "zub_bench_idlememory", &gFolder);
}
