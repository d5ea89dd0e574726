// The keyboard and menu moves of a project's current range and cursor, and the moves that jump
// the view to the next landmark.
//
// Every move builds the new range from pi_RangeInfo and hands it to the project window through
// ChangeProjektRange, which redraws the difference, so these functions run (and are tested)
// without a window. A move tells the partner program where the range starts, restarts a running
// playback from the new range and leaves pi_PrevRangeInfo equal to the new range.
//
// Every function does nothing for a null project; the moves also nothing for a project without
// length. GUI thread only.
#pragma once

#include <cstdint>

#include "shell/RangeInfo.h"

struct ProjektInfo;
struct RangeInfo;

// The moves themselves (MoveRangeTowardStart, MoveRangeTowardEnd, ZoomRangeStep) and the drag
// flag RangeDragRunning are with the range operations (shell/RangeInfo.h).

// The range "beats" beats long from its start (BeatRangeFor) becomes current; nothing for an
// empty project.
void SetRangeLengthInBeats(ProjektInfo* project, int beats);

// The check marks of "Bereich über alles", "zum Anfang" and "zum Ende".
bool RangeIsWholeProjekt(const ProjektInfo* project);
bool RangeIsCursorAtStart(const ProjektInfo* project);
bool RangeIsCursorAtEnd(const ProjektInfo* project);

// The view of the active section centres on the nearest landmark before or after its middle:
// object edges (VIPs) and markers. Without one the view centres on its own middle.
void ViewPrevObjectEdge(ProjektInfo* project);
void ViewNextObjectEdge(ProjektInfo* project);
void ViewPrevMarker(ProjektInfo* project);
void ViewNextMarker(ProjektInfo* project);
