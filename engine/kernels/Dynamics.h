// Real-time dynamics: the compressor, expander, limiter, gate and distortion stage that every VIP
// track, every VIP object, the master (a look-ahead limiter) and each band of the master's
// multiband dynamics run on their DynamicsSection.
//
// A section works in detection blocks of `ds_BlockLength` interleaved samples (the shorter of
// attack and release). Within a block the gain moves linearly by `ds_GainStep` per sample; at each
// block end the detector turns the block's peak into a target gain through DynamicsGain and sets
// the step so the gain reaches the target in the attack time while peaks grow and in the release
// time otherwise. The gain law is evaluated once per block, never per sample.
//
// Levels are linear. Full scale F is 32767 in 16-bit mixing and 1.0 in float mixing
// (OutputResolution); the threshold and gate levels that UpdateDynamicsState stores are in
// sample units of the format that runs at that time. The kernels copy the section into local
// storage, keep peak, gain and step in double precision, and copy it back whole at the end.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct DynamicsSection;
struct MixMaster;
struct ProjektInfo;

// Recomputes the derived fields from the parameters (and the distortion curve when `Distortion`
// is not 0); while playback is stopped also clears the running state (gain 1, step 0). Call it
// whenever a parameter of a section changes. Attack or release of 0 ms count as one sample and
// a ratio of 0 or below as 1, so no length or division is zero.
void UpdateDynamicsState(DynamicsSection* section);
// The same with the rate, full scale and play state given (UpdateDynamicsState passes the current
// project's rate or 44100, the mix format's full scale and PlayActive).
void UpdateDynamicsStateFor(DynamicsSection* section, double rate, double fullScale, bool playing);

// The target gain for the section's level (`ds_Level`, relative to full scale) and peak (`ds_Peak`,
// in sample units).
float DynamicsGain(const DynamicsSection* section);

// Block kernels of tracks and objects. Linked: the 2n samples of n stereo frames through one
// detector (16-bit clamps count on OverloadEither). Lane: n samples of one lane, every second
// sample from buf (16-bit clamps count on OverloadLeft). Nothing happens for n < 1. The last
// argument is not used.
void DynamicsBlock16Linked(DynamicsSection* section, int16_t* buf, int32_t n, int32_t unused);
void DynamicsBlockFloatLinked(DynamicsSection* section, float* buf, int32_t n, int32_t unused);
void DynamicsBlock16Lane(DynamicsSection* section, int16_t* buf, int32_t n, int32_t unused);
void DynamicsBlockFloatLane(DynamicsSection* section, float* buf, int32_t n, int32_t unused);

// Look-ahead kernels of the master limiter on n interleaved stereo frames: the detector runs
// min(2 * block length, 2n) samples ahead of the output, into the start of `next` (the buffer
// that will follow; null reads as silence). After ResetDynamicsState (first-block mark -1.0) the
// first call primes the detector on the start of this buffer before any output.
void LookaheadDynamics16(DynamicsSection* section, int16_t* buf, const int16_t* next, int32_t n,
                         int32_t unused);
void LookaheadDynamicsFloat(DynamicsSection* section, float* buf, const float* next, int32_t n,
                            int32_t unused);

// One band of the multiband engine (float signals in 16-bit scale, n stereo frames): the
// look-ahead kernel with the detector seeing detectorScale * value and the output scaled by the
// band volume for type 7; noLookahead 1 runs without look-ahead and priming. `band` (1..4) names
// the band for the multiband display.
void ProcessDynamicsBlock(DynamicsSection* section, float* signal, const float* next, int32_t n,
                          int32_t unused1, float detectorScale, int32_t unused2,
                          int32_t noLookahead, int32_t band);

// The section's distortion curve (32768 magnitudes) over n frames: every sample with channels 2,
// every second sample with channels 1. Nothing happens without a curve.
void DistortionCurve16(const DynamicsSection* section, int16_t* buf, int32_t n, int32_t channels);
void DistortionCurveFloat(const DynamicsSection* section, float* buf, int32_t n, int32_t channels);

// The four multiband bands of the current master: their ratios linked to the master dynamics
// (all four with `LinkFlag` 1, else only band `Band`), their derived fields updated, and handed
// to the multiband engine; when a band works (ratio not 1.0) the engine's buffers are allocated
// and its filters designed anew for the project's rate (44100 without one) if its settings
// changed.
void SetupMasterDynamics(ProjektInfo* project);
// The same on a given master record (a new VIP's own, before it is current).
void SetupMasterDynamicsOf(MixMaster* master, ProjektInfo* project);
// Only the linking, the updates and the hand-over (the classic mixer).
void RefreshMasterDynamicsBands();
