#include "store/ProjektFile.h"

#include "store/Messages.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"

#include <cstdio>

int SaveProjektFile(ProjektInfo* project, const char* path, int, int report)
{
    if (!project || !path)
        return 0;
    if (report) {
        char text[kMaxPathChars + 200];
        std::snprintf(text, sizeof text, ProjektFileNotWritableText, path);
        MsgBoxText(text);
    }
    return 0;
}

int SaveVIPChecked(ProjektInfo* project, int report)
{
    if (!project || project->pi_Kind != PK_VIP) {
        if (report)
            MsgBoxText("Nur mit wirklichem Projekt!");
        return 0;
    }
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
            if (object->pl_Projekt && !object->pl_Projekt->pi_Saved) {
                MsgBoxText("Projekt nicht gespeichert");
                return 0;
            }
    char path[kMaxPathChars];
    if (!MakeFullPathTo(project->pi_Directory, project->pi_Name, path))
        return 0;
    return SaveProjektFile(project, path, 0, report);
}
