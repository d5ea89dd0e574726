// What the project window's display, mouse-mode, playback and track-routing commands change.
//
// Most of these commands write one global setting or one project field; the drawing code, the
// view's mouse code and the engine read the values. The functions here hold those rules without
// a window, so the command handlers (shell/ui/commands/PlaybackDocCommands.cpp) stay one line each and
// the rules can be tested alone. Every function takes the document's project first and does
// nothing with a null one.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "edit/ObjectDrag.h"

struct ProjektInfo;

// Display and mouse modes ---------------------------------------------------------------------

// Units 3, 4, 5 and 9 store time code (3) and set the frames per second every project's time
// code uses (24, 25, 30, 1000); 1, 2, 6 and 7 are stored as given. The project is redrawn when
// it shows its ruler and grid, else only its range-info line.
void SetTimeUnit(ProjektInfo* project, int32_t unit);
// The check of a time-unit command (32884-32889, 33152, 33505).
bool TimeUnitCommandChecked(const ProjektInfo* project, unsigned id);
// The time unit a command sets (0 for an id that is none of them).
int32_t TimeUnitOfCommand(unsigned id);

// The grid style of a command (32892-32896, 33363), -1 for none.
int32_t GridStyleOfCommand(unsigned id);

// VIP mouse modes (33009-33013, 33137, 33139, 33307, 33351, 33353). True when the project's
// frame window must be repainted (leaving or entering the universal mode).
bool SetVipMouseModeCommand(unsigned id);
bool VipMouseModeCommandChecked(unsigned id);
// Wave-project mouse modes (33135, 33136, 33138).
void SetWaveMouseModeCommand(unsigned id);
bool WaveMouseModeCommandChecked(unsigned id);

// The object-follow mode (1, 2, 4, 8) is the drag engine's link mode, and K held its override
// that shows the follow check of "all objects of one track" (edit/ObjectDrag.h). The handle
// modes 33346-33350 are the drag engine's MoveZoneKind.
inline int32_t& ObjectFollowMode = ObjectLinkMode;
inline int32_t& ObjectFollowOverride = ObjectLinkKey;
void SetObjectFollowModeCommand(unsigned id);
bool ObjectFollowModeCommandChecked(unsigned id);

// Internal precision: 1 16-bit integer (Flags bit 0x40 set), 2 32-bit float. Playback stops
// first.
void SetInternalPrecision(int32_t precision);

// Playback and routing ------------------------------------------------------------------------

// Forward/backward (33022): the reverse bit and the sign of the play speed; while playing, a
// cursor range moves to the play position.
void ToggleForwardBackward(ProjektInfo* project);
// Cut play (33212-33216): while playing only stops; otherwise plays the stretch around the
// edge. 1 when playback started.
int CutPlay(ProjektInfo* project, unsigned id);
// Punch-in (Flags bit 4) and live input (bit 8) exclude each other.
void TogglePunchInMode();
void ToggleLiveInputMode();
// The popup track's input channels (8 mono, 4 stereo, 1 left, 2 right).
void SetPopupTrackInputChannels(ProjektInfo* project, int32_t channels);
// The popup track's input device; ignored for an armed track while recording runs. Passed on to
// the linked partner track unless the track is an interleaved stereo record.
void SetPopupTrackInputDevice(ProjektInfo* project, int32_t device);
void SetPopupTrackOutputDevice(ProjektInfo* project, int32_t device);
// The classic mixer's eight strips from the range's first track.
void MixerBankFromRange(ProjektInfo* project);

// The track flag of a track armed for recording.
inline constexpr uint32_t TRACK_ARMED = 0x100;
