#pragma once
// The operations on the working curve store behind the FFT filter's buttons and its gain:
// each works on the CurveSet of the current Mode (static, start or end) over half the
// displayed resolution, except where it says all three sets. Nothing happens while the store
// is missing (CurvesValid 0).
//
// The FilterCurves carry the output gain: Volold is the factor multiplied into all three, so
// the engine needs no gain stage of its own and the graph shows the curve as it will act.
//
// GUI thread only, like the store.

#include <cstdint>

// Bins the operations visit: half the displayed resolution, never more than the store holds.
int32_t CurveOpBins();

// TargetCurve := SpectrumCurve, FilterCurve := 1.0.
void ResetCurveToFlat();
// FilterCurve := 1 / FilterCurve (a gain of 0 counts as -120 dB), TargetCurve := product,
// then PreventClipping.
void InvertFilterCurve();
// Scales the current set down when its filtered sum (taken without the output gain) exceeds
// the larger of the static and the end spectrum's sums; louder curves than the analysed
// material would clip.
void PreventClipping();
// PreventClipping for the static, start and end set in turn; Mode comes back as it was.
void PreventClippingInEverySet();
// "Analyse->Filter": FilterCurve := SpectrumCurve, every TargetCurve recomputed, then
// PreventClipping.
void AnalysisToFilter();
// Edit_Mode 2: each set's TargetCurve := SpectrumCurve x FilterCurve. Edit_Mode 3 (the target
// is what was drawn): where the static FilterCurve is exactly 1.0 each set's TargetCurve takes
// its SpectrumCurve, elsewhere each FilterCurve := TargetCurve / SpectrumCurve.
void RecomputeCurveProducts();
// The same for the static set alone.
void RecomputeStaticProduct();
// One set's pair carried from the resolution in use (m) to Resolution (n): upward each old
// value repeated n/m times, downward each group of m/n values averaged; nothing at n = m.
void ResampleCurvePair(const float* oldTarget, const float* oldFilter, float* newFilter, float* newTarget,
                       int32_t m, int32_t n);
