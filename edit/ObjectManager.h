#pragma once
// The object manager's list of a VIP: one line per object of every track, in time order, and the
// text search over those lines. The dialog (edit/ui/ObjektManagerDlg.h) shows them.
//
// GUI thread only.

#include <string>
#include <vector>

struct PlayListEntry;
struct ProjektInfo;

struct ObjectLine {
    PlayListEntry* object;
    std::string text;  // start as time code, a tab, the source project's name, a tab, the name
};

// The lines by start; objects with equal starts keep track order.
std::vector<ObjectLine> ObjectManagerLines(ProjektInfo* vip);
// Whether the line holds the search text (its first 29 characters), compared with a to z in
// upper case; an empty search matches every line.
bool ObjectLineMatches(const std::string& line, const std::string& search);
// Every object whose line matches becomes selected, every other deselected; the number selected.
int SelectMatchingObjects(std::vector<ObjectLine>& lines, const std::string& search);

inline constexpr int kObjectSearchChars = 29;
