// The play parameters: what the play-parameter window shows and changes while a project plays.
//
// `PlayParamState` is the window's record: the project's rate with its radio, the output device,
// the scrubbing mode, and "Varipitch", a speed factor (pitch, -2..2) with its views as
// semitones, effective rate and tempo. The functions here are the window's arithmetic and its
// play buttons without the window, so the rules hold (and are tested) whatever shows them:
// every change of the varipitch fields ends in PlayParamRefresh, which also decides the
// engine's PlaySpeed (the pitch while varipitch is on, else 1.0).
//
// PlaySelectionOnce is the play-once toggle of the effect dialogs.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

// Settings Flags bits the window shows.
inline constexpr uint32_t FLAG_AUTOSCROLL = 0x1;
inline constexpr uint32_t FLAG_AUTOSCROLL_PAGE = 0x2;
inline constexpr uint32_t FLAG_VARIPITCH = 0x400000;

inline constexpr int32_t kPlayParamRates[7] = {11025, 22050, 32000, 44100, 48000, 88200, 96000};
inline constexpr int32_t kPlayParamMaxRate = 192000;
// Slider 140 (range 21000) maps to 6000..90000 Hz; slider 141 (range 1000) to pitch -2..2.
inline constexpr int32_t kRateSliderRange = 21000;
inline constexpr int32_t kPitchSliderRange = 1000;

struct PlayParamState {
    int32_t pp_RateIndex;     // 0..6 the radios of kPlayParamRates, -1 another rate
    int32_t pp_Rate;          // the current project's rate; 22050 without a project
    int32_t pp_Device;        // PlayDevice
    int32_t pp_Scrubbing;     // ScrubbingMode
    int32_t pp_VaripitchOn;   // Flags bit 0x400000
    double pp_BaseTempo;      // the project's tempo (100.0 without a project)
    double pp_OutputTempo;    // base tempo x pitch
    double pp_Pitch;          // -2..2
    int32_t pp_Semitones;     // 16-bit value of ln|pitch| x 17.312419930057825, truncated
    int32_t pp_EffectiveRate; // rate x pitch, truncated
    int32_t pp_PitchSlider;   // slider 141's position after the last refresh
};

// The radio index of a rate (-1 for a rate no radio has).
int32_t RateRadioIndex(int32_t rate);
int32_t RateSliderPosition(int32_t rate);  // (rate - 6000) / 4
int32_t RateOfSliderPosition(int32_t pos); // pos x 4 + 6000

// The window's values from the current project (null: none) and the settings.
void BuildPlayParamState(PlayParamState* s, const ProjektInfo* project);

// Limits the pitch, derives the views from it and sets PlaySpeed.
void PlayParamRefresh(PlayParamState* s);
// Slider 141 at position d.
void PlayParamPitchSlider(PlayParamState* s, int32_t d);
// Leaving one of the fields 301..305 with the number typed.
void PlayParamTypedPitch(PlayParamState* s, double pitch);
void PlayParamTypedSemitones(PlayParamState* s, int32_t semitones);
void PlayParamTypedEffectiveRate(PlayParamState* s, double rate);
void PlayParamTypedBaseTempo(PlayParamState* s, double tempo);
void PlayParamTypedOutputTempo(PlayParamState* s, double tempo);
// Check 166: Flags bit 0x400000 and PlaySpeed.
void PlayParamSetVaripitch(PlayParamState* s, int on);
// 1.0594631 to the n-th power (n up) or 0.9438743076563968 to the n-th (n down), n taken as a
// 16-bit value.
double PitchOfSemitones(int32_t semitones);

// A rate chosen by radio or slider: becomes the project's rate (title updated), pitch 1.0.
void PlayParamChooseRate(PlayParamState* s, ProjektInfo* project, int32_t rate);
// A rate typed into the rate field (above 192000: 192000; 0 or below refused: 0 is returned and
// nothing changes). Sets the project's rate, the radio, and a shown bar grid's step. The rate
// taken, or 0.
int32_t PlayParamTypedRate(PlayParamState* s, ProjektInfo* project, int32_t rate);
// A project window got the focus: its rate shows, the pitch stays.
void PlayParamProjektRate(PlayParamState* s, ProjektInfo* project, int32_t rate);

// The window's play buttons. Each first looks at PlayToggleState (1: stop and reset, 2: reset).
// "Play " plays the current project once; "Play Loop" loops over the range; "Stop" stops. 1 when
// the step taken succeeded.
int PlayParamPlayOnce(ProjektInfo* project);
int PlayParamPlayLoop(ProjektInfo* project);
void PlayParamStop();

// The effect dialogs' play/stop toggle: plays the project's range once (the whole project
// first with wholeFirst), or stops.
int PlaySelectionOnce(ProjektInfo* project, int wholeFirst);

// The milliseconds after a time-code start in which "Play " does not start playback.
inline constexpr uint32_t kTimeCodeEchoMs = 200;
