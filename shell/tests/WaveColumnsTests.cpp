// The waveform columns of a view against peaks computed from the signal itself, for every
// sample width, for interleaved stereo, and for the overview level choice.
#include "shell/WaveColumns.h"

#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/VPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A chirp that sweeps slowly, so every column has its own peaks, in units of the record's
// value band.
double Signal(int64_t s, double full)
{
    // The phase grows with s * s, so a cycle shrinks from about 12566 frames at the start to about
    // 7000 near frame 200000. The envelope stays between 0.3 and 1.0, which holds the result
    // within -full .. full.
    return full * std::sin(s * (0.0005 + s * 1e-9)) * (0.3 + 0.7 * std::fabs(std::sin(s * 0.00007)));
}

class WaveColumnsTest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { ASSERT_EQ(InitPrim(), 1); }
    void TearDown() override
    {
        // The records go before ExitPrim, while what InitPrim set up still stands. googletest
        // calls TearDown even when the ASSERT in SetUp fails.
        for (SampleInfo* s : records)
            DeleteSample(nullptr, s);
        ExitPrim();
    }
    std::vector<SampleInfo*> records;

    // A RAM record of `frames` frames holding the signal (both channels alike but the right
    // one negated, for stereo).
    SampleInfo* Record(int32_t bits, int32_t frames, bool stereo)
    {
        NewProjektInfo r{};
        r.np_Length = frames;
        r.np_Bits = bits;
        r.np_Flags = MEM_RAM | (stereo ? uint32_t(MEM_STEREO) : 0u);
        r.np_Count = 1;
        r.np_SampleRate = 44100;
        SampleInfo* s = CreateSample(&r, "", 0);
        if (!s)
            return nullptr;
        records.push_back(s);
        const double full = s->si_MaxValue;
        // Four-byte records are written as fractions, 8388607 becoming 1.0; other records take the
        // value itself.
        const double store = s->si_BytesPerSample == 4 ? 1.0 / 8388607.0 : 1.0;
        VPointer* p = CreateSamplePointer(s, 0, VP_WRITE, VP_HERE, 0);
        for (int32_t i = 0; i < frames; ++i) {
            // CheckColumns rounds in the same way, so the expected peaks are the whole values
            // written here.
            const double v = std::round(Signal(i, full));
            PutNextSample(p, static_cast<float>(v * store));
            // Left and right alternate within each frame. Mirroring the right channel exposes a
            // mix-up, since reading the wrong element swaps the positive and negative peaks.
            if (stereo)
                PutNextSample(p, static_cast<float>(-v * store));
        }
        FreeVPointer(p, VP_HERE);
        return s;
    }
};

TrackSectionView ViewOf(const SampleInfo* s, int32_t first, int32_t last, int32_t width)
{
    TrackSectionView v{};
    v.tsv_Left = 10;
    v.tsv_Top = 30;
    v.tsv_Width = width;
    v.tsv_Height = 301;
    v.tsv_TopValue = static_cast<float>(s->si_MaxValue);
    v.tsv_BottomValue = static_cast<float>(s->si_MinValue);
    v.tsv_FirstSample = first;
    v.tsv_LastSample = last;
    return v;
}

// Each drawn column lies between the extents of the frames strictly inside its share of the
// view and those of its share widened by one frame on each side.
void CheckColumns(const std::vector<WaveColumn>& columns, const TrackSectionView& v, const WaveBand& band,
                  double full, double sign)
{
    const double span = double(v.tsv_LastSample) - v.tsv_FirstSample;
    // Frames per column. The divisor is width + 1, so 36000 frames over 600 columns give 36000 /
    // 601 = 59.9.
    const double step = span / (v.tsv_Width + 1);
    auto y = [&](double value) { return band.wb_ZeroLine - static_cast<int32_t>(value * band.wb_PixelsPerUnit); };
    auto peaks = [&](int64_t a, int64_t b) {
        // Starting at 0 makes the extents include the zero line: where all values are positive,
        // both lows are 0 and wc_Y1 has to lie exactly on wb_ZeroLine.
        double lo = 0, hi = 0;
        for (int64_t s = a; s < b; ++s) {
            const double value = sign * std::round(Signal(s, full));
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        }
        return std::pair{lo, hi};
    };
    int checked = 0;
    for (const WaveColumn& c : columns) {
        const int i = c.wc_X - v.tsv_Left;
        if (!c.wc_Draw || i < 1 || i >= v.tsv_Width - 1)
            continue;
        const int64_t a = v.tsv_FirstSample + static_cast<int64_t>(i * step);
        // With width 6000 and first frame 20000, step is 5.999 and column 1 gets a = 20005, b =
        // 20011. The inner peaks then cover frames 20006 to 20009, the outer ones 20004 to 20012.
        const int64_t b = v.tsv_FirstSample + static_cast<int64_t>((i + 1) * step);
        const auto [nLo, nHi] = peaks(a + 1, b - 1);
        const auto [wLo, wHi] = peaks(a - 1, b + 2);
        // y falls as the value rises, so wc_Y2 is the upper end: at or above the inner maximum,
        // but no higher than the outer one. For wc_Y1, the lower end, the comparisons turn round.
        EXPECT_LE(c.wc_Y2, y(nHi)) << i;
        EXPECT_GE(c.wc_Y2, y(wHi)) << i;
        EXPECT_GE(c.wc_Y1, y(nLo)) << i;
        EXPECT_LE(c.wc_Y1, y(wLo)) << i;
        ++checked;
    }
    // Skipped columns fail nothing, so without this count a result with no drawn column would
    // pass. Width 600 needs more than 300 checked.
    EXPECT_GT(checked, v.tsv_Width / 2);
}

TEST_P(WaveColumnsTest, DenseColumnsSpanTheirPeaks)
{
    const int32_t bits = GetParam();
    SampleInfo* s = Record(bits, 200000, false);
    ASSERT_NE(s, nullptr);
    // 60 and 7 frames per pixel: the wide scans and the short ones.
    for (int32_t width : {600, 6000}) {
        const TrackSectionView v = ViewOf(s, 20000, 20000 + 60 * 600, width);
        const WaveBand band = ComputeWaveBand(&v, 0x20);
        std::vector<WaveColumn> columns;
        ASSERT_EQ(ComputeWaveColumns(s, &v, band, 1, 0, 0, 1.0, &columns), 1);
        CheckColumns(columns, v, band, s->si_MaxValue, 1.0);
    }
}

TEST_P(WaveColumnsTest, SplitStereoDrawsEachChannelFromItsOwnElements)
{
    const int32_t bits = GetParam();
    SampleInfo* s = Record(bits, 100000, true);
    ASSERT_NE(s, nullptr);
    const TrackSectionView v = ViewOf(s, 10000, 10000 + 40 * 500, 500);
    const WaveBand band = ComputeWaveBand(&v, 0x20);
    for (int right : {0, 1}) {
        std::vector<WaveColumn> columns;
        ASSERT_EQ(ComputeWaveColumns(s, &v, band, 1, right, 1, 1.0, &columns), 1);
        CheckColumns(columns, v, band, s->si_MaxValue, right ? -1.0 : 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, WaveColumnsTest, ::testing::Values(8, 16, 24));

TEST(WaveColumns, TheLevelChangesPastOneHundredTwentyEightPerPixel)
{
    SampleInfo channel{}, level1{}, level2{};
    channel.si_SubSample = &level1;
    level1.si_SubSample = &level2;
    TrackSectionView v{};
    v.tsv_Width = 100;
    v.tsv_FirstSample = 0;
    // 12800 frames over 100 pixels are exactly 128 per pixel and still use the channel itself. One
    // frame more selects level1, where 12801 / 128 gives a last sample of 100.
    v.tsv_LastSample = 128 * 100;
    TrackSectionView level;
    EXPECT_EQ(ChooseWaveLevel(&channel, &v, &level), &channel);
    v.tsv_LastSample = 128 * 100 + 1;
    EXPECT_EQ(ChooseWaveLevel(&channel, &v, &level), &level1);
    EXPECT_EQ(level.tsv_LastSample, 100);
    // In level1 units this is 1638528 / 128 = 12801, again one past the limit, so the choice goes
    // on to level2. Adding 1 instead of 128 would be lost in the division.
    v.tsv_LastSample = 128 * 128 * 100 + 128;
    EXPECT_EQ(ChooseWaveLevel(&channel, &v, &level), &level2);
    level1.si_SubSample = nullptr;
    EXPECT_EQ(ChooseWaveLevel(&channel, &v, &level), &level1);
}

TEST(WaveColumns, ValueStepLinesOnlyWhenAStepIsTallerThanTwoPixels)
{
    TrackSectionView v{};
    v.tsv_Top = 10;
    v.tsv_Height = 100;
    v.tsv_TopValue = 20;
    v.tsv_BottomValue = -20;
    // 40 values over 100 rows give 2.5 pixels per step, enough for lines; the later band of 120
    // values gives about 0.83 and so none.
    const WaveBand band = ComputeWaveBand(&v, 0x20);
    const std::vector<int32_t> rows = ValueStepRows(&v, band);
    EXPECT_EQ(rows.size(), 39u);  // every level the rows reach (20 .. -19) but 0
    v.tsv_TopValue = 60;
    v.tsv_BottomValue = -60;
    EXPECT_TRUE(ValueStepRows(&v, ComputeWaveBand(&v, 0x20)).empty());
}

} // namespace
