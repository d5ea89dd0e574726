// What lies under a point of a project window: track views, marker bars, rulers.
//
// Points are logical view coordinates (x along the timeline); every edge is inclusive. A track
// view is hit within 3 pixels of its rectangle, a marker within 5 pixels of its position.
// Sections are searched in order 0, 1, 2 and their visible tracks in order; the first hit wins.
// A project without sections or tracks hits nothing. GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct TrackSectionView;

TrackSectionView* FindTrackViewAt(ProjektInfo* project, int32_t x, int32_t y);
// The track index / section of that view, -1 when none.
int32_t TrackIndexAt(ProjektInfo* project, int32_t x, int32_t y);
int32_t SectionOfTrackViewAt(ProjektInfo* project, int32_t x, int32_t y);
// i in the vertical ruler of section i, i + 3 in its horizontal ruler, -1 elsewhere.
int32_t SectionIndexAt(const ProjektInfo* project, int32_t x, int32_t y);
// The marker under the point in a section's marker bar: returns the first visible track's view
// of that section (null: no marker hit). Unless probing, the marker becomes current and,
// without Shift (flag 4), the range moves to it.
TrackSectionView* FindMarkerAt(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags, int probing);
// FindMarkerAt, then the view of the section whose marker bar holds the point, markers or not.
TrackSectionView* MarkerBarAt(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags, int probing);
// While the grid is shown: the view of the section whose grid ruler holds the point.
TrackSectionView* GridRulerAt(ProjektInfo* project, int32_t x, int32_t y);
// Whether the point lies in one of the project's non-empty video rectangles.
bool VideoAreaAt(const ProjektInfo* project, int32_t x, int32_t y);
