/*
 * Keeps CurrentMixMaster pointing at a master record that exists: loading a VIP switches to its
 * record, and freeing that VIP falls back to the static, empty NoProjectMixMaster.
 * InstallEngineStoreHooks hands both steps to the store.
 */
#include "engine/MixRecords.h"

#include "engine/PlayControl.h"
#include "mixer/VipMixer.h"
#include "store/Projekt.h"
#include "store/StoreHooks.h"

MixMaster NoProjectMixMaster = {};
MixMaster* CurrentMixMaster = &NoProjectMixMaster;

int IsMixToFileOn(const ProjektInfo* project)
{
    return project && project->pi_Kind == PK_VIP && (project->pi_ProjektFlags & PF_MIXTOFILE) ? 1 : 0;
}

void LoadProjectMixer(ProjektInfo* project)
{
    AttachMixerWindow(project);
    if (!project)
        return;
    CurrentProjekt = project;
    if (project->pi_Kind == PK_VIP && project->pi_MixMaster)
        CurrentMixMaster = project->pi_MixMaster;
}

void FreeProjectMixer(ProjektInfo* project)
{
    // Compares the pointers first, so freeing some other VIP leaves the current master alone.
    if (project && project->pi_MixMaster && CurrentMixMaster == project->pi_MixMaster)
        CurrentMixMaster = &NoProjectMixMaster;
}

void InstallEngineStoreHooks()
{
    gStoreHooks.LoadProjectMixer = &LoadProjectMixer;
    gStoreHooks.FreeProjectMixer = &FreeProjectMixer;
}

void ResetMixerRuntime() {}
