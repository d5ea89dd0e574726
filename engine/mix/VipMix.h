// The VIP mix pipeline: every buffer a unit plays of a VIP is mixed here from the VIP's tracks
// (engine/mix/TrackMix.h), run through the master section (engine/master/MasterSection.h) one call later
// with the next mix as look-ahead, converted to the unit's output format and metered.
//
// Call k mixes buffer k and finishes buffer k - 1; the send of the play cycle always writes the
// ring's previous buffer, so the finished buffer is the one written and the look-ahead costs no
// latency. The mix goes into the unit's two mix buffers used alternately (16-bit frames in
// 16-bit mixing, float frames in float mixing); the conversion writes the device buffer. Away
// from normal speed the mix covers the source frames of the buffer (with a carried fraction)
// and is resampled into the device buffer one call later.
//
// With the VIP's "Mix in Datei" switch on, the finished master mix of every buffer is appended
// to the target wave project in the target's own format: 16-bit frames when it is a 16-bit
// project (16-bit mixing), the float frames packed to 24 bits when it is a 24-bit one (float
// mixing). Both mixing modes append the same finished buffer.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "engine/mix/TrackMix.h"

struct ProjektInfo;
struct PU;

// The highest master level of each channel in dB since the last reset (start -100.0).
extern float MasterPeakHoldDb[2];
void ResetMasterPeakHold();

// The unit's next buffer (ring index `index`, -1 when rendering) from the VIP. 1 / 0.
int FillVipBuffer(PU* unit, int32_t index);

// Results of the mixers: 0 failure, 1 filled and play goes on, 2 filled inside the stretch.
int MixVipAtSpeed(VipPlayFrame* frame, PU* unit, void* out, void* speedBuffer, void* mix, void* trackBuffer,
                  void* objectBuffer, int32_t frames, int32_t index);
int MixVipForward(PU* unit, VipPlayFrame* frame, void* out, void* mix, void* trackBuffer, void* objectBuffer,
                  int32_t frames, int32_t carry, int32_t index);
int MixVipReverse(PU* unit, VipPlayFrame* frame, void* out, void* mix, void* trackBuffer, void* objectBuffer,
                  int32_t frames, int32_t carry, int32_t index);
// The stretch the play mode allows into vf_Start / vf_End, the position put inside it. 1 when
// the stretch is not empty.
int ComputeVipPlayBounds(PU* unit, VipPlayFrame* frame);
int ProcessMasterStage(PU* unit, VipPlayFrame* frame, void* previous, void* current, int32_t frames, int32_t index);
// The finished mix of `frames` frames into the unit's output layout (and channel count).
void ConvertMixToOutput(const PU* unit, void* out, const void* mix, int32_t frames);

// The unit's buffer of float frames (an AUX-send unit's in float mixing) converted in place to
// its output format, through its varispeed buffer.
void ConvertUnitBuffer(PU* unit, void* buffer);
// The project's level meters back to zero (the master's peaks and peak hold too); the meters'
// peak holds only with clearPeak (a stop leaves them showing what was reached).
void ResetLevelMeters(ProjektInfo* project, int clearPeak = 1);

// floor((floor(speed x 65536) x frames + fraction) / 65536), the fraction carried in 1/65536.
int32_t CountSourceFrames(int32_t frames, double* fraction, double speed);
// The speed in 16.16 is "normal" within 0.99999..1.00001 in magnitude.
bool IsNormalSpeed(double speed);

// Peaks of a buffer's frames for the meters: one block below 100 frames, else 16 blocks (the
// remainder unmeasured), each queued with the running maximum; nothing below 5 frames.
struct PeakRequest {
    PU* unit;
    const void* buffer;
    int32_t frames;
    int32_t* holdL;
    int32_t* holdR;
    int32_t track;    // -1: the master
    int32_t backdate;
};
void QueueBufferPeaks(const PeakRequest& request);
