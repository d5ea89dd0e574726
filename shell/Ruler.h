// The time ruler and the level scale of a project window: where their marks go.
//
// While a project window shows its grid, every track view gets a time ruler (labels in the
// 15-pixel strip above the first track of a section, ticks or grid lines through the tracks)
// and wave views a level scale in dB. This file decides the positions and the label placement;
// shell/ui/draw/ScaleDraw.cpp draws what it decides. Steps follow the project's time unit: round
// numbers of samples, milliseconds, frames or CD frames, one beat in bars, the snap grid when
// grid lines are on. Labels never overlap, and where a step is not a round number in the time
// unit (beats, grid spacing) the placement prefers the roundest label text (PositionRoundness)
// and then repeats that period.
//
// Plain records, no drawing; GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ProjektInfo;
struct TrackSectionView;

// n rounded to 1, 2 or 5 times a power of ten by its leading digit (1: 1, 2..4: 2, 5..9: 5).
int32_t NiceStep125(int32_t n);
// The same rounding in the project's time unit; the result is samples, at least 1.
int32_t NiceStep(const ProjektInfo* project, int32_t samples);
// Lower is rounder: a score of the label text in the project's time unit.
uint32_t PositionRoundness(const ProjektInfo* project, const char* text, int fromZero);

// The positions of the ruler of one view (step 4 of the scale drawing) and whether they are
// placed in rounding mode. Empty for a view narrower than 3 pixels or without samples.
std::vector<double> RulerPositions(const ProjektInfo* project, const TrackSectionView* view,
                                   bool* rounding);
// The level-scale values of a wave view: 0, m, 2m, ... below the top value, then -m, -2m, ...
// down to the bottom value. Empty for a view lower than 3 pixels.
std::vector<int32_t> LevelScaleValues(const TrackSectionView* view);

// The label placement state, reset at the start of every scale drawing.
struct RulerPlacement {
    int32_t rp_NextFreeX;     // labels never start left of it
    uint32_t rp_BestScore;    // 0xFFFFFFFF: none yet
    int32_t rp_BestX;
    double rp_BestPosition;
    std::string rp_BestText;
    double rp_LastLabelled;   // -1.0: none
    double rp_Period;         // 0: not known yet
};
void ResetRulerPlacement(RulerPlacement* state, int32_t left);

// What one ruler position asks to draw.
struct RulerMark {
    enum Kind : uint8_t { Tick, LabelledTick, Label };
    Kind rm_Kind;
    int32_t rm_X;
    std::string rm_Text;      // Label only
};
// The width a label of that text takes when fitted into maxWidth pixels (the drawing's
// DrawFittedText measure).
using LabelWidthFn = std::function<int32_t(const std::string& text, int32_t maxWidth)>;
// One ruler position: appends the labels and ticks to draw (in drawing order). With labels 0
// no label is placed; with lines 0 no tick is asked for.
void PlaceRulerTick(RulerPlacement* state, const TrackSectionView* view, double position,
                    const ProjektInfo* project, int lines, int labels, int rounding,
                    const LabelWidthFn& width, std::vector<RulerMark>* out);
