// Filling output buffers from a project: the play range, the buffer filler with its forward and
// reverse readers, the direct reads of channel data, and the writing back of dirty pages and the
// reopening of channel files before playback.
//
// A wave project plays straight from the sample store, past the page cache and the virtual
// pointers: RAM blocks are copied, file-backed channels are read at their byte position (through
// the channel file's own handle, or with unbuffered playback through a second handle of their
// own). The readers fill the unit's channel buffers in the output layout (16-bit, packed 24-bit
// or 32-bit words); the filler then interleaves two channel records, reverses the buffer for
// backward play, and resamples it for varispeed into the ring's data buffer.
//
// The play range follows the project's range and play-mode word (loop, play once, pre- and
// post-listen, pre-roll, the part outside the range); looping ranges shorter than a buffer are
// repeated within the buffer.
//
// A VIP's buffers come from the track mixer (engine/mix/VipMix.h).
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct PU;
struct SampleInfo;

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
    PM_STOP_MODES = 0x788,   // forward play stops at the range end
    PM_ONE_SHOT_BITS = 0xfc0, // cleared by every play/stop toggle
};

// Results of the readers.
enum : int32_t {
    READ_FAILED = 0,
    READ_WRAPPED = 1, // the range ended, looped, or silence was written
    READ_ADVANCED = 2,
};

// Set when a forward play in a stop mode reaches its end, cleared when the range loops.
extern int32_t PlayEndReached;
// The play speed of the last fill, quantised to 16.16.
extern double QuantisedPlaySpeed;

// Sets pu_RangeStart and pu_RangeEnd from the project's range and the unit's play mode and puts
// pu_Position inside them; follows the sign of PlaySpeed with the reverse bit. 1 when the range
// is not empty.
int ComputePlayRange(PU* unit);

// Produces the next buffer of a unit in project mode into its data buffer pu_Current (the ring
// advances by one first). convert 0 stops after the read (the caller takes channel buffer 0);
// index: the ring index (-1 when rendering). 1, or 0 when a read failed.
int FillOutputBuffer(PU* unit, int convert, int32_t index, int32_t flags);

int ReadForward(PU* unit, int32_t index, void* target);
int ReadReverse(PU* unit, int32_t index, void* target);
// Reads frames frames at pu_Position into every channel buffer at pu_WriteIndex; pu_WriteIndex
// += frames. 1 / 0.
int ReadChannelsDirect(PU* unit, int32_t frames, int32_t index, void* target);
// count sample values of the record from sample position `position` into buffer, converted to
// the unit's output layout. 1 / 0.
int ReadDirect(PU* unit, int32_t count, SampleInfo* record, void* buffer, int64_t position, int32_t index);

// Writes the dirty pages of what the project plays, so that direct reads see current data.
void FlushProjectPages(ProjektInfo* project);
// Closes the unbuffered handles of every hard-disk wave project's channel files and, with
// unbuffered playback on (Flags 0x10000000), opens them anew. 1, or 0 after "FileError".
int ReopenChannelFiles();
// bytes of memory-form samples from memory byte position `position` of the record's channel
// file through its unbuffered handle, read in whole 512-byte sectors into an aligned buffer
// whatever the header size or sample width. A failed read is reported in the status bar and
// gives silence (0), never stale bytes.
int ReadUnbuffered(SampleInfo* record, void* buffer, int32_t bytes, int64_t position);
// Tells the status bar that a channel file could not be read while playing.
void ReportPlayReadError(const SampleInfo* record);
