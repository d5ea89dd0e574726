// The frequency axis of the spectral graphs: the note names, the zoom steps of the hidden zoom
// buttons with their limits, the Zoomx a step gives, the scroll value that keeps the left edge
// in place under a new zoom, and the note lines on the logarithmic axis.
#include "spectral/fft/GraphAxis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NoteLabels, NamesCountSemitonesFrom880Hz)
{
    struct Row {
        int32_t k;
        const char* name;
    };
    const Row rows[] = {
        {0, "A5"},  {-69, "C0"}, {-68, "C0#"}, {-58, "B0"}, {-57, "C1"}, {-4, "F5"},
        {2, "B5"},  {3, "C6"},   {72, "A11"},  {-70, "  "}, {-87, "  "}, {-88, ""}, {73, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NoteLabelFromSemitone(r.k), r.name) << r.k;
}

TEST(ZoomSteps, InOutAllAndMaxKeepTheirLimits)
{
    ZoomStepState z;
    for (int i = 0; i < 11; ++i)
        ZoomStepIn(&z);
    EXPECT_EQ(z.zs_Step, 11.0f);
    // 11 is reached once: the next "In" gives 10.
    ZoomStepIn(&z);
    EXPECT_EQ(z.zs_Step, 10.0f);

    z = ZoomStepState{};
    ZoomStepOut(&z);
    EXPECT_EQ(z.zs_Step, -1.0f);
    ZoomStepOut(&z);
    EXPECT_EQ(z.zs_Step, 0.0f);

    // "All" and "Max" share one toggle and one saved step.
    z.zs_Step = 4.0f;
    ZoomStepToggle(&z, 10.0f);
    EXPECT_EQ(z.zs_Step, 10.0f);
    ZoomStepToggle(&z, 0.0f);
    EXPECT_EQ(z.zs_Step, 4.0f);
    ZoomStepToggle(&z, 0.0f);
    EXPECT_EQ(z.zs_Step, 0.0f);
    ZoomStepIn(&z);  // clears the toggle
    ZoomStepToggle(&z, 10.0f);
    EXPECT_EQ(z.zs_Step, 10.0f);
    EXPECT_EQ(z.zs_Saved, 1.0f);
}

TEST(ZoomSteps, ZoomxOfAStep)
{
    struct Row {
        float step;
        int32_t linVsLog;
        int16_t zoomx;
    };
    for (Row r : {Row{0, 1, 0}, Row{3, 1, 300}, Row{11, 1, 1000}, Row{-1, 1, 0}, Row{0, 2, 0}, Row{1, 2, 2},
                  Row{3, 2, 8}, Row{9, 2, 512}, Row{10, 2, 1000}, Row{-1, 2, 0}})
        EXPECT_EQ(ZoomxOfStep(r.step, r.linVsLog), r.zoomx) << r.step << " " << r.linVsLog;
}

TEST(ZoomSteps, TheLeftEdgeStaysWhereItWas)
{
    GraphRect rect;
    rect.left = 40;
    rect.right = 440;
    rect.top = 20;
    rect.bottom = 200;
    for (int32_t linVsLog : {1, 2}) {
        FreqAxisSettings s;
        s.n = 2048;
        s.freqLinVsLog = linVsLog;
        s.zoomx = linVsLog == 1 ? 300 : 8;
        s.scrollx = 400.0f;
        const double edge = ComputeGraphScale(s, rect).F0;
        // One step further in: the new zoom, scrolled so that the same bin is at the left.
        s.zoomx = linVsLog == 1 ? 400 : 16;
        s.scrollx = ScrollToKeepLeftEdge(ComputeGraphScale(s, rect), edge, s.n, s.zoomx);
        EXPECT_NEAR(ComputeGraphScale(s, rect).F0, edge, 0.01) << linVsLog;
        EXPECT_EQ(ScrollToKeepLeftEdge(ComputeGraphScale(s, rect), edge, s.n, 0), 0.0f);
    }
}

TEST(NoteAxis, LinesSitOnTheirNotesInsideTheArea)
{
    GraphRect rect;
    rect.left = 40;
    rect.right = 440;
    rect.top = 20;
    rect.bottom = 200;
    FreqAxisSettings s;
    s.n = 2048;
    s.freqLinVsLog = 2;
    const FreqAxis axis = ComputeGraphScale(s, rect);
    const auto ticks = NoteAxisTicks(axis, 44100, s.n);
    ASSERT_GE(ticks.size(), 3u);
    const int32_t step = ticks[1].nt_Semitone - ticks[0].nt_Semitone;
    EXPECT_EQ(step, std::max(1, static_cast<int>(12.0 * std::log2(axis.F1 / axis.F0) / 12.0)));
    for (size_t i = 0; i < ticks.size(); ++i) {
        const NoteTick& t = ticks[i];
        EXPECT_GT(t.nt_X, rect.left);
        EXPECT_LE(t.nt_X, rect.right);
        if (i > 0) {
            EXPECT_EQ(t.nt_Semitone - ticks[i - 1].nt_Semitone, step);
        }
        // The column shows the bin of the note's frequency.
        const double hz = axis.BinAtX(t.nt_X) * 44100.0 / s.n;
        EXPECT_NEAR(12.0 * std::log2(hz / 880.0), t.nt_Semitone, 1e-6);
    }
    // The linear axis has no note lines.
    s.freqLinVsLog = 1;
    EXPECT_TRUE(NoteAxisTicks(ComputeGraphScale(s, rect), 44100, s.n).empty());
}

} // namespace
