// Runs of sample values between channel records, page by page.

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

#include "store/RecordCopy.h"
#include "store/SampleRuns.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

// Walk, the backward copy and LayoutWalk::Advance change pages only through these two variables.
// Whatever they point to must return 0 when the page cannot be taken, because the loops end the
// run as failed on that value.
int (*SampleRunNextPage)(VPointer* pointer) = &NextPage;
int (*SampleRunPrevPage)(VPointer* pointer) = &PrevPage;

namespace {

constexpr int IdsZeroing = 61304;  // "Beim Löschen"
constexpr int IdsMixing = 61323;   // "Beim Mischen"

// The value code knows three widths: 1 byte as int8_t, 2 as int16_t, 4 as float. The entry points
// test the width before they open a pointer, so other widths never reach the typed loads.
bool IsPointerWidth(int32_t elem)
{
    return elem == 1 || elem == 2 || elem == 4;
}

// Values left on the pointer's page from its current element on.
int32_t LeftOnPage(const VPointer* p)
{
    // At vp_BlockEnd the result is 0. With 10 bytes left and 4-byte elements it is 2, as a broken
    // element at the end does not count.
    return int32_t((p->vp_BlockEnd - p->vp_Pos) / p->vp_ElemSize);
}

// Values on the pointer's page up to and including its current element.
int32_t DoneOnPage(const VPointer* p)
{
    // Counts downwards, so the current element is included: 6 bytes into a page of 2-byte elements
    // the result is 6 / 2 + 1 = 4. On the page's first element it is 1, never 0.
    return int32_t((p->vp_Pos - p->vp_BlockStart) / p->vp_ElemSize) + 1;
}

// The level-2 overview follows level 1, which the writing pointer rebuilt page by page.
void RebuildOverview(SampleInfo* record)
{
    // Callers reach this after their pointers have gone out of scope, so the writer is already
    // released when level 2 is built. A record without si_SubSample is left alone.
    if (record && record->si_SubSample)
        BuildWholeSubSample(record, 0);
}

void ReportPageFailure(const char* run)
{
    char text[96];
    std::snprintf(text, sizeof text, "Page change failed in %s", run);
    INTERNAL_ERROR(text);
}

// Walks count values through an optional reading pointer and a writing one, handing every
// stretch that lies in both current pages to `step` (reader's address or null, writer's address,
// values). Stops at a page change after which ContinueFlag is 0, and on a page that cannot be
// taken.
template <class Step>
SampleRunResult Walk(VPointer* reader, VPointer* writer, int32_t count, const char* run, Step&& step)
{
    // A stop through ContinueFlag leaves `failed` unset and shows only in `done` being smaller
    // than count. Callers must look at both to know whether the run is complete.
    SampleRunResult r;
    int32_t left = count;
    while (left > 0) {
        int32_t n = std::min(left, LeftOnPage(writer));
        if (reader)
            n = std::min(n, LeftOnPage(reader));
        // A pointer without one whole element on its page would make the loop spin without
        // progress, so this counts as a failed page change.
        if (n <= 0) {
            ReportPageFailure(run);
            r.failed = true;
            break;
        }
        step(reader ? reader->vp_Pos : nullptr, writer->vp_Pos, n);
        if (reader)
            reader->vp_Pos += n * reader->vp_ElemSize;
        writer->vp_Pos += n * writer->vp_ElemSize;
        left -= n;
        r.done += n;
        // Leaves before the page change: after the last value there may be no next page, and
        // asking for one would turn a complete run into a failed one.
        if (left == 0)
            break;
        // Both pointers can reach their page ends in the same step, and each is then moved on. If
        // the reader's change fails, the writer's is not tried.
        if ((reader && reader->vp_Pos >= reader->vp_BlockEnd && !SampleRunNextPage(reader)) ||
            (writer->vp_Pos >= writer->vp_BlockEnd && !SampleRunNextPage(writer))) {
            ReportPageFailure(run);
            r.failed = true;
            break;
        }
        // Tested after each stretch and not before the first, so a run started with the flag at 0
        // still handles one stretch here.
        if (!ContinueFlag)
            break;
    }
    return r;
}

// A reading pointer (may be null) and a writing pointer with overview rebuild, freed together.
struct PointerPair {
    // Stays null when a run has nothing to read, as in zeroing and in converting a record in
    // place.
    ScopedVPointer reader;
    ScopedVPointer writer;  // freed first
};

int32_t ClipCount(int32_t count, const SampleInfo* record, int32_t position)
{
    // For a record of 100 values, position 90 and count 20 give 10. A position behind the end or a
    // negative count gives 0. The position itself must not be negative, or the result could exceed
    // the record; callers refuse or clamp it first.
    return std::max(0, std::min(count, record->si_Length - position));
}

template <class T>
T Load(const uint8_t* p)
{
    // Going through memcpy keeps the access legal whatever the alignment and the declared type of
    // the page memory.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void StoreAt(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// One converted value of the width table (source bytes s, target bytes t).
struct Converter {
    int32_t fromElem, toElem, fromBits, toBits;

    // The left shift runs on the unsigned value because shifting a negative one is not defined in
    // every language version. By 8, -3 becomes -768; by -8, 300 becomes 1 and -1 stays -1, so
    // narrowing rounds down and not toward zero.
    static int32_t Shift(int32_t v, int32_t by)
    {
        return by >= 0 ? int32_t(uint32_t(v) << by) : v >> -by;
    }
    // The limits are tested before the cast, since converting a float outside the integer's range,
    // or a NaN, is undefined. Full scale 1.0f arrives as 32768 and becomes 32767; 0.5f arrives as
    // 16384 and stays.
    static int32_t Limit(float x, int32_t lo, int32_t hi)
    {
        if (x != x)
            return 0;
        if (x >= float(hi))
            return hi;
        if (x <= float(lo))
            return lo;
        return int32_t(x);  // toward zero
    }
    // The element widths choose the rule, and the bit counts matter only between integers, where
    // they give the shift. Two 4-byte records therefore exchange floats unchanged even when their
    // si_Bits differ.
    void operator()(const uint8_t* in, uint8_t* out) const
    {
        const int32_t by = toBits - fromBits;
        if (fromElem == 4) {
            const float x = Load<float>(in);
            if (toElem == 4)
                StoreAt<float>(out, x);
            else if (toElem == 2)
                StoreAt<int16_t>(out, int16_t(Limit(x * 32768.0f, -32768, 32767)));
            else
                *reinterpret_cast<int8_t*>(out) = int8_t(Limit(x * 128.0f, -128, 127));
            return;
        }
        const int32_t v = fromElem == 2 ? Load<int16_t>(in) : *reinterpret_cast<const int8_t*>(in);
        // The scale maps the integer range to -1.0 up to just below 1.0: the 16-bit value -16384
        // becomes -0.5f, the 8-bit value 64 becomes 0.5f.
        if (toElem == 4)
            StoreAt<float>(out, float(v) * (fromElem == 2 ? 1.0f / 32768.0f : 1.0f / 128.0f));
        else if (toElem == 2)
            StoreAt<int16_t>(out, int16_t(Shift(v, by)));
        else
            *reinterpret_cast<int8_t*>(out) = int8_t(Shift(v, by));
    }
};

} // namespace

// Runs from low to high positions. Where both runs lie in one record and overlap, that is right
// only for a target before its source; with the target behind it, later source values would be
// overwritten before they are read, which is the case for CopySampleRunBackward.
SampleRunResult CopySampleRun(SampleInfo* from, SampleInfo* to, int32_t fromPos, int32_t toPos,
                              int32_t count, int textId)
{
    SampleRunResult r;
    if (!from || !to || fromPos < 0 || toPos < 0) {
        r.failed = true;
        return r;
    }
    // Without an active abort check, a 0 left over from an earlier step would end this copy after
    // its first stretch.
    if (!AbortCheckOn)
        ContinueFlag = 1;
    const int32_t elem = from->si_BytesPerSample;
    count = std::min(ClipCount(count, from, fromPos), ClipCount(count, to, toPos));
    // Records of different widths are not converted here: the run ends with `done` at 0 and
    // without `failed`. CopySampleRange still answers 0 then, because it expected more values.
    if (count > 0 && IsPointerWidth(elem) && to->si_BytesPerSample == elem) {
        PointerPair pp;
        pp.reader.Reset(CreateVPointer(from, fromPos, VP_READ, elem, VP_HERE, 0));
        // The writer is opened only when the reader exists, so a failed reader leaves the target's
        // pages untouched.
        pp.writer.Reset(pp.reader ? CreateVPointer(to, toPos, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0) : nullptr);
        if (!pp.reader || !pp.writer) {
            r.failed = true;
        } else {
            StartProgress(pp.writer, toPos, toPos + count, textId);
            // Within one record the two runs may share a page.
            r = Walk(pp.reader, pp.writer, count, "CopySampleRange",
                     [elem](const uint8_t* in, uint8_t* out, int32_t n) {
                         std::memmove(out, in, size_t(n) * size_t(elem));
                     });
        }
    }
    RebuildOverview(to);
    return r;
}

// Success means that every value both records can hold was copied, not that `count` was reached:
// asking for 20 where only 10 fit returns 1 after 10. An abort through ContinueFlag returns 0.
int CopySampleRange(SampleInfo* from, SampleInfo* to, int32_t fromPos, int32_t toPos,
                    int32_t count, int textId)
{
    // Negative positions are raised to 0 only to keep this calculation in range. The run itself
    // refuses them, so the answer is 0 in that case.
    const int32_t wanted = from && to ? std::min(ClipCount(count, from, std::max(fromPos, 0)),
                                                 ClipCount(count, to, std::max(toPos, 0)))
                                      : 0;
    const SampleRunResult r = CopySampleRun(from, to, fromPos, toPos, count, textId);
    return !r.failed && r.done == wanted ? 1 : 0;
}

// Starts both pointers on the last value and works down, so a target behind its source in the same
// record can overlap it: each source value is read before the copy reaches its place.
SampleRunResult CopySampleRunBackward(SampleInfo* from, SampleInfo* to, int32_t fromPos,
                                      int32_t toPos, int32_t count, int textId)
{
    SampleRunResult r;
    if (!from || !to || fromPos < 0 || toPos < 0) {
        r.failed = true;
        return r;
    }
    if (!AbortCheckOn)
        ContinueFlag = 1;
    const int32_t elem = from->si_BytesPerSample;
    count = std::min(ClipCount(count, from, fromPos), ClipCount(count, to, toPos));
    if (count > 0 && IsPointerWidth(elem) && to->si_BytesPerSample == elem) {
        PointerPair pp;
        pp.reader.Reset(CreateVPointer(from, fromPos + count - 1, VP_READ, elem, VP_HERE, 0));
        pp.writer.Reset(pp.reader
                            ? CreateVPointer(to, toPos + count - 1, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0)
                            : nullptr);
        if (!pp.reader || !pp.writer) {
            r.failed = true;
        } else {
            // The range is given from its end to its start because the writer moves downwards.
            StartProgress(pp.writer, toPos + count, toPos, textId);
            VPointer* src = pp.reader;
            VPointer* dst = pp.writer;
            int32_t left = count;
            while (left > 0) {
                // With pages of 8 values, copying 10 values from 0 to 3 starts at 9 and 12. The
                // source page then offers 2 values and the target page 5, so 8..9 go to 11..12.
                // The source moves to the page before, ending in 7, and the target steps down to
                // 10.
                const int32_t inSrc = DoneOnPage(src);
                const int32_t inDst = DoneOnPage(dst);
                const int32_t n = std::min({left, inSrc, inDst});
                // Both pointers stand on the highest value of the stretch, so its start lies n - 1
                // elements below. Using n would move the block by one value.
                const size_t back = size_t(n - 1) * size_t(elem);
                std::memmove(dst->vp_Pos - back, src->vp_Pos - back, size_t(n) * size_t(elem));
                left -= n;
                r.done += n;
                if (left == 0)
                    break;
                // A pointer whose page is used up goes to the last value of the page before;
                // it is never formed below its page's memory.
                bool ok = true;
                // n equals inSrc exactly when the stretch reached the first value of the source's
                // page. Subtracting in that case would point below the page.
                if (n == inSrc)
                    ok = SampleRunPrevPage(src) != 0;
                else
                    src->vp_Pos -= size_t(n) * size_t(elem);
                // The target moves only after the source has moved successfully. Either page
                // change that fails ends the run, with the values copied so far already counted in
                // `done`.
                if (ok && n == inDst)
                    ok = SampleRunPrevPage(dst) != 0;
                else if (ok)
                    dst->vp_Pos -= size_t(n) * size_t(elem);
                if (!ok) {
                    ReportPageFailure("CopySampleRangeBackward");
                    r.failed = true;
                    break;
                }
                if (!ContinueFlag)
                    break;
            }
        }
    }
    RebuildOverview(to);
    return r;
}

int CopySampleRangeBackward(SampleInfo* from, SampleInfo* to, int32_t fromPos, int32_t toPos,
                            int32_t count, int textId)
{
    const int32_t wanted = from && to ? std::min(ClipCount(count, from, std::max(fromPos, 0)),
                                                 ClipCount(count, to, std::max(toPos, 0)))
                                      : 0;
    const SampleRunResult r = CopySampleRunBackward(from, to, fromPos, toPos, count, textId);
    return !r.failed && r.done == wanted ? 1 : 0;
}

// Unlike the copies, this leaves ContinueFlag as it finds it, so a caller that was already stopped
// gets nothing zeroed.
SampleRunResult ZeroSampleRun(SampleInfo* channel, int32_t position, int32_t count, int32_t, int32_t)
{
    SampleRunResult r;
    if (!channel || position < 0) {
        r.failed = true;
        return r;
    }
    count = ClipCount(count, channel, position);
    // An empty run returns before any block is marked dirty or any overview is built, and it is
    // not a failure.
    if (count == 0)
        return r;
    const int32_t elem = channel->si_BytesPerSample;
    if (!IsPointerWidth(elem)) {
        r.failed = true;
        return r;
    }
    MarkBlocksDirty(channel, position, position + count);
    {
        // The braces release the writer before the level-2 overview is rebuilt below.
        PointerPair pp;
        pp.writer.Reset(CreateVPointer(channel, position, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0));
        if (!pp.writer) {
            r.failed = true;
            return r;
        }
        StartProgress(pp.writer, position, position + count, IdsZeroing);
        // Walk would still handle one stretch with the flag at 0, so it is tested here to leave
        // the samples alone. The result is then `done` 0 without `failed`.
        if (ContinueFlag)
            r = Walk(nullptr, pp.writer, count, "ZeroSampleRange",
                     [elem](const uint8_t*, uint8_t* out, int32_t n) {
                         // Clearing all bytes works for all three widths, since both the signed
                         // integers and the float format have 0 as all-zero bytes.
                         std::memset(out, 0, size_t(n) * size_t(elem));
                     });
    }
    RebuildOverview(channel);
    return r;
}

int ZeroSampleRange(SampleInfo* channel, int32_t position, int32_t count, int32_t channelIndex,
                    int32_t channelCount)
{
    const int32_t wanted = channel ? ClipCount(count, channel, std::max(position, 0)) : 0;
    const SampleRunResult r = ZeroSampleRun(channel, position, count, channelIndex, channelCount);
    return !r.failed && r.done == wanted ? 1 : 0;
}

// Reads the source from its first value; only the target has a position. Widths may differ, and
// because Walk counts in values, one page of the narrower record can span several of the wider
// one.
SampleRunResult ConvertSampleRun(SampleInfo* source, SampleInfo* target, int32_t targetPos,
                                 int32_t count, int32_t, int32_t)
{
    SampleRunResult r;
    if (!source || !target || targetPos < 0) {
        r.failed = true;
        return r;
    }
    const int32_t fromElem = source->si_BytesPerSample;
    const int32_t toElem = target->si_BytesPerSample;
    count = std::min(ClipCount(count, source, 0), ClipCount(count, target, targetPos));
    if (count > 0 && IsPointerWidth(fromElem) && IsPointerWidth(toElem)) {
        PointerPair pp;
        pp.reader.Reset(CreateVPointer(source, 0, VP_READ, fromElem, VP_HERE, 0));
        pp.writer.Reset(pp.reader ? CreateVPointer(target, targetPos, VP_WRITE | VP_REBUILD, toElem, VP_HERE, 0)
                                  : nullptr);
        if (!pp.reader || !pp.writer) {
            r.failed = true;
        } else {
            StartProgress(pp.reader, 0, count, 61305);  // "Beim Konvertieren"
            const Converter convert{fromElem, toElem, source->si_Bits, target->si_Bits};
            r = Walk(pp.reader, pp.writer, count, "ConvertSampleRangeToWidth",
                     [&](const uint8_t* in, uint8_t* out, int32_t n) {
                         // The two addresses advance by their own element sizes, so the i-th
                         // source value meets the i-th target value whatever the widths.
                         for (int32_t i = 0; i < n; ++i, in += fromElem, out += toElem)
                             convert(in, out);
                     });
        }
    }
    RebuildOverview(target);
    return r;
}

int ConvertSampleRangeToWidth(SampleInfo* source, SampleInfo* target, int32_t targetPos,
                              int32_t count, int32_t channelIndex, int32_t channelCount)
{
    // The source is clipped from 0, as the run reads it from there, so `wanted` equals the count
    // the run itself will use.
    const int32_t wanted = source && target ? std::min(ClipCount(count, source, 0),
                                                       ClipCount(count, target, std::max(targetPos, 0)))
                                            : 0;
    const SampleRunResult r = ConvertSampleRun(source, target, targetPos, count, channelIndex, channelCount);
    return !r.failed && r.done == wanted ? 1 : 0;
}

// Adds the source onto what the target already holds. Both records must share one width; with
// different widths nothing is mixed and `done` stays 0.
SampleRunResult MixSampleRun(SampleInfo* source, SampleInfo* target, int32_t sourcePos,
                             int32_t targetPos, int32_t count)
{
    SampleRunResult r;
    if (!source || !target || sourcePos < 0 || targetPos < 0) {
        r.failed = true;
        return r;
    }
    const int32_t elem = target->si_BytesPerSample;
    count = std::min(ClipCount(count, source, sourcePos), ClipCount(count, target, targetPos));
    if (count > 0 && IsPointerWidth(elem) && source->si_BytesPerSample == elem) {
        PointerPair pp;
        pp.reader.Reset(CreateVPointer(source, sourcePos, VP_READ, elem, VP_HERE, 0));
        pp.writer.Reset(pp.reader ? CreateVPointer(target, targetPos, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0)
                                  : nullptr);
        if (!pp.reader || !pp.writer) {
            r.failed = true;
        } else {
            StartProgress(pp.writer, targetPos, targetPos + count, IdsMixing);
            r = Walk(pp.reader, pp.writer, count, "MixWithClip",
                     [elem](const uint8_t* in, uint8_t* out, int32_t n) {
                         for (int32_t i = 0; i < n; ++i, in += elem, out += elem) {
                             if (elem == 4) {
                                 // Float sums may pass 1.0 and are stored as they are.
                                 StoreAt<float>(out, Load<float>(out) + Load<float>(in));
                             } else if (elem == 2) {
                                 // The sum is formed in 32 bits and limited before it is narrowed:
                                 // 30000 + 10000 gives 32767 instead of wrapping to a negative
                                 // value.
                                 const int32_t v = Load<int16_t>(out) + Load<int16_t>(in);
                                 StoreAt<int16_t>(out, int16_t(std::clamp(v, -32768, 32767)));
                             } else {
                                 const int32_t v = int32_t(*reinterpret_cast<int8_t*>(out)) +
                                                   *reinterpret_cast<const int8_t*>(in);
                                 *reinterpret_cast<int8_t*>(out) = int8_t(std::clamp(v, -128, 127));
                             }
                         }
                     });
        }
    }
    return r;
}

// Fades from the target's own values to the start of the source, writing into the target. The
// first value stays the target's; the last carries (count - 1) / count of the source, so unfaded
// source material would follow on directly behind it.
SampleRunResult CrossfadeSampleRun(SampleInfo* source, SampleInfo* target, int32_t position,
                                   int32_t count)
{
    SampleRunResult r;
    if (!source || !target || position < 0) {
        r.failed = true;
        return r;
    }
    const int32_t elem = source->si_BytesPerSample;
    // Leaves without rebuilding the overview, as nothing can have changed.
    if (count <= 0)
        return r;
    count = std::min(ClipCount(count, source, 0), ClipCount(count, target, position));
    if (count > 0 && IsPointerWidth(elem) && target->si_BytesPerSample == elem) {
        PointerPair pp;
        pp.reader.Reset(CreateVPointer(source, 0, VP_READ, elem, VP_HERE, 0));
        // The writer reads the target's own value before it overwrites it.
        pp.writer.Reset(pp.reader ? CreateVPointer(target, position, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0)
                                  : nullptr);
        if (!pp.reader || !pp.writer) {
            r.failed = true;
        } else {
            // The step is taken from the clipped count, so a shortened run still fades over its
            // full length. The count is above 0 here, which the division needs. Rounding down
            // keeps count steps within 0x80000000, so outGain never wraps below 0.
            const uint32_t step = 0x80000000u / uint32_t(count);
            // The gains live outside the step function because Walk calls it once per stretch, and
            // the fade must carry on across page edges.
            uint32_t outGain = 0x80000000u, inGain = 0;
            const float fstep = 1.0f / float(count);
            float fOut = 1.0f, fIn = 0.0f;
            r = Walk(pp.reader, pp.writer, count, "CrossfadeSample",
                     [&](const uint8_t* in, uint8_t* out, int32_t n) {
                         for (int32_t i = 0; i < n; ++i, in += elem, out += elem) {
                             if (elem == 4) {
                                 StoreAt<float>(out, Load<float>(out) * fOut + Load<float>(in) * fIn);
                                 fOut -= fstep;
                                 fIn += fstep;
                                 continue;
                             }
                             // Gains are used with 15 fraction bits, 32768 meaning 1. With count
                             // 4, `go` runs 32768, 24576, 16384, 8192 while `gi` runs 0, 8192,
                             // 16384, 24576.
                             const int32_t go = int32_t(outGain >> 16), gi = int32_t(inGain >> 16);
                             if (elem == 2) {
                                 // Target 1000 and source 2000 at the second of 4 values give
                                 // (1000 * 24576 + 2000 * 8192) >> 15 = 1250. The two gains never
                                 // add up to more than 32768, so the sum fits 32 bits and the
                                 // result needs no limiting.
                                 const int32_t v = (Load<int16_t>(out) * go + Load<int16_t>(in) * gi) >> 15;
                                 StoreAt<int16_t>(out, int16_t(v));
                             } else {
                                 const int32_t v = (int32_t(*reinterpret_cast<int8_t*>(out)) * go +
                                                    int32_t(*reinterpret_cast<const int8_t*>(in)) * gi) >> 15;
                                 *reinterpret_cast<int8_t*>(out) = int8_t(v);
                             }
                             outGain -= step;
                             inGain += step;
                         }
                     });
        }
    }
    RebuildOverview(target);
    return r;
}

namespace {

// One stretch of values converted by the width table, with the rule chosen once per stretch.
void ConvertValues(const uint8_t* in, uint8_t* out, int32_t n, const SampleFormatSpec& spec)
{
    // Input and output may be the same address when both widths are equal; each loop reads a value
    // before writing it. With different widths the two stretches must not overlap.
    const int32_t from = spec.sfs_SourceWidth;
    const int32_t to = spec.sfs_TargetWidth;
    const int32_t by = spec.sfs_TargetBits - spec.sfs_SourceBits;
    if (from == 4 && to == 4) {
        if (in != out)
            std::memmove(out, in, size_t(n) * 4);
        return;
    }
    if (from == 4) {
        const float scale = to == 2 ? 32768.0f : 128.0f;
        const int32_t lo = to == 2 ? -32768 : -128;
        const int32_t hi = to == 2 ? 32767 : 127;
        for (int32_t i = 0; i < n; ++i) {
            // Shares the limiting of Converter, so a value converts alike on both paths, NaN to 0
            // and overshoot to the end of the range.
            const int32_t v = Converter::Limit(Load<float>(in + 4 * i) * scale, lo, hi);
            if (to == 2)
                StoreAt<int16_t>(out + 2 * i, int16_t(v));
            else
                out[i] = uint8_t(int8_t(v));
        }
        return;
    }
    if (to == 4) {
        const float scale = from == 2 ? 1.0f / 32768.0f : 1.0f / 128.0f;
        for (int32_t i = 0; i < n; ++i) {
            // The byte is taken as signed first: 0xFF is -1 and becomes -1/128, not 255/128.
            const int32_t v = from == 2 ? Load<int16_t>(in + 2 * i) : int32_t(int8_t(in[i]));
            StoreAt<float>(out + 4 * i, float(v) * scale);
        }
        return;
    }
    // Integer to integer: shift by the difference in bits.
    if (from == 2 && to == 2) {
        // Equal widths can still differ in bits, and the shift then rescales the values in place
        // of a plain copy. With equal bits it is a shift by 0.
        for (int32_t i = 0; i < n; ++i)
            StoreAt<int16_t>(out + 2 * i, int16_t(Converter::Shift(Load<int16_t>(in + 2 * i), by)));
    } else if (from == 2) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = uint8_t(int8_t(Converter::Shift(Load<int16_t>(in + 2 * i), by)));
    } else if (to == 2) {
        for (int32_t i = 0; i < n; ++i)
            StoreAt<int16_t>(out + 2 * i, int16_t(Converter::Shift(int32_t(int8_t(in[i])), by)));
    } else {
        for (int32_t i = 0; i < n; ++i)
            out[i] = uint8_t(int8_t(Converter::Shift(int32_t(int8_t(in[i])), by)));
    }
}

// The pointers of a layout transfer: up to two readers and two writers, each stepping its own
// number of values per frame.
struct LayoutWalk {
    ScopedVPointer p[4];  // freed last first
    // The three arrays run in parallel, with readers added before writers. TransferLayoutRun and
    // TransferOneFrame rely on that order when they take index `readers` as the first writer.
    int32_t perFrame[4] = {};
    bool write[4] = {};
    int count = 0;
    bool Add(SampleInfo* record, int32_t values, bool writer)
    {
        // A failed Add leaves `count` unchanged, so the walk never contains an empty pointer.
        // Those added earlier are released with the struct.
        if (!record)
            return false;
        const uint32_t mode = writer ? VP_WRITE | VP_REBUILD : VP_READ;
        p[count].Reset(CreateVPointer(record, 0, mode, record->si_BytesPerSample, VP_HERE, 0));
        if (!p[count])
            return false;
        perFrame[count] = values;
        write[count] = writer;
        ++count;
        return true;
    }
    // Frames that lie whole on every pointer's current page.
    int32_t WholeFrames() const
    {
        // The tightest page decides: 5 values left at 2 per frame allow 2 frames. The result is 0
        // when a pointer has less than a whole frame left, which sends the caller to
        // TransferOneFrame.
        int32_t n = INT32_MAX;
        for (int i = 0; i < count; ++i)
            n = std::min(n, LeftOnPage(p[i]) / perFrame[i]);
        return n;
    }
    // Moves every pointer past n frames of its page; a pointer at its page's end takes the next.
    bool Advance(int32_t n, bool more)
    {
        // `more` is false after the last frame, so a pointer that ends exactly at its page's end
        // does not ask for a page behind the record.
        for (int i = 0; i < count; ++i) {
            p[i]->vp_Pos += size_t(n) * size_t(perFrame[i]) * size_t(p[i]->vp_ElemSize);
            if (more && p[i]->vp_Pos >= p[i]->vp_BlockEnd && !SampleRunNextPage(p[i]))
                return false;
        }
        return true;
    }
};

template <class T>
T Average(T a, T b)
{
    // The integer sum is widened to 32 bits, so 30000 and 30000 average to 30000 without overflow.
    // The shift rounds down: -3 and 0 give -2.
    if constexpr (std::is_same_v<T, float>)
        return (a + b) * 0.5f;
    else
        return T((int32_t(a) + int32_t(b)) >> 1);
}

// n frames of the transfer on page memory: a and b the readers, x and y the writers.
template <class T>
void TransferFrames(LayoutTransfer kind, const uint8_t* a, const uint8_t* b, uint8_t* x, uint8_t* y, int32_t n)
{
    // `b` and `y` are null for the kinds that use one reader or one writer, so `t` and `v` may be
    // touched only in the cases with two sources or two targets.
    const T* s = reinterpret_cast<const T*>(a);
    const T* t = reinterpret_cast<const T*>(b);
    T* u = reinterpret_cast<T*>(x);
    T* v = reinterpret_cast<T*>(y);
    switch (kind) {
    case LayoutTransfer::Average:
        for (int32_t i = 0; i < n; ++i)
            u[i] = Average(s[i], t[i]);
        break;
    case LayoutTransfer::Interleave:
        for (int32_t i = 0; i < n; ++i) {
            u[2 * i] = s[i];
            u[2 * i + 1] = t[i];
        }
        break;
    case LayoutTransfer::StereoMono:
        for (int32_t i = 0; i < n; ++i)
            u[i] = Average(s[2 * i], s[2 * i + 1]);
        break;
    case LayoutTransfer::Split:
        for (int32_t i = 0; i < n; ++i) {
            u[i] = s[2 * i];
            v[i] = s[2 * i + 1];
        }
        break;
    case LayoutTransfer::Duplicate:
        // memcpy requires memory that does not overlap, so the source must be a different record
        // from both targets.
        std::memcpy(u, s, size_t(n) * sizeof(T));
        std::memcpy(v, s, size_t(n) * sizeof(T));
        break;
    case LayoutTransfer::Double:
        for (int32_t i = 0; i < n; ++i)
            u[2 * i] = u[2 * i + 1] = s[i];
        break;
    }
}

// One frame whose values straddle a page edge, through the element functions (they cross pages).
void TransferOneFrame(LayoutTransfer kind, LayoutWalk& w, int readers)
{
    // Two values are enough, since a frame has either one value from each of two readers or one or
    // two from a single reader. Floats hold 8-bit and 16-bit values exactly, so nothing is lost on
    // the way through.
    float in[2] = {};
    int k = 0;
    for (int i = 0; i < readers; ++i)
        for (int32_t j = 0; j < w.perFrame[i]; ++j)
            in[k++] = GetNextSample(w.p[i]);
    float out[2] = {};
    switch (kind) {
    case LayoutTransfer::Average:
    case LayoutTransfer::StereoMono:
        // Integers are averaged with the same downward shift as in Average; a plain float mean
        // would make frames at page edges round differently from their neighbours.
        out[0] = w.p[0]->vp_ElemSize == 4 ? (in[0] + in[1]) * 0.5f
                                         : float((int32_t(in[0]) + int32_t(in[1])) >> 1);
        break;
    // Both kinds pass the values on in reading order. Whether they land in one stereo target or in
    // two mono ones follows from perFrame in the writing loop below.
    case LayoutTransfer::Interleave:
    case LayoutTransfer::Split:
        out[0] = in[0];
        out[1] = in[1];
        break;
    case LayoutTransfer::Duplicate:
    case LayoutTransfer::Double:
        out[0] = out[1] = in[0];
        break;
    }
    k = 0;
    for (int i = readers; i < w.count; ++i)
        for (int32_t j = 0; j < w.perFrame[i]; ++j)
            PutNextSample(w.p[i], out[k++]);
}

} // namespace

// Takes the conversion rule from `spec`, whose widths must match the records; its bit counts are
// used as given and not compared with si_Bits.
SampleRunResult ConvertPages(SampleInfo* source, SampleInfo* target, int32_t sourcePos, int32_t targetPos,
                             int32_t count, const SampleFormatSpec& spec, int32_t, int32_t)
{
    SampleRunResult r;
    // A record may be converted onto itself only at the same position, which lets one pointer
    // serve both sides. Both widths are then equal, because the same si_BytesPerSample is checked
    // against each.
    const bool inPlace = source == target;
    if (!source || !target || sourcePos < 0 || targetPos < 0 || (inPlace && sourcePos != targetPos) ||
        !IsPointerWidth(spec.sfs_SourceWidth) || !IsPointerWidth(spec.sfs_TargetWidth) ||
        source->si_BytesPerSample != spec.sfs_SourceWidth || target->si_BytesPerSample != spec.sfs_TargetWidth) {
        r.failed = true;
        return r;
    }
    count = std::min(ClipCount(count, source, sourcePos), ClipCount(count, target, targetPos));
    if (count > 0) {
        PointerPair pp;
        if (!inPlace)
            pp.reader.Reset(CreateVPointer(source, sourcePos, VP_READ, spec.sfs_SourceWidth, VP_HERE, 0));
        // The writer is opened for reading too, because in place it supplies the old values that
        // the conversion starts from.
        pp.writer.Reset(inPlace || pp.reader
                            ? CreateVPointer(target, targetPos, VP_READ | VP_WRITE | VP_REBUILD, spec.sfs_TargetWidth,
                                             VP_HERE, 0)
                            : nullptr);
        if ((!inPlace && !pp.reader) || !pp.writer) {
            r.failed = true;
        } else {
            StartProgress(pp.reader ? pp.reader : pp.writer, sourcePos, sourcePos + count, 61305);
            r = Walk(pp.reader, pp.writer, count, "ConvertPages", [&](const uint8_t* in, uint8_t* out, int32_t n) {
                // Walk hands over a null input when there is no reader, and the output page is
                // then also the input.
                ConvertValues(in ? in : out, out, n, spec);
            });
        }
    }
    RebuildOverview(target);
    return r;
}

// The kind decides how many records take part and how many values a frame has in each. Interleave
// reads two mono records into one stereo one, for example, and Split does the reverse. Records the
// kind does not use are ignored and may be null.
SampleRunResult TransferLayoutRun(LayoutTransfer kind, SampleInfo* sourceA, SampleInfo* sourceB,
                                  SampleInfo* targetA, SampleInfo* targetB, int32_t frames)
{
    SampleRunResult r;
    const bool twoSources = kind == LayoutTransfer::Average || kind == LayoutTransfer::Interleave;
    const bool twoTargets = kind == LayoutTransfer::Split || kind == LayoutTransfer::Duplicate;
    const bool stereoSource = kind == LayoutTransfer::StereoMono || kind == LayoutTransfer::Split;
    const bool stereoTarget = kind == LayoutTransfer::Interleave || kind == LayoutTransfer::Double;
    const int32_t elem = sourceA ? sourceA->si_BytesPerSample : 0;
    SampleInfo* records[4] = {sourceA, twoSources ? sourceB : nullptr, targetA, twoTargets ? targetB : nullptr};
    // Values are moved without conversion, so one differing width refuses the whole transfer.
    // Clearing the first entry sends it into the shared failure check below.
    for (SampleInfo* s : records)
        if (s && s->si_BytesPerSample != elem)
            records[0] = nullptr;
    if (!records[0] || !targetA || (twoSources && !sourceB) || (twoTargets && !targetB) || !IsPointerWidth(elem) ||
        frames < 0) {
        r.failed = true;
        return r;
    }
    // Cut to the frames every record holds.
    const int32_t srcPer = stereoSource ? 2 : 1;
    const int32_t dstPer = stereoTarget ? 2 : 1;
    // si_Length counts values, not frames: a stereo source of 1001 values yields 500 frames, and
    // the odd last value is left out.
    frames = std::min(frames, sourceA->si_Length / srcPer);
    frames = std::min(frames, targetA->si_Length / dstPer);
    if (twoSources)
        frames = std::min(frames, sourceB->si_Length);
    if (twoTargets)
        frames = std::min(frames, targetB->si_Length);
    if (frames > 0) {
        MarkBlocksDirty(targetA, 0, frames * dstPer);
        if (twoTargets)
            MarkBlocksDirty(targetB, 0, frames);
        LayoutWalk w;
        const int readers = twoSources ? 2 : 1;
        // The order of these calls fixes the pointer indexes used below: readers first, then
        // writers. The && chain stops at the first pointer that cannot be created.
        bool ok = w.Add(sourceA, srcPer, false) && (!twoSources || w.Add(sourceB, 1, false)) &&
                  w.Add(targetA, dstPer, true) && (!twoTargets || w.Add(targetB, 1, true));
        if (!ok) {
            r.failed = true;
        } else {
            StartProgress(w.p[0], 0, frames * srcPer, 61303);
            int32_t left = frames;
            while (left > 0) {
                int32_t n = std::min(left, w.WholeFrames());
                if (n <= 0) {
                    // A stereo frame can have its left value on one page and its right on the
                    // next, which the page-wise transfer cannot address. Moving this single frame
                    // by elements lets the loop return to whole stretches.
                    TransferOneFrame(kind, w, readers);
                    --left;
                    ++r.done;
                    continue;
                }
                uint8_t* a = w.p[0]->vp_Pos;
                uint8_t* b = twoSources ? w.p[1]->vp_Pos : nullptr;
                uint8_t* x = w.p[readers]->vp_Pos;
                uint8_t* y = twoTargets ? w.p[readers + 1]->vp_Pos : nullptr;
                if (elem == 4)
                    TransferFrames<float>(kind, a, b, x, y, n);
                else if (elem == 2)
                    TransferFrames<int16_t>(kind, a, b, x, y, n);
                else
                    TransferFrames<int8_t>(kind, a, b, x, y, n);
                left -= n;
                r.done += n;
                // The frames are counted before the pages change, so `done` is right even when the
                // change fails.
                if (!w.Advance(n, left > 0)) {
                    ReportPageFailure("TransferLayoutRun");
                    r.failed = true;
                    break;
                }
                if (!ContinueFlag)
                    break;
            }
        }
    }
    // The pointers went out of scope with the block above, so their level-1 work is finished.
    // After a stop or a failure this still runs, as part of the target may have changed.
    RebuildOverview(targetA);
    if (twoTargets)
        RebuildOverview(targetB);
    return r;
}
