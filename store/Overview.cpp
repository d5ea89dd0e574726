// The overview builder: whole-range rebuilds of both overview levels.

#include "store/Overview.h"
#include "store/SampleFile.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

int32_t OverviewScanWidth = 2;

namespace {

// Largest number of values in one group (128 frames of an interleaved stereo record).
constexpr int32_t kMaxGroupValues = 2 * kOverviewRatio;

// The running extremes of one or two channels, both starting at 0.
template <class T>
struct Extremes {
    T hi[2] = {0, 0};
    T lo[2] = {0, 0};
};

// Scans n values into the extremes; with two channels even indices are left, odd right.
// The scan is the inner loop of every overview build: it must keep up with the disk and
// the memory bus, so it runs on vector registers where the machine has them.
template <class T>
void ScanScalar(const T* d, int32_t from, int32_t n, int32_t channels, Extremes<T>& e)
{
    for (int32_t i = from; i < n; ++i) {
        const int c = channels == 2 ? (i & 1) : 0;
        e.hi[c] = std::max(e.hi[c], d[i]);
        e.lo[c] = std::min(e.lo[c], d[i]);
    }
}

template <class T>
void Scan(const T* d, int32_t n, int32_t channels, Extremes<T>& e)
{
    ScanScalar(d, 0, n, channels, e);
}

#if defined(__SSE2__)
// Lane j of a vector that starts at an even index holds channel j & 1.
template <class T, int Lanes>
void FoldLanes(const T (&hi)[Lanes], const T (&lo)[Lanes], int32_t channels, Extremes<T>& e)
{
    for (int j = 0; j < Lanes; ++j) {
        const int c = channels == 2 ? (j & 1) : 0;
        e.hi[c] = std::max(e.hi[c], hi[j]);
        e.lo[c] = std::min(e.lo[c], lo[j]);
    }
}

// Folds the eight lanes of the extremes vectors into left (lane 0) and right (lane 1),
// or into lane 0 alone for one channel, without leaving the vector registers.
inline void FoldInto(__m128i hi, __m128i lo, int32_t channels, Extremes<int16_t>& e)
{
    hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
    lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
    hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
    lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
    if (channels != 2) {
        hi = _mm_max_epi16(hi, _mm_srli_epi32(hi, 16));
        lo = _mm_min_epi16(lo, _mm_srli_epi32(lo, 16));
    }
    const uint32_t h = uint32_t(_mm_cvtsi128_si32(hi));
    const uint32_t l = uint32_t(_mm_cvtsi128_si32(lo));
    e.hi[0] = std::max(e.hi[0], int16_t(h));
    e.lo[0] = std::min(e.lo[0], int16_t(l));
    if (channels == 2) {
        e.hi[1] = std::max(e.hi[1], int16_t(h >> 16));
        e.lo[1] = std::min(e.lo[1], int16_t(l >> 16));
    }
}

// The peaks of one group from its extremes vectors, all in vector registers: the
// magnitude of the minimum saturates at 32767 and is limited to the format's largest
// value. peaks gets one value, or left and right.
inline float* PeaksFromLanes(__m128i hi, __m128i lo, int32_t channels, __m128i maxValue, float* peaks)
{
    hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
    lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
    hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
    lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
    if (channels != 2) {
        hi = _mm_max_epi16(hi, _mm_srli_epi32(hi, 16));
        lo = _mm_min_epi16(lo, _mm_srli_epi32(lo, 16));
    }
    const __m128i magnitude = _mm_min_epi16(_mm_subs_epi16(_mm_setzero_si128(), lo), maxValue);
    const uint32_t both = uint32_t(_mm_cvtsi128_si32(_mm_max_epi16(hi, magnitude)));
    *peaks++ = static_cast<float>(int16_t(both));
    if (channels == 2)
        *peaks++ = static_cast<float>(int16_t(both >> 16));
    return peaks;
}

template <>
void Scan<int16_t>(const int16_t* d, int32_t n, int32_t channels, Extremes<int16_t>& e)
{
    __m128i hi0 = _mm_setzero_si128(), lo0 = _mm_setzero_si128();
    __m128i hi1 = _mm_setzero_si128(), lo1 = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 8));
        hi0 = _mm_max_epi16(hi0, a);
        lo0 = _mm_min_epi16(lo0, a);
        hi1 = _mm_max_epi16(hi1, b);
        lo1 = _mm_min_epi16(lo1, b);
    }
    FoldInto(_mm_max_epi16(hi0, hi1), _mm_min_epi16(lo0, lo1), channels, e);
    ScanScalar(d, i, n, channels, e);
}

template <>
void Scan<int8_t>(const int8_t* d, int32_t n, int32_t channels, Extremes<int8_t>& e)
{
    // SSE2 compares bytes only unsigned: shift the signed range by 128 and back.
    const __m128i bias = _mm_set1_epi8(char(0x80));
    __m128i hi = bias, lo = bias;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)), bias);
        hi = _mm_max_epu8(hi, v);
        lo = _mm_min_epu8(lo, v);
    }
    alignas(16) int8_t hiLanes[16];
    alignas(16) int8_t loLanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(hiLanes), _mm_xor_si128(hi, bias));
    _mm_store_si128(reinterpret_cast<__m128i*>(loLanes), _mm_xor_si128(lo, bias));
    FoldLanes(hiLanes, loLanes, channels, e);
    ScanScalar(d, i, n, channels, e);
}

template <>
void Scan<float>(const float* d, int32_t n, int32_t channels, Extremes<float>& e)
{
    __m128 hi0 = _mm_setzero_ps(), lo0 = _mm_setzero_ps();
    __m128 hi1 = _mm_setzero_ps(), lo1 = _mm_setzero_ps();
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128 a = _mm_loadu_ps(d + i);
        const __m128 b = _mm_loadu_ps(d + i + 4);
        hi0 = _mm_max_ps(hi0, a);
        lo0 = _mm_min_ps(lo0, a);
        hi1 = _mm_max_ps(hi1, b);
        lo1 = _mm_min_ps(lo1, b);
    }
    alignas(16) float hi[4];
    alignas(16) float lo[4];
    _mm_store_ps(hi, _mm_max_ps(hi0, hi1));
    _mm_store_ps(lo, _mm_min_ps(lo0, lo1));
    FoldLanes(hi, lo, channels, e);
    ScanScalar(d, i, n, channels, e);
}
#endif

// The overview value of one channel's extremes.
template <class T>
float PeakValue(T hi, T lo, float maxValue)
{
    const float magnitude = -static_cast<float>(lo);
    return std::max(static_cast<float>(hi), std::min(magnitude, maxValue));
}
template <>
float PeakValue<float>(float hi, float lo, float)
{
    return std::max(hi, -lo);
}

// The peaks of `groups` whole groups that lie one after the other at d, into peaks
// (left and right apart for two channels).
template <class T>
void ScanGroups(const T* d, int32_t groups, int32_t channels, float maxValue, float* peaks)
{
    const int32_t groupValues = kOverviewRatio * channels;
    for (int32_t g = 0; g < groups; ++g, d += groupValues) {
        Extremes<T> e;
        Scan(d, groupValues, channels, e);
        for (int32_t c = 0; c < channels; ++c)
            *peaks++ = PeakValue(e.hi[c], e.lo[c], maxValue);
    }
}

#if defined(__SSE2__) && defined(__GNUC__)
// 16-bit data is what most projects hold and what the builder must read at the speed
// of the disk; where the processor has AVX2 the scan takes twice the values per step.
__attribute__((target("avx2"))) void ScanGroups16Avx2(const int16_t* d, int32_t groups, int32_t channels,
                                                      float maxValue, float* peaks)
{
    const int32_t groupValues = kOverviewRatio * channels;
    const __m128i limit = _mm_set1_epi16(int16_t(std::clamp(maxValue, 0.0f, 32767.0f)));
    for (int32_t g = 0; g < groups; ++g, d += groupValues) {
        __m256i hi0 = _mm256_setzero_si256(), lo0 = _mm256_setzero_si256();
        __m256i hi1 = _mm256_setzero_si256(), lo1 = _mm256_setzero_si256();
        for (int32_t i = 0; i < groupValues; i += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + 16));
            hi0 = _mm256_max_epi16(hi0, a);
            lo0 = _mm256_min_epi16(lo0, a);
            hi1 = _mm256_max_epi16(hi1, b);
            lo1 = _mm256_min_epi16(lo1, b);
        }
        hi0 = _mm256_max_epi16(hi0, hi1);
        lo0 = _mm256_min_epi16(lo0, lo1);
        // Both halves hold the same channel in the same lanes (16 values apart).
        const __m128i hi = _mm_max_epi16(_mm256_castsi256_si128(hi0), _mm256_extracti128_si256(hi0, 1));
        const __m128i lo = _mm_min_epi16(_mm256_castsi256_si128(lo0), _mm256_extracti128_si256(lo0, 1));
        peaks = PeaksFromLanes(hi, lo, channels, limit, peaks);
    }
}

template <>
void ScanGroups<int16_t>(const int16_t* d, int32_t groups, int32_t channels, float maxValue, float* peaks)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && OverviewScanWidth >= 2) {
        ScanGroups16Avx2(d, groups, channels, maxValue, peaks);
        return;
    }
    const int32_t groupValues = kOverviewRatio * channels;
    if (OverviewScanWidth <= 0) {
        for (int32_t g = 0; g < groups; ++g, d += groupValues) {
            Extremes<int16_t> e;
            ScanScalar(d, 0, groupValues, channels, e);
            for (int32_t c = 0; c < channels; ++c)
                *peaks++ = PeakValue(e.hi[c], e.lo[c], maxValue);
        }
        return;
    }
    const __m128i limit = _mm_set1_epi16(int16_t(std::clamp(maxValue, 0.0f, 32767.0f)));
    for (int32_t g = 0; g < groups; ++g, d += groupValues) {
        __m128i hi0 = _mm_setzero_si128(), lo0 = _mm_setzero_si128();
        __m128i hi1 = _mm_setzero_si128(), lo1 = _mm_setzero_si128();
        for (int32_t i = 0; i < groupValues; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 8));
            hi0 = _mm_max_epi16(hi0, a);
            lo0 = _mm_min_epi16(lo0, a);
            hi1 = _mm_max_epi16(hi1, b);
            lo1 = _mm_min_epi16(lo1, b);
        }
        peaks = PeaksFromLanes(_mm_max_epi16(hi0, hi1), _mm_min_epi16(lo0, lo1), channels, limit, peaks);
    }
}
#endif

// Writes n overview values through the pointer, straight into its page. Every value
// fits its element (a peak is never above the format's largest value). The pointer
// takes the next page only for a value that still has to go there, so it never steps
// past the record's end. false when the next page could not be had.
bool WritePeaks(VPointer* out, const float* peaks, int32_t n)
{
    while (n > 0) {
        if (out->vp_Pos >= out->vp_BlockEnd && !NextPage(out))
            return false;
        const int32_t room = int32_t((out->vp_BlockEnd - out->vp_Pos) / out->vp_ElemSize);
        const int32_t here = std::min(n, room);
        switch (out->vp_ElemSize) {
        case 1: {
            auto* dst = reinterpret_cast<int8_t*>(out->vp_Pos);
            for (int32_t k = 0; k < here; ++k)
                dst[k] = static_cast<int8_t>(peaks[k]);
            break;
        }
        case 2: {
            auto* dst = reinterpret_cast<int16_t*>(out->vp_Pos);
            for (int32_t k = 0; k < here; ++k)
                dst[k] = static_cast<int16_t>(peaks[k]);
            break;
        }
        default:
            std::memcpy(out->vp_Pos, peaks, size_t(here) * sizeof(float));
            break;
        }
        out->vp_Pos += size_t(here) * size_t(out->vp_ElemSize);
        peaks += here;
        n -= here;
    }
    return true;
}

// The next `n` values of the pointer's record as one run: straight from the page when
// the run lies inside the current block, else gathered across the page boundary into
// `spill`. The pointer ends behind the run; it moves to the next page only when a
// value is needed from there, so it never runs past the record's end. Null when the
// next page could not be had.
template <class T>
const T* NextRun(VPointer* p, int32_t n, T* spill)
{
    if (p->vp_Pos >= p->vp_BlockEnd && !NextPage(p))
        return nullptr;
    const int32_t avail = int32_t((p->vp_BlockEnd - p->vp_Pos) / int32_t(sizeof(T)));
    if (avail >= n) {
        const T* run = reinterpret_cast<const T*>(p->vp_Pos);
        p->vp_Pos += size_t(n) * sizeof(T);
        return run;
    }
    int32_t got = 0;
    while (got < n) {
        if (p->vp_Pos >= p->vp_BlockEnd && !NextPage(p))
            return nullptr;
        const int32_t here = std::min(n - got, int32_t((p->vp_BlockEnd - p->vp_Pos) / int32_t(sizeof(T))));
        std::memcpy(spill + got, p->vp_Pos, size_t(here) * sizeof(T));
        p->vp_Pos += size_t(here) * sizeof(T);
        got += here;
    }
    return spill;
}

// A whole-range scan reads each page once. A page that the scan itself brought in is
// given up as soon as the scan has left it (when nobody else uses it and it is clean),
// so the next block lands in the same memory, still warm in the processor's cache,
// instead of the scan pushing every other record's pages out of the page cache. Pages
// that were resident before the scan stay.
void GiveUpScannedPage(SampleInfo* record, BlockEntry* block)
{
    if (!block || (record->si_Flags & MEM_RAM))
        return;
    PageEntry* page = block->be_Page;
    if (!page || page->pe_Block != block || page->pe_Sample != record || page->pe_Users > 0 ||
        (page->pe_Flags & PE_DIRTY))
        return;
    block->be_Page = nullptr;
    block->be_Data = nullptr;
    page->pe_Sample = nullptr;
    page->pe_Block = nullptr;
    page->pe_Flags = 0;
}

// Whether a block of a file-backed record sits in a page of the cache (a page that
// takes another block gives up the old block's be_Page).
bool IsResident(const SampleInfo* record, const BlockEntry* block)
{
    const PageEntry* page = block->be_Page;
    return page && page->pe_Block == block && page->pe_Sample == record;
}

// NextPage for the reading pointer of a scan (see GiveUpScannedPage); *fresh tells
// whether the block the pointer stands on was brought in by the scan.
bool NextScanPage(VPointer* in, bool* fresh)
{
    BlockEntry* left = in->vp_Block;
    BlockEntry* next = left ? ListNext(left) : nullptr;
    const bool nextFresh = next && !(in->vp_Sample->si_Flags & MEM_RAM) && !IsResident(in->vp_Sample, next);
    if (!NextPage(in))
        return false;
    if (*fresh)
        GiveUpScannedPage(in->vp_Sample, left);
    *fresh = nextFresh;
    return true;
}

// Frees a pointer; a pointer left standing at its block's end is put back on the
// block's last element first, as every other pointer function leaves it.
void ReleasePointer(VPointer* p)
{
    if (p && p->vp_Pos >= p->vp_BlockEnd && p->vp_BlockEnd > p->vp_BlockStart)
        p->vp_Pos = p->vp_BlockEnd - p->vp_ElemSize;
    DeleteVPointer(p, VP_HERE);
}

// The builder of one width. channels: 1 mono, 2 interleaved stereo.
template <class T>
int BuildLevel(SampleInfo* record, int32_t start, int32_t count, int showProgress, int32_t channels)
{
    if (!record)
        return 0;
    SampleInfo* sub = record->si_SubSample;
    if (!sub || sub->si_Length <= 0)
        return 0;
    if (record->si_BytesPerSample != int32_t(sizeof(T)) || sub->si_BytesPerSample <= 0)
        return 0;

    // Widen to whole groups: every value whose group the interval touches is rebuilt.
    const int64_t length = record->si_Length;
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = std::min<int64_t>(int64_t(start) + std::max<int32_t>(count, 0), length);
    if (to <= from)
        return 1;
    const int64_t groupValues = int64_t(kOverviewRatio) * channels;
    const int64_t firstGroup = from / groupValues;
    const int64_t slots = sub->si_Length / channels;
    const int64_t endGroup = std::min((to + groupValues - 1) / groupValues, slots);
    if (endGroup <= firstGroup)
        return 1;
    const int32_t readFrom = int32_t(firstGroup * groupValues);
    const int32_t readTo = int32_t(std::min(endGroup * groupValues, length));

    VPointer* in = CreateVPointer(record, readFrom, VP_READ, int32_t(sizeof(T)), VP_HERE, 0);
    if (!in)
        return 0;
    VPointer* out = CreateVPointer(sub, int32_t(firstGroup * channels), VP_WRITE, sub->si_BytesPerSample,
                                   VP_HERE, 0);
    if (!out) {
        ReleasePointer(in);
        return 0;
    }
    if (showProgress)
        StartProgress(in, readFrom, readTo, IdsBuildingOverview);

    const float maxValue = static_cast<float>(record->si_MaxValue);
    // A page holds at most kPageSize / kOverviewRatio values' worth of groups.
    float peaks[kPageSize / kOverviewRatio];
    T spill[kMaxGroupValues];
    int ok = 1;
    int64_t group = firstGroup;
    bool fresh = false;
    while (group < endGroup && ContinueFlag) {
        if (in->vp_Pos >= in->vp_BlockEnd && !NextScanPage(in, &fresh)) {
            ok = 0;
            break;
        }
        // The whole groups that lie in the current page are scanned straight from it;
        // only a group that straddles two pages is gathered first.
        const int64_t inPage = (in->vp_BlockEnd - in->vp_Pos) / int64_t(sizeof(T)) / groupValues;
        const int32_t batch = int32_t(std::min<int64_t>(inPage, endGroup - group));
        if (batch > 0) {
            ScanGroups(reinterpret_cast<const T*>(in->vp_Pos), batch, channels, maxValue, peaks);
            in->vp_Pos += size_t(batch) * size_t(groupValues) * sizeof(T);
        } else {
            const T* run = NextRun(in, int32_t(groupValues), spill);
            if (!run) {
                ok = 0;
                break;
            }
            ScanGroups(run, 1, channels, maxValue, peaks);
        }
        const int32_t groups = batch > 0 ? batch : 1;
        if (!WritePeaks(out, peaks, groups * channels)) {
            ok = 0;
            break;
        }
        group += groups;
    }
    ReleasePointer(out);
    ReleasePointer(in);
    // An overview file is sealed for reuse only while it is known to be whole.
    if (SampleFile* file = sub->si_Extension) {
        if (!ok || group < endGroup)
            file->sf_OverviewComplete = 0;
        else if (firstGroup == 0 && endGroup == slots)
            file->sf_OverviewComplete = 1;
    }
    return ok;
}

template <class T>
int BuildByLayout(SampleInfo* record, int32_t start, int32_t count, int showProgress)
{
    const int32_t channels = record && record->si_Channels == 2 ? 2 : 1;
    return BuildLevel<T>(record, start, count, showProgress, channels);
}

} // namespace

int BuildSubSample8(SampleInfo* record, int32_t start, int32_t count, int showProgress)
{
    return BuildByLayout<int8_t>(record, start, count, showProgress);
}
int BuildSubSample8Stereo(SampleInfo* record, int32_t start, int32_t count, int showProgress)
{
    return BuildLevel<int8_t>(record, start, count, showProgress, 2);
}
int BuildSubSample16(SampleInfo* record, int32_t start, int32_t count, int showProgress)
{
    return BuildByLayout<int16_t>(record, start, count, showProgress);
}
int BuildSubSample16Stereo(SampleInfo* record, int32_t start, int32_t count, int showProgress)
{
    return BuildLevel<int16_t>(record, start, count, showProgress, 2);
}
int BuildSubSampleFloat(SampleInfo* record, int32_t start, int32_t count, int showProgress)
{
    return BuildByLayout<float>(record, start, count, showProgress);
}
int BuildSubSampleFloatStereo(SampleInfo* record, int32_t start, int32_t count, int showProgress)
{
    return BuildLevel<float>(record, start, count, showProgress, 2);
}

int BuildSubSample(SampleInfo* record, int32_t start, int32_t count, int showProgress)
{
    if (!record || !record->si_SubSample || record->si_SubSample->si_Length <= 0)
        return 0;
    switch (record->si_BytesPerSample) {
    case 1:
        return BuildSubSample8(record, start, count, showProgress);
    case 2:
        return BuildSubSample16(record, start, count, showProgress);
    case 4:
        return BuildSubSampleFloat(record, start, count, showProgress);
    default:
        return 1;
    }
}

int BuildSubSamplesForRange(ProjektInfo* project, int32_t start, int32_t count)
{
    if (!project || project->pi_Kind != PK_WAVE)
        return 0;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!first)
        return 0;
    const int64_t factor = first->si_Channels == 2 ? 2 : 1;
    const int64_t groupValues = kOverviewRatio * factor;
    const int64_t from = int64_t(start) * factor;
    const int64_t to = (int64_t(start) + count) * factor;
    const auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); };

    ContinueFlag = 1;
    AbortCheckOn = 1;
    int ok = 1;
    for (SampleInfo* channel : ListItems<SampleInfo>(project->pi_Samples)) {
        if (!ContinueFlag)
            break;
        if (!BuildSubSample(channel, clamp32(from), clamp32(to - from), 1))
            ok = 0;
        SampleInfo* level1 = channel->si_SubSample;
        if (!level1 || !ContinueFlag)
            continue;
        // Every level-1 value whose group the interval touched, whether or not it lies
        // on a group boundary of its own.
        const int64_t subFrom = from / groupValues * factor;
        const int64_t subTo = (to + groupValues - 1) / groupValues * factor;
        if (level1->si_SubSample && level1->si_SubSample->si_Length > 0 &&
            !BuildSubSample(level1, clamp32(subFrom), clamp32(subTo - subFrom), 1))
            ok = 0;
    }
    AbortCheckOn = 0;
    return ok && ContinueFlag ? 1 : 0;
}

int BuildWholeSubSample(SampleInfo* record, int showProgress)
{
    if (!record || !record->si_SubSample)
        return 0;
    SampleInfo* level1 = record->si_SubSample;
    return BuildSubSample(level1, 0, level1->si_Length, showProgress);
}

int32_t BuildAllSubSamples(ProjektInfo* project, int showProgress)
{
    if (!project)
        return 0;
    int32_t channels = 0;
    for (SampleInfo* channel : ListItems<SampleInfo>(project->pi_Samples)) {
        BuildWholeSubSample(channel, showProgress);
        ++channels;
    }
    return channels;
}

void ScanOverviewGroups16(const int16_t* d, int32_t groups, int32_t channels, float maxValue, float* peaks)
{
    ScanGroups<int16_t>(d, groups, channels, maxValue, peaks);
}

int32_t GetBlockPeak16(VPointer* pointer, int32_t count)
{
    if (!pointer || pointer->vp_ElemSize != 2 || count <= 0)
        return 0;
    const int32_t available = pointer->vp_Sample->si_Length - GetPointerPosition(pointer);
    int32_t left = std::min(count, available);
    Extremes<int16_t> e;
    int16_t spill[kMaxGroupValues];
    while (left > 0) {
        const int32_t n = std::min(left, kMaxGroupValues);
        const int16_t* run = NextRun(pointer, n, spill);
        if (!run)
            break;
        Scan(run, n, 1, e);
        left -= n;
    }
    // Back on a real element, as the pointer functions leave a pointer: the first one
    // behind the run, or the record's last.
    if (pointer->vp_Pos >= pointer->vp_BlockEnd &&
        (GetPointerPosition(pointer) >= pointer->vp_Sample->si_Length || !NextPage(pointer)) &&
        pointer->vp_BlockEnd > pointer->vp_BlockStart)
        pointer->vp_Pos = pointer->vp_BlockEnd - 2;
    return int32_t(PeakValue<int16_t>(e.hi[0], e.lo[0], 32767.0f));
}

OverviewStream::OverviewStream(SampleInfo* record, int64_t firstValue, int64_t endValue) : m_record(record)
{
    SampleInfo* sub = record ? record->si_SubSample : nullptr;
    const int32_t elem = record ? record->si_BytesPerSample : 0;
    if (!sub || sub->si_Length <= 0 || sub->si_BytesPerSample <= 0 || (elem != 2 && elem != 4))
        return;
    m_channels = record->si_Channels == 2 ? 2 : 1;
    const int64_t groupValues = int64_t(kOverviewRatio) * m_channels;
    static_assert(sizeof m_spill >= size_t(kMaxGroupValues) * 4, "the spill holds one group");
    const int64_t from = std::max<int64_t>(firstValue, 0);
    const int64_t to = std::min<int64_t>(endValue, record->si_Length);
    const int64_t firstGroup = (from + groupValues - 1) / groupValues;
    const int64_t endGroup = std::min<int64_t>(to / groupValues, sub->si_Length / m_channels);
    if (endGroup <= firstGroup)
        return;
    m_groupBytes = groupValues * elem;
    m_skip = (firstGroup * groupValues - from) * elem;
    m_groupsLeft = endGroup - firstGroup;
    m_out = CreateVPointer(sub, int32_t(firstGroup * m_channels), VP_WRITE, sub->si_BytesPerSample, VP_HERE, 0);
}

OverviewStream::~OverviewStream()
{
    ReleasePointer(m_out);
}

bool OverviewStream::ScanRun(const uint8_t* data, int64_t groups)
{
    const float maxValue = static_cast<float>(m_record->si_MaxValue);
    float peaks[kPageSize / kOverviewRatio];
    const int64_t batch = int64_t(sizeof peaks / sizeof peaks[0]) / m_channels;
    while (groups > 0) {
        const int32_t n = int32_t(std::min(groups, batch));
        if (m_record->si_BytesPerSample == 2)
            ScanGroups(reinterpret_cast<const int16_t*>(data), n, m_channels, maxValue, peaks);
        else
            ScanGroups(reinterpret_cast<const float*>(data), n, m_channels, maxValue, peaks);
        if (!WritePeaks(m_out, peaks, n * m_channels)) {
            ReleasePointer(m_out);
            m_out = nullptr;
            return false;
        }
        data += n * m_groupBytes;
        groups -= n;
        m_groupsLeft -= n;
    }
    return true;
}

bool OverviewStream::Feed(const void* data, int64_t bytes)
{
    if (!m_out)
        return false;
    auto* at = static_cast<const uint8_t*>(data);
    const int64_t skipped = std::min(bytes, m_skip);
    at += skipped;
    bytes -= skipped;
    m_skip -= skipped;
    // A group begun in the last feed is completed first; the values are copied out, so the
    // scan reads them aligned to their width.
    if (m_spilled > 0 && bytes > 0 && m_groupsLeft > 0) {
        const int64_t n = std::min(bytes, m_groupBytes - m_spilled);
        std::memcpy(m_spill + m_spilled, at, size_t(n));
        m_spilled += n;
        at += n;
        bytes -= n;
        if (m_spilled == m_groupBytes) {
            m_spilled = 0;
            if (!ScanRun(m_spill, 1))
                return false;
        }
    }
    const int64_t whole = std::min(bytes / m_groupBytes, m_groupsLeft);
    // The move's buffers are aligned to their width; a feed split inside a value is not.
    if (whole > 0 && reinterpret_cast<uintptr_t>(at) % size_t(m_record->si_BytesPerSample) == 0) {
        if (!ScanRun(at, whole))
            return false;
        at += whole * m_groupBytes;
        bytes -= whole * m_groupBytes;
    }
    while (bytes >= m_groupBytes && m_groupsLeft > 0) {
        std::memcpy(m_spill, at, size_t(m_groupBytes));
        if (!ScanRun(m_spill, 1))
            return false;
        at += m_groupBytes;
        bytes -= m_groupBytes;
    }
    if (bytes > 0 && m_groupsLeft > 0) {
        std::memcpy(m_spill, at, size_t(bytes));
        m_spilled = bytes;
    }
    return true;
}

bool OverviewStream::Complete() const
{
    return m_out != nullptr && m_groupsLeft == 0;
}

namespace {

OverviewBuildFn gOverviewBuild = &BuildSubSample;

} // namespace

OverviewBuildFn CurrentOverviewBuild()
{
    return gOverviewBuild;
}

ScopedOverviewBuild::ScopedOverviewBuild(OverviewBuildFn build) : m_previous(gOverviewBuild)
{
    gOverviewBuild = build;
}

ScopedOverviewBuild::~ScopedOverviewBuild()
{
    gOverviewBuild = m_previous;
}
