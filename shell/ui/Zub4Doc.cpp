/*
 * Ties a project's lifetime to its document. The frame is handed over first, then OnNewDocument
 * creates the project with it, and the destructor detaches and closes the project. Commands and
 * lookups go through m_pProjekt, which is null before creation and again during closing, so code
 * reached from here must accept null.
 */
#include "shell/ui/Zub4Doc.h"
#include "platform/CommandIds.h"
#include "shell/ui/commands/VipEditCommands.h"
#include "shell/ui/commands/ZoomCommands.h"
#include "shell/ui/Zub4View.h"
#include "store/ProjektViews.h"

#include "engine/play/PlayControl.h"
#include "engine/ui/BounceDialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/WinApp.h"
#include "shell/ProjektDoc.h"
#include "shell/ProjektTitle.h"
#include "shell/Zoom.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/App.h"
#include "shell/ui/commands/DocCommandMap.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"

#include <QWidget>

#include <cstdio>

CZub4Doc::CZub4Doc()
{
    AddDocumentCommands(*this);
    // Object files: the selected objects of a VIP out, and an object file's objects in at the
    // current range.
    AddCommand(ID_SAVE_OBJECT_FILE, [this] { SaveObjectFileCommand(m_pProjekt); });
    // The lambdas read m_pProjekt when the command runs; during construction it is still null.
    AddCommand(ID_LOAD_OBJECT_FILE, [this] { LoadObjectFileCommand(m_pProjekt); });
    for (unsigned id : {ID_SAVE_OBJECT_FILE, ID_LOAD_OBJECT_FILE})
        AddUpdate(id, [this](CCmdUI* ui) { ui->Enable(m_pProjekt && m_pProjekt->pi_Kind == PK_VIP); });
    AddVipEditCommands(this);
    AddZoomCommands(this);
    AddCommand(ID_TRACK_BOUNCE, [this] { RunTrackBounceDialog(m_pProjekt, AfxGetMainWnd()); });
    AddUpdate(ID_TRACK_BOUNCE, [this](CCmdUI* ui) { ui->Enable(m_pProjekt && m_pProjekt->pi_Kind == PK_VIP); });
}

CZub4Doc::~CZub4Doc()
{
    ProjektInfo* project = m_pProjekt;
    // Cleared before closing, so GetProjektDocument no longer finds this document for a project
    // that is being deleted.
    m_pProjekt = nullptr;
    // A creator still waiting for this project must not get a freed record.
    if (GlobalCreatedProjekt == project)
        GlobalCreatedProjekt = nullptr;
    CloseDocumentProjekt(project);
}

bool CZub4Doc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    GlobalCreatedProjekt = nullptr;
    // A document creates one project at most; a second call fails and keeps the first.
    if (m_pProjekt)
        return false;
    m_pProjekt = CreateDocumentProjekt(m_pFrame);
    if (!m_pProjekt)
        return false;
    SetTitle(QString::fromUtf8(m_pProjekt->pi_Title));
    return true;
}

bool CZub4Doc::OnOpenDocument(const QString& path)
{
    char file[kMaxPathChars];
    std::snprintf(file, sizeof file, "%s", path.toUtf8().constData());
    // The extension is replaced inside the buffer, so the path remembered and played is the
    // changed one.
    SetExtWAV(file, 1);
    m_lastPlayedPath = QString::fromUtf8(file);
    PlayWaveFile(file);
    return false;
}

bool CZub4Doc::OnSaveDocument(const QString&)
{
    // Reports success so that the framework does not treat the save as failed.
    return true;
}

bool CZub4Doc::CanCloseFrame(CFrameWnd* frame)
{
    if (m_pProjekt && !CanCloseProjekt(m_pProjekt))
        return false;
    return CDocument::CanCloseFrame(frame);
}

void CZub4Doc::SetDocumentFrame(CFrameWnd* frame)
{
    CDocument::SetDocumentFrame(frame);
    m_pFrame = frame;
    // On the first call there is usually no project yet; the stored frame then reaches it through
    // CreateDocumentProjekt. Later calls keep pi_Window in step, including a null frame.
    if (m_pProjekt)
        m_pProjekt->pi_Window = frame;
}

CZub4Doc* GetProjektDocument(const ProjektInfo* project)
{
    CWinApp* app = AfxGetApp();
    if (!project || !app)
        return nullptr;
    // Only addresses are compared and the project is never read, so a pointer that no document
    // holds simply gives null.
    for (CDocTemplate* tmpl : app->GetDocTemplates())
        for (CDocument* doc : tmpl->GetDocuments())
            if (auto* z = dynamic_cast<CZub4Doc*>(doc); z && z->GetProjekt() == project)
                return z;
    return nullptr;
}
