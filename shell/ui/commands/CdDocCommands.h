// The CD commands of a project window: CD track, subindex and pause markers, the start pause
// and disc options, the TOC files, "Erstelle CD..." and the recorder information. The document's
// command map (shell/ui/commands/DocCommandMap.cpp) lists them; the CD library does the work.
// GUI thread only.
#pragma once

class CZub4Doc;

// 33150, 33151, 33160: a CD marker of the command's kind at the range start.
void SetCDMarkerCommand(CZub4Doc& doc, unsigned id);
// 33000 (the project comment), 33155, 33156, 33157, 33174, 33381, 33171, 33153, 33154, 33183 ("Erstelle CD..."), 33377, 33378.
void CdMarkerCommand(CZub4Doc& doc, unsigned id);
// 33173 (the original files prepared for a CD), 33172 and 33267 (the range bounced onto a track
// in 16 or 24 bits).
void CdPrepareCommand(CZub4Doc& doc, unsigned id);
// 33236: the CD drive list, whose track copies land in this project when it is a VIP.
void LoadCDTracksCommand(CZub4Doc& doc, unsigned id);
// 33019: the project information (wave project or VIP); a VIP's mixer follows its switches.
void ProjektInfoDocCommand(CZub4Doc& doc, unsigned id);
