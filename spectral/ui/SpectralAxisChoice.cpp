/*
 * Keeps axis and label settings consistent. The linear axis overwrites Notes_vs_kHz, so the wish
 * for notes lives in the caller's flag, set by ChooseSpectralLabels and handed back to
 * ChooseSpectralFreqAxis.
 */
#include "spectral/ui/SpectralAxisChoice.h"

#include "platform/ui/Dialog.h"
#include "spectral/SpectralParams.h"

void ChooseSpectralFreqAxis(CDialog* dialog, SpectralFilterParams& p, int16_t linVsLog, bool notesWanted,
                            SpectralLabelButtons buttons)
{
    p.Freq_lin_vs_log = linVsLog;
    if (linVsLog == 1) {
        p.Notes_vs_kHz = 1;
        dialog->CheckRadioButton(buttons.lb_Units, buttons.lb_Notes, buttons.lb_Units);
        dialog->EnableDlgItem(buttons.lb_Notes, false);
        return;
    }
    dialog->EnableDlgItem(buttons.lb_Notes, true);
    // Without the wish nothing is written: Notes_vs_kHz keeps the 1 the linear axis gave it.
    if (notesWanted) {
        p.Notes_vs_kHz = 2;
        dialog->CheckRadioButton(buttons.lb_Units, buttons.lb_Notes, buttons.lb_Notes);
    }
}

bool ChooseSpectralLabels(SpectralFilterParams& p, int16_t notesVsKhz, bool* notesWanted)
{
    if (notesVsKhz == 2 && p.Freq_lin_vs_log != 2)
        return false;
    p.Notes_vs_kHz = notesVsKhz;
    *notesWanted = notesVsKhz == 2;
    return true;
}
