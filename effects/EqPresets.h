#pragma once
// Equaliser presets: "*.peq" files of the parametric equaliser (section "Para-EQ", three
// bands) and "*.geq" files of the graphic one (section "Graf-EQ", five bands), one preset per
// file in the effect preset folder or anywhere the user saves them. Keys per band n:
// "Freq_n", "Q_n", "Level_n", then "Volume".
//
// A key that is missing gives its default (so an empty file loads the dialog's first values);
// a value that is present must be a number within the dialog's limits (frequency 10..25000 Hz,
// Q 0.1..10, level -20..20 dB, volume a whole -20..20), or the whole file is refused and the
// dialog keeps its values. GUI thread only.

#include <cstdint>

struct EqPresetBand {
    float pb_Frequency;
    float pb_Q;
    float pb_Gain;
};

struct EqPreset {
    int32_t ep_Bands = 3;          // 3 parametric, 5 graphic
    EqPresetBand ep_Band[5] = {};
    int32_t ep_Volume = 0;
};

// The first values: parametric 100, 1000, 10000 Hz; graphic 100, 300, 1000, 3000, 10000 Hz;
// Q 1.0, 0 dB, volume 0.
EqPreset DefaultParaEqPreset();
EqPreset DefaultGraphEqPreset();

// Reads a file of the kind of *out (its ep_Bands); false with *out untouched when refused.
bool ReadEqPreset(const char* path, EqPreset* out);
// Writes the section in one replace of the file; 1 when written.
int WriteEqPreset(const char* path, const EqPreset& preset);

inline constexpr const char* kParaEqExt = "peq";
inline constexpr const char* kGraphEqExt = "geq";
