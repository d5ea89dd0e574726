// The application object.
//
// One CWinApp-derived object exists per process, constructed before main runs (a static
// object); its constructor registers it as AfxGetApp(). AfxWinMain creates the QApplication,
// calls InitInstance, runs the event loop while the main window lives, and calls ExitInstance.
// The application is the last stop of command routing before the main frame's own map.
//
// The framework's own profile (the recent-file list) is kept apart from the program's settings,
// in "<name>-framework.ini" beside the settings file.
//
// GUI thread only.
#pragma once

#include "platform/ui/CmdTarget.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class CDocTemplate;
class CDocument;
class CWnd;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual bool InitInstance();
    // Returns the process exit code.
    virtual int ExitInstance();
    // Runs the event loop; returns when the main window has closed.
    virtual int Run();

    // The main window (the frame) once created.
    CWnd* m_pMainWnd = nullptr;
    // The raw command line after the program name, and the arguments one by one.
    std::string m_lpCmdLine;
    QStringList m_arguments;
    QString m_pszAppName;

    // Document templates.
    void AddDocTemplate(CDocTemplate* tmpl);
    // Deletes every template added (their documents must be closed); for the application's
    // shut-down, since the application owns the templates it made.
    void DeleteDocTemplates();
    const std::vector<CDocTemplate*>& GetDocTemplates() const { return m_templates; }
    // File New: a new document of the single template. Returns it or null.
    CDocument* OnFileNew();
    // File Open: the framework's open dialog, then OpenDocumentFile.
    void OnFileOpen();
    virtual CDocument* OpenDocumentFile(const QString& path);
    // Closes every document of every template (each frame asked first). Returns false when one
    // refused.
    bool CloseAllDocuments();

    // The recent-file list of the framework's profile.
    void LoadStdProfileSettings(int maxMru = 4);
    // Writes the recent-file list in one replace of its file; false when it could not be written
    // (the caller tells the user).
    bool SaveStdProfileSettings();
    // Puts path first in the list (once; the oldest entry beyond the list's size goes).
    virtual void AddToRecentFileList(const QString& path);
    void RemoveFromRecentFileList(const QString& path);
    QString GetRecentFile(int index) const;
    int GetRecentFileCount() const { return static_cast<int>(m_recentFiles.size()); }
    void SetFrameworkProfilePath(const QString& path) { m_frameworkProfile = path; }
    QString GetFrameworkProfilePath() const;

    // Ends the program the framework's way: closes the main window.
    void OnAppExit();

    // Routing ends here: own map only.
    bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly = false) override;

private:
    std::vector<CDocTemplate*> m_templates;
    QStringList m_recentFiles;
    int m_maxMru = 4;
    QString m_frameworkProfile;
};

CWinApp* AfxGetApp();
// Sets the application object (the constructor does it; tests may clear it).
void AfxSetApp(CWinApp* app);

// Makes Qt's own dialogs, boxes and context menus speak German with the rest of the program:
// installs the toolkit's German catalogues (qtbase_de, from the packaged translations
// folder). Returns whether a catalogue was found; without one they stay English. Idempotent.
bool InstallToolkitTranslations();

// Creates the QApplication (when none exists) with the toolkit's German texts, runs the application object's InitInstance,
// the event loop and ExitInstance. Returns the process exit code.
int AfxWinMain(int argc, char** argv);
