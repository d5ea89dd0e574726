#include "effects/EqKernel.h"

#include "engine/kernels/CpuInfo.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <immintrin.h>
#define ZUB_EQ_PAIR_LANES 1
#endif

namespace {

// 2 pi as the coefficients have always been computed with (slightly below 2 pi).
constexpr float kTwoPi = 6.28318f;
constexpr int kPoints = 512;

// One all-pass step and the section's mix for a scaled input.
inline float SectionStep(const EqBandBlock& b, EqRunState& s, float in, float flush)
{
    const float a = s.rs_X2 + b.eb_K * s.rs_X1 + b.eb_Pole * in - b.eb_K * s.rs_Y1
                    - b.eb_Pole * s.rs_Y2;
    s.rs_X2 = s.rs_X1;
    s.rs_X1 = in;
    s.rs_Y2 = s.rs_Y1;
    // Decaying tails stop before they become slow denormal numbers.
    s.rs_Y1 = std::fabs(a) <= flush ? 0.0f : a;
    return b.eb_Mix * (in + a) + b.eb_OneMinusMix * (in - a);
}

inline float RunSections(EqKernel& k, int lane, float x)
{
    float v = x;
    for (int32_t s = 0; s < k.ek_Count; ++s) {
        const EqBandBlock& b = k.ek_Blocks[s];
        v = SectionStep(b, k.ek_State[s][lane], v * b.eb_Scale, 1e-30f);
    }
    return v;
}

float OutputGain(const EqParams& p)
{
    return p.ep_Bypass ? 1.0f : p.ep_Volume;
}

#ifdef ZUB_EQ_PAIR_LANES
// Both values of each frame of an interleaved pair go through the sections together, the left
// in lane 0 and the right in lane 1. The operations and their order are those of SectionStep
// and RunSections, so the results equal the one-value-at-a-time ones bit for bit; the frames
// still follow one another (each output feeds the next), the two channels no longer do.
// Returns the values done (whole frames; a stop asked for by keepGoing comes between frames).
size_t RunPairFrames(const EqParams& params, EqKernel& k, const float* in, float* out, size_t frames, float gain,
                     const int32_t* keepGoing)
{
    const int32_t count = k.ek_Count;
    __m128 scale[kEqMaxSections], kk[kEqMaxSections], pole[kEqMaxSections], mix[kEqMaxSections],
        rest[kEqMaxSections];
    __m128 x1[kEqMaxSections], x2[kEqMaxSections], y1[kEqMaxSections], y2[kEqMaxSections];
    for (int32_t s = 0; s < count; ++s) {
        const EqBandBlock& b = k.ek_Blocks[s];
        const EqRunState& l = k.ek_State[s][0];
        const EqRunState& r = k.ek_State[s][1];
        scale[s] = _mm_set1_ps(b.eb_Scale);
        kk[s] = _mm_set1_ps(b.eb_K);
        pole[s] = _mm_set1_ps(b.eb_Pole);
        mix[s] = _mm_set1_ps(b.eb_Mix);
        rest[s] = _mm_set1_ps(b.eb_OneMinusMix);
        x1[s] = _mm_setr_ps(l.rs_X1, r.rs_X1, 0, 0);
        x2[s] = _mm_setr_ps(l.rs_X2, r.rs_X2, 0, 0);
        y1[s] = _mm_setr_ps(l.rs_Y1, r.rs_Y1, 0, 0);
        y2[s] = _mm_setr_ps(l.rs_Y2, r.rs_Y2, 0, 0);
    }
    const __m128 flush = _mm_set1_ps(1e-30f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 w = _mm_set1_ps(gain);
    const bool bypass = params.ep_Bypass != 0;
    size_t f = 0;
    for (; f < frames; ++f) {
        if (keepGoing && !*keepGoing)
            break;
        const __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 2 * f)));
        __m128 v = x;
        for (int32_t s = 0; s < count; ++s) {
            const __m128 scaled = _mm_mul_ps(v, scale[s]);
            __m128 a = _mm_add_ps(x2[s], _mm_mul_ps(kk[s], x1[s]));
            a = _mm_add_ps(a, _mm_mul_ps(pole[s], scaled));
            a = _mm_sub_ps(a, _mm_mul_ps(kk[s], y1[s]));
            a = _mm_sub_ps(a, _mm_mul_ps(pole[s], y2[s]));
            x2[s] = x1[s];
            x1[s] = scaled;
            y2[s] = y1[s];
            y1[s] = _mm_andnot_ps(_mm_cmple_ps(_mm_and_ps(a, magnitude), flush), a);
            v = _mm_add_ps(_mm_mul_ps(mix[s], _mm_add_ps(scaled, a)), _mm_mul_ps(rest[s], _mm_sub_ps(scaled, a)));
        }
        const __m128 y = _mm_mul_ps(bypass ? x : v, w);
        _mm_store_sd(reinterpret_cast<double*>(out + 2 * f), _mm_castps_pd(y));
    }
    for (int32_t s = 0; s < count; ++s) {
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], x1[s]);
        _mm_store_ps(v[1], x2[s]);
        _mm_store_ps(v[2], y1[s]);
        _mm_store_ps(v[3], y2[s]);
        for (int lane = 0; lane < 2; ++lane)
            k.ek_State[s][lane] = EqRunState{v[0][lane], v[1][lane], v[2][lane], v[3][lane]};
    }
    return 2 * f;
}

// Steps between a section's output and the next section taking it in. One step puts the whole
// chain of sections into the loop the processor cannot overlap; more steps leave it room, until
// the pipe's filling and the registers it needs cost more (measured on 2, 3 and 4).
constexpr int kEqSseSkew = 2;
constexpr int kEqWideSkew = 3;

// The same sections on an interleaved pair with more than one section, two sections per vector
// (left and right of each): section s works on frame t - kSkew * s at step t, so all sections of
// a step are independent of one another and run side by side. Each section's output reaches the
// next kSkew steps later, which leaves the processor room to overlap the steps. Per lane the
// operations and their order are those of SectionStep, so the results equal the one-section-
// after-another ones bit for bit. A section whose frame is outside the ones fed (the steps
// that fill and drain the pipe) keeps its state: those steps blend the old state back.
template <int kVectors, int kSkew>
size_t RunPairPipe(const EqParams& params, EqKernel& k, const float* in, float* out, size_t frames, float gain,
                   const int32_t* keepGoing)
{
    const int32_t count = k.ek_Count;
    __m128 scale[kVectors], kk[kVectors], pole[kVectors], mix[kVectors], rest[kVectors];
    __m128 x1[kVectors], x2[kVectors], y1[kVectors], y2[kVectors];
    // The outputs of the last kSkew steps, oldest first.
    __m128 made[kSkew][kVectors];
    auto lanes = [&](int m, auto field) {
        alignas(16) float v[4] = {};
        for (int half = 0; half < 2; ++half) {
            const int32_t s = 2 * m + half;
            if (s < count)
                for (int lane = 0; lane < 2; ++lane)
                    v[2 * half + lane] = field(s, lane);
        }
        return _mm_load_ps(v);
    };
    for (int m = 0; m < kVectors; ++m) {
        scale[m] = lanes(m, [&](int32_t s, int) { return k.ek_Blocks[s].eb_Scale; });
        kk[m] = lanes(m, [&](int32_t s, int) { return k.ek_Blocks[s].eb_K; });
        pole[m] = lanes(m, [&](int32_t s, int) { return k.ek_Blocks[s].eb_Pole; });
        mix[m] = lanes(m, [&](int32_t s, int) { return k.ek_Blocks[s].eb_Mix; });
        rest[m] = lanes(m, [&](int32_t s, int) { return k.ek_Blocks[s].eb_OneMinusMix; });
        x1[m] = lanes(m, [&](int32_t s, int c) { return k.ek_State[s][c].rs_X1; });
        x2[m] = lanes(m, [&](int32_t s, int c) { return k.ek_State[s][c].rs_X2; });
        y1[m] = lanes(m, [&](int32_t s, int c) { return k.ek_State[s][c].rs_Y1; });
        y2[m] = lanes(m, [&](int32_t s, int c) { return k.ek_State[s][c].rs_Y2; });
        for (int d = 0; d < kSkew; ++d)
            made[d][m] = _mm_setzero_ps();
    }
    const __m128 flush = _mm_set1_ps(1e-30f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 w = _mm_set1_ps(gain);
    const bool bypass = params.ep_Bypass != 0;
    const int32_t last = count - 1;
    const int64_t depth = int64_t(kSkew) * last;  // steps from a frame's first section to its last
    const int lastVector = last / 2, lastHalf = last % 2;

    // One step: the frame x into the first section, each other section the output its neighbour
    // made kSkew steps ago. With a mask, the lanes it clears keep their state.
    auto step = [&](__m128 x, const __m128* active) __attribute__((always_inline)) {
        __m128 v[kVectors];
        v[0] = _mm_movelh_ps(x, made[0][0]);
        for (int m = 1; m < kVectors; ++m)
            v[m] = _mm_shuffle_ps(made[0][m - 1], made[0][m], _MM_SHUFFLE(1, 0, 3, 2));
        for (int d = 0; d + 1 < kSkew; ++d)
            for (int m = 0; m < kVectors; ++m)
                made[d][m] = made[d + 1][m];
        for (int m = 0; m < kVectors; ++m) {
            const __m128 scaled = _mm_mul_ps(v[m], scale[m]);
            __m128 a = _mm_add_ps(x2[m], _mm_mul_ps(kk[m], x1[m]));
            a = _mm_add_ps(a, _mm_mul_ps(pole[m], scaled));
            a = _mm_sub_ps(a, _mm_mul_ps(kk[m], y1[m]));
            a = _mm_sub_ps(a, _mm_mul_ps(pole[m], y2[m]));
            const __m128 y = _mm_andnot_ps(_mm_cmple_ps(_mm_and_ps(a, magnitude), flush), a);
            if (active) {
                const __m128 on = active[m];
                x2[m] = _mm_or_ps(_mm_and_ps(on, x1[m]), _mm_andnot_ps(on, x2[m]));
                x1[m] = _mm_or_ps(_mm_and_ps(on, scaled), _mm_andnot_ps(on, x1[m]));
                y2[m] = _mm_or_ps(_mm_and_ps(on, y1[m]), _mm_andnot_ps(on, y2[m]));
                y1[m] = _mm_or_ps(_mm_and_ps(on, y), _mm_andnot_ps(on, y1[m]));
            } else {
                x2[m] = x1[m];
                x1[m] = scaled;
                y2[m] = y1[m];
                y1[m] = y;
            }
            made[kSkew - 1][m] =
                _mm_add_ps(_mm_mul_ps(mix[m], _mm_add_ps(scaled, a)), _mm_mul_ps(rest[m], _mm_sub_ps(scaled, a)));
        }
    };
    // The last section's output of the step just run is the frame t - depth.
    auto put = [&](int64_t t) __attribute__((always_inline)) {
        const int64_t f = t - depth;
        const __m128 o = made[kSkew - 1][lastVector];
        const __m128 v = lastHalf ? _mm_movehl_ps(o, o) : o;
        const __m128 y = _mm_mul_ps(bypass ? _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 2 * f))) : v, w);
        _mm_store_sd(reinterpret_cast<double*>(out + 2 * f), _mm_castps_pd(y));
    };
    auto load = [&](size_t f) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 2 * f))); };
    // The lanes of the sections whose frame at step t is one of the `fed` frames.
    auto masks = [&](int64_t t, int64_t fed, __m128* active) {
        for (int m = 0; m < kVectors; ++m) {
            int32_t on[2];
            for (int half = 0; half < 2; ++half) {
                const int64_t f = t - int64_t(kSkew) * (2 * m + half);
                on[half] = 2 * m + half < count && f >= 0 && f < fed ? -1 : 0;
            }
            active[m] = _mm_castsi128_ps(_mm_setr_epi32(on[0], on[0], on[1], on[1]));
        }
    };

    __m128 active[kVectors];
    size_t fed = 0;
    int64_t t = 0;
    // Filling: the later sections wait for their first frame.
    for (; t < depth && fed < frames; ++t) {
        if (keepGoing && !*keepGoing)
            break;
        ++fed;
        masks(t, int64_t(fed), active);
        step(load(fed - 1), active);
    }
    // Every section busy.
    if (int64_t(fed) == t) {
        for (; fed < frames; ++t) {
            if (keepGoing && !*keepGoing)
                break;
            ++fed;
            step(load(fed - 1), nullptr);
            put(t);
        }
    }
    // Draining: the frames fed so far leave the later sections.
    for (; t < int64_t(fed) + depth; ++t) {
        masks(t, int64_t(fed), active);
        step(_mm_setzero_ps(), active);
        if (t >= depth)
            put(t);
    }
    for (int m = 0; m < kVectors; ++m) {
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], x1[m]);
        _mm_store_ps(v[1], x2[m]);
        _mm_store_ps(v[2], y1[m]);
        _mm_store_ps(v[3], y2[m]);
        for (int half = 0; half < 2; ++half)
            if (2 * m + half < count)
                for (int lane = 0; lane < 2; ++lane)
                    k.ek_State[2 * m + half][lane] = EqRunState{v[0][2 * half + lane], v[1][2 * half + lane],
                                                               v[2][2 * half + lane], v[3][2 * half + lane]};
    }
    return 2 * fed;
}

// The pipe with four sections per 256-bit vector, for processors with AVX. The same operations
// per lane (no fused multiply-adds), so the same results bit for bit.
#define ZUB_EQ_AVX __attribute__((target("avx"), always_inline)) inline

constexpr int kEqAvxSkew = 3;

struct AvxPipe {
    __m256 scale[2], kk[2], pole[2], mix[2], rest[2];
    __m256 x1[2], x2[2], y1[2], y2[2];
    __m256 made[kEqAvxSkew][2];  // the outputs of the last steps, oldest first
};

template <int kVectors, bool kMasked>
ZUB_EQ_AVX void AvxStep(AvxPipe& q, __m128 x, const __m256* active)
{
    const __m256 flush = _mm256_set1_ps(1e-30f);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 v[kVectors];
    // Each section's input is what the one before it made kEqAvxSkew steps ago; the frame enters the
    // first. Across vectors: [previous 6, 7 | own 0..5].
    // Lanes 0..1 the frame, 2..7 lanes 0..5 of the first vector's outputs: [0 | own lo], then
    // [0 0 own0 own1 | own2 own3 own4 own5], then the frame in.
    const __m256 own = q.made[0][0];
    const __m256 spread = _mm256_permute2f128_ps(own, own, 0x08);
    v[0] = _mm256_blend_ps(_mm256_shuffle_ps(spread, own, _MM_SHUFFLE(1, 0, 3, 2)), _mm256_castps128_ps256(x), 0x03);
    if constexpr (kVectors == 2) {
        // [first's 6 7 | own 0..5]: [first hi | own lo], then the same shuffle.
        const __m256 cross = _mm256_permute2f128_ps(q.made[0][0], q.made[0][1], 0x21);
        v[1] = _mm256_shuffle_ps(cross, q.made[0][1], _MM_SHUFFLE(1, 0, 3, 2));
    }
    for (int d = 0; d + 1 < kEqAvxSkew; ++d)
        for (int m = 0; m < kVectors; ++m)
            q.made[d][m] = q.made[d + 1][m];
    for (int m = 0; m < kVectors; ++m) {
        const __m256 scaled = _mm256_mul_ps(v[m], q.scale[m]);
        __m256 a = _mm256_add_ps(q.x2[m], _mm256_mul_ps(q.kk[m], q.x1[m]));
        a = _mm256_add_ps(a, _mm256_mul_ps(q.pole[m], scaled));
        a = _mm256_sub_ps(a, _mm256_mul_ps(q.kk[m], q.y1[m]));
        a = _mm256_sub_ps(a, _mm256_mul_ps(q.pole[m], q.y2[m]));
        const __m256 y = _mm256_andnot_ps(_mm256_cmp_ps(_mm256_and_ps(a, magnitude), flush, _CMP_LE_OQ), a);
        if constexpr (kMasked) {
            const __m256 on = active[m];
            q.x2[m] = _mm256_blendv_ps(q.x2[m], q.x1[m], on);
            q.x1[m] = _mm256_blendv_ps(q.x1[m], scaled, on);
            q.y2[m] = _mm256_blendv_ps(q.y2[m], q.y1[m], on);
            q.y1[m] = _mm256_blendv_ps(q.y1[m], y, on);
        } else {
            q.x2[m] = q.x1[m];
            q.x1[m] = scaled;
            q.y2[m] = q.y1[m];
            q.y1[m] = y;
        }
        q.made[kEqAvxSkew - 1][m] = _mm256_add_ps(_mm256_mul_ps(q.mix[m], _mm256_add_ps(scaled, a)),
                                     _mm256_mul_ps(q.rest[m], _mm256_sub_ps(scaled, a)));
    }
}

template <int kVectors>
__attribute__((target("avx"))) size_t RunPairPipeAvx(const EqParams& params, EqKernel& k, const float* in,
                                                     float* out, size_t frames, float gain, const int32_t* keepGoing)
{
    constexpr int kSkew = kEqAvxSkew;
    const int32_t count = k.ek_Count;
    AvxPipe q;
    alignas(32) float f[9][16] = {};
    for (int32_t s = 0; s < count; ++s)
        for (int c = 0; c < 2; ++c) {
            const int j = 2 * s + c;
            const EqBandBlock& b = k.ek_Blocks[s];
            const EqRunState& st = k.ek_State[s][c];
            const float values[9] = {b.eb_Scale, b.eb_K,   b.eb_Pole, b.eb_Mix, b.eb_OneMinusMix,
                                     st.rs_X1,   st.rs_X2, st.rs_Y1,  st.rs_Y2};
            for (int i = 0; i < 9; ++i)
                f[i][j] = values[i];
        }
    for (int m = 0; m < kVectors; ++m) {
        __m256* const fields[9] = {q.scale, q.kk, q.pole, q.mix, q.rest, q.x1, q.x2, q.y1, q.y2};
        for (int i = 0; i < 9; ++i)
            fields[i][m] = _mm256_load_ps(f[i] + 8 * m);
        for (int d = 0; d < kEqAvxSkew; ++d)
            q.made[d][m] = _mm256_setzero_ps();
    }
    const __m128 w = _mm_set1_ps(gain);
    const bool bypass = params.ep_Bypass != 0;
    const int32_t last = count - 1;
    const int64_t depth = int64_t(kSkew) * last;
    const int lastVector = last / 4, lastLane = 2 * (last % 4);
    alignas(32) float lastOut[8];
    __m256 active[kVectors];
    auto load = [in](size_t frame) {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 2 * frame)));
    };
    size_t fed = 0;
    bool open = true;  // frames may still enter: none stopped, some left
    for (int64_t t = 0;; ++t) {
        open = open && fed < frames && !(keepGoing && !*keepGoing);
        if (!open && t >= int64_t(fed) + depth)
            break;
        if (open)
            ++fed;
        const __m128 x = open ? load(fed - 1) : _mm_setzero_ps();
        if (open && t >= depth) {
            AvxStep<kVectors, false>(q, x, nullptr);
        } else {
            // Filling or draining: the sections whose frame at this step is one of those fed.
            for (int m = 0; m < kVectors; ++m) {
                alignas(32) int32_t on[8];
                for (int j = 0; j < 8; ++j) {
                    const int32_t s = 4 * m + j / 2;
                    const int64_t frame = t - int64_t(kSkew) * s;
                    on[j] = s < count && frame >= 0 && frame < int64_t(fed) ? -1 : 0;
                }
                active[m] = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(on)));
            }
            AvxStep<kVectors, true>(q, x, active);
        }
        if (t >= depth) {
            const int64_t frame = t - depth;
            _mm256_store_ps(lastOut, q.made[kSkew - 1][lastVector]);
            const __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(lastOut + lastLane)));
            const __m128 y = _mm_mul_ps(bypass ? load(size_t(frame)) : v, w);
            _mm_store_sd(reinterpret_cast<double*>(out + 2 * frame), _mm_castps_pd(y));
        }
    }
    for (int m = 0; m < kVectors; ++m) {
        _mm256_store_ps(f[5] + 8 * m, q.x1[m]);
        _mm256_store_ps(f[6] + 8 * m, q.x2[m]);
        _mm256_store_ps(f[7] + 8 * m, q.y1[m]);
        _mm256_store_ps(f[8] + 8 * m, q.y2[m]);
    }
    for (int32_t s = 0; s < count; ++s)
        for (int c = 0; c < 2; ++c) {
            const int j = 2 * s + c;
            k.ek_State[s][c] = EqRunState{f[5][j], f[6][j], f[7][j], f[8][j]};
        }
    return 2 * fed;
}

// Every section in one 512-bit vector, for processors with AVX-512: the same operations per
// lane, so the same results bit for bit.
template <int kSkew>
__attribute__((target("avx512f"))) size_t RunPairPipeAvx512(const EqParams& params, EqKernel& k, const float* in,
                                                            float* out, size_t frames, float gain,
                                                            const int32_t* keepGoing)
{
    const int32_t count = k.ek_Count;
    alignas(64) float f[9][16] = {};
    for (int32_t s = 0; s < count; ++s)
        for (int c = 0; c < 2; ++c) {
            const int j = 2 * s + c;
            const EqBandBlock& b = k.ek_Blocks[s];
            const EqRunState& st = k.ek_State[s][c];
            const float values[9] = {b.eb_Scale, b.eb_K,   b.eb_Pole, b.eb_Mix, b.eb_OneMinusMix,
                                     st.rs_X1,   st.rs_X2, st.rs_Y1,  st.rs_Y2};
            for (int i = 0; i < 9; ++i)
                f[i][j] = values[i];
        }
    const __m512 scale = _mm512_load_ps(f[0]), kk = _mm512_load_ps(f[1]), pole = _mm512_load_ps(f[2]),
                 mix = _mm512_load_ps(f[3]), rest = _mm512_load_ps(f[4]);
    __m512 x1 = _mm512_load_ps(f[5]), x2 = _mm512_load_ps(f[6]), y1 = _mm512_load_ps(f[7]),
           y2 = _mm512_load_ps(f[8]);
    __m512 made[kSkew];
    for (__m512& m : made)
        m = _mm512_setzero_ps();
    const __m512 flush = _mm512_set1_ps(1e-30f);
    const __m128 w = _mm_set1_ps(gain);
    const bool bypass = params.ep_Bypass != 0;
    const int32_t last = count - 1;
    const int64_t depth = int64_t(kSkew) * last;
    alignas(64) float lastOut[16];
    auto load = [in](size_t frame) {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 2 * frame)));
    };
    size_t fed = 0;
    bool open = true;  // frames may still enter: none stopped, some left
    for (int64_t t = 0;; ++t) {
        open = open && fed < frames && !(keepGoing && !*keepGoing);
        if (!open && t >= int64_t(fed) + depth)
            break;
        if (open)
            ++fed;
        const __m128 x = open ? load(fed - 1) : _mm_setzero_ps();
        // The frame in lanes 0..1, the other sections the outputs of kSkew steps ago, moved up by
        // one section: the frame's pair sits in lanes 14..15 of the lower half of the shift.
        const __m512 v = _mm512_castsi512_ps(
            _mm512_alignr_epi32(_mm512_castps_si512(made[0]),
                                _mm512_castpd_si512(_mm512_broadcastsd_pd(_mm_castps_pd(x))), 14));
        for (int d = 0; d + 1 < kSkew; ++d)
            made[d] = made[d + 1];
        // Filling or draining: only the sections whose frame at this step is one of those fed.
        __mmask16 on = 0xFFFF;
        if (!open || t < depth) {
            on = 0;
            for (int32_t s = 0; s < count; ++s) {
                const int64_t frame = t - int64_t(kSkew) * s;
                if (frame >= 0 && frame < int64_t(fed))
                    on = __mmask16(on | (3u << (2 * s)));
            }
        }
        const __m512 scaled = _mm512_mul_ps(v, scale);
        __m512 a = _mm512_add_ps(x2, _mm512_mul_ps(kk, x1));
        a = _mm512_add_ps(a, _mm512_mul_ps(pole, scaled));
        a = _mm512_sub_ps(a, _mm512_mul_ps(kk, y1));
        a = _mm512_sub_ps(a, _mm512_mul_ps(pole, y2));
        const __m512 y = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(_mm512_abs_ps(a), flush, _CMP_GT_OQ) |
                                                 _mm512_cmp_ps_mask(a, a, _CMP_UNORD_Q),
                                             a);
        x2 = _mm512_mask_mov_ps(x2, on, x1);
        x1 = _mm512_mask_mov_ps(x1, on, scaled);
        y2 = _mm512_mask_mov_ps(y2, on, y1);
        y1 = _mm512_mask_mov_ps(y1, on, y);
        made[kSkew - 1] =
            _mm512_add_ps(_mm512_mul_ps(mix, _mm512_add_ps(scaled, a)), _mm512_mul_ps(rest, _mm512_sub_ps(scaled, a)));
        if (t >= depth) {
            const int64_t frame = t - depth;
            _mm512_store_ps(lastOut, made[kSkew - 1]);
            const __m128 o = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(lastOut + 2 * last)));
            const __m128 r = _mm_mul_ps(bypass ? load(size_t(frame)) : o, w);
            _mm_store_sd(reinterpret_cast<double*>(out + 2 * frame), _mm_castps_pd(r));
        }
    }
    _mm512_store_ps(f[5], x1);
    _mm512_store_ps(f[6], x2);
    _mm512_store_ps(f[7], y1);
    _mm512_store_ps(f[8], y2);
    for (int32_t s = 0; s < count; ++s)
        for (int c = 0; c < 2; ++c) {
            const int j = 2 * s + c;
            k.ek_State[s][c] = EqRunState{f[5][j], f[6][j], f[7][j], f[8][j]};
        }
    return 2 * fed;
}

size_t RunPair(const EqParams& params, EqKernel& k, const float* in, float* out, size_t frames, float gain,
               const int32_t* keepGoing)
{
    // Five sections fill two 256-bit vectors but one 512-bit one.
    if (CpuAvx512 && k.ek_Count > 4)
        return RunPairPipeAvx512<kEqWideSkew>(params, k, in, out, frames, gain, keepGoing);
    if (CpuAvx2Fma && k.ek_Count >= 2)
        return k.ek_Count <= 4 ? RunPairPipeAvx<1>(params, k, in, out, frames, gain, keepGoing)
                               : RunPairPipeAvx<2>(params, k, in, out, frames, gain, keepGoing);
    switch ((k.ek_Count + 1) / 2) {
    case 2:
        return RunPairPipe<2, kEqSseSkew>(params, k, in, out, frames, gain, keepGoing);
    case 3:
        return RunPairPipe<3, kEqSseSkew>(params, k, in, out, frames, gain, keepGoing);
    default:
        return k.ek_Count == 2 ? RunPairPipe<1, kEqSseSkew>(params, k, in, out, frames, gain, keepGoing)
                               : RunPairFrames(params, k, in, out, frames, gain, keepGoing);
    }
}
#endif

} // namespace

float EqSectionWidth(float frequency, float q, float gainDb)
{
    const float w = frequency / q;
    return gainDb <= 0.0f ? w * 2.0f : w;
}

void AddEqSection(EqParams& params, float frequency, float q, float gainDb)
{
    if (params.ep_Count >= kEqMaxSections)
        return;
    EqSection& s = params.ep_Sections[params.ep_Count++];
    s = EqSection{};
    s.es_Frequency = frequency;
    s.es_Width = EqSectionWidth(frequency, q, gainDb);
    s.es_Gain = gainDb;
}

float EqVolumeFactor(float volumeDb)
{
    return static_cast<float>(std::pow(10.0, volumeDb * 0.05));
}

void EqMagnitudes512(const float* values, float* magnitudes)
{
    float re[kPoints], im[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        re[i] = values[i];
        im[i] = 0.0f;
    }
    const float step = 2.0f * 3.14159f / static_cast<float>(kPoints);
    // Decimation in frequency: butterflies first, twiddles on the difference.
    for (int len = kPoints, stride = 1; len >= 2; len >>= 1, stride <<= 1) {
        const int half = len / 2;
        for (int j = 0; j < half; ++j) {
            const float angle = step * static_cast<float>(j * stride);
            const float wr = std::cos(angle), wi = -std::sin(angle);
            for (int i = j; i < kPoints; i += len) {
                const int m = i + half;
                const float ar = re[i] - re[m], ai = im[i] - im[m];
                re[i] += re[m];
                im[i] += im[m];
                re[m] = ar * wr - ai * wi;
                im[m] = ar * wi + ai * wr;
            }
        }
    }
    // The outputs come out in bit-reversed order.
    for (int i = 1, j = 0; i < kPoints; ++i) {
        int bit = kPoints >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int i = 0; i < kPoints; ++i)
        magnitudes[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]) / static_cast<float>(kPoints);
}

void ComputeEqResponse(EqParams& params, int32_t rate)
{
    const float fr = static_cast<float>(rate);
    for (int32_t n = 0; n < params.ep_Count && n < kEqMaxSections; ++n) {
        EqSection& s = params.ep_Sections[n];
        const float kc = static_cast<float>(1.0 / (1.0 + std::pow(10.0, s.es_Gain * 0.05)));
        const float c = -std::cos(kTwoPi * s.es_Frequency / fr);
        const float d = std::exp(-kTwoPi * s.es_Width / fr);

        EqBandBlock b;
        b.eb_Cosine = c;
        b.eb_Pole = d;
        b.eb_K = (1.0f + d) * c;
        b.eb_Mix = kc;
        b.eb_OneMinusMix = 1.0f - kc;
        EqRunState st;
        float response[kPoints], magnitudes[kPoints];
        for (int i = 0; i < kPoints; ++i)
            response[i] = SectionStep(b, st, i == 0 ? 10000.0f : 0.0f, 1e-34f);
        EqMagnitudes512(response, magnitudes);
        // Normalise far from the section: near half the rate for a low one, at DC for a high one.
        const int bin = rate / 8 > s.es_Frequency ? 255 : 0;
        s.es_Scale = 10000.0f / magnitudes[bin] / static_cast<float>(kPoints);
        s.es_Cosine = c;
        s.es_Pole = d;
        s.es_Mix = kc;
    }
}

void EqFilter(const EqParams& params, EqKernel& kernel, bool reset)
{
    const int32_t count = std::clamp(params.ep_Count, 0, kEqMaxSections);
    kernel.ek_Count = count;
    for (int32_t n = 0; n < count; ++n) {
        const EqSection& s = params.ep_Sections[n];
        EqBandBlock& b = kernel.ek_Blocks[n];
        b.eb_Scale = s.es_Scale;
        b.eb_Cosine = s.es_Cosine;
        b.eb_Pole = s.es_Pole;
        b.eb_K = (1.0f + s.es_Pole) * s.es_Cosine;
        b.eb_Mix = s.es_Mix;
        b.eb_OneMinusMix = 1.0f - s.es_Mix;
        if (reset) {
            kernel.ek_State[n][0] = EqRunState{};
            kernel.ek_State[n][1] = EqRunState{};
            std::fill(std::begin(b.eb_State), std::end(b.eb_State), 0.0f);
        }
    }
}

int64_t EqProcessValues(const EqParams& params, EqKernel& kernel, std::span<const float> source,
                        std::span<float> target, int32_t channels, const int32_t* keepGoing)
{
    const float w = OutputGain(params);
    const size_t n = std::min(source.size(), target.size());
    const bool pair = channels == 2;
    size_t i = 0;
#ifdef ZUB_EQ_PAIR_LANES
    if (pair) {
        i = RunPair(params, kernel, source.data(), target.data(), n / 2, w, keepGoing);
        if (i < n - n % 2)
            return static_cast<int64_t>(i);
    }
#endif
    for (; i < n; ++i) {
        if (keepGoing && !*keepGoing)
            break;
        const float x = source[i];
        // Bypass still runs the sections, so switching it off mid-test does not click.
        const float filtered = kernel.ek_Count ? RunSections(kernel, pair ? int(i & 1) : 0, x) : x;
        const float y = params.ep_Bypass ? x : filtered;
        target[i] = y * w;
    }
    return static_cast<int64_t>(i);
}

void EqProcessTestValues(const EqParams& params, EqKernel& kernel, std::span<const float> source,
                         std::span<int16_t> output, int32_t channels, int32_t bytesPerSample,
                         int32_t bits)
{
    float w = OutputGain(params);
    if (bytesPerSample == 4 && (bits == 32 || bits == 24))
        w *= 32768.0f;
    const float lo = bytesPerSample == 4 ? -32768.0f : -32767.0f;
    const size_t n = std::min(source.size(), output.size());
    const bool pair = channels == 2;
    for (size_t i = 0; i < n; ++i) {
        const float x = source[i];
        // Bypass still runs the sections, so switching it off mid-test does not click.
        const float filtered = kernel.ek_Count ? RunSections(kernel, pair ? int(i & 1) : 0, x) : x;
        const float y = params.ep_Bypass ? x : filtered;
        output[i] = static_cast<int16_t>(std::trunc(std::clamp(y * w, lo, 32767.0f)));
    }
}
