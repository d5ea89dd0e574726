#pragma once
// The offline dehisser (effect type 35): the per-bin rule of engine/kernels/DehissKernel.h run by the
// FFT filter block engine in its mode 2 over a wave project's range, the working values its
// dialog edits and the display curves of its graph (the family's apply entry:
// spectral/fft/FftFilterApply.h).
//
// The dehisser's settings are fields of WorkingSpectralParams: Vol is the correction
// ("Absorption"), Mix the attenuation in dB, BypDehiss, BypFilter, Invert (inverse mode, never
// stored), LevelFigure and Range. DehisserSpectralParams keeps them between openings of the
// dialog. One user at a time, GUI thread only.

#include <cstdint>

struct EffectRun;
struct ProjektInfo;

// The role of the shared spectral state: 0 dehisser, 1 master filter.
extern int32_t DehisserModeSwitch;
// The offset added to the displayed threshold line (the master filter's set-up leaves 10 in it;
// the dehisser draws with 0).
extern float DehissDisplayOffset;

// The spectral stage of effect mode 2 on one frame (the FFT filter engine's stage contract).
void DehissStage(float* frame, int32_t n, int32_t channel, float* scratch1, float* scratch2);
// Installs DehissStage as the engine's mode-2 stage.
void InstallDehissStage();

// The dialog's first-open defaults (once per program run) and the set-up of every opening:
// inverse mode off, Mode 1, fresh curves with FirstUse. Loads WorkingSpectralParams from
// DehisserSpectralParams first.
void BeginDehisserSettings();
// OK and Cancel both keep the edited settings for the next opening.
void EndDehisserSettings();
// The "Inverses Dehissen" box: the inverse mode of this dehisser and of the VIP master chain's,
// which share one switch (engine/master/MasterFilter.h) until either dialog opens again.
void SetDehissInverse(int on);
// Analyses the project's current range into the three curve sets (the static set over
// Anal_Frames seconds, start and end over 0.5 s each); Mode returns to 1. Nothing without
// curves or a project.
void AnalyseDehisserRange(ProjektInfo* project);
// The threshold line (start set's FilterCurve) and the residual spectrum (static TargetCurve)
// from the static SpectrumCurve: D = 10^(Absorption / 50) - 1.
void UpdateDehissDisplayCurves();
// The gain factor the static FilterCurve holds from the output gain (LevelFigure); in the
// shared state that curve is the master filter's. Process-wide, 1.0 at program start.
extern float DehissCurveVol2old;
// The output gain of the dialog's gain control: LevelFigure clamped to -40..+20 dB, and the
// static FilterCurve rescaled from the factor it holds to the factor of that gain (0 dB and
// below one dB lower than they read, as the master filter's). The same factor again changes
// nothing; without curves nothing is rescaled and the held factor stays.
void ApplyDehisserGain();
// A new resolution (1024, 2048, 4096): resizes the curves; the caller analyses again.
void SetDehisserResolution(int32_t n);

// Which of the dehisser graph's curves a drawing shows, by Number_Figures and Edit_Mode (the
// dehisser itself sets 3 and 2: all three). Other values of Number_Figures show none.
struct DehissCurvesShown {
    bool spectrum;   // the analysed spectrum (static SpectrumCurve)
    bool residual;   // what the rule leaves (static TargetCurve)
    bool threshold;  // the threshold line (start set's FilterCurve)
};
DehissCurvesShown DehissCurvesFor(int16_t numberFigures, int16_t editMode);

// The launcher's engine of type 35: the range of the run through ApplyFftFilter in mode 2, then
// the engine's state is released (not after a preview, whose dialog still shows its curves).
int DehisserEngine(const EffectRun& run);
