// The left and right mouse buttons in a project window: range selection (sizing, moving,
// extending with Shift), marker drags, drags of a wave range into a VIP, the short-click rule,
// double clicks, and the scrolling while a drag leaves its track view.
//
// One press at a time for the whole program: MousePress holds what lay under the press until
// the release, RangeDrag what the drag is doing. The view's event handlers (shell/ui) turn
// toolkit events into the calls below with x and y in the view's logical coordinates (already
// swapped for vertical tracks) and the key flags of the message (MOUSE_LBUTTON, MOUSE_RBUTTON,
// MOUSE_SHIFT, MOUSE_CONTROL of shell/ViewHitTest.h). A running range drag is RangeDragRunning
// (shell/RangeInfo.h), which the keyboard's range moves respect. The rulers, track headers,
// object engine and pencil are called directly; whatever draws or asks the pointer goes through
// the view window (shell/ViewWindow.h), whose default draws nothing, so the state machine runs
// (and is tested) without a window.
//
// The short-click rule reads ViewMouseClock (milliseconds), which tests replace.
//
// GUI thread only; the main frame's timer (RangeViewAutoScroll) and the handlers never overlap.
#pragma once

#include <cstdint>

#include "shell/ViewHitTest.h"

struct PlayListEntry;
struct ProjektInfo;
struct RangeInfo;
struct TrackSectionView;

// Modifier bits of the press record (read from the keyboard at the press).
enum : int32_t {
    kPressShift = 1,
    kPressCtrl = 2,
};

// ObjectDef bit: the cursor shows what a press would do ("Maus ändern").
inline constexpr uint32_t kChangeMouseBit = 0x400;
// ObjectDef bit: no scrolling while a drag leaves the view ("VIP-Kanten-Scroll." off).
inline constexpr uint32_t kNoEdgeScroll = 0x8000;
// pi_ProjektFlags bit: markers are locked (the "L" button).
inline constexpr uint32_t PF_MARKERS_LOCKED = 0x400;
// pi_PlayMode bit: backward playback.
inline constexpr int32_t kPlayBackward = 0x10;

// What lay under the press, kept until the release.
struct MousePressRecord {
    ProjektInfo* mp_Projekt;
    TrackSectionView* mp_View;  // the track view under the press, null when none
    void* mp_Window;            // the view window
    int32_t mp_Active;          // all three exist and edge scrolling is on: autoscroll runs
    int32_t mp_Modifiers;       // kPressShift, kPressCtrl
    int32_t mp_X, mp_Y;
    uint32_t mp_Time;           // milliseconds; 0 when the press was inside the range
};
extern MousePressRecord MousePress;

// What the running drag does.
struct RangeDragState {
    int32_t rd_Moving;     // the press was inside the range
    int32_t rd_Extend;     // the press extended the range (Shift)
    int32_t rd_Begun;      // the press began a range drag (not an object drag)
    int32_t rd_Anchor;     // the sample a move is measured from
    int32_t rd_Axis;       // 0 both, 1 the horizontal edge only, 3 the vertical extent and tracks only
    int32_t rd_AccShift;   // Shift was seen during the drag
    PlayListEntry* rd_Marker;          // the pressed marker
    TrackSectionView* rd_MarkerView;   // the view its bar belongs to
    int32_t rd_CDDrag;     // a CD track of a one-track CD layout is dragged
    int32_t rd_CDOffset;   // pressed sample less the range start
    // A wave range on its way into a VIP.
    ProjektInfo* rd_DropSource;
    ProjektInfo* rd_DropVip;   // the VIP reached last, null while none
    TrackSectionView* rd_DropView;
    int32_t rd_DropTrack;
    int32_t rd_DropPos;
    int32_t rd_ClipStart, rd_ClipEnd, rd_ClipTracks;
    int32_t rd_Incompatible;   // the last VIP track reached cannot take the range
    int32_t rd_CrossWindow;    // moves and the release go to the project window under the pointer
    int32_t rd_PressValue;     // the sample value under the press of a new range
};
extern RangeDragState RangeDrag;

// Set after a join or append: the next left press only clears it.
extern int32_t IgnoreNextPress;
// The mouse tool of wave projects: 1 ranges, 8 draw the waveform, 16 draw the volume.
extern int32_t WaveMouseMode;
// Milliseconds for the short-click rule (tests put their own clock here).
extern uint32_t (*ViewMouseClock)();

// Cursor shapes of the project view.
enum class ViewCursor {
    Default,
    SizeHorizontal,
    SizeVertical,
    Pencil,      // resource 204
    CurvePoint,  // resource 205
    Move,        // resource 208
    RangeArrow,  // resource 209
};

// View handlers -------------------------------------------------------------------------------
// Left button down in the view `window` (after the capture): the press record, then
// RangeViewMouseDown. modifiers: kPressShift | kPressCtrl held at the press.
void ViewLeftButtonDown(ProjektInfo* project, void* window, int32_t x, int32_t y, uint32_t flags,
                        int32_t modifiers);
// Left button up: the press record goes inactive; target is the project under the pointer
// (cross-window tracking) or the view's own. Gives back a temporarily switched tool.
void ViewLeftButtonUp(ProjektInfo* target, int32_t x, int32_t y, uint32_t flags);
// Capture lost: autoscroll stops.
void ViewCaptureChanged();
// A mouse move over `project` (the view's own or, with cross-window tracking, the one under
// the pointer).
void ViewMouseMove(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags);

// The operations --------------------------------------------------------------------------------
void RangeViewMouseDown(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags);
// 0 when the press was fully handled, 1 when a drag continues.
int BeginRangeDrag(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags);
void RangeViewMouseMove(ProjektInfo* project, int32_t x, int32_t y, int32_t accShift, uint32_t flags);
void RangeViewMouseUp(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags);
void EndRangeDrag(ProjektInfo* project, int32_t x, int32_t y);
// Every 30 ms while the press record is active.
void RangeViewAutoScroll();
void RightButtonDown(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags);
void EndRightDrag(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags);
void LeftDoubleClick(ProjektInfo* project, int32_t x, int32_t y);
void SetRangeStartAtPlayPosition(ProjektInfo* project, int32_t x, int32_t y);
void SetRangeEndAtPlayPosition(ProjektInfo* project, int32_t x, int32_t y);
// -1 over no track of the VIP, 0 when the range does not fit there, 1 when the outline shows.
int DragWaveRangeOverVip(ProjektInfo* source, ProjektInfo* vip, int32_t x, int32_t y);

// A position snapped as a press or a drag snaps it: to the object snap target when it lies
// within 9 pixels (grid type 1), to the nearest grid line (types 2 to 4, half a spacing
// rounds down); unchanged while the grid is off.
int32_t SnapRangePosition(ProjektInfo* project, const TrackSectionView* view, int32_t position);

// The shape the cursor takes over (x, y); shows "Track %ld" over a track.
ViewCursor ViewCursorAt(ProjektInfo* project, int32_t x, int32_t y);
// 1 while the play-while-held key scrubs (playing and held).
int ScrubbingNow();

// The string ids the operations show.
inline constexpr int kIdDropRefused = 61423;
inline constexpr int kIdDropUndoName = 542;
inline constexpr int kIdTrackStatus = 61961;  // "Track %ld"
