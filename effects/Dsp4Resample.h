#pragma once
// New-project resampling of the "DSP 4" dialog: the whole of a wave project into a new project
// "RESAMPLE" by one of four algorithms, leaving the source as it is.
//
// 0 "Resampling 1": the samples resampled by x and the rate multiplied by x, so it sounds the
//   same; 1 "Resampling 2": resampled at the old rate, so length and pitch change together;
// 2 "Pitch Shifting": stretched by x, then a second new project "PITCHSHF" resampled back to the
//   source's length at the source's rate; 3 "Time Stretching": stretched by x.
// 8-bit records stretch with the splice stretch and 16-bit records with the phase vocoder; float
// records are converted by the filtered kernels for resampling and by the splice stretch for
// stretching. GUI thread only.

#include <cstdint>

struct ProjektInfo;

// The block choice 1..5 of the vocoder (3 at the first opening), kept for the program's run.
extern int32_t Dsp4BlockChoice;

// The new project, or null after message 61240 when none could be made.
ProjektInfo* ResamplePitchProject(ProjektInfo* source, double x, const char* name, int32_t algorithm);
