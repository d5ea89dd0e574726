#include "engine/play/CloseAll.h"

#include <vector>

#include "engine/play/PlayControl.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/ProjektClose.h"
#include "store/SystemBase.h"

int CloseAllProjekte()
{
    if (!SysBase)
        return 1;
    // The units read the playing project's files and records until they are closed: closing a
    // project under them would pull the data away, so the close waits for the next try.
    if (EnginePlaying) {
        StopPlay();
        return 0;
    }
    // A save question the user cancels ends the whole close: he wants to go on working, so the
    // projects after it stay open too.
    for (ProjektInfo* vip = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts); vip;) {
        ProjektInfo* next = ListNext(vip);
        if (!CloseProjekt(vip))
            return 0;
        vip = next;
    }

    // The user's wave projects first, newest first, then the temporary ones as they were.
    std::vector<ProjektInfo*> user;
    std::vector<ProjektInfo*> temporary;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        (p->pi_TempFlags & TMP_TEMPORARY ? temporary : user).push_back(p);
    for (ProjektInfo* p : user)
        RemoveNode(ToNode(p));
    for (ProjektInfo* p : temporary)
        RemoveNode(ToNode(p));
    for (auto it = user.rbegin(); it != user.rend(); ++it)
        AddTail(&SysBase->sb_Projekts, ToNode(*it));
    for (ProjektInfo* p : temporary)
        AddTail(&SysBase->sb_Projekts, ToNode(p));

    for (auto it = user.rbegin(); it != user.rend(); ++it) {
        if (!IsWaveProjektOpen(*it) || !CloseProjekt(*it))
            return 0;
    }
    if (!IsListEmpty(&SysBase->sb_PLProjekts))
        return 0;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (!(p->pi_TempFlags & TMP_TEMPORARY))
            return 0;
    return 1;
}
