// Drawing the volume and pan curves of VIP tracks into the project window.
//
// A curve is drawn over its track's objects with a solid 1-pixel pen in its colour (settings
// RubberBands and PanoramaRubberBands): segments from (0, base) through the points to (VIP
// length, base), each point with a 3 x 3 square and its handle outline; a selected point's
// handle is inverted. The mapping of positions and values to pixels, the handle size and the
// cutting of segments to a view are the editing library's (edit/Curves.h).
//
// The inverting calls (XorDrawRubberBands, XorCurvePointHandle, XorSelectedCurvePoints) draw
// with the NOT raster operation on the view's back buffer: the same call twice restores every
// pixel, which is how mouse feedback moves without redrawing. GUI thread only.
#pragma once

#include "platform/ui/Gdi.h"

#include <cstdint>
#include <utility>
#include <vector>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;
struct TrackSectionView;

// The track's active curves in one view (a VIP with a window, a view wider and higher than 2
// pixels). Selected points get their handle inverted and their mark flag 2.
void DrawTrackCurves(ProjektInfo* project, SampleInfo* track, TrackSectionView* view);
// The track's active curves in every display section where it is visible, under the range
// (the range is inverted away first and back after, so it stays on top).
void DrawTrackCurvesInAllSections(ProjektInfo* project, SampleInfo* track);
// The pixel columns (first, last; logical x) of the view where an active curve runs from or to
// its base, the track's level or pan: from the start to its first point and from its last point
// to the end, the whole view for a curve without points. A level or pan change moves these and
// nothing else of the curves. Sorted, overlapping spans joined, cut to the view.
std::vector<std::pair<int32_t, int32_t>> CurveBaseColumns(ProjektInfo* project, SampleInfo* track,
                                                           const TrackSectionView* view);
// One segment on dc with the dc's pen and raster mode, cut to the view's samples.
void DrawCurveSegment(TrackSectionView* view, CDC* dc, int32_t startPos, int32_t startValue, int32_t endPos,
                      int32_t endValue, ProjektInfo* project, int curve);
// Inverts all segments of one active curve and its handle outlines, in one view or (null) in
// every section where the track is visible. 0 when nothing was drawn.
int XorDrawRubberBands(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view);
// Inverts the point's handle, cut to the view, when the point lies in the view's samples.
void XorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view, int curve);
// Inverts, on the visible tracks of every section where the curve is active, the handles of its
// selected points and every segment that touches a selected point.
void XorSelectedCurvePoints(ProjektInfo* project, int curve);
// After a curve colour changed: the V and P buttons take the colours, and every visible
// track's header and curves are drawn again (under the range).
void RedrawAllTrackCurves(ProjektInfo* project);
