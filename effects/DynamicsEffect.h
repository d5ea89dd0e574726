#pragma once
// The dynamics processor as an effect: the program's one DynamicsParams record that the dialog
// edits, the offline run over a range (effect type 4 of the launcher) and the filler of the
// dialog's real-time test (unit mode 7). GUI thread only.

#include "effects/DynamicsParams.h"

#include <cstdint>

struct ProjektInfo;
struct PU;

extern DynamicsParams gDynamicsParams;

// Processes `frames` frames from `first` of the project's only channel record, or of its first
// record with the second as partner (one gain for both), into `destination`; then frees the
// distortion table (the dialog builds it again), rebuilds the overviews and redraws. 1, or 0
// when a sample pointer could not be created.
int ApplyDynamics(ProjektInfo* project, DynamicsParams& params, int32_t first, int32_t frames,
                  int32_t destination);

// The test filler: the next buffer of the unit from its project's first record at the play
// position through the processor. 0 when the unit has no project.
int DynamicsTestBuffer(PU* unit);
