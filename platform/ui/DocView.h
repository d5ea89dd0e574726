// Documents, views and document templates.
//
// A document template (CMultiDocTemplate) makes project windows: on a new-document request it
// constructs a document, asks CreateNewFrame for a child frame (which creates the view through
// the creation context), calls the document's OnNewDocument and shows the frame; when
// OnNewDocument fails the frame and the document are destroyed again and the request yields
// null. The template owns its documents' list; a document knows its views; a view knows its
// document. Documents are deleted by OnCloseDocument after their last frame closed.
//
// Routing (CCmdTarget): a view asks its own map, then its document; a document its own map,
// then its template.
//
// Views are Qt widgets: derived views override Qt's event functions for mouse and keys, and
// OnDraw for painting (paintEvent hands it a CDC over the widget).
//
// GUI thread only.
#pragma once

#include "platform/ui/CmdTarget.h"
#include "platform/ui/Wnd.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class CDC;
class CDocument;
class CDocTemplate;
class CFrameWnd;
class CMDIChildWnd;
class CView;

using DocumentFactory = std::function<CDocument*()>;
using FrameFactory = std::function<CMDIChildWnd*()>;
using ViewFactory = std::function<CView*()>;

// What a frame needs to create its view.
struct CCreateContext {
    ViewFactory m_pNewViewClass;
    CDocument* m_pCurrentDoc = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
};

class CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    // Framework defaults: OnNewDocument clears the modified flag and succeeds; OnOpenDocument
    // and OnSaveDocument succeed without touching a file; OnCloseDocument destroys every frame
    // that shows the document and then deletes it (when m_bAutoDelete).
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const QString& path);
    virtual bool OnSaveDocument(const QString& path);
    virtual void OnCloseDocument();
    // Whether frame may close now; the default asks SaveModified.
    virtual bool CanCloseFrame(CFrameWnd* frame);
    virtual bool SaveModified();

    const QString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const QString& title);
    const QString& GetPathName() const { return m_strPathName; }
    void SetPathName(const QString& path) { m_strPathName = path; }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    void AddView(CView* view);
    void RemoveView(CView* view);
    void UpdateAllViews(CView* sender, intptr_t hint = 0, void* hintObject = nullptr);

    // The child frame that the template created for this document (set before OnNewDocument).
    virtual void SetDocumentFrame(CFrameWnd* frame) { m_pDocFrame = frame; }
    CFrameWnd* GetDocumentFrame() const { return m_pDocFrame; }

    bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly = false) override;

    // The framework's own handlers of Close (57602), Save (57603) and Save As (57604).
    void OnFileClose();

    bool m_bAutoDelete = true;

private:
    friend class CDocTemplate;
    CDocTemplate* m_pDocTemplate = nullptr;
    CFrameWnd* m_pDocFrame = nullptr;
    std::vector<CView*> m_viewList;
    QString m_strTitle;
    QString m_strPathName;
    bool m_bModified = false;
    bool m_bClosing = false;
};

struct CPrintInfo;

class CView : public QWidget, public CWnd {
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The child frame that holds the view.
    CFrameWnd* GetParentFrame() const;

    // Called once after the frame and the document are complete; default: OnUpdate.
    virtual void OnInitialUpdate();
    // Default: repaints.
    virtual void OnUpdate(CView* sender, intptr_t hint, void* hintObject);
    // Activation changes of the frame that holds the view.
    virtual void OnActivateView(bool activate, CView* activateView, CView* deactiveView);
    // Painting: dc paints onto the widget inside paintEvent.
    virtual void OnDraw(CDC* dc);

    // Printing (platform/ui/Print.h). OnFilePrint runs the job: OnPreparePrinting (default:
    // DoPreparePrinting, Qt's print dialog), OnBeginPrinting, OnPrint for every page (default:
    // OnDraw), OnEndPrinting. PrintToPdf runs it into a PDF file without a dialog.
    virtual bool OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    bool DoPreparePrinting(CPrintInfo* info);
    bool OnFilePrint();
    bool PrintToPdf(const QString& path);

    bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly = false) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool RunPrintJob(CPrintInfo& info);

    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};

// Fields of the document strings ("\n"-separated).
enum DocStringIndex {
    docWindowTitle = 0,
    docName = 1,
    fileNewName = 2,
    filterName = 3,
    filterExt = 4,
    regFileTypeId = 5,
    regFileTypeName = 6,
};

class CDocTemplate : public CCmdTarget {
public:
    CDocTemplate(unsigned resourceId, DocumentFactory doc, FrameFactory frame, ViewFactory view);
    ~CDocTemplate() override;

    // A new document (path empty) or one opened from a file; null when creation failed.
    virtual CDocument* OpenDocumentFile(const QString& path, bool makeVisible = true) = 0;
    virtual CDocument* CreateNewDocument();
    // Creates the child frame of doc (with its view); null on failure.
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible = true);
    virtual void AddDocument(CDocument* doc);
    virtual void RemoveDocument(CDocument* doc);
    const std::vector<CDocument*>& GetDocuments() const { return m_docList; }

    // The document strings of the template's resource (string table entry with its id).
    bool GetDocString(QString& out, DocStringIndex index) const;
    static bool GetDocStringOf(const QString& strings, QString& out, DocStringIndex index);

    // Asks every document's frames to close; with all allowed, closes all documents.
    bool CloseAllDocuments();

    unsigned m_nIDResource;
    DocumentFactory m_pDocClass;
    FrameFactory m_pFrameClass;
    ViewFactory m_pViewClass;

protected:
    std::vector<CDocument*> m_docList;
};

class CMultiDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    CDocument* OpenDocumentFile(const QString& path, bool makeVisible = true) override;
    // Documents get titles "<docName><n>" in creation order, as the framework numbers them.
    unsigned m_nUntitledCount = 0;
};
