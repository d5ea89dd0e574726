// The play clock, the timed event queues and the play cursor, as far as the output units use
// them.
//
// The clock base is set when the master unit starts and refined by every buffer the device
// gives back; PlayClock reads it. The cursor and peak event queues (SystemBase) are filled by the
// buffer filler and drained by the frame's timer under PlayEventLock.
//
// Not built yet: the fill does not queue cursor positions, there is no drain of the queues (the
// frame's timer and every returned buffer would call it), and the cursor is not drawn
// (UpdatePlayCursor only notes the position as drawn).
//
// GUI thread only; PlayEventLock guards the two queues.
#pragma once

#include <cstdint>
#include <mutex>

struct PU;

// Guards sb_CursorEvents and sb_PeakEvents with their counts.
extern std::mutex PlayEventLock;

// The play time in output frames: the clock rate x the milliseconds since the clock base
// (sb_ClockTime) plus the base's play time (sb_ClockMs); 1 when the rate is 0.
uint32_t PlayClock();

// Moves the drawn cursor from pu_CursorDrawn to pu_Cursor (-1 removes it).
void UpdatePlayCursor(PU* unit);
