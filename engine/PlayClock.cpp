/*
 * Turns the clock base in SysBase into a play time in frames and notes the cursor position as
 * drawn.
 */
#include "engine/PlayClock.h"

#include <cmath>

#include "engine/Units.h"
#include "platform/Driver.h"
#include "store/SystemBase.h"

std::mutex PlayEventLock;

uint32_t PlayClock()
{
    if (!SysBase || SysBase->sb_ClockRate == 0)
        return 1;
    // The unsigned difference survives a wrap of timeGetTime. At 44100 Hz, 2000 ms in total give
    // 88200 frames.
    const double ms = static_cast<double>(static_cast<int32_t>(timeGetTime() - static_cast<uint32_t>(SysBase->sb_ClockTime))) +
                      SysBase->sb_ClockMs;
    return static_cast<uint32_t>(std::llround(SysBase->sb_ClockRate * std::round(ms) / 1000.0));
}

void UpdatePlayCursor(PU* unit)
{
    if (!unit || !unit->pu_Projekt || !unit->pu_Master || unit->pu_CursorDrawn == unit->pu_Cursor)
        return;
    unit->pu_CursorDrawn = unit->pu_Cursor;
}
