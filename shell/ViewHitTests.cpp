/*
 * Answers point queries for track views, rulers, marker bars and video areas from rectangles
 * stored in the project. TrackHitAt searches once for view, track and section together, and three
 * public functions each return one part of that. The marker and grid queries use only a section's
 * first visible track and pass over a section that has none. FindMarkerAt changes the current
 * marker and possibly the range unless it is probing, and MarkerBarAt inherits that effect by
 * calling it.
 */
#include "shell/ViewHitTests.h"

#include "edit/RangesMarkers.h"
#include "shell/ProjektLayout.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

#include <algorithm>

namespace {

int Sections(const ProjektInfo* project)
{
    // A stored count of 0 or less still searches section 0, and no index goes above 2.
    return std::clamp(project->pi_Displays, 1, 3);
}

bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // A rectangle whose right or bottom lies before its left or top contains no point.
    return x >= left && x <= right && y >= top && y <= bottom;
}

// The visible tracks of a section, with their index.
template <typename F>
bool ForVisibleTracks(ProjektInfo* project, int section, F&& f)
{
    // Both limits are cut to the project's own range: start -1 and end 9 with pi_Mode 6 visit
    // tracks 0 to 5. An index without a track is skipped, and the walk ends as soon as f returns
    // true.
    const int32_t start = std::max(project->pi_VisibleStartChannels[section], 0);
    const int32_t end = std::min(project->pi_VisibleEndChannels[section], project->pi_Mode);
    for (int32_t i = start; i < end; ++i)
        if (SampleInfo* t = GetProjektSample(project, i); t && f(t, i))
            return true;
    return false;
}

// The defaults are the answer for a miss, which the public functions hand on unchanged.
struct TrackHit {
    TrackSectionView* view = nullptr;
    int32_t track = -1;
    int32_t section = -1;
};

TrackHit TrackHitAt(ProjektInfo* project, int32_t x, int32_t y)
{
    TrackHit hit;
    if (!project)
        return hit;
    for (int s = 0; s < Sections(project); ++s) {
        // The lambda's return value only steers the walk; the result itself is written to the
        // captured hit.
        const bool found = ForVisibleTracks(project, s, [&](SampleInfo* t, int32_t i) {
            TrackSectionView* v = &t->si_DisplayViews[s];
            if (!Inside(x, y, v->tsv_Left - 3, v->tsv_Top - 3, v->tsv_Left + v->tsv_Width + 3,
                        v->tsv_Top + v->tsv_Height + 3))
                return false;
            hit = {v, i, s};
            return true;
        });
        // Leaving here keeps a later section from overwriting the hit.
        if (found)
            break;
    }
    return hit;
}

TrackSectionView* FirstVisibleView(ProjektInfo* project, int section)
{
    // Null when the section has no first track; callers test for that and go on to the next
    // section.
    SampleInfo* t = GetProjektSample(project, project->pi_VisibleStartChannels[section]);
    return t ? &t->si_DisplayViews[section] : nullptr;
}

bool InRulerRect(const TrackSectionView& r, int32_t x, int32_t y)
{
    // Inclusive edges would let a ruler of no size match a single point, hence the size tests.
    return r.tsv_Width > 0 && r.tsv_Height > 0
           && Inside(x, y, r.tsv_Left, r.tsv_Top, r.tsv_Left + r.tsv_Width, r.tsv_Top + r.tsv_Height);
}

}  // namespace

TrackSectionView* FindTrackViewAt(ProjektInfo* project, int32_t x, int32_t y)
{
    return TrackHitAt(project, x, y).view;
}

int32_t TrackIndexAt(ProjektInfo* project, int32_t x, int32_t y)
{
    return TrackHitAt(project, x, y).track;
}

int32_t SectionOfTrackViewAt(ProjektInfo* project, int32_t x, int32_t y)
{
    return TrackHitAt(project, x, y).section;
}

int32_t SectionIndexAt(const ProjektInfo* project, int32_t x, int32_t y)
{
    if (!project)
        return -1;
    for (int s = 0; s < Sections(project); ++s) {
        if (InRulerRect(project->pi_ValueRulers[s], x, y))
            return s;
        if (InRulerRect(project->pi_TimeRulers[s], x, y))
            return s + 3;
    }
    return -1;
}

TrackSectionView* FindMarkerAt(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags, int probing)
{
    if (!project)
        return nullptr;
    for (int s = 0; s < Sections(project); ++s) {
        TrackSectionView* v = FirstVisibleView(project, s);
        if (!v)
            continue;
        // m is the row just below the marker bar. With a view top of 140 and the grid hidden, the
        // bar covers rows 120 to 139.
        const int32_t m = v->tsv_Top - (project->pi_GridShown ? kMarkerBarHeight + 2 : 0);
        if (!Inside(x, y, v->tsv_Left - 1, m - 20, v->tsv_Left + v->tsv_Width, m - 1))
            continue;
        // Converting both pixel limits to samples keeps the tolerance constant on screen at any
        // zoom.
        const int32_t from = PixelToSample(v, x - 5), to = PixelToSample(v, x + 5);
        for (PlayListEntry* marker : ListItems<PlayListEntry>(project->pi_Markers)) {
            if (marker->pl_From < from || marker->pl_From > to)
                continue;
            if (!probing) {
                project->pi_CurrentMarker = marker;
                // With flag 4 set the marker still becomes current, but the range stays as it was.
                if (!(flags & 0x4))
                    SetRangeFromEntry(project, marker);
            }
            return v;
        }
        // The point lies in this section's bar, so the search ends here even though no marker
        // matched.
        return nullptr;
    }
    return nullptr;
}

TrackSectionView* MarkerBarAt(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags, int probing)
{
    // Runs ahead of the null test because FindMarkerAt checks the project itself. Its result is
    // ignored, since the bar counts as hit with or without a marker.
    FindMarkerAt(project, x, y, flags, probing);
    if (!project)
        return nullptr;
    for (int s = 0; s < Sections(project); ++s) {
        TrackSectionView* v = FirstVisibleView(project, s);
        if (!v)
            continue;
        const int32_t m = v->tsv_Top - (project->pi_GridShown ? kMarkerBarHeight + 2 : 0);
        if (Inside(x, y, v->tsv_Left - 1, m - 20, v->tsv_Left + v->tsv_Width, m - 1))
            return v;
    }
    return nullptr;
}

TrackSectionView* GridRulerAt(ProjektInfo* project, int32_t x, int32_t y)
{
    if (!project || !project->pi_GridShown)
        return nullptr;
    for (int s = 0; s < Sections(project); ++s) {
        TrackSectionView* v = FirstVisibleView(project, s);
        // v is tested first, as a section may have no first track. The rows end directly above the
        // view.
        if (v && Inside(x, y, v->tsv_Left - 1, v->tsv_Top - kMarkerBarHeight - 2, v->tsv_Left + v->tsv_Width,
                        v->tsv_Top - 1))
            return v;
    }
    return nullptr;
}

bool VideoAreaAt(const ProjektInfo* project, int32_t x, int32_t y)
{
    if (!project)
        return false;
    // A rectangle with equal top and bottom is skipped, because the inclusive comparison would
    // otherwise match its single row.
    for (const ViewRect* r : {&project->pi_VideoStrip, &project->pi_VideoFrameA, &project->pi_VideoFrameB})
        if (r->vr_Top != r->vr_Bottom && Inside(x, y, r->vr_Left, r->vr_Top, r->vr_Right, r->vr_Bottom))
            return true;
    return false;
}
