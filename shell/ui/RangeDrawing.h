// The window side of the range operations (shell/RangeInfo.h) and of the section rulers
// (shell/SectionRulers.h): inverting rectangles of the project view's back buffer, the info
// line, one shared drawing context around a batch, and the window buttons.
// GUI thread only.
#pragma once

// Points gRangeHooks and gSectionRulerHooks at the view's drawing. Start-up calls it once
// (with the other project-window hooks).
void InstallRangeDrawing();
