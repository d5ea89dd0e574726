#include "engine/kernels/EqBands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/kernels/CpuInfo.h"
#include "engine/kernels/MixKernels.h"
#include "engine/mix/MixRecords.h"
#include "engine/mix/LevelFeed.h"
#include "store/PlayList.h"

#if defined(__x86_64__) || defined(__i386__)
#define ZUB_X86 1
#include <emmintrin.h>
#endif

void ComputeEqBandCoefficients(EqBandFilter& band, float level, float freq, float q, double rate)
{
    constexpr double pi = std::numbers::pi;
    // A quality of 0 or below would put the poles outside the unit circle.
    const double quality = q > 0.0f ? q : 1.0;
    const double G = std::pow(10.0, level / 20.0);
    const double c = -std::cos(2.0 * pi * freq / rate);
    const double bandwidth = level > 0.0f ? freq / quality : 2.0 * freq / quality;
    const double k2 = std::exp(-2.0 * pi * bandwidth / rate);
    const double k1 = (1.0 + k2) * c;
    const double w = 1.0 / (G + 1.0);
    const double d = 1.0 - w;

    // The band's magnitude with input gain 1, read from the transform of its impulse response at
    // one bin far from the band: near half the rate for a low band, at DC for a high one. The
    // sums are the transform's own bin, so |H| is the response itself.
    constexpr int kPoints = 512;
    const int bin = freq < rate / 8.0 ? 255 : 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, re = 0, im = 0;
    for (int i = 0; i < kPoints; ++i) {
        const double F = i == 0 ? 1.0 : 0.0;
        const double y = k2 * F + k1 * x1 + x2 - k1 * y1 - k2 * y2;
        const double out = w * (F + y) + d * (F - y);
        x2 = x1;
        x1 = F;
        y2 = y1;
        y1 = y;
        const double phase = 2.0 * pi * bin * i / kPoints;
        re += out * std::cos(phase);
        im -= out * std::sin(phase);
    }
    const double magnitude = std::hypot(re, im);

    band.ef_Gain = static_cast<float>(magnitude > 1e-12 ? 1.0 / magnitude : 1.0);
    band.ef_Cos = static_cast<float>(c);
    band.ef_K2 = static_cast<float>(k2);
    band.ef_K1 = static_cast<float>(k1);
    band.ef_Sum = static_cast<float>(w);
    band.ef_Diff = static_cast<float>(d);
}

namespace {

void CopyCoefficients(EqBandFilter& to, const EqBandFilter& from)
{
    to.ef_Gain = from.ef_Gain;
    to.ef_Cos = from.ef_Cos;
    to.ef_K2 = from.ef_K2;
    to.ef_K1 = from.ef_K1;
    to.ef_Sum = from.ef_Sum;
    to.ef_Diff = from.ef_Diff;
}

} // namespace

void SetupTrackEqBands(MixTrack* track, double rate)
{
    for (int i = 0; i < 3; ++i) {
        const MixEqBand& band = track->mt_Eq.eq_Band[i];
        EqBandFilter& copy = track->mt_EqFilters[i][1];
        ComputeEqBandCoefficients(copy, band.eb_Level, band.eb_Freq, band.eb_Q, rate);
        // The kernels may be between two buffers of this band: only the coefficients change.
        CopyCoefficients(track->mt_EqFilters[i][0], copy);
    }
}

void SetupMasterEqBands(MixMaster* master, double rate)
{
    for (int i = 0; i < 3; ++i) {
        const MixEqBand& band = master->mm_Eq.eq_Band[i];
        ComputeEqBandCoefficients(master->mm_EqFilters[i], band.eb_Level, band.eb_Freq, band.eb_Q, rate);
    }
}

void ClearEqBandHistory(EqBandFilter& band)
{
    band.ef_LeftX1 = band.ef_LeftX2 = band.ef_RightX1 = band.ef_RightX2 = 0.0f;
    band.ef_LeftY1 = band.ef_LeftY2 = band.ef_RightY1 = band.ef_RightY2 = 0.0f;
}

namespace {

// Rounds to nearest (ties to even, as the SIMD conversion does) and clamps to 16 bits, counting
// a clamp.
inline int16_t RoundClamp16(double v, int32_t& counter)
{
    if (v >= 32767.5) {
        ++counter;
        return 32767;
    }
    if (v < -32768.5) {
        ++counter;
        return -32768;
    }
    return static_cast<int16_t>(RoundToInt32(v));
}

// One lane of one band in double precision; the histories are read once and written back once.
template <typename Sample>
void RunEqLane(const EqBandFilter& band, float& x1f, float& x2f, float& y1f, float& y2f,
               Sample* p, int32_t n, int32_t step, int32_t& overloads)
{
    const double g = band.ef_Gain, k2 = band.ef_K2, k1 = band.ef_K1, w = band.ef_Sum,
                 d = band.ef_Diff;
    double x1 = x1f, x2 = x2f, y1 = y1f, y2 = y2f;
    for (int32_t i = 0; i < n; ++i, p += step) {
        const double F = g * static_cast<double>(*p);
        // The last output enters last, so only one multiply and one subtraction wait for it.
        const double y = (k2 * F + k1 * x1 + x2 - k2 * y2) - k1 * y1;
        const double out = w * (F + y) + d * (F - y);
        x2 = x1;
        x1 = F;
        y2 = y1;
        y1 = y;
        if constexpr (sizeof(Sample) == 2)
            *p = RoundClamp16(out, overloads);
        else
            *p = static_cast<float>(out);
    }
    x1f = static_cast<float>(x1);
    x2f = static_cast<float>(x2);
    y1f = static_cast<float>(y1);
    y2f = static_cast<float>(y2);
}

template <typename Sample>
void RunEqBand(EqBandFilter* band, Sample* buf, int32_t n, int32_t channels, int32_t step,
               int32_t& leftOverloads, int32_t& rightOverloads)
{
    if (n <= 0)
        return;
    RunEqLane(*band, band->ef_LeftX1, band->ef_LeftX2, band->ef_LeftY1, band->ef_LeftY2, buf, n,
              step, leftOverloads);
    if (channels == 2)
        RunEqLane(*band, band->ef_RightX1, band->ef_RightX2, band->ef_RightY1, band->ef_RightY2,
                  buf + 1, n, step, rightOverloads);
}

} // namespace

void EqBandFloat(EqBandFilter* band, float* buf, int32_t n, int32_t channels, int32_t step)
{
    int32_t unused = 0;
    RunEqBand(band, buf, n, channels, step, unused, unused);
}

void EqBand16(EqBandFilter* band, int16_t* buf, int32_t n, int32_t channels, int32_t step)
{
    RunEqBand(band, buf, n, channels, step, OverloadLeft, OverloadRight);
}

#ifdef ZUB_X86
namespace {

// Coefficients and history of up to four lanes: one band on left and right (lanes 0 and 1), or
// two bands (lanes 0, 1 band a; lanes 2, 3 band b).
struct EqLanes {
    __m128 g, k2, k1, w, d;
    __m128 x1, x2, y1, y2;
};

inline __m128 Pair(float a, float b)
{
    return _mm_setr_ps(a, b, 0.0f, 0.0f);
}

inline void LoadLanes(EqLanes& s, const EqBandFilter& a, const EqBandFilter* b)
{
    const EqBandFilter& bb = b ? *b : a;
    s.g = _mm_setr_ps(a.ef_Gain, a.ef_Gain, bb.ef_Gain, bb.ef_Gain);
    s.k2 = _mm_setr_ps(a.ef_K2, a.ef_K2, bb.ef_K2, bb.ef_K2);
    s.k1 = _mm_setr_ps(a.ef_K1, a.ef_K1, bb.ef_K1, bb.ef_K1);
    s.w = _mm_setr_ps(a.ef_Sum, a.ef_Sum, bb.ef_Sum, bb.ef_Sum);
    s.d = _mm_setr_ps(a.ef_Diff, a.ef_Diff, bb.ef_Diff, bb.ef_Diff);
    if (b) {
        s.x1 = _mm_setr_ps(a.ef_LeftX1, a.ef_RightX1, b->ef_LeftX1, b->ef_RightX1);
        s.x2 = _mm_setr_ps(a.ef_LeftX2, a.ef_RightX2, b->ef_LeftX2, b->ef_RightX2);
        s.y1 = _mm_setr_ps(a.ef_LeftY1, a.ef_RightY1, b->ef_LeftY1, b->ef_RightY1);
        s.y2 = _mm_setr_ps(a.ef_LeftY2, a.ef_RightY2, b->ef_LeftY2, b->ef_RightY2);
    } else {
        s.x1 = Pair(a.ef_LeftX1, a.ef_RightX1);
        s.x2 = Pair(a.ef_LeftX2, a.ef_RightX2);
        s.y1 = Pair(a.ef_LeftY1, a.ef_RightY1);
        s.y2 = Pair(a.ef_LeftY2, a.ef_RightY2);
    }
}

inline void StoreLanes(const EqLanes& s, EqBandFilter& a, EqBandFilter* b)
{
    alignas(16) float x1[4], x2[4], y1[4], y2[4];
    _mm_store_ps(x1, s.x1);
    _mm_store_ps(x2, s.x2);
    _mm_store_ps(y1, s.y1);
    _mm_store_ps(y2, s.y2);
    a.ef_LeftX1 = x1[0], a.ef_RightX1 = x1[1], a.ef_LeftX2 = x2[0], a.ef_RightX2 = x2[1];
    a.ef_LeftY1 = y1[0], a.ef_RightY1 = y1[1], a.ef_LeftY2 = y2[0], a.ef_RightY2 = y2[1];
    if (b) {
        b->ef_LeftX1 = x1[2], b->ef_RightX1 = x1[3], b->ef_LeftX2 = x2[2], b->ef_RightX2 = x2[3];
        b->ef_LeftY1 = y1[2], b->ef_RightY1 = y1[3], b->ef_LeftY2 = y2[2], b->ef_RightY2 = y2[3];
    }
}

// One step of the recursion on all lanes; returns the outputs.
inline __m128 StepLanes(EqLanes& s, __m128 in)
{
    const __m128 F = _mm_mul_ps(s.g, in);
    // Everything but the last output is known a step early; the recursion itself costs one
    // multiply and one subtraction per frame.
    const __m128 known = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s.k2, F), _mm_mul_ps(s.k1, s.x1)),
                                    _mm_sub_ps(s.x2, _mm_mul_ps(s.k2, s.y2)));
    const __m128 y = _mm_sub_ps(known, _mm_mul_ps(s.k1, s.y1));
    const __m128 out =
        _mm_add_ps(_mm_mul_ps(s.w, _mm_add_ps(F, y)), _mm_mul_ps(s.d, _mm_sub_ps(F, y)));
    s.x2 = s.x1;
    s.x1 = F;
    s.y2 = s.y1;
    s.y1 = y;
    return out;
}

// A step that moves only the lanes of `keep` (all ones) and leaves the others' history alone:
// the first frame of a pair has no band-b input yet, the last none for band a.
inline __m128 StepSomeLanes(EqLanes& s, __m128 in, __m128 keep)
{
    const EqLanes before = s;
    const __m128 out = StepLanes(s, in);
    auto pick = [&](__m128 now, __m128 old) {
        return _mm_or_ps(_mm_and_ps(keep, now), _mm_andnot_ps(keep, old));
    };
    s.x1 = pick(s.x1, before.x1);
    s.x2 = pick(s.x2, before.x2);
    s.y1 = pick(s.y1, before.y1);
    s.y2 = pick(s.y2, before.y2);
    return out;
}

// Frame I/O in both sample formats: two lanes in the low half of a vector.
inline __m128 LoadFrame(const float* p)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

inline void StoreFrame(float* p, __m128 v, __m128i&)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

inline __m128 LoadFrame(const int16_t* p)
{
    int32_t both;
    std::memcpy(&both, p, 4);
    const __m128i words = _mm_cvtsi32_si128(both);
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
}

// Rounds to nearest, clamps to 16 bits and counts each clamp per lane (lane 0 left, 1 right) in
// `overloads`, as EqBand16 does.
inline void StoreFrame(int16_t* p, __m128 v, __m128i& overloads)
{
    const __m128 kHigh = _mm_set1_ps(32767.5f), kLow = _mm_set1_ps(-32768.5f);
    const __m128 over = _mm_or_ps(_mm_cmpge_ps(v, kHigh), _mm_cmplt_ps(v, kLow));
    overloads = _mm_sub_epi32(overloads, _mm_castps_si128(over));
    // The conversion gives INT_MIN for anything beyond 32 bits, so the top is clamped first; the
    // pack saturates the rest.
    v = _mm_min_ps(v, _mm_set1_ps(32767.0f));
    const __m128i words = _mm_packs_epi32(_mm_cvtps_epi32(v), _mm_setzero_si128());
    const int32_t both = _mm_cvtsi128_si32(words);
    std::memcpy(p, &both, 4);
}

inline void AddOverloads(__m128i counts)
{
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counts);
    OverloadLeft += lanes[0];
    OverloadRight += lanes[1];
}

template <typename Sample>
void RunEqBandSse(EqBandFilter* band, Sample* buf, int32_t n, int32_t step)
{
    EqLanes s;
    LoadLanes(s, *band, nullptr);
    __m128i overloads = _mm_setzero_si128();
    for (int32_t i = 0; i < n; ++i, buf += step) {
        _mm_prefetch(reinterpret_cast<const char*>(buf) + 64, _MM_HINT_T0);
        StoreFrame(buf, StepLanes(s, LoadFrame(buf)), overloads);
    }
    StoreLanes(s, *band, nullptr);
    AddOverloads(overloads);
}

// Band a on frame t and band b on band a's output of frame t - kPairLag in one step of four
// lanes. Feeding band b the output of the frame just before would put band a's whole output
// computation into the recursion of every step; four frames of slack leave only each band's own
// recursion there. The first kPairLag steps run band a alone, the last kPairLag band b alone.
constexpr int32_t kPairLag = 4;

template <typename Sample>
void RunEqPairSse(EqBandFilter* a, EqBandFilter* b, Sample* buf, int32_t n, int32_t step)
{
    EqLanes s;
    LoadLanes(s, *a, b);
    const __m128 zero = _mm_setzero_ps();
    const __m128 laneA = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
    const __m128 laneB = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1));
    // Band a's outputs of the last kPairLag frames, kept in memory: with the coefficients and
    // histories in registers there are none left for them, and a load has the slack to spare.
    alignas(16) float ring[kPairLag][4] = {};
    __m128i overloads = _mm_setzero_si128();
    auto frame = [&](int64_t t) { return buf + t * step; };

    // Any step, with the bands switched on only where they have a frame.
    auto edgeStep = [&](int64_t t) {
        const bool aOn = t < n, bOn = t >= kPairLag;
        float* slot = ring[t % kPairLag];
        const __m128 in = _mm_movelh_ps(aOn ? LoadFrame(frame(t)) : zero, _mm_load_ps(slot));
        __m128 out = zero;
        if (aOn && bOn)
            out = StepLanes(s, in);
        else if (aOn || bOn)
            out = StepSomeLanes(s, in, aOn ? laneA : laneB);
        if (bOn)
            StoreFrame(frame(t - kPairLag), _mm_movehl_ps(out, out), overloads);
        _mm_store_ps(slot, out);
    };

    const int64_t end = int64_t{n} + kPairLag;
    int64_t t = 0;
    for (; t < kPairLag && t < end; ++t)
        edgeStep(t);
    {
        // The edge steps see the state through references; the hot loop keeps its own copies,
        // whose addresses never escape, so they stay in registers.
        EqLanes hot = s;
        __m128i counted = _mm_setzero_si128();
        const int64_t stride = step, last = n;
        Sample* p = buf + t * stride;
        Sample* behind = buf + (t - kPairLag) * stride;
        for (; t < last; ++t, p += stride, behind += stride) {
            float* slot = ring[t % kPairLag];
            _mm_prefetch(reinterpret_cast<const char*>(p) + 64, _MM_HINT_T0);
            const __m128 out = StepLanes(hot, _mm_movelh_ps(LoadFrame(p), _mm_load_ps(slot)));
            StoreFrame(behind, _mm_movehl_ps(out, out), counted);
            _mm_store_ps(slot, out);
        }
        s = hot;
        overloads = _mm_add_epi32(overloads, counted);
    }
    for (; t < end; ++t)
        edgeStep(t);
    StoreLanes(s, *a, b);
    AddOverloads(overloads);
}

// A mono lane through up to three bands in one pass: vector lane k runs band k on band k - 1's
// output of kPairLag frames before, so each step advances every band by one frame and only each
// band's own recursion is on the critical path. The lanes use the bands' left histories.
inline __m128 LoadMono(const float* p)
{
    return _mm_load_ss(p);
}

inline __m128 LoadMono(const int16_t* p)
{
    return _mm_cvtsi32_ss(_mm_setzero_ps(), *p);
}

template <int Lane>
inline float LaneOf(__m128 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}

inline void StoreMono(float* p, float v, int32_t&)
{
    *p = v;
}

// Rounds to nearest, clamps to 16 bits and counts a clamp, as EqBand16 does.
inline void StoreMono(int16_t* p, float v, int32_t& overloads)
{
    if (v >= 32767.5f || v < -32768.5f)
        ++overloads;
    v = std::min(std::max(v, -32768.0f), 32767.0f);
    *p = static_cast<int16_t>(_mm_cvtss_si32(_mm_set_ss(v)));
}

template <int Count, typename Sample>
void RunEqMonoSse(EqBandFilter* const* bands, Sample* buf, int32_t n, int32_t step, int32_t& overloads)
{
    alignas(16) float g[4] = {}, k2[4] = {}, k1[4] = {}, w[4] = {}, d[4] = {}, x1[4] = {}, x2[4] = {},
                      y1[4] = {}, y2[4] = {};
    for (int k = 0; k < Count; ++k) {
        const EqBandFilter& b = *bands[k];
        g[k] = b.ef_Gain, k2[k] = b.ef_K2, k1[k] = b.ef_K1, w[k] = b.ef_Sum, d[k] = b.ef_Diff;
        x1[k] = b.ef_LeftX1, x2[k] = b.ef_LeftX2, y1[k] = b.ef_LeftY1, y2[k] = b.ef_LeftY2;
    }
    EqLanes s;
    s.g = _mm_load_ps(g), s.k2 = _mm_load_ps(k2), s.k1 = _mm_load_ps(k1), s.w = _mm_load_ps(w);
    s.d = _mm_load_ps(d), s.x1 = _mm_load_ps(x1), s.x2 = _mm_load_ps(x2), s.y1 = _mm_load_ps(y1);
    s.y2 = _mm_load_ps(y2);
    constexpr int64_t kDelay = int64_t{Count - 1} * kPairLag;
    alignas(16) float ring[kPairLag][4] = {};
    auto input = [](__m128 sample, const float* slot) {
        // [sample, lane 0 and lane 1 of kPairLag steps before, ...]
        const __m128 shifted = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(_mm_load_ps(slot)), 4));
        return _mm_move_ss(shifted, sample);
    };
    auto edgeStep = [&](int64_t t) {
        alignas(16) int32_t on[4] = {};
        for (int k = 0; k < Count; ++k)
            on[k] = t - kPairLag * k >= 0 && t - kPairLag * k < n ? -1 : 0;
        float* slot = ring[t % kPairLag];
        const __m128 in = input(on[0] ? LoadMono(buf + t * step) : _mm_setzero_ps(), slot);
        const __m128 out = StepSomeLanes(s, in, _mm_load_ps(reinterpret_cast<const float*>(on)));
        if (on[Count - 1])
            StoreMono(buf + (t - kDelay) * step, LaneOf<Count - 1>(out), overloads);
        _mm_store_ps(slot, out);
    };
    const int64_t end = int64_t{n} + kDelay;
    int64_t t = 0;
    for (; t < kDelay && t < end; ++t)
        edgeStep(t);
    {
        EqLanes hot = s;
        int32_t counted = 0;
        const int64_t stride = step;
        Sample* p = buf + t * stride;
        Sample* behind = buf + (t - kDelay) * stride;
        for (; t < n; ++t, p += stride, behind += stride) {
            float* slot = ring[t % kPairLag];
            const __m128 out = StepLanes(hot, input(LoadMono(p), slot));
            StoreMono(behind, LaneOf<Count - 1>(out), counted);
            _mm_store_ps(slot, out);
        }
        s = hot;
        overloads += counted;
    }
    for (; t < end; ++t)
        edgeStep(t);
    _mm_store_ps(x1, s.x1), _mm_store_ps(x2, s.x2), _mm_store_ps(y1, s.y1), _mm_store_ps(y2, s.y2);
    for (int k = 0; k < Count; ++k) {
        EqBandFilter& b = *bands[k];
        b.ef_LeftX1 = x1[k], b.ef_LeftX2 = x2[k], b.ef_LeftY1 = y1[k], b.ef_LeftY2 = y2[k];
    }
}

template <typename Sample>
void RunEqMonoCascade(EqBandFilter* const* bands, int count, Sample* buf, int32_t n, int32_t step)
{
    int32_t overloads = 0;
    switch (count) {
    case 1: RunEqMonoSse<1>(bands, buf, n, step, overloads); break;
    case 2: RunEqMonoSse<2>(bands, buf, n, step, overloads); break;
    case 3: RunEqMonoSse<3>(bands, buf, n, step, overloads); break;
    default: return;
    }
    if constexpr (sizeof(Sample) == 2)
        OverloadLeft += overloads;
}

} // namespace

void EqBandFloatSSE(EqBandFilter* band, float* buf, int32_t n, int32_t channels, int32_t step)
{
    if (n <= 0)
        return;
    if (channels != 2)
        return EqBandFloat(band, buf, n, channels, step);
    RunEqBandSse(band, buf, n, step);
}

void EqBand16SSE(EqBandFilter* band, int16_t* buf, int32_t n, int32_t channels, int32_t step)
{
    if (n <= 0)
        return;
    if (channels != 2)
        return EqBand16(band, buf, n, channels, step);
    RunEqBandSse(band, buf, n, step);
}

void EqBandPairFloatSSE(EqBandFilter* a, EqBandFilter* b, float* buf, int32_t n, int32_t channels,
                        int32_t step)
{
    if (n <= 0)
        return;
    if (channels != 2) {
        EqBandFloat(a, buf, n, channels, step);
        EqBandFloat(b, buf, n, channels, step);
        return;
    }
    RunEqPairSse(a, b, buf, n, step);
}

void EqBandPair16SSE(EqBandFilter* a, EqBandFilter* b, int16_t* buf, int32_t n, int32_t channels,
                     int32_t step)
{
    if (n <= 0)
        return;
    if (channels != 2) {
        // Band a's output goes on to band b unrounded, as in the stereo pair: one lane at a time
        // through a float copy of a short stretch.
        float lane[256];
        for (int32_t done = 0; done < n;) {
            const int32_t count = n - done < 256 ? n - done : 256;
            int16_t* p = buf + static_cast<int64_t>(done) * step;
            for (int32_t i = 0; i < count; ++i)
                lane[i] = p[static_cast<int64_t>(i) * step];
            EqBandFloat(a, lane, count, 1, 1);
            EqBandFloat(b, lane, count, 1, 1);
            for (int32_t i = 0; i < count; ++i)
                p[static_cast<int64_t>(i) * step] = RoundClamp16(lane[i], OverloadLeft);
            done += count;
        }
        return;
    }
    RunEqPairSse(a, b, buf, n, step);
}

void EqMonoCascadeFloatSSE(EqBandFilter* const* bands, int count, float* buf, int32_t n, int32_t step)
{
    if (n > 0)
        RunEqMonoCascade(bands, count, buf, n, step);
}

void EqMonoCascade16SSE(EqBandFilter* const* bands, int count, int16_t* buf, int32_t n, int32_t step)
{
    if (n > 0)
        RunEqMonoCascade(bands, count, buf, n, step);
}
#else
// Without a SIMD unit the vector kernels are the scalar ones (they are never chosen anyway).
void EqBandFloatSSE(EqBandFilter* band, float* buf, int32_t n, int32_t channels, int32_t step)
{
    EqBandFloat(band, buf, n, channels, step);
}

void EqBand16SSE(EqBandFilter* band, int16_t* buf, int32_t n, int32_t channels, int32_t step)
{
    EqBand16(band, buf, n, channels, step);
}

void EqBandPairFloatSSE(EqBandFilter* a, EqBandFilter* b, float* buf, int32_t n, int32_t channels,
                        int32_t step)
{
    EqBandFloat(a, buf, n, channels, step);
    EqBandFloat(b, buf, n, channels, step);
}

void EqBandPair16SSE(EqBandFilter* a, EqBandFilter* b, int16_t* buf, int32_t n, int32_t channels,
                     int32_t step)
{
    EqBand16(a, buf, n, channels, step);
    EqBand16(b, buf, n, channels, step);
}

void EqMonoCascadeFloatSSE(EqBandFilter* const* bands, int count, float* buf, int32_t n, int32_t step)
{
    for (int k = 0; k < count; ++k)
        EqBandFloat(bands[k], buf, n, 1, step);
}

void EqMonoCascade16SSE(EqBandFilter* const* bands, int count, int16_t* buf, int32_t n, int32_t step)
{
    for (int k = 0; k < count; ++k)
        EqBand16(bands[k], buf, n, 1, step);
}
#endif

namespace {

// The bands of one owner; a track keeps its live band states between their copies, so they are
// reached through pointers.
using BandStates = std::array<EqBandFilter*, 3>;

BandStates Contiguous(EqBandFilter* bands)
{
    return {&bands[0], &bands[1], &bands[2]};
}

// The largest magnitude of the n frames the bands run over, for the EQ's level display.
template <typename Sample>
double BufferPeak(const Sample* buf, int32_t n, int32_t channels, int32_t step)
{
    double peak = 0.0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < channels; ++c)
            peak = std::max(peak, std::fabs(static_cast<double>(buf[int64_t{i} * step + c])));
    return peak;
}

template <typename Sample>
void ApplyEqBands(const MixEqBands& levels, const BandStates& bands, Sample* buf, int32_t n,
                  int32_t channels, int32_t step)
{
    constexpr bool is16 = sizeof(Sample) == 2;
    const bool metered = bands[0]->ef_MeterFlag == 1 && MixLevelFeed.lf_EqOn == 1;
    if (metered)
        MixLevelFeed.lf_EqPeakBefore = BufferPeak(buf, n, channels, step);

    if (UseSseKernels() && n > 2) {
        EqBandFilter* active[3];
        int count = 0;
        for (int i = 0; i < 3; ++i)
            if (levels.eq_Band[i].eb_Level != 0.0f)
                active[count++] = bands[i];
        if (channels != 2) {
            // A mono lane has no second lane to fill the vector with: its bands share it.
            if constexpr (is16)
                EqMonoCascade16SSE(active, count, buf, n, step);
            else
                EqMonoCascadeFloatSSE(active, count, buf, n, step);
            count = 0;
        }
        if (count >= 2) {
            if constexpr (is16)
                EqBandPair16SSE(active[0], active[1], buf, n, channels, step);
            else
                EqBandPairFloatSSE(active[0], active[1], buf, n, channels, step);
        }
        if (count == 1 || count == 3) {
            if constexpr (is16)
                EqBand16SSE(active[count - 1], buf, n, channels, step);
            else
                EqBandFloatSSE(active[count - 1], buf, n, channels, step);
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            if (levels.eq_Band[i].eb_Level == 0.0f)
                continue;
            if constexpr (is16)
                EqBand16(bands[i], buf, n, channels, step);
            else
                EqBandFloat(bands[i], buf, n, channels, step);
        }
    }

    if (metered)
        MixLevelFeed.lf_EqPeakAfter = BufferPeak(buf, n, channels, step);
}

} // namespace

void ApplyEqBands16(const MixEqBands& levels, EqBandFilter* bands, int16_t* buf, int32_t n,
                    int32_t channels, int32_t step)
{
    ApplyEqBands(levels, Contiguous(bands), buf, n, channels, step);
}

void ApplyEqBandsFloat(const MixEqBands& levels, EqBandFilter* bands, float* buf, int32_t n,
                       int32_t channels, int32_t step)
{
    ApplyEqBands(levels, Contiguous(bands), buf, n, channels, step);
}

void ApplyObjectEq16(PlayListEntry* object, int16_t* buf, int32_t n, int32_t channels,
                     int32_t step)
{
    ApplyEqBands(object->pl_EQ, Contiguous(object->pl_EqFilters), buf, n, channels, step);
}

void ApplyObjectEqFloat(PlayListEntry* object, float* buf, int32_t n, int32_t channels,
                        int32_t step)
{
    ApplyEqBands(object->pl_EQ, Contiguous(object->pl_EqFilters), buf, n, channels, step);
}

namespace {

BandStates LiveBands(MixTrack* track)
{
    return {&track->mt_EqFilters[0][0], &track->mt_EqFilters[1][0], &track->mt_EqFilters[2][0]};
}

} // namespace

void ApplyTrackEq16(MixTrack* track, int16_t* buf, int32_t n, int32_t channels, int32_t step)
{
    ApplyEqBands(track->mt_Eq, LiveBands(track), buf, n, channels, step);
}

void ApplyTrackEqFloat(MixTrack* track, float* buf, int32_t n, int32_t channels, int32_t step)
{
    ApplyEqBands(track->mt_Eq, LiveBands(track), buf, n, channels, step);
}

// The levels are always the current master's; the master section passes the current master
// itself, so levels and states belong together there.
void ApplyMasterEq16(MixMaster* master, int16_t* buf, int32_t n, int32_t channels, int32_t step)
{
    ApplyEqBands(CurrentMixMaster->mm_Eq, Contiguous(master->mm_EqFilters), buf, n, channels, step);
}

void ApplyMasterEqFloat(MixMaster* master, float* buf, int32_t n, int32_t channels, int32_t step)
{
    ApplyEqBands(CurrentMixMaster->mm_Eq, Contiguous(master->mm_EqFilters), buf, n, channels, step);
}
