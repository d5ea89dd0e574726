// The track strip and the master section of the real-time VIP mix, and the glue of the master
// effects chain (multiband dynamics, stereo enhancer or stereo-width blend, dehisser).
//
// The strip runs once per track and stretch on the track's signal before it is mixed, in a
// fixed order: plug-in chain, EQ, echo, dynamics, distortion. The master section runs once per
// output buffer on the finished mix of the previous buffer with the current one as look-ahead:
// master effects chain, master plug-in chain, volumes, distortion, EQ, limiter, distortion, then
// the AUX returns, which are one buffer late (also when rendering), and the AUX output units.
//
// Plug-in chains (a track's, the master's, the two effect buses') run through ProcessChainBuffer
// (engine/plugins/PlugInChain.h) on the mix format.
// The multiband engine (engine/master/Multiband.h), the stereo-enhancer engine (engine/master/StereoEnhancer.h)
// and the real-time dehisser (engine/master/MasterDehisser.h) each join the chain in one function
// (MasterMultibandStage, MasterEnhancerStage, MasterDehisserStage).
//
// Both exist in a 16-bit and a float form, picked by OutputResolution; they allocate nothing.
// GUI thread only.
#pragma once

#include <cstdint>

struct DxChain;
struct MixMaster;
struct ProjektInfo;
struct SampleInfo;

// The strip of track `index` (its MixTrack) on n frames of buf; channels 1 for a mono track
// (its lane: left for an even index, right for an odd one), 2 for a stereo track.
void ProcessTrackStrip16(ProjektInfo* project, SampleInfo* track, int32_t index, int32_t channels, int16_t* buf,
                         int32_t n);
void ProcessTrackStripFloat(ProjektInfo* project, SampleInfo* track, int32_t index, int32_t channels, float* buf,
                            int32_t n);

// The master section on n frames of buf with next as look-ahead; unitIndex is the ring index of
// the output buffer, -1 when rendering.
void ProcessMasterSection16(ProjektInfo* project, int16_t* buf, const int16_t* next, int32_t n,
                            int32_t unitIndex, double speed);
void ProcessMasterSectionFloat(ProjektInfo* project, float* buf, const float* next, int32_t n,
                               int32_t unitIndex, double speed);

// The master effects chain on the previous mix buffer with the current one as look-ahead.
// Only the buffer sizes of kMasterFxFrames are processed, larger ones in 32000-frame pieces.
void MasterFxBlock16(MixMaster* master, int16_t* buffer, const int16_t* lookahead, int32_t frames, int32_t channels);
void MasterFxBlockFloat(MixMaster* master, float* buffer, const float* lookahead, int32_t frames, int32_t channels);
inline constexpr int32_t kMasterFxFrames[] = {1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 512000};
inline constexpr int32_t kMasterFxPiece = 32000;

// How the chain cuts a buffer of `frames` frames (one of kMasterFxFrames up to 32000).
struct MasterFxLayout {
    int32_t WorkFrames;      // frames the work buffers are made for
    int32_t MultibandBlock;  // frames
    int32_t MultibandLead;   // blocks the multiband stage runs ahead of its output
    int32_t EnhancerBlock;   // frames
    int32_t EnhancerLead;    // blocks
    int32_t DehisserLead;    // samples the dehisser's input runs ahead; 0: no dehisser
};
MasterFxLayout MasterFxLayoutFor(int32_t frames);
// The StudioBuffer conditions of the stages.
bool MultibandBufferFits(int32_t studioBuffer);
bool DehisserBufferFits(int32_t studioBuffer);

// The three stages of the chain, on one block with its look-ahead block.
void MasterMultibandStage(MixMaster* master, void* block, const void* lookahead, int32_t frames, bool isFloat);
void MasterEnhancerStage(MixMaster* master, void* block, const void* lookahead, int32_t frames, bool isFloat);
void MasterDehisserStage(MixMaster* master, void* block, const void* lookahead, int32_t frames, bool isFloat);

// Frees the chain's work state; the next buffer with a stage on starts it afresh.
void FreeMasterFxBuffers();
// Frees the real-time dehisser's memory unless the Master-Filter dialog is open (its "Test "
// restarts it at once); either way the dehisser restarts with its next block.
void StopMasterDehisserUnlessEdited();
// The enhancer's work of the 16-bit and of the float path: each path's chain window with the
// blocks its stages run ahead, which would otherwise carry one project's sound into the next
// project's first buffer. Each set is freed once; the next buffer with a stage on makes it anew
// and primes the stages from there.
void FreeEnhancerWork();
// 1 while the path's set (16-bit or float) is held.
int EnhancerWorkHeld(bool isFloat);

// Makes the stereo enhancer's buffers when the master's enhancer is on with TwoChannelFlag 1, so
// the play-buffer refill does not have to.
void SetupMasterEnhancer(ProjektInfo* project);

