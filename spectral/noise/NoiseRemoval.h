#pragma once
// The noise removal (effect type 34): a noise profile (a magnitude per bin) learned from a
// noise sample, and the per-bin gain rule that the FFT filter block engine runs in its mode 3
// on every spectral block. The gains are cleaned up (isolated bins gated, smoothed over time
// and across frequency), applied, and part of the untouched spectrum is mixed back. Without a
// noise sample (mode 2) the gains are taken against one fixed level for every bin.
//
// The same block serves the offline run over a range (the launcher's engine), the dialog's
// "Test Offline" preview and its "Test Echtzeit" playback (unit mode 32), where each played
// buffer passes through it. A learned profile is reused while the transform size, the two
// analysis precisions and the chosen noise sample stay as they were learned.
//
// The work buffers are allocated once per opening of the dialog (AllocNoiseRtBuffers) and
// reused; the block itself allocates nothing. One user at a time, GUI thread only, no locks.

#include <cstdint>

struct EffectRun;
struct ProjektInfo;
struct PU;
struct SampleInfo;

// The user's parameters (all start at 0).
struct NoiseRemovalParams {
    int16_t Attack;    // 0..100: smoothing over time while a gain falls, coefficient Attack / 100
    int16_t Release;   // 0..100: smoothing over time while a gain rises, coefficient Release / 102
    int16_t Smooth;    // 0..20: 1 gates isolated bins, from 2 on also smoothing across frequency
    int16_t Mix;       // dB of the untouched spectrum mixed back; 40 (and above) none
    // Copies taken at the end of each offline run ("Test Offline" compares them).
    int16_t SavedAttack;
    int16_t SavedRelease;
    int16_t SavedSmooth;
    int16_t SavedMix;
    int16_t GateBase;  // base level in dB of the isolated-bin gate, -65
};
extern NoiseRemovalParams NoiseParams;

inline constexpr int32_t kNoiseNameChars = 260;

// What the dialog and the engine share besides the parameters.
struct NoiseRemovalState {
    float NoiseStrength;           // S, 0..10; the dialog keeps it at (StrengthFine + 20) / 4
    int16_t ProfileDirty;          // 1: the profile must be learned before it is used
    // The current values the dialog maintains.
    int32_t Resolution;            // transform size: 2048, 4096 or 8192
    int16_t FilterPrecision;       // analysis mode of offline runs (3, 4, ...)
    int16_t FilterPrecisionRt;     // analysis mode of the real-time test
    int32_t NoiseIndex;            // the chosen noise sample's place in the dialog's list
    char NoiseName[kNoiseNameChars];
    // The learned snapshot, written at each learning.
    int32_t LearnedResolution;
    int16_t LearnedPrecision;
    int16_t LearnedPrecisionRt;
    int32_t LearnedIndex;
    char LearnedName[kNoiseNameChars];
    // The dialog's own settings.
    int16_t Presaudio;             // 0 "Sprache", 1 "Musik"
    int16_t Presnoise;             // 0..4, the noise type
    int16_t StrengthFine;          // -20..20
    int16_t Strength;              // 2, 4, 9
    int16_t Stren;                 // 1..3
    int16_t Res;                   // 1 2048, 2 4096, 3 8192
};
extern NoiseRemovalState NoiseState;

// 1 with a noise sample, 2 without ("nur Rauschentfernung").
extern int32_t NoiseRemovalMode;
// 1 while the work buffers exist.
extern int32_t NoiseBuffersReady;
// The noise project the dialog chose (null: none); read by the real-time test.
extern ProjektInfo* NoiseSampleProject;

// The values of the last offline run that "Test Offline" compares with the current ones.
struct NoiseLastRun {
    int16_t FilterPrecision = -100;
    int16_t Strength = -100;
    int16_t StrengthFine = -100;
    int16_t Res = -100;
    int32_t NoiseIndex = -100;
    int32_t Resolution = -100;
    int32_t Mode = -100;
};
extern NoiseLastRun LastNoiseRun;
// Whether the current settings equal the last offline run's (the four parameters against
// their saved copies).
bool NoiseRunMatchesLast();

// The transform size of a Res value (1 2048, 2 4096, 3 8192; anything else 4096).
int32_t NoiseResolutionOfRes(int32_t res);

// The work buffers, all or none; the profiles and time states start at 0.
int AllocNoiseRtBuffers();
void FreeNoiseRtBuffers();
// The three profiles and the two time states (null while the buffers do not exist).
float* NoiseProfile(int which);  // 0 left, 1 right, 2 mean
float* NoiseTimeState(int channel);

// ProfileDirty = 0 when the learned snapshot equals the current values, else 1.
void CheckNoiseProfileCurrent();
// Learns one channel of the noise record into `profile`: step 1 or 2 (interleaved), offset 0
// or 1 (the right half). 1, or 0 when the analysis failed.
int LearnNoiseProfile(SampleInfo* noise, int32_t noiseCount, float* profile, int32_t step, int32_t offset);
// The weighted overlap-add analysis behind LearnNoiseProfile; 1, or 0 when a sample pointer
// cannot be made. Uses Resolution and the analysis mode of the current run.
int AnalyseNoiseSpectrumWola(SampleInfo* noise, int32_t noiseCount, float* profile, int32_t step, int32_t offset);
// The averaged magnitude spectrum of one channel's stretch `start`, `length` (frames of the
// channel; `projectLength` its end) into the SpectrumCurve of the current Mode's curve set, at
// Resolution points with the hop of Analyse_Precision (0 n, 1 n/2, 2 n/8) and, for
// Analyse_Accuracy 2, Hann weights. A frame that would run past the end repeats the samples it
// has. The first channel of a pair (channelIndex 0 of channelCount 2) clears the curve and adds;
// the second adds and averages; a single channel clears, adds and averages: bins at or below 1
// become 1, then divided by the frames (twice the frames when Channels is 3) and times 100 / n.
// A stretch shorter than n says so (message 201 at 2048 points, else 200; once, at the first
// channel) and is analysed anyway. 1, or 0 when a sample pointer cannot be made; 1 without a curve store.
int AnalyseNoiseSpectrum(SampleInfo* record, int32_t start, int32_t length, int32_t projectLength,
                         int32_t channelIndex, int32_t channelCount, int32_t stride, int32_t offset);
// The noise sample's spectrum for the display curves: by Mode, 1 the first 2 x `seconds` (at
// most the project), 2 the first `seconds`, 3 the `seconds` ending at the range's end (2 and 3
// at most half the project), each channel in the layouts of the profile learning. Nothing while
// the work buffers do not exist. 1, or 0 when a channel could not be read.
int AnalyseNoiseForDisplay(ProjektInfo* project, float seconds);
// The static set's FilterCurve = its SpectrumCurve x NoiseStrength, smoothed across frequency by
// Smooth bins when Smooth is above 0.
void UpdateNoiseDisplayCurve();
void AverageNoiseProfiles();
void SpreadMeanProfile();
void ClearNoiseProfile(float* profile);

// The clean-up steps; n is the transform size, the arrays hold n/2 values.
void GateIsolatedBins(float* gains, float* scratch, const float* residual, int32_t n);
void SmoothGainsAcross(float* gains, float* scratch, int32_t n, int32_t width);
void SmoothCurveAcross(float* curve, float* scratch, int32_t n, int32_t width);
void SmoothGainsOverTime(float* gains, float* state, int32_t n);

// One spectral block of one channel (frame of n time samples, room for n + 2 floats),
// returned as n processed time samples. magnitudes: n/2 + 1 floats of scratch.
void NoiseRtProcessBlock(float* frame, int32_t n, float* magnitudes, const float* profile, float* timeState);
// The engine's mode-3 stage, and installing it.
void NoiseRemovalStage(float* frame, int32_t n, int32_t channel, float* scratch1, float* scratch2);
void InstallNoiseRemovalStage();

// The engine of type 34: learns when needed, then runs the block engine over [start, end) in
// mode 3. In real time (the test) the range comes from the engine's control. 1, or 0 when the
// engine could not run.
int ApplyNoiseRemoval(ProjektInfo* target, ProjektInfo* noise, int32_t start, int32_t end);
// One buffer of the real-time test (unit mode 32): 1 when it filled the unit's next buffer,
// 0 when the unit has no project.
int NoiseRemovalTestBufferRun(PU* unit);
// The noise project of the next run: the wave project of the chosen noise-sample name, null in
// mode 2 or when no such project is open.
ProjektInfo* NoiseRemovalNoiseProject();
// The launcher's engine of type 34 (the noise sample is NoiseSampleProject); a real run frees
// the work buffers at its end, a preview keeps them for the dialog.
int NoiseRemovalEngine(const EffectRun& run);

// Noise type and recording type applied to the parameters (the dialog's two combos).
void ApplyNoisePreset();
// NoiseStrength = (StrengthFine + 20) x 0.25.
void SetStrengthFromFine();
// The first-open defaults of the dialog's settings.
void SetNoiseRemovalFirstOpenDefaults();

// The noise removal's presets, "*.nrd": INI files with one section "Denoising" holding
// "Presaudio", "Presnoise", "PrecisionRT", "Precision", "StrengthFine", "Strength", "Stren",
// "Res", "Attack", "Release", "Smooth", "MixZub50", "Histo", "Scalex", "Scaley", each a whole
// number. A preset is read and checked whole before any of it is used.
struct NoiseRemovalPreset {
    int32_t nr_Presaudio, nr_Presnoise, nr_PrecisionRt, nr_Precision, nr_StrengthFine, nr_Strength,
        nr_Stren, nr_Res, nr_Attack, nr_Release, nr_Smooth, nr_Mix, nr_Histo, nr_Scalex, nr_Scaley;
};
NoiseRemovalPreset CurrentNoiseRemovalPreset();
// False (and *out untouched) when the file holds none of the keys, or a value is not a whole
// number or outside what the dialog can set. A key "Mix" with any value but 999 sets Mix 40.
bool ReadNoiseRemovalPreset(const char* path, NoiseRemovalPreset* out);
// Writes the section, the file replaced whole; 1 when written.
int WriteNoiseRemovalPreset(const char* path, const NoiseRemovalPreset& preset);
void ApplyNoiseRemovalPreset(const NoiseRemovalPreset& preset);
