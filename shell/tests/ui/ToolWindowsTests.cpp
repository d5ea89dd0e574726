// The transport and time display windows offscreen: one of each at a time, their checks follow
// them, a click on the transport's stop button latches it, the time display shows positions on
// its lines and its line count, and closing notes the placement in the settings.
#include "shell/ui/ToolWindows.h"

#include "engine/EngineState.h"
#include "engine/PlayControl.h"
#include "engine/Sync.h"
#include "shell/Transport.h"
#include "store/Projekt.h"
#include "store/Settings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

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
    EXPECT_EQ(w->geometry(), QRect(100, 120, 280, 70));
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
    CloseTransport();
    EXPECT_FALSE(SaveTransportPlacement(false));
    EXPECT_EQ(Settings.TransportWindowLeft, 140);
    EXPECT_EQ(Settings.TransportWindowTop, 150);
    EXPECT_EQ(Settings.TransportWindowRight, 420);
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

} // namespace
