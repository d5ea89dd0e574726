// The project window's side of the play cursor: the engine moves the cursor through these
// drawing calls (engine/PlayClock.h), installed once at start-up.
//
// GUI thread only.
#pragma once

void InstallPlayCursorHooks();
