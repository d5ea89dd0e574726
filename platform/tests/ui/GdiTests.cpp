// Drawing in GDI's terms on a back buffer: end points left out, rectangles that end before their
// right and bottom edges, and inverting figures that erase themselves when drawn twice.
#include "platform/ui/Gdi.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage Buffer()
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    return img;
}

int CountDiff(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST(Gdi, LinesLeaveOutTheirEndPoint)
{
    struct Case {
        QPoint a, b;
        int pixels;
    };
    const Case cases[] = {
        {{2, 5}, {12, 5}, 10}, {{12, 5}, {2, 5}, 10}, {{3, 1}, {3, 20}, 19}, {{0, 0}, {10, 10}, 10},
        {{0, 0}, {10, 4}, 10}, {{5, 5}, {6, 5}, 1}, {{6, 5}, {5, 5}, 1}, {{10, 10}, {0, 0}, 10},
        {{10, 4}, {0, 0}, 10}, {{3, 20}, {3, 1}, 19},
    };
    for (const Case& c : cases) {
        QImage img = Buffer();
        const QImage before = img;
        {
            CDC dc(&img);
            CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
            dc.SelectObject(&pen);
            dc.MoveTo(c.a);
            dc.LineTo(c.b);
        }
        EXPECT_EQ(CountDiff(before, img), c.pixels) << c.a.x() << "," << c.a.y() << " -> " << c.b.x() << "," << c.b.y();
        EXPECT_EQ(img.pixel(c.b), before.pixel(c.b)) << "end point stays";
        // The start pixel is exact for straight and 45-degree lines; other slopes drawn towards
        // smaller coordinates may round their minor axis differently.
        const QPoint d = c.b - c.a;
        if (d.x() == 0 || d.y() == 0 || std::abs(d.x()) == std::abs(d.y())) {
            EXPECT_NE(img.pixel(c.a), before.pixel(c.a)) << "start point drawn";
        }
    }
}

TEST(Gdi, RectangleCoversLeftTopUpToRightBottomExclusive)
{
    QImage img = Buffer();
    const QImage before = img;
    {
        CDC dc(&img);
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        CBrush brush(RGB(255, 255, 255));
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        dc.Rectangle(5, 6, 15, 10);
    }
    EXPECT_EQ(CountDiff(before, img), 10 * 4);
    EXPECT_EQ(img.pixel(14, 9), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(15, 9), before.pixel(15, 9));
    EXPECT_EQ(img.pixel(14, 10), before.pixel(14, 10));
    EXPECT_EQ(img.pixel(7, 8), qRgb(255, 255, 255));
}

TEST(Gdi, InvertingFiguresEraseThemselves)
{
    QImage img = Buffer();
    // Some texture so inversion is visible on every pixel.
    for (int x = 0; x < img.width(); ++x)
        img.setPixel(x, x % img.height(), qRgb(x * 6, 255 - x * 5, 77));
    const QImage before = img;
    for (int rop : {R2_NOT, R2_XORPEN}) {
        for (int pass = 0; pass < 2; ++pass) {
            CDC dc(&img);
            CPen pen(PS_SOLID, 1, RGB(200, 100, 50));
            dc.SelectObject(&pen);
            dc.SetROP2(rop);
            // A closed outline: with GDI's open end points no corner is drawn twice.
            const QPoint pts[] = {{3, 3}, {30, 3}, {30, 20}, {3, 20}, {3, 3}};
            dc.Polyline(pts, 5);
            dc.InvertRect(QRect(10, 8, 6, 5));
            if (pass == 0) {
                dc.Detach();
                EXPECT_GT(CountDiff(before, img), 80);
            }
        }
        EXPECT_EQ(CountDiff(before, img), 0) << "rop " << rop;
    }
}

TEST(Gdi, ColourRefIsBlueGreenRed)
{
    EXPECT_EQ(RGB(1, 2, 3), 0x00030201u);
    EXPECT_EQ(GetRValue(0x00030201u), 1);
    EXPECT_EQ(ToQColor(RGB(255, 0, 0)), QColor(255, 0, 0));
}

} // namespace
