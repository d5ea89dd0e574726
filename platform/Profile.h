// INI files with the behaviour of the Windows private-profile calls, which the settings,
// window placements, shortcuts, effect presets and mixer set-ups were written against:
//
//  - "[Section]" lines open sections; "key=value" lines inside them hold the values.
//    Sections and keys are matched without case; the first matching section and key win.
//    Blanks around keys and values are dropped, and a value in matching quotes loses them.
//  - A missing file, section or key gives the caller's default (null default: "").
//  - Integer reads take an optional sign and the leading decimal digits ("12abc" is 12,
//    "abc" is 0); an empty value or a missing key gives the default.
//  - Writing a key replaces its line in place, or adds it at the end of its section, or
//    adds the section at the end of the file. A null value deletes the key, a null key
//    deletes the whole section. Other lines (comments, other sections) stay as they are.
//
// Text is UTF-8 in memory and in the files written; bytes of a read file that are not
// valid UTF-8 are taken as Windows-1252 (older files and hand edits). A write replaces the
// file in one rename, so a crash leaves either the old or the new file, never half of one.
// A read-only file (Files.h) is not written. Each call reads the file anew unless it is
// unchanged since the last call on it.
#pragma once

#include <string>

// The value's text copied into out (at most outSize - 1 bytes, cut at a character
// boundary, always terminated); the number of bytes copied.
long ProfileGetString(const char* section, const char* key, const char* def, char* out, long outSize,
                      const char* file);
std::string ProfileGetString(const char* section, const char* key, const char* def, const char* file);
long ProfileGetInt(const char* section, const char* key, long def, const char* file);
// The value scanned as "%lf"; the default when the key is missing or holds no number.
double ProfileGetDouble(const char* section, const char* key, double def, const char* file);

// 1 when the file was written (or nothing had to change), 0 on failure. A value's line
// breaks become blanks, so a value can never start a line of its own; a key that
// contains '=', a line break or starts with '[' is refused.
int ProfileWriteString(const char* section, const char* key, const char* value, const char* file);
// Writes "%ld".
int ProfileWriteInt(const char* section, const char* key, long value, const char* file);
// Writes "%lf".
int ProfileWriteDouble(const char* section, const char* key, double value, const char* file);

// Collects every write to `file` in memory until ProfileEndBatch writes them all in one
// replace: a program that writes its settings key by key at exit would otherwise rewrite the
// file once a key, and a kill in between would leave some keys old and some new. Reads of the
// file while the batch is open still see the file on disk. Batches nest: each end closes the
// latest begin; batches of different files are kept apart, and a batch begun for a file that
// has one open joins it, so only the outermost end writes the file.
// firstLine (may be null), when the file does not exist yet, is the first line of the new file
// (a comment above the sections).
void ProfileBeginBatch(const char* file, const char* firstLine = nullptr);
// Writes the batch: 1 when the file was written or nothing changed, 0 when it could not be
// written (a full disk, a read-only file or mount, or a file not read whole when the batch
// began, so writing it would lose keys). An inner end of a joined batch writes nothing.
int ProfileEndBatch();
// Test seam: how many files the profile calls have replaced since the program started.
long ProfileFilesWritten();
