#include "shell/ui/commands/VipDocCommands.h"

#include "cd/CDMarkers.h"
#include "edit/ObjectOps.h"
#include "edit/ObjectPlacement.h"
#include "edit/VipRangeEdits.h"
#include "edit/WaveEdits.h"
#include "platform/ui/CmdTarget.h"
#include "shell/DocCommands.h"
#include "shell/ProjektCommands.h"
#include "shell/ui/dialogs/NewVipDlg.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Projekt.h"

namespace {

bool HasRange(const ProjektInfo* p)
{
    return p->pi_RangeInfo.ri_Left != p->pi_RangeInfo.ri_Right;
}

} // namespace

void AutoCrossfadeCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!IsVip(p))
        return;
    SetAutoCrossfade(p, id == ID_AUTO_XFADE_ON ? 1 : id == ID_AUTO_XFADE_OFF ? 0 : -1);
}

void UpdateAutoCrossfade(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    ui->Enable(IsVip(p));
    const bool on = IsVip(p) && p->pi_AutoFades;
    ui->SetCheck(ui->m_nID == ID_AUTO_XFADE_OFF ? !on : on);
}

// With a range Delete removes it (a wave range from every channel, a VIP range with the gap
// closed); without one it takes the marker at the cursor, and on a VIP without one there the
// selected objects.
void DeleteCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!p || !CheckProjektWritable(p))
        return;
    // A wave project's range is deleted from every channel, a VIP's with the gap closed.
    if (HasRange(p)) {
        if (p->pi_Kind == PK_WAVE)
            DeleteWaveRange(p, 61378); // "Beim Löschen..."
        else if (IsVip(p))
            DeleteVipRange(p, 0, 1);
        return;
    }
    if (DeleteCDMarker(p))
        return;
    if (IsVip(p))
        DeleteObjects(p, 1);
}

void UpdateDelete(CZub4Doc& doc, CCmdUI* ui)
{
    ui->Enable(doc.GetProjekt() != nullptr);
}

// On a wave project the command copies the range into the clip.
void ShiftedDuplicateCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (IsVip(p) && GetFirstSelectedObject(p))
        DuplicateSelectedObjectsShifted(p);
    else if (p && p->pi_Kind == PK_WAVE)
        CopyWaveRangeToClip(p);
}

void UpdateShiftedDuplicate(CZub4Doc& doc, CCmdUI* ui)
{
    ui->Enable(doc.GetProjekt() != nullptr);
}

void DeleteUndoChainCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (RequireVip(p))
        DeleteAllUndoProjekte(p);
}

void NewVipDocCommand(CZub4Doc&, unsigned)
{
    NewVipCommand();
}

void DefineVipDisplayDocCommand(CZub4Doc& doc, unsigned)
{
    DefineVipDisplayCommand(doc.GetProjekt());
}

void RenameProjektDocCommand(CZub4Doc& doc, unsigned)
{
    RenameProjekt(doc.GetProjekt());
}

void ChannelLayoutCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!p)
        return;
    if (id == ID_SPLIT_LR)
        SplitLRWaveCommand(p);
    else if (id == ID_LR_TO_MONO)
        LRWaveToMonoCommand(p);
    else if (id == ID_MONO_TO_LR)
        MonoToLRWaveCommand(p);
    else if (id == ID_JOIN_MONO)
        RequestMonoJoin(p);
}

void UpdateChannelLayout(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    if (ui->m_nID == ID_SPLIT_LR)
        ui->Enable(IsVip(p) || CanSplitOrMix(p));
    else
        ui->Enable(ui->m_nID == ID_MONO_TO_LR || ui->m_nID == ID_JOIN_MONO ? CanMakeStereo(p) : CanSplitOrMix(p));
}
