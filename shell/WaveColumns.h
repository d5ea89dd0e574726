// The columns of a waveform: which pixels of a track view each column of samples covers.
//
// A wave channel is drawn column by column. While more than 128 elements fall on one pixel the
// drawing reads the overview levels instead of the samples (each level holds one peak per 128
// elements of the level above), so a redraw never touches more than about 128 elements per
// pixel whatever the project's length. A dense view (more elements than pixels) draws each
// column as a line from the smallest to the largest value that falls on it; a sparse view
// draws each element as a bar from the zero line, with one-pixel gaps between elements once
// they are more than two pixels wide, and lines at every value step once a value step is more
// than two pixels high.
//
// This file computes the columns (no drawing); shell/ui/draw/TrackDraw.cpp draws them. Sample data
// is read through VPointers, page by page, without buffers. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

struct SampleInfo;
struct TrackSectionView;

// The value band a view draws in (the view's band, or one of the same width centred on zero
// when the display word lacks 0x20).
struct WaveBand {
    double wb_Top;
    double wb_Bottom;
    double wb_Range;
    double wb_PixelsPerUnit;
    int32_t wb_ZeroLine;
};
WaveBand ComputeWaveBand(const TrackSectionView* view, uint32_t objectDef);

// The record to draw from and the view onto it: descends the overview levels while more than
// 128 elements of the current level fall on one pixel. levelView gets first and last sample
// divided by 128 per level.
SampleInfo* ChooseWaveLevel(SampleInfo* record, const TrackSectionView* view, TrackSectionView* levelView);

// One column at wc_X. wc_Gap: clear the column left of it first (a new element of a widely
// spaced view). wc_Draw: a line from wc_Y1 to wc_Y2 (drawn GDI-style: wc_Y2 itself is left out).
struct WaveColumn {
    int32_t wc_X;
    int32_t wc_Y1;
    int32_t wc_Y2;
    uint8_t wc_Gap;
    uint8_t wc_Draw;
};

// The column walk over one view of one record (a channel or an overview level). isWave: the
// record belongs to a wave project (its other channel's elements are skipped in sparse views);
// rightChannel: draw the odd elements of an interleaved record; split: the display word has
// 0x2000 (scans use one channel of a pair). Returns 0 when nothing could be read.
int ComputeWaveColumns(SampleInfo* record, const TrackSectionView* view, const WaveBand& band,
                       int isWave, int rightChannel, int split, double peakLimit,
                       std::vector<WaveColumn>* out);

// The rows of the value-step lines (every integer value level of the band but 0) when one
// value step is more than two pixels high; empty otherwise.
std::vector<int32_t> ValueStepRows(const TrackSectionView* view, const WaveBand& band);
