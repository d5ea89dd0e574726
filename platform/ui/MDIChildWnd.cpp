// CMDIChildWnd: a project window inside the main frame.
#include "platform/ui/Frame.h"

#include "platform/ui/FrameInternal.h"
#include "platform/ui/WinApp.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>

using namespace frame_detail;

// ---------------------------------------------------------------------------------------------
// CMDIChildWnd

CMDIChildWnd::CMDIChildWnd() : QMdiSubWindow(nullptr), CFrameWnd(this)
{
}

// Does the same detaching as DestroyWindow, for a window deleted without it, as the main frame's
// DisconnectMDI does. After DestroyWindow the active view is already null, so the block is
// skipped.
CMDIChildWnd::~CMDIChildWnd()
{
    m_bDestroying = true;
    if (CView* v = m_pViewActive) {
        m_pViewActive = nullptr;
        if (CDocument* d = v->GetDocument()) {
            if (d->GetDocumentFrame() == this)
                d->SetDocumentFrame(nullptr);
            d->RemoveView(v);
        }
    }
}

// The parent must have its MDI area already, so its own LoadFrame comes first. A view factory that
// returns null fails the call before the window joins the area.
bool CMDIChildWnd::LoadFrame(unsigned resourceId, uint32_t style, CMDIFrameWnd* parent, CCreateContext* ctx)
{
    if (!parent || !parent->GetMDIClient())
        return false;
    m_pMDIFrame = parent;
    m_nIDResource = resourceId;
    m_dwStyle = style;
    // Closing must not delete the object; DestroyWindow does that with deleteLater.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(GetWindowIcon(resourceId));
    if (ctx && ctx->m_pNewViewClass) {
        CView* view = ctx->m_pNewViewClass();
        if (!view)
            return false;
        if (ctx->m_pCurrentDoc)
            ctx->m_pCurrentDoc->AddView(view);
        setWidget(view);
        m_pViewActive = view;
    }
    QMdiArea* area = parent->GetMDIClient();
    area->addSubWindow(this);
    // A new window gets the platform's default place: cascaded below the last one, two thirds
    // of the area in size.
    const QSize vp = area->viewport()->size();
    // The list already holds this window, so one is taken off: the first child gets n = 0.
    const int n = static_cast<int>(area->subWindowList().size()) - 1;
    const int step = 24;
    QSize size(std::max(200, vp.width() * 2 / 3), std::max(150, vp.height() * 2 / 3));
    // Counts the diagonal steps that keep the window inside the area. A 1200 x 900 viewport gives
    // 800 x 600 windows and min(400 / 24, 300 / 24) + 1 = 13 places, so the 14th window (n = 13)
    // starts again at the corner. In a tiny viewport the differences go negative; the outer max
    // keeps the divisor of the modulo at 1.
    const int places = std::max(1, std::min((vp.width() - size.width()) / step, (vp.height() - size.height()) / step) + 1);
    const int k = n % places;
    setGeometry(QRect(QPoint(k * step, k * step), size));
    // Stored by hand because TrackNormalRect skips a window that is not visible yet.
    m_rcNormal = geometry();
    if (ctx && ctx->m_pCurrentDoc)
        setWindowTitle(ctx->m_pCurrentDoc->GetTitle());
    return true;
}

// The view gets its initial update before the window is shown. A window that starts minimised is
// not activated.
void CMDIChildWnd::InitialUpdateFrame(CDocument* doc, bool makeVisible)
{
    if (CView* v = GetActiveView())
        v->OnInitialUpdate();
    OnUpdateFrameTitle(true);
    if (!makeVisible)
        return;
    if (m_dwStyle & WS_MINIMIZE) {
        showMinimized();
    } else if (m_dwStyle & WS_MAXIMIZE) {
        showMaximized();
        MDIActivate();
    } else {
        show();
        MDIActivate();
    }
    (void)doc;
}

void CMDIChildWnd::OnUpdateFrameTitle(bool)
{
    if (CDocument* d = GetActiveDocument())
        setWindowTitle(d->GetTitle());
    // The main frame's title can include the active child's, so only the active child passes the
    // change on.
    if (m_pMDIFrame && m_pMDIFrame->MDIGetActive() == this)
        m_pMDIFrame->OnUpdateFrameTitle(true);
}

void CMDIChildWnd::MDIActivate()
{
    if (m_pMDIFrame && m_pMDIFrame->GetMDIClient())
        m_pMDIFrame->GetMDIClient()->setActiveSubWindow(this);
}

// Does not ask the document, unlike OnClose.
void CMDIChildWnd::MDIDestroy()
{
    DestroyWindow();
}

void CMDIChildWnd::MDIMaximize()
{
    showMaximized();
}

void CMDIChildWnd::MDIRestore()
{
    showNormal();
}

void CMDIChildWnd::MDIMinimize()
{
    showMinimized();
}

// Returns whether the window was visible before the call, not whether the call worked.
bool CMDIChildWnd::ShowWindow(int cmd)
{
    const bool was = isVisible();
    switch (cmd) {
    case SW_HIDE: hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: showMinimized(); break;
    case SW_SHOWMAXIMIZED: showMaximized(); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        showNormal();
        if (m_rcNormal.isValid())
            setGeometry(m_rcNormal);
        break;
    default: show(); break;
    }
    return was;
}

bool CMDIChildWnd::GetWindowPlacement(WindowPlacement& p) const
{
    p = PlacementOf(*this, m_rcNormal);
    // While minimised, geometry() is the place of the icon, which the normal rectangle does not
    // hold.
    if (isMinimized()) {
        p.minX = geometry().left();
        p.minY = geometry().top();
    }
    return true;
}

bool CMDIChildWnd::SetWindowPlacement(const WindowPlacement& p)
{
    const QRect r(p.left, p.top, std::max(1, p.right - p.left), std::max(1, p.bottom - p.top));
    // showNormal and setGeometry raise move and resize events; the flag keeps TrackNormalRect from
    // recording the rectangles in between.
    m_bPlacing = true;
    if (isMinimized() || isMaximized())
        showNormal();
    setGeometry(r);
    m_rcNormal = r;
    m_bPlacing = false;
    switch (p.showCmd) {
    case SW_HIDE: hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: showMinimized(); break;
    case SW_SHOWMAXIMIZED: showMaximized(); break;
    default: show(); break;
    }
    return true;
}

void CMDIChildWnd::OnClose()
{
    CDocument* doc = GetActiveDocument();
    if (!doc) {
        DestroyWindow();
        return;
    }
    if (!doc->CanCloseFrame(this))
        return;
    // The last frame of a document closes the document (which destroys the frame).
    int frames = 0;
    // Counts views shown in other frames. With two windows on a document, closing one finds 1 and
    // destroys just that window; closing the other finds 0 and closes the document.
    for (CView* v : doc->GetViews())
        if (v->GetParentFrame() && v->GetParentFrame() != this)
            ++frames;
    if (frames == 0)
        doc->OnCloseDocument();
    else
        DestroyWindow();
}

void CMDIChildWnd::DestroyWindow()
{
    if (m_bDestroying)
        return;
    // Set before anything is detached: a nested call returns at once, and closeEvent and
    // TrackNormalRect do nothing from here on.
    m_bDestroying = true;
    if (CView* v = m_pViewActive) {
        m_pViewActive = nullptr;
        if (CDocument* d = v->GetDocument()) {
            if (d->GetDocumentFrame() == this)
                d->SetDocumentFrame(nullptr);
            d->RemoveView(v);
        }
    }
    if (m_pMDIFrame && m_pMDIFrame->GetMDIClient()) {
        QMdiArea* area = m_pMDIFrame->GetMDIClient();
        hide();
        area->removeSubWindow(this);
    }
    // Deleted once the event that led here (often this window's own close) has ended.
    deleteLater();
    // Runs from the event loop, with the main frame as context, so the call is dropped if that
    // frame is deleted first.
    if (m_pMDIFrame)
        QTimer::singleShot(0, m_pMDIFrame, [f = m_pMDIFrame] { f->UpdateCmdUI(); });
}

void CMDIChildWnd::closeEvent(QCloseEvent* event)
{
    // The framework decides (the document may refuse); Qt must not close the window itself.
    event->ignore();
    if (!m_bDestroying)
        OnClose();
}

void CMDIChildWnd::TrackNormalRect()
{
    if (m_bPlacing || m_bDestroying)
        return;
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) && isVisible())
        m_rcNormal = geometry();
}

void CMDIChildWnd::moveEvent(QMoveEvent* event)
{
    QMdiSubWindow::moveEvent(event);
    TrackNormalRect();
}

void CMDIChildWnd::resizeEvent(QResizeEvent* event)
{
    QMdiSubWindow::resizeEvent(event);
    TrackNormalRect();
}

// Going from maximised to normal records the new geometry; going from minimised to maximised
// records nothing, as TrackNormalRect checks the new state.
void CMDIChildWnd::changeEvent(QEvent* event)
{
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        auto* e = static_cast<QWindowStateChangeEvent*>(event);
        // Leaving the normal state: the geometry Qt reported last was the normal rectangle.
        if (!(e->oldState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
            return;
        TrackNormalRect();
    }
}
