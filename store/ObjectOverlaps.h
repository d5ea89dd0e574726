#pragma once
// How neighbouring objects of a VIP track share time.
//
// Objects of a track are sorted by position and may overlap. Where the next object starts
// before an object ends, the object either stops where the next one starts (its fade-out
// shortened by what was cut off), or, when the next object has the crossfade flag OBJ_XFADEIN,
// both share a symmetric crossfade. ComputeObjectOverlaps writes the result into each object's
// pl_EffEnd, pl_EffFadeOut and pl_EffFadeIn; the drawing and the real-time mixer both read
// those fields, so what is drawn is what plays. It lives in the store, below both of them.
// GUI thread; the mixer calls it before it reads a track's objects.

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// Writes the effective end and fades of every object of the track. A crossfading object's
// effective fade-in is its own fade-in held to the overlap with the previous object (a fade-in
// shorter than the overlap keeps its length, and the previous object ends where that crossfade
// ends), and to the room left before its effective fade-out. The project is not read; it is
// passed as every object operation passes it.
void ComputeObjectOverlaps(ProjektInfo* project, SampleInfo* track);
