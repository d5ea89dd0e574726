// The document's handlers of the VIP range and clipboard edits, the track commands, the object
// clipboard and the keyboard nudge of objects. Where a command also has a wave-project meaning
// (copy, cut, paste, overwrite, delete) the handler passes a wave project on to the wave side
// (shell/ui/commands/WaveEditCommands.h, shell/ui/commands/VipDocCommands.h). The document's command map
// (shell/ui/commands/DocCommandMap.cpp) lists them in one block ahead of the wave side.
//
// GUI thread only.
#pragma once

class CCmdUI;
class CZub4Doc;

void VipCopyCommand(CZub4Doc& doc, unsigned id);       // 57634, 33299, 33285
void VipCutCommand(CZub4Doc& doc, unsigned id);        // 57635, 33298, 33297, 33288
void VipPasteCommand(CZub4Doc& doc, unsigned id);      // 57637, 33301, 32929, 33300, 33286
void VipDeleteCommand(CZub4Doc& doc, unsigned id);     // 32804, 33295, 33296, 33284
void VipInsertTracksCommand(CZub4Doc& doc, unsigned id); // 33283, 33320, 33321
void ObjectClipCommand(CZub4Doc& doc, unsigned id);    // 32810, 32811, 32814
void NudgeObjectsCommand(CZub4Doc& doc, unsigned id);  // the 44 nudge commands
void LockOptionsCommand(CZub4Doc& doc, unsigned id);   // 33061, the lock options dialog
void StepWidthCommand(CZub4Doc& doc, unsigned id);     // 33410, the nudge's step widths
void NewObjectCommand(CZub4Doc& doc, unsigned id);     // 32809, objects from the current wave project
void ObjectColourCommand(CZub4Doc& doc, unsigned id);  // 33110-33129, one of twenty colours
void ColourForegroundCommand(CZub4Doc& doc, unsigned id); // 33131
void UpdateColourForeground(CZub4Doc& doc, CCmdUI* ui);
// The mouse tools: 33135 the pencil's waveform, 33136 its volume (wave projects); on VIPs 33010
// ranges, 33011 objects, 33012 curves, 33013 curves and objects, 33137 and 33139 the freehand
// volume and pan curves, 33307 the lasso, 33351 the universal mode.
void DrawModeCommand(CZub4Doc& doc, unsigned id);
void UpdateDrawMode(CZub4Doc& doc, CCmdUI* ui);
// 33346-33350: where a press on an object's body starts a move (edit/ObjectDrag.h, MoveZoneKind).
void MoveZoneCommand(CZub4Doc& doc, unsigned id);
void UpdateMoveZone(CZub4Doc& doc, CCmdUI* ui);

void UpdateVipCopy(CZub4Doc& doc, CCmdUI* ui);         // 57634
void UpdateVipCut(CZub4Doc& doc, CCmdUI* ui);          // 57635
void UpdateVipPaste(CZub4Doc& doc, CCmdUI* ui);        // 57637
void UpdateVipOverwrite(CZub4Doc& doc, CCmdUI* ui);    // 32929
void UpdateVipDelete(CZub4Doc& doc, CCmdUI* ui);       // 32804
void UpdateObjectPaste(CZub4Doc& doc, CCmdUI* ui);     // 32814
// 32921: the crossfade editor on a VIP, the wave side's crossfade otherwise.
void VipCrossfadeCommand(CZub4Doc& doc, unsigned id);
void UpdateVipCrossfade(CZub4Doc& doc, CCmdUI* ui);

constexpr unsigned ID_OBJECT_COLOUR_FIRST = 33110;
constexpr unsigned ID_OBJECT_COLOUR_LAST = 33129;
// The command ids of the first and last nudge command.
constexpr unsigned ID_NUDGE_FIRST = 33384;
constexpr unsigned ID_NUDGE_LAST = 33434;
