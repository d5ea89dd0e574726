// The equaliser and dynamics dialogs' slider laws: the ends and steps of each range, and a
// value that goes to the slider and back lands on its own step.
#include "effects/SliderLaws.h"

#include <gtest/gtest.h>

namespace {

// Checks the slider conversions from both sides. The parameterised test sends table rows through a
// function pointer and compares each result with the expected value within that row's tolerance.
// The plain test walks slider positions to a value and back and demands the same integer position,
// then checks the separate repaint rounding of the gain.
struct LawCase {
    const char* name;
    double (*fromSlider)(int);
    int slider;
    double value;
    double tolerance;
};

// The mode is fixed here so that the function fits the table's one-argument pointer. The rows show
// what it changes: position 90 is a ratio of 10 in mode 1 and 19 in mode 3.
double Ratio1(int v) { return DynRatioFromSlider(v, 1); }
double Ratio3(int v) { return DynRatioFromSlider(v, 3); }
double Gate(int v) { return DynGateFromSlider(v); }
double Dist(int v) { return DynDistFromSlider(v); }
double Volume(int v) { return EqVolumeFromSlider(v); }

class SliderLaw : public ::testing::TestWithParam<LawCase> {};

TEST_P(SliderLaw, MapsTheSliderToTheValue)
{
    const LawCase& c = GetParam();
    EXPECT_NEAR(c.fromSlider(c.slider), c.value, c.tolerance) << c.name;
}

// A tolerance of 0.0 demands the exact value. The frequency, Q and time rows fit 100 steps per
// decade: time 200 is 0.1 * 10^(200/100) = 10.
INSTANTIATE_TEST_SUITE_P(
    Ends, SliderLaw,
    ::testing::Values(LawCase{"eq frequency 0", EqFreqFromSlider, 0, 10.0, 1e-9},
                      LawCase{"eq frequency 340", EqFreqFromSlider, 340, 25118.86, 0.01},
                      LawCase{"eq q 0", EqQFromSlider, 0, 0.10116, 1e-5},
                      LawCase{"eq q 200", EqQFromSlider, 200, 10.116, 1e-3},
                      LawCase{"eq gain 0", EqGainFromSlider, 0, -20.0, 1e-9},
                      LawCase{"eq gain 201", EqGainFromSlider, 201, 0.1, 1e-9},
                      LawCase{"eq gain 400", EqGainFromSlider, 400, 20.0, 1e-9},
                      LawCase{"eq volume 0", Volume, 0, -20.0, 0.0},
                      LawCase{"dyn threshold 600", DynThresholdFromSlider, 600, 0.0, 1e-9},
                      LawCase{"dyn threshold 0", DynThresholdFromSlider, 0, -60.0, 1e-9},
                      LawCase{"dyn threshold 599", DynThresholdFromSlider, 599, -0.1, 1e-9},
                      LawCase{"dyn ratio 0", Ratio1, 0, 1.0, 1e-5},
                      LawCase{"dyn ratio 90", Ratio1, 90, 10.0, 1e-5},
                      LawCase{"limiter ratio 0", Ratio3, 0, 1.0, 1e-5},
                      LawCase{"limiter ratio 1", Ratio3, 1, 1.2, 1e-5},
                      LawCase{"limiter ratio 90", Ratio3, 90, 19.0, 1e-5},
                      LawCase{"dyn attack 0", DynTimeFromSlider, 0, 0.1, 1e-9},
                      LawCase{"dyn attack 200", DynTimeFromSlider, 200, 10.0, 1e-9},
                      LawCase{"dyn attack 500", DynTimeFromSlider, 500, 10000.0, 1e-6},
                      LawCase{"dyn gate 0", Gate, 0, -100.0, 0.0},
                      LawCase{"dyn distortion 200", Dist, 200, 100.0, 0.0}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "eq gain 0" becomes
        // "eq_gain_0". Names must still differ after the replacement.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// ASSERT stops at the first position that fails to return, so later loops do not run; the streamed
// v names it.
TEST(SliderLaws, ValuesLandOnTheirOwnStep)
{
    for (int v = 0; v <= kEqGainSliderMax; ++v)
        ASSERT_EQ(EqGainSliderValue(EqGainFromSlider(v), true), v) << v;
    for (int v = 0; v <= kDynThresholdSliderMax; ++v)
        ASSERT_EQ(DynThresholdSliderValue(DynThresholdFromSlider(v), true), v) << v;
    // The way back needs the same mode as the way out, because one ratio sits at different
    // positions in the two modes.
    for (int v = 0; v <= kDynRatioSliderMax; ++v) {
        ASSERT_EQ(DynRatioSliderValue(DynRatioFromSlider(v, 1), 1), v) << v;
        ASSERT_EQ(DynRatioSliderValue(DynRatioFromSlider(v, 3), 3), v) << v;
    }
    // Starts at 1; position 0 is covered only forwards, by the table's 0.1.
    for (int v = 1; v <= kDynTimeSliderMax; ++v)
        ASSERT_EQ(DynTimeSliderValue(DynTimeFromSlider(v), true), v) << v;
    for (int v = 0; v <= kEqFreqSliderMax; ++v)
        ASSERT_EQ(EqFreqSliderValue(EqFreqFromSlider(v), true), v) << v;
    for (int v = 0; v <= kEqQSliderMax; ++v)
        ASSERT_EQ(EqQSliderValue(EqQFromSlider(v)), v) << v;
    // A repaint shows a gain at its whole decibels: 3.7 dB sits at 3 dB.
    EXPECT_EQ(EqGainSliderValueOnPaint(3.7), 230);
    // Decibels are cut toward zero: -3.7 becomes -3, and (-3 + 20) * 10 = 170. Rounding down would
    // give 160.
    EXPECT_EQ(EqGainSliderValueOnPaint(-3.7), 170);
}

} // namespace
