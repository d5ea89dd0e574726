/*
 * Reads audio into interleaved stereo float blocks, splits it into bands with FIR filters and
 * delayed differences, lines the bands up, sums them and writes the result back. The samples
 * normally stay on the 16-bit scale, so full scale is about 32768 rather than 1. What must survive
 * from one block to the next lies in each BandFilter's history and in the callers' delay rings, so
 * blocks have to be passed in order and with a constant frame count for a ring. The block routines
 * return at once when ContinueFlag is 0 and then leave their outputs untouched.
 */
#include "engine/kernels/BandBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/kernels/CpuInfo.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#if defined(__x86_64__) || defined(__i386__)
#define ZUB_X86 1
#include <immintrin.h>
#endif

namespace {

// The band grid: 1/128 of a 16-bit step (see the header).
constexpr float kGrid = 128.0f;
// Both factors are powers of two, so scaling by them adds no rounding of its own in the normal
// float range.
constexpr float kInvGrid = 1.0f / 128.0f;

// Rounds to the nearest 1/128: 0.3 becomes 38.4, then 38, then 0.296875. The vector filters do the
// same, so that small differences in their sums can vanish in the rounding.
inline float OnGrid(float v)
{
    return std::nearbyint(v * kGrid) * kInvGrid;
}

// Clipped and truncated toward zero; a NaN (which has no integer) becomes silence.
int16_t ToInt16(double v, double low, double high)
{
    return static_cast<int16_t>(std::isnan(v) ? 0.0 : std::clamp(v, low, high));
}

bool IsFloatRecord(const SampleInfo* sample)
{
    return sample && sample->si_Bits == 32;
}

// Output i is the sum of h[j] * x[i + j], so x must hold count + taps - 1 values. With the taps
// stored reversed, this is an ordinary convolution whose h[0] weighs the oldest value.
void FilterScalar(const float* h, int32_t taps, const float* x, float* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const float* p = x + i;
        float sum = 0.0f;
        for (int32_t j = 0; j < taps; ++j)
            sum += h[j] * p[j];
        out[i] = OnGrid(sum);
    }
}

#ifdef ZUB_X86
// Four registers of outputs at a time, one broadcast tap each step: the loads stream through
// the input once per tap and the four sums hide the adder's latency.
void FilterSse(const float* h, int32_t taps, const float* x, float* out, int32_t count)
{
    const __m128 grid = _mm_set1_ps(kGrid), invGrid = _mm_set1_ps(kInvGrid);
    // 8388608 is 2^23; from there on a float has no fraction bits left. The other constant has
    // just the sign bit set, and clearing that bit gives the absolute value.
    const __m128 big = _mm_set1_ps(8388608.0f), sign = _mm_set1_ps(-0.0f);
    // Rounds through the integer conversion; values this large are whole already.
    auto round = [&](__m128 v) {
        const __m128 scaled = _mm_mul_ps(v, grid);
        const __m128 r = _mm_cvtepi32_ps(_mm_cvtps_epi32(scaled));
        // The integer conversion fails beyond 32 bits, so lanes at or above the limit keep their
        // scaled value and the others take the rounded one.
        const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, scaled), big);
        return _mm_mul_ps(_mm_or_ps(_mm_and_ps(small, r), _mm_andnot_ps(small, scaled)), invGrid);
    };
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        const float* p = x + i;
        for (int32_t j = 0; j < taps; ++j, ++p) {
            const __m128 c = _mm_set1_ps(h[j]);
            a0 = _mm_add_ps(a0, _mm_mul_ps(c, _mm_loadu_ps(p)));
            a1 = _mm_add_ps(a1, _mm_mul_ps(c, _mm_loadu_ps(p + 4)));
            a2 = _mm_add_ps(a2, _mm_mul_ps(c, _mm_loadu_ps(p + 8)));
            a3 = _mm_add_ps(a3, _mm_mul_ps(c, _mm_loadu_ps(p + 12)));
        }
        _mm_storeu_ps(out + i, round(a0));
        _mm_storeu_ps(out + i + 4, round(a1));
        _mm_storeu_ps(out + i + 8, round(a2));
        _mm_storeu_ps(out + i + 12, round(a3));
    }
    // Groups of four that do not fill sixteen outputs are done here, and the scalar filter
    // finishes the last zero to three.
    for (; i + 4 <= count; i += 4) {
        __m128 a = _mm_setzero_ps();
        for (int32_t j = 0; j < taps; ++j)
            a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(h[j]), _mm_loadu_ps(x + i + j)));
        _mm_storeu_ps(out + i, round(a));
    }
    FilterScalar(h, taps, x + i, out + i, count - i);
}

// The target attribute allows these instructions in this function alone, without raising the
// requirement for the whole program. It must therefore run only after the processor has been
// checked.
__attribute__((target("avx2,fma"))) inline void StoreOnGridAvx2(float* out, __m256 v)
{
    const __m256 scaled = _mm256_mul_ps(v, _mm256_set1_ps(kGrid));
    // This instruction rounds within the float format, so large values need no separate path as
    // they do in the SSE version.
    const __m256 rounded = _mm256_round_ps(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    _mm256_storeu_ps(out, _mm256_mul_ps(rounded, _mm256_set1_ps(kInvGrid)));
}

__attribute__((target("avx2,fma"))) void FilterAvx2(const float* h, int32_t taps, const float* x,
                                                    float* out, int32_t count)
{
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        const float* p = x + i;
        for (int32_t j = 0; j < taps; ++j, ++p) {
            const __m256 c = _mm256_broadcast_ss(h + j);
            // The fused multiply-add rounds once instead of twice, so a sum can differ in its last
            // bits from the other kernels before it is put on the grid.
            a0 = _mm256_fmadd_ps(c, _mm256_loadu_ps(p), a0);
            a1 = _mm256_fmadd_ps(c, _mm256_loadu_ps(p + 8), a1);
            a2 = _mm256_fmadd_ps(c, _mm256_loadu_ps(p + 16), a2);
            a3 = _mm256_fmadd_ps(c, _mm256_loadu_ps(p + 24), a3);
        }
        StoreOnGridAvx2(out + i, a0);
        StoreOnGridAvx2(out + i + 8, a1);
        StoreOnGridAvx2(out + i + 16, a2);
        StoreOnGridAvx2(out + i + 24, a3);
    }
    for (; i + 8 <= count; i += 8) {
        __m256 a = _mm256_setzero_ps();
        for (int32_t j = 0; j < taps; ++j)
            a = _mm256_fmadd_ps(_mm256_broadcast_ss(h + j), _mm256_loadu_ps(x + i + j), a);
        StoreOnGridAvx2(out + i, a);
    }
    FilterScalar(h, taps, x + i, out + i, count - i);
}
#endif

// The ring discipline of the delay and the complement: value k of this call is stored at
// (2d + k) mod N before value k is taken from position k, so positions below 2d still hold the
// previous call's last d frames when they are read.
template <typename Take>
void RunRing(int32_t frames, const float* input, int32_t d, float* ring, Take take)
{
    const int32_t n = 2 * frames;
    const int32_t shift = 2 * d;
    int32_t k = 0;
    // The loop is split where the write position wraps, which saves a modulo per value. With 4
    // frames and d = 1, value 0 goes to ring[2] and ring[0] is taken, where the previous call left
    // its value 6.
    for (; k < n - shift; ++k) {
        ring[k + shift] = input[k];
        take(k, ring[k]);
    }
    for (; k < n; ++k) {
        ring[k + shift - n] = input[k];
        take(k, ring[k]);
    }
}

void ScaleBlock(int32_t frames, float* block, float factor)
{
    for (int32_t k = 0; k < 2 * frames; ++k)
        block[k] *= factor;
}

} // namespace

FirKernel BestFirKernel()
{
#ifdef ZUB_X86
    // The processor is asked once and the answer kept, while UseSseKernels is asked on each call;
    // when it says no, the scalar kernel is used even if AVX2 is present.
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (!UseSseKernels())
        return FirKernel::Scalar;
    return avx2 ? FirKernel::Avx2 : FirKernel::Sse;
#else
    return FirKernel::Scalar;
#endif
}

void FilterBandChannel(FirKernel kernel, const float* reversedTaps, int32_t taps, const float* x,
                       float* out, int32_t count)
{
    if (count <= 0)
        return;
    switch (kernel) {
#ifdef ZUB_X86
    case FirKernel::Avx2:
        // The kernel is the caller's choice, so the processor is checked again: without AVX2 and
        // FMA the call falls through to SSE instead of hitting an illegal instruction.
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
            FilterAvx2(reversedTaps, taps, x, out, count);
            return;
        }
        [[fallthrough]];
    case FirKernel::Sse:
        FilterSse(reversedTaps, taps, x, out, count);
        return;
#endif
    default:
        FilterScalar(reversedTaps, taps, x, out, count);
        return;
    }
}

// Stores the taps in reverse, so that {a, b, c} becomes {c, b, a} and the inner loops can walk
// taps and input in the same direction. A count above kMaxBandTaps keeps the first taps, and one
// below 1 is taken as 1.
void SetBandFilterTaps(BandFilter* filter, const float* taps, int32_t count)
{
    const int32_t n = std::clamp(count, 1, kMaxBandTaps);
    for (int32_t j = 0; j < n; ++j)
        filter->bf_Taps[j] = taps[n - 1 - j];
    filter->bf_TapCount = n;
    // The history holds one value fewer than there are taps, so values kept for another tap count
    // would be out of place.
    ClearBandFilterHistory(filter);
}

void ClearBandFilterHistory(BandFilter* filter)
{
    for (float* history : filter->bf_History)
        std::fill(history, history + kBandFilterFloats, 0.0f);
}

// Fills a float block from a stereo buffer in memory (bufferMode 1) or from sample records: one
// stereo record, two mono records interleaved, or one mono record alone, which gives one float per
// frame instead of two. When a needed source or sample pointer is not available, the destination
// keeps its old contents.
void ReadFloatBlock(float* destination, SampleInfo* first, SampleInfo* second, int32_t limit,
                    const void* memory, int32_t bufferMode, int32_t sourceIsFloat,
                    int32_t firstIndex, int32_t endIndex, int32_t start, int32_t singleChannel,
                    int32_t scaleFlag)
{
    if (ContinueFlag == 0 || !destination)
        return;
    if (bufferMode == 1) {
        if (!memory)
            return;
        float* out = destination;
        if (sourceIsFloat) {
            const float* in = static_cast<const float*>(memory);
            // The two indexes set just the number of frames; reading and writing both begin at the
            // start of their buffers.
            for (int32_t i = firstIndex; i < endIndex; ++i, in += 2, out += 2) {
                out[0] = in[0] * 32768.0f;
                out[1] = in[1] * 32768.0f;
            }
        } else {
            const int16_t* in = static_cast<const int16_t*>(memory);
            for (int32_t i = firstIndex; i < endIndex; ++i, in += 2, out += 2) {
                out[0] = in[0];
                out[1] = in[1];
            }
        }
        return;
    }
    if (!first)
        return;
    const bool stereo = first->si_Channels == 2;
    const bool single = !stereo && singleChannel == 1;
    if (!stereo && !single && !second)
        return;
    // Float records are brought to the 16-bit scale on request, as WriteFloatBlock divides by the
    // same factor under the same flag.
    const float scale = scaleFlag == 1 && IsFloatRecord(first) ? 32768.0f : 1.0f;
    ScopedVPointer a;
    ScopedVPointer b;
    if (stereo) {
        if (start > 0 ? start <= limit : start < limit)
            a.Reset(CreateSamplePointer(first, start > 0 ? 2 * start : 0, VP_READ, VP_HERE, 0));
    } else if (start < limit) {
        a.Reset(CreateSamplePointer(first, std::max(start, 0), VP_READ, VP_HERE, 0));
        if (!single)
            b.Reset(CreateSamplePointer(second, std::max(start, 0), VP_READ, VP_HERE, 0));
    }
    if (a && (single || stereo || b)) {
        // A block may begin before the record does. With start -3 the pointer stands at sample 0,
        // so frames 0 to 2 are written as silence and frame 3 takes the first sample.
        const int32_t preroll = start < 0 ? -start : 0;
        float* out = destination;
        for (int32_t i = firstIndex; i < endIndex; ++i) {
            // Frames at or past the limit are not zeroed: the rest of the destination stays as it
            // was.
            if (start + i >= limit)
                continue;
            if (i < preroll && !memory) {
                *out++ = 0.0f;
                if (!single)
                    *out++ = 0.0f;
            } else if (stereo) {
                *out++ = scale * GetNextSample(a);
                *out++ = scale * GetNextSample(a);
            } else {
                *out++ = scale * GetNextSample(a);
                if (!single)
                    *out++ = scale * GetNextSample(b);
            }
        }
    }
}

// The counterpart of ReadFloatBlock, with three targets: a stereo buffer (bufferMode 1), 16-bit
// memory clipped to the range of the first record, or the records themselves through dithered
// writes. The gain is in decibels and applies to all three.
void WriteFloatBlock(const float* source, SampleInfo* first, SampleInfo* second, int32_t writeEnd,
                     int32_t writeBegin, int32_t limit, void* memory, int32_t bufferMode,
                     int32_t destinationIsFloat, int32_t firstIndex, int32_t endIndex,
                     int32_t start, int32_t skipFloor, int32_t singleChannel, float gainDb,
                     int32_t scaleFlag)
{
    if (ContinueFlag == 0 || !source)
        return;
    // Decibels to a factor: -20 dB gives 0.1 and 0 dB gives 1.
    const double g = std::pow(10.0, gainDb * 0.05);
    const float* in = source;
    if (bufferMode == 1) {
        if (!memory)
            return;
        if (destinationIsFloat) {
            float* out = static_cast<float*>(memory);
            const double factor = g / 32768.0;
            for (int32_t i = firstIndex; i < endIndex; ++i, in += 2, out += 2) {
                out[0] = static_cast<float>(factor * in[0]);
                out[1] = static_cast<float>(factor * in[1]);
            }
        } else {
            int16_t* out = static_cast<int16_t*>(memory);
            for (int32_t i = firstIndex; i < endIndex; ++i, in += 2, out += 2) {
                out[0] = ToInt16(g * in[0], -32767.0, 32767.0);
                out[1] = ToInt16(g * in[1], -32767.0, 32767.0);
            }
        }
        return;
    }
    if (!first)
        return;
    const bool stereo = first->si_Channels == 2;
    const bool single = !stereo && singleChannel == 1;
    const int32_t perFrame = single ? 1 : 2;
    if (memory) {
        double low, high, divisor = 1.0;
        if (IsFloatRecord(first)) {
            low = -32768.0;
            high = 32767.0;
            // Without the scale flag a float record's values were read unscaled, so dividing by
            // 1/32768 raises them to the 16-bit range: 0.5 becomes 16384.
            if (scaleFlag != 1)
                divisor = 1.0 / 32768.0;
        } else {
            low = first->si_MinValue;
            high = first->si_MaxValue;
        }
        int16_t* out = static_cast<int16_t*>(memory);
        for (int32_t i = firstIndex; i < endIndex; ++i)
            for (int32_t c = 0; c < perFrame; ++c)
                *out++ = ToInt16(g * *in++ / divisor, low, high);
        return;
    }
    if (!stereo && !single && !second)
        return;
    const double divisor = scaleFlag == 1 && IsFloatRecord(first) ? 32768.0 : 1.0;
    ScopedVPointer a;
    ScopedVPointer b;
    if (start < limit) {
        // Stereo records count single values, so frame 100 is value 200. A negative start begins
        // at value 0.
        const int32_t at = start > 0 ? (stereo ? 2 * start : start) : 0;
        a.Reset(CreateSamplePointer(first, at, VP_WRITE, VP_HERE, 0));
        if (!stereo && !single)
            b.Reset(CreateSamplePointer(second, at, VP_WRITE, VP_HERE, 0));
    }
    if (a && (single || stereo || b)) {
        // The source advances on frames that are skipped too, which keeps it in step with the
        // position p.
        for (int32_t i = firstIndex; i < endIndex; ++i, in += perFrame) {
            const int32_t p = start + i;
            if (p < writeBegin) {
                // Frames before writeBegin are stepped over without changing them. Those up to
                // skipFloor do not move the pointer at all: with start -2 and skipFloor -1,
                // positions -2 and -1 pass and stepping begins at 0, where the pointer stands.
                if (p > skipFloor) {
                    SkipSample(a);
                    if (stereo)
                        SkipSample(a);
                    else if (!single)
                        SkipSample(b);
                }
            } else if (p < writeEnd && p < limit) {
                PutNextSampleDithered(a, static_cast<float>(g * in[0] / divisor));
                if (stereo)
                    PutNextSampleDithered(a, static_cast<float>(g * in[1] / divisor));
                else if (!single)
                    PutNextSampleDithered(b, static_cast<float>(g * in[1] / divisor));
            }
        }
    }
}

void CopyFloatBlock(int32_t frames, const float* source, float* destination)
{
    if (ContinueFlag == 0 || frames <= 0)
        return;
    std::memmove(destination, source, sizeof(float) * 2 * static_cast<size_t>(frames));
}

// Delays the block in place by d frames and applies the gain. The ring must hold 2 * frames
// floats, and d must stay below frames, because the ring has room for one block and no more.
void DelayFloatBlock(int32_t frames, float* block, int32_t d, float* ring, float gain)
{
    if (ContinueFlag == 0 || frames <= 0 || d < 0 || d >= frames)
        return;
    // RunRing puts block[k] into the ring before this overwrites it, which is what makes working
    // in place possible.
    RunRing(frames, block, d, ring, [&](int32_t k, float delayed) { block[k] = gain * delayed; });
}

// Filters the two channels one after the other. scratchA needs room for taps - 1 + frames values
// and scratchB for frames: 5 taps and 256 frames take 260 and 256.
void FirFilterBandBlock(int32_t frames, const float* input, float* output, float* scratchA,
                        float* scratchB, BandFilter* filter, float gain)
{
    if (ContinueFlag == 0 || frames <= 0)
        return;
    const int32_t taps = filter->bf_TapCount;
    // A filter without taps gives silence rather than leaving the previous block in the output.
    if (taps <= 0) {
        std::fill(output, output + 2 * frames, 0.0f);
        return;
    }
    const int32_t kept = taps - 1;
    const FirKernel kernel = BestFirKernel();
    for (int32_t c = 0; c < 2; ++c) {
        float* history = filter->bf_History[c];
        // History and this call's input in one array, so the inner loop reads straight on.
        std::copy(history, history + kept, scratchA);
        for (int32_t i = 0; i < frames; ++i)
            scratchA[kept + i] = input[2 * i + c];
        FilterBandChannel(kernel, filter->bf_Taps, taps, scratchA, scratchB, frames);
        // The last taps - 1 values become the history of the next call. This also holds when the
        // block is shorter than the history, since part of the old history is then carried over.
        std::copy(scratchA + frames, scratchA + frames + kept, history);
        for (int32_t i = 0; i < frames; ++i)
            output[2 * i + c] = scratchB[i];
    }
    // The gain enters squared, so 0.5 scales the band by 0.25. It comes after the rounding, so a
    // scaled band may leave the grid.
    if (gain != 1.0f)
        ScaleBlock(frames, output, gain * gain);
}

// Makes the remaining band as the delayed input minus low, so at gain 1 the two add up to the
// delayed input again, apart from float rounding. For the split to work, d has to equal the delay
// that low already carries.
void ComplementBandBlock(int32_t frames, const float* input, const float* low, float* output,
                         int32_t d, float* ring, float gain)
{
    if (ContinueFlag == 0 || frames <= 0 || d < 0 || d >= frames)
        return;
    RunRing(frames, input, d, ring,
            [&](int32_t k, float delayed) { output[k] = delayed - low[k]; });
    if (gain != 1.0f)
        ScaleBlock(frames, output, gain * gain);
}

void AlignBandDelays(int32_t frames, float* previous1, float* previous2, float* previous3,
                     float* previous4, const float* current1, const float* current2,
                     const float* current3, const float* current4, float* lookahead1,
                     float* lookahead2, float* lookahead3, float* lookahead4, int32_t o1,
                     int32_t o2, int32_t o3, int32_t o4)
{
    if (ContinueFlag == 0 || frames <= 0)
        return;
    float* previous[] = {previous1, previous2, previous3, previous4};
    const float* current[] = {current1, current2, current3, current4};
    float* lookahead[] = {lookahead1, lookahead2, lookahead3, lookahead4};
    const int32_t offsets[] = {o1, o2, o3, o4};
    const size_t n = 2 * static_cast<size_t>(frames);
    // Treats previous and current as one run and moves the window on by the offset. With 4 frames
    // and offset 1, p0 p1 p2 p3 and c0 c1 c2 c3 become p1 p2 p3 c0, and the lookahead c1 c2 c3 and
    // silence. The move must come before the copy, which overwrites the end of previous.
    for (int k = 0; k < 4; ++k) {
        // A band with no previous block or with an offset outside 0 to frames is passed over, and
        // its buffers stay unchanged.
        if (!previous[k] || offsets[k] < 0 || offsets[k] > frames)
            continue;
        const size_t m = 2 * static_cast<size_t>(offsets[k]);
        std::memmove(previous[k], previous[k] + m, sizeof(float) * (n - m));
        std::memcpy(previous[k] + (n - m), current[k], sizeof(float) * m);
        std::memcpy(lookahead[k], current[k] + m, sizeof(float) * (n - m));
        std::fill(lookahead[k] + (n - m), lookahead[k] + n, 0.0f);
    }
}

void SumMultibandBands(float* output, const float* band1, const float* band2, const float* band3,
                       const float* band4, int32_t frames, int32_t layout)
{
    if (ContinueFlag == 0 || frames <= 0)
        return;
    const int32_t n = 2 * frames;
    // Layouts 1, 2 and 3 add two, three and four bands; the pointers of unused bands are not read.
    // Another layout leaves the output alone.
    switch (layout) {
    case 3:
        for (int32_t k = 0; k < n; ++k)
            output[k] = band1[k] + band2[k] + band3[k] + band4[k];
        break;
    case 2:
        for (int32_t k = 0; k < n; ++k)
            output[k] = band1[k] + band2[k] + band3[k];
        break;
    case 1:
        for (int32_t k = 0; k < n; ++k)
            output[k] = band1[k] + band2[k];
        break;
    default:
        break;
    }
}

void SumBands(float* output, const float* band1, const float* band2, const float* band3,
              int32_t frames, int32_t singleChannel, int32_t monitoredBand, int32_t monitorOn)
{
    if (ContinueFlag == 0 || frames <= 0 || singleChannel == 1)
        return;
    const int32_t n = 2 * frames;
    if (monitorOn != 1) {
        // Float addition depends on its order, so regrouping these terms can change the last bits
        // of the result.
        for (int32_t k = 0; k < n; ++k)
            output[k] = band1[k] + band3[k] + band2[k];
        return;
    }
    // While monitoring, one band is heard alone; a band number outside 1 to 3 leaves the output as
    // it was.
    const float* shown = monitoredBand == 1 ? band1 : monitoredBand == 2 ? band2
                       : monitoredBand == 3 ? band3 : nullptr;
    if (shown)
        std::copy(shown, shown + n, output);
}
