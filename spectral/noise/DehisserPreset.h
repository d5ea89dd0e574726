#pragma once
// The dehisser's presets, "*.deh": INI files with one section "Dehisser" holding the seven
// values the user sets in the dialog, each a whole number ("%ld"): "Resolution", "Drawmode",
// "Freq_lin_vs_log", "dB_lin_vs_log", "Filter_Precision_Realtime", "Absorption", "Mix".
//
// Presets are copied between machines and edited by hand, so reading is two steps: the file
// is read and checked whole into a DehisserPreset, and only a preset that passed is put into
// the working settings. A damaged file therefore never changes a setting. GUI thread only.

#include <cstdint>

struct DehisserPreset {
    int32_t dh_Resolution;
    int32_t dh_Drawmode;
    int32_t dh_FreqLinVsLog;
    int32_t dh_DbLinVsLog;
    int32_t dh_FilterPrecisionRealtime;
    int32_t dh_Absorption;
    int32_t dh_Mix;
};

// The seven values as the working settings hold them now (Absorption and Mix truncated).
DehisserPreset CurrentDehisserPreset();

// Reads the preset at `path`: a key that is missing or empty keeps the value of `current`.
// False, with *out untouched, when the file holds none of the keys (a missing file, another
// kind of file, a file cut before its section), or a value is not a whole number, or a value
// is outside what the dialog can set: Resolution 1024, 2048 or 4096, the drawing modes 1 or 2,
// an overlap code the real-time engine knows at that resolution (8 is read as 3).
bool ReadDehisserPreset(const char* path, const DehisserPreset& current, DehisserPreset* out);

// Writes the section in one step (the file is replaced whole, other sections kept); 1 when
// written.
int WriteDehisserPreset(const char* path, const DehisserPreset& preset);

// Puts a read preset into the working settings: the displayed resolution follows Resolution,
// the bypass is cleared and the curve store is made to fit. The caller analyses again when
// the resolution changed.
void ApplyDehisserPreset(const DehisserPreset& preset);
