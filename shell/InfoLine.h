// The texts of a project window's info line: the current range, an object being edited, a
// curve point being edited. shell/ui/draw/MarkDraw.cpp draws them at the window's top left.
//
// Each writes into one shared buffer of kInfoLineChars bytes, so that an edit kind without a
// text of its own (6 and above) keeps the line as it was. GUI thread only.
#pragma once

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

inline constexpr int kInfoLineChars = 256;

// "P: %s" for a cursor, "S: %s  L: %s E: %s" for a range (start, length, end in the project's
// time unit, whichever way the range was dragged). 0 when there is no range (ri_Left < 0).
int FormatRangeInfoText(const ProjektInfo* project, char* text);
// The line of an object being edited, by edit kind 0 (volume) .. 5 (move).
void FormatObjectInfoText(const ProjektInfo* project, const PlayListEntry* object, int kind, char* text);
// "P: %s   %s": a curve point's position and its level in dB, or its pan side with pan.
void FormatVolumePanInfoText(const ProjektInfo* project, const PlayListEntry* point, int pan, char* text);
