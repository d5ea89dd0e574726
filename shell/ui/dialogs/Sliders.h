// The inverted vertical sliders of the program's settings dialogs.
//
// The engine's, editing, effect, mixer and spectral dialogs set their values with vertical
// scroll bars used as sliders whose top is the maximum: a value v of 0..max sits at position
// max - v. The three functions below keep that rule in one place. A dialog initialises each bar
// with InitSlider, moves it with SetSliderPos when the value changes elsewhere, and hands every
// scroll action (CDialog::OnVScroll with its code and thumb position) to SliderScroll, storing
// the value it returns. A page is 10 units in every slider, and a page step that would cross an
// end does nothing.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h" // the scroll codes SB_*

#include <cstdint>

class QAbstractSlider;

// Range 0..max, position max - value.
void InitSlider(QAbstractSlider* bar, int32_t max, int32_t value);
// Position max - value.
void SetSliderPos(QAbstractSlider* bar, int32_t max, int32_t value);
// The new value after the scroll action code (thumb: the thumb position the action carries);
// moves the bar to match, except for codes that change nothing (SB_ENDSCROLL and others).
int32_t SliderScroll(int code, int32_t thumb, QAbstractSlider* bar, int32_t max, int32_t value);

// The same computation without a bar: the new value, and in *position the bar position to set
// (-1: leave the bar alone).
int32_t SliderScrollValue(int code, int32_t thumb, int32_t max, int32_t value, int32_t* position);
