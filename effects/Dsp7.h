#pragma once
// "DSP 7": a bank of twelve feedback delay lines (combs, or all-passes) whose averaged output
// replaces a range of a 16-bit wave project: a dense, reverb-like wet signal.
//
// Line k is B x (1 + k/22) samples long (B the base length), its gain |g|^(len/B) + 0.024 with
// the sign of the feedback g (line 0 takes g itself). Lines first .. last - 1 sound; the others
// only carry the delayed input. The output is wet only, and the last 3 L samples of a range
// (L the longest line) keep their values, as the bank needs that much input ahead.
//
// Mode 1 runs combs, mode 2 all-passes; mode 3 is a plain multi-tap delay (the delayed input
// of each sounding line, without feedback). Settings live for the program run. GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct PU;
struct SampleInfo;

inline constexpr int32_t kDsp7Lines = 12;

struct Dsp7Settings {
    int16_t d7_Mode = 1;
    float d7_Feedback = 0.9595f;
    int16_t d7_Base = 185;
    int32_t d7_First = 0;
    int32_t d7_Last = 12;
    int32_t d7_TestStart = 0;
    int32_t d7_TestCount = 0;
};

extern Dsp7Settings gDsp7Settings;

// The line lengths and gains of a setting.
void Dsp7Lengths(int32_t base, int32_t* lengths);
void Dsp7Gains(float feedback, const int32_t* lengths, float* gains);
// Whether the bank can run: base length 1.., 0 <= first < last <= 12, mode 1..3.
bool Dsp7SettingsValid(const Dsp7Settings& settings);

// Processes end - start values of a 16-bit record from start (the input is read from L values
// before start; values before the record's start read as silence). Without output the results
// replace [start, end - 3 L); with output (the real-time test) start and count come from the
// test settings and the count - 3 L results go to output. 0 when the record is not 16-bit or
// the settings cannot run.
int Dsp7Process(SampleInfo* record, int32_t start, int32_t end, int32_t index, int32_t count, int32_t rate,
                int16_t* output);
// The command's run on the project's range: every channel record, overviews of the range,
// VIPs redrawn, the change counter raised. An empty range gives message 61266 and 0.
int Dsp7ApplyToProjekt(ProjektInfo* project);
