// Where the program's read-only data lies (string tables, menus, help pages, tips, room types,
// impulse responses, skin bitmaps): found from the running program's own path, so a build tree
// and an installed copy each find theirs wherever they were put.
//
// An installation lays it out as <prefix>/bin/zubrano beside <prefix>/share/zubrano; a build
// tree gets the same shape, its share/zubrano pointing at the source tree's resources/ (the
// program lies in the build folder, the test programs one folder below it).
#pragma once

#include <string>

// The data folder that belongs to the program at `executable` (no trailing '/'), or "" when
// neither layout holds one (a folder counts when it holds the German string table).
std::string DataFolderOf(const std::string& executable);

// The running program's data folder: $ZUBRANO_DATA when it has a German set's folder, else the folder beside
// the program, else the installation folder this build was configured for, else the source
// tree's resources/.
std::string ProgramDataFolder();
