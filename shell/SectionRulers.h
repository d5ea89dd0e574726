// The two rulers of every display section and its four window buttons, under the mouse.
//
// The vertical ruler at the right of a pane shows and moves the value band of a wave project or
// the run of visible tracks of a VIP; the horizontal ruler at its bottom shows the visible time
// interval as a thumb inside the whole project: a press beside the thumb pages by 1/12 of the
// view, dragging the thumb scrolls and dragging its edges zooms (about the view's middle, or
// the range start with Ctrl). A thumb narrower than 8 pixels is hit and drawn 8 pixels wide.
// The four window buttons zoom vertically (b0 in, b1 out) and horizontally (b2 in, b3 out).
//
// The pixel arithmetic runs on a temporary TrackSectionView laid over the ruler (samples 0 ..
// pi_Length, or 0 .. the first track's object count when objects are laid out side by side;
// values si_MinValue .. si_MaxValue, or 0 .. pi_Mode tracks for a VIP). The operations change
// the first track's view of the section and then every track's (shell/Zoom.h).
//
// Buttons are redrawn through the view window (shell/ViewWindow.h). One ruler drag runs at a
// time, program-wide. GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct TrackSectionView;
struct WindowButton;

// The ruler drag: rd_Ruler 0..2 a vertical ruler, 3..5 a horizontal one, -1 none.
struct RulerDragState {
    int32_t rd_Ruler = -1;
    int32_t rd_Active = 0;
    int32_t rd_Last = 0;       // the last pointer coordinate along the ruler
    int32_t rd_EdgeMode = 0;   // horizontal: 0 thumb, 1 left edge, 2 right edge, 3/4 one edge only
    int32_t rd_StartTrack = 0; // VIP vertical drags: the visible start track at the press
};
extern RulerDragState RulerDragInfo;

enum : int32_t {
    RULER_THUMB = 0,
    RULER_LEFT_EDGE = 1,   // both edges move, symmetric about the anchor
    RULER_RIGHT_EDGE = 2,
    RULER_LEFT_ONLY = 3,   // one edge moves, the other stays
    RULER_RIGHT_ONLY = 4,
};

// The ruler's mapping record over the time ruler (horizontal) or the value ruler of a section.
TrackSectionView TimeRulerMapping(const ProjektInfo* project, int section);
TrackSectionView ValueRulerMapping(const ProjektInfo* project, int section);
// The thumb of the time ruler in pixels, widened to 8 pixels when narrower: left h, right l,
// and the width of its edges (2 for a widened thumb, else 3).
struct TimeThumb {
    int32_t h, l, edge;
};
TimeThumb TimeRulerThumb(const ProjektInfo* project, int section);

// 1 when one of the window buttons of a shown section was hit: the section becomes active, the
// button shows pressed while its action runs (b0 VZoomIn, b1 VZoomOut, b2 ZoomIn, b3 ZoomOut).
int WindowButtonClick(ProjektInfo* project, int32_t x, int32_t y);
// A left press, before the mouse's own handling: the window buttons (which act but answer 0),
// then the rulers. 1 when a ruler took the press. (The caller tries a VIP's track headers
// first.)
int HeaderAndRulerMouseDown(ProjektInfo* project, int32_t x, int32_t y, uint32_t mouseFlags);
// A mouse move: continues a ruler drag (the caller gives a header slider drag the move first).
// 1 when a ruler drag is running.
int RulerDrag(ProjektInfo* project, int32_t x, int32_t y, uint32_t mouseFlags);
// Ends any ruler drag (every left release); returns SectionIndexAt (x, y).
int32_t ResetRulerDrag(ProjektInfo* project, int32_t x, int32_t y);
// A left double click on a ruler: pages beside the thumb, on it shows everything (the whole
// band or all tracks, the whole project). 1 when the point was on a ruler.
int RulerDoubleClick(ProjektInfo* project, int32_t x, int32_t y);
// A right press on a horizontal ruler: on an edge of the thumb that edge alone drags. 1 when
// the point was on a horizontal ruler.
int RulerRightButtonDown(ProjektInfo* project, int32_t x, int32_t y);
