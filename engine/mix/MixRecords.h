// The mix records of VIPs and the mixer's current set: defaults, creation, switching, freeing.
//
// The records themselves (MixTrack, MixMaster and their sub-records, with their byte images)
// are declared in store/MixTypes.h, because the store's track and project records hold them.
// Every VIP track owns one MixTrack (si_MixTrack) and every VIP one MixMaster (pi_MixMaster);
// both are made by InitProjectMixer / InitTrackMix when the store creates the VIP or a track
// and freed with what they own by FreeProjectMixer / FreeTrackMix. Wave projects have none.
//
// The engine keeps one current set: CurrentMixMaster (never null) points at the master of the
// VIP whose mixer is current, or at NoProjectMixMaster; MixStrips are the eight classic mixer
// strips, each the MixTrack of a track of that VIP or one of the eight DefaultStrips. The
// master section kernels, the master chain and the mixer's master controls always use
// CurrentMixMaster. Only LoadProjectMixer and FreeProjectMixer switch the set.
//
// Delay lines and distortion curves belong to their section and are allocated with memory
// type MT_WorkBuffer (kMixBufferMemType): a delay line of es_LineBytes bytes, a curve of
// kDistCurveBytes bytes.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "store/Alloc.h"
#include "store/MixTypes.h"

struct ProjektInfo;
struct SampleInfo;

inline constexpr int32_t kMixBufferMemType = MT_WorkBuffer;
inline constexpr int kClassicStrips = 8;

// Defaults --------------------------------------------------------------------------------

// A track's and the master's EQ and dynamics start as an object's do (DefaultObjectEq,
// DefaultObjectDynamics in store/PlayList.h).
// The MASTER_COMP limiter: attack 2 ms, release 6 ms, threshold -0.2 dB, ratio 1, type 3.
DynamicsSection MakeDefaultLimiter();
MixTrack MakeDefaultMixTrack();
MixMaster MakeDefaultMixMaster();

extern MixTrack DefaultMixTrack;      // flags 0, pan factor 0.0
extern MixMaster DefaultMixMaster;    // "Reset FX" copies its dehisser and enhancer settings
extern MixMaster NoProjectMixMaster;  // current whenever no VIP's master is
extern MixMaster* CurrentMixMaster;   // never null
extern MixTrack DefaultStrips[kClassicStrips];
extern MixTrack* MixStrips[kClassicStrips];

// Marks of the master chain and its effects that the mixer state switches set and clear.
struct MasterChainMarks {
    int32_t FirstBuffer;      // the next master buffer is the first of a run
    int32_t MultibandReady;   // the multiband engine has its bands and filters
    int32_t EnhancerReady;
    int32_t DehisserRestart;  // the real-time dehisser and enhancer start afresh
    int32_t EnhancerRestart;
};
extern MasterChainMarks MasterMarks;

// Creation and switching --------------------------------------------------------------------

// At main-window creation: the eight default strips with flags 0x40 and pan factor 1.0,
// MixStrips pointing at them in order.
void InitMixerChannels();

// A new VIP: every track gets its MixTrack (made when missing) from the defaults with flags
// 0x40 and pan factor 1.0 for a stereo track, 2.0 for a mono track at an odd index, 0.0 for
// one at an even index; the VIP gets its MixMaster from the defaults, with flags 0x81 when the
// first track is stereo. Then the master chain's marks for a new set-up.
void InitProjectMixer(ProjektInfo* project);
// A track added to a VIP later: its MixTrack from the defaults with flags 0x40 (pan factor 1.0
// for a stereo track).
void InitTrackMix(SampleInfo* track);

// After a MixTrack was copied from another track: forgets the copied pointers and rebuilds the
// echo line (with the same level) and the dynamics' derived fields.
void ResetMixTrackEffects(MixTrack* track);
// After a VIP was read from a file: rebuilds every track's echo and dynamics (their chains
// stay the reader's), clears the master's chains and rebuilds its six dynamics sections.
void ResetProjectMixerState(ProjektInfo* project);

// Makes the VIP's mixer the current one (see the header comment). A wave project or null
// keeps the master record; a non-null project becomes CurrentProjekt.
void LoadProjectMixer(ProjektInfo* project);

// Frees a track's echo line and distortion curve and destroys its plug-in chain pointer's
// hold (the plug-in host frees the chain itself).
void FreeTrackMixBuffers(SampleInfo* track);
// FreeTrackMixBuffers and the track's MixTrack record; si_MixTrack becomes null.
void FreeTrackMix(SampleInfo* track);
// Before a VIP is freed: frees every track's mix and the master's buffers and records; when
// its master is current, the strips go back to the defaults (pan factors 0, 2, 0, 2, ...,
// flags 0) and NoProjectMixMaster becomes current.
void FreeProjectMixer(ProjektInfo* project);

// Running state ---------------------------------------------------------------------------

// Peak and last peak 0, first-block mark -1, gain 1, gain step 0, countdown = block length.
void ResetDynamicsState(DynamicsSection* section);
// Zeroes the history of all six band filters / the three master band filters.
void ClearTrackEqHistory(MixTrack* track);
void ClearMasterEqHistory(MixMaster* master);
// Before the first buffer of a play: clears the echo lines, dynamics and EQ history of the
// eight strips and of every track of the current project, and the master's running state.
void ResetMixerRuntime();

// The echo level from level (1.0 is 32767; truncated) and the delay line for the section's
// delay at the current project's rate (44100 without one) and the mix format (2 bytes a value
// for 16-bit mixing, 4 for float). Level 0 frees the line. When the line cannot be allocated
// the echo is off (size 0, level 0).
void SetupEchoBuffer(EchoSection* echo, float level);
// The same with the level as stored (0..32767), so the level is kept exactly.
void SetupEchoBufferLevel(EchoSection* echo, int32_t decay);
void FreeEchoLine(EchoSection* echo);
void FreeDistortionCurve(DynamicsSection* section);

// The MixTrack of a VIP track, null for other records.
MixTrack* GetMixTrackPtr(SampleInfo* track);

// Project switches ------------------------------------------------------------------------

// Bit of pi_ProjektFlags: the VIP's "Mix in Datei" switch.
inline constexpr uint32_t PF_MIXTOFILE = 0x800;
// The VIP's "Mix in Datei" switch; 0 for a null project or a wave project.
int IsMixToFileOn(const ProjektInfo* project);

// The store reaches these functions through the engine's participant (engine/EngineParticipant.h).
