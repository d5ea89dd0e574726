#include "store/Export.h"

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
    // Not built yet: telling the partner programs that a hard-disk project was saved.
    return SaveProjektFile(project, path, 0, 1);
}
