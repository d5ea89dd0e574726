#include "engine/ui/EngineFrameHooks.h"

#include "engine/OutputUnits.h"
#include "engine/PlayClock.h"
#include "engine/PlayControl.h"
#include "engine/PlayLayouts.h"
#include "shell/ui/MainFrame.h"

namespace {
void ProcessCurrentPlayEvents()
{
    ProcessTimedPlayEvents(GetActiveAOU(CurrentProjekt));
}

// The frame is created after the settings are read, so the output format follows them here.
void InitEngineAtFrameCreation()
{
    InitOutputResolution();
}
} // namespace

void InstallEngineFrameHooks()
{
    gMainFrameHooks.AllAOUIdle = &AllAOUIdle;
    gMainFrameHooks.CloseAllAOU = &CloseAllAOU;
    gMainFrameHooks.ProcessTimedPlayEvents = &ProcessCurrentPlayEvents;
    gMainFrameHooks.InitMixerChannels = &InitEngineAtFrameCreation;
}
