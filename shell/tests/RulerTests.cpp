// Ruler steps, level-scale steps, label roundness and label placement.
#include "shell/Ruler.h"

#include "engine/EngineState.h"
#include "engine/display/PositionText.h"
#include "store/Projekt.h"
#include "store/TrackView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The tests check how ruler and level-scale steps are rounded, where the positions fall, and how
// labels are chosen and placed. View() and Project() supply plain inputs without a window: a
// section with a 16-bit band, and a 44100 Hz project at 120 bpm whose time unit selects the
// rounding rule. The last test runs the whole path, from RulerPositions() through PlaceRulerTick()
// to the finished marks, with one placement state carried from tick to tick. TimeCodeFps is
// global, so the test that changes it saves and restores it.
TrackSectionView View(int32_t width, int32_t first, int32_t last, int32_t height = 100)
{
    TrackSectionView v{};
    v.tsv_Left = 0;
    v.tsv_Top = 20;
    v.tsv_Width = width;
    v.tsv_Height = height;
    v.tsv_FirstSample = first;
    v.tsv_LastSample = last;
    v.tsv_TopValue = 32767;
    v.tsv_BottomValue = -32768;
    return v;
}

std::unique_ptr<ProjektInfo> Project(int32_t unit)
{
    auto p = std::make_unique<ProjektInfo>();
    p->pi_SampleRate = 44100;
    p->pi_TimeUnit = unit;
    // At 44100 Hz this makes a beat 22050 samples long, the figure the bar tests rely on.
    p->pi_Tempo = 120;
    p->pi_BeatsPerBar = 4;
    p->pi_BeatUnit = 4;
    p->pi_PPQ = 384;
    p->pi_Kind = PK_WAVE;
    return p;
}

TEST(Ruler, NiceStep125RoundsByTheLeadingDigit)
{
    struct Case {
        int32_t n, step;
    };
    // Steps round down to 1, 2 or 5 times a power of ten, so 4 gives 2 and 999999 gives 500000.
    // Zero still gives 1, which keeps a step from being empty.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{4, 2}, Case{5, 5}, Case{9, 5}, Case{10, 10},
                   Case{15000, 10000}, Case{29999, 20000}, Case{68, 50}, Case{500, 500}, Case{999999, 500000}})
        EXPECT_EQ(NiceStep125(c.n), c.step) << c.n;
}

TEST(Ruler, NiceStepRoundsInTheTimeUnit)
{
    auto p = Project(TU_MILLISECONDS);
    EXPECT_EQ(NiceStep(p.get(), 3000), 2205);        // 68 ms -> 50 ms
    p->pi_TimeUnit = TU_SAMPLES;
    EXPECT_EQ(NiceStep(p.get(), 15000), 10000);
    // In this unit steps are counted in frames of TimeCodeFps: at 25 a frame is 44100 / 25 = 1764
    // samples, and three frames round down to two.
    p->pi_TimeUnit = 3;
    const int32_t fps = TimeCodeFps;
    TimeCodeFps = 25;
    EXPECT_EQ(NiceStep(p.get(), 44100), 35280);      // 25 frames -> 20 frames
    EXPECT_EQ(NiceStep(p.get(), 44100 / 25 * 3), 1764 * 2);
    TimeCodeFps = fps;
    p->pi_TimeUnit = TU_CDTIME;
    // A CD frame is 588 samples at 44100 Hz, so three frames round down to two.
    EXPECT_EQ(NiceStep(p.get(), 588 * 3), 588 * 2);
    p->pi_TimeUnit = TU_BARS;
    // Bars are not rounded by this function; the value comes back unchanged.
    EXPECT_EQ(NiceStep(p.get(), 12345), 12345);
    // Without a sample rate there is no valid conversion to milliseconds, yet the step must stay
    // at least 1.
    p->pi_SampleRate = 0;
    p->pi_TimeUnit = TU_MILLISECONDS;
    EXPECT_GE(NiceStep(p.get(), 10), 1);
}

TEST(Ruler, PlainStepsStartRightOfTheFirstSample)
{
    auto p = Project(TU_SAMPLES);
    const TrackSectionView v = View(1000, 0, 100000);
    // Starts as the opposite of the expected result, so the check proves that the call wrote it.
    bool rounding = true;
    const std::vector<double> positions = RulerPositions(p.get(), &v, &rounding);
    EXPECT_FALSE(rounding);
    // 150 pixels at 100 samples each are 15000, rounded down to 10000. Neither the first sample 0
    // nor the last, 100000, gets a position, which leaves 10000 to 90000.
    ASSERT_EQ(positions.size(), 9u);
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(positions[i], 10000.0 * (i + 1));
}

TEST(Ruler, MillisecondStepsOnAShortView)
{
    auto p = Project(TU_MILLISECONDS);
    // 150 pixels per 3000 samples (68 ms): labels every 50 ms.
    const TrackSectionView v = View(1500, 0, 30000);
    bool rounding = true;
    const std::vector<double> positions = RulerPositions(p.get(), &v, &rounding);
    ASSERT_GE(positions.size(), 2u);
    EXPECT_EQ(positions[0], 2205);
    EXPECT_EQ(positions[1] - positions[0], 2205);
}

TEST(Ruler, BeatsDoubleUntilAThirdOfTheWidthHoldsThem)
{
    auto p = Project(TU_BARS);
    // 400 beats over 300 pixels, of which a third allows 100 steps. Doubling from one beat gives
    // 400, 200, then 100, so the step ends at four beats.
    const TrackSectionView v = View(300, 0, 22050 * 400);
    bool rounding = false;
    const std::vector<double> positions = RulerPositions(p.get(), &v, &rounding);
    EXPECT_TRUE(rounding);
    ASSERT_GE(positions.size(), 2u);
    const double step = positions[1] - positions[0];
    EXPECT_LE((22050.0 * 400) / step, 100.0);
    // Half the step would still be too dense, so the doubling stopped at the earliest possible
    // point.
    EXPECT_GT((22050.0 * 400) / (step / 2), 100.0);
    EXPECT_EQ(std::fmod(step, 22050.0), 0.0);
}

TEST(Ruler, GridLinesFollowTheSnapGrid)
{
    auto p = Project(TU_SAMPLES);
    p->pi_GridOn = 1;
    p->pi_GridType = 2;
    p->pi_GridSpacing = 1000;
    p->pi_GridOffset = 250;
    const TrackSectionView v = View(900, 1500, 9500);
    bool rounding = false;
    const std::vector<double> positions = RulerPositions(p.get(), &v, &rounding);
    EXPECT_TRUE(rounding);
    ASSERT_FALSE(positions.empty());
    // Lines lie at 250 plus multiples of 1000. 1250 is left of the view's first sample 1500, so
    // 2250 comes first.
    EXPECT_EQ(positions.front(), 2250);
    EXPECT_EQ(positions[1], 3250);
}

TEST(Ruler, DegenerateViewsHaveNoPositions)
{
    auto p = Project(TU_SAMPLES);
    bool rounding = false;
    // Three ways to have no room: two pixels of width, no samples between the edges, and two
    // pixels of height for the level scale.
    TrackSectionView v = View(2, 0, 1000);
    EXPECT_TRUE(RulerPositions(p.get(), &v, &rounding).empty());
    v = View(1000, 500, 500);
    EXPECT_TRUE(RulerPositions(p.get(), &v, &rounding).empty());
    v = View(1000, 0, 1000, 2);
    EXPECT_TRUE(LevelScaleValues(&v).empty());
}

TEST(Ruler, LevelScaleOfASixteenBitView)
{
    const TrackSectionView v = View(1000, 0, 1000, 240);
    const std::vector<int32_t> values = LevelScaleValues(&v);
    // (32767 + 32768) * 60 / 240 = 16383 -> 10000.
    const std::vector<int32_t> expected = {0, 10000, 20000, 30000, -10000, -20000, -30000};
    EXPECT_EQ(values, expected);
}

TEST(Ruler, RounderTextsScoreLower)
{
    auto p = Project(TU_SAMPLES);
    EXPECT_LT(PositionRoundness(p.get(), "10.000", 0), PositionRoundness(p.get(), "12.000", 0));
    EXPECT_LT(PositionRoundness(p.get(), "12.000", 0), PositionRoundness(p.get(), "12.345", 0));
    EXPECT_EQ(PositionRoundness(p.get(), "0", 0), 0u);
    p->pi_TimeUnit = 3;
    EXPECT_LT(PositionRoundness(p.get(), "00:30:00", 0), PositionRoundness(p.get(), "00:31:00", 0));
    EXPECT_LT(PositionRoundness(p.get(), "00:00:05", 0), PositionRoundness(p.get(), "00:00:07", 0));
    p->pi_TimeUnit = TU_BARS;
    // A whole bar is rounder than a bar and a beat; beat 1 costs nothing counted from 1.
    EXPECT_LT(PositionRoundness(p.get(), "002:01:000", 0), PositionRoundness(p.get(), "002:02:000", 0));
    // With a last argument of 1 beat 00 marks the whole bar, whereas with 0 above it is beat 01.
    EXPECT_LT(PositionRoundness(p.get(), "001:00:000", 1), PositionRoundness(p.get(), "000:01:000", 1));
}

// Labels never overlap: each starts at or right of the previous one's end plus its spacing.
TEST(Ruler, LabelsNeverOverlapInEitherMode)
{
    for (int32_t unit : {int32_t(TU_SAMPLES), int32_t(TU_MILLISECONDS), int32_t(3), int32_t(TU_BARS), int32_t(TU_CDTIME)}) {
        auto p = Project(unit);
        for (int32_t span : {1000, 44100, 44100 * 60, 44100 * 3600}) {
            // An uneven first sample keeps positions from lining up with the left edge by chance.
            const TrackSectionView v = View(1200, 12345, 12345 + span);
            bool rounding = false;
            const std::vector<double> positions = RulerPositions(p.get(), &v, &rounding);
            RulerPlacement state;
            // The state remembers what is already occupied, so it is reset once per view and then
            // shared by all ticks.
            ResetRulerPlacement(&state, v.tsv_Left);
            std::vector<RulerMark> marks;
            const LabelWidthFn width = [](const std::string& text, int32_t room) {
                return std::min<int32_t>(static_cast<int32_t>(text.size()) * 7, std::max(room, 0));
            };
            for (double pos : positions)
                PlaceRulerTick(&state, &v, pos, p.get(), 1, 1, rounding, width, &marks);
            int32_t freeX = INT32_MIN;
            int labels = 0;
            for (const RulerMark& m : marks) {
                if (m.rm_Kind != RulerMark::Label)
                    continue;
                EXPECT_GE(m.rm_X, freeX) << unit << " " << span << " " << m.rm_Text;
                // Uses the full text width plus 10 pixels of spacing, even if the width function
                // cut the label to its room.
                freeX = m.rm_X + static_cast<int32_t>(m.rm_Text.size()) * 7 + 10;
                ++labels;
            }
            // At least one label is demanded only when the positions came back without rounding.
            if (!rounding && !positions.empty()) {
                EXPECT_GT(labels, 0) << unit << " " << span;
            }
        }
    }
}

} // namespace
