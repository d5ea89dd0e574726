#pragma once
// VIP objects: the object role of PlayListEntry (store/PlayList.h) and the small queries over
// the objects of a VIP.
//
// An object places the source frames [pl_SrcStart, pl_SrcEnd) of one channel record
// (pl_Sample, of the wave project pl_Projekt) at the VIP frames [pl_Start, pl_End). What every
// edit keeps:
// - pl_End - pl_Start = pl_SrcEnd - pl_SrcStart > 0 (a loop object's source is virtual past
//   pl_LoopEnd and wraps into the loop when played);
// - 0 <= pl_FadeIn, 0 <= pl_FadeOut, pl_FadeIn + pl_FadeOut <= the length: an edit that
//   shortens an object cuts the fade-in first, then the fade-out (CutObjectFades);
// - a non-loop object stays inside its source: 0 <= pl_SrcStart, pl_SrcEnd <= the source
//   project's length;
// - whenever pl_SrcStart moves with pl_Start, pl_OrigPos moves by the same amount
//   (ShiftOriginalPosition);
// - each object holds exactly one lock on pl_Sample (si_Users) while it is in a track;
// - a track's objects are ordered by pl_Start;
// - group numbers (1..59999) are unique over all open VIPs: objects share one only when they
//   are of one group.
// Objects are reached only through their track's list. GUI thread only.

#include <cstdint>

#include "store/RecordCopy.h" // copies, fades, the VIP's extent

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// Copies the whole record, the list links included; the caller links the copy anew.
void CopyPlayListEntry(PlayListEntry* destination, const PlayListEntry* source);
// Unlinks the object, counts it off its track, unlocks its source and gives it back to the
// pool. The caller must not touch it afterwards.
void RemoveObject(SampleInfo* track, PlayListEntry* object);

// The smaller of limit and the smallest start of a selected object of the track.
int32_t FirstSelectedStartInTrack(SampleInfo* track, int32_t limit);
// FirstSelectedStartInTrack over all tracks from the VIP's length.
int32_t FirstSelectedStart(ProjektInfo* vip);
// Widens *lo down to the smallest start and *hi up to the largest end of the track's selected
// objects; returns how many are selected.
int32_t SelectedObjectsExtent(SampleInfo* track, int32_t* lo, int32_t* hi);
// The partner of a linked pair: the previous track when the track's record flags have 0x1000
// (right half), else the next one with 0x800 (left half); null otherwise.
SampleInfo* GetLinkedTrack(SampleInfo* track);
// pl_OrigPos += amount (64-bit).
void ShiftOriginalPosition(PlayListEntry* object, int32_t amount);

// Halves every position and length of the object (the sample count of the VIP was halved);
// the source stretch keeps the timeline length, and the object keeps at least one frame.
void HalveObject(PlayListEntry* object);
// The n-th track (0-based) of a VIP, or null.
SampleInfo* GetVipTrack(ProjektInfo* vip, int32_t index);
