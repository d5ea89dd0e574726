/*
 * Applies a fade, an echo or filters to the selected range of a wave project. The three functions
 * share one sequence: RangeStep supplies the borders in frames, Begin opens the step under an undo
 * code, the channel records are processed one after another while ContinueFlag is set, and Finish
 * gives the return value.
 */
#include "effects/ClassicRange.h"
#include "store/WavTransaction.h"

#include "edit/SaveAs.h"
#include "edit/WaveEdits.h"
#include "effects/EchoRange.h"
#include "effects/EffectServices.h"
#include "effects/SampleBlocks.h"
#include "effects/Fade.h"
#include "effects/Filters.h"
#include "effects/RangeStep.h"
#include "engine/play/OutputUnits.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"

#include <algorithm>
#include <vector>

int FadeProjektRange(ProjektInfo* project, int32_t startPercent, int32_t endPercent, int32_t c)
{
    RangeStep step(project);
    if (!step.Begin(kUndoFade))
        return 0;
    const int32_t l = step.Left(), r = step.Right();
    const FadeCurve curve = FadeSetup(startPercent, endPercent, c);
    for (SampleInfo* s : ChannelRecords(project)) {
        if (!ContinueFlag)
            break;
        // Borders are in frames, the kernels count values: with k = 2, frames 100 to 200 become
        // values 200 to 400.
        const int32_t k = ValuesPerFrame(s);
        FadeRecord(curve, s, k * l, k * r);
    }
    // FadeRecord has faded the overview levels itself.
    return step.Finish(l, 0, true);
}

int EchoProjektRange(ProjektInfo* project, int32_t delayMs, int32_t decay)
{
    RangeStep step(project);
    if (!step.HasRange())
        return 0;
    const int32_t l = step.Left(), r = step.Right();
    const int32_t d = EchoDelayFrames(GetProjectRate(project), delayMs);
    // Checked before Begin, so a refused echo takes no undo copy.
    if (const int32_t message = CheckEchoRange(r - l, d)) {
        MsgBoxId(message, MB_OK);
        return 0;
    }
    if (!step.Begin(kUndoEcho))
        return 0;
    for (SampleInfo* s : ChannelRecords(project)) {
        if (!ContinueFlag)
            break;
        const int32_t k = ValuesPerFrame(s);
        // With l = 1000, r = 5000, d = 1000 and k = 2 this passes the starts 4000 and 2000 and a
        // count of 6000 values.
        EchoRecord(s, k * (l + d), k * l, k * (r - l - d), decay);
    }
    return step.Finish(l + d, r - l - d, true);
}

int FilterProjektRange(ProjektInfo* project, const FilterSettings& settings)
{
    RangeStep step(project);
    if (!step.Begin(kUndoFilter))
        return 0;
    const int32_t l = step.Left(), r = step.Right();
    const double rate = GetProjectRate(project);
    for (SampleInfo* s : ChannelRecords(project)) {
        if (!ContinueFlag)
            break;
        const int32_t k = ValuesPerFrame(s);
        FilterRecord(settings, rate, s, k * l, k * r);
    }
    // Passes the length of the range, where the fade passes 0 because its overview levels are done
    // already.
    return step.Finish(l, r - l, true);
}
