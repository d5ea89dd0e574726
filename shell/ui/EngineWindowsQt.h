// The program's windows as the engine sees them (engine/EngineWindows.h): the project windows
// draw the play cursor and redraw the views that follow it, the track headers and the mixer show
// the level meters, the time display, the transport and the oscilloscope follow playback, the
// preload dialog waits, the project view reports the scrub pointer and the mixer window shows the
// current VIP. app/Wiring.cpp installs them once at start-up.
//
// GUI thread only.
#pragma once

class IEngineWindows;

IEngineWindows& ProgramEngineWindows();
