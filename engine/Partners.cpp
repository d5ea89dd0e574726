/*
 * Accepts the partner notices without acting on them and clears PartnerLinkBusy for local starts.
 */
#include "engine/Partners.h"

void NotifyPartnersHdClosed(const char*) {}

void NotifyPartnersRamClosed(const char*) {}

void NotifyPartnersHdSaved(const char*) {}

void NotifyPartnersRangeStart(ProjektInfo*) {}

int PartnerLinkBusy = 0;

void MarkPlayStartLocal()
{
    PartnerLinkBusy = 0;
}
