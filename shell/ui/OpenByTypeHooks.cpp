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

int OnCDRom(const char* path) { return IsCDRomPath(path) ? 1 : 0; }

} // namespace

void InstallOpenByType()
{
    // What the project-file reader asks of the shell and the engine.
    if (!gProjektFileHooks.IsCDRomPath)
        gProjektFileHooks.IsCDRomPath = &OnCDRom;
    if (!gProjektFileHooks.ResetProjectMixerState)
        gProjektFileHooks.ResetProjectMixerState = &ResetProjectMixerState;
    if (!gMainFrameHooks.OpenFileByType)
        gMainFrameHooks.OpenFileByType = &OpenFileByType;
    if (!gMainFrameHooks.GetFileTypeOfPath)
        gMainFrameHooks.GetFileTypeOfPath = &FileTypeOfPath;
    if (!gMainFrameHooks.OpenProjektCommand)
        gMainFrameHooks.OpenProjektCommand = &FrameOpenCommand;
}
