// The one place that wires the program, once, before the application starts up: the libraries
// that keep state per project register as the store's participants (store/ProjektParticipants.h),
// the shell's windows become the store's project views (store/ProjektViews.h), and the few hook
// records left (gStoreHooks, gEngineHooks, gOpenFileHooks, ...) are filled.
// It is a library of its own (zub_wiring) so that app/tests/ui/WiringTests.cpp can run it.
//
// GUI thread only.
#pragma once

// Registers the participants, installs the project views and fills every hook record with the
// services the libraries above it offer. Call once, after the application object exists and
// before its start-up (InitInstance) runs.
void InstallProgramHooks();
