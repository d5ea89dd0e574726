/*
 * Paints the fixed parts of a spectral graph around a curve that the caller draws. The background
 * has to come first, because it fills the whole widget and would cover labels already painted.
 * Grid and labels take their positions from the axis or scale object passed in, so they agree with
 * a curve drawn through the same object.
 */
#include "engine/ui/GraphFrame.h"

#include <cmath>

#include <QPainter>

namespace {

const QColor kGrey(192, 192, 192);
const QColor kGrid(0, 128, 0);

} // namespace

void DrawGraphBackground(QPainter& p, const GraphRect& r, int widgetWidth, int widgetHeight)
{
    p.fillRect(0, 0, widgetWidth, widgetHeight, kGrey);
    p.fillRect(r.left, r.top, r.Width(), r.Height(), Qt::black);
}

void DrawFrequencyGrid(QPainter& p, const FreqAxis& axis, int32_t sampleRate, int32_t n, int divisions,
                       bool gridLines)
{
    const GraphRect& r = axis.rect;
    // Kept fractional so that the last label lands on the right edge; both edges are labelled, so
    // 9 divisions give 10 labels.
    const double step = static_cast<double>(r.Width()) / divisions;
    const QFontMetrics fm = p.fontMetrics();
    for (int i = 0; i <= divisions; ++i) {
        const double x = r.left + i * step;
        // A bin is sampleRate / n wide: bin 512 of 2048 at 44100 Hz stands for 11025 Hz. An n of
        // zero or less divides by 1 instead.
        const double hz = axis.BinAtX(x) * sampleRate / (n > 0 ? n : 1);
        if (gridLines) {
            p.setPen(kGrid);
            p.drawLine(QPointF(x, r.top), QPointF(x, r.bottom));
        }
        char text[32];
        FormatKhzLabel(hz < 0.5 ? 0.0 : hz, text, sizeof text);
        const int w = fm.horizontalAdvance(QString::fromLatin1(text));
        p.setPen(Qt::black);
        p.drawText(QPointF(x - w / 2.0, r.top - 4), QString::fromLatin1(text));
    }
}

void DrawFilterLevelAxis(QPainter& p, const FilterScale& s)
{
    const GraphRect& r = s.rect;
    // Whole-pixel spacing: a height of 100 gives 12.5, rounded to 13. A height below 4 rounds to
    // 0, which would stack the labels on one line, so nothing is drawn then.
    const double step = std::round(r.Height() / 8.0);
    if (step <= 0.0)
        return;
    p.setPen(Qt::black);
    const QFontMetrics fm = p.fontMetrics();
    for (int l = -8; l <= 8; ++l) {
        const double y = s.y0 + l * step;
        // The 0 dB line need not lie in the middle, so steps are tried on both sides and those off
        // the area dropped, with 5 pixels of tolerance at the bottom.
        if (y < r.top || y > r.bottom + 5)
            continue;
        char text[32];
        FormatDbLabel(l == 0 ? 0.0 : s.DbAtY(y), text, sizeof text);
        const QString t = QString::fromLatin1(text);
        p.drawText(QPointF(r.left - 4 - fm.horizontalAdvance(t), y + fm.ascent() / 2.0 - 1), t);
    }
}
