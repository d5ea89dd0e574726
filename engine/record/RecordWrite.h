// Writing recorded input: every recorded buffer of an input unit passes through
// WriteRecordBuffer, which decides whether it is written at all (live input, punch-in),
// converts the device's samples to the target record's format, converts the rate when the
// recording is converted to 44.1 kHz or follows a changed play speed, and appends the samples
// to the target records (the channel file of a hard-disk target, paged memory of a RAM one).
//
// Target formats (by the target record): 16 bits or fewer take 16-bit values; 24 bits on hard
// disk take packed 24-bit values; 24 bits in RAM and 32 bits take floats with full scale 1.0.
// A 16-bit record only ever meets 16-bit input (the targets are checked before a recording).
//
// A target's first overview level follows the recording buffer by buffer (a RAM target's is
// built from its pages, a hard-disk target's from the values as they are written, since its
// channel record only takes its new length when the recording is finished); the second level
// is built when the recording is finished. The writer keeps the level of each buffer for the
// meters (ru_Level, on a 16-bit scale).
//
// GUI thread only; per buffer the writer allocates nothing but a RAM append's sample pointer.
#pragma once

#include <cstdint>

struct RU;
struct InputInstance;
struct SampleInfo;
struct PlayListEntry;
struct ProjektInfo;

// 1 to carry on, 0 to stop the recording (a write failed, the disk is full, or a target passed
// the size limit). What was written before stays and is counted.
int WriteRecordBuffer(RU* unit, InputInstance* instance);
// 1 when the buffer is consumed without being written (live input, outside the punch range).
int AdvanceRecordPosition(RU* unit, InputInstance* instance);
int WriteOneTarget(RU* unit, const uint8_t* data, int32_t bytes, int positioned);
int WriteTwoTargets(RU* unit, const uint8_t* data, int32_t bytes, int positioned);
// Grows a RAM record to (position + bytes) / its bytes per sample and copies the values in. 1/0.
int AppendToRamSample(SampleInfo* sample, const void* data, int32_t bytes, int64_t position);
// The windows of the unit's targets follow the recording: a target's length grows to what was
// written and its window is told (the whole take so far, the stretch just written, the title
// with its length). A hard-disk record takes its samples' length only when the recording is
// finished; its window draws the stretch from the first overview level, which follows every
// buffer. A target that is played keeps its length.
void FollowRecordedLength(RU* unit);
// Passes the unit's levels to the VIP tracks it records for.
void UpdateTrackInputLevels(RU* unit);

// Whether a conversion ratio converts at all: above 1.00001, or in (0.49999, 0.99999).
bool ConvertsRate(double ratio);
// The rate conversion of one buffer of frameBytes-byte frames through the unit's own
// interpolator: the carried frames and the new buffer in, whole output frames out; the frames
// not consumed are carried to the next buffer. Returns the output bytes.
int32_t ConvertRecordRate(RU* unit, const uint8_t* data, int32_t bytes, double ratio);

// Bytes per value the writer stores into a record: 2, 3 (packed 24-bit on hard disk) or 4.
int32_t RecordTargetBytes(const SampleInfo* record, uint32_t unitFlags);

// Converts count device values (format 0, 4 or 5) into the target layout (2, 3 or 4 bytes per
// value; 4 means float). Returns the bytes written to out.
int32_t ConvertRecordSamples(const uint8_t* in, int32_t count, int32_t format, int32_t targetBytes,
                             uint8_t* out);
// The largest absolute value over count values of a layout (2 int16, 3 packed, 4 float) taken
// every step values from offset, on a 16-bit meter scale: -32768 reads as 32767, 24-bit values
// / 256, floats x 32512.
int32_t ScanPeak(const uint8_t* data, int32_t count, int32_t bytes, int32_t step, int32_t offset);
// The meters' peaks of values of a layout (as ScanPeak) holding one channel or two interleaved,
// in one pass for both: per block of 128 frames each channel's peak by ScanPeak's rule into peaks
// (channels entries a block, left first; at most maxBlocks blocks are scanned), and each
// channel's largest block peak in level (level[1] = level[0] for one channel).
void BufferPeaks(const uint8_t* data, int32_t values, int32_t bytes, int32_t channels, int32_t* peaks,
                 int32_t maxBlocks, int32_t level[2]);

// ---- What the VIP mix asks of the recorder ----------------------------------------------------

// The first marker of the project with any of bits in its flags, null when none.
PlayListEntry* FindMarkerByFlags(ProjektInfo* project, uint32_t bits);
// The unit recording for a project: unit 0 for a wave project (and for a VIP the record dialog
// records into); for a VIP the leading unit of its armed tracks' devices; null when none.
RU* GetRecordUnitForProject(ProjektInfo* project);
// The input unit of a track's record device, null when it has none.
RU* TrackInputUnit(const SampleInfo* track);
// Live input: moves the monitored buffer of every armed track's unit that plays on the device
// to the next recorded buffer of its ring (none when the ring is empty).
void AdvanceLiveInput(ProjektInfo* vip, int32_t device);
// Whether the punch rule silences [start, start + count) of an armed track: in punch-in mode a
// stretch strictly between the punch markers is silent, unless the recording was started by a
// play command and no manual punch runs.
bool PunchSilencesStretch(ProjektInfo* vip, const SampleInfo* track, int32_t start, int32_t count);

// The take at a punch-out (installed by the program: takes go into VIPs through the editing).
struct RecordTakeHooks {
    void (*MakeTakes)(RU* unit) = nullptr;
};
extern RecordTakeHooks gRecordTakeHooks;
