// The signal-processing primitives of the spectral effects over FFTW single precision.

#include "platform/Fft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fftw3.h>

namespace {

struct PlanPair {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

// Index: log2 n. A slot is written once, under the lock, and read without it afterwards.
std::atomic<PlanPair*> gPlans[25];
std::mutex gPlanLock;

// Every size is planned by estimate, never measured: a measured plan depends on the machine's
// load at the moment it is made, and two plans of one size may round differently, so the same
// input and settings gave results one step apart from run to run. An estimated plan is the same
// on every run of the program.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

PlanPair* PlansFor(int32_t n)
{
    const int32_t order = FftOrder(n);
    if (PlanPair* p = gPlans[order].load(std::memory_order_acquire))
        return p;
    std::lock_guard<std::mutex> hold(gPlanLock);
    if (PlanPair* p = gPlans[order].load(std::memory_order_acquire))
        return p;
    float* scratch = fftwf_alloc_real(static_cast<size_t>(n) + 2);
    if (!scratch)
        return nullptr;
    const unsigned flags = kPlanFlags;
    auto* pair = new PlanPair;
    auto* spectrum = reinterpret_cast<fftwf_complex*>(scratch);
    pair->forward = fftwf_plan_dft_r2c_1d(n, scratch, spectrum, flags);
    pair->inverse = fftwf_plan_dft_c2r_1d(n, spectrum, scratch, flags);
    fftwf_free(scratch);
    if (!pair->forward || !pair->inverse) {
        if (pair->forward)
            fftwf_destroy_plan(pair->forward);
        if (pair->inverse)
            fftwf_destroy_plan(pair->inverse);
        delete pair;
        return nullptr;
    }
    gPlans[order].store(pair, std::memory_order_release);
    return pair;
}

// The planner's buffers are aligned as fftwf_alloc gives them; other buffers go through an
// aligned copy of their own, per thread.
struct Scratch {
    float* data = nullptr;
    int64_t size = 0;
    ~Scratch() { fftwf_free(data); }
    float* Get(int64_t floats)
    {
        if (floats > size) {
            fftwf_free(data);
            data = fftwf_alloc_real(static_cast<size_t>(floats));
            size = data ? floats : 0;
        }
        return data;
    }
};
thread_local Scratch tScratch;

// The inverse's 1/n, eight floats a step (n is a power of two of at least 256); written with
// vector types because the build's optimisation level leaves this loop scalar.
void Scale(float* data, int32_t n, float factor)
{
    typedef float V8 __attribute__((vector_size(32)));
    const V8 f = {factor, factor, factor, factor, factor, factor, factor, factor};
    for (int32_t i = 0; i + 8 <= n; i += 8) {
        V8 v;
        std::memcpy(&v, data + i, sizeof v);
        v *= f;
        std::memcpy(data + i, &v, sizeof v);
    }
}

bool Run(float* buffer, int32_t n, bool forward)
{
    if (!buffer || !IsFftSize(n))
        return false;
    PlanPair* plans = PlansFor(n);
    if (!plans)
        return false;
    float* work = buffer;
    const bool aligned = fftwf_alignment_of(buffer) == 0;
    if (!aligned) {
        work = tScratch.Get(static_cast<int64_t>(n) + 2);
        if (!work)
            return false;
        std::memcpy(work, buffer, (static_cast<size_t>(n) + 2) * sizeof(float));
    }
    auto* spectrum = reinterpret_cast<fftwf_complex*>(work);
    if (forward) {
        fftwf_execute_dft_r2c(plans->forward, work, spectrum);
    } else {
        fftwf_execute_dft_c2r(plans->inverse, spectrum, work);
        Scale(work, n, 1.0f / static_cast<float>(n));
    }
    if (!aligned)
        std::memcpy(buffer, work, (static_cast<size_t>(n) + 2) * sizeof(float));
    return true;
}

} // namespace

int32_t FftOrder(int32_t n)
{
    if (n <= 1)
        return 0;
    return static_cast<int32_t>(std::log10(static_cast<double>(n)) / std::log10(2.0) + 0.5);
}

bool IsFftSize(int32_t n)
{
    return n >= kFftMinSize && n <= kFftMaxSize && (n & (n - 1)) == 0;
}

bool RealFftForward(float* buffer, int32_t n)
{
    return Run(buffer, n, true);
}

bool CcsFftInverse(float* buffer, int32_t n)
{
    return Run(buffer, n, false);
}

float* AllocFftBuffer(int64_t floats)
{
    if (floats <= 0)
        return nullptr;
    float* p = fftwf_alloc_real(static_cast<size_t>(floats));
    if (p)
        std::memset(p, 0, static_cast<size_t>(floats) * sizeof(float));
    return p;
}

void FreeFftBuffer(float* buffer)
{
    if (buffer)
        fftwf_free(buffer);
}

void nspsbSqrt1(float* vector, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        vector[i] = vector[i] > 0.0f ? std::sqrt(vector[i]) : 0.0f;
}

void nspsFirlInit(const float* taps, int32_t count, FirTapState* tapState)
{
    if (!tapState)
        return;
    count = std::max<int32_t>(count, 0);
    tapState->taps.assign(taps ? taps : nullptr, taps ? taps + count : nullptr);
    tapState->taps.resize(static_cast<size_t>(count), 0.0f);
}

void nspsFirlInitDlyl(const FirTapState* tapState, const float* delayBuffer, FirDelayState* delayState)
{
    nspsFirlSetDlyl(tapState, delayBuffer, delayState);
}

void nspsFirlSetTaps(const float* taps, FirTapState* tapState)
{
    if (tapState && taps)
        std::copy(taps, taps + tapState->taps.size(), tapState->taps.begin());
}

void nspsFirlSetDlyl(const FirTapState* tapState, const float* delayBuffer, FirDelayState* delayState)
{
    if (!tapState || !delayState)
        return;
    const size_t length = tapState->taps.empty() ? 0 : tapState->taps.size() - 1;
    if (delayBuffer)
        delayState->line.assign(delayBuffer, delayBuffer + length);
    else
        delayState->line.assign(length, 0.0f);
}

void nspsbFirl(const FirTapState* tapState, FirDelayState* delayState, const float* input,
               float* output, int32_t count)
{
    if (!tapState || !delayState || count <= 0)
        return;
    const std::vector<float>& h = tapState->taps;
    const size_t m = h.size();
    if (m == 0) {
        std::fill(output, output + count, 0.0f);
        return;
    }
    std::vector<float>& line = delayState->line;
    line.resize(m - 1, 0.0f);
    // History followed by this call's input, so the inner loop reads one contiguous array.
    std::vector<float> x(line);
    x.insert(x.end(), input, input + count);
    for (int32_t i = 0; i < count; ++i) {
        const float* newest = x.data() + (m - 1) + i;
        float sum = 0.0f;
        for (size_t j = 0; j < m; ++j)
            sum += h[j] * newest[-static_cast<ptrdiff_t>(j)];
        output[i] = sum;
    }
    std::copy(x.end() - static_cast<ptrdiff_t>(m - 1), x.end(), line.begin());
}
