// The real-time three-band EQ of VIP tracks, objects and the master.
//
// Each band is a peaking filter made of one second-order allpass: with the allpass output y of
// the scaled input F = g * s, a band gives out = w * (F + y) + d * (F - y). At the centre
// frequency the allpass gives -1 and the band the gain G = 10^(L/20); at DC and half the sample
// rate it gives +1 and the band 1. The coefficients live in an EqBandFilter beside the band's
// history; they are computed when a setting changes, never while playing. A band whose level is
// exactly 0.0 dB is skipped and costs nothing.
//
// The scalar kernels compute in double precision inside a call and keep the histories as floats
// between calls. The SIMD kernels run the left and right lanes side by side in single precision,
// and the pair kernels run two bands in cascade in one pass over memory; they agree with the
// scalar kernels within single-precision rounding. The appliers choose between them by
// UseSseKernels().
//
// All kernels work in place on interleaved frames `step` samples apart (the mixer passes 2), left
// lane at even and right lane at odd positions; channels 1 filters the left lane only (a mono
// track's lane). GUI thread only.
#pragma once

#include <cstdint>

struct EqBandFilter;
struct MixEqBands;
struct PlayListEntry;
struct MixTrack;
struct MixMaster;

// Sets the six coefficients of a band for level dB, freq Hz and quality q at the rate; the
// histories and the meter flag stay. g is the reciprocal of the band's magnitude (with g = 1) at
// bin 255 of a 512-point transform of its 512-sample impulse response when freq < rate / 8, else
// at bin 0, so that the response far from the band is 1.
void ComputeEqBandCoefficients(EqBandFilter& band, float level, float freq, float q, double rate);
// The coefficient set-up of a whole EQ at the rate, without the response graph the mixer's EQ
// display draws: each track band is computed into its copy record first and then into the live
// one; the master's bands have no copies. Histories and meter flags stay.
void SetupTrackEqBands(MixTrack* track, double rate);
void SetupMasterEqBands(MixMaster* master, double rate);
// Zeroes the eight history values of a band.
void ClearEqBandHistory(EqBandFilter& band);

// Scalar kernels. Nothing happens for n <= 0. The 16-bit kernel rounds to nearest, clamps to
// -32768..32767 and counts each clamp on OverloadLeft or OverloadRight by lane.
void EqBandFloat(EqBandFilter* band, float* buf, int32_t n, int32_t channels, int32_t step);
void EqBand16(EqBandFilter* band, int16_t* buf, int32_t n, int32_t channels, int32_t step);

// SIMD kernels: one band, or band a followed by band b in one pass. The 16-bit ones round and
// count like EqBand16 (the pair keeps band a's output unrounded for band b). With channels 1
// they run the scalar code on the single lane.
void EqBandFloatSSE(EqBandFilter* band, float* buf, int32_t n, int32_t channels, int32_t step);
void EqBandPairFloatSSE(EqBandFilter* a, EqBandFilter* b, float* buf, int32_t n, int32_t channels,
                        int32_t step);
void EqBand16SSE(EqBandFilter* band, int16_t* buf, int32_t n, int32_t channels, int32_t step);
void EqBandPair16SSE(EqBandFilter* a, EqBandFilter* b, int16_t* buf, int32_t n, int32_t channels,
                     int32_t step);
// A mono lane (every `step`-th sample) through `count` (1 to 3) bands in order, in one pass;
// the 16-bit one rounds and counts only the last band's output (on OverloadLeft).
void EqMonoCascadeFloatSSE(EqBandFilter* const* bands, int count, float* buf, int32_t n, int32_t step);
void EqMonoCascade16SSE(EqBandFilter* const* bands, int count, int16_t* buf, int32_t n, int32_t step);

// Runs the bands of `levels` whose level is not 0.0 over the buffer with the states `bands`
// (three of them): through the SIMD kernels when UseSseKernels() holds and n > 2, else the scalar
// kernels band by band. With the EQ level feed on and band 1's meter flag set, the feed takes
// the buffer's peak before and after (engine/mix/LevelFeed.h).
void ApplyEqBands16(const MixEqBands& levels, EqBandFilter* bands, int16_t* buf, int32_t n,
                    int32_t channels, int32_t step);
void ApplyEqBandsFloat(const MixEqBands& levels, EqBandFilter* bands, float* buf, int32_t n,
                       int32_t channels, int32_t step);

// A VIP track's EQ: its levels and its three live band states. Channels 1 for a mono track, with
// buf pointing at the track's lane.
void ApplyTrackEq16(MixTrack* track, int16_t* buf, int32_t n, int32_t channels, int32_t step);
void ApplyTrackEqFloat(MixTrack* track, float* buf, int32_t n, int32_t channels, int32_t step);
// The master EQ: the levels of the current master (CurrentMixMaster) with the band states of the
// master passed; the callers pass channels 2.
void ApplyMasterEq16(MixMaster* master, int16_t* buf, int32_t n, int32_t channels, int32_t step);
void ApplyMasterEqFloat(MixMaster* master, float* buf, int32_t n, int32_t channels, int32_t step);

// A VIP object's EQ (its band levels and its three band states); the callers pass channels 2.
void ApplyObjectEq16(PlayListEntry* object, int16_t* buf, int32_t n, int32_t channels, int32_t step);
void ApplyObjectEqFloat(PlayListEntry* object, float* buf, int32_t n, int32_t channels,
                        int32_t step);
