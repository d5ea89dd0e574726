// The edit operations' dialogs and what they tell the windows and the participants.

#include "edit/EditHooks.h"

#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"

EditHooks gEditHooks;

void EditRenumberCDMarkers(ProjektInfo* project)
{
    if (project)
        NotifyMarkersChanged(project);
}

void EditUpdateTitle(ProjektInfo* project)
{
    if (project)
        ProjektViews().TitleChanged(project);
}

void EditRedraw(ProjektInfo* project)
{
    if (project)
        ProjektViews().ProjektChanged(project);
}

void EditUpdateSelectionMarks(ProjektInfo* project)
{
    if (project)
        ProjektViews().ObjectsChanged(project);
}

void EditRedrawMarkerBar(ProjektInfo* project)
{
    if (project)
        ProjektViews().MarkersChanged(project);
}

void EditSetRangeInfo(ProjektInfo* project, const RangeInfo& range, int withTimeDisplay)
{
    if (!project)
        return;
    const RangeInfo before = project->pi_RangeInfo;
    project->pi_RangeInfo = range;
    RefreshCurrentUndoProjekt(project);
    ProjektViews().RangeChanged(project, before, withTimeDisplay);
}

void EditDrawRangeInfo(ProjektInfo* project, int withTimeDisplay)
{
    if (project)
        ProjektViews().RangeChanged(project, project->pi_RangeInfo, withTimeDisplay);
}

void EditRedrawTrack(ProjektInfo* project, SampleInfo* track)
{
    if (project && track)
        ProjektViews().TrackChanged(project, track);
}

void EditDrawTrackCurvesInAllSections(ProjektInfo* project, SampleInfo* track)
{
    if (project && track)
        ProjektViews().CurvesChanged(project, track);
}

int EditXorDrawRubberBands(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view)
{
    return project && track ? ProjektViews().XorCurve(project, track, curve, view) : 0;
}

void EditXorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view, int curve)
{
    if (project && point && view)
        ProjektViews().XorCurvePointHandle(project, point, view, curve);
}

void EditXorSelectedCurvePoints(ProjektInfo* project, int curve)
{
    if (project)
        ProjektViews().XorSelectedCurvePoints(project, curve);
}

void EditXorObjectOutlines(ProjektInfo* project)
{
    if (project)
        ProjektViews().XorObjectOutlines(project);
}

void EditXorLassoRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (project)
        ProjektViews().XorLassoRect(project, x1, y1, x2, y2);
}

