// A file's attributes in the program's bits: read-only 0x1, hidden 0x2, system 0x4, folder 0x10,
// archive 0x20. On this system read-only is a file without write permission, hidden a name that
// begins with a dot, archive every plain file; nothing is a system file.
#pragma once

#include <cstdint>

enum : uint32_t {
    FA_READONLY = 0x1,
    FA_HIDDEN = 0x2,
    FA_SYSTEM = 0x4,
    FA_FOLDER = 0x10,
    FA_ARCHIVE = 0x20,
};

// 1 when the path does not exist (attributes left alone); otherwise 0 with its attributes.
int IsFileReadOnly(const char* path, uint32_t* attributes);
// Gives the file the attributes (of the five bits only read-only can change here: the write
// permission is taken away or given back to its owner). 0 when set, 1 when that failed.
int SetFileReadOnly(const char* path, uint32_t attributes);
