#pragma once
// The equaliser over the values of a channel record: offline from one record into another
// through sample pointers, or from a record into a 16-bit play buffer for the real-time test.
// GUI thread only (sample pointers, progress and ContinueFlag).

#include <cstdint>

struct EqKernel;
struct EqParams;
struct SampleInfo;

// "Beim Filtern"
inline constexpr int kIdsFilteringProgress = 61313;

// Filters the values [start, end) of `source` (positions in values: frames x channels) into
// `target` from targetStart, or into testBuffer (end - start values) when it is not null. The
// kernel is loaded first (EqFilter with `reset`). Offline runs show the progress and stop when
// ContinueFlag is cleared; with no section and a volume of 1 (or bypass) they write nothing.
// Returns 0 when a sample pointer could not be created, else 1.
int EqProcessRange(const EqParams& params, EqKernel& kernel, SampleInfo* source,
                   SampleInfo* target, int32_t start, int32_t end, int32_t targetStart,
                   int16_t* testBuffer, bool reset);
