#include "engine/play/OutputUnits.h"

#include "engine/play/AudioBuffers.h"
#include "engine/play/PlayParticipants.h"
#include "engine/plugins/PlugInChain.h"

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <string>

#include "engine/EngineHooks.h"
#include "engine/play/FillBuffers.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/sync/Sync.h"
#include "engine/play/Units.h"
#include "engine/mix/VipMix.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/Conv.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VPointer.h"

int32_t OutputResolution = 1;

namespace {

constexpr int32_t Spare = 1000;          // bytes every buffer carries beyond its nominal size
constexpr uint32_t FlagSixteenBitOnly = 0x40;
constexpr uint32_t MixFileStorage = 162; // hard disk, WAV file, interleaved stereo
// Frames per buffer the units accept from the settings: fewer cannot keep a device fed, more
// would make a buffer larger than the allocator's 32-bit sizes allow.
constexpr int32_t MinFrames = 64;
constexpr int32_t MaxFrames = 1 << 20;

// The built-in texts; the string table's take their place when they have the same conversions,
// so a changed table can never hand a format string with other arguments to the formatter.
constexpr const char* CannotPlayFormatText =
    "Das Waveform-Device '%s' kann dieses Format nicht wiedergeben! \nGrund:\n%s";
constexpr const char* CannotOpenDeviceText =
    "Das Waveform-Device '%s' kann nicht für die Wiedergabe geöffnet werden!\nGrund:\n%s";
constexpr const char* CannotCloseDeviceText =
    "Das Waveform-Device für die Wiedergabe  kann nicht geschlossen werden!\nGrund:\n%s";

const char* UnitText(int id, const char* builtin)
{
    return FormatTextById(id, builtin);
}

std::string DeviceName(int32_t device)
{
    WAVEOUTCAPS caps;
    if (device >= 0 && waveOutGetDevCaps(static_cast<uint32_t>(device), &caps) == MMSYSERR_NOERROR)
        return caps.szPname;
    return std::to_string(device);
}

std::string ErrorText(MMRESULT result)
{
    char text[256];
    waveOutGetErrorText(result, text, sizeof text);
    return text;
}

void ShowDeviceError(int id, const char* builtin, const PU* unit, MMRESULT result)
{
    char text[1024];
    std::snprintf(text, sizeof text, UnitText(id, builtin), DeviceName(unit->pu_Device).c_str(),
                  ErrorText(result).c_str());
    MsgBoxText(text);
}

void ShowStatus(int pane, const char* text)
{
    GetUiBridge().SetStatusText(pane, text);
}

// The panes that hold a text of the running playback (its load, buffer fill, output width or
// file): they are emptied when the units close, so no stale figure outlives the play.
uint32_t gPlayStatusPanes = 0;

void ShowStatusf(int pane, const char* format, long a, long b, long c)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    ShowStatus(pane, text);
}

// A unit with a device of its own (not rendering, not a virtual AUX unit).
bool HasDevice(const PU* unit)
{
    return unit->pu_Device != -1 && !IsVirtualAuxUnit(unit);
}

int32_t ClampCount(int32_t count)
{
    return std::clamp(count, 2, MaxUnitBuffers);
}

int32_t ClampFrames(int32_t frames)
{
    return std::clamp(frames, MinFrames, MaxFrames);
}

// Sizes the shared buffers were allocated with (they are freed with the same count).
int32_t SharedChannelAlloc[2] = {};
int32_t SharedScratchAlloc = 0;

bool AnyUnitUses(const void* buffer)
{
    for (const PU& u : AOUTable)
        if (u.pu_Scratch == buffer || u.pu_ChannelBuffers[0] == buffer || u.pu_ChannelBuffers[1] == buffer)
            return true;
    return false;
}

// The shared buffer in slot, at least needed bytes. A buffer too small for this unit is replaced
// by a larger one, and the units that use it follow, so no unit ever writes past its end.
uint8_t* SharedBuffer(void*& slot, int32_t& allocated, int32_t needed)
{
    if (slot && allocated >= needed)
        return static_cast<uint8_t*>(slot);
    uint8_t* fresh = AllocAudioBuffer(needed);
    if (!fresh)
        return nullptr;
    if (void* old = slot) {
        for (PU& u : AOUTable) {
            if (u.pu_Scratch == old)
                u.pu_Scratch = fresh;
            for (uint8_t*& c : u.pu_ChannelBuffers)
                if (c == old)
                    c = fresh;
        }
        MyFreeGlobalPtr(old, allocated, MT_AudioBuffer);
    }
    slot = fresh;
    allocated = needed;
    return fresh;
}

// Frees the shared buffers no unit uses any more.
void ReleaseSharedBuffers()
{
    if (!SysBase)
        return;
    auto release = [](void*& slot, int32_t& allocated) {
        if (slot && !AnyUnitUses(slot)) {
            MyFreeGlobalPtr(slot, allocated, MT_AudioBuffer);
            slot = nullptr;
            allocated = 0;
        }
    };
    release(SysBase->sb_ChannelBuffers[0], SharedChannelAlloc[0]);
    release(SysBase->sb_ChannelBuffers[1], SharedChannelAlloc[1]);
    release(SysBase->sb_Scratch, SharedScratchAlloc);
}

bool UnitHoldsAnything(const PU* unit)
{
    if (unit->pu_State != AOU_CLOSED || unit->pu_Handle || unit->pu_File || unit->pu_SpeedBuffer ||
        unit->pu_WorkBuffer || unit->pu_MixBuffer || unit->pu_SpareMixBuffer || unit->pu_Scratch ||
        unit->pu_ChannelBuffers[0] || unit->pu_ChannelBuffers[1])
        return true;
    for (int32_t i = 0; i < MaxUnitBuffers; ++i)
        if (unit->pu_Headers[i] || unit->pu_Instances[i] || unit->pu_Data[i])
            return true;
    return false;
}

// An open on a unit that is still open would lose its ring and its device: close it first. 0
// when it stays open (its device refused to close).
bool EnsureClosed(PU* unit)
{
    if (UnitHoldsAnything(unit))
        CloseAOU(unit);
    return unit->pu_State == AOU_CLOSED && !unit->pu_Handle;
}

bool IsOpenProjekt(const ProjektInfo* project)
{
    if (!project || !SysBase)
        return false;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (p == project)
            return true;
    return false;
}

// The units a stop or reset of the project's play covers.
bool UnitOfPlay(ProjektInfo* project, int32_t index)
{
    return PlayLayout == LAYOUT_AUX ? DeviceInUse(index) != 0 : ProjectUsesDevice(project, index) != 0;
}

int32_t UnitsInTable()
{
    return std::min(OutputDeviceCount() + 2, AOUCount);
}

int32_t TotalInFlight()
{
    int32_t total = 0;
    for (const PU& u : AOUTable)
        total += std::max(u.pu_InFlight, 0);
    return total;
}

// Loops until every unit has its buffers back, handing the driver's messages on so that the
// play cycle sees every returned buffer. Buffers that no stop or reset will ever bring back (a
// preloaded unit waits paused) are called back first. A device that gives nothing back for far
// longer than a buffer plays ends the wait (0), so a dead device cannot hang the program; its
// unit then stays open.
int WaitAOUBuffersBack()
{
    int32_t longestMs = 0;
    for (PU& u : AOUTable) {
        longestMs = std::max(longestMs, u.pu_BufferMs);
        if (u.pu_InFlight > 0 && u.pu_State != AOU_STOPPED && u.pu_State != AOU_RESET) {
            if (u.pu_Handle)
                DLLwaveOutReset(&u, u.pu_Handle);
            u.pu_State = AOU_RESET;
        }
    }
    const uint32_t patienceMs = static_cast<uint32_t>(2 * longestMs + 2000);
    int32_t last = TotalInFlight();
    uint32_t lastChange = timeGetTime();
    for (;;) {
        PumpDriverMessages();
        if (AllAOUBuffersBack())
            return 1;
        const int32_t now = TotalInFlight();
        if (now != last) {
            last = now;
            lastChange = timeGetTime();
        } else if (timeGetTime() - lastChange > patienceMs) {
            return 0;
        }
        WaitDriverMessages(10);
    }
}

// Rebuilds the mix target's overview after the play and makes the played VIP current again.
void FinishMixFile(PU* unit)
{
    ProjektInfo* project = unit->pu_Projekt;
    if (!IsMixToFileOn(project) || (CurrentMixMaster->mm_Flags & MM_NO_MIXFILE) ||
        !IsOpenProjekt(unit->pu_MixFile))
        return;
    BuildAllSubSamples(unit->pu_MixFile, 0);
    ResetViewRanges(unit->pu_MixFile);
    LoadProjectMixer(project);
}

void StopOrReset(PU* unit, bool reset)
{
    // A closed unit has nothing to stop, and the project it last played may be gone.
    if (!unit || unit->pu_State == AOU_CLOSED)
        return;
    StopProjectChains(unit->pu_Projekt);
    if (PlayActive) {
        if (!reset) {
            PlayStopRequest = 1;
            unit->pu_Cursor = -1;
        }
        if (unit->pu_Handle)
            DLLwaveOutReset(unit, unit->pu_Handle);
        unit->pu_State = reset ? AOU_RESET : AOU_STOPPED;
        UpdatePlayCursor(unit);
        SendMidiStop();
        if (unit->pu_Master)
            NotifyPlayStopped(unit->pu_Projekt);
    }
    if (!(reset && AuxSendOfDevice(unit->pu_Device)))
        FinishMixFile(unit);
}

// "Mix in Datei": a new wave project receives the master mix of this play.
int OpenMixFile(PU* unit, ProjektInfo* project)
{
    if (unit->pu_MixFile && IsOpenProjekt(unit->pu_MixFile)) {
        ProjektViews().CloseProjekt(unit->pu_MixFile);
    }
    unit->pu_MixFile = nullptr;
    NewProjektInfo request{};
    request.np_Length = 0;
    request.np_Bits = OutputResolution == 1 ? 16 : 24;
    request.np_Flags = MixFileStorage;
    request.np_Count = 1;
    request.np_Name = Settings.OutputProjectName;
    request.np_Directory = Settings.OutputDirectoryName;
    request.np_Kind = PK_WAVE;
    request.np_ShowWindow = 1;
    request.np_SampleRate = GetProjectRate(project);
    request.np_Tempo = project->pi_Tempo;
    request.np_PPQ = project->pi_PPQ;
    // The target gets a window (without windows, a project of its own).
    ProjektInfo* target = ProjektViews().CreateProjektWindow(&request);
    if (!target)
        return 0;
    target->pi_Displays = project->pi_Displays;
    MarkActiveDisplaySection(target);
    ResetViewRanges(target);
    unit->pu_MixFile = target;
    LoadProjectMixer(project);
    return 1;
}

} // namespace

void InitOutputResolution()
{
    OutputResolution = (Settings.Flags & FlagSixteenBitOnly) ? 1 : 2;
}

int OpenAOUForProject(PU* unit, ProjektInfo* project, int32_t device, DriverWindow window)
{
    if (!unit || !project || project->pi_Length == 0)
        return 0;
    if (!EnsureClosed(unit))
        return 0;
    unit->pu_Projekt = project;
    CurrentProjekt = project;
    unit->pu_Mode = UNIT_PROJECT;
    // A play starts from silence: no phase, no previous frame of the last play.
    unit->pu_Resample16 = {};
    unit->pu_Resample24 = {};
    unit->pu_SpeedFraction16 = 0.0;
    unit->pu_SpeedFraction24 = 0.0;
    unit->pu_EndState = END_PLAYING;
    unit->pu_PlayMode = project->pi_PlayMode;
    if (SyncSettings.SyncFlags & SYNC_HARDWARE_PITCH)
        unit->pu_DriverOptions |= 1u;
    else
        unit->pu_DriverOptions &= ~1u;

    if (unit->pu_Master && SysBase) {
        SysBase->sb_ClockMs = 0;
        SysBase->sb_DevicePos = 0;
        SysBase->sb_SentFrames = 0;
    }
    unit->pu_TotalFrames = 0;
    if (project->pi_Kind == PK_VIP && unit->pu_Master)
        ResetMixerRuntime();

    // Playback reads channel files directly, past the page cache.
    FlushProjectPages(project);

    const int32_t rate = GetProjectRate(project);
    unit->pu_Device = device;
    unit->pu_Bits = 16;
    unit->pu_BytesPerSample = 2;
    unit->pu_FileSampleBytes = 2;
    unit->pu_Kernel = KERNEL_16;
    unit->pu_Rate = rate;
    if (SysBase)
        SysBase->sb_ClockRate = rate;
    unit->pu_Tracks = project->pi_Mode;
    unit->pu_StorageFlags = project->pi_StorageFlags;
    unit->pu_Window = window;
    unit->pu_ShownFilled = -1;
    unit->pu_MaxFilled = -1;
    unit->pu_Underruns = 0;
    unit->pu_Count = ClampCount(Settings.BufferNumber);
    if (project->pi_Kind == PK_VIP) {
        unit->pu_Channels = project->pi_Template == 0 ? 1 : 2;
    } else {
        const SampleInfo* first = GetProjektSample(project, 0);
        unit->pu_Channels = project->pi_Mode == 1 && first && !(first->si_Flags & MEM_STEREO) ? 1 : 2;
    }
    unit->pu_FirstChannel = 0;
    unit->pu_EndChannel = project->pi_Mode;

    // The widest format the device takes; the query always asks for stereo.
    if (HasDevice(unit)) {
        ShowPlayStatus(2, "16 Bit Playback!");
        if (OutputResolution == 2) {
            WAVEFORMATEX wide = MakePcmFormat(2, static_cast<uint32_t>(rate), 32);
            if (waveOutQueryFormat(static_cast<uint32_t>(device), &wide) == MMSYSERR_NOERROR) {
                unit->pu_Bits = 32;
                unit->pu_BytesPerSample = 4;
                unit->pu_Kernel = KERNEL_32;
                ShowPlayStatus(2, "32 Bit Playback!");
            } else {
                WAVEFORMATEX packed = MakePcmFormat(2, static_cast<uint32_t>(rate), 24);
                if (waveOutQueryFormat(static_cast<uint32_t>(device), &packed) == MMSYSERR_NOERROR) {
                    unit->pu_Bits = 24;
                    unit->pu_BytesPerSample = 3;
                    unit->pu_Kernel = KERNEL_PACKED24;
                    ShowPlayStatus(2, "24 Bit Playback!");
                }
            }
        }
    }

    unit->pu_Handle = nullptr;
    std::fill(std::begin(unit->pu_Data), std::end(unit->pu_Data), nullptr);
    if (HasDevice(unit) && !OpenAOUDevice(unit))
        return 0;
    unit->pu_State = AOU_OPENED;

    int32_t frames;
    if (project->pi_Kind == PK_VIP)
        frames = Settings.StudioBuffer;
    else
        frames = ProjektNeedsDiskBuffer(project) ? Settings.TestBuffer : Settings.RamBuffer;
    frames = ClampFrames(frames);
    unit->pu_Frames = frames;
    unit->pu_ReadFrames = frames;
    unit->pu_BufferMs = ResetAOULoad(unit);
    unit->pu_Bytes = unit->pu_Channels * unit->pu_BytesPerSample * frames;
    ResetLevelMeters(project);

    if (!AllocAOUBuffers(unit))
        return 0;

    bool ok = SysBase != nullptr;
    const int32_t sharedBytes = frames * 16 + Spare;
    for (int k = 0; ok && k < std::min(project->pi_Mode, 2); ++k) {
        unit->pu_ChannelBytes[k] = frames * 8;
        unit->pu_ChannelBuffers[k] = SharedBuffer(SysBase->sb_ChannelBuffers[k], SharedChannelAlloc[k], sharedBytes);
        ok = unit->pu_ChannelBuffers[k] != nullptr;
    }
    if (ok) {
        unit->pu_FloatBytes = frames * 16;
        unit->pu_MixBuffer = reinterpret_cast<float*>(AllocAudioBuffer(unit->pu_FloatBytes + Spare));
        unit->pu_SpareMixBuffer = reinterpret_cast<float*>(AllocAudioBuffer(unit->pu_FloatBytes + Spare));
        unit->pu_ScratchBytes = unit->pu_FloatBytes;
        unit->pu_Scratch = SharedBuffer(SysBase->sb_Scratch, SharedScratchAlloc, unit->pu_ScratchBytes + Spare);
        ok = unit->pu_MixBuffer && unit->pu_SpareMixBuffer && unit->pu_Scratch;
    }
    if (!ok) {
        CloseAOU(unit);
        return 0;
    }

    if (IsMixToFileOn(project) && !(CurrentMixMaster->mm_Flags & MM_NO_MIXFILE) && !AuxSendOfDevice(device)) {
        // A unit whose mix target could not be made is not left open without it.
        if (!OpenMixFile(unit, project)) {
            CloseAOU(unit);
            return 0;
        }
    }
    return 1;
}

int OpenAOUForData(PU* unit, int32_t device, DriverWindow window, int32_t channels, int32_t count,
                   int32_t frames, int32_t rate, int32_t mode, ProjektInfo* project)
{
    if (!unit || !EnsureClosed(unit))
        return 0;
    unit->pu_Rate = rate;
    unit->pu_Window = window;
    unit->pu_Count = ClampCount(count);
    unit->pu_Channels = std::clamp(channels, 1, 2);
    unit->pu_Projekt = project;
    unit->pu_Mode = mode;
    unit->pu_Device = device;
    unit->pu_Bits = 16;
    unit->pu_BytesPerSample = 2;
    unit->pu_FileSampleBytes = 2;
    unit->pu_Kernel = KERNEL_16;
    unit->pu_Tracks = 0;
    unit->pu_StorageFlags = 0;
    unit->pu_Handle = nullptr;
    unit->pu_FirstChannel = 0;
    unit->pu_EndChannel = project ? project->pi_Mode : 0;
    unit->pu_ShownFilled = -1;
    unit->pu_MaxFilled = -1;
    unit->pu_Underruns = 0;
    unit->pu_EndState = END_PLAYING;
    if (SysBase)
        SysBase->sb_ClockRate = project ? GetProjectRate(project) : rate;
    if (HasDevice(unit) && !OpenAOUDevice(unit))
        return 0;
    unit->pu_State = AOU_OPENED;
    frames = ClampFrames(frames);
    unit->pu_Frames = frames;
    unit->pu_ReadFrames = frames;
    unit->pu_BufferMs = ResetAOULoad(unit);
    unit->pu_Bytes = frames * unit->pu_Channels * 2;
    return AllocAOUBuffers(unit);
}

int OpenAOUForFileData(PU* unit, int32_t device, DriverWindow window, int32_t channels,
                       int32_t count, int32_t frames, int32_t rate, int32_t mode, int32_t bits,
                       MMFile* file, int64_t bytes)
{
    if (!unit) {
        if (file)
            Close(file);
        return 0;
    }
    // The file the unit still holds goes; the one handed in stays even when it is that file.
    if (unit->pu_File == file)
        unit->pu_File = nullptr;
    if (!EnsureClosed(unit)) {
        if (file)
            Close(file);
        return 0;
    }
    if (bits == 32) {
        unit->pu_Bits = 16;
        unit->pu_BytesPerSample = 2;
        unit->pu_FileSampleBytes = 4;
        bytes /= 2;
    } else if (bits == 24) {
        // Packed 3-byte samples play as 16-bit from their upper two bytes.
        unit->pu_Bits = 16;
        unit->pu_BytesPerSample = 2;
        unit->pu_FileSampleBytes = 3;
        bytes = bytes / 3 * 2;
    } else {
        unit->pu_Bits = bits <= 8 ? 8 : 16;
        unit->pu_BytesPerSample = bits <= 8 ? 1 : 2;
        unit->pu_FileSampleBytes = unit->pu_BytesPerSample;
    }
    unit->pu_Kernel = KERNEL_16;
    unit->pu_Channels = std::clamp(channels, 1, 2);
    unit->pu_Count = ClampCount(count);
    unit->pu_Rate = rate;
    unit->pu_Window = window;
    unit->pu_Device = device;
    unit->pu_Mode = mode;
    unit->pu_Projekt = nullptr;
    unit->pu_EndState = END_PLAYING;
    unit->pu_ShownFilled = -1;
    unit->pu_MaxFilled = -1;
    unit->pu_Underruns = 0;
    unit->pu_File = file;
    unit->pu_FileBytes = std::max<int64_t>(bytes, 0);
    unit->pu_Handle = nullptr;
    std::fill(std::begin(unit->pu_Data), std::end(unit->pu_Data), nullptr);
    if (HasDevice(unit) && !OpenAOUDevice(unit)) {
        CloseAOU(unit); // gives the file back
        return 0;
    }
    frames = ClampFrames(frames);
    unit->pu_Frames = frames;
    unit->pu_ReadFrames = frames;
    unit->pu_BufferMs = ResetAOULoad(unit);
    unit->pu_State = AOU_OPENED;
    unit->pu_Bytes = frames * unit->pu_Channels * 2;
    return AllocAOUBuffers(unit);
}

int OpenAOUDevice(PU* unit)
{
    if (!unit)
        return 0;
    WAVEFORMATEX format = MakePcmFormat(static_cast<uint16_t>(unit->pu_Channels),
                                        static_cast<uint32_t>(unit->pu_Rate), static_cast<uint16_t>(unit->pu_Bits));
    const uint32_t device = static_cast<uint32_t>(unit->pu_Device);
    MMRESULT result = waveOutQueryFormat(device, &format);
    if (result != MMSYSERR_NOERROR) {
        ShowDeviceError(IdsCannotPlayFormat, CannotPlayFormatText, unit, result);
        return 0;
    }
    unit->pu_Handle = nullptr;
    result = DLLwaveOutOpen(unit, &unit->pu_Handle, device, &format, unit->pu_Window, 0, CALLBACK_WINDOW);
    if (result != MMSYSERR_NOERROR) {
        unit->pu_Handle = nullptr;
        ShowDeviceError(IdsCannotOpenDevice, CannotOpenDeviceText, unit, result);
        return 0;
    }
    return 1;
}

int AllocAOUBuffers(PU* unit)
{
    if (!unit)
        return 0;
    const bool device = HasDevice(unit);
    const int32_t count = ClampCount(unit->pu_Count);
    unit->pu_Count = count;
    unit->pu_DataAlloc = AOUDataBytes(unit) + Spare;
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        WAVEHDR* header = nullptr;
        WaveInstance* instance = nullptr;
        if (device) {
            void* h = MyAllocGlobalPtr(sizeof(WAVEHDR), MT_WaveHeader);
            if (h)
                unit->pu_Headers[i] = header = new (h) WAVEHDR{};
            void* w = MyAllocGlobalPtr(sizeof(WaveInstance), MT_WaveHeader);
            if (w)
                unit->pu_Instances[i] = instance = new (w) WaveInstance{};
            if (!header || !instance) {
                ok = false;
                break;
            }
            instance->wi_Unit = unit;
            instance->wi_Header = header;
            instance->wi_Index = i;
            instance->wi_State = WI_NEW;
            if (i > 0) {
                instance->wi_WriteHeader = unit->pu_Headers[i - 1];
                instance->wi_Skip = 0;
            }
        }
        uint8_t* data = AllocAudioBuffer(unit->pu_DataAlloc);
        if (!data) {
            ok = false;
            break;
        }
        unit->pu_Data[i] = data;
        mlock(data, static_cast<size_t>(unit->pu_DataAlloc)); // best effort: the limit may refuse
        if (i > 0)
            unit->pu_PrevData[i] = unit->pu_Data[i - 1];
        if (device) {
            header->dwUser = reinterpret_cast<uintptr_t>(instance);
            instance->wi_Handle = unit->pu_Handle;
            instance->wi_Data = data;
            header->lpData = reinterpret_cast<char*>(data);
            header->dwBufferLength = static_cast<uint32_t>(unit->pu_Bytes + Spare);
            header->dwFlags = 0;
            header->dwLoops = 0;
            header->lpNext = nullptr;
            header->dwBytesRecorded = 0;
            const MMRESULT result = waveOutPrepareHeader(unit->pu_Handle, header, sizeof(WAVEHDR));
            if (result != MMSYSERR_NOERROR)
                ShowStatusf(1, "E: %ld DN %ld  i#%ld", static_cast<long>(result), unit->pu_Device, i);
            header->dwBufferLength = static_cast<uint32_t>(unit->pu_Bytes);
        }
    }
    if (ok) {
        if (device) {
            unit->pu_Instances[0]->wi_WriteHeader = unit->pu_Headers[count - 1];
            unit->pu_Instances[0]->wi_Skip = 1;
        }
        unit->pu_PrevData[0] = unit->pu_Data[count - 1];
        unit->pu_SpeedAlloc = AOUWorkBytes(unit) + Spare;
        unit->pu_SpeedBuffer = AllocAudioBuffer(unit->pu_SpeedAlloc);
        unit->pu_WorkAlloc = unit->pu_Bytes * 2 + Spare;
        unit->pu_WorkBuffer = AllocAudioBuffer(unit->pu_WorkAlloc);
        ok = unit->pu_SpeedBuffer && unit->pu_WorkBuffer;
    }
    if (!ok) {
        CloseAOU(unit);
        return 0;
    }
    unit->pu_PrevMix = nullptr;
    unit->pu_PrevDeviceBuffer = nullptr;
    unit->pu_PrevSourceBuffer = nullptr;
    unit->pu_SpeedFrames = 0;
    if (device) {
        for (int32_t i = 0; i < count; ++i) {
            WAVEHDR* header = unit->pu_Headers[i];
            if (WaveHeaderFlags(header) & WHDR_PREPARED)
                continue;
            const MMRESULT result = waveOutPrepareHeader(unit->pu_Handle, header, sizeof(WAVEHDR));
            if (result != MMSYSERR_NOERROR)
                ShowStatusf(1, "E2: %ld DN %ld  i#%ld", static_cast<long>(result), unit->pu_Device, i);
        }
    }
    return 1;
}

int PreLoadAOU(PU* unit)
{
    if (!unit)
        return 0;
    ProjektInfo* project = unit->pu_Projekt;
    StartProjectChains(project);
    PlayStopRequest = 0;
    unit->pu_InFlight = 0;
    // A project's play starts before every range: the first range computation puts it at the
    // range's start, or at its end in reverse (a reverse play that reaches the start stays
    // there and ends).
    unit->pu_Position = project && unit->pu_Mode == UNIT_PROJECT ? -1 : 0;
    // Reading the key states clears presses made before the start.
    GetUiBridge().IsEscapeDown();
    GetUiBridge().IsSpaceDown();
    SpaceReleased = 0;
    if (PlayToggleState == 0)
        PlayToggleState = 1;
    unit->pu_Current = 100;
    if (unit->pu_Master && project)
        SendSyncOutPosition(project, project->pi_RangeInfo.ri_Left);

    if (IsVirtualAuxUnit(unit)) {
        unit->pu_State = AOU_PRELOADED;
        return 1;
    }
    if (unit->pu_Handle)
        DLLwaveOutPause(unit, unit->pu_Handle);
    if (HasDevice(unit)) {
        StartProgressGlobal(0, unit->pu_Count, IdsPreloading);
        for (int32_t i = 0; i < unit->pu_Count; ++i) {
            SetProgress(i);
            if (!SendOneBuffer(unit->pu_Headers[i])) {
                // The buffers already written come back with the device's reset in the close.
                if (unit->pu_Handle)
                    DLLwaveOutReset(unit, unit->pu_Handle);
                WaitAOUBuffersBack();
                CloseAOU(unit);
                EndProgress();
                return 0;
            }
        }
        EndProgress();
    }
    unit->pu_State = AOU_PRELOADED;
    return 1;
}

int StartAOU(PU* unit)
{
    if (!unit)
        return 0;
    if (unit->pu_State != AOU_PRELOADED) {
        ShowStatus(1, NotPreloadedText);
        return 1;
    }
    SetPlayActive(1);
    if (!IsVirtualAuxUnit(unit) && unit->pu_Handle)
        DLLwaveOutRestart(unit, unit->pu_Handle);
    if (unit->pu_Master && SysBase) {
        const int32_t now = static_cast<int32_t>(timeGetTime());
        SysBase->sb_StartTime = now;
        SysBase->sb_ClockTime = now;
        SysBase->sb_LastPosTime = now;
        SysBase->sb_LastDevicePos = 0;
        SysBase->sb_DevicePos = 0;
        SysBase->sb_ClockRate = unit->pu_Projekt ? GetProjectRate(unit->pu_Projekt) : unit->pu_Rate;
    }
    unit->pu_State = AOU_RUNNING;
    return 1;
}

void StopAOU(PU* unit)
{
    StopOrReset(unit, false);
}

void ResetAOU(PU* unit)
{
    StopOrReset(unit, true);
}

namespace {

// A device that will not close is told once, not at every later try (a remote's play and stop
// a few milliseconds apart try again and again); a device that closes lets the next failure
// be told.
bool CloseFailureTold = false;

// Takes back what the device still holds of the unit (a close right after a start finds
// buffers queued) and waits, a bounded time, until their notices have come: a notice that
// came after the close would find the unit's ring gone.
void TakeBuffersBack(PU* unit)
{
    if (!unit->pu_Handle || unit->pu_InFlight <= 0)
        return;
    if (unit->pu_State != AOU_STOPPED && unit->pu_State != AOU_RESET)
        unit->pu_State = AOU_RESET;
    DLLwaveOutReset(unit, unit->pu_Handle);
    const uint32_t patienceMs = static_cast<uint32_t>(2 * std::max(unit->pu_BufferMs, 0) + 2000);
    const uint32_t start = timeGetTime();
    while (unit->pu_InFlight > 0 && timeGetTime() - start <= patienceMs) {
        PumpDriverMessages();
        if (unit->pu_InFlight > 0)
            WaitDriverMessages(5);
    }
}

} // namespace

void CloseAOU(PU* unit)
{
    if (!unit)
        return;
    if (unit->pu_Handle) {
        TakeBuffersBack(unit);
        for (WAVEHDR* header : unit->pu_Headers)
            if (header)
                waveOutUnprepareHeader(unit->pu_Handle, header, sizeof(WAVEHDR));
        const MMRESULT result = DLLwaveOutClose(unit, unit->pu_Handle);
        if (result != MMSYSERR_NOERROR) {
            // The device still owns buffers: their memory must stay.
            if (!CloseFailureTold) {
                CloseFailureTold = true;
                char text[1024];
                std::snprintf(text, sizeof text, UnitText(IdsCannotCloseDevice, CannotCloseDeviceText),
                              ErrorText(result).c_str());
                MsgBoxText(text);
            }
            return;
        }
        CloseFailureTold = false;
        unit->pu_Handle = nullptr;
    }
    for (int32_t i = 0; i < MaxUnitBuffers; ++i) {
        if (unit->pu_Headers[i])
            MyFreeGlobalPtr(unit->pu_Headers[i], sizeof(WAVEHDR), MT_WaveHeader);
        if (unit->pu_Instances[i])
            MyFreeGlobalPtr(unit->pu_Instances[i], sizeof(WaveInstance), MT_WaveHeader);
        unit->pu_Headers[i] = nullptr;
        unit->pu_Instances[i] = nullptr;
        if (unit->pu_Data[i]) {
            munlock(unit->pu_Data[i], static_cast<size_t>(unit->pu_DataAlloc));
            FreeAudioBuffer(unit->pu_Data[i], unit->pu_DataAlloc);
        }
        unit->pu_PrevData[i] = nullptr;
    }
    unit->pu_ChannelBuffers[0] = nullptr;
    unit->pu_ChannelBuffers[1] = nullptr;
    unit->pu_Scratch = nullptr;
    ReleaseSharedBuffers();
    uint8_t* mix = reinterpret_cast<uint8_t*>(unit->pu_MixBuffer);
    uint8_t* spare = reinterpret_cast<uint8_t*>(unit->pu_SpareMixBuffer);
    FreeAudioBuffer(mix, unit->pu_FloatBytes + Spare);
    FreeAudioBuffer(spare, unit->pu_FloatBytes + Spare);
    unit->pu_MixBuffer = nullptr;
    unit->pu_SpareMixBuffer = nullptr;
    FreeAudioBuffer(unit->pu_SpeedBuffer, unit->pu_SpeedAlloc);
    FreeAudioBuffer(unit->pu_WorkBuffer, unit->pu_WorkAlloc);
    // The unit owns the file it played; nothing else would ever close it.
    if (unit->pu_File) {
        Close(unit->pu_File);
        unit->pu_File = nullptr;
    }
    unit->pu_InFlight = 0;
    unit->pu_State = AOU_CLOSED;
}

void StopAllAOU(ProjektInfo* project)
{
    for (int32_t i = 0; i < UnitsInTable(); ++i)
        if (UnitOfPlay(project, i))
            StopAOU(&AOUTable[i]);
}

void ResetAllAOU(ProjektInfo* project)
{
    for (int32_t i = 0; i < UnitsInTable(); ++i)
        if (UnitOfPlay(project, i))
            ResetAOU(&AOUTable[i]);
    WaitAOUBuffersBack();
}

void CloseAllAOU()
{
    // Every open unit goes, whatever project is current: a unit left open (a file played without
    // a project) would otherwise keep its device until the next open takes it over.
    bool any = false;
    for (const PU& u : AOUTable)
        any = any || UnitHoldsAnything(&u);
    if (!any)
        return;
    WaitAOUBuffersBack();
    for (PU& u : AOUTable)
        if (UnitHoldsAnything(&u))
            CloseAOU(&u);
    ClearPlayStatus();
}

void ShowPlayStatus(int pane, const char* text)
{
    GetUiBridge().SetStatusText(pane, text);
    if (pane >= 0 && pane < 32)
        gPlayStatusPanes |= 1u << pane;
}

void ClearPlayStatus()
{
    for (int pane = 0; pane < 32; ++pane)
        if (gPlayStatusPanes & (1u << pane))
            GetUiBridge().SetStatusText(pane, "");
    gPlayStatusPanes = 0;
}

int AllAOUBuffersBack()
{
    for (const PU& u : AOUTable)
        if (u.pu_InFlight > 0)
            return 0;
    return 1;
}

int AllAOUIdle()
{
    for (const PU& u : AOUTable) {
        if (u.pu_State == AOU_OPENED || u.pu_State == AOU_PRELOADED || u.pu_State == AOU_RUNNING)
            return 0;
        if ((u.pu_State == AOU_STOPPED || u.pu_State == AOU_RESET) && u.pu_InFlight > 0)
            return 0;
    }
    return 1;
}

int32_t GetPlayPosition(ProjektInfo* project)
{
    const PU* unit = GetActiveAOU(project);
    return unit ? unit->pu_Cursor : 0;
}

int32_t AOUDataBytes(const PU* unit)
{
    if (!unit)
        return 0;
    return AuxSendOfDevice(unit->pu_Device) && OutputResolution == 2 ? unit->pu_Bytes * 2 : unit->pu_Bytes;
}

int32_t AOUWorkBytes(const PU* unit)
{
    if (!unit)
        return 0;
    return AuxSendOfDevice(unit->pu_Device) && OutputResolution == 2 ? unit->pu_Bytes * 4 : unit->pu_Bytes * 2;
}

int32_t ResetAOULoad(PU* unit)
{
    unit->pu_LoadCount = 0;
    unit->pu_LoadBusy = 0;
    std::fill(std::begin(unit->pu_LoadSpare), std::end(unit->pu_LoadSpare), 0);
    return unit->pu_Rate > 0 ? static_cast<int32_t>(int64_t{unit->pu_ReadFrames} * 1000 / unit->pu_Rate) : 0;
}

void SetProjectRate(ProjektInfo* project, int32_t rate)
{
    if (!project)
        return;
    project->pi_SampleRate = rate;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        s->si_SampleRate = rate;
}

int32_t GetProjectRate(const ProjektInfo* project)
{
    return project ? project->pi_SampleRate : 1;
}
