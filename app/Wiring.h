// The one place that wires the program, once, before the application starts up: the libraries
// that keep state per project register as the store's participants (store/ProjektParticipants.h),
// the shell's windows become the store's project views, the engine's windows and the edit
// operations' windows (store/ProjektViews.h, engine/EngineWindows.h, edit/EditHooks.h), and the
// three hook records left (gEngineHooks, gRecordTakeHooks, gOpenFileHooks) are filled.
// It is a library of its own (zub_wiring) so that app/tests/ui/WiringTests.cpp can run it.
//
// GUI thread only.
#pragma once

// Registers the participants, installs the project views and fills every hook record with the
// services the libraries above it offer. Call once, after the application object exists and
// before its start-up (InitInstance) runs.
void InstallProgramHooks();
