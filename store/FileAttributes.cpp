/*
 * Maps a file's type, permissions and name to the program's attribute bits and back, asking the
 * file system afresh on each call.
 */
#include "store/FileAttributes.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

int IsFileReadOnly(const char* path, uint32_t* attributes)
{
    struct stat st {};
    if (!path || !*path || ::stat(path, &st) != 0)
        return 1;
    uint32_t bits = 0;
    if (S_ISDIR(st.st_mode))
        bits |= FA_FOLDER;
    else
        bits |= FA_ARCHIVE;
    // Asks for the user running the program, so a read-only mount counts too, whatever the mode
    // bits say.
    if (::access(path, W_OK) != 0)
        bits |= FA_READONLY;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        bits |= FA_HIDDEN;
    if (attributes)
        *attributes = bits;
    return 0;
}

int SetFileReadOnly(const char* path, uint32_t attributes)
{
    struct stat st {};
    if (!path || !*path || ::stat(path, &st) != 0)
        return 1;
    mode_t mode = st.st_mode & 07777;
    // Not symmetric: 0664 becomes 0444 when protected, then 0644 when released, as the group's
    // write bit is not remembered.
    if (attributes & FA_READONLY)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return ::chmod(path, mode) == 0 ? 0 : 1;
}
