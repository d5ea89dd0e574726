// Helpers the frame classes of platform/ui share (FrameWnd, ControlBars, MDIChildWnd,
// MDIFrameWnd): window placements and the mapping between dock bars, tool-bar areas and bar
// styles. Internal to the framework; nothing outside platform/ui includes it.
#pragma once

#include "platform/ui/Frame.h"

#include <QMainWindow>
#include <QRect>
#include <QWidget>

namespace frame_detail {

// A window's placement: its show state and its normal rectangle (the rectangle it has
// when neither minimised nor maximised; its geometry while no normal one is known).
inline WindowPlacement PlacementOf(const QWidget& w, const QRect& normal)
{
    WindowPlacement p;
    if (w.isHidden())
        p.showCmd = SW_HIDE;
    else if (w.isMinimized())
        p.showCmd = SW_SHOWMINIMIZED;
    else if (w.isMaximized())
        p.showCmd = SW_SHOWMAXIMIZED;
    else
        p.showCmd = SW_SHOWNORMAL;
    const QRect r = normal.isValid() ? normal : w.geometry();
    p.left = r.left();
    p.top = r.top();
    p.right = r.left() + r.width();
    p.bottom = r.top() + r.height();
    return p;
}

// How often the tool bars are brought up to date while the program idles.
constexpr int kIdleUpdateMs = 250;

inline Qt::ToolBarArea AreaOfDockBar(unsigned dockBarId)
{
    switch (dockBarId) {
    case AFX_IDW_DOCKBAR_BOTTOM: return Qt::BottomToolBarArea;
    case AFX_IDW_DOCKBAR_LEFT: return Qt::LeftToolBarArea;
    case AFX_IDW_DOCKBAR_RIGHT: return Qt::RightToolBarArea;
    default: return Qt::TopToolBarArea;
    }
}

inline unsigned DockBarOfArea(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::BottomToolBarArea: return AFX_IDW_DOCKBAR_BOTTOM;
    case Qt::LeftToolBarArea: return AFX_IDW_DOCKBAR_LEFT;
    case Qt::RightToolBarArea: return AFX_IDW_DOCKBAR_RIGHT;
    default: return AFX_IDW_DOCKBAR_TOP;
    }
}

inline Qt::ToolBarAreas AreasOfStyle(uint32_t style)
{
    Qt::ToolBarAreas areas;
    if (style & CBRS_ALIGN_TOP)
        areas |= Qt::TopToolBarArea;
    if (style & CBRS_ALIGN_BOTTOM)
        areas |= Qt::BottomToolBarArea;
    if (style & CBRS_ALIGN_LEFT)
        areas |= Qt::LeftToolBarArea;
    if (style & CBRS_ALIGN_RIGHT)
        areas |= Qt::RightToolBarArea;
    return areas;
}

inline unsigned FirstDockBarOfStyle(uint32_t style)
{
    if (style & CBRS_ALIGN_TOP)
        return AFX_IDW_DOCKBAR_TOP;
    if (style & CBRS_ALIGN_BOTTOM)
        return AFX_IDW_DOCKBAR_BOTTOM;
    if (style & CBRS_ALIGN_LEFT)
        return AFX_IDW_DOCKBAR_LEFT;
    if (style & CBRS_ALIGN_RIGHT)
        return AFX_IDW_DOCKBAR_RIGHT;
    return AFX_IDW_DOCKBAR_TOP;
}

} // namespace frame_detail
