#pragma once
// The one settings-and-state record of the offline dynamics processor, its dialog and its test
// playback. The dialog edits it, the offline run and every test buffer read it, and the gain and
// previous peak carry over from one run (or test buffer) to the next until the reset flag
// restarts them. The distortion table belongs to the record. GUI thread only; not locked.

#include "store/MixTypes.h" // the dynamics types DYN_*, shared with the mixer sections

#include <cstdint>

// A level display of the dynamics dialog: where it sits and the level it shows, in dB. A display
// whose x position is 0 is absent.
struct LevelDisplay {
    int32_t ld_X = 0;
    int32_t ld_Y = 0;
    float ld_Level = -100.0f;
};

struct DynamicsParams {
    float dp_Threshold = -6.0f;   // dB
    float dp_Ratio = 2.0f;        // plain factor
    int16_t dp_Gate = -100;       // dB; -100 switches the gate off
    float dp_Attack = 20.0f;      // ms
    float dp_Release = 100.0f;    // ms
    int16_t dp_Type = DYN_COMP_MAX;
    int16_t dp_Bypass = 0;        // samples pass unchanged; the gain still moves
    int16_t dp_Reset = 1;         // the next run starts from its first block's own target
    float dp_PrevPeak = 0.0f;     // sample units
    float dp_Gain = 1.0f;
    int32_t dp_DistLevel = 0;     // percent, -100..100; 0: no distortion
    int32_t dp_DistThreshold = -20; // dB, -100..0
    int16_t* dp_DistTable = nullptr; // kDistortionTableSize entries (memory type MT_WorkBuffer)
    LevelDisplay dp_InputDisplay;
    LevelDisplay dp_OutputDisplay;
    LevelDisplay dp_GainDisplay;
};
