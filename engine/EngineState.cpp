/*
 * Puts the time-code rate and the unit numbers, equal to their table indices, at start values.
 */
#include "engine/EngineState.h"

#include "engine/play/Units.h"

int32_t TimeCodeFps = TimeCodeFpsStart;

void InitEngineState()
{
    TimeCodeFps = TimeCodeFpsStart;
    for (int32_t i = 0; i < AOUCount; ++i)
        AOUTable[i].pu_Unit = i;
    for (int32_t i = 0; i < AIUCount; ++i)
        AIUTable[i].ru_Unit = i;
}
