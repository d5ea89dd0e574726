// What the room effects cost, side by side with ffmpeg's afir filter on the same material.
//
//  - Convolution: ten minutes of 16-bit interleaved stereo at 44.1 kHz (a RAM project)
//    convolved whole with a 2-second stereo impulse response (a second RAM project) through
//    ApplyConvolution; the counter "x_realtime" is seconds of audio per second of run.
//  - Afir: the same two signals as WAV files through `ffmpeg -i in.wav -i ir.wav -lavfi afir
//    out.wav` (a child process; wall time). Skipped when ffmpeg is not installed.
//  - Reverb/1 and /2: the reverb at quality 1 (half rate) and 2 (full rate) over the same ten
//    minutes with the same impulse response, all shaping at 100 (no damping weights).
//
// All measure wall time (UseRealTime), one thread each for the program's own runs.
//  - ConvolutionAgainstAfir: the convolution with the AVX2/FMA spectrum product (where the
//    processor runs it), with the SSE2 one, and ffmpeg's afir, in turn for three rounds; prints
//    each round's wall and processor seconds and reports the medians and the ratios (ffmpeg's
//    time / ours: above 1 we are faster).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/resource.h>

#include "engine/kernels/CpuInfo.h"
#include "spectral/room/Convolution.h"
#include "spectral/room/Reverb.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

namespace {

// Times the convolution and the reverb on ten minutes of generated stereo and sets the convolution
// against ffmpeg's filter. The two generator functions are pure, so Stereo (projects in RAM) and
// WriteWav (files for the child process) can produce matching material in separate passes. Each
// benchmark brings up the store, builds the impulse response once, sets the effect's global
// parameters, and then makes a new target project for each run outside the measured stretch. The
// store has to be up before the first project is created, and projects are deleted before their
// benchmark returns.
constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 10 * 60 * kRate;
constexpr int32_t kImpulseFrames = 2 * kRate;

// Ties the store to an object's lifetime. The benchmarks hold it as a function-local static, so it
// comes up at the first call, stays up over repeated calls of the same benchmark and goes down at
// program exit. ExitPrim runs only if InitPrim reported success.
struct Store {
    bool up = InitPrim() != 0;
    ~Store()
    {
        if (up)
            ExitPrim();
    }
};

// The phase comes from the frame index alone, so no state carries over between calls. At 44.1 kHz,
// 0.01 radians a frame is about 70 Hz on the left and 0.013 about 91 Hz on the right, with a weak
// tone near 2.6 kHz on both. The sum stays within 8500, well inside 16 bits.
float Signal(int32_t i, int ch)
{
    return static_cast<float>(8000.0 * std::sin(i * (ch ? 0.013 : 0.01)) + 500.0 * std::sin(i * 0.37));
}

// Decaying noise from a hash of the index instead of a generator, so call order does not matter.
// The decay constant is 0.4 x 44100 = 17640 frames; at the end of the two seconds the level is
// down to e^-5, about 135 of 20000.
float Impulse(int32_t i, int ch)
{
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(ch) * 97u;
    // Just the low 16 bits are used below, so the better mixed high bits of the product are folded
    // into them first. The product itself wraps modulo 2^32, which is defined for unsigned values.
    x ^= x >> 15;
    const float noise = static_cast<float>(x & 0xffff) / 32768.0f - 1.0f;
    return 20000.0f * noise * std::exp(-static_cast<float>(i) / (0.4f * kRate));
}

// Builds a RAM project of `frames` stereo frames from a generator; null if it cannot be created.
// The caller owns the result and must pass it to DeleteProjekt.
ProjektInfo* Stereo(const char* name, int32_t frames, float (*value)(int32_t, int))
{
    NewProjektInfo r{};
    r.np_Length = frames;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = 1;
    r.np_Name = name;
    r.np_Directory = "/tmp";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = kRate;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    VPointer* vp = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
    // si_Length counts single values, two a frame, hence i / 2 for the frame and i % 2 for the
    // channel. PutNextSample moves on after writing, so the loop ends before the step that would
    // leave the record.
    for (int32_t i = 0; i + 1 < s->si_Length; ++i)
        PutNextSample(vp, std::round(value(i / 2, i % 2)));
    FreeVPointer(vp, VP_HERE);
    return p;
}

void WriteWav(const std::string& path, int32_t frames, float (*value)(int32_t, int))
{
    FILE* f = std::fopen(path.c_str(), "wb");
    // A file that cannot be opened is passed over silently here; the ffmpeg run that needs it then
    // fails and reports the error.
    if (!f)
        return;
    // Writes the low n bytes of v, lowest first, whatever the host's byte order: 44100 (0xAC44) in
    // four bytes becomes 44 AC 00 00.
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            std::fputc(static_cast<int>((v >> (8 * i)) & 0xff), f);
    };
    // Four bytes a frame: two channels of 16 bits. Ten minutes give 105,840,000 bytes, which fits
    // the header's 32-bit sizes.
    const uint32_t data = static_cast<uint32_t>(frames) * 4;
    std::fputs("RIFF", f);
    le(36 + data, 4);
    std::fputs("WAVEfmt ", f);
    // The format block: 16 bytes long, PCM, two channels, the rate, 176400 bytes a second, 4 bytes
    // a frame, 16 bits a value.
    le(16, 4);
    le(1, 2);
    le(2, 2);
    le(kRate, 4);
    le(kRate * 4, 4);
    le(4, 2);
    le(16, 2);
    std::fputs("data", f);
    le(data, 4);
    std::vector<int16_t> block;
    for (int32_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            block.push_back(static_cast<int16_t>(std::lround(value(i, ch))));
    std::fwrite(block.data(), 2, block.size(), f);
    std::fclose(f);
}

void Convolution(benchmark::State& state)
{
    static Store store;
    ProjektInfo* ir = Stereo("ir.wav", kImpulseFrames, Impulse);
    ::Convolution.cv_Gain = -10;
    ::Convolution.cv_Share = 0;
    // Building and deleting the target happen with the clock paused, so the loop measures
    // ApplyConvolution alone. A new target for each iteration gives both the same unprocessed
    // input.
    for (auto _ : state) {
        state.PauseTiming();
        ProjektInfo* t = Stereo("in.wav", kFrames, Signal);
        state.ResumeTiming();
        ApplyConvolution(t, ir, 0, kFrames);
        state.PauseTiming();
        DeleteProjekt(t);
        state.ResumeTiming();
    }
    DeleteProjekt(ir);
    // One iteration handles 600 seconds of audio, and kIsRate divides the total by the elapsed
    // time: two iterations in 4 seconds would show 300.
    state.counters["x_realtime"] =
        benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Convolution)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void Afir(benchmark::State& state)
{
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zub_room_bench";
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.wav").string(), ir = (dir / "ir.wav").string(),
                      out = (dir / "out.wav").string();
    WriteWav(in, kFrames, Signal);
    WriteWav(ir, kImpulseFrames, Impulse);
    // Without -y the second iteration would meet the first one's output file and not overwrite it.
    // The quotes keep a temporary path with spaces in one piece. The measured time includes
    // starting the process and reading and writing the files.
    const std::string command = "ffmpeg -v error -y -i '" + in + "' -i '" + ir + "' -lavfi afir '" + out + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
    // The error-code form keeps a failed clean-up from throwing out of the benchmark.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    state.counters["x_realtime"] =
        benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Afir)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// User plus system time of the process or of its children. The children's total takes in a child
// once it has been waited for, which std::system does before it returns.
double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Takes its argument by value because it sorts it. Three rounds give the middle one, an even count
// the upper of the two middle values, and an empty list 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void ConvolutionAgainstAfir(benchmark::State& state)
{
    static Store store;
    const bool ffmpeg = std::system("command -v ffmpeg > /dev/null 2>&1") == 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zub_room_bench_turns";
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.wav").string(), irWav = (dir / "ir.wav").string(),
                      out = (dir / "out.wav").string();
    WriteWav(in, kFrames, Signal);
    WriteWav(irWav, kImpulseFrames, Impulse);
    const std::string command = "ffmpeg -v error -y -i '" + in + "' -i '" + irWav + "' -lavfi afir '" + out + "'";
    ProjektInfo* ir = Stereo("ir.wav", kImpulseFrames, Impulse);
    ::Convolution.cv_Gain = -10;
    ::Convolution.cv_Share = 0;
    // The processor flag is a global that `ours` overwrites to choose the spectrum product, so the
    // detected value is kept here and put back after each run.
    const uint8_t machine = CpuAvx2Fma;
    struct Run {
        double wall, cpu;
    };
    auto ours = [&](uint8_t avx2) {
        ProjektInfo* t = Stereo("in.wav", kFrames, Signal);
        CpuAvx2Fma = avx2;
        const double c0 = CpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        ApplyConvolution(t, ir, 0, kFrames);
        // Values in a braced list are evaluated left to right, so the wall clock is read before
        // the processor time. Building and deleting the target lie outside both.
        const Run r{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                    CpuSeconds(RUSAGE_SELF) - c0};
        CpuAvx2Fma = machine;
        DeleteProjekt(t);
        return r;
    };
    for (auto _ : state) {
        std::vector<double> wall, cpu, baseCpu, peerWall, peerCpu;
        for (int round = 0; round < 3; ++round) {
            // The variants take turns within a round, so a slow drift in machine load touches all
            // of them. Where the processor lacks AVX2/FMA, `machine` is 0 and both runs use the
            // same product.
            const Run a = ours(machine), b = ours(0);
            wall.push_back(a.wall);
            cpu.push_back(a.cpu);
            baseCpu.push_back(b.cpu);
            std::printf("round %d: ours %.3f s (cpu %.3f; SSE2 product cpu %.3f)", round + 1, a.wall, a.cpu, b.cpu);
            if (ffmpeg) {
                const double c0 = CpuSeconds(RUSAGE_CHILDREN);
                const auto t0 = std::chrono::steady_clock::now();
                if (std::system(command.c_str()) != 0) {
                    state.SkipWithError("ffmpeg failed");
                    break;
                }
                peerWall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                peerCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
                std::printf(", afir %.3f s (cpu %.3f), ratio %.2f (cpu %.2f)", peerWall.back(), peerCpu.back(),
                            peerWall.back() / a.wall, peerCpu.back() / a.cpu);
            }
            std::printf("\n");
        }
        state.counters["ours_s"] = Median(wall);
        state.counters["ours_cpu_s"] = Median(cpu);
        state.counters["sse2_product_cpu_s"] = Median(baseCpu);
        if (!peerWall.empty()) {
            state.counters["afir_s"] = Median(peerWall);
            // A ratio of medians, not the median of the rounds' ratios, so it can differ from each
            // ratio printed above.
            state.counters["ratio"] = Median(peerWall) / Median(wall);
            state.counters["cpu_ratio"] = Median(peerCpu) / Median(cpu);
        }
    }
    DeleteProjekt(ir);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(ConvolutionAgainstAfir)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void Reverb(benchmark::State& state)
{
    static Store store;
    ProjektInfo* ir = Stereo("rev_bench.wav", kImpulseFrames, Impulse);
    ::Reverb.rs_Params = ReverbParams{};
    ::Reverb.rs_Params.rv_Quality = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ProjektInfo* t = Stereo("in.wav", kFrames, Signal);
        state.ResumeTiming();
        ApplyReverb(t, ir, 0, kFrames);
        state.PauseTiming();
        DeleteProjekt(t);
        state.ResumeTiming();
    }
    DeleteProjekt(ir);
    state.counters["x_realtime"] =
        benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Reverb)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
