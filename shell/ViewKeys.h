// The keys the project view handles itself, the scrub speed that follows the pointer, and the
// mouse wheel's table.
//
// The period and minus keys switch range mode (MouseMode 1) to object mode (2) or curve editing
// (4) for as long as they are held; released while the left button is still down, the switch
// back waits for the button's release. K is held for the object edit engine. Keys take Windows
// virtual-key codes (shell/Accel.h); the view maps the toolkit's keys to them.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "edit/ObjectDrag.h"

struct ProjektInfo;

// Program-wide key states.
extern int32_t PlayWhileHeld;       // Insert or numpad 0 is down
// K is down: the object drag links as in "Verbinde Objekte 1 Spur" (edit/ObjectDrag.h).
inline int32_t& KKeyHeld = ObjectLinkKey;
extern int32_t TemporaryToolMode;   // the mouse mode to give back (1), 0 when no switch is active
extern int32_t TemporaryToolWaits;  // the switch back waits for the left button's release
extern int32_t ScrubOrigin;         // the sample the pointer scrubs against
// The scrub speed is the engine's PlaySpeed (engine/play/PlayCycle.h).

// Bit of the key flags that marks an auto-repeat (the key was already down).
constexpr uint32_t kKeyRepeatFlag = 0x4000;

// Key down: returns 1 when the view handled the key itself (nothing else should see it).
int HandleViewKeyDown(ProjektInfo* project, uint16_t key, int repeat, uint32_t keyFlags);
// Key up; leftButtonDown tells whether a drag is still running.
int HandleViewKeyUp(ProjektInfo* project, uint16_t key, int repeat, uint32_t keyFlags, bool leftButtonDown);
// The left button's release gives back range mode when a key switch waited for it.
void EndTemporaryToolAfterDrag();

// The scrub speed for a pointer at x over a track view (viewLeft, viewWidth in pixels): by
// ScrubbingMode, 1 from the view's middle (a quarter width is 1.0), 0 from the play position's
// pixel (0.02 per pixel) when there is one, 2 unchanged; limited to -2.0 .. 2.0.
// Mouse moves while playing with the held key: PlaySpeed follows the pointer (x, y) over a
// track view.
void ScrubSpeedFromPointer(ProjektInfo* project, int32_t x, int32_t y);
double ScrubSpeedFor(int scrubbingMode, int x, int viewLeft, int viewWidth, bool hasPlayPixel, int playPixel,
                     double current);

// The wheel's table.
enum class WheelOp {
    ScrollStepLeft,
    ScrollStepRight,
    ZoomIn,
    ZoomOut,
    ZoomWaveIn,
    ZoomWaveOut,
    VZoomIn,
    VZoomOut,
    VScrollHalfUp,
    VScrollHalfDown,
};
WheelOp WheelOperation(bool up, bool ctrl, bool shift, bool vip);
// Only the plain wheel (no Ctrl, no Shift) reports the message as handled.
bool WheelReportsHandled(bool ctrl, bool shift);
