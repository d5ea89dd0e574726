// Position texts in every time unit, with the examples the program's users see.
#include "engine/display/PositionText.h"

#include "engine/EngineState.h"
#include "store/Projekt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks both directions between sample positions and their texts: formatting in each time unit,
// then parsing such texts back into samples. The fixture sets up a new project for each test with
// 44100 Hz, 4/4, 120 bpm and 384 ticks per beat, so one beat is 22050 samples and one tick about
// 57.4. Most expected values follow from these numbers. The frame rate is not part of the project
// but the global TimeCodeFps, which tests change freely and the fixture restores afterwards.
class PositionTextTest : public ::testing::Test {
protected:
    std::unique_ptr<ProjektInfo> project = std::make_unique<ProjektInfo>();
    // Read when the fixture is constructed, which is before SetUp overwrites the global with 25.
    int32_t savedFps = TimeCodeFps;
    void SetUp() override
    {
        project->pi_SampleRate = 44100;
        project->pi_BeatsPerBar = 4;
        project->pi_BeatUnit = 4;
        project->pi_Tempo = 120.0;
        project->pi_PPQ = 384;
        TimeCodeFps = 25;
    }
    void TearDown() override { TimeCodeFps = savedFps; }

    // Takes the formatters that share this signature, so a test can name the function and compare
    // a string.
    std::string Text(void (*f)(const ProjektInfo*, int32_t, char*), int32_t n)
    {
        char t[kPositionTextChars] = "";
        f(project.get(), n, t);
        return t;
    }
    // With fromZero 0 the text is a position, counted from bar 1 and beat 1; with 1 it is a
    // length, counted from zero.
    std::string Bars(int32_t n, int fromZero)
    {
        char t[kPositionTextChars] = "";
        FormatBarsBeats(project.get(), n, fromZero, t);
        return t;
    }
};

TEST(PositionText, SampleCountsGroupDigitsByThree)
{
    struct Case {
        int64_t n;
        const char* text;
    };
    for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1.000"}, Case{1234567, "1.234.567"},
                          Case{1000000000, "1.000.000.000"}, Case{INT32_MAX, "2.147.483.647"},
                          Case{1234567890123LL, "1.234.567.890.123"}, Case{-1234, "-1.234"}}) {
        char t[kPositionTextChars];
        FormatSampleCount64(c.n, t);
        EXPECT_STREQ(t, c.text);
        // The 32-bit formatter must agree with the 64-bit one wherever the number fits, both
        // limits included.
        if (c.n >= INT32_MIN && c.n <= INT32_MAX) {
            FormatSampleCount(static_cast<int32_t>(c.n), t);
            EXPECT_STREQ(t, c.text);
        }
    }
}

TEST_F(PositionTextTest, MillisecondsAndTimeCode)
{
    // The dot groups thousands and is no decimal point: one second reads as 1.000, meaning a
    // thousand milliseconds.
    EXPECT_EQ(Text(FormatMilliseconds, 44100), "1.000 ms");
    EXPECT_EQ(Text(FormatMilliseconds, 0), "0 ms");
    EXPECT_EQ(Text(FormatTimeCode, 66150), "00:01:12");            // 1.5 s at 25 fps
    EXPECT_EQ(Text(FormatTimeCode, 44100 * 3599), "59:59:00");
    EXPECT_EQ(Text(FormatTimeCode, 44100 * 3600), "01:00:00:00");  // from one hour: four fields
    EXPECT_EQ(Text(FormatTimeCode, 44100 * 3600 * 3 + 22050), "03:00:00:12");
    // At 1000 frames per second the last field grows to three digits: half a second is 500, and
    // 441 samples are a hundredth of a second, 010.
    TimeCodeFps = 1000;
    EXPECT_EQ(Text(FormatTimeCode, 66150), "00:01:500");
    EXPECT_EQ(Text(FormatTimeCode, 44100 * 3600 + 441), "01:00:00:010");
    TimeCodeFps = 30;
    EXPECT_EQ(Text(FormatTimeCode, 66150), "00:01:15");
    char t[kPositionTextChars];
    FormatTimeCodeExact(project.get(), 66150.0, t);
    EXPECT_STREQ(t, "00:01:15");
}

TEST_F(PositionTextTest, CdTimeRunsMinutesPastAnHour)
{
    char t[kPositionTextChars];
    // A CD frame is 1/75 second, 588 samples at 44100 Hz. So 61 seconds and 588 samples read
    // 01:01:01, and 587 samples are still frame 0, as the frame is cut off and not rounded.
    FormatCdTimeAtRate(44100, 44100 * 61 + 588, t);
    EXPECT_STREQ(t, "01:01:01");
    FormatCdTimeAtRate(44100, 44100 * 60 * 70, t);
    EXPECT_STREQ(t, "70:00:00");
    EXPECT_EQ(Text(FormatCdTime, 587), "00:00:00");
    EXPECT_EQ(Text(FormatCdTime, 588), "00:00:01");
}

TEST_F(PositionTextTest, BarsAndBeats)
{
    EXPECT_EQ(Bars(0, 0), "001:01:000");
    EXPECT_EQ(Bars(22050, 0), "001:02:000");       // one beat at 120 bpm
    EXPECT_EQ(Bars(22050, 1), "000:01:000");       // the same as a length
    EXPECT_EQ(Bars(22050 * 4, 0), "002:01:000");
    // One and a half beats: beat 2 has begun and half of its 384 ticks, 192, have passed.
    EXPECT_EQ(Bars(22050 + 11025, 0), "001:02:192");
}

TEST_F(PositionTextTest, TheLastTickOfABeatRollsIntoTheNextBeatAndBar)
{
    // Sample 22049 lies in tick 383 (Q - 1) of the first beat.
    EXPECT_EQ(Bars(22049, 0), "001:02:000");
    EXPECT_EQ(Bars(22049, 1), "000:01:000");
    EXPECT_EQ(Bars(22049 + 22050, 0), "001:03:000");
    EXPECT_EQ(Bars(22049 + 22050 * 3, 0), "002:01:000"); // the last beat's last tick: next bar
    // Sample 21949 * 384 / 22050 is 382.2, one tick short of the last, so no rolling over takes
    // place.
    EXPECT_EQ(Bars(22049 - 100, 0), "001:01:382");      // earlier ticks stay in their beat
}

TEST_F(PositionTextTest, ZeroRatesTemposAndSignaturesGiveDefinedTexts)
{
    // One value at a time is set to zero and then put back, so each of these divisors is tested by
    // itself. A position falls back to the first beat of bar 1, a length to zero.
    project->pi_Tempo = 0;
    EXPECT_EQ(Bars(1000, 0), "001:01:000");
    EXPECT_EQ(Bars(1000, 1), "000:00:000");
    project->pi_Tempo = 120;
    project->pi_BeatsPerBar = 0;
    EXPECT_EQ(Bars(1000, 0), "001:01:000");
    project->pi_BeatsPerBar = 4;
    project->pi_PPQ = 0;
    EXPECT_EQ(Bars(1000, 0), "001:01:000");
    project->pi_PPQ = 384;
    project->pi_SampleRate = 0;
    EXPECT_EQ(Text(FormatTimeCode, 1000), "00:00:00");
    EXPECT_EQ(Text(FormatCdTime, 1000), "00:00:00");
    EXPECT_EQ(Text(FormatMilliseconds, 1000), "0 ms");
    EXPECT_EQ(Bars(1000, 0), "001:01:000");
    project->pi_SampleRate = 44100;
    // Without a frame rate the seconds are still right, and only the frame field becomes 00.
    TimeCodeFps = 0;
    EXPECT_EQ(Text(FormatTimeCode, 66150), "00:01:00");
}

TEST_F(PositionTextTest, FormatPositionFollowsTheTimeUnit)
{
    struct Case {
        int32_t unit;
        const char* text;
    };
    // The sample 66150 is 1.5 seconds: 12.5 frames at 25 per second, 37.5 CD frames, and exactly
    // three beats, hence beat 4. A unit outside 1 to 7 leaves the buffer untouched.
    for (const Case& c : {Case{TU_SAMPLES, "66.150"}, Case{TU_MILLISECONDS, "1.500 ms"}, Case{3, "00:01:12"},
                          Case{4, "00:01:12"}, Case{5, "00:01:12"}, Case{TU_BARS, "001:04:000"},
                          Case{TU_CDTIME, "00:01:37"}, Case{0, "unchanged"}, Case{8, "unchanged"}}) {
        project->pi_TimeUnit = c.unit;
        char t[kPositionTextChars] = "unchanged";
        FormatPosition(project.get(), 66150, 0, t);
        EXPECT_STREQ(t, c.text) << c.unit;
    }
}

} // namespace

namespace {

// Texts read back into samples: the examples of the time fields, and every formatter's text
// reads back as the value it was made from (to the resolution of its unit).
TEST_F(PositionTextTest, TimeTextsReadBackAsSamples)
{
    EXPECT_EQ(TextToSamples("1.234.567"), 1234567);
    // Characters that are no digits are passed over and the digits on both sides joined, which is
    // what makes the grouping dots harmless.
    EXPECT_EQ(TextToSamples("x1y2 3"), 123);
    EXPECT_EQ(TextToSamples(""), 0);
    EXPECT_EQ(TextMsToSamples(project.get(), "1.500 ms"), 66150);
    // 3723 seconds give 164184300 samples, and 4 frames of 1764 samples add 7056.
    EXPECT_EQ(TextSMPTEToSamples(project.get(), "01:02:03:04"), 164191356);
    // The fields are counted from the right, so three of them are minutes, seconds and frames.
    EXPECT_EQ(TextSMPTEToSamples(project.get(), "00:01:00"), 44100);
    // Fields beyond hours are ignored; a field stops at its first non-digit.
    EXPECT_EQ(TextSMPTEToSamples(project.get(), "7:00:00:01:00"), 44100);
    EXPECT_EQ(TextSMPTEToSamples(project.get(), "02x:12"), 2 * 44100 + 12 * 44100 / 25);
    TimeCodeFps = 1000;
    EXPECT_EQ(TextSMPTEToSamples(project.get(), "00:01:500"), 66150);
    EXPECT_DOUBLE_EQ(TextSMPTEToSamplesFloat(project.get(), "00:00:001"), 44.1);
}

TEST_F(PositionTextTest, BarsReadAsPositionsFromOneAndLengthsFromZero)
{
    // As a position, bar 2 beat 1 lies one bar of 88200 samples after the start. The same text as
    // a length is two bars and one beat, nine beats or 198450 samples.
    EXPECT_EQ(TextBarsToSamples(project.get(), "002:01:000", 0), 2 * 44100);
    EXPECT_EQ(TextBarsToSamples(project.get(), "002:01:000", 1), 44100 * 9 / 2);
    EXPECT_EQ(TextBarsToSamples(project.get(), "000:00:192", 1), 44100 / 4);
    EXPECT_EQ(TextBarsToSamples(project.get(), "000:00:000", 0), 0); // negative reads 0
    EXPECT_EQ(TextBarsToSamples(project.get(), "001:01:000", 0), 0);
    // The text names a whole tick, so going there and back can move a sample by up to one tick,
    // and the tolerance is that length rounded up.
    for (int32_t n : {0, 22050, 88200, 1234567}) {
        // One tick is 57.4 samples here.
        EXPECT_NEAR(TextBarsToSamples(project.get(), Bars(n, 0).c_str(), 0), n, 58) << n;
    }
}

} // namespace
