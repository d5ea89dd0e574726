/*
 * Fills the project-file reader's two callbacks with the program's own functions and leaves any
 * that is already set as it is.
 */
#include "shell/ui/OpenByTypeHooks.h"

#include "cd/CDMarkers.h"
#include "engine/EngineState.h"
#include "engine/MixRecords.h"
#include "engine/PlayControl.h"
#include "platform/Drives.h"
#include "shell/OpenByType.h"
#include "shell/ProjektDoc.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/ProjektFile.h"

namespace {

// The hook returns an int, so any non-zero answer of IsCDRomPath becomes exactly 1.
int OnCDRom(const char* path) { return IsCDRomPath(path) ? 1 : 0; }

} // namespace

void InstallOpenByType()
{
    // What the project-file reader asks of the shell and the engine.
    if (!gProjektFileHooks.IsCDRomPath)
        gProjektFileHooks.IsCDRomPath = &OnCDRom;
    if (!gProjektFileHooks.ResetProjectMixerState)
        gProjektFileHooks.ResetProjectMixerState = &ResetProjectMixerState;
}
