#include "app/Wiring.h"

#include "cd/CDMarkers.h"
#include "edit/EditHooks.h"
#include "edit/ObjectPlacement.h"
#include "edit/WaveEdits.h"
#include "edit/ui/ColorDialog.h"
#include "edit/ui/NameDialogs.h"
#include "effects/PlugInChains.h"
#include "effects/RealTimeTest.h"
#include "engine/CloseAll.h"
#include "engine/CpuInfo.h"
#include "engine/Dynamics.h"
#include "engine/MixRecords.h"
#include "engine/Multiband.h"
#include "engine/OutputUnits.h"
#include "engine/PlayClock.h"
#include "engine/PlayControl.h"
#include "engine/PlayLayouts.h"
#include "engine/ui/PlayDialogs.h"
#include "mixer/VipMixer.h"
#include "shell/ProjektDoc.h"
#include "shell/ProjektTitle.h"
#include "shell/RangeInfo.h"
#include "shell/SectionRulers.h"
#include "shell/ViewMouse.h"
#include "shell/ui/CurveDraw.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/NewVipDlg.h"
#include "shell/ui/OpenByTypeHooks.h"
#include "shell/ui/PlayCursorHooks.h"
#include "shell/ui/ProjektDraw.h"
#include "shell/ui/RangeDrawing.h"
#include "shell/ui/SysInfoDlg.h"
#include "shell/ui/ViewMouseQt.h"
#include "shell/ui/WaveEditCommands.h"
#include "shell/ui/WindowPlacement.h"
#include "shell/ui/Zub4Doc.h"
#include "spectral/RealTimeTest.h"
#include "store/OpenFiles.h"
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
    // What the store asks of the libraries above it, lowest first.
    InstallEngineStoreHooks();
    InstallDynamicsServices();
    InstallMultibandServices();
    InstallEffectsStoreHooks();
    InstallMixerStoreHooks();
    InstallCdStoreHooks();
    // What the engine asks of the effects.
    InstallEffectsEngineHooks();
    InstallSpectralEngineHooks();
    // What editing asks of the CD markers and the project windows.
    gEditHooks.RenumberCDMarkers = &RenumberCDMarkers;
    gEditHooks.UpdateProjektTitle = &UpdateProjektTitle;
    gEditHooks.RedrawProjekt = &RedrawProjekt;
    gEditHooks.UpdateObjectSelectionMarks = &UpdateObjectSelectionMarks;
    gEditHooks.RedrawMarkerBar = &RedrawMarkerBar;
    gEditHooks.DrawRangeInfo = &DrawRangeInfo;
    gEditHooks.ChooseColor = &ChooseColorDialog;
    gEditHooks.AskName = &AskNameDialog;
    gEditHooks.RedrawTrack = &RedrawTrack;
    gEditHooks.DrawTrackCurvesInAllSections = &DrawTrackCurvesInAllSections;
    gEditHooks.XorDrawRubberBands = &XorDrawRubberBands;
    gEditHooks.XorCurvePointHandle = &XorCurvePointHandle;
    gEditHooks.XorSelectedCurvePoints = &XorSelectedCurvePoints;
    gEditHooks.RedrawAllTrackCurves = &RedrawAllTrackCurves;
    gEditHooks.SetRangeInfo = &SetProjektRange;
    // What the wave-range edits ask of the documents and the project windows.
    gWaveEditHooks.SaveWaveProjekt = &SaveWaveProjekt;
    gWaveEditHooks.RedrawInterval = &RedrawInterval;
    gWaveEditHooks.ActivateProjektWindow = &ActivateProjektWindow;
    // The shell's windows and documents behind the store's and the frame's hooks.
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
}
