// The info line's texts for ranges, objects being edited and curve points.
#include "shell/InfoLine.h"

#include "engine/display/PositionText.h"
#include "store/PlayList.h"
#include "store/Projekt.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Leaves the range and tempo to each test. With the unit set to samples, the expected texts show
// plain sample counts with a dot between the thousands.
std::unique_ptr<ProjektInfo> Project()
{
    auto p = std::make_unique<ProjektInfo>();
    p->pi_SampleRate = 44100;
    p->pi_TimeUnit = TU_SAMPLES;
    return p;
}

TEST(InfoLine, CursorAndRangeInEitherDirection)
{
    auto p = Project();
    char text[kInfoLineChars];
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 44100;
    ASSERT_EQ(FormatRangeInfoText(p.get(), text), 1);
    EXPECT_STREQ(text, "P: 44.100");
    p->pi_RangeInfo.ri_Left = 1000;
    p->pi_RangeInfo.ri_Right = 5000;
    FormatRangeInfoText(p.get(), text);
    EXPECT_STREQ(text, "S: 1.000  L: 4.000 E: 5.000");
    // The left edge is now 5000 and the right 1000. The formatter must order them itself, or the
    // length would come out negative.
    std::swap(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
    char backwards[kInfoLineChars];
    FormatRangeInfoText(p.get(), backwards);
    EXPECT_STREQ(backwards, text);
    p->pi_TimeUnit = TU_BARS;
    p->pi_Tempo = 120;
    p->pi_BeatsPerBar = 4;
    p->pi_BeatUnit = 4;
    p->pi_PPQ = 384;
    // At 120 beats a minute 22050 samples are one beat, so the end is beat 2 of bar 1, positions
    // being counted from 1.
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = 22050;
    FormatRangeInfoText(p.get(), text);
    EXPECT_STREQ(text, "S: 001:01:000  L: 000:01:000 E: 001:02:000"); // the length counts from 0
    // A negative left edge is no range to show, even with a valid right one, and the call returns
    // 0.
    p->pi_RangeInfo.ri_Left = -1;
    EXPECT_EQ(FormatRangeInfoText(p.get(), text), 0);
}

TEST(InfoLine, ObjectsBeingEdited)
{
    auto p = Project();
    PlayListEntry o{};
    o.pl_Pos = 1000;
    o.pl_PosEnd = 9000;
    o.pl_FadeIn = 300;
    o.pl_FadeOut = 400;
    // Half of 65536, which gives 20 * log10(0.5), about -6.0 dB.
    o.pl_Volume = 32768;
    char text[kInfoLineChars] = "kept";
    FormatObjectInfoText(p.get(), &o, 0, text);
    EXPECT_STREQ(text, "V: -6.0 dB");
    FormatObjectInfoText(p.get(), &o, 1, text);
    EXPECT_STREQ(text, "S: 1.000");
    FormatObjectInfoText(p.get(), &o, 2, text);
    EXPECT_STREQ(text, "E: 9.000");
    FormatObjectInfoText(p.get(), &o, 3, text);
    EXPECT_STREQ(text, "SO: 300");
    FormatObjectInfoText(p.get(), &o, 4, text);
    EXPECT_STREQ(text, "EO: 400");
    FormatObjectInfoText(p.get(), &o, 5, text);
    EXPECT_STREQ(text, "S: 1.000 E: 9.000");
    // The crossing point is stored relative to the object's start: 1000 + 500 is shown as 1.500.
    // While it was 0, the X part was left out.
    o.pl_CrossPoint = 500;
    FormatObjectInfoText(p.get(), &o, 5, text);
    EXPECT_STREQ(text, "S: 1.000 X: 1.500 E: 9.000");
    FormatObjectInfoText(p.get(), &o, 6, text);
    EXPECT_STREQ(text, "S: 1.000 X: 1.500 E: 9.000");
    // Zero has no logarithm; the text shows -96.3 dB, the level of 1 in 65536.
    o.pl_Volume = 0;
    FormatObjectInfoText(p.get(), &o, 0, text);
    EXPECT_STREQ(text, "V: -96.3 dB");
}

TEST(InfoLine, CurvePoints)
{
    auto p = Project();
    PlayListEntry point{};
    point.pl_Left = 2000;
    char text[kInfoLineChars];
    struct Case {
        int32_t value;
        int pan;
        const char* text;
    };
    // Volume values are shifted by 32768 first: 0 becomes half of 65536, or -6.0 dB, and the
    // lowest value shows -90.0, not the -96.3 of objects. For pan the sign picks the side and the
    // figure follows 1 - |value| / 32768: 16384 leaves half, -32768 leaves nothing and reads
    // "off", and 0 names no side.
    for (Case c : {Case{32767, 0, "P: 2.000   -0.0 dB"}, Case{0, 0, "P: 2.000   -6.0 dB"},
                   Case{-32768, 0, "P: 2.000   -90.0 dB"}, Case{16384, 1, "P: 2.000   Right -6.0 dB"},
                   Case{-16384, 1, "P: 2.000   Left -6.0 dB"}, Case{-32768, 1, "P: 2.000   Left off"},
                   Case{0, 1, "P: 2.000   0.0 dB"}}) {
        point.pl_Value = c.value;
        FormatVolumePanInfoText(p.get(), &point, c.pan, text);
        EXPECT_STREQ(text, c.text) << c.value << " " << c.pan;
    }
}

} // namespace
