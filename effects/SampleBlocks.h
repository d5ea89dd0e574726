#pragma once
// Reading and writing a stretch of a channel record as floats, block by block, for the kernels
// whose rule reads more than the one value it writes (reverse, difference, the sample-count
// changes, the means). Integer values come back as their exact integers and go in rounded and
// clamped to the record's width; float values go in as they are.
//
// A read or write runs through one virtual sample pointer, so the progress display and the
// Escape check follow it; a stopped run leaves ContinueFlag 0 and the rest untouched.
// GUI thread only.

#include <cstdint>
#include <span>

struct SampleInfo;

// Values [position, position + out.size()) of the record; 0 when the pointer could not be had.
int ReadValues(SampleInfo* record, int32_t position, std::span<float> out);
// Writes the values from position; the level-1 overview of every page written follows. With
// dithered, integer values get the pointer's dither noise before they are rounded.
int WriteValues(SampleInfo* record, int32_t position, std::span<const float> values, bool dithered = false);
// The largest and smallest value an integer record holds; floats are not clamped.
float RecordMin(const SampleInfo* record);
float RecordMax(const SampleInfo* record);
bool IsFloatRecord(const SampleInfo* record);
int32_t ValuesPerFrame(const SampleInfo* record);
