// The box of a file write that failed, in the program's words.
#pragma once

#include <cstdint>
#include <string>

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

// The box of a buffered-file error (platform/Riff.h codes) of the named file; 0. A write error
// (262, 264, and a close that could not write its buffer) says that the file could not be
// written (message 65720, naming the file); other codes, and an error without a file name,
// show their "MIOERROR" text (ShowMMIOError).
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
