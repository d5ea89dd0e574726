// The keyboard and menu moves of a project's current range and cursor, and the moves that jump
// the view to the next landmark.
//
// Every move builds the new range from pi_RangeInfo and hands it to the project window through
// EditSetRangeInfo, which redraws the difference, so these functions run (and are tested)
// without a window. A move tells the partner program where the range starts, restarts a running
// playback from the new range and leaves pi_PrevRangeInfo equal to the new range.
//
// Every function does nothing for a null project; the moves also nothing for a project without
// length. GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct RangeInfo;

// Set by the mouse code while it drags a range: the keyboard moves then only note the current
// range as the previous one, so that they never fight the drag.
extern int32_t RangeDragRunning;

// Kinds of MoveRangeTowardStart (a is the amount, L and R the range's edges, all clamped at 0):
// 0 both edges by a; 1 L by a; 2 R by a (L follows when R passes it); 3 cursor at L; 4 L = 0;
// 5 the range flips to the left of its start (when it fits); 6 cursor at 0; 8 cursor at L + a;
// 9 cursor at a. Any other kind changes nothing but still redraws.
void MoveRangeTowardStart(ProjektInfo* project, int kind, int32_t amount);
// Kinds of MoveRangeTowardEnd (clamped at the project's length): 0 both edges by a; 1 L by a
// (R follows); 2 R by a; 3 cursor at R; 4 R = length; 5 the range flips to the right of its end
// (when it fits); 6 cursor at the length; 7 the whole project with half the first channel's
// value band; 8 cursor at L + a.
void MoveRangeTowardEnd(ProjektInfo* project, int kind, int32_t amount);

// Moves one range edge by two pixels' worth of samples of the active section: kind 0 the start
// left, 1 the start right, 2 the end left, 3 the end right (the numeric pad's / * - +).
void ZoomRangeStep(ProjektInfo* project, int kind);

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
