// The track and object mixing of a VIP: every track that plays on a unit is built in the unit's
// stereo track buffer from its objects, each object read from its source at its position and
// run through its own chain (mono expansion, mutes, headroom, swap, pan, dynamics, distortion,
// EQ, inversions), faded, and scaled by the track's volume and pan (constant or along the
// track's curves); the track's strip runs on the track buffer, the AUX sends take it, its peaks
// go to the meters, and it is added into the mix with mute and solo applied.
//
// The mix format is chosen by OutputResolution for the whole run: 1 = 16-bit stereo frames
// (saturating, clamps counted on the overload counters), 2 = float stereo frames (full scale
// 1.0). Buffers are indexed in stereo frames; a stretch [start, start + count) of the VIP lands
// at frame `offset` of the buffers.
//
// Nothing here allocates, locks (other than the event queue) or does file I/O other than the
// object reads. A failed object read plays silence for that stretch and is reported once per
// play (the status bar), so one unreadable channel file does not end the play of every track.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "store/MixTypes.h"
#include "store/Projekt.h"

struct PlayListEntry;
struct ProjektInfo;
struct PU;
struct SampleInfo;

// What one buffer of a VIP covers; built for each buffer by FillVipBuffer.
struct VipPlayFrame {
    int32_t vf_Position;      // play position in frames (pu_Position)
    ProjektInfo* vf_Projekt;  // the VIP
    int32_t vf_Start;         // the stretch the play mode allows
    int32_t vf_End;
    int32_t vf_Left;          // the project range at the time of the call
    int32_t vf_Right;
    double vf_Speed;          // PlaySpeed
    int32_t vf_FirstChannel;
    int32_t vf_EndChannel;
    int32_t vf_Layout;        // pu_Kernel
    int32_t vf_Device;        // pu_Device
};

// Bits of the track flag word si_TrackFlags the mixer reads.
enum : uint32_t {
    TRK_MUTE = 0x1,
    TRK_SOLO = 0x4,
    TRK_SOLO_SILENCED = 0x10,
    TRK_ARMED = 0x100,
    TRK_FADEOUTS = 0x1000,
    TRK_VOLUMECURVE = 0x4000,
    TRK_SURROUND = 0x10000,
    TRK_PANCURVE = 0x40000,
};

// 1 when the mix runs in float frames (OutputResolution 2).
bool FloatMixing();
// Bytes of one stereo frame of the mix format: 4 or 8.
int32_t MixFrameBytes();

// The peaks of the VIP's track i (by its index) per output ring buffer, on the 16-bit scale
// (kClippedPeak for a buffer that clipped): running state of the mix, kept for the meters.
struct TrackPeakCopies {
    int32_t tp_L[kMaxPeakUnits];
    int32_t tp_R[kMaxPeakUnits];
};
extern TrackPeakCopies TrackPeaks[kMaxVipTracks];
// A new buffer at ring index `index`: the peaks of every track that plays on the device start
// at 0 (an armed track's stay while a recording meters it).
void ResetTrackPeaks(ProjektInfo* project, int32_t device, int32_t index);
// Mixes the stretch of every track that plays on the unit into `mix` at frame `offset`. index:
// the ring index (-1 when rendering). 1 (a failed object read is silence, not a failure).
int MixTracks(PU* unit, VipPlayFrame* frame, void* mix, void* trackBuffer, void* objectBuffer,
              int32_t start, int32_t count, int32_t offset, int32_t index);

// A track sounds in the stretch: not silenced (solo beats the track's own mute) and has
// objects.
bool IsTrackSilenced(const SampleInfo* track);
bool IsTrackAudible(VipPlayFrame* frame, SampleInfo* track, int32_t start, int32_t count);
// Whether the track (stereo) or its linked pair (mono) is added into the mix.
bool IsTrackPairAudible(SampleInfo* track);
// Sets TrackBufferCovered when one object writes the whole stretch.
void TestTrackCovered(VipPlayFrame* frame, SampleInfo* track, int32_t start, int32_t count);

int MixTrackObjects(PU* unit, VipPlayFrame* frame, SampleInfo* track, void* objectBuffer,
                    void* trackBuffer, int32_t start, int32_t count, int32_t offset);
int MixObject(VipPlayFrame* frame, SampleInfo* track, PlayListEntry* object, void* objectBuffer,
              void* trackBuffer, int32_t start, int32_t count, int32_t offset);
// Reads n frames of the object from VIP frame a into the object buffer at frame
// a - start + offset and runs the object's own chain on them. 1; silence after a failed read.
int ReadObjectSamples(VipPlayFrame* frame, PlayListEntry* object, void* objectBuffer, int32_t a,
                      int32_t n, int32_t start, int32_t offset);
// samples sample values of the source record from sample position sourcePos into the buffer at
// sample destOffset, converted to the mix format. 1 / 0.
int ReadSourceSamples(VipPlayFrame* frame, int32_t samples, SampleInfo* source, void* buffer,
                      int64_t sourcePos, int32_t destOffset);

void SendTrackToAux(VipPlayFrame* frame, SampleInfo* track, void* trackBuffer, int32_t count,
                    int32_t offset, int32_t index);
void AddTrackToMix(VipPlayFrame* frame, SampleInfo* track, void* mix, void* trackBuffer,
                   int32_t offset, int32_t count);

// The object pan law of the balance x (-1..1): the left and the right factor.
double PanLawLeft(double x);
double PanLawRight(double x);
// The cosine-blend fade gains (without the object volume) at frame f of a fade of F frames with
// curve value k (percent).
double CosineFadeIn(int32_t f, int32_t F, int32_t k);
double CosineFadeOut(int32_t f, int32_t F, int32_t k);

// The AUX send buffer of AUX 1 (which 0) or AUX 2 (which 1) for the ring index (the render
// loop's sends use index 0): the AUX unit's data buffer, or its varispeed source buffer away
// from normal speed. Null when the AUX has no unit.
void* GetAuxSendBuffer(int which, int32_t index);

// Forgets that a failed object read was reported, so the next play reports again.
void ResetObjectReadReports();
