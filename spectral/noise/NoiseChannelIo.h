#pragma once
// Reading and writing one channel of a channel record as floats, for the noise effects: a
// channel is every sample (stride 1) or every second one of an interleaved record (stride 2,
// offset 0 left, 1 right). GUI thread only.

#include <cstdint>

struct SampleInfo;

// The channel's frames in the record (its values / stride).
int32_t ChannelFrames(const SampleInfo* record, int32_t stride);
// Reads `count` values from frame `first` on into out, each times `scale`; frames before 0 or
// at and after the end read 0. False when a sample pointer cannot be made (out is then zero).
bool ReadChannelValues(SampleInfo* record, int64_t first, int32_t count, int32_t stride, int32_t offset,
                       float scale, float* out);
// Writes `count` values to frames `first` on, each clamped to the element type and rounded as
// every store does; frames outside the record are skipped. False when a sample pointer cannot
// be made.
bool WriteChannelValues(SampleInfo* record, int64_t first, int32_t count, int32_t stride, int32_t offset,
                        const float* values);
