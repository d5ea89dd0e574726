/*
 * Keeps one pointer to the installed window and hands callers either that window or a shared
 * instance that does nothing. The base class bodies here ignore their arguments and return 0 where
 * a result is due. Out parameters stay unwritten in these defaults, so a caller has to test the
 * result before it reads them.
 */
#include "shell/ViewWindow.h"

namespace {

// The window in use while none is installed: operations without a window draw nothing.
class NoViewWindow final : public IViewWindow {};

NoViewWindow g_noWindow;
IViewWindow* g_window = nullptr;

} // namespace

// A pure virtual destructor still needs a body, because the destructor of a derived class calls
// it.
IViewWindow::~IViewWindow() = default;

void IViewWindow::InvertRect(ProjektInfo*, int32_t, int32_t, int32_t, int32_t) {}
void IViewWindow::DrawRangeInfo(ProjektInfo*, int) {}
void IViewWindow::BeginDrawing(ProjektInfo*) {}
void IViewWindow::EndDrawing(ProjektInfo*) {}
void IViewWindow::RedrawChangedViews(ProjektInfo*) {}
void IViewWindow::DrawSectionScrollBar(ProjektInfo*, int) {}
void IViewWindow::RedrawWindowButton(ProjektInfo*, WindowButton*) {}

int IViewWindow::DragHeaderSlider(ProjektInfo*, int32_t)
{
    return 0;
}

void IViewWindow::EndHeaderSliderDrag(ProjektInfo*) {}

int IViewWindow::PointerInView(ProjektInfo*, int32_t*, int32_t*)
{
    return 0;
}

int IViewWindow::WarpPointer(ProjektInfo*, int32_t, int32_t)
{
    return 0;
}

void IViewWindow::SetArrowCursor(ProjektInfo*) {}

int IViewWindow::PointerInWindow(void*, int32_t*, int32_t*)
{
    return 0;
}

int IViewWindow::CtrlHeldNow()
{
    return 0;
}

void IViewWindow::MoveMarkerLine(ProjektInfo*, int32_t, int32_t) {}
void IViewWindow::DrawDropOutline(ProjektInfo*, int32_t, int32_t, int32_t, int32_t) {}
void IViewWindow::SetDropFeedback(int) {}
void IViewWindow::ActivateProjektWindow(ProjektInfo*) {}
void IViewWindow::ShowPointerTrack(ProjektInfo*, int32_t, int32_t) {}
void IViewWindow::PlaceVipWindow(ProjektInfo*) {}

int IViewWindow::GetMainPlacement(SessionPlacement*)
{
    return 0;
}

void IViewWindow::SetMainPlacement(const SessionPlacement&) {}

int IViewWindow::GetProjektPlacement(ProjektInfo*, SessionPlacement*)
{
    return 0;
}

void IViewWindow::SetProjektPlacement(ProjektInfo*, const SessionPlacement&) {}

// Handing back the old pointer lets installations nest, provided they are undone in reverse order,
// as ScopedViewWindow does.
IViewWindow* SetViewWindow(IViewWindow* window)
{
    IViewWindow* previous = g_window;
    g_window = window;
    return previous;
}

IViewWindow& ViewWindow()
{
    // Chosen anew at each call, so a reference kept across SetViewWindow still names the earlier
    // window.
    return g_window ? *g_window : g_noWindow;
}

bool HasViewWindow()
{
    return g_window != nullptr;
}

IViewWindow* InstalledViewWindow()
{
    return g_window;
}
