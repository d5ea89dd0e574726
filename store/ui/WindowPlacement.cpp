#include "store/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <climits>
#include <string>

#include "platform/ui/ToolPlacement.h"
#include "platform/ui/Wnd.h"
#include "store/AppProfile.h"

namespace {

constexpr const char* kWindows = "Windows";
// A left edge no placement stores: the key is missing.
constexpr int32_t kNeverPlaced = INT32_MIN;

std::string Key(const char* name, const char* suffix) { return std::string(name) + suffix; }

// Stored edges lie within the coordinates a desktop can have; anything beyond was not written
// by this program and would ask for a window of gigabytes.
constexpr int32_t kCoordinateLimit = 32767;

int32_t Coordinate(const char* name, const char* suffix, int32_t def)
{
    return GetIniIntInRange(kWindows, Key(name, suffix).c_str(), def, -kCoordinateLimit, kCoordinateLimit);
}

// The largest window a placement may ask for: the whole desktop (all screens), at least a
// common screen's size.
QSize LargestWindow()
{
    QSize size(1920, 1200);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.expandedTo(screen->virtualGeometry().size());
    return size;
}

} // namespace

void SaveWindowPlacement(CWnd* window, const char* name)
{
    WindowPlacement p;
    if (!window || !name || !window->GetWindowPlacement(p))
        return;
    WriteIniInt(kWindows, Key(name, "LeftEdge").c_str(), p.left);
    WriteIniInt(kWindows, Key(name, "TopEdge").c_str(), p.top);
    WriteIniInt(kWindows, Key(name, "RightEdge").c_str(), p.right);
    WriteIniInt(kWindows, Key(name, "BottomEdge").c_str(), p.bottom);
    WriteIniInt(kWindows, Key(name, "MaxX").c_str(), p.maxX);
    WriteIniInt(kWindows, Key(name, "MaxY").c_str(), p.maxY);
    WriteIniInt(kWindows, Key(name, "MinX").c_str(), p.minX);
    WriteIniInt(kWindows, Key(name, "MinY").c_str(), p.minY);
    WriteIniInt(kWindows, Key(name, "ShowCmd").c_str(), p.showCmd);
}

int32_t LoadWindowPlacement(CWnd* window, const char* name, int withSize)
{
    WindowPlacement p;
    if (!window || !name || !window->GetWindowPlacement(p))
        return SW_SHOWNORMAL;
    const int32_t width = p.right - p.left;
    const int32_t height = p.bottom - p.top;
    if (withSize && GetIniInt(kWindows, Key(name, "LeftEdge").c_str(), kNeverPlaced) == kNeverPlaced) {
        // Never placed (the first start): most of the screen's free area, centred, so the
        // title bar the desktop puts above the window is on the screen too.
        QWidget* widget = window->GetSafeHwnd();
        QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect free = screen->availableGeometry();
            const QSize size(free.width() * 17 / 20, free.height() * 17 / 20);
            const QPoint at = free.center() - QPoint(size.width() / 2, size.height() / 2);
            p.left = at.x();
            p.top = at.y();
            p.right = at.x() + size.width();
            p.bottom = at.y() + size.height();
        }
    }
    const WindowPlacement before = p;
    p.left = Coordinate(name, "LeftEdge", p.left);
    p.top = Coordinate(name, "TopEdge", p.top);
    if (withSize) {
        p.right = Coordinate(name, "RightEdge", kNeverPlaced);
        p.bottom = Coordinate(name, "BottomEdge", kNeverPlaced);
        // A missing edge, or a rectangle turned inside out or larger than the desktop, keeps
        // the window's own size.
        const QSize largest = LargestWindow();
        if (p.right == kNeverPlaced || p.bottom == kNeverPlaced || p.right <= p.left || p.bottom <= p.top ||
            p.right - p.left > largest.width() || p.bottom - p.top > largest.height()) {
            p.right = p.left + (before.right - before.left);
            p.bottom = p.top + (before.bottom - before.top);
        }
    } else {
        p.right = p.left + width;
        p.bottom = p.top + height;
    }
    p.maxX = Coordinate(name, "MaxX", p.maxX);
    p.maxY = Coordinate(name, "MaxY", p.maxY);
    p.minX = Coordinate(name, "MinX", p.minX);
    p.minY = Coordinate(name, "MinY", p.minY);
    p.showCmd = GetIniIntInRange(kWindows, Key(name, "ShowCmd").c_str(), p.showCmd, SW_HIDE, SW_RESTORE);
    // A hidden window would leave the program without a window to close.
    if (p.showCmd == SW_HIDE)
        p.showCmd = SW_SHOWNORMAL;
    window->SetWindowPlacement(p);
    return p.showCmd;
}

bool MoveToStoredPlace(CWnd* window, const char* name)
{
    QWidget* widget = window ? window->GetSafeHwnd() : nullptr;
    if (!widget || !name)
        return false;
    const int32_t left = GetIniInt(kWindows, Key(name, "LeftEdge").c_str(), kNeverPlaced);
    if (left < -kCoordinateLimit || left > kCoordinateLimit)
        return false;
    // The stored edges are those of the client area (SaveWindowPlacement), as setGeometry takes
    // them: a move would place the frame there and creep down by the title bar at every opening.
    const int32_t top = Coordinate(name, "TopEdge", widget->geometry().top());
    RestoreSavedGeometry(widget, QRect(left, top, widget->width(), widget->height()));
    return true;
}
