#pragma once
// Distances from a timeline position to the nearest object edge and marker, forward and back:
// the landmarks the project window's navigation commands jump between.
//
// An object's edges are its start pl_Start, its hotspot (pl_Start + pl_Hotspot) and its end
// pl_End; a marker stands at pl_Left, and pi_Markers is ordered by position. Every distance is
// positive, or 0 when there is no landmark in that direction, so a caller that adds or subtracts
// it stays where it is. GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// The magnetic snap: the signed distance (target - p) from p to the nearest edge of the track's
// objects, or `best` when none is nearer. Objects whose flags share a bit with skipMask do not
// attract (a drag passes OBJ_SELECTED); with fadeCentres the fade centres stand for start and
// end; loop boundaries attract unless noLoops. Frame 0 wins when it is nearer than all of them.
int32_t NearestObjectEdge(const ProjektInfo* project, const SampleInfo* track, int32_t p, int32_t best,
                          uint32_t skipMask, int fadeCentres, int noLoops);
// The signed distance from p to the nearest object edge of every track, marker or the project
// start; the range drag of the project window calls it with (project, p, 0, 0, 0).
int32_t GetSnapDistance(const ProjektInfo* project, int32_t p, uint32_t skipMask = 0, int fadeCentres = 0,
                        int noLoops = 0);

// The first object of the track (list order) with an edge after p decides: its start, else its
// hotspot, else its end minus p. 0 when no object has an edge after p.
int32_t NextObjectEdgeInTrack(const SampleInfo* track, int32_t p);
// From the last object to the first, the first with an edge before p decides: p minus its end,
// else its hotspot, else its start. 0 when none.
int32_t PrevObjectEdgeInTrack(const SampleInfo* track, int32_t p);

// The smallest non-zero per-track distance over all tracks of a VIP; 0 when none (also for any
// other project kind, whose tracks hold no objects).
int32_t DistanceToNextObjectEdge(const ProjektInfo* project, int32_t p);
int32_t DistanceToPrevObjectEdge(const ProjektInfo* project, int32_t p);

// The first marker after p (position - p), or the nearest before it (p - position); a marker
// exactly at p is skipped. 0 when none.
int32_t DistanceToNextMarker(const ProjektInfo* project, int32_t p);
int32_t DistanceToPrevMarker(const ProjektInfo* project, int32_t p);

// Object-step playback: the first track (in order) with an object starting after p decides; its
// first such object becomes the range (SetRangeFromObject) and its start is returned. p when no
// object starts after p.
int32_t JumpToNextObject(ProjektInfo* project, int32_t p);
