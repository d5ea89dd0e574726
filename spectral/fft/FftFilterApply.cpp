/*
 * Runs a spectral filter over a stretch of a project, choosing the engine call by how the channels
 * are stored. The engine state is process-wide, so the mode, and offline the restart and test
 * settings, are set before the run. The curves are sized first, and offline the applied settings
 * are noted last.
 */
#include "spectral/fft/FftFilterApply.h"

#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterEffect.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/SpectralParams.h"
#include "store/Lists.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"

namespace {

// Gives null when the list has no record at that index.
SampleInfo* ChannelRecord(const ProjektInfo* project, int index)
{
    int i = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        if (i++ == index)
            return s;
    return nullptr;
}

int32_t CountRecords(const ProjektInfo* project)
{
    int32_t n = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        (void)s;
        ++n;
    }
    return n;
}

} // namespace

int ApplyFftFilter(ProjektInfo* project, ProjektInfo* target, int32_t start, int32_t end, int32_t mode)
{
    if (!project || !target)
        return 0;
    SampleInfo* first = ChannelRecord(project, 0);
    if (!first)
        return 0;
    FftEngineControl& ctl = FftEngine();
    // Any other mode leaves the engine's current one in force.
    if (mode >= 1 && mode <= 3)
        ctl.effectMode = mode;
    // The dehisser's stage is in place whenever the engine runs in its mode.
    if (mode == kFxDehisser)
        InstallDehissStage();
    int32_t from = start, length = end - start;
    // In real time start and end are ignored and the caller's test layout and channel stay
    // untouched.
    if (ctl.realTime) {
        from = project->pi_RangeInfo.ri_Left;
        length = project->pi_RangeInfo.ri_Right - project->pi_RangeInfo.ri_Left;
    } else {
        ctl.restartState = kRestartIdle;
        ctl.testChannel = 0;
        ctl.testLayout = 2;
    }
    // An empty or reversed range counts as done: start 500, end 500 gives 0 and returns 1.
    if (length <= 0)
        return 1;
    ResizeFilterCurves();
    if (!WorkingSpectralParams.s.CurvesValid)
        return 1;
    const int32_t records = CountRecords(project);
    int result = 1;
    // A single interleaved record holds both channels, hence 2 channels at stride 2.
    if (first->si_Channels == 2) {
        result = FftFilterRange(1, first, nullptr, from, length, 0, records == 1 ? 2 : records, 2, 2, 0, 0);
    } else if (records == 2 && CountRecords(target) == 2) {
        result = FftFilterRange(1, first, ChannelRecord(project, 1), from, length, 0, 2, 1, 1, 0, 0);
    } else {
        result = FftFilterRange(1, first, nullptr, from, length, 0, 1, 1, 1, 0, 0);
    }
    if (!ctl.realTime) {
        BuildAllSubSamples(target, 0);
        ProjektViews().ProjektChanged(target);
        NoteAppliedFftFilter();
    }
    return result;
}
