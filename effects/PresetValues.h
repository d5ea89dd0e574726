#pragma once
// Reading the numbers of effect presets and setups ("*.dcl", "*.peq", "*.geq", ...): INI files
// that users copy between machines and edit by hand. A key that is missing or empty gives the
// caller's default; a value that is present must be a whole decimal number (trailing blanks
// allowed) or the file is refused. GUI thread only.

#include <cstdint>

enum class PresetRead { Missing, Bad, Ok };

// The value of key as a decimal number (at most 99 characters are read).
PresetRead ReadPresetNumber(const char* section, const char* key, const char* path, double* out);

// Reads into *value (left as it is when the key is missing); false when the value is not a
// number or lies outside [lo, hi]. An integer key (whole) must hold a whole number.
bool ReadPresetValue(const char* section, const char* key, const char* path, double lo, double hi, bool whole,
                     double* value);
