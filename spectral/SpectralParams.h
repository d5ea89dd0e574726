#pragma once
// The spectral settings shared by the FFT filter, the dehisser, the master filter and the
// real-time noise removal, and the store of filter curves that belongs to the working set.
//
// Four process-wide instances: WorkingSpectralParams is what the engine, the analysis and
// the graph read; the FFT filter and the dehisser keep their own between dialog openings and
// copy them in and out (LoadWorkingParams, SaveFftFilterParams, SaveDehisserParams); the
// noise removal reads its own directly. Nothing of them is saved at exit: setups are presets
// the user saves and loads (SaveFftFilterSetup / LoadFftFilterSetup).
//
// Curves are linear factors per FFT bin, N floats each of which bins 0..N/2 are used.
// Memory only, GUI thread only, no locks: one user at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The persistent part: one field per key of the preset section "Spektral-Filter-Parameter".
struct SpectralFilterParams {
    int32_t Resolution;
    int16_t Analyse_Precision;
    int16_t Drawmode;
    int16_t Freq_lin_vs_log;
    int16_t dB_lin_vs_log;
    float Scrollx;
    float Scrolly;
    float Zoomy_Filter;
    int16_t Zoomx;
    int16_t Zoomy;
    int16_t Notes_vs_kHz;
    int16_t Threshold;
    int16_t Edit_Mode;
    int16_t Max_Range;
    int16_t Min_Range;
    int16_t Channels;
    int16_t Gitter;
    int16_t Number_Figures;
    int32_t Filter_Precision;
    int32_t Filter_Precision_Realtime;
    int16_t Analyse_Accuracy;
    int16_t Anal_Frames;
    int16_t Mode;
    int16_t Morph_Mode;
    float Vol;
    // The dehisser and master filter's own values; the copy routines never carry them.
    float LevelFigure;
    float Mix;
    int16_t BypDehiss;
    int16_t BypFilter;
    int16_t Invert;
    int32_t Range;
    // A switch of the real-time noise removal; never copied either.
    int32_t NoiseSwitch;
};

// One set of curves: SpectrumCurve (averaged magnitude, never below 1 after an analysis),
// FilterCurve (gain) and TargetCurve (their product).
struct CurveSet {
    float* SpectrumCurve;
    float* FilterCurve;
    float* TargetCurve;
};
enum : int { kCurveStatic = 0, kCurveStart = 1, kCurveEnd = 2 };

// The working part.
struct SpectralState {
    int32_t ResolutionInUse;      // N the curves are allocated for; 0 before the first time
    int32_t DisplayedResolution;
    int16_t ResolutionChanged;
    int16_t FirstUse;             // 1: the next ResizeFilterCurves allocates afresh
    CurveSet Curves[3];           // static, start, end
    int16_t CurvesValid;
    float MinLevel;
    float MaxLevel;
    int16_t ResolutionIndex;      // log2 N - 8
    int16_t SettingsWindowOpen;
    float RunFrameCount;
    float MorphFrame;
    int32_t TwoPassAnalysis;
    float Volold;                 // the factor multiplied into the FilterCurves, 10^(Vol/20)
};

struct SpectralParams {
    SpectralFilterParams p;
    SpectralState s;
};

extern SpectralParams WorkingSpectralParams;
extern SpectralParams FftFilterSpectralParams;
extern SpectralParams DehisserSpectralParams;
extern SpectralParams NoiseRemovalSpectralParams;

// The integer keys of the section "Spektral-Filter-Parameter", in the order the setups and the
// FFT filter's state file hold them ("Vol" and "Volold" follow them there).
struct SpectralSetupKey {
    const char* name;
    int kind;  // 0 int16, 1 int32, 2 float written as integer (truncated toward zero)
    size_t offset;
};
std::span<const SpectralSetupKey> SpectralSetupKeys();
long GetSetupKey(const SpectralFilterParams& p, const SpectralSetupKey& k);
void SetSetupKey(SpectralFilterParams& p, const SpectralSetupKey& k, long v);

// First-use values of the FFT filter, the dehisser and the noise removal.
void SetFftFilterDefaults(SpectralParams* params);
void SetDehisserDefaults(SpectralParams* params);
void SetNoiseRemovalDefaults(SpectralParams* params);

// Copies every persistent field except Mode and the effect-private values, plus resolution in
// use, displayed resolution, resolution index and Volold; curves, flags and counters stay.
void LoadWorkingParams(const SpectralParams* instance);
void SaveFftFilterParams();
void SaveDehisserParams();
void CopySpectralParams(const SpectralParams* from, SpectralParams* to);

// Whether the working settings that a drawing of the spectral graph depends on differ from the
// copy taken at the last drawing (SaveSpectralSettingsCopy): a dialog's handler redraws only
// then. The copy holds Scrollx and Scrolly as whole numbers, so a fractional scroll value
// always counts as changed; Filter_Precision_Realtime, Mix and the bypass switches are not
// compared. Before the first copy every setting counts as changed.
bool SpectralSettingsChanged();
// Takes the copy; the graphs call it after every drawing.
void SaveSpectralSettingsCopy();

// The resolution index of N (256 -> 0 ... 131072 -> 9), or -1 for another value.
int32_t ResolutionIndexOf(int32_t n);
// True for the resolutions a setup may carry: powers of two from 256 to 131072.
bool IsSpectralResolution(int32_t n);

// Makes the working curve store fit Resolution: allocates on first use (and the two
// real-time buffers), re-samples the kept filter and target curves when N changed (upward
// each value repeated, downward groups averaged), does nothing when N is the same. Check
// CurvesValid afterwards.
void ResizeFilterCurves();
// Frees the nine curves of the working store and clears CurvesValid.
void FreeFilterCurves();
// The two real-time buffers of 131072 floats the curve store's first use allocates.
float* SpectralRtBuffer(int which);
void FreeSpectralRtBuffers();

// Re-samples m/2 values into n/2 values (both powers of two).
void ResampleCurve(const float* from, int32_t m, float* to, int32_t n);
// TargetCurve = SpectrumCurve x FilterCurve for bins 0..N/2 - 1 of every set.
void RecomputeTargetCurves();
// A new Vol: divides the FilterCurves by Volold, multiplies by 10^(Vol/20), stores Volold and
// recomputes the TargetCurves.
void ApplyVolumeToCurves(float volDb);

// A symmetric window of 2n + 1 floats around `centre`: 1.0 in the middle, 0.54 + 0.46 cos(i b)
// at +-i with b = pi / n (single precision); the ends are 0.08.
void MakeHammingWindow(float* centre, int32_t n);
// Forward transform of buffer (n + 2 floats) in place, then power[k] = im^2 + re^2 for
// k = 0..n/2. False when the transform fails.
bool FftPowerSpectrum(float* buffer, int32_t n, float* power);

// Writes the working set's setup (INI section "Spektral-Filter-Parameter") to `path`, the
// extension "fff" added when it has none, and its curves to a curve file beside it: the three
// FilterCurves with Edit_Mode 2, the TargetCurves with 3, nothing with 1. The two files are
// one step: the curves go to the one of the setup's two curve names (the path plus "x", or
// plus "x2") that the setup file on disk does not use, then the setup file is replaced whole
// and names them (key "Curve_File" for the second name), then the old curves go. A kill or a
// full disk at any point leaves the old pair or the new one. The final path goes to savedPath
// when given. False, with the old pair as it was, when a file cannot be written.
bool SaveFftFilterSetupTo(const char* path, std::string* savedPath = nullptr);
// The curve file of a setup: the file beside it its "Curve_File" key names, else the setup
// path plus "x".
std::string FftSetupCurvePath(const char* setupPath);
// Reads a setup into the working set. The file and its curve file (FftSetupCurvePath) are
// read and checked whole first: a value outside what the settings take (a Resolution that is
// not a power of two from 256 to 131072 among them), a NaN or infinite number, or a curve file
// that does not hold three curves of Resolution/2 floats refuses the setup and changes nothing
// (result kSetupBadValues or kSetupShortCurves, FftFilterEffect.h). Keys the file lacks keep
// their values. Then the curves are fitted, the curve file read when Edit_Mode is 2 or 3, and the
// target curves recomputed (Edit_Mode 3: clipping prevented in each set and each FilterCurve
// scaled by 0.2). The analyses of the current range are the caller's. False when refused or
// when the setup file does not exist.
bool LoadFftFilterSetupFrom(const char* path, int* result = nullptr);
// The same through the file dialog on the fx-preset folder. 0 on cancel or failure; a save
// that fails says so, naming the setup file (the old set-up stands).
int SaveFftFilterSetup();
int LoadFftFilterSetup();

// The noise removal's spectral presets ("*.eff") on NoiseRemovalSpectralParams: section
// "Spektral-Filter" with "Spektr_Max" and "Spektr_Min", section "Spektral-Filter-Parameter"
// with the setup keys but "Vol" and "Volold"; the curves (TargetCurves with Edit_Mode 3,
// FilterCurves with 2) in the preset path plus "x", read only into a curve store of the
// preset's size. False when a file cannot be written or the preset does not exist.
bool SaveSpectralSettingsTo(const char* path);
bool LoadSpectralSettingsFrom(const char* path);
int SaveSpectralSettings();
int LoadSpectralSettings();
