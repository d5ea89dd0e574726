// The document's recording and range-editor commands: 32903 opens the record dialog on the
// document's project, 32937 the range editor, 33326 / 33327 set the VIP's punch-in / punch-out
// marker and 33328 deletes both, 33217 records the VIP's armed tracks from their devices, 33289
// monitors them on the track meters, 33396 punches a recording of them in and out. The
// document's command map (shell/ui/DocCommandMap.cpp) lists them.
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
