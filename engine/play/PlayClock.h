// The play clock, the timed event queues and the play cursor.
//
// Buffers are filled well ahead of the moment they sound: with n buffers per unit, n-1 are in the
// device and one waits. So while a buffer is filled, the filler records which project position
// (and, for a VIP, which track levels) will sound at which clock time; the consumers take from
// the queues only the events whose time has come. Time stamps count output frames since the
// master unit started (sb_SentFrames, low 32 bits); every comparison of stamps is wrap-safe, so
// a play longer than 2^32 frames keeps its cursor.
//
// The clock runs on the millisecond clock from the start and is re-based on the device position
// by every buffer the master unit gets back (PlayCycle).
//
// The cursor is drawn by the project window: the engine sits below the shell, so it moves the
// cursor through the engine's windows (engine/EngineWindows.h), which the application installs. Each track view of each display
// section remembers whether the cursor is drawn in it (the drawing inverts, so drawing twice
// erases).
//
// GUI thread only; PlayEventLock guards the two queues and their counts.
#pragma once

#include <cstdint>
#include <mutex>

struct ProjektInfo;
struct PU;

// Guards sb_CursorEvents and sb_PeakEvents with their counts.
extern std::mutex PlayEventLock;

// The play time in output frames: the clock rate x (the milliseconds since the clock base
// sb_ClockTime plus the base's play time sb_ClockMs) / 1000, rounded; 1 when the rate is 0.
uint32_t PlayClock();

// Adds a cursor record stamped with the low 32 bits of sb_SentFrames (nothing when the pool is
// exhausted).
void QueueCursorPosition(int32_t position);
// Queues the positions of a block of source frames read from `position` on: 16 steps for more
// than 99 frames, else one; only for the master unit of a device and more than 4 frames; nothing
// while PlaySpeed is 0. Advances sb_SentFrames by the output frames each step takes.
void QueueScrubPositions(PU* unit, int32_t position, int32_t frames);
// The VIP mixer's peak record (track -1: the master), stamped with the low 32 bits of `time`
// (output frames of the play, as sb_SentFrames counts them).
void QueuePeakEvent(int64_t time, int32_t left, int32_t right, int32_t track);
// Empties both queues (every record back to the pool).
void ClearPlayEvents();

// Drains both queues up to the clock and moves the cursor and the meters (only while playing).
void ProcessTimedPlayEvents(PU* unit);

// Moves the drawn cursor from pu_CursorDrawn to pu_Cursor (-1 removes it), following the view by
// pages or centred as the settings word Flags says.
void UpdatePlayCursor(PU* unit);
// The window forgets its drawn cursors (it was closed or painted over).
void ForgetDrawnPlayCursor(ProjektInfo* project);
// After a complete redraw of the project's window painted over the cursor: it is drawn again
// where it stood, while the project plays.
void RestorePlayCursor(ProjektInfo* project);

// 1 when stamp a lies before stamp b, on a clock that wraps at 2^32.
inline bool StampBefore(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) < 0;
}
