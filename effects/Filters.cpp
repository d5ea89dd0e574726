#include "effects/Filters.h"

#include <algorithm>
#include <cmath>

namespace {

// The value of pi the filters were tuned with; kept so results stay identical.
constexpr double kPi = 3.141592654;
// Decaying tails are flushed to zero before they turn into slow denormal numbers.
constexpr double kTiny = 1e-200;

double Flush(double y)
{
    return std::fabs(y) < kTiny ? 0.0 : y;
}

double Clamp(double y, int32_t minValue, int32_t maxValue)
{
    return std::clamp(y, static_cast<double>(minValue), static_cast<double>(maxValue));
}

FilterState& StateFor(FilterState* states, size_t i, int32_t channels)
{
    return channels == 2 ? states[i & 1] : states[0];
}

template <typename T>
void BandPassT(FilterState* states, std::span<T> values, int32_t channels, int32_t minValue,
               int32_t maxValue)
{
    for (size_t i = 0; i < values.size(); ++i) {
        FilterState& s = StateFor(states, i, channels);
        double y = s.fs_A0 * values[i] - s.fs_B1 * s.fs_Y1 - s.fs_R * s.fs_Y2;
        y = Flush(y);
        s.fs_Y2 = s.fs_Y1;
        s.fs_Y1 = y;
        values[i] = static_cast<T>(std::trunc(Clamp(y, minValue, maxValue)));
    }
}

template <typename T>
void LowPassT(FilterState* states, std::span<T> values, int32_t channels, int32_t minValue,
              int32_t maxValue)
{
    for (size_t i = 0; i < values.size(); ++i) {
        FilterState& s = StateFor(states, i, channels);
        double y = (s.fs_A * s.fs_Y + s.fs_Omega * values[i]) * 0.8;
        y = Flush(Clamp(y, minValue, maxValue));
        s.fs_Y = y;
        values[i] = static_cast<T>(std::trunc(y));
    }
}

template <typename T>
void HighPassT(FilterState* states, std::span<T> values, int32_t channels, int32_t minValue,
               int32_t maxValue)
{
    for (size_t i = 0; i < values.size(); ++i) {
        FilterState& s = StateFor(states, i, channels);
        const double x = values[i];
        double y = (s.fs_Y - s.fs_PrevX + x) * s.fs_A * 0.8;
        y = Flush(Clamp(y, minValue, maxValue));
        s.fs_Y = y;
        s.fs_PrevX = x;
        values[i] = static_cast<T>(std::trunc(y));
    }
}

template <typename T>
void FilterValuesT(const FilterSettings& settings, double rate, std::span<T> values,
                   int32_t channels, int32_t minValue, int32_t maxValue)
{
    if (settings.fi_PassSelect & kPassBand) {
        FilterState st[2]{};
        BandPassSetup(st[0], rate, settings.fi_BandPassCenter, settings.fi_BandPassWidth);
        st[1] = st[0];
        BandPassT(st, values, channels, minValue, maxValue);
    }
    if (settings.fi_PassSelect & kPassLow) {
        FilterState st[2]{};
        LowPassSetup(st[0], rate, settings.fi_LowPassCenter);
        st[1] = st[0];
        LowPassT(st, values, channels, minValue, maxValue);
    }
    if (settings.fi_PassSelect & kPassHigh) {
        FilterState st[2]{};
        HighPassSetup(st[0], rate, settings.fi_HighPassCenter);
        st[1] = st[0];
        HighPassT(st, values, channels, minValue, maxValue);
    }
}

} // namespace

void BandPassSetup(FilterState& state, double rate, double f, double bandwidth)
{
    state = FilterState{};
    state.fs_Frequency = static_cast<float>(f);
    state.fs_Bandwidth = static_cast<float>(bandwidth);
    const double b = state.fs_Bandwidth;
    const double r = std::exp(-2.0 * kPi * b / rate);
    const double w = 2.0 * kPi * state.fs_Frequency / rate;
    state.fs_R = r;
    state.fs_B1 = -4.0 * r * std::cos(w) / (1.0 + r);
    state.fs_A0 = std::sqrt((1.0 - r) * ((1.0 + r) * (1.0 + r) - state.fs_B1 * state.fs_B1)
                            / (1.0 + r));
}

void LowPassSetup(FilterState& state, double rate, double f)
{
    state = FilterState{};
    state.fs_Omega = 2.0 * kPi * f / rate;
    // The exponent's sign and the division by the rate are as the filter has always had them;
    // see the header.
    state.fs_A = std::exp(state.fs_Omega / rate);
}

void HighPassSetup(FilterState& state, double rate, double f)
{
    state = FilterState{};
    state.fs_Omega = 2.0 * kPi * f / rate;
    state.fs_A = std::exp(-state.fs_Omega / rate);
}

void BandPass16(FilterState* s, std::span<int16_t> v, int32_t c, int32_t lo, int32_t hi)
{
    BandPassT(s, v, c, lo, hi);
}
void BandPass8(FilterState* s, std::span<int8_t> v, int32_t c, int32_t lo, int32_t hi)
{
    BandPassT(s, v, c, lo, hi);
}
void LowPass16(FilterState* s, std::span<int16_t> v, int32_t c, int32_t lo, int32_t hi)
{
    LowPassT(s, v, c, lo, hi);
}
void LowPass8(FilterState* s, std::span<int8_t> v, int32_t c, int32_t lo, int32_t hi)
{
    LowPassT(s, v, c, lo, hi);
}
void HighPass16(FilterState* s, std::span<int16_t> v, int32_t c, int32_t lo, int32_t hi)
{
    HighPassT(s, v, c, lo, hi);
}
void HighPass8(FilterState* s, std::span<int8_t> v, int32_t c, int32_t lo, int32_t hi)
{
    HighPassT(s, v, c, lo, hi);
}

void FilterValues16(const FilterSettings& settings, double rate, std::span<int16_t> values,
                    int32_t channels, int32_t minValue, int32_t maxValue)
{
    FilterValuesT(settings, rate, values, channels, minValue, maxValue);
}

void FilterValues8(const FilterSettings& settings, double rate, std::span<int8_t> values,
                   int32_t channels, int32_t minValue, int32_t maxValue)
{
    FilterValuesT(settings, rate, values, channels, minValue, maxValue);
}
