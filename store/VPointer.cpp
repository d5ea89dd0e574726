/*
 * Walks a record's samples block by block, holding a page only for the block the pointer stands
 * in. CreateVPointer links the pointer to its record and EnterBlock takes the first page; at a
 * block's edge NextPage and PrevPage ask about an abort, rebuild the overview of the page being
 * left, release it and enter the neighbour. DeleteVPointer does the same closing work for the last
 * page and unlinks the pointer, so each created pointer must end there. Abort and progress state
 * is process-wide. An abort answer only changes a continue flag: no walk here stops by itself, the
 * caller's loop has to look.
 */
#include "store/VPointer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "store/Dither.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/Alloc.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "store/SampleBlocks.h"

// 1 means go on. The abort checks write a flag only with the answer to their second question: 0
// for abort, 1 for go on. A 0 is not reset when a new pointer or progress starts.
int32_t ContinueFlag = 1;
int32_t ContinueFlag2 = 1;
// While this is 0, page changes and the abort checks ask nothing.
int32_t AbortCheckOn = 0;
// Values 1 to 4 pick a particular warning for the second question; any other value keeps the
// general one.
int32_t AbortWarningKind = 0;
// 0 gives the general warning unless AbortWarningKind picks another, and 1 drops both.
int32_t AbortWarningOff = 0;
// 1 sends the answer of CheckUserAbort to ContinueFlag2 and gives the question its own warning.
int32_t AbortUseFlag2 = 0;
// Set while a question is on screen, so that page changes made meanwhile do not open a second one.
int32_t AbortQuestionOpen = 0;

int32_t ProgressActive = 0;
// Carries the progress range of jobs that report through SetProgress. It is not linked to a record
// here and only its progress fields are used.
VPointer SharedProgressPointer;

namespace {

// A few overruns are normal, since the block-wise readers and writers turn the page right after
// the last element. DeleteVPointer reports an error only from 201 on.
constexpr int32_t kMaxOverruns = 200;
constexpr const char* kAbortText = "Abort?";

// Where a pointer stands when it could not take its block's page: reads give 0,
// writes land here, and every step ends as an overrun, so a caller's loop runs out
// without touching memory that is not the pointer's.
alignas(4) uint8_t gDeadElement[4];

// vp_ElemSize must be set already and be at most 4, the size of the dead element. The null block
// makes NextPage and PrevPage return 0 and keeps DeleteVPointer from releasing a page that was not
// taken. The element is shared by all dead pointers, so it is zeroed again here to drop what an
// earlier one wrote.
void MakeDead(VPointer* p)
{
    p->vp_Block = nullptr;
    p->vp_BlockStart = gDeadElement;
    p->vp_BlockEnd = gDeadElement + p->vp_ElemSize;
    p->vp_Pos = gDeadElement;
    gDeadElement[0] = gDeadElement[1] = gDeadElement[2] = gDeadElement[3] = 0;
}

// The engine's playing flag (the store root's play state): while a project plays or
// records, Escape is the transport's and the abort check stays quiet.
bool EngineIsPlaying() { return SysBase && SysBase->sb_PlayState != 0; }

BlockEntry* NextBlock(BlockEntry* be)
{
    return ListNext(be);
}

BlockEntry* PrevBlock(BlockEntry* be)
{
    Node* n = PrevNode(ToNode(be));
    return n ? FromNode<BlockEntry>(n) : nullptr;
}

// Works for runs in either direction: from 1000 down to 0, position 250 gives 750 / 1000 = 0.75.
// An empty range gives 0 and avoids the division.
double ProgressFraction(double from, double to, double at)
{
    double f = 0.0;
    if (to > from)
        f = (at - from) / (to - from);
    else if (from > to)
        f = (from - at) / (from - to);
    return std::clamp(f, 0.0, 1.0);
}

void AdvanceProgress(const VPointer* p)
{
    if (!p->vp_HasProgress || !p->vp_Block)
        return;
    const BlockEntry* be = p->vp_Block;
    // The edge by which the walk entered the block: its start going forward, its end going
    // backward.
    double at = p->vp_ProgressTo >= p->vp_ProgressFrom ? be->be_Start : be->be_End;
    GetUiBridge().SetStatusProgress(ProgressFraction(p->vp_ProgressFrom, p->vp_ProgressTo, at));
}

// Takes the page of `be` and stands on its first element (or its last with atEnd).
// The caller has left the previous page.
int EnterBlock(VPointer* p, BlockEntry* be, bool atEnd, int32_t position)
{
    // Set before AllocPage, which gets only the pointer and has to find the block through it.
    p->vp_Block = be;
    if (!AllocPage(p)) {
        MakeDead(p);
        return 0;
    }
    p->vp_BlockStart = be->be_Data;
    p->vp_BlockEnd = be->be_Data + be->be_Bytes;
    // A position of 0 or more wins over atEnd; callers pass -1 when they want an edge. In a block
    // that starts at 1000, position 1010 with 2-byte elements lies 20 bytes in.
    if (position >= 0)
        p->vp_Pos = be->be_Data + static_cast<ptrdiff_t>(p->vp_ElemSize) * (position - be->be_Start);
    else
        p->vp_Pos = atEnd ? p->vp_BlockEnd - p->vp_ElemSize : p->vp_BlockStart;
    return 1;
}

// Whether the record is one channel of an open two-channel wave project: the abort
// warnings then speak of the L&R project.
bool IsLRChannel(const SampleInfo* sample)
{
    // A record with two interleaved channels is no single channel of a pair, so it is ruled out
    // before the lists are searched.
    if (!sample || sample->si_Channels != 1 || !SysBase)
        return false;
    for (ProjektInfo* project : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        if (project->pi_Mode != 2)
            continue;
        for (SampleInfo* channel : ListItems<SampleInfo>(project->pi_Samples))
            if (channel == sample)
                return true;
    }
    return false;
}

// The warning of the second abort question: 0 for none.
int ChooseAbortWarning(bool lr)
{
    // The later tests override the earlier ones. With lr set, kind 2 gives 318; AbortWarningOff at
    // 1 turns that into 0; AbortUseFlag2 at 1 then still sets its own warning, even with the
    // others switched off.
    int warning = 0;
    if (AbortWarningOff == 0)
        warning = lr ? 306 : IdsAbortWarningWave;
    switch (AbortWarningKind) {
    case 1: warning = lr ? 308 : 307; break;
    case 2: warning = lr ? 318 : 309; break;
    case 3: warning = lr ? 343 : 339; break;
    case 4: warning = lr ? 345 : 344; break;
    default: break;
    }
    if (AbortWarningOff == 1)
        warning = 0;
    if (AbortUseFlag2 == 1)
        warning = IdsAbortWarningFlag2;
    return warning;
}

bool AbortCheckDue()
{
    if (!AbortCheckOn || AbortQuestionOpen || EngineIsPlaying())
        return false;
    // Escape counts only while a window of the program is in front, so a press meant for another
    // program does not raise the question.
    IUiBridge& ui = GetUiBridge();
    return ui.IsEscapeDown() && ui.IsProgramWindowInFront();
}

// Peak of one group of one channel: the larger of the maximum (at least 0) and the
// magnitude of the minimum, limited to the record's largest value (so -32768 gives
// 32767 and the value fits the overview record).
template <class T>
float GroupPeak(const T* data, int32_t count, int32_t stride, float maxValue)
{
    // Both start at 0, so a group without negative values has magnitude 0 on that side: 100, -300,
    // 250 gives 300. The running value comes first in max and min, which makes a NaN sample drop
    // out instead of spreading.
    float hi = 0.0f;
    float lo = 0.0f;
    for (int32_t i = 0; i < count; i += stride) {
        float v = static_cast<float>(data[i]);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    return std::max(hi, std::min(-lo, maxValue));
}

// Writes the level-1 values of `values` samples at `data` through `sub`, at most
// `room` of them (level 1 holds length / 128 values; a short last group past that
// has no place and is left out).
template <class T>
void WriteGroupPeaks(VPointer* sub, const T* data, int32_t values, int32_t channels, float maxValue,
                     int32_t room)
{
    // Each group covers kOverviewRatio samples per channel and yields one peak per channel,
    // interleaved like the samples.
    const int32_t groupValues = kOverviewRatio * channels;
    int32_t start = 0;
    if constexpr (std::is_same_v<T, int16_t>) {
        // Whole groups with the builders' vector scan: a writer rebuilds at every page.
        constexpr int32_t kBatch = 256;
        float peaks[2 * kBatch];
        // Only groups that are complete and have a place for all their channels. With a ratio of
        // 128, 1000 stereo values hold 1000 / 256 = 3 whole groups; the other 232 values go to the
        // loop below.
        int32_t groups = std::min(values / groupValues, room / channels);
        while (groups > 0) {
            // The peak buffer holds kBatch groups of at most two channels, so longer pages take
            // several rounds.
            const int32_t n = std::min(groups, kBatch);
            ScanOverviewGroups16(data + start, n, channels, maxValue, peaks);
            for (int32_t i = 0; i < n * channels; ++i)
                PutNextSample(sub, peaks[i]);
            start += n * groupValues;
            room -= n * channels;
            groups -= n;
        }
    }
    // Takes all groups of 8-bit and float data, but only what the vector scan left over for 16-bit
    // data.
    for (; start < values && room > 0; start += groupValues) {
        int32_t count = std::min(groupValues, values - start);
        // The span shrinks by ch because the scan starts at the channel's own first value. A last
        // group of a single value thus leaves nothing for the second channel, whose peak is 0.
        for (int32_t ch = 0; ch < channels && room > 0; ++ch, --room)
            PutNextSample(sub, GroupPeak(data + start + ch, count - ch, channels, maxValue));
    }
}

} // namespace

namespace vp_detail {

// Stores at the current element without moving the pointer; the step is the caller's.
void StoreDithered16(VPointer* p, float value)
{
    // The noise is picked by the element's place in the block, so single and block-wise writes
    // give the same result.
    ptrdiff_t index = (p->vp_Pos - p->vp_BlockStart) / 2;
    double noise = p->vp_Dither ? p->vp_Dither[index] : 0.0;
    // Works in 1/256 of a 16-bit step, the unit of the noise. The value 100.5 is 25728; with noise
    // 64 the sum 25792 shifts down to 100, with noise 128 the sum 25856 gives 101.
    double t = static_cast<double>(value) * 256.0 + noise;
    // Limited before the conversion, which is undefined outside int32 (and NaN).
    if (!(t > -32768.0 * 256.0))
        t = t != t ? 0.0 : -32768.0 * 256.0;
    else if (t > 32767.0 * 256.0 + 255.0)
        t = 32767.0 * 256.0 + 255.0;
    // The shift rounds down, also below zero: -0.25 is -64 and becomes -1.
    int32_t stored = static_cast<int32_t>(t) >> 8;
    *reinterpret_cast<int16_t*>(p->vp_Pos) = static_cast<int16_t>(std::clamp(stored, -32768, 32767));
}

void StepBackAcross(VPointer* p) { PrevPage(p); }

} // namespace vp_detail

void GetNextSamples(VPointer* p, float* out, int64_t count)
{
    while (count > 0) {
        // Pointers without a block or of an odd width go one value at a time.
        if (!p || !p->vp_Block || p->vp_Pos >= p->vp_BlockEnd ||
            (p->vp_ElemSize != 1 && p->vp_ElemSize != 2 && p->vp_ElemSize != 4)) {
            *out++ = GetNextSample(p);
            --count;
            continue;
        }
        // At most the rest of the current block, so the copy below stays inside the page that is
        // held.
        const int64_t n = std::min<int64_t>(count, (p->vp_BlockEnd - p->vp_Pos) / p->vp_ElemSize);
        if (p->vp_ElemSize == 2) {
            const auto* v = reinterpret_cast<const int16_t*>(p->vp_Pos);
            int64_t i = 0;
#ifdef __SSE2__
            for (; i + 8 <= n; i += 8) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
                // Pairing each value with itself puts it in the upper half of a 32-bit word, and
                // the arithmetic shift brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE,
                // then -2.
                _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)));
                _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)));
            }
#endif
            for (; i < n; ++i)
                out[i] = v[i];
        } else if (p->vp_ElemSize == 4) {
            std::copy_n(reinterpret_cast<const float*>(p->vp_Pos), n, out);
        } else {
            const auto* v = reinterpret_cast<const int8_t*>(p->vp_Pos);
            for (int64_t i = 0; i < n; ++i)
                out[i] = v[i];
        }
        p->vp_Pos += n * p->vp_ElemSize;
        out += n;
        count -= n;
        // The page turns right after its last value, not at the next read. A read that ends
        // exactly at the record's end therefore counts one overrun, and NextPage puts the pointer
        // back on the last element; reading further repeats that value.
        if (p->vp_Pos >= p->vp_BlockEnd)
            NextPage(p);
    }
}

void PutNextSamplesDithered(VPointer* p, const float* values, int64_t count)
{
    while (count > 0) {
        // Other element widths, null and dead pointers are left to the single-value call, as the
        // loop below writes 16-bit values straight into the block.
        if (!p || !p->vp_Block || p->vp_Pos >= p->vp_BlockEnd || p->vp_ElemSize != 2) {
            PutNextSampleDithered(p, *values++);
            --count;
            continue;
        }
        const int64_t n = std::min<int64_t>(count, (p->vp_BlockEnd - p->vp_Pos) / 2);
        auto* v = reinterpret_cast<int16_t*>(p->vp_Pos);
        // Index of the first noise value, counted from the block's start as in StoreDithered16.
        const ptrdiff_t first = (p->vp_Pos - p->vp_BlockStart) / 2;
        // StoreDithered16's arithmetic, value for value (in doubles, four at a time).
        int64_t i = 0;
#ifdef __SSE2__
        const __m128d k256 = _mm_set1_pd(256.0), lo = _mm_set1_pd(-32768.0 * 256.0),
                      hi = _mm_set1_pd(32767.0 * 256.0 + 255.0);
        // Handles the two lower floats of its arguments and returns two scaled integers in the
        // lower half.
        auto scaled = [&](__m128 value, __m128 noise) {
            __m128d t = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(value), k256), _mm_cvtps_pd(noise));
            // Not above the bottom: the bottom, or 0 for NaN; then no more than the top.
            const __m128d above = _mm_cmpgt_pd(t, lo);
            // Replacement for values not above the bottom: all bits cleared, which is 0.0, for
            // NaN, and the bottom limit for the rest.
            const __m128d floor = _mm_andnot_pd(_mm_cmpunord_pd(t, t), lo);
            t = _mm_or_pd(_mm_and_pd(above, t), _mm_andnot_pd(above, floor));
            // Truncates toward zero like the scalar cast; the rounding down comes from the shift
            // by 8 afterwards.
            return _mm_cvttpd_epi32(_mm_min_pd(t, hi));
        };
        for (; i + 4 <= n; i += 4) {
            const __m128 value = _mm_loadu_ps(values + i);
            const __m128 noise = p->vp_Dither ? _mm_loadu_ps(p->vp_Dither + first + i) : _mm_setzero_ps();
            const __m128i low = scaled(value, noise);
            // movehl brings the upper two floats down to where the lambda reads them.
            const __m128i high = scaled(_mm_movehl_ps(value, value), _mm_movehl_ps(noise, noise));
            const __m128i stored = _mm_srai_epi32(_mm_unpacklo_epi64(low, high), 8);
            // The pack saturates to 16 bits, which matches the clamp of the scalar loop. Only the
            // lower four results are stored.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(v + i), _mm_packs_epi32(stored, stored));
        }
#endif
        for (; i < n; ++i) {
            const double noise = p->vp_Dither ? p->vp_Dither[first + i] : 0.0;
            double t = static_cast<double>(values[i]) * 256.0 + noise;
            if (!(t > -32768.0 * 256.0))
                t = t != t ? 0.0 : -32768.0 * 256.0;
            else if (t > 32767.0 * 256.0 + 255.0)
                t = 32767.0 * 256.0 + 255.0;
            v[i] = static_cast<int16_t>(std::clamp(static_cast<int32_t>(t) >> 8, -32768, 32767));
        }
        p->vp_Pos += n * 2;
        values += n;
        count -= n;
        if (p->vp_Pos >= p->vp_BlockEnd)
            NextPage(p);
    }
}

void PutNextSamples16(VPointer* p, const int16_t* values, int64_t count)
{
    while (count > 0) {
        // The raw copy below needs 16-bit elements; other widths are converted value by value.
        if (!p || !p->vp_Block || p->vp_Pos >= p->vp_BlockEnd || p->vp_ElemSize != 2) {
            PutNextSample(p, *values++);
            --count;
            continue;
        }
        const int64_t n = std::min<int64_t>(count, (p->vp_BlockEnd - p->vp_Pos) / 2);
        std::memcpy(p->vp_Pos, values, size_t(n) * 2);
        p->vp_Pos += n * 2;
        values += n;
        count -= n;
        if (p->vp_Pos >= p->vp_BlockEnd)
            NextPage(p);
    }
}

void NewDitherStart(VPointer* pointer)
{
    // Each page gets its own stretch of the table so that dither noise does not repeat
    // with the page rhythm.
    static std::minstd_rand random(12345);
    if (!pointer)
        return;
    // Scales the draw of 0 to 32767 onto 0 to DitherStartMax. Writers index on from there by up to
    // a block's element count, so the table must reach at least that far past DitherStartMax.
    int32_t k = static_cast<int32_t>(random() % 32768) * DitherStartMax / 32767;
    // Only a writer adds the noise; a reader's stretch is never read, so it does not have the
    // table filled.
    const float* table = pointer->vp_Mode & VP_WRITE ? GetDitherTable() : DitherTable;
    pointer->vp_Dither = table + k;
}

VPointer* CreateVPointer(SampleInfo* sample, int32_t position, uint32_t mode, int32_t elemSize,
                         const char* sourceFile, long line, int32_t tag)
{
    if (!sample) {
        InternalError("No SampleInfo in CreateVPointer", sourceFile, line);
        return nullptr;
    }
    const int32_t length = sample->si_Length;
    // The two positions just past the end are accepted and moved to the last sample below: with
    // length 1000, both 1000 and 1001 give 999, while 1002 is refused. The sum is formed in 64
    // bits so that a length near the int32 limit cannot overflow.
    if (position < 0 || static_cast<int64_t>(position) >= static_cast<int64_t>(length) + 2 ||
        (position == 0 && length == 0)) {
        char text[64];
        std::snprintf(text, sizeof text, "AdressError in CreateVPointer %ld", static_cast<long>(position));
        InternalError(text, sourceFile, line);
        return nullptr;
    }
    // A pointer stepping a whole element size across another layout would leave its
    // block; only the record's own element size walks it.
    if (elemSize != sample->si_BytesPerSample || (elemSize != 1 && elemSize != 2 && elemSize != 4)) {
        InternalError("Bad element size in CreateVPointer", sourceFile, line);
        return nullptr;
    }
    if (position >= length)
        position = length - 1;

    auto* p = static_cast<VPointer*>(MyAllocGlobalPtr(sizeof(VPointer), MT_VPointer));
    if (!p) {
        InternalError("No memory for VPointer !", sourceFile, line);
        return nullptr;
    }
    // Linked before the block is looked up, so each later failure has to go through discard to
    // keep list and count in step.
    AddTail(&sample->si_VPointers, ToNode(p));
    sample->si_VPointerCount++;

    // Releases no page, because at both places that call it none has been taken.
    auto discard = [&] {
        RemoveNode(ToNode(p));
        sample->si_VPointerCount--;
        MyFreeGlobalPtr(p, sizeof(VPointer), MT_VPointer);
    };

    BlockEntry* be = FindBlockEntry(sample, position);
    if (!be) {
        InternalError("No FindBlockEntry for adress in CreateVPointer", sourceFile, line);
        discard();
        return nullptr;
    }
    // These fields come before EnterBlock, which computes addresses with vp_ElemSize and hands the
    // pointer to AllocPage.
    p->vp_Sample = sample;
    p->vp_Mode = mode;
    p->vp_ElemSize = elemSize;
    p->vp_HasProgress = 0;
    p->vp_Overruns = 0;
    p->vp_SubPointer = nullptr;
    if (!EnterBlock(p, be, false, position)) {
        discard();
        return nullptr;
    }
    p->vp_Tag = tag;
    // A press made before the pointer existed must not count as a new one.
    GetUiBridge().IsEscapeDown();
    return p;
}

static VPointer* CreateSizedPointer(SampleInfo* sample, int32_t position, uint32_t mode,
                                    int32_t elemSize, const char* what, const char* sourceFile,
                                    long line, int32_t tag)
{
    // Tested here, ahead of CreateVPointer's own size test, so that the message names the kind of
    // pointer asked for. A null record gets that message too.
    if (!sample || sample->si_BytesPerSample != elemSize) {
        InternalError(what, sourceFile, line);
        return nullptr;
    }
    return CreateVPointer(sample, position, mode, elemSize, sourceFile, line, tag);
}

VPointer* CreateBytePointer(SampleInfo* sample, int32_t position, uint32_t mode,
                            const char* sourceFile, long line, int32_t tag)
{
    return CreateSizedPointer(sample, position, mode, 1, "Cannot allocate BytePointer for other sample",
                              sourceFile, line, tag);
}

VPointer* CreateShortPointer(SampleInfo* sample, int32_t position, uint32_t mode,
                             const char* sourceFile, long line, int32_t tag)
{
    return CreateSizedPointer(sample, position, mode, 2, "Cannot allocate ShortPointer for other sample",
                              sourceFile, line, tag);
}

VPointer* CreateFloatPointer(SampleInfo* sample, int32_t position, uint32_t mode,
                             const char* sourceFile, long line, int32_t tag)
{
    return CreateSizedPointer(sample, position, mode, 4, "Cannot allocate FloatPointer for other sample",
                              sourceFile, line, tag);
}

VPointer* CreateSamplePointer(SampleInfo* sample, int32_t position, uint32_t mode,
                              const char* sourceFile, long line, int32_t tag)
{
    // The null test has to come first because the element size is read from the record in the call
    // below.
    if (!sample) {
        InternalError("No SampleInfo in CreateVPointer", sourceFile, line);
        return nullptr;
    }
    return CreateVPointer(sample, position, mode, sample->si_BytesPerSample, sourceFile, line, tag);
}

void DeleteVPointer(VPointer* p, const char* sourceFile, long line)
{
    if (!p)
        return;
    // Has to run while the page is still held, since it reads the samples. It may also use the
    // kept overview pointer, which is deleted only after it.
    BuildSubSampleForPage(p, 0);
    if (p->vp_SubPointer) {
        DeleteVPointer(p->vp_SubPointer, sourceFile, line);
        p->vp_SubPointer = nullptr;
    }
    if (p->vp_Overruns > kMaxOverruns) {
        const char* text = (p->vp_Mode & VP_WRITE) ? "WriteErrors in NextPage"
                           : (p->vp_Mode & VP_READ) ? "ReadErrors in NextPage"
                                                    : "Bad Mode in NextPage";
        InternalError(text, sourceFile, line);
    }
    // A dead pointer has no block and holds no page.
    if (p->vp_Block)
        FreePage(p);
    RemoveNode(ToNode(p));
    if (p->vp_Sample)
        p->vp_Sample->si_VPointerCount--;
    // Ends the process-wide progress display, even if another job has started one since.
    if (p->vp_HasProgress)
        EndProgress();
    MyFreeGlobalPtr(p, sizeof(VPointer), MT_VPointer);
}

void FreeVPointer(VPointer* p, const char* sourceFile, long line)
{
    DeleteVPointer(p, sourceFile, line);
}

int NextPage(VPointer* p)
{
    if (!p) {
        INTERNAL_ERROR("No BP in NextPage");
        return 0;
    }
    // Asked while the pointer still stands on its old page. Whatever the answer, the step below
    // goes on.
    if (!AbortQuestionOpen && !EngineIsPlaying() && AbortCheckOn)
        CheckUserAbort(p);
    // A dead pointer has no block and so takes the path of the record's end.
    BlockEntry* next = p->vp_Block ? NextBlock(p->vp_Block) : nullptr;
    if (!next) {
        // Past the record's end: stay on the last element and count the overrun.
        if (p->vp_Pos >= p->vp_BlockEnd)
            p->vp_Pos = p->vp_BlockEnd - p->vp_ElemSize;
        p->vp_Overruns++;
        return 0;
    }
    // The order matters: the rebuild reads the page's samples, and FreePage must see the old block
    // before EnterBlock replaces vp_Block.
    BuildSubSampleForPage(p, 0);
    FreePage(p);
    // On failure the old page is already released and the pointer is dead, so the walk cannot be
    // resumed by another step.
    if (!EnterBlock(p, next, false, -1))
        return 0;
    AdvanceProgress(p);
    return 1;
}

int PrevPage(VPointer* p)
{
    if (!p) {
        INTERNAL_ERROR("No BP in PrevPage");
        return 0;
    }
    if (!AbortQuestionOpen && !EngineIsPlaying() && AbortCheckOn)
        CheckUserAbort(p);
    BlockEntry* prev = p->vp_Block ? PrevBlock(p->vp_Block) : nullptr;
    if (!prev) {
        // Before the record's start: the pointer stays on the first element (it is
        // never formed below the block's memory) and the overrun is counted.
        p->vp_Overruns++;
        return 0;
    }
    BuildSubSampleForPage(p, 0);
    FreePage(p);
    // Enters on the last element of the previous block, so a backward walk goes on without a gap.
    if (!EnterBlock(p, prev, true, -1))
        return 0;
    AdvanceProgress(p);
    return 1;
}

int MovePointer(VPointer* p, int32_t position)
{
    if (!p) {
        INTERNAL_ERROR("No BP in MovePointer");
        return 0;
    }
    SampleInfo* sample = p->vp_Sample;
    // A position equal to the length passes this test; the block lookup below then decides.
    if (position < 0 || position > sample->si_Length) {
        INTERNAL_ERROR("AdressError in MovePointer");
        return 0;
    }
    BlockEntry* be = FindBlockEntry(sample, position);
    if (!be) {
        INTERNAL_ERROR("No BlockEntry for adress in MovePointer");
        return 0;
    }
    // Within the same block only the position changes and the page stays held.
    if (be == p->vp_Block) {
        p->vp_Pos = p->vp_BlockStart + static_cast<ptrdiff_t>(p->vp_ElemSize) * (position - be->be_Start);
        return 1;
    }
    // The page goes back before the new one is taken. A jump asks no abort question and does not
    // move the progress bar.
    if (p->vp_Block)
        FreePage(p);
    return EnterBlock(p, be, false, position);
}

int SkipSamples(VPointer* p, int32_t count)
{
    if (!p)
        return 0;
    while (count > 0) {
        // Elements from the current one to the block's end. With 100 left and a count of 250, the
        // first round turns the page with 150 to go; a next block of 200 then takes the pointer to
        // its element 150.
        int32_t rest = static_cast<int32_t>((p->vp_BlockEnd - p->vp_Pos) / p->vp_ElemSize);
        if (rest > count) {
            p->vp_Pos += static_cast<ptrdiff_t>(count) * p->vp_ElemSize;
            return 1;
        }
        // A count equal to the rest also turns the page, so the pointer ends on the next block's
        // first element and never on a block's end. At the record's last block that returns 0.
        count -= rest;
        // At the record's end the rest of the count would only pile up overruns.
        if (!NextPage(p))
            return 0;
    }
    return 1;
}

int32_t GetPointerPosition(const VPointer* p)
{
    // A dead pointer belongs to no block, so it has no position and gives -1 like a null one.
    if (!p || !p->vp_Block)
        return -1;
    // In a block that starts at 4096, 10 bytes in with 2-byte elements is position 4101.
    return p->vp_Block->be_Start + static_cast<int32_t>((p->vp_Pos - p->vp_BlockStart) / p->vp_ElemSize);
}

// Progress ---------------------------------------------------------------------

void StartProgress(VPointer* p, int32_t from, int32_t to, int textId)
{
    if (!p)
        return;
    ProgressActive = 1;
    // For a pointer of a record these are sample positions, as AdvanceProgress compares them with
    // block edges at each page change. A backward run passes from greater than to.
    p->vp_ProgressFrom = from;
    p->vp_ProgressTo = to;
    p->vp_HasProgress = 1;
    IUiBridge& ui = GetUiBridge();
    ui.SetStatusText(StatusPaneMessage, GetStringById(textId));
    ui.SetStatusProgress(0.0);
}

void StartProgressGlobal(int32_t from, int32_t to, int textId)
{
    StartProgress(&SharedProgressPointer, from, to, textId);
}

void SetProgress(int32_t value)
{
    const VPointer& shared = SharedProgressPointer;
    // Without a running StartProgressGlobal the call does nothing. Values outside the range show
    // as 0 or 1.
    if (!shared.vp_HasProgress)
        return;
    GetUiBridge().SetStatusProgress(ProgressFraction(shared.vp_ProgressFrom, shared.vp_ProgressTo, value));
}

void StopProgress()
{
    ProgressActive = 0;
    // Only the shared pointer's flag is cleared. A pointer with progress of its own keeps
    // vp_HasProgress until it is deleted.
    SharedProgressPointer.vp_HasProgress = 0;
    GetUiBridge().ClearStatusProgress();
}

void EndProgress() { StopProgress(); }

// Abort checks -----------------------------------------------------------------

int IsOwnWindowForeground() { return GetUiBridge().IsProgramWindowInFront() ? 1 : 0; }

void CheckUserAbort(VPointer* pointer)
{
    if (!AbortCheckDue())
        return;
    int warning = ChooseAbortWarning(IsLRChannel(pointer ? pointer->vp_Sample : nullptr));

    AbortQuestionOpen = 1;
    // A non-zero answer means go on. It leaves both continue flags as they were; only the second
    // question writes one.
    if (AskUserText(kAbortText, IdsWeiter, IdsAbbruch)) {
        AbortQuestionOpen = 0;
        return;
    }
    // The press that answered must not count as the answer to the second question.
    GetUiBridge().WaitForEscapeRelease();
    // Falls back to the plain question when no warning applies or its string is empty.
    const char* text = warning ? GetStringById(warning) : kAbortText;
    if (!*text)
        text = kAbortText;
    int goOn = AskUserText(text, IdsWeiter, IdsAbbruch);
    (AbortUseFlag2 == 1 ? ContinueFlag2 : ContinueFlag) = goOn ? 1 : 0;
    AbortQuestionOpen = 0;
}

void CheckUserAbortSimple()
{
    if (!AbortCheckDue())
        return;
    AbortQuestionOpen = 1;
    // Asks twice like CheckUserAbort, but without a warning text, and stores the answer in
    // ContinueFlag whatever AbortUseFlag2 says.
    if (!AskUserText(kAbortText, IdsWeiter, IdsAbbruch)) {
        GetUiBridge().WaitForEscapeRelease();
        ContinueFlag = AskUserText(kAbortText, IdsWeiter, IdsAbbruch) ? 1 : 0;
    }
    AbortQuestionOpen = 0;
}

// Overview ---------------------------------------------------------------------

int BuildSubSampleForPage(VPointer* p, int keep)
{
    if (!p) {
        INTERNAL_ERROR("No BP in BuildSubSampleForPage");
        return 0;
    }
    // Nothing to rebuild counts as success; 0 is returned only for errors.
    if (!(p->vp_Mode & VP_REBUILD) || !p->vp_Block)
        return 1;

    SampleInfo* sample = p->vp_Sample;
    BlockEntry* be = p->vp_Block;
    const uint8_t* data;
    int32_t start;
    int32_t end;
    int64_t physStart;
    // A block with memory of its own describes its samples itself. For other blocks the page's
    // record does, and the whole page is summed from its own start to its end.
    if (be->be_Flags & BE_OWNMEMORY) {
        data = be->be_Data;
        start = be->be_Start;
        end = be->be_End;
        physStart = be->be_PhysStart;
    } else {
        PageEntry* page = be->be_Page;
        if (!page)
            return 1;
        data = page->pe_Memory;
        start = page->pe_Start;
        end = page->pe_End;
        physStart = page->pe_PhysStart;
    }
    // The peaks are grouped from the first value of the data, so the data must begin on a page
    // boundary for the groups to line up with the overview.
    if (physStart % kPageSize != 0) {
        INTERNAL_ERROR("PE->pe_PhysStart not aligned in BuildSubSampleForPage");
        return 0;
    }

    SampleInfo* level1 = sample->si_SubSample;
    if (!level1 || level1->si_Length <= 0 || !data)
        return 1;
    // Holds for stereo too, as both levels count interleaved values: with a ratio of 128, start
    // 65536 gives 512, and 256 values yield 2 peaks.
    const int32_t subPos = start / kOverviewRatio;
    const int32_t room = level1->si_Length - subPos;
    // The data may begin where the overview has already ended, as a short last group has no place
    // there.
    if (room <= 0)
        return 1;

    VPointer* sub = p->vp_SubPointer;
    if (sub) {
        // A kept pointer that has just written the page before already stands at the right place,
        // so consecutive pages need no move.
        if (GetPointerPosition(sub) != subPos && !MovePointer(sub, subPos))
            return 0;
    } else {
        sub = CreateVPointer(level1, subPos, VP_WRITE, level1->si_BytesPerSample, VP_HERE, 0);
        if (!sub)
            return 0;
        // A kept pointer saves taking the overview's page anew for each page of samples;
        // DeleteVPointer removes it with its owner.
        if (keep)
            p->vp_SubPointer = sub;
    }

    const int32_t values = end - start;
    const int32_t channels = sample->si_Channels == 2 ? 2 : 1;
    const float maxValue = static_cast<float>(sample->si_MaxValue);
    switch (sample->si_BytesPerSample) {
    case 1:
        WriteGroupPeaks(sub, reinterpret_cast<const int8_t*>(data), values, channels, maxValue, room);
        break;
    case 2:
        WriteGroupPeaks(sub, reinterpret_cast<const int16_t*>(data), values, channels, maxValue, room);
        break;
    case 4:
        WriteGroupPeaks(sub, reinterpret_cast<const float*>(data), values, channels, maxValue, room);
        break;
    default:
        break;
    }

    // Deletes only a pointer made for this one page; the kept one stays open for the next call.
    if (sub != p->vp_SubPointer)
        DeleteVPointer(sub, VP_HERE);
    return 1;
}
