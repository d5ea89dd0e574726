#pragma once
// Declipping: stretches of a range where the signal was clipped are found and replaced by a
// cubic through two samples before and two samples after them.
//
// A channel is scanned sample by sample (an interleaved stereo record one half after the
// other). A run starts at the first sample beyond the clip level C; once it is at least the
// minimum run long it counts as clipping, and it ends when the signal has moved steadily back
// from the clip for N + 1 samples (strictly falling after a positive clip, strictly rising
// after a negative one). The run and those samples are then replaced by the cubic through the
// sample three before the run, the one just before it, the oldest steady sample and the
// current one. Runs longer than 1000 samples are left alone.
//
// Reconstructed peaks can lie above full scale. With bit 0 of the flags a first pass computes
// every reconstruction without writing it and scales the channel down so that the highest
// one fits; the repair pass then runs with the clip level scaled alike.
//
// Settings live for the program run. GUI thread only.

#include <cstdint>
#include <span>

struct EffectRun;
struct ProjektInfo;
struct SampleInfo;

struct DeclipSettings {
    int32_t ds_MinRun = 3;        // clipped samples in a row that count as clipping
    double ds_ClipLevel = -0.1;   // dB below full scale
    int32_t ds_Steady = 1;        // N: samples after a run that must move steadily back (1..18)
    int32_t ds_Flags = 1;         // bit 0: scale so that repaired peaks stay below full scale
};

inline constexpr int32_t kDeclipMaxRun = 1000;
inline constexpr int32_t kDeclipMaxSteady = 18;
inline constexpr int32_t kDeclipFlagScale = 0x1;

extern DeclipSettings gDeclipSettings;
// The state of one run: the program-wide scale (1.0 at its start) and the repairs counted.
extern double DeclipScale;
extern int32_t DeclipRepairCount;

// The cubic through (x1, y1) .. (x4, y4) in Newton form, evaluated at 0 .. n - 1 into out
// (n values); stops early when ContinueFlag is cleared. Nothing when two x coincide.
void DeclipCubic(float* out, int32_t n, double x1, double y1, double x2, double y2, double x3, double y3,
                 double x4, double y4);

// The scan's state for one channel (exposed for the tests).
struct DeclipScanner {
    double dc_Clip = 0.0;
    int32_t dc_MinRun = 3;
    int32_t dc_Steady = 1;
    float dc_Window[kDeclipMaxSteady + 1] = {};
    float dc_P0 = 0.0f, dc_P1 = 0.0f, dc_P2 = 0.0f;
    int32_t dc_State = 0;       // 0 normal, 1 candidate, 2 clipped
    int32_t dc_RunStart = 0;
    int32_t dc_RunLength = 0;
    float dc_Buffer[kDeclipMaxRun];

    // The steadiness test of a sample after a run: x enters the window's newest place; success
    // when the window is strictly falling (p0 > 0), strictly rising (p0 < 0) or p0 is 0. On
    // failure the window moves on by one.
    bool SteadyCheck(float x);
    // One sample at position i; returns the length of a reconstruction left in dc_Buffer for
    // positions dc_RunStart .., or 0.
    int32_t Step(int32_t i, float x);
};

// Pass 1 (only with flag bit 0): scans the record's [start, start + frames) for the highest
// reconstruction and multiplies the stretch by the program-wide scale when it must shrink.
void Declip(SampleInfo* record, int32_t start, int32_t frames);
// Pass 2: writes every reconstruction of at most 1000 samples with dither and counts it.
void DeclipRepair(SampleInfo* record, int32_t start, int32_t frames);
// The dispatcher's entry for effect type 10: both passes on every channel record of the
// project over [first, first + frames), then overviews, redraw, save and "Clippings: %ld" in
// pane 2 of the status bar. 1.
int ApplyDeclip(ProjektInfo* project, int32_t first, int32_t frames);
int DeclipEngine(const EffectRun& run);

// The text of the status bar after a run.
inline constexpr const char* kClippingsText = "Clippings: %ld";
inline constexpr int IdsDeclipPass1 = 285;  // "Declipping (Teil 1 von 3) "
inline constexpr int IdsDeclipPass2 = 286;  // "Declipping (Teil 2 von 3) "

// "*.dcl" setups: section "Declipping", keys "Samples", "dB", "Smooth", "Flags". Reading is
// whole or nothing: false, with *out untouched, when a value present is not a number or lies
// outside what the dialog can set (minimum run 0..30, level -100..100 dB, steady count 1..18).
bool ReadDeclipSetup(const char* path, DeclipSettings* out);
int WriteDeclipSetup(const char* path, const DeclipSettings& settings);
