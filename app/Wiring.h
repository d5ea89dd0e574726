// The one place that wires the program, once, before the application starts up.
//
// A lower library never names a higher one; whatever it has to ask of the libraries above it
// (the bridge of core code's messages and the string table, the windows that show a project,
// the libraries that keep state per project, the recorder of a VIP's armed tracks, the windows
// that show recordings, the mixer window, the plug-in windows, the CD writing windows and the
// route of the CD engine's messages, the driver's message pump, the pictures the framework
// draws, the effect rows of the spectral library, ...) it declares as
// its own interface, hook record or participant list. ProgramServices gathers every one of them
// in one record: MakeProgramServices fills it from what the libraries offer, and
// InstallProgramServices hands each library its part through the library's own setter. Nothing
// else in the program installs an upward service, so this record is the whole of the wiring.
//
// Tests of a library install their stand-ins through the same setters (ScopedProjektViews,
// ScopedEngineWindows, ...); app/tests/ui/WiringTests.cpp walks the record (CheckProgramServices)
// and fails for every service that is unset or not the one installed, and plays a known range
// through each effect dialog's test filler of the record to see that it is that effect's.
//
// It is a library of its own (zub_wiring) so that the wiring test can run it. GUI thread only.
#pragma once

#include "cd/media/AviTransfer.h"
#include "cd/burn/CdEngine.h"
#include "effects/ui/EffectCommands.h"
#include "engine/EngineHooks.h"
#include "engine/sync/Partners.h"
#include "engine/record/RecordWrite.h"
#include "platform/Driver.h"
#include "platform/StringTable.h"
#include "cd/burn/EngineMessages.h"
#include "mixer/VipMixer.h"
#include "store/ExportCommands.h"
#include "store/MediaImportHook.h"
#include "store/OpenFiles.h"

#include <QIcon>
#include <QImage>
#include <QString>

#include <array>
#include <span>
#include <string>
#include <vector>

class ArmedTrackRecorder;
class CdWriteUi;
class DxWindowHost;
class IEditWindows;
class IEngineWindows;
class IUiBridge;
class IProjektViews;
class IViewWindow;
class PlayParticipant;
class RecordWindows;
class ProjektParticipant;

struct ProgramServices {
    // The platform: how core code's messages, questions and progress reach the windows, and the
    // string table it reads (the resource set the program shows).
    IUiBridge* ps_UiBridge = nullptr;
    StringLookup ps_StringLookup = nullptr;
    // The store: the windows that show projects, the libraries that keep state per project (in
    // the order deleting a project needs) and the VIP editor's placement of an opened file.
    IProjektViews* ps_ProjektViews = nullptr;
    std::array<ProjektParticipant*, 5> ps_ProjektParticipants{};
    OpenFileHooks ps_OpenFiles;
    // The media layer's probe of files no reader of the store knows (file type 104), and their
    // import.
    int (*ps_MediaProbe)(const char* path) = nullptr;
    MediaImportEntry ps_MediaImport = nullptr;
    // The AVI sound-track jobs run behind the progress dialog.
    AviJobRunner ps_AviJobRunner = nullptr;
    RawExportLayoutQuestion ps_RawExportLayout = nullptr;
    // The engine: its windows, the recorder of a VIP's armed tracks, the plug-in host's windows,
    // the libraries that follow a play, the effect dialogs' test fillers with the mixer's
    // distortion curve, and the take at a punch-out.
    IEngineWindows* ps_EngineWindows = nullptr;
    ArmedTrackRecorder* ps_ArmedRecorder = nullptr;
    DxWindowHost* ps_PlugInWindows = nullptr;
    std::array<PlayParticipant*, 2> ps_PlayParticipants{};
    // The link to partner programs, made on the session bus when the program starts.
    PartnerLinkProvider ps_PartnerLinks;
    EngineHooks ps_EngineHooks;
    RecordTakeHooks ps_RecordTakes;
    // The windows that show recordings: the engine tells the stack, whose newest open window
    // hears it.
    RecordWindows* ps_RecordWindows = nullptr;
    // The edit operations' dialogs and palette.
    IEditWindows* ps_EditWindows = nullptr;
    // The effect launcher's rows whose engines and dialogs live above it.
    std::span<const EffectRegistration> ps_EffectRows;
    // The mixer core's question for the open mixer window.
    OpenMixerWindowQuery ps_MixerWindow = nullptr;
    // CD writing: its windows, the recorder that writes images beside the drives and the
    // callback a CD creation run hears the engine through.
    CdWriteUi* ps_CdWriteUi = nullptr;
    ImageRecorderConfig ps_CdImageRecorder;
    EngineMessageRoute ps_CdMessages;
    // The shell's view logic reaches the project windows.
    IViewWindow* ps_ViewWindow = nullptr;
    // The driver's messages are delivered on the GUI thread.
    DriverMessageHandler ps_DriverMessages = nullptr;
    DriverWakeHook ps_DriverWake = nullptr;
    // The framework's pictures: tool-bar images, window icons, bitmap resources.
    QIcon (*ps_ToolBarImages)(const QString& image, unsigned id) = nullptr;
    QIcon (*ps_WindowIcons)(unsigned resourceId) = nullptr;
    QImage (*ps_Bitmaps)(unsigned id) = nullptr;
};

// The services the libraries offer one another, each filled from the library that has it.
ProgramServices MakeProgramServices();
// Hands each library its part; the record is kept as the program's (InstalledProgramServices).
void InstallProgramServices(const ProgramServices& services);
// The record installed last (empty before).
const ProgramServices& InstalledProgramServices();

// One service of the record: whether the record has it, and whether the library it belongs to
// holds exactly that (not nothing, not a stand-in, not a second one beside it).
struct ServiceCheck {
    std::string sc_Name;
    bool sc_Set = false;
    bool sc_Installed = false;
};
// Every service of the record, checked against what the libraries hold now.
std::vector<ServiceCheck> CheckProgramServices(const ProgramServices& services);

// Makes and installs the program's services. Call once, after the application object exists
// and before its start-up (InitInstance) runs.
void InstallProgramHooks();
