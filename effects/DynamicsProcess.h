#pragma once
// The offline dynamics processor (compressor, expander, limiters, gate, distortion) and the
// engine of the dynamics dialog's test playback, on the values of one channel record, of two
// records that form a stereo pair, or of one interleaved record.
//
// The processor works in detection blocks of L values, the shorter of the attack and release
// times. The scan runs one block ahead of the output after a reset start (a look-ahead of one
// block), so the gain ramps towards a block's target before that block's loud peak arrives:
// in attack time while peaks grow, in release time otherwise. The gain law is evaluated once
// per block. A partner record gets the same gain curve as the record, computed from the peaks
// of both; an interleaved record counts positions and times in values of both channels, so its
// channels share one gain as well.
//
// Values are in sample units of the record: full scale FS is 1.0 for float records and 32767.0
// for the others (DynamicsFullScale). The caller reads a range into floats and stores the
// results back (with its dither for integer records). GUI thread only, like its record.

#include "effects/DynamicsParams.h"

#include <cstdint>
#include <span>

// 1.0 when the record's maximum sample value exceeds 32768, else 32767.0.
double DynamicsFullScale(int32_t maxValue);
// The linear threshold; a limiter (type 3) at exactly 0.0 dB limits at -1 dB.
double DynamicsThreshold(const DynamicsParams& params);
// The type's target gain for a block peak in sample units (V = peak / FS), with the make-up of
// type 5 that lifts its limited level to -2 dB full scale; no gate.
double DynamicsTypeGain(const DynamicsParams& params, double peak, double fullScale);
// The target gain of a detection block: the type's gain, or 0 when the gate is on and the peak
// is below the gate level.
double DynamicsTargetGain(const DynamicsParams& params, double peak, double fullScale);

// Attack and release lengths in values (channels x rate x time), and the block length L: the
// integer part of the shorter, at least 1 so that every block makes progress.
struct DynamicsTimes {
    float dt_Attack = 1.0f;
    float dt_Release = 1.0f;
    int32_t dt_Block = 1;
};
DynamicsTimes DynamicsBlockTimes(const DynamicsParams& params, int32_t channels, double rate);

// Processes the values in place (offline work). `partner` is empty or as long as `values`.
// With a non-empty `testOutput` (at least values.size() entries) the values are left alone and
// the output goes there as 16-bit samples instead (the test playback). `keepGoing`, when given,
// is checked before every block: clearing it (Escape) stops the run and the rest keeps its old
// values. The gain and the previous peak carry over in the record; the reset flag restarts them.
void DynamicsProcessValues(DynamicsParams& params, std::span<float> values, std::span<float> partner,
                           int32_t channels, double rate, double fullScale,
                           std::span<int16_t> testOutput = {}, const int32_t* keepGoing = nullptr);

struct SampleInfo;

// "Beim Komprimieren / Expandieren..."
inline constexpr int kIdsDynamicsProgress = 61408;

// The same on channel records through sample pointers: `frames` frames of `record` from frame
// `first` (cut at the record's end), with `partner` (the second record of a stereo pair, or
// null) getting the same gain curve. Results go to frame `destination` of the same record(s)
// (equal to `first` for in-place work), stored with dither. A non-null `output` switches to the
// test: the records are only read and the output goes there as 16-bit samples. Offline runs show
// the progress and stop at the next block when ContinueFlag is cleared. Full scale follows the
// record's value range; attack and release count values of all its channels at `rate`. 1, or
// -1 when a sample pointer could not be created (nothing changed then).
int DynamicsProcess(DynamicsParams& params, SampleInfo* record, SampleInfo* partner, int32_t first,
                    int32_t frames, int32_t destination, int16_t* output, double rate);

// Brings values read from a preset into the ranges the dialog allows, so a damaged or
// hand-edited preset cannot give a zero length or a zero or negative ratio: threshold -60..0,
// ratio magnitude 1..10 (1..20 for the limiter, up to 100 for type 5), gate -100..0, attack and release 0.1..10000,
// distortion level -100..100, distortion threshold -100..0; a type outside 1..7 becomes
// `currentType`.
void CheckDynamicsPreset(DynamicsParams& params, int16_t currentType);
