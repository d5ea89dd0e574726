#pragma once
// What the range and marker managers do to a project's lists: the lines they show, renaming the
// current entry, deleting it the way each manager does, and the CD attributes of markers. The
// dialogs (edit/ui/EntryManagerDlgs.h) only pass the user's clicks on. GUI thread only.

#include <cstdint>
#include <string>

struct PlayListEntry;
struct ProjektInfo;

// A marker's line: "<CD label>\t<time code>\t<name>"; the CD label is "T:%2ld" (track number)
// for a CD track marker, "S:%2ld %2ld" (track, subindex) for a subindex marker, else empty.
std::string MarkerManagerLine(const ProjektInfo* project, const PlayListEntry* marker);

// Renames the entry to text (cut to 29 bytes of whole characters). Nothing for a null entry.
void RenameListEntry(PlayListEntry* entry, const char* text);

// The range manager's "Lösche Definition": removes pi_CurrentRange (nothing when none).
void DeleteCurrentRange(ProjektInfo* project);

// The marker manager's "Definition löschen": deletes pi_CurrentMarker; the marker after it
// becomes current and the cursor goes there, or (the last one) no marker stays current. The CD
// markers are renumbered and the marker bar redrawn. Returns the new current marker or null.
PlayListEntry* DeleteCurrentMarker(ProjektInfo* project);

// The CD attribute bits the marker manager sets: copy protection, pre-emphasis, second
// generation copy protection.
uint32_t MarkerCDAttributeMask();
// Sets the marker's attribute bits (of MarkerCDAttributeMask) to those of flags.
void SetMarkerCDAttributes(PlayListEntry* marker, uint32_t flags);
// "Setze alle": every marker of the project gets those bits.
void SetAllMarkersCDAttributes(ProjektInfo* project, uint32_t flags);
// The ISRC of the marker: up to 15 characters of text.
void SetMarkerISRC(PlayListEntry* marker, const char* text);
