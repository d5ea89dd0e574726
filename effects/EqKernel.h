#pragma once
// The equaliser engine of the parametric and graphic equalisers: a cascade of up to five
// second-order peaking sections, each built from a tunable second-order all-pass, with an
// output volume.
//
// The caller fills an EqParams (volume and sections), ComputeEqResponse derives each
// section's coefficients, EqFilter loads them into an EqKernel (the running working set with
// the run states and the coefficient blocks the mixer records store), and EqProcessValues or
// EqProcessTestValues filter values. A section's input scale m is measured, not derived: the
// section's impulse response goes through a 512-point transform and m is the reciprocal of its
// magnitude at a bin far from the section, so that the section has unity gain away from its
// centre. The transform and its constants are this engine's own, so coefficients come out the
// same on every machine and match earlier runs. The mixer's real-time bands (engine/kernels/EqBands)
// compute their normalisation differently and are not used here.
//
// An interleaved stereo pair keeps one run state per channel. GUI thread only.

#include <cstdint>
#include <span>

inline constexpr int32_t kEqMaxSections = 5;

struct EqSection {
    float es_Frequency = 0.0f; // centre, Hz
    float es_Width = 0.0f;     // bandwidth, Hz (EqSectionWidth)
    float es_Gain = 0.0f;      // dB at the centre
    float es_Scale = 1.0f;     // input scale m
    float es_Cosine = 0.0f;    // -cos(2 pi f / rate)
    float es_Pole = 0.0f;      // exp(-2 pi width / rate)
    float es_Mix = 0.5f;       // 1 / (1 + 10^(gain / 20))
};

struct EqParams {
    float ep_Volume = 1.0f; // linear output gain
    EqSection ep_Sections[kEqMaxSections];
    int32_t ep_Count = 0;   // active sections, packed from the first
    int32_t ep_Bypass = 0;  // the input passes unchanged, without the volume
};

// The coefficient block of one section position, as the mixer records keep it.
struct EqBandBlock {
    float eb_Scale = 0.0f;
    float eb_Cosine = 0.0f;
    float eb_Pole = 0.0f;
    float eb_K = 0.0f;          // (1 + pole) x cosine
    float eb_Mix = 0.0f;
    float eb_OneMinusMix = 0.0f;
    float eb_State[8] = {};     // run state of the real-time kernel (two channels)
    float eb_Unused = 0.0f;
};
static_assert(sizeof(EqBandBlock) == 15 * 4);

// Scaled inputs and all-pass outputs, previous and second-previous.
struct EqRunState {
    float rs_X1 = 0.0f, rs_X2 = 0.0f, rs_Y1 = 0.0f, rs_Y2 = 0.0f;
};

struct EqKernel {
    int32_t ek_Count = 0;
    EqBandBlock ek_Blocks[kEqMaxSections];
    EqRunState ek_State[kEqMaxSections][2]; // [section][first or second value of a pair]
};

// The bandwidth of a section: frequency / q, doubled when the gain is 0 dB or below, so a cut
// is twice as wide as a boost of the same q.
float EqSectionWidth(float frequency, float q, float gainDb);
// Appends a section (nothing when five are there already).
void AddEqSection(EqParams& params, float frequency, float q, float gainDb);
// The volume factor for a volume in dB.
float EqVolumeFactor(float volumeDb);

// Magnitudes of a 512-point transform of `values` (radix-2, decimation in frequency with a
// bit-reversal reordering), each divided by 512.
void EqMagnitudes512(const float* values, float* magnitudes);

// Scale, cosine, pole and mix of every active section for the integer rate in Hz.
void ComputeEqResponse(EqParams& params, int32_t rate);
// Loads the active sections into the kernel and their blocks; reset clears their run states.
// Nothing happens without sections.
void EqFilter(const EqParams& params, EqKernel& kernel, bool reset);

// Offline filtering from source into target (the same length; they may be the same values),
// channels 1 or 2 (interleaved). With no section the values are only scaled by the volume, so
// a volume change with all gains at 0 dB is not lost. Returns the values processed: fewer when
// `keepGoing` was cleared (Escape) on the way.
int64_t EqProcessValues(const EqParams& params, EqKernel& kernel, std::span<const float> source,
                        std::span<float> target, int32_t channels,
                        const int32_t* keepGoing = nullptr);
// The real-time test: filters source into a 16-bit play buffer (output.size() >= source.size()),
// clamped to -32768..32767 for 4-byte records (whose float values are scaled by 32768 for 24 and
// 32 bits) and to -32767..32767 otherwise, truncated toward zero.
void EqProcessTestValues(const EqParams& params, EqKernel& kernel, std::span<const float> source,
                         std::span<int16_t> output, int32_t channels, int32_t bytesPerSample,
                         int32_t bits);
