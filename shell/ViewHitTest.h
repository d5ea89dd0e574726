// What lies under a point of a project window: track views, rulers, marker bars, the grid
// ruler and the video areas.
//
// The mouse, cursor-shape, wheel and drop code ask these questions; they read only the
// rectangles that the layout (shell/ProjektLayout.h) left in the project's records, so they
// run without a window. Points are logical view coordinates (x along the timeline; the caller
// swaps x and y for vertical tracks) and every edge is inclusive. Track views are hit within 3
// pixels of their rectangle, markers within 5 pixels of their position. A project without
// sections or tracks hits nothing (null, -1 or 0).
//
// GUI thread only.
#pragma once

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;
struct TrackSectionView;

// Mouse flags as the window system reports them with a press or a move.
enum : uint32_t {
    MOUSE_LBUTTON = 0x1,
    MOUSE_RBUTTON = 0x2,
    MOUSE_SHIFT = 0x4,
    MOUSE_CONTROL = 0x8,
    MOUSE_MBUTTON = 0x10,
    MOUSE_ALT = 0x20,  // Alt held (the object drag's live redraw, edit/ObjectDrag.h DRAG_KEY_ALT)
};

// How far around a track view and a marker a point still hits them.
inline constexpr int32_t kTrackViewSlack = 3;
inline constexpr int32_t kMarkerSlack = 5;
// The height of a section's marker bar above its first track (grid ruler not counted).
inline constexpr int32_t kMarkerBarSpan = 20;

// The track view under a point: view, track, its index in the project and its section.
struct TrackViewHit {
    TrackSectionView* th_View = nullptr;
    SampleInfo* th_Track = nullptr;
    int32_t th_Index = -1;
    int32_t th_Section = -1;
};

// The first track view (sections 0, 1, 2 as shown, visible tracks in order) whose rectangle
// grown by 3 pixels on every side contains the point; th_View null when none.
TrackViewHit TrackViewAt(ProjektInfo* project, int32_t x, int32_t y);
TrackSectionView* FindTrackViewAt(ProjektInfo* project, int32_t x, int32_t y);
// The index of that track, -1 when none.
int32_t TrackIndexAt(ProjektInfo* project, int32_t x, int32_t y);
// The section of that track view, -1 when none.
int32_t SectionOfTrackViewAt(ProjektInfo* project, int32_t x, int32_t y);

// i when the point lies in the vertical ruler (value or track scroll bar) of section i, i + 3
// when in its horizontal ruler (time scroll bar), -1 otherwise. A ruler laid out with no size
// (a view too narrow for it) is not hit.
int32_t SectionIndexAt(const ProjektInfo* project, int32_t x, int32_t y);

// The marker under the point in a section's marker bar (the 20 pixels above the first visible
// track, above the grid ruler when it is shown): the first marker in list order whose position
// lies within the samples of x - 5 .. x + 5. Unless probing only, it becomes pi_CurrentMarker
// and, without Shift in mouseFlags, the range moves to it (SetRangeFromEntry). Returns the
// first visible track's view of that section, null when no marker is hit; *marker (optional)
// gets the marker.
TrackSectionView* FindMarkerAt(ProjektInfo* project, int32_t x, int32_t y, uint32_t mouseFlags, int probeOnly,
                               PlayListEntry** marker = nullptr);
// FindMarkerAt with the same arguments, then the first visible track's view of the section
// whose marker bar contains the point, marker or not; null outside every marker bar.
TrackSectionView* MarkerBarAt(ProjektInfo* project, int32_t x, int32_t y, uint32_t mouseFlags, int probeOnly);
// While the grid is shown: the first visible track's view of the section whose grid ruler
// (the marker-bar height above the first track) contains the point; null otherwise.
TrackSectionView* GridRulerAt(ProjektInfo* project, int32_t x, int32_t y);
// 1 when the point lies in one of the project's video rectangles that is not empty.
int VideoAreaAt(const ProjektInfo* project, int32_t x, int32_t y);

// How many pixels a span of values or of samples covers in a view (truncated; 0 for a
// degenerate view).
int32_t ValueSpanToPixels(const TrackSectionView* view, double span);
int32_t SampleSpanToPixels(const TrackSectionView* view, double samples);

// The window button (of the twelve section buttons) under the point: section * 4 + k for
// button k of a shown section, -1 when none.
int32_t SectionWindowButtonAt(const ProjektInfo* project, int32_t x, int32_t y);
