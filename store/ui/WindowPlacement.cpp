#include "store/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <climits>
#include <string>

#include "platform/ui/Wnd.h"
#include "store/AppProfile.h"

namespace {

constexpr const char* kWindows = "Windows";
// A left edge no placement stores: the key is missing.
constexpr int32_t kNeverPlaced = INT32_MIN;

std::string Key(const char* name, const char* suffix) { return std::string(name) + suffix; }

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
    p.left = GetIniInt(kWindows, Key(name, "LeftEdge").c_str(), p.left);
    p.top = GetIniInt(kWindows, Key(name, "TopEdge").c_str(), p.top);
    if (withSize) {
        p.right = GetIniInt(kWindows, Key(name, "RightEdge").c_str(), p.right);
        p.bottom = GetIniInt(kWindows, Key(name, "BottomEdge").c_str(), p.bottom);
    } else {
        p.right = p.left + width;
        p.bottom = p.top + height;
    }
    p.maxX = GetIniInt(kWindows, Key(name, "MaxX").c_str(), p.maxX);
    p.maxY = GetIniInt(kWindows, Key(name, "MaxY").c_str(), p.maxY);
    p.minX = GetIniInt(kWindows, Key(name, "MinX").c_str(), p.minX);
    p.minY = GetIniInt(kWindows, Key(name, "MinY").c_str(), p.minY);
    p.showCmd = GetIniInt(kWindows, Key(name, "ShowCmd").c_str(), p.showCmd);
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
    if (left == kNeverPlaced)
        return false;
    // The stored edges are those of the client area (SaveWindowPlacement), as setGeometry takes
    // them: a move would place the frame there and creep down by the title bar at every opening.
    const int32_t top = GetIniInt(kWindows, Key(name, "TopEdge").c_str(), widget->geometry().top());
    widget->setGeometry(left, top, widget->width(), widget->height());
    return true;
}
