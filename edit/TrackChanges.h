#pragma once
// What an object drag or a keyboard nudge touched: every VIP track carries two changed marks
// (objects left it, objects entered it), and every object the start, effective end and track it
// had when the edit began (pl_DragStart, pl_DragEffEnd, pl_DragTrack), which the curves read to
// follow the objects. After the edit only the marked tracks are drawn again.
//
// The marks live here, beside the tracks, for the one edit that runs at a time. GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

void ClearTrackChangeMarks(ProjektInfo* project);
// left: objects left the track (else entered it).
void MarkTrackChanged(SampleInfo* track, int left = 0);
bool IsTrackChanged(const SampleInfo* track);
// Tracks that hold a selected object get a mark.
void MarkTracksWithSelection(ProjektInfo* project);
// Each marked track of the project is drawn again (its view and curves), then the title.
void RedrawChangedTracks(ProjektInfo* project);
// Notes every object's start, effective end and track index.
void SaveObjectOrigins(ProjektInfo* project);
// The object's source wave project shows what the object now plays (nothing for a loop
// object). The source does not take the object as its current named range: the object is
// none, and it may go with the next edit.
void ShowObjectSourceExtent(const PlayListEntry* object);
