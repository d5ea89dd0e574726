/*
 * Passes the mouse events of the project view to the object drag engine, together with the track
 * view under the pointer, or index -1 where there is none.
 */
#include "shell/ObjectMouse.h"

#include "edit/ObjectDrag.h"
#include "shell/PlaybackModes.h"
#include "shell/ViewHitTest.h"
#include "shell/ViewKeys.h"
#include "shell/ViewMouse.h"

void ObjectMouseDown(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags, int32_t)
{
    const TrackViewHit hit = TrackViewAt(project, x, y);
    // Only PRESS_RANGE starts a range drag; after other results the press stays with the engine.
    if (BeginObjectDragAt(project, hit.th_View, hit.th_View ? hit.th_Index : -1, x, y, flags) == PRESS_RANGE)
        BeginRangeDrag(project, x, y, flags);
}

void ObjectMouseMove(ProjektInfo* project, int32_t x, int32_t y, int32_t, uint32_t flags)
{
    const TrackViewHit hit = TrackViewAt(project, x, y);
    DragObjectsAt(project, hit.th_View, hit.th_View ? hit.th_Index : -1, x, y, flags);
}

void ObjectMouseUp(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags)
{
    // A nonzero result hands the release on, so that the range drag is ended too.
    if (EndObjectDragAt(project, flags))
        EndRangeDrag(project, x, y);
}

int ObjectLassoRunning()
{
    return ObjectDrag.lasso != 0 ? 1 : 0;
}

int ObjectDoubleClick(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags)
{
    const TrackViewHit hit = TrackViewAt(project, x, y);
    return BringObjectWindowToTopAt(project, hit.th_View, hit.th_View ? hit.th_Index : -1, x, y, flags);
}
