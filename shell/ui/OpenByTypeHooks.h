// What the project-file reader asks of the shell and the engine when it opens a file: whether a
// path lies on a read-only drive, and the mixer state of a loaded VIP (gProjektFileHooks). The
// main frame and the application call the Qt-free shell/OpenByType.h directly. Start-up calls
// InstallOpenByType once; a hook that is already set is kept, so a test or a tool that supplies
// its own before start-up keeps it.
//
// GUI thread only.
#pragma once

void InstallOpenByType();
