// The window side of the range operations (shell/RangeInfo.h): inverting rectangles of the
// project view's back buffer, the info line, and one shared drawing context around a batch.
// GUI thread only.
#pragma once

// Points gRangeHooks at the view's drawing. Start-up calls it once (with the other
// project-window hooks).
void InstallRangeDrawing();
