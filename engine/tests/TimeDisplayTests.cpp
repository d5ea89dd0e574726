// The time display's model: only changed digits are drawn, a time without hours after one with
// hours clears the stale hour digits, the font follows the window's size and line count, and the
// shown value carries the sync offset except on the length line.
#include "engine/display/TimeDisplay.h"

#include "engine/EngineState.h"
#include "engine/sync/Sync.h"
#include "store/Projekt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder : ITimeDisplayPainter {
    std::vector<std::string> draws;
    int redraws = 0;
    void DrawCell(int line, int column, char c) override
    {
        draws.push_back(std::to_string(line) + ":" + std::to_string(column) + ":" + c);
    }
    void DrawLabel(int, const char*) override {}
    void RedrawAll() override { ++redraws; }
};

std::string LineText(const TimeDisplayModel& m, int line)
{
    std::string s;
    for (char c : m.Cells[line])
        s += c ? c : ' ';
    return s;
}

TEST(TimeDisplay, OnlyChangedDigitsAreDrawn)
{
    TimeDisplayModel m;
    Recorder r;
    ShowTimeText(m, "00:01:02", 0, 0, r);
    EXPECT_EQ(LineText(m, 0), "St.   00:01:02");
    EXPECT_EQ(r.draws.size(), 8u);
    r.draws.clear();
    ShowTimeText(m, "00:01:02", 0, 0, r);
    EXPECT_TRUE(r.draws.empty());
    ShowTimeText(m, "00:01:03", 0, 0, r);
    EXPECT_EQ(r.draws, std::vector<std::string>{"0:13:3"});
    r.draws.clear();
    ShowTimeText(m, "00:01:03", 0, 1, r); // forced: all of it
    EXPECT_EQ(r.draws.size(), 8u);
    EXPECT_EQ(r.redraws, 1); // only the first text, shorter than the empty line's 14 columns
}

TEST(TimeDisplay, ATimeWithoutHoursClearsTheStaleHourDigits)
{
    TimeDisplayModel m;
    Recorder r;
    ShowTimeText(m, "01:00:00:00", 0, 0, r);
    EXPECT_EQ(LineText(m, 0), "St.01:00:00:00");
    r.redraws = 0;
    ShowTimeText(m, "59:59:24", 0, 0, r);
    EXPECT_EQ(r.redraws, 1);
    EXPECT_EQ(LineText(m, 0), "St.   59:59:24");
    // The same length again, with the colon at column 5 gone: nothing is cleared.
    ShowTimeText(m, "59:59:23", 0, 0, r);
    EXPECT_EQ(r.redraws, 1);
    // A longer text does not clear; a shorter one does.
    ShowTimeText(m, "01:00:00:01", 1, 0, r);
    EXPECT_EQ(r.redraws, 1);
    ShowTimeText(m, "00:00", 1, 0, r);
    EXPECT_EQ(r.redraws, 2);
    EXPECT_EQ(LineText(m, 1), "Len      00:00");
}

TEST(TimeDisplay, FontAndLinesFollowTheWindow)
{
    EXPECT_EQ(TimeDisplayFontHeight(100, 2, false), 60); // 0.6 x the client height
    EXPECT_EQ(TimeDisplayFontHeight(100, 4, false), 30); // 0.3 x
    EXPECT_EQ(TimeDisplayFontHeight(100, 1, false), 120);
    EXPECT_EQ(TimeDisplayFontHeight(100, 2, true), 70);
    EXPECT_EQ(TimeDisplayFontWidth(840), 50);
    EXPECT_EQ(TimeDisplayFontWidth(100), 5);
    EXPECT_EQ(TimeDisplayLineY(0, 60), -6);
    EXPECT_EQ(TimeDisplayLineY(2, 60), 94);
    TimeDisplayModel m;
    LayoutTimeDisplayColumns(m, 300);
    EXPECT_EQ(m.ColumnX[1], 21);
    EXPECT_EQ(m.ColumnX[13], 273);
    // Row settings outside 1..4 show one line.
    EXPECT_EQ(TimeDisplayRowCount(0), 1);
    EXPECT_EQ(TimeDisplayRowCount(5), 1);
    EXPECT_EQ(TimeDisplayRowCount(3), 3);
}

TEST(TimeDisplay, ShownValueCarriesTheOffsetExceptForTheLength)
{
    ProjektInfo p{};
    p.pi_SampleRate = 44100;
    TimeCodeFps = 25;
    const int32_t savedOffset = SyncSettings.SyncSMPTEOffset;
    SyncSettings.SyncSMPTEOffset = 1000;
    char text[64];
    ASSERT_TRUE(TimeDisplayText(&p, 44100, 0, text));
    EXPECT_STREQ(text, "00:02:00");
    ASSERT_TRUE(TimeDisplayText(&p, 44100, 1, text));
    EXPECT_STREQ(text, "00:01:00");
    EXPECT_FALSE(TimeDisplayText(&p, -1, 0, text));
    EXPECT_FALSE(TimeDisplayText(nullptr, 0, 0, text));
    SyncSettings.SyncSMPTEOffset = savedOffset;
}

} // namespace
