// The spectral graphs' scale as the master filter uses it: the Range views, the logarithmic
// axis at each of them, the filter dB scale and the axis labels, against the formulas.
#include "engine/display/GraphScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

GraphRect Rect()
{
    GraphRect r;
    r.left = 34;
    r.top = 20;
    r.right = 434;
    r.bottom = 266;
    return r;
}

struct AxisCase {
    int32_t range;
    int32_t zoomx;
    float scrollx;
};

class MasterAxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(MasterAxisTest, LogarithmicAxisOfTheRange)
{
    const AxisCase& c = GetParam();
    const RangeView v = RangeToView(c.range);
    EXPECT_EQ(v.zoomx, c.zoomx);
    EXPECT_EQ(v.scrollx, c.scrollx);
    FreqAxisSettings s;
    s.n = 2048;
    s.freqLinVsLog = 2;
    s.zoomx = v.zoomx;
    s.scrollx = v.scrollx;
    const FreqAxis a = ComputeGraphScale(s, Rect());
    // p = ln(Zoomx) 95 / ln 1000 of the 10 octaves of 1024 bins are hidden.
    const double p = std::log(static_cast<double>(c.zoomx)) * 95.0 / std::log(1000.0);
    const double R = std::pow(2.0, (100.0 - p) * 10.0 * 0.01);
    const double M = 1024.0 / R;
    const double F0 = 1.0 + (c.scrollx + 1.0) * 0.001 * M;
    const double F1 = std::min(F0 * R, 1024.0);
    EXPECT_NEAR(a.F0, F0, 1e-9);
    EXPECT_NEAR(a.F1, F1, 1e-9);
    // The edges map to the first and last visible bins, and back.
    EXPECT_NEAR(a.XOfBin(F0), 34.0, 1e-9);
    EXPECT_NEAR(a.XOfBin(F1), 434.0, 1e-9);
    EXPECT_NEAR(a.BinAtX(234.0), F0 * std::pow(F1 / F0, 0.5), 1e-6);
    EXPECT_NEAR(a.XOfBin(a.BinAtX(300.0)), 300.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Ranges, MasterAxisTest,
                         ::testing::Values(AxisCase{1, 1, 1.0f}, AxisCase{2, 69, 4.0f}, AxisCase{3, 26, 1000.0f},
                                           AxisCase{0, 1, 1.0f}));

TEST(GraphScale, FullRangeShowsBinsOneToHalfN)
{
    FreqAxisSettings s;
    s.n = 2048;
    s.freqLinVsLog = 2;
    s.zoomx = 0;  // taken as 1
    const FreqAxis a = ComputeGraphScale(s, Rect());
    EXPECT_NEAR(a.F0, 1.001, 1e-9);
    EXPECT_NEAR(a.F1, 1024.0, 1e-9);
}

TEST(GraphScale, LinearAxisZoomAndScroll)
{
    FreqAxisSettings s;
    s.n = 2048;
    s.freqLinVsLog = 1;
    s.zoomx = 500;     // p = 47.5: 52.5 % of the 1024 bins
    s.scrollx = 1000;  // scrolled to the end
    const FreqAxis a = ComputeGraphScale(s, Rect());
    EXPECT_NEAR(a.V, 2048 * 0.005 * 52.5, 1e-9);
    EXPECT_NEAR(a.F1, 1024.0, 1e-9);
    EXPECT_NEAR(a.BinAtX(34.0 + 200.0), a.F0 + a.V / 2.0, 1e-9);
}

TEST(GraphScale, MasterFilterDbScale)
{
    const GraphRect r = Rect();
    const FilterScale f = ComputeFilterScale(32, -91, 500.0f, r);
    const double y0 = std::round(20.0 + 246.0 * 32.0 / 123.0);
    EXPECT_EQ(f.y0, y0);
    EXPECT_NEAR(f.pixelsPerDb, (y0 - 20.0) / 32.0 * 1.5, 1e-12);
    EXPECT_EQ(f.YOfGain(1.0), y0);
    EXPECT_NEAR(f.YOfGain(0.1), y0 + 20.0 * f.pixelsPerDb, 1e-9);
    EXPECT_EQ(f.YOfGain(1e-9), r.bottom);  // clamped
    EXPECT_EQ(f.YOfGain(1e9), r.top);
    EXPECT_NEAR(f.GainAtY(f.YOfGain(0.3)), 0.3, 1e-9);
    EXPECT_NEAR(f.DbAtY(y0 - 6.0 * f.pixelsPerDb), 6.0, 1e-9);
}

TEST(GraphScale, Labels)
{
    struct Row {
        double hz;
        const char* text;
    };
    for (Row row : {Row{0.0, "0"}, Row{500.0, "0.50"}, Row{2000.0, "2.0"}, Row{12000.0, "12.0"}}) {
        char text[32];
        FormatKhzLabel(row.hz, text, sizeof text);
        EXPECT_EQ(std::string(text), row.text) << row.hz;
    }
    struct DbRow {
        double db;
        const char* text;
    };
    for (DbRow row : {DbRow{5.0, "5.0"}, DbRow{12.0, "12"}, DbRow{-12.7, "-12"}, DbRow{-9.96, "-10.0"}}) {
        char text[32];
        FormatDbLabel(row.db, text, sizeof text);
        EXPECT_EQ(std::string(text), row.text) << row.db;
    }
}

TEST(GraphScale, SpectrumLevelsOnTheDbAxis)
{
    LevelScale l;
    l.dbLinVsLog = 2;
    l.zoomy = 490;  // the analysed range fills the height
    l.minLevel = 10.0;
    l.maxLevel = 10000.0;
    l.rect = Rect();
    EXPECT_NEAR(l.YOfValue(10.0), 266.0, 1e-9);
    EXPECT_NEAR(l.YOfValue(10000.0), 20.0, 1e-9);
    EXPECT_NEAR(l.YOfValue(0.0), 266.0, 1e-9);  // drawn as 1.0, clamped to the bottom
    EXPECT_NEAR(l.ValueAtY(l.YOfValue(316.0)), 316.0, 1e-6);
}

} // namespace
