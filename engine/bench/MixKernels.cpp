// Frames per second of the real-time mixer kernels on one core, on 16-bit and float stereo
// buffers of 256, 1024 and 16384 frames, beside a plain copy of the same buffer:
//  - Copy: memcpy of the buffer (the floor every in-place kernel is measured against);
//  - Gain: the 16.16 / float gain multipliers over both lanes;
//  - EqOne / EqThree: one band and three active bands, scalar and SIMD kernels;
//  - Dynamics: the linked-stereo block kernel (a compressor of type 7);
//  - Lookahead: the master limiter's look-ahead kernel;
//  - Echo: the feedback echo (mode 1) with a 250 ms line;
//  - Strip: one track strip's worth, three-band EQ + compressor + echo, scalar and SIMD.
// Every kernel run is followed by a copy of the original buffer back over the processed one, so
// the material (and its level) stays the same from run to run; the Copy lines give that cost.
// The SIMD control register is loaded as the program does at start-up (flush to zero).
// The counter xRealTime is frames per second over 44100: how many stereo tracks at 44.1 kHz one
// core keeps up with.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "engine/kernels/CpuInfo.h"
#include "engine/kernels/Dynamics.h"
#include "engine/kernels/Echo.h"
#include "engine/kernels/EqBands.h"
#include "engine/kernels/MixKernels.h"
#include "store/MixTypes.h"
#include "store/PlayList.h"

namespace {

constexpr double kRate = 44100.0;

// The program loads the SIMD control register at start-up on every x86 machine; so does this.
struct LoadSseMode {
    LoadSseMode()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(SseModeMxcsr);
#endif
    }
} LoadSseModeOnce;

template <typename Sample>
std::vector<Sample> Material(int frames)
{
    std::vector<Sample> buf(2 * frames);
    for (int i = 0; i < 2 * frames; ++i) {
        const double v = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * (i / 2) / kRate + (i & 1));
        if constexpr (sizeof(Sample) == 2)
            buf[i] = static_cast<Sample>(std::lround(v * 32767.0));
        else
            buf[i] = static_cast<Sample>(v);
    }
    return buf;
}

void Rate(benchmark::State& state, int64_t frames)
{
    const double total = static_cast<double>(frames) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(total));
    state.counters["xRealTime"] = benchmark::Counter(total / kRate, benchmark::Counter::kIsRate);
}

class Simd {
public:
    explicit Simd(bool on) : m_saved(CpuInfo)
    {
        CpuInfo.ci_HasSse = CpuInfo.ci_OsSse = CpuInfo.ci_UseSse = on ? 1 : 0;
    }
    ~Simd() { CpuInfo = m_saved; }

private:
    CpuInfoFlags m_saved;
};

MixEqBands ThreeBands()
{
    MixEqBands eq = DefaultObjectEq();
    eq.eq_Band[0].eb_Level = 4.0f;
    eq.eq_Band[1].eb_Level = -6.0f;
    eq.eq_Band[2].eb_Level = 3.0f;
    return eq;
}

struct Eq {
    MixEqBands levels;
    EqBandFilter bands[3] = {};
    explicit Eq(const MixEqBands& l) : levels(l)
    {
        for (int i = 0; i < 3; ++i)
            ComputeEqBandCoefficients(bands[i], l.eq_Band[i].eb_Level, l.eq_Band[i].eb_Freq,
                                      l.eq_Band[i].eb_Q, kRate);
    }
};

DynamicsSection Compressor(double fullScale)
{
    DynamicsSection s = DefaultObjectDynamics();
    s.ds_Typ = 7;
    s.ds_Thres = -12.0f;
    s.ds_Ratio = 3.0f;
    UpdateDynamicsStateFor(&s, kRate, fullScale, false);
    return s;
}

DynamicsSection Limiter(double fullScale)
{
    DynamicsSection s = DefaultObjectDynamics();
    s.ds_Typ = 3;
    s.ds_Attack = 2.0f;
    s.ds_Release = 6.0f;
    s.ds_Thres = -0.2f;
    UpdateDynamicsStateFor(&s, kRate, fullScale, false);
    return s;
}

// A 250 ms feedback echo with its own line.
template <typename Sample>
struct Echo {
    std::vector<Sample> line;
    EchoSection section{};
    Echo()
    {
        section.es_Delay = 250;
        section.es_DelayLength = static_cast<int32_t>(250 * kRate * 2 / 1000);
        section.es_Decay = 12000;
        section.es_Feedback = 1;
        line.assign(section.es_DelayLength, 0);
        section.es_LineBytes = static_cast<int32_t>(line.size() * sizeof(Sample));
        section.es_Line = line.data();
    }
};

template <typename Sample>
void BM_Copy(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    std::vector<Sample> src = Material<Sample>(frames), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(Sample));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Rate(state, frames);
}

template <typename Sample>
void BM_Gain(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    std::vector<Sample> buf = Material<Sample>(frames);
    const std::vector<Sample> fresh = buf;
    for (auto _ : state) {
        if constexpr (sizeof(Sample) == 2)
            Gain16(buf.data(), 2 * frames, 65000, 1);
        else
            GainFloat(buf.data(), 2 * frames, 0.999f, 1);
        benchmark::ClobberMemory();
        std::memcpy(buf.data(), fresh.data(), buf.size() * sizeof(Sample));
    }
    Rate(state, frames);
}

template <typename Sample>
void RunEq(Eq& eq, Sample* buf, int frames)
{
    if constexpr (sizeof(Sample) == 2)
        ApplyEqBands16(eq.levels, eq.bands, buf, frames, 2, 2);
    else
        ApplyEqBandsFloat(eq.levels, eq.bands, buf, frames, 2, 2);
}

template <typename Sample, bool simd, bool three>
void BM_Eq(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Simd mode(simd);
    MixEqBands levels = ThreeBands();
    if (!three)
        levels.eq_Band[0].eb_Level = levels.eq_Band[2].eb_Level = 0.0f;
    Eq eq(levels);
    std::vector<Sample> buf = Material<Sample>(frames);
    const std::vector<Sample> fresh = buf;
    for (auto _ : state) {
        RunEq(eq, buf.data(), frames);
        benchmark::ClobberMemory();
        std::memcpy(buf.data(), fresh.data(), buf.size() * sizeof(Sample));
    }
    Rate(state, frames);
}

template <typename Sample>
void BM_Dynamics(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    DynamicsSection s = Compressor(sizeof(Sample) == 2 ? 32767.0 : 1.0);
    std::vector<Sample> buf = Material<Sample>(frames);
    const std::vector<Sample> fresh = buf;
    for (auto _ : state) {
        if constexpr (sizeof(Sample) == 2)
            DynamicsBlock16Linked(&s, buf.data(), frames, 0);
        else
            DynamicsBlockFloatLinked(&s, buf.data(), frames, 0);
        benchmark::ClobberMemory();
        std::memcpy(buf.data(), fresh.data(), buf.size() * sizeof(Sample));
    }
    Rate(state, frames);
}

template <typename Sample>
void BM_Lookahead(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    DynamicsSection s = Limiter(sizeof(Sample) == 2 ? 32767.0 : 1.0);
    std::vector<Sample> buf = Material<Sample>(frames), next = buf;
    const std::vector<Sample> fresh = buf;
    for (auto _ : state) {
        if constexpr (sizeof(Sample) == 2)
            LookaheadDynamics16(&s, buf.data(), next.data(), frames, 0);
        else
            LookaheadDynamicsFloat(&s, buf.data(), next.data(), frames, 0);
        benchmark::ClobberMemory();
        std::memcpy(buf.data(), fresh.data(), buf.size() * sizeof(Sample));
    }
    Rate(state, frames);
}

template <typename Sample>
void RunEcho(Echo<Sample>& echo, Sample* buf, int frames)
{
    if constexpr (sizeof(Sample) == 2)
        Echo16(&echo.section, buf, frames, 2);
    else
        EchoFloat(&echo.section, buf, frames, 2);
}

template <typename Sample>
void BM_Echo(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Echo<Sample> echo;
    std::vector<Sample> buf = Material<Sample>(frames);
    const std::vector<Sample> fresh = buf;
    for (auto _ : state) {
        RunEcho(echo, buf.data(), frames);
        benchmark::ClobberMemory();
        std::memcpy(buf.data(), fresh.data(), buf.size() * sizeof(Sample));
    }
    Rate(state, frames);
}

template <typename Sample, bool simd>
void BM_Strip(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Simd mode(simd);
    Eq eq(ThreeBands());
    DynamicsSection s = Compressor(sizeof(Sample) == 2 ? 32767.0 : 1.0);
    Echo<Sample> echo;
    std::vector<Sample> buf = Material<Sample>(frames);
    const std::vector<Sample> fresh = buf;
    for (auto _ : state) {
        RunEq(eq, buf.data(), frames);
        if constexpr (sizeof(Sample) == 2)
            DynamicsBlock16Linked(&s, buf.data(), frames, 0);
        else
            DynamicsBlockFloatLinked(&s, buf.data(), frames, 0);
        RunEcho(echo, buf.data(), frames);
        benchmark::ClobberMemory();
        std::memcpy(buf.data(), fresh.data(), buf.size() * sizeof(Sample));
    }
    Rate(state, frames);
}

#define ZUB_SIZES ->Arg(256)->Arg(1024)->Arg(16384)

BENCHMARK_TEMPLATE(BM_Copy, int16_t) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Copy, float) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Gain, int16_t) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Gain, float) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Eq, int16_t, false, false) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Eq, int16_t, true, false) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Eq, float, false, false) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Eq, float, true, false) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Eq, int16_t, false, true) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Eq, int16_t, true, true) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Eq, float, false, true) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Eq, float, true, true) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Dynamics, int16_t) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Dynamics, float) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Lookahead, int16_t) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Lookahead, float) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Echo, int16_t) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Echo, float) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Strip, int16_t, false) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Strip, int16_t, true) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Strip, float, false) ZUB_SIZES;
BENCHMARK_TEMPLATE(BM_Strip, float, true) ZUB_SIZES;

} // namespace

BENCHMARK_MAIN();
