#pragma once
// The FFT noise reduction (effect type 5, "&Rauschunterdrückung..."): spectral subtraction of a
// learned noise power spectrum from the short-time power spectrum of every channel of a range,
// each bin keeping its phase. Three precisions: "Test" (whole frames, no window), "Normal"
// (Hann frames at 50 % overlap) and "Hoch" (a weighted overlap-add filter bank at a quarter
// hop). The noise profile is learned from a noise sample (another open wave project, as a rule
// "NoiseSample") and kept across previews while the relearn rule says it still holds.
//
// DenoiseSettings and the profile are process-wide; one dialog or run at a time, GUI thread
// only, no locks.

#include <cstdint>
#include <vector>

struct EffectRun;
struct ProjektInfo;
struct SampleInfo;

inline constexpr int32_t kDenoiseNameChars = 260;

struct DenoiseSettingsRecord {
    int16_t Precision;       // 0 "Test", 1 "Normal", 2 "Hoch"
    int16_t Res;             // 1, 2, 3
    int32_t N;               // 2048, 8192, 16384 with Res
    int16_t Stren;           // 1, 2, 3
    int16_t Strength;        // 2, 4, 9 with Stren
    int16_t StrengthFine;    // -20..20
    int16_t FadeIn;          // 0, 1
    float Factor;            // the subtraction factor of the current channel run
    int16_t PresetState;     // 0 none, 1..4 the matching preset button
    int16_t Relearn;         // 1: learn the profile again
    int16_t FirstUse;        // 1 until the dialog has been opened
    char PreselectedName[kDenoiseNameChars];
    char CurrentName[kDenoiseNameChars];
    int16_t LastPrecision;
    int32_t LastN;
    char LastName[kDenoiseNameChars];
    int32_t LastSelection;
    int32_t Selection;       // the dialog's current list selection
    float FingerprintL;
    float FingerprintR;
    // The values at the last "Vorschau".
    int16_t PrevStrength, PrevPrecision, PrevStrengthFine, PrevStren, PrevRes, PrevFadeIn;
    int16_t SelectionChanged;
    int16_t OkFlag;
};
extern DenoiseSettingsRecord DenoiseSettings;

// The two profile arrays (N/2 + 1 bins each), their bin count and whether they exist.
struct NoiseProfileArrays {
    std::vector<float> L;
    std::vector<float> R;
    int32_t bins = 0;
    bool present = false;
};
extern NoiseProfileArrays ReductionProfile;
void FreeReductionProfile();

// Program-start values (the dialog's first use sets its own defaults on top).
void ResetDenoiseSettings();
// The dialog's first-use defaults: Res 2 (8192), Stren 2, Strength 4, Precision 1, FadeIn 1.
void SetDenoiseFirstUseDefaults();
// N of a Res value (1 2048, 2 8192, 3 16384).
int32_t DenoiseSizeOfRes(int32_t res);
// The attenuation A shown in the dialog: Strength + StrengthFine x 0.15015015 (fine >= 0), or
// Strength + StrengthFine x 0.081103005.
float DenoiseAttenuation();
// The subtraction factor of a precision: A x 2.5 ("Test"), 1.5 ("Normal"), 2.0 ("Hoch").
float DenoiseFactor(int32_t precision);
// The relearn rule: 0 when the profile is present and Precision, N and the current noise name
// (without regard to case) equal the last run's; else 1. Sets DenoiseSettings.Relearn.
void UpdateRelearnFlag();
// The preset button (1..4) whose row equals Precision, Res and Stren with the fine value 0;
// 0 when none.
int16_t MatchingDenoisePreset(double dialogFine);
// Applies a preset button's row (1..4): Precision, Res/N, Stren/Strength, StrengthFine 0.
void ApplyDenoisePresetButton(int button);

// The subtraction kernel, in place on a frame of N + 2 floats.
void SubtractNoiseSpectrum(float* frame, int32_t n, const float* profile, float factor);
// Learns the "Test"/"Normal" profile (adds into `profile`, N/2 + 1 bins). 1, or 0 when a
// sample pointer cannot be made.
int LearnReductionProfile(SampleInfo* noise, int32_t noiseLength, int32_t stride, int32_t offset, int32_t n,
                          int32_t precision, float* profile);
// The "Hoch" profile through the analysis half of the filter bank.
int LearnReductionProfileFilterBank(SampleInfo* noise, int32_t noiseLength, int32_t stride, int32_t offset, int32_t n,
                                    float* profile);
// The check sum of the noise channel: 1100 samples at steps of noise length / 1200 frames.
float NoiseSampleFingerprint(SampleInfo* noise, int32_t noiseLength, int32_t stride, int32_t offset);

// One channel: S, L, the noise length and the target length PL in frames. 1 when done (also
// when memory was missing and the channel stayed as it was), 0 after a reported failure.
// writeEnd: the first frame after the effect's range (-1: S + L); nothing at or after it is
// written, so that the undo copy of the range covers every change.
int NoiseReduceChannel(SampleInfo* target, SampleInfo* noise, int32_t S, int32_t L, int32_t noiseLength,
                       int32_t PL, int32_t channelIndex, int32_t channelCount, int32_t noiseStride,
                       int32_t targetStride, int32_t noiseOffset, int32_t targetOffset, int32_t writeEnd = -1);
// The "Hoch" processing of one channel.
int NoiseReduceFilterBank(SampleInfo* target, int32_t S, int32_t L, int32_t PL, int32_t stride, int32_t offset,
                          int32_t n, const float* profile, float factor);
// The edge fades of a processed channel.
void DenoiseEdgeFades(SampleInfo* target, int32_t S, int32_t L, int32_t PL, int32_t stride, int32_t offset,
                      int32_t zone, int32_t writeEnd);

// The dispatcher's entry: every channel of [start, end) of the target against the noise. 1, or
// 0 when refused (after a message).
int ApplyNoiseReduction(ProjektInfo* target, ProjektInfo* noise, int32_t start, int32_t end);
// The launcher's engine of type 5 (the noise project is the wave project of CurrentName).
int NoiseReductionEngine(const EffectRun& run);

// The presets ("*.eff", section "Denoising"): "Precision", "StrengthFine", "Strength", "Stren",
// "Res", "FadeIn", each a whole number; read and checked whole before any of it is used.
struct DenoisePreset {
    int32_t dp_Precision, dp_StrengthFine, dp_Strength, dp_Stren, dp_Res, dp_FadeIn;
};
DenoisePreset CurrentDenoisePreset();
// False (and *out untouched) when the file holds none of the keys, or a value is not a whole
// number or outside what the dialog can set.
bool ReadDenoisePreset(const char* path, DenoisePreset* out);
int WriteDenoisePreset(const char* path, const DenoisePreset& preset);
// Puts a read preset into DenoiseSettings (N follows Res).
void ApplyDenoisePreset(const DenoisePreset& preset);
