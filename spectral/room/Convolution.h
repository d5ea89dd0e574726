#pragma once
// The convolution ("Faltung", effect type 31): a range of a wave project convolved with the
// samples of another open wave project, the impulse response, by overlap-add FFT convolution,
// with a share of the unprocessed signal mixed back in.
//
// Each output sample is y = 2e-6 x g x (x * h) + share / 100 x x, where x * h is the linear
// convolution of the channel's range with the impulse response (its tail runs on across block
// boundaries, not beyond the range) and g = 10^(gain / 20). Values are taken in the 16-bit
// range: samples of float records are multiplied by 32768 when read and by 2^-15 when
// written, so a float project sounds as a 16-bit one. The whole range is processed, both
// channels of a stereo target from the range start.
//
// The impulse response is named, not held: the engine looks the project up by name when it
// runs, so a project closed while the dialog was open is never read. GUI thread only.

#include <cstdint>
#include <string>

struct EffectRun;
struct ProjektInfo;
struct SampleInfo;

// The longest impulse response used (samples of one channel); longer ones are cut, message 313.
inline constexpr int32_t kImpulseLimit = 1048572;

// The effect's parameters for the program run (the dialog edits them).
struct ConvolutionSettings {
    int16_t cv_Gain = -10;     // dB, -40..20: the factor on the impulse response
    int32_t cv_Share = 0;      // percent, 0..100: the dry share
    std::string cv_ImpulseName = "Impulseresponse";  // the project last chosen
    int32_t cv_ListIndex = 0;
    int16_t cv_FirstOpen = 1;
};
extern ConvolutionSettings Convolution;

// Message ids.
inline constexpr int IdsNoImpulseChosen = 210;     // "Keine Impulsantwort ausgewählt!"
inline constexpr int IdsImpulseTooLong = 313;
inline constexpr int IdsConvolutionProgress = 61399;

// How one pass walks a channel: a mono record has step 1 and offset 0, the left or right channel
// of an interleaved stereo record step 2 and offset 0 or 1. Positions count frames.
struct ChannelWalk {
    SampleInfo* cw_Record;
    int32_t cw_Step;
    int32_t cw_Offset;
};

// The product of two spectra in the transforms' packed complex layout (bins + 1 pairs of real
// and imaginary parts), scaled: x = x * h * scale. With avx2 (and a processor that runs AVX2
// and FMA) four bins go at a time with fused multiply-adds, whose single rounding makes the
// values differ from the SSE2 path's by at most a few units in the last place.
void MultiplySpectra(float* x, const float* h, int32_t bins, float scale, bool avx2);

// One pass over one channel: count frames from start of the target convolved with the first
// impulseLength frames of the impulse (cut to kImpulseLimit). 1 on success or when the work
// buffers could not be had (nothing changed), 0 when a sample pointer could not be made.
int ConvolveRange(const ChannelWalk& target, const ChannelWalk& impulse, int32_t start, int32_t count,
                  int32_t impulseLength, int32_t pass, int32_t passes, int16_t gain, int32_t share);

// The passes of a target and an impulse project by their channel layouts (mono, two records,
// interleaved); a second pass runs only when the first returned 1. pass(target, impulse,
// number, context) runs one. The number of passes, 0 when a project has no records.
using RoomPass = int (*)(const ChannelWalk& target, const ChannelWalk& impulse, int32_t number, void* context);
int RunChannelPasses(ProjektInfo* target, ProjektInfo* impulse, RoomPass pass, void* context);

// Convolves [start, end) of the target's channels with the impulse project, then rebuilds the
// overview and tells the windows. 1, or 0 when nothing could run.
int ApplyConvolution(ProjektInfo* target, ProjektInfo* impulse, int32_t start, int32_t end);

// The open wave project of that name that may serve as an impulse response (not an internal
// project), or null.
ProjektInfo* FindImpulseProjekt(const std::string& name);

// The launcher's engine of type 31: the range of the run with the remembered impulse project
// (message 210 and 0 when it is not open any more).
int ConvolutionEngine(const EffectRun& run);

// "*.cvl" presets: section "Convolution", "db" (default -10) and "orig" (default 50), whole
// numbers. False, with the settings untouched, for a file without the section's keys, a value
// that is not a whole number or outside -40..20 and 0..100.
bool ReadConvolutionPreset(const char* path, int16_t* gain, int32_t* share);
int WriteConvolutionPreset(const char* path, int16_t gain, int32_t share);
