// The MDI area: tiling that keeps minimised icons free, cascading, and the normal rectangle
// that placements report for minimised and maximised children.
#include "platform/ui/CmdTarget.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

namespace {

// Drives a real MDI frame through Qt and reads back the geometry its children end up with. The
// fixture builds and shows one frame per test, AddChild puts a visible child with an empty widget
// into it, and each test then tiles, cascades or changes a child's show state. The shown frame
// gives the viewport a size to measure against, and processEvents is called where pending layout
// and state events should arrive before geometry is read.
class MdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new CMDIFrameWnd;
        ASSERT_TRUE(frame->LoadFrame(0));
        frame->resize(900, 700);
        frame->show();
        QApplication::processEvents();
    }
    void TearDown() override { delete frame; }

    // A failed LoadFrame is recorded with EXPECT, because ASSERT returns without a value and
    // cannot be used in a function that returns a pointer.
    CMDIChildWnd* AddChild(const QString& title)
    {
        auto* c = new CMDIChildWnd;
        CCreateContext ctx;
        EXPECT_TRUE(c->LoadFrame(3, WS_OVERLAPPEDWINDOW, frame, &ctx));
        c->setWindowTitle(title);
        c->setWidget(new QWidget);
        c->show();
        return c;
    }
    CMDIFrameWnd* frame = nullptr;
};

TEST_F(MdiTest, TileCoversAreaAboveIconsWithoutOverlapForManyCounts)
{
    for (int normal : {1, 2, 3, 4, 5, 7}) {
        for (int minimised : {0, 2}) {
            std::vector<CMDIChildWnd*> kids;
            for (int i = 0; i < normal + minimised; ++i)
                kids.push_back(AddChild(QString("W%1").arg(i)));
            for (int i = 0; i < minimised; ++i)
                kids[static_cast<size_t>(normal + i)]->showMinimized();
            QApplication::processEvents();
            frame->MDITile(true);
            QApplication::processEvents();

            const QRect vp = frame->GetMDIClient()->viewport()->rect();
            // Starts one row below the viewport, as QRect::bottom() is the last row inside it.
            // Without icons the whole height then counts as free; with icons the highest one sets
            // the limit.
            int iconTop = vp.bottom() + 1;
            for (int i = 0; i < minimised; ++i) {
                const QRect icon = kids[static_cast<size_t>(normal + i)]->geometry();
                EXPECT_TRUE(vp.contains(icon)) << "icon inside the area";
                EXPECT_EQ(icon.bottom(), vp.bottom()) << "icons line the bottom edge";
                iconTop = std::min(iconTop, icon.top());
            }
            long long area = 0;
            for (int i = 0; i < normal; ++i) {
                const QRect a = kids[static_cast<size_t>(i)]->geometry();
                area += static_cast<long long>(a.width()) * a.height();
                EXPECT_LT(a.bottom(), iconTop) << normal << "/" << minimised << ": tiled window over an icon";
                for (int j = i + 1; j < normal; ++j)
                    EXPECT_FALSE(a.intersects(kids[static_cast<size_t>(j)]->geometry())) << "tiles overlap";
            }
            // Tiles that do not overlap could still leave gaps, so their summed areas must also
            // equal the free rectangle. In a viewport 800 wide whose icons start at row 570 the
            // sum must be 800 * 570 = 456000, even where a width does not divide evenly among the
            // columns.
            const long long free = static_cast<long long>(vp.width()) * (iconTop - vp.top());
            EXPECT_EQ(area, free) << normal << " windows fill the free area exactly";
            // One frame serves all twelve combinations, so this round's children must go before
            // the next round tiles its own.
            for (CMDIChildWnd* k : kids)
                k->DestroyWindow();
            QApplication::processEvents();
        }
    }
}

TEST_F(MdiTest, HorizontalTileOfTwoStacksFullWidthRows)
{
    auto* a = AddChild("A");
    auto* b = AddChild("B");
    frame->MDITile(true);
    const QRect vp = frame->GetMDIClient()->viewport()->rect();
    EXPECT_EQ(a->geometry().width(), vp.width());
    EXPECT_EQ(b->geometry().width(), vp.width());
    EXPECT_EQ(a->geometry().top(), 0);
    EXPECT_EQ(b->geometry().top(), a->geometry().bottom() + 1);
    frame->MDITile(false);
    EXPECT_EQ(a->geometry().height(), vp.height()) << "vertical tile: side by side";
}

TEST_F(MdiTest, PlacementKeepsNormalRectangleThroughMinimiseAndMaximise)
{
    auto* c = AddChild("P");
    const QRect normal(30, 40, 300, 200);
    c->setGeometry(normal);
    QApplication::processEvents();
    for (int cmd : {SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED}) {
        c->ShowWindow(cmd);
        QApplication::processEvents();
        WindowPlacement p;
        ASSERT_TRUE(c->GetWindowPlacement(p));
        EXPECT_EQ(p.showCmd, cmd);
        // The placement's right and bottom lie one past the rectangle while QRect's corners are
        // inclusive: with x 30 and width 300, right is 330 and the corner is 329.
        EXPECT_EQ(QRect(QPoint(p.left, p.top), QPoint(p.right - 1, p.bottom - 1)), normal);
        c->ShowWindow(SW_RESTORE);
        QApplication::processEvents();
        EXPECT_EQ(c->geometry(), normal);
    }
    // A placement applied to a minimised window lands on restore.
    c->ShowWindow(SW_SHOWMINIMIZED);
    WindowPlacement p;
    c->GetWindowPlacement(p);
    p.left = 10;
    p.top = 20;
    p.right = 210;
    p.bottom = 170;
    // Asks for the restore together with the new rectangle, whose edges 10 to 210 and 20 to 170
    // make it 200 by 150.
    p.showCmd = SW_SHOWNORMAL;
    c->SetWindowPlacement(p);
    QApplication::processEvents();
    EXPECT_FALSE(c->isMinimized());
    EXPECT_EQ(c->geometry(), QRect(10, 20, 200, 150));
}

TEST_F(MdiTest, CascadeKeepsIconsAndStepsWindows)
{
    auto* a = AddChild("A");
    auto* b = AddChild("B");
    auto* m = AddChild("M");
    m->showMinimized();
    frame->MDICascade();
    EXPECT_EQ(b->geometry().topLeft() - a->geometry().topLeft(), QPoint(24, 24));
    EXPECT_TRUE(m->isMinimized());
    EXPECT_LT(a->geometry().bottom(), m->geometry().top());
}

} // namespace

