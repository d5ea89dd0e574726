// What the FFT filter costs beside the transforms it runs.
//
//  - FftFilter/3 and /7: ten minutes of 16-bit interleaved stereo at 44.1 kHz (a RAM
//    project, about 106 MB) filtered whole at N = 2048 with precision codes 3 ("Normal",
//    hop 683) and 7 (window 4N, hop 1024) through a flat filter curve; the counter
//    "transforms" is the forward+inverse pairs the run made.
//  - BareFftw/3 and /7: the same number of forward+inverse pairs of 2048 points straight
//    through FFTW on one buffer: the share of the run that is transforms.
//  - RealFft4096 / BareFftw4096: one forward+inverse pair of 4096 points through
//    RealFftForward/CcsFftInverse and straight through FFTW.
//  - AnalyseTenMinutes: the same ten minutes analysed whole into the static curve set at 4096
//    points, both channels in two passes, as "Analysiere Alles" runs it; the counter
//    "x_realtime" is seconds of audio per second of analysis on one core.

#include <benchmark/benchmark.h>

#include <cmath>

#include <fftw3.h>

#include "platform/Fft.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterEffect.h"
#include "spectral/SpectralParams.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 10 * 60 * kRate;
constexpr int32_t kN = 2048;

struct Store {
    bool up = InitPrim() != 0;
    ~Store()
    {
        if (up)
            ExitPrim();
    }
};

ProjektInfo* TenMinutes()
{
    NewProjektInfo r{};
    r.np_Length = kFrames;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM | MEM_STEREO;
    r.np_Count = 1;
    r.np_Name = "Bench.RAP";
    r.np_Directory = "/tmp";
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = kRate;
    ProjektInfo* p = CreateProjekt(&r);
    if (!p)
        return nullptr;
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    VPointer* vp = CreateSamplePointer(s, 0, VP_READ | VP_WRITE, VP_HERE, 0);
    for (int32_t i = 0; i + 1 < s->si_Length; ++i)
        PutNextSample(vp, static_cast<float>(8000.0 * std::sin(i * 0.01)));
    FreeVPointer(vp, VP_HERE);
    return p;
}

int64_t TransformPairs(int32_t code)
{
    PrecisionEntry e{};
    LookUpPrecision(code, kN, &e);
    const int32_t h = PrecisionHop(e);
    // Blocks until the analysis position passes the length plus 8L, two channels each.
    const int64_t blocks = (static_cast<int64_t>(kFrames) + 8LL * e.L + (e.L - 1) / 2) / h + 1;
    return 2 * blocks;
}

void FftFilter(benchmark::State& state)
{
    static Store store;
    const auto code = static_cast<int32_t>(state.range(0));
    ProjektInfo* p = TenMinutes();
    if (!p) {
        state.SkipWithError("no project");
        return;
    }
    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    WorkingSpectralParams = {};
    SetFftFilterDefaults(&WorkingSpectralParams);
    WorkingSpectralParams.s.FirstUse = 1;
    WorkingSpectralParams.p.Filter_Precision = code;
    ResizeFilterCurves();
    for (CurveSet& c : WorkingSpectralParams.s.Curves)
        std::fill(c.FilterCurve, c.FilterCurve + kN / 2, 0.9f);
    for (auto _ : state) {
        ContinueFlag = 1;
        FftFilterRange(1, s, nullptr, 0, kFrames, 0, 2, 2, 2, 0, 0);
    }
    state.counters["transforms"] = static_cast<double>(TransformPairs(code));
    state.SetBytesProcessed(state.iterations() * int64_t{kFrames} * 4);
    FreeFftFilterRt();
    DeleteProjekt(p);
}
BENCHMARK(FftFilter)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(2);

void BareFftw(benchmark::State& state)
{
    const int64_t pairs = TransformPairs(static_cast<int32_t>(state.range(0)));
    float* buf = fftwf_alloc_real(kN + 2);
    auto* spectrum = reinterpret_cast<fftwf_complex*>(buf);
    fftwf_plan f = fftwf_plan_dft_r2c_1d(kN, buf, spectrum, FFTW_MEASURE);
    fftwf_plan b = fftwf_plan_dft_c2r_1d(kN, spectrum, buf, FFTW_MEASURE);
    for (int32_t i = 0; i < kN + 2; ++i)
        buf[i] = static_cast<float>(i % 17);
    for (auto _ : state) {
        for (int64_t i = 0; i < pairs; ++i) {
            fftwf_execute(f);
            fftwf_execute(b);
        }
        benchmark::DoNotOptimize(buf[3]);
    }
    state.counters["transforms"] = static_cast<double>(pairs);
    fftwf_destroy_plan(f);
    fftwf_destroy_plan(b);
    fftwf_free(buf);
}
BENCHMARK(BareFftw)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);

void RealFft4096(benchmark::State& state)
{
    float* buf = AllocFftBuffer(4096 + 2);
    for (int32_t i = 0; i < 4096; ++i)
        buf[i] = static_cast<float>(i % 13);
    RealFftForward(buf, 4096);
    CcsFftInverse(buf, 4096);
    for (auto _ : state) {
        RealFftForward(buf, 4096);
        CcsFftInverse(buf, 4096);
        benchmark::DoNotOptimize(buf[5]);
    }
    FreeFftBuffer(buf);
}
BENCHMARK(RealFft4096)->Unit(benchmark::kMicrosecond);

void BareFftw4096(benchmark::State& state)
{
    constexpr int n = 4096;
    float* buf = fftwf_alloc_real(n + 2);
    auto* spectrum = reinterpret_cast<fftwf_complex*>(buf);
    fftwf_plan f = fftwf_plan_dft_r2c_1d(n, buf, spectrum, FFTW_MEASURE);
    fftwf_plan b = fftwf_plan_dft_c2r_1d(n, spectrum, buf, FFTW_MEASURE);
    for (int32_t i = 0; i < n; ++i)
        buf[i] = static_cast<float>(i % 13);
    for (auto _ : state) {
        fftwf_execute(f);
        fftwf_execute(b);
        benchmark::DoNotOptimize(buf[5]);
    }
    fftwf_destroy_plan(f);
    fftwf_destroy_plan(b);
    fftwf_free(buf);
}
BENCHMARK(BareFftw4096)->Unit(benchmark::kMicrosecond);

void AnalyseTenMinutes(benchmark::State& state)
{
    static Store store;
    ProjektInfo* p = TenMinutes();
    if (!p) {
        state.SkipWithError("no project");
        return;
    }
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kFrames;
    WorkingSpectralParams = {};
    SetFftFilterDefaults(&WorkingSpectralParams);
    WorkingSpectralParams.p.Resolution = 4096;
    WorkingSpectralParams.p.Channels = 3;
    WorkingSpectralParams.s.FirstUse = 1;
    ResizeFilterCurves();
    for (auto _ : state) {
        ContinueFlag = 1;
        WorkingSpectralParams.p.Mode = 1;
        benchmark::DoNotOptimize(AnalyseRange(p, 0.0f));
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
    FreeFftFilterRt();
    DeleteProjekt(p);
}
BENCHMARK(AnalyseTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
