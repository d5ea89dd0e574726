#pragma once
// The apply entry of the FFT filter family: the FFT filter (mode 1), the dehisser (mode 2) and
// the noise removal (mode 3) all run their range through the one block engine
// (spectral/fft/FftFilter.h), offline over a project's range or in real time for a dialog's test.
//
// GUI thread only.

#include <cstdint>

struct ProjektInfo;

// Filters [start, end) of the project's channel records in place through the engine in `mode`;
// in real time the engine's range is the project's current range instead. Offline it then
// rebuilds the target's overview and redraws it. Returns 1, or 0 when the engine could not run.
int ApplyFftFilter(ProjektInfo* project, ProjektInfo* target, int32_t start, int32_t end, int32_t mode);
