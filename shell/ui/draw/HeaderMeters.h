// The LED meters of the VIP track headers: laid out and painted whole with the header, and
// repainted segment by segment on the play clock's 30 ms tick. GUI thread only.
#pragma once

#include <cstdint>

class CDC;
struct ProjektInfo;
struct SampleInfo;

// Lays out and paints the two meters of the track at position index below its pan slider.
void DrawHeaderMeters(ProjektInfo* project, SampleInfo* track, int32_t index, CDC* dc);
// The meter tick: the mixer's meters, then the header meters' changed segments, then the
// header levels fall.
void DrawHeaderAndMixerMeters(ProjektInfo* project);
// After each input buffer of a recording or the input monitor: the armed tracks' header meters
// show their inputs.
void DrawHeaderRecordMeters(ProjektInfo* project);
