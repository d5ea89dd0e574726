#pragma once
// "Unbenutzte Samples löschen" (command 33017): a wave project keeps only the stretches that VIP
// objects play. Every object of every open VIP that plays one of its channels leaves usage marks
// (the start and end of the stretch it plays) in that channel's mark list; overlapping stretches
// merge, the used stretches move together to the project's start, and the objects' source
// positions move down by the gaps removed before them. A stereo project of two records keeps
// the same stretches in both so they stay aligned.
//
// A WAV opened in place changes as one store transaction: a write that fails (a full disk)
// leaves the file, the project and the objects as they were. GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// Usage marks: pooled entries in a channel's si_UsageMarks, position in pl_Left, kind in pl_Flags.
enum : uint32_t { USAGE_START = 1, USAGE_END = 2 };

// Inserts the mark before the first mark with a greater position and counts it.
void InsertUsageMark(PlayListEntry* mark, SampleInfo* channel);
// A start and an end mark for the object in its source channel (a loop object's stretch takes in
// its whole loop). Without a record for the start mark nothing is marked; without one for the
// end mark the start mark stays alone.
void MarkObjectUsage(PlayListEntry* object);
// Keeps only the outermost start and end of each group of overlapping stretches.
void MergeUsageMarks(SampleInfo* channel);
// Copies of every mark of `from` (position and kind) go into `to`.
void CopyUsageMarks(const SampleInfo* from, SampleInfo* to);
// Both channels end with the union of their marks.
void MergeStereoUsageMarks(SampleInfo* channel0, SampleInfo* channel1);
// Moves the used stretches of the channel together; the used length in frames. A channel without
// marks moves nothing and returns the project's length.
int32_t CompactChannel(ProjektInfo* project, SampleInfo* channel);
// The object's source positions (and loop) move down by the gaps before its source start.
void ShiftObjectSourceAfterCompaction(PlayListEntry* object);

// For every channel of the project that objects use and every such object of every open VIP:
// mode 0 marks its usage, 1 shifts its source after a compaction, 2 halves its positions. In
// modes 1 and 2 each object counts a change of its VIP, and a VIP that had one loses its undo
// snapshots (they hold the old positions). Returns the number of objects.
int32_t ForEachObjectOfChannel(ProjektInfo* wave, int mode);

// The compaction of one wave project; 1 when it was done, 0 when refused or taken back.
int CompactWaveProject(ProjektInfo* wave);
// The compaction of every open wave project that may be written (after the all-projects warning,
// which the caller has shown). Returns the number compacted.
int DeleteUnusedSamples();
