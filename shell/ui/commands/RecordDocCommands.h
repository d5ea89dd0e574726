// The document's recording and range-editor commands: 32903 opens the record dialog on the
// document's project, 32937 the range editor, 33326 / 33327 set the VIP's punch-in / punch-out
// marker and 33328 deletes both, 33217 records the VIP's armed tracks from their devices, 33289
// monitors them on the track meters, 33396 punches a recording of them in and out. The
// document's command map (shell/ui/commands/DocCommandMap.cpp) lists them. The transport's record button
// and the remote's record key open the record dialog on the current project.
//
// GUI thread only.
#pragma once

class CZub4Doc;

void RecordCommand(CZub4Doc& doc, unsigned id);      // 32903
void RangeEditorCommand(CZub4Doc& doc, unsigned id); // 32937
void PunchMarkerCommand(CZub4Doc& doc, unsigned id);  // 33326, 33327, 33328
void MultiRecordCommand(CZub4Doc& doc, unsigned id);  // 33217
void MultiMonitorCommand(CZub4Doc& doc, unsigned id); // 33289
void PunchInRecordCommand(CZub4Doc& doc, unsigned id); // 33396

// Opens the record dialog on the current project when the transport's record button or the
// remote's record key asked for it (after the event being delivered has returned).
void OpenRequestedRecordDialog();
