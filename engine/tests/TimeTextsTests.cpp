// The length texts of the generator and the record dialogs: time code and milliseconds read
// and written at a rate, with 25 frames per second and with milliseconds in the last field.
#include "engine/display/TimeTexts.h"

#include "engine/display/PositionText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string AsTime(int32_t rate, int64_t n, int32_t fps)
{
    char text[kPositionTextChars];
    FormatSamplesAsTime(rate, n, fps, text);
    return text;
}

std::string AsMs(int32_t rate, int64_t n)
{
    char text[kPositionTextChars];
    FormatSamplesAsMs(rate, n, text);
    return text;
}

TEST(TimeTextsTest, TimeCodeIsReadFromTheRight)
{
    struct Case {
        const char* text;
        int32_t fps;
        int64_t samples;
    };
    const Case cases[] = {
        {"00:01:00", 25, 44100},
        {"1:02:03:04", 25, 164191356},   // 3723160 ms
        {"04", 25, 7056},                // four frames: 160 ms
        {"00:01:500", 1000, 66150},      // 1.5 s
        {"9:1:02:03:04", 25, 164191356}, // a fifth field is ignored
        {"", 25, 0},
        {"2x:3", 25, 0 + 2 * 44100 + 3 * 44100 / 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTimeToSamples(44100, c.text, c.fps), c.samples) << c.text;
}

TEST(TimeTextsTest, MillisecondTextsReadTheirDigitsAsOneNumber)
{
    EXPECT_EQ(ParseMsToSamples(44100, "-2,5"), 1102);     // 25 ms
    EXPECT_EQ(ParseMsToSamples(44100, "1.500 ms"), 66150);
    EXPECT_EQ(ParseMsToSamples(48000, "1000"), 48000);
    EXPECT_EQ(ParseMsToSamples(44100, "ms"), 0);
}

TEST(TimeTextsTest, LengthsAreWrittenAsTimeCodeAndMilliseconds)
{
    EXPECT_EQ(AsTime(44100, 44100, 25), "00:01:00");
    EXPECT_EQ(AsTime(44100, 3LL * 3600 * 44100, 25), "03:00:00:00");
    EXPECT_EQ(AsTime(44100, 44100 + 22050, 1000), "00:01:500");
    EXPECT_EQ(AsTime(44100, 3LL * 3600 * 44100 + 441, 1000), "03:00:00:010");
    EXPECT_EQ(AsTime(0, 44100, 25), "00:00:00");
    EXPECT_EQ(AsMs(44100, 44100), "1.000 ms");
    EXPECT_EQ(AsMs(44100, 441000), "10.000 ms");
    EXPECT_EQ(AsMs(48000, 48), "1 ms");
}

} // namespace
