#include "app/Wiring.h"

#include "cd/CDMarkers.h"
#include "cd/ui/CdWriteDialogs.h"
#include "edit/EditHooks.h"
#include "edit/MultiRecord.h"
#include "edit/ObjectPlacement.h"
#include "edit/RecordTakes.h"
#include "edit/WaveEdits.h"
#include "edit/ui/ColorDialog.h"
#include "edit/ui/NameDialogs.h"
#include "edit/ui/RecordDlg.h"
#include "effects/PlugInChains.h"
#include "effects/RealTimeTest.h"
#include "effects/ui/PlugInDialog.h"
#include "engine/ArmedRecorder.h"
#include "engine/PlugInChain.h"
#include "engine/Dynamics.h"
#include "engine/EngineParticipant.h"
#include "engine/MixRecords.h"
#include "engine/Multiband.h"
#include "engine/OutputUnits.h"
#include "engine/PlayClock.h"
#include "engine/PlayControl.h"
#include "engine/RecordWrite.h"
#include "engine/ui/PlayDialogs.h"
#include "mixer/LevelMeters.h"
#include "engine/ui/ScopeDialog.h"
#include "mixer/VipMixer.h"
#include "shell/ProjektDoc.h"
#include "shell/ProjektTitle.h"
#include "shell/RangeInfo.h"
#include "shell/ui/CurveDraw.h"
#include "shell/ui/HeaderMeters.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/OpenByTypeHooks.h"
#include "shell/ui/PlayCursorHooks.h"
#include "shell/ui/ProjektDraw.h"
#include "shell/ui/SysInfoDlg.h"
#include "shell/ui/ToolWindows.h"
#include "shell/ui/ViewMouseQt.h"
#include "shell/ui/WaveEditCommands.h"
#include "shell/ui/Zub4Doc.h"
#include "spectral/RealTimeTest.h"
#include "store/OpenFiles.h"
#include "store/ProjektParticipants.h"
#include "store/StoreHooks.h"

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
    // The shell's windows: the store's project views and the shell's view window (range
    // drawing, zoom redraws, rulers, the view's mouse and keys, frame placements).
    InstallEnginePlayHooks();
    InstallPlayCursorHooks();
    InstallProjektDocument();
    // Scrubbing for the engine.
    gPlayControlHooks.ScrubPointer = &ViewScrubPointer;
    InstallInfoDialogs();
    InstallOpenByType();
    // A file opened onto a VIP track.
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
    // The engine's play commands and synchronised starts record a VIP's armed tracks.
    SetArmedTrackRecorder(&ArmedRecorder());
    // The tool windows that playback and synchronisation feed (time display, transport, scope).
    InstallToolWindowHooks();
    InstallScopeHook();
    // The plug-in host's windows.
    SetDxWindowHost(&PlugInWindowHost());
}
