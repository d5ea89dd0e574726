// The play cycle: the global play state, the send of one buffer and the handling of a buffer the
// device gave back.
//
// Every buffer-done message (MM_WOM_DONE) of an output unit's device runs WomData for the
// returned buffer, which refills it at once through SendOneBuffer; a send fills the buffer that
// came back and writes the ring's previous buffer, so all buffers but one are in the device and
// one filled buffer always waits.
//
// Built so far: the send (project fill, effect test fillers, file data, the ring's write order,
// the end of the data), and of WomData the bookkeeping, the play clock reading, the end of the
// play, the Escape stop and the refill with its buffer count in the status bar. Not built yet: the
// play/stop commands, preparing and starting a project's units, the object-step jump, scrubbing,
// the space-key stop, the load display and the AUX layout's refill of all units.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/Driver.h"

struct DriverMessage;
struct ProjektInfo;
struct PU;

extern int32_t PlayActive;       // playback runs
extern int32_t PlayStopRequest;  // the filler met the end or a stop was asked: no more refills
extern int32_t PlayToggleState;  // 0 idle, 1 started, 2 stopped by the space key
extern int32_t SpaceReleased;    // the space key was seen up since the start
extern double PlaySpeed;         // 1.0 normal, negative backwards
extern int32_t ChaseHalt;

// Sets PlayActive and the store root's play-state word with it.
void SetPlayActive(int32_t active);

// Fills the buffer of the header (which just came back, or is preloaded) and writes the ring's
// previous buffer. 1, or 0 when the fill or the device write failed.
int SendOneBuffer(WAVEHDR* header);

// Handles one buffer the device gave back.
void WomData(WAVEHDR* header);

// Stops the units of the project's play and clears PlayActive.
void StopPlayback(ProjektInfo* project);

// Hands a driver message that belongs to the output units (MM_WOM_DONE) to WomData; 1 when it
// was one. The window's message handler calls it.
int DispatchOutputMessage(const DriverMessage& message);
