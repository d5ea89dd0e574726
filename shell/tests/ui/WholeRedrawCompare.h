// What a project window shows after a step, held against what a whole redraw of the same project
// draws. The window draws most marks by inverting what changed (ranges, cursors, markers): a
// pixel inverted once too often or once too few stays on the screen until the next whole redraw,
// so every step a user takes must leave the back buffer exactly as a whole redraw leaves it.
#pragma once

#include "shell/ViewWindow.h"
#include "shell/ui/Zub4View.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/Projekt.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstring>
#include <sstream>
#include <string>

// The count of pixels where two pictures differ (-1 for different sizes), the first of them and
// the box around them all.
inline int DifferingPixels(const QImage& a, const QImage& b, QPoint* first, QRect* box)
{
    *first = QPoint(-1, -1);
    *box = QRect();
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        if (std::memcmp(p, q, size_t(a.width()) * sizeof(QRgb)) == 0)
            continue;
        for (int x = 0; x < a.width(); ++x)
            if (p[x] != q[x]) {
                if (!count)
                    *first = QPoint(x, y);
                *box |= QRect(x, y, 1, 1);
                ++count;
            }
    }
    return count;
}

// Compares the view's back buffer with a whole redraw of the project, then puts the buffer back
// as the steps drew it, so that a test goes on from what the window showed. Empty when both are
// alike; else what differs, with the project's range.
inline std::string DifferenceFromWholeRedraw(ProjektInfo* project, CZub4View* view, QImage* stepsDrew = nullptr,
                                             QImage* wholeDrew = nullptr)
{
    const QImage drawn = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
    RedrawProjektWindow(project);
    const QImage whole = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
    {
        ViewDC dc(project);
        if (QPainter* p = dc ? dc->GetPainter() : nullptr) {
            p->save();
            p->setCompositionMode(QPainter::CompositionMode_Source);
            p->drawImage(0, 0, drawn);
            p->restore();
        }
    }
    if (stepsDrew)
        *stepsDrew = drawn;
    if (wholeDrew)
        *wholeDrew = whole;
    QPoint first;
    QRect box;
    const int count = DifferingPixels(drawn, whole, &first, &box);
    if (count == 0)
        return {};
    const RangeInfo& r = project->pi_RangeInfo;
    std::ostringstream out;
    out << count << " pixels differ, the first at " << first.x() << "," << first.y() << " within " << box.x() << ","
        << box.y() << " " << box.width() << "x" << box.height() << "; range " << r.ri_Left << ".." << r.ri_Right
        << " value " << r.ri_Top << ".." << r.ri_Bottom << " tracks " << r.ri_StartChannel << ".." << r.ri_EndChannel;
    return out.str();
}
