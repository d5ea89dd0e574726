/*
 * Carries the common parts of a range command: the constructor fixes the range, Begin opens the
 * transaction and takes the undo copy, the caller changes the records, and Finish rebuilds, saves
 * and closes. Finish uses the transaction that Begin creates, so it may follow only a Begin that
 * returned true.
 */
#include "effects/RangeStep.h"

#include <algorithm>

#include "edit/SaveAs.h"
#include "edit/WaveEdits.h"
#include "effects/EffectServices.h"
#include "store/Lists.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"

std::vector<SampleInfo*> ChannelRecords(ProjektInfo* project)
{
    std::vector<SampleInfo*> out;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        out.push_back(s);
    return out;
}

RangeStep::RangeStep(ProjektInfo* project) : m_project(project)
{
    if (!IsWave(project) || project->pi_Length <= 0)
        return;
    // The stored ends may be in either order, so 500 and 200 give the range 200 to 500.
    const int32_t l = std::max(0, std::min(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right));
    const int32_t r = std::min(std::max(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right), project->pi_Length);
    if (l >= r) {
        MsgNeedRange();
        return;
    }
    m_left = l;
    m_right = r;
}

bool RangeStep::Begin(int32_t undoKind)
{
    if (!HasRange())
        return false;
    m_step.emplace(m_project, m_left, WJ_EDIT, WavTransaction::Keeps::Everything, m_right);
    // The abort state is set only after both succeed, so a refused step leaves the global flags
    // alone.
    if (!m_step->Ok() || !TakeUndoCopy(m_project, m_left, m_right, m_left, m_right, UNDO_REPLACE, undoKind))
        return false;
    AbortCheckOn = 1;
    ContinueFlag = 1;
    return true;
}

int RangeStep::Finish(int32_t first, int32_t count, bool redrawVips)
{
    if (count > 0) {
        // The overview is whole again even after an abort; the abort state stays the work's.
        const int32_t cont = ContinueFlag;
        BuildSubSamplesForRange(m_project, first, count);
        ContinueFlag = cont;
    }
    AbortCheckOn = 0;
    ContinueFlag = 1;
    EffectRedraw(m_project);
    EffectSave(m_project);
    if (redrawVips)
        EffectRedrawVips(m_project, 0);
    return m_step->Finish(1);
}
