#pragma once
// The store's file primitives.
//
// Every project, channel, overview, wave, session and other file of the program is
// opened, read, written, sized, renamed and deleted through these functions. They sit
// on the buffered RIFF file layer (platform/Riff.h) and add what the program expects
// of a file operation: its German "DOS-Fehler" messages, the retries of an open that
// find channel files under their older names, and a count of the open files that the
// memory overview shows ("Offene Dateien:").
//
// Results follow the program: a handle or null, the bytes moved, the new position or
// -1, 1/0 (and -1 where noted). A failure is reported where it happens (when the
// caller asks for reports) and the caller gives up.
//
// A read-only file is never made writable here: an open that asks for writing gets a
// read-only handle instead (a create fails), so the user's protection holds and the
// writes that follow fail with their message. A file that cannot be written for another
// reason (a read-only mount, another user's file) is opened for reading the same way.
//
// GUI thread only.

#include <cstdint>
#include <string>

#include "platform/Riff.h"

struct SampleInfo;

// Handles opened through OpenMMFile and not yet closed through Close.
extern int32_t OpenFileCount;

// Origins of SeekFile.
enum : int {
    SeekFromStart = 1,
    SeekFromCurrent = 2,
    SeekFromEnd = 3,
};

// Modes of MovePosition.
enum : int {
    MoveRead = 1,
    MoveWrite = 2,
};

// String ids of the file messages (the texts live in FilePrim.cpp and can be replaced
// through the string table).
inline constexpr int IdsWaveFileTooLarge = 623;     // size limit of a wave file
inline constexpr int IdsFileRenameFailed = 61221;   // "... kann nicht in ... umbenannt werden!"
inline constexpr int IdsFileOpenFailed = 61223;     // "... kann nicht geöffnet werden!"
inline constexpr int IdsFileWriteFailed = 61224;    // "Schreib-Fehler ... Soll: Ist:"
inline constexpr int IdsFileReadFailed = 61225;     // "Lese-Fehler ... Soll: Ist:"
inline constexpr int IdsFileDeleteFailed = 61260;   // "... kann nicht gelöscht werden!"
inline constexpr int IdsFileRenameExists = 61389;   // "... existiert bereits !"
inline constexpr int IdsFileSizeFailed = 61409;     // "Länge ... kann nicht geändert werden!"

// The largest size SetFileSize accepts: a wave file stays below 2 GB.
inline constexpr int64_t MaxWaveFileSize = 2140000000;

// The program's text of a file message (the string table's text when it has one with
// the same placeholders, else the built-in German text).
const char* GetFileMessageText(int id);
// Shows a file message that names one or two files (61221, 61223, 61260).
void ShowFileMessage(int id, const char* first, const char* second = "");

// Opens `name` (a buffer of at least kMaxPathChars characters) with an MM_ mode; the
// retries may leave a changed name in the buffer (a channel file found under its name
// with a degree sign appended, or without a trailing degree sign or 'x'). With report
// on, a final failure shows message 61223. The handle, or null.
MMFile* OpenMMFile(char* name, uint32_t mode, int report);
// Closes a handle of OpenMMFile; 1, or 0 after "No FileHandle in Close".
int Close(MMFile* file);

// Origin SeekFromStart / SeekFromCurrent / SeekFromEnd; the new position or -1. Any
// other origin does nothing and returns the offset.
int64_t SeekFile(MMFile* file, int64_t offset, int origin);

// count bytes, or on a short read the bytes read (after message 61225 when report is
// on); -1 while another read or write message is up.
int32_t ReadFileChecked(MMFile* file, void* buffer, int32_t count, const char* name, int report);
// Reads without a message: the bytes read, -1 on a short read while a message is up.
int32_t ReadFileRaw(MMFile* file, void* buffer, int32_t count);
// count; on a short write -1 when report is off or another message is up, else
// message 61224 and the bytes written.
int32_t WriteFileChecked(MMFile* file, const void* data, int32_t count, const char* name, int report);

// While one lives, a short write or a size that cannot be set is not told where it happens:
// the step around it puts every change back as a whole and tells the user once itself.
class QuietFileWriteErrors {
public:
    QuietFileWriteErrors();
    ~QuietFileWriteErrors();
    QuietFileWriteErrors(const QuietFileWriteErrors&) = delete;
    QuietFileWriteErrors& operator=(const QuietFileWriteErrors&) = delete;
    // Whether one lives now.
    static bool On();
};

// Sets the length of the file open in *handle and leaves it open for reading and
// writing at position 0: the new size; the size actually reached after message 61409;
// 0 when it cannot be opened for writing (message 61223); -1 for a size outside
// 0..MaxWaveFileSize (message 623) or when the length cannot be set.
int64_t SetFileSize(MMFile** handle, int64_t size, const char* name);

// Renames or moves a file: -1 on success and when both names are equal without case;
// 0 after message 61389 (target exists) or 61221 (rename failed).
int MoveFileChecked(const char* from, const char* to);
// 1 when deleted, or on failure with report off; 0 after message 61260.
int DeleteFileChecked(const char* name, int report);

// A save that never destroys the file it replaces. BeginSafeSave opens a new file beside
// path under a temporary name; CommitSafeSave forces it onto the disk and renames it over
// path in one step. Until the commit, and whenever a step fails, path keeps the old file
// (a failed commit shows its message when report is on); the temporary file is removed by
// a failed commit and by AbortSafeSave. An existing read-only path or a folder is refused
// at the start (message 61223 when report is on). A file of a new project made under its
// temporary name (store/OpenFiles.h BeginTemporaryProjekt) replaces nothing of the user's: it is
// written under its own name and forced onto the disk at the commit, and the placement puts it
// in its place with the project's other files.
struct SafeSave {
    char ss_Target[260];
    char ss_Temp[260];
    MMFile* ss_File;
};
MMFile* BeginSafeSave(SafeSave* save, const char* path, int report);
int CommitSafeSave(SafeSave* save, int report);
// The commit's first half for a step that puts the file in place with others as one
// (store/Internal.h PlaceAsOneStep): the new file forced onto the disk and closed under its
// temporary name, which is returned; "" after a failure, told and cleaned up as by the commit.
std::string ReadySafeSave(SafeSave* save, int report);
void AbortSafeSave(SafeSave* save);

// Sample positions in channel files. bytes and positions count memory bytes except
// filePosition, which counts file bytes.
// Seeks the record's channel file to filePosition + sf_DataOffset and reads (MoveRead)
// or writes (MoveWrite) bytes bytes; 1 on success.
int MovePosition(SampleInfo* sample, void* buffer, int32_t bytes, int64_t filePosition, int mode);
// Reads a block's bytes into buffer; a 24-bit record's packed data is expanded to floats.
int ReadPosition(SampleInfo* sample, void* buffer, int32_t bytes, int64_t position);
// Writes a block's bytes; with pack on, a 24-bit record's floats are packed first.
int WritePosition(SampleInfo* sample, void* buffer, int32_t bytes, int64_t position, int pack);
