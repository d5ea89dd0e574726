#include "shell/ui/App.h"
#include "platform/CommandIds.h"
#include "shell/ui/partner/PartnerBus.h"
#include "shell/ui/partner/PartnerProgramLink.h"
#include "shell/ui/dialogs/SystemDialogs.h"

#include "mixer/VipMixer.h"
#include "mixer/ui/MixerWindow.h"
#include "edit/ui/RecordDlg.h"
#include "shell/NewVip.h"

#include <QGuiApplication>
#include <QTimer>

#include <memory>

#include "store/Dither.h"
#include "engine/EngineState.h"
#include "engine/sync/Sync.h"
#include "platform/Driver.h"
#include "platform/Files.h"
#include "platform/ProgramEnding.h"
#include "platform/ui/Print.h"
#include "store/AppProfile.h"
#include "shell/CommandLine.h"
#include "shell/OpenByType.h"
#include "shell/ProjektDoc.h"
#include "shell/ProjektTitle.h"
#include "shell/Session.h"
#include "store/Settings.h"
#include "store/FolderSettings.h"
#include "shell/ui/DocTemplate.h"
#include "shell/ui/ShellFileType.h"
#include "store/FileType.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/Shortcuts.h"
#include "shell/ui/UiBridgeQt.h"
#include "shell/ui/dialogs/MemoryDlg.h"
#include "shell/ui/dialogs/ProgressDlg.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/StatusBar.h"
#include "shell/ui/ToolWindows.h"
#include "shell/ui/WindowPlacement.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/ProjektChangeBatch.h"
#include "store/ProjektViews.h"
#include "store/Paths.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"
#include "store/VirtualInputFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QEventLoop>
#include <QFont>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

QFont* ProgramFontObject = nullptr;
std::mutex* EventQueueLock = nullptr;

namespace {

// How many files the program may hold open at once (project, channel and overview files).
constexpr rlim_t kFileHandles = 254;

// Shown when the sample store cannot be set up: nothing else can run without it.
constexpr const char* kCannotStartText =
    "Das Programm kann nicht gestartet werden: Nicht genügend Speicher für die Sample-Verwaltung.";

int g_signalPipe[2] = {-1, -1};

// The signals that stop the program the way a close does: a logout's or a shut-down's SIGTERM,
// Ctrl+C's SIGINT, and the SIGHUP of a terminal that was closed under it (whose default action
// would end the program at once, without keeping anything).
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnTerminateSignal(int)
{
    const int saved = errno;
    char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
    errno = saved;
}

// How often, and how far apart, the stop signal's close is tried again while the main window
// refuses it: a close during playback only stops the play, and the projects can close once the
// output units have their buffers back (the frame's timer closes the units).
constexpr int kSignalCloseTries = 200;
constexpr int kSignalCloseRetryMs = 50;

// Whether start-up is still opening its files. The frame is put on the screen before that, and
// the window system's events taken then can bring the stop signal's handler in.
bool g_startingUp = false;

// From the stop signal on no box waits for an answer: every modal window open is cancelled.
void CancelModalWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isModal())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
    }
}

void CloseForTheStopSignal(QWidget* mainWindow, int triesLeft)
{
    auto again = [mainWindow](int tries) {
        QTimer::singleShot(kSignalCloseRetryMs, mainWindow, [mainWindow, tries] { CloseForTheStopSignal(mainWindow, tries); });
    };
    // A close before the start-up's files are open would write a session without them: it waits.
    if (g_startingUp) {
        again(triesLeft);
        return;
    }
    // An operation that hands the events to the loop between its steps (a Save As writing its
    // copy) runs beneath this call: a close now would take its projects away under it, and the
    // session would name its temporary copy. Its progress was cancelled with the other modal
    // windows; the close waits until it has returned, cut short or done, and a box it opens
    // meanwhile is cancelled too.
    if (ForegroundJobProgress::InsideAStep()) {
        CancelModalWindows();
        again(triesLeft);
        return;
    }
    // A dialog's own loop still runs beneath the main one (a progress dialog waits for its
    // worker to stop): it is cancelled again and the close waits for it, as long as the tries
    // last.
    if (QThread::currentThread()->loopLevel() > 1 && triesLeft > 1) {
        CancelModalWindows();
        again(triesLeft - 1);
        return;
    }
    if (mainWindow->close() || triesLeft <= 1)
        return;
    again(triesLeft - 1);
}

// How long the start-up waits for the window system to put the frame on the screen. A frame
// placed minimised never comes, and the start goes on without it after this.
constexpr qint64 kFrameOnScreenWaitMs = 10000;

// Lets the window system map and paint the frame before the start-up opens its files: a large
// file's overview takes minutes to build, and a start that shows nothing meanwhile looks like
// one that failed. Only the window system's own events are taken here; the user's input and the
// stop signal wait for the event loop, which runs once the start-up's files are open, so no
// close can come before the session is read.
void PutFrameOnScreen(QWidget* frame)
{
    QWindow* window = frame->windowHandle();
    if (!window || !frame->isVisible() || frame->isMinimized())
        return;
    const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
    QElapsedTimer waited;
    waited.start();
    while (!window->isExposed() && waited.elapsed() < kFrameOnScreenWaitMs) {
        QCoreApplication::processEvents(flags);
        if (!window->isExposed())
            QThread::msleep(5);
    }
    // The expose asked for a paint; it is done before anything long begins.
    QCoreApplication::processEvents(flags);
}

ProjektInfo* OpenCommandLineFile(const char* path)
{
    // The start-up session may have opened this file already, minimised (a WAV opened in place
    // is a project of another name, which a second open would refuse): that project comes to
    // the front instead.
    if (ProjektInfo* open = FindOpenProjektOfFile(path)) {
        ProjektViews().ShowProjektWindow(open);
        ProjektViews().BringToTop(open);
        return open;
    }
    return OpenFileForUser(path);
}

} // namespace

void InstallTerminateHandler(QWidget* mainWindow)
{
    // Whatever happens here, a signal held back since main started is let through at the end:
    // to the handler when it is in place, otherwise to its default action.
    // Both ends never wait: the handler's write into a full pair (a burst of signals while the
    // main thread is busy) is dropped, as one byte waiting already says enough, where a waiting
    // write would stop the main thread inside its handler for good.
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        ReleaseTerminateSignals();
        return;
    }
    // One window takes the signal: a later main window (a test's) takes it over.
    static QPointer<QSocketNotifier> installed;
    delete installed.data();
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, mainWindow);
    installed = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [mainWindow] {
        // However many signals came, they are one stop.
        char bytes[64];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // From here on no box waits for an answer: one already open is cancelled, later ones
        // are answered unseen, and the close saves what it can.
        ProgramEnding = true;
        SetProgramIsEnding(true);
        if (auto* bridge = dynamic_cast<QtUiBridge*>(&GetUiBridge()))
            bridge->SetEnding(true);
        CancelModalWindows();
        // The close runs once the cancelled boxes' loops have returned to their callers.
        QTimer::singleShot(0, mainWindow, [mainWindow] { CloseForTheStopSignal(mainWindow, kSignalCloseTries); });
    });
    // Without SA_RESTART: a call of the main thread that waits on something outside (an open
    // of a FIFO, a read of a pipe, in a library) returns with EINTR when the signal comes, and
    // its failure goes back to the event loop, which takes the signal; restarted, it would wait
    // on and the signal would never be answered.
    struct sigaction sa = {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (const int stop : kStopSignals)
        sigaction(stop, &sa, nullptr);
    ReleaseTerminateSignals();
}

void HoldTerminateSignals()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int stop : kStopSignals)
        sigaddset(&held, stop);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void ReleaseTerminateSignals()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int stop : kStopSignals)
        sigaddset(&held, stop);
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

CZub4App* GetZub4App()
{
    return dynamic_cast<CZub4App*>(AfxGetApp());
}

CDocument* NewProjektWindow()
{
    CWinApp* app = AfxGetApp();
    return app ? app->OnFileNew() : nullptr;
}

ProjektInfo* OpenFileForUser(const char* path)
{
    if (CZub4App* app = GetZub4App())
        return app->OpenUserFile(path);
    return OpenFileByType(path, 1, 1);
}

namespace {

constexpr int kImportTitleId = 61275;  // "Projekt importieren..."
constexpr int kImportFilterId = 61433; // "WAV, AIFF,MPEG(*.wav;*.aif;*.mpg)|..."

void ImportSample(int detectType)
{
    // The chosen folder becomes the import folder of the next dialog (and is saved at exit).
    char name[kMaxPathChars] = "";
    if (!FileOpenPreviewDialogByText(kImportTitleId, Settings.ImportDirectory, name,
                                     FilterWithMediaFormats(kImportFilterId).c_str()))
        return;
    char path[kMaxPathChars];
    std::snprintf(path, sizeof path, "%s", PathBuffer);
    ContinueFlag = 1;
    AbortCheckOn = 1;
    ProjektInfo* project = ImportAudioFile(path, 0, 1, 1, detectType);
    if (project && ContinueFlag == 1)
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(QString::fromUtf8(path));
    AbortCheckOn = 0;
    ContinueFlag = 1;
}

} // namespace

void ImportSampleCommand()
{
    ImportSample(1);
}

void ImportSampleDumpCommand()
{
    ImportSample(0);
}

CZub4App::CZub4App() : CWinApp(nullptr)
{
    // The settings path is fixed before anything runs, so every profile access of start-up
    // already lands in the program's own file.
    InitSettingsPath("zubrano");
    RegisterCommands();
}

CZub4App::~CZub4App() = default;

int32_t CZub4App::GetIniInt(const char* section, const char* key, int32_t def)
{
    return ::GetIniInt(section, key, def);
}

QString CZub4App::GetIniString(const char* section, const char* key, const char* def)
{
    return QString::fromStdString(::GetIniString(section, key, def));
}

int CZub4App::WriteIniInt(const char* section, const char* key, int32_t value)
{
    return ::WriteIniInt(section, key, value);
}

int CZub4App::WriteIniString(const char* section, const char* key, const char* text)
{
    return ::WriteIniString(section, key, text);
}

QStringList CZub4App::CommandLineArguments() const
{
    return m_arguments;
}

void CZub4App::RegisterCommands()
{
    // 57648 is also called directly by every creator of a project window.
    AddCommand(ID_WINDOW_NEW, [] { NewProjektWindow(); });
    AddCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, [this](unsigned id) { OpenRecentFileCommand(id); });
    AddCommand(ID_LANGUAGE_GERMAN, [] { SwitchLanguage(0); });
    AddCommand(ID_LANGUAGE_ENGLISH, [] { SwitchLanguage(1); });
    AddUpdate(ID_LANGUAGE_GERMAN, [](CCmdUI* ui) {
        ui->Enable(true);
        ui->SetCheck(0);
    });
    AddUpdate(ID_LANGUAGE_ENGLISH, [](CCmdUI* ui) {
        ui->Enable(true);
        ui->SetCheck(0);
    });
    // File Close reaches the application only when no project window took it: nothing to do.
    AddEmptyCommand(ID_FILE_CLOSE);
    AddCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    AddCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    AddCommand(ID_FILE_PRINT_SETUP, [] {
        CWnd* main = AfxGetMainWnd();
        RunPrintSetupDialog(main ? main->GetSafeHwnd() : nullptr);
    });
    AddCommand(ID_IMPORT_SAMPLE, [] { ImportSampleCommand(); });
    AddCommand(ID_IMPORT_SAMPLE2, [] { ImportSampleCommand(); });
    AddCommand(ID_IMPORT_SAMPLE_DUMP, [] { ImportSampleDumpCommand(); });
    AddCommand(ID_MEMORY_OVERVIEW, [] { MemoryOverviewCommand(); });
    AddCommand(ID_APP_ABOUT, [] { RunAboutDialog(); });
    AddCommand(ID_SYSTEM_SETTINGS, [] { SystemSettingsCommand(); });
}

void CZub4App::OpenRecentFileCommand(unsigned id)
{
    const QString path = GetRecentFile(static_cast<int>(id - ID_FILE_MRU_FILE1));
    if (path.isEmpty())
        return;
    const QByteArray file = path.toUtf8();
    if (OpenFileForUser(file.constData())) {
        AddToRecentFileList(path); // moves it to the top
        return;
    }
    // The open has said why the file did not open. A file that is gone, or no longer one the
    // program reads, leaves the list; one that is there and of its kind (a question answered
    // with "Abbruch", a damaged project the user may mend) stays.
    if (!FileExists(file.constData()) || GetFileTypeOfPath(file.constData()) == FT_UNKNOWN)
        RemoveFromRecentFileList(path);
}

void CZub4App::CreateProgramFont()
{
    delete ProgramFontObject;
    ProgramFontObject = nullptr;
    if (ProgramFont.lfHeight == 0)
        return;
    auto* font = new QFont(QString::fromUtf8(ProgramFont.lfFaceName));
    // A logical height is a pixel height either way; negative means the character height.
    font->setPixelSize(ProgramFont.lfHeight < 0 ? -ProgramFont.lfHeight : ProgramFont.lfHeight);
    if (ProgramFont.lfWeight > 0)
        font->setWeight(static_cast<QFont::Weight>(std::clamp(ProgramFont.lfWeight, 1, 1000)));
    font->setItalic(ProgramFont.lfItalic != 0);
    font->setUnderline(ProgramFont.lfUnderline != 0);
    ProgramFontObject = font;
}

void CZub4App::ShowMainFrame()
{
    const int32_t show = LoadWindowPlacement(MainFrame, "Main", 1);
    MainFrame->ShowWindow(show);
    MainFrame->UpdateWindow();
}

void CZub4App::ProcessProgramCommandLine()
{
    std::vector<std::string> args;
    for (const QString& arg : CommandLineArguments())
        args.push_back(arg.toStdString());
    CommandLineActions actions;
    actions.OpenFile = OpenCommandLineFile;
    // Zooming a range into view belongs to the project view; the range is set all the same.
    actions.ShowRange = nullptr;
    m_nCommandLineProjekte = ProcessCommandLine(args, actions);
}

ProjektInfo* CZub4App::OpenUserFile(const char* path)
{
    return OpenFileByType(path, 1, 1);
}

bool CZub4App::InitInstance()
{
    QCoreApplication::setApplicationName("zubrano");
    // Until this returns, whichever way, a stop signal's close waits.
    struct StartingUp {
        StartingUp() { g_startingUp = true; }
        ~StartingUp() { g_startingUp = false; }
    } startingUp;
    // The services the libraries offer each other, the driver's message pump and the bridge
    // that core code's messages and questions take among them, are connected by the program
    // (app/) before this runs.

    // The mixer's skin folder; the media libraries need no set-up call.
    InitMixerSkins();

    // The framework's own profile keeps the recent-file list; a read-only copy would make every
    // exit fail to save it.
    InitSettingsPath("zubrano");
    SetFrameworkProfilePath(QString::fromStdString(GetSettingsFolder()) + "zubrano-framework.ini");
    {
        const QByteArray fw = GetFrameworkProfilePath().toUtf8();
        const uint32_t attributes = FileGetAttributes(fw.constData());
        if (attributes != FileAttrInvalid && (attributes & FileAttrReadOnly))
            FileSetAttributes(fw.constData(), attributes & ~uint32_t(FileAttrReadOnly));
    }

    if (!InitPrim()) {
        MsgBoxText(kCannotStartText);
        return false;
    }
    // What a killed run left behind: its undo copies, internal clip, temporary save and
    // settings files.
    CleanUpAfterCrash(GetSettingsFolder().c_str());
    // The engine's program-wide start values (time-code rate, unit numbers) follow the store's.
    InitEngineState();

    // The program's own resources (strings, menus, tool bars, accelerators, and the pictures,
    // which are drawn rather than loaded); a language set is loaded only by the language commands.
    InitResources();
    SysBase->sb_LanguageDll = nullptr;

    {
        struct rlimit limit = {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kFileHandles
            && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kFileHandles)) {
            limit.rlim_cur = kFileHandles;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    GlobalNewProjekt = nullptr;

    {
        QRect screen(0, 0, 1024, 768);
        if (QScreen* s = QGuiApplication::primaryScreen())
            screen = s->availableGeometry();
        LoadSettings("Font", ProgramFont, screen.width(), screen.height());
        LoadSyncSettings();
        LoadVirtualInputFiles();
        ProgramFontSnapshot = ProgramFont;
        // The grid's line style is the stored grid style (the pen styles in the menu's order).
        GridLineStyle = Settings.NewGridType >= 0 && Settings.NewGridType <= 5 ? Settings.NewGridType : 5;
        m_bSettingsLoaded = true;
        CreateProgramFont();
    }

    LoadStdProfileSettings(8);

    // Project windows: the project document, the framework's child frame and the project view.
    AddDocTemplate(new CZubMultiDocTemplate(
        IDR_WAVE_PROJEKT, [] { return new CZub4Doc; }, [] { return new CMDIChildWnd; },
        [] { return new CZub4View; }));

    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        delete frame;
        return false;
    }
    m_pMainWnd = frame;
    AfxSetMainWnd(frame);
    frame->DragAcceptFiles(true);
    InstallTerminateHandler(frame);

    // The built-in shortcuts first (the frame's resource table is only a stand-in), then those
    // of the settings file when it holds any.
    ResetShortcutsToDefault();
    LoadAccelTable(nullptr);
    // The partner programs hear of this one; their answers come in through the event loop.
    OpenProgramPartnerLink();

    // Start-up session, pass 0: only its "MainWindow" line places (and shows) the frame. A
    // session without that line, or no session at all, leaves the frame hidden; it is then
    // shown from the settings, so the program never runs without a window.
    char sessionPath[kMaxPathChars];
    MakeFullPathTo(Settings.SessionDirectory, StartupSessionName, sessionPath);
    {
        LoadSessionFile(sessionPath, 0, 1, 0);
        m_bPlacedBySession = frame->IsWindowVisible();
        if (!m_bPlacedBySession)
            ShowMainFrame();
    }

    PutFrameOnScreen(frame->GetSafeHwnd());

    m_pMainWnd = frame;
    frame->DragAcceptFiles(true);
    if (!GetDocTemplates().empty())
        RegisterShellFileType(*GetDocTemplates().front());
    // Start-up session, pass 1: every project it lists, each in its window's place. The
    // session and the command line are one step each for the windows.
    // Then what the last run could not end well: the takes of a recording it was killed in, and
    // the copies of changed projects a stop signal kept, which the session opened in the
    // originals' places. The user hears of both once start-up has ended.
    std::string recoveredNotice;
    {
        ProjektChangeBatch step;
        LoadSessionFile(sessionPath, 1, 0, 0);
        recoveredNotice = OpenRecoveredAtStart();
    }
    // The start-up VIP's record dialog waits for the user to have read of the recovered files:
    // opened over the box, it would hide what the box is about.
    auto noticeOpen = std::make_shared<bool>(!recoveredNotice.empty());
    auto vipWaiting = std::make_shared<bool>(false);
    if (!recoveredNotice.empty())
        QTimer::singleShot(0, frame, [this, frame, recoveredNotice, noticeOpen, vipWaiting] {
            MsgBoxText(recoveredNotice.c_str());
            *noticeOpen = false;
            if (*vipWaiting)
                OpenStartupVip(frame);
        });

    EventQueueLock = new std::mutex;

    {
        ProjektChangeBatch step;
        ProcessProgramCommandLine();
    }

    if ((Settings.Flags & FLAG_VIP_AND_RECORD_AT_START) && m_nCommandLineProjekte == 0) {
        // This start-up mode exists to record into a new VIP at once, unless a partner program
        // runs. Its answer to the announcement arrives once start-up has ended, so the VIP waits
        // for the first answer or, when none comes, for the partners' time to answer.
        AwaitPartnerAnswers(kPartnerAnswerWaitMs, frame, [this, frame, noticeOpen, vipWaiting](int partners) {
            if (partners != 0)
                return;
            if (*noticeOpen)
                *vipWaiting = true;
            else
                OpenStartupVip(frame);
        });
    }
    OpenToolWindowsAtStart();

    for (int pane = 0; pane < CZubStatusBar::PaneCount; ++pane)
        SetStatusText(QString(), pane);

    // Folder settings that named no folder were replaced when read; the user hears of it once,
    // after start-up, when the stop signal's handler is in place.
    const std::string pathNotice = TakePathSettingsNotice();
    if (!pathNotice.empty())
        QTimer::singleShot(0, frame, [pathNotice] { MsgBoxText(pathNotice.c_str()); });

    BuildDitherTableWhenFirstUsed();
    return true;
}

void CZub4App::OpenStartupVip(CMainFrame* frame)
{
    // A program without a screen has nobody to answer the record dialog, so it does not open
    // there.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    if (ProjektInfo* vip = CreateNewVIP(6))
        OpenRecordDialog(vip, frame);
}

int CZub4App::ExitInstance()
{
    // The tool windows noted their places and whether they were open when the frame, their
    // owner, closed.
    const uint32_t openToolWindows = ToolWindowBitsAtExit();
    // One replace of the settings file for all of it, the frame's placements of its close
    // included: a kill during exit leaves the old file or the new one, never a part of the
    // changed keys.
    BeginSettingsBatch();
    // The frame has closed (hidden, its loop ended); its window object goes before anything
    // it draws with or refers to.
    if (m_pMainWnd) {
        QWidget* frame = m_pMainWnd->GetSafeHwnd();
        if (AfxGetMainWnd() == m_pMainWnd)
            AfxSetMainWnd(nullptr);
        m_pMainWnd = nullptr;
        delete frame;
    }
    DeleteDocTemplates();
    FreeSkinBitmaps();
    CloseProgramPartnerLink();
    bool recentWritten = true;
    if (m_bSettingsLoaded) {
        StoreSyncSettings();
        SaveSettings("Font", ProgramFont, ProgramFontSnapshot, openToolWindows);
        // The recent-file list has a file of its own: a failure there is told as well, once.
        recentWritten = SaveStdProfileSettings();
        m_bSettingsLoaded = false;
    }
    ReleaseSettingsForExit();
    EndSettingsBatch();
    if (!recentWritten)
        ShowSettingsNotWritten(GetFrameworkProfilePath().toUtf8().constData());
    if (SysBase && SysBase->sb_LanguageDll)
        SelectResourceSet(QString());
    if (SysBase)
        ExitPrim();
    CloseSyncDevices();
    // The MIDI devices and the driver's timer go with the driver itself; its message pump stays
    // connected (the program's wiring is made once) and finds no application after this.
    DriverShutdown();
    delete EventQueueLock;
    EventQueueLock = nullptr;
    delete ProgramFontObject;
    ProgramFontObject = nullptr;
    // The desktop's file types the start registered: their database is built before the
    // program ends, so nothing of it writes on afterwards.
    FinishMimeDatabaseUpdate();
    return CWinApp::ExitInstance();
}
