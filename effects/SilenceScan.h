#pragma once
// The quiet stretches of a range: every channel record is scanned in blocks of 1000 sample
// values, and each quiet stretch longer than 5000 values gets a marker "S" where it begins and
// one "E" at the end of the first loud block after it. No sample changes.
//
// A block is loud when its largest magnitude lies above the threshold and quiet when below
// (a peak equal to the threshold keeps the state). An interleaved stereo record is scanned as
// one stream, its markers at frame positions; a stretch still quiet at the range's end gets no
// markers. GUI thread only.

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

inline constexpr int32_t kSilenceThreshold = 1000;     // in 16-bit sample values
inline constexpr int32_t kSilenceMinimum = 5000;       // sample values
inline constexpr int32_t kSilenceBlock = 1000;
inline constexpr int IdsSilenceScan = 61325;           // "Suche Maximum"

// The scan of [start, end) (record positions) of a 16-bit record; markers go to the project.
// Returns the number of markers set.
int32_t FindSilence16(ProjektInfo* project, SampleInfo* record, int32_t start, int32_t end, int32_t index,
                      int32_t count, int32_t threshold, int32_t minimum);
// The same for a float record; the threshold is in 16-bit values and compared at float scale
// (threshold / 32768), so float and 16-bit data of the same sound get the same markers.
int32_t FindSilenceFloat(ProjektInfo* project, SampleInfo* record, int32_t start, int32_t end, int32_t index,
                         int32_t count, int32_t threshold, int32_t minimum);

// The command's work after its dialog: an empty range gives message 61266 and 0; otherwise an
// undo copy of the range, the scan of every 16-bit and float record over the range, the marker
// bar redrawn and the change counter raised. The markers set, or -1 when refused.
int32_t MarkSilence(ProjektInfo* project);
