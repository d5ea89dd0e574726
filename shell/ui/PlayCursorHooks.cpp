#include "shell/ui/PlayCursorHooks.h"

#include "engine/PlayClock.h"
#include "platform/ui/Gdi.h"
#include "shell/ui/ProjektDraw.h"
#include "shell/ui/ViewDraw.h"
#include "shell/ui/Zub4View.h"
#include "store/Projekt.h"

namespace {

void InvertPlayCursor(ProjektInfo* project, int32_t track, int32_t display, int32_t position, int rangeForm)
{
    SampleInfo* record = GetProjektSample(project, track);
    if (!record || display < 0 || display > 2)
        return;
    TrackSectionView* view = &record->si_DisplayViews[display];
    if (rangeForm) {
        RangeInfo cursor{};
        cursor.ri_Left = cursor.ri_Right = position;
        DrawRangeRect(project, track, view, &cursor);
        return;
    }
    ViewDC dc(project);
    if (!dc)
        return;
    dc->SetROP2(R2_NOT);
    DrawCursorLine(project, view, position, dc.get());
}

// The views that follow the cursor moved (the cursor is off meanwhile): only the views whose
// interval changed are drawn, shifted by whole pixels where they can be.
void RedrawMovedViews(ProjektInfo* project)
{
    RedrawChangedViews(project, 1);
}

} // namespace

void InstallPlayCursorHooks()
{
    gPlayCursorHooks.InvertPlayCursor = &InvertPlayCursor;
    gPlayCursorHooks.RedrawChangedViews = &RedrawMovedViews;
}
