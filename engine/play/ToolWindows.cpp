/*
 * Forwards each call to the object EngineWindows() returns, fetched anew every time, so no
 * reference is kept here between calls. Only TimeDisplayWindowExists hands a result back.
 */
#include "engine/play/ToolWindows.h"

#include "engine/EngineWindows.h"

void CreateTimeDisplayWindow()
{
    EngineWindows().CreateTimeDisplay();
}

int TimeDisplayWindowExists()
{
    return EngineWindows().TimeDisplayExists();
}

void UpdateTimeDisplayLine(ProjektInfo* project, int32_t position, int line)
{
    EngineWindows().UpdateTimeDisplay(project, position, line);
}

void UpdateTransportButtonsNow()
{
    EngineWindows().UpdateTransportButtons();
}

void LatchTransportStopNow()
{
    EngineWindows().LatchTransportStop();
}

void DrawScopeBufferNow(PU* unit, const void* data, int32_t frames)
{
    EngineWindows().DrawScopeBuffer(unit, data, frames);
}
