// The play cycle: the global play state, the send of one buffer and the handling of a buffer the
// device gave back.
//
// Every buffer-done message (MM_WOM_DONE) of an output unit's device runs WomData for the
// returned buffer, which refills it at once through SendOneBuffer; a send fills the buffer that
// came back and writes the ring's previous buffer, so all buffers but one are in the device and
// one filled buffer always waits.
//
// A returned buffer re-bases the play clock, moves the cursor, may end the play (every unit's
// last buffer back, Escape, or the space key once it was released after the start), is refilled
// at once and queued again, and counts into the buffer-fill and load displays of the status bar.
// In the AUX layout all units refill a ring index together, once none of them still has it out.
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
// The processing load of the last measurement (1.0: refilling takes as long as playing).
extern float LastLoad;

// Sets PlayActive and the store root's play-state word with it.
void SetPlayActive(int32_t active);

// Fills the buffer of the header (which just came back, or is preloaded) and writes the ring's
// previous buffer. 1, or 0 when the fill or the device write failed.
int SendOneBuffer(WAVEHDR* header);

// The AUX layout's refill of ring buffer `index` of every unit in use. 1 / 0.
int SendOneBufferAllUnits(int32_t index);

// Handles one buffer the device gave back.
void WomData(WAVEHDR* header);

// Stops the units of the project's play and clears PlayActive.
void StopPlayback(ProjektInfo* project);

// Hands a driver message that belongs to the output units (MM_WOM_DONE) to WomData; 1 when it
// was one. The window's message handler calls it.
int DispatchOutputMessage(const DriverMessage& message);

// The overload warnings of the load display.
inline constexpr int IdsOverloadBuffers = 300;
inline constexpr int IdsOverloadEffects = 316;
inline constexpr int IdsOverloadPrecision = 317;
