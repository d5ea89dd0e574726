/*
 * Finds what a point touches by comparing it with the rectangles stored in the project's records.
 * Most searches walk the shown sections in order and end at the first one that shows no tracks.
 * TrackViewAt does the full track search, and three short functions each pass on one field of its
 * result. MarkerBarSection is the shared test behind both marker functions. FindMarkerAt, and
 * MarkerBarAt through it, can also change the current marker and the range, so a caller that only
 * wants to look must pass probeOnly.
 */
#include "shell/ViewHitTest.h"

#include "edit/RangesMarkers.h"
#include "shell/ProjektLayout.h"
#include "shell/WindowButtons.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

#include <algorithm>

namespace {

int Sections(const ProjektInfo* project)
{
    // Keeps section indices within 0 to 2 whatever the stored count is: 0 still gives one section
    // and 7 gives three. SectionIndexAt relies on this, since its s + 3 must not collide with a
    // plain s.
    return std::clamp(project->pi_Displays, 1, 3);
}

bool Inside(int32_t v, int32_t lo, int32_t hi)
{
    // Both ends count, so left 10 with width 100 is hit from x = 10 through x = 110.
    return v >= lo && v <= hi;
}

SampleInfo* FirstVisibleTrack(ProjektInfo* project, int section)
{
    // May yield null; MarkerBarSection and GridRulerAt skip the section in that case.
    return GetProjektSample(project, project->pi_VisibleStartChannels[section]);
}

// The sections that show at least one track (the layout stops at the first that shows none).
bool SectionShowsTracks(const ProjektInfo* project, int section)
{
    return project->pi_VisibleStartChannels[section] < project->pi_VisibleEndChannels[section];
}

// The section whose marker bar contains the point, -1 when none; the bar spans the first
// visible track horizontally and the 20 pixels above it (above the grid ruler when shown).
int MarkerBarSection(ProjektInfo* project, int32_t x, int32_t y)
{
    for (int s = 0; s < Sections(project); ++s) {
        if (!SectionShowsTracks(project, s))
            break;
        SampleInfo* t = FirstVisibleTrack(project, s);
        if (!t)
            continue;
        const TrackSectionView& v = t->si_DisplayViews[s];
        // m is the first row below the bar. With a track top of 100 and no grid the bar covers
        // rows 80 to 99; with the grid it moves up by the rows that GridRulerAt tests, so the two
        // areas never overlap.
        const int32_t m = v.tsv_Top - (project->pi_GridShown ? kMarkerBarHeight + 2 : 0);
        if (Inside(x, v.tsv_Left - 1, v.tsv_Left + v.tsv_Width) && Inside(y, m - kMarkerBarSpan, m - 1))
            return s;
    }
    return -1;
}

bool HasTracks(const ProjektInfo* project)
{
    // The null test comes first, which lets callers pass a null project straight in.
    return project && !IsListEmpty(&project->pi_Samples) && project->pi_Mode > 0;
}

} // namespace

TrackViewHit TrackViewAt(ProjektInfo* project, int32_t x, int32_t y)
{
    TrackViewHit hit;
    if (!HasTracks(project))
        return hit;
    for (int s = 0; s < Sections(project); ++s) {
        if (!SectionShowsTracks(project, s))
            break;
        int32_t index = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
            // Counted before the visibility test, so hidden tracks are included and th_Index is
            // the position in the whole list. With visible channels 2 to 5, the first track tested
            // has index 2 and the last has 4.
            const int32_t j = index++;
            if (j < project->pi_VisibleStartChannels[s] || j >= project->pi_VisibleEndChannels[s])
                continue;
            TrackSectionView& v = t->si_DisplayViews[s];
            // The grown rectangles of neighbouring tracks can overlap, and the earlier track then
            // wins. A view with top 100 and height 50 takes rows 97 to 153, even where the next
            // view's slack begins at 148.
            if (Inside(x, v.tsv_Left - kTrackViewSlack, v.tsv_Left + v.tsv_Width + kTrackViewSlack)
                && Inside(y, v.tsv_Top - kTrackViewSlack, v.tsv_Top + v.tsv_Height + kTrackViewSlack)) {
                // Points into the track's own record and is no copy, so it must not be kept longer
                // than the track.
                hit.th_View = &v;
                hit.th_Track = t;
                hit.th_Index = j;
                hit.th_Section = s;
                return hit;
            }
        }
    }
    return hit;
}

TrackSectionView* FindTrackViewAt(ProjektInfo* project, int32_t x, int32_t y)
{
    return TrackViewAt(project, x, y).th_View;
}

int32_t TrackIndexAt(ProjektInfo* project, int32_t x, int32_t y)
{
    return TrackViewAt(project, x, y).th_Index;
}

int32_t SectionOfTrackViewAt(ProjektInfo* project, int32_t x, int32_t y)
{
    return TrackViewAt(project, x, y).th_Section;
}

int32_t SectionIndexAt(const ProjektInfo* project, int32_t x, int32_t y)
{
    if (!HasTracks(project))
        return -1;
    // The size tests are needed because edges are inclusive: a ruler of width 0 would otherwise
    // still match the column at its left edge.
    auto in = [x, y](const TrackSectionView& r) {
        return r.tsv_Width > 0 && r.tsv_Height > 0 && Inside(x, r.tsv_Left, r.tsv_Left + r.tsv_Width)
            && Inside(y, r.tsv_Top, r.tsv_Top + r.tsv_Height);
    };
    for (int s = 0; s < Sections(project); ++s) {
        if (!SectionShowsTracks(project, s))
            break;
        if (in(project->pi_ValueRulers[s]))
            return s;
        // Tested after the vertical ruler, which therefore wins on a shared edge. Section 1 yields
        // 1 or 4.
        if (in(project->pi_TimeRulers[s]))
            return s + 3;
    }
    return -1;
}

TrackSectionView* FindMarkerAt(ProjektInfo* project, int32_t x, int32_t y, uint32_t mouseFlags, int probeOnly,
                               PlayListEntry** marker)
{
    // Cleared before any return, so a miss never leaves an old pointer with the caller.
    if (marker)
        *marker = nullptr;
    if (!HasTracks(project))
        return nullptr;
    const int s = MarkerBarSection(project, x, y);
    if (s < 0)
        return nullptr;
    // Needs no null check, because MarkerBarSection only returns a section whose first visible
    // track exists.
    TrackSectionView* v = &FirstVisibleTrack(project, s)->si_DisplayViews[s];
    // The slack is converted from pixels to samples, so the reach on screen stays the same at
    // every zoom. At 100 samples per pixel it is about 500 samples to each side.
    const int32_t lo = PixelToSample(v, x - kMarkerSlack);
    const int32_t hi = PixelToSample(v, x + kMarkerSlack);
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        // The first match in the list is taken, even if a later marker lies nearer to the point.
        if (m->pl_Left < lo || m->pl_Left > hi)
            continue;
        if (marker)
            *marker = m;
        if (!probeOnly) {
            project->pi_CurrentMarker = m;
            if (!(mouseFlags & MOUSE_SHIFT))
                SetRangeFromEntry(project, m);
        }
        return v;
    }
    return nullptr;
}

TrackSectionView* MarkerBarAt(ProjektInfo* project, int32_t x, int32_t y, uint32_t mouseFlags, int probeOnly)
{
    // Called for its effect on marker and range; its result is dropped because a point on an empty
    // stretch of the bar must still return a view.
    FindMarkerAt(project, x, y, mouseFlags, probeOnly);
    if (!HasTracks(project))
        return nullptr;
    const int s = MarkerBarSection(project, x, y);
    return s < 0 ? nullptr : &FirstVisibleTrack(project, s)->si_DisplayViews[s];
}

TrackSectionView* GridRulerAt(ProjektInfo* project, int32_t x, int32_t y)
{
    if (!HasTracks(project) || !project->pi_GridShown)
        return nullptr;
    for (int s = 0; s < Sections(project); ++s) {
        if (!SectionShowsTracks(project, s))
            break;
        SampleInfo* t = FirstVisibleTrack(project, s);
        if (!t)
            continue;
        TrackSectionView& v = t->si_DisplayViews[s];
        // The ruler fills the rows directly above the track, ending at the row before tsv_Top.
        if (Inside(x, v.tsv_Left - 1, v.tsv_Left + v.tsv_Width)
            && Inside(y, v.tsv_Top - kMarkerBarHeight - 2, v.tsv_Top - 1))
            return &v;
    }
    return nullptr;
}

int VideoAreaAt(const ProjektInfo* project, int32_t x, int32_t y)
{
    if (!project)
        return 0;
    // These rectangles store right and bottom edges, not width and height, so nothing is added
    // before the comparison.
    for (const ViewRect* r : {&project->pi_VideoStrip, &project->pi_VideoFrameA, &project->pi_VideoFrameB})
        if (r->vr_Top != r->vr_Bottom && Inside(x, r->vr_Left, r->vr_Right) && Inside(y, r->vr_Top, r->vr_Bottom))
            return 1;
    return 0;
}

int32_t ValueSpanToPixels(const TrackSectionView* view, double span)
{
    // For example, a height of 200 with values from 1 down to -1 turns a span of 0.5 into 200 *
    // 0.5 / 2 = 50 pixels. A negative span gives a negative count.
    const double band = double(view->tsv_TopValue) - double(view->tsv_BottomValue);
    if (band == 0.0)
        return 0;
    return static_cast<int32_t>(view->tsv_Height * span / band);
}

int32_t SampleSpanToPixels(const TrackSectionView* view, double samples)
{
    const double width = double(view->tsv_LastSample) - double(view->tsv_FirstSample);
    // Without this test the division could produce an infinity, which has no valid conversion to
    // an integer.
    if (width == 0.0)
        return 0;
    return static_cast<int32_t>(view->tsv_Width * samples / width);
}

int32_t SectionWindowButtonAt(const ProjektInfo* project, int32_t x, int32_t y)
{
    if (!HasTracks(project))
        return -1;
    for (int s = 0; s < Sections(project); ++s) {
        if (!SectionShowsTracks(project, s))
            break;
        // The buttons of all sections lie in one flat array, section after section, so button 1 of
        // section 2 is entry 9.
        for (int k = 0; k < kSectionWindowButtons; ++k)
            if (PtInWindowButton(&project->pi_WindowButtons[s * kSectionWindowButtons + k], x, y))
                return s * kSectionWindowButtons + k;
    }
    return -1;
}
