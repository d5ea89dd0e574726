// Filling output buffers from a project: the play range, the buffer filler and the writing back
// of dirty pages before playback.
//
// The play range follows the project's range and play-mode word (loop, play once, pre- and
// post-listen, pre-roll, the part outside the range). The filler advances the ring, moves the
// play position through the range (looping, or ending in silence in the stop modes) and stamps
// the source frames of the buffer.
//
// Not built yet: reading the samples themselves (RAM blocks, channel files, varispeed, reverse
// play, the VIP track mixer). Until then the filler writes silence for the stretch it covers, so
// playback runs with the right timing, positions and end without sound.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct PU;

// Bits of the project's play-mode word (pi_PlayMode, copied into pu_PlayMode at open).
enum : int32_t {
    PM_WHOLE = 0x1,
    PM_ONCE = 0x8,
    PM_REVERSE = 0x10,
    PM_OUTSIDE = 0x40,
    PM_PRELISTEN = 0x80,
    PM_POSTLISTEN = 0x100,
    PM_PREROLL = 0x200,
    PM_PREROLL_END = 0x400,
    PM_SKIP_RANGE = 0x800,
    PM_STOP_MODES = 0x788, // forward play stops at the range end
};

// Sets pu_RangeStart and pu_RangeEnd from the project's range and the unit's play mode and puts
// pu_Position inside them. 1 when the range is not empty.
int ComputePlayRange(PU* unit);

// Produces the next buffer of a unit in project mode into its data buffer pu_Current (the ring
// advances by one first). index: the ring index (-1 when rendering). 1, or 0 without a project.
int FillOutputBuffer(PU* unit, int convert, int32_t index, int32_t flags);

// Writes the dirty pages of what the project plays, so that direct reads see current data: a
// wave project's channels when they are file-backed, a VIP's file-backed object sources.
void FlushProjectPages(ProjektInfo* project);
