#pragma once
// The rational sample-rate converter: it interpolates by L and decimates by M, where L and M come
// from the least common multiple of the two rates, through a windowed-sinc low-pass of T taps
// per phase evaluated in polyphase form (only the T products that meet real input samples are
// computed, never the zero-stuffed ones).
//
// Time runs in units of 1 / lcm second on two signed 64-bit counters, so rate pairs whose lcm
// passes 32 bits never overflow. The coefficients are regrouped per phase and reversed, so each
// output is one contiguous dot product of T floats against a history kept twice in a row; the
// dot products run on vector types.
//
// It converts whole wave projects block by block into a new project ("Samplerate anpassen" at
// qualities 3 to 5) and, as a stream, 16-bit stereo buffers. All converter state is one global
// instance: one conversion at a time, on the GUI thread.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// The converter's state, for the tests and the rate dialog.
struct PolyphaseState {
    int32_t ps_InRate;
    int32_t ps_OutRate;
    int32_t ps_Taps;        // T per phase: 64, 256 or 1024 (64 for the stream)
    int32_t ps_Block;       // frames per block
    int64_t ps_Lcm;
    int64_t ps_L;           // time units per input frame
    int64_t ps_M;           // time units per output frame
    float ps_Factor;        // out rate / in rate
    int64_t ps_N;           // filter length L x T
    int64_t ps_InTime;
    int64_t ps_OutTime;
    int32_t ps_Produced;    // output frames of the last block
    int32_t ps_FirstBlock;  // 1 until the first stream block
    float ps_Sum;           // the sum of the designed coefficients (0.9999)
};
extern PolyphaseState Polyphase;

int64_t Gcd64(int64_t a, int64_t b);
int64_t Lcm64(int64_t a, int64_t b);

// Sets the converter up for the rates, taps per phase and block size: counters, L, M, N, the
// buffers (all or none) and the low-pass. 0 when the buffers could not be had.
int InitResampler(int32_t inRate, int32_t outRate, int32_t taps, int32_t block);
void FreeResamplerBuffers();
// The designed coefficient h(i), i in [0, N); 0 outside.
float ResamplerCoefficient(int64_t i);

// Converts `frames` input frames (interleaved when stereo) into `out`; the count of produced
// frames is in Polyphase.ps_Produced. out must hold ps_Block x factor + 1000 frames.
void ResampleBlock(const float* in, int32_t frames, float* out, bool stereo);

// Converts frames [start, end) of one mono record, two mono records together (second non-null)
// or one interleaved pair into the same-numbered destination records from frame dest. The
// output begins one filter delay early, so what lands before dest (the filter's start-up) is
// dropped, as is what falls at or after dest + int(factor x (end - start)).
void ResampleChannel(SampleInfo* src1, SampleInfo* src2, SampleInfo* dst1, SampleInfo* dst2, int32_t start,
                     int32_t end, int32_t dest);
// B = 64000 and the set-up for the rates, then ResampleChannel. 0 when the set-up failed.
int RunPolyphaseResample(SampleInfo* src1, SampleInfo* src2, SampleInfo* dst1, SampleInfo* dst2, int32_t start,
                         int32_t end, int32_t inRate, int32_t outRate, int32_t taps);

// A new project holding the whole source at R_out = x x the source rate; null after message 61240
// when no project can be made, for equal rates (without a message) and after an abort (the
// half-built project is closed and its files deleted).
ProjektInfo* ResampleToNewProjekt(ProjektInfo* source, double x, const char* name, const char* folder,
                                  int32_t taps, int32_t newRate);

// The stream converter of 16-bit stereo buffers (64 taps per phase).
int InitStreamResampler(int32_t inRate, int32_t outRate, int32_t block);
// Converts count 16-bit values (count / 2 frames) into out; returns the bytes written. The first
// block after the set-up drops the filter's delay.
int32_t ResampleStreamBlock(const int16_t* in, int32_t count, int16_t* out);
// The same for float stereo (the float mix of a 24-bit mixdown), unrounded; returns the bytes
// written (8 a frame).
int32_t ResampleStreamBlockFloat(const float* in, int32_t count, float* out);
void FreeStreamResampler();
