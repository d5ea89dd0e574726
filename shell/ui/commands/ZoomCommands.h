// The project document's zoom and scroll commands (the "Horizontal" and "Vertikal" submenus of
// "Ansicht"): each runs one operation of shell/Zoom.h on the document's project.
//
// GUI thread only.
#pragma once

class CZub4Doc;

void AddZoomCommands(CZub4Doc* doc);
