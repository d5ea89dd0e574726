// The frequency axis and its labels, as the dehisser and the FFT filter dialogs let the user
// choose them: the axis linear (1) or logarithmic (2), the labels in kHz/Hz (1) or note names
// (2). Note names exist only on the logarithmic axis, so the linear one shows kHz/Hz and greys
// the notes' button; going back to the logarithmic axis brings the notes back when they were
// the user's last choice.
//
// GUI thread only.
#pragma once

#include <cstdint>

class CDialog;
struct SpectralFilterParams;

// The dialog's two label buttons: kHz (or Hz) and notes.
struct SpectralLabelButtons {
    int lb_Units;
    int lb_Notes;
};

// Takes the axis into the settings and sets the label buttons to match.
void ChooseSpectralFreqAxis(CDialog* dialog, SpectralFilterParams& p, int16_t linVsLog, bool notesWanted,
                            SpectralLabelButtons buttons);
// Takes the labels into the settings and notes the user's wish; false (nothing taken) for note
// names on the linear axis.
bool ChooseSpectralLabels(SpectralFilterParams& p, int16_t notesVsKhz, bool* notesWanted);
