// The document's plug-in command: 33437 opens the chain window of the track whose popup menu
// was opened (pi_TrackMenuTrack), creating an empty real-time chain for it when it has none.
// GUI thread only.
#pragma once

class CZub4Doc;

void ChainPropertiesCommand(CZub4Doc& doc, unsigned id);
