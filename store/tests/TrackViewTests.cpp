// The six mappings between a track view's pixels and its samples and values.
#include "store/TrackView.h"

#include <gtest/gtest.h>

namespace {

TrackSectionView View(int32_t left, int32_t top, int32_t width, int32_t height, int32_t first, int32_t last,
                      float topValue, float bottomValue)
{
    TrackSectionView v{};
    v.tsv_Left = left;
    v.tsv_Top = top;
    v.tsv_Width = width;
    v.tsv_Height = height;
    v.tsv_FirstSample = first;
    v.tsv_LastSample = last;
    v.tsv_TopValue = topValue;
    v.tsv_BottomValue = bottomValue;
    v.tsv_WaveZoom = 1.0f;
    return v;
}

TEST(TrackView, SampleToPixelRoundsHalfUpAndSticksToTheEdges)
{
    const TrackSectionView v = View(10, 0, 100, 50, 0, 1000, 32767, -32768);
    EXPECT_EQ(SampleToPixel(&v, 0), 10);       // the first visible sample is the left edge
    EXPECT_EQ(SampleToPixel(&v, -5), 10);
    EXPECT_EQ(SampleToPixel(&v, 5), 11);       // 0.5 rounds up
    EXPECT_EQ(SampleToPixel(&v, 4), 10);       // 0.4 + 0.5 truncates
    EXPECT_EQ(SampleToPixel(&v, 1000), 110);   // the last sample by the formula
    EXPECT_EQ(SampleToPixel(&v, 1001), 110);   // one past: left + width
    EXPECT_EQ(SampleToPixelInWidth(&v, 500, 20), 10 + 40);
    EXPECT_EQ(SampleToPixelInWidth(&v, 1001, 20), 90);
}

TEST(TrackView, PixelToSampleIsHeldInsideTheView)
{
    const TrackSectionView v = View(10, 0, 100, 50, 200, 1200, 32767, -32768);
    EXPECT_EQ(PixelToSample(&v, 0), 200);
    EXPECT_EQ(PixelToSample(&v, 10), 200);
    EXPECT_EQ(PixelToSample(&v, 60), 700);
    EXPECT_EQ(PixelToSample(&v, 61), 710);
    EXPECT_EQ(PixelToSample(&v, 500), 1200);
    EXPECT_EQ(PixelsToSamples(&v, 3), 30);
    EXPECT_EQ(PixelsToSamples(&v, -3), -30);
    // A pixel and back lands on the same pixel.
    for (int32_t x = 10; x <= 110; ++x)
        EXPECT_EQ(SampleToPixel(&v, PixelToSample(&v, x)), x) << x;
}

TEST(TrackView, ValuesMapTruncatedAndClamped)
{
    const TrackSectionView v = View(0, 20, 100, 100, 0, 1000, 100, -100);
    EXPECT_EQ(ValueToPixel(&v, 100), 20);
    EXPECT_EQ(ValueToPixel(&v, 5000), 20);     // above the band: top edge
    EXPECT_EQ(ValueToPixel(&v, -5000), 120);   // below: top + height
    EXPECT_EQ(ValueToPixel(&v, 0), 70);
    EXPECT_EQ(ValueToPixel(&v, 1), 69);        // 49.5 truncates
    EXPECT_EQ(ValueToPixel(&v, -1), 70);       // 50.5 truncates
    EXPECT_FLOAT_EQ(PixelToValue(&v, 20), 100.0f);
    EXPECT_FLOAT_EQ(PixelToValue(&v, 70), 0.0f);
    EXPECT_FLOAT_EQ(PixelToValue(&v, 71), -2.0f);
    EXPECT_FLOAT_EQ(PixelToValue(&v, 0), 100.0f);    // held to the band
    EXPECT_FLOAT_EQ(PixelToValue(&v, 500), -100.0f);
}

TEST(TrackView, DegenerateViewsDivideByNothing)
{
    const TrackSectionView flat = View(5, 5, 0, 0, 100, 100, 7, 7);
    EXPECT_EQ(PixelToSample(&flat, 50), 100);
    EXPECT_EQ(PixelsToSamples(&flat, 50), 0);
    EXPECT_EQ(SampleToPixel(&flat, 100), 5);
    EXPECT_EQ(SampleToPixel(&flat, 101), 5);
    EXPECT_FLOAT_EQ(PixelToValue(&flat, 9), 7.0f);
    EXPECT_EQ(ValueToPixel(&flat, 7), 5);
    EXPECT_EQ(ValueToPixel(&flat, 8), 5);
    EXPECT_EQ(ValueToPixel(&flat, 6), 5);
}

TEST(TrackView, LongProjectsKeepTheirPrecision)
{
    // Twelve hours at 44.1 kHz on 1600 pixels: the last sample still lands on the right edge.
    const int32_t length = 44100 * 3600 * 12;
    const TrackSectionView v = View(0, 0, 1600, 100, 0, length, 32767, -32768);
    EXPECT_EQ(SampleToPixel(&v, length), 1600);
    EXPECT_EQ(PixelToSample(&v, 1600), length);
    EXPECT_EQ(PixelToSample(&v, 800), length / 2);
}

TEST(TrackView, MarkViewDrawnKeepsTheFiveDisplayValues)
{
    TrackSectionView v = View(0, 0, 10, 10, 3, 9, 1, -1);
    v.tsv_WaveZoom = 2.0f;
    MarkViewDrawn(&v);
    EXPECT_EQ(v.tsv_Drawn.FirstSample, 3);
    EXPECT_EQ(v.tsv_Drawn.LastSample, 9);
    EXPECT_EQ(v.tsv_Drawn.TopValue, 1.0f);
    EXPECT_EQ(v.tsv_Drawn.BottomValue, -1.0f);
    EXPECT_EQ(v.tsv_Drawn.WaveZoom, 2.0f);
}

} // namespace
