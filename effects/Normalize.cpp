/*
 * Measures peaks and scales samples so that the loudest one reaches a chosen share of full scale;
 * it also swaps channels and rescales float data. PrepareNormalize leaves the measured peak in
 * NormalizePeak, while the scaling functions for waves take a peak as an argument and turn it into
 * a factor per record with NormalizeFactor. Wave projects have their samples rewritten block by
 * block, whereas PK_VIP projects only get new object volumes. Edits of wave data raise the change
 * counter and rebuild the overviews of the changed range, because FindPeak reads long ranges from
 * them.
 */
#include "effects/Normalize.h"
#include "store/WavTransaction.h"

#include "edit/WaveEdits.h"
#include "edit/SaveAs.h"
#include "edit/WriteChecks.h"
#include "effects/EffectServices.h"
#include "effects/SampleBlocks.h"
#include "platform/StringTable.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <vector>

// Percent of full scale to scale to; NormalizeObjects does not use it.
float NormalizePercent = 100.0f;
// Set by PrepareNormalize, also to 0 when the range is silent.
int32_t NormalizePeak = 0;

namespace {

// Even, so that a block never splits a stereo pair; the interleaved swap in SwapChannels relies on
// it.
constexpr int32_t kBlockValues = 1 << 16;
constexpr double kFloatFullScale = 8388607.0;
// Ranges up to this many frames are measured value by value.
constexpr int32_t kExactPeakFrames = 32000;


std::vector<SampleInfo*> Channels(ProjektInfo* project)
{
    std::vector<SampleInfo*> out;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        out.push_back(s);
    return out;
}

// The largest magnitude of values [from, to) of a record (a channel or an overview level).
double PeakOfValues(SampleInfo* record, int32_t from, int32_t to)
{
    to = std::min(to, record->si_Length);
    double peak = 0.0;
    std::vector<float> block;
    for (int32_t pos = from; pos < to && ContinueFlag;) {
        const int32_t n = std::min(kBlockValues, to - pos);
        block.resize(n);
        // A failed read or a stop ends the search with the peak found so far, which may be too
        // low.
        if (!ReadValues(record, pos, block))
            break;
        for (float v : block)
            peak = std::max(peak, std::fabs(static_cast<double>(v)));
        pos += n;
    }
    return peak;
}

// Scales values [from, from + count) of the source into the destination at to.
void ScaleValues(SampleInfo* source, SampleInfo* destination, int32_t from, int32_t to, int32_t count,
                 float factor)
{
    count = std::max(0, std::min({count, source->si_Length - from, destination->si_Length - to}));
    std::vector<float> block;
    for (int32_t done = 0; done < count && ContinueFlag;) {
        const int32_t n = std::min(kBlockValues, count - done);
        block.resize(n);
        if (!ReadValues(source, from + done, block))
            break;
        // Bytes take the scaled value converted toward zero, as their store has always done:
        // a normalized 8-bit range never rounds above the level it was scaled to.
        if (destination->si_BytesPerSample == 1)
            for (float& v : block)
                v = std::trunc(v * factor);
        else
            for (float& v : block)
                v = v * factor;
        if (!WriteValues(destination, to + done, block, true))
            break;
        done += n;
    }
}

} // namespace

int32_t FullScaleValue(const SampleInfo* record)
{
    switch (record->si_BytesPerSample) {
    case 1:
        return 127;
    case 2:
        return 32767;
    default:
        return 8388607;
    }
}

// Takes frames, not values. The result is on the integer scale of FullScaleValue, so a float peak
// of 0.5 comes back as 4194303.5.
double FindPeak(SampleInfo* record, int32_t from, int32_t to)
{
    if (!record || to <= from)
        return 0.0;
    const int32_t c = ValuesPerFrame(record);
    const int32_t a = c * from, b = c * to;
    double peak = 0.0;
    SampleInfo* level1 = record->si_SubSample;
    if (to - from <= kExactPeakFrames || !level1) {
        peak = PeakOfValues(record, a, b);
    } else {
        // Whole groups of 128 values come from their overview value; the partial groups at
        // both ends are read exactly.
        const int32_t headEnd = (a / kOverviewRatio + 1) * kOverviewRatio;
        const int32_t tailStart = (b / kOverviewRatio) * kOverviewRatio;
        peak = PeakOfValues(record, a, std::min(headEnd, b));
        // For a mono range of 100 to 40000 the head reads values 100 to 128, this line overview
        // entries 1 to 312, and the tail values 39936 to 40000. A start exactly on a group
        // boundary still has its first group read value by value.
        peak = std::max(peak, PeakOfValues(level1, a / kOverviewRatio + 1, b / kOverviewRatio));
        peak = std::max(peak, PeakOfValues(record, std::max(tailStart, a), b));
    }
    if (IsFloatRecord(record))
        peak *= kFloatFullScale;
    return peak;
}

int32_t ProjektPeak(ProjektInfo* wave, int32_t from, int32_t to)
{
    if (!IsWave(wave))
        return 0;
    int32_t peak = 0;
    for (SampleInfo* s : Channels(wave)) {
        // The cast drops the fraction, so a float record that stays below 1/8388607 counts as
        // silent.
        peak = std::max(peak, static_cast<int32_t>(FindPeak(s, from, to)));
        // Once a record's full scale is reached the remaining channels are skipped, so the result
        // is then not necessarily the largest magnitude.
        if (peak >= FullScaleValue(s))
            break;
    }
    return peak;
}

int32_t ObjectsPeak(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return 0;
    int32_t peak = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects)) {
            if (!(object->pl_ObjFlags & OBJ_SELECTED) || !IsWave(object->pl_Projekt))
                continue;
            peak = std::max(peak, ProjektPeak(object->pl_Projekt, object->pl_SrcStart, object->pl_SrcEnd));
            if (object->pl_Sample && peak >= FullScaleValue(object->pl_Sample))
                return peak;
        }
    return peak;
}

// The factor is full scale times the percentage over the peak. Four-byte records scale to 1.0, so
// a float peak is first taken back from the integer scale. At 100 percent a 16-bit peak of 16384
// gives about 2.0, and so does a float peak of 4194303. Without a peak the factor 1 leaves the
// values alone.
float NormalizeFactor(const SampleInfo* record, int32_t peak, float percent)
{
    if (peak <= 0)
        return 1.0f;
    const int32_t full = FullScaleValue(record);
    const long double f = full <= 32768 ? full : 1.0L;
    long double p = peak;
    if (IsFloatRecord(record))
        p = static_cast<float>(peak) / 8388607.0L;
    return static_cast<float>(f * percent * 0.01L / p);
}

// The caller must have set ContinueFlag, as a 0 on entry would skip the scaling. One peak serves
// all channels, which keeps the balance between them.
int NormalizeInPlace(ProjektInfo* project, int32_t peak)
{
    if (!project)
        return 0;
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    if (l == r) {
        MsgNeedRange();
        return 0;
    }
    if (peak == 0)
        return 1;
    for (SampleInfo* s : Channels(project)) {
        if (!ContinueFlag)
            break;
        const int32_t c = ValuesPerFrame(s);
        const int32_t end = std::min(c * r, s->si_Length);
        ScaleValues(s, s, c * l, c * l, end - c * l, NormalizeFactor(s, peak, NormalizePercent));
    }
    AbortCheckOn = 0;
    ++project->pi_Changes;
    // After a stop the blocks already scaled stay changed, so the overviews are rebuilt all the
    // same. The flag is saved around the rebuild so that the caller can still see the stop.
    const int32_t cont = ContinueFlag;
    BuildSubSamplesForRange(project, l, r - l);
    ContinueFlag = cont;
    EffectRedraw(project);
    EffectSave(project);
    EffectRedrawVips(project, 0);
    return 1;
}

int NormalizeToCopy(ProjektInfo* source, ProjektInfo* destination, int32_t left, int32_t right, int32_t offset,
                    int32_t peak)
{
    if (!source || !destination)
        return 0;
    if (left == right) {
        MsgNeedRange();
        return 0;
    }
    AbortCheckOn = 1;
    ContinueFlag = 1;
    const std::vector<SampleInfo*> a = Channels(source), b = Channels(destination);
    for (size_t i = 0; i < a.size() && i < b.size() && ContinueFlag; ++i) {
        // The source's layout sets both positions, so the destination must be interleaved the same
        // way. Channels pair up by list order, and surplus ones on either side are left out.
        const int32_t c = ValuesPerFrame(a[i]);
        ScaleValues(a[i], b[i], c * left, c * offset, c * (right - left), NormalizeFactor(a[i], peak, NormalizePercent));
    }
    AbortCheckOn = 0;
    ++destination->pi_Changes;
    const int32_t cont = ContinueFlag;
    BuildSubSamplesForRange(destination, offset, right - left);
    ContinueFlag = cont;
    EffectRedraw(destination);
    EffectSave(destination);
    return 1;
}

int NormalizeObjects(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return 0;
    const int32_t peak = ObjectsPeak(vip);
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects)) {
            if (!(object->pl_ObjFlags & OBJ_SELECTED) || !object->pl_Sample)
                continue;
            const int64_t full = FullScaleValue(object->pl_Sample);
            // A peak at full scale gives 65535, and a peak of 16384 in a 16-bit object gives
            // 131066. The product can pass the 32-bit range, as 8388607 times 65535 does, hence
            // the 64-bit arithmetic and the cap before the cast.
            const int64_t gain = peak > 0 ? full * 65535 / peak : INT32_MAX;
            object->pl_Volume = static_cast<int32_t>(std::min<int64_t>(gain, INT32_MAX));
        }
    CreateUndoProjekt(vip, IdsObjectNormalizing);
    EffectRedraw(vip);
    return 0;
}

int SwapChannels(ProjektInfo* project, int32_t left, int32_t right)
{
    if (!IsWave(project))
        return 0;
    if (left == right) {
        MsgNeedRange();
        return 0;
    }
    const std::vector<SampleInfo*> ch = Channels(project);
    if (ch.empty())
        return 0;
    if (ch[0]->si_Channels == 2) {
        std::vector<float> block;
        for (int32_t pos = 2 * left; pos < 2 * right && ContinueFlag;) {
            const int32_t n = std::min(kBlockValues, 2 * right - pos);
            block.resize(n);
            if (!ReadValues(ch[0], pos, block))
                break;
            for (int32_t i = 0; i + 1 < n; i += 2)
                std::swap(block[i], block[i + 1]);
            WriteValues(ch[0], pos, block);
            pos += n;
        }
    } else if (ch.size() == 2) {
        std::vector<float> x, y;
        for (int32_t pos = left; pos < right && ContinueFlag;) {
            const int32_t n = std::min(kBlockValues, right - pos);
            x.resize(n);
            y.resize(n);
            if (!ReadValues(ch[0], pos, x) || !ReadValues(ch[1], pos, y))
                break;
            // Both pieces are in memory before this first write, because it replaces the data that
            // the second write needs.
            WriteValues(ch[0], pos, y);
            WriteValues(ch[1], pos, x);
            pos += n;
        }
    } else {
        // Nothing to swap: say so and report the refusal rather than a finished swap.
        MsgBoxText(GetResString(IdsMonoSwap));
        return 0;
    }
    AbortCheckOn = 0;
    ++project->pi_Changes;
    EffectRedraw(project);
    EffectSave(project);
    const int32_t cont = ContinueFlag;
    BuildSubSamplesForRange(project, left, right - left);
    ContinueFlag = cont;
    EffectRedrawVips(project, 0);
    return 1;
}

// Brings values on the 24-bit integer scale down to 1.0, so 8388607 becomes 1. The first record's
// si_Bits decides for all channels. No undo copy is taken here; FloatScalingCommand does that
// beforehand.
void ScaleFloatProjekt(ProjektInfo* project)
{
    if (!IsWave(project))
        return;
    const std::vector<SampleInfo*> ch = Channels(project);
    if (ch.empty() || ch[0]->si_Bits != 32)
        return;
    for (SampleInfo* s : ch) {
        if (!ContinueFlag)
            break;
        std::vector<float> block;
        for (int32_t pos = 0; pos < s->si_Length && ContinueFlag;) {
            const int32_t n = std::min(kBlockValues, s->si_Length - pos);
            block.resize(n);
            if (!ReadValues(s, pos, block))
                break;
            for (float& v : block)
                v = static_cast<float>(v * (1.0 / 8388607.0));
            WriteValues(s, pos, block);
            pos += n;
        }
    }
    const int32_t cont = ContinueFlag;
    BuildSubSamplesForRange(project, 0, project->pi_Length);
    ContinueFlag = cont;
    ++project->pi_Changes;
    EffectRedraw(project);
    EffectSave(project);
    EffectRedrawVips(project, 0);
}

int FloatScalingCommand(ProjektInfo* project)
{
    AbortCheckOn = 1;
    ContinueFlag = 1;
    AbortWarningKind = 4;
    int result = 0;
    if (CheckProjektWritable(project, 1) && IsWave(project)) {
        WavTransaction step(project, 0, WJ_EDIT, WavTransaction::Keeps::Everything, project->pi_Length);
        // The undo copy has to exist before the samples are overwritten, and it is not attempted
        // when the transaction did not open. A refusal at either point leaves the result at 0.
        if (step.Ok() &&
            TakeUndoCopy(project, 0, project->pi_Length, 0, project->pi_Length, UNDO_REPLACE, kUndoFloatScaling)) {
            ScaleFloatProjekt(project);
            result = step.Finish(1);
        }
    }
    AbortCheckOn = 0;
    AbortWarningKind = 0;
    ContinueFlag = 1;
    return result;
}

// For other project kinds NormalizePeak keeps its old value, so only a return of 1 makes it
// usable. An empty wave range has peak 0 and brings up the same message as silence.
int PrepareNormalize(ProjektInfo* project)
{
    int32_t peak = 0;
    if (IsWave(project))
        peak = ProjektPeak(project, project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right);
    else if (project && project->pi_Kind == PK_VIP)
        peak = ObjectsPeak(project);
    else
        return 0;
    NormalizePeak = peak;
    if (peak <= 0) {
        MsgBoxId(IdsOnlyZeros, MB_OK);
        return 0;
    }
    return 1;
}

// In a project that is not a wave the first selected object with a sample, in track order, decides
// for all. With nothing to go by, the 16-bit scale is used.
int32_t NormalizeReferenceFullScale(const ProjektInfo* project)
{
    if (!project)
        return 32767;
    if (project->pi_Kind == PK_WAVE) {
        const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
        return first ? FullScaleValue(first) : 32767;
    }
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
            if ((object->pl_ObjFlags & OBJ_SELECTED) && object->pl_Sample)
                return FullScaleValue(object->pl_Sample);
    return 32767;
}

// Shows the gain that normalizing would apply: full scale 32767, peak 16384 and 100 percent print
// +6.020 dB. The guard keeps zero out of the division and the logarithm.
void FormatNormalizeDifference(int32_t full, int32_t peak, double percent, char* out, int size)
{
    if (percent <= 0.0 || peak <= 0) {
        std::snprintf(out, size, "-90 dB");
        return;
    }
    std::snprintf(out, size, "%+3.3f dB", 20.0 * std::log10(full * percent / (peak * 100.0)));
}
