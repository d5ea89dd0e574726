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
#include "edit/ui/ObjektManagerDlg.h"
#include "edit/ui/RecordDlg.h"
#include "effects/PlugInChains.h"
#include "effects/RealTimeTest.h"
#include "effects/ui/PlugInDialog.h"
#include "engine/ArmedRecorder.h"
#include "engine/PlugInChain.h"
#include "engine/Dynamics.h"
#include "engine/EngineParticipant.h"
#include "engine/EngineWindows.h"
#include "engine/MixRecords.h"
#include "engine/Multiband.h"
#include "engine/OutputUnits.h"
#include "engine/PlayClock.h"
#include "engine/PlayControl.h"
#include "engine/PlayParticipants.h"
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
#include "shell/ui/EditWindowsQt.h"
#include "shell/ui/EngineWindowsQt.h"
#include "shell/ui/ProjektDraw.h"
#include "shell/ui/SysInfoDlg.h"
#include "shell/ui/ToolWindows.h"
#include "shell/ui/ViewMouseQt.h"
#include "shell/ui/WaveEditCommands.h"
#include "shell/ui/Zub4Doc.h"
#include "spectral/RealTimeTest.h"
#include "spectral/ui/SpectralEffects.h"
#include "store/ExportCommands.h"
#include "store/OpenFiles.h"
#include "store/ProjektParticipants.h"
#include "store/ui/RawExportDlg.h"

void InstallProgramHooks()
{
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
    // The spectral effects' rows, dialogs and stages in the effect launcher.
    RegisterSpectralEffects();
    // The dialogs of the edit operations and the palette the takes are coloured from.
    SetEditWindows(&ProgramEditWindows());
    // The shell's windows: the store's project views and the shell's view window (range
    // drawing, zoom redraws, rulers, the view's mouse and keys, frame placements).
    InstallProjektDocument();
    InstallInfoDialogs();
    // A file opened onto a VIP track.
    gOpenFileHooks.InsertClipIntoVIP = &InsertClipIntoVIPHook;
    // The byte layout of a raw export.
    AskRawExportLayout = &AskRawExportLayoutOfProgram;
    // CD writing: its windows, and the image recorder beside whatever drives there are.
    SetCdWriteUi(&TheQtCdWriteUi());
    AddProgramImageRecorder();
    // Recording: the take at a punch-out goes into the VIP through the editing.
    gRecordTakeHooks.MakeTakes = &MakeTakes;
    // What the engine asks of the windows: the play cursor, the meters, the tool windows that
    // playback and synchronisation feed, the preload dialog, scrubbing and the mixer window.
    SetEngineWindows(&ProgramEngineWindows());
    // The engine's play commands and synchronised starts record a VIP's armed tracks.
    SetArmedTrackRecorder(&ArmedRecorder());
    // The plug-in host's windows.
    SetDxWindowHost(&PlugInWindowHost());
    // A play that steps through a VIP's objects moves the object manager and the range on.
    RegisterPlayParticipant(&ObjectStepPlayParticipant());
}
