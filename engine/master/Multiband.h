// The master's multiband dynamics: the stereo master sum split into two, three or four bands by
// linear-phase FIR low-passes and their complements, each band run through its own dynamics
// section, and the bands summed again.
//
// The split: low 1 = filter 1 of the input, high 1 = the input delayed by the filter's own
// delay minus low 1, and further bands split high 1 (then high 2) the same way; the low bands
// are delayed by the later splits' delays, so the bands always add up to the input delayed by
// the sum D of the filter delays, value for value. Every band block is then taken D frames
// later than one call back (AlignBandDelays), which makes the engine's output exactly its input
// of the call before: one block of latency, and the rest of the current block serves the band
// dynamics as look-ahead.
//
// One engine exists for the program (gMultiband). The master chain owns its use: it hands the
// four band sections and the MASTER_MULTICOMP settings over, allocates the buffers, designs the
// crossovers for the project's rate (InitMultibandState) when they changed, and calls
// ProcessMultiband for every block with its primed flag (mb_Primed, which the allocation
// clears and the chain sets after each call). Audio inside is interleaved stereo in the 16-bit
// scale (see BandBlocks.h).
//
// The crossovers are soft: each filter's transition band spans a ratio of 2^4.5 around its
// crossover frequency, and the tap count follows from the ripple and attenuation of the quality.
//
// GUI thread only (the master chain runs inside the play-buffer refill); no lock. Only
// AllocMultibandBuffers and InitMultibandState allocate; ProcessMultiband allocates nothing.
#pragma once

#include <cstdint>

#include "engine/kernels/BandBlocks.h"
#include "store/MixTypes.h"

// The longest block the master chain hands over: it cuts its buffers into pieces of at most
// 32000 frames (the CD render stream's 64000 frames too) and those into four blocks.
inline constexpr int32_t kMaxMultibandBlockFrames = 8000;
// The FFT size of the response measurement and its buffers' floats.
inline constexpr int32_t kMultibandFftSize = 2048;
inline constexpr int32_t kMultibandResponseFloats = 4098;

struct MultibandState {
    // Set by the master chain (SetMultibandSettings, SetMultibandBands).
    int32_t mb_Layout;      // "Filtertype": 1 two bands, 2 three, 3 four, 4 one band (no split)
    int32_t mb_Quality;     // 1..4: the filters' ripple and attenuation
    int32_t mb_Freq[3];     // crossover frequencies in Hz, as set
    DynamicsSection mb_Bands[4];  // sections 1..4; the top band always runs section 4
    // The spectral display's frequency-axis and level-axis settings, which the display mirrors
    // here: a change asks for a new design.
    int16_t mb_FreqAxis, mb_LevelAxis;

    // Design results (InitMultibandState).
    float mb_Flatness;
    int32_t mb_TapCount[3];
    float mb_LowTaps[3][kBandFilterFloats];         // beyond the tap count 0
    float mb_ComplementTaps[3][kBandFilterFloats];  // for the response measurement only
    float mb_Scale[4];      // detector scales of the band positions
    float mb_GraphRef[2];   // the spectral graph's reference values the design sets
    int32_t mb_SavedQuality;
    uint16_t mb_SavedFreq[3];
    float mb_SavedFlatness;
    int32_t mb_SavedLayout;
    int16_t mb_SavedFreqAxis, mb_SavedLevelAxis;
    BandFilter mb_Filters[3];
    float mb_FilterTaps[3][kBandFilterFloats];
    float mb_FilterHistory[3][2][kBandFilterFloats];

    // Work buffers (AllocMultibandBuffers); L = mb_BlockLength floats per block.
    int32_t mb_BlockLength;
    float* mb_Input;
    float* mb_Priming;
    float* mb_Output;
    float* mb_Current[6];    // low 1, high 1, low 2, high 2, low 3, high 3 of this call
    float* mb_Previous[6];   // the same one call earlier: the blocks the dynamics process
    float* mb_Lookahead[4];
    float* mb_AlignRing[2];  // delay lines of low 1 and low 2
    float* mb_ComplementRing[3];
    float* mb_Scratch[2];    // L + kBandFilterFloats floats each
    float* mb_Response[12];  // six FFT work buffers, then L1, H1, L2, H2, L3, H3
    int32_t mb_Allocated;
    void* mb_Memory;
    int32_t mb_MemoryBytes;

    // The master chain's flag: 0 until the first block after an allocation or reset was
    // processed. mb_PrimedFrames is the block length the pipeline was primed with.
    int32_t mb_Primed;
    int32_t mb_PrimedFrames;
};

extern MultibandState gMultiband;

// Takes the layout, quality and crossover frequencies of the master's MASTER_MULTICOMP record.
void SetMultibandSettings(const MultibandSettings* settings);
// Copies the four band sections (their running state with them).
void SetMultibandBands(const DynamicsSection* bands);

// Allocates every work buffer once, for blocks of up to blockFrames frames (L = max(16384,
// 2 × blockFrames)); buffers too short for that are made anew. Clears mb_Primed when it
// allocates. Nonzero when the buffers exist, 0 when memory was short (nothing is kept then).
int AllocMultibandBuffers(int32_t blockFrames = kMaxMultibandBlockFrames);
// Frees them when allocated.
void FreeMultibandBuffers();
// Silences the split, look-ahead and ring blocks (the master mixer's reset).
void ResetMultibandEnvelopes();

// Designs the three crossovers for the rate (Hz), sets the filters up with empty histories,
// and, with the buffers allocated, measures the band responses for the detector scales.
void InitMultibandState(int32_t rate);
// 1 when a crossover frequency, the quality, the layout or a display axis differs from the
// last design, else 0.
int MultibandSettingsChanged();

// The frames the band blocks are taken later than one call back for the current layout and
// design: the sum of the layout's filter delays (0 for layout 4).
int32_t MultibandOffset();

// One block: `output` holds the block to process (read only when primed is 0, to prime the
// pipeline), `input` the block after it; both hold `frames` interleaved stereo frames, 16-bit
// (floatFormat 0) or floats in ±1.0 (floatFormat 1). The result, the previous call's input
// through the band dynamics (on the first call the block that was in `output`), overwrites
// `output`. Layouts other than 1..4 leave `output` as it is, and so does a block the buffers
// cannot take: no buffers, longer than L / 2 frames, or not longer than MultibandOffset().
// A frame count other than the primed one primes again.
void ProcessMultiband(void* output, const void* input, int32_t frames, int32_t floatFormat,
                      int32_t primed);
