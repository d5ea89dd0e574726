/*
 * Changes the samples of wave projects in place, one channel record after the other. The range
 * commands let RangeStep open the transaction, take the undo copy and finish up; halving and
 * doubling the sample count do this themselves, because length, rate and positions change too.
 * Value-by-value work goes through TransformValues, which hands blocks of floats to a lambda and
 * writes them back, while reversing, halving and doubling move whole frames in their own loops.
 * The sample loops watch the global ContinueFlag, so it must be set before they start.
 */
#include "effects/RangeOps.h"

#include "edit/Compaction.h"
#include "store/WavTransaction.h"

#include "edit/Curves.h"
#include "edit/PositionUpdate.h"
#include "edit/WriteChecks.h"
#include "store/SampleRuns.h"
#include "edit/SaveAs.h"
#include "edit/WaveEdits.h"
#include "effects/EffectServices.h"
#include "effects/RangeStep.h"
#include "effects/SampleBlocks.h"
#include "engine/play/OutputUnits.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/PlayList.h"
#include "store/SystemBase.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Counted in values, not frames. The loops that move whole frames divide it further, since a frame
// can hold two values.
constexpr int32_t kBlockValues = 1 << 16;

// Float records pass unlimited, so a value beyond ±1.0 survives and a later halving can bring it
// back. In an integer record whatever goes past the limit is lost.
float Clamp(const SampleInfo* record, double v)
{
    if (IsFloatRecord(record))
        return static_cast<float>(v);
    return static_cast<float>(std::clamp<double>(v, RecordMin(record), RecordMax(record)));
}

// Runs fn(values, firstValueIndex) over [from, to) of the record block by block, writing each
// block back, with the text in the progress display; stops when the user aborts.
template <class Fn>
void TransformValues(SampleInfo* record, int32_t from, int32_t to, int textId, Fn fn)
{
    std::vector<float> block;
    StartProgressGlobal(from, to, textId);
    // The destructor ends the progress display on every way out, including the returns after a
    // failed read or write.
    struct EndsProgress {
        ~EndsProgress() { StopProgress(); }
    } ends;
    // The flag is tested between blocks, so an abort leaves whole blocks behind: those already
    // written stay changed, the rest is untouched.
    for (int32_t pos = from; pos < to && ContinueFlag;) {
        SetProgress(pos);
        const int32_t n = std::min(kBlockValues, to - pos);
        block.resize(n);
        if (!ReadValues(record, pos, block))
            return;
        // The lambda gets the offset from the start of the stretch, not the position in the
        // record, so a pattern such as "every second value" runs on unbroken from block to block.
        fn(std::span<float>(block), pos - from);
        if (!WriteValues(record, pos, block))
            return;
        pos += n;
    }
}

// The progress display of an operation that moves whole channel records one after the other.
class ChannelProgress {
public:
    ChannelProgress(ProjektInfo* project, int textId) { StartProgressGlobal(0, project->pi_Mode, textId); }
    ~ChannelProgress() { StopProgress(); }
    ChannelProgress(const ChannelProgress&) = delete;
    ChannelProgress& operator=(const ChannelProgress&) = delete;
    void Next() { SetProgress(m_done++); }

private:
    int32_t m_done = 0;
};

// Brings every overview level of the stretch up to date; the abort state of the operation is
// kept.
void RebuildOverview(ProjektInfo* project, int32_t first, int32_t count)
{
    // Kept over the rebuild so that the caller finds the flag as it was, whatever the rebuild does
    // with it.
    const int32_t cont = ContinueFlag;
    BuildSubSamplesForRange(project, first, count);
    ContinueFlag = cont;
}

} // namespace

int ScaleAmplitude2(ProjektInfo* project, int direction)
{
    RangeStep step(project);
    if (!step.Begin(kUndoAmplitude))
        return 0;
    const int32_t l = step.Left(), r = step.Right();
    for (SampleInfo* s : ChannelRecords(project)) {
        if (!ContinueFlag)
            break;
        // The range is in frames but TransformValues counts values: with two values per frame,
        // frames 100 to 200 become values 200 to 400.
        const int32_t c = ValuesPerFrame(s);
        TransformValues(s, l * c, r * c, IdsChangingAmplitude, [s, direction](std::span<float> v, int32_t) {
            for (float& x : v) {
                // Integer halving is an arithmetic shift and rounds down: 3 becomes 1 and -3
                // becomes -2. Doubling an integer can leave the format and is clamped, so halving
                // afterwards doesn't bring back a value that hit the limit.
                if (IsFloatRecord(s))
                    x = direction > 0 ? x * 2.0f : x * 0.5f;
                else if (direction < 0)
                    x = static_cast<float>(static_cast<int32_t>(x) >> 1);
                else
                    x = Clamp(s, static_cast<double>(static_cast<int32_t>(x) * 2));
            }
        });
    }
    return step.Finish(l, r - l, true);
}

int InvertPhase(ProjektInfo* project, int mask)
{
    RangeStep step(project);
    if (!step.Begin(kUndoInvert))
        return 0;
    const int32_t l = step.Left(), r = step.Right();
    int32_t index = 0;
    for (SampleInfo* s : ChannelRecords(project)) {
        if (!ContinueFlag)
            break;
        const int32_t c = ValuesPerFrame(s);
        const bool interleaved = c == 2;
        // Without interleaving, record 0 is the left channel and record 1 the right, and further
        // records take part only with mask 3. An interleaved record holds both channels, so it
        // takes part here and the stride below picks the values.
        const bool takesPart = mask == 3 || interleaved || (index == 0 && (mask & 1)) || (index == 1 && (mask & 2));
        // Counted before the skip, so that a record left out still moves the numbering on.
        ++index;
        if (!takesPart)
            continue;
        // In an interleaved record mask 1 inverts the left values only, mask 2 the right ones.
        const int32_t first = interleaved && mask == 2 ? 1 : 0;
        const int32_t stride = interleaved && mask != 3 ? 2 : 1;
        // With mask 2 on an interleaved record, first is 1 and stride 2, so offsets 1, 3, 5 are
        // inverted; with stride 1 each offset matches. The clamp is needed for the lowest integer:
        // -32768 inverted is 32768, one more than 16 bits can hold.
        TransformValues(s, l * c, r * c, IdsInverting, [s, first, stride](std::span<float> v, int32_t base) {
            for (size_t i = 0; i < v.size(); ++i)
                if ((base + int32_t(i)) % stride == first % stride)
                    v[i] = Clamp(s, -static_cast<double>(v[i]));
        });
    }
    return step.Finish(l, r - l, false);
}

int ReverseRange(ProjektInfo* project)
{
    RangeStep step(project);
    if (!step.Begin(kUndoReverse))
        return 0;
    const int32_t l = step.Left(), r = step.Right();
    ChannelProgress progress(project, IdsReversing);
    for (SampleInfo* s : ChannelRecords(project)) {
        if (!ContinueFlag)
            break;
        progress.Next();
        const int32_t c = ValuesPerFrame(s);
        // Frames swap from both ends inward, a block of frames from each end at a time; frames
        // stay whole, so left values stay left.
        int32_t a = l, b = r;
        std::vector<float> front, back;
        while (a < b && ContinueFlag) {
            // At most half of the remaining frames, so the two blocks can't overlap. For the range
            // 10 to 15, k is 2: frames 10 and 11 trade places with 13 and 14, then k is 0 and the
            // middle frame 12 stays where it is.
            const int32_t k = std::min((b - a) / 2, kBlockValues / 2);
            if (k == 0)
                break;
            front.resize(k * c);
            back.resize(k * c);
            // Both ends are in memory before either is written. If one read fails, neither block
            // of this pair has been changed.
            if (!ReadValues(s, a * c, front) || !ReadValues(s, (b - k) * c, back))
                break;
            std::vector<float> newFront(k * c), newBack(k * c);
            for (int32_t f = 0; f < k; ++f)
                for (int32_t ch = 0; ch < c; ++ch) {
                    // The order of frames is turned within the block while ch stays the same: with
                    // k = 2, the first new front frame is the last frame of the back block.
                    newFront[f * c + ch] = back[(k - 1 - f) * c + ch];
                    newBack[f * c + ch] = front[(k - 1 - f) * c + ch];
                }
            WriteValues(s, a * c, newFront);
            WriteValues(s, (b - k) * c, newBack);
            a += k;
            b -= k;
        }
    }
    return step.Finish(l, r - l, true);
}

int DifferentiateRange(ProjektInfo* project)
{
    RangeStep step(project);
    if (!step.Begin(kUndoDifferentiate))
        return 0;
    const int32_t l = step.Left(), r = step.Right();
    for (SampleInfo* s : ChannelRecords(project)) {
        // Skips the record but not the command: the step still finishes normally for a project
        // with 8-bit records.
        if (s->si_BytesPerSample == 1)
            continue;
        const int32_t c = ValuesPerFrame(s);
        // These two live outside the lambda because the difference must reach across block
        // borders; they start afresh for each record.
        bool started = false;
        float prev = 0.0f;
        TransformValues(s, l * c, r * c, IdsChangingAmplitude, [s, &started, &prev](std::span<float> v, int32_t) {
            for (float& x : v) {
                // The first value is its own predecessor and becomes 0, so the value before the
                // range plays no part. The values 5, 8, 6 turn into 0, 3, -2.
                if (!started) {
                    prev = x;
                    started = true;
                }
                // The input value is kept before x is overwritten, since the next difference needs
                // the input and not the result.
                const float old = x;
                x = Clamp(s, static_cast<double>(x) - prev);
                prev = old;
            }
        });
    }
    return step.Finish(l, r - l, true);
}

int HalveSampleCount(ProjektInfo* project)
{
    if (!IsWave(project) || project->pi_Length <= 0)
        return 0;
    const int32_t n = project->pi_Length;
    // An odd last frame is dropped: 7 frames become 3.
    const int32_t half = n / 2;
    WavTransaction step(project, 0);
    // The entry gets both the old length n and the new length half, and is taken before the first
    // block overwrites any input.
    if (!step.Ok() || !TakeUndoCopy(project, 0, n, 0, half, UNDO_REPLACE, kUndoHalve))
        return 0;
    AbortCheckOn = 1;
    ContinueFlag = 1;
    AbortWarningKind = 2;
    ChannelProgress progress(project, IdsHalving);
    for (SampleInfo* s : ChannelRecords(project)) {
        if (!ContinueFlag)
            break;
        progress.Next();
        const int32_t c = ValuesPerFrame(s);
        const bool isFloat = IsFloatRecord(s);
        std::vector<float> in, out;
        // Output frame k reads input frames 2k and 2k + 1, which lie at or after k: writing from
        // the start never overwrites input still to be read.
        for (int32_t k0 = 0; k0 < half && ContinueFlag;) {
            // Counted in output frames; the read below takes twice as many input frames.
            const int32_t k = std::min(kBlockValues / 2, half - k0);
            in.resize(2 * k * c);
            out.resize(k * c);
            if (!ReadValues(s, 2 * k0 * c, in))
                break;
            for (int32_t f = 0; f < k; ++f)
                for (int32_t ch = 0; ch < c; ++ch) {
                    // Integers are averaged with a division that rounds toward zero, so -3 and 0
                    // give -1. The shift in MixSampleInto would give -2.
                    const float a = in[2 * f * c + ch], b = in[(2 * f + 1) * c + ch];
                    out[f * c + ch] = isFloat ? (a + b) * 0.5f
                                              : static_cast<float>((static_cast<int32_t>(a) + static_cast<int32_t>(b)) / 2);
                }
            WriteValues(s, k0 * c, out);
            k0 += k;
        }
    }
    // The count drops only after the loop, which still reads input frames up to 2 * half - 1.
    SetProjektSampleCount(project, half);
    project->pi_Length = half;
    // Integer division, so an odd rate loses its half: 11025 becomes 5512.
    SetProjectRate(project, project->pi_SampleRate / 2);
    // Gets the old length n, although pi_Length already holds the new one.
    UpdatePositionsAfterEdit(project, n, 0, 0, EDIT_HALVE, 0.5, 1);
    RangeInfo range = project->pi_RangeInfo;
    EffectSetRange(project, range.ri_Left / 2, range.ri_Right / 2);
    RebuildOverview(project, 0, half);
    EffectRedraw(project);
    EffectSave(project);
    AbortCheckOn = 0;
    ContinueFlag = 1;
    AbortWarningKind = 0;
    return step.Finish(1);
}

int DoubleSampleCount(ProjektInfo* project)
{
    if (!IsWave(project) || project->pi_Length <= 0)
        return 0;
    // Refused before the transaction opens and before anything is copied, so there is nothing to
    // undo.
    if (IsProjektSampleUsed(project)) {
        MsgBoxId(IdsUsedByVipNoGrow, MB_OK);
        return 0;
    }
    const int32_t n = project->pi_Length;
    WavTransaction step(project, 0);
    if (!step.Ok() || !TakeUndoCopy(project, 0, n, 0, 2 * n, UNDO_REPLACE, kUndoDouble))
        return 0;
    // The records must have their new size before the loop, because it starts by writing the last
    // output frames, up to 2 * n - 1.
    if (!ResizeProjektChannels(project, 2 * n)) {
        SetProjektSampleCount(project, n);
        return 0;
    }
    AbortCheckOn = 1;
    ContinueFlag = 1;
    AbortWarningKind = 2;
    ChannelProgress progress(project, IdsDoubling);
    for (SampleInfo* s : ChannelRecords(project)) {
        if (!ContinueFlag)
            break;
        progress.Next();
        const int32_t c = ValuesPerFrame(s);
        const bool isFloat = IsFloatRecord(s);
        std::vector<float> in, out;
        // From the end backwards: output frames 2k and 2k + 1 lie at or after input frame k, so
        // no input still to be read is overwritten. Frame 0 has no frame before it and repeats
        // input frame 0 instead of reading before the record.
        for (int32_t k1 = n; k1 > 0 && ContinueFlag;) {
            // A quarter, because each input frame gives two output frames of up to two values:
            // 16384 input frames fill at most 65536 output values.
            const int32_t k0 = std::max(0, k1 - kBlockValues / 4);
            // One frame more is read in front of the block, since output frame 2 * k0 averages
            // input frames k0 - 1 and k0. That frame still holds input, as nothing below 2 * k1
            // has been written yet.
            const int32_t readFrom = std::max(0, k0 - 1);
            in.resize((k1 - readFrom) * c);
            out.resize(2 * (k1 - k0) * c);
            if (!ReadValues(s, readFrom * c, in))
                break;
            // Inputs 10, 20, 30 become 10, 10, 15, 20, 25, 30: each input lands on an odd frame,
            // and the even frame before it holds the average with its predecessor.
            for (int32_t k = k0; k < k1; ++k)
                for (int32_t ch = 0; ch < c; ++ch) {
                    const float cur = in[(k - readFrom) * c + ch];
                    const float prev = k > 0 ? in[(k - 1 - readFrom) * c + ch] : cur;
                    out[(2 * (k - k0) + 1) * c + ch] = cur;
                    out[2 * (k - k0) * c + ch] =
                        isFloat ? (prev + cur) * 0.5f
                                : static_cast<float>((static_cast<int32_t>(prev) + static_cast<int32_t>(cur)) / 2);
                }
            WriteValues(s, 2 * k0 * c, out);
            k1 = k0;
        }
    }
    project->pi_Length = 2 * n;
    SetProjectRate(project, project->pi_SampleRate * 2);
    RangeInfo range = project->pi_RangeInfo;
    EffectSetRange(project, range.ri_Left * 2, range.ri_Right * 2);
    UpdatePositionsAfterEdit(project, n, 0, 0, EDIT_DOUBLE, 2.0, 1);
    RebuildOverview(project, 0, 2 * n);
    EffectRedraw(project);
    EffectSave(project);
    AbortCheckOn = 0;
    ContinueFlag = 1;
    AbortWarningKind = 0;
    return step.Finish(1);
}

int RemoveDCOffset(ProjektInfo* project, int32_t left, int32_t right)
{
    if (!IsWave(project))
        return 0;
    if (left == right) {
        MsgNeedRange();
        return 0;
    }
    // Unlike the other commands, this one doesn't set ContinueFlag; the caller must have set it,
    // or the loop ends before the first record.
    for (SampleInfo* s : ChannelRecords(project)) {
        if (!ContinueFlag)
            break;
        const int32_t c = ValuesPerFrame(s);
        for (int32_t ch = 0; ch < c; ++ch) {
            // Each channel of an interleaved record gets its own mean: the right one starts at the
            // second value and steps by 2.
            const double mean = GetMeanValue(s, c * left + ch, c * right, c);
            // For the right channel the stretch ends one value past the range, but that value is
            // never hit by the step. With frames 10 to 12 it covers values 21 to 24, of which only
            // 21 and 23 change.
            AddOffset(s, c * left + ch, c * (right - left), -mean, c);
        }
    }
    RebuildOverview(project, left, right - left);
    AbortCheckOn = 0;
    ++project->pi_Changes;
    EffectRedraw(project);
    EffectRedrawVips(project, 0);
    EffectSave(project);
    return 1;
}

void MixSampleInto(SampleInfo* source, SampleInfo* destination, int32_t from, int32_t count)
{
    if (!source || !destination || source->si_BytesPerSample != destination->si_BytesPerSample)
        return;
    // Cut to what both records hold after from; a start past either end gives 0, and then nothing
    // is mixed.
    count = std::max(0, std::min({count, source->si_Length - from, destination->si_Length - from}));
    const bool isFloat = IsFloatRecord(destination);
    std::vector<float> src;
    TransformValues(destination, from, from + count, IdsMixing, [&](std::span<float> d, int32_t offset) {
        src.resize(d.size());
        ReadValues(source, from + offset, src);
        // The average of two values can't leave the format, so no clamp is needed. The shift
        // rounds down: 3 and -6 give -2.
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = isFloat ? (d[i] + src[i]) * 0.5f
                           : static_cast<float>((static_cast<int32_t>(d[i]) + static_cast<int32_t>(src[i])) >> 1);
    });
}

void MixWithClip(SampleInfo* source, SampleInfo* destination, int32_t sourceFrom, int32_t destinationFrom,
                 int32_t count)
{
    // The sum clamped to the format is the clip mix's own run; one kernel serves both.
    MixSampleRun(source, destination, sourceFrom, destinationFrom, count);
}

void AddOffset(SampleInfo* record, int32_t from, int32_t count, double offset, int32_t step)
{
    if (!record || step <= 0)
        return;
    const int32_t to = std::min(from + count, record->si_Length);
    // The step counts from the first value of the stretch. Integer records are rounded to the
    // nearest value, so an offset smaller than one half leaves them as they are.
    TransformValues(record, from, to, IdsRemovingDc, [record, offset, step](std::span<float> v, int32_t base) {
        for (size_t i = 0; i < v.size(); ++i)
            if ((base + int32_t(i)) % step == 0)
                v[i] = Clamp(record, IsFloatRecord(record) ? v[i] + offset : std::round(v[i] + offset));
    });
}

double GetMeanValue(SampleInfo* record, int32_t from, int32_t to, int32_t step)
{
    if (!record || step <= 0 || to <= from)
        return 0.0;
    to = std::min(to, record->si_Length);
    double sum = 0.0;
    int64_t count = 0;
    std::vector<float> block;
    for (int32_t pos = from; pos < to && ContinueFlag;) {
        const int32_t n = std::min(kBlockValues, to - pos);
        block.resize(n);
        if (!ReadValues(record, pos, block))
            break;
        // Counted from the start of the stretch, as in AddOffset, so both pick the same values
        // when called with the same start and step.
        for (int32_t i = 0; i < n; ++i)
            if ((pos - from + i) % step == 0) {
                sum += block[i];
                ++count;
            }
        pos += n;
    }
    // The count is 0 when the first read fails or the stretch lies past the record's end; the mean
    // is then 0 instead of a division by zero.
    return count ? sum / static_cast<double>(count) : 0.0;
}


int HalveVipSampleCount(ProjektInfo* vip)
{
    if (!IsVip(vip) || !SysBase)
        return 0;
    // All tracks are searched before the first change, so one read-only source refuses the whole
    // command and no project is left half done.
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (IsReadOnlyHDProjekt(o->pl_Projekt)) {
                MsgBoxId(IdsReadOnlySources, MB_OK);
                return 0;
            }
    if (GetUiBridge().AskQuestion2(GetResString(IdsAllProjectsWarning), GetResString(IdsProceed),
                                   GetResString(IdsCancelQuestion)) != 1)
        return 0;
    // The waves are collected from the list of open projects, not from the objects, so a wave that
    // several objects play is halved once. The list is also complete before the first wave
    // changes.
    std::vector<ProjektInfo*> waves;
    for (ProjektInfo* wave : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (IsWave(wave) && IsProjektUsedByVip(vip, wave))
            waves.push_back(wave);
    for (ProjektInfo* wave : waves) {
        HalveSampleCount(wave);
        // Every VIP's objects that play it follow; those VIPs count the change and lose their
        // undo snapshots, which hold the old positions.
        ForEachObjectOfChannel(wave, 2);
    }
    // The old length is kept because the position update below needs it after pi_Length has been
    // halved.
    const int32_t n = vip->pi_Length;
    vip->pi_Length = n / 2;
    SetProjectRate(vip, GetProjectRate(vip) / 2);
    UpdatePositionsAfterEdit(vip, n, 0, 0, EDIT_HALVE, 0.5, 1);
    HalveTrackCurves(vip);
    ++vip->pi_Changes;
    EffectRedraw(vip);
    return 1;
}
