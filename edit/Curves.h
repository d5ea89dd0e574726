#pragma once
// Volume and pan curves of VIP tracks.
//
// Each track has two curves (index 0 volume, 1 pan; any other index does nothing): lists of
// points ordered by position (si_VolumeCurve, si_PanCurve with their counts). A point is a
// PlayListEntry: position in pl_Left (pl_Right is set equal at creation), value in pl_Value
// (volume in the track's amplitude scale -32768..32767, pan -32768..32767), flags in pl_Flags
// (1 selected, 2 selection mark drawn, 4 marked, 8 mark drawn) and a factor in pl_Factor that
// lets the value follow the track's own setting: volume (value + 32768.1) / (track volume +
// 32768.1), pan value + track pan. Between points the curve is linear; before the first and
// after the last it runs at the base value (the track volume, or the negated track pan) from
// position 0 to the VIP's length. A curve acts only while it is active (track flag 0x4000
// volume, 0x40000 pan). With track flag 0x8000 on a linked pair, point edits reach the
// partner's twin point (same curve, position and value). GUI thread only.

#include <cstdint>

#include "store/RecordCopy.h" // point factors, inserting and copying points

struct ListHeader;
struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;
struct TrackSectionView;

// Undo-name string ids.
enum : int32_t {
    IDS_UNDO_NEW_CURVE_POINT = 515,
    IDS_UNDO_DELETE_CURVE_POINTS = 565,
};

int IsCurveActive(const SampleInfo* track, uint32_t trackFlags, int curve);
int32_t CurveBaseValue(const SampleInfo* track, int curve);
// The pen colour of the curve (settings RubberBands and PanoramaRubberBands).
uint32_t CurveColor(int curve);
// Commands 32992 (curve 0) and 33233 (curve 1): the colour dialog for the curve's pen; a new
// colour goes into the settings and every open VIP is redrawn. 1 on OK.
int ChooseCurveColor(int curve);
// The curve's value at a VIP position (segments (0, base) .. points .. (VIP length, base)).
int32_t CurveValueAtPosition(ProjektInfo* project, SampleInfo* track, int32_t pos, int curve);

// Pixels and values ---------------------------------------------------------------------------
// The volume curve maps its values through the view's own value band; the pan curve always
// through -32768..32767, whatever the view's vertical zoom.

// The curve value at pixel row y (truncated).
int32_t RubberBandValueAt(const TrackSectionView* view, int32_t y, int curve);
// The pixel row of a curve value.
int32_t RubberBandValueToPixel(const TrackSectionView* view, int32_t value, int curve);
// Whether a position lies in the view's samples (first .. last, both included).
bool CurvePositionInView(const TrackSectionView* view, int32_t position);

// The size of a point's handle by the project's display definition: 4 or 8 pixels wide, 6 or
// 12 high, never higher than the view. The same numbers are the hit tolerances.
struct CurveHandleSize {
    int32_t width;
    int32_t height;
};
CurveHandleSize CurvePointHandleSize(const ProjektInfo* project, const TrackSectionView* view);
// A GDI rectangle (right and bottom outside).
struct CurvePixelRect {
    int32_t left, top, right, bottom;
};
// The point's handle in the view: the handle size centred on the point's pixel.
CurvePixelRect CurvePointHandleRect(const ProjektInfo* project, const TrackSectionView* view,
                                    const PlayListEntry* point, int curve);

// The pixel line of the segment from (startPos, startValue) to (endPos, endValue), cut to the
// view's samples (a cut end takes the segment's value there). 0 when no part of the segment
// lies in the view.
struct CurveSegmentLine {
    int32_t x1, y1, x2, y2;
};
int CurveSegmentInView(const TrackSectionView* view, int32_t startPos, int32_t startValue,
                       int32_t endPos, int32_t endValue, int curve, CurveSegmentLine* line);

// Mouse operations on a track view ---------------------------------------------------------------
// VIPs only. x and y are the view's logical pixels.

// The first point of an active curve (volume first) whose handle holds the mouse becomes
// selected, with its twin on a linked track; the marks are brought up to date. Returns the
// point and its curve in *curve, or null.
PlayListEntry* HitCurvePoint(ProjektInfo* project, SampleInfo* track, TrackSectionView* view,
                             int32_t x, int32_t y, int* curve = nullptr);
// A point of the active curve within 4 pixels of the mouse is deleted (with its linked twin)
// and the project redrawn; otherwise a point is added at the mouse (also on the linked track)
// and the track redrawn. Either way an undo step 515. 1 when the curve changed.
int ToggleCurvePointAt(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t x,
                       int32_t y, int curve);
// With the mouse's sample inside [startPos, endPos]: when the mouse lies less than 4 pixel rows
// from the segment, ToggleCurvePointAt there. 1 when the mouse's sample is inside and the
// segment is a single position or the toggle ran.
int InsertPointOnSegmentAt(ProjektInfo* project, SampleInfo* track, TrackSectionView* view,
                           int32_t startPos, int32_t startValue, int32_t endPos, int32_t endValue,
                           int32_t x, int32_t y, int curve);
// InsertPointOnSegmentAt over the segments of each active curve (volume first); 1 at the first
// segment that answers 1.
int InsertPointOnCurveAt(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t x,
                         int32_t y);
// The active curve whose value at the mouse's sample lies nearest the mouse's value; -1 when
// no curve is active, 0 for a project that is not a VIP.
int NearestActiveCurve(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t x,
                       int32_t y);
// Brings the drawn selection marks (point flags 2 and 8) in line with the selection (1 and 4)
// on the tracks of the first display section, inverting each handle whose mark changed.
void UpdateCurvePointMarks(ProjektInfo* project);

// Point lists -----------------------------------------------------------------------------
// InsertRubberBandPoint: store/RecordCopy.h.

// Removes the point (with alsoLinked on a linked track, first its twins on the partner).
void DeleteRubberBandPoint(SampleInfo* track, PlayListEntry* point, int curve, int alsoLinked);
// On an active curve: the points with a <= pos < b (a < b), or b < pos <= a (a >= b).
void DeleteCurvePointsBetween(ProjektInfo* project, SampleInfo* track, int32_t a, int32_t b, int curve);
// On an active curve: the points with min(a, b) <= pos <= max(a, b).
void DeleteCurvePointsInSpan(ProjektInfo* project, SampleInfo* track, int32_t a, int32_t b, int curve);
// A copy of the point into a working list (position order, after equal positions).
void CopyCurvePointToList(const PlayListEntry* point, ListHeader* list, int32_t* count);
// Copies the points of DeleteCurvePointsBetween's interval into a working list (the curve need
// not be active).
void CopyCurvePointsBetween(SampleInfo* track, int32_t a, int32_t b, ListHeader* list,
                            int32_t* count, int curve);
// Inserts every point of the list at offset + position with its value and flags (forced).
void InsertCurvePointsFromList(SampleInfo* track, int32_t offset, ListHeader* list, int curve);
// Empties a working list, its points back to the pool.
void FreeCurvePointList(ListHeader* list, int32_t* count);

// On each active curve, points with a < pos < b become selected.
void SelectCurvePointsInRange(SampleInfo* track, int32_t a, int32_t b);
// Every point of every track loses its selection; the marks follow.
void DeselectAllCurvePoints(ProjektInfo* project);
// Moves the selected points of both curves left by dPos (limited so that no selected point
// passes an unselected one, over all tracks) and down by dValue, with their factors. The moved
// handles and segments are inverted away before and inverted in again after (the drag's
// feedback). Returns the dPos used.
int32_t MoveSelectedCurvePoints(ProjektInfo* project, int32_t dPos, int32_t dValue);
// Commands 32993 (curve 0) and 33273 (curve 1): the selected points of the curve on every
// track where it is active (with their twins), undo step 565. VIPs only; 1 when it ran.
int DeleteSelectedCurvePoints(ProjektInfo* project, int curve);

// Following the track's volume and pan ---------------------------------------------------------
// The points' values after the track's volume (curve 0) or pan (curve 1) became newValue.
void RescaleVolumeCurve(SampleInfo* track, int32_t newValue, int curve);
void ShiftPanCurve(SampleInfo* track, int32_t newPan, int curve);

// Whole-curve edits --------------------------------------------------------------------------
// CopyRubberBandsInRange: store/RecordCopy.h.

// Every point of both curves of the tracks both VIPs have, pairwise from the first, into the
// target at offset + position.
void PasteTrackCurves(ProjektInfo* from, ProjektInfo* to, int32_t offset);
void PasteCurvesIntoTrack(SampleInfo* target, SampleInfo* source, int32_t offset);
// Deletes the points of both curves with a <= pos < b; with closeGap later points move left by
// b - a.
void DeleteTrackCurvesInRange(SampleInfo* track, int32_t a, int32_t b, int closeGap);
// The positions of both curves after an edit of kind 1 (delete [a, b)) or 2 (insert b - a at
// a); kind 3 (keep [a, b]) needs the VIP length and goes through ShiftTrackCurvesAfterEdit.
void ShiftTrackCurvePoints(SampleInfo* track, int32_t a, int32_t b, int kind);
// Kinds 1 to 3 over every track of a VIP.
void ShiftTrackCurvesAfterEdit(ProjektInfo* project, int32_t a, int32_t b, int kind);
// Every point position halved.
void HalveTrackCurves(ProjektInfo* project);
// A point at pos with the curve's interpolated value (nothing when one stands there; only on an
// active curve). At position 0 without keepFirst nothing is inserted: the curve already runs
// at its base there.
void InsertInterpolatedPoint(ProjektInfo* project, SampleInfo* track, int32_t pos, int keepFirst,
                             int curve);

// What the object drag tells MoveCurvesWithObjects.
struct CurveMoveInfo {
    int moved;     // the drag was a move and something changed
    int linkMode;  // a link mode of the drag: the curves on the origin tracks stay
    int copied;    // the objects were copied with Ctrl: the origin's points stay
};
// Lets the curves follow the selected objects after a move (setting Flags2 bit 0): the points
// under each object's old span (pl_DragStart .. pl_DragEffEnd on track pl_DragTrack) go with it
// to its new place; the shape around the hole and the new place is kept.
void MoveCurvesWithObjects(ProjektInfo* project, const CurveMoveInfo& info);
