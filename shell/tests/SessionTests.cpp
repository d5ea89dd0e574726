// Sessions: the lines written for the open projects, reading them back with their placements,
// the tolerance for lines the program did not write, and saves that stop or fail.

#include "shell/Session.h"

#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/OpenByType.h"
#include "shell/ProjektDoc.h"
#include "shell/ViewWindow.h"
#include "store/Settings.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/RecordCopy.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleOps.h"
#include "store/VipChunks.h"
#include "store/ProjektFile.h"
#include "store/SystemBase.h"
#include "store/WavJournal.h"
#include "edit/testing/InPlaceSong.h"

#include <gtest/gtest.h>

#include <tuple>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

int g_windowToken = 0;

// The frames' placements as the windows would give and take them.
struct PlacementWindow final : IViewWindow {
    std::map<ProjektInfo*, SessionPlacement> placed;
    SessionPlacement main;
    int mainPlaced = 0;

    int GetMainPlacement(SessionPlacement* out) override
    {
        *out = SessionPlacement{1, 2, 3, 4, 10, 810, 20, 620, 0, 3};
        return 1;
    }
    void SetMainPlacement(const SessionPlacement& p) override
    {
        main = p;
        ++mainPlaced;
    }
    int GetProjektPlacement(ProjektInfo* p, SessionPlacement* out) override
    {
        *out = SessionPlacement{-1, -1, -1, -1, p->pi_Length % 1000, 500, 7, 400, 0, 1};
        return 1;
    }
    void SetProjektPlacement(ProjektInfo* p, const SessionPlacement& s) override { placed[p] = s; }
};

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SessionTest : public ::testing::Test {
protected:
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    fs::path dir;
    std::string folder;
    PlacementWindow window;
    ScopedViewWindow useWindow{window};
    SettingsBlock savedSettings;

    void SetUp() override
    {
        ASSERT_EQ(InitPrim(), 1);
        dir = fs::temp_directory_path() / ("zub_session_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        folder = dir.string() + "/";
        savedSettings = Settings;
        RegisterString(61270, "Falsches Datei-Format!");
    }
    void TearDown() override
    {
        SetFileFaultHook(nullptr);
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
        Settings = savedSettings;
        ExitPrim();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    ProjektInfo* Make(const char* name, int32_t kind, int32_t length)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = kind;
        r.np_SampleRate = 44100;
        r.np_PPQ = 384;
        r.np_Tempo = 120.0;
        ProjektInfo* p = CreateProjekt(&r);
        // A window of its own, so the session places it.
        p->pi_Window = &g_windowToken;
        return p;
    }
};

TEST_F(SessionTest, WaveProjectsThenVipsEachWithItsPlacement)
{
    ProjektInfo* a = Make("a.RAP", PK_WAVE, 1111);
    ProjektInfo* b = Make("b.RAP", PK_WAVE, 2222);
    ProjektInfo* v = Make("v.VIP", PK_VIP, 3333);
    for (ProjektInfo* p : {a, b})
        ASSERT_EQ(SaveProjektFile(p, (folder + p->pi_Name).c_str(), 0, 1), 1);
    ASSERT_EQ(SaveVIPChecked(v, 1), 1);
    // Each project is saved with the document's save command before its line is written.
    for (const char* name : {"a.RAP", "b.RAP", "v.VIP"})
        fs::remove(folder + name);
    const std::string path = folder + "work.ZUB";
    ASSERT_EQ(SaveSessionFile(path.c_str()), 1) << ui.LastText();
    for (const char* name : {"a.RAP", "b.RAP", "v.VIP"})
        EXPECT_TRUE(fs::exists(folder + name)) << name;
    const std::string expected = "MainWindow 1 2 3 4 10 810 20 620 0 3\r\n"
                                 "\"" + folder + "a.RAP\" -1 -1 -1 -1 111 500 7 400 0 1\r\n"
                                 "\"" + folder + "b.RAP\" -1 -1 -1 -1 222 500 7 400 0 1\r\n"
                                 "\"" + folder + "v.VIP\" -1 -1 -1 -1 333 500 7 400 0 1\r\n";
    EXPECT_EQ(ReadText(path), expected);
}

TEST_F(SessionTest, ReadingOpensClosedProjectsAndPlacesOpenOnes)
{
    ProjektInfo* a = Make("a.RAP", PK_WAVE, 1111);
    ProjektInfo* v = Make("v.VIP", PK_VIP, 3333);
    ASSERT_EQ(SaveProjektFile(a, (folder + "a.RAP").c_str(), 0, 1), 1);
    ASSERT_EQ(SaveVIPChecked(v, 1), 1);
    DeleteProjekt(v); // the VIP is read from its file, the wave project is open already
    const std::string path = folder + "STARTUP.ZUB";
    std::ofstream(path, std::ios::binary)
        << "mainwindow 1 2 3 4 5 6 7 8 9 1\r\n"
        << "\"" << folder << "a.RAP\" 0 0 0 0 1 2 3 4 0 1\r\n"
        << folder << "v.VIP 0 0 0 0 11 12 13 14 0 2\n"
        << "\"" << folder << "missing quote 0 0 0 0 1 2 3 4 0 1\r\n"
        << "\"" << folder << "a.RAP\" 1 2 3\r\n"
        << std::string(400, 'x') << " 0 0 0 0 0 0 0 0 0 0\r\n"
        << "\"" << folder << "a.RAP\" 0 0 0 0 1 2 3 4 0 1"; // no line end: ignored

    // Pass 0 of the start-up: only the main window.
    EXPECT_EQ(LoadSessionFile(path.c_str(), 0, 1, 0), 0);
    EXPECT_EQ(window.mainPlaced, 1);
    EXPECT_EQ(window.main.sp_Left, 5);
    EXPECT_EQ(window.main.sp_Right, 6);
    EXPECT_EQ(window.main.sp_Top, 7);
    EXPECT_EQ(window.main.sp_ShowCmd, 1);
    EXPECT_EQ(SysBase->sb_PLProjektCount, 0);

    // Pass 1: the projects, each placed; the open one is not opened twice.
    EXPECT_EQ(LoadSessionFile(path.c_str(), 1, 0, 0), 2);
    EXPECT_EQ(window.mainPlaced, 1);
    EXPECT_EQ(SysBase->sb_ProjektCount, 1);
    ASSERT_EQ(SysBase->sb_PLProjektCount, 1);
    ASSERT_EQ(window.placed.count(a), 1u);
    EXPECT_EQ(window.placed[a].sp_Bottom, 4);
    // A missing start-up session is silent.
    ui.ClearEvents();
    EXPECT_EQ(LoadSessionFile((folder + "none.ZUB").c_str(), 1, 1, 0), 0);
    EXPECT_TRUE(ui.Events().empty());
}

// At quit the projects open then are what the next start opens: their lines are taken while
// they are open and written after they closed, without the ones that never got a file.
TEST_F(SessionTest, TheStartupSessionReopensWhatWasOpenAtQuit)
{
    std::snprintf(Settings.SessionDirectory, sizeof Settings.SessionDirectory, "%s", folder.c_str());
    ProjektInfo* a = Make("a.RAP", PK_WAVE, 1111);
    ProjektInfo* v = Make("v.VIP", PK_VIP, 3333);
    Make("Unsaved.RAP", PK_WAVE, 2222);
    ASSERT_EQ(SaveProjektFile(a, (folder + "a.RAP").c_str(), 0, 1), 1);
    ASSERT_EQ(SaveVIPChecked(v, 1), 1);

    const StartupSession session = TakeStartupSession();
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
        DeleteProjekt(p);
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    ASSERT_EQ(WriteStartupSession(session), 1) << ui.LastText();
    EXPECT_EQ(ReadText(folder + StartupSessionName),
              "MainWindow 1 2 3 4 10 810 20 620 0 3\r\n"
              "\"" + folder + "a.RAP\" -1 -1 -1 -1 111 500 7 400 0 1\r\n"
              "\"" + folder + "v.VIP\" -1 -1 -1 -1 333 500 7 400 0 1\r\n");
    for (const UiEvent& e : ui.Events())
        EXPECT_NE(e.kind, UiEvent::Kind::FileDialog) << "the close asks its own questions";

    EXPECT_EQ(LoadSessionFile((folder + StartupSessionName).c_str(), 1, 0, 0), 2);
    EXPECT_EQ(SysBase->sb_ProjektCount, 1);
    EXPECT_EQ(SysBase->sb_PLProjektCount, 1);
}

// Ended from outside (a logout) with changed projects, the program asks nothing and every
// project may close: each changed one is kept as a copy in its folder under a free name, the
// user's own files stay byte for byte, and the start-up session opens the copies with the
// changes in the projects' places.
TEST_F(SessionTest, AProgramEndedFromOutsideKeepsChangedProjectsAsCopiesTheNextStartOpens)
{
    std::snprintf(Settings.SessionDirectory, sizeof Settings.SessionDirectory, "%s", folder.c_str());
    ProjektInfo* a = Make("a.RAP", PK_WAVE, 1111);
    ProjektInfo* v = Make("v.VIP", PK_VIP, 3333);
    ProjektInfo* unsaved = Make("Unsaved.RAP", PK_WAVE, 2222);
    ASSERT_EQ(SaveProjektFile(a, (folder + "a.RAP").c_str(), 0, 1), 1);
    ASSERT_EQ(SaveVIPChecked(v, 1), 1);
    std::ofstream(folder + "v_2.VIP") << "someone else's"; // a name that is taken
    const std::string oldA = ReadText(folder + "a.RAP"), oldV = ReadText(folder + "v.VIP");
    for (ProjektInfo* p : {a, v, unsaved}) {
        RangeEntryDesc d{};
        d.rd_Left = d.rd_Right = 100;
        d.rd_Name = "Kept";
        ASSERT_NE(NewCursorEntry(p, &d), nullptr);
        ++p->pi_Changes;
    }

    ProgramEnding = true;
    const StartupSession session = TakeStartupSession();
    for (ProjektInfo* p : {a, v, unsaved})
        EXPECT_EQ(CanCloseProjekt(p), 1) << p->pi_Name;
    ProgramEnding = false;
    for (const UiEvent& e : ui.Events())
        EXPECT_EQ(e.kind, UiEvent::Kind::Status) << "nobody is asked: " << e.text;
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
        DeleteProjekt(p);
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    ASSERT_EQ(WriteStartupSession(session), 1) << ui.LastText();

    EXPECT_EQ(ReadText(folder + "a.RAP"), oldA);
    EXPECT_EQ(ReadText(folder + "v.VIP"), oldV);
    EXPECT_EQ(ReadText(folder + "v_2.VIP"), "someone else's");
    EXPECT_FALSE(fs::exists(folder + "Unsaved.RAP"));
    EXPECT_EQ(ReadText(folder + StartupSessionName),
              "MainWindow 1 2 3 4 10 810 20 620 0 3\r\n"
              "\"" + folder + "a_2.RAP\" -1 -1 -1 -1 111 500 7 400 0 1\r\n"
              "KeptCopy \"" + folder + "a_2.RAP\" \"" + folder + "a.RAP\"\r\n"
              "\"" + folder + "Unsaved_2.RAP\" -1 -1 -1 -1 222 500 7 400 0 1\r\n"
              "KeptCopy \"" + folder + "Unsaved_2.RAP\" \"" + folder + "Unsaved.RAP\"\r\n"
              "\"" + folder + "v_3.VIP\" -1 -1 -1 -1 333 500 7 400 0 1\r\n"
              "KeptCopy \"" + folder + "v_3.VIP\" \"" + folder + "v.VIP\"\r\n");
    EXPECT_EQ(LoadSessionFile((folder + StartupSessionName).c_str(), 1, 0, 0), 3);
    int kept = 0;
    for (const ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
        for (ProjektInfo* p : ListItems<ProjektInfo>(*list))
            for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
                kept += std::string(m->pl_Name) == "Kept" && m->pl_Left == 100 ? 1 : 0;
    EXPECT_EQ(kept, 3);
}

// A VIP ended from outside with a changed RAM project it plays: the VIP's copy plays the copy of
// that project, not the file the user left as it was, and its tracks keep their names; the next
// start names each copy it opened with the file it stands for, once.
TEST_F(SessionTest, AKeptVipPlaysTheKeptCopiesOfItsChangedProjectsAndTheStartNamesThem)
{
    std::snprintf(Settings.SessionDirectory, sizeof Settings.SessionDirectory, "%s", folder.c_str());
    ProjektInfo* ram = Make("ram.RAP", PK_WAVE, 4000);
    ProjektInfo* mix = Make("mix1.VIP", PK_VIP, 4000);
    ASSERT_EQ(SaveProjektFile(ram, (folder + "ram.RAP").c_str(), 0, 1), 1);
    SampleInfo* track = GetProjektSample(mix, 0);
    PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
    o->pl_Sample = LockSample(GetProjektSample(ram, 0));
    o->pl_Projekt = ram;
    o->pl_SrcStart = 0;
    o->pl_SrcEnd = o->pl_End = 3000;
    InsertObjectSorted(o, track);
    ASSERT_EQ(SaveVIPChecked(mix, 1), 1);
    const std::string oldRam = ReadText(folder + "ram.RAP"), oldMix = ReadText(folder + "mix1.VIP");
    std::vector<std::string> names;
    for (SampleInfo* t : ListItems<SampleInfo>(mix->pi_Samples))
        names.push_back(t->si_TrackName);
    ASSERT_EQ(names.front(), "mix11.HDP");
    for (ProjektInfo* p : {ram, mix}) {
        RangeEntryDesc d{};
        d.rd_Left = d.rd_Right = 100;
        d.rd_Name = "Kept";
        ASSERT_NE(NewCursorEntry(p, &d), nullptr);
        ++p->pi_Changes;
    }

    // The VIP closes first: the project it plays cannot close before it.
    ProgramEnding = true;
    const StartupSession session = TakeStartupSession();
    EXPECT_EQ(CanCloseProjekt(mix), 1);
    DeleteProjekt(mix);
    EXPECT_EQ(CanCloseProjekt(ram), 1);
    ProgramEnding = false;
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
        DeleteProjekt(p);
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    ASSERT_EQ(WriteStartupSession(session), 1) << ui.LastText();
    EXPECT_EQ(ReadText(folder + "ram.RAP"), oldRam);
    EXPECT_EQ(ReadText(folder + "mix1.VIP"), oldMix);
    EXPECT_FALSE(fs::exists(folder + "ram_3.RAP")) << "one copy of the project";

    ui.ClearEvents();
    EXPECT_EQ(LoadSessionFile((folder + StartupSessionName).c_str(), 1, 0, 0), 2);
    EXPECT_EQ(SysBase->sb_ProjektCount, 1) << "the VIP plays the copy the session opened";
    ProjektInfo* kept = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts);
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->pi_Name, "mix1_2.VIP");
    SampleInfo* keptTrack = GetProjektSample(kept, 0);
    ASSERT_EQ(keptTrack->si_ObjectCount, 1);
    PlayListEntry* played = ListFirst<PlayListEntry>(&keptTrack->si_Objects);
    ASSERT_NE(played->pl_Projekt, nullptr);
    EXPECT_STREQ(played->pl_Projekt->pi_Name, "ram_2.RAP");
    int marks = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(played->pl_Projekt->pi_Markers))
        marks += std::string(m->pl_Name) == "Kept" ? 1 : 0;
    EXPECT_EQ(marks, 1) << "the copy holds the change";
    std::vector<std::string> keptNames;
    for (SampleInfo* t : ListItems<SampleInfo>(kept->pi_Samples))
        keptNames.push_back(t->si_TrackName);
    EXPECT_EQ(keptNames, names);
    EXPECT_STREQ(TrackRecordName(keptTrack), "mix11.HDP") << "a take goes where it went before";

    const std::string notice = OpenRecoveredAtStart();
    EXPECT_NE(notice.find(folder + "ram_2.RAP statt " + folder + "ram.RAP"), std::string::npos) << notice;
    EXPECT_NE(notice.find(folder + "mix1_2.VIP statt " + folder + "mix1.VIP"), std::string::npos) << notice;
    EXPECT_EQ(OpenRecoveredAtStart(), "");
    for (const UiEvent& e : ui.Events())
        EXPECT_EQ(e.kind, UiEvent::Kind::Status) << "the session opens without a question: " << e.text;

    // Killed before its own exit, the run leaves the session as it found it: the next start
    // opens the copies again, but the exit that kept them was told of once.
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
        DeleteProjekt(p);
    while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
        DeleteProjekt(p);
    EXPECT_EQ(LoadSessionFile((folder + StartupSessionName).c_str(), 1, 0, 0), 2);
    EXPECT_EQ(OpenRecoveredAtStart(), "");
    EXPECT_EQ(ReadText(folder + StartupSessionName).find("KeptCopy"), std::string::npos);
}

// A "KeptCopy" line names in the start box only a copy the session opened and an original that
// is a file: any other text stays out of the box.
TEST_F(SessionTest, AKeptCopyLineNamesOnlyFilesThatExist)
{
    std::snprintf(Settings.SessionDirectory, sizeof Settings.SessionDirectory, "%s", folder.c_str());
    ProjektInfo* copy = Make("c_2.RAP", PK_WAVE, 1000);
    ASSERT_EQ(SaveProjektFile(copy, (folder + "c_2.RAP").c_str(), 0, 1), 1);
    ProjektInfo* real = Make("c.RAP", PK_WAVE, 1000);
    ASSERT_EQ(SaveProjektFile(real, (folder + "c.RAP").c_str(), 0, 1), 1);
    DeleteProjekt(copy);
    DeleteProjekt(real);
    const struct {
        std::string original;
        bool named;
    } cases[] = {
        {folder + "c.RAP", true},
        {folder + "gone.RAP", false},
        {"Lies dies: alles ist verloren", false},
        {"c.RAP", false}, // not a path of its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.original);
        std::ofstream(folder + StartupSessionName, std::ios::binary | std::ios::trunc)
            << "\"" << folder << "c_2.RAP\" -1 -1 -1 -1 0 500 7 400 0 1\r\n"
            << "KeptCopy \"" << folder << "c_2.RAP\" \"" << c.original << "\"\r\n";
        EXPECT_EQ(LoadSessionFile((folder + StartupSessionName).c_str(), 1, 0, 0), 1);
        const std::string notice = OpenRecoveredAtStart();
        if (c.named)
            EXPECT_NE(notice.find(folder + "c_2.RAP statt " + c.original), std::string::npos) << notice;
        else
            EXPECT_EQ(notice, "");
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
    }
}

// A plan a killed program left that the start does not carry out (here one that would remove a
// user's file) is told in the start's box, with where it was put aside, once; the file stays.
TEST_F(SessionTest, TheStartTellsOnceOfAPlanItDidNotCarryOut)
{
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    const std::string savedCache = oldCache ? oldCache : "";
    setenv("XDG_CACHE_HOME", (folder + "cache").c_str(), 1);
    const char* oldState = std::getenv("XDG_STATE_HOME");
    const std::string savedState = oldState ? oldState : "";
    setenv("XDG_STATE_HOME", (folder + "state").c_str(), 1);
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(dead, &status, 0), dead);
    const fs::path plans = fs::path(folder) / "state/zubrano/plans" / std::to_string(long(dead));
    fs::create_directories(plans);
    std::ofstream(plans / "place1.lst") << "D " << folder << "song.WAV\nE 0000000000000000\n";
    std::ofstream(folder + "song.WAV") << "the user's";

    CleanUpAfterCrash(nullptr);
    const std::string notice = OpenRecoveredAtStart();
    EXPECT_NE(notice.find("wurde nicht ausgeführt"), std::string::npos) << notice;
    EXPECT_NE(notice.find(folder + "state/zubrano/rejected/"), std::string::npos) << notice;
    EXPECT_EQ(ReadText(folder + "song.WAV"), "the user's");
    CleanUpAfterCrash(nullptr);
    EXPECT_EQ(OpenRecoveredAtStart(), "");
    if (oldCache)
        setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    if (oldState)
        setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

// The program's state and cache folders inside the test's folder while it runs.
struct OwnStartFolders {
    std::string savedCache, savedState;
    bool hadCache = false, hadState = false;
    explicit OwnStartFolders(const std::string& folder)
    {
        for (auto [name, saved, had] : {std::tuple{"XDG_CACHE_HOME", &savedCache, &hadCache},
                                        std::tuple{"XDG_STATE_HOME", &savedState, &hadState}}) {
            const char* old = std::getenv(name);
            *had = old != nullptr;
            *saved = old ? old : "";
        }
        setenv("XDG_CACHE_HOME", (folder + "cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (folder + "state").c_str(), 1);
    }
    ~OwnStartFolders()
    {
        hadCache ? setenv("XDG_CACHE_HOME", savedCache.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
        hadState ? setenv("XDG_STATE_HOME", savedState.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    }
};

// Runs `body` in a child that then ends at once, as a killed program would; its process id.
template <class Body>
pid_t EndedProgram(Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A start after killed programs tells all it did in one notice: the WAV it put back from its
// journal (byte for byte as before the cut edit), the placement it finished, the temporary files
// it removed, the 300 plans and the list it refused; each kind once, the notice no longer than
// about twenty lines, the long list cut with "… und N weitere". A second start tells nothing.
TEST_F(SessionTest, TheStartTellsEachThingItDidOnceInOneNoticeThatFitsTheScreen)
{
    OwnStartFolders start(folder);
    const std::string song = folder + "song.wav";
    inplacesong::PutSong(song);
    const std::vector<uint8_t> before = wavtest::ReadFile(song);
    // An edit of the WAV opened in place, journaled and cut off half written.
    EndedProgram([&] {
        ProjektInfo* p = OpenWaveProjekt(song.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
        if (!p || !BeginWavStep(p, 0, WJ_EDIT))
            _exit(1);
        std::fstream file(song, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(200);
        file << std::string(5000, 'x');
    });
    ASSERT_NE(wavtest::ReadFile(song), before);
    ASSERT_TRUE(fs::exists(WavJournalPath(song.c_str())));
    // A placement written whole and killed before its rename.
    const pid_t placing = EndedProgram([&] {
        const std::string temporary = folder + TemporaryProjektName("new") + ".RAP";
        std::ofstream(temporary) << "the new project";
        std::string plan;
        if (!WritePlacementPlan({{temporary, folder + "new.RAP"}}, &plan, {}) || plan.empty())
            _exit(1);
    });
    // 300 plans cut short beside it.
    const fs::path plans = fs::path(folder) / "state/zubrano/plans" / std::to_string(long(placing));
    ASSERT_TRUE(fs::is_directory(plans));
    for (int n = 0; n < 300; ++n)
        std::ofstream(plans / ("place9-" + std::to_string(1000 + n) + ".lst")) << "D " << folder << "x.WAV\n";
    // A killed program's scratch list: a temporary file of a replacing save, and one that names a
    // user's file.
    const pid_t saving = EndedProgram([] {});
    const fs::path internal = fs::path(folder) / "cache/zubrano/internal";
    fs::create_directories(internal / std::to_string(long(saving)));
    const std::string leftover = folder + ".~sav" + std::to_string(long(saving)) + "-1_big.WAV";
    std::ofstream(leftover) << std::string(3 << 20, 'z');
    std::ofstream(internal / std::to_string(long(saving)) / "scratch.lst") << "F " << leftover << "\n";
    const pid_t foreign = EndedProgram([] {});
    fs::create_directories(internal / std::to_string(long(foreign)));
    std::ofstream(folder + "thesis.txt") << "the user's";
    std::ofstream(internal / std::to_string(long(foreign)) / "scratch.lst") << "F " << folder << "thesis.txt\n";

    ui.ClearEvents();
    CleanUpAfterCrash(nullptr);
    EXPECT_TRUE(ui.BoxTexts().empty()) << "the clean-up itself says nothing";
    EXPECT_EQ(wavtest::ReadFile(song), before);
    EXPECT_FALSE(fs::exists(WavJournalPath(song.c_str())));
    EXPECT_EQ(ReadText(folder + "new.RAP"), "the new project");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(ReadText(folder + "thesis.txt"), "the user's");

    const std::string notice = OpenRecoveredAtStart();
    EXPECT_EQ(Count(notice, "auf den Stand vor der Bearbeitung zurückgesetzt"), 1u) << notice;
    EXPECT_EQ(Count(notice, fs::canonical(song).string()), 1u) << notice;
    EXPECT_EQ(Count(notice, "an ihren Platz gebracht"), 1u) << notice;
    EXPECT_EQ(Count(notice, fs::canonical(folder).string() + "/new.RAP"), 1u) << notice;
    EXPECT_EQ(Count(notice, "wurden entfernt (1, zusammen 3 MB)"), 1u) << notice;
    EXPECT_EQ(Count(notice, "Er wurde nicht ausgeführt"), 1u) << notice;
    EXPECT_EQ(Count(notice, "Diese Dateien wurden nicht angerührt"), 1u) << notice;
    // Each refused plan it names lies in the folder of refused plans; those it leaves out are
    // counted.
    const size_t named = Count(notice, folder + "state/zubrano/rejected/" + std::to_string(long(placing)) + "-place");
    EXPECT_GE(named, 1u);
    EXPECT_EQ(Count(notice, "… und " + std::to_string(300 - named) + " weitere"), 1u) << notice;
    EXPECT_LE(std::count(notice.begin(), notice.end(), '\n') + 1, kStartNoticeMaxLines + 2) << notice;

    CleanUpAfterCrash(nullptr);
    EXPECT_EQ(OpenRecoveredAtStart(), "");
}

// The lists of the start's notice share its lines: a short list is shown whole, a long one is cut
// and ends with the count of what it leaves out; one kind alone gets all lines.
TEST_F(SessionTest, TheStartNoticeCutsLongListsToFitItsLines)
{
    OwnStartFolders start(folder);
    struct Case {
        int refused;   // cut plans a killed program left
        bool whole;    // all of them named
    };
    for (const Case c : {Case{1, true}, Case{12, true}, Case{19, true}, Case{20, false}, Case{300, false}}) {
        SCOPED_TRACE(c.refused);
        const pid_t dead = EndedProgram([] {});
        const fs::path plans = fs::path(folder) / "state/zubrano/plans" / std::to_string(long(dead));
        fs::create_directories(plans);
        for (int n = 0; n < c.refused; ++n)
            std::ofstream(plans / ("place9-" + std::to_string(1000 + n) + ".lst")) << "D " << folder << "x.WAV\n";
        CleanUpAfterCrash(nullptr);
        const std::string notice = OpenRecoveredAtStart();
        const size_t named = Count(notice, folder + "state/zubrano/rejected/");
        const long lines = std::count(notice.begin(), notice.end(), '\n') + 1;
        EXPECT_LE(lines, kStartNoticeMaxLines) << notice;
        if (c.whole) {
            EXPECT_EQ(named, size_t(c.refused)) << notice;
            EXPECT_EQ(Count(notice, "weitere"), 0u) << notice;
        } else {
            EXPECT_EQ(lines, kStartNoticeMaxLines) << notice;
            EXPECT_EQ(Count(notice, "… und " + std::to_string(c.refused - int(named)) + " weitere"), 1u) << notice;
        }
        fs::remove_all(fs::path(folder) / "state/zubrano/rejected");
    }
}

TEST_F(SessionTest, ACancelledProjectSaveEndsTheFileAndAFailedWriteKeepsTheOldOne)
{
    // Two projects without files: each save asks where to put it.
    Make("a.RAP", PK_WAVE, 1111);
    Make("b.RAP", PK_WAVE, 2222);
    const std::string path = folder + "s.ZUB";
    ui.QueueFileAnswer(folder + "a.RAP");
    ui.QueueFileAnswer(std::nullopt); // the second project's save is cancelled
    ASSERT_EQ(SaveSessionFile(path.c_str()), 1) << ui.LastText();
    EXPECT_TRUE(fs::exists(folder + "a.RAP"));
    const std::string shortened = ReadText(path);
    EXPECT_NE(shortened.find("a.RAP"), std::string::npos);
    EXPECT_EQ(shortened.find("b.RAP"), std::string::npos);

    // The session file's own writes fail.
    SetFileFaultHook([](const char* op, const char* file) {
        return std::string(op) == "write" && std::string(file).find(".ZUB") != std::string::npos ? 1 : 0;
    });
    EXPECT_EQ(SaveSessionFile(path.c_str()), 0);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(ReadText(path), shortened);
    EXPECT_FALSE(fs::exists(path + "~sav"));
}

} // namespace
