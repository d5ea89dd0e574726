#pragma once
// The three recursive filters of the filter command: a two-pole band-pass resonator, a one-pole
// low-pass and a one-pole high-pass, run over 8- or 16-bit sample values in place.
//
// A FilterState holds one filter's coefficients and history for one channel; an interleaved
// stereo record uses two states alternately (the kernels take both). States start at zero for
// every run. The low-pass keeps its historical formula, whose frequency acts mostly as an input
// gain (a constant input settles at 0.8 w / (1 - 0.8 a) times itself): projects made with it
// rely on that sound. Values are clamped to the record's limits [minValue, maxValue].
// Records of 4-byte samples are not filtered. Any thread; no shared state.

#include <cstdint>
#include <span>

struct FilterState {
    // band-pass
    float fs_Frequency = 0.0f;
    float fs_Bandwidth = 0.0f;
    double fs_A0 = 0.0;
    double fs_B1 = 0.0;
    double fs_R = 0.0;
    double fs_Y1 = 0.0;
    double fs_Y2 = 0.0;
    // low- and high-pass
    double fs_Omega = 0.0;
    double fs_A = 0.0;
    double fs_Y = 0.0;
    double fs_PrevX = 0.0;
};

// `PassSelect` bits.
inline constexpr int32_t kPassLow = 1;
inline constexpr int32_t kPassBand = 2;
inline constexpr int32_t kPassHigh = 4;

void BandPassSetup(FilterState& state, double rate, double f, double bandwidth);
void LowPassSetup(FilterState& state, double rate, double f);
void HighPassSetup(FilterState& state, double rate, double f);

// One filter over the values, alternating between the states for channels 2 (interleaved); with
// channels 1 only states[0] is used.
void BandPass16(FilterState* states, std::span<int16_t> values, int32_t channels,
                int32_t minValue, int32_t maxValue);
void BandPass8(FilterState* states, std::span<int8_t> values, int32_t channels,
               int32_t minValue, int32_t maxValue);
void LowPass16(FilterState* states, std::span<int16_t> values, int32_t channels,
               int32_t minValue, int32_t maxValue);
void LowPass8(FilterState* states, std::span<int8_t> values, int32_t channels,
              int32_t minValue, int32_t maxValue);
void HighPass16(FilterState* states, std::span<int16_t> values, int32_t channels,
                int32_t minValue, int32_t maxValue);
void HighPass8(FilterState* states, std::span<int8_t> values, int32_t channels,
               int32_t minValue, int32_t maxValue);

// The settings of one filter run.
struct FilterSettings {
    int32_t fi_PassSelect = 0;
    double fi_LowPassCenter = 4000.0;
    double fi_HighPassCenter = 1000.0;
    double fi_BandPassCenter = 2000.0;
    double fi_BandPassWidth = 1000.0;
};

// All selected filters over the values of one channel record in their fixed order (band-pass,
// low-pass, high-pass), each with fresh states.
void FilterValues16(const FilterSettings& settings, double rate, std::span<int16_t> values,
                    int32_t channels, int32_t minValue, int32_t maxValue);
void FilterValues8(const FilterSettings& settings, double rate, std::span<int8_t> values,
                   int32_t channels, int32_t minValue, int32_t maxValue);

struct SampleInfo;

// "Beim Filtern"
inline constexpr int kIdsFilterProgress = 61313;

// The selected filters over the values [from, to) of a channel record, in their fixed order,
// each with fresh states and each over the whole stretch before the next. 8- and 16-bit records
// only: records of 4-byte samples are left as they are. Stops when ContinueFlag is cleared.
// GUI thread only.
void FilterRecord(const FilterSettings& settings, double rate, SampleInfo* record, int32_t from,
                  int32_t to);
