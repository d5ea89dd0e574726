// How fast the track copy reads a 70-minute disc image that is in the page cache: fourteen
// 5-minute tracks copied one after another through paranoia into one WAV file, in each copy
// mode. Reported as x_realtime (seconds of audio per second of copying) and MB_per_s.
// BurstAgainstCdParanoia copies the whole disc in burst mode and, where it is installed, has
// `cd-paranoia -Z` read the same image into one WAV file, the two in turn for three rounds; it
// reports each side's median and the ratio (cd-paranoia's time / ours: above 1 we are faster).
// Before the rounds each side copies once unmeasured, and the rounds alternate which goes first.
#include "cd/read/CdExtract.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/resource.h>

namespace {

constexpr int kTracks = 14;
constexpr int kTrackFrames = 5 * 60 * 75;

struct ImageFiles {
    std::string folder;
    std::string cue;
    ImageFiles()
    {
        folder = (std::filesystem::temp_directory_path() / "zub-cd-bench").string();
        std::filesystem::create_directories(folder);
        cue = folder + "/disc.cue";
        const std::string bin = folder + "/disc.bin";
        std::ofstream b(bin, std::ios::binary | std::ios::trunc);
        std::string sheet = "FILE \"disc.bin\" BINARY\r\n";
        std::vector<char> sector(2352);
        uint32_t x = 2463534242u;
        for (int t = 0; t < kTracks; ++t) {
            const int at = t * kTrackFrames;
            char line[96];
            std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\r\n    INDEX 01 %02d:%02d:%02d\r\n", t + 1, at / 4500,
                          at / 75 % 60, at % 75);
            sheet += line;
            for (int s = 0; s < kTrackFrames; ++s) {
                for (char& c : sector) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    c = static_cast<char>(x);
                }
                b.write(sector.data(), static_cast<std::streamsize>(sector.size()));
            }
        }
        std::ofstream(cue, std::ios::binary) << sheet;
        b.close();
        // Into the page cache.
        std::ifstream in(bin, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        }
    }
    ~ImageFiles()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

ImageFiles& Image();

void CopyDisc(benchmark::State& state)
{
    ImageFiles& image = Image();
    CdDriveEntry drive;
    drive.info = NewDriveRecord();
    drive.info.di_HostAdapter = kImageHostAdapter;
    drive.info.di_CopyMode = static_cast<int32_t>(state.range(0));
    drive.source = image.cue;
    CSCSICD cd(drive);
    if (cd.ReadMaxTracks() != kTracks) {
        state.SkipWithError("the image does not open");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        CHDSave wave(image.folder + "/copy.wav");
        for (int n = 1; n <= kTracks; ++n) {
            TTrackList t {};
            t.tl_Track = static_cast<uint8_t>(n);
            cd.ReadTrackInfo(t);
            CDAC job(cd, wave, t.tl_Start, t.tl_Length);
            job.Copy();
            if (job.Lasterror()) {
                state.SkipWithError("the copy failed");
                return;
            }
        }
        bytes += wave.DataBytes();
        // The WAV goes: what is measured is the reading and writing, not a disk's flush.
        wave.Abandon();
    }
    const double audioSeconds = static_cast<double>(bytes) / 176400.0;
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

ImageFiles& Image()
{
    static ImageFiles image;
    return image;
}

double CpuSeconds(int who);

// One whole-disc copy in burst mode; its seconds, or a negative number when it failed. cpu gets
// the processor seconds of the same stretch.
double OurBurstCopy(double* cpu = nullptr)
{
    const double c0 = CpuSeconds(RUSAGE_SELF);
    ImageFiles& image = Image();
    CdDriveEntry drive;
    drive.info = NewDriveRecord();
    drive.info.di_HostAdapter = kImageHostAdapter;
    drive.info.di_CopyMode = 2;
    drive.source = image.cue;
    const auto t0 = std::chrono::steady_clock::now();
    CSCSICD cd(drive);
    if (cd.ReadMaxTracks() != kTracks)
        return -1;
    CHDSave wave(image.folder + "/ours.wav");
    // As the copy command does.
    wave.Reserve(int64_t(kTracks) * kTrackFrames * kCdReadSectorBytes);
    for (int n = 1; n <= kTracks; ++n) {
        TTrackList t {};
        t.tl_Track = static_cast<uint8_t>(n);
        cd.ReadTrackInfo(t);
        CDAC job(cd, wave, t.tl_Start, t.tl_Length);
        job.Copy();
        if (job.Lasterror())
            return -1;
    }
    // cd-paranoia closes its file without a flush to the disk: ours is left unnamed the same way.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (cpu)
        *cpu = CpuSeconds(RUSAGE_SELF) - c0;
    wave.Abandon();
    return seconds;
}

double PeerBurstCopy()
{
    ImageFiles& image = Image();
    const std::string out = image.folder + "/peer.wav";
    const std::string command =
        "cd-paranoia -q -Z -c -d '" + image.cue + "' -w 1- '" + out + "' >/dev/null 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return status == 0 ? seconds : -1;
}

// Processor seconds (user and system) of this process or of its ended children: on a loaded
// machine the wall times of the two sides wait on the same disk and say little on their own.
double CpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BurstAgainstCdParanoia(benchmark::State& state)
{
    const bool peer = std::system("cd-paranoia --version >/dev/null 2>&1") == 0;
    Image();  // written before the rounds
    // One copy of each side first, not counted: the first copy after the image was written
    // takes memory pages nothing used for a while, which on a virtual machine that hands free
    // pages back to its host costs several times the copy itself; whichever side came first
    // paid for it.
    OurBurstCopy();
    if (peer)
        PeerBurstCopy();
    for (auto _ : state) {
        std::vector<double> ours, theirs, oursCpu, theirsCpu;
        for (int round = 0; round < 3; ++round) {
            // The sides take turns at going first: each finds the pages the other just freed.
            double a = 0, b = 0, oc = 0, tc = 0;
            const auto runOurs = [&] { a = OurBurstCopy(&oc); };
            const auto runTheirs = [&] {
                const double k0 = CpuSeconds(RUSAGE_CHILDREN);
                b = peer ? PeerBurstCopy() : 0;
                tc = CpuSeconds(RUSAGE_CHILDREN) - k0;
            };
            if (round % 2 == 0) {
                runOurs();
                runTheirs();
            } else {
                runTheirs();
                runOurs();
            }
            oursCpu.push_back(oc);
            theirsCpu.push_back(tc);
            if (a < 0 || b < 0) {
                state.SkipWithError(a < 0 ? "our copy failed" : "cd-paranoia failed");
                return;
            }
            ours.push_back(a);
            theirs.push_back(b);
            std::printf("round %d: ours %.3f s (cpu %.3f), cd-paranoia -Z %.3f s (cpu %.3f), ratio %.2f (cpu %.2f)\n",
                        round + 1, a, oursCpu.back(), b, theirsCpu.back(), peer ? b / a : 0.0,
                        peer ? theirsCpu.back() / oursCpu.back() : 0.0);
        }
        state.SetIterationTime(Median(ours));
        state.counters["ours_s"] = Median(ours);
        if (peer) {
            state.counters["cdparanoia_s"] = Median(theirs);
            state.counters["ratio"] = Median(theirs) / Median(ours);
            state.counters["cpu_ratio"] = Median(theirsCpu) / Median(oursCpu);
        }
    }
}

} // namespace

// Modes: 0 Normal (verified), 1 Sektor-Synchronisation, 2 Burst Copy.
BENCHMARK(CopyDisc)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BurstAgainstCdParanoia)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
