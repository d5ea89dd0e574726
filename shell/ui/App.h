// CZub4App: the application object, its start-up and its shut-down.
//
// One object exists per process, built before main runs; main hands control to the framework
// (AfxWinMain), which runs InitInstance, the event loop and ExitInstance. InitInstance brings
// the program up in a fixed order (the hooks between the libraries are connected before it, by
// the program in app/): the sample store, the resources, the settings and the
// program font, the single document template, the main frame with its bars and timer, the
// start-up session's main-window placement, the session's projects, the event-queue lock, the
// files on the command line, and the windows the settings ask for at start. ExitInstance takes
// it down again after the main frame has closed: the settings that changed go back to the file,
// the recent-file list is saved, and the store frees its memory last.
//
// All profile access of the program goes through the profile functions (store/AppProfile.h),
// which the application object offers as members too; they all work on the settings file
// $XDG_CONFIG_HOME/zubrano/zubrano.ini. The framework's own profile (the recent-file list) is a
// separate file beside it.
//
// GUI thread only.
#pragma once

#include "platform/ui/WinApp.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

class CMainFrame;
class QFont;
class QWidget;
class CDocument;
struct ProjektInfo;


class CZub4App : public CWinApp {
public:
    CZub4App();
    ~CZub4App() override;

    bool InitInstance() override;
    int ExitInstance() override;

    // The profile functions on the settings file.
    virtual int32_t GetIniInt(const char* section, const char* key, int32_t def);
    virtual QString GetIniString(const char* section, const char* key, const char* def);
    virtual int WriteIniInt(const char* section, const char* key, int32_t value);
    virtual int WriteIniString(const char* section, const char* key, const char* text);
    // Opens a file a user named (command line, recent-file list) by its type, shown and with
    // errors reported; null when it did not open. Tests derive to leave the opening out.
    virtual ProjektInfo* OpenUserFile(const char* path);
    // An entry of the recent-file list (id 57616 up) opened as the user's file; once it opened it
    // goes to the top of the list, and a name that no longer opens leaves it.
    void OpenRecentFileCommand(unsigned id);
    // The mode "VIP and record dialog at start" found no partner program: the VIP of template 6
    // and the record dialog on it, after start-up (the dialog is modal). Tests derive to see it.
    virtual void OpenStartupVip(CMainFrame* frame);

    // How long start-up gives the partner programs to answer its announcement.
    static constexpr int kPartnerAnswerWaitMs = 500;

    // Two texts with a number each, kept for the recording log of CD writing.
    QString m_CdLogText1;
    int32_t m_CdLogValue1 = 0;
    QString m_CdLogText2;
    int32_t m_CdLogValue2 = 0;

    // The files and switches after the program name (set by the framework before InitInstance;
    // tests set them directly).
    QStringList CommandLineArguments() const;

    // How start-up went (tests): whether the main frame was placed by the start-up session's
    // "MainWindow" line, and how many projects the command line opened.
    bool m_bPlacedBySession = false;
    int m_nCommandLineProjekte = 0;

    // Builds ProgramFontObject from the setting ProgramFont (start-up and the font choice).
    void CreateProgramFont();

private:
    void RegisterCommands();
    void ProcessProgramCommandLine();
    void ShowMainFrame();

    // Whether the settings were read: a start-up that failed before that writes none back.
    bool m_bSettingsLoaded = false;
};

// The application object.
CZub4App* GetZub4App();

// The program font built from ProgramFont at start-up; null when its height is 0.
extern QFont* ProgramFontObject;

// The lock that guards the engine's two timed event queues; created by InitInstance after the
// start-up session's projects are open.
extern std::mutex* EventQueueLock;

// Runs the framework's File New of the single document template: the new document builds its
// project from the record GlobalNewProjekt points at. The caller fills the record first and reads
// and clears the globals afterwards. Returns the document, or null.
CDocument* NewProjektWindow();

// The import commands: a file dialog with preview starting in the ImportDirectory setting, then
// the file is imported into a new project, its format recognised (ImportSampleCommand) or taken
// as a raw dump (ImportSampleDumpCommand). An import that ran to its end puts the file on the
// recent-file list. Escape may interrupt the import.
void ImportSampleCommand();
void ImportSampleDumpCommand();

// Opens one file named by a user (command line, recent-file list) the way every open path does.
// Null when it did not open.
ProjektInfo* OpenFileForUser(const char* path);

// SIGTERM, SIGINT and SIGHUP (a closed terminal) close the main window the normal way, so
// shut-down runs as if the user had closed it. Called once the main window exists (a later call hands the signals to the window it
// names); lets through the signals held back since main. A call of the main thread that waits on
// something outside (a FIFO's open, a pipe's read) is cut short by the signal, not restarted, so
// no such wait keeps the signal from being answered.
void InstallTerminateHandler(QWidget* mainWindow);
// The program's main holds these stop signals back before anything else runs: one that arrives
// during start-up stays pending (instead of killing the program half set up) and reaches the
// handler once it is installed. Threads started in between inherit the mask, so the signal is
// then taken by the main thread. Release lets them through again in the calling thread.
void HoldTerminateSignals();
void ReleaseTerminateSignals();
