#include "platform/ui/ToolPlacement.h"

#include "platform/ui/Frame.h"
#include "platform/ui/Wnd.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Room between a tool window and the edges of the client area it opens beside.
constexpr int kGap = 8;

QRect AvailableAround(const QPoint& at)
{
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The main frame's client area in global coordinates; empty without a main frame.
QRect ClientArea()
{
    auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    QWidget* client = frame ? static_cast<QWidget*>(frame->GetMDIClient()) : nullptr;
    if (!client && AfxGetMainWnd())
        client = AfxGetMainWnd()->GetSafeHwnd();
    if (!client || !client->isVisible())
        return {};
    return QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
}

// The main frame's menus and tool bars (everything of it above its client area) in global
// coordinates; empty without a main frame.
QRect FrameBars()
{
    const QRect client = ClientArea();
    CWnd* main = AfxGetMainWnd();
    QWidget* frame = main ? main->GetSafeHwnd() : nullptr;
    if (client.isEmpty() || !frame)
        return {};
    const QRect outer = frame->frameGeometry();
    return QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), client.top() - 1));
}

// The margins of the frame the window manager put around a window; none before it framed it.
QMargins FrameMarginsOf(const QWidget* window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

} // namespace

QRect KeepPlaceOnScreen(const QRect& place, const QMargins& frame)
{
    QScreen* screen = QGuiApplication::screenAt(place.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return KeepInside(place.marginsAdded(frame), available).marginsRemoved(frame);
}

void RestoreSavedGeometry(QWidget* window, const QRect& geometry)
{
    if (!window)
        return;
    window->setGeometry(KeepPlaceOnScreen(geometry, FrameMarginsOf(window)));
    KeepOnScreenWhenFramed(window);
}

void RestoreSavedFramePosition(QWidget* window, const QPoint& frameTopLeft)
{
    if (!window)
        return;
    // Until the window manager has framed it, the frame is taken as the window itself.
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    window->move(KeepPlaceOnScreen(QRect(frameTopLeft, size), QMargins()).topLeft());
    KeepOnScreenWhenFramed(window);
}

QRect KeepInside(const QRect& frame, const QRect& available)
{
    QRect r = frame;
    r.setWidth(std::min(r.width(), available.width()));
    r.setHeight(std::min(r.height(), available.height()));
    r.moveLeft(std::clamp(r.left(), available.left(), available.left() + available.width() - r.width()));
    r.moveTop(std::clamp(r.top(), available.top(), available.top() + available.height() - r.height()));
    return r;
}

QRect AvailableAreaFor(const QWidget* over)
{
    QScreen* screen = over && over->isVisible() ? over->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void KeepOnScreenWhenFramed(QWidget* window)
{
    QTimer::singleShot(200, window, [w = QPointer<QWidget>(window)] {
        if (!w || !w->isVisible())
            return;
        const QRect frame = w->frameGeometry();
        const QRect available = AvailableAround(frame.center());
        const QRect inside = KeepInside(frame, available);
        if (inside.size() != frame.size())
            w->resize(w->size() - (frame.size() - inside.size()));
        if (inside.topLeft() != frame.topLeft())
            w->move(inside.topLeft());
    });
}

QRect ToolWindowArea()
{
    const QRect client = ClientArea();
    if (client.isEmpty())
        return AvailableAround(QPoint(0, 0));
    QRect area = AvailableAround(client.center());
    area.setTop(std::max(area.top(), client.top()));
    return area;
}

QPoint ToolWindowPlace(const QSize& frameSize)
{
    const QRect client = ClientArea();
    if (client.isEmpty()) {
        const QRect available = AvailableAround(QPoint(0, 0));
        return KeepInside(QRect(available.topLeft() + QPoint(kGap, kGap), frameSize), available).topLeft();
    }
    const QPoint at(client.right() + 1 - frameSize.width() - kGap, client.top() + kGap);
    return KeepInside(QRect(at, frameSize), AvailableAround(client.center())).topLeft();
}

void ShowToolWindow(QWidget* window, const QPoint* frameTopLeft)
{
    if (!window)
        return;
    // Until the window manager has framed it, the frame is taken as the window itself.
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    QPoint at = frameTopLeft ? *frameTopLeft : ToolWindowPlace(size);
    // A stored place over the main frame's menus and tool bars (the settings' first places lie
    // at the screen's top left) would hide them: such a window opens beside the client area.
    const QRect bars = FrameBars();
    if (frameTopLeft && !bars.isEmpty() && QRect(at, size).intersects(bars))
        at = ToolWindowPlace(size);
    // The title bar is known once the window is framed: a frame that then reaches past the
    // screen (above its top, typically) comes back onto it.
    RestoreSavedFramePosition(window, at);
    window->show();
}
