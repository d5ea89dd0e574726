#pragma once
// Drawing a curve into the spectral graph with the mouse: the stroke's points are collected
// in a buffer indexed by the graph's x coordinate (0.0: no point), a segment at a time, and
// each segment is written into the current Mode's CurveSet at once: with Edit_Mode 2 the
// FilterCurve (a gain read off the filter dB scale), with Edit_Mode 3 the TargetCurve (a level
// read off the spectrum scale; bins whose analysed level lies below Threshold keep the
// spectrum). A move therefore costs the width of its segment, not the whole curve, and the
// graph repaints only the strip around it (CurveEditRedrawStrips).
//
// The dialog's mouse handlers call these in this order:
//   press:   GraphMouseDown
//   move:    GraphMouseMove, ApplyCurveEdit, ClearCurveEdit, strip repaint, GraphMouseMove again
//            with the same point (it starts the next segment)
//   release: GraphMouseUp, ClearCurveEdit, GraphMouseMove with the release point, flags cleared
//            (CurveEditEndStroke), ApplyCurveEdit, whole repaint
//
// GUI thread only; one graph is open at a time.

#include <cstdint>
#include <vector>

#include "engine/display/GraphScale.h"

inline constexpr int kCurveEditColumns = 1000;

struct CurveEditState {
    float ce_Buffer[kCurveEditColumns];  // y drawn at each column, 0.0 none
    bool ce_ButtonDown;
    bool ce_HasPrevious;
    int32_t ce_PrevX;
    float ce_PrevY;
    int32_t ce_MarkA;  // where the current segment starts
    int32_t ce_MarkB;  // and where it ends
    bool ce_Changed;   // the curve was drawn on since the flag was last cleared
};
extern CurveEditState CurveEdit;

void ClearCurveEdit();
// A press at (x, y) of the graph rectangle r: starts a stroke (a point on or outside the border
// starts it too, but is not kept).
void GraphMouseDown(const GraphRect& r, int32_t y, int32_t x);
// A point of the stroke: kept only strictly inside r and while the button is down; the columns
// back to the previous point take the straight line between them.
void GraphMouseMove(const GraphRect& r, int32_t y, int32_t x);
// The end of the stroke's capture (the graph never takes the capture itself: nothing to do).
void GraphMouseUp();
// The button-down and previous-point flags cleared at the end of a stroke.
void CurveEditEndStroke();

// The scales the buffer's points are read with.
struct CurveEditScales {
    FreqAxis ce_Axis;
    FilterScale ce_Filter;
    LevelScale ce_Levels;
};
// Writes the buffer's points into the current Mode's CurveSet.
void ApplyCurveEdit(const CurveEditScales& scales);

// The strips [from, to] a move from column a to column b repaints: on the logarithmic axis with
// at least 300 visible bins, or on the linear one with at least 200, one or two strips around
// the segment; otherwise the whole graph.
struct RedrawStrip {
    int32_t rs_From;
    int32_t rs_To;
};
std::vector<RedrawStrip> CurveEditRedrawStrips(const FreqAxis& axis, int32_t a, int32_t b);
