/*
 * Passes the mixer chain of a VIP track to the chain window, using the track number that the
 * project holds for its menu.
 */
#include "shell/ui/commands/PlugInDocCommands.h"

#include "effects/ui/PlugInDialog.h"
#include "shell/ui/Zub4Doc.h"
#include "store/MixTypes.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

void ChainPropertiesCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!p || p->pi_Kind != PK_VIP || p->pi_TrackMenuTrack < 0)
        return;
    SampleInfo* track = GetProjektSample(p, p->pi_TrackMenuTrack);
    // The number is used up before the track is checked, so a second call without a new menu
    // choice does nothing.
    p->pi_TrackMenuTrack = -1;
    if (track && track->si_MixTrack)
        ShowChainProperties(&track->si_MixTrack->mt_Chain, DX_OWNER_TRACK, p);
}
