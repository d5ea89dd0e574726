// Named ranges and markers of a project, as the store copies them.

#include <cstdio>
#include <cstring>

#include "edit/EditServices.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"

namespace {

// Names hold at most 29 characters and the terminator.
constexpr int kMaxNameChars = 29;

void SetEntryName(PlayListEntry* entry, const char* name)
{
    std::snprintf(entry->pl_Name, sizeof entry->pl_Name, "%.*s", kMaxNameChars, name ? name : "");
}

bool IsRangeOwner(const ProjektInfo* project)
{
    return project && (project->pi_Kind == PK_WAVE || project->pi_Kind == PK_VIP);
}

} // namespace

PlayListEntry* NewRangeEntry(ProjektInfo* project, const RangeEntryDesc* desc)
{
    if (!IsRangeOwner(project)) {
        InternalError("NewRangeEntry", "RANGVIEW", __LINE__);
        return nullptr;
    }
    PlayListEntry* entry = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!entry)
        return nullptr;
    AddTail(&project->pi_Ranges, ToNode(entry));
    ++project->pi_RangeCount;
    entry->pl_Left = desc->rd_Left;
    entry->pl_Right = desc->rd_Right;
    entry->pl_Bottom = desc->rd_Bottom;
    entry->pl_Top = desc->rd_Top;
    entry->pl_Projekt = project;
    entry->pl_Sample = nullptr;
    SetEntryName(entry, desc->rd_Name);
    project->pi_CurrentRange = entry;
    return entry;
}

void InsertCursorSorted(ProjektInfo* project, PlayListEntry* marker)
{
    // From the end backwards: a new marker goes in front of every marker that
    // already stands at its position.
    Node* after = nullptr;
    Node* n = ListTailPred(&project->pi_Markers);
    for (int32_t steps = 0; steps < project->pi_MarkerCount && n->ln_Pred; ++steps, n = n->ln_Pred) {
        if (FromNode<PlayListEntry>(n)->pl_Left < marker->pl_Left) {
            after = n;
            break;
        }
    }
    InsertNode(&project->pi_Markers, ToNode(marker), after);
}

PlayListEntry* NewCursorEntry(ProjektInfo* project, const RangeEntryDesc* desc)
{
    if (!IsRangeOwner(project)) {
        InternalError("NewCursorEntry", "RANGVIEW", __LINE__);
        return nullptr;
    }
    PlayListEntry* entry = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!entry)
        return nullptr;
    entry->pl_Left = desc->rd_Left;
    entry->pl_Right = desc->rd_Left;
    InsertCursorSorted(project, entry);
    ++project->pi_MarkerCount;
    entry->pl_Sample = nullptr;
    SetEntryName(entry, desc->rd_Name);
    project->pi_CurrentMarker = entry;
    return entry;
}

void CopyRangeEntries(ProjektInfo* from, ProjektInfo* to, int32_t a, int32_t b)
{
    if (!from || !to)
        return;
    for (PlayListEntry* r : ListItems<PlayListEntry>(from->pi_Ranges)) {
        if (r->pl_Left < a || r->pl_Right > b || std::strcmp(r->pl_Name, "All") == 0)
            continue;
        const RangeEntryDesc desc{r->pl_Left - a, r->pl_Right - a, r->pl_Bottom, r->pl_Top, r->pl_Name};
        NewRangeEntry(to, &desc);
    }
}

void CopyCursorEntries(ProjektInfo* from, ProjektInfo* to, int32_t a, int32_t b)
{
    if (!from || !to)
        return;
    for (PlayListEntry* m : ListItems<PlayListEntry>(from->pi_Markers)) {
        if (m->pl_Left < a || m->pl_Left >= b)
            continue;
        const RangeEntryDesc desc{m->pl_Left - a, m->pl_Left - a, 0, 0, m->pl_Name};
        PlayListEntry* copy = NewCursorEntry(to, &desc);
        if (!copy)
            continue;
        copy->pl_Flags = m->pl_Flags;
        copy->pl_Top = m->pl_Top;
        copy->pl_Bottom = m->pl_Bottom;
        std::memcpy(copy->pl_ISRC, m->pl_ISRC, sizeof copy->pl_ISRC);
    }
}
