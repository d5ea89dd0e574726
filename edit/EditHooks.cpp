// The edit operations' calls upward, with their defaults.

#include "edit/EditHooks.h"

#include "store/Projekt.h"

EditHooks gEditHooks;

void EditRenumberCDMarkers(ProjektInfo* project)
{
    if (project && gEditHooks.RenumberCDMarkers)
        gEditHooks.RenumberCDMarkers(project);
}

void EditUpdateTitle(ProjektInfo* project)
{
    if (project && gEditHooks.UpdateProjektTitle)
        gEditHooks.UpdateProjektTitle(project);
}

void EditRedraw(ProjektInfo* project)
{
    if (project && gEditHooks.RedrawProjekt)
        gEditHooks.RedrawProjekt(project);
}

void EditUpdateSelectionMarks(ProjektInfo* project)
{
    if (project && gEditHooks.UpdateObjectSelectionMarks)
        gEditHooks.UpdateObjectSelectionMarks(project);
}

void EditRedrawChangedTracks(ProjektInfo* project)
{
    if (project && gEditHooks.RedrawChangedTracks)
        gEditHooks.RedrawChangedTracks(project);
}

void EditRedrawMarkerBar(ProjektInfo* project)
{
    if (project && gEditHooks.RedrawMarkerBar)
        gEditHooks.RedrawMarkerBar(project);
}

void EditSetRangeInfo(ProjektInfo* project, const RangeInfo& range, int withTimeDisplay)
{
    if (!project)
        return;
    if (gEditHooks.SetRangeInfo) {
        gEditHooks.SetRangeInfo(project, &range, withTimeDisplay);
        return;
    }
    project->pi_RangeInfo = range;
    RefreshCurrentUndoProjekt(project);
}

void EditDrawRangeInfo(ProjektInfo* project, int withTimeDisplay)
{
    if (project && gEditHooks.DrawRangeInfo)
        gEditHooks.DrawRangeInfo(project, withTimeDisplay);
}

void EditRedrawTrack(ProjektInfo* project, SampleInfo* track)
{
    if (project && track && gEditHooks.RedrawTrack)
        gEditHooks.RedrawTrack(project, track);
}

void EditDrawTrackCurvesInAllSections(ProjektInfo* project, SampleInfo* track)
{
    if (project && track && gEditHooks.DrawTrackCurvesInAllSections)
        gEditHooks.DrawTrackCurvesInAllSections(project, track);
}

int EditXorDrawRubberBands(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view)
{
    if (project && track && gEditHooks.XorDrawRubberBands)
        return gEditHooks.XorDrawRubberBands(project, track, curve, view);
    return 0;
}

void EditXorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view, int curve)
{
    if (project && point && view && gEditHooks.XorCurvePointHandle)
        gEditHooks.XorCurvePointHandle(project, point, view, curve);
}

void EditXorSelectedCurvePoints(ProjektInfo* project, int curve)
{
    if (project && gEditHooks.XorSelectedCurvePoints)
        gEditHooks.XorSelectedCurvePoints(project, curve);
}

