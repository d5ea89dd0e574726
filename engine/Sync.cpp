/*
 * Passes start positions through unchanged and sends no MIDI stop.
 */
#include "engine/Sync.h"

int32_t SyncLastStartTime = 0;
int32_t SyncStartRequest = 0;

int32_t SendSyncOutPosition(ProjektInfo*, int32_t start)
{
    return start;
}

void SendMidiStop() {}
