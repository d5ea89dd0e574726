#pragma once
// Making and copying the entries of a project's records: a track's objects, its volume and pan
// curves, a project's named ranges and markers, a run of samples between two channel records,
// and a new VIP track. The store copies channels, reads a file's markers and takes and restores
// VIP undo snapshots with them; the editing library builds its operations on them.
//
// Objects, ranges, markers and curve points are pooled PlayListEntry records in the lists of
// their owner (store/PlayList.h). An object holds one lock on its source channel (si_Users) for
// as long as it is linked into a track. GUI thread only.

#include <cstdint>

#include "store/PlayList.h"

struct ListHeader;
struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// Objects ----------------------------------------------------------------------
// A copy of `object` linked after `after` (null: at the head) in `track`, moved by
// -a and clipped to [0, b - a], with its own lock on the source. Null when the
// pool fails.
PlayListEntry* CopyObjectClipped(SampleInfo* track, const PlayListEntry* object, PlayListEntry* after,
                                 int32_t a, int32_t b);
// Copies every object of `fromTrack` that overlaps [a, b) into `toTrack`, in the
// source's order, moved by -a. 1, or 0 when the pool fails.
int CopyTrackObjects(SampleInfo* fromTrack, SampleInfo* toTrack, int32_t a, int32_t b);
// Inserts an object after the objects whose position is not above its own and
// counts it.
void InsertObjectSorted(PlayListEntry* object, SampleInfo* track);
// Cuts pl_FadeIn to the object's length, then pl_FadeOut to what is left.
void CutObjectFades(PlayListEntry* object);
// The largest pl_End over all objects of all tracks; 0 without objects.
int32_t GetVipEnd(const ProjektInfo* vip);
// The smallest pl_Start over all objects; the VIP's length without objects.
int32_t GetVipStart(ProjektInfo* vip);
// A new VIP track shaped like `model` (length, bits, flags), its channel file named
// for the VIP and the index, the VIP's rate, the default mix parameters. Not linked
// into the VIP. Null on failure.
SampleInfo* NewTrackSample(ProjektInfo* vip, SampleInfo* model, int32_t index);

// Curves -------------------------------------------------------------------------
// The factor a point of `value` keeps on the track's volume (0) or pan (1) curve, so that
// the curve can follow a later change of the track's own setting.
double CurvePointFactor(const SampleInfo* track, int32_t value, int curve);
// The list and the count of the track's volume (0) or pan (1) curve.
ListHeader* CurvePointList(SampleInfo* track, int curve, int32_t** count);
// Inserts a point into the volume (0) or pan (1) curve of a track, ordered by
// position. Without `force` nothing is inserted while that curve is switched off.
PlayListEntry* InsertRubberBandPoint(SampleInfo* track, int32_t position, int32_t value,
                                     uint32_t flags, int curve, int force);
// Copies the curve points with a <= position <= b of n tracks into the other VIP's
// tracks at position - a; each target track then takes the source track's flag
// word, volume, pan and label.
void CopyRubberBandsInRange(ProjektInfo* fromVip, ProjektInfo* toVip, int32_t a, int32_t b,
                            int32_t firstFromTrack, int32_t firstToTrack, int32_t trackCount);

// Named ranges and markers ----------------------------------------------------------
PlayListEntry* NewRangeEntry(ProjektInfo* project, const RangeEntryDesc* desc);
PlayListEntry* NewCursorEntry(ProjektInfo* project, const RangeEntryDesc* desc);
void InsertCursorSorted(ProjektInfo* project, PlayListEntry* marker);
// Ranges with a <= left and right <= b (not one named "All"), shifted by -a.
void CopyRangeEntries(ProjektInfo* from, ProjektInfo* to, int32_t a, int32_t b);
// Markers with a <= position < b, shifted by -a, with their CD attributes.
void CopyCursorEntries(ProjektInfo* from, ProjektInfo* to, int32_t a, int32_t b);
// Markers with b <= position <= c, added to the target at position - b + at with their flags
// and ISRC (not their CD numbers: the caller renumbers).
void CopyMarkersAt(ProjektInfo* from, ProjektInfo* to, int32_t at, int32_t b, int32_t c);

// Samples --------------------------------------------------------------------------
// Copies `count` values from one channel record to another, cut to what both
// records hold; both must have the same width in memory. The target's level-1
// overview follows the copied pages.
int CopySampleRange(SampleInfo* from, SampleInfo* to, int32_t fromPos, int32_t toPos,
                    int32_t count, int textId);
