#pragma once
// The stereo enhancer's range mode: the master chain's block processor (engine/master/StereoEnhancer.h)
// run offline over a range of a stereo wave project, in blocks of 8192 frames, the result
// written back in place.
//
// The processor gives each block back one call late (it primes with the first block and is
// then handed the next), so the range takes one call per block and the last call is handed
// silence. Without the multiband mode the middle band's width acts on the whole signal, centred,
// with no split and no latency. The band split starts from silence at the range start and the range end; the
// frames outside the range are not touched. No command of the program runs this mode: the
// enhancer works on the VIP master output while playing, and the effect type of the enhancer
// has no offline effect in the launcher.
//
// The engine's state is the master chain's: a run stops a running playback first and leaves the
// working copy marked for renewal, so the chain designs again from the master record at its
// next block. GUI thread only.

#include <cstdint>

#include "store/MixTypes.h"

struct ProjektInfo;

inline constexpr int32_t kEnhancerRangeBlock = 8192;
inline constexpr int IdsEnhancerProgress = 618;  // "Beim Stereo-Enhancing"

// Processes [start, end) of the project's two channels (one interleaved stereo record, or two
// records) with the settings, at the project's sample rate, as one step on the project's files
// with its undo copy. The progress display (text 618) counts the blocks plus one; Escape stops
// after the current block, and what was written stays (the undo copy restores it). 1 when the
// range was processed (or stopped by the user); 0 without a change for a project that is not a
// stereo wave project, an empty range, work buffers that cannot be had, or a step that could
// not be written.
int EnhanceRange(ProjektInfo* project, const EnhancerSettings& settings, int32_t start, int32_t end);
