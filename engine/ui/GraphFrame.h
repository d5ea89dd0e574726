#pragma once
// The frame, grid and axis labels of the spectral graphs (the dehisser's and the master
// filter's): a black plotting area with a frequency grid labelled in kHz and a level axis.
//
// GUI thread only.

#include "engine/display/GraphScale.h"

class QPainter;

// Grey margins, then the black plotting area.
void DrawGraphBackground(QPainter& p, const GraphRect& r, int widgetWidth, int widgetHeight);
// `divisions` kHz labels 16 pixels above the top; with `gridLines` a dark green line from top to
// bottom at each.
void DrawFrequencyGrid(QPainter& p, const FreqAxis& axis, int32_t sampleRate, int32_t n, int divisions,
                       bool gridLines);
// The master filter's level labels: every (height / 8) pixels from the 0 dB line, labelled
// with |l| <= 8, left of the area.
void DrawFilterLevelAxis(QPainter& p, const FilterScale& scale);
