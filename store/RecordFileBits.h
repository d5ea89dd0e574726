#pragma once
// The one change of a channel record that rewrites its file's layout: 24 bits and the 32-bit
// float format are both floats in memory, but a channel file holds 24 bits packed in three
// bytes and the float format in four. GUI thread only.

#include <cstdint>

struct SampleInfo;

// Gives a 4-byte channel record (24 bits or the 32-bit float format) and its overview levels the
// other of the two. The values in memory stay; the channel file is rewritten from packed 3-byte
// integers to floats or back (on the way to 24 bits a value beyond full scale is limited to it),
// the chunks behind the samples move with the end of the data, and a WAV header says the new
// format. The overview file takes the new width and is built anew. A record without a file, or
// whose file keeps its width, only takes the new bits. 1, or 0 after the message of the write
// that failed: the file is then part old, part new, and the caller's step takes it back.
int ChangeRecordFileBits(SampleInfo* sample, int32_t bits);

// Added to the kind of a WavTransaction (store/WavTransaction.h) whose step rewrites the channel
// files' layout: every channel file of the project is journaled then, whole, the project's own
// files (raw, or WAV beside a project file) as well as the audio files of their own, and the
// next open of any of them puts it back.
inline constexpr int32_t WJ_EVERY_FILE = 0x100;
