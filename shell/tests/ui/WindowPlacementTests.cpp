// Window placements and the dock layout in the settings file: the keys written, the bars that
// are left out, the defaults of missing keys and the scaling to another screen size.

#include "shell/ui/WindowPlacement.h"

#include "platform/ui/Frame.h"
#include "store/AppProfile.h"
#include "store/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class WindowPlacementTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string oldPath;
    std::string ini;

    void SetUp() override
    {
        oldPath = GetSettingsPath();
        ini = dir.filePath("test.ini").toStdString();
        SetSettingsPath(ini.c_str());
    }
    void TearDown() override { SetSettingsPath(oldPath.c_str()); }
};

TEST_F(WindowPlacementTest, PlacementKeysAndTheWidthKeptWithoutSize)
{
    QWidget widget;
    CWnd window(&widget);
    widget.setGeometry(100, 50, 400, 300);
    SaveWindowPlacement(&window, "Obj");
    EXPECT_EQ(GetIniInt("Windows", "ObjLeftEdge", -7), 100);
    EXPECT_EQ(GetIniInt("Windows", "ObjTopEdge", -7), 50);
    EXPECT_EQ(GetIniInt("Windows", "ObjRightEdge", -7), 500);
    EXPECT_EQ(GetIniInt("Windows", "ObjBottomEdge", -7), 350);
    EXPECT_NE(GetIniInt("Windows", "ObjShowCmd", -7), -7);

    WriteIniInt("Windows", "ObjLeftEdge", 20);
    WriteIniInt("Windows", "ObjRightEdge", 900);
    widget.setGeometry(0, 0, 200, 100);
    LoadWindowPlacement(&window, "Obj", 0); // the stored place, the current size
    EXPECT_EQ(widget.geometry(), QRect(20, 50, 200, 100));
    LoadWindowPlacement(&window, "Obj", 1);
    EXPECT_EQ(widget.geometry(), QRect(20, 50, 880, 300));
}

// A settings file edited by hand: edges no desktop has, or a rectangle larger than the
// desktop, are not taken (such a window needs gigabytes), while a sane place still is.
TEST_F(WindowPlacementTest, EdgesOutOfRangeAreNotTaken)
{
    QWidget widget;
    CWnd window(&widget);
    widget.setGeometry(100, 50, 400, 300);
    SaveWindowPlacement(&window, "Main");
    struct Case {
        const char* key;
        int32_t value;
    };
    for (const Case& c : {Case{"MainBottomEdge", 2147483647}, Case{"MainRightEdge", -2147483647},
                          Case{"MainBottomEdge", 30000}, Case{"MainLeftEdge", 99999}}) {
        SCOPED_TRACE(std::string(c.key) + "=" + std::to_string(c.value));
        SaveWindowPlacement(&window, "Main");
        WriteIniInt("Windows", c.key, c.value);
        LoadWindowPlacement(&window, "Main", 1);
        EXPECT_EQ(widget.geometry().size(), QSize(400, 300));
        EXPECT_LT(std::abs(widget.geometry().left()), 32768);
    }
    WriteIniInt("Windows", "MainBottomEdge", 2147483647);
    WriteIniInt("Windows", "MainTopEdge", 20);
    LoadWindowPlacement(&window, "Main", 1);
    EXPECT_EQ(widget.geometry(), QRect(100, 20, 400, 300));
}

// The first start: no placement stored yet. The window uses the screen and lies whole inside
// its free area, with room above for the title bar.
TEST_F(WindowPlacementTest, AWindowNeverPlacedUsesTheScreen)
{
    QWidget widget;
    CWnd window(&widget);
    widget.setGeometry(0, 0, 640, 480);
    LoadWindowPlacement(&window, "Main", 1);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed = widget.geometry();
    EXPECT_TRUE(free.contains(placed)) << placed.x() << "," << placed.y();
    EXPECT_GT(placed.top(), free.top()) << "room for the title bar";
    EXPECT_GE(placed.width(), free.width() * 3 / 4);
    EXPECT_GE(placed.height(), free.height() * 3 / 4);
    // Once placed, the stored place wins.
    SaveWindowPlacement(&window, "Main");
    WriteIniInt("Windows", "MainLeftEdge", 5);
    LoadWindowPlacement(&window, "Main", 1);
    EXPECT_EQ(widget.geometry().left(), 5);
}

// A dialog that opens where it was left, left on a larger screen or on one that is gone, opens
// whole on this screen; a place on it stays.
TEST_F(WindowPlacementTest, ADialogsStoredPlaceOffThisScreenOpensWholeOnIt)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget widget;
    CWnd window(&widget);
    widget.resize(300, 200);
    struct Case {
        QPoint stored, expected;
    };
    for (const Case& c : {Case{{free.right() + 500, free.bottom() + 300}, {free.right() + 1 - 300, free.bottom() + 1 - 200}},
                          Case{{free.left() - 160, free.top() - 176}, free.topLeft()},
                          Case{{free.left() + 20, free.top() + 40}, {free.left() + 20, free.top() + 40}}}) {
        SCOPED_TRACE(std::to_string(c.stored.x()) + "," + std::to_string(c.stored.y()));
        WriteIniInt("Windows", "DlgLeftEdge", c.stored.x());
        WriteIniInt("Windows", "DlgTopEdge", c.stored.y());
        ASSERT_TRUE(MoveToStoredPlace(&window, "Dlg"));
        EXPECT_EQ(widget.geometry(), QRect(c.expected, QSize(300, 200)));
    }
}

TEST_F(WindowPlacementTest, DefaultBarsAreNotWrittenAndFloatingOnesScale)
{
    CDockState state;
    state.m_screenSize = QSize(1000, 800);
    CControlBarInfo docked; // visible, docked, no position: the default place
    docked.m_nBarID = 59392;
    CControlBarInfo floating;
    floating.m_nBarID = 59397;
    floating.m_bFloating = true;
    floating.m_bHorz = false;
    floating.m_pointPos = QPoint(500, 400);
    floating.m_bDocking = true;
    floating.m_uMRUDockID = 59420;
    floating.m_ptMRUFloatPos = QPoint(100, 80);
    CControlBarInfo row;
    row.m_nBarID = 59419;
    row.m_arrBarID = {59392, 0, 59394};
    state.m_arrBarInfo = {docked, floating, row};
    SaveDockStateToIni(state, "General");
    EXPECT_EQ(GetIniInt("General-Summary", "Bars", -1), 2);
    EXPECT_EQ(GetIniInt("General-Bar0", "BarID", -1), 59397);
    EXPECT_EQ(GetIniInt("General-Bar0", "Floating", -1), 1);
    EXPECT_EQ(GetIniInt("General-Bar0", "Visible", -1), -1); // only a hidden bar writes it
    EXPECT_EQ(GetIniInt("General-Bar1", "Bars", -1), 3);
    EXPECT_EQ(GetIniInt("General-Bar1", "Bar#2", -1), 59394);

    CDockState read;
    ASSERT_EQ(LoadDockStateFromIni(read, "General"), 1);
    ASSERT_EQ(read.m_arrBarInfo.size(), 2u);
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1000, 800);
    const CControlBarInfo& f = read.m_arrBarInfo[0];
    EXPECT_TRUE(f.m_bFloating);
    EXPECT_FALSE(f.m_bHorz);
    EXPECT_EQ(f.m_uMRUDockID, 59420u);
    EXPECT_EQ(f.m_pointPos, QPoint(500 * screen.width() / 1000, 400 * screen.height() / 800));
    EXPECT_EQ(read.m_arrBarInfo[1].m_arrBarID, (std::vector<unsigned>{59392, 0, 59394}));

    // All bars in their default places: an empty layout.
    state.m_arrBarInfo = {docked};
    SaveDockStateToIni(state, "General");
    EXPECT_EQ(GetIniInt("General-Summary", "Bars", -1), 0);
    CDockState none;
    EXPECT_EQ(LoadDockStateFromIni(none, "General"), 0);
    EXPECT_TRUE(none.m_arrBarInfo.empty());
}

} // namespace
