// Recording a VIP's armed tracks from one or more input devices at once, punch-in recording
// between the VIP's punch markers, and the punch markers themselves.
//
// Each armed track names an input device (si_RecordDevice) and what it takes of it
// (si_RecordInput: 1 left, 2 right, 4 both as stereo, 8 both as one); one input unit per device
// (unit index = device index) records for every track on that device. A device serves one track
// of kind 4 or 8, or at most one of kind 1 and one of kind 2.
//
// Punch markers: the VIP's markers with flag 0x2000 ("PI") and 0x4000 ("PO"); the first of each
// is used.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "engine/record/ArmedRecorder.h"
#include "engine/record/RecordWrite.h"

struct PlayListEntry;
struct ProjektInfo;
struct RU;

// Track input kinds (si_RecordInput).
enum : int32_t {
    INPUT_LEFT = 1,
    INPUT_RIGHT = 2,
    INPUT_STEREO = 4,
    INPUT_MONO_SUM = 8,
};
// Track flags of recording.
inline constexpr uint32_t TrackArmedFlag = 0x100;
inline constexpr uint32_t TrackRamFlag = 0x20000000;

// 1 when every armed track's device follows the device rule; else the message "Ärger in Track
// %ld und %ld\n" names the first track on the device and the offending one, 0.
int ValidateArmedDevices(ProjektInfo* vip);
int32_t CountArmedTracks(ProjektInfo* vip);
// The unit of a track's device, null when the device has none.
RU* TrackUnit(ProjektInfo* vip, int32_t track);

int OpenArmedUnits(ProjektInfo* vip, int32_t rate, int32_t frames, int32_t count);
int CreateArmedTargets(ProjektInfo* vip);
int PreloadArmedUnits(ProjektInfo* vip, int32_t mode);
void StartArmedUnits(ProjektInfo* vip, int32_t startNow);
void StopArmedUnits(ProjektInfo* vip);
// 0 nothing kept, 1 kept, 2 discarded. In punch-in mode a recording that never punched in is
// discarded without asking. ask: the record-finished question (1 keep, 0 discard).
int FinishArmedUnits(ProjektInfo* vip, int (*ask)(ProjektInfo* vip));

// Starts recording into the armed tracks (without its dialog). 1 when the units run. In
// punch-in and live-input mode, and with play while recording, the VIP plays along: the inputs
// start with its output. With a sync input (and neither mode) nothing opens yet: the recording
// waits for the sync source's start (WaitingForSync; MultiRecordSyncStart), and 1.
int MultiRecordStart(ProjektInfo* vip, int32_t rate);
// The time code started while a recording of the armed tracks waited for it: the units of vip
// are opened, its targets made and the units preloaded, and they start with the time code (the
// driver starts them, or the caller with StartArmedUnits). 1 when they are ready (or a recording
// runs already); a failure closes every input unit.
int MultiRecordSyncStart(ProjektInfo* vip);
// Ends it: stops, finishes (asking through ask) and closes the units.
int StopRecording(ProjektInfo* vip, int (*ask)(ProjektInfo* vip));
// The VIP being recorded into by the armed tracks, null when none.
ProjektInfo* MultiRecordVip();
// Whether the running recording of the armed tracks plays its VIP along.
bool MultiRecordPlaysAlong();

// The play commands (space key, play command, middle button, the mixer's play): a running
// recording of the armed tracks ends (asking through EditWindows().AskKeepRecording); a VIP in
// punch-in or live-input mode starts recording its armed tracks while it plays (punch state 1);
// anything else plays or stops as TogglePlay does. 1 when the step taken succeeded.
int PlayOrRecord(ProjektInfo* project, int withPreload);
// The play commands' start on a VIP in punch-in or live-input mode: its armed tracks record
// while it plays (punch state 1, or 2 in punch-in mode when a punch-in marker is set: the
// recording keeps to the markers); the next play command or the end of playback ends it. 1 when
// it runs.
int RecordArmedWhilePlaying(ProjektInfo* vip);
// The sync source's start on a VIP in punch-in or live-input mode: as RecordArmedWhilePlaying, but
// the units and the VIP's playback are left armed for the driver to start at the chase target.
int RecordArmedFromSyncStart(ProjektInfo* vip);
// The recorder the engine's play commands and synchronised starts reach (app/ registers it).
ArmedTrackRecorder& ArmedRecorder();
// Ends the recording of the armed tracks, asking through EditWindows().AskKeepRecording. 0 when
// none runs.
int StopArmedRecording();
// Command 33396 "Punch In Aufnahme": sets punch-in mode; while a recording runs with punch
// state 1 it punches in at the record position (state 3), with state 3 it punches out (state
// 1); while the VIP only plays it records from the position heard and punches in there at once
// (state 3); else it starts the recording (state 2).
void PunchInRecord(ProjektInfo* vip);

// The multi-card monitor (command 33289): the armed tracks' units monitor their devices and
// pass the levels to the tracks' meters. 1 when it runs.
int MultiMonitor(ProjektInfo* vip, int32_t rate);
void StopMultiMonitor(ProjektInfo* vip);
// FindMarkerByFlags and GetRecordUnitForProject: engine/record/RecordWrite.h.

// which 0: the punch-in at the range start, 1: the punch-out at the range end (during a
// recording at the record position, half a crossfade inside).
PlayListEntry* SetPunchMarker(ProjektInfo* vip, int which);
void DeletePunchMarkers(ProjektInfo* vip);
void OrderPunchMarkers(ProjektInfo* vip);
int32_t GetPunchPosition(ProjektInfo* vip);
// Restores the VIP to its state when the punch recording began and drops the later snapshots.
void DiscardTakeUndo(ProjektInfo* vip);

inline constexpr int IdsNoArmedTrack = 324;
inline constexpr int IdsLiveNeedsStereo = 33399;
inline constexpr int IdsPunchMarkerUndo = 577;
inline constexpr int IdsPunchDeleteUndo = 564;
inline constexpr const char* WaitingForSyncStatus = "Waiting for Sync...";
