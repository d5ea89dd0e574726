// Band-split block routines: moving audio between sample records or memory buffers and float
// work blocks, and splitting, delaying, aligning and recombining frequency bands block by block.
// The master's multiband dynamics and stereo enhancer are built from them; the plug-in host and
// the streaming resampler use the block reader and writer.
//
// A float block holds interleaved stereo frames (left, right) unless a routine says otherwise,
// in the 16-bit scale: full scale is ±32768 whatever the source format (float data is
// multiplied by 32768 on the way in and divided by it on the way out). A frame count counts
// pairs; a block of n frames holds 2n floats.
//
// A ring is a delay line exactly one block long (2 × frames floats) whose contents carry over
// from call to call: its owner passes the same frame count on every call. Every block, ring,
// filter history and scratch array belongs to the caller; the routines keep no state and
// allocate nothing (the record-mode reader and writer aside, which create sample pointers).
//
// Lossless splitting: FirFilterBandBlock rounds its output to 1/128 of a 16-bit step. Band
// values then lie on one grid on which float sums and differences below 2^17 are exact, so a
// split of 16-bit audio adds up to the delayed input value for value, and the rounding stays
// at the level of float rounding at full scale (about -140 dB).
//
// ContinueFlag (the store's abort flag) is read as each routine starts: when it is 0 the routine
// does nothing. Nothing in these loops can clear it meanwhile, as they run on the GUI thread.
//
// GUI thread only (the plug-in host's renderer may call the writer on its delivery thread).
#pragma once

#include <cstdint>

struct SampleInfo;

// The most taps a band filter takes, and the floats of its histories and tap storage.
inline constexpr int32_t kMaxBandTaps = 1000;
inline constexpr int32_t kBandFilterFloats = 1100;

// One FIR of a band split: the taps, kept reversed for the inner loop, and one history per
// channel. The owner provides the three arrays of kBandFilterFloats floats each.
struct BandFilter {
    float* bf_Taps;        // reversed: bf_Taps[j] = h[bf_TapCount - 1 - j]
    int32_t bf_TapCount;   // 1 .. kMaxBandTaps; 0 = the filter outputs silence
    float* bf_History[2];  // left, right: the last bf_TapCount - 1 inputs, oldest first
};

// Installs count taps h[0..count-1] (clamped to 1 .. kMaxBandTaps) and clears both histories.
void SetBandFilterTaps(BandFilter* filter, const float* taps, int32_t count);
// Clears both histories.
void ClearBandFilterHistory(BandFilter* filter);

// Block reader: indices i from firstIndex to endIndex - 1 fill the destination from its
// beginning. Buffer mode (bufferMode 1): `memory` holds interleaved stereo frames, read from its
// beginning, 16-bit as they are or (sourceIsFloat) floats × 32768. Record mode (any other
// bufferMode): from an interleaved stereo record `first`, one mono record (singleChannel 1: one
// float per frame), or two mono records (left, right), at position start + i; positions at or
// past `limit` write nothing (the destination does not advance); before position 0 and without
// `memory` the frames are silence. The scale is 32768 for a float record with scaleFlag 1,
// else 1.
void ReadFloatBlock(float* destination, SampleInfo* first, SampleInfo* second, int32_t limit,
                    const void* memory, int32_t bufferMode, int32_t sourceIsFloat,
                    int32_t firstIndex, int32_t endIndex, int32_t start, int32_t singleChannel,
                    int32_t scaleFlag);

// Block writer with gain g = 10^(gainDb / 20). Buffer mode: stereo frames into `memory`, 16-bit
// clipped to ±32767 and truncated toward zero, or floats ÷ 32768 unclipped. Record mode with
// `memory`: 16-bit values clipped to the record's range; without: into the records through
// dithered sample pointers, frames before `writeBegin` skipped (above `skipFloor`), frames at or
// past `writeEnd` or `limit` dropped.
void WriteFloatBlock(const float* source, SampleInfo* first, SampleInfo* second, int32_t writeEnd,
                     int32_t writeBegin, int32_t limit, void* memory, int32_t bufferMode,
                     int32_t destinationIsFloat, int32_t firstIndex, int32_t endIndex,
                     int32_t start, int32_t skipFloor, int32_t singleChannel, float gainDb,
                     int32_t scaleFlag);

// Copies the 2 × frames values.
void CopyFloatBlock(int32_t frames, const float* source, float* destination);

// Delays the block in place by d frames through the ring (2 × frames floats) and scales it by
// gain. Needs 0 <= d < frames.
void DelayFloatBlock(int32_t frames, float* block, int32_t d, float* ring, float gain);

// output = the filter of input, each channel through its own history; then × gain² when gain is
// not 1. Scratch A holds frames + kBandFilterFloats floats, scratch B frames floats. Output may be
// the input.
void FirFilterBandBlock(int32_t frames, const float* input, float* output, float* scratchA,
                        float* scratchB, BandFilter* filter, float gain);

// output = input delayed by d frames (through the ring) minus low; then × gain² when gain is
// not 1. Needs 0 <= d < frames.
void ComplementBandBlock(int32_t frames, const float* input, const float* low, float* output,
                         int32_t d, float* ring, float gain);

// For each band k whose previous block is not null: the previous block moves forward by o_k
// frames and ends with the current block's first o_k frames; the look-ahead block gets the rest
// of the current block followed by o_k frames of silence. Needs 0 <= o_k <= frames.
void AlignBandDelays(int32_t frames, float* previous1, float* previous2, float* previous3,
                     float* previous4, const float* current1, const float* current2,
                     const float* current3, const float* current4, float* lookahead1,
                     float* lookahead2, float* lookahead3, float* lookahead4, int32_t o1,
                     int32_t o2, int32_t o3, int32_t o4);

// The multiband engine's band sum for its band layout: 1 = bands 1 + 2, 2 = 1 + 2 + 3,
// 3 = 1 + 2 + 3 + 4; any other layout writes nothing.
void SumMultibandBands(float* output, const float* band1, const float* band2, const float* band3,
                       const float* band4, int32_t frames, int32_t layout);

// The stereo enhancer's sum: nothing for singleChannel 1; with monitorOn 1 a copy of band 1, 2
// or 3 as `monitoredBand` says (nothing for another value); else band 1 + band 3 + band 2.
void SumBands(float* output, const float* band1, const float* band2, const float* band3,
              int32_t frames, int32_t singleChannel, int32_t monitoredBand, int32_t monitorOn);

// The FIR's inner loop on one channel: out[i] = Σ_j reversedTaps[j] × x[i + j] for i < count,
// rounded to the band grid; x holds taps - 1 + count values. The vector kernels run where the
// processor has them; the benchmarks and tests pick one.
enum class FirKernel { Scalar, Sse, Avx2 };
FirKernel BestFirKernel();
void FilterBandChannel(FirKernel kernel, const float* reversedTaps, int32_t taps, const float* x,
                       float* out, int32_t count);
