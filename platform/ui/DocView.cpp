/*
 * Links documents, views and templates through raw pointers held on both sides, and takes them
 * apart again. The destructors of all three clear the pointers that refer back to them, so these
 * objects may die in different orders. Opening goes through CreateNewDocument, CreateNewFrame,
 * OnNewDocument or OnOpenDocument, and then InitialUpdateFrame. Closing starts in OnFileClose or
 * CloseAllDocuments, asks CanCloseFrame first and ends in OnCloseDocument. m_bAutoDelete decides
 * whether that last step deletes the document, and it is held false while frames are created or
 * destroyed.
 */
#include "platform/ui/DocView.h"
#include "platform/CommandIds.h"

#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// CDocument

CDocument::CDocument()
{
    AddDefaultCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
}

CDocument::~CDocument()
{
    // A view that outlives the document would otherwise call RemoveView on a dead object from its
    // own destructor.
    for (CView* view : m_viewList)
        view->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

bool CDocument::OnNewDocument()
{
    m_bModified = false;
    m_strPathName.clear();
    return true;
}

bool CDocument::OnOpenDocument(const QString& path)
{
    m_strPathName = path;
    m_bModified = false;
    return true;
}

bool CDocument::OnSaveDocument(const QString&)
{
    m_bModified = false;
    return true;
}

void CDocument::OnCloseDocument()
{
    // Destroying a frame can lead back here; the nested call returns at once, so the document is
    // not deleted twice.
    if (m_bClosing)
        return;
    m_bClosing = true;
    // Destroy every frame that shows the document; a frame with several views goes once.
    std::vector<CFrameWnd*> frames;
    // The frames are gathered before any is destroyed, because a dying view erases itself from
    // m_viewList and would invalidate a loop over it.
    for (CView* view : m_viewList)
        if (CFrameWnd* f = view->GetParentFrame())
            if (std::find(frames.begin(), frames.end(), f) == frames.end())
                frames.push_back(f);
    if (m_pDocFrame && std::find(frames.begin(), frames.end(), m_pDocFrame) == frames.end())
        frames.push_back(m_pDocFrame);
    const bool autoDelete = m_bAutoDelete;
    m_bAutoDelete = false; // not while the frames go
    for (CFrameWnd* f : frames)
        f->DestroyWindow();
    m_bAutoDelete = autoDelete;
    // After the delete no member may be touched, and callers must treat the pointer as dead. With
    // m_bAutoDelete false the document survives, and the cleared m_bClosing lets it be closed
    // again.
    if (m_bAutoDelete)
        delete this;
    else
        m_bClosing = false;
}

bool CDocument::CanCloseFrame(CFrameWnd*)
{
    return SaveModified();
}

bool CDocument::SaveModified()
{
    return true;
}

void CDocument::SetTitle(const QString& title)
{
    m_strTitle = title;
    for (CView* view : m_viewList)
        if (CFrameWnd* f = view->GetParentFrame())
            f->OnUpdateFrameTitle(true);
    if (m_pDocFrame)
        m_pDocFrame->OnUpdateFrameTitle(true);
}

void CDocument::AddView(CView* view)
{
    // Keeps each view in the list at most once. A view that belongs to another document must be
    // removed there first, since that document's list is not touched here.
    if (!view || std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end())
        return;
    m_viewList.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view)
{
    auto it = std::find(m_viewList.begin(), m_viewList.end(), view);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, intptr_t hint, void* hintObject)
{
    // A null sender reaches every view. OnUpdate must not add or remove views, because the loop
    // walks m_viewList itself.
    for (CView* view : m_viewList)
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
}

bool CDocument::OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly)
{
    if (CCmdTarget::OnCmdMsg(id, code, ui, probeOnly))
        return true;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(id, code, ui, probeOnly);
}

void CDocument::OnFileClose()
{
    // Every frame of the document must agree before the document goes.
    std::vector<CFrameWnd*> frames;
    for (CView* view : m_viewList)
        if (CFrameWnd* f = view->GetParentFrame())
            if (std::find(frames.begin(), frames.end(), f) == frames.end())
                frames.push_back(f);
    if (frames.empty() && m_pDocFrame)
        frames.push_back(m_pDocFrame);
    // The first refusal stops the whole close while all frames still stand.
    for (CFrameWnd* f : frames)
        if (!CanCloseFrame(f))
            return;
    OnCloseDocument();
}

// ---------------------------------------------------------------------------------------------
// CView

CView::CView() : QWidget(nullptr), CWnd(this)
{
    setFocusPolicy(Qt::StrongFocus);
    AddDefaultCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
}

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const
{
    // Starts at the parent and returns the nearest frame, so a view in a child window finds the
    // child and not the main frame around it. A view outside a frame gets null.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = dynamic_cast<CFrameWnd*>(w))
            return f;
    return nullptr;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, intptr_t, void*)
{
    // Only schedules a repaint; Qt merges several requests into one paintEvent.
    update();
}

void CView::OnActivateView(bool, CView*, CView*)
{
}

void CView::OnDraw(CDC*)
{
}

bool CView::OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly)
{
    if (CCmdTarget::OnCmdMsg(id, code, ui, probeOnly))
        return true;
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, ui, probeOnly);
}

void CView::paintEvent(QPaintEvent*)
{
    // The CDC lives only for this call, so OnDraw must not keep its address.
    CDC dc(this);
    OnDraw(&dc);
}

// ---------------------------------------------------------------------------------------------
// CDocTemplate

CDocTemplate::CDocTemplate(unsigned resourceId, DocumentFactory doc, FrameFactory frame, ViewFactory view)
    : m_nIDResource(resourceId), m_pDocClass(std::move(doc)), m_pFrameClass(std::move(frame)),
      m_pViewClass(std::move(view))
{
}

CDocTemplate::~CDocTemplate()
{
    // Documents outliving their template forget it.
    for (CDocument* d : m_docList)
        d->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    CDocument* doc = m_pDocClass();
    if (doc)
        AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other)
{
    // The context is a local that ends with this call, so LoadFrame must copy what it wants to
    // keep.
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = doc;
    context.m_pCurrentFrame = other;
    context.m_pNewDocTemplate = this;
    if (!m_pFrameClass)
        return nullptr;
    CMDIChildWnd* frame = m_pFrameClass();
    if (!frame)
        return nullptr;
    // Null when the main window is missing or is not a CMDIFrameWnd; LoadFrame then receives a
    // null parent.
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, main, &context)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible)
{
    frame->InitialUpdateFrame(doc, makeVisible);
}

void CDocTemplate::AddDocument(CDocument* doc)
{
    if (std::find(m_docList.begin(), m_docList.end(), doc) == m_docList.end())
        m_docList.push_back(doc);
    doc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* doc)
{
    auto it = std::find(m_docList.begin(), m_docList.end(), doc);
    if (it != m_docList.end())
        m_docList.erase(it);
    doc->m_pDocTemplate = nullptr;
}

bool CDocTemplate::GetDocStringOf(const QString& strings, QString& out, DocStringIndex index)
{
    // For "\nChart\nChart file", index 1 gives "Chart" and true. Index 0 exists but is empty, so
    // it returns false, as does index 3, which lies past the end.
    const QStringList parts = strings.split('\n');
    if (index < 0 || index >= parts.size()) {
        out.clear();
        return false;
    }
    out = parts[index];
    return !out.isEmpty();
}

bool CDocTemplate::GetDocString(QString& out, DocStringIndex index) const
{
    return GetDocStringOf(LoadResString(m_nIDResource), out, index);
}

bool CDocTemplate::CloseAllDocuments()
{
    // Ask every frame first; nothing closes when one refuses.
    const std::vector<CDocument*> docs = m_docList;
    for (CDocument* d : docs) {
        // May be null when no frame was set, so overrides of CanCloseFrame must accept null.
        CFrameWnd* f = d->GetDocumentFrame();
        if (!d->CanCloseFrame(f))
            return false;
    }
    // Loops over a copy because each deleted document removes itself from m_docList.
    for (CDocument* d : std::vector<CDocument*>(m_docList))
        d->OnCloseDocument();
    return true;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const QString& path, bool makeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc)
        return nullptr;
    // The document stays alive through the frame's creation even if a view asks to close it.
    const bool autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false;
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        // The destructor also takes the document off m_docList, so no separate RemoveDocument is
        // needed.
        delete doc;
        return nullptr;
    }
    bool ok;
    if (path.isEmpty()) {
        QString name;
        GetDocString(name, docName);
        if (name.isEmpty())
            name = QStringLiteral("Untitled");
        // With the name "Chart" and a count of 0 the first title is "Chart1", the next "Chart2". A
        // number stays used even if OnNewDocument then fails.
        doc->SetTitle(name + QString::number(++m_nUntitledCount));
        ok = doc->OnNewDocument();
    } else {
        ok = doc->OnOpenDocument(path);
        if (ok)
            doc->SetPathName(path);
    }
    if (!ok) {
        // The frame goes and takes the document with it, as a failed creation does.
        frame->DestroyWindow();
        // Membership in the list shows whether the document is still alive, since its destructor
        // removes it; the pointer is compared but not followed.
        if (std::find(m_docList.begin(), m_docList.end(), doc) != m_docList.end())
            delete doc;
        return nullptr;
    }
    // Runs last so that OnInitialUpdate sees a loaded document.
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}
