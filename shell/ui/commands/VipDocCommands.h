// Handlers of the document's map for the VIP side of the edit commands and the new-VIP and
// object-display commands: auto-crossfade (33049-33051), Delete (32804), the shifted duplicate
// (33132), the VIP undo chain (33046), a new VIP (32907), the object display dialog (32948),
// renaming (32908) and the channel layout of wave projects (32912, 32915, 32916).
//
// GUI thread only.
#pragma once


class CCmdUI;
class CZub4Doc;

constexpr unsigned ID_EDIT_DELETE = 32804;
constexpr unsigned ID_DEFINE_VIP_DISPLAY = 32948;
constexpr unsigned ID_AUTO_XFADE_ON = 33049;
constexpr unsigned ID_AUTO_XFADE_TOGGLE = 33050;
constexpr unsigned ID_AUTO_XFADE_OFF = 33051;
constexpr unsigned ID_DELETE_UNDO_CHAIN = 33046;
constexpr unsigned ID_SHIFTED_DUPLICATE = 33132;
constexpr unsigned ID_RENAME_PROJEKT = 32908;
constexpr unsigned ID_SPLIT_LR = 32912;
constexpr unsigned ID_JOIN_MONO = 32913;
constexpr unsigned ID_LR_TO_MONO = 32915;
constexpr unsigned ID_MONO_TO_LR = 32916;

void AutoCrossfadeCommand(CZub4Doc& doc, unsigned id);
void UpdateAutoCrossfade(CZub4Doc& doc, CCmdUI* ui);
void DeleteCommand(CZub4Doc& doc, unsigned id);
void UpdateDelete(CZub4Doc& doc, CCmdUI* ui);
void ShiftedDuplicateCommand(CZub4Doc& doc, unsigned id);
void UpdateShiftedDuplicate(CZub4Doc& doc, CCmdUI* ui);
void DeleteUndoChainCommand(CZub4Doc& doc, unsigned id);
void NewVipDocCommand(CZub4Doc& doc, unsigned id);
void DefineVipDisplayDocCommand(CZub4Doc& doc, unsigned id);
// The whole-project commands: rename, and on wave projects split into two mono projects, two
// channels to one and one to two; on a VIP the split takes the sources of the selected objects.
void RenameProjektDocCommand(CZub4Doc& doc, unsigned id);
void ChannelLayoutCommand(CZub4Doc& doc, unsigned id);
void UpdateChannelLayout(CZub4Doc& doc, CCmdUI* ui);
