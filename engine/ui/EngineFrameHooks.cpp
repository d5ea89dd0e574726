#include "engine/ui/EngineFrameHooks.h"

#include "engine/CpuInfo.h"
#include "engine/MixRecords.h"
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

// The frame is created after the settings are read, so the output format follows them here;
// the eight classic strips start as default records. The SIMD mode is set on the thread that
// mixes, and the processor warning waits for the first window that can show it.
void InitEngineAtFrameCreation()
{
    InitOutputResolution();
    InitMixerChannels();
    EnableSSEMode();
    ShowPendingCpuWarning();
}
} // namespace

void InstallEngineFrameHooks()
{
    gMainFrameHooks.AllAOUIdle = &AllAOUIdle;
    gMainFrameHooks.CloseAllAOU = &CloseAllAOU;
    gMainFrameHooks.ProcessTimedPlayEvents = &ProcessCurrentPlayEvents;
    gMainFrameHooks.InitMixerChannels = &InitEngineAtFrameCreation;
}
