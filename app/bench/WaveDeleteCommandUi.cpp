// Deleting 10 minutes from the middle of an hour-long 16-bit stereo WAV opened in place, and
// undoing it, the way the user does it: the program started as it starts (wired, with its main
// frame and project window, offscreen), the range set, the delete and undo commands sent to the
// frame. Beside it the same delete and undo through the edit functions alone, on the same
// project, with the same writes of the pages: the command path should cost at most a little
// more. Each runs with the step's journal (argument 1) and without any (argument 0: the plain
// moves, undo copy, write-backs and syncs); the counters give each step's wall and CPU seconds
// (user and system, the whole process) and the bytes it handed to write calls.
//
//   app_bench_WaveDeleteCommandUi (Release or RelWithDebInfo build)
//
// The WAV (635 MB) is written once into a temporary folder and removed at the end. Boxes and
// questions are answered at once (and printed), so nothing waits for a user.

#include "app/bench/BenchProgram.h"
#include "app/Wiring.h"
#include "edit/WaveEdits.h"
#include "platform/ui/Frame.h"
#include "platform/ui/WinApp.h"
#include "shell/OpenByType.h"
#include "shell/ui/App.h"
#include "shell/ui/UiBridgeQt.h"
#include "shell/ui/commands/VipDocCommands.h"
#include "shell/ui/commands/WaveEditCommands.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/WavJournal.h"
#include "store/WaveUndo.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
constexpr int64_t kHour = int64_t(kRate) * 3600;
constexpr int32_t kFrom = kRate * 25 * 60; // the 10 minutes from 25:00 to 35:00
constexpr int32_t kTo = kRate * 35 * 60;

fs::path gFolder;
ProjektInfo* gProject = nullptr;
CMDIFrameWnd* gFrame = nullptr;

void PutLe(std::ofstream& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(char((v >> (8 * i)) & 0xFF));
}

// The hour of noise-like 16-bit stereo as a plain WAV.
std::string WriteHourWav()
{
    const std::string path = (gFolder / "Hour.wav").string();
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = uint32_t(kHour * 4);
    out.write("RIFF", 4);
    PutLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 2, 2);
    PutLe(out, kRate, 4);
    PutLe(out, kRate * 4, 4);
    PutLe(out, 4, 2);
    PutLe(out, 16, 2);
    out.write("data", 4);
    PutLe(out, dataBytes, 4);
    std::vector<int16_t> block(1 << 20);
    uint32_t x = 1;
    for (int64_t left = kHour * 2; left > 0;) {
        const int64_t n = std::min<int64_t>(left, int64_t(block.size()));
        for (int64_t i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            block[size_t(i)] = int16_t(int16_t(x >> 16) / 4);
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n * 2));
        left -= n;
    }
    // On the disk before anything is timed: the benchmark that runs first would otherwise share
    // the disk with the write-back of the whole hour, and the command route would seem slower.
    out.close();
    if (const int fd = ::open(path.c_str(), O_RDONLY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return path;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The CPU seconds of the process so far, user and system (the copies in the kernel count).
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// The bytes the process has handed to write calls so far.
int64_t WrittenBytes()
{
    FILE* io = std::fopen("/proc/self/io", "r");
    if (!io)
        return 0;
    char key[32];
    long long value = 0;
    int64_t written = 0;
    while (std::fscanf(io, "%31s %lld", key, &value) == 2)
        if (std::strcmp(key, "wchar:") == 0)
            written = value;
    std::fclose(io);
    return written;
}

// One timed step: wall seconds, CPU seconds and bytes written, summed over the iterations.
struct Tally {
    double wall = 0, cpu = 0;
    int64_t bytes = 0;
};

template <typename Step>
double Measure(Tally& tally, Step&& step)
{
    const int64_t w0 = WrittenBytes();
    const double c0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    step();
    const double wall = Seconds(t0);
    tally.wall += wall;
    tally.cpu += CpuSeconds() - c0;
    tally.bytes += WrittenBytes() - w0;
    return wall;
}

void SetRange(ProjektInfo* p)
{
    p->pi_RangeInfo.ri_Left = kFrom;
    p->pi_RangeInfo.ri_Right = kTo;
}

void WriteBack(ProjektInfo* p)
{
    WriteAllPagesForProjekt(p);
    if (PlayListEntry* e = ListFirst<PlayListEntry>(&p->pi_UndoHistory))
        WriteAllPagesForProjekt(e->pl_Projekt);
}

void Report(benchmark::State& state, const Tally& del, const Tally& undo)
{
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["delete_s"] = del.wall / n;
    state.counters["delete_cpu_s"] = del.cpu / n;
    state.counters["delete_MB"] = double(del.bytes) / 1e6 / n;
    state.counters["undo_s"] = undo.wall / n;
    state.counters["undo_cpu_s"] = undo.cpu / n;
    state.counters["undo_MB"] = double(undo.bytes) / 1e6 / n;
}

// Through the frame's command routing, as the Del key and the undo command reach the document.
void BM_DeleteAndUndoThroughTheCommands(benchmark::State& state)
{
    WavJournalsOffForMeasuring = state.range(0) == 0;
    Tally del, undo;
    for (auto _ : state) {
        SetRange(gProject);
        const double d = Measure(del, [] {
            gFrame->SendCommand(ID_EDIT_DELETE);
            WriteBack(gProject);
        });
        const bool deleted = gProject->pi_Length == kHour - (kTo - kFrom);
        const double u = Measure(undo, [] {
            gFrame->SendCommand(ID_UNDO);
            WriteBack(gProject);
        });
        if (!deleted || gProject->pi_Length != kHour) {
            state.SkipWithError("the commands did not delete and undo");
            break;
        }
        state.SetIterationTime(d + u);
    }
    WavJournalsOffForMeasuring = false;
    Report(state, del, undo);
}
BENCHMARK(BM_DeleteAndUndoThroughTheCommands)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The edit functions alone on the same project.
void BM_DeleteAndUndoThroughTheEditFunctions(benchmark::State& state)
{
    WavJournalsOffForMeasuring = state.range(0) == 0;
    Tally del, undo;
    for (auto _ : state) {
        SetRange(gProject);
        int deleted = 0, undone = 0;
        const double d = Measure(del, [&] {
            deleted = DeleteWaveRange(gProject, 61378);
            WriteBack(gProject);
        });
        const double u = Measure(undo, [&] {
            undone = UndoLastEdit(gProject);
            WriteBack(gProject);
        });
        if (!deleted || !undone || gProject->pi_Length != kHour) {
            state.SkipWithError("delete or undo failed");
            break;
        }
        state.SetIterationTime(d + u);
    }
    WavJournalsOffForMeasuring = false;
    Report(state, del, undo);
}
BENCHMARK(BM_DeleteAndUndoThroughTheEditFunctions)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunProgramBenchmarks(
        argc, argv, "zub_bench_wavedelete_cmd", &gFolder,
        [] {
            Settings.UndoFlags |= kUndoFlagWave;
            Settings.PhysicalUndoLevels = 3;
            const std::string wav = WriteHourWav();
            gProject = OpenFileByType(wav.c_str(), 1, 1);
            gFrame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
            QApplication::processEvents();
            if (!gProject || !gFrame)
                std::fprintf(stderr, "the WAV did not open\n");
            return gProject && gFrame;
        },
        [] {
            if (gProject)
                DeleteProjekt(gProject);
        });
}
