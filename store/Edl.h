// Edit-decision lists: a VIP written as plain text in the "D-Vision Audio Project File Format
// Version 1.0", and such a list read back as a new VIP.
//
// The list names each source wave project by the path of its first channel file and gives, per
// track, one line per object: source number, track number, Play-In and Play-Out (the object's
// place in the VIP) and Record-In and Record-Out (the stretch of the source it plays), all in
// samples. Names, gains, fades, curves and mix settings are not carried. Lines end in CR LF.
//
// A list is outside input: the reader takes lines of any length, numbers of any size and counts
// that promise more than the file holds; what does not fit a VIP (a track number past its
// tracks, an object outside its source, a name longer than the field) is left out or cut, never
// written past a record. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

struct ProjektInfo;

inline constexpr int IdsEdlFilter = 351;         // "EDL-Dateien  (*.edl)|*.edl|All Files (*.*)|*.*||"
inline constexpr int IdsEdlSaveTitle = 61293;    // "Projekt speichern als..."
inline constexpr int IdsEdlLoadTitle = 61272;    // "Virtuelles Projekt laden..."

// The list's text for the VIP. Every wave project an object of the VIP plays gets its source
// number (1, 2, ... in the order of the store's wave-project list) in pi_SourceIndex.
std::string FormatEDL(ProjektInfo* vip);
// Writes the list to path, whole: a file already there is replaced only once the new one is
// complete. 1, or 0 after a message (nothing changed on the disk).
int ExportEDL(ProjektInfo* vip, const char* path);
// Command 33503: asks for the file (the VIP's folder and name with ".EDL"), then ExportEDL.
// 0 when cancelled or refused, else ExportEDL's result.
int ExportEDLCommand(ProjektInfo* vip);

// Reads the list text (named like listPath) into a new VIP when it names at least one track and
// a sample rate: the sources are opened (an open project is used as it is), the objects placed.
// The new VIP, or null when the list makes none.
ProjektInfo* ImportEDLText(const std::string& text, const char* listPath);
// Reads the file at path; the new VIP or null (a file that cannot be read says so).
ProjektInfo* ImportEDL(const char* path);
// Command 33504: asks for the list in the VIP folder, then ImportEDL. 1 always.
int ImportEDLCommand();
