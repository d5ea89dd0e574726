/*
 * Passes object commands on to the edit code and its dialogs once the project is known to be a
 * VIP. The object editor and object manager test this with RequireVip, the others with VipOf,
 * which turns the command into a no-op for other projects.
 */
#include "shell/ui/commands/ObjectRowCommands.h"

#include "edit/ObjectPositions.h"
#include "edit/ui/ObjectPositionDlgs.h"
#include "edit/ui/ObjektManagerDlg.h"
#include "edit/ui/TakeManagerDlg.h"
#include "shell/DocCommands.h"
#include "shell/Zoom.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Projekt.h"

namespace {

ProjektInfo* VipOf(CZub4Doc& doc)
{
    ProjektInfo* p = doc.GetProjekt();
    return IsVip(p) ? p : nullptr;
}

// Handed to the object manager as a callback, so that dialog code can centre the view on a
// position; without an active section nothing moves.
void CentreActiveSection(ProjektInfo* vip, int32_t position)
{
    if (TrackSectionView* v = ActiveSectionView(vip))
        CenterViewOn(vip, v, position);
}

} // namespace

void ObjectEditorCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!RequireVip(p))
        return;
    // The object editor has no dialog: only the track of the object menu is forgotten.
    p->pi_ObjectMenuTrack = -1;
}

void ObjektManagerCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (RequireVip(p))
        OpenObjektManager(p, CentreActiveSection);
}

void LoopedObjectCommand(CZub4Doc& doc, unsigned)
{
    if (ProjektInfo* p = VipOf(doc))
        MakeLoopedObject(p);
}

void MultiCopyObjectsCommand(CZub4Doc& doc, unsigned)
{
    if (ProjektInfo* p = VipOf(doc))
        MultiCopyObjects(p);
}

void MoveObjectsToPositionCommand(CZub4Doc& doc, unsigned)
{
    if (ProjektInfo* p = VipOf(doc))
        MoveObjectsToPosition(p);
}

void EditObjectSourceCommand(CZub4Doc& doc, unsigned)
{
    if (ProjektInfo* p = VipOf(doc))
        EditObjectSource(p);
}

void TakeManagerCommand(CZub4Doc& doc, unsigned)
{
    if (ProjektInfo* p = VipOf(doc))
        OpenTakeManager(p);
}

// Only 33395 moves objects. Every other id mapped here falls to SetOriginalPosition, so a further
// command needs its own branch.
void OriginalPositionCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = VipOf(doc);
    if (!p)
        return;
    if (id == 33395)
        MoveObjectsToOriginalPosition(p);
    else
        SetOriginalPosition(p);
}
