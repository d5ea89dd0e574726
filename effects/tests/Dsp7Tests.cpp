// The "DSP 7" delay bank: its line lengths and gains, an impulse's echoes through the combs,
// the all-passes with no feedback, ranges too short for the bank, and the real-time filler.
#include "effects/Dsp7.h"

#include "effects/RealTimeTest.h"
#include "effects/tests/EffectFixture.h"
#include "engine/play/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class Dsp7Test : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        gDsp7Settings = Dsp7Settings{};
    }
    void TearDown() override
    {
        gDsp7Settings = Dsp7Settings{};
        EffectFixture::TearDown();
    }
    // A 16-bit project of 5000 samples with one impulse of 12000 at 1500, range [1000, 5000).
    ProjektInfo* Impulse(int32_t length = 5000, int32_t left = 1000)
    {
        ProjektInfo* p = Make("Dsp7.RAP", Layout::Mono, length, 16);
        Channel c(length, 0.0f);
        c[1500] = 12000.0f;
        Write(p, {c});
        SetRange(p, left, length);
        return p;
    }
};

TEST_F(Dsp7Test, LineLengthsAndGainsFollowTheBaseLength)
{
    int32_t len[kDsp7Lines];
    Dsp7Lengths(185, len);
    const int32_t expected[kDsp7Lines] = {185, 193, 201, 210, 218, 227, 235, 243, 252, 260, 269, 277};
    for (int k = 0; k < kDsp7Lines; ++k)
        EXPECT_EQ(len[k], expected[k]) << k;
    float gain[kDsp7Lines];
    Dsp7Gains(0.9595f, len, gain);
    EXPECT_FLOAT_EQ(gain[0], 0.9595f);
    EXPECT_NEAR(gain[1], 0.9817, 1e-3);
    Dsp7Gains(-0.5f, len, gain);
    EXPECT_NEAR(gain[11], -std::pow(0.5, 277.0 / 185.0) + 0.024, 1e-6);
}

TEST_F(Dsp7Test, AnImpulseEchoesAtEveryLineLengthThenDecays)
{
    ProjektInfo* p = Impulse();
    ASSERT_EQ(Dsp7ApplyToProjekt(p), 1);
    const Channel out = Read(p)[0];
    int32_t len[kDsp7Lines];
    float gain[kDsp7Lines];
    Dsp7Lengths(185, len);
    Dsp7Gains(0.9595f, len, gain);
    for (int k = 0; k < kDsp7Lines; ++k) {
        EXPECT_NEAR(out[1500 + len[k]], 1000.0f, 1.0f) << k;
        EXPECT_NEAR(out[1500 + 2 * len[k]], std::trunc(gain[k] * 1000.0f), 1.0f) << k;
    }
    // Wet only: nothing before the first echo, the impulse itself gone.
    for (int32_t j = 1000; j < 1500 + len[0]; ++j)
        ASSERT_EQ(out[j], 0.0f) << j;
    // The last 3 L samples of the range keep their values.
    for (int32_t j = 5000 - 3 * 277; j < 5000; ++j)
        ASSERT_EQ(out[j], 0.0f) << j;
}

TEST_F(Dsp7Test, AllPassesWithoutFeedbackAverageTheDelayedInput)
{
    gDsp7Settings.d7_Mode = 2;
    gDsp7Settings.d7_Feedback = 0.0f;
    ProjektInfo* p = Impulse();
    ASSERT_EQ(Dsp7ApplyToProjekt(p), 1);
    const Channel out = Read(p)[0];
    int32_t len[kDsp7Lines];
    Dsp7Lengths(185, len);
    EXPECT_EQ(out[1500 + len[0]], 1000.0f);
    // The longer lines keep their small loop gain (0.024).
    for (int k = 1; k < kDsp7Lines; ++k)
        EXPECT_NEAR(out[1500 + len[k]], 1000.0f, 1.5f) << k;
}

TEST_F(Dsp7Test, ARangeShorterThanThreeLongestLinesIsLeftAlone)
{
    ProjektInfo* p = Impulse(2300, 1400);  // 900 samples < 3 x 277 + ... the bank needs
    const Model before = Read(p);
    gDsp7Settings.d7_First = 3;
    gDsp7Settings.d7_Last = 3;  // not runnable either
    EXPECT_EQ(Dsp7Process(Chans(p)[0], 1400, 2300, 0, 1, 44100, nullptr), 0);
    gDsp7Settings.d7_Last = 12;
    SetRange(p, 1500, 2300);  // 800 < 3 x 277
    ASSERT_EQ(Dsp7ApplyToProjekt(p), 1);
    EXPECT_EQ(Read(p), before);
}

TEST_F(Dsp7Test, TheTestFillerRunsTheBankOverEachBuffer)
{
    ProjektInfo* p = Impulse(20000, 0);
    PU unit{};
    std::vector<int16_t> buffers[2] = {std::vector<int16_t>(4096, 7), std::vector<int16_t>(4096, 7)};
    unit.pu_Count = 2;
    unit.pu_Data[0] = reinterpret_cast<uint8_t*>(buffers[0].data());
    unit.pu_Data[1] = reinterpret_cast<uint8_t*>(buffers[1].data());
    unit.pu_Bytes = 4096 * 2;
    unit.pu_Frames = 4096;
    unit.pu_Projekt = p;
    unit.pu_Position = 0;
    unit.pu_Current = 1;
    Dsp7TestBuffer(&unit);
    EXPECT_EQ(unit.pu_Current, 0);
    EXPECT_EQ(unit.pu_Position, 4096);
    EXPECT_EQ(buffers[0][1500 + 185], 1000);
    EXPECT_EQ(buffers[0][1499], 0);
    // The tail the bank cannot fill stays silent.
    EXPECT_EQ(buffers[0][4095], 0);
}

} // namespace
