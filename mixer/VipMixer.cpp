// The mixer window state of a project, as the store needs it.
//
// No mixer window exists yet in this build; the state is only the knowledge of
// which projects have one set up, so that creating and deleting pair up.

#include "mixer/VipMixer.h"

#include <algorithm>
#include <vector>

#include "store/ProjektParticipants.h"

namespace {
std::vector<const ProjektInfo*>& MixerProjects()
{
    static std::vector<const ProjektInfo*> projects;
    return projects;
}
} // namespace

void InitVipMixer(ProjektInfo* project)
{
    if (project && !HasVipMixer(project))
        MixerProjects().push_back(project);
}

void DeleteVipMixer(ProjektInfo* project)
{
    auto& projects = MixerProjects();
    projects.erase(std::remove(projects.begin(), projects.end(), project), projects.end());
}

int HasVipMixer(const ProjektInfo* project)
{
    const auto& projects = MixerProjects();
    return std::find(projects.begin(), projects.end(), project) != projects.end() ? 1 : 0;
}

namespace {

class MixerParticipant final : public ProjektParticipant {
public:
    const char* ParticipantName() const override { return "mixer"; }
    void ProjektCreated(ProjektInfo* project) override { InitVipMixer(project); }
    void ProjektDeleting(ProjektInfo* project) override { DeleteVipMixer(project); }
};

} // namespace

ProjektParticipant& MixerProjektParticipant()
{
    static MixerParticipant participant;
    return participant;
}
