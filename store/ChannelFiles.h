#pragma once
// The channel and overview files of a sample record (store/SampleInfo.h): the WAV header of a
// channel file, the header a recording keeps current, the seal of an overview file, and the
// message of a failed file call.
//
// GUI thread only.

#include <cstdint>

struct SampleInfo;

int FinishWaveHeader(SampleInfo* sample);
// The header of a channel file that a recording appends to: its format and the sizes for
// dataBytes of samples, so that a run killed while it records leaves a file that opens with
// what had reached the disk. Sizes only grow; a file with chunks behind its samples (a WAV
// opened in place) is left to FinishWaveHeader. 1, or 0 after the message.
int PutRecordingHeader(SampleInfo* sample, int64_t dataBytes);
int ShowMMIOError(int32_t code);
// The "MIOERROR" text of a buffered-file error code (platform/Riff.h).
const char* MMIOErrorText(int32_t code);
// Overview files are reused only when they are known to describe the samples: a
// complete overview gets a seal behind its values when it is closed (after every page
// of it was written), naming the channel file's size and modification time and the
// channel's length and format. The seal is taken off when the file is reused, so an
// overview that is open, or was left by a crash or a failed write, has none and is
// built anew.
inline constexpr int32_t kOverviewSealBytes = 40;
// 1 when the level-1 overview file of `sample` (at `path`) has the size that the
// channel's length asks for and a seal that matches the channel and its file.
int IsOverviewFileReusable(const SampleInfo* sample, const char* path);
// Takes the seal off a reused overview record's file. 1 or 0.
int UnsealOverviewFile(SampleInfo* level1);
// Seals the overview file of a level-1 record whose channel had `length` values of
// `bits` and `channels` in the file at `sourcePath` (closed, so its size and time are
// final). Only a complete overview whose pages are all written is sealed. 1 when sealed.
int SealOverviewFile(SampleInfo* level1, const char* sourcePath, int32_t length, int32_t bits, int32_t channels);
