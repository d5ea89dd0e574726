// The synchronisation output as the output units use it: the start position announced to MIDI
// clock or time-code output when a play is preloaded, and the stop message when it ends.
//
// The MIDI clock and MTC output is not running in this build (no sync output is ever switched
// on), so the start position goes out unchanged and no stop byte is sent.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

// Announces a play or record start to the active sync output and returns the start position to
// use; without a project or with no output active, the position unchanged.
int32_t SendSyncOutPosition(ProjektInfo* project, int32_t start);
// The millisecond clock when a time-code chase last started playback (0: never), and the
// synchronisation's start-request word, which a play toggle right after such a start clears.
extern int32_t SyncLastStartTime;
extern int32_t SyncStartRequest;

// Sends MIDI stop (0xFC on port 0) while MIDI clock output runs; nothing otherwise.
void SendMidiStop();
