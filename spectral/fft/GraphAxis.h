#pragma once
// The frequency axis of the spectral graphs beyond its scale (engine/display/GraphScale.h): the zoom
// steps of the "In", "Out", "All" and "Max" buttons, the scroll value that keeps the left edge
// where it was after a zoom, and the note names the axis shows instead of kHz.
//
// Pure functions; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/display/GraphScale.h"

// The frequency zoom step and its All/Max toggle, as the buttons change them.
struct ZoomStepState {
    float zs_Step = 0.0f;   // 0..11
    float zs_Saved = 0.0f;  // the step before All or Max
    bool zs_Toggled = false;
};
// "In": one step more; a step of 11 or more becomes 10 and nothing else happens.
void ZoomStepIn(ZoomStepState* z);
// "Out": one step less; a negative step becomes 0 and nothing else happens.
void ZoomStepOut(ZoomStepState* z);
// "All" (target 0) and "Max" (target 10) share one toggle: on, the step is saved and set to the
// target; off again, the saved step comes back.
void ZoomStepToggle(ZoomStepState* z, float target);
// Zoomx of a step: linear axis (freqLinVsLog 1) step x 100, logarithmic 2^step with 1 counted
// as 0; the step is first limited to 0..1000 and Zoomx to 0..1000.
int16_t ZoomxOfStep(float step, int32_t freqLinVsLog);
// The Scrollx that puts bin `leftBin` at the left edge of `axis` (computed for the new zoom),
// limited to 0..1000; 0 when zoomx is 0.
float ScrollToKeepLeftEdge(const FreqAxis& axis, double leftBin, int32_t n, int32_t zoomx);

// The name of note k, counted in semitones from 880 Hz: "A5" for 0, "C0" for -69, up to "A11"
// for 72, sharps with a trailing "#" ("C0#"); two blanks for -87..-70; empty outside.
std::string NoteLabelFromSemitone(int32_t k);

// One note line of the axis: its x and its note number.
struct NoteTick {
    double nt_X;
    int32_t nt_Semitone;
};
// The note lines of a logarithmic axis over n-point bins at sampleRate: starting from the note
// of the left-edge bin number taken as a frequency, one line every (visible octaves) semitones,
// kept when it lies right of the left edge and not beyond the right edge.
std::vector<NoteTick> NoteAxisTicks(const FreqAxis& axis, int32_t sampleRate, int32_t n);
