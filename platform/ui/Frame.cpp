// CFrameWnd, the base of every frame window, and the providers of tool-bar images and window
// icons.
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

namespace {

ToolBarImageProvider& ImageProvider()
{
    // Built on first use, so a provider can be installed even during static initialisation. It
    // starts empty.
    static ToolBarImageProvider provider;
    return provider;
}

WindowIconProvider& IconProvider()
{
    static WindowIconProvider provider;
    return provider;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Providers

void SetToolBarImageProvider(ToolBarImageProvider provider)
{
    ImageProvider() = std::move(provider);
}

QIcon GetToolBarImage(const QString& image, unsigned id)
{
    // Calling an empty std::function would throw, so without a provider the caller gets a null
    // icon.
    return ImageProvider() ? ImageProvider()(image, id) : QIcon();
}

const ToolBarImageProvider& InstalledToolBarImageProvider()
{
    return ImageProvider();
}

void SetWindowIconProvider(WindowIconProvider provider)
{
    IconProvider() = std::move(provider);
}

QIcon GetWindowIcon(unsigned resourceId)
{
    return IconProvider() ? IconProvider()(resourceId) : QIcon();
}

const WindowIconProvider& InstalledWindowIconProvider()
{
    return IconProvider();
}

// ---------------------------------------------------------------------------------------------
// CFrameWnd

CFrameWnd::CFrameWnd(QWidget* self) : CWnd(self)
{
}

// Switches the active view and tells both sides. Going from A to B, A hears false first, then B
// hears true, and both calls carry B as the new view and A as the old. Null leaves no active view.
void CFrameWnd::SetActiveView(CView* view)
{
    CView* old = m_pViewActive;
    if (old == view)
        return;
    // Stored before the notifications, so a handler that asks for the active view already gets the
    // new one.
    m_pViewActive = view;
    if (old)
        old->OnActivateView(false, view, old);
    if (view)
        view->OnActivateView(true, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() const
{
    CView* v = GetActiveView();
    return v ? v->GetDocument() : nullptr;
}

bool CFrameWnd::OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly)
{
    // GetActiveView is virtual, so a derived frame can route to a view it does not hold itself.
    if (CView* view = GetActiveView())
        if (view->OnCmdMsg(id, code, ui, probeOnly))
            return true;
    if (CCmdTarget::OnCmdMsg(id, code, ui, probeOnly))
        return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, ui, probeOnly);
}

void CFrameWnd::InitialUpdateFrame(CDocument*, bool makeVisible)
{
    // The view is updated before the window is shown, so it first appears with its content
    // prepared.
    if (CView* v = GetActiveView())
        v->OnInitialUpdate();
    if (makeVisible)
        ShowWindow(SW_SHOW);
}

void CFrameWnd::RecalcLayout(bool)
{
}

// Does nothing here; frames that have a caption override it.
void CFrameWnd::OnUpdateFrameTitle(bool)
{
}
