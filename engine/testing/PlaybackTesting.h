#pragma once
// Where a playback test starts: every output unit closed and numbered, the single layout,
// nothing playing or stopping, normal speed, no current project or VIP mixer, 16-bit output.

#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/Units.h"
#include "engine/play/PlayControl.h"

namespace enginetest {

inline void ResetPlaybackState()
{
    for (int32_t i = 0; i < AOUCount; ++i) {
        AOUTable[i] = PU{};
        AOUTable[i].pu_Unit = i;
    }
    PlayLayout = LAYOUT_SINGLE;
    SetPlayActive(0);
    PlayStopRequest = 0;
    PlayToggleState = 0;
    PlaySpeed = 1.0;
    CurrentProjekt = nullptr;
    CurrentMixMaster = &NoProjectMixMaster;
    OutputResolution = 1;
}

} // namespace enginetest
