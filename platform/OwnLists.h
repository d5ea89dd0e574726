// Lists of the program's own beside the scratch list (platform/FileReplacement.h), kept the same
// way: a line "<kind> <path>" is appended when a file is noted, and a list that loses a line is
// replaced whole (a list that names nothing more is removed). Never written or read through a
// link. The store keeps the lines of new takes in one that lives with its plans.
#pragma once

void OwnListNote(const char* list, char kind, const char* path);
// Takes the file's `kind` line out of the list, with the lines of kind `follower` right behind it.
void OwnListForget(const char* list, const char* path, char kind, char follower);
