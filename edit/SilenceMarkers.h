#pragma once
// Markers where the sound resumes after silence: the scan behind "Marker nach Stille...".
//
// The scan reads the first channel's level-1 overview (one peak per 128 sample values), so a
// long range costs 1/128 of its samples; only where a silent run ends does it read up to 128
// values of the channel itself to place the marker on the first loud value. 16-bit data only.
// GUI thread only.

#include <cstdint>

struct ProjektInfo;

// What the silence dialog keeps: the threshold and the minimum silence persist between runs
// until the program ends; the start number and the prefix start afresh every run.
struct SilenceMarkerParams {
    int32_t thresholdDb = -30;  // -60..0
    int32_t minMs = 100;        // 1..2000
    uint32_t startNumber = 0;
    const char* prefix = "";
};

// The threshold as a sample value: 10^(dB / 20) of the first channel's largest value.
int32_t SilenceThresholdValue(const ProjektInfo* project, int32_t thresholdDb);

// Scans the current range of a wave project's first channel and sets a marker "<prefix><n>"
// (n counting up from startNumber) after every silent run longer than the minimum that loud
// sound ends. A run still silent at the range's end gets none. An empty or too short range
// shows message 61266; a first channel that is not 16-bit or has no overview does nothing.
// Returns the number of markers set.
int32_t ScanSilenceForMarkers(ProjektInfo* project, const SilenceMarkerParams& params);

// The string id of the scan's progress text ("Beim Mischen").
inline constexpr int kIdsSilenceScanProgress = 61323;
