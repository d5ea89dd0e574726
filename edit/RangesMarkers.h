#pragma once
// Named ranges and markers of a project: find, copy, delete, store and recall by number, and
// the commands of the store/recall table.
//
// Both are PlayListEntry records (store/PlayList.h). A named range keeps its extent in
// pl_Left / pl_Right and its value band in pl_Bottom / pl_Top; pi_Ranges is in append order.
// A marker keeps its position in pl_Left and pl_Right alike, CD attributes in pl_Flags (CD
// track 0x200, subindex 0x400, pause 0x800, copy protection, pre-emphasis, second-generation
// copy protection), its CD track number in pl_Top, its subindex in pl_Bottom and an ISRC in
// pl_ISRC; pi_Markers is always ordered by position. pi_CurrentRange and pi_CurrentMarker are
// weak pointers that every deletion clears. Creating entries: NewRangeEntry and NewCursorEntry
// (store/RecordCopy.h). GUI thread only.

#include <cstdint>

#include "store/RecordCopy.h"

struct PlayListEntry;
struct ProjektInfo;
struct RangeInfo;

// The first entry whose name equals `name` exactly; null when none or without a project.
PlayListEntry* FindRangeByName(ProjektInfo* project, const char* name);
PlayListEntry* FindCursorByName(ProjektInfo* project, const char* name);
// Markers with b <= position <= c, added to the target at position - b + at with their flags
// and ISRC (CopyMarkersAt); the target's CD markers are then renumbered and its marker bar
// redrawn.
void CopyCursorEntriesAt(ProjektInfo* from, ProjektInfo* to, int32_t at, int32_t b, int32_t c);
// Unlinks, counts off and frees the marker (range); clears the current pointer at it.
void DeleteCursorEntry(ProjektInfo* project, PlayListEntry* marker);
void DeleteRangeEntry(ProjektInfo* project, PlayListEntry* range);
// Deletes the markers with a <= position <= b whose name contains `text` (every one when text
// is null), then redraws the marker bar.
void DeleteMarkersInRange(ProjektInfo* project, int32_t a, int32_t b, const char* text);

// Makes `range` the project's range (the current undo snapshot takes it) and tells the windows,
// which draw the difference and the info line (withTimeDisplay: the time display too). Nothing
// without a project.
void ChangeProjektRange(ProjektInfo* project, const RangeInfo& range, int withTimeDisplay);
// The project's range becomes the entry's extent: a range entry's [pl_Left, pl_Right], an
// object's source stretch (folded into its loop for a loop object); on the current tracks; its
// value band, or the first track's whole band with the vertical lock. The entry becomes the
// current range.
void SetRangeFromEntry(ProjektInfo* project, PlayListEntry* entry);
// The range becomes the object's VIP stretch on the current tracks.
void SetRangeFromObject(ProjektInfo* project, PlayListEntry* object);
// An empty range at the marker on all tracks; the marker becomes the current one.
void SetRangeFromMarker(ProjektInfo* project, PlayListEntry* marker);

// By number: ranges are named "F<n>", markers "<n>" (n 1..10). A number above 10 asks for a
// name in the name dialog (EditWindows().AskName); Cancel, or no dialog, stores nothing and
// returns null.
PlayListEntry* StoreRange(ProjektInfo* project, int32_t n);
void RecallRange(ProjektInfo* project, int32_t n);
// atPlay: at the play position (only the marker bar is redrawn, no undo step).
PlayListEntry* StoreMarker(ProjektInfo* project, int32_t n, int atPlay);
void GotoMarker(ProjektInfo* project, int32_t n);
// While playing: a marker "J" at the play position. 1 when one was made.
int SetMarkerAtPlayPosition(ProjektInfo* project);
// Markers "S" and "E" at the range edges; an existing pair moves. 0 for an empty range
// (message 61266).
int SetMarkersAtRangeEdges(ProjektInfo* project);

// The store/recall commands 32820-32862, 33026-33036, 33063 and 33435.
// 1 when `id` is one of them that this build handles (32830 and 32842, which ask for a name,
// only with the name dialog installed).
int IsRangeMarkerCommand(uint32_t id);
// Runs the command on the project; 1 when it was one of them.
int RunRangeMarkerCommand(ProjektInfo* project, uint32_t id);

enum : int32_t {
    IDS_UNDO_DEFINE_RANGE = 512,
    IDS_UNDO_DEFINE_MARKER = 513,
};
