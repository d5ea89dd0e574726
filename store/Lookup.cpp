// Project lookups by name and by use.

#include "store/Lookup.h"

#include <strings.h>

#include "store/Internal.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SystemBase.h"

namespace {

ProjektInfo* FindInList(const ListHeader& list, const char* name)
{
    // List order decides between duplicates: the first project whose name matches wins, whatever
    // its letter case.
    for (ProjektInfo* p : ListItems<ProjektInfo>(list))
        if (strcasecmp(p->pi_Name, name) == 0)
            return p;
    return nullptr;
}

// 1 when an object of the VIP (a selected one with onlySelected) plays the wave project.
int UsesProjekt(const ProjektInfo* vip, const ProjektInfo* wave, bool onlySelected)
{
    // A missing project or a vip that is not of kind PK_VIP counts as no use, so callers need no
    // checks of their own.
    if (!vip || !wave || vip->pi_Kind != PK_VIP)
        return 0;
    // Sources are compared by pointer, not by name, and the search ends at the first matching
    // object.
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
            if (object->pl_Projekt == wave && (!onlySelected || (object->pl_ObjFlags & OBJ_SELECTED)))
                return 1;
    return 0;
}

} // namespace

ProjektInfo* FindProjektByName(const char* name, int32_t lists)
{
    if (!name || !SysBase)
        return nullptr;
    ProjektInfo* found = nullptr;
    if (lists & LOOKUP_WAVE)
        found = FindInList(SysBase->sb_Projekts, name);
    // A wave match ends the search: with both bits set and the same name in both lists, the wave
    // project is returned.
    if (!found && (lists & LOOKUP_VIP))
        found = FindInList(SysBase->sb_PLProjekts, name);
    return found;
}

ProjektInfo* FindClipProjekt(int32_t kind)
{
    // The kind picks the list as well as the name, so a VIP named "Clip" is not found for PK_WAVE.
    if (kind == PK_WAVE)
        return FindProjektByName(kClipName, LOOKUP_WAVE);
    if (kind == PK_VIP)
        return FindProjektByName(kVirtClipName, LOOKUP_VIP);
    return nullptr;
}

ProjektInfo* FindPreviewProjekt() { return FindProjektByName(kPreviewName, LOOKUP_WAVE); }

ProjektInfo* FindNoiseSampleProjekt() { return FindProjektByName(kNoiseSampleName, LOOKUP_WAVE); }

int IsProjektUsedByVip(const ProjektInfo* vip, const ProjektInfo* wave)
{
    return UsesProjekt(vip, wave, false);
}

int IsProjektUsedBySelectedObject(const ProjektInfo* vip, const ProjektInfo* wave)
{
    return UsesProjekt(vip, wave, true);
}

void RedrawVipsUsingProjekt(ProjektInfo* wave, int countChange)
{
    if (!wave || wave->pi_Kind != PK_WAVE || !SysBase)
        return;
    // A VIP is redrawn and counted once however many of its objects play the wave, since the use
    // test gives only yes or no.
    for (ProjektInfo* vip : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
        if (!IsProjektUsedByVip(vip, wave))
            continue;
        ProjektViews().ProjektChanged(vip);
        if (countChange)
            ++vip->pi_Changes;
    }
}

int32_t FindSampleInfoNum(const ProjektInfo* project, const SampleInfo* record)
{
    if (project && record) {
        // The index is zero-based in list order: the third record gives 2.
        int32_t index = 0;
        for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
            if (s == record)
                return index;
            ++index;
        }
    }
    // Reached for a null argument as well as for a record that is not in the list.
    INTERNAL_ERROR("No SI in FindSampleInfoNum");
    return -1;
}
