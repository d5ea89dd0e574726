// How fast a 10-minute FLAC and MP3 file (44.1 kHz stereo, made by ffmpeg) import into a
// hard-disk wave project, against `ffmpeg -i f -c:a pcm_s16le out.wav` making the same 16-bit
// WAV file in the same folder (ffmpeg leaves its file to the system's write-back; the import
// has its files on the disk before they take their names). The files a run made are removed
// outside the timing on both sides. Reported as x_realtime (seconds of audio per second).
#include "cd/media/MediaImport.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/VPointer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr double kSeconds = 600.0;

struct MediaFiles {
    std::string folder;
    std::string flac, mp3;
    MediaFiles()
    {
        folder = (std::filesystem::temp_directory_path() / "zub-media-bench").string();
        std::filesystem::create_directories(folder);
        flac = folder + "/ten.flac";
        mp3 = folder + "/ten.mp3";
        const std::string source =
            "ffmpeg -y -v quiet -f lavfi -i \"aevalsrc=0.4*sin(440*2*PI*t)+0.1*random(0)|0.3*sin(550*2*PI*t):s=44100:d=600\" ";
        if (!std::filesystem::exists(flac))
            std::system((source + "-c:a flac '" + flac + "'").c_str());
        if (!std::filesystem::exists(mp3))
            std::system((source + "-c:a libmp3lame -b:a 192k '" + mp3 + "'").c_str());
        InitPrim();
        std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s/", folder.c_str());
    }
};

MediaFiles& Files()
{
    static MediaFiles files;
    return files;
}

void Import(benchmark::State& state, const std::string& path)
{
    const std::string project = Files().folder + "/Imported.HDP";
    for (auto _ : state) {
        ContinueFlag = 1;
        ProjektInfo* p = ImportMediaFileAs(path.c_str(), project.c_str(), 0);
        if (!p) {
            state.SkipWithError("import failed");
            break;
        }
        state.PauseTiming();
        DeleteProjekt(p);
        for (const char* name : {"/Imported.WAV", "/Imported.H0", "/Imported.HDP"})
            std::filesystem::remove(Files().folder + name);
        state.ResumeTiming();
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void FfmpegCommand(benchmark::State& state, const std::string& path)
{
    const std::string wav = Files().folder + "/Reference.wav";
    std::filesystem::remove(wav);
    for (auto _ : state) {
        std::system(("ffmpeg -v quiet -i '" + path + "' -c:a pcm_s16le '" + wav + "'").c_str());
        state.PauseTiming();
        std::filesystem::remove(wav);
        state.ResumeTiming();
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ImportFlac(benchmark::State& state) { Import(state, Files().flac); }
void BM_FfmpegFlac(benchmark::State& state) { FfmpegCommand(state, Files().flac); }
void BM_ImportMp3(benchmark::State& state) { Import(state, Files().mp3); }
void BM_FfmpegMp3(benchmark::State& state) { FfmpegCommand(state, Files().mp3); }

BENCHMARK(BM_ImportFlac)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegFlac)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
