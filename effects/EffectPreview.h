#pragma once
// The effect preview: the first PreViewTime seconds of the range rendered through the effect's
// engine into the internal wave project "Preview" and played once.
//
// Types whose preview processes a copy (et_PreviewCopy) get the source stretch copied into
// "Preview" and run their engine in place there; the others render from the source into an
// empty "Preview". The source project, its range and its undo history are never changed.
// "Preview" lives until the next preview replaces it; PlayPreview replays it. GUI thread only.

#include <cstdint>

struct ProjektInfo;

// Renders and plays, or stops playback when it runs.
void PreviewFunction(ProjektInfo* project, int32_t type, void* settings);
// Stops playback when it runs; otherwise plays "Preview" again (nothing when there is none).
void PlayPreview();
// A new "Preview" holding [from, to) of the source (copied when copy is set, else empty), with
// the named ranges and markers of that stretch; null when it could not be made.
ProjektInfo* CreatePreviewClip(ProjektInfo* source, int copy, int32_t from, int32_t to);

// Plays "Preview" once from its start (the play step of both functions).
void PlayPreviewProjekt(ProjektInfo* preview);
