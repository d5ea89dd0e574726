// The engine's services to the main frame: the 30 ms timer's idle test and close of the output
// units, the play-event drain, and the output format chosen at frame creation. The application
// installs them once at start-up, before the main frame is created.
//
// GUI thread only.
#pragma once

void InstallEngineFrameHooks();
