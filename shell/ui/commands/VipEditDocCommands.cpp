/*
 * Carries out the clipboard, delete, track, nudge, colour, crossfade and mouse-tool commands of a
 * document. The copy, cut, paste and overwrite handlers first ask whether the project is a VIP; if
 * not, they pass on the ids that also have a wave meaning and drop the others. On a VIP the id is
 * translated into flags for one library call. The matching updates split the same way and leave
 * the command's state alone on a VIP while the enabling rules are off. The colour target, mouse
 * modes and move zone are global, so a change made in one document holds for all.
 */
#include "shell/ui/commands/VipEditDocCommands.h"

#include "edit/ObjectDrag.h"
#include "edit/ObjectNudge.h"
#include "edit/ObjectOps.h"
#include "edit/ObjectPlacement.h"
#include "edit/VipRangeEdits.h"
#include "edit/WriteChecks.h"
#include "edit/ui/CrossfadeDlg.h"
#include "edit/ui/LockOptionsDlg.h"
#include "edit/ui/StepWidthDlg.h"
#include "platform/ui/CmdTarget.h"
#include "shell/DocCommands.h"
#include "shell/ViewMouse.h"
#include "shell/ui/commands/VipDocCommands.h"
#include "shell/ui/commands/WaveEditCommands.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Lookup.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"

namespace {

// The VIP-range rule while the rules are on; otherwise the command stays enabled.
void VipRangeRule(CZub4Doc& doc, CCmdUI* ui)
{
    if (DocRuleApplies(DocRule::VipRange))
        ui->Enable(DocRuleEnabled(doc.GetProjekt(), DocRule::VipRange));
}

// Pasting needs a VIP clip that has a length and is not the project itself, so the clip is never
// offered for pasting into itself.
bool VipClipReady(const ProjektInfo* p)
{
    const ProjektInfo* clip = FindClipProjekt(PK_VIP);
    return clip && clip->pi_Length > 0 && clip != p;
}

// The colour commands set the foreground colour while this is on (33131), else the background.
bool ColourForeground = false;

constexpr int IdsUndoObjectColour = 516;  // "Objekt-Farbe"
constexpr uint32_t kNewObjectColour = 11834227;

// The colours of 33110..33129 (red, green, blue).
constexpr uint8_t kColours[20][3] = {
    {0, 0, 0},       {128, 128, 128}, {160, 160, 164}, {192, 192, 192}, {255, 255, 255},
    {128, 0, 0},     {255, 0, 0},     {128, 128, 0},   {255, 255, 0},   {255, 251, 240},
    {192, 220, 192}, {0, 255, 0},     {0, 128, 0},     {0, 128, 128},   {166, 202, 240},
    {0, 255, 255},   {0, 0, 255},     {0, 0, 128},     {128, 0, 128},   {255, 0, 255},
};

// The VIP mouse modes of the tool commands; -1 for another id.
int32_t ToolModeOf(unsigned id)
{
    switch (id) {
    case 33010: return 1;
    case 33011: return 2;
    case 33012: return 4;
    case 33013: return 6;
    case 33137: return 0x20;
    case 33139: return 0x40;
    case 33307: return 0x100;
    case 33351: return 0x806;
    // No mode above is negative, so DrawModeCommand recognises a foreign id by the sign and keeps
    // the current setting.
    default: return -1;
    }
}

// Where a press on an object's body starts a move, by command (33346-33350).
int32_t MoveZoneOf(unsigned id)
{
    // The values do not follow the order of the ids (33347 gives 2, 33348 gives 1), so they cannot
    // be computed as an offset from 33346. 33350 takes the default.
    switch (id) {
    case 33346: return 0;
    case 33348: return 1;
    case 33347: return 2;
    case 33349: return 3;
    default: return 4;
    }
}

} // namespace

void VipCopyCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!IsVip(p)) {
        // The other copy ids have no wave meaning and do nothing here.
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
    // Tested after the wave branch, because WaveCutCommand makes this check itself and it would
    // otherwise run twice.
    if (!CheckProjektWritable(p))
        return;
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
    // Overwrite shares its call with 33300, both flags 0; plain paste (57637) and 33301 fall to
    // the default with 0 and 1.
    case ID_OVERWRITE:
    case 33300: PasteVipClip(p, 0, 0); break;
    case 33286: PasteVipClip(p, 1, 1); break;
    default: PasteVipClip(p, 0, 1); break;
    }
}

void VipDeleteCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    // 32804 leaves before the VIP and writable tests, so DeleteCommand receives it for every kind
    // of project.
    if (id == ID_EDIT_DELETE) {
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
    // At most one flag is set: 33320 gives 1, 0, 33321 gives 0, 1 and 33283 gives 0, 0.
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
    // NudgeCommand both recognises the id and fills in kind and step, which are used only when it
    // returns true.
    if (IsVip(p) && NudgeCommand(id, &kind, &step))
        NudgeObjects(p, kind, step);
}

void UpdateVipCopy(CZub4Doc& doc, CCmdUI* ui)
{
    if (IsVip(doc.GetProjekt())) {
        if (DocRuleApplies(DocRule::Range))
            ui->Enable(DocRuleEnabled(doc.GetProjekt(), DocRule::Range));
        // Returns even when no rule applied, because UpdateWaveCopy greys the command on every
        // VIP.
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
    // DocRule::Vip only answers whether rules apply at all; the condition itself is spelled out
    // here because it also depends on the clip.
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
    UpdateDelete(doc, ui);
}

void UpdateObjectPaste(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    if (DocRuleApplies(DocRule::Vip))
        ui->Enable(IsVip(p) && VipClipReady(p));
}

void LockOptionsCommand(CZub4Doc& doc, unsigned)
{
    (void)doc;
    RunLockOptionsDialog(nullptr);
}

void NewObjectCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!RequireVip(p))
        return;
    // NewObjectPlace fills the track first and the position second, while InsertClipIntoVIP takes
    // the position first. Both are int32_t, so the compiler would not notice a swap.
    int32_t track = 0, position = 0;
    NewObjectPlace(p, &track, &position);
    InsertClipIntoVIP(p, position, track, kNewObjectColour, 0, 0, "", 1);
}

void ObjectColourCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    // Guards the index into kColours: 33110 gives row 0 and 33129 gives row 19, the last one.
    if (!IsVip(p) || id < ID_OBJECT_COLOUR_FIRST || id > ID_OBJECT_COLOUR_LAST)
        return;
    const uint8_t* c = kColours[id - ID_OBJECT_COLOUR_FIRST];
    // Red goes into the lowest byte, green into the next and blue into the third. For 33126, row
    // 16 is {0, 0, 255}, which becomes 255 << 16 = 16711680.
    const uint32_t colour = uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16);
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
        DoTrackObjectOp(p, t, int32_t(colour), 0, ColourForeground ? OP_FORECOLOR : OP_BACKCOLOR);
    // Counting the change, telling the views and creating the undo entry come after the loop, so
    // they happen once per command however many tracks the VIP has.
    ++p->pi_Changes;
    ProjektViews().ProjektChanged(p);
    CreateUndoProjekt(p, IdsUndoObjectColour);
}

void ColourForegroundCommand(CZub4Doc&, unsigned)
{
    // Changes no object by itself; the next ObjectColourCommand reads the switch.
    ColourForeground = !ColourForeground;
}

void UpdateColourForeground(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(ColourForeground ? 1 : 0);
}

void DrawModeCommand(CZub4Doc&, unsigned id)
{
    // The two wave tools have a variable of their own, so picking one leaves the VIP tool in
    // Settings.MouseMode as it was, and the reverse.
    if (id == 33135 || id == 33136) {
        WaveMouseMode = id == 33135 ? 8 : 16;
        return;
    }
    if (const int32_t mode = ToolModeOf(id); mode >= 0)
        Settings.MouseMode = mode;
}

void UpdateDrawMode(CZub4Doc&, CCmdUI* ui)
{
    const unsigned id = ui->m_nID;
    if (id == 33135 || id == 33136)
        ui->SetCheck(WaveMouseMode == (id == 33135 ? 8 : 16) ? 1 : 0);
    else
        ui->SetCheck(Settings.MouseMode == ToolModeOf(id) ? 1 : 0);
}

void VipCrossfadeCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (IsVip(p))
        OpenCrossfadeEditor(p);
    else
        CrossfadeCommand(doc, id);
}

void UpdateVipCrossfade(CZub4Doc& doc, CCmdUI* ui)
{
    // UpdateWaveOnly greys the command on a VIP, so it may be asked only for other projects.
    if (!IsVip(doc.GetProjekt()))
        UpdateWaveOnly(doc, ui);
    else if (DocRuleApplies(DocRule::VipSelection))
        ui->Enable(DocRuleEnabled(doc.GetProjekt(), DocRule::VipSelection));
}

void MoveZoneCommand(CZub4Doc&, unsigned id)
{
    MoveZoneKind = MoveZoneOf(id);
}

void UpdateMoveZone(CZub4Doc&, CCmdUI* ui)
{
    // The five ids map to five different values, so at most one of them carries the check mark.
    ui->SetCheck(MoveZoneKind == MoveZoneOf(ui->m_nID) ? 1 : 0);
}

void StepWidthCommand(CZub4Doc& doc, unsigned)
{
    OpenStepWidthDialog(nullptr, doc.GetProjekt());
}
