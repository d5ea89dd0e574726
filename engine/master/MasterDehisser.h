// The real-time dehisser of the VIP master chain: a weighted overlap-add filter bank with a
// 2048-point FFT whose frames get the dehiss rule and the master filter curve.
//
// The bank works in the 16-bit scale (float samples enter × 32768). Its analysis window is a
// Hamming window times a sinc factor, scaled to sum to 2, so a steady sine of amplitude A at a
// bin's centre shows a magnitude of about A there; the dehiss threshold is in those units. A
// frame is the window's 2e + 1 taps (2e used) folded into N cells; the hop H is a third of
// the window, and every output value is divided by the window products summed at its own
// position, so a flat spectrum (absorption 0 and a flat curve at 1.0) passes the signal.
//
// Latency: the master chain pushes the input a fixed lead of samples ahead of the output (the
// block's own samples and the first samples of the look-ahead buffer), and the bank releases
// finished values into an output ring by their stream position, so the block it gives back is
// exactly the block it was handed, processed: the chain adds no delay. The lead per buffer size
// is MasterFxLayoutFor's DehisserLead (interleaved samples); it exceeds the bank's own delay of
// 2e + H frames.
//
// One bank exists for the program; the master chain owns it, it runs on the GUI thread inside
// the buffer refill. Memory is allocated when it (re)starts, never per buffer, and freed by
// StopMasterDehisser. The settings it works with are DehisserWork's (engine/master/MasterFilter.h),
// which the Master-Filter dialog edits while playback runs.
#pragma once

#include <cstdint>

struct MixMaster;

// The bank's FFT length, window half-width and hop (precision "Normal": window N, overlap 3).
inline constexpr int32_t kDehissFft = 2048;
inline constexpr int32_t kDehissHalfWindow = (kDehissFft - 1) / 2;
inline constexpr int32_t kDehissHop = (kDehissFft + 1) / 3;

// The per-bin rule's settings.
struct DehissBinRule {
    float Absorption = 0.0f;  // 0..100: the threshold 0.7 × (10^(0.02 × Absorption) − 1)
    float Mix = 0.0f;         // dB of attenuation below the threshold (0: none)
    bool BypDehiss = false;   // the threshold rule is left out
    bool BypFilter = false;   // the curve is left out
    bool Inverse = false;     // 1 - t in place of the rule's gain: the removed part is kept
};

// The dehiss rule on one spectrum of n real samples (n + 2 floats, bins as platform/Fft.h lays
// them out) for bins 0 .. n/2 − 1; the Nyquist bin stays. `curve` (n/2 factors, may be null)
// joins the gain unless BypFilter is set; `magnitudes` takes n/2 floats of work.
void DehissBins(float* spectrum, int32_t n, const DehissBinRule& rule, const float* curve, float* magnitudes);

// One buffer of `frames` frames (8000, 16000 or 32000) of interleaved stereo, processed in
// place; `lookahead` is the next buffer as the stages before have left it. mix is the dB of
// attenuation (negative values count as 0). A buffer of another size, or a bank without its
// memory, passes unchanged.
void DehisserBlock16(MixMaster* master, int16_t* block, const int16_t* lookahead, int32_t frames, int32_t mix);
void DehisserBlockFloat(MixMaster* master, float* block, const float* lookahead, int32_t frames, int32_t mix);

// Frees the bank's memory when it runs; the next block restarts it.
void StopMasterDehisser();
// The master's settings changed (a mixer set-up was loaded): the bank restarts with its next
// block and takes them from the master record and the project.
void ResetMasterDehisser();
// The bank runs from its next block on (its memory comes with that block).
void StartMasterDehisser();
// 1 while the bank holds its memory.
int MasterDehisserRunning();
