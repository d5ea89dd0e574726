// What the window buttons and track sliders of a project window do with their values.
//
// The records (store/WindowButton.h) are laid out by the project view and drawn by
// shell/ui/draw/ProjektDraw.cpp; the value laws here are plain arithmetic so that the mouse code,
// the mixer's faders and the tests agree on them: knob positions, clicks beside the knob, drag
// steps, the dB numbers of the track sliders' labels, and how a linked track's volume follows
// its partner's.
//
// One slider drag runs at a time, program-wide (the view captures the mouse during a drag).
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;
struct WindowButton;

// 1 when (x, y) lies on the button, edges included.
int PtInWindowButton(const WindowButton* button, int32_t x, int32_t y);

// The label number of a track's pan slider (the attenuation of the weaker side, pan held to
// 32767).
int32_t TrackPanDbNumber(int32_t pan);
// "V %s dB" with the mixer fader's reading of the level (one decimal) and "P %ld dB" into the
// track's volume and pan sliders' labels.
void FormatTrackVolumeLabel(ProjektInfo* project, SampleInfo* track);
void FormatTrackPanLabel(ProjektInfo* project, SampleInfo* track);

// Holds value to the slider's range, stores it in wb_Value and places the knob
// (wb_KnobLeft, wb_KnobRight) for a slider of x, width and knob width.
void PlaceSliderKnob(WindowButton* slider, int32_t value);

// The slider drag state: the slider being dragged (null: none), its track, the last x.
struct SliderDragState {
    WindowButton* sd_Slider;
    SampleInfo* sd_Track;
    int32_t sd_LastX;
};
extern SliderDragState SliderDrag;

// A click on a slider: 3 on the knob (a drag starts), 2 right of it (value + step, at most
// the maximum), 1 left of it (value - step, at least the minimum); 0 outside. The caller
// redraws.
int SliderHitTest(ProjektInfo* project, SampleInfo* track, WindowButton* slider, int32_t x, int32_t y);
// The same click resetting: cancels any drag and sets the default (3), maximum (2) or
// minimum (1).
int SliderResetHitTest(ProjektInfo* project, SampleInfo* track, WindowButton* slider, int32_t x, int32_t y);
// The value after one drag step to x (x held to the slider); updates the last x.
int32_t SliderDragStep(SliderDragState* drag, int32_t x);
// The volume a linked track takes when its partner moves from oldVolume to newVolume: the
// same ratio of full scale, an old level of -32768 taken as 1/32768, held to the slider's
// range [max(minimum, -32767), maximum].
int32_t LinkedTrackVolume(int32_t oldVolume, int32_t newVolume, int32_t linkedVolume,
                          int32_t minimum, int32_t maximum);
