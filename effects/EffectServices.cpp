/*
 * Passes the follow-up work of an effect on to the views, the store and the play engine. Each call
 * checks its own precondition first, so a null project, a non-wave project or stopped playback
 * makes it do nothing.
 */
#include "effects/EffectServices.h"

#include "edit/RangesMarkers.h"
#include "edit/WaveEdits.h"
#include "engine/play/PlayControl.h"
#include "store/Export.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/TrackView.h"

void EffectRedraw(ProjektInfo* project)
{
    if (project)
        ProjektViews().ProjektChanged(project);
}

void EffectSave(ProjektInfo* project)
{
    if (project && project->pi_Kind == PK_WAVE)
        SaveWaveProjekt(project);
}

void EffectRedrawVips(ProjektInfo* wave, int countChange)
{
    if (wave && wave->pi_Kind == PK_WAVE)
        RedrawVipsUsingProjekt(wave, countChange);
}

void EffectResetViews(ProjektInfo* project)
{
    if (project)
        ResetViewRanges(project);
}

void EffectSetRange(ProjektInfo* project, int32_t left, int32_t right)
{
    if (!project)
        return;
    // Starts from a copy of the current range, so ChangeProjektRange gets the fields other than
    // left and right with their present values.
    RangeInfo range = project->pi_RangeInfo;
    range.ri_Left = left;
    range.ri_Right = right;
    ChangeProjektRange(project, range, 0);
}

void EffectStopPlay()
{
    if (EnginePlaying)
        StopPlay();
}
