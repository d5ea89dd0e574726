/*
 * Runs up to three recursive filters over 8- or 16-bit samples, either in a caller's buffer or
 * through a stored record. A setup function turns a frequency and a rate into coefficients and
 * clears the history; a kernel then walks the values in order, updating that history as it goes.
 * The buffer path runs the kernels straight on the span, while the record path feeds them pieces
 * of up to 4096 values through a sample pointer. A later filter works on the clamped, whole-number
 * output of the one before it.
 */
#include "effects/Filters.h"

#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The value of pi the filters were tuned with; kept so results stay identical.
constexpr double kPi = 3.141592654;
// Decaying tails are flushed to zero before they turn into slow denormal numbers.
constexpr double kTiny = 1e-200;

double Flush(double y)
{
    return std::fabs(y) < kTiny ? 0.0 : y;
}

// The limits must be in order, since std::clamp is undefined for a minimum above the maximum.
double Clamp(double y, int32_t minValue, int32_t maxValue)
{
    return std::clamp(y, static_cast<double>(minValue), static_cast<double>(maxValue));
}

// The lane is the parity of the index inside the span, not inside the record. A caller that feeds
// a stereo stream in pieces has to keep every piece but the last even, or the two histories would
// trade places.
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
        // The older output must be shifted before fs_Y1 is overwritten. The history keeps the
        // unclamped, fractional y, so clipping the stored value does not feed back into the
        // resonance.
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
        // fs_A lies slightly above 1 for a positive frequency, so the factor 0.8 is what keeps the
        // feedback below 1 and the output from growing to the limits. At a rate of 44100 and a
        // frequency of 4000, fs_Omega is about 0.570 and a constant input of 1000 settles near
        // 2280.
        double y = (s.fs_A * s.fs_Y + s.fs_Omega * values[i]) * 0.8;
        y = Flush(Clamp(y, minValue, maxValue));
        // Unlike in the band-pass, the clamped value goes into the history, so an overload does
        // not build up beyond the limits. The fraction cut off below is still kept.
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
        // Only changes of the input pass: with fs_A close to 1, a step from 0 to 1000 that then
        // holds gives about 800, 640, 512 and so on toward zero.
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

// Any history in the state is dropped, so this belongs before a run and not between its pieces.
// The rate must not be zero. At a rate of 44100, a centre of 2000 and a width of 1000 give fs_R
// 0.867, fs_B1 -1.783 and fs_A0 0.148.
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

// The states are set up anew inside, so splitting one stretch over several calls restarts the
// filters at each seam.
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

namespace {

constexpr int32_t kChunk = 4096;

// The states belong to the caller and live on across the pieces, so the filters run through the
// seams without a restart. A stop is noticed between pieces: the finished ones stay filtered and
// the rest keep their old values.
template <typename T, typename Kernel>
void FilterPass(SampleInfo* record, int32_t from, int32_t to, int32_t lo, int32_t hi,
                FilterState* states, Kernel kernel)
{
    ScopedVPointer vp(CreateSamplePointer(record, from, VP_READ | VP_WRITE | VP_REBUILD, VP_HERE, 0));
    if (!vp)
        return;
    StartProgress(vp, from, to, kIdsFilterProgress);
    const int32_t channels = record->si_Channels == 2 ? 2 : 1;
    std::vector<T> buf(static_cast<size_t>(std::min(to - from, kChunk)));
    for (int32_t done = from; done < to && ContinueFlag;) {
        // An even piece size keeps the pair's lanes on their states.
        const int32_t n = std::min(to - done, kChunk);
        std::span<T> piece(buf.data(), static_cast<size_t>(n));
        for (T& x : piece) {
            x = static_cast<T>(PeekSample(vp));
            SkipSample(vp);
        }
        kernel(states, piece, channels, lo, hi);
        // Reading has moved the pointer to the end of the piece, so it goes back to the start for
        // writing. Nothing repositions it before the next read, which relies on the writes ending
        // where the next piece begins.
        MovePointer(vp, done);
        for (T x : piece)
            PutNextSample(vp, static_cast<float>(x));
        done += n;
    }
}

template <typename T>
void FilterRecordT(const FilterSettings& settings, double rate, SampleInfo* record, int32_t from,
                   int32_t to, int32_t lo, int32_t hi)
{
    if (settings.fi_PassSelect & kPassBand) {
        FilterState st[2]{};
        BandPassSetup(st[0], rate, settings.fi_BandPassCenter, settings.fi_BandPassWidth);
        st[1] = st[0];
        FilterPass<T>(record, from, to, lo, hi, st, [](FilterState* s, std::span<T> v, int32_t c, int32_t l, int32_t h) { BandPassT(s, v, c, l, h); });
    }
    if (settings.fi_PassSelect & kPassLow) {
        FilterState st[2]{};
        LowPassSetup(st[0], rate, settings.fi_LowPassCenter);
        st[1] = st[0];
        FilterPass<T>(record, from, to, lo, hi, st, [](FilterState* s, std::span<T> v, int32_t c, int32_t l, int32_t h) { LowPassT(s, v, c, l, h); });
    }
    if (settings.fi_PassSelect & kPassHigh) {
        FilterState st[2]{};
        HighPassSetup(st[0], rate, settings.fi_HighPassCenter);
        st[1] = st[0];
        FilterPass<T>(record, from, to, lo, hi, st, [](FilterState* s, std::span<T> v, int32_t c, int32_t l, int32_t h) { HighPassT(s, v, c, l, h); });
    }
}

} // namespace

void FilterRecord(const FilterSettings& settings, double rate, SampleInfo* record, int32_t from,
                  int32_t to)
{
    if (!record)
        return;
    from = std::max(from, 0);
    to = std::min(to, record->si_Length);
    if (to <= from)
        return;
    // Limits that are equal or reversed, such as 0 and 0, count as unset and the full range of the
    // type applies. This also gives the clamps an ordered pair.
    const bool limits = record->si_MaxValue > record->si_MinValue;
    if (record->si_BytesPerSample == 2)
        FilterRecordT<int16_t>(settings, rate, record, from, to,
                               limits ? record->si_MinValue : -32768,
                               limits ? record->si_MaxValue : 32767);
    else if (record->si_BytesPerSample == 1)
        FilterRecordT<int8_t>(settings, rate, record, from, to, limits ? record->si_MinValue : -128,
                              limits ? record->si_MaxValue : 127);
}
