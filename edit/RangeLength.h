#pragma once
// Range-length recall: only the length of a stored function-key range ("F1".."F10") applied at
// the current range start, so a loop of a known length can be laid anywhere. GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

// The range entry "F<n>"'s length from the range start (ApplyRangeLength); nothing without a
// project or without such an entry.
void RecallRangeLength(ProjektInfo* project, int32_t n);

// The current range keeps its start and gets the entry's length, cut at the project's end
// (an entry flagged 0x40 leaves both ends alone); the value band is the entry's, or the first
// track's whole band under the vertical lock; a range naming no tracks gets all of them. Then
// playback restarts from it when the project plays, the project becomes the store's current
// one and no range entry stays current.
void ApplyRangeLength(ProjektInfo* project, const PlayListEntry* entry);
