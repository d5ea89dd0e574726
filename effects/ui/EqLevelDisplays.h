// The two level displays of the equaliser dialogs, "In" and "Out": the peaks before and after
// the equaliser of the last test buffer (EqTestBuffer), or, when the dialog edits a mixer
// record, of the record's last mix buffer while the VIP plays (the mixer's kernel leaves them
// in engine/mix/LevelFeed.h when band 1 of the record carries the meter flag). The displays exist
// while a dialog shows them; they refresh on a timer.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

struct EqBandFilter;

constexpr int IDC_EQ_LEVEL_IN = 1684, IDC_EQ_LEVEL_OUT = 1685;

// The two displays with their labels, from (x, y) to the right, 120 units wide.
void AddEqLevelItems(DialogTemplate& t, int x, int y);

class EqLevelDisplays {
public:
    // metered: band 1 of the mixer record the dialog edits (its meter flag is set while the
    // displays are open and given back at Close), or null for the test's displays only.
    void Open(CDialog* dialog, EqBandFilter* metered);
    void Close();
    ~EqLevelDisplays() { Close(); }
    // Takes the mixer's readings (in the mix format's full scale) and writes both texts.
    void Update();

    static constexpr unsigned kTimer = 7;
    static constexpr unsigned kTimerMs = 100;

private:
    CDialog* m_Dialog = nullptr;
    EqBandFilter* m_Metered = nullptr;
    int32_t m_MeterFlagBefore = 0;
    int32_t m_FeedBefore = 0;
};
