// The document's mixer command: 33271 "&Mixer" opens or closes the mixer window of a VIP.
// The document's command map (shell/ui/commands/DocCommandMap.cpp) lists it. GUI thread only.
#pragma once

class CCmdUI;
class CZub4Doc;

void ToggleMixerCommand(CZub4Doc& doc, unsigned id);
void UpdateToggleMixer(CZub4Doc& doc, CCmdUI* ui);
