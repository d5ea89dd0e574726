// The parametric equaliser's five sections on 10 minutes of 16-bit stereo at 44.1 kHz, against
// sox's `equalizer` with the same five bands on the same samples, the two in turn for three
// rounds. Ours takes the 16-bit values, filters them as an interleaved pair and stores them as
// 16-bit values again, all in memory; sox also reads and writes its WAV files, so the ratio
// (sox's processor time / ours: above 1 we are faster) leans towards us by its file work. Each
// round also runs the sections one value at a time (the pair as one channel: the same arithmetic
// without the two lanes) to show what the lanes bring.
//
//   effects_bench_EqAgainstSox (Release build)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

#include "effects/EqKernel.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = kRate * 600;

struct Band {
    float frequency, q, gain;
};
constexpr Band kBands[] = {{80, 0.7f, 4}, {400, 1.0f, -3}, {1500, 2.0f, 2}, {5000, 1.0f, -4}, {12000, 0.8f, 3}};

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::filesystem::path Folder()
{
    return std::filesystem::temp_directory_path() / ("zub_bench_eq_" + std::to_string(::getpid()));
}

void BM_EqAgainstSox(benchmark::State& state)
{
    std::vector<int16_t> samples(size_t(kFrames) * 2);
    double phase = 0;
    uint32_t x = 3;
    for (int32_t i = 0; i < kFrames; ++i) {
        phase += 2 * 3.14159265358979 * (110.0 + 40.0 * std::sin(i * 1e-5)) / kRate;
        x = x * 1664525u + 1013904223u;
        const double v = 9000 * std::sin(phase) + 3000 * std::sin(3.1 * phase) + int16_t(x >> 16) / 16;
        samples[2 * size_t(i)] = int16_t(v);
        samples[2 * size_t(i) + 1] = int16_t(-v * 0.8);
    }
    std::filesystem::create_directories(Folder());
    const std::string raw = (Folder() / "in.raw").string(), in = (Folder() / "in.wav").string(),
                      out = (Folder() / "out.wav").string();
    if (FILE* f = std::fopen(raw.c_str(), "wb")) {
        std::fwrite(samples.data(), 2, samples.size(), f);
        std::fclose(f);
    }
    const bool sox = std::system(("sox -t raw -r 44100 -e signed -b 16 -c 2 " + raw + " " + in).c_str()) == 0;
    std::string soxCommand = "sox " + in + " " + out;
    for (const Band& b : kBands) {
        char band[96];
        std::snprintf(band, sizeof band, " equalizer %g %gq %g", b.frequency, b.q, b.gain);
        soxCommand += band;
    }
    EqParams params;
    for (const Band& b : kBands)
        AddEqSection(params, b.frequency, b.q, b.gain);
    ComputeEqResponse(params, kRate);
    std::vector<float> values(samples.size());
    std::vector<int16_t> result(samples.size());
    auto ours = [&](int32_t channels) {
        const double c0 = CpuSeconds(RUSAGE_SELF);
        for (size_t i = 0; i < samples.size(); ++i)
            values[i] = samples[i];
        EqKernel kernel;
        EqFilter(params, kernel, true);
        EqProcessValues(params, kernel, values, values, channels);
        for (size_t i = 0; i < values.size(); ++i)
            result[i] = int16_t(std::clamp(std::lrint(values[i]), -32768l, 32767l));
        return CpuSeconds(RUSAGE_SELF) - c0;
    };
    for (auto _ : state) {
        std::vector<double> pair, single, theirs;
        for (int round = 0; round < 3; ++round) {
            pair.push_back(ours(2));
            single.push_back(ours(1));
            if (sox) {
                const double c0 = CpuSeconds(RUSAGE_CHILDREN);
                if (std::system(soxCommand.c_str()) != 0) {
                    state.SkipWithError("sox failed");
                    return;
                }
                theirs.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
            }
            std::printf("round %d (cpu s): ours %.3f (one value at a time %.3f)", round + 1, pair.back(),
                        single.back());
            if (sox)
                std::printf(", sox equalizer x5 %.3f, ratio %.2f", theirs.back(), theirs.back() / pair.back());
            std::printf("\n");
        }
        state.SetIterationTime(Median(pair));
        state.counters["ours_cpu_s"] = Median(pair);
        state.counters["one_value_at_a_time_cpu_s"] = Median(single);
        if (sox) {
            state.counters["sox_cpu_s"] = Median(theirs);
            state.counters["ratio"] = Median(theirs) / Median(pair);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}
BENCHMARK(BM_EqAgainstSox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
