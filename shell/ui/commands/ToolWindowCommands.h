// The document's commands that open the tool windows (time display, transport, oscilloscope), with their
// checks in the window menu, the synchronisation dialog, the oscilloscope, the time display's font and line count.
// The document's command map (shell/ui/commands/DocCommandMap.cpp) lists them. GUI thread only.
#pragma once

class CCmdUI;
class CZub4Doc;

void TimeDisplayCommand(CZub4Doc& doc, unsigned id);          // 33140
void UpdateTimeDisplayCommand(CZub4Doc& doc, CCmdUI* ui);
void TransportCommand(CZub4Doc& doc, unsigned id);            // 33158
void UpdateTransportCommand(CZub4Doc& doc, CCmdUI* ui);
void ScopeCommand(CZub4Doc& doc, unsigned id);                // 33275
void UpdateScopeCommand(CZub4Doc& doc, CCmdUI* ui);
void SyncDialogCommand(CZub4Doc& doc, unsigned id);           // 33007
void TimeDisplayFontCommand(CZub4Doc& doc, unsigned id);      // 33141
void TimeDisplayRowsCommand(CZub4Doc& doc, unsigned id);      // 33354..33357
void UpdateTimeDisplayRows(CZub4Doc& doc, CCmdUI* ui);
