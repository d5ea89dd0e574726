#include "engine/Sync.h"

int32_t SendSyncOutPosition(ProjektInfo*, int32_t start)
{
    return start;
}

void SendMidiStop() {}
