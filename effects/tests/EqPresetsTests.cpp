// Equaliser presets: the defaults of an empty file, the round trip of both kinds, and damaged
// files refused whole.
#include "effects/EqPresets.h"

#include "effects/tests/EffectFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Writes preset files into the fixture's folder and reads them back through ReadEqPreset. The
// caller sets ep_Bands before reading, and that count, not the file extension, selects the kind: 3
// for parametric, 5 for graphic. A successful read fills the bands and volume, while a failed one
// must leave the caller's preset as it was.
class EqPresetsTest : public EffectFixture {};

TEST_F(EqPresetsTest, AnEmptyFileLoadsTheFirstValues)
{
    const std::string path = folder + "empty.peq";
    // The temporary stream closes at the end of the statement, so the empty file exists before it
    // is read.
    std::ofstream(path) << "";
    EqPreset p;
    p.ep_Bands = 3;
    // A volume other than 0 shows that the read really resets it.
    p.ep_Volume = 9;
    ASSERT_TRUE(ReadEqPreset(path.c_str(), &p));
    const float f[3] = {100.0f, 1000.0f, 10000.0f};
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(p.ep_Band[b].pb_Frequency, f[b]);
        EXPECT_EQ(p.ep_Band[b].pb_Q, 1.0f);
        EXPECT_EQ(p.ep_Band[b].pb_Gain, 0.0f);
    }
    EXPECT_EQ(p.ep_Volume, 0);
    EqPreset g;
    // The same .peq file now yields the five-band defaults, with 300 Hz in the second band instead
    // of 1000 Hz.
    g.ep_Bands = 5;
    ASSERT_TRUE(ReadEqPreset(path.c_str(), &g));
    EXPECT_EQ(g.ep_Band[1].pb_Frequency, 300.0f);
    EXPECT_EQ(g.ep_Band[4].pb_Frequency, 10000.0f);
}

TEST_F(EqPresetsTest, BothKindsComeBackAsWritten)
{
    EqPreset g = DefaultGraphEqPreset();
    g.ep_Band[2] = {1234.5f, 0.7f, 3.7f};
    // Extreme values that must still be accepted; a frequency of 30000 or a level of 21 is refused
    // below.
    g.ep_Band[4] = {25000.0f, 10.0f, -20.0f};
    g.ep_Volume = -6;
    const std::string path = folder + "bright.geq";
    ASSERT_EQ(WriteEqPreset(path.c_str(), g), 1);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Graf-EQ]"), std::string::npos);
    // Keys count from 1, so ep_Band[2] is stored as Freq_3.
    EXPECT_NE(text.find("Freq_3=1234.500000"), std::string::npos);
    EqPreset back;
    back.ep_Bands = 5;
    ASSERT_TRUE(ReadEqPreset(path.c_str(), &back));
    for (int b = 0; b < 5; ++b) {
        EXPECT_FLOAT_EQ(back.ep_Band[b].pb_Frequency, g.ep_Band[b].pb_Frequency) << b;
        EXPECT_FLOAT_EQ(back.ep_Band[b].pb_Q, g.ep_Band[b].pb_Q) << b;
        EXPECT_FLOAT_EQ(back.ep_Band[b].pb_Gain, g.ep_Band[b].pb_Gain) << b;
    }
    EXPECT_EQ(back.ep_Volume, -6);

    EqPreset p = DefaultParaEqPreset();
    p.ep_Band[0].pb_Gain = 6.0f;
    const std::string pp = folder + "bass.peq";
    ASSERT_EQ(WriteEqPreset(pp.c_str(), p), 1);
    EqPreset pb;
    pb.ep_Bands = 3;
    ASSERT_TRUE(ReadEqPreset(pp.c_str(), &pb));
    EXPECT_EQ(pb.ep_Band[0].pb_Gain, 6.0f);
}

TEST_F(EqPresetsTest, DamagedFilesAreRefusedWhole)
{
    // Each text holds one bad entry: out of range, not a number, a fraction where the volume must
    // be whole, a value too large even for a double, or trailing letters.
    const char* cases[] = {
        "[Para-EQ]\nFreq_1=5\n",
        "[Para-EQ]\nFreq_2=30000\n",
        "[Para-EQ]\nQ_1=0\n",
        "[Para-EQ]\nLevel_3=21\n",
        "[Para-EQ]\nLevel_1=loud\n",
        "[Para-EQ]\nVolume=-6.5\n",
        "[Para-EQ]\nVolume=40\n",
        "[Para-EQ]\nFreq_1=nan\n",
        "[Para-EQ]\nFreq_1=1e400\n",
        "[Para-EQ]\nLevel_2=3dB\n",
    };
    int n = 0;
    for (const char* text : cases) {
        const std::string path = folder + "bad" + std::to_string(n++) + ".peq";
        std::ofstream(path) << text;
        EqPreset p = DefaultParaEqPreset();
        // The default gain is 0, so a surviving 4 proves that the failed read neither changed this
        // band nor reset it to defaults.
        p.ep_Band[0].pb_Gain = 4.0f;
        EXPECT_FALSE(ReadEqPreset(path.c_str(), &p)) << text;
        EXPECT_EQ(p.ep_Band[0].pb_Gain, 4.0f) << text;
    }
}

} // namespace
