// The master dehisser's working values and curve, and the edit of the "Master-Filter" dialog
// around its window (engine/ui/MasterFilterDlg.h runs the window).
//
// The working values are what the dialog edits and what the real-time dehisser takes at a
// restart; the project keeps the committed curve (pi_MasterFilterCurve, 1024 linear factors over
// the frequency bins of a 2048-point transform) and its master record the committed settings
// (mm_Dehisser). StoreDehisserCurve and LoadDehisserCurve copy the curve between the two.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "store/MixTypes.h"
#include "store/Projekt.h"

struct DehisserWorkState {
    int32_t dw_BlockSize[3];     // the block size in the three places the engine keeps it
    float dw_Absorption;
    float dw_Mix;
    float dw_BypDehiss;
    float dw_BypFilter;
    float dw_Range;
    float dw_LevelFigure;        // the output gain, dB
    float dw_Vol2old;            // the gain factor the curve holds (DehisserGainFactor)
    float dw_Curve[kMasterCurvePoints];
    int32_t dw_SettingsChanged;  // the engine takes the values anew at its next block
    int32_t dw_DialogOpen;       // the Master-Filter dialog is open
    int32_t dw_CurveEdit;        // the dialog edits the master curve
    // Inverse mode: the bins keep what the rule would take away (the hiss) and lose the rest.
    // One switch for the offline dehisser and the master chain; no set-up file or project keeps
    // it, and opening either dialog clears it.
    int32_t dw_Inverse;
};
extern DehisserWorkState DehisserWork;

// The master dehisser's block size.
inline constexpr int32_t kMasterDehisserBlock = 2048;
// What a set-up file or preset may hold: the correction as far as the dialog's edit takes it,
// and the curve's factors (+80 dB at most).
inline constexpr int32_t kDehissMaxAbsorption = 1000;
inline constexpr float kDehissMaxCurveGain = 10000.0f;

// The working curve into the project's master filter curve, and back. Nothing without a project.
void StoreDehisserCurve(ProjektInfo* project);
void LoadDehisserCurve(ProjektInfo* project);
// The settings into the working values, and back (reals truncated where the settings hold whole
// numbers).
void LoadDehisserWork(const DehisserSettings& settings);
void StoreDehisserWork(DehisserSettings* settings);
// The linear factor of an output gain in dB (clamped to -40..+20): 10^(dB / 20) above 0 dB,
// 10^((dB - 1) / 20) at 0 dB and below (0 dB gives 0.891).
float DehisserGainFactor(float levelDb);
// The output gain: LevelFigure clamped to -40..+20 dB; the curve is rescaled from the old factor
// to the new one, which Vol2old keeps. The same factor again changes nothing.
void SetDehisserGain(float levelDb);
// "Reset Filter": 0 dB, whose factor Vol2old takes, and a flat curve at 1.0.
void ResetDehisserCurve();

// One opening of the Master-Filter dialog: what Cancel puts back.
struct MasterFilterEdit {
    MixMaster* master = nullptr;
    ProjektInfo* project = nullptr;
    DehisserSettings saved{};
    float savedCurve[kMasterCurvePoints] = {};
};
// Refuses with message 349 when StudioBuffer is not a multiple of 10 and 347 when it is below
// 8000, and does nothing without a current project (0 each time). Otherwise keeps the master's
// settings and the project's curve, fills the working values and curve from them, marks the
// dialog open and gives 1.
int BeginMasterFilterEdit(MixMaster* master, MasterFilterEdit* edit);
// OK: the working values go into the master's settings and the curve into the project. Cancel:
// settings and curve are put back as they were, and the working values follow them.
void EndMasterFilterEdit(MasterFilterEdit* edit, int ok);
// "Test ": the working values go into the open edit's master record and the curve into its
// project, the real-time dehisser restarts with them, and the project's playback is toggled, so
// the user hears the master chain as edited. Cancel still puts back what the edit kept. The
// result of TogglePlay, or 0 without an open edit.
int TestMasterFilter();

inline constexpr int IdsMasterFilterSmallBuffer = 347;
inline constexpr int IdsMasterFilterBufferStep = 349;
