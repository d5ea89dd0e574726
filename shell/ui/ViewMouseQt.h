// The project view's mouse, wheel and cursor events, turned into the calls of shell/ViewMouse.h
// and shell/ViewKeys.h.
//
// Positions become logical view coordinates (x and y swapped while tracks run vertically); the
// key flags come from the event (1 left, 2 right, 4 Shift, 8 Ctrl). During a range drag the
// moves and the release go to the project window under the pointer, so a wave range can be
// dropped into a VIP. The pointer the autoscroll reads is the last one a mouse event reported,
// so a drag held still beyond the edge keeps scrolling at the main frame's timer.
//
// Pointer warping (play-while-held) is skipped where the platform forbids it (Wayland).
// GUI thread only.
#pragma once

#include <cstdint>

class CZub4View;
struct ProjektInfo;
class QMouseEvent;
class QWheelEvent;

void ViewMousePress(CZub4View* view, QMouseEvent* event);
void ViewMouseRelease(CZub4View* view, QMouseEvent* event);
void ViewMouseMoveEvent(CZub4View* view, QMouseEvent* event);
void ViewMouseDoubleClick(CZub4View* view, QMouseEvent* event);
// The wheel's table; true when the event counts as handled (the plain wheel only).
bool ViewWheel(CZub4View* view, QWheelEvent* event);

// The main frame's 30 ms tick while a press is active: RangeViewAutoScroll.
void ViewAutoScrollTick();
// The engine's scrubbing hook: 1 while the play key is held and the pointer is over a track
// view of the project's window, with the pointer's x, the pixel of `cursor` and the sample under
// the pointer.
int ViewScrubPointer(ProjektInfo* project, int32_t cursor, int32_t* pointerX, int32_t* cursorX,
                     int32_t* pointerSample);

// The right-button menus by name (menus.txt ids); 0 for none.
unsigned PopupMenuId(const char* name);
