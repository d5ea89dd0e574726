#pragma once
// The FFT filter as an effect (type 32): what its dialog does to the shared spectral state when
// it opens and closes, the analysis of the range into the three curve sets, the state files
// that bring the curves of the last closing back at the next opening, and the launcher's engine.
//
// The state files lie in the effect preset folder: "fftfilt.tfi", an INI file with the section
// "Spektral-Filter-Parameter" (the setup keys as whole numbers, then "Vol" and "Volold"), and
// "fftfilt.tfix", the static, start and end FilterCurves as raw little-endian floats, Resolution/2
// of each. Both are outside input: a file is read and checked whole before any of it is used,
// and each is written through a temporary file and a rename.
//
// GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "spectral/SpectralParams.h"

struct EffectRun;
struct ProjektInfo;

inline constexpr uint32_t kFftFilterCopyBit = 0x10000;

// Whether the next opening is the first since program start (defaults, no state files read).
bool FftFilterFirstOpening();
// The opening's settings: the FFT filter's instance into the working set, on the first opening
// its defaults, then Mode 1, the engine idle and a fresh curve store (FirstUse).
void BeginFftFilterSettings();
// The end of the opening's set-up: later openings read the state files.
void FinishFftFilterOpening();
// Test seam: the next opening counts as the first since program start again.
void ForgetFftFilterOpenings();
// OK and Abbruch both keep the edited settings for the next opening.
void EndFftFilterSettings();

// The SpectrumCurve of the current Mode's set from the project's range: static `seconds` of it
// (the whole range at 0), start and end at most half of it each, from its start or ending at its
// end. On a two-channel project Channels picks left, right or both. 1, or the engine's 0.
int AnalyseRange(ProjektInfo* project, float seconds);
// The three analyses of an opening: static over Anal_Frames seconds, start and end over 0.5 s
// each; Mode comes back as it was.
void AnalyseAllSections(ProjektInfo* project);

// The settings of the last offline run, which a preview compares with.
struct FftFilterSnapshot {
    int32_t fs_Resolution = 0;
    int16_t fs_MorphMode = 0;
    int32_t fs_FilterPrecision = 0;
    int16_t fs_Mode = 0;
    float fs_Vol = 0.0f;
    bool fs_Valid = false;
};
extern FftFilterSnapshot LastAppliedFftFilter;
void NoteAppliedFftFilter();
bool FftFilterDiffersFromApplied();

// A setup or state file read and checked whole, not yet used.
struct SpectralSetupImage {
    SpectralFilterParams si_Params{};
    float si_Volold = 1.0f;
    // Three curves of Resolution/2 floats each, static, start, end; empty when the curve file
    // is missing (or, for a setup, when Edit_Mode 1 keeps none).
    std::vector<float> si_Curves;
};
enum SetupReadResult : int {
    kSetupMissing = 0,     // no such file: nothing to use
    kSetupRead = 1,
    kSetupBadValues = 2,   // a value outside what the settings take, NaN or infinite
    kSetupShortCurves = 3, // the curve file does not hold three whole curves
};
// Reads `path` (keys missing from it keep the values of `current`) and, when it exists, its
// curve file `curvePath`. wanted and got tell the sizes of a curve file of the wrong size.
int ReadSpectralSetupImage(const char* path, const char* curvePath, const SpectralParams& current,
                           SpectralSetupImage* out, long* wanted = nullptr, long* got = nullptr);

std::string FftFilterStatePath();
// Writes both state files of the working set to `tfiPath` and `tfiPath` + "x". 1 when written.
int WriteFftFilterState(const char* tfiPath);
// Reads both state files; a refused file shows the program's message and changes nothing.
// Otherwise the settings are taken, the curve store fitted, the FilterCurves read back and every
// TargetCurve recomputed (with Edit_Mode 3 clipping prevented in each set). The SetupReadResult.
int LoadFftFilterStateFrom(const char* tfiPath);
int SaveFftFilterState();
int LoadFftFilterState();

// The launcher's engine of type 32: the range through ApplyFftFilter in mode 1; the engine's
// state is released after a real run (a preview's dialog still shows its curves).
int FftFilterEngine(const EffectRun& run);
