#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/TestFolders.h"

namespace fs = std::filesystem;

namespace {

class FileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTestFolder("zub-replace-");
        ASSERT_FALSE(dir.empty());
        SetScratchList((dir + "/scratch.lst").c_str());
    }
    void TearDown() override
    {
        SetScratchList(nullptr);
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(dir, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    static void Write(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        return names;
    }
    std::string dir;
};

// The kinds of replacement: through the replacement's own handle in several writes, by a
// writer that makes the temporary file by its name, and the one-call form.
struct ReplacementKind {
    const char* name;
    void (*run)(const std::string& target, const std::string& content);
};

void ThroughHandle(const std::string& target, const std::string& content)
{
    FileReplacement r;
    if (!r.Begin(target.c_str()))
        return;
    OsFile* f = r.Create();
    const size_t half = content.size() / 2;
    if (f && FileWrite(f, content.data(), int64_t(half)) == int64_t(half) &&
        FileWrite(f, content.data() + half, int64_t(content.size() - half)) == int64_t(content.size() - half))
        r.Commit();
}

void ByName(const std::string& target, const std::string& content)
{
    FileReplacement r;
    if (!r.Begin(target.c_str()))
        return;
    std::ofstream(r.TempPath(), std::ios::binary) << content;
    r.Commit();
}

void OneCall(const std::string& target, const std::string& content)
{
    ReplaceFileWhole(target.c_str(), content.data(), int64_t(content.size()));
}

const ReplacementKind kKinds[] = {{"handle", ThroughHandle}, {"by name", ByName}, {"one call", OneCall}};

// A child killed before each change of each kind of replacement leaves the old file or the
// complete new one under the target's name, and the next start removes its temporary file.
TEST_F(FileReplacementTest, AKillAtEveryChangeLeavesTheOldOrTheNewFile)
{
    const std::string target = Path("take.wav");
    const std::string oldContent(5000, 'o');
    const std::string newContent(7000, 'n');
    for (const ReplacementKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        bool sawOld = false;
        const int points = ForEachKillPoint(
            [&] {
                for (const std::string& name : Names())
                    fs::remove(Path(name));
                Write(target, oldContent);
            },
            [&] { kind.run(target, newContent); },
            [&](int n) {
                const std::string now = Read(target);
                EXPECT_TRUE(now == oldContent || now == newContent) << "killed before change " << n;
                sawOld = sawOld || now == oldContent;
                if (n == 0) {
                    EXPECT_EQ(now, newContent);
                }
                // What the kill left beside the target is a temporary file of the one spelling,
                // and the scratch list names it; the next start removes it.
                for (const std::string& name : Names()) {
                    if (name == "take.wav" || name == "scratch.lst")
                        continue;
                    EXPECT_TRUE(IsReplacementTempName(name)) << name;
                    EXPECT_NE(Read(Path("scratch.lst")).find("F " + Path(name)), std::string::npos) << name;
                }
                RemoveStaleReplacements(dir.c_str());
                for (const std::string& name : Names())
                    EXPECT_FALSE(IsReplacementTempName(name)) << name << " after the clean-up, change " << n;
            });
        EXPECT_GE(points, 2) << "the sync and the replace at least";
        EXPECT_TRUE(sawOld);
    }
}

// A replacement that cannot finish leaves the target as it was and nothing beside it; a
// read-only target or a folder is refused before anything is written; the new file takes the
// old file's permissions.
TEST_F(FileReplacementTest, FailuresLeaveTheTargetAndNothingBesideIt)
{
    const std::string target = Path("mix.vip");
    Write(target, "old");
    ::chmod(target.c_str(), 0640);

    SetFileFaultHook([](const char* op, const char*) { return std::string(op) == "sync" ? 1 : 0; });
    EXPECT_EQ(ReplaceFileWhole(target.c_str(), "new", 3), 0);
    SetFileFaultHook([](const char* op, const char*) { return std::string(op) == "replace" ? 1 : 0; });
    EXPECT_EQ(ReplaceFileWhole(target.c_str(), "new", 3), 0);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"mix.vip"}) << "no temporary file, no list naming one";

    {
        FileReplacement abandoned;
        ASSERT_TRUE(abandoned.Begin(target.c_str()));
        ASSERT_NE(abandoned.Create(), nullptr);
        FileWrite(abandoned.Create(), "half", 4);
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"mix.vip"});

    ASSERT_EQ(ReplaceFileWhole(target.c_str(), "new", 3), 1);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    ::chmod(target.c_str(), 0440);
    EXPECT_EQ(ReplaceFileWhole(target.c_str(), "other", 5), 0);
    EXPECT_EQ(Read(target), "new");
    fs::create_directory(Path("folder"));
    FileReplacement r;
    EXPECT_FALSE(r.Begin(Path("folder").c_str()));
    EXPECT_EQ(Names().size(), 2u);
}

// The clean-up knows the one spelling and removes only what a program that no longer runs
// left: this program's replacements under way and the user's own files with similar names stay.
TEST_F(FileReplacementTest, TheCleanUpRemovesOnlyDeadProgramsTemporaryFiles)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string dead = std::to_string(long(child));
    const std::string self = std::to_string(long(::getpid()));
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".~sav" + dead + "-0_song.wav", true},
        {".~sav" + dead + "_song.HDP", true}, // a new project's file of an earlier version
        {"song.wav." + dead + "-0~sav", true}, // the spelling of earlier versions
        {"zubrano.ini." + dead + "-12~SAV", true},
        {".~sav" + self + "-3_song.wav", false},
        {"song.wav." + self + "-3~sav", false},
        {"song.wav~sav", false},        // no program's number
        {".~sav-1_song.wav", false},
        {".~sav" + dead + "-0_", false}, // no name
        {".~sav" + dead + "-x_song.wav", false},
        {"song.wav.-1~sav", false},
        {"song.wav." + dead + "-~sav", false},
        {"notes." + dead + "-0.txt", false},
        {"song.wav", false},
    };
    for (const Case& c : cases)
        Write(Path(c.name), "x");
    EXPECT_EQ(RemoveStaleReplacements(dir.c_str()), 4);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(Path(c.name)), !c.removed) << c.name;
}

} // namespace

// The scratch list is the program's own file: a link in its place is neither written nor read
// through (the user's file it points to stays as it was); a list of its own takes its place.
TEST_F(FileReplacementTest, AScratchListThatIsALinkIsNotFollowed)
{
    Write(Path("user.txt"), "the user's text\n");
    fs::create_symlink(Path("user.txt"), Path("scratch.lst"));
    ScratchListForget(Path("noted").c_str());
    EXPECT_TRUE(fs::is_symlink(Path("scratch.lst"))) << "a forget that finds no list of its own changes nothing";
    ScratchListNote('F', Path("noted").c_str());
    EXPECT_EQ(Read(Path("user.txt")), "the user's text\n");
    EXPECT_FALSE(fs::is_symlink(Path("scratch.lst")));
    EXPECT_EQ(Read(Path("scratch.lst")), "F " + Path("noted") + "\n");
}

// A line of the scratch list names any path the program can write, a line end or a carriage
// return in it included, and reads back as written; a path without them keeps the form earlier
// versions wrote. Noted and forgotten, such a line leaves the list as it was.
TEST_F(FileReplacementTest, ListLinesCarryAnyNameAndReadBackAsWritten)
{
    for (const std::string path : {"/a/b.WAV", "/x\ny/b.WAV", "/x\r/b.WAV", "/x\n%0A%/b%25.WAV", "/a b/%0A.WAV"}) {
        SCOPED_TRACE(::testing::PrintToString(path));
        const std::string line = ListLine('F', path);
        EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos) << line;
        EXPECT_EQ(line[0], path.find_first_of("\n\r") == std::string::npos ? 'F' : 'f');
        char kind = 0;
        std::string read;
        ASSERT_TRUE(ReadListLine(line, &kind, &read));
        EXPECT_EQ(kind, 'F');
        EXPECT_EQ(read, path);
    }
    // Lines no writer makes.
    for (const std::string line : {"f /a/b.WAV", "f /x%0/b", "f /x%0G/b", "F /x\r", "F", "F/x", "1 /x", "f /x%0Ay\r"}) {
        SCOPED_TRACE(::testing::PrintToString(line));
        char kind = 0;
        std::string read;
        EXPECT_FALSE(ReadListLine(line, &kind, &read));
    }
    const std::string odd = Path("x\ny");
    ScratchListNote('F', Path("plain").c_str());
    const std::string before = Read(Path("scratch.lst"));
    ScratchListNote('F', odd.c_str());
    EXPECT_EQ(Read(Path("scratch.lst")), before + ListLine('F', odd) + "\n");
    ScratchListForget(odd.c_str());
    EXPECT_EQ(Read(Path("scratch.lst")), before);
}
