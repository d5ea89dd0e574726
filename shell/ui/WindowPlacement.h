// Window placements and the tool-bar layout in the settings file, and the windows' side of
// sessions.
//
// A placement lives in section "Windows" under a window name N as the keys "NLeftEdge",
// "NTopEdge", "NRightEdge", "NBottomEdge", "NMaxX", "NMaxY", "NMinX", "NMinY" and
// "NShowCmd". The main frame's dock layout lives under a layout name L in the sections
// "L-Summary" and "L-Bar0", "L-Bar1", ...; a bar in its default docking place is not written.
//
// GUI thread only.
#pragma once

#include <cstdint>

class CWnd;
struct CControlBarInfo;
struct CDockState;

// Writes the window's placement under name.
void SaveWindowPlacement(CWnd* window, const char* name);
// Reads the placement stored under name over the window's current one (withSize 0 keeps the
// window's width and height) and applies it without showing the window; the show command. A
// window never placed under name (the first start) gets most of its screen's free area, centred.
int32_t LoadWindowPlacement(CWnd* window, const char* name, int withSize);

void SaveDockStateToIni(const CDockState& state, const char* layout);
// 1 when at least one bar record was read.
int LoadDockStateFromIni(CDockState& state, const char* layout);
// 1 when the record was written (a bar in its default place is not).
int SaveBarInfoToIni(const CControlBarInfo& info, const char* layout, int index);
