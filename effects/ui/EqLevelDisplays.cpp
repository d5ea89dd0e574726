/*
 * Shows the equaliser's input and output peaks as text, refreshed by a dialog timer. Given a
 * filter to meter, Open saves and switches on its meter flag and the mixer's feed, Update turns
 * the peaks found there into levels, and Close puts both flags back. Without one, the texts follow
 * the two program-wide display records.
 */
#include "effects/ui/EqLevelDisplays.h"

#include "effects/Distortion.h"
#include "effects/EqEffect.h"
#include "engine/kernels/EqBands.h"
#include "engine/mix/LevelFeed.h"
#include "engine/mix/TrackMix.h"
#include "store/MixTypes.h"

void AddEqLevelItems(DialogTemplate& t, int x, int y)
{
    t.items.insert(t.items.end(), {
        {DlgControl::Label, -1, QString::fromUtf8("In"), x, y, 12, 8, 0},
        {DlgControl::Label, IDC_EQ_LEVEL_IN, QString(), x + 14, y, 44, 8, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Out"), x + 62, y, 14, 8, 0},
        {DlgControl::Label, IDC_EQ_LEVEL_OUT, QString(), x + 78, y, 44, 8, 0},
    });
}

void EqLevelDisplays::Open(CDialog* dialog, EqBandFilter* metered)
{
    // Must come before the flags are saved: on a second Open they would otherwise be saved as the
    // 1 set here, and the earlier state would be lost.
    Close();
    m_Dialog = dialog;
    gEqInputDisplay = {1, 1, kLevelFloorDb};
    gEqOutputDisplay = {2, 1, kLevelFloorDb};
    if (metered) {
        m_Metered = metered;
        m_MeterFlagBefore = metered->ef_MeterFlag;
        m_FeedBefore = MixLevelFeed.lf_EqOn;
        metered->ef_MeterFlag = 1;
        MixLevelFeed.lf_EqOn = 1;
        // A negative peak means no reading yet, so 0.0 still counts as a reading of silence.
        MixLevelFeed.lf_EqPeakBefore = -1.0;
        MixLevelFeed.lf_EqPeakAfter = -1.0;
    }
    Update();
    dialog->SetTimer(kTimer, kTimerMs);
}

void EqLevelDisplays::Close()
{
    // Makes a repeated Close harmless, as the dialog pointer is cleared at the end.
    if (!m_Dialog)
        return;
    if (m_Metered) {
        m_Metered->ef_MeterFlag = m_MeterFlagBefore;
        MixLevelFeed.lf_EqOn = m_FeedBefore;
        m_Metered = nullptr;
    }
    gEqInputDisplay.ld_X = 0;
    gEqOutputDisplay.ld_X = 0;
    m_Dialog->KillTimer(kTimer);
    m_Dialog = nullptr;
}

void EqLevelDisplays::Update()
{
    if (!m_Dialog)
        return;
    if (m_Metered && MixLevelFeed.lf_EqPeakBefore >= 0.0) {
        // The mixer measures in its own buffer scale: 16-bit values, or floats of full scale 1.0.
        const double fullScale = FloatMixing() ? 1.0 : 32767.0;
        SetLevelDisplay(&gEqInputDisplay, PeakDb(MixLevelFeed.lf_EqPeakBefore, fullScale));
        SetLevelDisplay(&gEqOutputDisplay, PeakDb(MixLevelFeed.lf_EqPeakAfter, fullScale));
        // Marks the reading as taken; until a new one arrives, the displays keep their last level.
        MixLevelFeed.lf_EqPeakBefore = -1.0;
        MixLevelFeed.lf_EqPeakAfter = -1.0;
    }
    m_Dialog->SetDlgItemText(IDC_EQ_LEVEL_IN, QString::fromStdString(LevelDisplayText(gEqInputDisplay.ld_Level)));
    m_Dialog->SetDlgItemText(IDC_EQ_LEVEL_OUT, QString::fromStdString(LevelDisplayText(gEqOutputDisplay.ld_Level)));
}
