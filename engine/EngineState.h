// Program-wide values of the engine that other subsystems read.
#pragma once

#include <cstdint>

// Frames per second of time-code positions: 24, 25 (the start value), 30, or 1000, which
// makes time code read minutes:seconds:milliseconds. Time displays, the generator, recording
// and synchronisation read it.
extern int32_t TimeCodeFps;
constexpr int32_t TimeCodeFpsStart = 25;

// Start values of the engine's program-wide state at every store start-up (the store's
// start-up right after InitPrim): TimeCodeFps, and the numbers of the playback and record units.
void InitEngineState();
