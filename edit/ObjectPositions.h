#pragma once
// Object commands that place the selected objects of a VIP by a position the user gives, or that
// tie an object to its source: the looped object, moving to a typed position, multiple copies at
// a time difference, the recorded position (move back to it, set it anew), and opening the
// source of an object for destructive editing.
//
// "Selected" is object flag 0x1. Each command works on every track, in track order, on the
// objects the track held when the command started. GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// The first selected object, tracks in order and objects in list order, and its track; null
// when none is selected.
PlayListEntry* FirstSelectedObject(ProjektInfo* vip, SampleInfo** track = nullptr);

// Command 32994: the selected objects loop the range's stretch of their source. Refused with the
// range-required message for an empty range, with 61382 when the range is not inside a selected
// object and with 61383 when it reaches past the source's data; refused means no object changes.
// 1 when it looped.
int MakeLoopedObject(ProjektInfo* vip);

// Command 33144 after its dialog: every selected object starts at position (keeping its length)
// and goes back into its track in order; the VIP grows to the largest new end.
void MoveSelectedObjectsTo(ProjektInfo* vip, int32_t position);

// The extent [first start, last end] of the selected objects of every track; false when none
// is selected.
bool SelectedObjectsSpan(ProjektInfo* vip, int32_t* first, int32_t* last);

// Command 33023 after its dialog: every selected object joins one new group and is copied count
// times, copy k moved by k x difference; the copies and the copied objects end selected, the VIP
// grows to first start + difference x (count + 2), undo step 507. 1 on success; 0 when the
// copies would pass the longest VIP (message 183), no group number is free (61900) or the object
// records ran out (then nothing of the command stays).
int MultiCopySelectedObjects(ProjektInfo* vip, int32_t count, int32_t difference);

// Command 33395: every selected object moves to its recorded position (the low 32 bits of
// pl_OrigPos) on its own track; undo step 571.
void MoveObjectsToOriginalPosition(ProjektInfo* vip);
// Command 33397: the recorded position of every selected object becomes its start, its recorded
// track its track's index; undo step 571.
void SetOriginalPosition(ProjektInfo* vip);

// Command 33366: the first selected object whose source project has a window shows its source
// extent as that project's range, and the window comes to the top; selected objects before it
// whose sources have no window get that range too. 1 when a window was brought up.
int EditObjectSource(ProjektInfo* vip);

inline constexpr int IdsRangeNotInObject = 61382;     // "Der markierte Bereich muß in den Objekt-Grenzen liegen! "
inline constexpr int IdsRangeBeyondSource = 61383;    // "Der markierte Bereich muß innerhalb der physischen ..."
inline constexpr int IdsUndoMultiCopy = 507;          // "Kopiere Objekte mehrfach"
inline constexpr int IdsUndoOriginalPosition = 571;   // "Objekt an originale Aufnahmeposition"
