/*
 * Closes a project through the views and then answers by looking its address up in the store's two
 * open lists. The lookup compares pointers without following them, so a record that the close has
 * already deleted can still be asked about.
 */
#include "store/ProjektClose.h"

#include "store/Internal.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SystemBase.h"

namespace {

bool InList(ListHeader* list, const ProjektInfo* project)
{
    for (ProjektInfo* p : ListItems<ProjektInfo>(*list))
        if (p == project)
            return true;
    return false;
}

} // namespace

int IsWaveProjektOpen(const ProjektInfo* project)
{
    return project && SysBase && InList(&SysBase->sb_Projekts, project) ? 1 : 0;
}

int IsVipOpen(const ProjektInfo* project)
{
    return project && SysBase && InList(&SysBase->sb_PLProjekts, project) ? 1 : 0;
}

int CloseProjekt(ProjektInfo* project)
{
    if (!project)
        return 0;
    ProjektViews().CloseProjekt(project);
    return IsWaveProjektOpen(project) || IsVipOpen(project) ? 0 : 1;
}
