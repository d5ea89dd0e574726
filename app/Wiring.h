// The one place that wires the program: every library reaches the libraries above it only
// through the hook records of its own (gStoreHooks, gEngineHooks, gInternalProjektHooks,
// gOpenFileHooks, gMainFrameHooks, ...), and the program fills them here, once, before the
// application starts up.
//
// GUI thread only.
#pragma once

// Fills every hook record with the services the libraries above it offer. Call once, after the
// application object exists and before its start-up (InitInstance) runs.
void InstallProgramHooks();
