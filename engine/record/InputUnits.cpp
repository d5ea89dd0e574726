/*
 * Runs audio input from opening a device to giving its memory back. A unit goes through OpenAIU,
 * PreloadAIU, StartAIU, StopAIU and CloseAIU in that order; in between, each filled buffer arrives
 * as a driver message and passes through DispatchInputMessage and WimData to ProcessInputBuffer,
 * which writes or meters it and queues it again. The units share RecordActive, MonitorActive and
 * RecordFormat, which decide what happens to a buffer that comes back. The count of buffers still
 * with the driver tells CloseAIU when the memory can go. Windows hear of progress, errors and the
 * end through the one registered RecordWindows.
 */
#include "engine/record/InputUnits.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/play/AudioBuffers.h"
#include "engine/EngineWindows.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayCycle.h"
#include "engine/record/RecordWrite.h"
#include "engine/sync/Sync.h"
#include "engine/play/ToolWindows.h"
#include "engine/play/Units.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/Alloc.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/RecordCopy.h"
#include "store/Settings.h"

// Shared by the units: the first failed write and CloseAIU on an open device set it to 0, and
// record buffers of any unit that come back afterwards are not queued again.
int32_t RecordActive = 0;
int32_t MonitorActive = 0;
int32_t ResumeMonitor = 1;
int32_t WaitingForSync = 0;
int32_t RecordDialogOpen = 0;
int32_t RecordFormat = RECFORMAT_16;
double RecordConvRatio = 1.0;
double Record441Factor = 1.0;
int32_t KeptTakes = 0;

namespace {

// Extra bytes at the end of each audio buffer. The free functions are given the size too, so every
// allocation and its release must add the same amount.
constexpr int32_t Spare = 1000;
constexpr uint32_t CloseWaitMs = 2000;
constexpr int32_t SyncHardwarePitch = 0x4000;
constexpr int32_t Flags2MonitorMessages = 0x4;
constexpr uint32_t RateMessage = 0x4037;
constexpr uint32_t MonitorMessage = 0x403E;

// Not owned: registering another object deletes nothing, and each use here allows for null.
RecordWindows* gRecordWindows = nullptr;

constexpr const char* CannotRecordFormatText =
    "Das Waveform-Device '%s' kann dieses Format nicht aufzeichnen!\nGrund:\n%s";
constexpr const char* CannotOpenInputText =
    "Das Waveform-Device '%s' kann nicht für die Aufnahme geöffnet werden!\nGrund:\n%s";
constexpr const char* CannotCloseInputText =
    "Das Waveform-Device für die Aufnahme  kann nicht geschlossen werden!\nGrund:\n%s";
constexpr const char* RecordErrorsText = "%ld Record Errors!";

const char* FormatText(int id, const char* builtin)
{
    return FormatTextById(id, builtin);
}

std::string ErrorText(MMRESULT result)
{
    char text[256];
    waveInGetErrorText(result, text, sizeof text);
    return text;
}

// The format must take two strings, first the device name and then the driver's reason.
void ShowDeviceError(int id, const char* builtin, const RU* unit, MMRESULT result)
{
    char name[MAXPNAMELEN];
    InputDeviceName(unit->ru_Device, name, sizeof name);
    char text[1024];
    std::snprintf(text, sizeof text, FormatText(id, builtin), name, ErrorText(result).c_str());
    MsgBoxText(text);
}

void ShowStatus(int pane, const char* text)
{
    GetUiBridge().SetStatusText(pane, text);
}

// The 24-bit setting asks the device for the widest format it records.
void ChooseDeviceBits(RU* unit)
{
    // The 16-bit values go in first, so a device that refuses both wider formats leaves the unit
    // complete.
    unit->ru_Bits = 16;
    unit->ru_BytesPerSample = 2;
    unit->ru_Format = RECFORMAT_16;
    if (!(Settings.Flags & RECFLAG_24BIT))
        return;
    // Device, channels and rate are read from the unit, so OpenAIU has to fill them in before it
    // calls this.
    const uint16_t channels = static_cast<uint16_t>(unit->ru_DeviceChannels);
    const uint32_t rate = static_cast<uint32_t>(unit->ru_Rate);
    WAVEFORMATEX f32 = MakePcmFormat(channels, rate, 32);
    // The query opens nothing. 32 bits are asked for before 24, and the first format accepted
    // wins.
    if (waveInQueryFormat(static_cast<uint32_t>(unit->ru_Device), &f32) == MMSYSERR_NOERROR) {
        unit->ru_Bits = 32;
        unit->ru_BytesPerSample = 4;
        unit->ru_Format = RECFORMAT_32;
        ShowStatus(2, "32 Bit Recording!");
        return;
    }
    WAVEFORMATEX f24 = MakePcmFormat(channels, rate, 24);
    if (waveInQueryFormat(static_cast<uint32_t>(unit->ru_Device), &f24) == MMSYSERR_NOERROR) {
        unit->ru_Bits = 24;
        unit->ru_BytesPerSample = 3;
        unit->ru_Format = RECFORMAT_24;
        ShowStatus(2, "24 Bit Recording!");
    }
}

// Frees every buffer of the unit with the size it was allocated with.
void FreeUnitMemory(RU* unit)
{
    // The size is worked out again from ru_BufferBytes, so that field must keep its value from
    // allocation to release. OpenAIU therefore closes a unit that still holds buffers before it
    // sets a new one.
    const int32_t dataBytes = unit->ru_BufferBytes + Spare;
    for (int32_t i = 0; i < MaxUnitBuffers; ++i) {
        if (unit->ru_Headers[i])
            MyFreeGlobalPtr(unit->ru_Headers[i], sizeof(WAVEHDR), MT_WaveHeader);
        if (unit->ru_Instances[i])
            MyFreeGlobalPtr(unit->ru_Instances[i], sizeof(InputInstance), MT_WaveHeader);
        unit->ru_Headers[i] = nullptr;
        unit->ru_Instances[i] = nullptr;
        FreeAudioBuffer(unit->ru_Buffers[i], dataBytes);
        FreeAudioBuffer(unit->ru_LiveRing[i], dataBytes);
    }
    // The order here must match the slot numbers given to AllocWork: 0 and 1 split buffers, 2 and
    // 3 peaks, 4 and 5 conversion. Otherwise a buffer is freed with another one's size.
    uint8_t** work[6] = {&unit->ru_Work[0], &unit->ru_Work[1], &unit->ru_Peaks[0],
                         &unit->ru_Peaks[1], &unit->ru_ConvOut, &unit->ru_ConvIn};
    for (int i = 0; i < 6; ++i) {
        FreeAudioBuffer(*work[i], unit->ru_AllocBytes[i]);
        unit->ru_AllocBytes[i] = 0;
    }
    FreeAudioBuffer(unit->ru_Conv[0], unit->ru_ConvBytes + Spare);
    FreeAudioBuffer(unit->ru_Conv[1], unit->ru_ConvBytes + Spare);
    unit->ru_LiveCurrent = nullptr;
}

// Notes the size, Spare included, under the slot, because FreeUnitMemory has to name the same size
// when it gives the buffer back.
uint8_t* AllocWork(RU* unit, int slot, int32_t bytes)
{
    unit->ru_AllocBytes[slot] = bytes + Spare;
    return AllocAudioBuffer(bytes + Spare);
}

// Work buffers of one recording: split, peak and conversion buffers.
bool AllocWorkBuffers(RU* unit)
{
    const int32_t bytes = unit->ru_BufferBytes;
    // OpenAIU limits a buffer to 4 bytes × 2 channels × 1048576 frames = 8388608 bytes, so four
    // times that still fits 32 bits.
    unit->ru_ConvBytes = bytes * 4;
    // One target takes the device's samples unsplit and needs no ru_Work. For 1024 frames of
    // 16-bit stereo, bytes is 4096: 4096 × 2 / 128 = 64 peak entries, taking 64 × 2 × 4 = 512
    // bytes.
    if (unit->ru_Targets < 2) {
        unit->ru_WorkFrames = bytes;
        unit->ru_PeakCount = bytes * 2 / 128;
        unit->ru_Peaks[0] = AllocWork(unit, 2, unit->ru_PeakCount * 2 * 4);
        unit->ru_ConvOut = AllocWork(unit, 4, bytes * 2 + 64);
        unit->ru_ConvIn = AllocWork(unit, 5, bytes * 2 + 64);
        unit->ru_Conv[0] = AllocAudioBuffer(unit->ru_ConvBytes + Spare);
        return unit->ru_Peaks[0] && unit->ru_ConvOut && unit->ru_ConvIn && unit->ru_Conv[0];
    }
    // With two targets the same 4096 bytes give 2048 work frames, two split buffers of 8192 bytes
    // and 2048 / 128 + 1 = 17 peaks for each side. The added one covers a remainder below 128
    // frames.
    unit->ru_WorkFrames = bytes / 2;
    unit->ru_Work[0] = AllocWork(unit, 0, bytes * 2);
    unit->ru_Work[1] = AllocWork(unit, 1, bytes * 2);
    unit->ru_PeakCount = unit->ru_WorkFrames / 128 + 1;
    unit->ru_Peaks[0] = AllocWork(unit, 2, unit->ru_PeakCount * 4);
    unit->ru_Peaks[1] = AllocWork(unit, 3, unit->ru_PeakCount * 4);
    unit->ru_ConvOut = AllocWork(unit, 4, bytes * 2 + 64);
    unit->ru_ConvIn = AllocWork(unit, 5, bytes * 2 + 64);
    unit->ru_Conv[0] = AllocAudioBuffer(unit->ru_ConvBytes + Spare);
    unit->ru_Conv[1] = AllocAudioBuffer(unit->ru_ConvBytes + Spare);
    // A missing buffer only makes the result false; those already made stay in the unit, and
    // OpenAIU releases them through CloseAIU.
    return unit->ru_Work[0] && unit->ru_Work[1] && unit->ru_Peaks[0] && unit->ru_Peaks[1] &&
           unit->ru_ConvOut && unit->ru_ConvIn && unit->ru_Conv[0] && unit->ru_Conv[1];
}

// Whether the user asked to stop: Escape, and only while a window of this program is in front
// (a key pressed for another program must not end a recording).
bool StopKeyPressed()
{
    IUiBridge& ui = GetUiBridge();
    return ui.IsEscapeDown() && ui.IsProgramWindowInFront();
}

// Counts the buffers the driver has finished and that are not queued again yet. QueueInputBuffer
// clears the flag, so ProcessInputBuffer has to count before it queues the current one.
int32_t ReturnedBuffers(const RU* unit)
{
    int32_t count = 0;
    for (int32_t i = 0; i < unit->ru_BufferCount; ++i)
        if (unit->ru_Headers[i] && (WaveHeaderFlags(unit->ru_Headers[i]) & WHDR_DONE))
            ++count;
    return count;
}

// The peaks of the start of a monitored buffer on a 16-bit scale.
void MonitorPeaks(RU* unit, const uint8_t* data, int32_t bytes)
{
    // Two entries are enough because OpenAIU opens a device with one or two channels.
    int32_t peak[2] = {0, 0};
    const int32_t channels = std::max(unit->ru_DeviceChannels, 1);
    const int32_t bps = unit->ru_BytesPerSample;
    const int32_t limit = unit->ru_Format == RECFORMAT_16 ? 2048 : unit->ru_Format == RECFORMAT_24 ? 114 : 64;
    // Only the start of the buffer is measured: 3000 bytes of 24-bit stereo hold 3000 / (3 × 2) =
    // 500 frames, of which 114 are looked at. A short buffer lowers the number further, and an
    // empty one gives level 0.
    const int32_t frames = std::min(limit, bytes / (bps * channels));
    for (int32_t f = 0; f < frames; ++f) {
        for (int32_t c = 0; c < channels; ++c) {
            const uint8_t* p = data + (f * channels + c) * bps;
            int32_t v;
            if (bps == 2) {
                int16_t s;
                std::memcpy(&s, p, 2);
                v = s;
            } else {
                // The upper 16 bits of a wider sample.
                int16_t s;
                // The top bytes of a little-endian sample come last: 0x123456 is stored as 56 34
                // 12, and the two bytes from offset 1 give 0x1234.
                std::memcpy(&s, p + bps - 2, 2);
                v = s;
            }
            // The magnitude of -32768 would be 32768, one above the 16-bit scale, so it is held at
            // 32767.
            v = v < 0 ? (v == -32768 ? 32767 : -v) : v;
            peak[c] = std::max(peak[c], v);
        }
    }
    if (channels == 1)
        peak[1] = peak[0];
    unit->ru_Level[0] = peak[0];
    unit->ru_Level[1] = peak[1];
    unit->ru_Level[2] = unit->ru_Level[3] = 0;
}

// Called when every buffer of the unit had come back at once, so the driver had none left to fill.
// Sets a marker in the first target and raises the error count shown to the user.
void MarkOverflow(RU* unit, int32_t returned)
{
    ProjektInfo* target = unit->ru_Target[0];
    if (target) {
        char name[32];
        std::snprintf(name, sizeof name, "E%ld", static_cast<long>(unit->ru_MarkerNo));
        RangeEntryDesc desc{};
        // The buffer just written is among the returned ones, so returned - 1 are still waiting.
        // With 8 buffers of 1024 frames the marker goes 7 × 1024 = 7168 frames past
        // ru_ProjektPos[0].
        desc.rd_Left = unit->ru_ProjektPos[0] + RecordBufferFrames() * (returned - 1);
        desc.rd_Right = desc.rd_Left;
        desc.rd_Name = name;
        NewCursorEntry(target, &desc);
    }
    // Both numbers grow even without a target project, so the error count stays complete.
    ++unit->ru_MarkerNo;
    ++unit->ru_Errors;
    ShowStatus(0, GetResString(IdsOverloaded));
    char title[64];
    std::snprintf(title, sizeof title, FormatText(IdsRecordErrors, RecordErrorsText), static_cast<long>(unit->ru_Errors));
    if (gRecordWindows)
        gRecordWindows->RecordErrors(unit, title);
}

// Only tells the windows; the unit is neither stopped nor closed here.
void EndRecording(RU* unit, RecordEnd why)
{
    if (gRecordWindows)
        gRecordWindows->RecordEnded(unit, why);
}

} // namespace

// Returns the former object so that a caller can put it back later; null detaches the windows.
RecordWindows* SetRecordWindows(RecordWindows* windows)
{
    RecordWindows* before = gRecordWindows;
    gRecordWindows = windows;
    return before;
}

// Gives the object that the registered one names through InCharge(), which may differ from the
// registered one itself; InstalledRecordWindows returns that.
RecordWindows* GetRecordWindows()
{
    return gRecordWindows ? gRecordWindows->InCharge() : nullptr;
}

RecordWindows* InstalledRecordWindows()
{
    return gRecordWindows;
}

// Null is ignored. The stack keeps plain pointers, so a window has to Leave before it is
// destroyed.
void RecordWindowStack::Join(RecordWindows* window)
{
    // A window that is in already keeps its place under the ones that joined after it.
    if (window && std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end())
        m_windows.push_back(window);
}

// A window that never joined is no error; nothing is removed then.
void RecordWindowStack::Leave(RecordWindows* window)
{
    std::erase(m_windows, window);
}

// This and the methods below ask Top() anew at each call, so a window that joins or leaves during
// a recording changes who gets the next event. Without a window the event is dropped.
void RecordWindowStack::RecordBuffer(RU* unit)
{
    if (RecordWindows* w = Top())
        w->RecordBuffer(unit);
}

void RecordWindowStack::MonitorBuffer(RU* unit)
{
    if (RecordWindows* w = Top())
        w->MonitorBuffer(unit);
}

void RecordWindowStack::MonitorData(RU* unit, const void* data, int32_t bytes)
{
    if (RecordWindows* w = Top())
        w->MonitorData(unit, data, bytes);
}

void RecordWindowStack::RecordEnded(RU* unit, RecordEnd why)
{
    if (RecordWindows* w = Top())
        w->RecordEnded(unit, why);
}

void RecordWindowStack::RecordErrors(RU* unit, const char* text)
{
    if (RecordWindows* w = Top())
        w->RecordErrors(unit, text);
}

void RecordWindowStack::PlaybackStopped(ProjektInfo* project)
{
    if (RecordWindows* w = Top())
        w->PlaybackStopped(project);
}

int RecordWindowStack::StartWaitingRecording()
{
    RecordWindows* w = Top();
    return w ? w->StartWaitingRecording() : 0;
}

// Built at the first call, so callers do not depend on the order in which static objects of
// different files are set up.
RecordWindowStack& ProgramRecordWindows()
{
    static RecordWindowStack stack;
    return stack;
}

// Recorded positions advance by this number per buffer, so a unit must be opened with the same
// frame count, and the settings read here must not change while it records. A setting of 32 gives
// 64.
int32_t RecordBufferFrames()
{
    const int32_t frames = (Settings.Flags & (RECFLAG_LIVE_INPUT | RECFLAG_PUNCH_IN | RECFLAG_PLAY_WHILE_RECORDING))
                               ? Settings.StudioBuffer
                               : Settings.RecordBuffer;
    return std::clamp(frames, 64, 1 << 20);
}

// A negative device number, or one the system does not know, yields the number itself as text, so
// messages still have a name to show. Longer names are cut to the given size.
void InputDeviceName(int32_t device, char* out, int size)
{
    WAVEINCAPS caps;
    if (device >= 0 && waveInGetDevCaps(static_cast<uint32_t>(device), &caps) == MMSYSERR_NOERROR)
        std::snprintf(out, static_cast<size_t>(size), "%s", caps.szPname);
    else
        std::snprintf(out, static_cast<size_t>(size), "%ld", static_cast<long>(device));
}

// Returns 1 with the unit in AOU_OPENED, or 0 when it cannot be used. `bits` has no effect: the
// sample width comes from the settings and from what the device accepts.
int OpenAIU(RU* unit, int32_t rate, int32_t bits, uint32_t flags, int32_t targets, int32_t device,
            DriverWindow window, int32_t frames, int32_t count)
{
    (void)bits;
    if (!unit)
        return 0;
    // A unit still open from an earlier run would lose its device and its buffers.
    if (unit->ru_hWaveIn || unit->ru_Buffers[0])
        CloseAIU(unit);
    // CloseAIU keeps the handle when the driver refuses to close; opening over it would lose the
    // device.
    if (unit->ru_hWaveIn)
        return 0;

    // These ratios and PlaySpeed are shared, so opening a further unit sets them anew for the
    // units already open.
    RecordConvRatio = 1.0;
    Record441Factor = 1.0;
    if (!(Settings.Flags & RECFLAG_KEEP_SPEED))
        PlaySpeed = 1.0;
    if (Settings.Flags & RECFLAG_TO_44100) {
        PlaySpeed = 1.0;
        // The constant is 1 / 44100, so this is the device rate relative to 44100: 88200 gives 2.0
        // and 48000 about 1.0884.
        Record441Factor = rate * 0.000022675736961451248;
    }

    unit->ru_Status = 0;
    unit->ru_LiveWrite = 0;
    unit->ru_LiveRead = 0;
    unit->ru_LiveCurrent = nullptr;
    unit->ru_CarryFrames = 0;
    unit->ru_PunchBuffers = 0;
    unit->ru_PunchCount = 0;
    unit->ru_Resample16 = Resample16State{};
    unit->ru_Resample24 = Resample24State{};
    unit->ru_Rate = rate;
    unit->ru_Device = device;
    // Values outside 1 to 2 are pulled in, which the two-entry arrays for targets and work buffers
    // rely on.
    unit->ru_Targets = std::clamp(targets, 1, 2);
    unit->ru_TargetCount = unit->ru_Targets;
    unit->ru_Flags = flags;
    unit->ru_PunchState = 1;
    unit->ru_PeakRemainder = 0;
    unit->ru_GroupEnd[0] = unit->ru_GroupEnd[1] = -1;
    unit->ru_Recorded = 0;
    if (Settings.SyncFlags & SyncHardwarePitch)
        SendDriverRateMessage(unit, 1.0);

    // Two targets need both device channels even without MEM_STEREO, because the input is split
    // between them.
    unit->ru_DeviceChannels = (unit->ru_Targets > 1 || (flags & MEM_STEREO)) ? 2 : 1;
    RecordFormat = RECFORMAT_16;
    ShowStatus(2, "16 Bit Recording!");
    ChooseDeviceBits(unit);
    // The shared format follows the unit opened last; WimData passes buffers on only while it
    // holds one of the three known values.
    RecordFormat = unit->ru_Format;

    unit->ru_MaxReturned = -1;
    // No buffer count equals -1, so the first recorded buffer always brings up the status line.
    unit->ru_LastShown = -1;
    unit->ru_MarkerNo = 1;
    unit->ru_Window = window;
    unit->ru_Errors = 0;
    unit->ru_hWaveIn = nullptr;
    // At least two buffers, so that one can fill while the other is processed; at most what the
    // unit's arrays hold.
    unit->ru_BufferCount = std::clamp(count, 2, MaxUnitBuffers);
    frames = std::clamp(frames, 64, 1 << 20);

    const WAVEFORMATEX format = MakePcmFormat(static_cast<uint16_t>(unit->ru_DeviceChannels),
                                              static_cast<uint32_t>(rate),
                                              static_cast<uint16_t>(unit->ru_Bits));
    // Asked before opening, so that an unsupported format gets its own message instead of the
    // general one for a failed open.
    MMRESULT result = waveInQueryFormat(static_cast<uint32_t>(device), &format);
    if (result != MMSYSERR_NOERROR) {
        ShowDeviceError(IdsCannotRecordFormat, CannotRecordFormatText, unit, result);
        return 0;
    }
    result = DLLwaveInOpen(unit, &unit->ru_hWaveIn, static_cast<uint32_t>(device), &format, window, 0,
                           Settings.Flags & RECFLAG_POSITIONED);
    if (result != MMSYSERR_NOERROR) {
        // Elsewhere a handle that is not null means an open device, so a failed open must leave
        // null behind.
        unit->ru_hWaveIn = nullptr;
        ShowDeviceError(IdsCannotOpenInput, CannotOpenInputText, unit, result);
        return 0;
    }

    // For example, 24 / 8 × 2 channels × 1024 frames = 6144 bytes. This is the length the driver
    // may fill; Spare comes on top in the allocation only.
    unit->ru_BufferBytes = unit->ru_Bits / 8 * unit->ru_DeviceChannels * frames;
    const int32_t dataBytes = unit->ru_BufferBytes + Spare;
    bool ok = true;
    for (int32_t i = 0; i < unit->ru_BufferCount && ok; ++i) {
        auto* header = static_cast<WAVEHDR*>(MyAllocGlobalPtr(sizeof(WAVEHDR), MT_WaveHeader));
        auto* instance = static_cast<InputInstance*>(MyAllocGlobalPtr(sizeof(InputInstance), MT_WaveHeader));
        // The pointers go into the unit before they are checked, so that CloseAIU finds and frees
        // them when a later allocation fails.
        unit->ru_Headers[i] = header;
        unit->ru_Instances[i] = instance;
        unit->ru_Buffers[i] = AllocAudioBuffer(dataBytes);
        if (Settings.Flags & RECFLAG_LIVE_INPUT)
            unit->ru_LiveRing[i] = AllocAudioBuffer(dataBytes);
        if (!header || !instance || !unit->ru_Buffers[i] ||
            ((Settings.Flags & RECFLAG_LIVE_INPUT) && !unit->ru_LiveRing[i])) {
            ok = false;
            break;
        }
        *header = WAVEHDR{};
        *instance = InputInstance{};
        instance->ii_Unit = unit;
        instance->ii_Header = header;
        instance->ii_Index = i;
        // The driver returns just the header; this field leads WimData back to the instance and
        // through it to the unit.
        header->dwUser = reinterpret_cast<uintptr_t>(instance);
    }
    // A failed allocation closes the device and gives back what the unit took.
    if (!ok || !AllocWorkBuffers(unit)) {
        CloseAIU(unit);
        return 0;
    }
    unit->ru_State = AOU_OPENED;
    return 1;
}

// Hands one buffer to the driver and returns 1 when it was taken. The instance must already have
// its handle and data pointer, which PreloadAIU sets.
int QueueInputBuffer(WAVEHDR* header, int32_t bytes, int32_t mode)
{
    if (!header)
        return 0;
    auto* instance = reinterpret_cast<InputInstance*>(header->dwUser);
    if (!instance || !instance->ii_Unit)
        return 0;
    RU* unit = instance->ii_Unit;
    // The mode travels with the buffer: ProcessInputBuffer decides by it whether the data is
    // written or only metered.
    instance->ii_Mode = mode;
    header->lpData = reinterpret_cast<char*>(instance->ii_Data);
    header->dwBufferLength = static_cast<uint32_t>(bytes);
    header->dwBytesRecorded = 0;
    // Also clears the done mark of the last round, which ReturnedBuffers counts.
    header->dwFlags = 0;
    header->dwLoops = 0;
    MMRESULT result = DLLwaveInPrepareHeader(nullptr, instance->ii_Handle, header, 32);
    if (result != MMSYSERR_NOERROR) {
        char text[160];
        std::snprintf(text, sizeof text, "Cannot DLLwaveInPrepareHeader Error #: %ld DeviceNumber #%ld \n",
                      static_cast<long>(result), static_cast<long>(unit->ru_Device));
        INTERNAL_ERROR(text);
        MsgBoxId(IdsCannotPrepareInput, 0);
        return 0;
    }
    result = DLLwaveInAddBuffer(nullptr, instance->ii_Handle, header, 32);
    if (result != MMSYSERR_NOERROR) {
        // The driver did not take the buffer and will not return it, so the preparation is undone
        // here and the buffer is not counted.
        DLLwaveInUnprepareHeader(nullptr, instance->ii_Handle, header, 32);
        MsgBoxId(IdsCannotAddInput, 0);
        return 0;
    }
    // WimData takes this back when the buffer returns. The two must stay paired, or CloseAIU waits
    // for a buffer that is not out or frees one that is.
    ++unit->ru_InFlight;
    return 1;
}

// Queues every buffer of an opened unit in the given mode. After a failed queueing the unit is
// closed and must be opened again.
int PreloadAIU(RU* unit, int32_t mode)
{
    if (!unit)
        return 0;
    // The count starts over, so the driver must not hold any buffer of this unit at this point.
    unit->ru_InFlight = 0;
    for (int32_t i = 0; i < unit->ru_BufferCount; ++i) {
        InputInstance* instance = unit->ru_Instances[i];
        WAVEHDR* header = unit->ru_Headers[i];
        if (!instance || !header)
            return 0;
        instance->ii_Header = header;
        header->dwUser = reinterpret_cast<uintptr_t>(instance);
        instance->ii_Handle = unit->ru_hWaveIn;
        instance->ii_Data = unit->ru_Buffers[i];
        instance->ii_Index = i;
        header->lpData = reinterpret_cast<char*>(unit->ru_Buffers[i]);
        if (!QueueInputBuffer(header, unit->ru_BufferBytes, mode)) {
            // Buffers queued before the failure are with the driver; the stop makes it return
            // them, and the close then waits for them before freeing.
            StopAIU(unit);
            CloseAIU(unit);
            return 0;
        }
        unit->ru_State = AOU_PRELOADED;
    }
    return 1;
}

int StartAIU(RU* unit, int32_t startNow)
{
    if (!unit)
        return 0;
    // A unit without queued buffers would have nothing to fill, so a start is accepted only
    // straight after PreloadAIU.
    if (unit->ru_State != AOU_PRELOADED) {
        ShowStatus(1, InputNotPreloadedText);
        return 0;
    }
    unit->ru_Recorded = 0;
    // Reading the key state clears a press made before the start.
    GetUiBridge().IsEscapeDown();
    DLLwaveInStart(unit, unit->ru_hWaveIn, startNow,
                   startNow && (Settings.Flags & RECFLAG_POSITIONED) ? 1 : 0);
    unit->ru_State = AOU_RUNNING;
    return 1;
}

int WimData(HWAVEIN, WAVEHDR* header)
{
    auto* instance = header ? reinterpret_cast<InputInstance*>(header->dwUser) : nullptr;
    if (!instance) {
        InternalError("No WaveInstance while WimData", "RECORD", 1445);
        return 1;
    }
    RU* unit = instance->ii_Unit;
    if (unit) {
        // Done before the test for a stopped unit: buffers that a reset hands back must be
        // unprepared and counted too, or CloseAIU would wait its full time.
        DLLwaveInUnprepareHeader(unit, instance->ii_Handle, header, 32);
        --unit->ru_InFlight;
        // Data that arrives after the stop is dropped and its buffer not queued again, which lets
        // the count run down to 0.
        if (unit->ru_State == AOU_STOPPED || !unit->ru_hWaveIn)
            return 1;
    }
    if (RecordFormat == RECFORMAT_16 || RecordFormat == RECFORMAT_24 || RecordFormat == RECFORMAT_32)
        ProcessInputBuffer(instance, header);
    return 1;
}

// The time display follows the recording, unless a sync source or the playback drives it.
static void ShowRecordPosition(const RU* unit)
{
    if ((SyncSettings.SyncFlags & (SYNC_SMPTE_IN | SYNC_CLOCK_IN)) || (Settings.Flags & RECFLAG_PLAY_WHILE_RECORDING))
        return;
    if (!TimeDisplayWindowExists())
        return;
    // A unit without a VIP shows the position in its first target instead.
    ProjektInfo* project = unit->ru_Vip ? unit->ru_Vip : unit->ru_Target[0];
    if (project)
        UpdateTimeDisplayLine(project, static_cast<int32_t>(unit->ru_StartPos + unit->ru_Recorded), 0);
}

// Several units may record or monitor for one VIP (one per device); each stores its levels in
// its tracks, and only the leading unit draws the VIP's record meters, so they are drawn once per
// buffer of the recording rather than once per device.
static void DrawRecordMetersOnce(const RU* unit)
{
    if (!unit->ru_Vip)
        return;
    // A unit that is not leading still draws when its VIP has no open leading unit, so the meters
    // keep moving.
    if (!unit->ru_First)
        for (const RU& other : AIUTable)
            if (&other != unit && other.ru_First && other.ru_Vip == unit->ru_Vip && other.ru_hWaveIn)
                return;
    EngineWindows().DrawRecordMeters(unit->ru_Vip);
}

// A buffer stays in circulation only by being queued again here. One whose mode does not match an
// active flag is left out, so clearing RecordActive or MonitorActive lets the queue run dry.
void ProcessInputBuffer(InputInstance* instance, WAVEHDR* header)
{
    RU* unit = instance->ii_Unit;
    if (RecordActive && instance->ii_Mode == INPUT_RECORD) {
        if (!unit) {
            InternalError("No RU while WimData", "RECORD", 1343);
            return;
        }
        // Tested before writing, so the buffer that arrives with the key press is not recorded.
        if (StopKeyPressed()) {
            EndRecording(unit, RecordEnd::StopKey);
            return;
        }
        if (!WriteRecordBuffer(unit, instance)) {
            // Cleared before the message box and the windows are called, so that buffers which
            // come in meanwhile, from other units too, are not written.
            RecordActive = 0;
            if (unit->ru_BytesWritten[0] >= MaxRecordFileBytes || unit->ru_BytesWritten[1] >= MaxRecordFileBytes)
                MsgBoxId(IdsFileTooLarge, 0);
            EndRecording(unit, RecordEnd::WriteFailed);
            return;
        }
        // Counted before the current buffer is queued, so it is included and the normal value is
        // 1.
        const int32_t returned = ReturnedBuffers(unit);
        // Only after the write, since the driver may overwrite the data from here on; before the
        // display work, so that it has the buffer back early.
        QueueInputBuffer(header, unit->ru_BufferBytes, INPUT_RECORD);
        unit->ru_Recorded += RecordBufferFrames();
        FollowRecordedLength(unit);
        if (gRecordWindows)
            gRecordWindows->RecordBuffer(unit);
        ShowRecordPosition(unit);
        DrawRecordMetersOnce(unit);
        if (returned == unit->ru_BufferCount)
            MarkOverflow(unit, returned);
        // The text is rebuilt only when the count changes. The maximum can wait for that as well,
        // because a new maximum always differs from the count last shown.
        if (returned != unit->ru_LastShown) {
            unit->ru_MaxReturned = std::max(unit->ru_MaxReturned, returned);
            char text[96];
            std::snprintf(text, sizeof text, "Buf: %ld / %ld Max: %ld Err: %ld", static_cast<long>(returned),
                          static_cast<long>(unit->ru_BufferCount), static_cast<long>(unit->ru_MaxReturned),
                          static_cast<long>(unit->ru_Errors));
            ShowStatus(1, text);
            unit->ru_LastShown = returned;
        }
        return;
    }
    if (MonitorActive && instance->ii_Mode == INPUT_MONITOR && unit) {
        // Levels and MonitorData read the buffer itself and must come before it is queued again;
        // MonitorBuffer, called afterwards, is given no data.
        MonitorPeaks(unit, instance->ii_Data, static_cast<int32_t>(header->dwBytesRecorded));
        UpdateTrackInputLevels(unit);
        if (gRecordWindows)
            gRecordWindows->MonitorData(unit, instance->ii_Data, static_cast<int32_t>(header->dwBytesRecorded));
        QueueInputBuffer(header, unit->ru_BufferBytes, INPUT_MONITOR);
        if (gRecordWindows)
            gRecordWindows->MonitorBuffer(unit);
        DrawRecordMetersOnce(unit);
    }
}

// Stops the device but keeps it open with its memory; CloseAIU has to follow to give both back.
int StopAIU(RU* unit)
{
    if (!unit)
        return 0;
    if (Settings.Flags & RECFLAG_PUNCH_IN)
        SendDriverMonitorMessage(unit, 0);
    if (unit->ru_hWaveIn) {
        DLLwaveInStop(unit, unit->ru_hWaveIn);
        // The reset makes the driver return the buffers it still holds; they arrive as messages
        // and WimData takes them off the count.
        DLLwaveInReset(unit, unit->ru_hWaveIn);
    }
    unit->ru_State = AOU_STOPPED;
    return 1;
}

// Returns 1 when the device is closed and the memory freed. Also used for half-opened units, so
// handle and buffers may each be missing.
int CloseAIU(RU* unit)
{
    if (!unit)
        return 0;
    if (unit->ru_hWaveIn)
        DLLwaveInReset(unit, unit->ru_hWaveIn);
    if (unit->ru_State != AOU_STOPPED)
        unit->ru_State = AOU_STOPPED; // what still comes back is dropped
    // The wait covers the whole unit table, not just this unit, and handles driver messages
    // meanwhile, because only these bring the counts down.
    if (!AllInputUnitsIdle()) {
        const uint32_t start = timeGetTime();
        // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100
        // it gives 512 ms.
        while (!AllInputUnitsIdle() && timeGetTime() - start <= CloseWaitMs) {
            PumpDriverMessages();
            if (!AllInputUnitsIdle())
                WaitDriverMessages(10);
        }
    }
    if (unit->ru_hWaveIn) {
        RecordActive = 0;
        const MMRESULT result = DLLwaveInClose(unit, unit->ru_hWaveIn);
        if (result != MMSYSERR_NOERROR) {
            char text[1024];
            std::snprintf(text, sizeof text, FormatText(IdsCannotCloseInput, CannotCloseInputText), ErrorText(result).c_str());
            MsgBoxText(text);
            // Handle and buffers are kept here, since the driver still has the device open;
            // OpenAIU then refuses the unit.
            return 0;
        }
        unit->ru_hWaveIn = nullptr;
    }
    // Comes after the device is closed, as the driver writes into these buffers while it is open.
    FreeUnitMemory(unit);
    unit->ru_InFlight = 0;
    return 1;
}

void CloseAllAIU()
{
    // A unit counts as in use by its handle or its first buffer, the same test OpenAIU makes.
    for (RU& unit : AIUTable)
        if (unit.ru_hWaveIn || unit.ru_Buffers[0])
            CloseAIU(&unit);
}

int AllInputUnitsIdle()
{
    for (const RU& unit : AIUTable)
        if (unit.ru_InFlight > 0)
            return 0;
    return 1;
}

int SendDriverRateMessage(RU* unit, double factor)
{
    if (!unit || !unit->ru_hWaveIn)
        return 0;
    // The factor goes out as 16.16 fixed point: 1.0 becomes 65536 and 1.5 becomes 98304. It must
    // not be negative, because the target type is unsigned.
    const uintptr_t fixed = static_cast<uintptr_t>(factor * 65536.0);
    return waveInMessage(unit->ru_hWaveIn, RateMessage, fixed, 0) == MMSYSERR_NOERROR;
}

int SendDriverMonitorMessage(RU* unit, int32_t punchedIn)
{
    if (!unit || !(Settings.Flags2 & Flags2MonitorMessages) || !unit->ru_hWaveIn)
        return 0;
    return waveInMessage(unit->ru_hWaveIn, MonitorMessage, punchedIn ? 0 : 0x10001, 0) == MMSYSERR_NOERROR;
}

// Returns 0 for messages other than a filled input buffer, so the caller can tell that it was not
// handled here.
int DispatchInputMessage(const DriverMessage& message)
{
    if (message.dm_Message != MM_WIM_DATA)
        return 0;
    // A recorded buffer is one step for the windows: the grown length, the title, the takes
    // of a recording that ends.
    ProjektChangeBatch step(ProjektChangeBatch::Kind::Tick);
    WimData(reinterpret_cast<HWAVEIN>(message.dm_WParam), reinterpret_cast<WAVEHDR*>(message.dm_LParam));
    return 1;
}
