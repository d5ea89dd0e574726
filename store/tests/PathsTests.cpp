/*
 * Checks how paths are joined, split and given extensions, how the file dialog wrappers pass data
 * in and out, and how the command for deleting hard-disk projects treats its selection.
 * DialogBridge plays the user: a test queues answers, calls a wrapper and then inspects the
 * recorded requests and the buffers. The wrappers share PathBuffer and LastFilterIndex, which
 * outlive a test and are therefore reset in SetUp. The delete tests work on real project files in
 * a folder of their own, with one ProjektInfo linked into SysBase->sb_Projekts as the open
 * project.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Lists.h"
#include "store/Paths.h"
#include "store/Prim.h"
#include "store/ProjektFile.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"

namespace fs = std::filesystem;

namespace {

// A file dialog that answers with a preset choice (several paths and a filter index)
// and keeps every request it was given.
class DialogBridge : public TestUiBridge {
public:
    struct Choice {
        std::vector<std::string> paths; // empty: cancel
        int filterIndex = 1;
    };
    std::vector<Choice> choices;
    std::vector<FileDialogRequest> requests;

    bool RunFileDialog(FileDialogRequest& request) override
    {
        // Copied before the answer is filled in, so the tests see what the caller asked for and
        // not what came back.
        requests.push_back(request);
        // Without a queued answer the dialog counts as cancelled; tests that look at nothing but
        // the requests rely on this.
        if (choices.empty())
            return false;
        Choice c = choices.front();
        // Removed before the check for cancel, so that an empty answer is used up as well and the
        // next dialog gets the next one.
        choices.erase(choices.begin());
        if (c.paths.empty())
            return false;
        // On OK both the list and the single name are set, the latter to the first path, to serve
        // callers with and without multiple selection. On cancel the request is left as it was.
        request.fileNames = c.paths;
        request.fileName = c.paths.front();
        request.filterIndex = c.filterIndex;
        return true;
    }
};

// The buffer must have room for kMaxPathChars characters. Longer text is cut off, and the result
// is terminated in either case.
void Set(char* buffer, const char* text)
{
    std::snprintf(buffer, kMaxPathChars, "%s", text);
}

class PathsTest : public ::testing::Test {
protected:
    DialogBridge ui;
    ScopedUiBridge use{ui};

    void SetUp() override
    {
        LastFilterIndex = 1;
        PathBuffer[0] = '\0';
        // Dialog titles, filters and messages are looked up by number, so the texts the tests
        // compare have to be registered first.
        RegisterString(100, "Datei wählen");
        RegisterString(61262, "HD-Wave-Projekte (*.hdp)|*.hdp|Alle Dateien (*.*)|*.*||");
        RegisterString(61261, "Welches HD-Wave-Projekt soll gelöscht werden?");
        RegisterString(IdsProjektStillOpen, "Das Projekt ist noch geöffnet und kann nicht gelöscht werden !");
    }
};

TEST_F(PathsTest, MakeFullPathJoinsWithOneSeparator)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"/Audio", "a.hdp", "/Audio/a.hdp"},
        {"/Audio/", "a.hdp", "/Audio/a.hdp"},
        {"", "a.hdp", "/a.hdp"},
        {"/", "a.hdp", "/a.hdp"},
    };
    // Both variants have to agree: one leaves its result in the shared PathBuffer, the other in
    // the caller's buffer. An empty folder still gets a separator, which makes the result start at
    // the root.
    for (const Case& c : cases) {
        ASSERT_EQ(MakeFullPath(c.folder, c.name), 1);
        EXPECT_STREQ(PathBuffer, c.expected) << c.folder;
        char out[kMaxPathChars];
        ASSERT_EQ(MakeFullPathTo(c.folder, c.name, out), 1);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST_F(PathsTest, ResultsThatDoNotFitAreNotWritten)
{
    // The folder plus a separator plus the eight characters of the name comes to kMaxPathChars +
    // 4. The call must return 0 and leave the earlier content of PathBuffer alone.
    std::string folder(kMaxPathChars - 5, 'f');
    Set(PathBuffer, "before");
    EXPECT_EQ(MakeFullPath(folder.c_str(), "song.hdp"), 0);
    EXPECT_STREQ(PathBuffer, "before");

    // One character short of the limit: the extension does not fit.
    std::string name = "/" + std::string(kMaxPathChars - 3, 'n');
    char path[kMaxPathChars];
    // The name has kMaxPathChars - 2 characters, so next to the terminator one place is free where
    // ".HDP" needs four. The path must stay whole, not get part of the extension.
    Set(path, name.c_str());
    EXPECT_EQ(SetExtHDP(path, 1), 0);
    EXPECT_EQ(std::string(path), name);
}

TEST_F(PathsTest, SplittingPaths)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    } cases[] = {
        {"/home/u/Audio/song.wav", "/home/u/Audio/", "song.wav"},
        {"song.wav", "", "song.wav"},
        {"/home/u/Audio/", "/home/u/Audio/", ""},
        {"/song", "/", "song"},
    };
    for (const Case& c : cases) {
        // Filled with "x" so that an expected empty part proves the function wrote it. The folder
        // part keeps its separator, so both parts put together give the path again.
        char dir[kMaxPathChars] = "x";
        char name[kMaxPathChars] = "x";
        ASSERT_EQ(GetDirPart(c.path, dir), 1);
        ASSERT_EQ(GetFileNamePart(c.path, name), 1);
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }

    // With or without a separator at the end, the folder comes out with one, and the drive part is
    // emptied.
    for (const char* folder : {"/Audio", "/Audio/"}) {
        char drive[kMaxPathChars] = "x";
        char dir[kMaxPathChars];
        ASSERT_EQ(SplitFolder(folder, drive, dir), 1);
        EXPECT_STREQ(drive, "");
        EXPECT_STREQ(dir, "/Audio/");
    }
}

// With force 0 an extension is added only where there is none; with 1 the last one is replaced, so
// song.old.wav becomes song.old.HDP. A dot at the very end counts as an extension and stops the
// unforced call.
TEST_F(PathsTest, ChangeFileExtForcesOrKeeps)
{
    struct Case {
        const char* path;
        int force;
        const char* expected;
    } cases[] = {
        {"song.wav", 1, "song.HDP"},
        {"song.wav", 0, "song.wav"},
        {"song", 0, "song.HDP"},
        {"song", 1, "song.HDP"},
        {"/Audio/take.2/song", 0, "/Audio/take.2/song.HDP"}, // a dot in a folder is no extension
        {"/Audio/take.2/song.old.wav", 1, "/Audio/take.2/song.old.HDP"},
        {"/home/u/.config", 0, "/home/u/.config.HDP"},       // a hidden name has no extension
        {"song.", 0, "song."},
    };
    for (const Case& c : cases) {
        char path[kMaxPathChars];
        // The setters change the path in place, so the literal is copied into a writable buffer of
        // full size first.
        Set(path, c.path);
        ASSERT_EQ(SetExtHDP(path, c.force), 1);
        EXPECT_STREQ(path, c.expected) << c.path << " force " << c.force;
    }
}

TEST_F(PathsTest, EverySetterGivesItsExtension)
{
    struct Case {
        int (*setter)(char*, int);
        const char* expected;
    } cases[] = {
        {SetExtHDP, "/a/b.HDP"}, {SetExtRAP, "/a/b.RAP"}, {SetExtWAV, "/a/b.WAV"},
        {SetExtVIP, "/a/b.VIP"}, {SetExtASC, "/a/b.ASC"}, {SetExtZUB, "/a/b.ZUB"},
        {SetExtDMP, "/a/b.DMP"}, {SetExtTCX, "/a/b.TCX"}, {SetExtTOC, "/a/b.TOC"},
        {SetExtAVI, "/a/b.AVI"}, {SetExtOBJ, "/a/b.OBJ"}, {SetExtEDL, "/a/b.EDL"},
    };
    for (const Case& c : cases) {
        char path[kMaxPathChars] = "/a/b.xyz";
        ASSERT_EQ(c.setter(path, 1), 1);
        EXPECT_STREQ(path, c.expected);
    }
}

// A dialog that asks for a name to write must accept a name that does not exist yet; the
// caller's own questions stand for the toolkit's overwrite prompt.
TEST_F(PathsTest, SaveDialogsSayTheyAreSaves)
{
    char folder[kMaxPathChars] = "/home/u/Audio/";
    char name[kMaxPathChars] = "Song.hdp";
    // No answers are queued, so these calls all end as cancelled; what counts is the request each
    // of them made.
    FileDialogById(100, folder, name, 61262);
    FileDialogById(100, folder, name, 61262, FileDialogSave);
    FileDialogByText(100, folder, name, "(*.fff)|*.fff||");
    FileDialogByText(100, folder, name, "(*.fff)|*.fff||", FileDialogSave);
    ASSERT_EQ(ui.requests.size(), 4u);
    for (size_t i = 0; i < ui.requests.size(); ++i) {
        // The calls above alternate, so requests 1 and 3 are the ones made with FileDialogSave.
        const bool save = i % 2 == 1;
        EXPECT_EQ(ui.requests[i].save, save) << i;
        EXPECT_FALSE(ui.requests[i].multiSelect) << i;
        if (save)
            EXPECT_FALSE(ui.requests[i].overwritePrompt) << i;
    }
}

TEST_F(PathsTest, FileDialogFillsTheBuffersOnOk)
{
    char folder[kMaxPathChars] = "/home/u/Audio/";
    char name[kMaxPathChars] = "Song.hdp";
    ui.choices.push_back({{"/home/u/Other/Take.HDP"}, 2});

    ASSERT_EQ(FileDialogById(100, folder, name, 61262), 1);
    ASSERT_EQ(ui.requests.size(), 1u);
    // The request shows the state on opening, including the filter index 1 from SetUp; the buffers
    // checked further down show the state after OK.
    const FileDialogRequest& r = ui.requests[0];
    EXPECT_EQ(r.folder, "/home/u/Audio"); // the trailing separator went before it opened
    EXPECT_EQ(r.fileName, "Song.hdp");
    EXPECT_EQ(r.title, "Datei wählen");
    EXPECT_EQ(r.filter, "HD-Wave-Projekte (*.hdp)|*.hdp|Alle Dateien (*.*)|*.*||");
    EXPECT_EQ(r.filterIndex, 1);

    EXPECT_STREQ(PathBuffer, "/home/u/Other/Take.HDP");
    // The folder comes from the chosen path and ends with a separator again, unlike the one handed
    // to the dialog.
    EXPECT_STREQ(folder, "/home/u/Other/");
    EXPECT_STREQ(name, "Take.HDP");
    EXPECT_EQ(LastFilterIndex, 2);
}

// The separator is taken off before the dialog opens, so this change remains after a cancel. The
// name, PathBuffer and the filter index are written after OK and keep their values.
TEST_F(PathsTest, CancelLeavesTheBuffersButTheTrailingSeparator)
{
    char folder[kMaxPathChars] = "/home/u/Audio/";
    char name[kMaxPathChars] = "Song.hdp";
    Set(PathBuffer, "unchanged");
    LastFilterIndex = 3;
    ui.choices.push_back({{}, 1});

    EXPECT_EQ(FileDialogByText(100, folder, name, "Presets|*.pre||"), 0);
    EXPECT_STREQ(folder, "/home/u/Audio");
    EXPECT_STREQ(name, "Song.hdp");
    EXPECT_STREQ(PathBuffer, "unchanged");
    EXPECT_EQ(LastFilterIndex, 3);
    EXPECT_EQ(ui.requests.at(0).filter, "Presets|*.pre||");
}

// The index chosen in one dialog is the starting index of the next, whichever function opens it:
// 3, then 2, then 4. The cancelled delete dialog at the end opens with 4 and leaves it there.
TEST_F(PathsTest, FilterIndexCarriesOverToEveryKindOfDialog)
{
    char folder[kMaxPathChars] = "/tmp";
    char name[kMaxPathChars] = "";
    ui.choices.push_back({{"/tmp/a.WAV"}, 3});
    ui.choices.push_back({{"/tmp/b.AVI"}, 2});
    ui.choices.push_back({{"/tmp/c.pre"}, 4});
    ui.choices.push_back({{}, 1});

    ASSERT_EQ(FileDialogById(100, folder, name, 61262), 1);
    ASSERT_EQ(FileOpenPreviewDialog(100, folder, name, 61262), 1);
    ASSERT_EQ(FileDialogByText(100, folder, name, "Presets|*.pre||"), 1);
    EXPECT_EQ(DeleteHDProjektCommand(61261, folder, 61262), 0);

    ASSERT_EQ(ui.requests.size(), 4u);
    EXPECT_EQ(ui.requests[1].filterIndex, 3);
    EXPECT_TRUE(ui.requests[1].preview);
    EXPECT_EQ(ui.requests[1].defaultExt, "AVI");
    EXPECT_EQ(ui.requests[2].filterIndex, 2);
    EXPECT_EQ(ui.requests[3].filterIndex, 4);
    EXPECT_EQ(LastFilterIndex, 4);
}

// Hard-disk projects on disk, one of them open.
class DeleteCommandTest : public PathsTest {
protected:
    fs::path dir;
    // The parentheses zero the structure, so ln_Succ stays null until OpenProject links the node;
    // TearDown depends on that.
    std::unique_ptr<ProjektInfo> open{new ProjektInfo()};

    void SetUp() override
    {
        PathsTest::SetUp();
        // Creating projects and linking into SysBase->sb_Projekts both need the store, so it is
        // started before the files are made.
        ASSERT_EQ(InitPrim(), 1);
        // The process number keeps test processes that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("zub_paths_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const char* name : {"A.HDP", "B.HDP", "C.HDP"})
            MakeHdProjekt(name);
    }
    // A hard-disk project with its channel and overview files, written and closed.
    void MakeHdProjekt(const char* name)
    {
        NewProjektInfo r{};
        r.np_Kind = PK_WAVE;
        r.np_Length = 1000;
        r.np_Bits = 16;
        r.np_Flags = MEM_HD;
        r.np_Count = 1;
        r.np_SampleRate = 44100;
        r.np_Name = name;
        r.np_Directory = dir.c_str();
        ProjektInfo* p = CreateProjekt(&r);
        ASSERT_NE(p, nullptr);
        char path[kMaxPathChars];
        GetProjektPath(p, path);
        ASSERT_EQ(SaveProjektFile(p, path, 0, 1), 1);
        // Takes the project out of memory while its files stay on disk, so the delete command
        // finds it closed.
        DeleteProjekt(p);
    }
    // The files of the folder whose names start with `stem`.
    int FilesOf(const std::string& stem)
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().filename().string().rfind(stem, 0) == 0;
        return n;
    }
    void TearDown() override
    {
        // The node belongs to the unique_ptr and not to the store, so it leaves the list before
        // ExitPrim.
        if (open->pi_Node.ln_Succ)
            RemoveNode(ToNode(open.get()));
        ExitPrim();
        fs::remove_all(dir);
    }
    // Makes a project count as open by linking a record with its name and folder into the store's
    // list; nothing is loaded.
    void OpenProject(const char* name)
    {
        Set(open->pi_Name, name);
        Set(open->pi_Directory, dir.c_str());
        open->pi_Kind = PK_WAVE;
        AddTail(&SysBase->sb_Projekts, ToNode(open.get()));
    }
    std::string P(const char* name) { return (dir / name).string(); }
};

TEST_F(DeleteCommandTest, AForcedUpperCaseExtensionStillFindsTheFileOnDisk)
{
    std::ofstream(dir / "song.wav") << "RIFF";
    char path[kMaxPathChars];
    ASSERT_EQ(MakeFullPathTo(dir.c_str(), "song", path), 1);
    // Not forced, but "song" has no extension, so .WAV is added in capitals. The file on disk is
    // song.wav, and FileExists must find it all the same.
    ASSERT_EQ(SetExtWAV(path, 0), 1);
    EXPECT_EQ(std::string(path), (dir / "song.WAV").string());
    EXPECT_EQ(FileExists(path), 1);
}

// The selection is worked through in order: A is deleted, B is open and ends the command, and C is
// never reached. The result is 0 although A is already gone.
TEST_F(DeleteCommandTest, AnOpenProjectStopsTheCommandAfterTheFilesBeforeIt)
{
    OpenProject("b.hdp"); // found without regard to case
    char folder[kMaxPathChars];
    Set(folder, (dir.string() + "/").c_str());
    ui.choices.push_back({{P("A.HDP"), P("B.HDP"), P("C.HDP")}, 1});

    EXPECT_EQ(DeleteHDProjektCommand(61261, folder, 61262), 0);
    EXPECT_FALSE(fs::exists(dir / "A.HDP"));
    EXPECT_TRUE(fs::exists(dir / "B.HDP"));
    EXPECT_TRUE(fs::exists(dir / "C.HDP"));
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{
                                 "Das Projekt ist noch geöffnet und kann nicht gelöscht werden !"});

    const FileDialogRequest& r = ui.requests.at(0);
    EXPECT_TRUE(r.multiSelect);
    // The dialog opens with a pattern in place of a name, and with the folder stripped of its
    // separator.
    EXPECT_EQ(r.fileName, "*.HDP");
    EXPECT_EQ(r.titleId, 61261);
    EXPECT_EQ(r.folder, dir.string());
}

TEST_F(DeleteCommandTest, DeletesEveryChosenProjectAndReturnsTheFolder)
{
    // Starts with an unrelated folder, so the final check can pass only if the command stored the
    // folder of the chosen files.
    char folder[kMaxPathChars] = "/somewhere/else";
    ui.choices.push_back({{P("A.HDP"), P("C.HDP")}, 2});

    EXPECT_EQ(DeleteHDProjektCommand(61261, folder, 61262), 1);
    EXPECT_FALSE(fs::exists(dir / "A.HDP"));
    EXPECT_TRUE(fs::exists(dir / "B.HDP"));
    EXPECT_FALSE(fs::exists(dir / "C.HDP"));
    EXPECT_EQ(FilesOf("A."), 0) << "the channel and overview files go with the project file";
    EXPECT_EQ(FilesOf("C."), 0);
    // B still has its project file and at least one more, which shows that FilesOf does count the
    // companion files and that the zeros for A and C mean something.
    EXPECT_GE(FilesOf("B."), 2);
    EXPECT_EQ(std::string(folder), dir.string() + "/");
    EXPECT_EQ(LastFilterIndex, 2);
    EXPECT_TRUE(ui.BoxTexts().empty());
}

} // namespace
