#pragma once
// The plug-in chains of a project over its life: freed with the project, read from and written
// into VIP files (the store hands the chain chunks' bytes through its participant interface).
//
// Every VIP track may hold a real-time plug-in chain (its MixTrack's mt_Chain), and the VIP's
// master and two FX buses one each (its MixMaster). The chains themselves are the engine's
// (engine/plugins/PlugInChain.h). GUI thread only.

#include <cstdint>

struct ProjektInfo;

// Destroys the plug-in chains of every track of a VIP and of its own master and buses; nothing
// for a wave project.
void DeleteProjectChains(ProjektInfo* project);

// A real-time chain of a VIP gained, lost or changed plug-ins or settings: the chain is saved
// with the VIP, so the VIP counts as changed (its title shows it and closing asks). Offline
// chains belong to no file and change nothing.
struct DxChain;
void NoteChainEdited(DxChain* chain);

// Text shown once after reading a VIP file whose chains named plug-ins that are not installed
// (or whose state this host cannot read); they were left out, the rest of the VIP loaded.
inline constexpr int IdsPlugInsSkipped = 65000;

// The plug-in host's part in a project's life. app/ registers it (store/ProjektParticipants.h)
// before the engine's: chains go before the mix records that hold them.
class ProjektParticipant;
ProjektParticipant& EffectsProjektParticipant();
