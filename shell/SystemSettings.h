// The rules of the System, grid and bar dialogs without their windows: the "-"/"+" buttons of
// the buffer settings, the ranges the System dialog checks on OK, and the grid arithmetic of
// the grid dialog (a range grid, a fixed bar grid from a tempo, a free bar grid from a range).
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

// The System dialog's "-"/"+" buttons (123-128, 133, 134, 136, 137, 142, 143). Changes the
// setting itself at once; true when it changed. *setting (null: none) gets the setting's
// address for the caller to show.
bool StepSystemBuffer(int button, int32_t** setting = nullptr);

// The range a numeric setting of the System dialog must lie in on OK.
struct SystemRange {
    int control; // the edit's id
    int32_t min, max;
};
inline constexpr SystemRange kSystemRanges[] = {
    {114, 20, 65536},    // RamBuffer
    {115, 20, 262144},   // TestBuffer
    {118, 20, 26214400}, // StudioBuffer
    {120, 20, 262144},   // RecordBuffer
    {122, 2, 9},         // BufferNumber
    {146, 1, 60},        // PreViewTime
};

// The grid dialog's BPM field: a tempo above 1 sets a bar grid (step rate x 60 / tempo, offset
// 0) and the project's tempo; true when taken. 1 or less leaves the project alone.
bool ApplyGridTempo(ProjektInfo* project, double tempo);
// "Hole Bereich" of the range grid: the step is the range's length (1.0 when empty), the offset
// the range's start modulo the step. False without a range.
bool RangeGridFromRange(ProjektInfo* project);
// "Hole Bereich" of the free bar grid: the range holds `beats` beats (a count below 1 is taken
// as 1). Sets the step, the offset and the tempo. False without a range.
bool FreeBarGridFromRange(ProjektInfo* project, int32_t beats);
