// The plug-in chains of a project, as the store needs them when a project goes.

#include "effects/PlugInChains.h"

#include "store/Projekt.h"
#include "store/ProjektParticipants.h"

void DeleteProjectChains(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_VIP)
        return;
    // No plug-in host runs in this build, so no track carries a chain that could
    // need freeing; the pointers are cleared so that no one uses them afterwards.
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        track->si_DxChain = nullptr;
}

namespace {

// Chains are freed before the engine frees the master record that holds the buses' chains,
// so app/ registers this participant ahead of the engine's.
class EffectsParticipant final : public ProjektParticipant {
public:
    const char* ParticipantName() const override { return "effects"; }
    void ProjektDeleting(ProjektInfo* project) override { DeleteProjectChains(project); }
};

} // namespace

ProjektParticipant& EffectsProjektParticipant()
{
    static EffectsParticipant participant;
    return participant;
}
