/*
 * Ends the current play on request and gives other subsystems the play state; EnginePlaying is a
 * reference to PlayActive, so the two cannot differ.
 */
#include "engine/PlayControl.h"

#include "engine/OutputUnits.h"
#include "engine/PlayClock.h"
#include "engine/PlayCycle.h"
#include "engine/PlayLayouts.h"
#include "engine/Units.h"
#include "store/Projekt.h"

int32_t& EnginePlaying = PlayActive;
int32_t EngineRecording = 0;
ProjektInfo* CurrentProjekt = nullptr;

void StopPlay()
{
    if (!PlayActive)
        return;
    // Raised before the units stop, so that WomData does not refill a buffer returned meanwhile.
    PlayStopRequest = 1;
    if (ChaseHalt) {
        ChaseHalt = 0;
        PlaySpeed = 1.0;
    }
    ProjektInfo* project = CurrentProjekt;
    if (PlayLayout == LAYOUT_SINGLE) {
        AOUTable[0].pu_Cursor = -1;
        UpdatePlayCursor(&AOUTable[0]);
    } else {
        StopAllAOU(project);
    }
    StopPlayback(project);
    // Not built yet: stopping (and after play closing) the project's linked video.
}

int PlayWaveFile(const char*)
{
    return 0;
}
