// What the real-time mixer measures for the level displays of the effect dialogs (the EQ, the
// dynamics and the multiband meters). The kernels only leave their readings here; a dialog that
// shows a display switches its feed on and reads the latest readings when it draws, so the mixer
// never calls a window. No dialog draws these displays, so the EQ and multiband feeds stay off
// and the kernels measure nothing for them.
//
// GUI thread only, like the mixer.
#pragma once

#include <cstdint>

struct DynamicsSection;

struct LevelFeed {
    // EQ: while lf_EqOn is 1, a band set whose band 1 carries the meter flag leaves the largest
    // magnitude of the buffer (in the buffer's own scale) before and after its bands.
    int32_t lf_EqOn;
    double lf_EqPeakBefore;
    double lf_EqPeakAfter;
    // A dynamics section with the meter flag: the average target gain of the detection blocks
    // that ended in its last call; a look-ahead kernel's: the average gain over the last
    // look-ahead stretch. The section they came from is kept with them.
    const DynamicsSection* lf_DynamicsSection;
    double lf_DynamicsGain;
    const DynamicsSection* lf_LookaheadSection;
    double lf_LookaheadGain;
    // Multiband: while lf_MultibandOn is 1, each band's average gain in dB over its last
    // look-ahead stretch (bands 1..4 at indices 0..3).
    int32_t lf_MultibandOn;
    double lf_BandGainDb[4];
};

extern LevelFeed MixLevelFeed;
