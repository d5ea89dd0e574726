// Services the real-time mixer kernels ask of the effects and mixer layers above the engine:
// the level displays of the EQ, dynamics and multiband dialogs, the compressor-curve builder of
// the distortion stage, and the multiband engine of the master.
//
// The kernels call them through these function pointers so the engine builds and tests on its
// own. The application installs the real functions once at start-up; every hook is null by
// default, and a null hook means what its comment says (mostly: no display, nothing to do).
//
// GUI thread only, like the mixer.
#pragma once

#include <cstdint>

struct DynamicsSection;

struct RealTimeMixHooks {
    // EQ level display: whether it is switched on; null = off. While it is on, an EQ applier
    // whose band 1 carries the meter flag hands the buffer over before (after = 0) and after
    // (after = 1) the bands run. is16Bit: int16_t stereo frames, else float frames.
    int (*IsEqLevelDisplayOn)() = nullptr;
    void (*MeasureEqPeak)(const void* buffer, int32_t frames, int is16Bit, int after) = nullptr;

    // Dynamics level display of a section with the meter flag: the sum of the target gains of
    // the detection blocks that ended in one call and their count. Null: nothing shown.
    void (*DynamicsMeter)(const DynamicsSection* section, double targetSum, int32_t blocks) = nullptr;
    // The same for the look-ahead kernels: the sum of the gains applied to the last look-ahead
    // stretch of the buffer and the number of samples in it.
    void (*LookaheadMeter)(const DynamicsSection* section, double gainSum, int32_t samples) = nullptr;

    // Multiband display: whether it is active, and the average gain in dB of one band (1..4).
    // Null: not active.
    int (*IsMultibandDisplayOn)() = nullptr;
    void (*ShowMultibandBandGain)(int32_t band, double gainDb) = nullptr;

    // Compressor-curve builder: returns the section's 32768-entry distortion curve for the
    // amount (percent) and threshold (dB), reusing `curve` when it is not null. Null: no curve is
    // built; the distortion stage then passes samples unchanged.
    int16_t* (*BuildCompressorCurve)(int32_t distortion, int32_t distDb, int16_t* curve) = nullptr;

    // Multiband engine of the master. Null: there is no multiband engine (nothing is set up).
    void (*SetMultibandBands)(const DynamicsSection* bands) = nullptr; // four sections
    void (*AllocMultibandBuffers)() = nullptr;
    int (*MultibandSettingsChanged)() = nullptr;
    void (*InitMultibandState)(int32_t rate) = nullptr;
};

extern RealTimeMixHooks gRealTimeMixHooks;
