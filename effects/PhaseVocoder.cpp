#include "effects/PhaseVocoder.h"

#include "effects/PhaseMath.h"
#include "effects/ResampleKernels.h"
#include "engine/kernels/CpuInfo.h"
#include "platform/Fft.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZUB_AVX2_BINS 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// pi as the frame code holds it (a 32-bit float).
const float kPi = 4.0f * std::atan(1.0f);
const float kTwoPi = 2.0f * kPi;

// The smallest block at low rates has 128 points, below what the shared transforms take; it
// goes through this plain radix-2 transform with the same layout and scaling.
void SmallFft(float* buffer, int32_t n, bool forward)
{
    std::vector<std::complex<float>> z(size_t(n), 0.0f);
    if (forward) {
        for (int32_t i = 0; i < n; ++i)
            z[size_t(i)] = buffer[i];
    } else {
        for (int32_t k = 0; k <= n / 2; ++k)
            z[size_t(k)] = {buffer[2 * k], buffer[2 * k + 1]};
        for (int32_t k = n / 2 + 1; k < n; ++k)
            z[size_t(k)] = std::conj(z[size_t(n - k)]);
    }
    for (int32_t i = 1, j = 0; i < n; ++i) {
        int32_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(z[size_t(i)], z[size_t(j)]);
    }
    const double sign = forward ? -1.0 : 1.0;
    for (int32_t len = 2; len <= n; len <<= 1) {
        const double angle = sign * 2.0 * 3.14159265358979323846 / len;
        const std::complex<float> wl(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
        for (int32_t i = 0; i < n; i += len) {
            std::complex<float> wk(1.0f, 0.0f);
            for (int32_t j = 0; j < len / 2; ++j) {
                const std::complex<float> u = z[size_t(i + j)], v = z[size_t(i + j + len / 2)] * wk;
                z[size_t(i + j)] = u + v;
                z[size_t(i + j + len / 2)] = u - v;
                wk *= wl;
            }
        }
    }
    if (forward) {
        for (int32_t k = 0; k <= n / 2; ++k) {
            buffer[2 * k] = z[size_t(k)].real();
            buffer[2 * k + 1] = z[size_t(k)].imag();
        }
        buffer[1] = 0.0f;
        buffer[n + 1] = 0.0f;
    } else {
        for (int32_t i = 0; i < n; ++i)
            buffer[i] = z[size_t(i)].real() / static_cast<float>(n);
    }
}

void Forward(float* buffer, int32_t n)
{
    if (!RealFftForward(buffer, n))
        SmallFft(buffer, n, true);
}

void Inverse(float* buffer, int32_t n)
{
    if (!CcsFftInverse(buffer, n))
        SmallFft(buffer, n, false);
}

struct FftBuffer {
    float* p;
    explicit FftBuffer(int64_t n) : p(AllocFftBuffer(n)) {}
    ~FftBuffer() { FreeFftBuffer(p); }
};

int64_t Mod(int64_t t, int64_t n)
{
    const int64_t r = t % n;
    return r < 0 ? r + n : r;
}

// dst[j] += w[j] x src[j] for j < n, four values a step: each value gets the product and the
// sum rounded apart, as the plain loop gives them (no fused multiply-add).
void MulAdd(float* dst, const float* w, const float* src, int32_t n)
{
    int32_t j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= n; j += 4)
        _mm_storeu_ps(dst + j, _mm_add_ps(_mm_loadu_ps(dst + j), _mm_mul_ps(_mm_loadu_ps(w + j), _mm_loadu_ps(src + j))));
#endif
    for (; j < n; ++j)
        dst[j] += w[j] * src[j];
}

// The window's points i = -m..m in stretches that lie in one piece both in the A-point frame
// (point (centre + i) mod A) and in a ring of R values (slot ringStart + i + m, mod R): step(k,
// i + m, slot, n) for each, in the order of i. A frame point that the window covers more than
// once is so visited in the same order as point by point.
template <class Step>
void WindowRuns(int64_t centre, int32_t m, int32_t A, int64_t ringStart, int64_t R, Step step)
{
    int64_t slot = ringStart;
    for (int32_t i = -m; i <= m;) {
        const auto k = static_cast<int32_t>((centre + i) & (A - 1));
        const auto n = static_cast<int32_t>(std::min<int64_t>({int64_t{m} - i + 1, int64_t{A} - k, R - slot}));
        step(k, i + m, slot, n);
        i += n;
        slot += n;
        if (slot == R)
            slot = 0;
    }
}

// The channel's samples in time order through one pointer kept from frame to frame: time t is
// element g + f x (start + t) of the record. Each frame goes on where the last one stopped, so
// no frame looks its block up in the record's list again. The pointer steps on only when the
// next time's value is wanted and so never steps past the record's last value; any other move
// makes a new pointer (which a write pointer's overview rebuild needs).
class ChannelCursor {
public:
    ChannelCursor(SampleInfo* sample, uint32_t mode, int32_t f, int32_t g, int32_t start)
        : m_sample(sample), m_mode(mode), m_f(f), m_g(g), m_start(start)
    {
    }

    // The pointer standing on time's value, or null when it could not be made.
    VPointer* At(int64_t time)
    {
        if (m_pointer && time == m_time + 1) {
            for (int32_t step = 0; step < m_f; ++step)
                SkipSample(m_pointer);
        } else if (!m_pointer || time != m_time) {
            const int64_t element = m_g + int64_t{m_f} * (m_start + time);
            m_pointer.Reset(CreateSamplePointer(m_sample, static_cast<int32_t>(element), m_mode, VP_HERE, 0));
        }
        m_time = time;
        return m_pointer;
    }

private:
    SampleInfo* m_sample;
    uint32_t m_mode;
    int32_t m_f, m_g, m_start;
    ScopedVPointer m_pointer;
    int64_t m_time = 0;
};

} // namespace

VocoderSizes GetVocoderSizes(int32_t block, int32_t rate)
{
    static constexpr VocoderSizes kHigh[5] = {{256, 1023, 14}, {512, 1023, 7}, {1024, 2047, 6}, {2048, 4095, 7},
                                              {4096, 4095, 4}};
    static constexpr VocoderSizes kLow[5] = {{128, 511, 14}, {256, 1023, 7}, {512, 1023, 6}, {1024, 2047, 7},
                                             {2048, 2047, 4}};
    const int32_t i = std::clamp(block, 1, 5) - 1;
    return rate >= 30000 ? kHigh[i] : kLow[i];
}

void GetVocoderHops(const VocoderSizes& sizes, int32_t c, int32_t w, int32_t* D, int32_t* F)
{
    const float r = c > 0 ? static_cast<float>(w) / static_cast<float>(c) : 1.0f;
    const int32_t o = sizes.vs_Window, u = sizes.vs_Overlap;
    int32_t d = r > 1.0f ? static_cast<int32_t>((o + 1) / (u * r)) : (o + 1) / u;
    d = std::max(d, 1);
    *D = d;
    *F = static_cast<int32_t>(r * static_cast<float>(d));
}

namespace {

#ifdef ZUB_AVX2_BINS
// The steps below by name (lambdas would not take the function's target).
#define ZUB_AVX2 __attribute__((target("avx2"), always_inline)) inline
ZUB_AVX2 __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
ZUB_AVX2 __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
ZUB_AVX2 __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
ZUB_AVX2 __m256 pick(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }
ZUB_AVX2 __m256 k(float v) { return _mm256_set1_ps(v); }
// All lanes whose value has bit m set.
ZUB_AVX2 __m256 bit(__m256i v, int32_t m)
{
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(v, _mm256_set1_epi32(m)), _mm256_set1_epi32(m)));
}
#undef ZUB_AVX2

// Eight bins at a time: the steps of the scalar loop below and of PhaseAtan2 and PhaseSinCos,
// operation for operation in the same order (the choices become blends, and no multiply and add
// are fused, which this target cannot do), so every bin comes out bit for bit as the scalar
// loop gives it. Returns the bins done, a multiple of eight.
__attribute__((target("avx2"))) int32_t VocoderBinsAvx2(const float* spectrum, float* synth, int32_t bins,
                                                        float* analysisPhase, float* synthesisPhase, float ka,
                                                        float ks)
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), sign = _mm256_set1_ps(-0.0f);
    const __m256 pi = _mm256_set1_ps(kPi), twoPi = _mm256_set1_ps(kTwoPi), minusPi = _mm256_set1_ps(-kPi);
    const __m256 atanPi = _mm256_set1_ps(3.14159265358979f), halfPi = _mm256_set1_ps(1.57079632679490f);
    const __m256 quarterPi = _mm256_set1_ps(0.785398163397448f), fold = _mm256_set1_ps(0.414213562f);
    const __m256 invTwoPi = _mm256_set1_ps(1.0f / kTwoPi), round = _mm256_set1_ps(12582912.0f);
    const __m256 vka = _mm256_set1_ps(ka), vks = _mm256_set1_ps(ks);
    const __m256 twoOverPi = _mm256_set1_ps(0.636619772367581f);
    const __m256 halfPiHigh = _mm256_set1_ps(1.5707963705062866f), halfPiLow = _mm256_set1_ps(-4.37113900018624283e-8f);
    int32_t b = 0;
    for (; b + 8 <= bins; b += 8) {
        const __m256 lo = _mm256_loadu_ps(spectrum + 2 * b), hi = _mm256_loadu_ps(spectrum + 2 * b + 8);
        const __m256 re = _mm256_castpd_ps(
            _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8));
        const __m256 im = _mm256_castpd_ps(
            _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8));
        const __m256 M = _mm256_sqrt_ps(add(mul(re, re), mul(im, im)));
        // PhaseAtan2(im, re).
        const __m256 xNeg = _mm256_cmp_ps(re, zero, _CMP_LT_OQ), yNeg = _mm256_cmp_ps(im, zero, _CMP_LT_OQ);
        const __m256 ax = pick(xNeg, _mm256_xor_ps(re, sign), re), ay = pick(yNeg, _mm256_xor_ps(im, sign), im);
        const __m256 xBigger = _mm256_cmp_ps(ax, ay, _CMP_GT_OQ);
        const __m256 big = pick(xBigger, ax, ay), small = pick(xBigger, ay, ax);
        const __m256 z = pick(_mm256_cmp_ps(big, zero, _CMP_GT_OQ), _mm256_div_ps(small, big), zero);
        const __m256 upper = _mm256_cmp_ps(z, fold, _CMP_GT_OQ);
        const __m256 t = pick(upper, _mm256_div_ps(sub(z, one), add(z, one)), z);
        const __m256 t2 = mul(t, t);
        __m256 p = k(-1.0f / 15.0f);
        p = add(mul(p, t2), k(1.0f / 13.0f));
        p = sub(mul(p, t2), k(1.0f / 11.0f));
        p = add(mul(p, t2), k(1.0f / 9.0f));
        p = sub(mul(p, t2), k(1.0f / 7.0f));
        p = add(mul(p, t2), k(1.0f / 5.0f));
        p = sub(mul(p, t2), k(1.0f / 3.0f));
        __m256 a = add(add(t, mul(mul(t, t2), p)), pick(upper, quarterPi, zero));
        a = pick(_mm256_cmp_ps(ay, ax, _CMP_GT_OQ), sub(halfPi, a), a);
        a = pick(xNeg, sub(atanPi, a), a);
        const __m256 phi = pick(yNeg, _mm256_xor_ps(a, sign), a);
        // The phase change and its carry over the synthesis hop.
        const __m256 sounding = _mm256_cmp_ps(M, zero, _CMP_NEQ_UQ);
        const __m256 last = _mm256_loadu_ps(analysisPhase + b);
        __m256 delta = pick(sounding, sub(phi, last), zero);
        _mm256_storeu_ps(analysisPhase + b, pick(sounding, phi, last));
        delta = pick(_mm256_cmp_ps(delta, pi, _CMP_GT_OQ), sub(delta, twoPi),
                     pick(_mm256_cmp_ps(delta, minusPi, _CMP_LT_OQ), add(delta, twoPi), delta));
        __m256 phase = add(_mm256_loadu_ps(synthesisPhase + b), mul(mul(delta, vka), vks));
        phase = sub(phase, mul(twoPi, sub(add(mul(phase, invTwoPi), round), round)));
        _mm256_storeu_ps(synthesisPhase + b, phase);
        // PhaseSinCos(phase).
        const __m256 q = sub(add(mul(phase, twoOverPi), round), round);
        const __m256 r = sub(sub(phase, mul(q, halfPiHigh)), mul(q, halfPiLow));
        const __m256 r2 = mul(r, r);
        __m256 ps = k(-1.0f / 39916800.0f);
        ps = add(mul(ps, r2), k(1.0f / 362880.0f));
        ps = sub(mul(ps, r2), k(1.0f / 5040.0f));
        ps = add(mul(ps, r2), k(1.0f / 120.0f));
        ps = sub(mul(ps, r2), k(1.0f / 6.0f));
        const __m256 sr = add(r, mul(mul(r, r2), ps));
        __m256 pc = k(1.0f / 479001600.0f);
        pc = sub(mul(pc, r2), k(1.0f / 3628800.0f));
        pc = add(mul(pc, r2), k(1.0f / 40320.0f));
        pc = sub(mul(pc, r2), k(1.0f / 720.0f));
        pc = add(mul(pc, r2), k(1.0f / 24.0f));
        pc = sub(mul(pc, r2), k(0.5f));
        const __m256 cr = add(one, mul(r2, pc));
        const __m256i quadrant = _mm256_and_si256(_mm256_cvttps_epi32(q), _mm256_set1_epi32(3));
        const __m256 odd = bit(quadrant, 1);
        const __m256 sOut = pick(odd, cr, sr), cOut = pick(odd, sr, cr);
        const __m256 s = pick(bit(quadrant, 2), _mm256_xor_ps(sOut, sign), sOut);
        const __m256 c = pick(bit(_mm256_add_epi32(quadrant, _mm256_set1_epi32(1)), 2), _mm256_xor_ps(cOut, sign), cOut);
        const __m256 outRe = mul(M, c), outIm = mul(M, s);
        const __m256 first = _mm256_unpacklo_ps(outRe, outIm), second = _mm256_unpackhi_ps(outRe, outIm);
        _mm256_storeu_ps(synth + 2 * b, _mm256_permute2f128_ps(first, second, 0x20));
        _mm256_storeu_ps(synth + 2 * b + 8, _mm256_permute2f128_ps(first, second, 0x31));
    }
    return b;
}
#endif

} // namespace

void VocoderBins(const float* spectrum, float* synth, int32_t bins, float* analysisPhase, float* synthesisPhase,
                 float ka, float ks)
{
    // The angles come from the inline polynomials, not the library's calls, which cost the
    // loop most of its time.
    const float invTwoPi = 1.0f / kTwoPi;
    constexpr float kRound = 12582912.0f;  // 1.5 x 2^23: adds and rounds to whole
    int32_t b = 0;
#ifdef ZUB_AVX2_BINS
    if (CpuAvx2Fma == 1)
        b = VocoderBinsAvx2(spectrum, synth, bins, analysisPhase, synthesisPhase, ka, ks);
#endif
    for (; b < bins; ++b) {
        const float re = spectrum[2 * b], im = spectrum[2 * b + 1];
        const float M = std::sqrt(re * re + im * im);
        const float phi = PhaseAtan2(im, re);
        float delta = M != 0.0f ? phi - analysisPhase[b] : 0.0f;
        analysisPhase[b] = M != 0.0f ? phi : analysisPhase[b];
        delta = delta > kPi ? delta - kTwoPi : delta < -kPi ? delta + kTwoPi : delta;
        // The deviation from the bin's centre in Hz, carried over the synthesis hop. The
        // accumulated phase is kept within one turn, so a long run keeps its float precision.
        float phase = synthesisPhase[b] + delta * ka * ks;
        phase -= kTwoPi * ((phase * invTwoPi + kRound) - kRound);
        synthesisPhase[b] = phase;
        float s, c;
        PhaseSinCos(phase, &s, &c);
        synth[2 * b] = M * c;
        synth[2 * b + 1] = M * s;
    }
}

void VocoderFrame(float* fft, float* synth, int32_t A, float* analysisPhase, float* synthesisPhase, float ka,
                  float ks)
{
    Forward(fft, A);
    VocoderBins(fft, synth, A / 2 + 1, analysisPhase, synthesisPhase, ka, ks);
    Inverse(synth, A);
}

uint32_t PhaseVocoderStretch(SampleInfo* src, SampleInfo* dst, int32_t c, int32_t srcStart, int32_t dstStart,
                             double x, int32_t rate, int32_t block, int32_t f, int32_t g)
{
    if (!src || !dst || c <= 0 || !(x > 0.0) || f < 1 || rate <= 0)
        return 1;
    const VocoderSizes sizes = GetVocoderSizes(block, rate);
    const int32_t A = sizes.vs_Fft, o = sizes.vs_Window;
    const int32_t m = (o - 1) / 2;
    const int32_t w = static_cast<int32_t>(c * x + 0.5);
    int32_t D = 1, F = 1;
    GetVocoderHops(sizes, c, w, &D, &F);
    F = std::max(F, 1);
    const double r = static_cast<double>(w) / c;
    // The channel's samples that exist (a record shorter than asked ends the input early).
    const int64_t inAvail = (static_cast<int64_t>(src->si_Length) - g + f - 1) / f - srcStart;
    const int64_t inLen = std::max<int64_t>(0, std::min<int64_t>(c / f, inAvail));
    const int64_t outAvail = (static_cast<int64_t>(dst->si_Length) - g + f - 1) / f - dstStart;
    const int64_t outLen = std::max<int64_t>(0, std::min<int64_t>(w / f, outAvail));
    const int64_t R = 4 * int64_t{o};

    const int32_t bins = A / 2 + 1;
    std::vector<float> inRing, outRing, aPhase, sPhase, aWin, sWin, heldMagnitude, heldPhase, phaseBefore, heldTurn;
    try {
        inRing.assign(size_t(R), 0.0f);
        outRing.assign(size_t(R), 0.0f);
        aPhase.assign(size_t(bins), 0.0f);
        sPhase.assign(size_t(bins), 0.0f);
        aWin.assign(size_t(o), 0.0f);
        sWin.assign(size_t(o), 0.0f);
        heldMagnitude.assign(size_t(bins), 0.0f);
        heldPhase.assign(size_t(bins), 0.0f);
        phaseBefore.assign(size_t(bins), 0.0f);
        heldTurn.assign(size_t(bins), 0.0f);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    FftBuffer fft(A + 2), synth(A + 2);
    if (!fft.p || !synth.p)
        return 1;

    // Windows over i = -m..m (index i + m).
    float S = 0.0f;
    for (int32_t i = -m; i <= m; ++i) {
        const float h = i == 0 ? 1.0f : 0.54f + 0.46f * std::cos(static_cast<float>(i) * kPi / static_cast<float>(m));
        const float pa = kPi * static_cast<float>(i);
        const float a = i == 0 ? 1.0f : h * static_cast<float>(A) * std::sin(pa / static_cast<float>(A)) / pa;
        const float s = i == 0 ? 1.0f : h * static_cast<float>(F) * std::sin(pa / static_cast<float>(F)) / pa;
        aWin[size_t(i + m)] = a;
        sWin[size_t(i + m)] = s;
        S += a;
    }
    if (S > 0.0f)
        for (float& a : aWin)
            a *= 2.0f / S;
    for (float& s : sWin)
        s *= S / 2.0f;

    const float ka = static_cast<float>(rate) / (static_cast<float>(D) * kTwoPi);
    StartProgressGlobal(0, c, IdsResampleProgress);

    // Frame j (from -k0 on) has its analysis centre at j x D and its synthesis centre at
    // round(j x r x D): both time axes start together, and the synthesis hop alternates
    // between the two whole numbers around r x D, so the output keeps the exact ratio.
    const int64_t k0 = m / D;
    auto synthCentre = [&](int64_t j) { return static_cast<int64_t>(std::llround(static_cast<double>(j) * r * D)); };
    int64_t nextRead = -int64_t{m} - k0 * D;
    int64_t nextWrite = synthCentre(-k0) - m;
    std::vector<float> values;
    values.reserve(size_t(std::max(F, D)) + 2 * size_t(o));
    ChannelCursor reader(src, VP_READ, f, g, srcStart);
    ChannelCursor writer(dst, VP_WRITE | VP_REBUILD, f, g, dstStart);

    // The frames whose windows reach before the channel's start would see silence there, an
    // edge as at the end (below): they are made from the first whole frame instead, each bin
    // turned back by the step it takes to the second. Both are analysed ahead.
    const int64_t jFirst = (m + D - 1) / D;
    // Every synthesis hop round(r x D) apart is r analysis hops when r is whole.
    const bool wholeHops = r >= 1.0 && r == std::floor(r);
    const int64_t tFirst = jFirst * D;
    std::vector<float> firstMagnitude, firstPhase, firstTurn;
    if (tFirst + D + m <= inLen - 1) {
        std::vector<float> segment;
        try {
            segment.resize(size_t(o + D));
            firstMagnitude.resize(size_t(bins));
            firstPhase.resize(size_t(bins));
            firstTurn.resize(size_t(bins));
        } catch (const std::bad_alloc&) {
            return 1;
        }
        ChannelCursor ahead(src, VP_READ, f, g, srcStart);
        for (int64_t i = 0; i < o + D; ++i) {
            VPointer* in = ahead.At(tFirst - m + i);
            if (!in) {
                StopProgress();
                return 0;
            }
            segment[size_t(i)] = PeekSample(in);
        }
        for (int32_t frame = 0; frame < 2; ++frame) {
            std::fill(fft.p, fft.p + A + 2, 0.0f);
            WindowRuns(tFirst + frame * D, m, A, 0, o, [&](int32_t k, int32_t w, int64_t slot, int32_t n) {
                MulAdd(fft.p + k, aWin.data() + w, segment.data() + frame * D + slot, n);
            });
            Forward(fft.p, A);
            for (int32_t b = 0; b < bins; ++b) {
                const float re = fft.p[2 * b], im = fft.p[2 * b + 1];
                const float phase = PhaseAtan2(im, re);
                if (frame == 0) {
                    firstMagnitude[size_t(b)] = std::sqrt(re * re + im * im);
                    firstPhase[size_t(b)] = phase;
                } else {
                    float step = re != 0.0f || im != 0.0f ? phase - firstPhase[size_t(b)] : 0.0f;
                    step = step > kPi ? step - kTwoPi : step < -kPi ? step + kTwoPi : step;
                    firstTurn[size_t(b)] = firstMagnitude[size_t(b)] != 0.0f ? step : 0.0f;
                }
            }
        }
        // The bins start where the whole frames say they stand: each bin's phase at time 0 is
        // the first whole frame's turned back by its step, and a frame at output time s gives
        // each bin that phase turned on by its step per analysis hop over s: the bins of one
        // tone meet in phase at every frame's centre, as they do in the source, so the tone
        // keeps its level (started from zero, the bins met wherever the first frames put them).
        //
        // When every synthesis hop is the same whole number of analysis hops, the bins start
        // at zero instead: each bin's synthesis phase is then that number times its analysis
        // phase, up to whole turns, whatever came before, so the bins of a tone meet in phase
        // wherever it starts. Started from the first frames, each bin would carry an offset
        // drawn from what the file begins with: after hiss, a tone that starts later would keep
        // offsets at random and lose its level.
        auto wrap = [](double phase) { return phase - 2.0 * std::numbers::pi * std::nearbyint(phase / (2.0 * std::numbers::pi)); };
        for (int32_t b = 0; b < bins && !wholeHops; ++b) {
            const double step = firstTurn[size_t(b)];
            const double atZero = firstPhase[size_t(b)] - static_cast<double>(jFirst) * step;
            // VocoderBins turns the first frame on by its step over the first synthesis hop.
            const double before = static_cast<double>(2 * synthCentre(-k0) - synthCentre(-k0 + 1));
            sPhase[size_t(b)] = static_cast<float>(wrap(atZero + step * before / D));
            aPhase[size_t(b)] = static_cast<float>(wrap(firstPhase[size_t(b)] - static_cast<double>(jFirst + k0 + 1) * step));
        }
    }

    uint32_t status = 1;
    bool haveWhole = false;
    for (int64_t j = -k0; nextWrite < outLen && ContinueFlag; ++j) {
        const int64_t t = j * D;
        const int64_t sk = synthCentre(j);
        const int64_t skNext = synthCentre(j + 1);
        // Read the source up to t + m; times outside the channel are silence.
        const int64_t readTo = t + m;
        if (nextRead <= readTo) {
            const int64_t firstIn = std::max<int64_t>(nextRead, 0);
            const int64_t lastIn = std::min<int64_t>(readTo, inLen - 1);
            for (int64_t time = nextRead; time < std::min<int64_t>(firstIn, readTo + 1); ++time)
                inRing[size_t(Mod(time, R))] = 0.0f;
            int64_t slot = Mod(firstIn, R);
            for (int64_t time = firstIn; time <= lastIn; ++time) {
                VPointer* in = reader.At(time);
                if (!in) {
                    StopProgress();
                    return 0;
                }
                inRing[size_t(slot)] = PeekSample(in);
                if (++slot == R)
                    slot = 0;
            }
            for (int64_t time = std::max(lastIn + 1, firstIn); time <= readTo; ++time)
                inRing[size_t(Mod(time, R))] = 0.0f;
            nextRead = readTo + 1;
            SetProgress(static_cast<int32_t>(std::min<int64_t>(c, std::max<int64_t>(0, t) * f)));
        }
        const int64_t hop = std::max<int64_t>(skNext - sk, 0);
        const float ks = kTwoPi * static_cast<float>(hop > 0 ? hop : F) / static_cast<float>(rate);
        // A window that reaches past the channel's end would see silence there: the cut is an
        // edge that spreads over every bin, whose phases the frames carry on as if they were
        // steady, so they add up where the edge should cancel (a louder click) and the level
        // falls away before the output's end. Such frames go on from the last whole frame
        // instead (the one before the first whose window reaches past the end): its spectrum,
        // each bin turning on by the phase step it took last.
        const bool lastWhole = t - m >= 0 && t + m <= inLen - 1 && t + D + m > inLen - 1;
        if (t - m < 0 && !firstMagnitude.empty()) {
            const float back = static_cast<float>(jFirst - j);
            for (int32_t b = 0; b < bins; ++b) {
                const float phase = firstPhase[size_t(b)] - back * firstTurn[size_t(b)];
                fft.p[2 * b] = firstMagnitude[size_t(b)] * std::cos(phase);
                fft.p[2 * b + 1] = firstMagnitude[size_t(b)] * std::sin(phase);
            }
            VocoderBins(fft.p, synth.p, bins, aPhase.data(), sPhase.data(), ka, ks);
            Inverse(synth.p, A);
        } else if (t + m > inLen - 1 && haveWhole) {
            for (int32_t b = 0; b < bins; ++b) {
                heldPhase[size_t(b)] += heldTurn[size_t(b)];
                const float magnitude = heldMagnitude[size_t(b)];
                fft.p[2 * b] = magnitude * std::cos(heldPhase[size_t(b)]);
                fft.p[2 * b + 1] = magnitude * std::sin(heldPhase[size_t(b)]);
            }
            VocoderBins(fft.p, synth.p, bins, aPhase.data(), sPhase.data(), ka, ks);
            Inverse(synth.p, A);
        } else {
            // Fold the windowed segment onto A points at absolute time.
            std::fill(fft.p, fft.p + A + 2, 0.0f);
            WindowRuns(t, m, A, Mod(t - m, R), R, [&](int32_t k, int32_t w, int64_t slot, int32_t n) {
                MulAdd(fft.p + k, aWin.data() + w, inRing.data() + slot, n);
            });
            if (lastWhole)
                std::copy(aPhase.begin(), aPhase.end(), phaseBefore.begin());
            VocoderFrame(fft.p, synth.p, A, aPhase.data(), sPhase.data(), ka, ks);
            if (lastWhole) {
                // The frame's spectrum stays in fft; each bin's step is what VocoderBins took.
                haveWhole = true;
                for (int32_t b = 0; b < bins; ++b) {
                    const double re = fft.p[2 * b], im = fft.p[2 * b + 1];
                    heldMagnitude[size_t(b)] = static_cast<float>(std::sqrt(re * re + im * im));
                    heldPhase[size_t(b)] = aPhase[size_t(b)];
                    float step = aPhase[size_t(b)] - phaseBefore[size_t(b)];
                    step = step > kPi ? step - kTwoPi : step < -kPi ? step + kTwoPi : step;
                    heldTurn[size_t(b)] = step;
                }
            }
        }
        // Overlap-add the frame, unfolded over the window, at absolute output time.
        WindowRuns(sk, m, A, Mod(sk - m, R), R, [&](int32_t k, int32_t w, int64_t slot, int32_t n) {
            MulAdd(outRing.data() + slot, sWin.data() + w, synth.p + k, n);
        });
        // Times before the next frame's window are complete.
        const int64_t complete = skNext - m;
        values.clear();
        int64_t firstOut = -1;
        for (int64_t slot = Mod(nextWrite, R); nextWrite < complete; ++nextWrite) {
            float& v = outRing[size_t(slot)];
            if (++slot == R)
                slot = 0;
            if (nextWrite >= 0 && nextWrite < outLen) {
                if (firstOut < 0)
                    firstOut = nextWrite;
                values.push_back(v);
            }
            v = 0.0f;
        }
        for (size_t v = 0; v < values.size(); ++v) {
            VPointer* out = writer.At(firstOut + int64_t(v));
            if (!out) {
                StopProgress();
                return 0;
            }
            PokeSample(out, values[v]);
        }
        if (t > inLen + 2 * int64_t{m} && nextWrite >= outLen)
            break;
    }
    StopProgress();
    return status;
}
