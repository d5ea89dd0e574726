/*
 * Paints small pictures in code with QPainter, from a handful of shape helpers that most of the
 * glyphs share. A tool-bar icon holds just a name and a command id. When a button shows it, the
 * icon engine picks a scale, has the glyph for that name rendered and adapts the result to the
 * requested size and mode. Frame bitmaps take another path: a table gives size and bit depth by
 * resource id, the picture is painted once at that size and then kept in a static cache. Window
 * icons are built whole at 16 and 32 pixels. The cache has no lock and the icons use QPixmap, so
 * calls belong on the GUI thread.
 */
#include "shell/ui/draw/Images.h"

#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleOption>

#include <cmath>
#include <map>
#include <utility>

namespace {

// Tool-bar buttons are 16 x 15 logical pixels, as the program's button images were.
constexpr int kIconW = 16;
// The coordinates written out in Draw and its helpers assume this 16 x 15 space. Larger scales
// come from the image's device pixel ratio, so changing these two numbers resizes the canvas but
// not the glyphs on it.
constexpr int kIconH = 15;

// Shared palette of the glyphs: dark strokes and letters, three signal colours, and the light blue
// that RangeBlock fills with.
const QColor kInk(40, 40, 48);
const QColor kBlue(32, 96, 200);
const QColor kRed(200, 32, 32);
const QColor kGreen(24, 140, 60);
const QColor kRange(120, 170, 235);

// Fills a triangle whose point is at tip and whose base lies size behind it, twice size wide. With
// dir 1, tip (13, 7.5) and size 6 the base corners are (7, 1.5) and (7, 13.5). The painter is left
// with no pen and with c as its brush, so a caller that strokes something afterwards must set a
// pen again.
void Arrow(QPainter& p, QPointF tip, int dir, double size, const QColor& c)
{
    // dir: 0 left, 1 right, 2 up, 3 down
    QPolygonF poly;
    const double s = size;
    switch (dir) {
    case 0: poly << tip << QPointF(tip.x() + s, tip.y() - s) << QPointF(tip.x() + s, tip.y() + s); break;
    case 1: poly << tip << QPointF(tip.x() - s, tip.y() - s) << QPointF(tip.x() - s, tip.y() + s); break;
    case 2: poly << tip << QPointF(tip.x() - s, tip.y() + s) << QPointF(tip.x() + s, tip.y() + s); break;
    default: poly << tip << QPointF(tip.x() - s, tip.y() - s) << QPointF(tip.x() + s, tip.y() - s); break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(poly);
}

// x is the left edge of the 1.5 pixel wide bar, not its middle. fillRect leaves the painter's pen
// and brush as they were.
void Bar(QPainter& p, double x, double top, double bottom, const QColor& c)
{
    p.fillRect(QRectF(x, top, 1.5, bottom - top), c);
}

// Draws a lens with a handle and puts the mark for sign inside it: one stroke for "-", a second
// one across it for "+", two level strokes for "=", a small square for "[]". Another sign leaves
// the lens empty.
void Magnifier(QPainter& p, const QString& sign, bool vertical)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(230, 240, 255));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 13.5));
    p.setPen(QPen(kBlue, 1.5));
    if (sign == "+" || sign == "-") {
        p.drawLine(QPointF(3.8, 6), QPointF(8.2, 6));
        if (sign == "+")
            p.drawLine(QPointF(6, 3.8), QPointF(6, 8.2));
    } else if (sign == "=") {
        p.drawLine(QPointF(3.8, 4.8), QPointF(8.2, 4.8));
        p.drawLine(QPointF(3.8, 7.2), QPointF(8.2, 7.2));
    } else if (sign == "[]") {
        p.setPen(QPen(kBlue, 1));
        p.drawRect(QRectF(4, 4, 4, 4));
    }
    // The red stroke that tells the vertical zoom glyphs from the horizontal ones stands at x
    // 14.5, right of the lens (which ends at 10.5) and above the end of the handle.
    if (vertical) {
        p.setPen(QPen(kRed, 1.2));
        p.drawLine(QPointF(14.5, 1), QPointF(14.5, 7));
    }
}

// Centres text in r. px is in logical pixels, so the letters grow with the device pixel ratio just
// as the shapes do, and they don't depend on the screen's DPI as a point size would.
void Text(QPainter& p, const QRectF& r, const QString& text, const QColor& c, int px = 7, bool bold = true)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
}

void Page(QPainter& p, QRectF r)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(150, 150, 160), 1));
    // Text lines start 3 below the top edge and stop short of the bottom one. A page from 1.5 to
    // 11.5 gets them at 4.5, 7 and 9.5; the next, at 12, would fall outside.
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// Joins 25 points into a curve of two full sine periods across r.
void Wave(QPainter& p, QRectF r, const QColor& c)
{
    QPainterPath path;
    for (int i = 0; i <= 24; ++i) {
        const double x = r.left() + r.width() * i / 24.0;
        // The second sine is an envelope that grows from 0.4 at both ends to 1 in the middle, so
        // the curve stays within half of r's height on either side of the centre. The minus sign
        // makes the first half wave rise, as y grows downwards.
        const double y = r.center().y() - std::sin(i / 24.0 * 6.283 * 2) * r.height() / 2 * (0.4 + 0.6 * std::sin(i / 24.0 * 3.14));
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    p.setPen(QPen(c, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// l and r are the left and right edges, not a position and a width, so r must be the larger. The
// rows are fixed at 3 to 12, which keeps the block at the same height in the glyphs that use it.
void RangeBlock(QPainter& p, double l, double r)
{
    p.fillRect(QRectF(l, 3, r - l, 9), kRange);
}

// (x, y) is the pointer's tip; the shape reaches 7.5 to the right of it and 11 below. The white
// outline sets it off from what lies beneath, so the mode glyphs draw it last.
void Cursor(QPainter& p, double x, double y)
{
    QPolygonF poly;
    poly << QPointF(x, y) << QPointF(x, y + 10) << QPointF(x + 2.8, y + 7.5) << QPointF(x + 4.6, y + 11)
         << QPointF(x + 6, y + 10.3) << QPointF(x + 4.3, y + 7) << QPointF(x + 7.5, y + 7);
    p.setPen(QPen(Qt::white, 0.8));
    p.setBrush(kInk);
    p.drawPolygon(poly);
}

// A fixed line through four points with a 2 x 2 handle centred on each. The handles are painted
// after the line so that they cover its corners.
void Curve(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 1.4));
    p.setBrush(Qt::NoBrush);
    QPolygonF line;
    line << QPointF(1, 11) << QPointF(5, 4) << QPointF(10, 8) << QPointF(15, 2);
    p.drawPolyline(line);
    p.setBrush(c);
    for (const QPointF& pt : line)
        p.drawRect(QRectF(pt.x() - 1, pt.y() - 1, 2, 2));
}

void ObjectBox(QPainter& p, QRectF r, const QColor& c)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(c);
    p.drawRoundedRect(r, 1.5, 1.5);
}

// Rim and hole share the centre (7.5, 7): 1 + 13 / 2 across for the rim, 5.8 + 3.4 / 2 for the
// hole. The CD glyphs draw the disc first and put their letter or flame over it.
void Disc(QPainter& p)
{
    QRadialGradient g(QPointF(7.5, 7.5), 7);
    g.setColorAt(0, QColor(250, 250, 255));
    g.setColorAt(0.6, QColor(190, 200, 230));
    g.setColorAt(1, QColor(150, 160, 200));
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(g);
    p.drawEllipse(QRectF(1, 0.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(5.8, 5.3, 3.4, 3.4));
}

// Picks the glyph by comparing name down one chain, where the first match wins, so a prefix test
// must not come before an exact name it would also catch. id matters just to the last branch,
// which needs the command's text. The helpers leave their own pen and brush behind, so a branch
// that strokes after calling one sets them anew.
void Draw(QPainter& p, const QString& name, unsigned id)
{
    if (name == "save") {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(70, 90, 160));
        p.drawRect(QRectF(1.5, 1.5, 12, 12));
        p.fillRect(QRectF(4, 2, 7, 4.5), Qt::white);
        p.fillRect(QRectF(4, 9, 7, 4.5), QColor(200, 200, 210));
    } else if (name == "copy") {
        Page(p, QRectF(1.5, 1.5, 8, 10));
        Page(p, QRectF(6.5, 3.5, 8, 10));
    } else if (name == "cut") {
        p.setPen(QPen(kInk, 1.3));
        p.drawLine(QPointF(4, 1), QPointF(10, 9.5));
        p.drawLine(QPointF(11, 1), QPointF(5, 9.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 9, 4, 4.5));
        p.drawEllipse(QRectF(9.5, 9, 4, 4.5));
    } else if (name == "paste") {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(190, 150, 90));
        p.drawRect(QRectF(1.5, 2.5, 9, 11));
        p.fillRect(QRectF(4, 1, 4, 3), kInk);
        Page(p, QRectF(6.5, 5.5, 8, 8.5));
    } else if (name == "group" || name == "ungroup") {
        ObjectBox(p, QRectF(1.5, 2.5, 6, 4.5), QColor(120, 200, 120));
        ObjectBox(p, QRectF(7.5, 8, 7, 4.5), QColor(120, 200, 120));
        if (name == "group") {
            p.setPen(QPen(kBlue, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(0.5, 1, 15, 13));
        } else {
            p.setPen(QPen(kRed, 1.3));
            p.drawLine(QPointF(10, 2), QPointF(14, 6));
            p.drawLine(QPointF(14, 2), QPointF(10, 6));
        }
    } else if (name == "crossfade" || name == "autocrossfade") {
        p.setPen(QPen(kBlue, 1.5));
        p.drawLine(QPointF(1, 12), QPointF(14, 2));
        p.setPen(QPen(kRed, 1.5));
        p.drawLine(QPointF(1, 2), QPointF(14, 12));
        if (name == "autocrossfade")
            Text(p, QRectF(0, 8, 8, 7), "A", kInk, 7);
    } else if (name == "grid") {
        p.setPen(QPen(QColor(110, 110, 130), 1));
        for (double x = 2.5; x < 15; x += 4)
            p.drawLine(QPointF(x, 1), QPointF(x, 14));
        p.setPen(QPen(kRed, 1.5));
        p.drawLine(QPointF(1, 7.5), QPointF(15, 7.5));
    } else if (name == "cdtrack" || name == "cdsubindex" || name == "cdobjectindex") {
        Disc(p);
        Text(p, QRectF(6, 6, 10, 9), name == "cdtrack" ? "T" : name == "cdsubindex" ? "S" : "O", kRed, 8);
    } else if (name == "cdburn") {
        Disc(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 120, 20));
        QPainterPath flame;
        // Two curves, up one side to the flame's tip at (12, 6.5) and back down the other, end
        // where they began, so the filled outline is closed.
        flame.moveTo(12, 14.5);
        flame.cubicTo(8, 13, 10, 9, 12, 6.5);
        flame.cubicTo(13, 9, 16, 11, 12, 14.5);
        p.drawPath(flame);
    } else if (name == "record" || name == "multirecord" || name == "punchrecord") {
        p.setPen(QPen(QColor(120, 0, 0), 0.8));
        p.setBrush(kRed);
        p.drawEllipse(QRectF(3, 2.5, 10, 10));
        // The small second dot reuses the red brush and dark red pen set for the large one.
        if (name == "multirecord") {
            p.drawEllipse(QRectF(1, 1, 5, 5));
        } else if (name == "punchrecord") {
            Text(p, QRectF(3, 2.5, 10, 10), "P", Qt::white, 7);
        }
    } else if (name == "mixer") {
        for (int i = 0; i < 3; ++i) {
            const double x = 3 + i * 4.5;
            p.fillRect(QRectF(x, 1, 1, 13), kInk);
            // The fader caps sit at different heights: (i * 4) % 9 gives 0, 4 and 8, so their tops
            // are at 3, 7 and 11. Starting 2 left of the 1 pixel wide slot, a cap 5 wide is
            // centred on it.
            p.fillRect(QRectF(x - 2, 3 + (i * 4) % 9, 5, 2.5), kBlue);
        }
    } else if (name == "viewbegin" || name == "viewend") {
        const bool begin = name == "viewbegin";
        Bar(p, begin ? 2 : 12.5, 2, 13, kInk);
        Arrow(p, QPointF(begin ? 4.5 : 11.5, 7.5), begin ? 0 : 1, 5, kInk);
    } else if (name == "viewleft" || name == "viewright") {
        const bool left = name == "viewleft";
        // Two arrows with their tips 6 apart. The right-hand glyph mirrors the left one about x 8:
        // tips at 15 and 9 instead of 1 and 7.
        Arrow(p, QPointF(left ? 1 : 15, 7.5), left ? 0 : 1, 5.5, kInk);
        Arrow(p, QPointF(left ? 7 : 9, 7.5), left ? 0 : 1, 5.5, kInk);
    } else if (name == "viewhalfleft" || name == "viewhalfright") {
        const bool left = name == "viewhalfleft";
        Arrow(p, QPointF(left ? 4 : 12, 7.5), left ? 0 : 1, 5.5, kInk);
    } else if (name == "onetoone") {
        Text(p, QRectF(0, 0, 16, 15), "1:1", kInk, 8);
    } else if (name == "zoomin" || name == "zoomout" || name == "rangeview" || name == "viewall") {
        Magnifier(p, name == "zoomin" ? "+" : name == "zoomout" ? "-" : name == "viewall" ? "=" : "[]", false);
    } else if (name == "vzoomin" || name == "vzoomout" || name == "vrangeview" || name == "vviewall") {
        Magnifier(p, name == "vzoomin" ? "+" : name == "vzoomout" ? "-" : name == "vviewall" ? "=" : "[]", true);
    } else if (name == "wavezoomin" || name == "wavezoomout") {
        Wave(p, QRectF(1, name == "wavezoomin" ? 1 : 4, 14, name == "wavezoomin" ? 13 : 7), kBlue);
        Text(p, QRectF(9, 8, 7, 7), name == "wavezoomin" ? "+" : "-", kRed, 9);
    } else if (name == "objectedgeleft" || name == "objectedgeright") {
        const bool left = name == "objectedgeleft";
        ObjectBox(p, QRectF(left ? 8 : 1, 3, 7, 9), QColor(120, 200, 120));
        Arrow(p, QPointF(left ? 1 : 15, 7.5), left ? 0 : 1, 4, kInk);
    } else if (name == "markerleft" || name == "markerright") {
        const bool left = name == "markerleft";
        const double mx = left ? 10 : 5;
        p.fillRect(QRectF(mx, 2, 1.2, 12), kRed);
        p.setBrush(kRed);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF() << QPointF(mx, 1) << QPointF(mx + 4, 3) << QPointF(mx, 5));
        Arrow(p, QPointF(left ? 1 : 15, 9), left ? 0 : 1, 4, kInk);
    } else if (name.startsWith("zoom1") || name.startsWith("zoom6")) {
        // The branch is entered by prefix, so a name that begins with zoom1 or zoom6 but is none
        // of the three compared here is labelled "10m".
        const QString label = name == "zoom1s" ? "1s" : name == "zoom10s" ? "10s" : name == "zoom60s" ? "60s" : "10m";
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(1, 13.5), QPointF(15, 13.5));
        Text(p, QRectF(0, 0, 16, 12), label, kBlue, 7);
    } else if (name == "torangestart" || name == "torangeend") {
        const bool start = name == "torangestart";
        RangeBlock(p, 5, 12);
        Bar(p, start ? 5 : 11, 1, 14, kInk);
        Arrow(p, QPointF(start ? 5 : 11, 7.5), start ? 0 : 1, 3.5, kRed);
    } else if (name == "foldleft" || name == "foldright") {
        const bool left = name == "foldleft";
        RangeBlock(p, left ? 8 : 1, left ? 15 : 8);
        Arrow(p, QPointF(left ? 1 : 15, 7.5), left ? 0 : 1, 4, kInk);
        p.fillRect(QRectF(left ? 5 : 7, 7, 5, 1.5), kInk);
    } else if (name == "starttozero" || name == "endtozero" || name == "startfromzero" || name == "endfromzero") {
        RangeBlock(p, 5, 11);
        Text(p, QRectF(name.startsWith("start") ? 0 : 10, 2, 7, 11), "0", kInk, 8);
        const bool start = name.startsWith("start");
        const bool to = name.contains("tozero");
        const double x = start ? 6.5 : 9.5;
        // "To zero" arrows point outwards from the block's own edge: tip at 5 facing left for the
        // start, at 11 facing right for the end. "From zero" arrows point inwards and end at 8,
        // the middle of the block.
        Arrow(p, QPointF(to ? (start ? 5 : 11) : (start ? 8 : 8), 12.5), to ? (start ? 0 : 1) : (start ? 1 : 0), 2.5, kRed);
        (void)x;
    } else if (name == "play" || name == "playloop") {
        Arrow(p, QPointF(13, 7.5), 1, 6, kGreen);
        if (name == "playloop") {
            p.setPen(QPen(kInk, 1.2));
            p.setBrush(Qt::NoBrush);
            // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. Starting
            // at 90 and spanning 180 gives the left half of the ellipse, from the top round to the
            // bottom.
            p.drawArc(QRectF(1, 1, 8, 13), 90 * 16, 180 * 16);
        }
    } else if (name == "stop") {
        p.fillRect(QRectF(3, 2.5, 10, 10), kInk);
    } else if (name.startsWith("playto") || name.startsWith("playfrom") || name == "playcut") {
        // The red bar is the position played to or from. A "playto" arrow ends left of it, a
        // "playfrom" arrow begins right of it: for playfromstart the bar covers 7 to 8.5 and the
        // arrow, tip 14 and size 4.5, starts at 9.5. playcut has an arrow on both sides.
        Bar(p, name.endsWith("start") ? 7 : name.endsWith("end") ? 8 : 7.5, 1, 14, kRed);
        const bool to = name.startsWith("playto");
        const bool atStart = name.endsWith("start");
        if (name == "playcut") {
            Arrow(p, QPointF(6, 7.5), 1, 4, kGreen);
            Arrow(p, QPointF(14.5, 7.5), 1, 4, kGreen);
        } else if (to) {
            Arrow(p, QPointF(atStart ? 6.5 : 7.5, 7.5), 1, 4.5, kGreen);
        } else {
            Arrow(p, QPointF(atStart ? 14 : 15, 7.5), 1, 4.5, kGreen);
        }
    } else if (name == "punchmode" || name == "punchstart" || name == "punchend" || name == "punchdelete") {
        // The letter keeps to the left 10 pixels, which leaves the right-hand part for the mark
        // that tells the four commands apart. The last case below, a plain frame, is punchmode.
        Text(p, QRectF(0, 0, 10, 15), "P", kRed, 10);
        if (name == "punchstart")
            Arrow(p, QPointF(15, 7.5), 1, 3.5, kInk);
        else if (name == "punchend")
            Arrow(p, QPointF(10, 7.5), 0, 3.5, kInk);
        else if (name == "punchdelete") {
            p.setPen(QPen(kInk, 1.3));
            p.drawLine(QPointF(10, 4), QPointF(15, 11));
            p.drawLine(QPointF(15, 4), QPointF(10, 11));
        } else {
            p.setPen(QPen(kInk, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(10.5, 3.5, 4, 8));
        }
    } else if (name == "liveinput") {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(200, 200, 210));
        p.drawRoundedRect(QRectF(5, 1, 5, 8), 2.5, 2.5);
        p.setBrush(Qt::NoBrush);
        // Starting at 180 degrees and spanning 180 gives the lower half of the ellipse: the
        // bracket under the microphone, with its stem drawn next.
        p.drawArc(QRectF(3, 4, 9, 7), 180 * 16, 180 * 16);
        p.drawLine(QPointF(7.5, 11), QPointF(7.5, 14));
    } else if (name == "moderange") {
        RangeBlock(p, 3, 13);
        Cursor(p, 6, 3);
    } else if (name == "modeobject") {
        ObjectBox(p, QRectF(1, 3, 12, 8), QColor(120, 200, 120));
        Cursor(p, 7, 4);
    } else if (name == "modecurve") {
        Curve(p, kBlue);
    } else if (name == "modecurveobject") {
        ObjectBox(p, QRectF(1, 5, 14, 9), QColor(160, 215, 160));
        Curve(p, kBlue);
    } else if (name == "modeuniversal") {
        RangeBlock(p, 1, 6);
        ObjectBox(p, QRectF(7, 3, 8, 9), QColor(120, 200, 120));
        Cursor(p, 5, 3);
    } else if (name == "modevolume" || name == "modepan") {
        Curve(p, name == "modevolume" ? kGreen : QColor(200, 120, 20));
        Text(p, QRectF(0, 7, 8, 8), name == "modevolume" ? "V" : "P", kInk, 7);
    } else {
        // A command without a drawing of its own: the first letters of its tool tip.
        QString tip = CommandToolTip(id);
        // The command's prompt stands in for a missing tool tip. If that is empty too, the button
        // keeps its frame and shows no letters.
        if (tip.isEmpty())
            tip = CommandPrompt(id);
        // The menu mnemonic mark has to go before the text is cut to two characters: "&Open" must
        // give "Op", not "&O".
        tip.remove('&');
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(235, 235, 240));
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 14), 2, 2);
        Text(p, QRectF(0, 0, 16, 15), tip.left(2), kInk, 7);
    }
}

// Drawn into an image, not a pixmap: a pixmap keeps the painter's engine (and its buffers) for as
// long as it lives, the image's goes with the image.
QPixmap Render(const QString& name, unsigned id, qreal dpr)
{
    // The engine passes a ratio of 1 or 2, so the image is 16 x 15 or 32 x 30 pixels.
    QImage image(QSize(static_cast<int>(kIconW * dpr), static_cast<int>(kIconH * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    // The ratio must be set before the painter opens: it is what lets Draw keep to 16 x 15
    // coordinates while it fills 32 x 30 pixels.
    image.setDevicePixelRatio(dpr);
    // A new QImage has undefined contents, so without this fill stray pixels would show around the
    // glyph.
    image.fill(Qt::transparent);
    {
        // The painter lives in a block of its own because it must be finished before the image it
        // paints on is moved into the pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        Draw(p, name, id);
    }
    return QPixmap::fromImage(std::move(image));
}

// A tool-bar image drawn whenever a button shows it, at the scale it is shown at (twice the size
// from a 2x screen on), instead of pixmaps made in advance for every scale and kept: the buttons
// are few and small, their pixels many.
class DrawnIconEngine : public QIconEngine {
public:
    DrawnIconEngine(const QString& name, unsigned id) : m_name(name), m_id(id) {}

    // QIcon owns its engine and asks for a clone when a shared icon has to be detached. The copy
    // needs nothing but the name and the id, as no rendered picture is kept.
    QIconEngine* clone() const override { return new DrawnIconEngine(m_name, m_id); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // boundedTo applies to the 1x size alone; the 2x size needs no limit, since Scale grants
        // it from 32 x 30 on. A request for 40 x 40 gives 32 x 30, 24 x 24 gives 16 x 15, and 10 x
        // 10 stays 10 x 10.
        return Scale(size) > 1 ? QSize(2 * kIconW, 2 * kIconH) : QSize(kIconW, kIconH).boundedTo(size);
    }

    // size is taken as device pixels. The ratio that Render set is put back to 1 so that the
    // result is a plain pixmap of that many pixels, and paint can give it the ratio of its own
    // device.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        QPixmap pm = Render(m_name, m_id, Scale(size));
        pm.setDevicePixelRatio(1.0);
        // The picture is shrunk to fit but never stretched: a 24 x 24 request still gets 16 x 15
        // pixels.
        if (pm.width() > size.width() || pm.height() > size.height())
            pm = pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // For the other modes, such as disabled, the application's style derives the look from the
        // normal picture, using the palette handed over in the option.
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical pixels, so it is multiplied by the device's ratio before the
        // picture is chosen: 16 x 15 on a 2x screen asks for 32 x 30 and gets the 2x drawing.
        // Giving the pixmap the same ratio afterwards brings it back to 16 x 15 on the widget.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect.topLeft(), pm);
    }

private:
    // Both sides must reach the double size: 32 x 30 gives 2, 32 x 29 gives 1. There is no scale
    // between or above these.
    static qreal Scale(const QSize& size) { return size.width() >= 2 * kIconW && size.height() >= 2 * kIconH ? 2.0 : 1.0; }

    QString m_name;
    unsigned m_id;
};

// ---------------------------------------------------------------------------------------------
// Bitmaps and images of the main frame

struct BitmapInfo {
    int width;
    int height;
    // The depth reported for the resource. In DrawBitmap just the value 8 changes the image's
    // format; 4 and 24 both stay RGB32.
    int bits;
};

// Decides which ids exist: one that isn't listed gets a null image and a bit count of 0. A new
// bitmap needs its row here and, unless it is a lettered button, its own case in DrawBitmap.
const std::map<unsigned, BitmapInfo>& BitmapTable()
{
    static const std::map<unsigned, BitmapInfo> table = {
        {227, {27, 149, 4}}, {228, {15, 30, 8}}, {229, {15, 30, 8}}, {237, {100, 100, 24}},
        {254, {100, 100, 24}}, {357, {95, 95, 8}},
        {242, {32, 32, 8}}, {249, {32, 32, 8}}, {250, {32, 32, 8}}, {251, {32, 32, 8}}, {247, {32, 32, 8}},
        {334, {17, 16, 4}}, {295, {17, 16, 4}}, {335, {17, 18, 24}}, {296, {17, 18, 24}},
        {343, {98, 18, 24}}, {342, {98, 18, 24}}, {299, {17, 18, 24}}, {337, {17, 18, 24}},
        {336, {17, 18, 24}}, {338, {17, 18, 24}}, {341, {17, 18, 24}}, {344, {17, 18, 24}},
        {345, {17, 18, 24}}, {339, {28, 18, 24}}, {346, {30, 18, 24}}, {347, {28, 18, 24}},
        {348, {30, 18, 24}}, {349, {17, 18, 24}}, {350, {17, 18, 24}},
    };
    return table;
}

// Light top and left edges with dark bottom and right ones make the face look raised; down swaps
// the two colours. QRect's right and bottom are its last pixels, so the edges lie inside r. The
// second pair is drawn later and takes the two corners that both pairs touch.
void Bevel(QPainter& p, const QRect& r, bool down)
{
    p.fillRect(r, QColor(200, 200, 204));
    p.setPen(down ? QColor(100, 100, 110) : Qt::white);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(down ? Qt::white : QColor(100, 100, 110));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// Paints in RGB32 whatever the depth, because QPainter can't paint on an indexed image, and
// converts the 8-bit ones at the end.
QImage DrawBitmap(unsigned id, const BitmapInfo& info)
{
    QImage img(info.width, info.height, QImage::Format_RGB32);
    img.fill(QColor(192, 192, 192));
    QPainter p(&img);
    const QRect r = img.rect();
    switch (id) {
    case 254: {
        // Behind the project windows: a quiet steel-blue brushed tile that repeats seamlessly.
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                // The tile repeats without a seam because both periods, 50 along x + y and 25
                // along y, divide its side of 100. A changed period or tile size has to keep that.
                // v stays between -14 and 14, so the colour channels can't leave 0 to 255.
                const int v = static_cast<int>(8 * std::sin((x + y) * 6.2832 / 50.0) + 6 * std::sin(y * 6.2832 / 25.0));
                img.setPixel(x, y, qRgb(58 + v, 78 + v, 104 + v));
            }
        break;
    }
    case 237: {
        // Behind the tracks of a project view: a light, even grey with a faint grain.
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                // A fixed pattern instead of random noise, with v from -2 to 2. It repeats every 5
                // pixels in both directions, which fits 100 and so keeps the tile's edges
                // matching.
                const int v = ((x * 7 + y * 13) % 5) - 2;
                img.setPixel(x, y, qRgb(214 + v, 216 + v, 220 + v));
            }
        break;
    }
    case 357: {
        QLinearGradient g(0, 0, 0, r.height());
        g.setColorAt(0, QColor(70, 72, 80));
        g.setColorAt(1, QColor(40, 42, 48));
        p.fillRect(r, g);
        p.setPen(QColor(90, 92, 100));
        for (int y = 4; y < r.height(); y += 8)
            p.drawLine(0, y, r.width(), y);
        break;
    }
    case 227: {
        // A fader slot with its scale.
        p.fillRect(r, QColor(60, 60, 66));
        // The slot covers columns 12 to 14, the middle of the 27 pixel width. With a height of 149
        // the loop below sets 14 scale marks, from row 6 to row 136.
        p.fillRect(QRect(12, 4, 3, r.height() - 8), Qt::black);
        p.setPen(QColor(200, 200, 200));
        for (int y = 6; y < r.height() - 4; y += 10)
            p.drawLine(3, y, 8, y);
        break;
    }
    case 228:
    case 229: {
        // A fader knob, plain and lit.
        Bevel(p, r.adjusted(0, 0, -1, -1), false);
        // Both knobs differ just in this centre mark, red for 229. At a height of 30 it takes rows
        // 14 and 15.
        p.fillRect(QRect(1, r.height() / 2 - 1, r.width() - 2, 2), id == 229 ? QColor(230, 60, 40) : QColor(40, 40, 40));
        break;
    }
    case 242: case 249: case 250: case 251: case 247: {
        // Knobs of the mixer controls; each image shows the pointer at another angle.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillRect(r, QColor(60, 60, 66));
        // The gradient's centre lies up and to the left of the knob's own centre (16, 16), so the
        // light seems to fall from the top left.
        QRadialGradient g(QPointF(13, 12), 16);
        g.setColorAt(0, QColor(220, 220, 225));
        g.setColorAt(1, QColor(90, 90, 100));
        p.setBrush(g);
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        // Degrees clockwise from straight up, turned into radians. Hence sin goes to x and minus
        // cos to y: 250 with 0 points to (16, 6), 242 with -135 to about (8.9, 23.1). The final
        // 135 belongs to 247.
        const double angle = (id == 242 ? -135 : id == 249 ? -67 : id == 250 ? 0 : id == 251 ? 67 : 135) * 3.14159 / 180;
        p.setPen(QPen(QColor(230, 60, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 16), QPointF(16 + 10 * std::sin(angle), 16 - 10 * std::cos(angle)));
        break;
    }
    default: {
        // Track-header and window buttons: a raised face with a mark of its own.
        const bool down = id == 295 || id == 296 || id == 342 || id == 336 || id == 341 || id == 346 || id == 348 || id == 350;
        Bevel(p, r.adjusted(0, 0, -1, -1), down);
        static const std::map<unsigned, const char*> marks = {
            {334, "R"}, {295, "R"}, {335, "M"}, {296, "M"}, {343, "VOLUME"}, {342, "VOLUME"},
            {299, "S"}, {337, "V"}, {336, "V"}, {338, "P"}, {341, "P"}, {344, "E"}, {345, "FX"},
            {339, "IN"}, {346, "IN"}, {347, "OUT"}, {348, "OUT"}, {349, "L"}, {350, "L"},
        };
        // Looked up with find because the map is const. An id without an entry gets an empty
        // string, that is, a blank face.
        auto it = marks.find(id);
        QFont f;
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(down ? QColor(200, 30, 30) : QColor(30, 30, 40));
        p.drawText(r, Qt::AlignCenter, it != marks.end() ? QString::fromLatin1(it->second) : QString());
        break;
    }
    }
    // The painter has to let go of the image before it is converted or returned.
    p.end();
    // ThresholdDither takes the closest palette colour for each pixel, so flat areas stay flat
    // instead of being speckled.
    if (info.bits == 8)
        return img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    return img;
}

} // namespace

// Nothing is drawn here; the QIcon takes ownership of the engine, which paints when a button shows
// the icon.
QIcon DrawToolBarIcon(const QString& image, unsigned commandId)
{
    return QIcon(new DrawnIconEngine(image, commandId));
}

QIcon ProgramWindowIcon(unsigned resourceId)
{
    QIcon icon;
    // Both sizes come from the same 16-unit coordinates: the painter is scaled by 1 for the small
    // pixmap and by 2 for the large one.
    for (int size : {16, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(size / 16.0, size / 16.0);
        if (resourceId == 148) {
            // A VIP: stacked tracks with objects.
            p.fillRect(QRectF(1, 2, 14, 12), QColor(40, 44, 56));
            p.fillRect(QRectF(2, 3, 6, 3), QColor(120, 200, 120));
            p.fillRect(QRectF(6, 7, 8, 3), QColor(120, 170, 235));
            p.fillRect(QRectF(3, 11, 5, 2), QColor(230, 180, 80));
        } else {
            // Ids other than 148 show a waveform, yellow for 179 and green for the rest, so an
            // unknown id still gets an icon.
            p.fillRect(QRectF(1, 2, 14, 12), QColor(20, 30, 50));
            Wave(p, QRectF(2, 3, 12, 10), resourceId == 179 ? QColor(240, 200, 80) : QColor(120, 230, 140));
        }
        // The painter must be closed before the icon takes the pixmap, as it is still painting on
        // it until then.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// Draws a bitmap on its first request and answers later ones from the cache. Unknown ids return
// before the cache is touched. The returned QImage shares its pixels with the cached one; Qt
// copies them when a caller changes its image, so the cache keeps the original.
QImage DrawProgramBitmap(unsigned id)
{
    const auto& table = BitmapTable();
    auto it = table.find(id);
    if (it == table.end())
        return QImage();
    static std::map<unsigned, QImage> cache;
    auto c = cache.find(id);
    if (c != cache.end())
        return c->second;
    QImage img = DrawBitmap(id, it->second);
    cache[id] = img;
    return img;
}

// Read from the table rather than from the drawn image, whose depth would differ: a 4-bit or
// 24-bit bitmap is held as RGB32. Asking for it draws nothing.
int ProgramBitmapBitCount(unsigned id)
{
    const auto& table = BitmapTable();
    auto it = table.find(id);
    return it == table.end() ? 0 : it->second.bits;
}
