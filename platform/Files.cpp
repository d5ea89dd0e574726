#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

struct OsFile {
    int fd = -1;
    bool writable = false;
    std::string path;
};

namespace {

thread_local FileError g_lastError = FileErrNone;
FileFaultHook g_faultHook = nullptr;

FileError Fail(FileError e)
{
    g_lastError = e;
    return e;
}

FileError ErrorFromErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return FileErrNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return FileErrAccess;
    case EEXIST:
    case ENOTEMPTY:
        return FileErrExists;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return FileErrNoSpace;
    case EISDIR:
        return FileErrIsFolder;
    case EBADF:
        return FileErrBadHandle;
    case EMFILE:
    case ENFILE:
        return FileErrTooManyOpen;
    default:
        return FileErrOther;
    }
}

void FailErrno() { Fail(ErrorFromErrno(errno)); }

// The work of this thread's innermost FileDiskWait, and whether it runs now.
thread_local FileDiskWaitWork t_diskWaitWork = nullptr;
thread_local void* t_diskWaitContext = nullptr;
thread_local bool t_inDiskWaitWork = false;

bool Below(const std::string& given, const std::string& folder);

std::string g_slowFolder; // test seam; empty: none
std::atomic<int> g_slowMs{0};

// fsync of the descriptor of `path`: 0, or its errno.
int SyncNow(int fd, const std::string& path)
{
    if (g_slowMs.load(std::memory_order_relaxed) > 0 && Below(path, g_slowFolder))
        std::this_thread::sleep_for(std::chrono::milliseconds(g_slowMs.load(std::memory_order_relaxed)));
    return ::fsync(fd) == 0 ? 0 : errno;
}

// fsync of the descriptor of `path` as this thread's disk wait asks: in place, or on a helper
// thread while the thread runs its work. 0, or the sync's errno (also left in errno).
int SyncDescriptor(int fd, const std::string& path)
{
    if (!t_diskWaitWork || t_inDiskWaitWork) {
        const int error = SyncNow(fd, path);
        errno = error;
        return error;
    }
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    int error = 0;
    std::thread helper;
    try {
        helper = std::thread([&] {
            const int e = SyncNow(fd, path);
            std::lock_guard<std::mutex> hold(lock);
            error = e;
            done = true;
            ended.notify_one();
        });
    } catch (...) {
        const int e = SyncNow(fd, path);
        errno = e;
        return e;
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock);
            if (ended.wait_for(hold, std::chrono::milliseconds(1), [&] { return done; }))
                break;
        }
        t_inDiskWaitWork = true;
        t_diskWaitWork(t_diskWaitContext);
        t_inDiskWaitWork = false;
    }
    helper.join();
    errno = error;
    return error;
}

extern std::string g_fullFolder;
bool Below(const std::string& given, const std::string& folder);

// Whether the test seam makes this change fail (the failure is recorded as a full disk).
bool Faulted(const char* operation, const char* path)
{
    // A full file system takes nothing more; renames and deletes still work there.
    const bool full = Below(path ? path : "", g_fullFolder) && std::strcmp(operation, "rename") != 0 &&
                      std::strcmp(operation, "replace") != 0 && std::strcmp(operation, "delete") != 0;
    if (!full && (!g_faultHook || !g_faultHook(operation, path ? path : "")))
        return false;
    Fail(FileErrNoSpace);
    return true;
}

std::atomic<int64_t> g_failAt{0};
std::atomic<int64_t> g_writeCalls{0};
std::atomic<int64_t> g_changeFailures{0};

// Every change of a file that did not reach the disk whole is counted, whoever asked for it.
int64_t CountFailure(int64_t result, int64_t wanted)
{
    if (result != wanted)
        g_changeFailures.fetch_add(1, std::memory_order_relaxed);
    return result;
}

std::string g_readOnlyMount; // test seam; empty: none

std::string g_fullFolder;    // test seam; empty: none

// Whether a path lies at or below a folder (both normalised, the folder without its '/').
bool Below(const std::string& given, const std::string& folder)
{
    if (folder.empty())
        return false;
    // "a//b" and "a/./b" name the same file as "a/b".
    const std::string path = std::filesystem::path(given).lexically_normal().string();
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

// Whether a (resolved) path lies on the simulated read-only mount.
bool OnReadOnlyMount(const std::string& given)
{
    return Below(given, g_readOnlyMount);
}

std::string NormalFolder(const char* folder)
{
    std::string out = folder && *folder ? std::filesystem::path(folder).lexically_normal().string() : "";
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// One more counted write or size change; true when the test seam makes it fail.
bool InjectedFailure()
{
    const int64_t call = ++g_writeCalls;
    const int64_t at = g_failAt.load(std::memory_order_relaxed);
    return at > 0 && call == at;
}

// Case folding for name lookup: ASCII letters and the Latin-1 letters that UTF-8 writes
// as C3 80..C3 9E (capital umlauts and accents), so "SONG.WAV" finds "Song.wav" and
// "ÄRGER.S0" finds "ärger.S0".
std::string FoldName(const std::string& s)
{
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = char(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            unsigned char d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97)
                out[i + 1] = char(d + 32);
            ++i;
        }
    }
    return out;
}

bool PathExists(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

std::string JoinPath(const std::string& base, const std::string& part)
{
    if (base.empty())
        return part;
    if (base.back() == '/')
        return base + part;
    return base + "/" + part;
}

// The entry of `folder` whose name equals `name` without case; the smallest such name
// when several differ only in case, so the choice does not depend on directory order.
bool FindEntryWithoutCase(const std::string& folder, const std::string& name, std::string& found)
{
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return false;
    const std::string want = FoldName(name);
    bool any = false;
    while (dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..")
            continue;
        if (FoldName(entry) == want && (!any || entry < found)) {
            found = entry;
            any = true;
        }
    }
    ::closedir(d);
    return any;
}

bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// Whether the file `st` describes, at `path`, may be deleted; the reason is set when not. A
// folder is no file, and as on Windows a read-only file is not deleted: the protection is the
// user's.
bool MayDelete(const struct stat& st, const std::string& path)
{
    if (S_ISDIR(st.st_mode)) {
        Fail(FileErrIsFolder);
        return false;
    }
    if (OnReadOnlyMount(path) || (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st.st_mode))) {
        Fail(FileErrAccess);
        return false;
    }
    return true;
}

// Whether a descriptor opened without waiting holds a plain file; it then waits in its reads
// and writes again, as every file of the program does. Anything else is closed
// (FileErrNotAFile).
bool KeepPlainFile(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        FailErrno();
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (!S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        if (S_ISREG(st.st_mode))
            FailErrno();
        else
            Fail(S_ISDIR(st.st_mode) ? FileErrIsFolder : FileErrNotAFile);
        ::close(fd);
        return false;
    }
    return true;
}

int64_t ReadAll(int fd, void* buffer, int64_t count, int64_t position)
{
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = position < 0 ? ::read(fd, p + done, size_t(count - done))
                                 : ::pread(fd, p + done, size_t(count - done), position + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailErrno();
            return done > 0 ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t WriteAll(int fd, const void* data, int64_t count, int64_t position)
{
    const auto* p = static_cast<const char*>(data);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = position < 0 ? ::write(fd, p + done, size_t(count - done))
                                 : ::pwrite(fd, p + done, size_t(count - done), position + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailErrno();
            return done > 0 ? done : -1;
        }
        if (n == 0) {
            Fail(FileErrNoSpace);
            break;
        }
        done += n;
    }
    return done;
}

// The descriptor a file just got, or -1 (and FileErrTooManyOpen) when it is one of the reserve:
// the lowest free descriptor is always the one given, so a high one means few are left.
int KeepReserve(int fd)
{
    if (fd < 0)
        return fd;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(fd) + FileDescriptorReserve >= limit.rlim_cur) {
        ::close(fd);
        Fail(FileErrTooManyOpen);
        return -1;
    }
    return fd;
}

OsFile* MakeHandle(int fd, bool writable, std::string path)
{
    auto* f = new OsFile;
    f->fd = fd;
    f->writable = writable;
    f->path = std::move(path);
    g_lastError = FileErrNone;
    return f;
}

// Copies a file for a rename across file systems. The target must not exist; a partial
// copy is removed.
bool CopyForMove(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        FailErrno();
        return false;
    }
    struct stat st;
    ::fstat(in, &st);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        FailErrno();
        ::close(in);
        return false;
    }
    std::vector<char> buf(1 << 20);
    bool ok = true;
    for (;;) {
        int64_t n = ReadAll(in, buf.data(), int64_t(buf.size()), -1);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (WriteAll(out, buf.data(), n, -1) != n) {
            ok = false;
            break;
        }
    }
    if (::close(out) != 0 && ok) {
        FailErrno();
        ok = false;
    }
    ::close(in);
    if (!ok)
        ::unlink(to.c_str());
    return ok;
}

} // namespace

FileError FileLastError() { return g_lastError; }

void FileFailNthWrite(int64_t n)
{
    g_writeCalls = 0;
    g_failAt = n > 0 ? n : 0;
}

int64_t FileWriteCallCount() { return g_writeCalls.load(); }

void FileSimulateReadOnlyMount(const char* folder)
{
    g_readOnlyMount = NormalFolder(folder);
}

void FileSimulateSlowDisk(const char* folder, int ms)
{
    g_slowFolder = folder && *folder ? NormalFolder(folder) : std::string();
    g_slowMs.store(g_slowFolder.empty() ? 0 : ms, std::memory_order_relaxed);
}

void FileSimulateFullFolder(const char* folder)
{
    g_fullFolder = NormalFolder(folder);
}

int FileInSimulatedFullFolder(const char* path)
{
    // Nothing to look up outside the tests that set the seam.
    if (g_fullFolder.empty() || !path)
        return 0;
    return Below(FileResolveCase(path), g_fullFolder) ? 1 : 0;
}

FolderRefusal FileFolderRefusal(const char* folder)
{
    const std::string f = FileResolveCase(folder && *folder ? folder : ".");
    struct stat st;
    if (::stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return FolderMissing;
    struct statvfs vs;
    const bool readOnlyMount =
        OnReadOnlyMount(f) || (::statvfs(f.c_str(), &vs) == 0 && (vs.f_flag & ST_RDONLY));
    const int accessErrno = ::access(f.c_str(), W_OK) == 0 ? 0 : errno;
    return FolderRefusalOf(readOnlyMount, !IsReadOnlyMode(st.st_mode), accessErrno);
}

FolderRefusal FolderRefusalOf(bool readOnlyMount, bool ownerMayWrite, int accessErrno)
{
    if (readOnlyMount)
        return FolderOnReadOnlyMount;
    if (!ownerMayWrite)
        return FolderWriteProtected;
    if (accessErrno == 0)
        return FolderWritable;
    return accessErrno == EROFS ? FolderOnReadOnlyMount : FolderNoPermission;
}

namespace {

// The program's folder of one kind: $<variable>/zubrano where the variable names an absolute
// path, else <home>/<fallback>/zubrano.
std::string ProgramFolderOf(const char* variable, const char* fallback)
{
    const char* xdg = std::getenv(variable);
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/zubrano";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/" + fallback + "/zubrano";
}

} // namespace

std::string ProgramCacheFolder()
{
    return ProgramFolderOf("XDG_CACHE_HOME", ".cache");
}

std::string ProgramStateFolder()
{
    return ProgramFolderOf("XDG_STATE_HOME", ".local/state");
}

std::string ProgramConfigFolder()
{
    return ProgramFolderOf("XDG_CONFIG_HOME", ".config");
}

std::string FileResolveCase(const char* path)
{
    if (!path || !*path)
        return {};
    std::string given = path;
    if (PathExists(given))
        return given;

    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= given.size()) {
        size_t j = given.find('/', i);
        if (j == std::string::npos)
            j = given.size();
        parts.push_back(given.substr(i, j - i));
        i = j + 1;
    }
    std::string base = given[0] == '/' ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        if (part.empty()) {
            // A doubled or trailing slash: keep a trailing one, drop doubled ones.
            if (k + 1 == parts.size() && k > 0 && !base.empty() && base.back() != '/')
                base += "/";
            continue;
        }
        std::string exact = JoinPath(base, part);
        std::string entry;
        if (part == "." || part == ".." || PathExists(exact)) {
            base = exact;
        } else if (FindEntryWithoutCase(base, part, entry)) {
            base = JoinPath(base, entry);
        } else {
            // From here on nothing exists; keep the rest as given.
            std::string rest;
            for (size_t r = k; r < parts.size(); ++r) {
                if (r > k)
                    rest += "/";
                rest += parts[r];
            }
            return JoinPath(base, rest);
        }
    }
    return base;
}

OsFile* FileOpen(const char* path, uint32_t access)
{
    if (!path || !*path || (access & FileAccessReadWrite) == 0) {
        Fail(FileErrNotFound);
        return nullptr;
    }
    std::string resolved = FileResolveCase(path);
    const bool noLink = access & FileAccessNoLink;
    struct stat st;
    if ((noLink ? ::lstat(resolved.c_str(), &st) : ::stat(resolved.c_str(), &st)) != 0) {
        FailErrno();
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        Fail(FileErrIsFolder);
        return nullptr;
    }
    const bool write = access & FileAccessWrite;
    if (write && OnReadOnlyMount(resolved)) {
        Fail(FileErrAccess);
        return nullptr;
    }
    if (write && IsReadOnlyMode(st.st_mode)) {
        Fail(FileErrAccess);
        return nullptr;
    }
    // Only a plain file is read or written. The open itself does not wait (a FIFO's open waits
    // for a writer, a device's may wait for the device); what it opened is checked on the handle,
    // so nothing put in the name's place since the stat above slips through, and only a plain
    // file's handle goes back to waiting reads and writes.
    if (!S_ISREG(st.st_mode)) {
        Fail(FileErrNotAFile);
        return nullptr;
    }
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noLink ? O_NOFOLLOW : 0);
    if (write)
        flags |= (access & FileAccessRead) ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;
    int fd = ::open(resolved.c_str(), flags);
    if (fd < 0) {
        FailErrno();
        return nullptr;
    }
    if (!KeepPlainFile(fd))
        return nullptr;
    if (KeepReserve(fd) < 0)
        return nullptr;
    return MakeHandle(fd, write, std::move(resolved));
}

OsFile* FileCreate(const char* path, uint32_t options)
{
    if (!path || !*path) {
        Fail(FileErrNotFound);
        return nullptr;
    }
    std::string resolved = FileResolveCase(path);
    if (Faulted("create", resolved.c_str()))
        return nullptr;
    if (OnReadOnlyMount(resolved)) {
        Fail(FileErrAccess);
        return nullptr;
    }
    const bool noLink = options & FileAccessNoLink;
    struct stat st;
    if ((noLink ? ::lstat(resolved.c_str(), &st) : ::stat(resolved.c_str(), &st)) == 0) {
        if (S_ISDIR(st.st_mode)) {
            Fail(FileErrIsFolder);
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            Fail(FileErrNotAFile);
            return nullptr;
        }
        if (IsReadOnlyMode(st.st_mode)) {
            Fail(FileErrAccess);
            return nullptr;
        }
    }
    // The reserve is checked before the file is made, so a refused create leaves no empty file.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0) {
        FailErrno();
        return nullptr;
    }
    if (KeepReserve(probe) < 0)
        return nullptr;
    ::close(probe);
    int fd = ::open(resolved.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noLink ? O_NOFOLLOW : 0),
                    0666);
    if (fd < 0) {
        FailErrno();
        return nullptr;
    }
    if (!KeepPlainFile(fd))
        return nullptr;
    return MakeHandle(fd, true, std::move(resolved));
}

int FileClose(OsFile* file)
{
    if (!file) {
        Fail(FileErrBadHandle);
        return 0;
    }
    int rc = ::close(file->fd);
    delete file;
    if (rc != 0) {
        FailErrno();
        return 0;
    }
    return 1;
}

int64_t FileRead(OsFile* file, void* buffer, int64_t count)
{
    if (!file || count < 0) {
        Fail(FileErrBadHandle);
        return -1;
    }
    return ReadAll(file->fd, buffer, count, -1);
}

int64_t FileWrite(OsFile* file, const void* data, int64_t count)
{
    if (!file || !file->writable || count < 0) {
        Fail(FileErrBadHandle);
        return -1;
    }
    if (Faulted("write", file->path.c_str()))
        return CountFailure(-1, count);
    if (InjectedFailure()) {
        const int64_t half = WriteAll(file->fd, data, count / 2, -1);
        Fail(FileErrNoSpace);
        return CountFailure(half > 0 ? half : -1, count);
    }
    return CountFailure(WriteAll(file->fd, data, count, -1), count);
}

int64_t FileReadAt(OsFile* file, int64_t position, void* buffer, int64_t count)
{
    if (!file || count < 0 || position < 0) {
        Fail(FileErrBadHandle);
        return -1;
    }
    return ReadAll(file->fd, buffer, count, position);
}

int64_t FileWriteAt(OsFile* file, int64_t position, const void* data, int64_t count)
{
    if (!file || !file->writable || count < 0 || position < 0) {
        Fail(FileErrBadHandle);
        return -1;
    }
    if (Faulted("write", file->path.c_str()))
        return CountFailure(-1, count);
    if (InjectedFailure()) {
        const int64_t half = WriteAll(file->fd, data, count / 2, position);
        Fail(FileErrNoSpace);
        return CountFailure(half > 0 ? half : -1, count);
    }
    return CountFailure(WriteAll(file->fd, data, count, position), count);
}

int64_t FileSeek(OsFile* file, int64_t offset, int origin)
{
    if (!file) {
        Fail(FileErrBadHandle);
        return -1;
    }
    int whence = origin == FileCurrent ? SEEK_CUR : origin == FileEnd ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(file->fd, off_t(offset), whence);
    if (r < 0) {
        FailErrno();
        return -1;
    }
    return int64_t(r);
}

int64_t FileTell(OsFile* file) { return FileSeek(file, 0, FileCurrent); }

int64_t FileGetSize(OsFile* file)
{
    if (!file) {
        Fail(FileErrBadHandle);
        return -1;
    }
    struct stat st;
    if (::fstat(file->fd, &st) != 0) {
        FailErrno();
        return -1;
    }
    return int64_t(st.st_size);
}

int FileSetSize(OsFile* file, int64_t size)
{
    if (!file || !file->writable || size < 0) {
        Fail(FileErrBadHandle);
        return 0;
    }
    if (Faulted("setsize", file->path.c_str()))
        return int(CountFailure(0, 1));
    if (InjectedFailure()) {
        Fail(FileErrNoSpace);
        return int(CountFailure(0, 1));
    }
    while (::ftruncate(file->fd, off_t(size)) != 0) {
        if (errno == EINTR)
            continue;
        FailErrno();
        return int(CountFailure(0, 1));
    }
    return 1;
}

int FileIsWritable(OsFile* file) { return file && file->writable ? 1 : 0; }

const char* FileGetPath(OsFile* file) { return file ? file->path.c_str() : ""; }

int FileRename(const char* from, const char* to)
{
    if (!from || !to || !*from || !*to) {
        Fail(FileErrNotFound);
        return 0;
    }
    std::string src = FileResolveCase(from);
    if (Faulted("rename", src.c_str()))
        return 0;
    if (OnReadOnlyMount(src) || OnReadOnlyMount(FileResolveCase(to))) {
        Fail(FileErrAccess);
        return 0;
    }
    struct stat sst;
    if (::lstat(src.c_str(), &sst) != 0) {
        FailErrno();
        return 0;
    }
    std::string dst = FileResolveCase(to);
    struct stat dst_st;
    if (::lstat(dst.c_str(), &dst_st) == 0) {
        if (dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) {
            // The same file under another case: give it the spelling asked for, in the
            // folder as it exists on disk.
            std::string given = to;
            size_t slash = given.rfind('/');
            size_t dslash = dst.rfind('/');
            std::string folder = dslash == std::string::npos ? "" : dst.substr(0, dslash + 1);
            dst = folder + (slash == std::string::npos ? given : given.substr(slash + 1));
            if (dst == src)
                return 1;
        } else {
            Fail(FileErrExists);
            return 0;
        }
    }
    if (::rename(src.c_str(), dst.c_str()) == 0)
        return 1;
    if (errno != EXDEV || S_ISDIR(sst.st_mode)) {
        FailErrno();
        return 0;
    }
    if (!CopyForMove(src, dst))
        return 0;
    if (::unlink(src.c_str()) != 0) {
        FailErrno();
        ::unlink(dst.c_str());
        return 0;
    }
    return 1;
}

namespace {

int ReplaceSpelled(const std::string& src, const std::string& dst, bool syncFolder)
{
    if (Faulted("replace", dst.c_str()))
        return 0;
    if (OnReadOnlyMount(src) || OnReadOnlyMount(dst)) {
        Fail(FileErrAccess);
        return 0;
    }
    struct stat sst;
    if (::stat(src.c_str(), &sst) != 0) {
        FailErrno();
        return 0;
    }
    struct stat dst_st;
    if (::stat(dst.c_str(), &dst_st) == 0) {
        if (S_ISDIR(dst_st.st_mode)) {
            Fail(FileErrIsFolder);
            return 0;
        }
        if (IsReadOnlyMode(dst_st.st_mode)) {
            Fail(FileErrAccess);
            return 0;
        }
        ::chmod(src.c_str(), dst_st.st_mode & 07777);
    }
    if (::rename(src.c_str(), dst.c_str()) != 0) {
        FailErrno();
        return 0;
    }
    // The rename itself must reach the disk before the caller trusts the new file.
    if (syncFolder) {
        const size_t slash = dst.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : dst.substr(0, slash);
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            SyncDescriptor(dirFd, folder);
            ::close(dirFd);
        }
    }
    return 1;
}

} // namespace

int FileReplace(const char* from, const char* to, bool syncFolder)
{
    if (!from || !to || !*from || !*to) {
        Fail(FileErrNotFound);
        return 0;
    }
    return ReplaceSpelled(FileResolveCase(from), FileResolveCase(to), syncFolder);
}

int FileReplaceExact(const char* from, const char* to, bool syncFolder)
{
    struct stat st;
    if (!from || !to || !*from || !*to || ::lstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(FileErrNotFound);
        return 0;
    }
    return ReplaceSpelled(from, to, syncFolder);
}

int FileSyncFolder(const char* folder)
{
    if (!folder || !*folder) {
        Fail(FileErrNotFound);
        return 0;
    }
    const std::string resolved = FileResolveCase(folder);
    if (Faulted("syncfolder", resolved.c_str()))
        return 0;
    const int dirFd = ::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        FailErrno();
        return 0;
    }
    const bool ok = SyncDescriptor(dirFd, resolved) == 0;
    if (!ok)
        FailErrno();
    ::close(dirFd);
    return ok ? 1 : 0;
}

FileDiskWait::FileDiskWait(FileDiskWaitWork work, void* context)
    : m_outerWork(t_diskWaitWork), m_outerContext(t_diskWaitContext)
{
    t_diskWaitWork = work;
    t_diskWaitContext = context;
}

FileDiskWait::~FileDiskWait()
{
    t_diskWaitWork = m_outerWork;
    t_diskWaitContext = m_outerContext;
}

int FileSync(OsFile* file)
{
    if (!file) {
        Fail(FileErrBadHandle);
        return 0;
    }
    if (Faulted("sync", file->path.c_str()))
        return int(CountFailure(0, 1));
    if (file->writable && SyncDescriptor(file->fd, file->path) != 0) {
        FailErrno();
        return int(CountFailure(0, 1));
    }
    return 1;
}

namespace {

// Starting a write-back can wait for the device's queue (and the file system's block
// allocation runs in the caller), so the writer hands its ranges to a thread of their own and
// goes on at once. The thread sleeps while nothing is asked. Each request holds a duplicate of
// the file's descriptor: the writer may close its handle before the request is served.
class WritebackThread {
public:
    static WritebackThread& Get()
    {
        // Never destroyed: the thread may still wait on it while the program exits.
        static WritebackThread* one = new WritebackThread();
        return *one;
    }

    int64_t HandedOn()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handedOn;
    }

    void Post(int fd, int64_t offset, int64_t count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a hint: with the disk far behind, the final sync does the rest.
        if (m_queue.size() >= kMaxQueued)
            return;
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return;
        m_queue.push_back({copy, offset, count});
        if (!m_running) {
            try {
                std::thread([this] { Run(); }).detach();
                m_running = true;
            } catch (...) {
                ::close(copy);
                m_queue.pop_back();
                return;
            }
        }
        m_handedOn += count;
        m_wake.notify_one();
    }

private:
    struct Request {
        int fd;
        int64_t offset, count;
    };
    static constexpr size_t kMaxQueued = 64;

    WritebackThread()
    {
        // A child forked while the thread lives has no such thread: it starts its own, with
        // none of the parent's requests.
        ::pthread_atfork([] { Get().m_mutex.lock(); }, [] { Get().m_mutex.unlock(); },
                         [] {
                             WritebackThread& w = Get();
                             for (const Request& r : w.m_queue)
                                 ::close(r.fd);
                             w.m_queue.clear();
                             w.m_running = false;
                             // The parent's sleeping thread is still counted in the condition.
                             new (&w.m_wake) std::condition_variable();
                             w.m_mutex.unlock();
                         });
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            const Request r = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            ::sync_file_range(r.fd, off_t(r.offset), off_t(r.count), SYNC_FILE_RANGE_WRITE);
            ::close(r.fd);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    bool m_running = false;
    int64_t m_handedOn = 0;
};

} // namespace

void FileStartWriteback(OsFile* file, int64_t offset, int64_t count)
{
    if (file && file->writable && offset >= 0 && count > 0)
        WritebackThread::Get().Post(file->fd, offset, count);
}

int64_t FileWritebackBytes() { return WritebackThread::Get().HandedOn(); }

int64_t FileChangeFailureCount() { return g_changeFailures.load(std::memory_order_relaxed); }

void SetFileFaultHook(FileFaultHook hook) { g_faultHook = hook; }

int FileDelete(const char* path)
{
    if (!path || !*path) {
        Fail(FileErrNotFound);
        return 0;
    }
    std::string resolved = FileResolveCase(path);
    if (Faulted("delete", resolved.c_str()))
        return 0;
    struct stat st;
    if (::lstat(resolved.c_str(), &st) != 0) {
        FailErrno();
        return 0;
    }
    if (!MayDelete(st, resolved))
        return 0;
    if (::unlink(resolved.c_str()) != 0) {
        FailErrno();
        return 0;
    }
    return 1;
}

namespace {

std::string InFolder(const char* folder, const char* name)
{
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + (name ? name : "");
}

} // namespace

int FileReplaceIn(int folderFd, const char* folder, const char* from, const char* to)
{
    if (folderFd < 0 || !from || !to || !*from || !*to) {
        Fail(FileErrNotFound);
        return 0;
    }
    const std::string src = InFolder(folder, from), dst = InFolder(folder, to);
    if (Faulted("replace", dst.c_str()))
        return 0;
    if (OnReadOnlyMount(src) || OnReadOnlyMount(dst)) {
        Fail(FileErrAccess);
        return 0;
    }
    struct stat sst;
    if (::fstatat(folderFd, from, &sst, AT_SYMLINK_NOFOLLOW) != 0) {
        FailErrno();
        return 0;
    }
    if (!S_ISREG(sst.st_mode)) {
        Fail(FileErrNotFound);
        return 0;
    }
    struct stat dst_st;
    if (::fstatat(folderFd, to, &dst_st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(dst_st.st_mode)) {
            Fail(FileErrIsFolder);
            return 0;
        }
        if (S_ISREG(dst_st.st_mode)) {
            if (IsReadOnlyMode(dst_st.st_mode)) {
                Fail(FileErrAccess);
                return 0;
            }
            ::fchmodat(folderFd, from, dst_st.st_mode & 07777, 0);
        }
    }
    if (::renameat(folderFd, from, folderFd, to) != 0) {
        FailErrno();
        return 0;
    }
    return 1;
}

int FileDeleteIn(int folderFd, const char* folder, const char* name)
{
    if (folderFd < 0 || !name || !*name) {
        Fail(FileErrNotFound);
        return 0;
    }
    const std::string path = InFolder(folder, name);
    if (Faulted("delete", path.c_str()))
        return 0;
    struct stat st;
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        FailErrno();
        return 0;
    }
    if (!MayDelete(st, path))
        return 0;
    if (::unlinkat(folderFd, name, 0) != 0) {
        FailErrno();
        return 0;
    }
    return 1;
}

int FileSyncFolderIn(int folderFd, const char* folder)
{
    if (Faulted("syncfolder", folder ? folder : ""))
        return 0;
    if (folderFd < 0 || ::fsync(folderFd) != 0) {
        FailErrno();
        return 0;
    }
    return 1;
}

int FileMoveNoReplace(const char* from, const char* to)
{
    if (!from || !to || !*from || !*to) {
        Fail(FileErrNotFound);
        return 0;
    }
    if (Faulted("rename", to))
        return 0;
    if (OnReadOnlyMount(from) || OnReadOnlyMount(to)) {
        Fail(FileErrAccess);
        return 0;
    }
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 1;
    if (errno != EINVAL && errno != ENOSYS) {
        if (errno == EXDEV)
            Fail(FileErrOther);
        else
            FailErrno();
        return 0;
    }
    // A file system without the flag: a second name, which is never made over another file,
    // and the first one removed.
    if (::link(from, to) != 0) {
        FailErrno();
        return 0;
    }
    ::unlink(from);
    return 1;
}

int FileCreateFolder(const char* folder)
{
    if (!folder || !*folder) {
        Fail(FileErrNotFound);
        return 0;
    }
    struct stat st;
    if (::lstat(folder, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return 1;
        Fail(FileErrExists);
        return 0;
    }
    if (OnReadOnlyMount(folder)) {
        Fail(FileErrAccess);
        return 0;
    }
    if (Below(std::filesystem::path(folder).lexically_normal().string(), g_fullFolder)) {
        Fail(FileErrNoSpace);
        return 0;
    }
    if (::mkdir(folder, 0700) != 0 && errno != EEXIST) {
        FailErrno();
        return 0;
    }
    return ::lstat(folder, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : (Fail(FileErrExists), 0);
}

int FileExists(const char* path)
{
    if (!path || !*path)
        return 0;
    return PathExists(FileResolveCase(path)) ? 1 : 0;
}

int FileIsPlain(const char* path)
{
    if (!path || !*path)
        return 0;
    struct stat st;
    return ::stat(FileResolveCase(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int FileReadWhole(const char* path, std::string& bytes, int64_t limit)
{
    bytes.clear();
    OsFile* file = FileOpen(path, FileAccessRead);
    if (!file)
        return 0;
    int64_t size = FileGetSize(file);
    if (limit >= 0 && size > limit)
        size = limit;
    bool ok = size >= 0;
    if (ok) {
        bytes.resize(size_t(size));
        const int64_t got = size > 0 ? FileRead(file, bytes.data(), size) : 0;
        ok = got >= 0;
        // A file that shrank meanwhile gives what it still holds.
        bytes.resize(ok ? size_t(got) : 0);
    }
    FileClose(file);
    return ok ? 1 : 0;
}

uint32_t FileGetAttributes(const char* path)
{
    if (!path || !*path) {
        Fail(FileErrNotFound);
        return FileAttrInvalid;
    }
    std::string resolved = FileResolveCase(path);
    struct stat st;
    if (::stat(resolved.c_str(), &st) != 0) {
        FailErrno();
        return FileAttrInvalid;
    }
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FileAttrDirectory;
    else
        a |= FileAttrArchive;
    if (IsReadOnlyMode(st.st_mode))
        a |= FileAttrReadOnly;
    size_t slash = resolved.find_last_of('/');
    std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    if (name.size() > 1 && name[0] == '.' && name != "..")
        a |= FileAttrHidden;
    return a;
}

int FileSetAttributes(const char* path, uint32_t attributes)
{
    if (!path || !*path) {
        Fail(FileErrNotFound);
        return 0;
    }
    std::string resolved = FileResolveCase(path);
    struct stat st;
    if (::stat(resolved.c_str(), &st) != 0) {
        FailErrno();
        return 0;
    }
    mode_t mode = st.st_mode & 07777;
    if (attributes & FileAttrReadOnly)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (IsReadOnlyMode(st.st_mode))
        mode |= S_IWUSR;
    if (mode == (st.st_mode & 07777))
        return 1;
    if (::chmod(resolved.c_str(), mode) != 0) {
        FailErrno();
        return 0;
    }
    return 1;
}

int64_t FileGetModTime(const char* path)
{
    if (!path || !*path) {
        Fail(FileErrNotFound);
        return -1;
    }
    struct stat st;
    if (::stat(FileResolveCase(path).c_str(), &st) != 0) {
        FailErrno();
        return -1;
    }
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int FileFolderWritable(const char* folder)
{
    const std::string f = FileResolveCase(folder && *folder ? folder : ".");
    struct stat st;
    if (::stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || OnReadOnlyMount(f))
        return 0;
    // The owner's write bit as for files: a folder made read-only stays so for root too.
    return !IsReadOnlyMode(st.st_mode) && ::access(f.c_str(), W_OK) == 0 ? 1 : 0;
}

int64_t FileFreeSpace(const char* path)
{
    if (!path || !*path) {
        Fail(FileErrNotFound);
        return -1;
    }
    // A path that does not exist yet (a file about to be written) is asked about through
    // its nearest existing folder.
    std::string p = FileResolveCase(path);
    while (!p.empty() && !PathExists(p)) {
        size_t slash = p.find_last_of('/');
        if (slash == std::string::npos) {
            p.assign(1, '.');
            break;
        }
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
    if (Below(p, g_fullFolder))
        return 0;
    struct statvfs vs;
    if (::statvfs(p.empty() ? "." : p.c_str(), &vs) != 0) {
        FailErrno();
        return -1;
    }
    return int64_t(vs.f_bavail) * int64_t(vs.f_frsize);
}

long OpenFileLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return static_cast<long>(limit.rlim_cur);
}

long RaiseOpenFileLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}
