// The master filter's presets, "*.dhf": an INI file with one section "Dehisser" holding the
// master dehisser's settings ("Range", "Absorption", "LevelFigure", "Mix", "Vol2old",
// "BypDehiss", "BypFilter"), and beside it the curve file, named after the preset with "x"
// appended: the 1024 gain factors of the master filter curve as 4-byte floats, nothing else.
//
// Presets are copied between machines and edited by hand, so reading is two steps: both files
// are read and checked whole into a MasterFilterPreset, and only a preset that passed is put
// into the working values. A damaged preset never changes a setting or the curve. GUI thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "store/Projekt.h"

// The curve file's contents, a byte image of the curve.
struct MasterCurveImage {
    float mc_Gain[kMasterCurvePoints];
};
static_assert(sizeof(MasterCurveImage) == 4096);

struct MasterFilterPreset {
    int32_t mp_Range;         // 1 "Full", 2 "Bass", 3 "Without Bass"
    int32_t mp_Absorption;    // 0..1000 (the dialog's edit takes more than its slider)
    double mp_LevelFigure;    // -40..+20 dB
    int32_t mp_Mix;           // 0..30 dB
    double mp_Vol2old;        // the gain factor the curve holds; 0 in a file is read as 1
    int32_t mp_BypDehiss;     // 0 / 1
    int32_t mp_BypFilter;     // 0 / 1
    int32_t mp_HasCurve;      // the curve file was there and mp_Curve holds it
    MasterCurveImage mp_Curve;
};

enum class MasterPresetRead {
    Read,        // *out holds the preset
    Damaged,     // the section or a value is not what the program writes; *out untouched
    CurveShort,  // the curve file ends before its 4096 bytes (message 61225 shown); *out untouched
};

// The curve file beside a preset.
std::string MasterCurveFileName(const char* presetPath);

// The working values and curve as a preset.
MasterFilterPreset CurrentMasterFilterPreset();

// Reads the preset at `path`. Missing keys take the defaults "Absorption" 20, "LevelFigure" 0.0,
// "Mix" 1, "Range" 1, "BypDehiss" 0, "BypFilter" 0, "Vol2old" 1.0; a curve file that cannot be
// opened leaves mp_HasCurve 0. Refused as Damaged: a file without the section or with none of
// the keys, a value that is not a number or is outside what the dialog can set, a curve file
// longer than 4096 bytes or holding a value that is not a finite gain of 0..10000.
MasterPresetRead ReadMasterFilterPreset(const char* path, MasterFilterPreset* out);

// Writes the curve file (through a temporary file renamed over the old one), then the section
// (replaced in one step, other sections kept). 1 when both were written; a failed curve file
// leaves the section as it was.
int WriteMasterFilterPreset(const char* path, const MasterFilterPreset& preset);

// Puts a read preset into the working values: the settings, the curve when the preset has one
// (else the current curve stays), the dehiss bypass cleared, and the engine told to take them.
void ApplyMasterFilterPreset(const MasterFilterPreset& preset);

inline constexpr int IdsMasterFilterPresetFilter = 63441;  // "(*.dhf)|*.dhf|(*.*)|*.*||"
