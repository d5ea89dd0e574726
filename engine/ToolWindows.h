// What playback and synchronisation ask of the tool windows above the engine: the time display,
// the transport's latching buttons and the oscilloscope. The shell's windows install them at
// start-up (app/Wiring.cpp); every hook is null by default, and a null hook means the window does
// not exist, so the engine plays and chases alone in tests and without windows.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct PU;

struct ToolWindowHooks {
    // Time display: creates it unless it exists; whether it exists; shows a position (samples)
    // of the project on one of its lines.
    void (*CreateTimeDisplay)() = nullptr;
    int (*TimeDisplayExists)() = nullptr;
    void (*UpdateTimeDisplay)(ProjektInfo* project, int32_t position, int line) = nullptr;
    // Transport: playback started (the play or backward button latches) / stopped (stop).
    void (*UpdateTransportButtons)() = nullptr;
    void (*LatchTransportStop)() = nullptr;
    // Oscilloscope: one played buffer of the unit, frames = bytes / 4.
    void (*DrawScopeBuffer)(PU* unit, const void* data, int32_t frames) = nullptr;
};
extern ToolWindowHooks gToolWindowHooks;

// The calls the engine makes; each does nothing while its window is missing.
void CreateTimeDisplayWindow();
int TimeDisplayWindowExists();
void UpdateTimeDisplayLine(ProjektInfo* project, int32_t position, int line);
void UpdateTransportButtonsNow();
void LatchTransportStopNow();
void DrawScopeBufferNow(PU* unit, const void* data, int32_t frames);
