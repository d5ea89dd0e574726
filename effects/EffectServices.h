#pragma once
// The few services of the windows, the engine and the store that the effects call after they
// changed samples: redraws, saving a hard-disk project, stopping playback. They are gathered
// here so that the effects reach the project windows through one door.
//
// GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct RangeInfo;

// Full redraw of the project's window.
void EffectRedraw(ProjektInfo* project);
// Saves a hard-disk wave project after an edit (RAM projects stay unsaved).
void EffectSave(ProjektInfo* project);
// Redraws the VIPs that play from the wave project; countChange raises their change counters.
void EffectRedrawVips(ProjektInfo* wave, int countChange);
// Empty range at 0 and every view over the whole project.
void EffectResetViews(ProjektInfo* project);
// Makes the range the project's current range.
void EffectSetRange(ProjektInfo* project, int32_t left, int32_t right);
// Stops playback when it runs.
void EffectStopPlay();
