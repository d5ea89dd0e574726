#include "app/Wiring.h"

#include "cd/CDMarkers.h"
#include "cd/ui/CdWriteDialogs.h"
#include "edit/EditHooks.h"
#include "edit/ObjectPlacement.h"
#include "edit/RecordTakes.h"
#include "shell/ObjectMouse.h"
#include "shell/Pencil.h"
#include "shell/TrackHeaders.h"
#include "edit/WaveEdits.h"
#include "edit/ui/ColorDialog.h"
#include "edit/ui/NameDialogs.h"
#include "edit/ui/RecordDlg.h"
#include "effects/PlugInChains.h"
#include "effects/RealTimeTest.h"
#include "effects/ui/PlugInDialog.h"
#include "engine/PlugInChain.h"
#include "engine/CloseAll.h"
#include "engine/CpuInfo.h"
#include "engine/Dynamics.h"
#include "engine/EngineParticipant.h"
#include "engine/MixRecords.h"
#include "engine/Multiband.h"
#include "engine/OutputUnits.h"
#include "engine/PlayClock.h"
#include "engine/PlayControl.h"
#include "engine/PlayLayouts.h"
#include "engine/RecordWrite.h"
#include "engine/ui/PlayDialogs.h"
#include "mixer/LevelMeters.h"
#include "engine/ui/ScopeDialog.h"
#include "mixer/VipMixer.h"
#include "shell/ProjektDoc.h"
#include "shell/ProjektTitle.h"
#include "shell/RangeInfo.h"
#include "shell/SectionRulers.h"
#include "shell/ViewMouse.h"
#include "shell/ui/CurveDraw.h"
#include "shell/ui/HeaderMeters.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/NewVipDlg.h"
#include "shell/ui/OpenByTypeHooks.h"
#include "shell/ui/PlayCursorHooks.h"
#include "shell/ui/ProjektDraw.h"
#include "shell/ui/RangeDrawing.h"
#include "shell/ui/SysInfoDlg.h"
#include "shell/ui/ToolWindows.h"
#include "shell/ui/ViewMouseQt.h"
#include "shell/ui/WaveEditCommands.h"
#include "shell/ui/WindowPlacement.h"
#include "shell/ui/Zub4Doc.h"
#include "spectral/RealTimeTest.h"
#include "store/OpenFiles.h"
#include "store/ProjektParticipants.h"
#include "store/StoreHooks.h"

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

void InstallEngineFrameHooks()
{
    gMainFrameHooks.AllAOUIdle = &AllAOUIdle;
    gMainFrameHooks.CloseAllAOU = &CloseAllAOU;
    gMainFrameHooks.ProcessTimedPlayEvents = &ProcessCurrentPlayEvents;
    gMainFrameHooks.InitMixerChannels = &InitEngineAtFrameCreation;
}

} // namespace

void InstallProgramHooks()
{
    // What the store asks of the libraries above it.
    InstallDynamicsServices();
    InstallMultibandServices();
    // The libraries that take part in a project's life. The plug-in chains go before the
    // engine frees the master record that holds the buses' chains; the engine's mix records
    // exist before the mixer window's state is made.
    RegisterProjektParticipant(&EffectsProjektParticipant());
    RegisterProjektParticipant(&EngineProjektParticipant());
    RegisterProjektParticipant(&MixerProjektParticipant());
    RegisterProjektParticipant(&CdProjektParticipant());
    // What the engine asks of the effects.
    InstallEffectsEngineHooks();
    InstallSpectralEngineHooks();
    // The dialogs of the edit operations.
    gEditHooks.ChooseColor = &ChooseColorDialog;
    gEditHooks.AskName = &AskNameDialog;
    gEditHooks.AskKeepRecording = &AskKeepArmedTake;
    // The shell's windows behind the store's project views, and the frame's hooks.
    InstallEngineFrameHooks();
    InstallEnginePlayHooks();
    InstallPlayCursorHooks();
    InstallProjektDocument();
    InstallRangeDrawing();
    // The project view's mouse and keys, and scrubbing for the engine.
    InstallViewMouse();
    // The section rulers and window buttons under the view's mouse.
    gViewMouseHooks.HeaderAndRulerMouseDown = &HeaderAndRulerMouseDown;
    gViewMouseHooks.RulerDrag = &RulerDrag;
    gViewMouseHooks.ResetRulerDrag = &ResetRulerDrag;
    gViewMouseHooks.RulerDoubleClick = &RulerDoubleClick;
    gViewMouseHooks.RulerRightButtonDown = &RulerRightButtonDown;
    gPlayControlHooks.ScrubPointer = &ViewScrubPointer;
    InstallInfoDialogs();
    InstallOpenByType();
    InstallSessionHooks();
    // New VIPs, closing every project, and a file opened onto a VIP track.
    InstallNewVipCommands();
    gMainFrameHooks.CloseAllProjekte = &CloseAllProjekte;
    gOpenFileHooks.InsertClipIntoVIP = &InsertClipIntoVIPHook;
    // The mixer window follows the current VIP; the engine's peaks reach the mixer's and the
    // track headers' meters.
    gMixRecordHooks.AttachMixerWindow = &AttachMixerWindow;
    gPlayCursorHooks.SetTrackPeak = &SetTrackPeak;
    gPlayCursorHooks.DrawTrackMeters = &DrawHeaderAndMixerMeters;
    gPlayCursorHooks.ResetLevelMeters = &ResetLevelMetersOf;
    gPlayCursorHooks.DrawRecordMeters = &DrawHeaderRecordMeters;
    // CD writing: its windows, and the image recorder beside whatever drives there are.
    SetCdWriteUi(&TheQtCdWriteUi());
    AddProgramImageRecorder();
    // Recording: the take at a punch-out goes into the VIP through the editing; takes are
    // coloured from the program palette.
    gRecordTakeHooks.MakeTakes = &MakeTakes;
    gTakePalette.Entry = [](int index) { return AppPalette[static_cast<size_t>(index)]; };
    // A wave range dragged onto a VIP track becomes objects there.
    gViewMouseHooks.InsertRangeIntoVip = &InsertWaveRangeIntoVip;
    // The object edit engine under the VIP view's mouse.
    InstallObjectMouse();
    // The VIP track headers' double clicks.
    gViewMouseHooks.HeaderSliderDoubleClick = &HeaderSliderDoubleClick;
    // The pencil of wave projects.
    InstallPencil();
    // The tool windows that playback and synchronisation feed (time display, transport, scope).
    InstallToolWindowHooks();
    InstallScopeHook();
    // The plug-in host with the main frame, its windows, and bundles dropped on the frame.
    gMainFrameHooks.StartPlugInHost = &StartPlugInHost;
    gMainFrameHooks.StopPlugInHost = &StopPlugInHost;
    gMainFrameHooks.RegisterDroppedPlugIn = [](const char* path, int unregister) {
        RegisterDroppedPlugIns(path, unregister);
    };
    SetDxWindowHost(&PlugInWindowHost());
}
