// The edit operations' dialogs and what they tell the windows and the participants.

#include "edit/EditHooks.h"

#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"

namespace {

// The windows in use while none are installed: every dialog is cancelled, a recording is kept.
class NoEditWindows final : public IEditWindows {};

NoEditWindows g_noWindows;
IEditWindows* g_windows = nullptr;

} // namespace

IEditWindows::~IEditWindows() = default;

int IEditWindows::EditMediaLink(int32_t)
{
    return -1;
}

int IEditWindows::ChooseColor(uint32_t*)
{
    return 0;
}

int IEditWindows::AskName(int, char*, int)
{
    return 0;
}

int IEditWindows::AskKeepRecording(ProjektInfo*)
{
    return 1;
}

uint32_t IEditWindows::PaletteEntry(int)
{
    return 0;
}

int IEditWindows::XorCurve(ProjektInfo*, SampleInfo*, int, TrackSectionView*)
{
    return 0;
}

void IEditWindows::XorCurvePointHandle(ProjektInfo*, PlayListEntry*, TrackSectionView*, int) {}
void IEditWindows::XorSelectedCurvePoints(ProjektInfo*, int) {}
void IEditWindows::XorObjectOutlines(ProjektInfo*) {}
void IEditWindows::XorLassoRect(ProjektInfo*, int32_t, int32_t, int32_t, int32_t) {}
void IEditWindows::ObjectInfoChanged(ProjektInfo*, PlayListEntry*, int) {}
void IEditWindows::CurvePointInfoChanged(ProjektInfo*, PlayListEntry*, int) {}

IEditWindows* SetEditWindows(IEditWindows* windows)
{
    IEditWindows* previous = g_windows;
    g_windows = windows;
    return previous;
}

IEditWindows& EditWindows()
{
    return g_windows ? *g_windows : g_noWindows;
}

bool HasEditWindows()
{
    return g_windows != nullptr;
}

IEditWindows* InstalledEditWindows()
{
    return g_windows;
}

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
    return project && track ? EditWindows().XorCurve(project, track, curve, view) : 0;
}

void EditXorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view, int curve)
{
    if (project && point && view)
        EditWindows().XorCurvePointHandle(project, point, view, curve);
}

void EditXorSelectedCurvePoints(ProjektInfo* project, int curve)
{
    if (project)
        EditWindows().XorSelectedCurvePoints(project, curve);
}

void EditXorObjectOutlines(ProjektInfo* project)
{
    if (project)
        EditWindows().XorObjectOutlines(project);
}

void EditXorLassoRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (project)
        EditWindows().XorLassoRect(project, x1, y1, x2, y2);
}

