#pragma once
// Keyboard nudge of the selected objects of a VIP: moved, trimmed at either edge, their fades
// lengthened or shortened, their volume raised or lowered, their content shifted under them,
// in one of two step widths (settings ssb_ObjectMoveTimeInSamples0 and 1).
//
// With several objects selected, the ones with the smallest start are the "left" objects and
// the others the "right" ones (pl_EditMark 1 and 2; a single object is both, 3), so a crossfade
// between two selected objects is shaped key by key. One amount serves every object: the most
// constrained object limits the whole nudge. Locked objects take part unless the lock option of
// the edit is on (settings word Flags: 0x8000 moves, 0x10000 volume, 0x20000 fades, 0x40000
// lengths). An edit never leaves an object shorter than one frame. GUI thread only.

#include <cstdint>

struct ProjektInfo;

// The nudge kinds (the sign is the step's).
enum NudgeKind : int32_t {
    NUDGE_END_SHORTER = 33384,
    NUDGE_END_LONGER = 33385,
    NUDGE_FADEIN_LONGER = 33386,
    NUDGE_FADEIN_SHORTER = 33387,
    NUDGE_FADEOUT_LONGER = 33388,
    NUDGE_FADEOUT_SHORTER = 33389,
    NUDGE_MOVE_LEFT_BACK = 33390,
    NUDGE_MOVE_LEFT_ON = 33391,
    NUDGE_START_EARLIER = 33392,
    NUDGE_START_LATER = 33393,
    NUDGE_MOVE_RIGHT_BACK = 33408,
    NUDGE_MOVE_RIGHT_ON = 33409,
    NUDGE_CUT_BACK = 33415,  // start and end trim together (the cut between two objects)
    NUDGE_CUT_ON = 33416,
    NUDGE_VOLUME_LEFT_UP = 33419,
    NUDGE_VOLUME_LEFT_DOWN = 33420,
    NUDGE_VOLUME_RIGHT_UP = 33421,
    NUDGE_VOLUME_RIGHT_DOWN = 33422,
    NUDGE_SHIFT_LEFT_BACK = 33427,
    NUDGE_SHIFT_LEFT_ON = 33428,
    NUDGE_SHIFT_RIGHT_BACK = 33431,
    NUDGE_SHIFT_RIGHT_ON = 33432,
};

// The document command that nudges: its kind and step width (0 or 1). False for another id.
bool NudgeCommand(uint32_t commandId, int32_t* kind, int32_t* stepIndex);
// Command 33410 opens the step-width dialog.
inline constexpr uint32_t kNudgeStepDialogCommand = 33410;

// One nudge of the selected objects with step width stepIndex, with its undo step; nothing
// without a selected object. Returns the amount applied (0: nothing changed, no undo step).
int32_t NudgeObjects(ProjektInfo* vip, int32_t kind, int32_t stepIndex);

// The crossfade editor's two steps (no undo step, no redraw): the crossfade of the selected pair
// grows by a on both sides, or the cut between them moves by a. Each returns the amount applied.
int32_t NudgeObjectsByStep(ProjektInfo* vip, int32_t a);
int32_t NudgeCrossfadeByStep(ProjektInfo* vip, int32_t a);

// The parts: the left/right marks, the amount cut to every eligible object's limits, and the
// edit itself (factor: the volume factor). ApplyNudge returns the amount it applied.
void MarkNudgeEdges(ProjektInfo* vip);
int32_t ClampNudgeDelta(ProjektInfo* vip, int32_t d, int32_t kind);
int32_t ApplyNudge(ProjektInfo* vip, int32_t d, float factor, int32_t kind);

// Lock options of the settings word Flags.
enum : uint32_t {
    kLockNoMove = 0x8000,
    kLockNoVolume = 0x10000,
    kLockNoFade = 0x20000,
    kLockNoLength = 0x40000,
};

// Undo names.
inline constexpr int IdsUndoMoveObjects = 510;      // "Bewege Objekte"
inline constexpr int IdsUndoObjectStart = 566;      // "Objekt-Start-Änderung"
inline constexpr int IdsUndoObjectEnd = 567;        // "Objekt-Ende-Änderung"
inline constexpr int IdsUndoObjectVolume = 568;     // "Objekt-Volumen-Änderung"
inline constexpr int IdsUndoObjectFadeIn = 569;     // "Objekt Fade In "
inline constexpr int IdsUndoObjectFadeOut = 570;    // "Objekt Fade Out"
