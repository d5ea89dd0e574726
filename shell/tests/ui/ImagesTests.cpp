// The program's own pictures: tool-bar images at 1x and 2x, window icons and frame bitmaps.
#include "platform/ui/Resources.h"
#include "shell/ui/draw/Images.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Counts the pixels that are not fully transparent, whatever their colour: the comparison adds 1
// for an alpha above 0. A null image has no rows and gives 0.
int InkPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

TEST(Images, EveryToolBarImageDrawsAtBothScales)
{
    ASSERT_TRUE(InitResources());
    int buttons = 0;
    for (unsigned bar : {2u, 3u, 165u, 211u, 258u}) {
        const ToolBarResource* res = FindToolBarResource(bar);
        ASSERT_NE(res, nullptr);
        for (const ToolBarButton& b : res->buttons) {
            // Entries with id 0 are neither drawn nor counted in the total checked at the end.
            if (!b.id)
                continue;
            ++buttons;
            const QIcon icon = DrawToolBarIcon(b.image, b.id);
            const QImage one = icon.pixmap(QSize(16, 15), 1.0).toImage();
            // The size is in device-independent pixels, so ratio 2.0 asks for 32x30 real ones.
            // QIcon does not enlarge a smaller pixmap, so an icon holding only the 1x picture
            // fails the size check.
            const QImage two = icon.pixmap(QSize(16, 15), 2.0).toImage();
            EXPECT_EQ(one.size(), QSize(16, 15)) << b.image.toStdString();
            EXPECT_EQ(two.size(), QSize(32, 30)) << b.image.toStdString() << ": drawn for the 2x screen";
            EXPECT_GT(InkPixels(one), 8) << b.image.toStdString();
            // Doubling both sides gives four times the area, so the threshold grows from 8 to 32.
            EXPECT_GT(InkPixels(two), 4 * 8) << b.image.toStdString();
        }
    }
    // Keeps the loop from passing on empty or nearly empty button lists.
    EXPECT_GT(buttons, 60);
}

TEST(Images, WindowIconsAndBitmapsHaveTheirSizes)
{
    for (unsigned id : {3u, 148u, 179u})
        EXPECT_FALSE(ProgramWindowIcon(id).isNull()) << id;
    EXPECT_EQ(DrawProgramBitmap(254).size(), QSize(100, 100));
    EXPECT_EQ(DrawProgramBitmap(357).format(), QImage::Format_Indexed8);
    // QImage has no 4-bit format, so this depth cannot be read from an image's format.
    EXPECT_EQ(ProgramBitmapBitCount(334), 4);
    EXPECT_TRUE(DrawProgramBitmap(4711).isNull());
}

} // namespace
