// Start-up and shut-down of the application object: the main window comes up, the command line
// opens its files with their ranges, and exit writes back only the settings that changed.
#include "platform/testing/TestFolders.h"
#include "shell/ui/App.h"

#include "platform/Files.h"
#include "platform/ProgramEnding.h"
#include "platform/Profile.h"
#include "platform/testing/TestUiBridge.h"
#include "store/ProjektViews.h"
#include "store/AppProfile.h"
#include "shell/OpenByType.h"
#include "shell/ProjektDoc.h"
#include "store/Settings.h"
#include "shell/ui/MainFrame.h"
#include "shell/ViewWindow.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/ui/StatusBar.h"
#include "shell/ui/dialogs/ProgressDlg.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "store/Prim.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/ui/RawImportDlg.h"
#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<ProjektInfo> g_project;
std::vector<std::string> g_openedPaths;

ProjektInfo* FakeOpenFileByType(const char* path, int, int)
{
    g_openedPaths.push_back(path);
    return fs::path(path).filename() == "song.hdp" ? g_project.get() : nullptr;
}

// The application with the opening of files left out.
struct FakeOpenApp : CZub4App {
    ProjektInfo* OpenUserFile(const char* path) override { return FakeOpenFileByType(path, 1, 1); }
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string tmplFolder = MakeTestFolder("zub_app_");
        ASSERT_FALSE(tmplFolder.empty());
        const char* tmpl = tmplFolder.c_str();
        m_dir = tmpl;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadXdg = old != nullptr;
        m_oldXdg = old ? old : "";
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        fs::create_directories(m_dir + "/zubrano");
        m_ini = m_dir + "/zubrano/zubrano.ini";
        m_previousApp = AfxGetApp();
        m_savedViews = SetProjektViews(nullptr);
        SetProjektViews(m_savedViews);
        m_savedOpenHooks = gOpenFileHooks;
        g_project = std::make_unique<ProjektInfo>();
        g_project->pi_Length = 1000;
        g_openedPaths.clear();
    }
    void TearDown() override
    {
        // Start-up connects the subsystems' hooks; other tests expect them as they were.
        SetProjektViews(m_savedViews);
        gOpenFileHooks = m_savedOpenHooks;
        AfxSetApp(m_previousApp);
        if (m_hadXdg)
            setenv("XDG_CONFIG_HOME", m_oldXdg.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    void WriteIni(const std::string& text) { std::ofstream(m_ini, std::ios::binary) << text; }
    std::string Key(const char* section, const char* key)
    {
        return ProfileGetString(section, key, "<none>", m_ini.c_str());
    }

    // Closes the frame the way the user does and runs the exit sequence.
    void Shutdown(CZub4App& app)
    {
        if (app.m_pMainWnd && app.m_pMainWnd->GetSafeHwnd())
            app.m_pMainWnd->GetSafeHwnd()->close();
        QApplication::processEvents();
        // Projects the session opened have no window here (the test installs no project
        // documents), so closing the frame leaves them: they go before the store does.
        while (SysBase) {
            ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts);
            if (!p)
                p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts);
            if (!p)
                break;
            DeleteProjekt(p);
        }
        app.ExitInstance();
        QApplication::processEvents();
    }

    std::string m_dir;
    std::string m_ini;
    std::string m_oldXdg;
    bool m_hadXdg = false;
    CWinApp* m_previousApp = nullptr;
    IProjektViews* m_savedViews = nullptr;
    OpenFileHooks m_savedOpenHooks;
};

TEST_F(AppTest, StartsWithMainWindowAndWritesBackOnlyChangedSettings)
{
    WriteIni("[Factors]\nHallAnteil=33\nFlags=604023808\n");
    {
        CZub4App app;
        EXPECT_EQ(std::string(GetSettingsPath()), m_ini);
        ASSERT_TRUE(app.InitInstance());
        ASSERT_NE(MainFrame, nullptr);
        EXPECT_TRUE(MainFrame->IsWindowVisible());
        EXPECT_NE(SysBase, nullptr);
        EXPECT_NE(EventQueueLock, nullptr);
        EXPECT_EQ(Settings.HallAnteil, 33);
        EXPECT_EQ(Settings.Flags, 0x2400AD80u);
        ASSERT_NE(MainFrame->GetZubStatusBar(), nullptr);
        EXPECT_EQ(MainFrame->GetZubStatusBar()->GetCount(), 3);
        EXPECT_EQ(MainFrame->GetToolBars().size(), 5u);
        ASSERT_NE(ProgramFontObject, nullptr);
        EXPECT_EQ(ProgramFontObject->pixelSize(), 14);

        Settings.EchoDelay = 450;
        std::snprintf(Settings.VipDirectory, sizeof Settings.VipDirectory, "%s", "/music/");
        Shutdown(app);
        EXPECT_EQ(SysBase, nullptr);
    }
    EXPECT_EQ(Key("Factors", "EchoDelay"), "450");
    EXPECT_EQ(Key("Paths", "VipDirectory"), "/music/");
    EXPECT_EQ(Key("Factors", "HallAnteil"), "33");
    EXPECT_EQ(Key("Factors", "Flags"), "604023808"); // unchanged in the run: not rewritten
    EXPECT_EQ(Key("Factors", "HallDecay"), "<none>");
    EXPECT_EQ(Key("Font", "Height"), "<none>");
    EXPECT_EQ(Key("Sync", "SyncMediaIn"), "0");
}

// A 16-bit mono WAV file of 100 silent frames.
void WriteSmallWav(const std::string& path)
{
    std::string b = "RIFF";
    auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += char(v >> (8 * i)); };
    auto le16 = [&](uint32_t v) { b += char(v); b += char(v >> 8); };
    le32(36 + 200);
    b += "WAVEfmt ";
    le32(16);
    le16(1); le16(1); le32(44100); le32(88200); le16(2); le16(16);
    b += "data";
    le32(200);
    b += std::string(200, '\0');
    std::ofstream(path, std::ios::binary) << b;
}

TEST_F(AppTest, SessionWithoutMainWindowLineStillShowsTheFrameAndOpensItsProjects)
{
    // The session folder defaults to the settings folder.
    WriteSmallWav(m_dir + "/take.wav");
    std::ofstream(m_dir + "/zubrano/STARTUP.ZUB", std::ios::binary)
        << "\"" << m_dir << "/take.wav\" 0 0 0 0 10 500 10 400 0 1\r\n"
        << "garbage line without numbers\r\n";
    CZub4App app;
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.m_bPlacedBySession);
    EXPECT_TRUE(MainFrame->IsWindowVisible());
    EXPECT_EQ(SysBase->sb_ProjektCount, 1);
    Shutdown(app);
}

// A WAV given on the command line that the start-up session opened already is that project:
// no second open and no box saying it cannot be opened twice.
TEST_F(AppTest, CommandLineFileTheSessionOpenedIsTheOpenProject)
{
    WriteSmallWav(m_dir + "/take.wav");
    std::ofstream(m_dir + "/zubrano/STARTUP.ZUB", std::ios::binary)
        << "\"" << m_dir << "/take.wav\" 0 0 0 0 10 500 10 400 0 1\r\n";
    // Any modal window that comes up is noted and closed.
    std::vector<std::string> modal;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&modal] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            std::string text;
            for (QLabel* label : w->findChildren<QLabel*>())
                text += label->text().toStdString() + " ";
            modal.push_back(text);
            w->close();
        }
    });
    watch.start(5);
    CZub4App app;
    app.m_arguments = {QString::fromStdString(m_dir + "/TAKE.wav")};
    ASSERT_TRUE(app.InitInstance());
    QApplication::processEvents();
    watch.stop();
    EXPECT_TRUE(modal.empty()) << ::testing::PrintToString(modal);
    EXPECT_EQ(SysBase->sb_ProjektCount, 1);
    EXPECT_EQ(app.m_nCommandLineProjekte, 1);
    Shutdown(app);
}

TEST_F(AppTest, MainWindowPlacementSurvivesARestart)
{
    // The frame keeps its placement and the tool-bar layout in the settings when it closes.
    {
        CZub4App app;
        ASSERT_TRUE(app.InitInstance());
        WindowPlacement p;
        ASSERT_TRUE(MainFrame->GetWindowPlacement(p));
        p.left = 40;
        p.top = 30;
        p.right = 700;
        p.bottom = 530;
        MainFrame->SetWindowPlacement(p);
        // The frame's placement, its tool-bar layout and every other setting go to the file in
        // one replace: a kill during the exit leaves the old file or the new one.
        const long writes = ProfileFilesWritten();
        Shutdown(app);
        EXPECT_EQ(ProfileFilesWritten() - writes, 1);
    }
    EXPECT_EQ(Key("Windows", "MainLeftEdge"), "40");
    EXPECT_EQ(Key("Windows", "MainBottomEdge"), "530");
    EXPECT_NE(Key("Windows", "MainShowCmd"), "<none>");
    EXPECT_NE(Key("General-Summary", "Bars"), "<none>");
    {
        CZub4App app;
        ASSERT_TRUE(app.InitInstance());
        WindowPlacement p;
        ASSERT_TRUE(MainFrame->GetWindowPlacement(p));
        EXPECT_EQ(p.left, 40);
        EXPECT_EQ(p.top, 30);
        EXPECT_EQ(p.right - p.left, 660);
        Shutdown(app);
    }
}

// A main window placed on a larger screen (or on a screen that is gone) opens whole on the
// screen it starts on, title bar and frame included, from the settings and from the start-up
// session alike; a place that fits stays as it was.
TEST_F(AppTest, AMainWindowPlacedOnALargerScreenOpensWholeOnThisOne)
{
    // The session's line places the frame through the project windows' side, as the program
    // wires it.
    IViewWindow* savedWindow = InstalledViewWindow();
    UseProjektWindows();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(free.width(), 600);
    ASSERT_GE(free.height(), 500);
    // Where the frame must end: its size (empty: the screen's) and the corner or edges it keeps.
    enum Keeps { kScreen, kBottomRight, kTopLeft, kRightAndTop, kAsSaved };
    struct Case {
        const char* what;
        QRect saved;
        Keeps keeps;
    };
    const Case cases[] = {
        {"larger than the screen", QRect(free.left(), free.top() + 24, 1280, 1000), kScreen},
        {"past the bottom right", QRect(free.right() - 200, free.bottom() - 100, 500, 400), kBottomRight},
        {"above and left of the screen", QRect(free.left() - 160, free.top() - 176, 500, 400), kTopLeft},
        {"on a screen that is gone", QRect(free.right() + 300, free.top() + 40, 400, 300), kRightAndTop},
        {"fits", QRect(free.left() + 40, free.top() + 30, 500, 400), kAsSaved},
    };
    const fs::path session = fs::path(m_dir) / "zubrano" / "STARTUP.ZUB";
    for (const Case& c : cases) {
        for (const bool fromSession : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fromSession ? " (session)" : " (settings)"));
            const QRect r = c.saved;
            std::ostringstream ini;
            ini << "[Windows]\nMainLeftEdge=" << r.left() << "\nMainTopEdge=" << r.top()
                << "\nMainRightEdge=" << r.left() + r.width() << "\nMainBottomEdge=" << r.top() + r.height()
                << "\nMainShowCmd=1\n";
            WriteIni(fromSession ? std::string() : ini.str());
            std::error_code ec;
            fs::remove(session, ec);
            if (fromSession)
                std::ofstream(session, std::ios::binary)
                    << "MainWindow 0 0 0 0 " << r.left() << " " << r.left() + r.width() << " " << r.top() << " "
                    << r.top() + r.height() << " 0 1\r\n";
            CZub4App app;
            ASSERT_TRUE(app.InitInstance());
            EXPECT_EQ(app.m_bPlacedBySession, fromSession);
            QWidget* window = MainFrame->GetSafeHwnd();
            // Once framed, the frame lies whole on the screen.
            EXPECT_TRUE(QTest::qWaitFor([&] { return free.contains(window->frameGeometry()); }, 5000));
            QTest::qWait(300);
            const QRect frame = window->frameGeometry();
            const QRect placed = window->geometry();
            const std::string seen = std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " +
                                     std::to_string(frame.width()) + "x" + std::to_string(frame.height());
            EXPECT_TRUE(free.contains(frame)) << seen;
            switch (c.keeps) {
            case kScreen:
                EXPECT_EQ(frame, free) << seen;
                break;
            case kBottomRight:
                EXPECT_EQ(frame.bottomRight(), free.bottomRight()) << seen;
                break;
            case kTopLeft:
                EXPECT_EQ(frame.topLeft(), free.topLeft()) << seen;
                break;
            case kRightAndTop:
                EXPECT_EQ(frame.right(), free.right()) << seen;
                EXPECT_EQ(placed.top(), r.top()) << seen;
                break;
            case kAsSaved:
                EXPECT_EQ(placed, r) << seen;
                break;
            }
            if (c.keeps != kScreen)
                EXPECT_EQ(placed.size(), r.size()) << seen;
            WindowPlacement p;
            ASSERT_TRUE(MainFrame->GetWindowPlacement(p));
            const QRect normal(p.left, p.top, p.right - p.left, p.bottom - p.top);
            EXPECT_TRUE(free.contains(normal)) << "the normal place";
            EXPECT_EQ(normal.size(), placed.size()) << "the normal place";
            Shutdown(app);
        }
    }
    SetViewWindow(savedWindow);
}

TEST_F(AppTest, CommandLineOpensFilesAndSetsTheirRegion)
{
    FakeOpenApp app;
    app.m_arguments = {"song.hdp", "/REGION:500,0", "other.wav"};
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.m_nCommandLineProjekte, 1);
    ASSERT_EQ(g_openedPaths.size(), 2u);
    EXPECT_TRUE(fs::path(g_openedPaths[0]).is_absolute());
    EXPECT_EQ(g_project->pi_RangeInfo.ri_Left, 500);
    EXPECT_EQ(g_project->pi_RangeInfo.ri_Right, 1000);
    EXPECT_EQ(g_project->pi_TempFlags & TMP_FROMOUTSIDE, uint32_t(TMP_FROMOUTSIDE));
    Shutdown(app);
}

// Notes whether the main window has painted anything yet.
struct FramePaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && MainFrame && widget->window() == MainFrame->GetSafeHwnd())
            painted = true;
        return false;
    }
};

FramePaintWatch* g_paintWatch = nullptr;
std::vector<bool> g_paintedAtOpen;

// Notes, at each file it is asked to open, whether the main window was painted before.
struct PaintNotingApp : CZub4App {
    ProjektInfo* OpenUserFile(const char* path) override
    {
        g_paintedAtOpen.push_back(g_paintWatch && g_paintWatch->painted);
        return FakeOpenFileByType(path, 1, 1);
    }
};

// A start shows its window before it opens its files: a large file's overview takes long to
// build, and the user sees the program meanwhile.
TEST_F(AppTest, TheMainWindowIsPaintedBeforeTheStartUpOpensAFile)
{
    FramePaintWatch watch;
    g_paintWatch = &watch;
    g_paintedAtOpen.clear();
    qApp->installEventFilter(&watch);
    PaintNotingApp app;
    app.m_arguments = {"song.hdp"};
    const bool started = app.InitInstance();
    qApp->removeEventFilter(&watch);
    g_paintWatch = nullptr;
    ASSERT_TRUE(started);
    EXPECT_EQ(g_paintedAtOpen, std::vector<bool>{true});
    Shutdown(app);
}

TEST_F(AppTest, OpenNothingSwitch)
{
    FakeOpenApp app;
    app.m_arguments = {"-e", "song.hdp"};
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.m_nCommandLineProjekte, 0);
    EXPECT_TRUE(g_openedPaths.empty());
    Shutdown(app);
}

TEST_F(AppTest, ImportThatDidNotRunLeavesTheRecentListAlone)
{
    ASSERT_TRUE(InitResources()); // the dialog's title and filter come from the string table
    CZub4App app;
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    std::snprintf(Settings.ImportDirectory, sizeof Settings.ImportDirectory, "%s/", m_dir.c_str());
    ui.QueueFileAnswer(std::nullopt); // the user cancels the dialog
    ImportSampleCommand();
    ASSERT_EQ(ui.Events().size(), 1u);
    EXPECT_EQ(ui.Events()[0].kind, UiEvent::Kind::FileDialog);
    EXPECT_EQ(ui.Events()[0].text, "Projekt importieren...");
    ui.QueueFileAnswer(m_dir + "/missing.wav"); // a file that cannot be opened
    ImportSampleDumpCommand();
    EXPECT_EQ(app.GetRecentFileCount(), 0);
    EXPECT_EQ(ContinueFlag, 1);
    EXPECT_EQ(AbortCheckOn, 0);
}

// The answers of a test bridge, but the layout of a raw import is asked in the program's own
// dialog, as the program's bridge does.
struct RawDialogBridge : TestUiBridge {
    int32_t AskRawImportLayout(int32_t preselect) override { return RunRawImportDialog(preselect); }
};

// Clicks the given buttons of the raw import dialog and OK.
ModalStep ChooseRawLayout(std::vector<int> clicks)
{
    return [clicks](QWidget* w) {
        auto* dlg = dynamic_cast<CRawImportDialog*>(w);
        if (!dlg)
            return false;
        for (int id : clicks)
            QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)), Qt::LeftButton);
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    };
}

// A headerless file imports through the layout dialog from "Importiere Sample als Dump..." and,
// found to be raw data, from "Importiere Sample..." too.
TEST_F(AppTest, RawDataImportsThroughTheLayoutDialogFromBothCommands)
{
    ASSERT_TRUE(InitResources());
    ASSERT_EQ(InitPrim(), 1);
    const SettingsBlock saved = Settings;
    const int32_t savedChoice = RawImportLastChoice;
    RawImportLastChoice = 0;
    std::snprintf(Settings.ImportDirectory, sizeof Settings.ImportDirectory, "%s/", m_dir.c_str());
    std::snprintf(Settings.RamDirectory, sizeof Settings.RamDirectory, "%s/", m_dir.c_str());
    // 300 stereo frames of 16-bit big-endian samples: left i * 100, right -i * 100.
    const std::string path = m_dir + "/take.raw";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 300; ++i)
            for (int value : {i * 100, -i * 100}) {
                const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
                out.put(char(v >> 8)).put(char(v & 0xFF));
            }
    }
    CZub4App app;
    RawDialogBridge ui;
    ScopedUiBridge use(ui);
    auto imported = [] { return ListFirst<ProjektInfo>(&SysBase->sb_Projekts); };
    auto check = [](ProjektInfo* p) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pi_Length, 300);
        SampleInfo* s = GetProjektSample(p, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->si_Channels, 2);
        VPointer* vp = CreateSamplePointer(s, 0, VP_READ, VP_HERE, 0);
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(GetNextSample(vp), float(i * 100)) << i;
            ASSERT_EQ(GetNextSample(vp), float(-i * 100)) << i;
        }
        FreeVPointer(vp, VP_HERE);
    };

    ui.QueueFileAnswer(path);
    Script({ChooseRawLayout({IDC_RAW_FORMATS[1], IDC_RAW_STEREO, IDC_RAW_RAM})});
    ImportSampleDumpCommand();
    check(imported());
    EXPECT_EQ(RawImportLastChoice, RAW_RAM | RAW_STEREO | 1);
    EXPECT_EQ(app.GetRecentFileCount(), 1);
    DeleteProjekt(imported());

    // The dialog opens on the layout confirmed last: OK alone takes it again.
    ui.QueueFileAnswer(path);
    Script({ChooseRawLayout({})});
    ImportSampleCommand();
    check(imported());
    DeleteProjekt(imported());

    Settings = saved;
    RawImportLastChoice = savedChoice;
    ExitPrim();
}

// Settings that cannot be written at exit are told once, naming the file; the recent-file list
// (a file of its own) too, once.
TEST_F(AppTest, SettingsAndRecentFilesThatCannotBeWrittenAreToldOnceEach)
{
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    CZub4App app;
    ASSERT_TRUE(app.InitInstance());
    Settings.EchoDelay = 451;
    app.LoadStdProfileSettings(4);
    app.AddToRecentFileList(QString::fromStdString(m_dir + "/take.wav"));
    const std::string framework = app.GetFrameworkProfilePath().toStdString();
    ui.ClearEvents();
    SetFileFaultHook([](const char*, const char* path) { return std::strstr(path, "/zubrano/zubrano") ? 1 : 0; });
    Shutdown(app);
    SetFileFaultHook(nullptr);
    int settingsBoxes = 0, recentBoxes = 0;
    for (const std::string& t : ui.BoxTexts()) {
        settingsBoxes += t.find(m_ini) != std::string::npos ? 1 : 0;
        recentBoxes += t.find(framework) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(settingsBoxes, 1) << ::testing::PrintToString(ui.BoxTexts());
    EXPECT_EQ(recentBoxes, 1) << ::testing::PrintToString(ui.BoxTexts());
    EXPECT_EQ(ui.BoxTexts().size(), 2u) << ::testing::PrintToString(ui.BoxTexts());
}

// The start registers the desktop's file types and has their MIME database rebuilt by a tool
// that runs beside the program; the program waits for it as it ends, so nothing of it writes on
// into the data folder afterwards (where whoever started the program may be removing it). Here
// the tool is a stand-in that takes its time and then marks the folder it was given.
TEST_F(AppTest, TheMimeDatabaseRebuildEndsBeforeTheProgram)
{
    const std::string data = m_dir + "/data";
    const std::string bin = m_dir + "/bin";
    const std::string tool = bin + "/update-mime-database";
    fs::create_directories(bin);
    std::ofstream(tool) << "#!/bin/sh\nsleep 1\necho built > \"$1/rebuilt\"\n";
    fs::permissions(tool, fs::perms::owner_all);
    // The search path and the data folder as the program finds them; both go back afterwards.
    struct Variable {
        const char* name;
        std::string before;
        Variable(const char* n, const std::string& value) : name(n), before(std::getenv(n) ? std::getenv(n) : "")
        {
            setenv(name, value.c_str(), 1);
        }
        ~Variable() { setenv(name, before.c_str(), 1); }
    } path("PATH", bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")),
        dataHome("XDG_DATA_HOME", data);
    {
        CZub4App app;
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(fs::exists(data + "/mime/packages/zubrano.xml"));
        Shutdown(app);
    }
    EXPECT_TRUE(fs::exists(data + "/mime/rebuilt"));
}

TEST_F(AppTest, ProfileMembersWorkOnTheSettingsFile)
{
    CZub4App app;
    EXPECT_EQ(app.WriteIniInt("Tip", "StartUp", 3), 1);
    EXPECT_EQ(app.GetIniInt("Tip", "StartUp", 0), 3);
    EXPECT_EQ(app.WriteIniString("Tip", "Name", "Grüße"), 1);
    EXPECT_EQ(app.GetIniString("Tip", "Name", ""), QString::fromUtf8("Grüße"));
    EXPECT_EQ(app.WriteIniString("Tip", nullptr, nullptr), 1);
    EXPECT_EQ(app.GetIniInt("Tip", "StartUp", -1), -1);
}

// A main window that refuses a close: the close while playback runs stops the play, and the
// projects can close only once the output units have their buffers back.
class RefusingWindow : public QWidget {
public:
    int refusals = 0;
    int asked = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++asked;
        if (asked <= refusals)
            event->ignore();
        else
            event->accept();
    }
};

TEST(StopSignal, EndsTheProgramEvenWhenTheFirstClosesAreRefused)
{
    RefusingWindow window;
    window.refusals = 3;
    window.show();
    InstallTerminateHandler(&window);
    ::raise(SIGTERM);
    for (int i = 0; i < 200 && window.isVisible(); ++i)
        QTest::qWait(50);
    EXPECT_FALSE(window.isVisible()) << "closes asked: " << window.asked;
    EXPECT_EQ(window.asked, 4);
    ProgramEnding = false;
    SetProgramIsEnding(false);
}

// A stop signal while an operation on the GUI thread hands the events to the loop between its
// steps (a Save As writing a large copy): a close then would take the operation's projects away
// beneath it (its copy half written, the session naming the copy's temporary name). The close
// comes once the operation has returned to the loop, and not before; the operation's progress
// window is cancelled at once.
TEST(StopSignal, TheCloseWaitsUntilAnOperationThatHandsOnEventsHasReturned)
{
    RefusingWindow window;
    window.show();
    InstallTerminateHandler(&window);
    const int delay = ForegroundJobProgress::DelayMs;
    ForegroundJobProgress::DelayMs = 0;
    AbortCheckOn = 1;
    ContinueFlag = 1;
    bool closedInside = false;
    {
        ForegroundJobProgress progress;
        ::raise(SIGTERM);
        // Steps far enough apart that each hands the events on, for longer than the close's
        // first tries take.
        for (int step = 0; step < 30 && ContinueFlag == 1; ++step) {
            progress.Step(step / 30.0);
            closedInside = closedInside || !window.isVisible();
            std::this_thread::sleep_for(std::chrono::milliseconds(ForegroundJobProgress::PumpMs + 10));
        }
        EXPECT_EQ(ContinueFlag, 0) << "the operation's progress was cancelled";
        for (int i = 0; i < 10; ++i) {
            progress.Step(1.0);
            closedInside = closedInside || !window.isVisible();
            std::this_thread::sleep_for(std::chrono::milliseconds(ForegroundJobProgress::PumpMs + 10));
        }
        progress.End();
    }
    EXPECT_FALSE(closedInside) << "closed beneath the operation";
    for (int i = 0; i < 200 && window.isVisible(); ++i)
        QTest::qWait(50);
    EXPECT_FALSE(window.isVisible()) << "the close came once the operation returned";
    ForegroundJobProgress::DelayMs = delay;
    AbortCheckOn = 0;
    ContinueFlag = 1;
    ProgramEnding = false;
    SetProgramIsEnding(false);
}

// The main thread waiting on something outside (here the open of a FIFO no program writes, as a
// library's reader would wait) when the stop signal comes: the wait is cut short, the caller sees
// its call fail, and the event loop then ends the program. A restarted wait would last until
// something wrote to the FIFO: the helper does so after a bound, so the test fails instead of
// hanging.
TEST(StopSignal, AWaitOfTheMainThreadOnAFifoIsCutShortAndTheProgramEnds)
{
    const std::string folder = MakeTestFolder("zub_stop_fifo_");
    ASSERT_FALSE(folder.empty());
    const std::string fifo = folder + "/song.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RefusingWindow window;
    window.show();
    InstallTerminateHandler(&window);

    std::atomic<bool> waitEnded{false};
    std::atomic<bool> released{false};
    const pthread_t main = pthread_self();
    std::thread sender([&] {
        // The signal goes to the main thread, which waits in the open.
        for (int i = 0; i < 400 && !waitEnded; ++i) {
            pthread_kill(main, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!waitEnded) {
            released = true;
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
    });
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    const int err = errno;
    waitEnded = true;
    sender.join();
    if (fd >= 0)
        ::close(fd);
    EXPECT_FALSE(released) << "the open waited on after the signal";
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(err, EINTR);
    for (int i = 0; i < 200 && window.isVisible(); ++i)
        QTest::qWait(50);
    EXPECT_FALSE(window.isVisible());
    ProgramEnding = false;
    SetProgramIsEnding(false);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace
