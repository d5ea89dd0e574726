// Deleting 10 minutes from the middle of a 1-hour 16-bit stereo hard-disk wave project with wave
// undo on, then undoing it, against a plain copy of the bytes those steps move.
//
//   edit_bench_WaveDelete (Release or RelWithDebInfo build)
//
// The project (one interleaved stereo record, 635 MB) is written once with a real signal into a
// temporary folder; every timed step ends with the dirty pages written back, as the document's
// save does after an edit. The delete copies the 10 minutes into the undo project (106 MB) and
// moves the last 25 minutes down (265 MB); the undo moves them up again and copies the 10
// minutes back. The baseline moves the same bytes with pread/pwrite in 1 MB steps. The same hour
// as a WAV opened in place is deleted and undone with its journal and without any.
//
// InPlaceDeleteAgainstOneSync takes turns, three rounds: the delete on the WAV opened in place
// (with its journal and undo copy, written back), then the bytes it must write (the tail moved
// down, the 10 minutes copied out) written by pread/pwrite and forced onto the disk by one fsync
// of each file. It prints each round, the ratio (ours / the plain writes: the goal is at most
// 1.2) and how many syncs each delete and each undo asked for: of the journal, of the WAV and of
// any other file (the project and undo files).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "platform/QuietUiBridge.h"
#include "edit/EditHooks.h"
#include "store/RecordCopy.h"
#include "store/SampleRuns.h"
#include "edit/WaveEdits.h"
#include "platform/Files.h"
#include "platform/UiBridge.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleFile.h"
#include "store/Settings.h"
#include "store/VPointer.h"
#include "store/OpenFiles.h"
#include "store/WavJournal.h"
#include "store/WaveUndo.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kHour = kRate * 3600;
constexpr int32_t kFrom = kRate * 25 * 60;  // the 10 minutes from 25:00 to 35:00
constexpr int32_t kTo = kRate * 35 * 60;
constexpr int64_t kFrameBytes = 4;

QuietUiBridge gQuiet;

fs::path Folder()
{
    return fs::temp_directory_path() / ("zub_bench_wavedelete_" + std::to_string(::getpid()));
}

ProjektInfo* gProject = nullptr;
std::string gChannelPath;

// A file just written goes onto the disk before anything is timed: the first timed steps would
// otherwise share the disk with its write-back (hundreds of MB).
void SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The hour-long project, made and filled once.
ProjektInfo* Project()
{
    if (gProject)
        return gProject;
    SetUiBridge(&gQuiet);
    InitPrim();
    fs::create_directories(Folder());
    const std::string folder = Folder().string() + "/";
    std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", folder.c_str());
    Settings.UndoFlags |= kUndoFlagWave;
    Settings.PhysicalUndoLevels = 3;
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
    gProject = CreateProjekt(&r);
    if (!gProject)
        return nullptr;
    SampleInfo* ch = ListFirst<SampleInfo>(&gProject->pi_Samples);
    VPointer* p = CreateVPointer(ch, 0, VP_WRITE | VP_REBUILD, 2, VP_HERE, 0);
    uint32_t x = 1;
    for (int64_t i = 0; i < ch->si_Length; ++i) {
        x = x * 1664525u + 1013904223u;
        PutNextSample(p, float(int16_t(x >> 16) / 4));
    }
    FreeVPointer(p, VP_HERE);
    WriteAllPagesForProjekt(gProject);
    gChannelPath = ch->si_Extension ? ch->si_Extension->sf_Path : "";
    SyncFile(gChannelPath);
    return gProject;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void WriteBack(ProjektInfo* p)
{
    WriteAllPagesForProjekt(p);
    if (PlayListEntry* e = ListFirst<PlayListEntry>(&p->pi_UndoHistory))
        WriteAllPagesForProjekt(e->pl_Projekt);
}

// The pieces: the undo copy alone, and the tail move alone (both written back).
void BM_UndoCopyOfTenMinutes(benchmark::State& state)
{
    ProjektInfo* p = Project();
    if (!p) {
        state.SkipWithError("no project");
        return;
    }
    for (auto _ : state) {
        ProjektInfo* u = SaveUndoRange(p, kFrom, kTo, kFrom, kFrom, UNDO_DELETE, 0);
        WriteAllPagesForProjekt(u);
        state.PauseTiming();
        FreeUndoHistory(p);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kTo - kFrom) * kFrameBytes);
}
BENCHMARK(BM_UndoCopyOfTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TailMoveOfTwentyFiveMinutes(benchmark::State& state)
{
    ProjektInfo* p = Project();
    if (!p) {
        state.SkipWithError("no project");
        return;
    }
    SampleInfo* ch = ListFirst<SampleInfo>(&p->pi_Samples);
    for (auto _ : state) {
        // Down and up again, so the project keeps its contents; half of each pair counts.
        CopySampleRange(ch, ch, kTo * 2, kFrom * 2, (kHour - kTo) * 2, 61378);
        WriteAllPagesForProjekt(p);
        state.PauseTiming();
        CopySampleRangeBackward(ch, ch, kFrom * 2, kTo * 2, (kHour - kTo) * 2, 61378);
        WriteAllPagesForProjekt(p);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kHour - kTo) * kFrameBytes);
}
BENCHMARK(BM_TailMoveOfTwentyFiveMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Moves `bytes` from one file position to another with pread/pwrite, a buffer at a time: what
// the delete's data movement costs without its journal.
bool CopyFileBytes(std::vector<char>& buffer, int from, int64_t fromPos, int to, int64_t toPos, int64_t bytes)
{
    for (int64_t done = 0; done < bytes;) {
        const size_t n = size_t(std::min<int64_t>(int64_t(buffer.size()), bytes - done));
        if (::pread(from, buffer.data(), n, fromPos + done) != ssize_t(n) ||
            ::pwrite(to, buffer.data(), n, toPos + done) != ssize_t(n))
            return false;
        done += int64_t(n);
    }
    return true;
}

// The baseline: the bytes the delete moves (tail down, 10 minutes out to another file), moved
// with pread/pwrite in 1 MB steps.
void BM_PlainCopyOfTheMovedBytes(benchmark::State& state)
{
    if (!Project() || gChannelPath.empty()) {
        state.SkipWithError("no project");
        return;
    }
    const int fd = ::open(gChannelPath.c_str(), O_RDWR);
    const std::string other = (Folder() / "plain.raw").string();
    const int out = ::open(other.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || out < 0) {
        state.SkipWithError("cannot open the channel file");
        return;
    }
    std::vector<char> buffer(1 << 20);
    auto copy = [&](int from, int64_t fromPos, int to, int64_t toPos, int64_t bytes) {
        return CopyFileBytes(buffer, from, fromPos, to, toPos, bytes);
    };
    const int64_t cut = (kTo - kFrom) * kFrameBytes, tail = (kHour - kTo) * kFrameBytes;
    for (auto _ : state) {
        bool ok = copy(fd, kFrom * kFrameBytes, out, 0, cut);
        ok = ok && copy(fd, kTo * kFrameBytes, fd, kFrom * kFrameBytes, tail);
        state.PauseTiming();
        // Back as it was (the tail up again from the top down, the 10 minutes in).
        for (int64_t done = 0; ok && done < tail;) {
            const int64_t n = std::min<int64_t>(int64_t(buffer.size()), tail - done);
            const int64_t at = tail - done - n;
            ok = copy(fd, kFrom * kFrameBytes + at, fd, kTo * kFrameBytes + at, n);
            done += n;
        }
        ok = ok && copy(out, 0, fd, kFrom * kFrameBytes, cut);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    ::close(out);
    ::close(fd);
    fs::remove(other);
    state.SetBytesProcessed(int64_t(state.iterations()) * (cut + tail));
}
BENCHMARK(BM_PlainCopyOfTheMovedBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same hour as a plain WAV opened in place: the steps then journal the user's file.
ProjektInfo* gInPlace = nullptr;

ProjektInfo* InPlace()
{
    if (gInPlace || !Project())
        return gInPlace;
    const std::string path = (Folder() / "TenMinutesOut.wav").string();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return nullptr;
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            std::fputc(int((v >> (8 * i)) & 0xFF), out);
    };
    const uint32_t dataBytes = uint32_t(int64_t(kHour) * kFrameBytes);
    std::fwrite("RIFF", 1, 4, out);
    le(36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, out);
    le(16, 4), le(1, 2), le(2, 2), le(kRate, 4), le(kRate * 4, 4), le(4, 2), le(16, 2);
    std::fwrite("data", 1, 4, out);
    le(dataBytes, 4);
    std::vector<int16_t> block(1 << 20);
    uint32_t x = 1;
    for (int64_t left = int64_t(kHour) * 2; left > 0;) {
        const int64_t n = std::min<int64_t>(left, int64_t(block.size()));
        for (int64_t i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            block[size_t(i)] = int16_t(int16_t(x >> 16) / 4);
        }
        std::fwrite(block.data(), 2, size_t(n), out);
        left -= n;
    }
    std::fclose(out);
    SyncFile(path);
    gInPlace = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    return gInPlace;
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

// Delete with undo on, then undo; the two times and the bytes each wrote as counters, their
// sum as the iteration time.
void DeleteThenUndo(benchmark::State& state, ProjektInfo* p)
{
    double deleteTotal = 0, undoTotal = 0;
    int64_t deleteBytes = 0, undoBytes = 0;
    for (auto _ : state) {
        p->pi_RangeInfo.ri_Left = kFrom;
        p->pi_RangeInfo.ri_Right = kTo;
        int64_t w0 = WrittenBytes();
        auto t0 = std::chrono::steady_clock::now();
        const int deleted = DeleteWaveRange(p, 61378);
        WriteBack(p);
        const double d = Seconds(t0);
        deleteBytes += WrittenBytes() - w0;
        w0 = WrittenBytes();
        t0 = std::chrono::steady_clock::now();
        const int undone = UndoLastEdit(p);
        WriteBack(p);
        const double u = Seconds(t0);
        undoBytes += WrittenBytes() - w0;
        if (!deleted || !undone || p->pi_Length != kHour) {
            state.SkipWithError("delete or undo failed");
            break;
        }
        deleteTotal += d;
        undoTotal += u;
        state.SetIterationTime(d + u);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["delete_s"] = deleteTotal / n;
    state.counters["undo_s"] = undoTotal / n;
    state.counters["delete_MB"] = double(deleteBytes) / 1e6 / n;
    state.counters["undo_MB"] = double(undoBytes) / 1e6 / n;
}

void BM_DeleteTenMinutesThenUndo(benchmark::State& state)
{
    ProjektInfo* p = Project();
    if (!p) {
        state.SkipWithError("no project");
        return;
    }
    DeleteThenUndo(state, p);
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * ((kHour - kTo) + (kTo - kFrom)) * kFrameBytes);
}
BENCHMARK(BM_DeleteTenMinutesThenUndo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same on the WAV opened in place, with the step's journal (range 1) or without any (range
// 0: the same moves, undo copy, write-backs and syncs).
void BM_InPlaceDeleteThenUndo(benchmark::State& state)
{
    ProjektInfo* p = InPlace();
    if (!p) {
        state.SkipWithError("the WAV did not open");
        return;
    }
    WavJournalsOffForMeasuring = state.range(0) == 0;
    DeleteThenUndo(state, p);
    WavJournalsOffForMeasuring = false;
}
BENCHMARK(BM_InPlaceDeleteThenUndo)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The syncs of the files, counted through the file layer's test seam (it fails nothing here).
struct SyncCount {
    int journal = 0, wav = 0, other = 0;
};
SyncCount gSyncs;

int CountSync(const char* operation, const char* path)
{
    if (std::strcmp(operation, "sync") != 0)
        return 0;
    const std::string p = path;
    auto endsWith = [&](const char* tail) {
        const size_t n = std::strlen(tail);
        return p.size() >= n && p.compare(p.size() - n, n, tail) == 0;
    };
    if (endsWith(".zjr") || endsWith(".zjr.new"))
        ++gSyncs.journal;
    else if (endsWith(".wav"))
        ++gSyncs.wav;
    else
        ++gSyncs.other;
    return 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_InPlaceDeleteAgainstOneSync(benchmark::State& state)
{
    ProjektInfo* p = InPlace();
    if (!p || gChannelPath.empty()) {
        state.SkipWithError("the WAV did not open");
        return;
    }
    const int fd = ::open(gChannelPath.c_str(), O_RDWR);
    const std::string other = (Folder() / "plain.raw").string();
    const int out = ::open(other.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || out < 0) {
        state.SkipWithError("cannot open the channel file");
        return;
    }
    std::vector<char> buffer(1 << 20);
    auto copy = [&](int from, int64_t fromPos, int to, int64_t toPos, int64_t bytes) {
        return CopyFileBytes(buffer, from, fromPos, to, toPos, bytes);
    };
    const int64_t cut = (kTo - kFrom) * kFrameBytes, tail = (kHour - kTo) * kFrameBytes;
    SetFileFaultHook(CountSync);
    for (auto _ : state) {
        std::vector<double> ours, plain, undo;
        SyncCount deleteSyncs, undoSyncs;
        for (int round = 0; round < 3; ++round) {
            p->pi_RangeInfo.ri_Left = kFrom;
            p->pi_RangeInfo.ri_Right = kTo;
            gSyncs = {};
            auto t0 = std::chrono::steady_clock::now();
            const int deleted = DeleteWaveRange(p, 61378);
            WriteBack(p);
            ours.push_back(Seconds(t0));
            deleteSyncs = gSyncs;
            gSyncs = {};
            t0 = std::chrono::steady_clock::now();
            const int undone = UndoLastEdit(p);
            WriteBack(p);
            undo.push_back(Seconds(t0));
            undoSyncs = gSyncs;
            if (!deleted || !undone || p->pi_Length != kHour) {
                state.SkipWithError("delete or undo failed");
                break;
            }
            t0 = std::chrono::steady_clock::now();
            bool ok = copy(fd, kFrom * kFrameBytes, out, 0, cut) &&
                      copy(fd, kTo * kFrameBytes, fd, kFrom * kFrameBytes, tail) && ::fsync(out) == 0 &&
                      ::fsync(fd) == 0;
            plain.push_back(Seconds(t0));
            // Back as it was (the tail up again from the top down, the 10 minutes in).
            for (int64_t done = 0; ok && done < tail;) {
                const int64_t n = std::min<int64_t>(int64_t(buffer.size()), tail - done);
                const int64_t at = tail - done - n;
                ok = copy(fd, kFrom * kFrameBytes + at, fd, kTo * kFrameBytes + at, n);
                done += n;
            }
            ok = ok && copy(out, 0, fd, kFrom * kFrameBytes, cut);
            if (!ok) {
                state.SkipWithError("copy failed");
                break;
            }
            std::printf("round %d: delete %.3f s, the same bytes with one sync %.3f s, ratio %.2f; undo %.3f s\n",
                        round + 1, ours.back(), plain.back(), ours.back() / plain.back(), undo.back());
        }
        std::printf("syncs per delete: journal %d, WAV %d, other files %d; per undo: journal %d, WAV %d, other "
                    "files %d\n",
                    deleteSyncs.journal, deleteSyncs.wav, deleteSyncs.other, undoSyncs.journal, undoSyncs.wav,
                    undoSyncs.other);
        state.SetIterationTime(Median(ours));
        state.counters["delete_s"] = Median(ours);
        state.counters["one_sync_s"] = Median(plain);
        state.counters["undo_s"] = Median(undo);
        state.counters["ratio"] = Median(ours) / Median(plain);
        state.counters["delete_syncs"] = deleteSyncs.journal + deleteSyncs.wav + deleteSyncs.other;
        state.counters["undo_syncs"] = undoSyncs.journal + undoSyncs.wav + undoSyncs.other;
    }
    SetFileFaultHook(nullptr);
    ::close(out);
    ::close(fd);
    fs::remove(other);
}
BENCHMARK(BM_InPlaceDeleteAgainstOneSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

struct Cleanup {
    ~Cleanup()
    {
        if (gInPlace)
            DeleteProjekt(gInPlace);
        if (gProject) {
            FreeUndoHistory(gProject);
            DeleteProjekt(gProject);
        }
        std::error_code ignored;
        fs::remove_all(Folder(), ignored);
    }
} gCleanup;

} // namespace

BENCHMARK_MAIN();
