#include "effects/PolyphaseResample.h"

#include "effects/ResampleKernels.h"
#include "effects/SampleBlocks.h"
#include "engine/kernels/CpuInfo.h"
#include "store/Internal.h"
#include "store/Lists.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZUB_AVX2_KERNELS 1
#endif

PolyphaseState Polyphase{};

namespace {

constexpr double kPi = 3.14159265358979;

// The converter's buffers, all or none.
struct Buffers {
    std::vector<float> in;      // one input block, interleaved when stereo
    std::vector<float> out;     // one output block
    std::vector<float> table;   // L rows of T coefficients, each row reversed
    // Per channel the last T inputs of the previous block (oldest first), then the block's own,
    // then zeros a group row long: every output's window is one contiguous run of it.
    std::vector<float> line[2];
    // The block's outputs in order: the input each follows and its phase.
    std::vector<int32_t> at;
    std::vector<int64_t> phase;
    // Grouped outputs (see GroupRows): per group slot K rows of R coefficients, 64-byte aligned.
    std::vector<float> groupStore;
    float* groups = nullptr;
    std::vector<uint8_t> groupState;  // per slot: 0 not laid out yet, 1 ready, 2 not groupable
    int32_t K = 1;                    // outputs per group; 1 runs every output on its own
    int32_t R = 0;                    // coefficients per group row, a multiple of 16
    int64_t produced = 0;             // outputs since the set-up
};
Buffers gBuf;

typedef float V8 __attribute__((vector_size(32)));

// Sum over i of a[i] x b[i] for n floats, eight at a time.
inline float Dot(const float* a, const float* b, int32_t n)
{
    V8 acc = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        V8 va, vb;
        std::memcpy(&va, a + i, sizeof va);
        std::memcpy(&vb, b + i, sizeof vb);
        acc += va * vb;
    }
    float sum = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// The same for two channels against one coefficient row.
inline void Dot2(const float* a, const float* l, const float* r, int32_t n, float* outL, float* outR)
{
    V8 accL = {0, 0, 0, 0, 0, 0, 0, 0}, accR = accL;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        V8 va, vl, vr;
        std::memcpy(&va, a + i, sizeof va);
        std::memcpy(&vl, l + i, sizeof vl);
        std::memcpy(&vr, r + i, sizeof vr);
        accL += va * vl;
        accR += va * vr;
    }
    float sl = ((accL[0] + accL[4]) + (accL[1] + accL[5])) + ((accL[2] + accL[6]) + (accL[3] + accL[7]));
    float sr = ((accR[0] + accR[4]) + (accR[1] + accR[5])) + ((accR[2] + accR[6]) + (accR[3] + accR[7]));
    for (; i < n; ++i) {
        sl += a[i] * l[i];
        sr += a[i] * r[i];
    }
    *outL = sl;
    *outR = sr;
}

#ifdef ZUB_AVX2_KERNELS
// The AVX2/FMA twins of Dot and Dot2: four accumulators of eight floats stay in registers (the
// baseline's eight-float vector lives in two SSE halves and spills), and each product is added
// with one rounding. The sums differ from the baseline's only by that rounding and their order.
__attribute__((target("avx2,fma"))) float Reduce8(__m256 v)
{
    const __m128 four = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
    return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
}

__attribute__((target("avx2,fma"))) float DotAvx2(const float* a, const float* b, int32_t n)
{
    __m256 acc0 = _mm256_setzero_ps(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), acc1);
        acc2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16), acc2);
        acc3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(b + i + 24), acc3);
    }
    for (; i + 8 <= n; i += 8)
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc0);
    float sum = Reduce8(_mm256_add_ps(_mm256_add_ps(acc0, acc1), _mm256_add_ps(acc2, acc3)));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

__attribute__((target("avx2,fma"))) void Dot2Avx2(const float* a, const float* l, const float* r, int32_t n,
                                                  float* outL, float* outR)
{
    // Eight running sums: enough to keep both FMA units busy across the instruction's latency.
    __m256 l0 = _mm256_setzero_ps(), l1 = l0, l2 = l0, l3 = l0, r0 = l0, r1 = l0, r2 = l0, r3 = l0;
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256 a0 = _mm256_loadu_ps(a + i), a1 = _mm256_loadu_ps(a + i + 8);
        const __m256 a2 = _mm256_loadu_ps(a + i + 16), a3 = _mm256_loadu_ps(a + i + 24);
        l0 = _mm256_fmadd_ps(a0, _mm256_loadu_ps(l + i), l0);
        r0 = _mm256_fmadd_ps(a0, _mm256_loadu_ps(r + i), r0);
        l1 = _mm256_fmadd_ps(a1, _mm256_loadu_ps(l + i + 8), l1);
        r1 = _mm256_fmadd_ps(a1, _mm256_loadu_ps(r + i + 8), r1);
        l2 = _mm256_fmadd_ps(a2, _mm256_loadu_ps(l + i + 16), l2);
        r2 = _mm256_fmadd_ps(a2, _mm256_loadu_ps(r + i + 16), r2);
        l3 = _mm256_fmadd_ps(a3, _mm256_loadu_ps(l + i + 24), l3);
        r3 = _mm256_fmadd_ps(a3, _mm256_loadu_ps(r + i + 24), r3);
    }
    l0 = _mm256_add_ps(_mm256_add_ps(l0, l2), _mm256_add_ps(l1, l3));
    r0 = _mm256_add_ps(_mm256_add_ps(r0, r2), _mm256_add_ps(r1, r3));
    l1 = r1 = _mm256_setzero_ps();
    for (; i + 8 <= n; i += 8) {
        const __m256 a0 = _mm256_loadu_ps(a + i);
        l0 = _mm256_fmadd_ps(a0, _mm256_loadu_ps(l + i), l0);
        r0 = _mm256_fmadd_ps(a0, _mm256_loadu_ps(r + i), r0);
    }
    float sl = Reduce8(_mm256_add_ps(l0, l1)), sr = Reduce8(_mm256_add_ps(r0, r1));
    for (; i < n; ++i) {
        sl += a[i] * l[i];
        sr += a[i] * r[i];
    }
    *outL = sl;
    *outR = sr;
}
#endif

// Whether this conversion runs the AVX2/FMA dot products (chosen when it is set up).
bool gAvx2 = false;

double SincValue(double a)
{
    return std::fabs(a) < 1e-50 ? 1.0 : std::sin(a) / a;
}

double MakeResampleWindow(int64_t i, int64_t n)
{
    return n > 1 ? 0.5 - 0.46 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1)) : 1.0;
}

std::vector<double> gDesigned;  // h(i), kept for ResamplerCoefficient

// Designs the low-pass and regroups it: row q holds h(q + k L) for k = T-1 down to 0.
void DesignSincLowpass()
{
    const PolyphaseState& s = Polyphase;
    const int64_t N = s.ps_N;
    const double fc = s.ps_InRate < s.ps_OutRate ? 1.0 / static_cast<double>(s.ps_L) : 1.0 / static_cast<double>(s.ps_M);
    gDesigned.assign(size_t(N), 0.0);
    double sum = 0.0;
    for (int64_t i = 0; i < N; ++i) {
        const double h = SincValue(kPi * fc * static_cast<double>(i - N / 2)) * MakeResampleWindow(i, N) / (2.0 * fc);
        gDesigned[size_t(i)] = h;
        sum += h;
    }
    const double scale = sum != 0.0 ? 0.9999 / sum : 0.0;
    double total = 0.0;
    for (double& h : gDesigned) {
        h *= scale;
        total += h;
    }
    Polyphase.ps_Sum = static_cast<float>(total);
    // Each output meets one row, so a row's sum times L is that output's gain for a constant
    // input. The window leaves the rows' sums apart by up to 4e-4 at 64 taps: a full-scale DC
    // would come out above full scale at some phases and below at others. Each row is evened out
    // to the mean share, total / L, by the same amount added to each of its coefficients (scaling
    // the row instead would modulate the pass band from phase to phase), so every output carries
    // the coefficients' sum of 0.9999 and the rows together still sum to it.
    const int64_t L = s.ps_L, T = s.ps_Taps;
    const double share = total / static_cast<double>(L);
    for (int64_t q = 0; q < L; ++q) {
        double row = 0.0;
        for (int64_t k = 0; k < T; ++k)
            row += gDesigned[size_t(q + k * L)];
        const double fit = (share - row) / static_cast<double>(T);
        for (int64_t k = 0; k < T; ++k)
            gBuf.table[size_t(q * T + (T - 1 - k))] = static_cast<float>(gDesigned[size_t(q + k * L)] + fit);
    }
}

// One output value per channel at phase p: sum over k of h(p + k L) x (the value k inputs
// before the newest), indices outside the filter counting as 0. left and right point at the
// oldest of the T inputs that end with the newest.
inline void Output(int64_t p, const float* left, const float* right, bool stereo, float* out)
{
    const PolyphaseState& s = Polyphase;
    const int32_t T = s.ps_Taps;
    const int64_t L = s.ps_L;
    int64_t j = p >= 0 ? p / L : -((-p + L - 1) / L);
    const int64_t q = p - j * L;
    const float* row = gBuf.table.data() + q * T;
    // Row index i pairs with window value i + j (k = T - 1 - i + j counts from the newest).
    int32_t first = 0, n = T;
    if (j > 0) {
        n = T - static_cast<int32_t>(std::min<int64_t>(j, T));
    } else if (j < 0) {
        first = static_cast<int32_t>(std::min<int64_t>(-j, T));
        n = T - first;
    }
    const int32_t shift = static_cast<int32_t>(j);
    const float gain = static_cast<float>(L);
    if (n <= 0) {
        out[0] = 0.0f;
        if (stereo)
            out[1] = 0.0f;
        return;
    }
    if (stereo) {
        float l = 0, r = 0;
#ifdef ZUB_AVX2_KERNELS
        if (gAvx2)
            Dot2Avx2(row + first, left + first + shift, right + first + shift, n, &l, &r);
        else
#endif
            Dot2(row + first, left + first + shift, right + first + shift, n, &l, &r);
        out[0] = l * gain;
        out[1] = r * gain;
    } else {
#ifdef ZUB_AVX2_KERNELS
        if (gAvx2) {
            out[0] = DotAvx2(row + first, left + first + shift, n) * gain;
            return;
        }
#endif
        out[0] = Dot(row + first, left + first + shift, n) * gain;
    }
}

// Grouping. Outputs n, n + 1, ..., n + K - 1 (n a multiple of K) follow inputs at most a few
// frames apart, so their windows overlap almost wholly. Each output's row, moved along by how far
// its window starts after the first one's and padded with zeros to R values, makes the K dot
// products run over one common run of the history: every history value is loaded once for K
// outputs instead of once for each. An output's phase repeats every L outputs, so with K
// dividing L the rows of the group that starts at output n depend only on n mod L: L / K slots,
// laid out when first met. The zeros add nothing, so a group's sums are the single outputs' sums
// in another order.

int64_t FloorDiv(int64_t p, int64_t L)
{
    return p >= 0 ? p / L : -((-p + L - 1) / L);
}

// Whether outputs idx .. idx + K - 1 have their steady phases, in [0, L). The first outputs
// after the set-up may come earlier (their rows are cut short at the history's start) and run on
// their own, so that a slot's rows are the steady ones.
bool Steady(size_t idx, int32_t K)
{
    const int64_t L = Polyphase.ps_L;
    for (size_t i = idx; i < idx + size_t(K); ++i)
        if (gBuf.phase[i] < 0 || gBuf.phase[i] >= L)
            return false;
    return true;
}

// Lays out slot `slot` from the block's outputs idx .. idx + K - 1; false when they do not fit.
bool LayOutGroup(int64_t slot, size_t idx)
{
    const PolyphaseState& s = Polyphase;
    const int32_t T = s.ps_Taps, K = gBuf.K, R = gBuf.R;
    const int64_t L = s.ps_L;
    float* rows = gBuf.groups + slot * K * R;
    std::fill(rows, rows + size_t(K) * size_t(R), 0.0f);
    const int64_t j0 = FloorDiv(gBuf.phase[idx], L);
    const int64_t start0 = gBuf.at[idx] + j0;
    for (int32_t k = 0; k < K; ++k) {
        const int64_t p = gBuf.phase[idx + size_t(k)];
        const int64_t j = FloorDiv(p, L), q = p - j * L;
        const int64_t d = gBuf.at[idx + size_t(k)] + j - start0;
        const int64_t first = j < 0 ? std::min<int64_t>(-j, T) : 0;
        const int64_t n = T - std::min<int64_t>(j < 0 ? -j : j, T);
        if (d + first < 0 || d + first + n > R)
            return false;
        const float* row = gBuf.table.data() + q * T;
        for (int64_t i = first; i < first + n; ++i)
            rows[size_t(k) * size_t(R) + size_t(d + i)] = row[i];
    }
    return true;
}

#ifdef ZUB_AVX2_KERNELS
// K outputs of one group: row k against the common run of each channel, R values (a multiple
// of 16). Both paths keep at least eight running sums to cover the FMA latency.
template <int K, bool Stereo>
__attribute__((target("avx2,fma"))) void GroupAvx2(const float* rows, int32_t R, const float* l, const float* r,
                                                   float gain, float* out)
{
    __m256 a[K][2];
    for (int k = 0; k < K; ++k)
        a[k][0] = a[k][1] = _mm256_setzero_ps();
    for (int32_t t = 0; t < R; t += 16) {
        if constexpr (Stereo) {
            for (int h = 0; h < 16; h += 8) {
                const __m256 vl = _mm256_loadu_ps(l + t + h), vr = _mm256_loadu_ps(r + t + h);
                for (int k = 0; k < K; ++k) {
                    const __m256 c = _mm256_load_ps(rows + k * R + t + h);
                    a[k][0] = _mm256_fmadd_ps(c, vl, a[k][0]);
                    a[k][1] = _mm256_fmadd_ps(c, vr, a[k][1]);
                }
            }
        } else {
            const __m256 v0 = _mm256_loadu_ps(l + t), v1 = _mm256_loadu_ps(l + t + 8);
            for (int k = 0; k < K; ++k) {
                a[k][0] = _mm256_fmadd_ps(_mm256_load_ps(rows + k * R + t), v0, a[k][0]);
                a[k][1] = _mm256_fmadd_ps(_mm256_load_ps(rows + k * R + t + 8), v1, a[k][1]);
            }
        }
    }
    for (int k = 0; k < K; ++k) {
        if constexpr (Stereo) {
            out[2 * k] = Reduce8(a[k][0]) * gain;
            out[2 * k + 1] = Reduce8(a[k][1]) * gain;
        } else {
            out[k] = Reduce8(_mm256_add_ps(a[k][0], a[k][1])) * gain;
        }
    }
}

__attribute__((target("avx512f,avx2,fma"))) float Reduce16(__m512 v)
{
    // Through memory: the compiler's own reduction and half extraction warn of an unset operand.
    alignas(64) float halves[16];
    _mm512_store_ps(halves, v);
    return Reduce8(_mm256_add_ps(_mm256_load_ps(halves), _mm256_load_ps(halves + 8)));
}

template <int K, bool Stereo>
__attribute__((target("avx512f,avx2,fma"))) void GroupAvx512(const float* rows, int32_t R, const float* l,
                                                             const float* r, float gain, float* out)
{
    __m512 a[K][2];
    for (int k = 0; k < K; ++k)
        a[k][0] = a[k][1] = _mm512_setzero_ps();
    if constexpr (Stereo) {
        for (int32_t t = 0; t < R; t += 16) {
            const __m512 vl = _mm512_loadu_ps(l + t), vr = _mm512_loadu_ps(r + t);
            for (int k = 0; k < K; ++k) {
                const __m512 c = _mm512_load_ps(rows + k * R + t);
                a[k][0] = _mm512_fmadd_ps(c, vl, a[k][0]);
                a[k][1] = _mm512_fmadd_ps(c, vr, a[k][1]);
            }
        }
    } else {
        int32_t t = 0;
        for (; t + 32 <= R; t += 32) {
            const __m512 v0 = _mm512_loadu_ps(l + t), v1 = _mm512_loadu_ps(l + t + 16);
            for (int k = 0; k < K; ++k) {
                a[k][0] = _mm512_fmadd_ps(_mm512_load_ps(rows + k * R + t), v0, a[k][0]);
                a[k][1] = _mm512_fmadd_ps(_mm512_load_ps(rows + k * R + t + 16), v1, a[k][1]);
            }
        }
        if (t < R) {
            const __m512 v0 = _mm512_loadu_ps(l + t);
            for (int k = 0; k < K; ++k)
                a[k][0] = _mm512_fmadd_ps(_mm512_load_ps(rows + k * R + t), v0, a[k][0]);
        }
    }
    for (int k = 0; k < K; ++k) {
        if constexpr (Stereo) {
            out[2 * k] = Reduce16(a[k][0]) * gain;
            out[2 * k + 1] = Reduce16(a[k][1]) * gain;
        } else {
            out[k] = Reduce16(_mm512_add_ps(a[k][0], a[k][1])) * gain;
        }
    }
}

// Two groups of the same slot, L outputs apart: each row is loaded once for both, which halves
// what the rows take from the cache (a quality-5 slot's rows fill 16 KiB).
template <int K, bool Stereo>
__attribute__((target("avx512f,avx2,fma"))) void GroupPairAvx512(const float* rows, int32_t R, const float* l1,
                                                                 const float* r1, const float* l2, const float* r2,
                                                                 float gain, float* out1, float* out2)
{
    constexpr int C = Stereo ? 2 : 1;
    __m512 a[2][K][C];
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < K; ++k)
            for (int c = 0; c < C; ++c)
                a[g][k][c] = _mm512_setzero_ps();
    for (int32_t t = 0; t < R; t += 16) {
        __m512 v[2][C];
        v[0][0] = _mm512_loadu_ps(l1 + t);
        v[1][0] = _mm512_loadu_ps(l2 + t);
        if constexpr (Stereo) {
            v[0][C - 1] = _mm512_loadu_ps(r1 + t);
            v[1][C - 1] = _mm512_loadu_ps(r2 + t);
        }
        for (int k = 0; k < K; ++k) {
            const __m512 c = _mm512_load_ps(rows + k * R + t);
            for (int g = 0; g < 2; ++g)
                for (int ch = 0; ch < C; ++ch)
                    a[g][k][ch] = _mm512_fmadd_ps(c, v[g][ch], a[g][k][ch]);
        }
    }
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < K; ++k)
            for (int ch = 0; ch < C; ++ch)
                (g ? out2 : out1)[C * k + ch] = Reduce16(a[g][k][ch]) * gain;
}

using PairKernel = void (*)(const float*, int32_t, const float*, const float*, const float*, const float*, float,
                            float*, float*);

template <bool Stereo>
PairKernel PickPairKernel(int32_t K)
{
    switch (K) {
    case 2:
        return GroupPairAvx512<2, Stereo>;
    case 3:
        return GroupPairAvx512<3, Stereo>;
    case 4:
        return GroupPairAvx512<4, Stereo>;
    default:
        return nullptr;
    }
}

using GroupKernel = void (*)(const float*, int32_t, const float*, const float*, float, float*);

template <bool Stereo>
GroupKernel PickGroupKernel(int32_t K, bool wide)
{
    switch (K) {
    case 2:
        return wide ? GroupAvx512<2, Stereo> : GroupAvx2<2, Stereo>;
    case 3:
        return wide ? GroupAvx512<3, Stereo> : GroupAvx2<3, Stereo>;
    case 4:
        return wide ? GroupAvx512<4, Stereo> : GroupAvx2<4, Stereo>;
    default:
        return nullptr;
    }
}
#endif

// Whether this conversion runs the 512-bit group kernels (chosen with gAvx2).
bool gAvx512 = false;

// Sets grouping up for the converter's L, M and T: K (the largest of 4, 3, 2 that divides L)
// and R, or K = 1 when the vector kernels do not run or the rows would take too much memory.
void SetUpGroups()
{
    const PolyphaseState& s = Polyphase;
    gBuf.K = 1;
    gBuf.R = 0;
#ifdef ZUB_AVX2_KERNELS
    if (!gAvx2)
        return;
    int32_t K = 1;
    for (int32_t c : {4, 3, 2})
        if (s.ps_L % c == 0) {
            K = c;
            break;
        }
    if (K == 1)
        return;
    // How far the last window of a group can start after the first: K - 1 output steps of M
    // time units, each input L units, one more for where the first output falls between inputs.
    const int64_t spread = ((K - 1) * s.ps_M + s.ps_L - 1) / s.ps_L + 1;
    const int64_t R = (s.ps_Taps + spread + 15) / 16 * 16;
    // Grouped rows take L x R floats beside the table's L x T; past 64 MiB the single path runs.
    if (spread > 64 || s.ps_L * R > (int64_t{16} << 20))
        return;
    try {
        gBuf.groupStore.assign(size_t(s.ps_L * R) + 16, 0.0f);
        gBuf.groupState.assign(size_t(s.ps_L / K), 0);
    } catch (const std::bad_alloc&) {
        gBuf.groupStore = {};
        gBuf.groupState = {};
        return;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(gBuf.groupStore.data());
    gBuf.groups = gBuf.groupStore.data() + ((64 - at % 64) % 64) / sizeof(float);
    gBuf.K = K;
    gBuf.R = static_cast<int32_t>(R);
#endif
}

} // namespace

int64_t Gcd64(int64_t a, int64_t b)
{
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

int64_t Lcm64(int64_t a, int64_t b)
{
    const int64_t g = Gcd64(a, b);
    return g ? a / g * b : 0;
}

void FreeResamplerBuffers()
{
    gBuf = Buffers{};
    gDesigned = {};
}

int InitResampler(int32_t inRate, int32_t outRate, int32_t taps, int32_t block)
{
    FreeResamplerBuffers();
    PolyphaseState& s = Polyphase;
    s = PolyphaseState{};
    if (inRate <= 0 || outRate <= 0 || taps <= 0 || block <= 0)
        return 0;
    s.ps_InRate = inRate;
    s.ps_OutRate = outRate;
    s.ps_Taps = taps;
    s.ps_Block = block;
    s.ps_FirstBlock = 1;
    s.ps_Lcm = Lcm64(inRate, outRate);
    s.ps_L = s.ps_Lcm / inRate;
    s.ps_M = s.ps_Lcm / outRate;
    s.ps_Factor = static_cast<float>(outRate) / static_cast<float>(inRate);
    s.ps_N = s.ps_L * taps;
    s.ps_InTime = 0;
    s.ps_OutTime = inRate < outRate ? 0 : -s.ps_M;
    try {
        gBuf.in.assign(size_t(2) * size_t(block), 0.0f);
        gBuf.out.assign(size_t(2.0 * block * s.ps_Factor + 1000.0) * 2, 0.0f);
        gBuf.table.assign(size_t(s.ps_N), 0.0f);
        for (std::vector<float>& h : gBuf.line)
            h.assign(size_t(taps), 0.0f);
        gDesigned.reserve(size_t(s.ps_N));
    } catch (const std::bad_alloc&) {
        FreeResamplerBuffers();
        return 0;
    }
    gBuf.produced = 0;
    gAvx2 = CpuAvx2Fma == 1;
    gAvx512 = gAvx2 && CpuAvx512 == 1;
    DesignSincLowpass();
    SetUpGroups();
    return 1;
}

float ResamplerCoefficient(int64_t i)
{
    return i >= 0 && i < static_cast<int64_t>(gDesigned.size()) ? static_cast<float>(gDesigned[size_t(i)]) : 0.0f;
}

void ResampleBlock(const float* in, int32_t frames, float* out, bool stereo)
{
    PolyphaseState& s = Polyphase;
    const int32_t T = s.ps_Taps;
    const int64_t L = s.ps_L, M = s.ps_M;
    const int32_t k = stereo ? 2 : 1;
    if (gBuf.table.empty() || frames < 0) {
        s.ps_Produced = 0;
        return;
    }
    // The block's inputs go behind the history, one channel at a time; input f sits at T + f,
    // and the window of the outputs that follow it starts at f + 1.
    const size_t length = size_t(T) + size_t(frames) + size_t(gBuf.R) + 16;
    for (int32_t ch = 0; ch < k; ++ch) {
        std::vector<float>& line = gBuf.line[ch];
        if (line.size() < length)
            line.resize(length);
        float* to = line.data() + T;
        for (int32_t f = 0; f < frames; ++f)
            to[f] = in[size_t(f) * k + ch];
        std::fill(to + frames, line.data() + length, 0.0f);
    }
    // The output clock: which outputs follow which input, at which phase.
    // The output clock runs at most one input ahead (L time units: the first input after the
    // set-up is followed by the outputs up to the second), so at most (frames + 1) x L / M + 1
    // outputs follow the block's inputs.
    const size_t most = size_t((int64_t{frames + 1} * L + M - 1) / M) + 2;
    if (gBuf.at.size() < most) {
        gBuf.at.resize(most);
        gBuf.phase.resize(most);
    }
    int32_t* at = gBuf.at.data();
    int64_t* phase = gBuf.phase.data();
    size_t count = 0;
    int32_t used = 0;
    for (; used < frames && ContinueFlag; ++used) {
        s.ps_InTime += L;
        // Every output must meet a whole row of T coefficients: a row cut short changes the gain
        // from output to output, and a full-scale DC then clips where the rows sum above 1 / L.
        // Interpolating, the phase of an output lies in [M, L + M); taken down by M it falls in
        // [0, L). That delays the output by one output frame, which the project and the stream
        // converters take back. Decimating, the phase p = output time - input time + L lies in
        // [L, 2L), whose row would run one coefficient past the filter's end; the output is
        // taken one input later instead, at the phase p - L, so the same sum gains the
        // coefficient of the input one frame ahead and the output keeps its time.
        // One input is followed by at most L / M + 1 outputs; the bound above leaves room for
        // them, which this keeps true whatever the clock's start.
        if (count + size_t(L / M) + 2 > gBuf.at.size()) {
            gBuf.at.resize(2 * gBuf.at.size() + size_t(L / M) + 2);
            gBuf.phase.resize(gBuf.at.size());
            at = gBuf.at.data();
            phase = gBuf.phase.data();
        }
        if (M < L) {
            while (s.ps_OutTime < s.ps_InTime + L) {
                s.ps_OutTime += M;
                at[count] = used;
                phase[count++] = s.ps_OutTime - s.ps_InTime - M;
            }
        } else if (s.ps_OutTime + M < s.ps_InTime) {
            s.ps_OutTime += M;
            at[count] = used;
            phase[count++] = s.ps_OutTime - s.ps_InTime + L;
        }
    }
    const float* left = gBuf.line[0].data() + 1;
    const float* right = stereo ? gBuf.line[1].data() + 1 : left;
    // Output i of this block is output base + i since the set-up.
    const int64_t base = gBuf.produced;
    auto single = [&](size_t i) { Output(phase[i], left + at[i], right + at[i], stereo, out + i * size_t(k)); };
    size_t idx = 0;
#ifdef ZUB_AVX2_KERNELS
    const int32_t K = gBuf.K;
    const GroupKernel group = K > 1 ? (stereo ? PickGroupKernel<true>(K, gAvx512) : PickGroupKernel<false>(K, gAvx512))
                                    : nullptr;
    const PairKernel pair = K > 1 && gAvx512 ? (stereo ? PickPairKernel<true>(K) : PickPairKernel<false>(K)) : nullptr;
    const float gain = static_cast<float>(L);
    // Slot `slot` for the group that starts at block output a (the caller counts the slots along),
    // or -1 when the group runs on its own.
    auto groupSlot = [&](size_t a, int64_t slot) -> int64_t {
        if (!Steady(a, K))
            return -1;
        uint8_t& state = gBuf.groupState[size_t(slot)];
        if (state == 0)
            state = LayOutGroup(slot, a) ? 1 : 2;
        return state == 1 ? slot : -1;
    };
    auto runGroup = [&](size_t a, int64_t slot) {
        if (groupSlot(a, slot) < 0) {
            for (size_t i = a; i < a + size_t(K); ++i)
                single(i);
            return;
        }
        const int64_t from = at[a];
        group(gBuf.groups + slot * K * gBuf.R, gBuf.R, left + from, right + from, gain, out + a * size_t(k));
    };
    if (group) {
        // On their own up to the first group boundary.
        while (idx < count && (base + int64_t(idx)) % K != 0)
            single(idx++);
        const size_t groups = (count - idx) / size_t(K);
        const int64_t period = L / K;
        const int64_t first = ((base + int64_t(idx)) % L) / K;
        size_t g = 0;
        if (pair)
            for (; g + 2 * size_t(period) <= groups; g += 2 * size_t(period))
                for (int64_t i = 0, slot = first; i < period; ++i, slot = slot + 1 == period ? 0 : slot + 1) {
                    const size_t a = idx + (g + size_t(i)) * size_t(K), b = a + size_t(period * K);
                    if (groupSlot(a, slot) < 0 || groupSlot(b, slot) < 0) {
                        runGroup(a, slot);
                        runGroup(b, slot);
                        continue;
                    }
                    const int64_t fa = at[a], fb = at[b];
                    pair(gBuf.groups + slot * K * gBuf.R, gBuf.R, left + fa, right + fa, left + fb, right + fb, gain,
                         out + a * size_t(k), out + b * size_t(k));
                }
        for (int64_t slot = first; g < groups; ++g, slot = slot + 1 == period ? 0 : slot + 1)
            runGroup(idx + g * size_t(K), slot);
        idx += groups * size_t(K);
    }
#endif
    while (idx < count)
        single(idx++);
    gBuf.produced = base + int64_t(count);
    // The last T inputs taken become the next block's history.
    for (int32_t ch = 0; ch < k; ++ch) {
        float* line = gBuf.line[ch].data();
        std::memmove(line, line + used, size_t(T) * sizeof(float));
    }
    s.ps_Produced = static_cast<int32_t>(count);
}

namespace {

// Values [from, from + count) of a record, silence outside it.
void ReadPadded(SampleInfo* record, int64_t from, int32_t count, float* out)
{
    std::fill(out, out + count, 0.0f);
    const int64_t a = std::max<int64_t>(from, 0);
    const int64_t b = std::min<int64_t>(from + count, record->si_Length);
    if (a < b)
        ReadValues(record, static_cast<int32_t>(a), std::span<float>(out + (a - from), size_t(b - a)));
}

} // namespace

void ResampleChannel(SampleInfo* src1, SampleInfo* src2, SampleInfo* dst1, SampleInfo* dst2, int32_t start,
                     int32_t end, int32_t dest)
{
    PolyphaseState& s = Polyphase;
    if (!src1 || !dst1 || end <= start || gBuf.table.empty())
        return;
    const bool pair = RecordChannels(src1) == 2;
    const bool stereo = pair || (src2 && dst2);
    const int32_t B = s.ps_Block;
    const int32_t T = s.ps_Taps;
    const double x = static_cast<double>(s.ps_OutRate) / s.ps_InRate;
    const float D = static_cast<float>(T) * 0.5f * static_cast<float>(s.ps_L) / static_cast<float>(s.ps_M);
    const int64_t destEnd = dest + static_cast<int64_t>(x * (end - start));
    // Enough blocks for the filter to have passed the range's end.
    const int64_t blocks = (int64_t{end} - start + T) / B + 1;
    StartProgressGlobal(0, static_cast<int32_t>(blocks), IdsResampleProgress);
    int64_t readPos = start - static_cast<int32_t>(T * 0.5);
    int64_t writePos = dest - 2 * static_cast<int64_t>(D) - (s.ps_M < s.ps_L ? 1 : 0);
    const int32_t k = stereo ? 2 : 1;
    std::vector<float> side1, side2;
    if (stereo && !pair) {
        side1.resize(size_t(B));
        side2.resize(size_t(B));
    }
    std::vector<float> outSide;
    for (int64_t block = 0; block < blocks && writePos < destEnd && ContinueFlag; ++block) {
        float* in = gBuf.in.data();
        if (pair) {
            ReadPadded(src1, readPos * 2, 2 * B, in);
        } else if (stereo) {
            ReadPadded(src1, readPos, B, side1.data());
            ReadPadded(src2, readPos, B, side2.data());
            for (int32_t i = 0; i < B; ++i) {
                in[2 * i] = side1[size_t(i)];
                in[2 * i + 1] = side2[size_t(i)];
            }
        } else {
            ReadPadded(src1, readPos, B, in);
        }
        if (!ContinueFlag)
            break;
        SetProgress(static_cast<int32_t>(block));
        ResampleBlock(in, B, gBuf.out.data(), stereo);
        const int32_t produced = s.ps_Produced;
        // Only [dest, destEnd) of what was produced is written.
        const int64_t from = std::max<int64_t>(writePos, dest);
        const int64_t to = std::min<int64_t>(writePos + produced, destEnd);
        if (from < to) {
            const float* first = gBuf.out.data() + (from - writePos) * k;
            const size_t n = size_t(to - from);
            if (pair) {
                WriteValues(dst1, static_cast<int32_t>(from * 2), std::span<const float>(first, n * 2));
            } else if (stereo) {
                outSide.resize(n);
                for (int ch = 0; ch < 2; ++ch) {
                    for (size_t i = 0; i < n; ++i)
                        outSide[i] = first[2 * i + ch];
                    WriteValues(ch ? dst2 : dst1, static_cast<int32_t>(from), outSide);
                }
            } else {
                WriteValues(dst1, static_cast<int32_t>(from), std::span<const float>(first, n));
            }
        }
        writePos += produced;
        readPos += B;
    }
    StopProgress();
}

int RunPolyphaseResample(SampleInfo* src1, SampleInfo* src2, SampleInfo* dst1, SampleInfo* dst2, int32_t start,
                         int32_t end, int32_t inRate, int32_t outRate, int32_t taps)
{
    if (!InitResampler(inRate, outRate, taps, 64000))
        return 0;
    ResampleChannel(src1, src2, dst1, dst2, start, end, 0);
    return 1;
}

ProjektInfo* ResampleToNewProjekt(ProjektInfo* source, double x, const char* name, const char* folder,
                                  int32_t taps, int32_t newRate)
{
    if (!IsWave(source) || !(x > 0.0))
        return nullptr;
    const int32_t frames = static_cast<int32_t>(source->pi_Length * x);
    ProjektInfo* made = MakeRateCopy(source, frames, name, folder, newRate, [&](ProjektInfo* target) {
        const int32_t oldRate = source->pi_SampleRate;
        if (oldRate == newRate)
            return false;
        // The new file holds nothing yet: its pages are filled without reading them from the disk.
        MarkProjektBlocksDirty(target, 0, frames);
        CopyResampleViews(source, target);
        std::vector<SampleInfo*> in, out;
        for (SampleInfo* s : ListItems<SampleInfo>(source->pi_Samples))
            in.push_back(s);
        for (SampleInfo* s : ListItems<SampleInfo>(target->pi_Samples))
            out.push_back(s);
        const int32_t length = source->pi_Length;
        int ok = 1;
        if (in.size() == 2 && out.size() == 2)
            ok = RunPolyphaseResample(in[0], in[1], out[0], out[1], 0, length, oldRate, newRate, taps);
        else if (!in.empty() && !out.empty())
            ok = RunPolyphaseResample(in[0], nullptr, out[0], nullptr, 0, length, oldRate, newRate, taps);
        if (!ok)
            MsgBoxId(IdsCannotOpenProject, MB_OK);
        if (!ok || !ContinueFlag)
            return false;
        FinishResampleTarget(source, target, x, newRate);
        target->pi_Saved = (ListFirst<SampleInfo>(&source->pi_Samples)->si_Flags & MEM_RAM) ? 0 : 1;
        SaveResampleParams();
        return true;
    });
    FreeResamplerBuffers();
    return made;
}

int InitStreamResampler(int32_t inRate, int32_t outRate, int32_t block)
{
    return InitResampler(inRate, outRate, 64, block);
}

namespace {

// Runs the frames in gBuf.in through the converter; the frames it gives start at the returned
// pointer, their count in Polyphase.ps_Produced. The first block after the set-up drops the
// filter's delay, and when interpolating the one frame the phase shift adds, so the stream is in
// step with its input from its first frame, as the project converter's output is.
const float* RunStreamBlock(int32_t frames)
{
    PolyphaseState& s = Polyphase;
    ResampleBlock(gBuf.in.data(), frames, gBuf.out.data(), true);
    int32_t produced = s.ps_Produced;
    int32_t skip = 0;
    if (s.ps_FirstBlock) {
        const int32_t delay = static_cast<int32_t>(static_cast<double>(s.ps_L) / s.ps_M * s.ps_Taps * 0.5);
        skip = std::min(produced, delay + (s.ps_M < s.ps_L ? 1 : 0));
        s.ps_FirstBlock = 0;
    }
    s.ps_Produced = produced - skip;
    return gBuf.out.data() + size_t(skip) * 2;
}

} // namespace

int32_t ResampleStreamBlock(const int16_t* in, int32_t count, int16_t* out)
{
    PolyphaseState& s = Polyphase;
    if (gBuf.table.empty() || count <= 0)
        return 0;
    int32_t frames = std::min(count / 2, s.ps_Block);
    for (int32_t i = 0; i < 2 * frames; ++i)
        gBuf.in[size_t(i)] = static_cast<float>(in[i]);
    const float* from = RunStreamBlock(frames);
    const int32_t produced = s.ps_Produced;
    for (int32_t i = 0; i < 2 * produced; ++i) {
        const float v = std::nearbyint(from[i]);
        out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    return produced * 4;
}

int32_t ResampleStreamBlockFloat(const float* in, int32_t count, float* out)
{
    PolyphaseState& s = Polyphase;
    if (gBuf.table.empty() || count <= 0)
        return 0;
    const int32_t frames = std::min(count / 2, s.ps_Block);
    std::copy_n(in, size_t(2) * size_t(frames), gBuf.in.begin());
    const float* from = RunStreamBlock(frames);
    std::copy_n(from, size_t(2) * size_t(s.ps_Produced), out);
    return s.ps_Produced * 8;
}

void FreeStreamResampler()
{
    FreeResamplerBuffers();
}
