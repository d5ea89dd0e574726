#pragma once
// Operations on the objects of VIP tracks: the object commands (select, invert, delete, lock,
// unlock, duplicate, split, group, ungroup, hotspot, colours, name, trim), splitting and
// duplicating one object, the automatic crossfades at cut points, and group numbers.
//
// A command applies one ObjectOp to every track (DoTrackObjectOp), then marks the VIP changed,
// redraws and takes a VIP undo snapshot named by a string-table id. "Selected" means object
// flag 0x1. Group numbers (1..59999, 0 = none) are unique over all open VIPs, the VIP
// clipboard "VirtClip" included. GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// a and b are DoTrackObjectOp's two position arguments.
enum ObjectOp : int32_t {
    OP_DELETE_SELECTED = 1,    // selected objects removed
    OP_SELECT_IN = 2,          // objects with start < b and end > a selected
    OP_DESELECT_IN = 3,        // ... deselected
    OP_TOGGLE_SELECTION = 4,   // every object
    OP_LOCK = 5,               // selected objects locked (0x4)
    OP_UNLOCK = 6,
    OP_SPLIT = 7,              // selected objects with start < a < end split at a (b: crossfades)
    OP_HOTSPOT = 8,            // selected objects: hotspot = a - start
    OP_DELETE_UNSELECTED = 9,
    OP_DUPLICATE = 10,         // selected objects duplicated in place
    OP_GROUP = 11,             // selected: saved group = group, group = a (low 16 bits)
    OP_UNGROUP = 12,           // selected: group = saved group, saved group = 0
    OP_SELECT_GROUP = 13,      // objects of group a selected
    OP_BACKCOLOR = 14,         // selected: background colour = a
    OP_NAME = 15,              // selected: name = text (at most 29 characters are kept)
    OP_FORECOLOR = 18,         // selected: foreground colour = a
};

inline constexpr int32_t kMaxGroupNumber = 59999;

// Applies one operation to every object the track had when the call started (objects the
// operation adds or removes are not visited). Codes outside 1..18, and 16 and 17, do nothing.
// text is the name for OP_NAME.
void DoTrackObjectOp(ProjektInfo* vip, SampleInfo* track, int32_t a, int32_t b, int32_t code,
                     const char* text = nullptr);
// Splits the object at a VIP position strictly inside it; the part from the position on keeps
// the selection and is marked new (0x10), the part before is deselected. With crossfades and
// the VIP's automatic crossfades on, the parts overlap by the crossfade length. 1, or 0 when
// no record is left (the object unchanged).
int SplitObjectAt(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object, int32_t position,
                  int crossfades);
// Splits every object of the track (selected or not) that spans the position, without
// crossfades; 0 at the first split that fails.
int SplitObjectsAtPosition(ProjektInfo* vip, SampleInfo* track, int32_t position);
// A copy linked right after the object: the copy keeps the selection, is unlocked and marked
// new; the original is deselected. 1, or 0 when no record is left.
int DuplicateObject(SampleInfo* track, PlayListEntry* object);

// One half of an automatic crossfade of length L (nothing while the VIP's automatic crossfades
// are off): the fade-in half moves the start back by L / 2 and grows the fade-in by L; the
// fade-out half moves the end on by L / 2 and grows the fade-out by L.
void AddDefaultFadeIn(ProjektInfo* vip, PlayListEntry* object, int32_t length);
void AddDefaultFadeOut(ProjektInfo* vip, PlayListEntry* object, int32_t length);
// The crossfade length of the VIP: rate x CrossFadeTime ms, truncated.
int32_t DefaultCrossfadeLength(const ProjektInfo* vip);
// Automatic crossfades for every object of the track that starts or ends at the position.
void ApplyDefaultCrossfadesAt(ProjektInfo* vip, SampleInfo* track, int32_t position);
// Puts the track's objects back in start order, keeping the order of equal starts.
void SortTrackObjects(SampleInfo* track);
// ApplyDefaultCrossfadesAt on the tracks of the VIP's range.
void ApplyDefaultCrossfadesOnRangeTracks(ProjektInfo* vip, int32_t position);
// Selected objects that span [left, right] become exactly [left, right].
void TrimSelectedObjectsToRange(SampleInfo* track, int32_t left, int32_t right);

// Group numbers ------------------------------------------------------------------------------

// The counter NextFreeGroupNumber counts on from; every renumbering pass sets it to 1 first.
extern int32_t GroupCounter;
bool IsGroupNumberUsed(ProjektInfo* project, int32_t n);
// IsGroupNumberUsed over every open VIP except `project` (null: none excluded).
bool IsGroupNumberUsedElsewhere(ProjektInfo* project, int32_t n);
// The smallest number no open VIP uses; 1 when no VIP is open; 0 when all are used.
int32_t FindFreeGroupNumber();
// The smallest unused number from GroupCounter on (GroupCounter becomes it + 1); 0 and the
// counter unchanged when none is left.
int32_t NextFreeGroupNumber();
// Every group and saved group equal to `from` in the project becomes `to` (the second form only
// in objects marked new).
void ReplaceGroupNumber(ProjektInfo* project, int32_t from, int32_t to);
void ReplaceNewGroupNumber(ProjektInfo* project, int32_t from, int32_t to);
// Makes the groups of the VIP clipboard unique before it is pasted.
void RenumberPastedGroups(ProjektInfo* clip);
// Gives split parts and duplicates groups of their own and clears the new mark.
void RenumberNewGroups(ProjektInfo* vip);

// Commands -----------------------------------------------------------------------------------
// Each does nothing for a null project; the document calls them for VIPs only. Those that
// return int give 1 when they changed something.

// flag 1: the selected objects; flag 0: every unselected object.
void DeleteObjects(ProjektInfo* vip, int flag);
void LockSelectedObjects(ProjektInfo* vip);
void UnlockSelectedObjects(ProjektInfo* vip);
void DuplicateSelectedObjects(ProjektInfo* vip);
void InvertObjectSelection(ProjektInfo* vip);
// The objects of the range (on its tracks), or under the cursor (on every track) when the
// range is empty; everything else deselected.
void SelectObjectsInRange(ProjektInfo* vip);
// As SelectObjectsInRange, but an object in a non-empty range counts only with the part
// between its fades; no undo step.
void SelectObjectsInsideRange(ProjektInfo* vip);
// Splits at the range edges (only the middle parts end selected) or, while playing, at the
// play position. 0 when there is no position.
int SplitObjects(ProjektInfo* vip);
// The colour dialog, then the colour on the selected objects; 0 on Cancel.
int SetObjectBackgroundColor(ProjektInfo* vip);
int SetObjectForegroundColor(ProjektInfo* vip);
// The colour on the selected objects without a dialog (the commands' second half).
void ApplyObjectColor(ProjektInfo* vip, int foreground, uint32_t colour);
// One new group for the selected objects of every track; with every number in use it says so
// and returns 0.
int GroupSelectedObjects(ProjektInfo* vip);
void UngroupSelectedObjects(ProjektInfo* vip);
// With an empty range: the hotspot of the selected objects at the cursor. 0 otherwise.
int SetHotspot(ProjektInfo* vip);
// Refuses an empty range (message 61266); 1 when it trimmed.
int TrimObjectsToRange(ProjektInfo* vip);
// Names the selected objects (at most 29 characters are kept).
void SetSelectedObjectsName(ProjektInfo* vip, const char* name);
// Command 32911: the object name dialog, preset with the first selected object's name (or
// "Objekt"); on OK every selected object takes the name, undo step 509. 1 when it renamed; 0
// for a project that is not a VIP, on Cancel, or without the name dialog (EditWindows().AskName).
int RenameSelectedObjects(ProjektInfo* vip);
void SelectGroup(ProjektInfo* vip, int32_t n);
void DeselectObjectsInRange(ProjektInfo* vip, int32_t a, int32_t b);

// Undo-name string ids of the commands.
enum : int32_t {
    IDS_UNDO_RENAME_OBJECTS = 509,
    IDS_UNDO_DELETE_OBJECTS = 546,
    IDS_UNDO_LOCK_OBJECTS = 547,
    IDS_UNDO_DUPLICATE_OBJECTS = 548,
    IDS_UNDO_UNLOCK_OBJECTS = 549,
    IDS_UNDO_SELECT_OBJECTS = 550,
    IDS_UNDO_TOGGLE_SELECTION = 551,
    IDS_UNDO_SPLIT_OBJECTS = 552,
    IDS_UNDO_BACKCOLOR = 553,
    IDS_UNDO_GROUP = 554,
    IDS_UNDO_UNGROUP = 555,
    IDS_UNDO_HOTSPOT = 556,
    IDS_UNDO_FORECOLOR = 559,
    IDS_UNDO_TRIM_OBJECTS = 560,
    IDS_NO_FREE_GROUP = 61900,
};
