// Plain files on the host file system: the stand-in for the Windows file calls the
// program was written against.
//
// Two Windows habits are kept because the rest of the program relies on them:
//  - Names are found without regard to case. The program forces upper-case extensions
//    (".WAV", ".HDP") onto names the user typed in any case, so an existing file is
//    looked up case-insensitively, folder by folder, before it is opened, renamed,
//    deleted or asked about. A file that does not exist yet is created under the
//    spelling given (inside the folders as they are spelled on disk).
//  - A file is "read-only" when its owner may not write it (the Windows attribute maps
//    to the owner's write bit). A read-only file is never opened for writing, even
//    when the process could (running as root), so the user's protection holds.
//
// Offsets and sizes are 64-bit. Every call returns its failure value (null, 0 or -1)
// and leaves the reason in FileLastError(); none of them shows a message: the store's
// file primitives add the program's messages on top.
#pragma once

#include <cstdint>
#include <string>

struct OsFile; // an open file; only these functions look inside

// Access wanted by FileOpen.
enum : uint32_t {
    FileAccessRead = 1,
    FileAccessWrite = 2,
    FileAccessReadWrite = 3,
    // With FileOpen or FileCreate: the name itself must be the plain file; a symbolic link
    // there is refused (FileErrNotAFile), never followed (a log the program writes in a
    // folder of its own).
    FileAccessNoLink = 4,
};

// Origins of FileSeek (the values of SEEK_SET, SEEK_CUR, SEEK_END).
enum FileOrigin : int { FileBegin = 0, FileCurrent = 1, FileEnd = 2 };

// Why the last call of this thread failed.
enum FileError : int {
    FileErrNone = 0,
    FileErrNotFound,   // file or folder missing
    FileErrAccess,     // no permission, or the file is read-only
    FileErrExists,     // the target of a rename exists
    FileErrNoSpace,    // disk full or file too large
    FileErrIsFolder,   // a folder where a file was expected
    FileErrNotAFile,   // a FIFO, a device or a socket where a file was expected
    FileErrBadHandle,  // null handle, or a write on a handle opened for reading
    FileErrTooManyOpen,// the program holds nearly as many files open as it may
    FileErrOther,
};

// Windows file attribute bits (the values the program stores and compares).
enum : uint32_t {
    FileAttrReadOnly = 0x01,
    FileAttrHidden = 0x02,
    FileAttrDirectory = 0x10,
    FileAttrArchive = 0x20,
    FileAttrNormal = 0x80,
    FileAttrInvalid = 0xFFFFFFFFu,
};

// The program's open files share the process's descriptor limit with the toolkit, the sound
// devices and the threads, which fail hard when none is left. So FileOpen and FileCreate keep
// FileDescriptorReserve descriptors free: a file that would take one of them is refused with
// FileErrTooManyOpen, and the caller's message box can still be shown.
inline constexpr int FileDescriptorReserve = 64;
// Raises the soft limit of open descriptors to the hard limit (start-up). Returns the soft
// limit in force afterwards.
long RaiseOpenFileLimit();
// The soft limit of open descriptors in force; -1 when there is none.
long OpenFileLimit();

// Opens an existing file (found without case). Writing access to a read-only file
// fails with FileErrAccess. Only a plain file opens: a FIFO, a device or a socket fails
// at once with FileErrNotAFile (the open never waits for a writer or a device). Null on
// failure.
OsFile* FileOpen(const char* path, uint32_t access);
// Creates the file for reading and writing, or empties an existing one (found without
// case; a read-only one is refused, as is anything but a plain file). `options`: 0, or
// FileAccessNoLink. Null on failure.
OsFile* FileCreate(const char* path, uint32_t options = 0);
// Closes and frees the handle; 1, or 0 for a null handle.
int FileClose(OsFile* file);

// Bytes transferred (0 at the end of the file), -1 on failure.
int64_t FileRead(OsFile* file, void* buffer, int64_t count);
int64_t FileWrite(OsFile* file, const void* data, int64_t count);
// The new position, -1 on failure (a negative result position is a failure).
int64_t FileSeek(OsFile* file, int64_t offset, int origin);
int64_t FileTell(OsFile* file);
// Reads and writes at a position without moving the file position.
int64_t FileReadAt(OsFile* file, int64_t position, void* buffer, int64_t count);
int64_t FileWriteAt(OsFile* file, int64_t position, const void* data, int64_t count);
// Length in bytes, -1 on failure.
int64_t FileGetSize(OsFile* file);
// Cuts or extends (with zeros) the file; the position stays. 1 or 0.
int FileSetSize(OsFile* file, int64_t size);
// 1 when the handle was opened with writing access.
int FileIsWritable(OsFile* file);
// The name the handle was opened under, as found on disk.
const char* FileGetPath(OsFile* file);

// Renames or moves a file, also across file systems. Fails (FileErrExists) when the
// target exists, as the Windows call does. 1 or 0.
int FileRename(const char* from, const char* to);
// 1 or 0.
int FileDelete(const char* path);
// 1 when a file or folder of that name exists (without case).
int FileExists(const char* path);
// 1 when the path names a plain file (found without case): no folder, FIFO, device or socket.
// For a reader that hands the name on to a library opening it itself; FileOpen checks on its own.
int FileIsPlain(const char* path);
// Reads a whole plain file (found without case; at most `limit` bytes when limit >= 0) through
// FileOpen, so a FIFO or a device is refused at once rather than waited on or read forever.
// 1, or 0 when it does not open or a read fails (bytes then empty).
int FileReadWhole(const char* path, std::string& bytes, int64_t limit = -1);
// The attribute bits of a file or folder, FileAttrInvalid when it does not exist.
uint32_t FileGetAttributes(const char* path);
// Applies FileAttrReadOnly (clears every write bit) or its absence (gives the owner the
// write bit back); the other bits have no counterpart and are ignored. 1 or 0.
int FileSetAttributes(const char* path, uint32_t attributes);
// When the file or folder was last modified, in nanoseconds since 1970; -1 on failure.
int64_t FileGetModTime(const char* path);
// 1 when new files may be created in the folder: it exists, its owner may write it
// (as for files, a folder made read-only stays so for root too) and the process may
// write it, on a file system mounted for writing.
int FileFolderWritable(const char* folder);
// Why new files may not be made in a folder (FileFolderWritable 0), as the file system says.
enum FolderRefusal : int {
    FolderWritable = 0,
    FolderMissing,         // no such folder
    FolderOnReadOnlyMount, // the file system is mounted read-only
    FolderWriteProtected,  // the folder's owner has no write bit (made read-only)
    FolderNoPermission,    // this user may not write there
};
FolderRefusal FileFolderRefusal(const char* folder);
// The rule FileFolderRefusal applies to what it found out about an existing folder: whether
// its file system is mounted read-only, whether its owner has the write bit, and the errno of
// the process's own write check (0: granted; EROFS: a read-only file system, anything else: no
// permission).
FolderRefusal FolderRefusalOf(bool readOnlyMount, bool ownerMayWrite, int accessErrno);
// Bytes the user may still write on the file system holding the path, -1 on failure.
int64_t FileFreeSpace(const char* path);
// The path with every part that exists spelled as on disk (matched without case);
// parts that do not exist are kept as given.
std::string FileResolveCase(const char* path);
// The program's own folder of settings, presets and logs: $XDG_CONFIG_HOME/zubrano, or
// ~/.config/zubrano when the variable is unset or not an absolute path. No slash at the end;
// the folder is not made here.
std::string ProgramConfigFolder();
// The program's own cache folder (overviews of read-only folders, the private folders of the
// running programs): $XDG_CACHE_HOME/zubrano, or ~/.cache/zubrano. No slash at the end.
std::string ProgramCacheFolder();
// The program's own folder of what must outlive a crash and a cleaned cache (the plans of
// placements under way, those a start could not finish or did not carry out):
// $XDG_STATE_HOME/zubrano, or ~/.local/state/zubrano. No slash at the end; not made here.
std::string ProgramStateFolder();

FileError FileLastError();

// Replaces `to` by `from` in one step (a rename within one folder): at every moment the
// name `to` holds either the old file or the complete new one. `to` is found without case;
// a read-only `to` is refused (FileErrAccess), as its protection is the user's. The new
// file takes over the old file's permission bits. The folder's entry is forced onto the disk
// too, unless `syncFolder` is false: a step that puts several files of one folder in place
// forces the folder once, after the last of them (FileSyncFolder). 1 or 0.
int FileReplace(const char* from, const char* to, bool syncFolder = true);
// The same for names spelled exactly as on the disk: nothing is looked up without case, and
// `from` must be a regular file (not a link to one).
int FileReplaceExact(const char* from, const char* to, bool syncFolder = true);
// Forces a folder's entries (renames, new and removed files in it) onto the disk. 1 or 0.
int FileSyncFolder(const char* folder);
// Changes inside one folder held open (`folderFd`, a descriptor of the folder `folder`, which
// ends in '/' and serves the test seams only): nothing is looked up by the folder's path again,
// so a folder swapped for a link meanwhile is not followed, and nothing is looked up without
// case. FileReplaceIn renames the regular file `from` over `to` (both names in the folder,
// taking over the old file's permissions, a read-only or folder target refused), FileDeleteIn
// removes the file `name` (not a folder, not a read-only file), FileSyncFolderIn forces the
// folder's entries onto the disk. 1 or 0 (FileLastError).
int FileReplaceIn(int folderFd, const char* folder, const char* from, const char* to);
int FileDeleteIn(int folderFd, const char* folder, const char* name);
int FileSyncFolderIn(int folderFd, const char* folder);
// Moves the file `from` to `to` without replacing anything of that name (FileErrExists when the
// name is taken); FileErrOther when the two lie on different file systems. No case lookup.
// 1 or 0.
int FileMoveNoReplace(const char* from, const char* to);
// Makes the folder, for the user alone (its parent must exist). 1 when made or already a folder, else 0 (a full
// disk, a read-only file system: the test seams of both answer too).
int FileCreateFolder(const char* folder);
// Forces what was written through the handle onto the disk. 1 or 0.
int FileSync(OsFile* file);
// What a thread does while it waits for the disk. While a FileDiskWait lives on a thread, every
// sync that thread asks of the file layer (FileSync, FileSyncFolder, the folder sync of a
// replace) is carried out on a helper thread, and the asking thread runs `work` about once a
// millisecond until the sync has returned: the thread that feeds playback keeps feeding it
// while a save waits for the disk. The sync's place in the write and its result are as without:
// the caller goes on only once it returned. `work` runs without the wait (a sync it asks for
// itself waits in place). Waits nest; the innermost one counts. GUI thread (or test thread).
using FileDiskWaitWork = void (*)(void* context);
class FileDiskWait {
public:
    FileDiskWait(FileDiskWaitWork work, void* context);
    ~FileDiskWait();
    FileDiskWait(const FileDiskWait&) = delete;
    FileDiskWait& operator=(const FileDiskWait&) = delete;

private:
    FileDiskWaitWork m_outerWork;
    void* m_outerContext;
};
// Asks the system to start putting bytes [offset, offset + count) onto the disk now, without
// waiting for them (the request is handed to a thread of its own and the call returns at
// once): a file written front to back and synced at its end then waits at the sync only for
// its last part. Changes nothing a reader sees; a sync is still needed.
void FileStartWriteback(OsFile* file, int64_t offset, int64_t count);
// Test seam: the bytes FileStartWriteback has handed on since the program started.
int64_t FileWritebackBytes();
// How many writes, size changes and syncs of any file have failed since the program started
// (over all threads). A step that must reach the disk whole compares the count before and
// after it: a page written back in passing fails where nobody checks the result.
int64_t FileChangeFailureCount();

// Test seam for write failures. When set, every call that changes a file (FileCreate,
// FileWrite, FileWriteAt, FileSetSize, FileSync, FileReplace, FileRename, FileDelete)
// first asks the hook with the operation's name and the path; a non-zero answer makes
// the call fail as a full disk would (FileErrNoSpace) without touching the file. Null
// (the default) in the program.
using FileFaultHook = int (*)(const char* operation, const char* path);
void SetFileFaultHook(FileFaultHook hook);
// Test seam for the paths that must survive a full disk. Armed with n > 0, the n-th
// call from now of FileWrite, FileWriteAt or FileSetSize (counted together, over all
// threads) fails as a full disk would: a write puts down half its bytes and returns
// that short count, a size change does nothing; both leave FileErrNoSpace. 0 disarms.
// FileWriteCallCount counts those calls since the last arming, so a test can first
// learn how many steps an operation takes and then fail each one in turn.
void FileFailNthWrite(int64_t n);
int64_t FileWriteCallCount();
// Test seam: everything below `folder` behaves as on a file system mounted read-only
// (opens for writing, creating, deleting and renaming fail with FileErrAccess, the
// folder is not writable). Null or "" ends it.
void FileSimulateReadOnlyMount(const char* folder);
// Test seam: everything below `folder` behaves as on a full file system (creating, writing,
// size changes and syncs fail with FileErrNoSpace, FileFreeSpace gives 0; renames and deletes
// work). Null or "" ends it.
void FileSimulateFullFolder(const char* folder);
// Test seam: every sync of a file or folder at or below `folder` waits `ms` milliseconds longer,
// as on a slow disk. Null or "" ends it.
void FileSimulateSlowDisk(const char* folder, int ms);
// 1 when the path lies below the folder FileSimulateFullFolder named (the drive functions
// answer for it as for a full drive).
int FileInSimulatedFullFolder(const char* path);
