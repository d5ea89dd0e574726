// The stereo enhancer's "*.ste" presets: the defaults of missing keys, the round trip through the
// writer (in its key order, "Filter_Flatness" written and not read), and damaged files refused
// whole.
#include "mixer/EnhancerPreset.h"

#include "platform/testing/TestFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Gives each test a folder of its own, so the preset files of one test cannot show up in the
// listing of another.
class EnhancerPresetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTestFolder("zub_ste_");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Writes the text to a file in the test's folder, replacing one of the same name, and returns
    // its path. The temporary stream closes at the end of its statement, so the text is on disk
    // before the caller reads it.
    std::string Put(const std::string& name, const std::string& text)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    std::filesystem::path dir;
};

TEST_F(EnhancerPresetTest, MissingKeysKeepTheirValuesAndTheDefaultsAreTheTable)
{
    const EnhancerSettings d = DefaultEnhancerPreset();
    EXPECT_EQ(d.en_Quality, 1);
    EXPECT_EQ(d.en_Freq1, 500);
    EXPECT_EQ(d.en_Freq2, 10000);
    EXPECT_EQ(d.en_TwoChannelFlag, 1);
    EXPECT_EQ(d.en_MuteChannel, 1);
    EXPECT_EQ(d.en_EnhancerFlag, 1);
    EXPECT_EQ(d.en_Stereo2, 100.0f);
    EXPECT_EQ(d.en_Pan3, 100.0f);
    // Starts zeroed, so the 500 and 100 checked at the end can only have come from the defaults
    // passed in, as the text names neither key.
    EnhancerSettings out{};
    ASSERT_TRUE(ReadEnhancerPreset(Put("a.ste", "[StereoEnhancer]\nStereo1=0.000000\nPan3=200\nQuality=4\n").c_str(),
                                   d, &out));
    EXPECT_EQ(out.en_Stereo1, 0.0f);
    EXPECT_EQ(out.en_Pan3, 200.0f);
    EXPECT_EQ(out.en_Quality, 4);
    EXPECT_EQ(out.en_Freq1, 500);
    EXPECT_EQ(out.en_Stereo2, 100.0f);
}

TEST_F(EnhancerPresetTest, WrittenPresetsReadBackAndKeepTheKeyOrder)
{
    EnhancerSettings s = DefaultEnhancerPreset();
    s.en_Freq1 = 275;
    s.en_Freq2 = 18000;
    s.en_Stereo1 = 0.0f;
    s.en_Stereo3 = 200.0f;
    s.en_Pan2 = 37.5f;
    s.en_MuteFlag = 1;
    s.en_MuteChannel = 2;
    s.en_EnhancerFlag = 0;
    s.en_FilterFlatness = 15.0f;
    const std::string path = (dir / "w.ste").string();
    ASSERT_EQ(WriteEnhancerPreset(path.c_str(), s), 1);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    const std::string t = text.str();
    const char* order[] = {"Pan1=", "Pan2=", "Pan3=", "Freq_1=", "Freq_2=", "Stereo1=", "Stereo2=", "Stereo3=",
                           "Filter_Flatness=", "Quality=", "MuteFlag=", "MuteChannel=", "TwoChannelFlag=",
                           "scalex=", "scaley=", "EnhancerFlag=", "Enhance="};
    // Each search starts where the previous key was found, so a key written too early is missed
    // and fails. The equals sign keeps "Enhance=" from matching "EnhancerFlag=".
    size_t at = 0;
    for (const char* key : order) {
        const size_t found = t.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    EXPECT_NE(t.find("Pan2=37.500000"), std::string::npos);
    EnhancerSettings back{};
    EnhancerSettings start = DefaultEnhancerPreset();
    // The file holds 15 and the starting values 42, so getting 42 back shows that the reader took
    // the field from the starting values.
    start.en_FilterFlatness = 42.0f;
    ASSERT_TRUE(ReadEnhancerPreset(path.c_str(), start, &back));
    EXPECT_EQ(back.en_Freq1, 275);
    EXPECT_EQ(back.en_Freq2, 18000);
    EXPECT_EQ(back.en_Stereo3, 200.0f);
    EXPECT_EQ(back.en_Pan2, 37.5f);
    EXPECT_EQ(back.en_MuteChannel, 2);
    EXPECT_EQ(back.en_EnhancerFlag, 0);
    EXPECT_EQ(back.en_FilterFlatness, 42.0f) << "not read";
    // The listing gives bare names, without folder or extension.
    EXPECT_EQ(ListEnhancerPresets(dir.string()), std::vector<std::string>{"w"});
}

TEST_F(EnhancerPresetTest, DamagedPresetsChangeNothing)
{
    const EnhancerSettings d = DefaultEnhancerPreset();
    // Each text has one fault: no section, a foreign section, a value out of range or one that is
    // not a clean number. Quality 4 is accepted further up, so 5 is the first refused at that end.
    // The nan case matters because nan fails every ordered comparison, so a check that only asks
    // for "too small" or "too large" would let it through. "500Hz" starts with a valid number, so
    // the reader must also look at what follows it.
    for (const char* bad :
         {"", "[Other]\nQuality=2\n", "[StereoEnhancer]\nQuality=5\n", "[StereoEnhancer]\nQuality=0\n",
          "[StereoEnhancer]\nStereo1=201\n", "[StereoEnhancer]\nPan1=-1\n", "[StereoEnhancer]\nPan1=nan\n",
          "[StereoEnhancer]\nMuteChannel=4\n", "[StereoEnhancer]\nFreq_1=5\n", "[StereoEnhancer]\nFreq_2=99999\n",
          "[StereoEnhancer]\nTwoChannelFlag=2\n", "[StereoEnhancer]\nscalex=3\n", "[StereoEnhancer]\nEnhance=1e9\n",
          "[StereoEnhancer]\nFreq_1=500Hz\n"}) {
        EnhancerSettings out = d;
        // Differs from the default of 500, so a reader that copied the defaults into the result
        // before it failed would be caught.
        out.en_Freq1 = 1234;
        const EnhancerSettings before = out;
        EXPECT_FALSE(ReadEnhancerPreset(Put("bad.ste", bad).c_str(), d, &out)) << bad;
        // Compares the whole record, so a change to a field that is not named here is noticed too.
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << bad;
    }
}

} // namespace
