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

#include "effects/EffectLauncher.h"

struct PlayListEntry;
struct ProjektInfo;

// A dialog runner: nonzero on OK. object is the VIP object being processed, or null.
using EffectDialogRunner = int (*)(ProjektInfo* project, PlayListEntry* object);
// Adds the dialog of an effect row registered by a higher library (RegisterEffectType).
void RegisterEffectDialog(int32_t dialogId, EffectDialogRunner run);

// An effect whose engine and dialog live in a library above this one: its launcher row and the
// runner of its dialog. The library offers its list; the program registers it (RegisterEffect).
struct EffectRegistration {
    EffectTypeInfo eg_Type;
    EffectDialogRunner eg_Dialog = nullptr;
};
// Registers the row and its dialog; a code already known is left as it is.
void RegisterEffect(const EffectRegistration& effect);

// 1 when the effect ran (also when the user aborted it), 0 when nothing was done: no selected
// object on a VIP, a refusal, a cancelled dialog, or a code without an effect.
int ApplyFunction(ProjektInfo* project, int32_t type);
// Whether the code has an effect that ApplyFunction can run (its dialog included).
bool IsEffectAvailable(int32_t type);
