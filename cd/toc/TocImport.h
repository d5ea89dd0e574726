#pragma once
// A CD description opened as a new VIP: the first audio file of a TOC (or of a CUE sheet) as
// an object, its tracks, pauses and subindexes as CD markers with their attributes, and the
// disc's first track number, title and catalog, so a CD can be edited again.
//
// A CUE sheet is read as the TOC it describes (CueToToc): its BIN or WAV files one after
// another on the disc, INDEX 01 a track's start, INDEX 00 its pause, further indexes its
// subindexes. Sheets that do not describe an audio CD the program can rebuild are refused
// with the reason (a missing file, a data track, an index past the end of its file, tracks out
// of order, an over-long line).
//
// GUI thread only.

#include <string>

struct ProjektInfo;

// Command 33535: asks for a TOC or CUE file and builds the VIP. 1 when the VIP was made.
int ImportTocAsVip();
// Opens the file as ImportTocAsVip does after its dialog. 1 when the VIP was made.
int ImportTocFileAsVip(const std::string& path);
// The new one-track VIP the import fills: name.VIP in the folder.
ProjektInfo* CreateTocVip(const std::string& folder, const std::string& name);
// The import parse of TOC text into the VIP. 1 on success; a failure has shown its message.
int BuildVipFromToc(const std::string& text, bool headerRequired, ProjektInfo* vip);
// The TOC text a CUE sheet describes; false with the reason (German, one line) when the sheet
// is refused. folder: where its FILE names are found.
bool CueToToc(const std::string& cue, const std::string& folder, std::string* toc, std::string* error);
// The wave project the last BuildVipFromToc opened (null when none).
ProjektInfo* LastTocImportWave();

inline constexpr int IdsTocImportTitle = 688;
inline constexpr int IdsTocOnTheFly = 689;
inline constexpr int IdsTocFilter = 3115;
inline constexpr const char* kOnTheFlyFileName = "Zubrano CD On The Fly";
