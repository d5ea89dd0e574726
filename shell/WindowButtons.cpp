/*
 * Hit tests and value arithmetic for window sliders. PlaceSliderKnob turns a value into the knob's
 * edges and the hit tests compare a click with those edges, so a slider has to be placed before it
 * is clicked. The hit tests and SliderDragStep yield new values but leave the knob where it is, so
 * it has to be placed again afterwards.
 */
#include "shell/WindowButtons.h"

#include "mixer/StripControls.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/WindowButton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

SliderDragState SliderDrag = {};

int PtInWindowButton(const WindowButton* b, int32_t x, int32_t y)
{
    return x >= b->wb_X && x <= b->wb_X + b->wb_Width && y >= b->wb_Y && y <= b->wb_Y + b->wb_Height;
}

int32_t TrackPanDbNumber(int32_t p)
{
    p = std::min(p, 32767);
    if (p <= -32768)
        return -90;
    // With p = 16384 the weaker side keeps 16384 of 32768: 20 * log10(2) = 6.02, cut to 6, gives
    // -6. At p = 32767 it keeps 1, which gives -90 like the other end.
    const double weaker = p >= 0 ? 32768.0 - p : p + 32768.0;
    return -static_cast<int32_t>(20.0 * std::log10(32768.0 / weaker));
}

void FormatTrackVolumeLabel(ProjektInfo*, SampleInfo* track)
{
    // The mixer's reading to the tenth: a header that cut the level at the point read -2 where
    // the fader read -2.7.
    std::snprintf(track->si_VolumeSlider.wb_Label, sizeof track->si_VolumeSlider.wb_Label, "V %s dB",
                  VolumeWordText(track->si_Volume).c_str());
}

void FormatTrackPanLabel(ProjektInfo*, SampleInfo* track)
{
    // Formatting also changes the track: a pan above 32767 is stored back as 32767.
    track->si_Pan = std::min(track->si_Pan, 32767);
    std::snprintf(track->si_PanSlider.wb_Label, sizeof track->si_PanSlider.wb_Label, "P %ld dB",
                  static_cast<long>(TrackPanDbNumber(track->si_Pan)));
}

void PlaceSliderKnob(WindowButton* s, int32_t value)
{
    value = std::clamp(value, std::min(s->wb_Min, s->wb_Max), std::max(s->wb_Min, s->wb_Max));
    s->wb_Value = value;
    // With x 10, width 110, knob width 10 and range 0..200, value 50 puts the knob at 10 + 50 *
    // 100 / 200 = 35..45. An empty range leaves it at the left end.
    const int64_t range = int64_t(s->wb_Max) - s->wb_Min;
    const int64_t travel = s->wb_Width - s->wb_KnobWidth;
    s->wb_KnobLeft = s->wb_X + (range != 0 ? static_cast<int32_t>((int64_t(value) - s->wb_Min) * travel / range) : 0);
    s->wb_KnobRight = s->wb_KnobLeft + s->wb_KnobWidth;
}

int SliderHitTest(ProjektInfo*, SampleInfo* track, WindowButton* s, int32_t x, int32_t y)
{
    if (!PtInWindowButton(s, x, y))
        return 0;
    if (x > s->wb_KnobLeft && x < s->wb_KnobRight) {
        SliderDrag = {s, track, x};
        return 3;
    }
    if (x >= s->wb_KnobRight) {
        s->wb_Value = static_cast<int32_t>(std::min<int64_t>(int64_t(s->wb_Value) + s->wb_Step, s->wb_Max));
        return 2;
    }
    s->wb_Value = static_cast<int32_t>(std::max<int64_t>(int64_t(s->wb_Value) - s->wb_Step, s->wb_Min));
    return 1;
}

int SliderResetHitTest(ProjektInfo*, SampleInfo*, WindowButton* s, int32_t x, int32_t y)
{
    if (!PtInWindowButton(s, x, y))
        return 0;
    SliderDrag = {};
    if (x > s->wb_KnobLeft && x < s->wb_KnobRight) {
        s->wb_Value = s->wb_Default;
        return 3;
    }
    if (x >= s->wb_KnobRight) {
        s->wb_Value = s->wb_Max;
        return 2;
    }
    s->wb_Value = s->wb_Min;
    return 1;
}

int32_t SliderDragStep(SliderDragState* drag, int32_t x)
{
    WindowButton* s = drag->sd_Slider;
    x = std::clamp(x, s->wb_X, s->wb_X + s->wb_Width);
    const int64_t travel = s->wb_Width - s->wb_KnobWidth;
    int64_t value = s->wb_Value;
    if (travel > 0)
        value += (int64_t(s->wb_Max) - s->wb_Min) * (x - drag->sd_LastX) / travel;
    // sd_LastX advances here but wb_Value does not: the caller must store the returned value
    // before the next step, or this movement is lost.
    drag->sd_LastX = x;
    return static_cast<int32_t>(std::clamp<int64_t>(value, s->wb_Min, s->wb_Max));
}

int32_t LinkedTrackVolume(int32_t oldVolume, int32_t newVolume, int32_t linkedVolume, int32_t minimum,
                          int32_t maximum)
{
    const double oldLevel = oldVolume <= -32768 ? 1.0 : double(oldVolume) + 32768.0;
    // From 0 to -16384 the level halves, so a linked 0 also becomes -16384. The product can exceed
    // 32 bits, hence double until it is clamped.
    const double follows = std::trunc((double(newVolume) + 32768.0) / oldLevel * (double(linkedVolume) + 32768.0)) - 32768.0;
    const double low = std::max(double(minimum), -32767.0);
    return static_cast<int32_t>(std::clamp(follows, low, std::max(low, double(maximum))));
}
