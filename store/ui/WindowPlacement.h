// Window placements in the settings file.
//
// A placement lives in section "Windows" under a window name N as the keys "NLeftEdge",
// "NTopEdge", "NRightEdge", "NBottomEdge", "NMaxX", "NMaxY", "NMinX", "NMinY" and
// "NShowCmd".
//
// GUI thread only.
#pragma once

#include <cstdint>

class CWnd;

// Writes the window's placement under name.
void SaveWindowPlacement(CWnd* window, const char* name);
// Reads the placement stored under name over the window's current one (withSize 0 keeps the
// window's width and height) and applies it without showing the window; the show command. A
// window never placed under name (the first start) gets most of its screen's free area, centred.
int32_t LoadWindowPlacement(CWnd* window, const char* name, int withSize);
// A dialog about to be shown moves to the left and top edges stored under name, keeping its
// size and staying hidden. False (and the dialog where it was) when it was never placed.
bool MoveToStoredPlace(CWnd* window, const char* name);
