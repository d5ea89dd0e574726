#pragma once
// The stereo enhancer's presets, "*.ste": section "StereoEnhancer" of an INI file in the
// "fx-preset" folder, holding the enhancer settings of a VIP's master mix record under their
// field names ("Freq_1", "Stereo1", "Pan1", ...). Presets are copied between machines and
// edited by hand: a file is read and checked whole, and only one that passed changes the
// settings. "Filter_Flatness" is written, not read (the crossover quality sets it).
// GUI thread only.

#include <string>
#include <vector>

#include "store/MixTypes.h"

// The settings a new preset starts from: quality 1, crossovers 500 and 10000 Hz, multiband
// and pan mode on, widths and pans 100.
EnhancerSettings DefaultEnhancerPreset();

// Reads the preset into *out: a missing key keeps its value of `current`, except that a file
// must hold at least one key. False, with *out untouched, for a file without the section's
// keys, a value that is not a number, or one outside what the dialog sets: crossovers 20 to
// 22050 Hz, quality 1..4, the flags 0 or 1, the soloed band 1..3, the scales 1 or 2, widths
// and pans 0..200, "Enhance" 0..200.
bool ReadEnhancerPreset(const char* path, const EnhancerSettings& current, EnhancerSettings* out);
// Writes the section whole, in the order Pan1..3, Freq_1, Freq_2, Stereo1..3, Filter_Flatness,
// Quality, MuteFlag, MuteChannel, TwoChannelFlag, scalex, scaley, EnhancerFlag, Enhance.
int WriteEnhancerPreset(const char* path, const EnhancerSettings& s);
// The names (without ".ste") of the presets in the folder, sorted.
std::vector<std::string> ListEnhancerPresets(const std::string& folder);
