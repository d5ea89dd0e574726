// What the shell's view logic asks of the window it runs in.
//
// The range, zoom, ruler, key, mouse, new-VIP and session operations of shell/ are plain
// arithmetic on the project records; the few things only a window can do (invert pixels, redraw
// a button or the views whose values changed, read and move the pointer, place a frame) go
// through the one IViewWindow installed here. The shell's project windows install theirs at
// start-up (shell/ui/ViewWindowQt.h, from app/Wiring.cpp); tests install a recording stand-in
// through ScopedViewWindow. Every function has a safe default that draws nothing and reads no
// pointer, so the operations run, and are tested, without a window.
//
// Coordinates are the view's logical ones (swapped for vertical tracks). GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SessionPlacement;
struct WindowButton;

class IViewWindow {
public:
    // Pure so the class stays abstract although every function has a default.
    virtual ~IViewWindow() = 0;

    // Range drawing ---------------------------------------------------------------------------
    // Inverts the inclusive rectangle x1..x2 by y1..y2 of the project's window (drawing it
    // twice restores every pixel).
    virtual void InvertRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Redraws the range info line; with timeDisplay also the time display's range fields.
    virtual void DrawRangeInfo(ProjektInfo* project, int timeDisplay);
    // Holds one drawing context open around a batch of inversions.
    virtual void BeginDrawing(ProjektInfo* project);
    virtual void EndDrawing(ProjektInfo* project);

    // Zoom, scrolling, rulers -----------------------------------------------------------------
    // Redraws every track view whose display values differ from what it last drew.
    virtual void RedrawChangedViews(ProjektInfo* project);
    // Redraws the time scroll bar of a display section.
    virtual void DrawSectionScrollBar(ProjektInfo* project, int section);
    // Draws a window button (or track-header element) in its current state.
    virtual void RedrawWindowButton(ProjektInfo* project, WindowButton* button);
    // The knob drag of a VIP track header's slider (begun by the press, SliderDrag): a move to
    // x, 1 when the drag took it; the release, before the drag state is cleared. The slider, its
    // curve and the mixer's control follow as the window draws them.
    virtual int DragHeaderSlider(ProjektInfo* project, int32_t x);
    virtual void EndHeaderSliderDrag(ProjektInfo* project);

    // Pointer, keys and mouse feedback --------------------------------------------------------
    // The pointer in the project view's coordinates; 0 when it cannot be read.
    virtual int PointerInView(ProjektInfo* project, int32_t* x, int32_t* y);
    // Moves the pointer to (x, y) of the project view; 0 where the platform forbids it.
    virtual int WarpPointer(ProjektInfo* project, int32_t x, int32_t y);
    // The arrow cursor after the play key's release.
    virtual void SetArrowCursor(ProjektInfo* project);
    // The pointer in the client coordinates of the view window a press began in; 0 when it
    // cannot be read.
    virtual int PointerInWindow(void* window, int32_t* x, int32_t* y);
    // Whether Ctrl is held now.
    virtual int CtrlHeldNow();
    // The dragged marker's line: erased at `from` (unless -1) and drawn at `to` (unless -1).
    virtual void MoveMarkerLine(ProjektInfo* project, int32_t from, int32_t to);
    // The drop outline of a wave range in a VIP on tracks first .. first + count - 1 from
    // position to end (drawn twice it is gone).
    virtual void DrawDropOutline(ProjektInfo* vip, int32_t firstTrack, int32_t count, int32_t position,
                                 int32_t end);
    // The main frame's drop feedback: refused (1) or normal (0).
    virtual void SetDropFeedback(int refused);
    // Makes the project's window the active one.
    virtual void ActivateProjektWindow(ProjektInfo* project);
    // "Track %ld" (and the sample under the pointer) while the pointer is over a track.
    virtual void ShowPointerTrack(ProjektInfo* project, int32_t track, int32_t sample);

    // Frame placements ------------------------------------------------------------------------
    // Places a new VIP's frame over the full width and two thirds of the height of the main
    // window's client area.
    virtual void PlaceVipWindow(ProjektInfo* vip);
    // The main frame's placement, read and applied at once; 0 when there is no frame.
    virtual int GetMainPlacement(SessionPlacement* out);
    virtual void SetMainPlacement(const SessionPlacement& placement);
    // The placement of a project's frame window; 0 for a project without a window.
    virtual int GetProjektPlacement(ProjektInfo* project, SessionPlacement* out);
    virtual void SetProjektPlacement(ProjektInfo* project, const SessionPlacement& placement);
};

// Installs the window (not owned; the caller keeps it alive while installed). Null removes it.
// Returns the window installed before.
IViewWindow* SetViewWindow(IViewWindow* window);
// The installed window, or the silent default when none is installed. Never null.
IViewWindow& ViewWindow();
// Whether a window other than the default is installed (the wiring test).
bool HasViewWindow();
// The installed window, null when none is (tests keep it to put it back).
IViewWindow* InstalledViewWindow();

// Installs a window for the lifetime of a scope and puts back the previous one (tests).
class ScopedViewWindow {
public:
    explicit ScopedViewWindow(IViewWindow& window) : m_previous(SetViewWindow(&window)) {}
    ~ScopedViewWindow() { SetViewWindow(m_previous); }
    ScopedViewWindow(const ScopedViewWindow&) = delete;
    ScopedViewWindow& operator=(const ScopedViewWindow&) = delete;

private:
    IViewWindow* m_previous;
};
