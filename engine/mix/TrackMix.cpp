/*
 * Mixes one stretch of a project's tracks into a 16-bit or float stereo buffer. MixTracks goes
 * through the tracks in list order: it prepares the track buffer, has MixObject read, shape and
 * add each object, then runs the track strip, feeds the AUX sends, takes peaks and adds the track
 * to the mix. FloatMixing picks the sample format throughout. TrackBufferCovered tells the code
 * that fills the track buffer whether to store or to add. The two mono tracks of a pair share that
 * buffer, one lane each, so the left one must come directly before the right.
 */
#include "engine/mix/TrackMix.h"

#include "engine/record/RecordWrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define ZUB_X86 1
#endif

#include "engine/kernels/CpuInfo.h"
#include "engine/kernels/Dynamics.h"
#include "engine/kernels/EqBands.h"
#include "engine/play/FillBuffers.h"
#include "engine/record/InputUnits.h"
#include "engine/kernels/Kernels.h"
#include "engine/master/MasterSection.h"
#include "engine/kernels/MixKernels.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/Units.h"
#include "engine/mix/VipMix.h"
#include "store/Conv.h"
#include "store/Dither.h"
#include "store/FilePrim.h"
#include "store/ObjectOverlaps.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleFile.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

namespace {

// A failed object read is reported once per play.
bool ReadFailureReported = false;

// The track before this one in the project's list, or null.
SampleInfo* PreviousTrack(SampleInfo* track)
{
    Node* n = PrevNode(ToNode(track));
    return n ? FromNode<SampleInfo>(n) : nullptr;
}

#ifdef ZUB_X86
// The 16-bit sum of a linked mono pair into the mix, four frames at a time, with exactly the
// scalar arithmetic: each product (input x gain of at most 32768) shifted by 15 on its own, the
// two added to the mix and saturated, each saturation counted on "either". The gains go in as
// two halves so that they fit 16-bit multipliers. Returns the frames done (a multiple of 4).
int32_t AddPairFrames16Sse(int16_t* t, const int16_t* s, int32_t count, int32_t qll, int32_t qlr, int32_t qrl,
                           int32_t qrr)
{
    // A gain of 32768 does not fit a signed 16-bit multiplier, so it goes in as 16384 + 16384; an
    // odd 20001 becomes 10000 + 10001. _mm_madd_epi16 multiplies the doubled sample by both halves
    // and adds them, which gives the exact product.
    auto halves = [](int32_t g, int part) { return static_cast<int16_t>(part == 0 ? g / 2 : g - g / 2); };
    const __m128i toLeft = _mm_setr_epi16(halves(qll, 0), halves(qll, 1), halves(qrl, 0), halves(qrl, 1),
                                          halves(qll, 0), halves(qll, 1), halves(qrl, 0), halves(qrl, 1));
    const __m128i toRight = _mm_setr_epi16(halves(qlr, 0), halves(qlr, 1), halves(qrr, 0), halves(qrr, 1),
                                           halves(qlr, 0), halves(qlr, 1), halves(qrr, 0), halves(qrr, 1));
    const __m128i high = _mm_set1_epi32(32767), low = _mm_set1_epi32(-32768);
    __m128i clamps = _mm_setzero_si128();
    // Two frames' [L, R] pairs doubled into [L L R R L L R R]: the sums of the left and of the
    // right output of both frames, in frame order.
    auto twoFrames = [&](__m128i doubled, __m128i mix) {
        const __m128 a = _mm_castsi128_ps(_mm_srai_epi32(_mm_madd_epi16(doubled, toLeft), 15));
        const __m128 b = _mm_castsi128_ps(_mm_srai_epi32(_mm_madd_epi16(doubled, toRight), 15));
        // Vector a holds the products for the left output and b those for the right, alternating
        // between left and right input. Adding even and odd lanes joins the two inputs. The sums
        // then stand as L0 L1 R0 R1, and the last shuffle makes them L0 R0 L1 R1, the order of the
        // mix.
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i sum = _mm_shuffle_epi32(_mm_add_epi32(even, odd), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i r = _mm_add_epi32(sum, mix);
        // A true comparison is -1 in its lane, so subtracting the mask adds one for each value out
        // of range. It has to be counted here, because _mm_packs_epi32 saturates later without
        // reporting it.
        clamps = _mm_sub_epi32(clamps, _mm_or_si128(_mm_cmpgt_epi32(r, high), _mm_cmplt_epi32(r, low)));
        return r;
    };
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * j));
        const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 2 * j));
        // Unpacking the mix with itself and shifting right by 16 sign-extends it to 32 bits. The
        // input is unpacked the same way but not shifted, since the multiply wants each sample
        // twice.
        const __m128i lo = twoFrames(_mm_unpacklo_epi16(sv, sv), _mm_srai_epi32(_mm_unpacklo_epi16(tv, tv), 16));
        const __m128i hi = twoFrames(_mm_unpackhi_epi16(sv, sv), _mm_srai_epi32(_mm_unpackhi_epi16(tv, tv), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 2 * j), _mm_packs_epi32(lo, hi));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), clamps);
    OverloadEither += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    return j;
}
#endif

// Saturates a 16-bit result and counts the clamp on "either".
inline int16_t Sat16(int32_t v)
{
    if (v > 32767) {
        ++OverloadEither;
        return 32767;
    }
    if (v < -32768) {
        ++OverloadEither;
        return -32768;
    }
    return static_cast<int16_t>(v);
}

inline int16_t Round16(double v)
{
    return Sat16(static_cast<int32_t>(std::lrint(v)));
}

// Stores or adds (TrackBufferCovered) one value into the accumulator.
inline void Put(int16_t& to, int32_t v)
{
    // The sum is formed in 32 bits, so Sat16 sees an overflow and not a wrapped value.
    to = Sat16(TrackBufferCovered ? v : to + v);
}
inline void Put(float& to, float v)
{
    to = TrackBufferCovered ? v : to + v;
}

// to[i] = saturate(to[i] + from[i]) over n values; the clamps counted on "either".
void AddSaturating16(int16_t* to, const int16_t* from, int32_t n)
{
    int32_t clamped = 0;
    int32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i sat = _mm_adds_epi16(a, b);
        // Saturating and wrapping sums differ exactly in the lanes that overflowed: 30000 + 10000
        // gives 32767 against -25536. The mask has two bits per lane, so one clamped lane leaves
        // 14 bits set and counts 8 - 7 = 1.
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi16(sat, _mm_add_epi16(a, b)));
        if (same != 0xFFFF) // rare: count the lanes that clamped
            clamped += 8 - __builtin_popcount(static_cast<unsigned>(same)) / 2;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), sat);
    }
#endif
    for (; i < n; ++i) {
        const int32_t v = to[i] + from[i];
        const int32_t c = std::clamp(v, -32768, 32767);
        clamped += c != v;
        to[i] = static_cast<int16_t>(c);
    }
    OverloadEither += clamped;
}

// to[i] += from[i] over n floats, skipping tiny values (the upper seven exponent bits zero), so
// no denormal sums arise.
void AddSkippingTiny(float* to, const float* from, int32_t n)
{
    int32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    // The mask leaves out the sign and the lowest exponent bit, so zeros, denormals and normal
    // values below 2^-125 in magnitude are dropped. The scalar loop below tests the same bits.
    const __m128i mask = _mm_set1_epi32(0x7F000000);
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(from + i);
        const __m128i tiny = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), mask), _mm_setzero_si128());
        const __m128 kept = _mm_andnot_ps(_mm_castsi128_ps(tiny), v);
        _mm_storeu_ps(to + i, _mm_add_ps(_mm_loadu_ps(to + i), kept));
    }
#endif
    for (; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &from[i], 4);
        to[i] += (bits & 0x7F000000u) ? from[i] : 0.0f;
    }
}

// n 16-bit values (shifted left by `shift` first) to floats of full scale 1.0.
void Int16ToFloat(float* to, const int16_t* from, int32_t n, int32_t shift)
{
    int32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (; i + 8 <= n; i += 8) {
        // The shift moves shorter samples to the top of the 16-bit word: with a shift of 4 the
        // value 1024 becomes 16384, which is 0.5 in float.
        const __m128i v = _mm_sll_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), count);
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
        _mm_storeu_ps(to + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
        _mm_storeu_ps(to + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
    }
#endif
    // The value is shifted as unsigned and then cut back to 16 bits, so the remaining samples come
    // out just as in the vector loop.
    for (; i < n; ++i)
        to[i] = static_cast<int16_t>(static_cast<uint32_t>(from[i]) << shift) * (1.0f / 32768.0f);
}

// Scales the n stereo frames by a per-frame gain g(j) (the same on both channels).
template <typename G>
void GainFrames(void* buffer, int32_t frame, int32_t n, G gain)
{
    // The gain function gets j counted from 0 at `frame`, not a buffer or timeline position; a
    // caller that needs one adds its own start.
    if (FloatMixing()) {
        float* b = static_cast<float*>(buffer) + 2 * frame;
        for (int32_t j = 0; j < n; ++j) {
            const float g = static_cast<float>(gain(j));
            b[2 * j] *= g;
            b[2 * j + 1] *= g;
        }
    } else {
        // 16.16 gains, results rounded to 16 bits.
        int16_t* b = static_cast<int16_t*>(buffer) + 2 * frame;
        for (int32_t j = 0; j < n; ++j) {
            const int64_t g = RoundToInt32(gain(j) * 65536.0);
            // Adding 0x8000 before the shift rounds to nearest: 1001 at gain 0.5 gives 501, where
            // the bare shift gives 500. The product is 64-bit, so gains above 1.0 do not overflow
            // it.
            b[2 * j] = Sat16(static_cast<int32_t>((b[2 * j] * g + 0x8000) >> 16));
            b[2 * j + 1] = Sat16(static_cast<int32_t>((b[2 * j + 1] * g + 0x8000) >> 16));
        }
    }
}

// A linear gain ramp over n stereo frames from `from` towards `to`: 16.16 gains stepped in
// 32.32, results rounded to 16 bits.
void Ramp16(int16_t* b, int32_t n, double from, double to)
{
    // The upper 32 bits of g hold the 16.16 gain and the lower 32 the fraction of the step, which
    // keeps the rounding error of a long ramp small. n divides below and must be positive. The
    // last frame stops one step short of `to`: 0 to 1 over 4 frames gives 0, 0.25, 0.5, 0.75.
    const int64_t a = RoundToInt32(from * 65536.0);
    const int64_t z = RoundToInt32(to * 65536.0);
    int64_t g = a * (int64_t{1} << 32);
    const int64_t step = (z - a) * (int64_t{1} << 32) / n;
    int32_t clamped = 0;
    // The extremes just fit: -32768 * 65536 is the lowest 32-bit value, and 32767 * 65536 + 0x8000
    // stays below the highest. Other gains take the 64-bit loop further down, which clamps and
    // counts.
    if (a >= 0 && z >= 0 && a <= 65536 && z <= 65536) {
        // Gains up to 1.0: the products fit in 32 bits and nothing clamps.
        for (int32_t j = 0; j < n; ++j) {
            const int32_t gi = static_cast<int32_t>(g >> 32);
            b[2 * j] = static_cast<int16_t>((b[2 * j] * gi + 0x8000) >> 16);
            b[2 * j + 1] = static_cast<int16_t>((b[2 * j + 1] * gi + 0x8000) >> 16);
            g += step;
        }
        return;
    }
    for (int32_t j = 0; j < n; ++j) {
        const int64_t gi = g >> 32;
        for (int c = 0; c < 2; ++c) {
            const int64_t v = (b[2 * j + c] * gi + 0x8000) >> 16;
            const int64_t k = std::clamp<int64_t>(v, -32768, 32767);
            clamped += k != v;
            b[2 * j + c] = static_cast<int16_t>(k);
        }
        g += step;
    }
    OverloadEither += clamped;
}

// The constant gain x / 65535 (16-bit: (s * x) >> 16, saturating); nothing at x = 65535.
void ConstantGain(void* buffer, int32_t frame, int32_t n, int64_t x)
{
    // Full level has to be skipped, not computed: the 16-bit form divides by 65536, so 1000 *
    // 65535 >> 16 would give 999 and each pass at full level would cost a step.
    if (x == 65535 || n <= 0)
        return;
    if (FloatMixing()) {
        const float g = static_cast<float>(static_cast<double>(x) / 65535.0);
        float* b = static_cast<float*>(buffer) + 2 * frame;
        for (int32_t j = 0; j < 2 * n; ++j)
            b[j] *= g;
    } else {
        int16_t* b = static_cast<int16_t*>(buffer) + 2 * frame;
        for (int32_t j = 0; j < 2 * n; ++j)
            b[j] = Sat16(static_cast<int32_t>((int64_t{b[j]} * x) >> 16));
    }
}

// The value of a track curve at VIP frame x: linear between the points, the base value at 0
// and at the project length.
struct CurveWalk {
    const SampleInfo* track;
    const ListHeader* list;
    int32_t base;
    int32_t length;
    int32_t lo;
    int32_t hi;
    // While this is false, lo and hi are ignored. Either way only the points are clamped; the base
    // value goes in as it is.
    bool clamp;

    int32_t Clamp(int32_t v) const { return clamp ? std::clamp(v, lo, hi) : v; }

    // Calls f(x0, x1, y0, y1) for every segment (x1 > x0) in order.
    template <typename F>
    void Segments(F f) const
    {
        // Base 0, a point of 400 at frame 1000 and a length of 4000 give two segments: 0 to 1000
        // rising to 400, then 1000 to 4000 falling back to 0. A second point at the same frame
        // makes a jump without a segment, and a point left of x0 is dropped, so f gets no empty
        // segment.
        int32_t x0 = 0;
        int32_t y0 = base;
        for (const PlayListEntry* p : ListItems<PlayListEntry>(*list)) {
            const int32_t y1 = Clamp(p->pl_Value);
            if (p->pl_Left > x0)
                f(x0, p->pl_Left, y0, y1);
            if (p->pl_Left >= x0) {
                x0 = p->pl_Left;
                y0 = y1;
            }
        }
        if (length > x0)
            f(x0, length, y0, base);
    }
};

// Needs x1 > x0, which CurveWalk::Segments guarantees. The product is formed in 64 bits because a
// value span times a frame distance can exceed 32. From 0 to 400 over 1000 frames, frame 250 gives
// 100.
inline int32_t Interpolate(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t x)
{
    return y0 + static_cast<int32_t>(int64_t{y1 - y0} * (x - x0) / (x1 - x0));
}

// The volume curve of the track, with level L, on the part [p0, p0 + n) at buffer frame `frame`.
void ApplyVolumeCurve(VipPlayFrame* f, SampleInfo* track, void* buffer, int32_t frame, int32_t p0, int32_t n,
                      int32_t level)
{
    const CurveWalk walk{track, &track->si_VolumeCurve, track->si_Volume, f->vf_Projekt->pi_Length, 0, 0, false};
    const int32_t p1 = p0 + n;
    walk.Segments([&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        // Only the overlap of segment and part is scaled. Frames that no segment covers keep their
        // level.
        const int32_t a = std::max(x0, p0);
        const int32_t b = std::min(x1, p1);
        if (b <= a)
            return;
        const int32_t c1 = Interpolate(x0, x1, y0, y1, a);
        const int32_t c2 = Interpolate(x0, x1, y0, y1, b - 1);
        // Curve values of -32768 to 32767 become 0 to 16383, in units of 1/16384. A value of 0
        // gives 8192 and, with level 65535, the constant gain 8192 * 65535 / 16384 = 32767, about
        // half. Ends that are equal after this rounding need no ramp.
        const int32_t g1 = (c1 + 32768) / 4;
        const int32_t g2 = (c2 + 32768) / 4;
        const int32_t at = frame + (a - p0);
        if (g1 == g2) {
            ConstantGain(buffer, at, b - a, int64_t{g1} * level / 16384);
        } else {
            const double from = g1 / 16384.0 * level / 65536.0;
            const double to = g2 / 16384.0 * level / 65536.0;
            const int32_t m = b - a;
            if (FloatMixing()) {
                const double step = (to - from) / m;
                GainFrames(buffer, at, m, [&](int32_t j) { return from + step * j; });
            } else {
                Ramp16(static_cast<int16_t*>(buffer) + 2 * at, m, from, to);
            }
        }
    });
}

// The fade gains in units of 1/65535 of full gain.
double ShapedFade(int32_t f, int32_t F, int32_t k, double A, double B)
{
    // A parabola from A at frame 0 to B at frame F: m is the slope of the straight line, s0 the
    // starting slope changed by k percent, and d the constant bend that still lands on B. From 0
    // to 1000 over 100 frames with k = 50, m is 10, s0 is 15 and d is -0.1, so frame 50 has 750 -
    // 125 = 625 instead of 500. k = 0 gives the straight line.
    const double m = (B - A) / F;
    const double s0 = m * (100 + k) / 100.0;
    const double d = 2.0 * (m - s0) / F;
    return A + s0 * f + d * f * f / 2.0;
}

void ApplyFade(PlayListEntry* o, void* buffer, int32_t frame, int32_t f0, int32_t n, int32_t F, bool in)
{
    if (F <= 0 || n <= 0)
        return;
    // The object volume is built into the fade, so callers must not apply it again. The gain
    // depends only on the frame within the fade, counted from f0, so a fade cut by a buffer border
    // continues where it stopped.
    const double u = o->pl_Volume;
    const int32_t k = in ? o->pl_FadeInKind : o->pl_FadeOutKind;
    const bool cosine = (o->pl_ObjFlags & (in ? OBJ_COSFADEIN : OBJ_COSFADEOUT)) != 0;
    GainFrames(buffer, frame, n, [&](int32_t j) {
        const int32_t fr = f0 + j;
        if (cosine)
            return u * (in ? CosineFadeIn(fr, F, k) : CosineFadeOut(fr, F, k)) / 65535.0;
        // Negating k makes the fade-out the time mirror of a fade-in with the same k.
        return (in ? ShapedFade(fr, F, k, 0.0, u) : ShapedFade(fr, F, -k, u, 0.0)) / 65535.0;
    });
}

// The track volume (constant or along the curve) times `level` / 65535.
void ApplyTrackVolume(VipPlayFrame* f, SampleInfo* track, void* buffer, int32_t frame, int32_t p0, int32_t n,
                      int32_t level)
{
    // Adding 32768 turns a volume of -32768 to 32767 into 0 to 65535, the scale of ConstantGain.
    // Full volume at level 65535 gives 65535 and leaves the samples alone. The product is 64-bit
    // because 65535 * 65535 does not fit a signed 32-bit value.
    if (track->si_TrackFlags & TRK_VOLUMECURVE)
        ApplyVolumeCurve(f, track, buffer, frame, p0, n, level);
    else
        ConstantGain(buffer, frame, n, int64_t{track->si_Volume + 32768} * level / 65535);
}

// Mixes the part's stereo frames of the object buffer into the track buffer.
void MixPartIntoTrack(VipPlayFrame* f, SampleInfo* track, void* objectBuffer, void* trackBuffer, int32_t frame,
                      int32_t p0, int32_t n)
{
    // In 16-bit mixing each step of pi_MixAttenuation halves the signal here. Float mixing takes
    // its headroom earlier, in RunObjectChain.
    const int32_t shift = std::clamp(f->vf_Projekt->pi_MixAttenuation, 0, 15);
    const bool fl = FloatMixing();
    if (track->si_Channels < 2) {
        // A mono track takes the left channel of the object's stereo frames and writes its own
        // lane only; the other lane belongs to its partner.
        const int lane = (track->si_Flags & MEM_LEFT) ? 0 : 1;
        if (fl) {
            const float* s = static_cast<const float*>(objectBuffer) + 2 * frame;
            float* t = static_cast<float*>(trackBuffer) + 2 * frame + lane;
            for (int32_t j = 0; j < n; ++j)
                Put(t[2 * j], s[2 * j]);
        } else {
            const int16_t* s = static_cast<const int16_t*>(objectBuffer) + 2 * frame;
            int16_t* t = static_cast<int16_t*>(trackBuffer) + 2 * frame + lane;
            for (int32_t j = 0; j < n; ++j)
                Put(t[2 * j], s[2 * j] >> shift);
        }
        return;
    }
    if (track->si_TrackFlags & TRK_PANCURVE) {
        // The curve has the opposite sign to si_Pan, hence the negated base. A value below 0
        // lowers the left side and one above 0 the right: c = -16384 gives lf = 16383 and rf =
        // 32768.
        const int32_t base = -track->si_Pan;
        const CurveWalk walk{track, &track->si_PanCurve, base, f->vf_Projekt->pi_Length,
                             track->si_MinValue, track->si_MaxValue, track->si_MinValue < track->si_MaxValue};
        const int32_t p1 = p0 + n;
        walk.Segments([&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
            const int32_t a = std::max(x0, p0);
            const int32_t b = std::min(x1, p1);
            for (int32_t x = a; x < b; ++x) {
                const int32_t c = Interpolate(x0, x1, y0, y1, x);
                const int32_t j = frame + (x - p0);
                const int32_t lf = c < 0 ? 32767 + c : 32768;
                const int32_t rf = c > 0 ? 32767 - c : 32768;
                if (fl) {
                    const float* s = static_cast<const float*>(objectBuffer);
                    float* t = static_cast<float*>(trackBuffer);
                    Put(t[2 * j], s[2 * j] * (lf / 32768.0f));
                    Put(t[2 * j + 1], s[2 * j + 1] * (rf / 32768.0f));
                } else {
                    const int16_t* s = static_cast<const int16_t*>(objectBuffer);
                    int16_t* t = static_cast<int16_t*>(trackBuffer);
                    Put(t[2 * j], ((s[2 * j] >> shift) * lf) >> 15);
                    Put(t[2 * j + 1], ((s[2 * j + 1] >> shift) * rf) >> 15);
                }
            }
        });
        return;
    }
    // The side away from the pan is lowered while the other stays at 32768, which is full gain. A
    // pan of 8192 gives lf = 24576, three quarters.
    const int32_t p = track->si_Pan;
    const int32_t lf = p > 0 ? 32768 - p : 32768;
    const int32_t rf = p < 0 ? p + 32768 : 32768;
    if (fl) {
        const float* s = static_cast<const float*>(objectBuffer) + 2 * frame;
        float* t = static_cast<float*>(trackBuffer) + 2 * frame;
        const float gl = lf / 32768.0f;
        const float gr = rf / 32768.0f;
        // The flag holds for the whole part, so it is tested once outside the loops and not per
        // sample.
        if (TrackBufferCovered) {
            for (int32_t j = 0; j < n; ++j) {
                t[2 * j] = s[2 * j] * gl;
                t[2 * j + 1] = s[2 * j + 1] * gr;
            }
        } else {
            for (int32_t j = 0; j < n; ++j) {
                t[2 * j] += s[2 * j] * gl;
                t[2 * j + 1] += s[2 * j + 1] * gr;
            }
        }
    } else {
        int16_t* s = static_cast<int16_t*>(objectBuffer) + 2 * frame;
        int16_t* t = static_cast<int16_t*>(trackBuffer) + 2 * frame;
        // The object buffer is scratch space that MixObject fills afresh for each part, so it may
        // be overwritten. With full gains and no shift the pass would change nothing.
        if (lf != 32768 || rf != 32768 || shift != 0) {
            // The part is scaled in the object buffer, then stored or added.
            for (int32_t j = 0; j < n; ++j) {
                s[2 * j] = static_cast<int16_t>(((s[2 * j] >> shift) * lf) >> 15);
                s[2 * j + 1] = static_cast<int16_t>(((s[2 * j + 1] >> shift) * rf) >> 15);
            }
        }
        if (TrackBufferCovered)
            std::memcpy(t, s, static_cast<size_t>(n) * 4);
        else
            AddSaturating16(t, s, 2 * n);
    }
}

// The object's own chain on n stereo frames at buffer frame `frame` (the source already
// expanded to stereo).
void RunObjectChain(VipPlayFrame* f, PlayListEntry* o, void* buffer, int32_t frame, int32_t n)
{
    const uint32_t fl = o->pl_ObjFlags;
    const bool isFloat = FloatMixing();
    float* bf = static_cast<float*>(buffer) + 2 * frame;
    int16_t* b16 = static_cast<int16_t*>(buffer) + 2 * frame;
    auto scaleLane = [&](int lane, double g) {
        for (int32_t j = 0; j < n; ++j) {
            if (isFloat)
                bf[2 * j + lane] = static_cast<float>(bf[2 * j + lane] * g);
            else
                b16[2 * j + lane] = Round16(b16[2 * j + lane] * g);
        }
    };
    // Mutes.
    if ((fl & OBJ_MUTELEFT) && (fl & OBJ_MUTERIGHT)) {
        // With both sides muted the rest of the chain is left out, so the dynamics and the EQ do
        // not see this stretch at all.
        std::memset(isFloat ? static_cast<void*>(bf) : static_cast<void*>(b16), 0,
                    static_cast<size_t>(n) * MixFrameBytes());
        return;
    }
    // Mutes come before the swap and refer to the sides of the source; the inversions at the end
    // of the chain refer to the sides after it.
    if (fl & OBJ_MUTELEFT)
        scaleLane(0, 0.0);
    if (fl & OBJ_MUTERIGHT)
        scaleLane(1, 0.0);
    // Headroom (the 16-bit mix shifts when it mixes into the track).
    const int32_t headroom = f->vf_Projekt->pi_MixAttenuation;
    if (isFloat && headroom != 0) {
        // The factor is about 0.501 for a headroom of 1 and 0.251 for 2, so it closely follows the
        // halving per step of the 16-bit shift.
        const float g = static_cast<float>(std::pow(10.0, -0.3 * headroom));
        for (int32_t j = 0; j < 2 * n; ++j)
            bf[j] *= g;
    }
    if (fl & OBJ_SWAP) {
        for (int32_t j = 0; j < n; ++j) {
            if (isFloat)
                std::swap(bf[2 * j], bf[2 * j + 1]);
            else
                std::swap(b16[2 * j], b16[2 * j + 1]);
        }
    }
    // Pan.
    const double bal = o->pl_Balance;
    const double w = o->pl_Width;
    auto crossfeed = [&] {
        if (w == 0.0)
            return;
        if (isFloat)
            CrossfeedFloat(bf, n, static_cast<float>(-w * 100.0), 2);
        else
            Crossfeed16(b16, n, static_cast<int32_t>(-w * 32767.0), 2);
    };
    // The three pan modes exclude one another, and OBJ_PANLAW wins over OBJ_TWOPAN. The pan law
    // comes before its crossfeed, whereas the plain balance in the last branch comes after it;
    // swapping the order would change the sound.
    if (fl & OBJ_PANLAW) {
        if (isFloat) {
            scaleLane(0, PanLawLeft(bal));
            scaleLane(1, PanLawRight(bal));
        } else {
            const int32_t gl = static_cast<int32_t>(PanLawLeft(bal) * 32767.0);
            const int32_t gr = static_cast<int32_t>(PanLawRight(bal) * 32767.0);
            for (int32_t j = 0; j < n; ++j) {
                b16[2 * j] = Sat16((b16[2 * j] * gl) >> 15);
                b16[2 * j + 1] = Sat16((b16[2 * j + 1] * gr) >> 15);
            }
        }
        crossfeed();
    } else if (fl & OBJ_TWOPAN) {
        // In this mode pl_Balance places the left input and pl_Width the right one. Balance -1
        // with width 1 gives a = d = 1 and b = c = 0, so the loop would return its input and is
        // skipped.
        if (!(bal == -1.0 && w == 1.0)) {
            const double a = PanLawLeft(bal), b = PanLawLeft(w), c = PanLawRight(bal), d = PanLawRight(w);
            for (int32_t j = 0; j < n; ++j) {
                if (isFloat) {
                    const double L = bf[2 * j], R = bf[2 * j + 1];
                    bf[2 * j] = static_cast<float>(a * L + b * R);
                    bf[2 * j + 1] = static_cast<float>(c * L + d * R);
                } else {
                    const double L = b16[2 * j], R = b16[2 * j + 1];
                    b16[2 * j] = Round16(a * L + b * R);
                    b16[2 * j + 1] = Round16(c * L + d * R);
                }
            }
        }
    } else {
        crossfeed();
        if (bal > 0) {
            if (isFloat)
                scaleLane(0, 1.0 - bal);
            else {
                // A balance of 0.25 gives g = 49152, so the left channel keeps three quarters and
                // the right one is not touched.
                const int64_t g = static_cast<int64_t>((1.0 - bal) * 65536.0);
                for (int32_t j = 0; j < n; ++j)
                    b16[2 * j] = Sat16(static_cast<int32_t>((b16[2 * j] * g) >> 16));
            }
        } else if (bal < 0) {
            if (isFloat)
                scaleLane(1, 1.0 + bal);
            else {
                const int64_t g = static_cast<int64_t>((1.0 + bal) * 65536.0);
                for (int32_t j = 0; j < n; ++j)
                    b16[2 * j + 1] = Sat16(static_cast<int32_t>((b16[2 * j + 1] * g) >> 16));
            }
        }
    }
    // Dynamics and distortion.
    DynamicsSection* dyn = &o->pl_Dynamics;
    // A ratio of 1 together with a gate at -100 or below is the neutral setting, and the stage is
    // skipped.
    if (dyn->ds_Ratio != 1.0f || dyn->ds_Gate > -100.0f) {
        if (isFloat)
            DynamicsBlockFloatLinked(dyn, bf, n, 0);
        else
            DynamicsBlock16Linked(dyn, b16, n, 0);
    }
    if (dyn->ds_Distortion != 0) {
        if (isFloat)
            DistortionCurveFloat(dyn, bf, n, 2);
        else
            DistortionCurve16(dyn, b16, n, 2);
    }
    if (isFloat)
        ApplyObjectEqFloat(o, bf, n, 2, 2);
    else
        ApplyObjectEq16(o, b16, n, 2, 2);
    // In 16-bit mixing -32768 inverts to 32767 and counts as a clamp, because scaleLane goes
    // through Round16.
    if (fl & OBJ_INVERTLEFT)
        scaleLane(0, -1.0);
    if (fl & OBJ_INVERTRIGHT)
        scaleLane(1, -1.0);
}

// The object's play end: cut where the next object starts unless that one crossfades in.
int32_t ObjectPlayEnd(const PlayListEntry* o)
{
    // Only the direct list neighbour is looked at. An object ending at 1000 whose neighbour starts
    // at 800 stops at 800; if the neighbour has OBJ_XFADEIN, both sound in the overlap and are
    // added up.
    const PlayListEntry* next = ListNext(const_cast<PlayListEntry*>(o));
    if (next && next->pl_Start < o->pl_EffEnd && !(next->pl_ObjFlags & OBJ_XFADEIN))
        return next->pl_Start;
    return o->pl_EffEnd;
}

// Whether the punch rule silences the stretch of an armed track (engine/record/RecordWrite.h).
bool PunchSilenced(VipPlayFrame* frame, SampleInfo* track, int32_t start, int32_t count)
{
    return PunchSilencesStretch(frame->vf_Projekt, track, start, count);
}

// A monitored armed track plays the live input: count frames of the track unit's current
// recorded buffer from the stretch's offset, in the mix format, scaled by the track volume.
int MixLiveInput(SampleInfo* track, void* trackBuffer, int32_t count, int32_t offset)
{
    const RU* u = TrackInputUnit(track);
    // Without a unit, a current buffer or a two-channel device nothing is written, and the result
    // is still 1 so that the play goes on.
    if (!u || !u->ru_LiveCurrent || u->ru_DeviceChannels != 2)
        return 1;
    const int32_t bps = u->ru_BytesPerSample;
    const int32_t available = u->ru_BufferBytes / (2 * bps);
    const int32_t n = std::min(count, available - offset);
    if (n <= 0)
        return 1;
    const uint8_t* in = u->ru_LiveCurrent + static_cast<size_t>(offset) * 2 * bps;
    // Brings each sample width to 32 bits aligned at the top, so one scale serves them all: 24-bit
    // 0x400000 becomes 0x40000000, which is 0.5 in float and 16384 in 16 bits. memcpy is used
    // because the byte pointer need not be aligned for the wider type.
    auto value = [&](int32_t i) -> int32_t {
        const uint8_t* p = in + static_cast<size_t>(i) * bps;
        if (bps == 2) {
            int16_t v;
            std::memcpy(&v, p, 2);
            return int32_t{v} << 16;
        }
        if (bps == 3)
            return static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    // The input is stored over the track buffer, not added, whatever TrackBufferCovered says.
    if (FloatMixing()) {
        float* b = static_cast<float*>(trackBuffer) + 2 * offset;
        for (int32_t j = 0; j < 2 * n; ++j)
            b[j] = static_cast<float>(value(j) / 2147483648.0);
    } else {
        int16_t* b = static_cast<int16_t*>(trackBuffer) + 2 * offset;
        for (int32_t j = 0; j < 2 * n; ++j)
            b[j] = static_cast<int16_t>(value(j) >> 16);
    }
    ConstantGain(trackBuffer, offset, n, int64_t{track->si_Volume + 32768});
    return 1;
}

void ZeroLane(void* buffer, int32_t frame, int32_t n, int lane)
{
    if (FloatMixing()) {
        float* b = static_cast<float*>(buffer) + 2 * frame + lane;
        for (int32_t j = 0; j < n; ++j)
            b[2 * j] = 0.0f;
    } else {
        int16_t* b = static_cast<int16_t*>(buffer) + 2 * frame + lane;
        for (int32_t j = 0; j < n; ++j)
            b[2 * j] = 0;
    }
}

void NegateLane(void* buffer, int32_t frame, int32_t n, int lane)
{
    if (FloatMixing()) {
        float* b = static_cast<float*>(buffer) + 2 * frame + lane;
        for (int32_t j = 0; j < n; ++j)
            b[2 * j] = -b[2 * j];
    } else {
        int16_t* b = static_cast<int16_t*>(buffer) + 2 * frame + lane;
        // -32768 has no positive counterpart in 16 bits and becomes 32767. Unlike Sat16, this does
        // not count as an overload.
        for (int32_t j = 0; j < n; ++j)
            b[2 * j] = b[2 * j] == -32768 ? int16_t{32767} : static_cast<int16_t>(-b[2 * j]);
    }
}

// Both lanes or one of them, of the stretch, in the track's strip; the peaks.
void ApplyTrackStrip(VipPlayFrame* f, SampleInfo* track, int32_t trackIndex, void* trackBuffer, int32_t offset,
                     int32_t count)
{
    // Negating one lane puts it in opposite phase to the other. It happens ahead of the strip, so
    // the strip, the AUX sends and the peaks all work on the negated signal.
    if (track->si_TrackFlags & TRK_SURROUND)
        NegateLane(trackBuffer, offset, count, (track->si_Flags & MEM_RIGHT) ? 1 : 0);
    const int32_t channels = track->si_Channels < 2 ? 1 : 2;
    if (FloatMixing())
        ProcessTrackStripFloat(f->vf_Projekt, track, trackIndex, channels,
                               static_cast<float*>(trackBuffer) + 2 * offset, count);
    else
        ProcessTrackStrip16(f->vf_Projekt, track, trackIndex, channels,
                            static_cast<int16_t*>(trackBuffer) + 2 * offset, count);
}

// A send of level g from one lane (or both) of the source into one lane (or both) of the bus.
void SendInto(void* bus, const void* source, int32_t frame, int32_t n, int fromLane, int toLane, double g)
{
    // A negative fromLane sends both lanes straight across and toLane is ignored. The bus is added
    // to and not overwritten, since several tracks feed it, and it is addressed at the same frame
    // as the source.
    if (g == 0.0)
        return;
    if (FloatMixing()) {
        float* t = static_cast<float*>(bus) + 2 * frame;
        const float* s = static_cast<const float*>(source) + 2 * frame;
        const float gf = static_cast<float>(g);
        for (int32_t j = 0; j < n; ++j) {
            if (fromLane < 0) {
                t[2 * j] += s[2 * j] * gf;
                t[2 * j + 1] += s[2 * j + 1] * gf;
            } else {
                t[2 * j + toLane] += s[2 * j + fromLane] * gf;
            }
        }
    } else {
        int16_t* t = static_cast<int16_t*>(bus) + 2 * frame;
        const int16_t* s = static_cast<const int16_t*>(source) + 2 * frame;
        // Full gain becomes 32767, so a 16-bit send at 1.0 comes out a little low: 10000 arrives
        // as 9999.
        const int32_t gi = static_cast<int32_t>(g * 32767.0);
        for (int32_t j = 0; j < n; ++j) {
            if (fromLane < 0) {
                t[2 * j] = Sat16(t[2 * j] + ((s[2 * j] * gi) >> 15));
                t[2 * j + 1] = Sat16(t[2 * j + 1] + ((s[2 * j + 1] * gi) >> 15));
            } else {
                t[2 * j + toLane] = Sat16(t[2 * j + toLane] + ((s[2 * j + fromLane] * gi) >> 15));
            }
        }
    }
}

} // namespace

bool FloatMixing()
{
    // Read afresh at each call. The void buffers in this file are cast by this answer, so
    // OutputResolution must not change while a stretch is being mixed.
    return OutputResolution == 2;
}

int32_t MixFrameBytes()
{
    // The size of one stereo frame: two floats or two 16-bit samples.
    return FloatMixing() ? 8 : 4;
}

// The left gain is 1.0 at x = -1, 0.6 in the centre and 0 at x = 1, in two straight pieces; x =
// -0.5 gives 0.8. PanLawRight is its mirror image, so a change to one needs the same change in the
// other.
double PanLawLeft(double x)
{
    return x >= 0 ? 0.6 * (1.0 - x) : 0.6 + 0.4 * (-x);
}

double PanLawRight(double x)
{
    return x >= 0 ? 0.6 + 0.4 * x : 0.6 * (1.0 + x);
}

// Blends a raised cosine, weighted with k percent, with a straight line that gets the rest of the
// weight. Both run from 0 at f = 0 to 1 at f = F. A quarter of the way in, k = 100 gives about
// 0.146 and k = 0 gives 0.25. F must not be zero.
double CosineFadeIn(int32_t f, int32_t F, int32_t k)
{
    const double pi = 3.1415925f;
    return 0.005 * k * (1.0 - std::cos(pi * f / F)) + (1.0 - 0.01 * k) * f / F;
}

// For the same f, F and k the result and that of CosineFadeIn add up to 1, so a crossfade made of
// the two keeps the level of a signal common to both sides.
double CosineFadeOut(int32_t f, int32_t F, int32_t k)
{
    const double pi = 3.1415925f;
    return 0.005 * k * (1.0 + std::cos(pi * f / F)) + (1.0 - 0.01 * k) * (F - f) / F;
}

// Lets ReadObjectSamples report a failure again. Without this call, a play after one with a failed
// read would stay silent about its own.
void ResetObjectReadReports()
{
    ReadFailureReported = false;
}

bool IsTrackSilenced(const SampleInfo* track)
{
    // TRK_SOLO_SILENCED always silences. A mute counts only while the track itself is not soloed,
    // so a track with both mute and solo sounds.
    const uint32_t t = track->si_TrackFlags;
    return (t & TRK_SOLO_SILENCED) || ((t & TRK_MUTE) && !(t & TRK_SOLO));
}

bool IsTrackAudible(VipPlayFrame* frame, SampleInfo* track, int32_t start, int32_t count)
{
    if (IsTrackSilenced(track))
        return false;
    // Tested ahead of the object count and the punch rule, because a monitored armed track plays
    // its input even when it holds no objects.
    if ((Settings.Flags & FLAG_LIVE_INPUT) && (track->si_TrackFlags & TRK_ARMED))
        return true;
    if (track->si_ObjectCount <= 0)
        return false;
    return !PunchSilenced(frame, track, start, count);
}

// Answers for both halves of a mono pair, since MixTracks adds the pair when it reaches the right
// track, and a silent right half must not hide a sounding left one. The partner is the track
// before a right half and the one after a left half; at the end of the list it may be null, which
// counts as silent. With live input on, the answer is yes for any track.
bool IsTrackPairAudible(SampleInfo* track)
{
    if (Settings.Flags & FLAG_LIVE_INPUT)
        return true;
    auto sounds = [](const SampleInfo* t) { return t && !IsTrackSilenced(t) && t->si_ObjectCount > 0; };
    if (track->si_Channels >= 2)
        return sounds(track);
    if (sounds(track))
        return true;
    if (!(track->si_Flags & (MEM_LEFT | MEM_RIGHT)))
        return false;
    SampleInfo* partner = (track->si_Flags & MEM_RIGHT) ? PreviousTrack(track) : ListNext(track);
    return sounds(partner);
}

// Sets TrackBufferCovered when one part of one object fills the whole stretch; MixTracks then
// skips the clearing, and the mixing stores where it would add. A stretch that touches a fade-in
// is not covered, as an earlier object may still sound beneath it. If the flag were set for a
// partly filled stretch, the gaps would keep samples left over from another track.
void TestTrackCovered(VipPlayFrame* frame, SampleInfo* track, int32_t start, int32_t count)
{
    TrackBufferCovered = 0;
    if (IsTrackSilenced(track) || PunchSilenced(frame, track, start, count))
        return;
    ComputeObjectOverlaps(frame->vf_Projekt, track);
    const int32_t a = start, b = start + count;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        const int32_t e = ObjectPlayEnd(o);
        const int32_t pos = o->pl_Start;
        if (e <= a || pos >= b)
            continue;
        if (a < pos + o->pl_EffFadeIn && b > pos) {
            TrackBufferCovered = 0;
            return;
        }
        // With start 1000, fade-in 100, fade-out 200 and end 5000, the body is 1100 to 4800. A
        // stretch of 2000 to 3000 is covered, and so is 4850 to 4950 inside the fade-out. 4700 to
        // 4900 crosses the border, passes neither test and is mixed by adding.
        const int32_t bodyEnd = std::min(o->pl_EffEnd - o->pl_EffFadeOut, e);
        if ((a >= pos + o->pl_EffFadeIn && b <= bodyEnd) ||
            (a >= o->pl_EffEnd - o->pl_EffFadeOut && b <= std::min(o->pl_EffEnd, e))) {
            TrackBufferCovered = 1;
        }
    }
}

// Counts and positions are in samples, not frames, and destOffset is in samples of the mix format.
// File data is read into the destination and converted in place, so the buffer needs room for
// samples * memBytes even when the mix format is narrower. After a result of 0 the target may be
// partly written; ReadObjectSamples replaces that with silence.
int ReadSourceSamples(VipPlayFrame*, int32_t samples, SampleInfo* source, void* buffer, int64_t sourcePos,
                      int32_t destOffset)
{
    if (samples <= 0)
        return 1;
    if (!source || !buffer)
        return 0;
    const bool isFloat = FloatMixing();
    const int32_t memBytes = std::max(source->si_BytesPerSample, 1);
    // Samples of 9 to 16 bits are moved to the top of the word: 12 bits give a shift of 4, 16 bits
    // none.
    const int32_t shift16 = 16 - std::clamp(source->si_Bits, 9, 16);
    auto* dest = static_cast<uint8_t*>(buffer) + int64_t{destOffset} * (isFloat ? 4 : 2);
    // Converts `count` memory-form samples at src (which may be dest itself) into dest.
    auto convert = [&](const uint8_t* src, uint8_t* to, int32_t count, bool fromFile) {
        if (memBytes == 1) {
            // In place the target is wider: convert from the end backwards.
            for (int32_t i = count - 1; i >= 0; --i) {
                // 8-bit samples are unsigned in the file but signed in memory. File byte 192
                // becomes 64, which is 0.5 in float and 16384 in 16 bits.
                const int32_t v = fromFile ? static_cast<int32_t>(src[i]) - 128 : static_cast<int8_t>(src[i]);
                if (isFloat)
                    reinterpret_cast<float*>(to)[i] = static_cast<float>(v) / 128.0f;
                else
                    reinterpret_cast<int16_t*>(to)[i] = static_cast<int16_t>(static_cast<uint32_t>(v) << 8);
            }
        } else if (memBytes == 2) {
            const auto* s = reinterpret_cast<const int16_t*>(src);
            if (isFloat && src != to) {
                Int16ToFloat(reinterpret_cast<float*>(to), s, count, shift16);
            } else if (isFloat) {
                // In place the target is wider: from the end backwards, a stretch at a time through
                // a copy, so the widening runs vectorised. The floats written so far start at
                // twice the byte offset of the values still to read and never reach them.
                int16_t part[2048];
                for (int32_t end = count; end > 0;) {
                    const int32_t n = std::min<int32_t>(end, 2048);
                    end -= n;
                    std::memcpy(part, s + end, static_cast<size_t>(n) * 2);
                    Int16ToFloat(reinterpret_cast<float*>(to) + end, part, n, shift16);
                }
            } else if (shift16 == 0) {
                if (src != to)
                    std::memmove(to, src, static_cast<size_t>(count) * 2);
            } else {
                for (int32_t i = 0; i < count; ++i)
                    reinterpret_cast<int16_t*>(to)[i] = static_cast<int16_t>(static_cast<uint32_t>(s[i]) << shift16);
            }
        } else {
            const auto* s = reinterpret_cast<const float*>(src);
            if (isFloat) {
                if (src != to)
                    std::memcpy(to, src, static_cast<size_t>(count) * 4);
            } else {
                FloatToPcm16(reinterpret_cast<int16_t*>(to), s, count);
            }
        }
    };
    if (source->si_Flags & MEM_HD) {
        SampleFile* file = source->si_Extension;
        if (!file)
            return 0;
        const int32_t bytes = samples * memBytes;
        if (file->sf_DirectFile) {
            // The position is built from the memory width and without a data offset, while the
            // buffered path below uses the file's own sample width and sf_DataOffset.
            if (!ReadUnbuffered(source, dest, bytes, sourcePos * memBytes))
                return 0;
        } else {
            if (!file->sf_File)
                return 0;
            const int32_t fileBps = std::max(source->si_FileBytesPerSample, 1);
            const int64_t offset = file->sf_DataOffset + sourcePos * fileBps;
            const int32_t fileBytes = samples * fileBps;
            // 24-bit data is read to the end of the space its floats will fill. For 100 samples it
            // lies in bytes 100 to 399 of 400, so widening from the front never overtakes bytes
            // still to be read.
            uint8_t* into = fileBps == 3 ? dest + bytes - fileBytes : dest;
            if (SeekFile(file->sf_File, offset, SeekFromStart) != offset ||
                ReadFileChecked(file->sf_File, into, fileBytes, file->sf_Path, 0) != fileBytes)
                return 0;
            if (fileBps == 3 && memBytes == 4)
                Unpack24ToFloat(dest, bytes);
        }
        convert(dest, dest, samples, true);
        return 1;
    }
    BlockEntry* block = FindBlockEntry(source, static_cast<int32_t>(sourcePos));
    int32_t done = 0;
    const int32_t outBytes = isFloat ? 4 : 2;
    while (done < samples) {
        if (!block || !block->be_Data)
            return 0;
        // The blocks have to join without a gap: if the next one in the list does not hold the
        // next position, the read fails. be_End is exclusive.
        const int64_t at = sourcePos + done;
        if (at < block->be_Start || at >= block->be_End)
            return 0;
        const int32_t take = static_cast<int32_t>(std::min<int64_t>(samples - done, block->be_End - at));
        convert(block->be_Data + (at - block->be_Start) * memBytes, dest + int64_t{done} * outBytes, take, false);
        done += take;
        block = ListNext(block);
    }
    return 1;
}

int ReadObjectSamples(VipPlayFrame* frame, PlayListEntry* object, void* objectBuffer, int32_t a, int32_t n,
                      int32_t start, int32_t offset)
{
    if (n <= 0)
        return 1;
    SampleInfo* source = object->pl_Sample;
    const int32_t c = source && source->si_Channels >= 2 ? 2 : 1;
    const int32_t at = a - start + offset; // frame position in the buffer
    // The source frame that sounds at timeline frame a: an object at 10000 that begins 500 frames
    // into its source plays frame 700 at a = 10200.
    int64_t s = int64_t{object->pl_SrcStart} - object->pl_Start + a;
    bool ok = source != nullptr;
    // Each piece lands at its own frame position; a mono source's samples first fill the start
    // of the piece's stereo frames (expanded below).
    auto readPiece = [&](int64_t from, int32_t frames, int32_t done) {
        if (!ok || frames <= 0)
            return;
        ok = ReadSourceSamples(frame, frames * c, source, objectBuffer, from * c,
                               c == 2 ? 2 * (at + done) : 2 * at + done) != 0;
    };
    // A loop whose end does not lie behind its start is ignored and the source plays straight on;
    // L below would otherwise be zero or negative as a divisor.
    if (!(object->pl_ObjFlags & OBJ_LOOP) || object->pl_LoopEnd <= object->pl_LoopStart) {
        readPiece(s, n, 0);
    } else {
        const int64_t ls = object->pl_LoopStart, le = object->pl_LoopEnd, L = le - ls;
        int32_t done = 0;
        // Up to the loop start the source plays once. Behind it the position is folded into the
        // loop: with a loop of 1000 to 1400, frame 2500 becomes 1000 + 1500 % 400 = 1300. The
        // first piece then has at most 100 frames, and later pieces start at ls again.
        if (s < ls) {
            const int32_t k = static_cast<int32_t>(std::min<int64_t>(ls - s, n));
            readPiece(s, k, 0);
            done = k;
            s = ls;
        } else {
            s = ls + (s - ls) % L;
        }
        while (ok && done < n) {
            const int32_t k = static_cast<int32_t>(std::min<int64_t>(le - s, n - done));
            readPiece(s, k, done);
            done += k;
            s = ls;
        }
    }
    // Pieces read before the failure are cleared as well, since those of a mono source are not yet
    // spread to stereo frames. The object chain is not run on the silence.
    if (!ok) {
        // Silence for this stretch; the play goes on.
        std::memset(static_cast<uint8_t*>(objectBuffer) + int64_t{at} * MixFrameBytes(), 0,
                    static_cast<size_t>(n) * MixFrameBytes());
        if (!ReadFailureReported) {
            ReadFailureReported = true;
            ReportPlayReadError(source);
        }
        return 1;
    }
    if (c == 1) {
        if (FloatMixing()) {
            float* b = static_cast<float*>(objectBuffer) + 2 * at;
            // Runs backwards because frame j is written to 2j and 2j + 1, at or behind its source.
            // Forwards, frame 0 would already overwrite sample 1 before it is read.
            for (int32_t j = n - 1; j >= 0; --j)
                b[2 * j] = b[2 * j + 1] = b[j];
        } else {
            int16_t* b = static_cast<int16_t*>(objectBuffer) + 2 * at;
            for (int32_t j = n - 1; j >= 0; --j)
                b[2 * j] = b[2 * j + 1] = b[j];
        }
    }
    // Raw objects go without the chain, but MixObject still applies their fades and volumes and
    // mixes them through the track pan.
    if (object->pl_ObjFlags & OBJ_RAW)
        return 1;
    RunObjectChain(frame, object, objectBuffer, at, n);
    return 1;
}

// Splits the object's share of the stretch into fade-in, body and fade-out, and reads, scales and
// mixes each on its own. Take an object at 1000 with a fade-in of 100 and the stretch 900 to 1300
// at offset 0: the fade covers 1000 to 1100 at buffer frame 100, and the body 1100 to 1300 at
// buffer frame 200.
int MixObject(VipPlayFrame* frame, SampleInfo* track, PlayListEntry* o, void* objectBuffer, void* trackBuffer,
              int32_t start, int32_t count, int32_t offset)
{
    const int32_t a = start, b = start + count;
    const int32_t e = ObjectPlayEnd(o);
    const int32_t pos = o->pl_Start;
    const int32_t end = o->pl_EffEnd;
    const int32_t fi = std::max(0, o->pl_EffFadeIn);
    const int32_t fo = std::max(0, o->pl_EffFadeOut);
    if (e <= a || pos >= b)
        return 1;
    auto part = [&](int32_t lo, int32_t hi, auto&& apply) {
        const int32_t p0 = std::max({lo, a});
        // Clipping to e ends a part where the next object takes over. The fade-out is still
        // counted from the object's own end, so it is cut off there and not squeezed.
        const int32_t p1 = std::min({hi, b, e});
        if (p1 <= p0)
            return;
        const int32_t at = p0 - start + offset;
        ReadObjectSamples(frame, o, objectBuffer, p0, p1 - p0, start, offset);
        apply(p0, p1 - p0, at);
        MixPartIntoTrack(frame, track, objectBuffer, trackBuffer, at, p0, p1 - p0);
    };
    // Object and track volume are joined into one gain, so 16-bit samples of the body are scaled
    // and cut once, not twice. Two full volumes give 65535, which ConstantGain skips.
    const int64_t bodyLevel = int64_t{track->si_Volume + 32768} * o->pl_Volume / 65535;
    // Fade-in.
    part(pos, pos + fi, [&](int32_t p0, int32_t n, int32_t at) {
        // ApplyFade already contains the object volume, so the track volume follows at the full
        // level of 65535.
        ApplyFade(o, objectBuffer, at, p0 - pos, n, fi, true);
        ApplyTrackVolume(frame, track, objectBuffer, at, p0, n, 65535);
    });
    // Body, and the fade-out part at the body's level when fade-outs are off.
    const bool fadeOuts = (track->si_TrackFlags & TRK_FADEOUTS) != 0;
    auto body = [&](int32_t p0, int32_t n, int32_t at) {
        if (track->si_TrackFlags & TRK_VOLUMECURVE)
            ApplyVolumeCurve(frame, track, objectBuffer, at, p0, n, o->pl_Volume);
        else
            ConstantGain(objectBuffer, at, n, bodyLevel);
    };
    part(pos + fi, end - fo, body);
    if (fadeOuts) {
        part(end - fo, end, [&](int32_t p0, int32_t n, int32_t at) {
            ApplyFade(o, objectBuffer, at, p0 - (end - fo), n, fo, false);
            ApplyTrackVolume(frame, track, objectBuffer, at, p0, n, 65535);
        });
    } else {
        part(end - fo, end, body);
    }
    return 1;
}

int MixTrackObjects(PU*, VipPlayFrame* frame, SampleInfo* track, void* objectBuffer, void* trackBuffer,
                    int32_t start, int32_t count, int32_t offset)
{
    if (IsTrackSilenced(track))
        return 1;
    // Live input takes the place of the track's objects; the two are not mixed together.
    if ((Settings.Flags & FLAG_LIVE_INPUT) && (track->si_TrackFlags & TRK_ARMED))
        return MixLiveInput(track, trackBuffer, count, offset);
    ComputeObjectOverlaps(frame->vf_Projekt, track);
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
        if (!MixObject(frame, track, o, objectBuffer, trackBuffer, start, count, offset))
            return 0;
    return 1;
}

// Finds where a send is written: at normal speed the AUX unit's output buffer `index`, otherwise
// its speed buffer. Null, for a missing unit or an index out of range, means that nothing is sent;
// a negative index stands for buffer 0.
void* GetAuxSendBuffer(int which, int32_t index)
{
    PU* aux = GetAuxAOU(which);
    if (!aux)
        return nullptr;
    const int32_t i = index < 0 ? 0 : index;
    if (i >= MaxUnitBuffers)
        return nullptr;
    // The speed is rounded to steps of 1/65536, about 0.0000153, which is wider than the
    // tolerance, so only a rounded speed of exactly 1.0 passes. Through fabs, -1.0 passes too.
    const double s = std::fabs(std::round(PlaySpeed * 65536.0) / 65536.0);
    if (s >= 0.99999 && s <= 1.00001)
        return aux->pu_Data[i];
    return aux->pu_SpeedBuffer;
}

void SendTrackToAux(VipPlayFrame*, SampleInfo* track, void* trackBuffer, int32_t count, int32_t offset, int32_t index)
{
    const MixMaster* m = CurrentMixMaster;
    const MixTrack* mt = GetMixTrackPtr(track);
    if (!m || !mt || (m->mm_Flags & MM_MUTE_AUX))
        return;
    const double send1 = (m->mm_Flags & MM_AUX1_ON) ? mt->mt_Aux1Send : 0.0;
    double send2 = mt->mt_Aux2Send;
    if (track->si_Channels >= 2 && !(m->mm_Flags & MM_AUX2_ON))
        send2 = 0.0;
    void* bus1 = GetAuxSendBuffer(0, index);
    // A stereo track feeds two stereo buses, one per send. A mono track needs the first bus only
    // and uses its two sides as separate sends: send 1 goes to the left side and send 2 to the
    // right, both taken from the track's own lane.
    if (track->si_Channels >= 2) {
        if (bus1)
            SendInto(bus1, trackBuffer, offset, count, -1, -1, send1);
        if (void* bus2 = GetAuxSendBuffer(1, index))
            SendInto(bus2, trackBuffer, offset, count, -1, -1, send2);
        return;
    }
    if (!bus1)
        return;
    const int lane = (track->si_Flags & MEM_RIGHT) ? 1 : 0;
    SendInto(bus1, trackBuffer, offset, count, lane, 0, send1);
    SendInto(bus1, trackBuffer, offset, count, lane, 1, send2);
}

void AddTrackToMix(VipPlayFrame*, SampleInfo* track, void* mix, void* trackBuffer, int32_t offset, int32_t count)
{
    const bool isFloat = FloatMixing();
    // The right half of a pair brings both lanes along. The mix is only added to, so its earlier
    // content stays in the sum and the caller has to prepare the buffer.
    const bool pair = track->si_Channels < 2 && (track->si_Flags & MEM_RIGHT);
    if (!pair) {
        if (isFloat) {
            float* t = static_cast<float*>(mix) + 2 * offset;
            const float* s = static_cast<const float*>(trackBuffer) + 2 * offset;
            AddSkippingTiny(t, s, 2 * count);
        } else {
            AddSaturating16(static_cast<int16_t*>(mix) + 2 * offset,
                            static_cast<const int16_t*>(trackBuffer) + 2 * offset, 2 * count);
        }
        return;
    }
    // A linked mono pair: each input at full gain on the side of its pan and scaled by
    // (32768 - |pan|) / 32768 on the other (float mixing applies the same law).
    const SampleInfo* left = PreviousTrack(track);
    // Without a track before it, the missing left input is treated as panned hard left.
    const int32_t pb = left ? left->si_Pan : -32768;
    const int32_t pc = track->si_Pan;
    double ll, lr, rl, rr; // left input to left/right output, right input to left/right output
    // Hard left with hard right is handled apart because a pan of 32767 would leave (32768 -
    // 32767) / 32768 of the right input on the left side. This way the two lanes stay fully
    // separate.
    if (pb == -32768 && pc == 32767) {
        ll = 1, lr = 0, rl = 0, rr = 1;
    } else {
        auto sides = [](int32_t p, double& toLeft, double& toRight) {
            // A pan of 16384 gives 0.5 to the left and 1.0 to the right. A pan of 0 gives 1.0 to
            // both, so two centred inputs add up at full level.
            const double other = (32768.0 - std::abs(p)) / 32768.0;
            if (p < 0) {
                toLeft = 1.0, toRight = other;
            } else if (p > 0) {
                toLeft = other, toRight = 1.0;
            } else {
                toLeft = toRight = 1.0;
            }
        };
        sides(pb, ll, lr);
        sides(pc, rl, rr);
    }
    if (isFloat) {
        float* t = static_cast<float*>(mix) + 2 * offset;
        const float* s = static_cast<const float*>(trackBuffer) + 2 * offset;
        for (int32_t j = 0; j < count; ++j) {
            const double L = s[2 * j], R = s[2 * j + 1];
            t[2 * j] += static_cast<float>(L * ll + R * rl);
            t[2 * j + 1] += static_cast<float>(L * lr + R * rr);
        }
    } else {
        auto q = [](double g) { return static_cast<int32_t>(g * 32768.0); };
        const int32_t qll = q(ll), qlr = q(lr), qrl = q(rl), qrr = q(rr);
        int16_t* t = static_cast<int16_t*>(mix) + 2 * offset;
        const int16_t* s = static_cast<const int16_t*>(trackBuffer) + 2 * offset;
        int32_t j = 0;
#ifdef ZUB_X86
        if (UseSseKernels())
            j = AddPairFrames16Sse(t, s, count, qll, qlr, qrl, qrr);
#endif
        for (; j < count; ++j) {
            const int32_t L = s[2 * j], R = s[2 * j + 1];
            // Each product is shifted before the sum, as in the SSE version, so both give the same
            // samples. This loop does the frames left over from groups of four, or all of them
            // without SSE.
            t[2 * j] = Sat16(t[2 * j] + ((L * qll) >> 15) + ((R * qrl) >> 15));
            t[2 * j + 1] = Sat16(t[2 * j + 1] + ((L * qlr) >> 15) + ((R * qrr) >> 15));
        }
    }
}

// The first index is the track's place in the project list, the second the peak unit. Tracks from
// kMaxVipTracks on have no entry, so the index is checked before each access.
TrackPeakCopies TrackPeaks[kMaxVipTracks];

void ResetTrackPeaks(ProjektInfo* project, int32_t device, int32_t index)
{
    if (!project || index < 0 || index >= kMaxPeakUnits)
        return;
    int32_t i = -1;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        // i counts the tracks of other units as well, which keeps the numbering the same as in
        // MixTracks.
        if (++i >= kMaxVipTracks)
            break;
        if (!TrackPlaysOnUnit(project, track, device))
            continue;
        // An armed track's meters belong to the recording while it runs.
        if (RecordActive && (track->si_TrackFlags & TRK_ARMED))
            continue;
        TrackPeaks[i].tp_L[index] = TrackPeaks[i].tp_R[index] = 0;
    }
}

// `start` is a timeline frame and `offset` the place of that frame in all three buffers. `index`
// selects the peak entry and the AUX output buffer. The track and object buffers are shared by all
// tracks of the call, so their content lasts only until the next track, or the next pair, uses
// them.
int MixTracks(PU* unit, VipPlayFrame* frame, void* mix, void* trackBuffer, void* objectBuffer, int32_t start,
              int32_t count, int32_t offset, int32_t index)
{
    ProjektInfo* project = frame->vf_Projekt;
    if (count <= 0)
        return 1;
    int32_t i = -1;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        ++i;
        if (!TrackPlaysOnUnit(project, track, frame->vf_Device))
            continue;
        if (PU* active = GetActiveAOU(project); active && PlayActive)
            ProcessTimedPlayEvents(active);
        TestTrackCovered(frame, track, start, count);
        const bool stereo = track->si_Channels >= 2;
        // A track that is not covered is summed up from zero. Each half of a pair clears only its
        // own lane: when the right half gets here, the finished samples of the left one are
        // waiting in the other lane.
        if (!TrackBufferCovered) {
            if (stereo || !(track->si_Flags & (MEM_LEFT | MEM_RIGHT)))
                std::memset(static_cast<uint8_t*>(trackBuffer) + int64_t{offset} * MixFrameBytes(), 0,
                            static_cast<size_t>(count) * MixFrameBytes());
            else
                ZeroLane(trackBuffer, offset, count, (track->si_Flags & MEM_LEFT) ? 0 : 1);
        }
        if (IsTrackAudible(frame, track, start, count)) {
            if (!MixTrackObjects(unit, frame, track, objectBuffer, trackBuffer, start, count, offset))
                return 0;
            // The strip comes before the send, so the AUX buses get the signal with the strip
            // applied.
            ApplyTrackStrip(frame, track, i, trackBuffer, offset, count);
            if (CurrentMixMaster && (CurrentMixMaster->mm_Flags & (MM_AUX1_ON | MM_AUX2_ON)))
                SendTrackToAux(frame, track, trackBuffer, count, offset, index);
        }
        // The flag describes this track's stretch only, and leaving it set could turn a later
        // addition into a store.
        TrackBufferCovered = 0;
        const bool pairRight = !stereo && (track->si_Flags & MEM_RIGHT);
        // A pair is measured once, at its right half, when both lanes are filled. OverloadLeft and
        // OverloadRight are therefore kept past the left half and cleared only after the right
        // one.
        if (stereo || pairRight) {
            if (index >= 0 && index < kMaxPeakUnits && i < kMaxVipTracks) {
                int32_t& peakL = TrackPeaks[i].tp_L[index];
                int32_t& peakR = TrackPeaks[i].tp_R[index];
                const int64_t now = unit->pu_TotalFrames;
                // A clipped side shows kClippedPeak in place of a measured value. If both clipped,
                // there is nothing left to measure; if one did, the buffer is still measured for
                // the other side, and the clipped side's value is overwritten afterwards.
                if (OverloadLeft && OverloadRight) {
                    peakL = peakR = kClippedPeak;
                    QueuePeakEvent(now, kClippedPeak, kClippedPeak, i);
                } else {
                    if (OverloadLeft)
                        QueuePeakEvent(now, kClippedPeak, 0, i);
                    else if (OverloadRight)
                        QueuePeakEvent(now, 0, kClippedPeak, i);
                    QueueBufferPeaks(PeakRequest{unit, static_cast<uint8_t*>(trackBuffer) + int64_t{offset} * MixFrameBytes(),
                                                 count, &peakL, &peakR, i, 0});
                    if (OverloadLeft)
                        peakL = kClippedPeak;
                    if (OverloadRight)
                        peakR = kClippedPeak;
                }
            }
            OverloadLeft = OverloadRight = 0;
        }
        // A left half that passes this test matches neither branch below; its lane stays in the
        // track buffer until the right half adds the pair.
        if (!IsTrackPairAudible(track))
            continue;
        if (stereo) {
            AddTrackToMix(frame, track, mix, trackBuffer, offset, count);
        } else if (pairRight) {
            const SampleInfo* left = PreviousTrack(track);
            const MixTrack* ml = left ? GetMixTrackPtr(const_cast<SampleInfo*>(left)) : nullptr;
            const MixTrack* mr = GetMixTrackPtr(track);
            // MT_AUDIBLE decides for each side of the pair. A side that is off is zeroed only
            // here, after its AUX send and the peaks have been taken, so this affects the mix
            // alone.
            const bool la = ml && (ml->mt_Flags & MT_AUDIBLE);
            const bool ra = mr && (mr->mt_Flags & MT_AUDIBLE);
            if (!la && !ra)
                continue;
            if (!la)
                ZeroLane(trackBuffer, offset, count, 0);
            if (!ra)
                ZeroLane(trackBuffer, offset, count, 1);
            AddTrackToMix(frame, track, mix, trackBuffer, offset, count);
        }
    }
    return 1;
}
