// The multiband stereo enhancer of the VIP master chain: the stereo master sum split into bass,
// middle and treble by two linear-phase FIR low-passes and their complements, each band's width
// and pan set by StereoBandKernel, the bands summed again.
//
// The split: bass = low-pass 1 of the input, rest = the input delayed by that filter's own
// delay minus bass, middle = low-pass 2 of the rest, treble = the rest delayed by filter 2's
// delay minus middle, and bass delayed by filter 2's delay; the three bands add up to the input
// delayed by D, the sum of both filter delays, value for value. The bands of the previous call
// are then moved D frames on (AlignBandDelays), so each call gives back the previous call's
// input processed: one block of latency, which the master chain hides by handing the block
// after the one it wants processed.
//
// One engine exists (gEnhancer). The master chain owns it: while gEnhancer.ew_Designed is 0 it
// copies the master record's EnhancerSettings into the working copy, allocates the buffers
// (AllocRtFxBuffers) and designs the crossovers for the project's rate; the mixer's width knob
// (en_Width) replaces the middle band's width on every block. Audio inside is interleaved stereo
// in the 16-bit scale (engine/kernels/BandBlocks.h).
//
// GUI thread only; only AllocRtFxBuffers and DesignEnhancerCrossover allocate.
#pragma once

#include <cstdint>

#include "engine/kernels/BandBlocks.h"
#include "store/MixTypes.h"

// The longest block the engine takes: the master chain's enhancer blocks are at most 2000
// frames (half of a 4000-frame buffer; a fortieth of a larger one).
inline constexpr int32_t kMaxEnhancerBlockFrames = 8192;
inline constexpr int32_t kMaxEnhancerBassTaps = 349;
inline constexpr int32_t kMaxEnhancerMiddleTaps = 179;
// The longest delay of the band split (EnhancerBandDelay), frames: a block must be longer than
// the split's delay for the engine to give it back one block late.
inline constexpr int32_t kMaxEnhancerDelay = kMaxEnhancerBassTaps / 2 + kMaxEnhancerMiddleTaps / 2;

struct EnhancerWork {
    EnhancerSettings ew_Settings;  // the working copy
    int32_t ew_BassTaps;           // M, odd
    int32_t ew_MiddleTaps;         // N, odd
    float ew_Taps[2][kBandFilterFloats];
    float ew_FilterTaps[2][kBandFilterFloats];
    float ew_History[2][2][kBandFilterFloats];
    BandFilter ew_Filters[2];
    int32_t ew_Designed;           // 0: the next block renews the working copy and the design
    int32_t ew_Frames;             // the block length the rings were primed with

    // Work buffers (AllocRtFxBuffers), ew_BlockLength floats each.
    int32_t ew_BlockLength;
    float* ew_Input;
    float* ew_Primer;
    float* ew_Output;
    float* ew_Current[3];   // bass, middle, treble of this call
    float* ew_Previous[3];  // the same one call earlier: the bands the kernel processes
    float* ew_Rest;
    float* ew_Lookahead[3]; // AlignBandDelays' left-overs
    float* ew_Ring[3];      // rest delay, treble delay, bass delay
    float* ew_Scratch[2];   // ew_BlockLength + kBandFilterFloats floats each
    void* ew_Memory;
};
extern EnhancerWork gEnhancer;

// Allocates the work buffers once; nonzero when they exist. Clears ew_Designed when it
// allocates.
int AllocRtFxBuffers();
// Frees them and clears ew_Designed.
void FreeRtFxBuffers();

// Designs both crossovers from the working copy for the rate (Hz) and installs them with empty
// histories and rings.
void DesignEnhancerCrossover(int32_t rate);
// The two crossover low-passes of the settings at the rate: the bass filter's taps into `bass`
// (*bassTaps of them, odd, at most kMaxEnhancerBassTaps) and the middle filter's into `middle`;
// each array holds kBandFilterFloats floats. The design does not touch the engine (the
// enhancer dialog draws its band graph from it).
void EnhancerCrossoverTaps(const EnhancerSettings& s, int32_t rate, float* bass, int32_t* bassTaps, float* middle,
                           int32_t* middleTaps);

// The master chain's stage: renews the working copy and the design from `settings` while
// ew_Designed is 0, takes en_Width as the middle width, and processes one block: `output` holds
// the block to give back (read only on the first block after a renewal, as primer), `input` the
// block after it; n interleaved stereo frames, 16-bit or floats in ±1.0. The result, the
// previous input through the bands, overwrites `output`. A block the buffers cannot take, or
// one not longer than the band delay, leaves `output` as it is.
void RunMasterEnhancer(const EnhancerSettings* settings, int32_t rate, void* output, const void* input, int32_t n,
                       bool isFloat);

// One block of the engine with the working copy (see RunMasterEnhancer); firstBlock 0 primes.
void ProcessStereoEnhancer(void* output, const void* input, int32_t n, bool isFloat, int32_t firstBlock);

// Width w (0 mono, 100 unchanged, 200 widest) and pan p (100 centre) on n interleaved frames.
// mode 0: cross-feed width with channel balance; mode 1: mid/side width, the pan on the middle.
void StereoBandKernel(float* block, int32_t n, float width, float pan, int32_t mode);

// The delay D of the split in frames for the current design.
int32_t EnhancerBandDelay();
