// Conversions between sample counts and milliseconds at a project's sample rate, for dialogs
// that let the user enter times (pre-roll, delays) while the settings keep samples.
#pragma once

#include <cstdint>

struct ProjektInfo;

// milliseconds x the project's rate x 0.001, truncated; 0 for a null project or a project
// without a rate.
int64_t MsToSamples(const ProjektInfo* project, int64_t milliseconds);
// samples x 1000 / the project's rate, truncated; 0 for a null project or a project without a
// rate.
int64_t SamplesToMs(const ProjektInfo* project, int64_t samples);
