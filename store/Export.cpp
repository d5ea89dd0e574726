#include "store/Export.h"

#include "engine/Partners.h"
#include "store/Paths.h"
#include "store/ProjektFile.h"
#include "store/Projekt.h"

int SaveProjekt(ProjektInfo* project)
{
    if (!project)
        return 0;
    char path[kMaxPathChars];
    if (!MakeFullPathTo(project->pi_Directory, project->pi_Name, path))
        return 0;
    const int result = SaveProjektFile(project, path, 0, 1);
    if (result && (project->pi_StorageFlags & MEM_HD))
        NotifyPartnersHdSaved(path);
    return result;
}
