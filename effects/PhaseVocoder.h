#pragma once
// The phase-vocoder time stretch: one channel (or one side of an interleaved pair) changes its
// length by x without changing its pitch, by short-time Fourier analysis, re-timing of each
// bin's phase and overlap-add resynthesis.
//
// Analysis frames advance by D source samples and synthesis frames by F output samples (F about
// r x D, r the effective ratio). Each windowed segment is folded onto A points aligned to
// absolute time, so a steady sinusoid at a bin's centre keeps a constant phase from frame to
// frame and only the deviation from the bin's centre has to be carried from analysis to
// synthesis. Source and output pass through rings of 4 o floats (o the window length), read and
// written a frame at a time through one reading and one writing sample pointer kept for the
// whole run (each frame goes on where the last stopped), so hard-disk projects are processed
// block-wise.
//
// GUI thread only; a cleared ContinueFlag ends the frame loop and what was written stays.

#include <cstdint>

struct SampleInfo;

// Frame sizes by block choice (1..5) and rate.
struct VocoderSizes {
    int32_t vs_Fft;     // A, a power of two
    int32_t vs_Window;  // o, odd
    int32_t vs_Overlap; // u, the overlap divisor
};
VocoderSizes GetVocoderSizes(int32_t block, int32_t rate);
// The analysis hop D and the synthesis hop F for c source values giving w output values.
void GetVocoderHops(const VocoderSizes& sizes, int32_t c, int32_t w, int32_t* D, int32_t* F);

// Stretches c source elements (one side of a pair: twice its frame count) by x: sample j of the
// channel is element g + f x (start + j) of src and of dst (f = 1, g = 0 for a plain record;
// f = 2 and g = 0 or 1 for one side of a pair), and w / f samples are written from dstStart on,
// w = int(c x x + 0.5). The low 16 bits of the result are 1 when the run ended normally (also
// when its buffers could not be had, which writes nothing) and 0 when a sample pointer could not
// be made.
uint32_t PhaseVocoderStretch(SampleInfo* src, SampleInfo* dst, int32_t c, int32_t srcStart, int32_t dstStart,
                             double x, int32_t rate, int32_t block, int32_t f, int32_t g);

// The bins of one frame: each bin's phase change since the last analysis (kept in
// analysisPhase; a bin of no magnitude keeps its phase), folded into one turn and carried over
// the synthesis hop into synthesisPhase (kept within one turn), and the synthesis spectrum with
// the bin's magnitude at that phase. spectrum and synth hold bins pairs of real and imaginary
// parts.
void VocoderBins(const float* spectrum, float* synth, int32_t bins, float* analysisPhase, float* synthesisPhase,
                 float ka, float ks);

// One frame in the frequency domain: fft holds the folded segment (A + 2 floats) and is
// transformed in place; synth (A + 2 floats) receives the inverse-transformed synthesis frame.
// ka = rate / (D x 2 pi) turns a bin's phase change into its deviation in Hz, ks = 2 pi x F /
// rate turns that into the phase advance over the synthesis hop F.
void VocoderFrame(float* fft, float* synth, int32_t A, float* analysisPhase, float* synthesisPhase, float ka,
                  float ks);
