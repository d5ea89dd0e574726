#pragma once
// Time stretching without a change of pitch, and the pitch shift built on it.
//
// The splice stretch copies the source sample by sample and, whenever enough surplus (when
// shortening) or deficit (when lengthening) has built up, skips or repeats a stretch of at least
// the segment length with a linear crossfade. Its bookkeeping is a fixed-point accumulator with
// 20 fractional bits, so the splice points are the same on every machine. It suits loops and
// songs; the phase vocoder (effects/PhaseVocoder.h) is the smoothed method.
//
// EffectTimeStretch (effect type 15) and EffectPitchShift (16) are the engines the effect
// launcher runs on a copy: they write after the project's old end and the launcher moves the
// result into place. The pitch shift stretches by 1 / x into scratch room behind its output and
// resamples that back to the range's length, which raises the pitch by 1 / x.
//
// GUI thread only; a cleared ContinueFlag ends a kernel after the current element.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// The splice stretch of frames [a, b) of src to frame c of dst by x: int(k x (b - a) x x)
// values, the last of which are the source's last samples (the tail is filled through a
// crossfade). The segment length is in samples; 0 splices at every whole surplus sample. Nothing
// is written for x above 250 or x of 0 or less. 8-, 16-bit and float records alike.
void SpliceStretchRange(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x,
                        int32_t segment);
void Stretch16SpliceRange(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x);
void StretchFloatSpliceRange(SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c, double x);
// The whole 8-bit channel into a new channel from 0; it stops where a splice would run past
// either end and leaves the rest of the new channel silent.
void Stretch8Splice(SampleInfo* src, SampleInfo* dst, double x);

// The engines of effect types 15 and 16 (factor: StretchFactor; method, block and taps:
// CurrentResampleParams; segment: SpliceSegmentLength). Always 1.
int EffectTimeStretch(ProjektInfo* target, ProjektInfo* source, int32_t a, int32_t b, int32_t c);
int EffectPitchShift(ProjektInfo* target, ProjektInfo* source, int32_t a, int32_t b, int32_t c);

// Stretches one channel record of the source by x into the target's record from frame c with
// the current method (8-bit records are left alone).
void StretchRecord(ProjektInfo* source, SampleInfo* src, SampleInfo* dst, int32_t a, int32_t b, int32_t c,
                   double x);
