/*
 * Runs one shared equaliser, gEqParams and gEqKernel, over project ranges, 16-bit test buffers and
 * the mixer's stored band filters. The first two take gEqParams as it stands and hand the samples
 * to EqProcessRange. The mixer path instead fills the set from three bands, computes the
 * coefficients in the kernel and copies its blocks back into the caller's filters. That replaces
 * the shared sections and their count, so sections set up earlier must be set up again before the
 * next filtering run.
 */
#include "effects/EqEffect.h"

#include "effects/Distortion.h"

#include "edit/WriteChecks.h"
#include "effects/EffectServices.h"
#include "effects/SampleBlocks.h"
#include "effects/EqRange.h"
#include "effects/RealTimeTest.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "store/Lists.h"
#include "store/MixTypes.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cstring>
#include <vector>

EqParams gEqParams;
EqKernel gEqKernel;
LevelDisplay gEqInputDisplay{0, 0, -100.0f};
LevelDisplay gEqOutputDisplay{0, 0, -100.0f};

// The mixer's band filters are the kernel's blocks word for word: coefficients in words 0..5,
// the run state in 6..13; word 14 is the mixer's own (the meter flag) and never written here.
static_assert(sizeof(EqBandFilter) == sizeof(EqBandBlock));
static_assert(offsetof(EqBandFilter, ef_LeftX1) == offsetof(EqBandBlock, eb_State));
static_assert(offsetof(EqBandFilter, ef_MeterFlag) == offsetof(EqBandBlock, eb_Unused));

namespace {

// A size in bytes despite the name: words 0..13 at 4 bytes each give 56, so both copies below stop
// just short of the meter flag.
constexpr size_t kBlockWords = offsetof(EqBandBlock, eb_Unused);

void ToBlock(EqBandBlock& to, const EqBandFilter& from)
{
    std::memcpy(&to, &from, kBlockWords);
}

void FromBlock(EqBandFilter& to, const EqBandBlock& from)
{
    std::memcpy(&to, &from, kBlockWords);
}

// The three mixer bands as sections of the shared set; the volume stays as it is.
void MixerSections(const MixEqBands& eq)
{
    gEqParams.ep_Count = 0;
    // The sign of the gain changes the width: 1000 Hz with Q 2 gives 500 Hz at +6 dB but 1000 Hz
    // at -6 dB.
    for (const MixEqBand& band : eq.eq_Band)
        AddEqSection(gEqParams, band.eb_Freq, band.eb_Q, band.eb_Level);
}

// Loads the staged blocks into the kernel's block positions so that their run states travel
// with them, computes and loads the coefficients without touching the states.
void ComputeMixerBlocks(const MixEqBands& eq, const EqBandFilter* const* staged, int32_t rate)
{
    for (int i = 0; i < 3; ++i)
        ToBlock(gEqKernel.ek_Blocks[i], *staged[i]);
    MixerSections(eq);
    ComputeEqResponse(gEqParams, rate);
    // Must come last: it takes the scale that ComputeEqResponse has just stored in the sections,
    // and loading the staged blocks after it would bring the old coefficients back. Passing true
    // would zero the run states just loaded.
    EqFilter(gEqParams, gEqKernel, false);
}

} // namespace

int ApplyEqToProjekt(ProjektInfo* source, ProjektInfo* target, int32_t start, int32_t end, int32_t targetStart)
{
    if (!source || !target || !CheckProjektWritable(source, 1))
        return 0;
    std::vector<SampleInfo*> targets;
    for (SampleInfo* s : ListItems<SampleInfo>(target->pi_Samples))
        targets.push_back(s);
    size_t i = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(source->pi_Samples)) {
        if (!ContinueFlag || i >= targets.size())
            break;
        // Positions arrive in frames but records are addressed in values: frame 100 of a
        // two-channel record is value 200.
        const int32_t k = ValuesPerFrame(s);
        EqProcessRange(gEqParams, gEqKernel, s, targets[i], start * k, end * k, targetStart * k, nullptr, true);
        ++i;
    }
    // Put back after the rebuild, so that the flag still tells the caller how the filtering ended.
    // A stopped run also gets here and returns 1, since part of the target may already be
    // filtered.
    const int32_t cont = ContinueFlag;
    BuildAllSubSamples(target, 1);
    ContinueFlag = cont;
    AbortCheckOn = 0;
    ++target->pi_Changes;
    EffectRedraw(target);
    EffectRedrawVips(target, 0);
    EffectSave(target);
    return 1;
}

int EqTestBuffer(PU* unit)
{
    if (!unit || !unit->pu_Projekt)
        return 0;
    AdvanceTestBuffer(unit);
    // AdvanceTestBuffer moved the position on already; this buffer starts a buffer earlier.
    const int32_t position = unit->pu_Position - unit->pu_Frames;
    SampleInfo* record = ListFirst<SampleInfo>(&unit->pu_Projekt->pi_Samples);
    auto* out = reinterpret_cast<int16_t*>(unit->pu_Data[unit->pu_Current]);
    if (!record || !out || position < 0)
        return 1;
    const int32_t channels = ValuesPerFrame(record);
    const int64_t first = static_cast<int64_t>(position) * channels;
    // Whole frames that are left in the record, and no more than the buffer takes.
    const int64_t left = std::max<int64_t>(0, record->si_Length - first) / channels * channels;
    // Output values take 2 bytes, so 4096 bytes hold 2048 values or 1024 stereo frames.
    const int64_t room = unit->pu_Bytes / 2 / channels * channels;
    const int32_t n = static_cast<int32_t>(std::min(left, room));
    if (n <= 0)
        return 1;
    // The filter call below delivers only its output, so the input peak needs a read of its own.
    // Integer records are scaled by their maximum to put full scale at 1.0; float records are
    // taken as they are.
    if (gEqInputDisplay.ld_X != 0) {
        std::vector<float> input(static_cast<size_t>(n));
        if (ReadValues(record, static_cast<int32_t>(first), input) == 1)
            PeakDbFloatScaled(&gEqInputDisplay, input.data(), n, IsFloatRecord(record) ? 1.0 : 1.0 / RecordMax(record));
    }
    EqProcessRange(gEqParams, gEqKernel, record, record, static_cast<int32_t>(first),
                   static_cast<int32_t>(first) + n, 0, out, false);
    PeakDb16(&gEqOutputDisplay, out, n);
    return 1;
}

int32_t MixerEqRate(const ProjektInfo* vip)
{
    if (PlayActive) {
        // The first unit with a project decides; when neither a unit nor CurrentProjekt has one,
        // the VIP's rate is used even during playback.
        for (const PU& u : AOUTable)
            if (u.pu_Projekt)
                return GetProjectRate(u.pu_Projekt);
        if (CurrentProjekt)
            return GetProjectRate(CurrentProjekt);
    }
    return vip ? GetProjectRate(vip) : 0;
}

void ComputeChannelEqCurve(MixMaster* master, int32_t rate)
{
    if (!master || rate <= 0)
        return;
    ComputeTrackEqCurve(master->mm_Eq, master->mm_EqFilters, rate);
}

void ComputeTrackEqCurve(const MixEqBands& eq, EqBandFilter* filters, int32_t rate)
{
    // The rate is a divisor in the coefficient formulas, and MixerEqRate may return 0.
    if (!filters || rate <= 0)
        return;
    const EqBandFilter* staged[3] = {&filters[0], &filters[1], &filters[2]};
    ComputeMixerBlocks(eq, staged, rate);
    for (int i = 0; i < 3; ++i)
        FromBlock(filters[i], gEqKernel.ek_Blocks[i]);
}

void ComputeStripEqCurve(MixTrack* track, int32_t rate)
{
    if (!track || rate <= 0)
        return;
    // Only copy 0 of each band is staged, so its run state ends up in both copies and the former
    // state of copy 1 is dropped.
    const EqBandFilter* staged[3] = {&track->mt_EqFilters[0][0], &track->mt_EqFilters[1][0],
                                     &track->mt_EqFilters[2][0]};
    ComputeMixerBlocks(track->mt_Eq, staged, rate);
    for (int i = 0; i < 3; ++i) {
        FromBlock(track->mt_EqFilters[i][1], gEqKernel.ek_Blocks[i]);
        FromBlock(track->mt_EqFilters[i][0], gEqKernel.ek_Blocks[i]);
    }
}
