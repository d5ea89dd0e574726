// Services the engine asks of the libraries above it: the effect dialogs' real-time test
// fillers (effects, spectral), the distortion curve of the mixer's dynamics sections
// (effects) and the stream sample-rate converter of the CD mixdown (effects). The project windows it needs (the "Mix in Datei" target) come
// through the store's project views (store/ProjektViews.h).
//
// The engine calls them through these function pointers so that it builds, links and tests with
// the store and the platform layer alone. app/ installs the real functions at start-up (each
// library offers an Install*EngineHooks function); every hook is null by default, and a null
// hook has the default documented with it. A service whose feature is not built yet has no hook
// here until it is.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct PU;

struct EngineHooks {
    // The real-time test fillers of the effect dialogs, one per unit mode (engine/play/Units.h,
    // UnitMode). Each fills buffer pu_Current of the unit and steps its ring. Null: the unit
    // plays what its buffers hold.
    void (*EqTestBuffer)(PU* unit) = nullptr;          // UNIT_EQ_TEST, UNIT_PARAM_EQ_TEST
    void (*DynamicsTestBuffer)(PU* unit) = nullptr;    // UNIT_DYNAMICS_TEST
    void (*FftFilterTestBuffer)(PU* unit) = nullptr;   // UNIT_FFT_FILTER_TEST
    void (*Dsp7TestBuffer)(PU* unit) = nullptr;        // UNIT_DSP7_TEST
    void (*NoiseRemovalTestBuffer)(PU* unit) = nullptr; // UNIT_NOISE_REMOVAL_TEST
    void (*DehisserTestBuffer)(PU* unit) = nullptr;    // UNIT_DEHISSER_TEST
    void (*DxTestBuffer)(PU* unit) = nullptr;          // UNIT_PLUGIN_TEST
    // The distortion curve of a dynamics section: returns the 32768-entry table for the amount
    // (percent) and threshold (dB), reusing `curve` when it is not null. Null: no curve is
    // built; the distortion stage then passes samples unchanged.
    int16_t* (*BuildCompressorCurve)(int32_t distortion, int32_t distDb, int16_t* curve) = nullptr;
    // The polyphase stream converter (64 taps per phase) that takes the 16-bit stereo mix of a
    // VIP at another rate than 44.1 kHz into its CD mixdown: set-up for the rates and a block of
    // frames (0 when its buffers could not be had), one mix buffer of count 16-bit values in
    // (bytes of 16-bit stereo out; the first block drops the filter's delay), and the release.
    // Null (all three): the engine's own StreamRateConverter (engine/kernels/RateConvert.h) converts.
    int (*InitStreamResampler)(int32_t inRate, int32_t outRate, int32_t block) = nullptr;
    int32_t (*ResampleStreamBlock)(const int16_t* in, int32_t count, int16_t* out) = nullptr;
    // The same block for the float stereo mix of a 24-bit mixdown (bytes of float stereo out).
    // Null: a 24-bit mixdown converts the 16-bit mix.
    int32_t (*ResampleStreamBlockFloat)(const float* in, int32_t count, float* out) = nullptr;
    void (*FreeStreamResampler)() = nullptr;
};

extern EngineHooks gEngineHooks;
