// The master filter's "*.dhf" presets: settings and curve come back as written, missing keys take
// their defaults and a missing curve file leaves the current curve, and a damaged preset (keys or
// curve file) is refused whole with the program's message, changing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/master/MasterFilter.h"
#include "engine/master/MasterFilterPreset.h"
#include "engine/mix/MixRecords.h"
#include "store/testing/StoreFixture.h"

namespace {

class MasterFilterPresetTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        saved = DehisserWork;
    }
    void TearDown() override
    {
        DehisserWork = saved;
        StoreFixture::TearDown();
    }
    std::string Text(const std::string& name, const std::string& text)
    {
        return Put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string Curve(const std::string& preset, const std::vector<float>& values)
    {
        std::vector<uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.data(), bytes.size());
        return Put(std::filesystem::path(preset).filename().string() + "x", bytes);
    }
    static std::vector<float> Ramp()
    {
        std::vector<float> v(kMasterCurvePoints);
        for (int i = 0; i < kMasterCurvePoints; ++i)
            v[i] = 0.25f + 0.001f * static_cast<float>(i);
        return v;
    }
    DehisserWorkState saved{};
};

TEST_F(MasterFilterPresetTest, WrittenPresetsComeBackWithTheirCurve)
{
    DehisserWork.dw_Range = 3.0f;
    DehisserWork.dw_Absorption = 47.0f;
    DehisserWork.dw_Mix = 22.0f;
    DehisserWork.dw_BypFilter = 1.0f;
    DehisserWork.dw_BypDehiss = 1.0f;
    SetDehisserGain(-7.0f);
    const std::vector<float> ramp = Ramp();
    std::copy(ramp.begin(), ramp.end(), DehisserWork.dw_Curve);
    const MasterFilterPreset written = CurrentMasterFilterPreset();
    const std::string path = folder + "warm.dhf";
    ASSERT_EQ(WriteMasterFilterPreset(path.c_str(), written), 1);
    EXPECT_EQ(std::filesystem::file_size(path + "x"), 4096u);
    // Written again over itself: the curve file is replaced, not appended to.
    ASSERT_EQ(WriteMasterFilterPreset(path.c_str(), written), 1);
    EXPECT_EQ(std::filesystem::file_size(path + "x"), 4096u);

    DehisserWork = saved;
    MasterFilterPreset read{};
    ASSERT_EQ(ReadMasterFilterPreset(path.c_str(), &read), MasterPresetRead::Read);
    EXPECT_EQ(read.mp_Range, 3);
    EXPECT_EQ(read.mp_Absorption, 47);
    EXPECT_EQ(read.mp_Mix, 22);
    EXPECT_DOUBLE_EQ(read.mp_LevelFigure, -7.0);
    EXPECT_NEAR(read.mp_Vol2old, DehisserGainFactor(-7.0f), 1e-6);
    EXPECT_EQ(read.mp_BypFilter, 1);
    EXPECT_EQ(read.mp_HasCurve, 1);
    EXPECT_EQ(std::memcmp(read.mp_Curve.mc_Gain, written.mp_Curve.mc_Gain, 4096), 0);
    ApplyMasterFilterPreset(read);
    EXPECT_EQ(DehisserWork.dw_Range, 3.0f);
    EXPECT_EQ(DehisserWork.dw_LevelFigure, -7.0f);
    EXPECT_EQ(DehisserWork.dw_BypFilter, 1.0f);
    EXPECT_EQ(DehisserWork.dw_BypDehiss, 0.0f) << "a loaded preset plays its dehiss stage";
    EXPECT_EQ(DehisserWork.dw_SettingsChanged, 1);
    EXPECT_EQ(std::memcmp(DehisserWork.dw_Curve, written.mp_Curve.mc_Gain, 4096), 0);
    // The gain moved afterwards rescales the loaded curve from the factor the preset holds.
    SetDehisserGain(-1.0f);
    EXPECT_NEAR(DehisserWork.dw_Curve[100], ramp[100] / DehisserGainFactor(-7.0f) * DehisserGainFactor(-1.0f), 1e-5);
}

TEST_F(MasterFilterPresetTest, MissingKeysTakeTheDefaultsAndAMissingCurveFileLeavesTheCurve)
{
    const std::string path = Text("keys.dhf", "[Dehisser]\nMix=5\nVol2old=0\n");
    MasterFilterPreset read{};
    ASSERT_EQ(ReadMasterFilterPreset(path.c_str(), &read), MasterPresetRead::Read);
    EXPECT_EQ(read.mp_Absorption, 20);
    EXPECT_EQ(read.mp_Range, 1);
    EXPECT_EQ(read.mp_Mix, 5);
    EXPECT_EQ(read.mp_LevelFigure, 0.0);
    EXPECT_EQ(read.mp_Vol2old, 1.0) << "a stored Vol2old of 0 is taken as 1";
    EXPECT_EQ(read.mp_BypDehiss, 0);
    EXPECT_EQ(read.mp_HasCurve, 0);
    SetDehisserGain(0.0f);  // the current curve is held at the preset's 0 dB
    std::fill(std::begin(DehisserWork.dw_Curve), std::end(DehisserWork.dw_Curve), 0.5f);
    ApplyMasterFilterPreset(read);
    EXPECT_EQ(DehisserWork.dw_Mix, 5.0f);
    EXPECT_TRUE(std::all_of(std::begin(DehisserWork.dw_Curve), std::end(DehisserWork.dw_Curve),
                            [](float v) { return v == 0.5f; }));
    EXPECT_TRUE(ui.BoxTexts().empty());
}

// After a load the master filter runs at its own resolution and the curve holds the preset's
// gain: a curve saved at another factor than its level's is rescaled to the level, a preset
// without a curve file rescales the current curve from the factor it was held at (not from the
// file's Vol2old, which belongs to a curve that is not there), and the real-time dehisser
// restarts on its block size.
TEST_F(MasterFilterPresetTest, ALoadedPresetTakesItsGainAndRestartsTheMasterFilter)
{
    const std::vector<float> ramp = Ramp();
    struct Case {
        const char* what;
        const char* keys;
        bool curveFile;
        float heldAt;    // the level the current curve was held at before the load
        float expected;  // the factor from the old curve to the loaded one
    };
    const Case cases[] = {
        {"a curve saved at 0 dB's factor, +6 dB", "[Dehisser]\nLevelFigure=6.0\nVol2old=0.891251\n", true, 0.0f,
         DehisserGainFactor(6.0f) / DehisserGainFactor(0.0f)},
        {"a curve saved at unity, -12 dB", "[Dehisser]\nLevelFigure=-12.0\nVol2old=1.0\n", true, 0.0f,
         DehisserGainFactor(-12.0f)},
        {"a curve saved at its own level", "[Dehisser]\nLevelFigure=-3.0\nVol2old=0.630957\n", true, 0.0f, 1.0f},
        {"no curve file, -10 dB", "[Dehisser]\nLevelFigure=-10.0\nVol2old=5.0\n", false, 4.0f,
         DehisserGainFactor(-10.0f) / DehisserGainFactor(4.0f)},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Text("follow" + std::to_string(i++) + ".dhf", c.keys);
        if (c.curveFile)
            Curve(path, ramp);
        std::copy(ramp.begin(), ramp.end(), DehisserWork.dw_Curve);
        DehisserWork.dw_Vol2old = c.curveFile ? 1.0f : DehisserGainFactor(c.heldAt);
        DehisserWork.dw_LevelFigure = c.heldAt;
        DehisserWork.dw_BlockSize[0] = DehisserWork.dw_BlockSize[1] = DehisserWork.dw_BlockSize[2] = 4096;
        DehisserWork.dw_SettingsChanged = 0;
        MasterMarks.DehisserRestart = 0;
        MasterFilterPreset read{};
        ASSERT_EQ(ReadMasterFilterPreset(path.c_str(), &read), MasterPresetRead::Read);
        ApplyMasterFilterPreset(read);
        const float level = static_cast<float>(read.mp_LevelFigure);
        EXPECT_EQ(DehisserWork.dw_LevelFigure, level);
        EXPECT_FLOAT_EQ(DehisserWork.dw_Vol2old, DehisserGainFactor(level)) << "the curve holds the preset's level";
        // The ramp either way (loaded, or kept), at the new factor.
        for (int k : {0, 100, 1023})
            EXPECT_NEAR(DehisserWork.dw_Curve[k], ramp[size_t(k)] * c.expected, 1e-5f) << k;
        for (int32_t size : DehisserWork.dw_BlockSize)
            EXPECT_EQ(size, kMasterDehisserBlock);
        EXPECT_EQ(DehisserWork.dw_SettingsChanged, 1);
        EXPECT_EQ(MasterMarks.DehisserRestart, 1);
        // The gain moved back to where the curve was held gives the curve it had.
        if (!c.curveFile) {
            SetDehisserGain(c.heldAt);
            EXPECT_NEAR(DehisserWork.dw_Curve[100], ramp[100], 1e-5f);
        }
    }
    MasterMarks.DehisserRestart = 0;
}

TEST_F(MasterFilterPresetTest, DamagedPresetsAreRefusedWhole)
{
    const std::string good = "[Dehisser]\nRange=2\nAbsorption=30\nLevelFigure=3.000000\nMix=10\n"
                             "Vol2old=1.412538\nBypDehiss=0\nBypFilter=0\n";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::string keys;
        std::vector<float> curve;  // empty: no curve file
        size_t curveBytes;         // bytes of the curve written (all when 0)
        bool shortMessage;         // message 61225 rather than "Falsches Datei-Format!"
    };
    std::vector<float> withNan = Ramp(), withInf = Ramp(), negative = Ramp(), huge = Ramp();
    withNan[7] = nan;
    withInf[1000] = inf;
    negative[3] = -0.5f;
    huge[500] = 1e9f;
    std::vector<float> longer = Ramp();
    longer.push_back(1.0f);
    const Case cases[] = {
        {"empty file", "", {}, 0, false},
        {"another preset's section", "[Dynamics]\nType=2\n", {}, 0, false},
        {"cut inside the section name", good.substr(0, 6), {}, 0, false},
        {"a range of 4", "[Dehisser]\nRange=4\n", {}, 0, false},
        {"a mix beyond 30 dB", "[Dehisser]\nMix=31\n", {}, 0, false},
        {"a negative absorption", "[Dehisser]\nAbsorption=-1\n", {}, 0, false},
        {"a gain beyond +20 dB", "[Dehisser]\nLevelFigure=20.5\n", {}, 0, false},
        {"a gain written as nan", "[Dehisser]\nLevelFigure=nan\n", {}, 0, false},
        {"a curve factor the gain cannot give", "[Dehisser]\nVol2old=50.0\n", {}, 0, false},
        {"a negative curve factor", "[Dehisser]\nVol2old=-1.0\n", {}, 0, false},
        {"a bypass of 2", "[Dehisser]\nBypFilter=2\n", {}, 0, false},
        {"a word for a number", "[Dehisser]\nMix=viel\n", {}, 0, false},
        {"a fraction for a whole number", "[Dehisser]\nRange=1.5\n", {}, 0, false},
        {"a curve with NaN", good, withNan, 0, false},
        {"a curve with infinity", good, withInf, 0, false},
        {"a negative curve gain", good, negative, 0, false},
        {"a curve gain of 1e9", good, huge, 0, false},
        {"a curve file too long", good, longer, 0, false},
        {"a curve file cut short", good, Ramp(), 4000, true},
        {"an empty curve file", good, Ramp(), 1, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = Text("bad" + std::to_string(i++) + ".dhf", c.keys);
        if (!c.curve.empty()) {
            std::vector<float> v = c.curve;
            const std::string curvePath = Curve(path, v);
            if (c.curveBytes)
                std::filesystem::resize_file(curvePath, c.curveBytes == 1 ? 0 : c.curveBytes);
        }
        MasterFilterPreset out{};
        out.mp_Mix = 77;  // a marker: a refused read leaves it
        const size_t messagesBefore = ui.BoxTexts().size();
        const MasterPresetRead r = ReadMasterFilterPreset(path.c_str(), &out);
        EXPECT_EQ(r, c.shortMessage ? MasterPresetRead::CurveShort : MasterPresetRead::Damaged) << c.what;
        EXPECT_EQ(out.mp_Mix, 77) << c.what;
        const std::vector<std::string> texts = ui.BoxTexts();
        if (c.shortMessage) {
            ASSERT_EQ(texts.size(), messagesBefore + 1) << c.what;
            EXPECT_NE(texts.back().find("Lese-Fehler"), std::string::npos) << c.what;
            EXPECT_NE(texts.back().find("Soll: 4096"), std::string::npos) << c.what;
        }
    }
    // The whole preset is fine.
    Curve(folder + "good.dhf", Ramp());
    MasterFilterPreset out{};
    ASSERT_EQ(ReadMasterFilterPreset(Text("good.dhf", good).c_str(), &out), MasterPresetRead::Read);
    EXPECT_EQ(out.mp_Range, 2);
    EXPECT_EQ(out.mp_HasCurve, 1);
}

} // namespace
