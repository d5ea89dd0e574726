/*
 * Ties the engine's mixer records and current project to the life of projects and tracks. The
 * store calls these overrides as projects and tracks come and go; most pass straight on to the
 * mixer, play control or partner functions. CurrentProjekt is the state shared between them:
 * opening a project may set it, and deleting that same project clears it.
 */
#include "engine/EngineParticipant.h"

#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayControl.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/SampleInfo.h"

namespace {

class EngineParticipant final : public ProjektParticipant {
public:
    const char* ParticipantName() const override { return "engine"; }

    void ProjektCreated(ProjektInfo* project) override
    {
        if (project && project->pi_Kind == PK_VIP)
            InitProjectMixer(project);
    }

    void TrackAdded(ProjektInfo*, SampleInfo* track) override { InitTrackMix(track); }

    void TrackRemoving(ProjektInfo*, SampleInfo* track) override
    {
        // A track without a mix record is passed over, so FreeTrackMix is not called for it.
        if (track && track->si_MixTrack)
            FreeTrackMix(track);
    }

    void ProjektDeleting(ProjektInfo* project) override
    {
        if (project && project->pi_Kind == PK_VIP)
            FreeProjectMixer(project);
        // Whoever deletes a project (a closed window, a preview, a failed load), the engine
        // must not keep working on it: the mix set-up reads its rate through this pointer.
        if (CurrentProjekt == project)
            CurrentProjekt = nullptr;
    }

    void UndoRestored(ProjektInfo* project) override { LoadProjectMixer(project); }

    void RateChanged(ProjektInfo* project, int32_t rate) override { SetProjectRate(project, rate); }

    void MixRecordsRead(ProjektInfo* vip) override { ResetProjectMixerState(vip); }

    void ProjektOpened(ProjektInfo* project) override
    {
        // During playback the pointer stays on its present project, so opening another file does
        // not redirect the engine.
        if (!EnginePlaying)
            CurrentProjekt = project;
    }

    void HdProjektSaved(ProjektInfo*, const char* path) override { NotifyPartnersHdSaved(path); }
};

} // namespace

ProjektParticipant& EngineProjektParticipant()
{
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static EngineParticipant participant;
    return participant;
}
