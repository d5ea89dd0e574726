// The tool-bar layout in the settings file, and the windows' side of sessions; the window
// placements themselves are the store's (store/ui/WindowPlacement.h), since dialogs of lower
// libraries keep theirs too.
//
// The main frame's dock layout lives under a layout name L in the sections "L-Summary" and
// "L-Bar0", "L-Bar1", ...; a bar in its default docking place is not written.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "store/ui/WindowPlacement.h"

class CWnd;
struct CControlBarInfo;
struct CDockState;

void SaveDockStateToIni(const CDockState& state, const char* layout);
// 1 when at least one bar record was read.
int LoadDockStateFromIni(CDockState& state, const char* layout);
// 1 when the record was written (a bar in its default place is not).
int SaveBarInfoToIni(const CControlBarInfo& info, const char* layout, int index);
