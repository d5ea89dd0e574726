#pragma once
// The equaliser as an effect: the program's one parameter set and kernel that both equaliser
// dialogs and the mixer's EQ editor fill, the offline run over a project's range (effect types
// 2 and 3 of the launcher), the real-time test filler of the dialogs' "Test" (unit modes 3 and
// 5), and the coefficient blocks of the mixer's three-band EQ of a track strip or the master.
//
// Every user overwrites the set before use; only one modal equaliser dialog is open at a time.
// Offline runs clear the run state once per channel record; test buffers carry it over from
// buffer to buffer. GUI thread only.

#include "effects/DynamicsParams.h"
#include "effects/EqKernel.h"

#include <cstdint>

struct EqBandFilter;
struct MixEqBands;
struct MixMaster;
struct MixTrack;
struct ProjektInfo;
struct PU;

extern EqParams gEqParams;
extern EqKernel gEqKernel;

// Filters [start, end) frames of every channel record of source into the same-numbered record
// of target from targetStart (in place when they are the same project and start), with
// gEqParams, then rebuilds the overviews, redraws and saves the target. 1, or 0 when the
// project may not be written (its message shown).
int ApplyEqToProjekt(ProjektInfo* source, ProjektInfo* target, int32_t start, int32_t end, int32_t targetStart);

// The test filler: the next buffer of the unit, its project's first record from the play
// position through the equaliser, as 16-bit values. Near the record's end only the frames left
// are filtered and the rest of the buffer is silence. 0 when the unit has no project.
// While an equaliser dialog shows its level displays (x position not 0), every test buffer
// hands them the peak of its input (against the record's full scale) and
// of its 16-bit output.
int EqTestBuffer(PU* unit);
extern LevelDisplay gEqInputDisplay;
extern LevelDisplay gEqOutputDisplay;

// The rate the mixer's EQ blocks are computed at: the playing project's, else the VIP's own
// (so a band changed while nothing plays is right at the next play); 0 when there is neither.
int32_t MixerEqRate(const ProjektInfo* vip);

// Turn a mix record's three bands into its coefficient blocks at `rate` through the equaliser
// engine: always three sections (a 0 dB band has unity response), width frequency / Q, doubled
// for a gain of 0 dB or below. The blocks' run states travel through unchanged; a track's two
// copies of a band come out equal, state included. Nothing changes when rate is 0.
void ComputeChannelEqCurve(MixMaster* master, int32_t rate);
void ComputeStripEqCurve(MixTrack* track, int32_t rate);
// The same for one EQ record and its three band filters (a VIP object's pl_EQ and pl_EqFilters).
void ComputeTrackEqCurve(const MixEqBands& eq, EqBandFilter* filters, int32_t rate);
