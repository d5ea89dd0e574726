/*
 * Moves an output unit on to its next buffer and silences it.
 */
#include "effects/RealTimeTest.h"

#include <cstring>

#include "effects/DynamicsEffect.h"
#include "effects/EqEffect.h"
#include "engine/EngineHooks.h"
#include "engine/play/Units.h"

void AdvanceTestBuffer(PU* unit)
{
    if (!unit || unit->pu_Count <= 0)
        return;
    unit->pu_ReadFrames = unit->pu_Frames;
    unit->pu_WriteIndex = 0;
    if (++unit->pu_Current >= unit->pu_Count)
        unit->pu_Current = 0;
    // A missing buffer isn't cleared, but the position still moves on by its frames.
    if (uint8_t* data = unit->pu_Data[unit->pu_Current])
        std::memset(data, 0, static_cast<size_t>(unit->pu_Bytes));
    unit->pu_Position += unit->pu_Frames;
}


