// The master's multiband dynamics on one core: four bands (crossovers 700, 3000 and 10000 Hz,
// quality 4: 113, 25 and 7 taps) at 44.1 kHz on float stereo, in the master chain's blocks of
// 1000 frames (the default VIP buffer of 8000 frames) and 8000 frames (32000-frame buffers):
//  - Engine: ProcessMultiband on a steady block stream, every band compressing (type 7, 4:1);
//  - Split: the three FIR filters of one call alone (FirFilterBandBlock), for the FIR's share;
//  - Kernel: one channel of the 113-tap filter in the scalar, SSE and AVX2 inner loops.
// The counter xRealTime is frames per second over 44100; Taps counts the three filters' taps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "engine/kernels/CpuInfo.h"
#include "engine/kernels/Dynamics.h"
#include "engine/master/Multiband.h"

namespace {

void Prepare()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(SseModeMxcsr);
#endif
    DynamicsSection bands[4];
    for (DynamicsSection& s : bands) {
        s = DynamicsSection{};
        s.ds_Attack = 5.0f;
        s.ds_Release = 100.0f;
        s.ds_Thres = -20.0f;
        s.ds_Ratio = 4.0f;
        s.ds_Gate = -100.0f;
        s.ds_Typ = DYN_COMPRESSOR;
        UpdateDynamicsStateFor(&s, 44100.0, 32767.0, false);
    }
    SetMultibandBands(bands);
    MultibandSettings settings{};
    settings.mb_Filtertype = 3;
    settings.mb_Quality = 4;
    settings.mb_Freq1 = 700;
    settings.mb_Freq2 = 3000;
    settings.mb_Freq3 = 10000;
    SetMultibandSettings(&settings);
    AllocMultibandBuffers();
    InitMultibandState(44100);
}

std::vector<float> Music(int32_t frames)
{
    std::vector<float> v(2 * frames);
    for (int32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        v[2 * i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 110 * t) +
                                      0.2 * std::sin(2 * std::numbers::pi * 1700 * t) +
                                      0.1 * std::sin(2 * std::numbers::pi * 7300 * t));
        v[2 * i + 1] = 0.9f * v[2 * i];
    }
    return v;
}

void SetCounters(benchmark::State& state, int32_t frames)
{
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["xRealTime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * frames / 44100.0, benchmark::Counter::kIsRate);
    state.counters["Taps"] = gMultiband.mb_TapCount[0] + gMultiband.mb_TapCount[1] +
                             gMultiband.mb_TapCount[2];
}

void BM_MultibandEngine(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    Prepare();
    const auto input = Music(frames);
    std::vector<float> block = input;
    int32_t primed = 0;
    for (auto _ : state) {
        ProcessMultiband(block.data(), input.data(), frames, 1, primed);
        primed = 1;
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, frames);
    FreeMultibandBuffers();
}
BENCHMARK(BM_MultibandEngine)->Arg(1000)->Arg(8000);

void BM_MultibandSplit(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    Prepare();
    MultibandState& m = gMultiband;
    const auto input = Music(frames);
    std::vector<float> a(2 * frames), b(2 * frames), c(2 * frames);
    for (auto _ : state) {
        FirFilterBandBlock(frames, input.data(), a.data(), m.mb_Scratch[0], m.mb_Scratch[1],
                           &m.mb_Filters[0], 1.0f);
        FirFilterBandBlock(frames, input.data(), b.data(), m.mb_Scratch[0], m.mb_Scratch[1],
                           &m.mb_Filters[1], 1.0f);
        FirFilterBandBlock(frames, input.data(), c.data(), m.mb_Scratch[0], m.mb_Scratch[1],
                           &m.mb_Filters[2], 1.0f);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, frames);
    FreeMultibandBuffers();
}
BENCHMARK(BM_MultibandSplit)->Arg(1000)->Arg(8000);

void BM_FirKernel(benchmark::State& state)
{
    const auto kernel = static_cast<FirKernel>(state.range(0));
    constexpr int32_t taps = 113, frames = 1000;
    std::vector<float> h(taps), x(taps - 1 + frames), out(frames);
    for (int32_t j = 0; j < taps; ++j)
        h[j] = static_cast<float>(std::sin(0.1 * (j + 1)) / (j + 1));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)) * 20000.0);
    for (auto _ : state) {
        FilterBandChannel(kernel, h.data(), taps, x.data(), out.data(), frames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.SetLabel(kernel == FirKernel::Scalar ? "scalar" : kernel == FirKernel::Sse ? "sse" : "avx2");
}
BENCHMARK(BM_FirKernel)
    ->Arg(static_cast<int>(FirKernel::Scalar))
    ->Arg(static_cast<int>(FirKernel::Sse))
    ->Arg(static_cast<int>(FirKernel::Avx2));

} // namespace

BENCHMARK_MAIN();
