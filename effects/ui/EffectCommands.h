// The effect launcher's first steps and the effect commands' entry points.
//
// ApplyFunction stops playback, on a VIP makes the first selected object's stretch the range of
// its source project, checks the bit depth for the types that need more than 8 bits and runs
// the effect's dialog; then the launcher's core (effects/EffectLauncher.h) checks, runs and
// cleans up. The dialog runners are found by the dialog id of the effect table's row.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

// A dialog runner: nonzero on OK. object is the VIP object being processed, or null.
using EffectDialogRunner = int (*)(ProjektInfo* project, PlayListEntry* object);
// Adds the dialog of an effect row registered by a higher library (RegisterEffectType).
void RegisterEffectDialog(int32_t dialogId, EffectDialogRunner run);

// 1 when the effect ran (also when the user aborted it), 0 when nothing was done: no selected
// object on a VIP, a refusal, a cancelled dialog, or a code without an effect.
int ApplyFunction(ProjektInfo* project, int32_t type);
// Whether the code has an effect that ApplyFunction can run (its dialog included).
bool IsEffectAvailable(int32_t type);
