// The project document's object, curve, range and marker commands.
//
// Each runs one operation of the editing library on the document's project: the object
// commands and the curve-point commands on VIPs only (greyed otherwise), the store/recall
// commands of named ranges and markers on every project. The colour commands exist only when
// the colour dialog is installed, the object name command and the store commands that ask for
// a name only when the name dialog is.
//
// GUI thread only.
#pragma once

class CZub4Doc;

void AddVipEditCommands(CZub4Doc* doc);
