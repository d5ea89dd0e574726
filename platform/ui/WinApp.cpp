/*
 * Starts the program, runs it and holds its recent-file list. The constructor puts the application
 * object in g_app, where AfxWinMain finds it, so the object must exist before AfxWinMain runs. By
 * the end of InitInstance m_pMainWnd must be set, since Run enters the event loop only when that
 * window has a widget. Opening a file goes through the first template, and a success goes into the
 * recent list. That list changes in memory only, between LoadStdProfileSettings, which also sets
 * its limit, and SaveStdProfileSettings.
 */
#include "platform/ui/WinApp.h"

#include "platform/CommandIds.h"
#include "platform/Files.h"
#include "platform/Profile.h"

#include "platform/ui/DocView.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace {

CWinApp* g_app = nullptr;

// The recent-file list's section, and its spelling in files of earlier versions, which wrote
// the profile through Qt's settings class (blanks of a section's name escaped).
constexpr char kRecentSection[] = "Recent File List";
constexpr char kOldRecentSection[] = "Recent%20File%20List";

QString ConfigFolder()
{
    return QString::fromStdString(ProgramConfigFolder());
}

} // namespace

CWinApp::CWinApp(const char* appName)
{
    if (appName)
        m_pszAppName = QString::fromUtf8(appName);
    g_app = this;
    AddDefaultCommand(ID_APP_EXIT, [this] { OnAppExit(); });
    // An entry of the recent-file list can be chosen while it names a file; the list's one
    // item of an empty list is greyed.
    AddDefaultUpdateRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, [this](CCmdUI* ui) {
        ui->Enable(int(ui->m_nID - ID_FILE_MRU_FILE1) < GetRecentFileCount());
    });
}

CWinApp::~CWinApp()
{
    // A later object or AfxSetApp may have taken the pointer over; it is then left alone.
    if (g_app == this)
        g_app = nullptr;
}

bool CWinApp::InitInstance()
{
    return true;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run()
{
    if (!m_pMainWnd || !m_pMainWnd->GetSafeHwnd())
        return ExitInstance();
    // With this off, closing the last window does not end exec(); it returns after quit() or
    // exit().
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::exec();
    return ExitInstance();
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl)
{
    if (tmpl)
        m_templates.push_back(tmpl);
}

void CWinApp::DeleteDocTemplates()
{
    for (CDocTemplate* tmpl : m_templates)
        delete tmpl;
    // Without this a second call would delete the same templates again.
    m_templates.clear();
}

CDocument* CWinApp::OnFileNew()
{
    if (m_templates.empty())
        return nullptr;
    return m_templates.front()->OpenDocumentFile(QString());
}

void CWinApp::OnFileOpen()
{
    QWidget* parent = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Öffnen"));
    // A cancelled dialog gives an empty path, which the template would take as a request for a new
    // document.
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

CDocument* CWinApp::OpenDocumentFile(const QString& path)
{
    if (m_templates.empty())
        return nullptr;
    CDocument* doc = m_templates.front()->OpenDocumentFile(path);
    if (doc)
        AddToRecentFileList(path);
    return doc;
}

bool CWinApp::CloseAllDocuments()
{
    // Stops at the first refusal; documents closed by earlier templates stay closed.
    for (CDocTemplate* t : m_templates)
        if (!t->CloseAllDocuments())
            return false;
    return true;
}

QString CWinApp::GetFrameworkProfilePath() const
{
    if (!m_frameworkProfile.isEmpty())
        return m_frameworkProfile;
    const QString name = m_pszAppName.isEmpty() ? QStringLiteral("zubrano") : m_pszAppName;
    return ConfigFolder() + "/" + name + "-framework.ini";
}

void CWinApp::LoadStdProfileSettings(int maxMru)
{
    // At most 16, one for each ID_FILE_MRU_FILE id; 0 turns the list off, as AddToRecentFileList
    // then returns at once.
    m_maxMru = std::clamp(maxMru, 0, 16);
    m_recentFiles.clear();
    // Keeps the bytes alive that constData() points to during the loop.
    const QByteArray file = GetFrameworkProfilePath().toUtf8();
    for (int i = 1; i <= m_maxMru; ++i) {
        const std::string key = "File" + std::to_string(i);
        // Each key falls back on its own, and gaps close up: with only File1 and File3 stored,
        // they become entries 0 and 1.
        std::string path = ProfileGetString(kRecentSection, key.c_str(), "", file.constData());
        if (path.empty())
            path = ProfileGetString(kOldRecentSection, key.c_str(), "", file.constData());
        if (!path.empty())
            m_recentFiles << QString::fromStdString(path);
    }
}

bool CWinApp::SaveStdProfileSettings()
{
    QDir().mkpath(QFileInfo(GetFrameworkProfilePath()).absolutePath());
    // One replacement of the whole file, as every settings file is written: a kill leaves the
    // old list or the new one, and no temporary file that the start-up clean-up would not know.
    const QByteArray file = GetFrameworkProfilePath().toUtf8();
    ProfileBeginBatch(file.constData());
    // Both sections go before the keys are written. If the list shrank from four entries to two,
    // File3 and File4 would otherwise stay and be loaded again.
    ProfileWriteString(kOldRecentSection, nullptr, nullptr, file.constData());
    ProfileWriteString(kRecentSection, nullptr, nullptr, file.constData());
    for (int i = 0; i < m_recentFiles.size(); ++i) {
        const std::string key = "File" + std::to_string(i + 1);
        ProfileWriteString(kRecentSection, key.c_str(), m_recentFiles[i].toUtf8().constData(), file.constData());
    }
    return ProfileEndBatch() != 0;
}

void CWinApp::RemoveFromRecentFileList(const QString& path)
{
    m_recentFiles.removeAll(path);
}

void CWinApp::AddToRecentFileList(const QString& path)
{
    if (path.isEmpty() || m_maxMru == 0)
        return;
    // Removing first moves a known path to the front instead of doubling it. With a limit of 3,
    // adding c to [a, b, c] gives [c, a, b]; adding d then gives [d, c, a].
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > m_maxMru)
        m_recentFiles.removeLast();
}

QString CWinApp::GetRecentFile(int index) const
{
    return index >= 0 && index < m_recentFiles.size() ? m_recentFiles[index] : QString();
}

void CWinApp::OnAppExit()
{
    // Only asks: the window's close event can still refuse.
    if (m_pMainWnd && m_pMainWnd->GetSafeHwnd())
        m_pMainWnd->GetSafeHwnd()->close();
}

bool CWinApp::OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly)
{
    return CCmdTarget::OnCmdMsg(id, code, ui, probeOnly);
}

CWinApp* AfxGetApp()
{
    return g_app;
}

void AfxSetApp(CWinApp* app)
{
    g_app = app;
}

bool InstallToolkitTranslations()
{
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The program speaks German whatever the desktop's locale is.
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

int AfxWinMain(int argc, char** argv)
{
    // Stays empty when the caller already has an application, which then outlives this call.
    // Otherwise the application is destroyed on return, after ExitInstance has run.
    std::unique_ptr<QApplication> owned;
    if (!QCoreApplication::instance())
        owned = std::make_unique<QApplication>(argc, argv);
    InstallToolkitTranslations();
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    app->m_arguments.clear();
    std::string cmd;
    for (int i = 1; i < argc; ++i) {
        app->m_arguments << QString::fromLocal8Bit(argv[i]);
        // Arguments "a" and "b c" give "a b c" here, so only m_arguments keeps them apart.
        if (i > 1)
            cmd += ' ';
        cmd += argv[i];
    }
    app->m_lpCmdLine = cmd;
    if (!app->InitInstance()) {
        // Start-up failed: whatever was set up is taken down again.
        app->ExitInstance();
        return 1;
    }
    return app->Run();
}
