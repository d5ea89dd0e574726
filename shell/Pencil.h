// The pencil of wave projects: with the wave mouse mode 8 the left button draws the waveform
// (the pen's height becomes the sample value), with 16 it draws the volume (the pen's height
// scales the samples between silence at the view's bottom and double amplitude at its top).
// A stroke runs from the press over the moves to the release on the track under the press; the
// visible stretch goes into the wave undo history first, or, with that history off, into a
// backup that the question at the end of the stroke can put back.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

// The press; 1 when a stroke began.
int DrawSamplesWithMouse(ProjektInfo* project, int32_t x, int32_t y);
// A move; 1 while a stroke runs.
int PencilMove(ProjektInfo* project, int32_t x, int32_t y);
// The release.
void PencilUp(ProjektInfo* project);

inline constexpr int IdsZoomTooCoarse = 172;
inline constexpr int IdsStereoInTwo = 600;
inline constexpr int IdsKeepDrawing = 169;   // "Zeichnen beendet\nSoll die neue Wellenform übernommen werden?"
inline constexpr int IdsKeep = 170;          // "Übernehmen"
inline constexpr int IdsUndoDrawing = 171;   // "Undo"
inline constexpr int32_t kPencilWaveCode = 62;
inline constexpr int32_t kPencilVolumeCode = 63;
