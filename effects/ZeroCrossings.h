#pragma once
// Moving a range edge onto a zero crossing of the waveform, so that a cut or a loop made there
// does not click.
//
// Only the first channel record of a wave project is looked at (in an interleaved stereo record
// its left channel). Positions inside a record count sample values, so an interleaved record
// steps by c = 2 values per frame. GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

// Forward from value position p (a multiple of c) to the first value whose sign differs from
// the value at p (from a zero value, the first non-zero one): the position one frame after it.
// The record's length when none follows (so the edge lands on the last frame); p + c when p lies
// outside the record (the edge stays).
int32_t FindNextZeroCrossing(SampleInfo* record, int32_t p);
// Backward from the value before p: the position one frame before the last value of the other
// sign, so that adding 2c lands on the first value after the sign change. -2c when p is the
// record's start or no sign change lies before p (the edge goes to 0); p - 2c when p lies
// beyond the record (the edge stays).
int32_t FindPrevZeroCrossing(SampleInfo* record, int32_t p);

// Modes: 0 range end to the next crossing, 1 range start to the next one, 2 range end to the
// previous one, 3 range start to the previous one. The edges are ordered again and made the
// current range. Wave projects with a length only; anything else is left alone.
void MoveRangeToZeroCrossing(ProjektInfo* project, int mode);
