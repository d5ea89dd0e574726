// The box of a file write that failed, in the program's words.
#pragma once

#include <cstdint>

inline constexpr int IdsFileNotWritten = 65720; // "Die Datei ... konnte nicht geschrieben werden"

// The box of a buffered-file error (platform/Riff.h codes) of the named file; 0. A write error
// (262, 264, and a close that could not write its buffer) says that the file could not be
// written (message 65720, naming the file); other codes, and an error without a file name,
// show their "MIOERROR" text (ShowMMIOError).
int ShowFileError(int32_t code, const char* path);
