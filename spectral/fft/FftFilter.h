#pragma once
// The FFT filter block engine: one weighted overlap-add filter bank (window up to four times
// the FFT length, folded into N-point frames) that serves the FFT filter, the dehisser and
// the noise removal offline and in real time, the older short-overlap engine of precision
// codes 0 to 2, and the spectrum analysis of a range.
//
// The engine is one process-wide state, owned by whoever runs it (an effect run, a dialog's
// test playback or the master chain); every parameter comes from WorkingSpectralParams.
// GUI thread only, no locks.

#include <cstdint>

struct SampleInfo;

// Effect modes: which spectral stage changes the frames.
enum : int32_t { kFxFftFilter = 1, kFxDehisser = 2, kFxNoiseRemoval = 3 };

// Restart states.
enum : int32_t { kRestartRunning = 0, kRestartWanted = 1, kRestartIdle = 2, kRestartStopped = -1 };

// The window length L, overlap D and block constant c of a precision code at FFT length n;
// false for a code of the short-overlap engine (0, 1, 2 in this table's sense) or an unknown one.
struct PrecisionEntry {
    int32_t L;
    float D;
    int32_t c;
};
bool LookUpPrecision(int32_t code, int32_t n, PrecisionEntry* out);
// The hop trunc((L + 1) / D).
int32_t PrecisionHop(const PrecisionEntry& entry);
// The offline pre-roll: start when start < 16L, else 4L.
int32_t FilterPreRoll(int32_t start, int32_t L);

// A spectral stage: gets one channel's frame (N + 2 floats of time samples), transforms it,
// changes bins 0..N/2 - 1 and transforms back. channel 0 left or mono, 1 right.
using SpectralStageFn = void (*)(float* frame, int32_t n, int32_t channel, float* scratch1, float* scratch2);
// Installs the stage of effect mode 2 (dehisser) or 3 (noise removal); null: the frames pass
// through the transforms unchanged.
void SetSpectralStage(int32_t effectMode, SpectralStageFn stage);

// What a caller sets before a run.
struct FftEngineControl {
    int32_t effectMode = kFxFftFilter;
    int32_t realTime = 0;            // 0 offline, 1 real time
    int32_t restartState = kRestartIdle;
    // Real time only.
    int32_t valuesPerBuffer = 0;     // values the caller takes per call
    int32_t testLayout = 2;          // 2 stereo, 1 both channels mixed, 0 one channel
    int32_t testChannel = 0;         // layout 0: 0 left, 1 right
    int32_t rangeStart = 0;          // the range a test playback loops over (frames)
    int32_t rangeLength = 0;
    int32_t playPosition = 0;        // of the test unit, for the morph restart
};
FftEngineControl& FftEngine();

// Drives an analysis (action 0) or a filter run (action 1) of `length` frames from `start`.
// first: the mono, interleaved or left record; second: the right record of a pair, or null.
// Stride 2 for interleaved data, 1 otherwise; layout 2 interleaved, 1 separate records.
// channelOffset 1 selects the right half of interleaved data when channels is 1.
// Returns 1 when done, cancelled or refused with a message, 0 when a sample pointer cannot be
// created.
int FftFilterRange(int32_t action, SampleInfo* first, SampleInfo* second, int32_t start, int32_t length,
                   int32_t pass, int32_t channels, int32_t stride, int32_t layout,
                   int32_t readChannelOffset, int32_t writeChannelOffset);

// The block loop proper (precision codes 3 and above). master 1: the master-chain form, input
// from the master input ring, output interleaved into the real-time output buffer. 1 when
// done, 0 on failure.
int FftFilterBlocks(SampleInfo* first, SampleInfo* second, int32_t effectMode, int32_t master,
                    int32_t pass, int32_t channels, int32_t length, int32_t start, int32_t recordLength,
                    int32_t stride, int32_t layout, int32_t writeChannelOffset);

// Adds the averaged magnitudes of `length` frames from `start` into the SpectrumCurve of the
// current Mode. 1, or 0 when a sample pointer cannot be created.
int AnalyseSpectrum(SampleInfo* record, int32_t start, int32_t length, int32_t pass, int32_t channels,
                    int32_t stride, int32_t readChannelOffset);

// The master chain's input: appends interleaved stereo frames to the master input ring.
void FftMasterInput(const float* interleaved, int32_t frames);
// The real-time output buffer (131072 floats), null before the first real-time run.
const float* FftRtOutput();

// Releases the curve store and the engine's memory; nothing while the curve store's FirstUse
// is set.
void FreeFftFilterRt();
// 1 while the master chain holds the engine.
extern int32_t MasterFilterHoldsEngine;
