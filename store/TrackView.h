#pragma once
// The mappings between a track view's pixels and its samples and values.
//
// A TrackSectionView (store/SampleInfo.h) is what one track shows in one display section: a
// rectangle of the project view and the stretch of the timeline (tsv_FirstSample ..
// tsv_LastSample) and of the value axis (tsv_TopValue .. tsv_BottomValue) that it shows. These
// six functions are the only way positions and values become pixels and back: the drawing, the
// mouse code, zoom and scroll, editing and playback's cursor all go through them, so a sample
// sits on the same pixel for everyone.
//
// Coordinates are logical (x along the timeline); a view drawn vertically swaps them only when
// it calls the graphics system. The arithmetic runs in long double and "truncated" rounds toward
// zero, as the drawing has always done. A degenerate view (no width, no height, first = last
// sample, top = bottom value) divides by nothing: positions stick to the nearer edge.

#include <cstdint>

#include "store/SampleInfo.h"

// The sample at pixel column x, held inside first .. last visible sample.
int32_t PixelToSample(const TrackSectionView* view, int32_t x);
// The value at pixel row y, held inside the view's value band (not rounded).
float PixelToValue(const TrackSectionView* view, int32_t y);
// How many samples n pixels span (truncated).
int32_t PixelsToSamples(const TrackSectionView* view, int32_t n);
// The pixel column of a sample: the left edge up to the first visible sample, the right edge
// (tsv_Left + tsv_Width) past the last, rounded half up in between.
int32_t SampleToPixel(const TrackSectionView* view, int32_t sample);
// As SampleToPixel with the width reduced by n pixels.
int32_t SampleToPixelInWidth(const TrackSectionView* view, int32_t sample, int32_t n);
// The pixel row of a value: the top edge above the band, the bottom edge (tsv_Top +
// tsv_Height) below it, truncated in between.
int32_t ValueToPixel(const TrackSectionView* view, int32_t value);

// Copies the five display values into tsv_Drawn: the view shows what they say now.
void MarkViewDrawn(TrackSectionView* view);
// Copies the five display values (top and bottom value, first and last sample, wave zoom) of
// `from` into `to` as raw words: nothing is converted on the way.
void CopySectionSettings(TrackSectionView* to, const TrackSectionView* from);

struct ProjektInfo;

// Sets tsv_Active of every track's three section records from pi_ActiveDisplay; returns the
// track count (0 for null).
int MarkActiveDisplaySection(ProjektInfo* project);

// The range becomes an empty cursor at 0 spanning half the first channel's value band, and
// every track shows the whole project in all three sections at zoom 1 (also as last drawn).
void ResetViewRanges(ProjektInfo* project);
