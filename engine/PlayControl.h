// The play state other subsystems read and the stop request they may make.
//
// The document refuses to close a project while it plays and stops playback before a project
// record goes away, so the engine never reads a freed project; the main frame's timer follows
// CurrentProjekt.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

// Non-zero while a project plays or records: the play cycle's PlayActive under the name the
// document uses.
extern int32_t& EnginePlaying;
// Non-zero while a multitrack recording runs.
extern int32_t EngineRecording;
// The project that playback, the transport and the tool windows follow; null: none.
extern ProjektInfo* CurrentProjekt;

// Stops the playback of the current project (the units stop; the main frame's timer closes them
// once every buffer is back); nothing when nothing plays.
void StopPlay();

// Plays a wave file directly from disk (the framework's own open path). 1 when playback
// started, 0 when it could not. Not built yet: playing from disk, so always 0.
int PlayWaveFile(const char* path);
