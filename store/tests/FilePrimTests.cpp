/*
 * Checks the checked file operations (open, read, write, seek, resize, move, delete and message
 * texts) against real files in a fresh temporary folder. A test makes its files, calls an
 * operation and compares the return value, the box recorded by the test bridge and the bytes on
 * disk. Names are passed in writable buffers, since an open may put the name it really found into
 * the buffer. The fixture notes the count of open files before a test and compares it afterwards,
 * so a test must close what it opens.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/testing/TestFolders.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/FilePrim.h"
#include "store/SampleInfo.h"

namespace fs = std::filesystem;

namespace {

class FilePrimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string tmplFolder = MakeTestFolder("zub-fileprim-");
        ASSERT_FALSE(tmplFolder.empty());
        const char* tmpl = tmplFolder.c_str();
        dir = tmpl;
        // The count is taken as a baseline instead of being assumed zero, so a handle left by an
        // earlier test does not fail this one too.
        openBefore = OpenFileCount;
    }
    void TearDown() override
    {
        EXPECT_EQ(OpenFileCount, openBefore) << "a handle was left open";
        std::error_code ec;
        // Owner rights are added back first, because remove_all cannot empty a folder that lacks
        // write or search permission.
        for (auto& e : fs::recursive_directory_iterator(dir, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void Make(const std::string& name, const std::string& content) const
    {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the next call opens it.
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    std::string Content(const std::string& name) const
    {
        // A file that cannot be opened reads as an empty string, so a comparison with expected
        // text fails instead of throwing.
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A name buffer as the callers pass it.
    struct Name {
        char text[kMaxPathChars];
    };
    // The struct carries its array by value, so callers get a buffer of their own that an open may
    // rewrite. A path too long for it is cut and stays terminated.
    Name NameOf(const std::string& name) const
    {
        Name n{};
        std::snprintf(n.text, sizeof n.text, "%s", Path(name).c_str());
        return n;
    }

    // The bridge must be declared before the object built from it: members are constructed in this
    // order and destroyed in reverse.
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    std::string dir;
    int32_t openBefore = 0;
};

TEST_F(FilePrimTest, OpenReportsFailureOnlyWhenAskedAndCountsHandles)
{
    Name missing = NameOf("missing.hdp");
    // The last argument decides only about the box; the result is null either way.
    EXPECT_EQ(OpenMMFile(missing.text, MM_READ, 0), nullptr);
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(OpenMMFile(missing.text, MM_READ, 1), nullptr);
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(ui.Events()[0].text, "DOS-Fehler: Datei\n" + Path("missing.hdp") + "\n kann nicht geöffnet werden!");
    EXPECT_EQ(ui.Events()[0].helpId, IdsFileOpenFailed);

    Name made = NameOf("new.hdp");
    MMFile* f = OpenMMFile(made.text, MM_CREATE | MM_READWRITE, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(OpenFileCount, openBefore + 1);
    EXPECT_EQ(Close(f), 1);
    EXPECT_EQ(OpenFileCount, openBefore);

    // Closing null gives 0 and a message but must not lower the count, or later balance checks
    // would be off by one.
    EXPECT_EQ(Close(nullptr), 0);
    EXPECT_TRUE(ui.ShownContaining("No FileHandle in Close"));
    EXPECT_EQ(OpenFileCount, openBefore);
}

// At the descriptor limit the box that says a file cannot be opened names the limit and what
// frees files, also for a channel file, whose retries under older names find nothing.
TEST_F(FilePrimTest, AnOpenRefusedAtTheDescriptorLimitNamesTheLimit)
{
    Make("Song.S0", "data");
    Make("Song.HDP", "RIFF");
    struct rlimit start;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &start), 0);
    // An open gets the lowest free descriptor number, so this probe tells where the next file will
    // land.
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    struct rlimit tight = start;
    // The limit is one above the highest usable number. With 5 as the lowest free one, the numbers
    // from 5 to 8 plus the reserve remain, so at most 4 files may open while the reserve is kept.
    tight.rlim_cur = static_cast<rlim_t>(lowest + FileDescriptorReserve + 4);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (const char* file : {"Song.S0", "Song.HDP"}) {
        SCOPED_TRACE(file);
        std::vector<MMFile*> open;
        Name n = NameOf(file);
        // Runs until the first refusal. The name is rebuilt on each pass because an open may have
        // changed the buffer, and the cap of 20 ends the loop if the limit has no effect.
        while (MMFile* f = OpenMMFile(n.text, MM_READ, 1)) {
            open.push_back(f);
            n = NameOf(file);
            if (open.size() > 20)
                break;
        }
        EXPECT_LE(open.size(), 4u);
        ASSERT_FALSE(ui.Events().empty());
        const std::string text = ui.Events().back().text;
        EXPECT_NE(text.find("kann nicht geöffnet werden!"), std::string::npos) << text;
        EXPECT_NE(text.find("(" + std::to_string(tight.rlim_cur) + ", „ulimit -n“"), std::string::npos) << text;
        EXPECT_NE(text.find("„Undo-Kette löschen“"), std::string::npos) << text;
        // The second file needs these descriptors back, and the cleared events keep its last box
        // from being mistaken for this one.
        for (MMFile* f : open)
            Close(f);
        ui.ClearEvents();
    }
    // The limit belongs to the whole process and would otherwise carry over into later tests of
    // the same run.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &start), 0);
    // A file that is simply missing says nothing of the limit.
    Name missing = NameOf("missing.S0");
    EXPECT_EQ(OpenMMFile(missing.text, MM_READ, 1), nullptr);
    EXPECT_EQ(ui.LastText().find("ulimit"), std::string::npos);
}

TEST_F(FilePrimTest, ChannelFilesAreFoundUnderTheirOlderNames)
{
    // The two bytes are the degree sign in UTF-8. Only this file exists, and it is asked for
    // without the sign.
    Make("Song.S0\xC2\xB0", "old");
    Name n = NameOf("Song.S0");
    MMFile* f = OpenMMFile(n.text, MM_READWRITE, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(n.text), Path("Song.S0\xC2\xB0")) << "the caller's name keeps the degree sign";
    Close(f);

    // A name with a trailing degree sign or 'x' also finds the file without it.
    Make("Take.H1", "h");
    Name d = NameOf("Take.H1\xC2\xB0");
    f = OpenMMFile(d.text, MM_READ, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(d.text), Path("Take.H1"));
    Close(f);
    Name x = NameOf("Take.H1x");
    f = OpenMMFile(x.text, MM_READ, 1);
    ASSERT_NE(f, nullptr);
    Close(f);
    EXPECT_TRUE(ui.Events().empty()) << ui.LastText();
}

// Opening never clears the user's read-only protection: the file opens for reading,
// writes through the handle fail with the write message, and the file stays as it was.
TEST_F(FilePrimTest, ReadOnlyFileOpensReadOnly)
{
    Make("Song.S0", "samples!");
    ASSERT_EQ(FileSetAttributes(Path("Song.S0").c_str(), FileAttrReadOnly), 1);
    Name n = NameOf("Song.S0");
    // Read and write access is requested, yet the protected file yields a handle without a box;
    // the refusal comes only with the first write.
    MMFile* f = OpenMMFile(n.text, MM_READWRITE, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(ui.Events().empty());
    char buf[8];
    EXPECT_EQ(ReadFileChecked(f, buf, 8, n.text, 1), 8);
    SeekFile(f, 0, SeekFromStart);
    // For a failed write the last argument also picks the result: 0 with a box, -1 without one.
    EXPECT_EQ(WriteFileChecked(f, "XXXX", 4, n.text, 1), 0);
    EXPECT_TRUE(ui.Shown("DOS-Fehler: Schreib-Fehler  in Datei \n" + Path("Song.S0") + "\nSoll: 4 Ist: 0\n"));
    EXPECT_EQ(WriteFileChecked(f, "XXXX", 4, n.text, 0), -1);
    ui.ClearEvents();
    // A refused resize gives 0, unlike the -1 for a size out of range, and the handle still has to
    // be closed.
    EXPECT_EQ(SetFileSize(&f, 4, n.text), 0);
    EXPECT_TRUE(ui.ShownContaining("kann nicht geöffnet werden!"));
    Close(f);
    EXPECT_EQ(Content("Song.S0"), "samples!");
    EXPECT_EQ(FileGetAttributes(Path("Song.S0").c_str()) & FileAttrReadOnly, FileAttrReadOnly);

    // Creating would empty the file: refused with the open message.
    ui.ClearEvents();
    EXPECT_EQ(OpenMMFile(n.text, MM_CREATE | MM_READWRITE, 1), nullptr);
    EXPECT_TRUE(ui.ShownContaining("kann nicht geöffnet werden!"));
    EXPECT_EQ(Content("Song.S0"), "samples!");
}

TEST_F(FilePrimTest, ShortReadsReportWantedAndRead)
{
    Make("short.raw", "1234");
    Name n = NameOf("short.raw");
    MMFile* f = OpenMMFile(n.text, MM_READ, 1);
    ASSERT_NE(f, nullptr);
    char buf[10];
    // A short read returns the bytes it got, here 4 of 10, whether or not a box is asked for.
    EXPECT_EQ(ReadFileChecked(f, buf, 10, n.text, 0), 4);
    EXPECT_TRUE(ui.Events().empty());
    // Without going back to the start the next read would begin at the end of the file and get 0
    // bytes.
    SeekFile(f, 0, SeekFromStart);
    EXPECT_EQ(ReadFileChecked(f, buf, 10, n.text, 1), 4);
    EXPECT_TRUE(ui.Shown("DOS-Fehler: Lese-Fehler in Datei\n" + Path("short.raw") + "\nSoll: 10 Ist: 4\n"));
    SeekFile(f, 0, SeekFromStart);
    EXPECT_EQ(ReadFileRaw(f, buf, 10), 4);
    Close(f);
}

TEST_F(FilePrimTest, SeekOrigins)
{
    Make("seek.raw", "0123456789");
    Name n = NameOf("seek.raw");
    MMFile* f = OpenMMFile(n.text, MM_READ, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SeekFile(f, 3, SeekFromStart), 3);
    EXPECT_EQ(SeekFile(f, 2, SeekFromCurrent), 5);
    EXPECT_EQ(SeekFile(f, -1, SeekFromEnd), 9);
    // The offset comes back as the result while the position stays at 9, as the next call shows.
    EXPECT_EQ(SeekFile(f, 77, 0), 77) << "an unknown origin does nothing";
    EXPECT_EQ(SeekFile(f, 0, SeekFromCurrent), 9);
    // 9 - 20 would be -11, before the start of the file, so the seek fails with -1.
    EXPECT_EQ(SeekFile(f, -20, SeekFromCurrent), -1);
    Close(f);
}

TEST_F(FilePrimTest, SetFileSizeLimitsAndResults)
{
    Name n = NameOf("Song.S0");
    MMFile* f = OpenMMFile(n.text, MM_CREATE | MM_READWRITE, 1);
    ASSERT_NE(f, nullptr);
    // The limit of 2140000000 is inclusive: one byte more is refused although it still fits into
    // 32 signed bits.
    EXPECT_EQ(SetFileSize(&f, 2140000001, n.text), -1);
    EXPECT_TRUE(ui.ShownContaining("Die Größe eines Wave Files darf 2 Gigabyte nicht überschreiten."));
    EXPECT_EQ(SetFileSize(&f, -1, n.text), -1);
    ui.ClearEvents();
    EXPECT_EQ(SetFileSize(&f, 2140000000, n.text), 2140000000); // sparse: no disk space used
    EXPECT_EQ(SetFileSize(&f, 1000, n.text), 1000);
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(SeekFile(f, 0, SeekFromCurrent), 0) << "left at the start";
    EXPECT_EQ(FileGetAttributes(Path("Song.S0").c_str()) & FileAttrReadOnly, 0u);
    // The size is read while the handle is still open, so the cut must take effect at once and not
    // on closing.
    EXPECT_EQ(fs::file_size(Path("Song.S0")), 1000u);
    Close(f);
}

TEST_F(FilePrimTest, MoveFileResults)
{
    Make("a.hdp", "A");
    Make("b.hdp", "B");
    // A target that differs only in letter case is not refused as existing. The result is -1, the
    // same as for a successful move, and the later calls still find the file as a.hdp.
    EXPECT_EQ(MoveFileChecked(Path("a.hdp").c_str(), Path("A.HDP").c_str()), -1);
    EXPECT_TRUE(ui.Events().empty());
    // Failure is 0 and success is -1, so a caller must not test for a positive result.
    EXPECT_EQ(MoveFileChecked(Path("a.hdp").c_str(), Path("b.hdp").c_str()), 0);
    EXPECT_TRUE(ui.Shown("DOS-Fehler beim Umbenennen\n" + Path("a.hdp") + " in " + Path("b.hdp") +
                         " !\nGrund: Datei  " + Path("b.hdp") + " \nexistiert bereits !"));
    EXPECT_EQ(Content("b.hdp"), "B");
    EXPECT_EQ(MoveFileChecked(Path("a.hdp").c_str(), Path("c.hdp").c_str()), -1);
    EXPECT_EQ(Content("c.hdp"), "A");
    EXPECT_FALSE(fs::exists(Path("a.hdp")));
    ui.ClearEvents();
    EXPECT_EQ(MoveFileChecked(Path("gone.hdp").c_str(), Path("d.hdp").c_str()), 0);
    EXPECT_TRUE(ui.Shown("DOS-Fehler: Datei\n" + Path("gone.hdp") + "\n kann nicht in\n" + Path("d.hdp") +
                         "\n umbenannt werden!"));
}

TEST_F(FilePrimTest, DeleteResults)
{
    // Without a box a missing file counts as deleted and gives 1; with one the same case gives 0.
    EXPECT_EQ(DeleteFileChecked(Path("none").c_str(), 0), 1);
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(DeleteFileChecked(Path("none").c_str(), 1), 0);
    EXPECT_TRUE(ui.Shown("DOS-Fehler: Die Datei \n" + Path("none") + "\n kann nicht gelöscht werden!"));

    Make("Song.S1", "");
    // No file has the trailing 'x', so the delete falls back to the name without it.
    EXPECT_EQ(DeleteFileChecked(Path("Song.S1x").c_str(), 1), 1);
    EXPECT_FALSE(fs::exists(Path("Song.S1")));
    Make("Song.S0", "");
    // Here both the degree sign and the letter case differ from the name on disk.
    EXPECT_EQ(DeleteFileChecked(Path("song.s0\xC2\xB0").c_str(), 1), 1);
    EXPECT_FALSE(fs::exists(Path("Song.S0")));
}

TEST_F(FilePrimTest, StringTableTextsReplaceTheBuiltInOnesOnlyWithTheSamePlaceholders)
{
    EXPECT_STREQ(GetFileMessageText(IdsFileReadFailed),
                 "DOS-Fehler: Lese-Fehler in Datei\n%s\nSoll: %ld Ist: %ld\n");
    RegisterString(IdsFileReadFailed, "Read error in file\n%s\nWanted: %ld Got: %ld\n");
    EXPECT_STREQ(GetFileMessageText(IdsFileReadFailed), "Read error in file\n%s\nWanted: %ld Got: %ld\n");
    // Formatting with this text would take the two numbers for string pointers, so the built-in
    // text must come back.
    RegisterString(IdsFileReadFailed, "broken %s %s %s");
    EXPECT_STREQ(GetFileMessageText(IdsFileReadFailed),
                 "DOS-Fehler: Lese-Fehler in Datei\n%s\nSoll: %ld Ist: %ld\n");
    RegisterString(IdsFileReadFailed, "");
}

} // namespace
