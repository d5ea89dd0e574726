#pragma once
// The waveform generator: a new wave project filled with a square, triangle, sine, rising or
// falling sawtooth wave or white noise of a given frequency, level and length.
//
// GeneratorSettings is what the dialog shows and keeps for the program run. GenerateWave
// writes one channel record from its start; an interleaved stereo record gets every value
// twice, so both channels are alike. Integer records are written at full scale 32767 (the
// sine at 32768, so a 0 dB sine reaches the clamp at its peaks) with dither; float records at
// 1.0. GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

enum GeneratorWave : int32_t {
    WAVE_SQUARE = 0,
    WAVE_TRIANGLE = 1,
    WAVE_SINE = 2,
    WAVE_SAW_UP = 3,
    WAVE_SAW_DOWN = 4,
    WAVE_NOISE = 5,
};

struct GeneratorSettings {
    double gs_Frequency = 1000.0;
    double gs_Length = 441000.0;   // samples (frames)
    int32_t gs_Waveform = WAVE_SINE;
    int32_t gs_Channels = 2;
    int32_t gs_Storage = 1;        // 1 RAM, 2 hard disk
    int32_t gs_Resolution = 16;    // 16, or 24 for 32-bit float
    int32_t gs_Level = -6;         // dB, -144..0
    int32_t gs_Rate = 44100;
    int32_t gs_TakeOver = 0;       // take the format of the active wave project
};

extern GeneratorSettings gGeneratorSettings;

inline constexpr int32_t kGeneratorMaxLength = 1 << 30;

// The frequency the generator runs at for a project rate: at least half the rate becomes half
// the rate (integer half) minus 1.
double LimitGeneratorFrequency(double frequency, int32_t rate);
// Storage flags of a new generator project: RAM mono 0x41, RAM stereo 0x81, HD mono 0x62,
// HD stereo 0xA2.
uint32_t GeneratorStorageFlags(int32_t storage, int32_t channels);

// Writes the waveform over the whole record at the project's rate and gGeneratorSettings'
// level. Other waveform numbers do nothing. Stops when ContinueFlag is cleared.
void GenerateWave(ProjektInfo* project, SampleInfo* record, int32_t waveform, double frequency);
// Every channel record, then the change counter, the overviews, a redraw and (for a hard-disk
// project) a save. When the user stopped it, the project is closed and its files deleted and
// 0 comes back; else 1.
int FillGeneratorProjekt(ProjektInfo* project, int32_t waveform, double frequency);
