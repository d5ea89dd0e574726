/*
 * Forwards the engine's calls to the callbacks in one global table. Each function tests its
 * pointer on every call, so a hook may be set or cleared between calls.
 */
#include "engine/ToolWindows.h"

ToolWindowHooks gToolWindowHooks;

void CreateTimeDisplayWindow()
{
    if (gToolWindowHooks.CreateTimeDisplay)
        gToolWindowHooks.CreateTimeDisplay();
}

int TimeDisplayWindowExists()
{
    // A missing hook and a hook answering 0 look the same to the caller.
    return gToolWindowHooks.TimeDisplayExists ? gToolWindowHooks.TimeDisplayExists() : 0;
}

void UpdateTimeDisplayLine(ProjektInfo* project, int32_t position, int line)
{
    if (gToolWindowHooks.UpdateTimeDisplay)
        gToolWindowHooks.UpdateTimeDisplay(project, position, line);
}

void UpdateTransportButtonsNow()
{
    if (gToolWindowHooks.UpdateTransportButtons)
        gToolWindowHooks.UpdateTransportButtons();
}

void LatchTransportStopNow()
{
    if (gToolWindowHooks.LatchTransportStop)
        gToolWindowHooks.LatchTransportStop();
}

void DrawScopeBufferNow(PU* unit, const void* data, int32_t frames)
{
    if (gToolWindowHooks.DrawScopeBuffer)
        gToolWindowHooks.DrawScopeBuffer(unit, data, frames);
}
