// The box of a file write that failed, in the program's words.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Files.h"

inline constexpr int IdsFileNotWritten = 65720; // "Die Datei ... konnte nicht geschrieben werden"
// The same with the cause the file system gives (ShowFileMessage picks it for 65720): the
// folder is read-only, not the user's to write, or the program's cache folder is full.
inline constexpr int IdsFileNotWrittenReadOnly = 65741;
inline constexpr int IdsFileNotWrittenNoPermission = 65742;
inline constexpr int IdsFileNotWrittenCacheFull = 65743;
// The text of message 65720 for the file with its cause: the folder is read-only or not the
// user's to write (naming it), or the program's own cache folder is full while the file's
// drive has room (naming that folder); else the full disk the failed write most likely met.
std::string FileNotWrittenText(const char* path);

// Why a write failed, as far as the file system tells afterwards.
enum WriteFailure : int {
    WriteFailDiskFull = 0,  // none of the others: most likely a full disk
    WriteFailReadOnly,      // the file's folder is read-only (read-only mount or made read-only)
    WriteFailNoPermission,  // the user may not write in the file's folder
    WriteFailCacheFull,     // the program's own cache folder is full, where the user's files go is room
};
// What is known of the place of a failed write.
struct WriteFailureFacts {
    FolderRefusal folder = FolderWritable; // of the file's folder
    bool inCache = false;  // the file lies in the program's cache folder
    bool viaCache = false; // the write made files in the cache folder on its way (an import)
    int64_t cacheFree = -1; // bytes free in the cache folder, -1 unknown
    int64_t roomFree = -1;  // bytes free where the user's file goes, -1 unknown
};
// A refusing folder is the cause; else the cache folder when it is full, the write used it, and
// where the user's file goes has room; else the disk.
WriteFailure ClassifyWriteFailure(const WriteFailureFacts& facts);
// The facts of a failed write of `path` as the file system gives them now, classified. For a
// file in the cache folder, "where the user's file goes" is the folder of the user's projects.
// `folder` (may be null) gets the folder to name: the file's own, or the cache folder's, with
// a slash at its end.
WriteFailure WriteFailureOf(const char* path, bool viaCache, std::string* folder);
// The text of message 65720 for the cause (65741 to 65743 naming `folder`, else 65720).
std::string FileNotWrittenCauseText(WriteFailure cause, const char* path, const char* folder);
// The box of an undo copy that could not be written for a cause other than a full disk (its
// file `path`), naming the cause (65748 to 65750); "" for a full disk, which message 61990 tells.
inline constexpr int IdsUndoCopyReadOnly = 65748;
inline constexpr int IdsUndoCopyNoPermission = 65749;
inline constexpr int IdsUndoCopyCacheFull = 65750;
std::string UndoCopyNotWrittenText(const char* path);

// The box of a buffered-file error (platform/Riff.h codes) of the named file; 0. A write error
// (262, 264, and a close that could not write its buffer) says that the file could not be
// written (message 65720, naming the file); other codes show their "MIOERROR" text with the
// file (message 65752); an error without a file name shows the text alone (ShowMMIOError).
inline constexpr int IdsFileErrorNamed = 65752; // "%s\nDatei:\n%s": the MIOERROR text, the file
int ShowFileError(int32_t code, const char* path);

// While a FileErrorHold lives, the file errors of the store (failed reads and writes of
// buffered files, the boxes of ShowFileError and ShowMMIOError) are not shown: the first one
// is kept with its file, so a step over many pages can put everything back and then tell the
// user once. Holds nest; the outermost one keeps the error. GUI thread only.
class FileErrorHold {
public:
    FileErrorHold();
    ~FileErrorHold();
    FileErrorHold(const FileErrorHold&) = delete;
    FileErrorHold& operator=(const FileErrorHold&) = delete;
    bool Failed() const { return m_code != 0; }
    const char* Path() const { return m_path; }
    // ShowFileError of the kept error (the file write message 65720 for a write); nothing
    // when none was kept. Call it after the hold's work was undone.
    void Show() const;

private:
    friend bool HoldFileError(int32_t code, const char* path);
    FileErrorHold* m_outer;
    int32_t m_code = 0;
    char m_path[260] = "";
};

// Keeps the error in the outermost live hold; true when a hold took it (nothing is to be
// shown), false without one.
bool HoldFileError(int32_t code, const char* path);
