/*
 * Builds one record of callbacks, interface pointers and lists, hands its parts to the setters and
 * global hooks of the libraries, and can later compare the record with what those libraries hold.
 * Data runs one way: MakeProgramServices fills a record without touching any library,
 * InstallProgramServices passes it on and keeps a copy in gInstalled, and CheckProgramServices
 * reads both sides and reports one result per service. A new service therefore needs a line in
 * each of the three functions. The static_assert on the record's size stops the build when a field
 * that changes that size is added without being counted there.
 */
#include "app/Wiring.h"

#include "cd/CDMarkers.h"
#include "cd/burn/CdrDevice.h"
#include "cd/media/MediaImport.h"
#include "cd/ui/MediaPlayer.h"
#include "cd/ui/CdWriteDialogs.h"
#include "edit/EditHooks.h"
#include "edit/MultiRecord.h"
#include "edit/ObjectPlacement.h"
#include "edit/RecordTakes.h"
#include "edit/ui/ObjektManagerDlg.h"
#include "effects/Distortion.h"
#include "effects/DynamicsEffect.h"
#include "effects/EqEffect.h"
#include "effects/PlugInChains.h"
#include "effects/PolyphaseResample.h"
#include "effects/RealTimeTest.h"
#include "effects/ui/PlugInDialog.h"
#include "engine/record/ArmedRecorder.h"
#include "engine/EngineParticipant.h"
#include "engine/EngineWindows.h"
#include "engine/play/PlayParticipants.h"
#include "engine/plugins/PlugInChain.h"
#include "mixer/VipMixer.h"
#include "mixer/ui/MixerWindow.h"
#include "platform/UiBridge.h"
#include "platform/ui/Resources.h"
#include "shell/ui/UiBridgeQt.h"
#include "engine/record/InputUnits.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "shell/ViewWindow.h"
#include "shell/ui/DriverPump.h"
#include "shell/ui/EditWindowsQt.h"
#include "shell/ui/EngineWindowsQt.h"
#include "shell/ui/partner/PartnerProgramLink.h"
#include "shell/ui/draw/Images.h"
#include "shell/ui/dialogs/ProgressDlg.h"
#include "shell/ui/ProjektWindows.h"
#include "shell/ui/ViewWindowQt.h"
#include "spectral/RealTimeTest.h"
#include "spectral/ui/SpectralEffects.h"
#include "store/ExportCommands.h"
#include "store/FileType.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/ui/RawExportDlg.h"

#include <algorithm>

namespace {

// Holds default-constructed fields until the first InstallProgramServices. It is a copy of the
// record, but the pointers and the span inside it still refer to objects owned elsewhere, which
// have to outlive it.
ProgramServices gInstalled;

// A std::function can be compared only with nullptr, so the stored callable is taken out with
// target<F*>() and compared as a function pointer. target gives null when the function is empty or
// holds something other than a plain F*, a lambda for example, and the answer is then false. A
// null `wanted` is false as well, so an unset service can't match an empty slot.
template <class F>
bool Holds(const std::function<F>& installed, F* wanted)
{
    F* const* target = installed.template target<F*>();
    return wanted && target && *target == wanted;
}

// Whether the list holds exactly the record's participants, in the record's order, and whether
// the record has all of them.
template <class P, size_t N, class Get>
ServiceCheck SameParticipants(const char* name, const std::array<P*, N>& wanted, int count, Get get)
{
    // The length is compared first because it decides whether `get` may be called at all. With N =
    // 5 and a count of 6, sc_Installed starts false, and the extra participant fails the check
    // although the first five may match.
    ServiceCheck c{name, true, count == static_cast<int>(N)};
    for (size_t i = 0; i < N; ++i) {
        c.sc_Set = c.sc_Set && wanted[i];
        // The && skips `get` once sc_Installed is false. After a wrong count no index is asked
        // for, so a list shorter than N is not read past its end. Position i must match position
        // i, so the same participants in another order fail.
        c.sc_Installed = c.sc_Installed && get(static_cast<int>(i)) == wanted[i];
    }
    // A null entry in the record could equal a null returned by `get`; requiring sc_Set keeps such
    // a pair from counting as installed.
    c.sc_Installed = c.sc_Set && c.sc_Installed;
    return c;
}

} // namespace

// Only collects addresses and values; nothing takes effect until the result goes to
// InstallProgramServices. Most fields are raw pointers to objects that the accessor functions
// return by reference, so the record owns none of those.
ProgramServices MakeProgramServices()
{
    ProgramServices s;
    s.ps_UiBridge = &ProgramUiBridge();
    s.ps_StringLookup = &ResourceStringLookup;
    // The libraries that take part in a project's life. The plug-in chains go before the
    // engine frees the master record that holds the buses' chains; the engine's mix records
    // exist before the mixer window's state is made.
    s.ps_ProjektViews = &ProjektWindows();
    // The array order is the order of registration, and SameParticipants later demands the same
    // order from the store. The array has a fixed size of five in ProgramServices, so a sixth
    // participant needs the header changed too.
    s.ps_ProjektParticipants = {&EffectsProjektParticipant(), &EngineProjektParticipant(),
                                &MixerProjektParticipant(), &CdProjektParticipant(),
                                &LinkedMediaProjektParticipant()};
    // A file opened onto a VIP track becomes an object.
    s.ps_OpenFiles.InsertClipIntoVIP = &InsertClipIntoVIPHook;
    // Compressed sound and the sound of videos are imported through the media layer.
    s.ps_MediaImport = &ImportMediaFileEntry;
    s.ps_MediaProbe = &CanImportMedia;
    s.ps_AviJobRunner = &RunAviJobWithProgress;
    // The byte layout of a raw export.
    s.ps_RawExportLayout = &AskRawExportLayoutOfProgram;

    // What the engine asks of the windows: the play cursor, the meters, the tool windows that
    // playback and synchronisation feed, the preload dialog, scrubbing and the mixer window.
    s.ps_EngineWindows = &ProgramEngineWindows();
    // The engine's play commands and synchronised starts record a VIP's armed tracks.
    s.ps_ArmedRecorder = &ArmedRecorder();
    s.ps_PlugInWindows = &PlugInWindowHost();
    // A play that steps through a VIP's objects moves the object manager and the range on.
    s.ps_PlayParticipants = {&ObjectStepPlayParticipant(), &LinkedMediaPlayParticipant()};
    // The effect dialogs' real-time tests and the mixer's distortion stage.
    s.ps_EngineHooks.EqTestBuffer = [](PU* unit) { EqTestBuffer(unit); };
    // The lambda captures nothing and so converts to a plain function pointer. That matters for
    // CheckProgramServices, which compares the hooks with ==. Anything the called function
    // returned would be dropped here.
    s.ps_EngineHooks.DynamicsTestBuffer = [](PU* unit) { DynamicsTestBuffer(unit); };
    s.ps_EngineHooks.FftFilterTestBuffer = &FftFilterTestBuffer;
    s.ps_EngineHooks.Dsp7TestBuffer = &Dsp7TestBuffer;
    s.ps_EngineHooks.NoiseRemovalTestBuffer = &NoiseRemovalTestBuffer;
    s.ps_EngineHooks.DehisserTestBuffer = &DehisserTestBuffer;
    s.ps_EngineHooks.DxTestBuffer = &DxTestBuffer;
    s.ps_EngineHooks.BuildCompressorCurve = &BuildSectionCompressorCurve;
    // The CD mixdown of a VIP at another rate goes through the polyphase stream converter.
    s.ps_EngineHooks.InitStreamResampler = &InitStreamResampler;
    s.ps_EngineHooks.ResampleStreamBlock = &ResampleStreamBlock;
    s.ps_EngineHooks.ResampleStreamBlockFloat = &ResampleStreamBlockFloat;
    s.ps_EngineHooks.FreeStreamResampler = &FreeStreamResampler;
    // The take at a punch-out goes into the VIP through the editing.
    s.ps_RecordTakes.MakeTakes = &MakeTakes;
    s.ps_RecordWindows = &ProgramRecordWindows();
    // The braces fill the pair by position, opening first and closing second; CheckProgramServices
    // wants both present and both installed.
    s.ps_PartnerLinks = {&OpenSessionBusPartnerLink, &CloseSessionBusPartnerLink};

    s.ps_EditWindows = &ProgramEditWindows();
    // The field is a span, so the rows are not copied: the record and its copy in gInstalled look
    // at the same storage, which must stay in place as long as either is used.
    s.ps_EffectRows = SpectralEffects();
    s.ps_MixerWindow = &ShownMixerWindow;
    s.ps_CdWriteUi = &TheQtCdWriteUi();
    s.ps_CdImageRecorder = ProgramImageRecorder();
    s.ps_CdMessages = {&CResult::MsgCBFunc, "Zubrano"};
    s.ps_ViewWindow = &ProjektViewWindow();

    s.ps_DriverMessages = &DeliverDriverMessage;
    s.ps_DriverWake = &WakeGuiThread;
    // The three picture services are kept as plain function pointers, although the libraries hold
    // them in std::function objects. Keeping the pointer is what lets Holds recognise them
    // afterwards.
    s.ps_ToolBarImages = &DrawToolBarIcon;
    s.ps_WindowIcons = &ProgramWindowIcon;
    s.ps_Bitmaps = &DrawProgramBitmap;
    return s;
}

// Can be given any record, not just the one from MakeProgramServices. Null fields are not filtered
// out: they are passed to the setters like the others and show up afterwards as unset in
// CheckProgramServices.
void InstallProgramServices(const ProgramServices& s)
{
    SetUiBridge(s.ps_UiBridge);
    SetStringLookup(s.ps_StringLookup);
    SetProjektViews(s.ps_ProjektViews);
    // Registered one by one in array order. The check expects the store's count to equal the
    // array's size, so a participant registered from elsewhere makes it fail.
    for (ProjektParticipant* p : s.ps_ProjektParticipants)
        RegisterProjektParticipant(p);
    gOpenFileHooks = s.ps_OpenFiles;
    CanImportMediaFile = s.ps_MediaProbe;
    ImportMediaFileHook = s.ps_MediaImport;
    SetAviJobRunner(s.ps_AviJobRunner);
    AskRawExportLayout = s.ps_RawExportLayout;

    SetEngineWindows(s.ps_EngineWindows);
    SetArmedTrackRecorder(s.ps_ArmedRecorder);
    SetDxWindowHost(s.ps_PlugInWindows);
    for (PlayParticipant* p : s.ps_PlayParticipants)
        RegisterPlayParticipant(p);
    // Assigning the whole structure replaces each hook at once, so one left null in the record
    // also clears what was there before. The take hooks on the next line and gOpenFileHooks above
    // behave the same way.
    gEngineHooks = s.ps_EngineHooks;
    gRecordTakeHooks = s.ps_RecordTakes;
    SetRecordWindows(s.ps_RecordWindows);
    SetPartnerLinkProvider(s.ps_PartnerLinks);

    SetEditWindows(s.ps_EditWindows);
    for (const EffectRegistration& effect : s.ps_EffectRows)
        RegisterEffect(effect);
    SetOpenMixerWindowQuery(s.ps_MixerWindow);
    SetCdWriteUi(s.ps_CdWriteUi);
    AddImageRecorder(s.ps_CdImageRecorder);
    SetEngineMessageRoute(s.ps_CdMessages);
    SetViewWindow(s.ps_ViewWindow);

    SetDriverMessageHandler(s.ps_DriverMessages, nullptr);
    SetDriverWakeHook(s.ps_DriverWake, nullptr);
    SetToolBarImageProvider(s.ps_ToolBarImages);
    SetWindowIconProvider(s.ps_WindowIcons);
    SetBitmapResourceLoader(s.ps_Bitmaps);
    // Copied last, so anything above that asked for InstalledProgramServices() would still see the
    // previous record.
    gInstalled = s;
}

// Returns a reference to the one stored record, not a snapshot: a later install changes what the
// caller sees through it.
const ProgramServices& InstalledProgramServices()
{
    return gInstalled;
}

// A service added to the record without a check here would pass the wiring test unseen.
static_assert(sizeof(ProgramServices) ==
                  4 * sizeof(void*) + sizeof(EngineMessageRoute) +
                  7 * sizeof(void*) + sizeof(ProgramServices::ps_ProjektParticipants) + sizeof(OpenFileHooks) + sizeof(RawExportLayoutQuestion) +
                      sizeof(ProgramServices::ps_PlayParticipants) + sizeof(PartnerLinkProvider) + sizeof(EngineHooks) + sizeof(RecordTakeHooks) +
                      sizeof(std::span<const EffectRegistration>) + sizeof(ImageRecorderConfig) +
                      2 * sizeof(void*) + 3 * sizeof(void*) + 3 * sizeof(void*),
              "every field of ProgramServices has its line in CheckProgramServices");

// Changes nothing and does not stop at a failure, so the caller gets a result for each service in
// one pass. `s` is the wanted side; the installed side is read from the libraries at the time of
// the call, which means a service replaced after the install shows up as not installed.
std::vector<ServiceCheck> CheckProgramServices(const ProgramServices& s)
{
    std::vector<ServiceCheck> out;
    // `installed` counts only together with `set`. If ps_MediaProbe and CanImportMediaFile were
    // both null, the comparison alone would be true, yet the result is false for both.
    auto check = [&](const char* name, bool set, bool installed) { out.push_back({name, set, set && installed}); };
    // For object pointers only: function pointers do not convert to const void*, so those services
    // call `check` directly with their own comparison.
    auto pointer = [&](const char* name, const void* wanted, const void* installed) {
        check(name, wanted != nullptr, installed == wanted);
    };

    // GetUiBridge() returns a reference, which can't express "none", so HasUiBridge() is asked
    // first. When the benchmarks put their own bridge in after the install, this entry turns to
    // not installed.
    pointer("UI bridge", s.ps_UiBridge, HasUiBridge() ? &GetUiBridge() : nullptr);
    check("string table", s.ps_StringLookup != nullptr, InstalledStringLookup() == s.ps_StringLookup);
    pointer("project views", s.ps_ProjektViews, InstalledProjektViews());
    out.push_back(SameParticipants("project participants", s.ps_ProjektParticipants, ProjektParticipantCount(),
                                   GetProjektParticipant));
    check("VIP placement of an opened file", s.ps_OpenFiles.InsertClipIntoVIP != nullptr,
          gOpenFileHooks.InsertClipIntoVIP == s.ps_OpenFiles.InsertClipIntoVIP);
    check("media import", s.ps_MediaImport != nullptr, ImportMediaFileHook == s.ps_MediaImport);
    check("media probe", s.ps_MediaProbe != nullptr, CanImportMediaFile == s.ps_MediaProbe);
    check("AVI job runner", s.ps_AviJobRunner != nullptr, InstalledAviJobRunner() == s.ps_AviJobRunner);
    check("raw export layout", s.ps_RawExportLayout != nullptr, AskRawExportLayout == s.ps_RawExportLayout);

    pointer("engine windows", s.ps_EngineWindows, InstalledEngineWindows());
    pointer("armed-track recorder", s.ps_ArmedRecorder, GetArmedTrackRecorder());
    pointer("plug-in windows", s.ps_PlugInWindows, GetDxWindowHost());
    out.push_back(SameParticipants("play participants", s.ps_PlayParticipants, PlayParticipantCount(),
                                   GetPlayParticipant));
    // `e` is the wanted side and gEngineHooks the live one. Each hook has its own entry, so a
    // single missing or replaced function is reported by name.
    const EngineHooks& e = s.ps_EngineHooks;
    check("EQ test filler", e.EqTestBuffer, gEngineHooks.EqTestBuffer == e.EqTestBuffer);
    check("dynamics test filler", e.DynamicsTestBuffer, gEngineHooks.DynamicsTestBuffer == e.DynamicsTestBuffer);
    check("FFT filter test filler", e.FftFilterTestBuffer, gEngineHooks.FftFilterTestBuffer == e.FftFilterTestBuffer);
    check("DSP 7 test filler", e.Dsp7TestBuffer, gEngineHooks.Dsp7TestBuffer == e.Dsp7TestBuffer);
    check("noise removal test filler", e.NoiseRemovalTestBuffer,
          gEngineHooks.NoiseRemovalTestBuffer == e.NoiseRemovalTestBuffer);
    check("dehisser test filler", e.DehisserTestBuffer, gEngineHooks.DehisserTestBuffer == e.DehisserTestBuffer);
    check("plug-in test filler", e.DxTestBuffer, gEngineHooks.DxTestBuffer == e.DxTestBuffer);
    check("distortion curve", e.BuildCompressorCurve, gEngineHooks.BuildCompressorCurve == e.BuildCompressorCurve);
    // One entry covers the pair: a link that can be opened but has no matching close fails it.
    check("partner link", s.ps_PartnerLinks.Open && s.ps_PartnerLinks.Close,
          InstalledPartnerLinkProvider().Open == s.ps_PartnerLinks.Open &&
              InstalledPartnerLinkProvider().Close == s.ps_PartnerLinks.Close);
    check("stream converter set-up", e.InitStreamResampler, gEngineHooks.InitStreamResampler == e.InitStreamResampler);
    check("stream converter block", e.ResampleStreamBlock, gEngineHooks.ResampleStreamBlock == e.ResampleStreamBlock);
    check("stream converter float block", e.ResampleStreamBlockFloat,
          gEngineHooks.ResampleStreamBlockFloat == e.ResampleStreamBlockFloat);
    check("stream converter release", e.FreeStreamResampler, gEngineHooks.FreeStreamResampler == e.FreeStreamResampler);
    check("takes at a punch-out", s.ps_RecordTakes.MakeTakes != nullptr,
          gRecordTakeHooks.MakeTakes == s.ps_RecordTakes.MakeTakes);
    pointer("record windows", s.ps_RecordWindows, InstalledRecordWindows());

    pointer("edit windows", s.ps_EditWindows, InstalledEditWindows());
    // std::all_of is true for an empty range, so the test for emptiness is what makes a record
    // without rows fail. Each row is looked up by its code and must be found, have the same engine
    // and be available; one row that misses fails the whole entry.
    check("effect rows of the libraries above", !s.ps_EffectRows.empty(),
          std::all_of(s.ps_EffectRows.begin(), s.ps_EffectRows.end(), [](const EffectRegistration& r) {
              const EffectTypeInfo* row = FindEffectType(r.eg_Type.et_Code);
              return row && row->et_Engine == r.eg_Type.et_Engine && IsEffectAvailable(r.eg_Type.et_Code);
          }));
    pointer("CD writing windows", s.ps_CdWriteUi, InstalledCdWriteUi());
    check("open mixer window", s.ps_MixerWindow != nullptr, InstalledOpenMixerWindowQuery() == s.ps_MixerWindow);
    check("CD engine messages", s.ps_CdMessages.er_Callback != nullptr,
          InstalledEngineMessageRoute().er_Callback == s.ps_CdMessages.er_Callback);
    // There is no pointer to compare here. The record counts as set when it names a folder, and as
    // installed when a configuration is found under "image:" followed by the recorder's name.
    check("CD image recorder", !s.ps_CdImageRecorder.folder.empty(),
          ImageRecorderConfigOf("image:" + s.ps_CdImageRecorder.name) != nullptr);
    pointer("view window", s.ps_ViewWindow, InstalledViewWindow());

    check("driver messages", s.ps_DriverMessages, InstalledDriverMessageHandler() == s.ps_DriverMessages);
    check("driver wake", s.ps_DriverWake, InstalledDriverWakeHook() == s.ps_DriverWake);
    // These providers are std::function objects on the library side, hence Holds instead of ==.
    check("tool-bar images", s.ps_ToolBarImages, Holds(InstalledToolBarImageProvider(), s.ps_ToolBarImages));
    check("window icons", s.ps_WindowIcons, Holds(InstalledWindowIconProvider(), s.ps_WindowIcons));
    check("bitmap resources", s.ps_Bitmaps, Holds(InstalledBitmapResourceLoader(), s.ps_Bitmaps));
    return out;
}

// The temporary record lives until the call returns, which is enough because
// InstallProgramServices keeps its own copy. BenchApp shows the order needed: this runs first,
// then the base class's InitInstance.
void InstallProgramHooks()
{
    InstallProgramServices(MakeProgramServices());
}
