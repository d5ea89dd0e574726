#pragma once
// The mixer window state of a project, as the store needs it when a project is
// created and deleted. The mixer window owns no audio state: it edits the mix
// parameters kept in the track and project records. GUI thread only.

#include <cstdint>

struct ProjektInfo;

// Sets up the mixer window state of a new project (end of CreateProjekt).
void InitVipMixer(ProjektInfo* project);
// Closes the project's mixer window when it has one and frees its state.
void DeleteVipMixer(ProjektInfo* project);
// 1 while the project has mixer window state (between the two calls above).
int HasVipMixer(const ProjektInfo* project);

// The mixer window's part in a project's life: state for a new project, freed with it. app/
// registers it (store/ProjektParticipants.h).
class ProjektParticipant;
ProjektParticipant& MixerProjektParticipant();
