#include "store/Export.h"

#include "store/ChangeMarks.h"
#include "store/Internal.h"
#include "store/Paths.h"
#include "store/ProjektFile.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/WavFile.h"

int SaveProjekt(ProjektInfo* project, int report)
{
    if (!project)
        return 0;
    char path[kMaxPathChars];
    if (!MakeFullPathTo(project->pi_Directory, project->pi_Name, path))
        return 0;
    if (!SaveProjektFile(project, path, 0, report))
        return 0;
    if (project->pi_Kind == PK_WAVE && (project->pi_StorageFlags & MEM_HD))
        NotifyHdProjektSaved(project, path);
    return 1;
}

int SaveProjektByKind(ProjektInfo* project, int, int, int report)
{
    if (!project)
        return 0;
    int result = 0;
    if (project->pi_Kind == PK_VIP) {
        result = SaveVIPChecked(project, report);
    } else if (project->pi_Kind == PK_WAVE) {
        if (project->pi_ProjektFlags & PF_WAVEINPLACE) {
            char path[kMaxPathChars];
            if (!MakeFullPathTo(project->pi_Directory, project->pi_Name, path))
                return 0;
            result = ExportWaveFile(path, project);
        } else {
            result = SaveProjekt(project, report);
        }
    } else {
        return 0;
    }
    if (!result)
        return 0;
    NoteSavedState(project);
    ProjektViews().TitleChanged(project);
    return 1;
}

int SaveWaveProjekt(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_WAVE)
        return 0;
    if (project->pi_StorageFlags & MEM_HD) {
        if (!SaveProjekt(project))
            return 0;
        NoteSavedState(project);
    }
    return 1;
}

void SaveWhereFilesDiffer(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_WAVE || !(project->pi_StorageFlags & MEM_HD) ||
        (project->pi_TempFlags & (TMP_TEMPORARY | TMP_DISCARDED)))
        return;
    MarkStoredChanges(project);
    if (project->pi_Changes)
        SaveWaveProjekt(project);
}
