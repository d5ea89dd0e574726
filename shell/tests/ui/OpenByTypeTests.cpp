// Opening files by type through the running application: the command line, a drop on the main
// frame and the WAV open command each bring a generated WAV file up in a project window with its
// length, rate and channels; files the program cannot read show the wrong-format message and
// open nothing; a file whose name is already open is not opened again.
#include "platform/CommandIds.h"
#include "platform/MediaModule.h"
#include "cd/media/MediaImport.h"
#include "platform/testing/ShellCommands.h"
#include "store/FileType.h"
#include "store/MediaImportHook.h"
#include "shell/OpenByType.h"
#include "shell/Session.h"
#include "cd/media/VideoLink.h"

#include "platform/testing/FifoRelease.h"
#include "platform/testing/TestFolders.h"
#include "platform/testing/TestUiBridge.h"
#include "shell/ProjektDoc.h"
#include "shell/ViewWindow.h"
#include "store/ProjektViews.h"
#include "store/testing/ChannelValues.h"
#include "store/testing/WavTestFiles.h"
#include "store/Settings.h"
#include "shell/ui/App.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/UiBridgeQt.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "store/ProjektFile.h"
#include "store/Internal.h"
#include "store/Lists.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kWrongFormat = "Falsches Datei-Format!";

// A 16-bit stereo WAV of `frames` frames at `rate`.
std::vector<char> MakeWav(int frames, int rate)
{
    // A 16-bit stereo WAV file of the shared builder.
    const wavtest::Bytes file = wavtest::TestWav(2, rate, frames);
    return std::vector<char>(file.b.begin(), file.b.end());
}

void WriteBytes(const fs::path& path, const std::vector<char>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Whether the media module is mapped into this process.
bool MediaModuleMapped()
{
    std::ifstream maps("/proc/self/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return all.find(MediaModuleFileName) != std::string::npos;
}

std::vector<char> Text(const std::string& s)
{
    return std::vector<char>(s.begin(), s.end());
}

// Answers the program's real message boxes (start-up runs with the application's own bridge):
// notes each box's text and presses its first button.
class BoxAnswerer {
public:
    BoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                if (!box->buttons().isEmpty())
                    box->buttons().first()->click();
                else
                    box->reject();
            }
        });
        m_timer.start(10);
    }
    std::vector<std::string> texts;

private:
    QTimer m_timer;
};

class OpenByTypeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTestFolder("zub_openbytype_");
        ASSERT_FALSE(m_dir.empty());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadXdg = old != nullptr;
        m_oldXdg = old ? old : "";
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        fs::create_directories(m_dir + "/zubrano");
        m_previousApp = AfxGetApp();
        m_savedViews = SetProjektViews(nullptr);
        SetProjektViews(m_savedViews);
        m_savedOpenHooks = gOpenFileHooks;
        m_savedProbe = CanImportMediaFile;
        m_savedImport = ImportMediaFileHook;
        // The program connects the real openers and the document before start-up (app/).
        UseProjektWindows();
    }
    void TearDown() override
    {
        if (m_app)
            Shutdown();
        SetProjektViews(m_savedViews);
        SetViewWindow(m_savedWindow);
        gOpenFileHooks = m_savedOpenHooks;
        CanImportMediaFile = m_savedProbe;
        ImportMediaFileHook = m_savedImport;
        AfxSetApp(m_previousApp);
        if (m_hadXdg)
            setenv("XDG_CONFIG_HOME", m_oldXdg.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Starts the application with the command line; from then on boxes, questions and file
    // dialogs go to the test bridge.
    void Start(const QStringList& arguments)
    {
        m_app = std::make_unique<CZub4App>();
        m_app->m_arguments = arguments;
        // The program's bridge, as the program's wiring installs it, shows what the start-up
        // has to say.
        m_program = std::make_unique<ScopedUiBridge>(ProgramUiBridge());
        ASSERT_TRUE(m_app->InitInstance());
        m_use = std::make_unique<ScopedUiBridge>(ui);
        ASSERT_NE(MainFrame, nullptr);
    }

    // Closes every project window under the test bridge, then the frame, then exits.
    void Shutdown()
    {
        if (SysBase) {
            for (ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
                while (ProjektInfo* p = ListFirst<ProjektInfo>(list)) {
                    CZub4Doc* doc = GetProjektDocument(p);
                    if (!doc || !doc->GetFrame())
                        break;
                    doc->GetFrame()->GetSafeHwnd()->close();
                    QApplication::processEvents();
                }
        }
        m_use.reset();
        if (m_app->m_pMainWnd && m_app->m_pMainWnd->GetSafeHwnd())
            m_app->m_pMainWnd->GetSafeHwnd()->close();
        QApplication::processEvents();
        m_app->ExitInstance();
        QApplication::processEvents();
        m_app.reset();
        m_program.reset();
    }

    // The media import as the program's wiring connects it (app/).
    static void UseMediaImport()
    {
        CanImportMediaFile = &CanImportMedia;
        ImportMediaFileHook = &ImportMediaFileEntry;
    }

    static int VipCount()
    {
        int n = 0;
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
            (void)p;
            ++n;
        }
        return n;
    }

    // A VIP of two tracks saved as folder/name and closed again: the file the open roads get.
    static std::string SavedClosedVip(const std::string& folder, const char* name)
    {
        fs::create_directories(folder);
        ProjektInfo* made = OpenTestWindow(folder, name, PK_VIP, 44100, 2);
        if (!made)
            return std::string();
        const std::string path = folder + name;
        const int saved = SaveProjektFile(made, path.c_str(), 0, 1);
        made->pi_Changes = 0;
        ProjektViews().CloseProjekt(made);
        QApplication::processEvents();
        return saved == 1 ? path : std::string();
    }

    static CFrameWnd* FrameOfProjekt(ProjektInfo* p)
    {
        CZub4Doc* doc = p ? GetProjektDocument(p) : nullptr;
        return doc ? doc->GetFrame() : nullptr;
    }

    int ProjectCount() const
    {
        int n = 0;
        for (Node* node = ListHead(&SysBase->sb_Projekts); node->ln_Succ; node = node->ln_Succ)
            ++n;
        return n;
    }

    // The project shows in a window of the main frame with the WAV file's layout.
    void ExpectWindowFor(ProjektInfo* p, int frames, int rate)
    {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pi_Length, frames);
        EXPECT_EQ(p->pi_SampleRate, rate);
        SampleInfo* s = GetProjektSample(p, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->si_Flags & MEM_STEREO);
        EXPECT_EQ(s->si_Length, 2 * frames);
        EXPECT_EQ(s->si_SampleRate, rate);
        CZub4Doc* doc = GetProjektDocument(p);
        ASSERT_NE(doc, nullptr);
        auto* child = dynamic_cast<CMDIChildWnd*>(doc->GetFrame());
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(MainFrame->GetMDIClient()->subWindowList().contains(child));
        EXPECT_TRUE(child->isVisible());
    }

    TestUiBridge ui;
    std::unique_ptr<ScopedUiBridge> m_program;
    std::unique_ptr<ScopedUiBridge> m_use;
    std::unique_ptr<CZub4App> m_app;
    std::string m_dir;
    std::string m_oldXdg;
    bool m_hadXdg = false;
    CWinApp* m_previousApp = nullptr;
    IProjektViews* m_savedViews = nullptr;
    IViewWindow* m_savedWindow = InstalledViewWindow();
    OpenFileHooks m_savedOpenHooks;
    decltype(CanImportMediaFile) m_savedProbe = nullptr;
    MediaImportEntry m_savedImport = nullptr;
};

} // namespace

TEST_F(OpenByTypeTest, CommandLineOpensTheWavAndRefusesWhatItCannotRead)
{
    const std::string wav = m_dir + "/in/Take.wav";
    const std::string unknown = m_dir + "/in/notes.txt";
    const std::string broken = m_dir + "/in/Broken.wav";
    WriteBytes(wav, MakeWav(3000, 48000));
    WriteBytes(unknown, Text("just some words, no audio at all\n"));
    // A RIFF WAVE whose format chunk is cut off: ours by its form, but unusable.
    WriteBytes(broken, Text(std::string("RIFF\x0c\0\0\0WAVEfmt ", 16)));

    BoxAnswerer boxes;
    Start({QString::fromStdString(unknown), QString::fromStdString(broken), QString::fromStdString(wav)});
    EXPECT_EQ(m_app->m_nCommandLineProjekte, 1);
    ASSERT_EQ(ProjectCount(), 1);
    ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts);
    ExpectWindowFor(p, 3000, 48000);
    EXPECT_STREQ(p->pi_Name, "Take.HDP");
    EXPECT_TRUE(p->pi_TempFlags & TMP_FROMOUTSIDE);
    // Both refused files said so, once each, and each opened no window: the text file is of a
    // kind the program cannot open, the broken WAV says what is wrong with it.
    int wrongFormat = 0;
    for (const std::string& t : boxes.texts)
        wrongFormat += t == kWrongFormat;
    EXPECT_EQ(wrongFormat, 1);
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(MainFrame->GetMDIClient()->subWindowList().size(), 1);
    // The WAV file's folder is where the next hard-disk dialog starts.
    EXPECT_STREQ(Settings.HDDirectory, (m_dir + "/in/").c_str());
    EXPECT_STREQ(LastFileName, "Take.wav");
}

TEST_F(OpenByTypeTest, DroppedWavOpensOnceAndSameNameIsNotOpenedAgain)
{
    Start({});
    const std::string wav = m_dir + "/drop/Drop.wav";
    WriteBytes(wav, MakeWav(1234, 44100));
    MainFrame->OnDropFiles({QString::fromStdString(wav)}, QPoint(-1, -1), Qt::NoModifier);
    ASSERT_EQ(ProjectCount(), 1);
    ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts);
    ExpectWindowFor(p, 1234, 44100);

    // A WAV file opened in place is the project "Drop.HDP": dropped again, that project is the
    // file, and still only one window shows.
    MainFrame->OnDropFiles({QString::fromStdString(wav)}, QPoint(-1, -1), Qt::NoModifier);
    EXPECT_EQ(ProjectCount(), 1);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
    EXPECT_EQ(MainFrame->GetMDIClient()->subWindowList().size(), 1);

    // The open project's own path, in any letter case, is that project: the file is not even
    // looked at.
    ui.ClearEvents();
    EXPECT_EQ(OpenFileByType((m_dir + "/drop/drop.hdp").c_str(), 1, 1), p);
    EXPECT_EQ(ProjectCount(), 1);
    EXPECT_TRUE(ui.Events().empty()) << ui.LastText();

    // A file of the same name in another folder is another file, which cannot be open beside
    // the project of its name: the open one is returned, and the box says so (whether the
    // other file exists or not).
    EXPECT_EQ(OpenFileByType((m_dir + "/elsewhere/drop.hdp").c_str(), 1, 1), p);
    EXPECT_EQ(ProjectCount(), 1);
    EXPECT_TRUE(ui.ShownContaining("schon geöffnet")) << ui.LastText();
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
}

// While the store refuses to open a file a second time, its box stands over the frame as it
// was: the frame's title names the project the user looks at, not the name of the window that
// was being made for the refused file.
TEST_F(OpenByTypeTest, TheFrameKeepsItsTitleWhileASecondOpenIsRefused)
{
    Start({});
    const std::string wav = m_dir + "/drop/Drop.wav";
    WriteBytes(wav, MakeWav(1234, 44100));
    MainFrame->OnDropFiles({QString::fromStdString(wav)}, QPoint(-1, -1), Qt::NoModifier);
    ASSERT_EQ(ProjectCount(), 1);
    QApplication::processEvents();
    QApplication::setActiveWindow(MainFrame);
    QApplication::processEvents();
    const QString title = MainFrame->windowTitle();
    EXPECT_TRUE(title.contains(QStringLiteral("Drop"))) << title.toStdString();

    // The program's own box, looked at while it stands; as a window manager does, the box
    // takes the focus from the frame.
    std::vector<std::string> titles;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QApplication::setActiveWindow(box);
            // Under a window manager the frame's client area then has no active window.
            MainFrame->GetMDIClient()->setActiveSubWindow(nullptr);
            QApplication::processEvents();
            titles.push_back(box->text().toStdString() + " | " + MainFrame->windowTitle().toStdString());
            box->buttons().first()->click();
        }
    });
    look.start(20);
    {
        // A WAV of the same name from another folder would be a second "Drop.HDP".
        const std::string other = m_dir + "/other/Drop.wav";
        WriteBytes(other, MakeWav(1000, 44100));
        ScopedUiBridge program(ProgramUiBridge());
        MainFrame->OnDropFiles({QString::fromStdString(other)}, QPoint(-1, -1), Qt::NoModifier);
    }
    look.stop();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NE(titles[0].find("schon geöffnet"), std::string::npos) << titles[0];
    EXPECT_NE(titles[0].find(" | " + title.toStdString()), std::string::npos) << titles[0];
    QApplication::processEvents();
    EXPECT_EQ(MainFrame->windowTitle().toStdString(), title.toStdString());
    EXPECT_EQ(ProjectCount(), 1);
}

// What the README says of a drop on the window: a WAV opens, while an MP3 or FLAC (which "W"
// opens) is offered to the plug-in registration, which leaves a file alone without a word.
TEST_F(OpenByTypeTest, ADroppedMediaFileOpensNothingWhileAWavOpens)
{
    Start({});
    UseMediaImport();
    fs::create_directories(m_dir + "/drop");
    const std::string mp3 = m_dir + "/drop/song.mp3", flac = m_dir + "/drop/tone.flac";
    const std::string wav = m_dir + "/drop/take.wav";
    ASSERT_TRUE(Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.3 -c:a libmp3lame '" + mp3 + "'"));
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 '" + flac + "' synth 0.3 sine 440"));
    WriteBytes(wav, MakeWav(500, 44100));
    ASSERT_EQ(GetFileTypeOfPath(mp3.c_str()), FT_MEDIA);
    MainFrame->OnDropFiles({QString::fromStdString(mp3), QString::fromStdString(flac), QString::fromStdString(wav)},
                           QPoint(-1, -1), Qt::NoModifier);
    ASSERT_EQ(ProjectCount(), 1);
    ExpectWindowFor(ListFirst<ProjektInfo>(&SysBase->sb_Projekts), 500, 44100);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
    for (const UiEvent& e : ui.Events())
        EXPECT_NE(e.kind, UiEvent::Kind::FileDialog) << "no import asked for a name";
}

TEST_F(OpenByTypeTest, FilesThatCannotOpenShowTheMessageAndOpenNoWindow)
{
    Start({});
    struct Case {
        const char* name;
        std::string bytes;
        const char* folderSettingAfter; // "vip": VipDirectory is set to the file's folder
        bool headerFault = false;       // a WAV whose header says what is wrong, instead
    };
    const std::vector<Case> cases = {
        {"empty.wav", std::string(), nullptr},
        {"noise.bin", std::string("\x01\x02\x03\x04 not a header"), nullptr},
        {"cut.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22), nullptr, true},
        {"song.vip", std::string("ZELNVIP3") + std::string(64, '\0'), "vip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir + "/bad/" + c.name;
        WriteBytes(path, Text(c.bytes));
        Settings.VipDirectory[0] = 0;
        ui.ClearEvents();
        EXPECT_EQ(OpenFileByType(path.c_str(), 1, 1), nullptr);
        EXPECT_EQ(ui.Shown(kWrongFormat), !c.headerFault) << ui.LastText();
        EXPECT_EQ(ui.BoxTexts().size(), 1u) << "one failure, one box";
        EXPECT_EQ(ProjectCount(), 0);
        EXPECT_TRUE(MainFrame->GetMDIClient()->subWindowList().isEmpty());
        if (c.folderSettingAfter) {
            EXPECT_STREQ(Settings.VipDirectory, (m_dir + "/bad/").c_str());
        }
    }
    // A file that does not exist is reported by the open itself, and only when asked to.
    ui.ClearEvents();
    EXPECT_EQ(OpenFileByType((m_dir + "/missing.wav").c_str(), 1, 0), nullptr);
    EXPECT_TRUE(ui.BoxTexts().empty());
    EXPECT_EQ(OpenFileByType((m_dir + "/missing.wav").c_str(), 1, 1), nullptr);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_FALSE(ui.Shown(kWrongFormat));
}

TEST_F(OpenByTypeTest, OpenCommandAsksForTheFileAndOpensIt)
{
    Start({});
    const std::string wav = m_dir + "/cmd/Picked.wav";
    WriteBytes(wav, MakeWav(500, 22050));

    // Cancelled: nothing opens.
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_TRUE(MainFrame->SendCommand(ID_OPEN_WAV));
    EXPECT_EQ(ProjectCount(), 0);

    ui.ClearEvents();
    ui.QueueFileAnswer(wav);
    EXPECT_TRUE(MainFrame->SendCommand(ID_OPEN_WAV));
    ASSERT_FALSE(ui.Events().empty());
    EXPECT_EQ(ui.Events()[0].kind, UiEvent::Kind::FileDialog);
    EXPECT_EQ(ui.Events()[0].text, "HD-Wave-Projekt laden...");
    ASSERT_EQ(ProjectCount(), 1);
    ExpectWindowFor(ListFirst<ProjektInfo>(&SysBase->sb_Projekts), 500, 22050);
    EXPECT_STREQ(Settings.HDDirectory, (m_dir + "/cmd/").c_str());

    // The VIP command asks for its file; a damaged one opens nothing and is not remembered,
    // while the WAV file is.
    const std::string vip = m_dir + "/cmd/song.vip";
    WriteBytes(vip, Text(std::string("ZELNVIP3") + std::string(64, '\0')));
    ui.ClearEvents();
    ui.QueueFileAnswer(vip);
    EXPECT_TRUE(MainFrame->SendCommand(ID_OPEN_VIP));
    EXPECT_EQ(ui.Events()[0].text, "Virtuelles Projekt laden...");
    EXPECT_TRUE(ui.Shown(kWrongFormat));
    EXPECT_EQ(ProjectCount(), 1);
    EXPECT_EQ(m_app->GetRecentFileCount(), 1);
    EXPECT_EQ(m_app->GetRecentFile(0), QString::fromStdString(wav));
}

// A VIP opened with "O" and then chosen with "O" again stays one project in one window: a
// second one of the same file would save over the first one's saved change.
TEST_F(OpenByTypeTest, AVipChosenTwiceWithTheOpenCommandIsOneWindow)
{
    Start({});
    const std::string vip = SavedClosedVip(m_dir + "/songs/", "Song.vip");
    ASSERT_FALSE(vip.empty());
    ASSERT_EQ(VipCount(), 0);
    ui.QueueFileAnswer(vip);
    EXPECT_TRUE(MainFrame->SendCommand(ID_OPEN_VIP));
    ASSERT_EQ(VipCount(), 1);
    ProjektInfo* song = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts);

    ui.ClearEvents();
    ui.QueueFileAnswer(vip);
    EXPECT_TRUE(MainFrame->SendCommand(ID_OPEN_VIP));
    EXPECT_EQ(VipCount(), 1);
    EXPECT_EQ(ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts), song);
    EXPECT_EQ(MainFrame->GetMDIClient()->subWindowList().size(), 1);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ui.LastText();
}

// Every road by which a file reaches the program finds a file that is open already (a VIP, a
// WAV opened in place) and brings its window to the front instead of opening it again; a file
// of another folder that carries an open project's name is not opened either, and a box says
// which file stands in its place. The command line of the start comes the same way.
TEST_F(OpenByTypeTest, EveryOpenRoadActivatesTheOpenFileInsteadOfOpeningItAgain)
{
    const std::string songs = m_dir + "/songs/", other = m_dir + "/other/";
    const std::string wav = songs + "Take.wav", otherWav = other + "Take.wav";
    WriteBytes(wav, MakeWav(700, 44100));
    WriteBytes(otherWav, MakeWav(900, 44100));
    // The VIP files are made by the program once it runs; the command line gets the WAV twice
    // and, once more, under another letter case.
    std::string upper = wav;
    upper.replace(upper.size() - 8, 8, "TAKE.WAV");
    BoxAnswerer boxes;
    Start({QString::fromStdString(wav), QString::fromStdString(wav), QString::fromStdString(upper)});
    EXPECT_EQ(ProjectCount(), 1);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    ProjektInfo* take = ListFirst<ProjektInfo>(&SysBase->sb_Projekts);
    ASSERT_NE(take, nullptr);

    const std::string vip = SavedClosedVip(songs, "Song.vip");
    const std::string otherVip = SavedClosedVip(other, "song.VIP");
    ASSERT_FALSE(vip.empty());
    ASSERT_FALSE(otherVip.empty());
    ui.QueueFileAnswer(vip);
    EXPECT_TRUE(MainFrame->SendCommand(ID_OPEN_VIP));
    ASSERT_EQ(VipCount(), 1);
    ProjektInfo* song = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts);

    const std::string session = m_dir + "/again.zub";
    struct Road {
        const char* name;
        std::function<void(const std::string&)> go;
        bool activates; // the session places the window as its line says instead
    };
    const std::vector<Road> roads = {
        {"O", [&](const std::string& p) { ui.QueueFileAnswer(p); MainFrame->SendCommand(ID_OPEN_VIP); }, true},
        {"W", [&](const std::string& p) { ui.QueueFileAnswer(p); MainFrame->SendCommand(ID_OPEN_WAV); }, true},
        {"Shift+L", [&](const std::string& p) { ui.QueueFileAnswer(p); MainFrame->SendCommand(ID_OPEN_HD_PROJEKT); }, true},
        {"recent file", [&](const std::string& p) {
             m_app->AddToRecentFileList(QString::fromStdString(p));
             MainFrame->SendCommand(ID_FILE_MRU_FILE1);
         }, true},
        {"drop", [&](const std::string& p) {
             MainFrame->OnDropFiles({QString::fromStdString(p)}, QPoint(-1, -1), Qt::NoModifier);
         }, true},
        {"session", [&](const std::string& p) {
             WriteBytes(session, Text("\"" + p + "\" 0 0 0 0 10 400 10 300 0 1\r\n"));
             LoadSessionFile(session.c_str(), 1, 0, 1);
         }, false},
    };
    struct Target {
        std::string path;
        ProjektInfo* open;
        bool otherFile;
        std::vector<const char*> roads;
    };
    const std::vector<Target> targets = {
        {vip, song, false, {"O", "W", "recent file", "drop", "session"}},
        {otherVip, song, true, {"O", "recent file", "drop", "session"}},
        {wav, take, false, {"W", "recent file", "drop", "session"}},
        {upper, take, false, {"W", "drop"}},
        {songs + "Take.HDP", take, false, {"Shift+L", "recent file"}},
    };
    for (const Target& t : targets)
        for (const Road& road : roads) {
            if (std::find_if(t.roads.begin(), t.roads.end(), [&](const char* n) { return std::string(n) == road.name; }) ==
                t.roads.end())
                continue;
            SCOPED_TRACE(std::string(road.name) + ": " + t.path);
            // The other project's window is the active one before.
            ProjektViews().BringToTop(t.open == song ? take : song);
            QApplication::processEvents();
            ui.ClearEvents();
            road.go(t.path);
            QApplication::processEvents();
            EXPECT_EQ(ProjectCount(), 1);
            EXPECT_EQ(VipCount(), 1);
            EXPECT_EQ(MainFrame->GetMDIClient()->subWindowList().size(), 2);
            if (road.activates) {
                EXPECT_EQ(static_cast<CFrameWnd*>(MainFrame->MDIGetActive()), FrameOfProjekt(t.open));
            }
            const std::vector<std::string> said = ui.BoxTexts();
            if (!t.otherFile) {
                EXPECT_TRUE(said.empty()) << ui.LastText();
                continue;
            }
            ASSERT_EQ(said.size(), 1u) << ui.LastText();
            EXPECT_NE(said[0].find("schon geöffnet"), std::string::npos) << said[0];
            EXPECT_NE(said[0].find(vip), std::string::npos) << said[0];
            EXPECT_NE(said[0].find(t.path), std::string::npos) << said[0];
        }
    // The WAV of another folder would become a second project "Take.HDP": it is told and not
    // opened either, on every road.
    for (const Road& road : roads) {
        if (std::string(road.name) == "O" || std::string(road.name) == "Shift+L")
            continue;
        SCOPED_TRACE(std::string(road.name) + ": " + otherWav);
        ui.ClearEvents();
        road.go(otherWav);
        QApplication::processEvents();
        EXPECT_EQ(ProjectCount(), 1);
        ASSERT_EQ(ui.BoxTexts().size(), 1u) << ui.LastText();
        EXPECT_NE(ui.BoxTexts()[0].find("Take.HDP ist schon geöffnet"), std::string::npos) << ui.BoxTexts()[0];
    }
}

// The items of the recent-file list as the Datei menu shows them when it opens: text and
// whether it can be chosen.
std::vector<std::pair<std::string, bool>> RecentFileItems(QAction** second = nullptr)
{
    QMenu* file = MainFrame->menuBar()->actions().value(0) ? MainFrame->menuBar()->actions()[0]->menu() : nullptr;
    if (!file)
        return {};
    emit file->aboutToShow();
    std::vector<std::pair<std::string, bool>> items;
    for (QAction* a : file->actions()) {
        const unsigned id = a->data().toUInt();
        if (id < ID_FILE_MRU_FILE1 || id > ID_FILE_MRU_FILE16)
            continue;
        EXPECT_EQ(id, ID_FILE_MRU_FILE1 + unsigned(items.size()));
        if (second && items.size() == 1)
            *second = a;
        items.emplace_back(a->text().toStdString(), a->isEnabled());
    }
    emit file->aboutToHide();
    return items;
}

// The recent-file list: each road that opens or saves a file the user named puts it first (the
// VIP open, W, Save and Save As), the Datei menu shows the entries with their names in its
// place (its own text, greyed, while the list is empty), an entry chosen there comes first
// again, and the list is the same after a restart.
TEST_F(OpenByTypeTest, TheRecentFileListShowsWhatTheRoadsPutFirstAndOutlivesARestart)
{
    Start({});
    using Items = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(RecentFileItems(), (Items{{"Zuletzt geöffnete Datei", false}}));

    const std::string folder = m_dir + "/a rather long folder name/for & the menu/";
    const std::string vip = SavedClosedVip(folder, "Song.vip");
    ASSERT_FALSE(vip.empty());
    const std::string wav = folder + "Take.wav", other = folder + "Other.wav";
    WriteBytes(wav, MakeWav(600, 44100));
    WriteBytes(other, MakeWav(600, 44100));
    struct Road {
        const char* name;
        std::function<void()> go;
        std::string expected;
    };
    const std::string copy = folder + "Copy.VIP";
    const std::vector<Road> roads = {
        {"O", [&] { ui.QueueFileAnswer(vip); MainFrame->SendCommand(ID_OPEN_VIP); }, vip},
        {"W", [&] { ui.QueueFileAnswer(wav); MainFrame->SendCommand(ID_OPEN_WAV); }, wav},
        {"Save of a WAV opened in place", [&] {
             ProjektInfo* p = OpenFileByType(other.c_str(), 1, 1);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(m_app->GetRecentFile(0), QString::fromStdString(wav)) << "a drop is no road of the list";
             MainFrame->SendCommand(ID_FILE_SAVE);
         }, other},
        {"Save As of the VIP", [&] {
             ProjektViews().BringToTop(ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts));
             QApplication::processEvents();
             ui.QueueFileAnswer(copy);
             MainFrame->SendCommand(ID_FILE_SAVE_AS);
         }, copy},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        road.go();
        QApplication::processEvents();
        EXPECT_EQ(m_app->GetRecentFile(0).toStdString(), road.expected);
    }
    ASSERT_EQ(m_app->GetRecentFileCount(), 4);
    QAction* second = nullptr;
    const Items items = RecentFileItems(&second);
    ASSERT_EQ(items.size(), 4u);
    const std::vector<std::string> order = {"Copy.VIP", "Other.wav", "Take.wav", "Song.vip"};
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].first);
        EXPECT_EQ(items[i].first.rfind("&" + std::to_string(i + 1) + " ", 0), 0u);
        // A long path shows its last folders and the name; a '&' of the path is no mnemonic.
        EXPECT_TRUE(QString::fromStdString(items[i].first).endsWith(QString::fromStdString("/for && the menu/" + order[i])));
        EXPECT_LE(items[i].first.size(), 3 + 40 + 1u);
        EXPECT_TRUE(items[i].second);
    }
    // Chosen in the menu, the second entry (the WAV, open already) comes first.
    ASSERT_NE(second, nullptr);
    second->trigger();
    EXPECT_EQ(m_app->GetRecentFile(0).toStdString(), other);
    EXPECT_EQ(m_app->GetRecentFile(1).toStdString(), copy);

    // At most eight entries; the oldest go.
    for (int i = 0; i < 6; ++i)
        m_app->AddToRecentFileList(QString::fromStdString(folder + "more" + std::to_string(i) + ".wav"));
    ASSERT_EQ(m_app->GetRecentFileCount(), 8);
    QStringList before;
    for (int i = 0; i < 8; ++i)
        before << m_app->GetRecentFile(i);
    EXPECT_EQ(before.last().toStdString(), copy);

    Shutdown();
    Start({});
    QStringList after;
    for (int i = 0; i < m_app->GetRecentFileCount(); ++i)
        after << m_app->GetRecentFile(i);
    EXPECT_EQ(after, before);
    EXPECT_EQ(RecentFileItems().size(), 8u);
}

TEST_F(OpenByTypeTest, RecentFileEntryOpensByTypeAndMovesToTheTop)
{
    Start({});
    const std::string wav = m_dir + "/recent/Old.wav";
    const std::string gone = m_dir + "/recent/Gone.wav";
    WriteBytes(wav, MakeWav(800, 32000));
    m_app->AddToRecentFileList(QString::fromStdString(wav));
    m_app->AddToRecentFileList(QString::fromStdString(gone));
    // Entry 2 is the older file; opening it puts it first again.
    EXPECT_TRUE(MainFrame->SendCommand(ID_FILE_MRU_FILE1 + 1));
    ASSERT_EQ(ProjectCount(), 1);
    ExpectWindowFor(ListFirst<ProjektInfo>(&SysBase->sb_Projekts), 800, 32000);
    EXPECT_EQ(m_app->GetRecentFile(0), QString::fromStdString(wav));
    // An entry whose file is gone opens nothing, is told with one box and leaves the list.
    ui.ClearEvents();
    EXPECT_TRUE(MainFrame->SendCommand(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(ProjectCount(), 1);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_TRUE(ui.ShownContaining(gone)) << ui.LastText();
    EXPECT_EQ(m_app->GetRecentFileCount(), 1);
    EXPECT_EQ(m_app->GetRecentFile(0), QString::fromStdString(wav));
}

// "W" takes compressed sound as well: its dialog and the import dialog offer the media formats
// first, and an MP3 chosen with "W" becomes a new hard-disk project as long as ffmpeg decodes it.
TEST_F(OpenByTypeTest, TheWavCommandOpensAnMp3AndTheDialogsListTheMediaFormats)
{
    Start({});
    UseMediaImport();
    fs::create_directories(m_dir + "/media");
    const std::string mp3 = m_dir + "/media/Song.mp3";
    ASSERT_TRUE(Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -ac 2 -ar 44100 "
                      "-c:a libmp3lame -b:a 128k '" + mp3 + "'"));
    const size_t decodedFrames = Output("ffmpeg -v error -i '" + mp3 + "' -f s16le -").size() / 4;
    ASSERT_GT(decodedFrames, 40000u);

    ui.QueueFileAnswer(mp3);
    ui.QueueFileAnswer(m_dir + "/media/Song.hdp");
    EXPECT_TRUE(MainFrame->SendCommand(ID_OPEN_WAV));
    ASSERT_FALSE(ui.Events().empty());
    const std::string filter = ui.Events()[0].filter;
    EXPECT_EQ(filter.rfind("Alle lesbaren Dateien|*.wav;", 0), 0u) << filter;
    for (const char* pattern : {"*.mp3", "*.flac", "*.ogg", "*.opus", "*.m4a", "*.mp4"})
        EXPECT_NE(filter.find(pattern), std::string::npos) << pattern;
    EXPECT_FALSE(ui.Shown(kWrongFormat));
    ASSERT_EQ(ProjectCount(), 1);
    ProjektInfo* song = ListFirst<ProjektInfo>(&SysBase->sb_Projekts);
    EXPECT_EQ(song->pi_Length, static_cast<int32_t>(decodedFrames));
    EXPECT_TRUE(fs::exists(m_dir + "/media/Song.HDP") || fs::exists(m_dir + "/media/Song.hdp"));

    ui.ClearEvents();
    ui.QueueFileAnswer(std::nullopt);
    EXPECT_TRUE(MainFrame->SendCommand(ID_IMPORT_SAMPLE));
    ASSERT_FALSE(ui.Events().empty());
    const std::string import = ui.Events()[0].filter;
    EXPECT_NE(import.find("*.aif"), std::string::npos) << import;
    for (const char* pattern : {"*.mp3", "*.flac", "*.ogg", "*.mp4"})
        EXPECT_NE(import.substr(0, import.find('|', import.find('|') + 1)).find(pattern), std::string::npos)
            << pattern << " in the first entry";
}

// A headerless raw file is raw data to the detection without the media module: opening it with
// "W" loads neither the module nor FFmpeg, as a WAV loads neither, and without the module no box
// speaks of FFmpeg. With the module the program's own raw dump (".DMP") still never loads it; any
// other name is the module's to judge, which finds no sound in raw samples. A FLAC goes to the
// module, which loads for it.
TEST_F(OpenByTypeTest, ARawFileIsKnownWithoutTheMediaModule)
{
    Start({});
    CanImportMediaFile = &CanImportMedia;
    ASSERT_FALSE(MediaModuleMapped()) << "loaded before this test";
    const std::string raw = m_dir + "/raw/take.raw", wav = m_dir + "/raw/take.wav";
    const std::string dump = m_dir + "/raw/TAKE.DMP";
    std::vector<char> samples(40000);
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const auto v = static_cast<int16_t>(std::lround(12000 * std::sin(double(i) * 0.01)));
        samples[i] = static_cast<char>(v & 0xFF);
        samples[i + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    WriteBytes(raw, samples);
    WriteBytes(dump, samples);
    WriteBytes(wav, MakeWav(800, 44100));

    UseMediaModule(nullptr, m_dir + "/none/" + MediaModuleFileName);
    ui.QueueFileAnswer(raw);
    EXPECT_TRUE(MainFrame->SendCommand(ID_OPEN_WAV));
    EXPECT_EQ(GetFileTypeOfPath(raw.c_str()), FT_RAW);
    for (const std::string& text : ui.BoxTexts())
        EXPECT_EQ(text.find("FFmpeg"), std::string::npos) << text;

    UseMediaModule(nullptr);
    ui.ClearEvents();
    EXPECT_NE(OpenFileByType(wav.c_str(), 1, 1), nullptr);
    ui.QueueFileAnswer(dump);
    EXPECT_TRUE(MainFrame->SendCommand(ID_OPEN_WAV));
    EXPECT_EQ(GetFileTypeOfPath(dump.c_str()), FT_RAW);
    EXPECT_FALSE(MediaModuleMapped());
    EXPECT_EQ(GetFileTypeOfPath(raw.c_str()), FT_RAW);

    const std::string flac = m_dir + "/raw/tone.flac";
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 1 -b 16 '" + flac + "' synth 0.2 sine 440"));
    EXPECT_EQ(GetFileTypeOfPath(flac.c_str()), FT_MEDIA);
    EXPECT_TRUE(MediaModuleMapped());
}

// Every container and codec sox and ffmpeg write that the media module decodes opens with "W"
// and comes in with "Importiere Sample...", whatever its name and first bytes: a W64 or VOC file
// is no raw data. The samples are what sox reads from the lossless files it wrote, and what
// ffmpeg decodes from the others (the same decoder as the module's: no tolerance for the lossy
// ones either). The same bytes under a name no media file has open alike.
TEST_F(OpenByTypeTest, EveryFormatTheMediaModuleDecodesOpensAndImports)
{
    Start({});
    UseMediaImport();
    UseMediaModule(nullptr);
    fs::create_directories(m_dir + "/media");
    const std::string sox = "sox -n -r 44100 -c 2 -b 16 '%s' synth 0.5 sine 440 sine 660 vol 0.5";
    const std::string ffmpeg = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=44100 -ac 2 ";
    struct Case {
        std::string name, make;
        bool soxReads; // the reference is sox's reading, else ffmpeg's decoding
    };
    const std::vector<Case> cases = {
        {"tone.w64", sox, true},
        {"tone.voc", sox, true},
        {"tone.au", sox, true},
        {"tone.caf", sox, true},
        {"tone.sph", sox, true},
        {"tone.flac", sox, true},
        {"tone.wv", sox, true},
        {"tone.ogg", sox, false},
        {"tone.mp3", ffmpeg + "-c:a libmp3lame -b:a 128k '%s'", false},
        {"tone.m4a", ffmpeg + "-c:a aac '%s'", false},
        {"tone.mka", ffmpeg + "-c:a pcm_s16le '%s'", false},
        {"tone.avi", ffmpeg + "-c:a pcm_s16le '%s'", false},
    };
    auto made = [](std::string command, const std::string& path) {
        command.replace(command.find("%s"), 2, path);
        return Shell(command);
    };
    auto newest = [this] {
        ProjektInfo* last = nullptr;
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            last = p;
        return last;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir + "/media/" + c.name;
        ASSERT_TRUE(made(c.make, path));
        const std::string read = c.soxReads ? "sox '" + path + "' -t s16 - 2>/dev/null"
                                            : "ffmpeg -v quiet -i '" + path + "' -f s16le -";
        const std::vector<uint8_t> bytes = OutputBytes(read);
        ChannelValues reference(bytes.size() / 2);
        for (size_t i = 0; i < reference.size(); ++i)
            reference[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
        ASSERT_GT(reference.size(), 40000u);
        // Without a name a media file has: the module judges the bytes.
        const std::string unnamed = m_dir + "/media/" + std::to_string(n) + ".bin";
        fs::copy_file(path, unnamed, fs::copy_options::overwrite_existing);
        for (const std::string& file : {path, unnamed}) {
            for (int command : {ID_OPEN_WAV, ID_IMPORT_SAMPLE}) {
                SCOPED_TRACE(file + (command == ID_OPEN_WAV ? " with W" : " imported"));
                ui.ClearEvents();
                const int before = ProjectCount();
                ui.QueueFileAnswer(file);
                ui.QueueFileAnswer(m_dir + "/media/P" + std::to_string(n++) + ".hdp");
                EXPECT_TRUE(MainFrame->SendCommand(command));
                EXPECT_FALSE(ui.Shown(kWrongFormat));
                for (const UiEvent& e : ui.Events())
                    EXPECT_NE(e.kind, UiEvent::Kind::RawImportLayout) << "asked for a raw layout";
                ASSERT_EQ(ProjectCount(), before + 1);
                ProjektInfo* p = newest();
                EXPECT_EQ(p->pi_SampleRate, 44100);
                SampleInfo* record = GetProjektSample(p, 0);
                ASSERT_NE(record, nullptr);
                EXPECT_TRUE(record->si_Flags & MEM_STEREO);
                EXPECT_EQ(int64_t(p->pi_Length) * 2, int64_t(reference.size()));
                EXPECT_TRUE(ReadChannel(record) == reference);
            }
        }
    }
}

// A FIFO, or a device, named like a sound file and picked on any road a file comes in by: none
// waits on it or reads it without end, each tells once that the file does not open (the video
// link in its own words), and nothing opens. Where the program would wait on the FIFO, the guard
// gives it an end after a bound, so the test fails instead of hanging.
TEST_F(OpenByTypeTest, NoRoadWaitsOnAFifoOrReadsADeviceNamedLikeASoundFile)
{
    Start({});
    UseMediaImport();
    const std::string folder = m_dir + "/roads/";
    fs::create_directories(folder);
    const auto pick = [this](unsigned command) {
        return [this, command](const std::string& path) {
            ui.QueueFileAnswer(path);
            EXPECT_TRUE(MainFrame->SendCommand(command));
        };
    };
    struct Road {
        const char* name;
        const char* extension;
        std::function<void(const std::string&)> go;
    };
    const std::vector<Road> roads = {
        {"Datei > Öffnen, WAV", "wav", pick(ID_OPEN_WAV)},
        {"Datei > Öffnen, MP3", "mp3", pick(ID_OPEN_WAV)},
        {"Importiere Sample", "wav", pick(ID_IMPORT_SAMPLE)},
        {"Importiere Sample, MP3", "mp3", pick(ID_IMPORT_SAMPLE)},
        {"Importiere Sample als Dump", "wav", pick(ID_IMPORT_SAMPLE_DUMP)},
        {"command line", "wav", [](const std::string& path) { OpenFileForUser(path.c_str()); }},
        {"drop on the frame", "wav",
         [](const std::string& path) {
             MainFrame->OnDropFiles({QString::fromStdString(path)}, QPoint(-1, -1), Qt::NoModifier);
         }},
        {"session", "wav",
         [&folder](const std::string& path) {
             const std::string session = folder + "last.zub";
             std::ofstream(session) << "\"" << path << "\" 0 0 0 0 0 0 100 100 0 1\r\n";
             LoadSessionFile(session.c_str(), 1, 0, 1);
         }},
        {"VIP aus Schnittliste", "EDL", pick(ID_IMPORT_EDL)},
        {"VIP aus TOC-Datei", "toc", pick(ID_IMPORT_TOC_VIP)},
        {"VIP aus CUE-Datei", "cue", pick(ID_IMPORT_TOC_VIP)},
        {"video link", "avi", [](const std::string& path) { OpenProjectVideo(nullptr, path.c_str()); }},
    };
    int n = 0;
    for (const Road& road : roads)
        for (const char* kind : {"fifo", "/dev/zero", "/dev/urandom"}) {
            const std::string path = folder + "pick" + std::to_string(++n) + "." + road.extension;
            SCOPED_TRACE(std::string(road.name) + ", " + kind + ": " + path);
            if (std::string(kind) == "fifo")
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            else
                fs::create_symlink(kind, path);
            ui.ClearEvents();
            bool released = false;
            {
                FifoRelease guard(path, std::chrono::seconds(20));
                road.go(path);
                released = guard.Released();
            }
            EXPECT_FALSE(released) << "the road waited on the FIFO";
            const std::vector<std::string> boxes = ui.BoxTexts();
            ASSERT_EQ(boxes.size(), 1u) << ui.LastText();
            const bool video = std::string(road.extension) == "avi";
            EXPECT_NE(boxes[0].find(video ? "LoadError" : "kann nicht geöffnet werden"), std::string::npos) << boxes[0];
            EXPECT_EQ(ProjectCount(), 0);
            EXPECT_TRUE(MainFrame->GetMDIClient()->subWindowList().isEmpty());
        }
}
