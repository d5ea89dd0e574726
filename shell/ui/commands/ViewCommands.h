// The commands a project view answers itself (before its document): display sections, range to
// the start or end and back to the previous range, grid, drawing mode, colours and font, and
// the commands that deliberately do nothing. GUI thread only.
#pragma once

class CZub4View;

void AddViewCommands(CZub4View* view);

// Repaints every project window (colour or font changes).
void RedrawAllProjektWindows();
