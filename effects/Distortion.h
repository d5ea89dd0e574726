#pragma once
// The distortion curve shared by the dynamics processor and the mixer's dynamics sections: a
// soft saturation above a threshold for positive drive, a quadratic expansion for negative
// drive. It exists as a lookup table of output magnitudes indexed by an input magnitude in
// 16-bit units, which saves a square root per sample, and as direct per-sample forms for the
// mixer's per-track stage. Also the peak magnitudes of buffers that the level displays use.
// Any thread for the direct forms and peaks; the tables belong to their records.

#include <cstdint>
#include <string>

struct DynamicsParams;
struct DynamicsSection;

inline constexpr int32_t kDistortionTableSize = 32768;
inline constexpr int32_t kDistortionTableBytes = kDistortionTableSize * 2;

// The curve's constants for drive d (percent) and threshold t (dB), as the table and the direct
// forms use them. fullScale16: B in 16-bit units (x 32768), else in float units.
struct DistortionShape {
    float sh_A = 1.0f;  // gain of the linear part, 10^(d / 100)
    float sh_B = 0.0f;  // threshold, 10^(t / 20) (x 32768)
    float sh_K = 0.0f;  // knee on the input side, B / A
    float sh_L = 1.0f;  // (100 - d) / 100
    float sh_S = 0.0f;  // d / 100
    float sh_L2 = 1.0f; // negative drive: (100 + d) / 100
    float sh_S2 = 0.0f; // negative drive: -d / 100
};
DistortionShape MakeDistortionShape(int32_t drive, int32_t thresholdDb, bool fullScale16);

// Fills `table` (kDistortionTableSize entries) for a drive that is not 0.
void FillDistortionTable(int16_t* table, int32_t drive, int32_t thresholdDb);

// The record's table for its distortion level and threshold: drive 0 frees it and clears the
// pointer; otherwise it is allocated when missing (left alone when that fails) and filled.
void BuildCompressorCurve(DynamicsParams* params);
// The same for a mixer section's curve, in the form the engine's compressor-curve service takes:
// returns the filled table (reusing `curve`), or null after freeing `curve` for drive 0.
int16_t* BuildSectionCompressorCurve(int32_t drive, int32_t thresholdDb, int16_t* curve);
// Frees the record's table and clears the pointer.
void FreeCompressorCurve(DynamicsParams* params);

// The curve applied directly, in place, from the section's distortion level and threshold.
// Nothing happens for a count of 0, a null buffer or drive 0.
void ApplyDistortion16(const DynamicsSection* section, int16_t* samples, int32_t count);
void ApplyDistortionFloat(const DynamicsSection* section, float* samples, int32_t count);

// The largest magnitude; -32768 counts as 32767. count >= 1.
int32_t PeakAbs16(const int16_t* samples, int32_t count);
// The largest magnitude; 0.0 for count <= 0.
float PeakAbsFloat(const float* samples, int32_t count);

struct LevelDisplay;

// The level an effect dialog's display shows for a peak: 20 x log10(peak / full scale) in dB,
// -100 dB for silence and anything quieter (the displays' floor); a peak above full scale
// reads above 0 dB.
inline constexpr float kLevelFloorDb = -100.0f;
float PeakDb(double peak, double fullScale);
// Hand the peak of a buffer to a level display (nothing for a null or absent display, x
// position 0, or a count below 1): 16-bit samples against 32767 (-32768 counts as 32767), float
// samples against 1.0, and float samples in another scale after multiplying by `scale` (values
// in the 16-bit scale with 1/32768).
void PeakDb16(LevelDisplay* display, const int16_t* samples, int32_t count);
void PeakDbFloat(LevelDisplay* display, const float* samples, int32_t count);
void PeakDbFloatScaled(LevelDisplay* display, const float* samples, int32_t count, double scale);
// The text a display shows: "%.1f dB" (a level that rounds to zero reads "0.0 dB", not "-0.0").
std::string LevelDisplayText(float db);
// A level already in dB (the mean gain of a test buffer, the mixer's readings).
void SetLevelDisplay(LevelDisplay* display, double db);
