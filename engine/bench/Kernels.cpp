// The inner loops of the play path in frames per second, each beside a plain copy of the same
// buffers: the 16-bit stereo resampler at speed 0.9, the 16-bit stereo mix with pan, and the
// 32.32 gain ramp. Counters: frames/s (items per second).
#include "engine/kernels/Kernels.h"
#include "engine/play/Units.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Counted in stereo frames: buffers hold Frames * 2 = 8192 samples, or 16384 bytes.
constexpr int32_t Frames = 4096;

// Deterministic, so runs are comparable. Values stay within -30000..29999 and fit int16_t: i = 0
// gives -30000, i = 1 gives -22081.
std::vector<int16_t> Signal(size_t n)
{
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>((static_cast<int>(i) * 7919) % 60000 - 30000);
    return v;
}

void BM_CopyStereo16(benchmark::State& state)
{
    const auto src = Signal(Frames * 2);
    std::vector<int16_t> out(Frames * 2);
    for (auto _ : state) {
        std::memcpy(out.data(), src.data(), src.size() * 2);
        // Makes the compiler treat the copy as observed; otherwise it could drop the work being
        // timed.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_CopyStereo16);

void BM_ResampleStereo16Speed09(benchmark::State& state)
{
    // The source is 64 samples (32 stereo frames) longer than the output, so reads slightly past
    // Frames stay inside it.
    const auto src = Signal(Frames * 2 + 64);
    std::vector<int16_t> out(Frames * 2);
    PU unit{};
    unit.pu_Kernel = KERNEL_16;
    for (auto _ : state) {
        // The phase lives in the unit between calls; resetting it starts every pass at the same
        // position.
        unit.pu_Resample16.rs_Phase = 0;
        benchmark::DoNotOptimize(ResampleInterp(&unit, out.data(), src.data(), Frames * 2, 0.9, 2));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_ResampleStereo16Speed09);

void BM_MixStereo16Pan(benchmark::State& state)
{
    const auto src = Signal(Frames * 2);
    std::vector<int16_t> acc = Signal(Frames * 2);
    TrackBufferCovered = 0;
    for (auto _ : state) {
        // acc is not refilled, so each pass starts from what the last one left there.
        MixStereo16(src.data(), acc.data(), Frames * 2, -12000, 1);
        benchmark::DoNotOptimize(acc.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_MixStereo16Pan);

void BM_GainRampStereo16(benchmark::State& state)
{
    std::vector<int16_t> buffer = Signal(Frames * 2);
    for (auto _ : state) {
        // Works in place, so later passes get already processed samples.
        GainRampCore16(buffer.data(), Frames * 2, 65536, 32768);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_GainRampStereo16);

} // namespace

BENCHMARK_MAIN();
