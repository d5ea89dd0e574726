#include "effects/ClassicRange.h"
#include "store/WavTransaction.h"

#include "edit/SaveAs.h"
#include "edit/WaveEdits.h"
#include "effects/EchoRange.h"
#include "effects/EffectServices.h"
#include "effects/SampleBlocks.h"
#include "effects/Fade.h"
#include "effects/Filters.h"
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

namespace {

bool RangeOf(ProjektInfo* project, int32_t* l, int32_t* r)
{
    if (!IsWave(project) || project->pi_Length <= 0)
        return false;
    *l = std::min(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right);
    *r = std::max(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right);
    *l = std::max(0, *l);
    *r = std::min(*r, project->pi_Length);
    if (*l >= *r) {
        MsgNeedRange();
        return false;
    }
    return true;
}

std::vector<SampleInfo*> Channels(ProjektInfo* project)
{
    std::vector<SampleInfo*> out;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        out.push_back(s);
    return out;
}

void Finish(ProjektInfo* project, int32_t first, int32_t count)
{
    const int32_t cont = ContinueFlag;
    BuildSubSamplesForRange(project, first, count);
    ContinueFlag = cont;
    AbortCheckOn = 0;
    ContinueFlag = 1;
    ++project->pi_Changes;
    EffectRedraw(project);
    EffectRedrawVips(project, 0);
    EffectSave(project);
}

} // namespace

int FadeProjektRange(ProjektInfo* project, int32_t startPercent, int32_t endPercent, int32_t c)
{
    int32_t l = 0, r = 0;
    if (!RangeOf(project, &l, &r))
        return 0;
    WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything, r);
    if (!step.Ok() || !TakeUndoCopy(project, l, r, l, r, UNDO_REPLACE, kUndoFade))
        return 0;
    AbortCheckOn = 1;
    ContinueFlag = 1;
    const FadeCurve curve = FadeSetup(startPercent, endPercent, c);
    for (SampleInfo* s : Channels(project)) {
        if (!ContinueFlag)
            break;
        const int32_t k = ValuesPerFrame(s);
        FadeRecord(curve, s, k * l, k * r);
    }
    // FadeRecord has faded the overview levels itself.
    AbortCheckOn = 0;
    ContinueFlag = 1;
    ++project->pi_Changes;
    EffectRedraw(project);
    EffectSave(project);
    EffectRedrawVips(project, 0);
    return step.Finish(1);
}

int EchoProjektRange(ProjektInfo* project, int32_t delayMs, int32_t decay)
{
    int32_t l = 0, r = 0;
    if (!RangeOf(project, &l, &r))
        return 0;
    const int32_t d = EchoDelayFrames(GetProjectRate(project), delayMs);
    if (const int32_t message = CheckEchoRange(r - l, d)) {
        MsgBoxId(message, MB_OK);
        return 0;
    }
    WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything, r);
    if (!step.Ok() || !TakeUndoCopy(project, l, r, l, r, UNDO_REPLACE, kUndoEcho))
        return 0;
    AbortCheckOn = 1;
    ContinueFlag = 1;
    for (SampleInfo* s : Channels(project)) {
        if (!ContinueFlag)
            break;
        const int32_t k = ValuesPerFrame(s);
        EchoRecord(s, k * (l + d), k * l, k * (r - l - d), decay);
    }
    Finish(project, l + d, r - l - d);
    return step.Finish(1);
}

int FilterProjektRange(ProjektInfo* project, const FilterSettings& settings)
{
    int32_t l = 0, r = 0;
    if (!RangeOf(project, &l, &r))
        return 0;
    WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything, r);
    if (!step.Ok() || !TakeUndoCopy(project, l, r, l, r, UNDO_REPLACE, kUndoFilter))
        return 0;
    AbortCheckOn = 1;
    ContinueFlag = 1;
    const double rate = GetProjectRate(project);
    for (SampleInfo* s : Channels(project)) {
        if (!ContinueFlag)
            break;
        const int32_t k = ValuesPerFrame(s);
        FilterRecord(settings, rate, s, k * l, k * r);
    }
    Finish(project, l, r - l);
    return step.Finish(1);
}
