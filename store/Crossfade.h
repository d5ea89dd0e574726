// The crossfade that pasting into wave data uses: over `count` samples the target's own data
// fades out while the clip's data, from its start, fades in, written into the target.
//
// 8- and 16-bit data use 1.15 fixed-point gains (a gain step of 2^31 / count, so the result is
// the same on every machine and never leaves the integer range); float data uses float gains
// that move by 1 / count per sample. The first sample is the target's own, the clip reaches
// full gain only after the last faded sample.
//
// GUI thread only (virtual sample pointers); runs while ContinueFlag is 1.
#pragma once

#include <cstdint>

struct SampleInfo;
struct VPointer;

// Fades over `count` samples of the target from `position` on; the three pointers are of the
// clip's element size and the target's overview is rebuilt. 1, or 0 when a pointer cannot be
// made.
int CrossfadeSample(SampleInfo* clip, SampleInfo* target, int32_t position, int32_t count);

// The per-width loops over three pointers that the caller creates and frees (the effects use
// them with pointers of their own): each step reads one sample from both readers and writes
// one through the writer.
void CrossfadeShortSamples(VPointer* fadeOut, VPointer* fadeIn, VPointer* writer, int32_t count);
void CrossfadeByteSamples(VPointer* fadeOut, VPointer* fadeIn, VPointer* writer, int32_t count);
void CrossfadeFloatSamples(VPointer* fadeOut, VPointer* fadeIn, VPointer* writer, int32_t count);
