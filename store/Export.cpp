#include "store/Export.h"

#include "store/ChangeMarks.h"
#include "store/FileErrors.h"
#include "store/Internal.h"
#include "store/Paths.h"
#include "store/ProjektFile.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/WavFile.h"

#include "platform/Driver.h"
#include "platform/Files.h"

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

namespace {

// While a step's write waits for the disk, the played buffers that come back are filled again:
// the thread that runs the step is the one that feeds playback.
void FeedPlayback(void*)
{
    PumpDriverMessagesOf(MM_WOM_DONE);
}

} // namespace

void SaveWhereFilesDiffer(ProjektInfo* project)
{
    // A recording's targets are written as it goes, and their project files when it ends: a
    // project file written in between would name a length the take has long passed, and a take
    // killed later would come back short.
    if (!project || project->pi_Kind != PK_WAVE || !(project->pi_StorageFlags & MEM_HD) ||
        (project->pi_TempFlags & (TMP_TEMPORARY | TMP_DISCARDED)) || (project->pi_ProjektFlags & PF_RECORDTARGET))
        return;
    MarkStoredChanges(project);
    if (!project->pi_Changes)
        return;
    // A write that failed (a full disk) was told once: a step that leaves what the file would
    // store as it was then tries nothing, one that changes it tries again without a box. The
    // close tries once more and tells its own failure.
    bool unchanged = false;
    const bool told = FailedWriteTold(project, &unchanged);
    if (unchanged)
        return;
    bool written = false;
    {
        FileDiskWait feed(&FeedPlayback, nullptr);
        if (!told) {
            written = SaveWaveProjekt(project) != 0;
        } else {
            FileErrorHold quiet;
            written = SaveProjekt(project, 0) != 0;
            if (written)
                NoteSavedState(project);
        }
    }
    if (!written)
        NoteFailedWrite(project);
}
