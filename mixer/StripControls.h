// What the mixer's controls do: the value laws that turn a control position (0.0 .. 1.0) into a
// mix parameter and back, the value texts, the pairing of neighbouring tracks, mute and solo,
// the plug-in slots, the master section and the right panel's buttons; the services the mixer
// shares with the engine and the project window (track access, volume and pan with the track
// header kept in step); and the sync of every control from the VIP's records, with the resets.
//
// The mixer keeps no audio state: every callback writes the track's volume and pan words
// (SampleInfo), its MixTrack or the VIP's MixMaster, the records the engine reads while it mixes.
// The records are the only truth; RefreshVipMixer and UpdateMixerSwitches set the controls
// from them.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "edit/TrackObjects.h"

struct EchoSection;
struct MixTrack;
struct ProjektInfo;
struct SampleInfo;
struct SCtrl;

// Control ids (the mixer layout gives their places).
enum : int32_t {
    ID_FADER = 200, ID_PAN = 201, ID_AUX = 202, ID_EQ = 203, ID_ECHO = 204, ID_DYN = 205,
    ID_MASTER_FADER = 210, ID_AUX_LEVEL = 211, ID_MASTER_EQ = 212, ID_DEHISS_KNOB = 213, ID_ENH_KNOB = 214,
    ID_TRACK_METER = 220, ID_MASTER_METER = 221, ID_PEAK_CAPTION = 222, ID_PEAK_READING = 223,
    ID_LINK = 300, ID_MUTE = 301, ID_SOLO = 302, ID_PLUGIN = 303, ID_NAME = 304,
    ID_MASTER_LINK = 310, ID_MASTER_PLUGIN = 311, ID_AUTOLEVEL = 312, ID_DEHISS = 313, ID_ENHANCER = 314,
    ID_PLAYPARAM = 315, ID_BUS_PLUGIN = 316, ID_BUS_OUT = 317,
    ID_PLAY = 400, ID_MUTE_AUX = 401, ID_MUTE_FX = 402, ID_RESET_AUX = 403, ID_RESET_FX = 404,
    ID_RESET_MONO = 405, ID_RESET_STEREO = 406, ID_LOAD = 407, ID_SAVE = 408, ID_AUX_DEVICES = 409,
    ID_RESET_PEAKS = 410, ID_SCOPE = 411, ID_ATTENUATION = 412, ID_HELP = 413,
    ID_SCROLLBAR = 502, ID_SCROLL_LEFT = 503, ID_SCROLL_RIGHT = 504,
};
inline constexpr int32_t kLeftPanelIndex = 0xFFF0, kStripGroupIndex = 0xFFF1, kMasterIndex = 0xFFF2,
                         kRightPanelIndex = 0xFFF3;
inline constexpr int32_t kMasterLinkGroup = 64000;

// Value laws ----------------------------------------------------------------------------------
// trunc(position x 110) of the 32-bit float position (0.9 gives 98).
int32_t FaderStepOf(float position);
// The fader law: (s - 90) x 0.3000003000003 dB above step 62, s - 70 dB up to it; as a float.
float FaderStepDb(double step);
// 10^(dB x 0.05) of the law's dB.
float FaderStepToGain(double step);
// dB = 20 log10(g); dB x 3.3333 + 90 above -10 dB, else dB + 70 (not truncated).
double GainToFaderStep(double gain);
// The one conversion of a track's level: the volume word in dB (-90 for silence), as the
// header, the mixer's fader text and its position read it.
double VolumeWordDb(int32_t volume);
// The level of a track's volume word as text, to one decimal ("-2.7", "0.0", "-90.0"): the one
// reading the track header's slider and the mixer's fader both show.
std::string VolumeWordText(int32_t volume);
// The fader step, not truncated, whose law gives db (0 .. 110).
double DbToFaderStep(double db);
// The nearest whole fader step of a track's volume word: unity (32767) gives 90, 0 (-6.02 dB)
// gives 70, and the word a step gives shows that step again.
int32_t VolumeToFaderStep(int32_t volume);
// The highest volume word a track takes: gain 2.0 (+6 dB), the top of the track header's slider.
inline constexpr int32_t kMaxVolumeWord = 98303;
// trunc(gain x 65535) - 32768, kept within the word's range -32768 .. kMaxVolumeWord.
int32_t GainToVolumeWord(double gain);
// The value texts of the strip's controls for a position.
std::string FaderText(double position);
std::string PanText(double position);
std::string EqText(double position, int32_t band);
std::string AuxText(double position);
std::string EchoText(double position);
std::string DynText(double position);
std::string DehissText(double position);
std::string EnhancerText(double position);

// Track access --------------------------------------------------------------------------------
// GetVipTrack (edit/TrackObjects.h) gives the i-th track.
int32_t GetVipTrackCount(const ProjektInfo* project);
// The MixTrack of the track at that position; null after the internal-error box when the
// position lies outside the track list.
MixTrack* GetMixTrackPtr(ProjektInfo* project, int32_t position);
// Tracks pair by position (0 with 1, 2 with 3 ...); null without a partner.
SampleInfo* GetPairPartner(ProjektInfo* project, SampleInfo* track);
// A mono track that plays as the right half of its linked pair (an odd track, linked).
bool IsRightHalfOfPair(SampleInfo* track);
// The VIP's tracks are mixed through the master section: every output mode but 2 (tracks on
// their own devices); a VIP whose mode was never set plays through the master too.
bool PlaysThroughMaster(const ProjektInfo* project);
// While multitrack recording runs, an armed track's meters show its input, not the playback
// (unless the live input setting asks for both).
bool IsRecordingSkipped(ProjektInfo* project, SampleInfo* track);

// Track services ------------------------------------------------------------------------------
void SetTrackVolume(ProjektInfo* project, SampleInfo* track, int32_t position, int32_t volume);
void SetTrackPan(ProjektInfo* project, SampleInfo* track, int32_t position, int32_t pan);
void RedrawTrackAndPartner(ProjektInfo* project, SampleInfo* track, int flags);
void SetTrackFaderControl(ProjektInfo* project, SampleInfo* track, int32_t i);
void SetTrackPanControl(ProjektInfo* project, SampleInfo* track, int32_t i);
// The echo keys of a set-up section ("Delay" bounded to 0 .. 10000 ms), then the delay line.
void ReadEchoSection(const char* section, const char* file, EchoSection* echo);
// The classic mixer dialog does not exist: both answer that none is open.
int RebuildMixerDialog();
int SaveMixerDialogPlacement(int flag);
void PlayParamCommand(ProjektInfo*, SampleInfo*, int32_t, int32_t, float);
void OsziCommand(ProjektInfo*, SampleInfo*, int32_t, int32_t, float);

// Strip callbacks -----------------------------------------------------------------------------
void LinkStripPair(ProjektInfo* project, SampleInfo* track, int32_t i, int32_t sub, float x);
void SetMixerMute(ProjektInfo* project, SampleInfo* track, int32_t i, int32_t on, uint32_t bit);
// Installs the callbacks and format functions of a built strip's controls.
void AttachStripCallbacks(SCtrl* group);
void AttachMasterCallbacks(SCtrl* master, SCtrl* right);

// The plug-in slot menu of a track (kind 1), the master (kind 2) or a bus (kind 3) under a
// control: the mixer window shows it (mixer/ui).
void ShowSlotMenuAt(SCtrl* control, ProjektInfo* project, int32_t slot, int32_t kind);

// Sync and resets -----------------------------------------------------------------------------
int RefreshVipMixer(ProjektInfo* project);
void UpdateMixerSwitches(ProjektInfo* project);
void ClearUnusedPluginSwitches(ProjektInfo* project);
void SyncTrackMuteToMixer(ProjektInfo* project, SampleInfo* track);
void SyncSoloToMixer(ProjektInfo* project);
void ResetAuxSends(ProjektInfo* project);
void ResetMixerEffects(ProjektInfo* project);
void ResetMixerForMonoPairs(ProjektInfo* project);
void ResetMixerForStereoPairs(ProjektInfo* project);
void SetPanKnobsCentred(ProjektInfo* project);
void SetPanKnobsAlternating(ProjektInfo* project);

// Master section --------------------------------------------------------------------------------
void AutoLevelMaster(ProjektInfo* project);
void ResetMasterPeaks(ProjektInfo* project);
// The peak readings 223/0 and 223/1 from the master peak hold (the meter timer).
void UpdatePeakReadings(ProjektInfo* project);
// The master link as switch 310 sets it.
void ApplyMasterLink(ProjektInfo* project, int on);
