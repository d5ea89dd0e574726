/*
 * Sets the range's length in beats, answers three yes/no questions about the current range for the
 * menu's check marks, and jumps the active section's view. The four jumps share one helper, which
 * takes a distance function and a direction; they recentre the view and leave the range as it is.
 */
#include "shell/RangeMoves.h"

#include "edit/ObjectEdges.h"
#include "edit/RangesMarkers.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayControl.h"
#include "shell/DocCommands.h"
#include "shell/Zoom.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <algorithm>
#include <utility>

namespace {

int32_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// Centres the active section's view on its middle moved by `offset`.
void CentreOnMiddle(ProjektInfo* project, int32_t (*distance)(const ProjektInfo*, int32_t), int sign)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    // Halving the difference instead of the sum keeps large positions from overflowing. A view of
    // 1000..3000 has its middle at 2000; a distance of 500 with sign -1 gives the target 1500.
    const int32_t mid = v->tsv_FirstSample + (v->tsv_LastSample - v->tsv_FirstSample) / 2;
    const int64_t target = int64_t(mid) + int64_t(sign) * distance(project, mid);
    CenterViewOn(project, v, Clamp(target, INT32_MIN, INT32_MAX));
}

} // namespace

void SetRangeLengthInBeats(ProjektInfo* project, int beats)
{
    RangeInfo r{};
    if (BeatRangeFor(project, beats, &r))
        ChangeProjektRange(project, r, 1);
}

bool RangeIsWholeProjekt(const ProjektInfo* project)
{
    if (!project)
        return false;
    const RangeInfo& r = project->pi_RangeInfo;
    // The edges are sorted first because ri_Right may lie before ri_Left. In a project of length 0
    // a cursor at 0 also counts as the whole.
    return std::min(r.ri_Left, r.ri_Right) == 0 && std::max(r.ri_Left, r.ri_Right) == project->pi_Length;
}

bool RangeIsCursorAtStart(const ProjektInfo* project)
{
    return project && project->pi_RangeInfo.ri_Left == 0 && project->pi_RangeInfo.ri_Right == 0;
}

bool RangeIsCursorAtEnd(const ProjektInfo* project)
{
    return project && project->pi_RangeInfo.ri_Left == project->pi_Length &&
           project->pi_RangeInfo.ri_Right == project->pi_Length;
}

void ViewPrevObjectEdge(ProjektInfo* project)
{
    CentreOnMiddle(project, DistanceToPrevObjectEdge, -1);
}

void ViewNextObjectEdge(ProjektInfo* project)
{
    CentreOnMiddle(project, DistanceToNextObjectEdge, 1);
}

void ViewPrevMarker(ProjektInfo* project)
{
    CentreOnMiddle(project, DistanceToPrevMarker, -1);
}

void ViewNextMarker(ProjektInfo* project)
{
    CentreOnMiddle(project, DistanceToNextMarker, 1);
}
