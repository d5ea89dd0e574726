// The engine's inner loops: varispeed resamplers, channel operations, gains and gain ramps, the
// 16-bit and float mixing kernels of the track mixer, and the reverse, silence and shift
// routines of the play path.
//
// Plain functions over raw buffers: no allocation, no projects, every state in the caller's
// records. Three output layouts occur, named by the unit's pu_Kernel: 16-bit words, packed
// 24-bit (3 bytes little-endian) and 32-bit words; stereo is always interleaved left, right.
//
// Integer arithmetic saturates wherever a sum can leave the sample range: a wrapped sum is a
// full-scale click, never what a mix means. Resampler differences are formed wide enough for the
// whole range of their layout.
//
// GUI thread (the play cycle) or a render loop; no kernel keeps hidden state except the two
// global block-resampler states of the recording's rate conversion.
#pragma once

#include <cstdint>

#include "engine/play/Units.h"

// While set, the 16-bit mixing kernels store into the accumulator instead of adding (the first
// track that covers the buffer).
extern int32_t TrackBufferCovered;

// ---- Varispeed resamplers (linear interpolation, 16.16 step = speed x 65536 truncated) -------

// count: 16-bit values; output frames = count / 2.
void ResampleStereo16(Resample16State& state, int32_t count, uint32_t step);
// count: output samples.
void ResampleMono16(Resample16State& state, int32_t count, uint32_t step);
// Packed 24-bit; output frames (stereo) or samples (mono) = count / 2.
void ResampleStereo24(Resample24State& state, int32_t count, uint32_t step);
void ResampleMono24(Resample24State& state, int32_t count, uint32_t step);
// 32-bit words; output frames (stereo) or samples (mono) = count / 2.
void ResampleStereo32(Resample24State& state, int32_t count, uint32_t step);
void ResampleMono32(Resample24State& state, int32_t count, uint32_t step);

// Resamples count / 2 output frames of the unit's layout from source into target through the
// unit's own state (its phase and previous frame carry over to the next call); the source frames
// consumed. An unknown layout does nothing and returns count.
int32_t ResampleInterp(PU* unit, void* target, const void* source, int32_t count, double speed,
                       int32_t channels);
// The same on the recording's global states (one for 16-bit, one shared by 24 and 32 bits).
int32_t ResampleBlock16(int16_t* target, const int16_t* source, int32_t count, double speed, int32_t channels);
int32_t ResampleBlock24(uint8_t* target, const uint8_t* source, int32_t count, double speed, int32_t channels);
int32_t ResampleBlock32(int32_t* target, const int32_t* source, int32_t count, double speed, int32_t channels);
// Starts the block resamplers afresh (phase 0, previous frame silence).
void ResetBlockResamplers();

// ---- Channel operations (16-bit; counts in 16-bit values, frames = count / 2) -----------------

void InterleaveStereo16(const int16_t* left, const int16_t* right, int16_t* target, int32_t count);
void DeinterleaveStereo16(const int16_t* source, int16_t* left, int16_t* right, int32_t count);
// left = right = (left >> shift) + (right >> shift), saturated.
void SumToMonoShift16(int16_t* buffer, int32_t count, int32_t shift);
void SumToMono16(int16_t* buffer, int32_t count);
// Negates the left sample of each of frames stereo frames (-32768 stays -32768).
void InvertPhase16(int16_t* buffer, int32_t frames);
void SplitStereo16(const int16_t* source, int16_t* left, int16_t* right, int32_t count);
// The wider layouts: count in samples of one channel, frames = count / 2 like the 16-bit form.
void InterleaveStereo24(const uint8_t* left, const uint8_t* right, uint8_t* target, int32_t count);
void InterleaveStereo32(const int32_t* left, const int32_t* right, int32_t* target, int32_t count);
// Sum and halve for the wider layouts (the mono switch), frames stereo frames.
void SumToMono24(uint8_t* buffer, int32_t frames);
void SumToMono32(int32_t* buffer, int32_t frames);

// ---- Gains (16-bit, in place, clipped) --------------------------------------------------------

// sample = (sample x gain) >> 16, gain in 16.16.
void ApplyGain16(int16_t* buffer, int32_t n, int32_t gain);
// The gain runs linearly from `from` towards `to` (16.16) over n samples in 32.32 steps.
void GainRampCore16(int16_t* buffer, int32_t n, int32_t from, int32_t to);
// GainRampCore16 from volume x a / 16384 to volume x b / 16384 (rounded).
void GainRamp16(int16_t* buffer, int32_t n, int32_t a, int32_t b, int32_t volume);

// ---- 16-bit mixing of one track into a stereo accumulator -------------------------------------
// pan -32768 (full left) .. 0 .. 32767 (full right); the source is shifted right by `shift`
// first; count in 16-bit values of the accumulator (frames = count / 2).

void MixStereo16(const int16_t* source, int16_t* accumulator, int32_t count, int32_t pan, int32_t shift);
void MixMono16(const int16_t* source, int16_t* accumulator, int32_t count, int32_t pan, int32_t shift);
// Ramped pan: the named channel's Q15 factor runs from a to b over `frames` frames; the other
// channel is taken at 1.0.
void MixStereo16RampLeft(const int16_t* source, int16_t* accumulator, int32_t frames, int32_t a, int32_t b, int32_t shift);
void MixStereo16RampRight(const int16_t* source, int16_t* accumulator, int32_t frames, int32_t a, int32_t b, int32_t shift);
void MixMono16RampLeft(const int16_t* source, int16_t* accumulator, int32_t frames, int32_t a, int32_t b, int32_t shift);
void MixMono16RampRight(const int16_t* source, int16_t* accumulator, int32_t frames, int32_t a, int32_t b, int32_t shift);
// Float mono into a float stereo accumulator, always adding; count / 2 frames.
void MixMonoFloat(const float* source, float* accumulator, int32_t count, int32_t pan);

// ---- Reverse, silence and shift routines of the play path -------------------------------------

void ReverseSamples16Mono(int16_t* buffer, int32_t n);
void ReverseSamples16Stereo(int16_t* buffer, int32_t n);   // n samples: n / 2 frames
void ReverseSamples24Mono(uint8_t* buffer, int32_t n);
void ReverseSamples24Stereo(uint8_t* buffer, int32_t n);
void ReverseSamples32Mono(int32_t* buffer, int32_t n);
void ReverseSamples32Stereo(int32_t* buffer, int32_t n);
// Picks the reverse routine by the unit's layout and channel count; frames of the buffer.
void ReverseUnitBuffer(const PU* unit, void* buffer, int32_t frames);

// Zeroes n samples from sample index `index` in the unit's layout.
void SilenceFrames(const PU* unit, void* buffer, int32_t n, int32_t index);
// Silence for `frames` frames at pu_WriteIndex in every channel buffer; pu_WriteIndex += frames.
void SilenceUnitFrames(PU* unit, int32_t frames);
// Copies n samples from index `from` to index `to`, lowest first (to > from repeats the pattern
// of length to - from).
void ShiftFramesForward(const PU* unit, void* buffer, int32_t n, int32_t from, int32_t to);
void ShiftUnitFrames(PU* unit, int32_t n, int32_t from, int32_t to);
// Copies n 16-bit samples downward, from index from - 1 and to - 1 towards lower indices.
void ShiftFramesBack16(int16_t* buffer, int32_t n, int32_t from, int32_t to);
// The same in any layout, on every channel buffer of the unit (frames, scaled by the record's
// channels).
void ShiftUnitFramesBack(PU* unit, int32_t n, int32_t from, int32_t to);
