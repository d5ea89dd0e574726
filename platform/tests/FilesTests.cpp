#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/testing/FifoRelease.h"
#include "platform/testing/TestFolders.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTestFolder("zub-files-");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        std::error_code ec;
        // Read-only files must not keep the folder from being removed.
        for (auto& e : fs::recursive_directory_iterator(dir, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void Make(const std::string& name, const std::string& content) const
    {
        fs::create_directories(fs::path(Path(name)).parent_path());
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    std::string Content(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string dir;
};

// Near the descriptor limit the program's files are refused while the reserve is still free
// for the toolkit and the message that tells the user; nothing dies for want of a descriptor.
TEST_F(FilesTest, OpenFilesLeaveADescriptorReserve)
{
    struct rlimit start;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &start), 0);
    RaiseOpenFileLimit();
    struct rlimit raised;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, raised.rlim_max) << "start-up takes every descriptor it may";

    Make("song.wav", "RIFF");
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    constexpr int kRoom = 10;
    struct rlimit tight = raised;
    tight.rlim_cur = static_cast<rlim_t>(lowest + FileDescriptorReserve + kRoom);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

    std::vector<OsFile*> open;
    while (OsFile* f = FileOpen(Path("song.wav").c_str(), FileAccessRead)) {
        open.push_back(f);
        if (open.size() > size_t(kRoom) * 2)
            break;
    }
    // The files take the room above what is open already (the library may hold one more).
    EXPECT_GE(open.size(), size_t(kRoom) - 2);
    EXPECT_LE(open.size(), size_t(kRoom));
    EXPECT_EQ(FileLastError(), FileErrTooManyOpen);
    EXPECT_EQ(FileCreate(Path("new.wav").c_str()), nullptr);
    EXPECT_EQ(FileLastError(), FileErrTooManyOpen);
    EXPECT_FALSE(fs::exists(Path("new.wav"))) << "a refused create leaves no empty file";
    std::vector<int> reserve;
    for (int i = 0; i < FileDescriptorReserve; ++i)
        reserve.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_GE(reserve.back(), 0) << "the reserve is still there for the rest of the program";
    for (int fd : reserve)
        if (fd >= 0)
            ::close(fd);

    for (OsFile* f : open)
        FileClose(f);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &start), 0);
    OsFile* again = FileOpen(Path("song.wav").c_str(), FileAccessRead);
    EXPECT_NE(again, nullptr);
    FileClose(again);
}

TEST_F(FilesTest, ExistingNamesAreFoundWithoutCase)
{
    Make("Audio/Takes/Song.wav", "abc");
    const struct {
        const char* asked;
        const char* found;
    } cases[] = {
        {"Audio/Takes/Song.wav", "Audio/Takes/Song.wav"},
        {"AUDIO/takes/SONG.WAV", "Audio/Takes/Song.wav"},
        {"audio/TAKES/new.S0", "Audio/Takes/new.S0"},   // new file: folders as on disk
        {"audio/missing/x.S0", "Audio/missing/x.S0"},   // nothing below a missing folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileResolveCase(Path(c.asked).c_str()), Path(c.found)) << c.asked;

    OsFile* f = FileOpen(Path("AUDIO/TAKES/SONG.WAV").c_str(), FileAccessRead);
    ASSERT_NE(f, nullptr);
    char buf[4] = {};
    EXPECT_EQ(FileRead(f, buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(std::string(FileGetPath(f)), Path("Audio/Takes/Song.wav"));
    FileClose(f);

    // Creating under another case empties the existing file instead of adding a second.
    f = FileCreate(Path("audio/takes/song.WAV").c_str());
    ASSERT_NE(f, nullptr);
    FileClose(f);
    EXPECT_EQ(Content("Audio/Takes/Song.wav"), "");
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(Path("Audio/Takes")))
        ++entries;
    EXPECT_EQ(entries, 1);

    Make("Umlaut/Ärger.s0", "x");
    EXPECT_EQ(FileResolveCase(Path("UMLAUT/ärger.S0").c_str()), Path("Umlaut/Ärger.s0"));
}

TEST_F(FilesTest, ReadOnlyFilesKeepTheirProtection)
{
    Make("take.wav", "data");
    ASSERT_EQ(FileSetAttributes(Path("take.wav").c_str(), FileAttrReadOnly), 1);
    EXPECT_EQ(FileGetAttributes(Path("TAKE.WAV").c_str()) & FileAttrReadOnly, FileAttrReadOnly);

    // Even a process that could write (root) gets no writing handle.
    EXPECT_EQ(FileOpen(Path("take.wav").c_str(), FileAccessReadWrite), nullptr);
    EXPECT_EQ(FileLastError(), FileErrAccess);
    EXPECT_EQ(FileCreate(Path("take.wav").c_str()), nullptr);
    EXPECT_EQ(FileDelete(Path("take.wav").c_str()), 0);
    EXPECT_EQ(FileLastError(), FileErrAccess);
    OsFile* f = FileOpen(Path("take.wav").c_str(), FileAccessRead);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FileIsWritable(f), 0);
    EXPECT_EQ(FileWrite(f, "xx", 2), -1);
    EXPECT_EQ(FileSetSize(f, 0), 0);
    FileClose(f);
    EXPECT_EQ(Content("take.wav"), "data");

    ASSERT_EQ(FileSetAttributes(Path("take.wav").c_str(), 0), 1);
    EXPECT_EQ(FileGetAttributes(Path("take.wav").c_str()) & FileAttrReadOnly, 0u);
    f = FileOpen(Path("take.wav").c_str(), FileAccessReadWrite);
    ASSERT_NE(f, nullptr);
    FileClose(f);
    EXPECT_EQ(FileDelete(Path("take.wav").c_str()), 1);
}

TEST_F(FilesTest, AttributesOfFoldersMissingAndHiddenFiles)
{
    Make("sub/.hidden", "");
    EXPECT_EQ(FileGetAttributes(Path("SUB").c_str()) & FileAttrDirectory, FileAttrDirectory);
    EXPECT_EQ(FileGetAttributes(Path("sub/.hidden").c_str()) & FileAttrHidden, FileAttrHidden);
    EXPECT_EQ(FileGetAttributes(Path("nothing").c_str()), FileAttrInvalid);
    EXPECT_EQ(FileOpen(Path("sub").c_str(), FileAccessRead), nullptr);
    EXPECT_EQ(FileLastError(), FileErrIsFolder);
    EXPECT_EQ(FileOpen(Path("nothing").c_str(), FileAccessRead), nullptr);
    EXPECT_EQ(FileLastError(), FileErrNotFound);
    EXPECT_EQ(FileDelete(Path("nothing").c_str()), 0);
    EXPECT_EQ(FileLastError(), FileErrNotFound);
    EXPECT_EQ(FileExists(Path("SUB/.HIDDEN").c_str()), 1);
    EXPECT_GT(FileFreeSpace(Path("sub/not-yet-there.wav").c_str()), 0);
}

// Only plain files are opened, created over or read whole: a FIFO (whose open would wait for a
// writer), a device (read without end) and a socket are refused at once, and stay as they were.
TEST_F(FilesTest, WhatIsNoPlainFileIsRefusedWithoutWaiting)
{
    const std::string fifo = Path("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoRelease guard(fifo);
    fs::create_symlink("/dev/zero", Path("zero.wav"));
    fs::create_symlink("/dev/urandom", Path("noise.mp3"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("socket.wav");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    for (const char* name : {"pipe.wav", "PIPE.WAV", "zero.wav", "noise.mp3", "socket.wav"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        for (uint32_t access : {uint32_t(FileAccessRead), uint32_t(FileAccessWrite), uint32_t(FileAccessReadWrite)}) {
            EXPECT_EQ(FileOpen(path.c_str(), access), nullptr) << access;
            EXPECT_EQ(FileLastError(), FileErrNotAFile);
        }
        EXPECT_EQ(FileCreate(path.c_str()), nullptr);
        EXPECT_EQ(FileLastError(), FileErrNotAFile);
        std::string bytes = "left over";
        EXPECT_EQ(FileReadWhole(path.c_str(), bytes), 0);
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(FileIsPlain(path.c_str()), 0);
    }
    EXPECT_FALSE(guard.Released()) << "an open waited for the FIFO's writer";
    struct stat st;
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still there, untouched";
    ::close(listener);

    // A plain file opens as before, and its handle waits in its reads as every file does.
    Make("song.wav", "RIFF....WAVE");
    OsFile* f = FileOpen(Path("SONG.wav").c_str(), FileAccessReadWrite);
    ASSERT_NE(f, nullptr);
    char head[4] = {};
    EXPECT_EQ(FileRead(f, head, 4), 4);
    FileClose(f);
    std::string bytes;
    EXPECT_EQ(FileReadWhole(Path("song.wav").c_str(), bytes, 4), 1);
    EXPECT_EQ(bytes, "RIFF");
    EXPECT_EQ(FileReadWhole(Path("song.wav").c_str(), bytes), 1);
    EXPECT_EQ(bytes, "RIFF....WAVE");
    EXPECT_EQ(FileIsPlain(Path("song.WAV").c_str()), 1);
    EXPECT_EQ(FileIsPlain(dir.c_str()), 0);
    EXPECT_EQ(FileReadWhole(Path("missing.wav").c_str(), bytes), 0);
}

// A file the program keeps for itself (a log) is opened and created with FileAccessNoLink: a link
// in its place is refused, not followed, so the file it names stays as it was and a link to
// nothing makes no file; a plain file of that name opens and is created as before.
TEST_F(FilesTest, ALinkIsRefusedWhereTheNameMustBeThePlainFile)
{
    Make("notes.txt", "mine");
    fs::create_symlink(Path("notes.txt"), Path("log.txt"));
    fs::create_symlink(Path("gone.txt"), Path("dangling.txt"));
    OsFile* followed = FileOpen(Path("log.txt").c_str(), FileAccessRead);
    EXPECT_NE(followed, nullptr) << "without the option a link is followed";
    FileClose(followed);
    for (const char* name : {"log.txt", "dangling.txt"}) {
        SCOPED_TRACE(name);
        for (uint32_t access : {uint32_t(FileAccessRead), uint32_t(FileAccessWrite), uint32_t(FileAccessReadWrite)}) {
            EXPECT_EQ(FileOpen(Path(name).c_str(), access | FileAccessNoLink), nullptr) << access;
            EXPECT_EQ(FileLastError(), FileErrNotAFile) << access;
        }
        EXPECT_EQ(FileCreate(Path(name).c_str(), FileAccessNoLink), nullptr);
        EXPECT_EQ(FileLastError(), FileErrNotAFile);
        EXPECT_TRUE(fs::is_symlink(Path(name)));
    }
    EXPECT_FALSE(fs::exists(Path("gone.txt")));
    std::string bytes;
    EXPECT_EQ(FileReadWhole(Path("notes.txt").c_str(), bytes), 1);
    EXPECT_EQ(bytes, "mine");
    OsFile* made = FileCreate(Path("plain.txt").c_str(), FileAccessNoLink);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(FileWrite(made, "ab", 2), 2);
    FileClose(made);
    OsFile* opened = FileOpen(Path("plain.txt").c_str(), FileAccessReadWrite | FileAccessNoLink);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(FileGetSize(opened), 2);
    FileClose(opened);
}

TEST_F(FilesTest, OffsetsBeyondFourGigabytes)
{
    OsFile* f = FileCreate(Path("big.raw").c_str());
    ASSERT_NE(f, nullptr);
    const int64_t far = (int64_t(5) << 30) + 3; // a sparse file: no disk space used
    ASSERT_EQ(FileSetSize(f, far + 4), 1);
    EXPECT_EQ(FileGetSize(f), far + 4);
    EXPECT_EQ(FileSeek(f, far, FileBegin), far);
    EXPECT_EQ(FileWrite(f, "WXYZ", 4), 4);
    EXPECT_EQ(FileTell(f), far + 4);
    EXPECT_EQ(FileSeek(f, -4, FileEnd), far);
    char buf[5] = {};
    EXPECT_EQ(FileRead(f, buf, 4), 4);
    EXPECT_STREQ(buf, "WXYZ");
    EXPECT_EQ(FileReadAt(f, far + 2, buf, 4), 2);
    EXPECT_EQ(FileSeek(f, -1, FileBegin), -1);
    FileSetSize(f, 0);
    FileClose(f);
}

TEST_F(FilesTest, RenameRefusesAnExistingTargetAndMovesOtherwise)
{
    Make("a.wav", "A");
    Make("b.wav", "B");
    EXPECT_EQ(FileRename(Path("a.wav").c_str(), Path("B.WAV").c_str()), 0);
    EXPECT_EQ(FileLastError(), FileErrExists);
    EXPECT_EQ(Content("a.wav"), "A");
    EXPECT_EQ(Content("b.wav"), "B");

    Make("sub/keep", "");
    EXPECT_EQ(FileRename(Path("A.wav").c_str(), Path("SUB/c.wav").c_str()), 1);
    EXPECT_FALSE(fs::exists(Path("a.wav")));
    EXPECT_EQ(Content("sub/c.wav"), "A");

    // Only the case changes: the same file gets the new spelling.
    EXPECT_EQ(FileRename(Path("sub/c.wav").c_str(), Path("sub/C.WAV").c_str()), 1);
    EXPECT_EQ(Content("sub/C.WAV"), "A");
    EXPECT_FALSE(fs::exists(Path("sub/c.wav")));

    EXPECT_EQ(FileRename(Path("gone.wav").c_str(), Path("x.wav").c_str()), 0);
    EXPECT_EQ(FileLastError(), FileErrNotFound);
    EXPECT_EQ(FileRename(Path("b.wav").c_str(), Path("nofolder/x.wav").c_str()), 0);
    EXPECT_EQ(Content("b.wav"), "B");
}

// Replacing puts the new file in the old one's place (found without case) and keeps
// its permissions; the write seam fails exactly the n-th write or size change, and the
// read-only mount seam refuses every change below its folder.
TEST_F(FilesTest, ReplaceAndTheTestSeams)
{
    Make("Song.wav", "old");
    Make("song.wav.part", "new");
    fs::permissions(Path("Song.wav"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FileReplace(Path("song.wav.part").c_str(), Path("SONG.WAV").c_str()), 1);
    EXPECT_EQ(Content("Song.wav"), "new");
    EXPECT_FALSE(fs::exists(Path("song.wav.part")));
    EXPECT_EQ(fs::status(Path("Song.wav")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_GT(FileGetModTime(Path("song.wav").c_str()), 0);
    EXPECT_EQ(FileGetModTime(Path("none").c_str()), -1);

    OsFile* f = FileOpen(Path("Song.wav").c_str(), FileAccessReadWrite);
    ASSERT_NE(f, nullptr);
    FileFailNthWrite(2);
    EXPECT_EQ(FileWriteAt(f, 0, "abcd", 4), 4);
    EXPECT_EQ(FileWriteAt(f, 0, "wxyz", 4), 2) << "half of it, as a full disk would";
    EXPECT_EQ(FileLastError(), FileErrNoSpace);
    EXPECT_EQ(FileSetSize(f, 1), 1);
    EXPECT_EQ(FileWriteCallCount(), 3);
    FileFailNthWrite(1);
    EXPECT_EQ(FileSetSize(f, 0), 0);
    FileFailNthWrite(0);
    FileClose(f);
    EXPECT_EQ(Content("Song.wav"), "w");

    Make("ro/in.wav", "x");
    EXPECT_EQ(FileFolderWritable(Path("ro").c_str()), 1);
    FileSimulateReadOnlyMount(Path("ro").c_str());
    EXPECT_EQ(FileFolderWritable(Path("ro").c_str()), 0);
    EXPECT_EQ(FileOpen(Path("ro/in.wav").c_str(), FileAccessReadWrite), nullptr);
    EXPECT_EQ(FileLastError(), FileErrAccess);
    EXPECT_EQ(FileCreate(Path("ro/new.wav").c_str()), nullptr);
    EXPECT_EQ(FileDelete(Path("ro/in.wav").c_str()), 0);
    f = FileOpen(Path("ro/in.wav").c_str(), FileAccessRead);
    EXPECT_NE(f, nullptr);
    FileClose(f);
    EXPECT_EQ(FileFolderWritable(Path("").c_str()), 1) << "beside the mount";
    FileSimulateReadOnlyMount(nullptr);
    EXPECT_EQ(FileFolderWritable(Path("ro").c_str()), 1);

    // A folder made read-only is not writable, even for root.
    fs::permissions(Path("ro"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(FileFolderWritable(Path("ro").c_str()), 0);
}

} // namespace

namespace {

// While a disk wait lives on a thread, its syncs wait for a slow disk on a helper thread and the
// thread does its work meanwhile, again and again; the sync's result is as without it, and the
// work's own syncs wait in place. Without a wait the work never runs.
struct WaitWork {
    int runs = 0;
    OsFile* file = nullptr;
    int innerSync = -1;
};

void CountAndSync(void* context)
{
    auto* w = static_cast<WaitWork*>(context);
    // A few runs in, the work syncs too (as a played buffer's refill might).
    if (++w->runs == 3)
        w->innerSync = FileSync(w->file);
}

TEST_F(FilesTest, ASyncInsideADiskWaitLetsTheThreadWorkUntilItReturns)
{
    Make("slow/a.bin", "");
    OsFile* f = FileOpen(Path("slow/a.bin").c_str(), FileAccessReadWrite);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(FileWrite(f, "abcd", 4), 4);
    WaitWork work;
    work.file = f;
    FileSimulateSlowDisk(Path("slow").c_str(), 40);
    EXPECT_EQ(FileSync(f), 1);
    EXPECT_EQ(work.runs, 0);
    {
        FileDiskWait wait(&CountAndSync, &work);
        EXPECT_EQ(FileSync(f), 1);
        EXPECT_GT(work.runs, 1) << "the thread worked while the sync waited";
        EXPECT_EQ(work.innerSync, 1);
        const int runs = work.runs;
        EXPECT_EQ(FileSyncFolder(Path("slow").c_str()), 1);
        EXPECT_GT(work.runs, runs);
        FileSimulateFullFolder(Path("slow").c_str());
        EXPECT_EQ(FileSync(f), 0) << "a failed sync fails as without the wait";
        EXPECT_EQ(FileLastError(), FileErrNoSpace);
        FileSimulateFullFolder(nullptr);
    }
    const int runs = work.runs;
    EXPECT_EQ(FileSync(f), 1);
    EXPECT_EQ(work.runs, runs) << "the wait ended with its scope";
    FileSimulateSlowDisk(nullptr, 0);
    FileClose(f);
}

} // namespace
