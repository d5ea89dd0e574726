#pragma once
// The simple destructive operations on the range of a wave project that run straight from a
// document command: amplitude doubling and halving, phase inversion, reversing,
// differentiating, halving and doubling the sample count, and DC removal (effect type 8 of the
// launcher); and the mixing kernels other code calls.
//
// Every operation works on all channel records of the project through virtual sample pointers
// and on 8-bit, 16-bit and float data (24- and 32-bit samples are held as floats of ±1.0).
// Integer results are clamped to the record's limits; float results are stored as they are.
// Positions are frames; an interleaved stereo record is processed value by value over twice
// the frames. The undo copy is taken before the data change, so undo restores the range
// exactly. Escape stops the loops; what was processed stays processed and the undo copy takes
// it back. GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// Undo codes (the caller value of the undo entry) and progress texts.
inline constexpr int32_t kUndoAmplitude = 50;
inline constexpr int32_t kUndoInvert = 11;
inline constexpr int32_t kUndoReverse = 47;
inline constexpr int32_t kUndoDifferentiate = 59;
inline constexpr int32_t kUndoHalve = 52;
inline constexpr int32_t kUndoDouble = 53;
inline constexpr int IdsChangingAmplitude = 61327;  // "Beim Ändern der Amplitude"
inline constexpr int IdsInverting = 61328;          // "Beim Invertieren"
inline constexpr int IdsReversing = 61329;          // "Beim Umkehren"
inline constexpr int IdsHalving = 61330;            // "Beim Halbieren"
inline constexpr int IdsDoubling = 61331;           // "Beim Verdoppeln"
inline constexpr int IdsMixing = 61323;             // "Beim Mischen"
inline constexpr int IdsSearchingDc = 267;          // "Suche nach Gleichspannungsanteil..."
// "Entferne Gleichspannungsanteil" has no id of its own in the string table (266 is taken), so
// the removal shows the search's text.
inline constexpr int IdsRemovingDc = IdsSearchingDc;
inline constexpr int IdsUsedByVipNoGrow = 61258;
inline constexpr int IdsAllProjectsWarning = 65422;  // "Diese Operation verändert alle Wave-Projekte ..."
inline constexpr int IdsProceed = 182;               // "Fortsetzen"
inline constexpr int IdsCancelQuestion = 61368;      // "Abbruch"

// Each returns 1 when it did its work, 0 when it refused (after its message) or did nothing.
// direction +1 doubles, -1 halves.
int ScaleAmplitude2(ProjektInfo* project, int direction);
// mask 3 both channels, 1 left, 2 right.
int InvertPhase(ProjektInfo* project, int mask);
int ReverseRange(ProjektInfo* project);
// 16-bit and float records only; 8-bit records stay as they are.
int DifferentiateRange(ProjektInfo* project);
// The whole project at half the rate, each frame the average of two.
int HalveSampleCount(ProjektInfo* project);
// On a VIP the sample count goes down with every open wave project it uses: after the
// all-projects warning each is halved, the objects of every VIP that play it follow, and the
// VIP's length, rate, positions and curves are halved. 0 when refused: a read-only source
// (message 605) or the warning declined. There is no undo for the VIP.
int HalveVipSampleCount(ProjektInfo* vip);
// The whole project at twice the rate: every odd frame an input frame, every even frame the
// average of its neighbours (frame 0 repeats input frame 0).
int DoubleSampleCount(ProjektInfo* project);
// Subtracts each channel's mean over [left, right); the launcher has taken the undo copy.
int RemoveDCOffset(ProjektInfo* project, int32_t left, int32_t right);

// Kernels (positions and counts are values of the records) -----------------------------------
// d := (d + s) / 2 for count values from the same position (integers: arithmetic shift).
void MixSampleInto(SampleInfo* source, SampleInfo* destination, int32_t from, int32_t count);
// d := d + s, clamped for integer records.
void MixWithClip(SampleInfo* source, SampleInfo* destination, int32_t sourceFrom, int32_t destinationFrom,
                 int32_t count);
// x := x + offset for every step-th value of [from, from + count), clamped.
void AddOffset(SampleInfo* record, int32_t from, int32_t count, double offset, int32_t step);
// The mean of every step-th value from "from" below "to".
double GetMeanValue(SampleInfo* record, int32_t from, int32_t to, int32_t step);
