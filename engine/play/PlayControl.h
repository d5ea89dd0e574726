// Playback commands: the play/stop toggle, preparing and starting the units of a project, the
// preload wait, stopping, restarting after edits, the effect dialogs' test playback and the
// direct playback of a wave file.
//
// A play goes: TogglePlay -> PreparePlay (queues emptied, channel files reopened, the layout's
// units opened and preloaded, paused) -> optional preload dialog -> StartPlay (every unit starts)
// -> the play cycle refills every returned buffer -> the data ends or a stop (Escape, space,
// StopPlay) -> units stopped -> the main frame's timer closes them once every buffer is back.
//
// The document refuses to close a project while it plays and stops playback before a project
// record goes away, so the engine never reads a freed project; the main frame's timer follows
// CurrentProjekt.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/Driver.h"

struct MMFile;
struct ProjektInfo;
struct PU;

// Non-zero while a project plays or records: the play cycle's PlayActive under the name the
// document uses.
extern int32_t& EnginePlaying;
// Non-zero while a multitrack recording runs.
extern int32_t EngineRecording;
// The project that playback, the transport and the tool windows follow; null: none.
extern ProjektInfo* CurrentProjekt;
// The window the output units of project and file playback report to (the main frame's).
extern DriverWindow MainDriverWindow;

// Play or stop the project (the space key, the play commands, the mixer). withPreload: show the
// preload dialog between preparing and starting. 1 when the step taken succeeded.
int TogglePlay(ProjektInfo* project, int withPreload);
// The project window's play commands ("In Bereich spielen", "Einmal spielen", "Wiederholt
// spielen") with their play mode: a running play stops; a VIP in punch-in or live-input mode
// records its armed tracks while it plays; anything else plays. Returns what the start gave.
int PlayInMode(ProjektInfo* project, int32_t mode);
// Opens and preloads the units of the project's play layout. 1 / 0.
int PreparePlay(ProjektInfo* project);
// Starts every unit of the prepared play together. 1 / 0.
int StartPlay(ProjektInfo* project);
void RunPreloadDialog();

// Stops the playback of the current project (the units stop; the main frame's timer closes them
// once every buffer is back); nothing when nothing plays.
void StopPlay();
// After an edit while the project plays: stop and play again from the current range.
void RestartPlay(ProjektInfo* project);

// An effect dialog's real-time test: unit 0 on PlayDevice with the dialog's window and mode.
int PlayBufferNow(ProjektInfo* project, DriverWindow window, int32_t mode, int32_t channels);
void StopPreviewPlay();
// The first half of an effect dialog's test button, which starts and stops its test: true when
// this press was a stop (the test running ends, the state a stop by the space key left is
// cleared, another preview that plays ends); the dialog then starts nothing.
bool EffectTestToggledOff();
// The second half: the test starts (PlayBufferNow) and the toggle stands at "started".
int StartEffectTest(ProjektInfo* project, DriverWindow window, int32_t mode, int32_t channels);

// Plays a wave file directly from disk; a second call with the same path while it plays only
// stops it. 1 when playback started or stopped, 0 when the file cannot be played (not found,
// not a WAV file, a layout the units cannot play) or a project plays.
int PlayWaveFile(const char* path);
// Unit 0 plays bytes of sample data from the open file; the unit owns the file from now on.
int PlayFileData(ProjektInfo* project, DriverWindow window, int32_t mode, int32_t channels, int32_t bits,
                 MMFile* file, int32_t rate, int64_t bytes);

// Rates of wave files that lie within a few Hz of a standard rate play at that rate.
int32_t SnapFileRate(int32_t rate);

// The preload dialog's text (string table) and the status text of file playback.
inline constexpr int IdsPreloadDone = 159;
inline constexpr const char* PreloadDoneText = "Die Daten sind geladen, warte auf Start...";
