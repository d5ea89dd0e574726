// The document's handlers of the wave-range edits, the clip and undo: cut, copy, paste, delete
// (33133), extract, insert silence, zero, clip mix, overwrite, crossfade, undo, redo and the two
// undo dialogs. Delete (32804) and the shifted duplicate (33132) live with the VIP side
// (shell/ui/commands/VipDocCommands.h) and call the wave edits for wave projects. The document's command map (shell/ui/commands/DocCommandMap.cpp) lists them.
//
// Several of these commands also have a VIP meaning (the VIP clipboard, the crossfade editor):
// those branches live with the VIP side (shell/ui/commands/VipEditDocCommands.h), which calls
// these for wave projects; the update handlers here grey the command on a VIP.
//
// GUI thread only.
#pragma once

#include <cstdint>

class CCmdUI;
class CZub4Doc;
struct ProjektInfo;

void WaveCopyCommand(CZub4Doc& doc, unsigned id);          // 57634
void WaveCutCommand(CZub4Doc& doc, unsigned id);           // 57635
void WavePasteCommand(CZub4Doc& doc, unsigned id);         // 57637
void DeleteRangeOrObjectsCommand(CZub4Doc& doc, unsigned id); // 33133
void ExtractCommand(CZub4Doc& doc, unsigned id);           // 32806
void InsertSilenceCommand(CZub4Doc& doc, unsigned id);     // 32807
void ZeroRangeCommand(CZub4Doc& doc, unsigned id);         // 32867
void MixClipCommand(CZub4Doc& doc, unsigned id);           // 32922
void OverwriteCommand(CZub4Doc& doc, unsigned id);         // 32929
void CrossfadeCommand(CZub4Doc& doc, unsigned id);         // 32921
// "B&ilde Loop": the stretch before the range (from a marker nearer than the range's length,
// else half that length back) is crossfaded into the range's end; the range is stored as F1
// and comes back afterwards.
void BuildLoopCommand(CZub4Doc& doc, unsigned id);         // 32967
// Where the loop's crossfade source starts for the range [left, right).
int32_t LoopStart(const ProjektInfo* project, int32_t left, int32_t right);
void UndoCommand(CZub4Doc& doc, unsigned id);              // 32968
void RedoCommand(CZub4Doc& doc, unsigned id);              // 32969
void UndoSettingsCommand(CZub4Doc& doc, unsigned id);      // 32970
void UndoHistoryListCommand(CZub4Doc& doc, unsigned id);   // 33383

// Update handlers of the wave side: each greys its command on a VIP, whose own handlers
// (VipEditDocCommands.h) decide there, and otherwise applies the command's enabling rule while
// the rules are switched on.
void UpdateWaveCopy(CZub4Doc& doc, CCmdUI* ui);
void UpdateWaveCut(CZub4Doc& doc, CCmdUI* ui);
// Says why a range edit greyed by the enabling rules does nothing on a read-only project.
void ExplainRefusedEdit(CZub4Doc& doc, unsigned id);
void UpdateWavePaste(CZub4Doc& doc, CCmdUI* ui);
void UpdateExtract(CZub4Doc& doc, CCmdUI* ui);
void UpdateInsertSilence(CZub4Doc& doc, CCmdUI* ui);
void UpdateWaveEdit(CZub4Doc& doc, CCmdUI* ui);           // 32867, 32922
void UpdateOverwrite(CZub4Doc& doc, CCmdUI* ui);
void UpdateWaveOnly(CZub4Doc& doc, CCmdUI* ui);           // 32921
void UpdateUndoHistory(CZub4Doc& doc, CCmdUI* ui);

struct ProjektInfo;
// Makes the project's window the active one (the edits' hook after filling the clip).
void ActivateProjektWindow(ProjektInfo* project);

// The ids.
constexpr unsigned ID_WAVE_COPY = 57634;
constexpr unsigned ID_WAVE_CUT = 57635;
constexpr unsigned ID_WAVE_PASTE = 57637;
constexpr unsigned ID_EXTRACT = 32806;
constexpr unsigned ID_INSERT_SILENCE = 32807;
constexpr unsigned ID_ZERO_RANGE = 32867;
constexpr unsigned ID_CROSSFADE = 32921;
constexpr unsigned ID_MIX_CLIP = 32922;
constexpr unsigned ID_OVERWRITE = 32929;
constexpr unsigned ID_UNDO = 32968;
constexpr unsigned ID_REDO = 32969;
constexpr unsigned ID_UNDO_SETTINGS = 32970;
constexpr unsigned ID_DELETE_RANGE_OR_OBJECTS = 33133;
constexpr unsigned ID_UNDO_HISTORY = 33383;
