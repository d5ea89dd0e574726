// The edit operations' calls upward, with their defaults.

#include "edit/EditHooks.h"

#include "edit/EditServices.h"
#include "edit/RangesMarkers.h"
#include "edit/TrackObjects.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"
#include "store/StoreHooks.h"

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

void InstallEditStoreHooks()
{
    gStoreHooks.NewRangeEntry = &NewRangeEntry;
    gStoreHooks.NewCursorEntry = &NewCursorEntry;
    gStoreHooks.CopyTrackObjects = &CopyTrackObjects;
    gStoreHooks.CopySampleRange = &CopySampleRange;
    gStoreHooks.CopyRangeEntries = &CopyRangeEntries;
    gStoreHooks.CopyCursorEntries = &CopyCursorEntries;
    gStoreHooks.CopyRubberBandsInRange = &CopyRubberBandsInRange;
    gStoreHooks.NewTrackSample = &NewTrackSample;
    gOpenFileHooks.GetVipEnd = &GetVipEnd;
    gOpenFileHooks.CopyCursorEntriesAt = &CopyCursorEntriesAt;
}
