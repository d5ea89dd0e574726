// The program's partner link on the session bus, as the wiring hands it to the engine
// (PartnerLinkProvider): made at start-up (null when there is no bus), dropped at exit once its
// withdrawal has left. GUI thread only.
#pragma once

#include "engine/sync/Partners.h"

PartnerLink* OpenSessionBusPartnerLink();
void CloseSessionBusPartnerLink(PartnerLink* link);
