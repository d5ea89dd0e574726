#pragma once
// Normalizing (effect type 1), the object normalizing of VIPs, the channel swap of stereo wave
// projects (effect type 9) and the scaling of old float data by 1/8388607.
//
// Normalizing measures the peak of the range (or of the source stretches of all selected
// objects of a VIP) and multiplies every sample by one factor so that the peak reaches
// NormalizePercent of full scale. Peaks are in the units of the data: 8-bit -128..127, 16-bit
// -32768..32767, float data (held as ±1.0) in units of 8388607. Long ranges are measured from
// the first overview level, which holds the largest magnitude of every 128 values.
// GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// Target peak in percent of full scale (0..400, 100 at start-up) and the peak the dialog
// measured last.
extern float NormalizePercent;
extern int32_t NormalizePeak;

inline constexpr int IdsOnlyZeros = 265;         // "Der markierte Bereich enthält nur Nullen!"
inline constexpr int IdsSearchingPeak = 61325;   // "Suche Maximum"
inline constexpr int IdsNormalizing = 61326;     // "Beim Normalisieren"
inline constexpr int IdsSwapping = 284;          // "Vertausche linken und rechten Kanal..."
inline constexpr int IdsObjectNormalizing = 506; // "Objekt-Normalisierung"
inline constexpr int IdsMonoSwap = 61976;        // "Cannot switch Channels in a mono project!"
inline constexpr int32_t kUndoFloatScaling = 44;

// Full scale of a channel record: 127, 32767, or 8388607 for 24-bit and float records.
int32_t FullScaleValue(const SampleInfo* record);
// The largest magnitude of frames [from, to) of the record, float data in units of 8388607.
double FindPeak(SampleInfo* record, int32_t from, int32_t to);
int32_t ProjektPeak(ProjektInfo* wave, int32_t from, int32_t to);
int32_t ObjectsPeak(ProjektInfo* vip);
// The factor every sample of the record is multiplied by for the peak and percent.
float NormalizeFactor(const SampleInfo* record, int32_t peak, float percent);

// What the dialog runner does before the dialog: measures the peak of the wave project's range
// or of the VIP's selected objects into NormalizePeak; 0 after message 265 when it is 0.
int PrepareNormalize(ProjektInfo* project);
// The full-scale value the dialog compares with: the first channel record's, on a VIP the first
// selected object's source record's (32767 when there is none).
int32_t NormalizeReferenceFullScale(const ProjektInfo* project);
// The level change the dialog shows, 20 log10(full × percent / (peak × 100)), as "%+3.3f dB",
// or "-90 dB" for percent 0 or below.
void FormatNormalizeDifference(int32_t full, int32_t peak, double percent, char* out, int size);

// 1, or 0 for an empty range (after its message). Peak 0 changes nothing.
int NormalizeInPlace(ProjektInfo* project, int32_t peak);
int NormalizeToCopy(ProjektInfo* source, ProjektInfo* destination, int32_t left, int32_t right, int32_t offset,
                    int32_t peak);
// Every selected object gets the gain that brings the common peak to full scale; the audio
// stays as it is. 0.
int NormalizeObjects(ProjektInfo* vip);
// Exchanges left and right over [left, right). 0 for a null project, an empty range or a mono
// project (after saying why).
int SwapChannels(ProjektInfo* project, int32_t left, int32_t right);
// Multiplies every value of every 32-bit record by 1/8388607.
void ScaleFloatProjekt(ProjektInfo* project);
// The float scaling command: write check, undo copy of the whole project, ScaleFloatProjekt.
int FloatScalingCommand(ProjektInfo* project);
