// Project files: saving and loading a large VIP, and opening a 1 GB hard-disk project, which
// must read no sample data and so cost about what opening the same WAV in place with its
// overview file costs.
//
//   store_bench_ProjektFiles --benchmark_filter=. (Release build)
//
// The files live in a folder beside the executable (inside the build folder) and go again
// when the run ends; the 1 GB WAV is a sparse file.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/QuietUiBridge.h"
#include "platform/UiBridge.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/PlayList.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/SystemBase.h"
#include "store/VipChunks.h"
#include "store/SampleOps.h"

namespace fs = std::filesystem;

namespace {

QuietUiBridge gQuiet;

// The process id in the name gives simultaneous runs separate folders, so the cleanup at the end
// of one run doesn't delete the files of another. The path is worked out once and then reused.
fs::path Folder()
{
    static const fs::path folder =
        fs::read_symlink("/proc/self/exe").parent_path() / ("zub_bench_projekt_" + std::to_string(::getpid()));
    return folder;
}

// Every benchmark calls this first, because a filter may leave any of the others out; the static
// flag lets only the first call do the work.
void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SetUiBridge(&gQuiet);
    InitPrim();
    fs::create_directories(Folder());
}

ProjektInfo* Make(const char* name, int32_t kind, int32_t count, int32_t length)
{
    // np_Directory points into this string, so it has to live until CreateProjekt has returned.
    const std::string folder = Folder().string() + "/";
    NewProjektInfo r{};
    r.np_Length = length;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = count;
    r.np_Name = name;
    r.np_Directory = folder.c_str();
    r.np_Kind = kind;
    r.np_SampleRate = 44100;
    r.np_Tempo = 120.0;
    r.np_PPQ = 384;
    return CreateProjekt(&r);
}

// 64 tracks, 10,000 objects over 16 sources, 1,000 markers, a few curve points per track.
ProjektInfo* BigVip()
{
    // Built on the first call and then shared by the save and load benchmarks, which must not
    // delete it. The source projects stay open as well, since the objects point to them.
    static ProjektInfo* vip = nullptr;
    if (vip)
        return vip;
    ProjektInfo* sources[16];
    for (int i = 0; i < 16; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "src%02d.RAP", i);
        sources[i] = Make(name, PK_WAVE, 1, 200000);
        sources[i]->pi_Saved = 1;
    }
    vip = Make("big.VIP", PK_VIP, 64, 50000000);
    int n = 0;
    int t = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        // Spreads the remainder over the first tracks: 10000 / 64 is 156 with 16 left over, so
        // tracks 0 to 15 get 157 objects and the other 48 get 156, which is 2512 + 7488 = 10000.
        const int objects = 10000 / 64 + (t < 10000 % 64 ? 1 : 0);
        for (int k = 0; k < objects; ++k, ++n) {
            // n runs on across the tracks, so the sources take turns and each is used by 625
            // objects.
            ProjektInfo* src = sources[n % 16];
            PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
            o->pl_Sample = LockSample(ListFirst<SampleInfo>(&src->pi_Samples));
            o->pl_Projekt = src;
            o->pl_From = 0;
            o->pl_To = 100000;
            // Objects of 100000 frames start 150000 apart, leaving gaps of 50000. The last one of
            // a full track (k = 156) ends at 23,500,000, well inside the VIP's 50,000,000 frames.
            o->pl_Pos = k * 150000;
            o->pl_PosEnd = o->pl_Pos + 100000;
            o->pl_FadeIn = 100;
            if (k % 7 == 0)
                o->pl_EQ.eq_Band[1].eb_Level = 3.0f;
            InsertObjectByPosition(track, o);
        }
        // k & 1 alternates between 0 and 1, so four of the eight points go to each.
        for (int k = 0; k < 8; ++k)
            InsertCurvePoint(track, k & 1, k * 1000, 1000 * k, 0);
        ++t;
    }
    for (int m = 0; m < 1000; ++m)
        InsertMarkerEntry(vip, m * 4410, "Marke");
    return vip;
}

void BM_SaveVip(benchmark::State& state)
{
    Setup();
    ProjektInfo* vip = BigVip();
    const std::string path = (Folder() / "big.VIP").string();
    for (auto _ : state)
        if (!SaveProjektFile(vip, path.c_str(), 0, 1)) {
            state.SkipWithError("save failed");
            break;
        }
    state.counters["bytes"] = double(fs::file_size(path));
}
BENCHMARK(BM_SaveVip)->Unit(benchmark::kMillisecond);

void BM_LoadVip(benchmark::State& state)
{
    Setup();
    ProjektInfo* vip = BigVip();
    // Saved here under its own name, outside the timed loop, so that loading does not depend on
    // BM_SaveVip having run.
    const std::string path = (Folder() / "saved.VIP").string();
    SaveProjektFile(vip, path.c_str(), 0, 1);
    for (auto _ : state) {
        ProjektInfo* q = OpenProjektFile(path.c_str(), 1);
        state.PauseTiming();
        int32_t objects = 0;
        // Both arms of the conditional must have the same type, so a failed load walks the source
        // VIP instead; the !q test below still reports it.
        for (SampleInfo* t : q ? ListItems<SampleInfo>(q->pi_Samples) : ListItems<SampleInfo>(vip->pi_Samples))
            objects += t->si_ObjectCount;
        if (!q || objects != 10000 || q->pi_MarkerCount != 1000) {
            state.SkipWithError("load incomplete");
            break;
        }
        DeleteProjekt(q);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadVip)->Unit(benchmark::kMillisecond);

// A sparse 1 GB 16-bit stereo WAV, opened once in place (which leaves its overview file) and
// saved as its hard-disk project file.
std::string BigWav()
{
    const fs::path path = Folder() / "huge.wav";
    // The overview and the project file are made only together with the WAV, so later calls return
    // at once.
    if (fs::exists(path))
        return path.string();
    const uint32_t dataBytes = 1024u * 1024u * 1024u;
    {
        std::ofstream out(path, std::ios::binary);
        auto le32 = [&](uint32_t v) { out.put(char(v)).put(char(v >> 8)).put(char(v >> 16)).put(char(v >> 24)); };
        auto le16 = [&](uint32_t v) { out.put(char(v)).put(char(v >> 8)); };
        // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
        // for the data header make 36, plus the samples.
        out.write("RIFF", 4);
        le32(36 + dataBytes);
        out.write("WAVEfmt ", 8);
        le32(16);
        le16(1);
        le16(2);
        le32(44100);
        le32(44100 * 4);
        le16(4);
        le16(16);
        out.write("data", 4);
        le32(dataBytes);
    }
    // Extends the 44 header bytes to the full length without writing samples. The stream's block
    // has ended by now, so the header is flushed and the file closed before it is resized.
    fs::resize_file(path, 44 + uint64_t(dataBytes));
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    if (p) {
        char hdp[260];
        GetProjektPath(p, hdp);
        SaveProjektFile(p, hdp, 0, 1);
        DeleteProjekt(p);
    }
    return path.string();
}

void BM_OpenWavInPlaceWithOverview(benchmark::State& state)
{
    Setup();
    const std::string wav = BigWav();
    for (auto _ : state) {
        ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        if (!p) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        // Closing is kept out of the measured time, so the figure covers the open alone.
        DeleteProjekt(p);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWavInPlaceWithOverview)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenHdProject1GB(benchmark::State& state)
{
    Setup();
    const std::string hdp = (Folder() / "huge.HDP").string();
    // Called for its side effect: it saves the project file opened below, so the returned WAV path
    // is not needed.
    BigWav();
    for (auto _ : state) {
        ProjektInfo* p = OpenWaveProjekt(hdp.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
        // A stereo 16-bit frame takes 4 bytes, so 1 GiB of samples must give 268,435,456 frames.
        if (!p || p->pi_Length != 1024 * 1024 * 1024 / 4) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        DeleteProjekt(p);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenHdProject1GB)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code, a folder that cannot be removed neither throws nor changes the exit
    // status.
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
