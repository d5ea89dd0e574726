// The partner link on a private session bus: two program instances' links and a small partner
// written here exchange announcements, answers, sync notices and withdrawals both ways; the two
// instances never link to each other, and a signal that names another bus than its sender's is
// not taken.
#include "shell/ui/partner/PartnerBus.h"

#include "engine/play/FillBuffers.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "engine/sync/Sync.h"
#include "engine/testing/PlaybackTesting.h"
#include "store/Dither.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/DriverWait.h"
#include "shell/Accel.h"
#include "shell/ViewKeys.h"
#include "platform/testing/TestFolders.h"
#include "platform/ui/Wnd.h"
#include "shell/OpenByType.h"
#include "shell/ui/App.h"
#include "shell/ui/partner/PartnerProgramLink.h"
#include "store/ProjektViews.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// A partner program as small as it can be: it answers announcements with its own, and records
// what it is told.
class TestPartner : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zubrano.PartnerLink")

public:
    TestPartner(const QDBusConnection& c, qulonglong window) : m_bus(c), m_window(window)
    {
        m_bus.registerObject(kPartnerPath, this, QDBusConnection::ExportScriptableSlots);
        m_bus.connect(QString(), kPartnerPath, kPartnerInterface, "Announce", this,
                      SLOT(OnAnnounce(qulonglong, qlonglong, QString, QDBusMessage)));
    }
    void Signal(const char* name, qulonglong window, qlonglong wParam, const QString& busName)
    {
        QDBusMessage s = QDBusMessage::createSignal(kPartnerPath, kPartnerInterface, name);
        s << window << wParam << busName;
        m_bus.send(s);
    }
    void Call(const QString& to, qlonglong code, qlonglong argument, const QString& path = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(to, kPartnerPath, kPartnerInterface, "Sync");
        m << code << argument << path;
        m_bus.send(m);
    }
    void Answer(const QString& to)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(to, kPartnerPath, kPartnerInterface, "Open");
        m << qlonglong(0) << m_window;
        m_bus.send(m);
    }

    std::vector<std::string> heard;

public Q_SLOTS:
    Q_SCRIPTABLE Q_NOREPLY void Open(qlonglong wParam, qulonglong window)
    {
        heard.push_back("open " + std::to_string(wParam) + " " + std::to_string(window));
    }
    Q_SCRIPTABLE Q_NOREPLY void Sync(qlonglong code, qlonglong argument, const QString& path)
    {
        heard.push_back("sync " + std::to_string(code) + " " + std::to_string(argument) +
                        (path.isEmpty() ? "" : " " + path.toStdString()));
    }

private Q_SLOTS:
    void OnAnnounce(qulonglong window, qlonglong wParam, const QString& busName, const QDBusMessage& message)
    {
        // Its own signals come back to it too.
        if (message.service() == m_bus.baseService())
            return;
        heard.push_back("announce " + std::to_string(window) + " " + std::to_string(wParam));
        Answer(busName);
    }

private:
    QDBusConnection m_bus;
    qulonglong m_window;
};

namespace {

struct Recorded : IPartnerRequests {
    ProjektInfo* project = nullptr;
    std::vector<std::string> log;
    ProjektInfo* CurrentProject() override { return project; }
    void ShowRange(ProjektInfo*, int32_t s, int32_t e) override
    {
        log.push_back("range " + std::to_string(s) + ".." + std::to_string(e));
    }
    void Arrange(int32_t top) override { log.push_back("arrange " + std::to_string(top)); }
};

// A private session bus for one test, ended with it. Its configuration keeps it in the test's
// temporary folder: the socket there and no service folders (the desktop's session bus listens
// in /tmp and makes a service folder in the runtime folder).
struct PrivateBus {
    QProcess daemon;
    QString address;
    std::filesystem::path home;
    PrivateBus()
    {
        std::error_code ignored;
        home = std::filesystem::temp_directory_path(ignored) / ("bus-" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::create_directories(home, ignored);
        const std::filesystem::path config = home / "session.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <keep_umask/>\n"
                                 "  <listen>unix:dir=" << home.string() << "</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n";
        daemon.start("dbus-daemon", {"--config-file=" + QString::fromStdString(config.string()), "--nofork",
                                     "--print-address=1"});
        if (!daemon.waitForStarted(5000))
            return;
        QElapsedTimer t;
        t.start();
        while (!daemon.canReadLine() && t.elapsed() < 10000)
            daemon.waitForReadyRead(200);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon.terminate();
        if (!daemon.waitForFinished(5000)) {
            daemon.kill();
            daemon.waitForFinished(5000);
        }
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

// A program instance's link on the bus, with the requests it obeys.
template <class Requests>
struct LinkedInstance {
    QString name;
    QDBusConnection connection;
    Requests requests;
    PartnerBus bus;
    PartnerLink link;
    LinkedInstance(const QString& address, const QString& n, PartnerWindow own)
        : name(n), connection(QDBusConnection::connectToBus(address, n)), bus(connection), link(bus, requests, own)
    {
    }
    ~LinkedInstance() { QDBusConnection::disconnectFromBus(name); }
    std::vector<PartnerWindow> Windows() const
    {
        const PartnerTable& t = link.Table();
        return {t.pt_Windows.begin(), t.pt_Windows.begin() + t.pt_Count};
    }
};
using Instance = LinkedInstance<Recorded>;

template <class F>
bool WaitFor(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QTest::qWait(10);
    return done();
}

// Lets every message under way arrive (each connection answers a ping through the daemon).
void Settle(std::initializer_list<QDBusConnection*> connections)
{
    for (QDBusConnection* c : connections)
        c->call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus.Peer", "Ping"));
    QTest::qWait(50);
}

// Tests write only inside their home: the private bus's socket lies there, the runtime folder
// (private to the user) too, and the bus makes no service folder in it.
TEST(PartnerBus, ThePrivateBusKeepsItsFilesInTheTestHome)
{
    const std::filesystem::path home = std::filesystem::path(std::getenv("HOME")).parent_path();
    auto inside = [&](const std::filesystem::path& p) {
        const std::string a = std::filesystem::weakly_canonical(p).string(), h = std::filesystem::weakly_canonical(home).string();
        return a.compare(0, h.size() + 1, h + "/") == 0;
    };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    EXPECT_TRUE(inside(runtime)) << runtime;
    EXPECT_EQ(std::filesystem::status(runtime).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    PrivateBus daemon;
    ASSERT_FALSE(daemon.address.isEmpty()) << "no private bus";
    const QString socket = daemon.address.section(',', 0, 0).section('=', 1);
    EXPECT_TRUE(daemon.address.startsWith("unix:path=")) << daemon.address.toStdString();
    EXPECT_TRUE(inside(socket.toStdString())) << daemon.address.toStdString();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(runtime) / "dbus-1"));
}

TEST(PartnerBus, TwoInstancesAndAPartnerRunTheOpenSyncAndCloseExchangeBothWays)
{
    PrivateBus daemon;
    ASSERT_FALSE(daemon.address.isEmpty()) << "no private bus";
    const SyncSettingsRecord savedSync = SyncSettings;
    {
        auto a = std::make_unique<Instance>(daemon.address, "zub-a", 1001);
        auto b = std::make_unique<Instance>(daemon.address, "zub-b", 2002);
        ASSERT_TRUE(a->connection.isConnected());
        ASSERT_TRUE(a->bus.Attach(&a->link));
        ASSERT_TRUE(b->bus.Attach(&b->link));
        QDBusConnection pc = QDBusConnection::connectToBus(daemon.address, "zub-partner");
        TestPartner partner(pc, 3003);

        // A starts: B ignores the announcement (wParam 1), the partner answers with its window
        // and A answers that once.
        a->link.RegisterPartnerMessages();
        ASSERT_TRUE(WaitFor([&] { return a->link.Table().pt_Count == 1; }));
        EXPECT_EQ(a->Windows(), (std::vector<PartnerWindow>{3003}));
        ASSERT_TRUE(WaitFor([&] { return partner.heard.size() >= 2; }));
        EXPECT_EQ(partner.heard, (std::vector<std::string>{"announce 1001 1", "open 1 1001"}));
        EXPECT_TRUE(b->Windows().empty());

        // The partner announces itself: B lists it and answers; A has it already and stays quiet.
        partner.heard.clear();
        partner.Signal("Announce", 3003, 0, pc.baseService());
        ASSERT_TRUE(WaitFor([&] { return b->link.Table().pt_Count == 1; }));
        Settle({&a->connection, &b->connection, &pc});
        EXPECT_EQ(partner.heard, (std::vector<std::string>{"open 1 2002"}));
        EXPECT_EQ(a->Windows(), (std::vector<PartnerWindow>{3003}));

        // A signal naming another instance's bus is not taken.
        partner.Signal("Announce", 4004, 0, b->bus.BusName());
        Settle({&a->connection, &b->connection, &pc});
        EXPECT_EQ(a->link.Table().pt_Count, 1);

        // Notices from both instances reach the partner; positions over SyncFX.
        partner.heard.clear();
        SyncSettings.SyncFX = 2.0;
        SetPartnerLink(&a->link);
        NotifyPartnersPlayFrom(10000);
        SetPartnerLink(&b->link);
        NotifyPartnersHdSaved("/music/take.wav");
        SetPartnerLink(nullptr);
        ASSERT_TRUE(WaitFor([&] { return partner.heard.size() == 2; }));
        // Two connections: their messages may arrive in either order.
        std::sort(partner.heard.begin(), partner.heard.end());
        EXPECT_EQ(partner.heard, (std::vector<std::string>{"sync 101 5000", "sync 304 0 /music/take.wav"}));

        // Requests from the partner to each instance.
        ProjektInfo wave{};
        wave.pi_Kind = PK_WAVE;
        wave.pi_SampleRate = 1000;
        wave.pi_Length = 100000;
        b->requests.project = &wave;
        partner.Call(b->bus.BusName(), 106, 1000);
        partner.Call(b->bus.BusName(), 107, 2500);
        partner.Call(a->bus.BusName(), 105, 30);
        partner.Call(a->bus.BusName(), 77, 1);
        ASSERT_TRUE(WaitFor([&] { return b->requests.log.size() == 1 && a->requests.log.size() == 1; }));
        EXPECT_EQ(b->requests.log, (std::vector<std::string>{"range 1000..2500"}));
        EXPECT_EQ(wave.pi_RangeInfo.ri_Left, 1000);
        EXPECT_EQ(a->requests.log, (std::vector<std::string>{"arrange 30"}));

        // The partner withdraws: both forget it. B withdraws: the partner hears nothing it must
        // answer, and A's table is not touched by it.
        partner.Signal("Withdraw", 3003, 0, pc.baseService());
        ASSERT_TRUE(WaitFor([&] { return a->Windows().empty() && b->Windows().empty(); }));
        partner.heard.clear();
        b->link.BroadcastPartnerClose();
        Settle({&a->connection, &b->connection, &pc});
        EXPECT_TRUE(partner.heard.empty());
        QDBusConnection::disconnectFromBus("zub-partner");
    }
    SyncSettings = savedSync;
}

// "Halbe Bildschirmhöhe" puts the main window on the upper half of its screen and hands the
// half height to the partners (105), so that they take the lower half; with the sync flags'
// external lock only the window moves.
TEST(PartnerBus, HalfScreenHandsTheLowerHalfToThePartners)
{
    PrivateBus daemon;
    ASSERT_FALSE(daemon.address.isEmpty()) << "no private bus";
    const SyncSettingsRecord savedSync = SyncSettings;
    {
        Instance program(daemon.address, "zub-program", 1001);
        ASSERT_TRUE(program.bus.Attach(&program.link));
        QDBusConnection pc = QDBusConnection::connectToBus(daemon.address, "zub-partner");
        TestPartner partner(pc, 3003);
        program.link.RegisterPartnerMessages();
        ASSERT_TRUE(WaitFor([&] { return program.link.Table().pt_Count == 1 && partner.heard.size() == 2; }));
        SetPartnerLink(&program.link);
        QWidget main;
        main.show();
        const QRect full = main.screen()->availableGeometry();
        const int half = (full.height() + QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight)) / 2;
        for (bool locked : {false, true}) {
            SCOPED_TRACE(locked ? "locked" : "free");
            partner.heard.clear();
            SyncSettings.SyncFlags = locked ? SYNC_EXTERNAL_LOCK : 0;
            main.setGeometry(full.left() + 100, full.top() + 100, 300, 200);
            EXPECT_EQ(ArrangeHalfScreen(&main), half);
            EXPECT_EQ(main.geometry(), QRect(full.left(), full.top(), full.width(), half));
            if (!locked)
                ASSERT_TRUE(WaitFor([&] { return !partner.heard.empty(); }));
            Settle({&program.connection, &pc});
            EXPECT_EQ(partner.heard, locked ? std::vector<std::string>{}
                                            : std::vector<std::string>{"sync 105 " + std::to_string(half)});
        }
        SetPartnerLink(nullptr);
        QDBusConnection::disconnectFromBus("zub-partner");
    }
    SyncSettings = savedSync;
}

// At start-up in the mode that opens a VIP with the record dialog, a partner program that runs
// keeps both closed. Its answer to the announcement comes through the bus, so start-up waits for
// it: a partner that answers at once is listed and nothing opens; without one the VIP opens
// once the partners have had their time.
struct StartupApp : CZub4App {
    int startupVips = 0;
    void OpenStartupVip(CMainFrame*) override { ++startupVips; }
};

QString g_startupBus;
std::unique_ptr<Instance> g_startupLink;

PartnerLink* OpenStartupLink()
{
    g_startupLink = std::make_unique<Instance>(g_startupBus, "zub-program", 1001);
    return g_startupLink->bus.Attach(&g_startupLink->link) ? &g_startupLink->link : nullptr;
}

void CloseStartupLink(PartnerLink*)
{
    g_startupLink.reset();
}

TEST(PartnerBus, StartUpWaitsForThePartnersAnswersBeforeItOpensTheRecordingVip)
{
    PrivateBus daemon;
    ASSERT_FALSE(daemon.address.isEmpty()) << "no private bus";
    g_startupBus = daemon.address;
    const std::string config = MakeTestFolder("zub_partner_start_");
    ASSERT_FALSE(config.empty());
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::filesystem::create_directories(config + "/zubrano");
    std::ofstream(config + "/zubrano/zubrano.ini") << "[Factors]\nFlags=" << FLAG_VIP_AND_RECORD_AT_START << "\n";
    CWinApp* previousApp = AfxGetApp();
    IProjektViews* savedViews = SetProjektViews(nullptr);
    SetProjektViews(savedViews);
    const OpenFileHooks savedOpenHooks = gOpenFileHooks;
    const PartnerLinkProvider savedProvider = InstalledPartnerLinkProvider();
    SetPartnerLinkProvider({&OpenStartupLink, &CloseStartupLink});

    for (bool partnerRuns : {true, false}) {
        SCOPED_TRACE(partnerRuns ? "a partner runs" : "no partner");
        std::unique_ptr<TestPartner> partner;
        if (partnerRuns)
            partner = std::make_unique<TestPartner>(QDBusConnection::connectToBus(daemon.address, "zub-partner"), 3003);
        {
            StartupApp app;
            ASSERT_TRUE(app.InitInstance());
            ASSERT_NE(g_startupLink, nullptr);
            if (partnerRuns) {
                ASSERT_TRUE(WaitFor([&] { return g_startupLink->link.Table().pt_Count == 1; }));
                QCoreApplication::processEvents();
                EXPECT_EQ(app.startupVips, 0);
            } else {
                ASSERT_TRUE(WaitFor([&] { return app.startupVips > 0; }));
                EXPECT_EQ(app.startupVips, 1);
                EXPECT_EQ(g_startupLink->link.Table().pt_Count, 0);
            }
            if (app.m_pMainWnd && app.m_pMainWnd->GetSafeHwnd())
                app.m_pMainWnd->GetSafeHwnd()->close();
            QCoreApplication::processEvents();
            app.ExitInstance();
            QCoreApplication::processEvents();
        }
        partner.reset();
        QDBusConnection::disconnectFromBus("zub-partner");
    }

    SetPartnerLinkProvider(savedProvider);
    SetProjektViews(savedViews);
    gOpenFileHooks = savedOpenHooks;
    AfxSetApp(previousApp);
    if (oldXdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
}

// Request 202 from a partner opens an existing WAV file in place in a window of its own, after
// the main window's title has named it; the file's folder and name become the file dialogs'.
// A file that is gone opens nothing and says nothing; one that is no WAV gets the store's box.
class PartnerLoadFileTest : public StoreFixture {};

TEST_F(PartnerLoadFileTest, LoadFileRequestOpensAWavInPlace)
{
    PrivateBus daemon;
    ASSERT_FALSE(daemon.address.isEmpty()) << "no private bus";
    QWidget mainWindow;
    CWnd main(&mainWindow);
    CWnd* savedMain = AfxGetMainWnd();
    AfxSetMainWnd(&main);
    const std::string wav = folder + "Take 1.wav";
    wavtest::WriteFile(wav, wavtest::TestWav(2, 44100, 5000).b);
    // An older play list under a WAV's name: the store knows it, but not as a WAV.
    const std::string text = folder + "list.wav";
    std::ofstream(text, std::ios::binary) << "ZELNPLAY" << std::string(64, '\0');
    {
        LinkedInstance<ShellPartnerRequests> program(daemon.address, "zub-program", 1001);
        ASSERT_TRUE(program.bus.Attach(&program.link));
        QDBusConnection pc = QDBusConnection::connectToBus(daemon.address, "zub-partner");
        TestPartner partner(pc, 3003);

        struct Case {
            std::string path;
            int projects;     // open afterwards
            bool wrongFormat; // the store's box
        };
        const Case cases[] = {
            {wav, 1, false},
            {folder + "gone.wav", 1, false},
            {text, 1, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            mainWindow.setWindowTitle(QString());
            const size_t boxes = ui.BoxTexts().size();
            partner.Call(program.bus.BusName(), PARTNER_LOADFILE, 0, QString::fromStdString(c.path));
            const QString title = QString::fromStdString("Receive: CM_LOAD_FILE '" + c.path + "'");
            ASSERT_TRUE(WaitFor([&] { return mainWindow.windowTitle() == title; }));
            EXPECT_EQ(SysBase->sb_ProjektCount, c.projects);
            EXPECT_EQ(ui.Shown("Falsches Datei-Format!"), c.wrongFormat);
            if (!c.wrongFormat)
                EXPECT_EQ(ui.BoxTexts().size(), boxes) << ui.LastText();
        }
        ProjektInfo* opened = ListFirst<ProjektInfo>(&SysBase->sb_Projekts);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->pi_Kind, PK_WAVE);
        EXPECT_EQ(opened->pi_Length, 5000);
        EXPECT_EQ(std::string(LastFileName), "list.wav");
        EXPECT_EQ(std::string(Settings.HDDirectory), folder);
        QDBusConnection::disconnectFromBus("zub-partner");
    }
    AfxSetMainWnd(savedMain);
}

// The partners hear of a play from its start (101, 102) to its stop (103): one the user starts
// with the held Insert key and stops with its release, even while the busy mark of a partner's
// request stands, and one that runs to the end of the project by itself.
class PartnerPlayNoticesTest : public StoreFixture {
protected:
    PrivateBus daemon;
    SyncSettingsRecord savedSync = SyncSettings;
    ProjektInfo* project = nullptr;

    void SetUp() override
    {
        StoreFixture::SetUp();
        SyncSettings.SyncFX = 1.0;
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
        enginetest::ResetPlaybackState();
        Settings.PlayDevice = 0;
        Settings.RamBuffer = 441;
        Settings.TestBuffer = 441;
        Settings.RealTimeBufferSize = 441;
        Settings.BufferNumber = 4;
        Settings.ScrubbingMode = 0;
        Settings.DitherFlags = DITHER_NONE;
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | 0x3u);

        NewProjektInfo r{};
        r.np_Length = 441000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = "notices.rap";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        project = CreateProjekt(&r);
        ASSERT_NE(project, nullptr);
        // From 50 ms before the end (9950 ms in).
        project->pi_RangeInfo.ri_Left = project->pi_RangeInfo.ri_Right = project->pi_Length - 2205;
    }
    void TearDown() override
    {
        SetPartnerLink(nullptr);
        PlayWhileHeld = 0;
        CloseAllAOU();
        SetDriverMessageHandler(nullptr, nullptr);
        DriverShutdown();
        ResetVirtualDevices();
        SyncSettings = savedSync;
        StoreFixture::TearDown();
    }
    // The program's link on the bus, answered by the partner and installed as the program's own.
    void Link(Instance& program, TestPartner& partner)
    {
        ASSERT_TRUE(program.bus.Attach(&program.link));
        program.link.RegisterPartnerMessages();
        ASSERT_TRUE(WaitFor([&] { return program.link.Table().pt_Count == 1 && partner.heard.size() == 2; }));
        SetPartnerLink(&program.link);
        partner.heard.clear();
    }
};

TEST_F(PartnerPlayNoticesTest, AUsersPlayIsAnnouncedFromItsStartToItsStop)
{
    ASSERT_FALSE(daemon.address.isEmpty()) << "no private bus";
    Instance program(daemon.address, "zub-program", 1001);
    QDBusConnection pc = QDBusConnection::connectToBus(daemon.address, "zub-partner");
    {
        TestPartner partner(pc, 3003);
        Link(program, partner);

        // Started with the held key while a partner's request holds the busy mark.
        PartnerLinkBusy = 1;
        EXPECT_EQ(HandleViewKeyDown(project, vk::Insert, 0, 0), 1);
        ASSERT_TRUE(PlayActive);
        EXPECT_EQ(HandleViewKeyUp(project, vk::Insert, 0, 0, false), 1);
        EXPECT_FALSE(PlayActive);
        EXPECT_TRUE(drivertest::PumpUntil([] { return AllAOUBuffersBack() != 0; }));
        ASSERT_TRUE(WaitFor([&] { return partner.heard.size() >= 3; }));
        Settle({&program.connection, &pc});
        EXPECT_EQ(partner.heard, (std::vector<std::string>{"sync 101 9950", "sync 102 0", "sync 103 0"}));
    }
    QDBusConnection::disconnectFromBus("zub-partner");
}

// The play command plays the project's play mode: without a stopping mode it loops its range and
// never ends by itself, so this play is a play-once.
TEST_F(PartnerPlayNoticesTest, APlayThatRunsToItsEndIsAnnouncedStopped)
{
    ASSERT_FALSE(daemon.address.isEmpty()) << "no private bus";
    Instance program(daemon.address, "zub-program", 1001);
    QDBusConnection pc = QDBusConnection::connectToBus(daemon.address, "zub-partner");
    {
        TestPartner partner(pc, 3003);
        Link(program, partner);

        project->pi_PlayMode = PM_ONCE;
        ASSERT_EQ(TogglePlay(project, 0), 1);
        ASSERT_TRUE(PlayActive);
        ASSERT_TRUE(drivertest::PumpUntil([] { return !PlayActive; })) << "the play never ended";
        EXPECT_EQ(AOUTable[0].pu_EndState, END_LASTBACK);
        EXPECT_EQ(PlayToggleState, 0);
        ASSERT_TRUE(WaitFor([&] { return partner.heard.size() >= 3; }));
        Settle({&program.connection, &pc});
        EXPECT_EQ(partner.heard, (std::vector<std::string>{"sync 101 9950", "sync 102 0", "sync 103 0"}));
        EXPECT_TRUE(drivertest::PumpUntil([] { return AllAOUBuffersBack() != 0; }));
    }
    QDBusConnection::disconnectFromBus("zub-partner");
}

} // namespace

#include "PartnerBusTests.moc"
