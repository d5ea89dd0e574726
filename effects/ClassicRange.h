#pragma once
// Fade, echo and the filters over the range of a wave project, as their commands run them after
// their dialogs: the undo copy of the range, every channel record through the kernel (an
// interleaved record over twice the frames), the overview rebuilt, redraw and save. Escape stops
// the records' loops; the undo copy takes back what was done. GUI thread only.

#include <cstdint>

struct FilterSettings;
struct ProjektInfo;

// Undo codes of the three commands.
inline constexpr int32_t kUndoFade = 49;
inline constexpr int32_t kUndoEcho = 7;
inline constexpr int32_t kUndoFilter = 60;

// Each returns 1 when it changed the range, 0 when there was nothing to do or it refused (an
// empty range: MsgNeedRange; the undo copy failed: its message).
//
// Fades the range from startPercent to endPercent along the characteristic c (-100..100).
int FadeProjektRange(ProjektInfo* project, int32_t startPercent, int32_t endPercent, int32_t c);
// The feedback echo with the delay in ms and the decay in percent. A range not longer than the
// delay is refused with message 61353.
int EchoProjektRange(ProjektInfo* project, int32_t delayMs, int32_t decay);
// The filters selected in the settings, at the project's rate. With none selected the undo copy
// is still taken (the command always changes the project's history).
int FilterProjektRange(ProjektInfo* project, const FilterSettings& settings);
