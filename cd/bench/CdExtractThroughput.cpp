// How fast the track copy reads a 70-minute disc image that is in the page cache: fourteen
// 5-minute tracks copied one after another through paranoia into one WAV file, in each copy
// mode. Reported as x_realtime (seconds of audio per second of copying) and MB_per_s.
#include "cd/read/CdExtract.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

void CopyDisc(benchmark::State& state)
{
    static ImageFiles image;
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

} // namespace

// Modes: 0 Normal (verified), 1 Sektor-Synchronisation, 2 Burst Copy.
BENCHMARK(CopyDisc)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
