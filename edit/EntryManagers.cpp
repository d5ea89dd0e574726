/*
 * Edits the range and marker entries of a project in place and formats the text line shown for a
 * marker. Names and ISRCs both pass through CopyWhole, which keeps them within their byte limits.
 * Deleting the current marker also moves the cursor and tells participants and views, while
 * renaming and the attribute setters change only the entry and leave any redraw to the caller.
 */
#include "edit/EntryManagers.h"

#include "edit/RangesMarkers.h"
#include "engine/display/PositionText.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kCDAttributes = CURSOR_COPYPROT | CURSOR_PREEMPHASIS | CURSOR_COPYGEN;
// Both limits leave out the terminating zero that CopyWhole adds after the copied bytes.
constexpr size_t kNameBytes = 29;
constexpr size_t kIsrcBytes = 15;

// Copies at most max bytes of text without cutting a UTF-8 character, and ends it.
void CopyWhole(char* to, const char* text, size_t max)
{
    size_t n = text ? std::strlen(text) : 0;
    if (n > max) {
        n = max;
        // If the first byte left out continues a character, that character is dropped whole. With
        // max 29 and a two-byte character at bytes 28 and 29, n goes back to 28.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n)
        std::memcpy(to, text, n);
    to[n] = '\0';
}

} // namespace

std::string MarkerManagerLine(const ProjektInfo* project, const PlayListEntry* marker)
{
    char label[40] = "";
    if (IsCDTrackMarker(marker))
        std::snprintf(label, sizeof label, "T:%2ld", static_cast<long>(marker->pl_Top));
    else if (IsCDSubIndexMarker(marker))
        std::snprintf(label, sizeof label, "S:%2ld %2ld", static_cast<long>(marker->pl_Top),
                      static_cast<long>(marker->pl_Bottom));
    char time[64] = "";
    FormatTimeCode(project, marker->pl_Left, time);
    std::string line = label;
    line += '\t';
    line += time;
    line += '\t';
    line += marker->pl_Name;
    return line;
}

void RenameListEntry(PlayListEntry* entry, const char* text)
{
    if (entry)
        CopyWhole(entry->pl_Name, text, kNameBytes);
}

void DeleteCurrentRange(ProjektInfo* project)
{
    if (project && project->pi_CurrentRange)
        DeleteRangeEntry(project, project->pi_CurrentRange);
}

PlayListEntry* DeleteCurrentMarker(ProjektInfo* project)
{
    if (!project || !project->pi_CurrentMarker)
        return nullptr;
    PlayListEntry* marker = project->pi_CurrentMarker;
    // The successor is read before DeleteCursorEntry takes the marker out of the list; for the
    // last marker it is null and the cursor stays where it is.
    PlayListEntry* next = ListNext(marker);
    if (next)
        SetRangeFromMarker(project, next);
    DeleteCursorEntry(project, marker);
    project->pi_CurrentMarker = next;
    NotifyMarkersChanged(project);
    ProjektViews().MarkersChanged(project);
    return next;
}

uint32_t MarkerCDAttributeMask() { return kCDAttributes; }

void SetMarkerCDAttributes(PlayListEntry* marker, uint32_t flags)
{
    // Flag bits outside the mask, such as those that tell the marker's kind, survive the change.
    if (marker)
        marker->pl_Flags = (marker->pl_Flags & ~kCDAttributes) | (flags & kCDAttributes);
}

void SetAllMarkersCDAttributes(ProjektInfo* project, uint32_t flags)
{
    if (!project)
        return;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        SetMarkerCDAttributes(m, flags);
}

void SetMarkerISRC(PlayListEntry* marker, const char* text)
{
    if (marker)
        CopyWhole(marker->pl_ISRC, text, kIsrcBytes);
}
