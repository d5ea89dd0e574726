// What playback and synchronisation ask of the tool windows above the engine: the time display,
// the transport's latching buttons and the oscilloscope, through the engine's windows
// (engine/EngineWindows.h). Without windows the engine plays and chases alone.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct PU;

// The calls the engine makes; each does nothing while its window is missing.
void CreateTimeDisplayWindow();
int TimeDisplayWindowExists();
void UpdateTimeDisplayLine(ProjektInfo* project, int32_t position, int line);
void UpdateTransportButtonsNow();
void LatchTransportStopNow();
void DrawScopeBufferNow(PU* unit, const void* data, int32_t frames);
