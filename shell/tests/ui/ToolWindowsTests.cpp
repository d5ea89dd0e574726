// The transport and time display windows offscreen: one of each at a time, their checks follow
// them, a click on the transport's stop button latches it, the time display shows positions on
// its lines and its line count, and closing notes the placement in the settings.
#include "shell/ui/ToolWindows.h"

#include "engine/EngineState.h"
#include "engine/play/PlayControl.h"
#include "engine/sync/Sync.h"
#include "engine/display/TimeDisplay.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "store/PlayList.h"
#include "shell/Transport.h"
#include "store/Projekt.h"
#include "store/Settings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

QWidget* ToolWindow(const char* caption)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(caption))
            return w;
    return nullptr;
}

class ToolWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = Settings;
        TimeCodeFps = 25;
    }
    void TearDown() override
    {
        CloseTransport();
        CloseTimeDisplay();
        QApplication::processEvents();
        CurrentProjekt = nullptr;
        Settings = saved;
    }
    SettingsBlock saved;
};

TEST_F(ToolWindowsTest, TransportOpensOnceLatchesStopAndNotesItsPlace)
{
    Settings.TransportWindowLeft = 100;
    Settings.TransportWindowTop = 120;
    Settings.TransportWindowRight = 380;
    Settings.TransportWindowBottom = 190;
    EXPECT_FALSE(SaveTransportPlacement(false));
    CreateTransport();
    CreateTransport();
    QWidget* w = ToolWindow("Transport");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(SaveTransportPlacement(false));
    // The stored place is the frame's, title bar included, as a window rectangle is.
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(100, 120));
    EXPECT_EQ(w->size(), QSize(280, 70));
    EXPECT_EQ(OpenToolWindowBits(), FLAG_TRANSPORT_OPEN);
    // A click on the play button without a project only changes the look; the release shows
    // stop again, since nothing plays.
    const int buttonWidth = (w->width() - 20) / 7 + 3;
    const QPointF play(5 + 4 * buttonWidth + 4, w->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, play, w->mapToGlobal(play), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    EXPECT_EQ(Transport.Down[TB_PLAY], 1);
    QMouseEvent release(QEvent::MouseButtonRelease, play, w->mapToGlobal(play), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    EXPECT_EQ(Transport.Down[TB_PLAY], 0);
    EXPECT_EQ(Transport.Down[TB_STOP], 1);
    w->setGeometry(140, 150, 280, 70);
    const QPoint corner = w->frameGeometry().topLeft();
    CloseTransport();
    EXPECT_FALSE(SaveTransportPlacement(false));
    EXPECT_EQ(Settings.TransportWindowLeft, corner.x());
    EXPECT_EQ(Settings.TransportWindowTop, corner.y());
    EXPECT_EQ(Settings.TransportWindowRight, corner.x() + 280);
}

TEST_F(ToolWindowsTest, TimeDisplayShowsPositionsAndItsLineCount)
{
    ProjektInfo p{};
    p.pi_SampleRate = 44100;
    Settings.TimeDisplayRows = 4;
    Settings.TimeWindowLeft = 10;
    Settings.TimeWindowTop = 10;
    Settings.TimeWindowRight = 310;
    Settings.TimeWindowBottom = 130;
    UpdateTimeDisplay(&p, 44100, 0); // no window: nothing happens
    CreateTimeDisplay();
    ASSERT_NE(ToolWindow("Zeitanzeige"), nullptr);
    EXPECT_EQ(OpenToolWindowBits(), FLAG_TIME_DISPLAY_OPEN);
    UpdateTimeDisplay(&p, 44100, 0);
    UpdateTimeDisplay(&p, 88200, 3);
    UpdateTimeDisplay(&p, -5, 2); // negative: nothing
    ToolWindow("Zeitanzeige")->repaint();
    SetTimeDisplayRows(2);
    EXPECT_EQ(Settings.TimeDisplayRows, 2);
    SetTimeDisplayRows(9);
    EXPECT_EQ(Settings.TimeDisplayRows, 4);
    CloseTimeDisplay();
    EXPECT_EQ(OpenToolWindowBits(), 0u);
    EXPECT_EQ(Settings.TimeWindowRight - Settings.TimeWindowLeft, 300);
}

// An object being dragged shows on the time display: its start and length while the start is
// pulled, its length and end while the end is, all three while it moves; the volume nothing.
TEST_F(ToolWindowsTest, TimeDisplayFollowsTheObjectBeingDragged)
{
    ProjektInfo p{};
    p.pi_SampleRate = 44100;
    p.pi_Kind = PK_VIP;
    Settings.TimeDisplayRows = 4;
    CreateTimeDisplay();
    PlayListEntry o{};
    auto text = [&p](int32_t position, int line) {
        char t[64] = {};
        EXPECT_TRUE(TimeDisplayText(&p, position, line, t));
        std::string s;
        for (const char* c = t; *c; ++c)
            if (*c != ' ')
                s += *c;
        return s;
    };
    struct Case {
        int kind;
        bool start, length, end;
    };
    for (const Case c : {Case{0, false, false, false}, Case{1, true, true, false}, Case{2, false, true, true},
                         Case{5, true, true, true}}) {
        SCOPED_TRACE(c.kind);
        CloseTimeDisplay();
        CreateTimeDisplay();
        o.pl_Pos = 44100 + 1000 * c.kind;
        o.pl_PosEnd = 3 * 44100 + 1000 * c.kind;
        DrawObjectInfo(&p, &o, c.kind);
        // The label covers the first columns: what the line shows is the end of the text.
        auto shows = [](int line, const std::string& want) {
            const std::string got = TimeDisplayLineText(line);
            if (want.empty())
                return got.empty();
            return !got.empty() && want.size() >= got.size() && want.compare(want.size() - got.size(), got.size(), got) == 0;
        };
        // Line 0 opens with the current project's range start; only a start drag changes it.
        if (c.start)
            EXPECT_TRUE(shows(0, text(o.pl_Pos, 0))) << TimeDisplayLineText(0);
        EXPECT_TRUE(shows(1, c.length ? text(o.pl_PosEnd - o.pl_Pos, 1) : "")) << TimeDisplayLineText(1);
        EXPECT_TRUE(shows(2, c.end ? text(o.pl_PosEnd, 2) : "")) << TimeDisplayLineText(2);
    }
    CloseTimeDisplay();
}

} // namespace
