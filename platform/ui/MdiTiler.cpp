// Arranging the children of an MDI area: icons, tiles and cascades.
#include "platform/ui/Frame.h"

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

// ---------------------------------------------------------------------------------------------
// Arranging MDI children

namespace {

// Creation order keeps each window's place stable between two arrangements, whichever child was
// activated last. Hidden children are left out, so they take up no cell.
std::vector<QMdiSubWindow*> VisibleChildren(QMdiArea* area, bool minimised)
{
    std::vector<QMdiSubWindow*> out;
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder))
        if (!w->isHidden() && w->isMinimized() == minimised)
            out.push_back(w);
    return out;
}

// The height of the tallest minimised child, or 0 when there is none, in which case the callers
// keep the full viewport.
int IconRowHeight(QMdiArea* area)
{
    const auto icons = VisibleChildren(area, true);
    int h = 0;
    for (QMdiSubWindow* w : icons)
        h = std::max(h, w->height());
    return h;
}

} // namespace

void ArrangeMdiIcons(QMdiArea* area)
{
    const auto icons = VisibleChildren(area, true);
    const QRect vp = area->viewport()->rect();
    int x = 0;
    // One past the last pixel row, as QRect's bottom() is top + height - 1. In a viewport 400 high
    // y starts at 400, and an icon 30 high lands at 370.
    int y = vp.bottom() + 1;
    int rowH = 0;
    for (QMdiSubWindow* w : icons) {
        const QSize s = w->size();
        // The x > 0 test lets an icon wider than the viewport stay in a row of its own instead of
        // wrapping again. Rows grow upwards by the tallest icon of the row just filled.
        if (x > 0 && x + s.width() > vp.width()) {
            x = 0;
            y -= rowH;
            rowH = 0;
        }
        rowH = std::max(rowH, s.height());
        w->move(x, y - s.height());
        x += s.width();
    }
}

void ArrangeMdiTiled(QMdiArea* area, bool horizontal)
{
    // Must come before ArrangeMdiIcons, which uses area without a check.
    if (!area)
        return;
    ArrangeMdiIcons(area);
    const auto windows = VisibleChildren(area, false);
    const int n = static_cast<int>(windows.size());
    if (n == 0)
        return;
    QRect r = area->viewport()->rect();
    // Minimised icons keep the bottom row: the tiled windows end above them.
    r.setBottom(r.bottom() - IconRowHeight(area));
    if (r.height() < 50)
        r.setHeight(50);
    // The platform's grid: floor(sqrt(n)) rows and n / rows columns (swapped for a horizontal
    // tile); the windows fill the columns from the top, and the last column takes the rest.
    int rows = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
    // With 5 windows this gives 2 rows and 2 columns, filled with 2 and 3 windows. With 3 windows
    // it gives 3 columns side by side, or 3 stacked windows after the swap.
    int columns = n / rows;
    if (horizontal)
        std::swap(rows, columns);
    int index = 0;
    for (int c = 0; c < columns && index < n; ++c) {
        const int inColumn = c == columns - 1 ? n - index : rows;
        // Multiplying before dividing spreads the rounding, so neighbours share an edge: a width
        // of 100 in 3 columns gives the edges 0, 33, 66 and 100.
        const int left = r.left() + r.width() * c / columns;
        const int right = r.left() + r.width() * (c + 1) / columns;
        for (int k = 0; k < inColumn && index < n; ++k, ++index) {
            const int top = r.top() + r.height() * k / inColumn;
            const int bottom = r.top() + r.height() * (k + 1) / inColumn;
            QMdiSubWindow* w = windows[static_cast<size_t>(index)];
            if (w->isMaximized())
                w->showNormal();
            // The corner points of a QRect are inclusive, hence the - 1.
            w->setGeometry(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        }
    }
}

void ArrangeMdiCascade(QMdiArea* area)
{
    if (!area)
        return;
    ArrangeMdiIcons(area);
    const auto windows = VisibleChildren(area, false);
    QRect r = area->viewport()->rect();
    r.setBottom(r.bottom() - IconRowHeight(area));
    const int step = 24;
    const QSize size(std::max(150, r.width() * 2 / 3), std::max(100, r.height() * 2 / 3));
    // How many steps fit before a window would leave the area, at least 1 so that the modulo below
    // is valid. For 900 x 600 the size is 600 x 400, giving min(12, 8) + 1 = 9 places; the tenth
    // window starts again at the corner.
    const int places = std::max(1, std::min((r.width() - size.width()) / step, (r.height() - size.height()) / step) + 1);
    int k = 0;
    for (QMdiSubWindow* w : windows) {
        if (w->isMaximized())
            w->showNormal();
        const int s = k++ % places;
        w->setGeometry(QRect(QPoint(r.left() + s * step, r.top() + s * step), size));
        // Raising in the order of placement leaves each window above the one before it, so the
        // title bars stay visible.
        w->raise();
    }
}
