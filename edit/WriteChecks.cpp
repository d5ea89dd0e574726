/*
 * Decides from a project's kind and flags whether it may be changed, and shows a message when a
 * read-only flag is the reason for refusing.
 */
#include "edit/WriteChecks.h"

#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

bool IsReadOnlyHDProjekt(const ProjektInfo* project)
{
    return project && (project->pi_StorageFlags & MEM_HD) && (project->pi_ProjektFlags & PF_READONLY);
}

int CheckProjektWritable(const ProjektInfo* project, int)
{
    if (!project)
        return 0;
    if (project->pi_Kind == PK_WAVE) {
        // MEM_HD is not tested here, so a read-only wave project in memory is refused too.
        if (project->pi_ProjektFlags & PF_READONLY) {
            MsgBoxId(IdsReadOnlyProjekt, MB_OK);
            return 0;
        }
        return 1;
    }
    if (project->pi_Kind == PK_VIP) {
        // The first match returns, so one message appears however many objects match; a null
        // pl_Projekt never blocks.
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
            for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
                if ((object->pl_ObjFlags & OBJ_SELECTED) && IsReadOnlyHDProjekt(object->pl_Projekt)) {
                    MsgBoxId(IdsReadOnlySources, MB_OK);
                    return 0;
                }
        return 1;
    }
    // Any other kind is refused silently, like null.
    return 0;
}
