// The reader of "tips.txt": every line that does not start with a blank, a tab or ';' (and is
// not empty) is a tip. A place in the file is a byte position, which the settings keep between
// runs; the file is the user's to edit, so any bytes and any stored position must end in a tip,
// "no tip" or a read error, never a read outside the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The longest piece of a line one read takes; the rest of a longer line comes with the next.
inline constexpr int kTipLine = 1000;

enum TipRead : int32_t {
    TIP_READ_OK = 0,    // a tip was read; the position is the place after its line
    TIP_READ_NONE = 1,  // the file holds no tip: tip and position stay as they were
    TIP_READ_ERROR = 2, // the file could not be positioned
};

// Moves the file to a stored byte position; false when the position cannot be reached (a
// negative one among them).
bool SeekTipPosition(FILE* file, int32_t position);

// Reads the next tip from the file's current place, going round to the start at the end of the
// file (once: a file without any tip ends in TIP_READ_NONE instead of reading for ever).
TipRead ReadNextTip(FILE* file, std::string* tip, int32_t* position);
