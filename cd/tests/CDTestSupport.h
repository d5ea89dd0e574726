/*
 * Builds projects and markers straight through the store's calls, past the rules of SetCDMarker,
 * so a test can set up states those rules would refuse.
 */
#pragma once
// Projects for the CD tests: an empty RAM wave project or VIP at a rate, with markers.

#include <cstdint>
#include <string>
#include <vector>

#include "cd/CDMarkers.h"
#include "store/RecordCopy.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

inline ProjektInfo* MakeCdProject(int kind, int32_t rate = 44100, int32_t length = 44100 * 60, int count = 1,
                                  uint32_t flags = MEM_RAM, const std::string& folder = "/tmp/zub cd")
{
    NewProjektInfo r{};
    r.np_Length = length;
    r.np_Bits = 16;
    r.np_Flags = flags;
    r.np_Count = count;
    r.np_Name = kind == PK_VIP ? "Disc.VIP" : "Disc.RAP";
    // Points into folder, which lives until CreateProjekt has returned.
    r.np_Directory = folder.c_str();
    r.np_Kind = kind;
    r.np_SampleRate = rate;
    return CreateProjekt(&r);
}

inline PlayListEntry* AddMarker(ProjektInfo* p, int32_t pos, uint32_t flags, const char* name = "")
{
    // Both ends are at pos, so the marker has no width; the position is neither snapped nor
    // checked for distance.
    RangeEntryDesc d{pos, pos, 0, 0, name};
    PlayListEntry* m = NewCursorEntry(p, &d);
    // The flags are added to those the entry already has; a failed entry is handed back as null.
    if (m)
        m->pl_Flags |= flags;
    return m;
}

inline std::vector<uint32_t> MarkerKinds(const ProjektInfo* p)
{
    std::vector<uint32_t> out;
    // Other flag bits are masked off, so a plain marker gives 0.
    for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
        out.push_back(m->pl_Flags & (CURSOR_CDTRACK | CURSOR_CDSUBINDEX | CURSOR_CDPAUSE));
    return out;
}
