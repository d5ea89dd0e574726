// Synchronisation: the program's side of MIDI clock and time code. The driver library
// (platform/Driver.h) times the clocks and quarter frames and starts the preloaded units; this
// side keeps the settings, opens the devices, answers the driver's messages (MIDI clock and song
// position, time code, its stop, speed reports), arms a synchronised start and announces play
// starts to the MIDI clock or MTC output.
//
// The persisted settings live in the store's settings block (section "Sync"); LoadSyncSettings
// copies them into SyncSettings at start-up, refusing values the chase would divide by, and
// StoreSyncSettings copies them back before the settings are written. No sync device is open
// after start-up whatever the stored flags say: OpenSyncDevices (the dialog's OK) opens them and
// CloseSyncDevices (the dialog's showing and the program's exit) closes them.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

// Bits of SyncSettings.SyncFlags.
enum SyncFlagBits : int32_t {
    SYNC_SMPTE_IN = 0x1,         // time-code input active
    SYNC_CLOCK_IN = 0x2,         // MIDI clock input active
    SYNC_SMPTE_RUNNING = 0x4,    // the time-code chase has started
    SYNC_CLOCK_RUNNING = 0x8,    // the MIDI clock chase has started
    SYNC_SMPTE_ARMED = 0x10,     // the time-code chase waits for its start frame
    SYNC_CLOCK_PREROLL = 0x20,   // the MIDI clock chase counts its pre-roll clocks
    SYNC_CLOCK_OUT = 0x100,      // MIDI clock output active
    SYNC_EXTERNAL_LOCK = 0x400,  // the window arrangement is not handed to the partner programs;
                                 // no dialog sets it and the settings file does not keep it
    SYNC_MTC_OUT = 0x800,        // MTC output active
    SYNC_CHASE_LOCK = 0x1000,    // speed follows the master; a chase stop resets PlaySpeed
    SYNC_ACTIVE_BOX = 0x2000,    // the dialog's hidden box; nothing depends on it
    SYNC_HARDWARE_PITCH = 0x4000, // speed corrections go to the card, not the resampler
};
// The bits that the settings file keeps; every other bit starts cleared.
constexpr int32_t SyncPersistedFlags = SYNC_CHASE_LOCK | SYNC_HARDWARE_PITCH;

struct SyncSettingsRecord {
    // Persisted (section "Sync").
    int32_t SyncFlags;
    int16_t SyncMidiIn, SyncMidiOut, SyncSMPTEIn, SyncSMPTEOut, SyncMediaIn;
    int32_t SyncSMPTEType;   // 2 30 non-drop, 3 30 drop, 4 25, 5 24 frames/s
    int16_t SyncBPM;         // tempo of the incoming clock
    int16_t SyncOutBPM;      // tempo of the outgoing clock
    int32_t SyncSMPTEOffset; // ms: taken off incoming, added to outgoing time code
    int16_t SyncPreRollFrames;
    double SyncFX;           // multiplies every chase and sync-out start
    double SyncFX2;          // kept, no behaviour
    // Not persisted.
    int32_t FrameTypeIndex;  // the dialog's radio: 0 24, 1 25, 2 30 drop, 3 30 non-drop
    int16_t SyncVelocity;    // 1..20000
    ProjektInfo* SyncProjekt;
};
extern SyncSettingsRecord SyncSettings;

// The chase state beside the settings.
struct SyncChaseState {
    int32_t ClockCount;       // MIDI clocks since the chase armed
    int32_t PreRollClocks;    // clocks that pass before the start
    int32_t PreloadMs;        // also the largest time-code step that is no jump
    int32_t SongPositionMs;
    int32_t ChaseStart;       // samples
    int32_t LastTimeCodeMs;
    int32_t TimeCodeCount;    // accepted time-code messages since the last stop or jump
    int32_t TargetTimeCode;   // packed like the incoming message; 0: not armed
    int32_t TargetMs;
};
extern SyncChaseState SyncChase;
// The largest speed deviation seen (1.0 at rest).
extern double SyncMaxDeviation;

// The millisecond clock when a time-code message was last accepted (0: never), and the
// synchronisation's start-request word, which a play toggle right after such a start clears.
extern int32_t SyncLastStartTime;
extern int32_t SyncStartRequest;

// Start-up: the persisted keys from the settings block. A tempo of 0 or below becomes 120, a
// frame type outside 2..5 becomes 4 (25 frames/s), a time factor of 0 becomes 1.0, a negative
// pre-roll count 0; only the persisted flag bits are kept.
void LoadSyncSettings();
// Exit: the persisted keys back into the settings block (the settings writer then writes what
// changed).
void StoreSyncSettings();

// The frame-type code of a radio index (0 24 -> 5, 1 25 -> 4, 2 30 drop -> 3, 3 -> 2), its
// frames per second, and the radio index of a code.
int32_t SyncTypeOfFrameIndex(int32_t index);
int32_t SyncFpsOfFrameIndex(int32_t index);
int32_t SyncFrameIndexOfType(int32_t type);

// The dialog's OK after its fields are stored: opens the devices of the active inputs and
// outputs (steps of the dialog) for the project (null: none open; inputs then take 44100 as
// their rate). A device that does not open is reported once, with the driver's text, and the
// rest of the work for it is skipped. 1 when every call succeeded.
int OpenSyncDevices(ProjektInfo* project, void* window);
// Stops the driver timer and closes the clock and MTC outputs and both input slots.
void CloseSyncDevices();

// Announces a play or record start to the active sync output and returns the start position to
// use; without a project or with no output active, the position unchanged.
int32_t SendSyncOutPosition(ProjektInfo* project, int32_t start);
// Sends MIDI stop (0xFC on port 0) while MIDI clock output runs; nothing otherwise.
void SendMidiStop();

// The driver's messages. OnMidiInData gets the MIDI status byte (or 0 for a speed report, 1 and
// 2 for the driver's diagnostics) with the packed message and the report's value; the remote
// keys (16..32) go to the remote, not here. Return 1, or 0 where the chase refuses.
int OnMidiInData(uint32_t type, intptr_t data, double value);
int OnSmpteTime(int32_t type, int32_t packed);
int OnSmpteStopped();

// An empty range at the position, when the project exists and is not empty.
void LocateForSyncStart(ProjektInfo* project, int32_t position);
// A synchronised run from the position: the current project's units prepared and left paused
// for the driver to start.
void StartSyncedRun(int32_t position);

// Position conversions (truncated toward zero).
int32_t FramesToSamples(const ProjektInfo* project, int32_t frames);
int32_t MsToSamples(const ProjektInfo* project, int32_t ms);
int32_t MsToSamplesAtRate(int32_t rate, int32_t ms);
int32_t SamplesToMs(const ProjektInfo* project, int32_t samples);
int32_t SamplesToMsAtRate(int32_t rate, int32_t samples);
// A time-code text ("hh:mm:ss:ff", "mm:ss:ff" or fewer fields) in TimeCodeFps as milliseconds;
// false when it is no time code.
bool TimeCodeTextToMs(const char* text, int32_t* ms);
// The time code (type 2..5) of packed hh:mm:ss:ff in milliseconds without its frames, and the
// duration of one frame.
int32_t SyncTimeCodeMs(int32_t type, int32_t packed);
int32_t SyncFrameMs(int32_t type);

// Status texts (string table).
inline constexpr int IdsSyncMcStart = 65180;
inline constexpr int IdsSyncClockStart = 65181;
inline constexpr int IdsSyncClockNoPreload = 65182;
inline constexpr int IdsSyncSmpteTime = 65183;
inline constexpr int IdsSyncWrongFormat = 65184;
inline constexpr int IdsSyncSmpteStarted = 65185;
inline constexpr int IdsSyncSmpteNoPreload = 65186;
inline constexpr int IdsSyncSmpteJumped = 65187;
inline constexpr int IdsSyncSmpteStopped = 65188;
inline constexpr int IdsSyncArc = 65189;
inline constexpr int IdsSyncCent = 65190;
inline constexpr int IdsSyncPitch = 65191;
inline constexpr int IdsSyncBufferStatus = 65192;
inline constexpr int IdsSyncSmpteStatus = 65193;
inline constexpr int IdsSyncDeviceFailed = 65195;
