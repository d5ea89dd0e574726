/*
 * Runs the clipboard, delete, track and object commands according to the kind of the document's
 * project. In a VIP the id selects the arguments of one range edit; elsewhere the ids shared with
 * wave editing go to the wave commands and the VIP-only ids do nothing. Cut, paste and delete of a
 * VIP range first pass CheckProjektWritable. The update functions split the same way, and most
 * leave the entry as it is while their rule doesn't apply.
 */
#include "shell/ui/VipEditDocCommands.h"

#include "edit/ObjectNudge.h"
#include "edit/VipRangeEdits.h"
#include "edit/WriteChecks.h"
#include "platform/ui/CmdTarget.h"
#include "shell/DocCommands.h"
#include "shell/ui/VipDocCommands.h"
#include "shell/ui/WaveEditCommands.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Lookup.h"
#include "store/Projekt.h"
#include "store/Settings.h"

namespace {

// Only equal ends mean no range: 900 to 500 counts as one, 500 to 500 doesn't. A null project has
// none.
bool HasRange(const ProjektInfo* p)
{
    return p && p->pi_RangeInfo.ri_Left != p->pi_RangeInfo.ri_Right;
}

// The VIP-range rule while the rules are on; otherwise the command stays enabled.
void VipRangeRule(CZub4Doc& doc, CCmdUI* ui)
{
    if (DocRuleApplies(DocRule::VipRange))
        ui->Enable(DocRuleEnabled(doc.GetProjekt(), DocRule::VipRange));
}

// False without a VIP clip or with one of zero length, and also when the clip is p itself, so a
// project isn't offered its own content.
bool VipClipReady(const ProjektInfo* p)
{
    const ProjektInfo* clip = FindClipProjekt(PK_VIP);
    return clip && clip->pi_Length > 0 && clip != p;
}

} // namespace

void VipCopyCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!IsVip(p)) {
        // Outside a VIP only the shared id has a wave counterpart; 33285 ends here.
        if (id == ID_WAVE_COPY)
            WaveCopyCommand(doc, id);
        return;
    }
    CopyVipRangeToClip(p, id == 33285 ? 1 : 0);
}

void VipCutCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!IsVip(p)) {
        if (id == ID_WAVE_CUT)
            WaveCutCommand(doc, id);
        return;
    }
    if (!CheckProjektWritable(p))
        return;
    // ID_WAVE_CUT takes the default, 0 and 1; the two numbered ids each change one of these
    // arguments.
    switch (id) {
    case 33297: CutVipRangeToClip(p, 0, 0); break;
    case 33288: CutVipRangeToClip(p, 1, 1); break;
    default: CutVipRangeToClip(p, 0, 1); break;
    }
}

void VipPasteCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!IsVip(p)) {
        if (id == ID_WAVE_PASTE)
            WavePasteCommand(doc, id);
        else if (id == ID_OVERWRITE)
            OverwriteCommand(doc, id);
        return;
    }
    if (!CheckProjektWritable(p))
        return;
    switch (id) {
    // In a VIP, overwrite is the same call as 33300; only other projects use OverwriteCommand.
    case ID_OVERWRITE:
    case 33300: PasteVipClip(p, 0, 0); break;
    case 33286: PasteVipClip(p, 1, 1); break;
    default: PasteVipClip(p, 0, 1); break;
    }
}

void VipDeleteCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    // The general delete id reaches the range deletion below only in a VIP with a range; otherwise
    // DeleteCommand decides what goes. The numbered ids skip this test.
    if (id == ID_EDIT_DELETE && !(IsVip(p) && HasRange(p))) {
        DeleteCommand(doc, id);
        return;
    }
    if (!IsVip(p) || !CheckProjektWritable(p))
        return;
    switch (id) {
    case 33296: DeleteVipRange(p, 0, 0); break;
    case 33284: DeleteVipRange(p, 1, 1); break;
    default: DeleteVipRange(p, 0, 1); break;
    }
}

void VipInsertTracksCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!IsVip(p))
        return;
    // 33320 sets the first flag, 33321 the second, and any other id neither.
    InsertTracks(p, id == 33320 ? 1 : 0, id == 33321 ? 1 : 0);
}

void ObjectClipCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!RequireVip(p))
        return;
    switch (id) {
    case 32810: CopyObjectsToClip(p); break;
    case 32811: CutObjectsToClip(p); break;
    default: PasteObjects(p); break;
    }
}

void NudgeObjectsCommand(CZub4Doc& doc, unsigned id)
{
    int32_t kind = 0;
    int32_t step = 0;
    ProjektInfo* p = doc.GetProjekt();
    // NudgeCommand fills kind and step from the id; if it returns false, nothing moves.
    if (IsVip(p) && NudgeCommand(id, &kind, &step))
        NudgeObjects(p, kind, step);
}

void UpdateVipCopy(CZub4Doc& doc, CCmdUI* ui)
{
    if (IsVip(doc.GetProjekt())) {
        if (DocRuleApplies(DocRule::Range))
            ui->Enable(DocRuleEnabled(doc.GetProjekt(), DocRule::Range));
        return;
    }
    UpdateWaveCopy(doc, ui);
}

void UpdateVipCut(CZub4Doc& doc, CCmdUI* ui)
{
    if (IsVip(doc.GetProjekt())) {
        if (DocRuleApplies(DocRule::WritableRange))
            ui->Enable(DocRuleEnabled(doc.GetProjekt(), DocRule::WritableRange));
        return;
    }
    UpdateWaveCut(doc, ui);
}

void UpdateVipPaste(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    if (!IsVip(p)) {
        UpdateWavePaste(doc, ui);
        return;
    }
    if (DocRuleApplies(DocRule::Vip))
        ui->Enable(!(p->pi_ProjektFlags & PF_READONLY) && VipClipReady(p));
}

void UpdateVipOverwrite(CZub4Doc& doc, CCmdUI* ui)
{
    if (IsVip(doc.GetProjekt()))
        VipRangeRule(doc, ui);
    else
        UpdateOverwrite(doc, ui);
}

void UpdateVipDelete(CZub4Doc& doc, CCmdUI* ui)
{
    // Enabled even without a range, because VipDeleteCommand then hands ID_EDIT_DELETE to
    // DeleteCommand.
    if (IsVip(doc.GetProjekt()))
        ui->Enable(true);
    else
        UpdateDelete(doc, ui);
}

void UpdateObjectPaste(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    // Outside a VIP the entry is disabled under this rule, with no wave update to fall back on.
    if (DocRuleApplies(DocRule::Vip))
        ui->Enable(IsVip(p) && VipClipReady(p));
}
