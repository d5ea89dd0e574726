#pragma once
// The plug-in chains of a project, as the store needs them when a project goes.
//
// Every VIP track may hold a real-time plug-in chain (si_DxChain), and the VIP's
// master and two effect buses one each (in the engine's master mix data). The
// plug-in host owns the chains; the store only asks for them to be freed before
// it deletes the tracks. GUI thread only.

struct ProjektInfo;

// Frees the plug-in chains of every track of a VIP and of its master and bus
// sections; nothing for a wave project.
void DeleteProjectChains(ProjektInfo* project);

// The plug-in host's part in a project's life: a deleted project's chains are freed. app/
// registers it (store/ProjektParticipants.h) before the engine's.
class ProjektParticipant;
ProjektParticipant& EffectsProjektParticipant();
