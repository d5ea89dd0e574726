// The document's handlers of the object commands that place objects by typed times, tie them to
// their source or their recorded position, and open the object and take managers: 32973 (the
// object editor, which has nothing to edit), 32981, 32994, 33023, 33144, 33366, 33394,
// 33395 and 33397.
// The document's command map (shell/ui/commands/DocCommandMap.cpp) lists them in one block.
//
// GUI thread only.
#pragma once

class CZub4Doc;

void ObjectEditorCommand(CZub4Doc& doc, unsigned id);        // 32973
void ObjektManagerCommand(CZub4Doc& doc, unsigned id);       // 32981
void LoopedObjectCommand(CZub4Doc& doc, unsigned id);        // 32994
void MultiCopyObjectsCommand(CZub4Doc& doc, unsigned id);    // 33023
void MoveObjectsToPositionCommand(CZub4Doc& doc, unsigned id); // 33144
void EditObjectSourceCommand(CZub4Doc& doc, unsigned id);    // 33366
void TakeManagerCommand(CZub4Doc& doc, unsigned id);         // 33394
void OriginalPositionCommand(CZub4Doc& doc, unsigned id);    // 33395, 33397
