#pragma once
// The slider laws of the equaliser and dynamics dialogs: how a parameter maps to the value of
// its inverted slider (the bar's position is its maximum minus the value) and back. Values are
// whole numbers, conversions truncate toward zero. Some laws add a small amount when a scroll
// starts, so that a value converted back lands on the step it came from.

#include <algorithm>
#include <cmath>
#include <cstdint>

// Parametric equaliser ------------------------------------------------------------------------
inline constexpr int kEqFreqSliderMax = 340;
inline constexpr int kEqQSliderMax = 200;
inline constexpr int kEqGainSliderMax = 400;
inline constexpr int kEqVolumeSliderMax = 40;

inline int EqFreqSliderValue(double f, bool scrolling = false)
{
    return static_cast<int>((std::log10(f) - 1.0) * 100.0 + (scrolling ? 0.1 : 0.0));
}
inline double EqFreqFromSlider(int v)
{
    return std::pow(10.0, v * 0.01 + 1.0);
}
inline int EqQSliderValue(double q)
{
    return static_cast<int>(std::log10(q) * 100.0 + 100.0);
}
inline double EqQFromSlider(int v)
{
    return std::pow(10.0, (v + 0.5 - 100.0) * 0.01);
}
inline int EqGainSliderValue(double gain, bool scrolling = false)
{
    return static_cast<int>(gain * 10.0 + 200.0 + (scrolling ? 0.5 : 0.0));
}
inline double EqGainFromSlider(int v)
{
    return (v - 200) * 0.1;
}
// A repaint shows a gain at its whole decibels.
inline int EqGainSliderValueOnPaint(double gain)
{
    return (static_cast<int>(gain) + 20) * 10;
}
inline int EqVolumeSliderValue(int volume)
{
    return volume + 20;
}
inline int EqVolumeFromSlider(int v)
{
    return v - 20;
}

// Limits of the edit boxes, applied when a box loses the focus.
inline constexpr double kEqMinFreq = 10.0, kEqMaxFreq = 25000.0;
inline constexpr double kEqMinQ = 0.1, kEqMaxQ = 10.0;
inline constexpr double kEqMinGain = -20.0, kEqMaxGain = 20.0;
inline constexpr int kEqMinVolume = -20, kEqMaxVolume = 20;

// Dynamics ------------------------------------------------------------------------------------
inline constexpr int kDynThresholdSliderMax = 600;
inline constexpr int kDynRatioSliderMax = 90;
inline constexpr int kDynGateSliderMax = 100;
inline constexpr int kDynTimeSliderMax = 500;
inline constexpr int kDynDistSliderMax = 200;

inline int DynThresholdSliderValue(double threshold, bool scrolling = false)
{
    return static_cast<int>(threshold * 10.0 + 600.0 + (scrolling ? 0.1 : 0.0));
}
inline double DynThresholdFromSlider(int v)
{
    return (v - 600) * 0.1;
}
// The limiter (type 3) spreads its wider ratio over the same slider.
inline int DynRatioSliderValue(double ratio, int type)
{
    return type == 3 ? static_cast<int>(ratio * 5.0) - 5 : static_cast<int>(ratio * 10.0) - 10;
}
inline double DynRatioFromSlider(int v, int type)
{
    return type == 3 ? (v + 5.00001) * 0.2 : (v + 10.00001) * 0.1;
}
inline int DynGateSliderValue(int gate)
{
    return gate + 100;
}
inline int DynGateFromSlider(int v)
{
    return v - 100;
}
inline int DynTimeSliderValue(double ms, bool scrolling = false)
{
    return static_cast<int>(100.0 * std::log10(10.0 * ms) + (scrolling ? 0.1 : 0.0));
}
inline double DynTimeFromSlider(int v)
{
    return std::max(0.1, std::pow(10.0, v * 0.01) * 0.1);
}
inline int DynDistSliderValue(int level)
{
    return level + 100;
}
inline int DynDistFromSlider(int v)
{
    return v - 100;
}
