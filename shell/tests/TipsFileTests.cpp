// The tips reader: which lines are tips, going round at the end of the file, and stored places
// that the settings may hold (inside a line, past the end, before the start).

#include "shell/TipsFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string WriteTips(const std::string& text)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "tips_file_tests";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "tips.txt").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(TipsFile, ReadsTipsFromStoredPlaces)
{
    const std::string text = "; comment\nFirst tip\n  indented\n\n\tTabbed\r\nSecond tip\r\nLast tip";
    const std::string path = WriteTips(text);
    struct Case {
        int32_t start;
        bool seeks;
        const char* tip;
        int32_t after;
    };
    const int32_t n = static_cast<int32_t>(text.size());
    const Case cases[] = {
        {0, true, "First tip\n", 20},
        {20, true, "Second tip\r\n", 53},
        {53, true, "Last tip", n},
        {2, true, "comment\n", 10},       // inside a line the rest of it counts as a line
        {12, true, "rst tip\n", 20},      // inside a tip: its rest is a tip
        {n, true, "First tip\n", 20},     // at the end: round to the start
        {n + 100, true, "First tip\n", 20}, // past the end (a shorter file since): the same
        {-1, false, "", 0},               // before the start: a read error for the dialog
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(SeekTipPosition(f, c.start), c.seeks);
        if (c.seeks) {
            std::string tip;
            int32_t position = -1;
            EXPECT_EQ(ReadNextTip(f, &tip, &position), TIP_READ_OK);
            EXPECT_EQ(tip, c.tip);
            EXPECT_EQ(position, c.after);
        }
        std::fclose(f);
    }
}

TEST(TipsFile, FileWithoutTipsAndLongLines)
{
    for (const std::string& text : {std::string(), std::string("; only comments\n  and blanks\n\n"),
                                    std::string("\0zero first", 11)}) {
        FILE* f = std::fopen(WriteTips(text).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string tip = "kept";
        int32_t position = 7;
        EXPECT_EQ(ReadNextTip(f, &tip, &position), TIP_READ_NONE);
        EXPECT_EQ(tip, "kept");
        EXPECT_EQ(position, 7);
        std::fclose(f);
    }
    // A line longer than one read comes in pieces, each a tip of its own.
    const std::string longLine(kTipLine + 500, 'x');
    FILE* f = std::fopen(WriteTips(longLine + "\n").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string tip;
    int32_t position = 0;
    ASSERT_EQ(ReadNextTip(f, &tip, &position), TIP_READ_OK);
    EXPECT_EQ(tip.size(), static_cast<size_t>(kTipLine - 1));
    EXPECT_EQ(position, kTipLine - 1);
    ASSERT_EQ(ReadNextTip(f, &tip, &position), TIP_READ_OK);
    EXPECT_EQ(tip, std::string(501, 'x') + "\n");
    std::fclose(f);
}
