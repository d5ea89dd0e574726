#include "shell/ui/OpenByTypeHooks.h"

#include "cd/CDMarkers.h"
#include "engine/EngineState.h"
#include "engine/MixRecords.h"
#include "engine/PlayControl.h"
#include "platform/Drives.h"
#include "shell/OpenByType.h"
#include "shell/ProjektDoc.h"
#include "shell/ui/MainFrame.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/ProjektFile.h"

namespace {

int FileTypeOfPath(const char* path)
{
    return GetFileTypeOfPath(path);
}

// The frame has no project of its own: a command that reaches it opens into no VIP.
void FrameOpenCommand(unsigned commandId)
{
    OpenProjektCommand(commandId, nullptr);
}

void Renumber(ProjektInfo* project) { RenumberCDMarkers(project); }
int OnCDRom(const char* path) { return IsCDRomPath(path) ? 1 : 0; }
void AddRecent(const char* path)
{
    if (gProjektWindowHooks.AddToRecentFileList)
        gProjektWindowHooks.AddToRecentFileList(path);
}
void Redraw(ProjektInfo* project)
{
    if (gInternalProjektHooks.RedrawProjekt)
        gInternalProjektHooks.RedrawProjekt(project);
}
void ToTop(ProjektInfo* project)
{
    if (gOpenFileHooks.BringWindowToTop)
        gOpenFileHooks.BringWindowToTop(project);
}
void MakeCurrent(ProjektInfo* project)
{
    if (!EnginePlaying)
        CurrentProjekt = project;
}

} // namespace

void InstallOpenByType()
{
    // What the project-file reader asks of the shell, the CD markers and the engine.
    if (!gProjektFileHooks.RenumberCDMarkers)
        gProjektFileHooks.RenumberCDMarkers = &Renumber;
    if (!gProjektFileHooks.IsCDRomPath)
        gProjektFileHooks.IsCDRomPath = &OnCDRom;
    if (!gProjektFileHooks.AddToRecentFileList)
        gProjektFileHooks.AddToRecentFileList = &AddRecent;
    if (!gProjektFileHooks.RedrawProjekt)
        gProjektFileHooks.RedrawProjekt = &Redraw;
    if (!gProjektFileHooks.BringWindowToTop)
        gProjektFileHooks.BringWindowToTop = &ToTop;
    if (!gProjektFileHooks.MakeCurrentProjekt)
        gProjektFileHooks.MakeCurrentProjekt = &MakeCurrent;
    if (!gProjektFileHooks.ResetProjectMixerState)
        gProjektFileHooks.ResetProjectMixerState = &ResetProjectMixerState;
    if (!gMainFrameHooks.OpenFileByType)
        gMainFrameHooks.OpenFileByType = &OpenFileByType;
    if (!gMainFrameHooks.GetFileTypeOfPath)
        gMainFrameHooks.GetFileTypeOfPath = &FileTypeOfPath;
    if (!gMainFrameHooks.OpenProjektCommand)
        gMainFrameHooks.OpenProjektCommand = &FrameOpenCommand;
}
