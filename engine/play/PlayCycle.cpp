/*
 * Keeps a running play supplied with buffers and decides when it ends. The driver's done message
 * reaches WomData through DispatchOutputMessage; WomData updates the clock and cursor, checks for
 * the end or a user stop, and otherwise refills the buffer through SendOneBuffer, or through
 * SendOneBufferAllUnits in the AUX layout. A failure while filling raises PlayStopRequest, which
 * the next step turns into a stop. The natural end travels with the buffers: the last fill marks
 * its buffer, and the play ends once each unit that counts has that buffer back.
 */
#include "engine/play/PlayCycle.h"
#include "engine/sync/Partners.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/EngineHooks.h"
#include "engine/EngineWindows.h"
#include "store/Dither.h"
#include "engine/play/FillBuffers.h"
#include "engine/record/InputUnits.h"
#include "engine/play/ToolWindows.h"
#include "engine/play/PlayControl.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/PlayParticipants.h"
#include "engine/play/Units.h"
#include "engine/mix/VipMix.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/SystemBase.h"

// The effect tests' fill functions; SendOneBuffer picks one by unit mode, and an empty hook is
// allowed.
EngineHooks gEngineHooks;

// Change it through SetPlayActive, which keeps sb_PlayState equal to it.
int32_t PlayActive = 0;
// Raised by failed fills, the end of a file, Escape, space and StopPlay. The cycle then stops
// refilling and SendOneBuffer marks its buffer as the last.
int32_t PlayStopRequest = 0;
// 1 while a play started by a toggle runs, 2 when the space key has stopped that play and the
// key's own command is still to come, otherwise 0.
int32_t PlayToggleState = 0;
// Set once the space key has been seen up, so that the key press that started the play does not
// stop it at once.
int32_t SpaceReleased = 0;
// Source frames per output frame; negative values play backwards and 0 stands still. Scrub sets it
// between -2.0 and 2.0.
double PlaySpeed = 1.0;
// While non-zero, WomData forces PlaySpeed to 0 after a refill; StopPlay clears it and restores
// speed 1.0.
int32_t ChaseHalt = 0;
// Load as a fraction, 1.0 meaning that refilling takes as long as the buffers play. It is updated
// only while profiling is on, and UserStops reads it.
float LastLoad = 0.0f;

namespace {

// Playback steps through the objects: the settings word asks for it and the current project
// plays its range once.
bool StepsThroughObjects()
{
    return (uint32_t(Settings.Flags) & FLAG_OBJECT_STEP_PLAY) && CurrentProjekt &&
           (CurrentProjekt->pi_PlayMode & PM_ONCE);
}

// An effect dialog's test filler; without one the unit plays what its buffers hold.
void FillTestBuffer(void (*filler)(PU*), PU* unit)
{
    if (filler)
        filler(unit);
}

// File mode: the next stretch of sample data from the open wave file into the buffer.
void FillFromFile(PU* unit, uint8_t* data)
{
    // Silence first, so that a short last stretch or a failed read leaves no old samples behind.
    // 8-bit wave data is unsigned, hence 0x80 as its zero line.
    std::memset(data, unit->pu_Bits == 8 ? 0x80 : 0, static_cast<size_t>(unit->pu_Bytes));
    if (!unit->pu_File)
        return;
    // The stop comes with the send after the one that read the last bytes: the buffer holding
    // them is only written by the next send, and a stop request would keep that from happening.
    if (unit->pu_FileBytes <= 0) {
        unit->pu_FileBytes = 0;
        PlayStopRequest = 1;
        return;
    }
    // With 8192-byte buffers and 20000 bytes left, the sends take 8192, 8192 and 3616 bytes, and
    // the fourth asks for the stop.
    const int32_t bytes = static_cast<int32_t>(std::min<int64_t>(unit->pu_Bytes, unit->pu_FileBytes));
    bool complete = true;
    if (unit->pu_FileSampleBytes == 4 || unit->pu_FileSampleBytes == 3) {
        // Wide samples play as 16-bit: floats are converted, packed 24-bit samples keep their
        // upper two bytes.
        const int32_t fileBytes = bytes / 2 * unit->pu_FileSampleBytes;
        // The byte count is in 16-bit output samples: 8192 bytes are 4096 samples, which need
        // 12288 bytes of a 24-bit file or 16384 of a float file.
        auto* temp = static_cast<uint8_t*>(MyAllocGlobalPtr(fileBytes, MT_WorkBuffer));
        if (!temp) {
            PlayStopRequest = 1;
            return;
        }
        const int32_t got = ReadFileChecked(unit->pu_File, temp, fileBytes, "", 0);
        complete = got == fileBytes;
        // A failed read may return a negative count; only whole samples that really arrived are
        // converted.
        const int32_t samples = std::max(got, 0) / unit->pu_FileSampleBytes;
        auto* target = reinterpret_cast<int16_t*>(data);
        if (unit->pu_FileSampleBytes == 4) {
            FloatToPcm16(target, reinterpret_cast<const float*>(temp), samples);
        } else {
            for (int32_t i = 0; i < samples; ++i)
                target[i] = static_cast<int16_t>(temp[i * 3 + 1] | temp[i * 3 + 2] << 8);
        }
        MyFreeGlobalPtr(temp, fileBytes, MT_WorkBuffer);
    } else {
        complete = ReadFileChecked(unit->pu_File, data, bytes, "", 0) == bytes;
    }
    if (!complete)
        PlayStopRequest = 1;
    // Counted down in bytes as played, not as read, to match the minimum taken above.
    unit->pu_FileBytes -= bytes;
    if (unit->pu_FileBytes < 0)
        unit->pu_FileBytes = 0;
}

void ShowBoxf(const char* format, long a, long b, long c)
{
    // The format must consume exactly three longs; longer text is cut to fit.
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    MsgBoxText(text);
}

// Whether every unit of the play has had its last buffer back.
bool AllUnitsOfPlayEnded(ProjektInfo* project)
{
    if (PlayLayout == LAYOUT_SINGLE)
        return AOUTable[0].pu_EndState == END_LASTBACK;
    // Stays false when no unit takes part, so a project without a device in use does not count as
    // ended.
    bool any = false;
    for (int32_t i = 0; i < AOUCount; ++i) {
        // AUX sends are left out, so the end depends only on the other units.
        if (!ProjectUsesDevice(project, i) || (PlayLayout == LAYOUT_AUX && AuxSendOfDevice(i)))
            continue;
        any = true;
        if (AOUTable[i].pu_EndState != END_LASTBACK)
            return false;
    }
    return any;
}

// The device's position rebases the play clock once it is past its first buffers.
void ReadPlayClock(PU* unit, uint32_t now)
{
    if (!SysBase || !unit->pu_Handle)
        return;
    MMTIME time;
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(unit->pu_Handle, &time, sizeof time) != MMSYSERR_NOERROR)
        return;
    // A driver may answer in bytes although samples were asked for; they are divided by 4, the
    // size of a 16-bit stereo frame.
    int64_t position = time.wType == TIME_BYTES ? time.value / 4 : time.value;
    if (SysBase->sb_LastDevicePos > 120) {
        // A position that runs backwards is replaced by an estimate one buffer's frames beyond the
        // last, so the clock does not jump back.
        if (position < SysBase->sb_LastDevicePos)
            position = SysBase->sb_LastDevicePos + unit->pu_ReadFrames;
        const int32_t rate = GetProjectRate(unit->pu_Projekt) > 1 ? GetProjectRate(unit->pu_Projekt) : unit->pu_Rate;
        SysBase->sb_ClockRate = rate;
        SysBase->sb_DevicePos = position;
        // Position and time form a pair for PlayClock: 88200 frames at 44100 give 2000 ms, and 10
        // ms later the clock reads 88641.
        SysBase->sb_ClockMs = rate > 0 ? static_cast<int32_t>(std::llround(position * 1000.0 / rate)) : 0;
        SysBase->sb_ClockTime = static_cast<int32_t>(now);
    }
    // Stored even while the threshold is not yet passed, since that test looks at the previous
    // reading.
    SysBase->sb_LastDevicePos = position;
    SysBase->sb_LastPosTime = static_cast<int32_t>(now);
}

// The buffers the device has finished with, plus the one being refilled; all of them means the
// device ran dry before this return.
void ShowBufferFill(PU* unit)
{
    int32_t filled = 1;
    for (int32_t i = 0; i < unit->pu_Count; ++i)
        if (unit->pu_Headers[i] && (WaveHeaderFlags(unit->pu_Headers[i]) & WHDR_DONE))
            ++filled;
    // With 4 buffers, three finished ones plus the one being refilled make 4, so nothing was left
    // to play.
    const bool underrun = filled == unit->pu_Count;
    if (underrun)
        ++unit->pu_Underruns;
    if ((unit->pu_Master && filled != unit->pu_ShownFilled) || underrun) {
        unit->pu_MaxFilled = std::max(unit->pu_MaxFilled, filled);
        char text[96];
        std::snprintf(text, sizeof text, "Buf: %ld/%ld Max:%ld Err:%ld", static_cast<long>(filled),
                      static_cast<long>(unit->pu_Count), static_cast<long>(unit->pu_MaxFilled),
                      static_cast<long>(unit->pu_Underruns));
        ShowPlayStatus(1, text);
    }
    unit->pu_ShownFilled = filled;
}

} // namespace

void SetPlayActive(int32_t active)
{
    PlayActive = active;
    if (SysBase)
        SysBase->sb_PlayState = active;
}

// Fills one buffer and hands it to the device. It returns 1 when the buffer was sent or needs no
// sending, and 0 on failure. The header's dwUser must point to its WaveInstance, which leads to
// the unit and the data.
int SendOneBuffer(WAVEHDR* header)
{
    auto* instance = header ? reinterpret_cast<WaveInstance*>(header->dwUser) : nullptr;
    // A buffer without its records cannot be sent: the send failed, whatever the report says.
    if (!instance) {
        INTERNAL_ERROR("No WaveInstance in SendOneBuffer");
        return 0;
    }
    PU* unit = instance->wi_Unit;
    if (!unit) {
        INTERNAL_ERROR("No PU in SendOneBuffer");
        return 0;
    }
    instance->wi_Header = header;
    instance->wi_Cleared = 0;
    // Address and length are set anew for each send, so a header changed since the last one cannot
    // carry over.
    header->lpData = reinterpret_cast<char*>(instance->wi_Data);
    header->dwBufferLength = static_cast<uint32_t>(unit->pu_Bytes);

    if (IsVirtualAuxUnit(unit))
        return 1;
    ProjektInfo* project = unit->pu_Projekt;
    if (project && !ComputePlayRange(unit)) {
        PlayStopRequest = 1;
        return 0;
    }

    switch (unit->pu_Mode) {
    case UNIT_PROJECT: {
        // Filling can advance sb_SentFrames through QueueScrubPositions, with fractions cut off.
        // Sixteen steps of 93 frames at speed 1.5 add 992 where the buffer holds 1000; starting
        // from the saved value keeps the count exact.
        const int64_t sentBefore = SysBase ? SysBase->sb_SentFrames : 0;
        // The unit has run into silence, so this fill is its last: the buffer is marked below, and
        // its return sets END_LASTBACK in WomData.
        if (unit->pu_EndState == END_SILENCE)
            unit->pu_EndState = END_LASTFILL;
        if (!PlayStopRequest && !FillOutputBuffer(unit, 1, instance->wi_Index, 0)) {
            PlayStopRequest = 1;
            return 0;
        }
        if (unit->pu_Master && SysBase) {
            SysBase->sb_SentFrames = sentBefore + unit->pu_Frames;
            const int32_t rate = GetProjectRate(project);
            SysBase->sb_SentMs = static_cast<int32_t>(SysBase->sb_SentFrames * 1000 / std::max(rate, 1));
        }
        unit->pu_TotalFrames += unit->pu_Frames;
        break;
    }
    case UNIT_EQ_TEST:
    case UNIT_PARAM_EQ_TEST:
        FillTestBuffer(gEngineHooks.EqTestBuffer, unit);
        break;
    case UNIT_DYNAMICS_TEST:
        FillTestBuffer(gEngineHooks.DynamicsTestBuffer, unit);
        break;
    case UNIT_FFT_FILTER_TEST:
        FillTestBuffer(gEngineHooks.FftFilterTestBuffer, unit);
        break;
    case UNIT_DSP7_TEST:
        FillTestBuffer(gEngineHooks.Dsp7TestBuffer, unit);
        break;
    case UNIT_NOISE_REMOVAL_TEST:
        FillTestBuffer(gEngineHooks.NoiseRemovalTestBuffer, unit);
        break;
    case UNIT_DEHISSER_TEST:
        FillTestBuffer(gEngineHooks.DehisserTestBuffer, unit);
        break;
    case UNIT_PLUGIN_TEST:
        FillTestBuffer(gEngineHooks.DxTestBuffer, unit);
        break;
    case UNIT_FILEDATA:
        FillFromFile(unit, instance->wi_Data);
        break;
    default:
        // Modes without a filler play what their buffers hold.
        break;
    }

    int32_t position = unit->pu_Position;
    if (project) {
        // The position is stored with the buffer and becomes the cursor when the buffer returns.
        // With a range of 1000..5000, a position of 5200 is cut to 5000; without a range the
        // project's length is the limit.
        const RangeInfo& range = project->pi_RangeInfo;
        if (range.ri_Left == range.ri_Right)
            position = std::min(position, project->pi_Length);
        else if (!(project->pi_PlayMode & (PM_POSTLISTEN | PM_SKIP_RANGE)))
            position = std::min(position, std::max(range.ri_Left, range.ri_Right));
    }
    instance->wi_Position = position;

    // PlayActive goes off already here, so buffers that return later are counted but not refilled.
    if (PlayStopRequest) {
        SetPlayActive(0);
        PlayToggleState = 0;
        instance->wi_Last = 1;
    } else {
        instance->wi_Last = 0;
    }
    if (unit->pu_EndState == END_LASTFILL)
        instance->wi_Last = 1;

    instance->wi_State = WI_SENT;
    // A one-time skip: the buffer counts as sent, but nothing reaches the device and pu_InFlight
    // stays as it is.
    if (instance->wi_Skip) {
        instance->wi_Skip = 0;
        return 1;
    }

    WAVEHDR* write = instance->wi_WriteHeader;
    if (!write)
        return 0;
    // Preparation happens on first use and is tried twice before an error is shown; later sends
    // find the flag set and go straight to the write.
    if (!(WaveHeaderFlags(write) & WHDR_PREPARED)) {
        MMRESULT result = DLLwaveOutPrepareHeader(unit, unit->pu_Handle, write, sizeof(WAVEHDR));
        if (result != MMSYSERR_NOERROR)
            result = DLLwaveOutPrepareHeader(unit, unit->pu_Handle, write, sizeof(WAVEHDR));
        if (result != MMSYSERR_NOERROR) {
            ShowBoxf("Cannot Prepare Second DLLwaveOutPrepareHeader Error #: %ld DeviceNumber #%ld pn #%ld\n",
                     static_cast<long>(result), unit->pu_Device, unit->pu_Current);
            return 0;
        }
    }
    const MMRESULT result = DLLwaveOutWrite(unit, unit->pu_Handle, write, sizeof(WAVEHDR));
    if (result != MMSYSERR_NOERROR) {
        // Unprepared again, so that a later send starts with a fresh preparation.
        DLLwaveOutUnprepareHeader(unit, unit->pu_Handle, write, sizeof(WAVEHDR));
        ShowBoxf("Cannot waveOutWrite() Error #: %ld DeviceNumber #%ld pn #%ld\n", static_cast<long>(result),
                 unit->pu_Device, unit->pu_Current);
        return 0;
    }
    // Counted only after the device accepted the buffer, since WomData subtracts one for each
    // return.
    ++unit->pu_InFlight;
    return 1;
}

// Refills buffer number index on all units in use. It is called for each returned buffer, but only
// the call that finds them all back does the work; the earlier ones return 1 because waiting is no
// failure.
int SendOneBufferAllUnits(int32_t index)
{
    if (index < 0 || index >= MaxUnitBuffers)
        return 0;
    const int32_t units = std::min(OutputDeviceCount() + 2, AOUCount);
    // All units refill together: wait until none of them still has this buffer out.
    for (int32_t i = 0; i < units; ++i) {
        const PU& u = AOUTable[i];
        if (!DeviceInUse(i) || IsVirtualAuxUnit(&u))
            continue;
        const WaveInstance* w = u.pu_Instances[index];
        if (w && w->wi_State != WI_RETURNED)
            return 1;
    }
    // The AUX sends follow in the second pass, where their float data is converted directly before
    // sending. A failure returns 0 at once and leaves the remaining units unsent.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < units; ++i) {
            PU& u = AOUTable[i];
            if (!DeviceInUse(i) || (AuxSendOfDevice(i) != 0) != (pass == 1) || IsVirtualAuxUnit(&u))
                continue;
            // In float mixing the AUX sends are float frames until they go to their device.
            if (pass == 1 && OutputResolution == 2 && u.pu_PrevData[index])
                ConvertUnitBuffer(&u, u.pu_PrevData[index]);
            if (u.pu_Headers[index] && !SendOneBuffer(u.pu_Headers[index]))
                return 0;
        }
    }
    return 1;
}

namespace {

// The play ends by the user: Escape, or space once it was released after the start.
bool UserStops(PU* unit)
{
    IUiBridge& ui = GetUiBridge();
    const bool inFront = ui.IsProgramWindowInFront();
    // Escape normally needs the program in front; above full load it works from the background
    // too.
    if (ui.IsEscapeDown() && (inFront || LastLoad > 1.0f))
        return true;
    const bool spaceTested = !(Settings.Flags & FLAG_SPACE_ONLY_IN_FRONT) || (inFront && LastLoad > 1.0f);
    if (!spaceTested)
        return false;
    if (!ui.IsSpaceDown()) {
        SpaceReleased = 1;
        return false;
    }
    if (!SpaceReleased)
        return false;
    // The same key press also triggers the toggle command. State 2 tells TogglePlay that the stop
    // has been done, so it does not start a new play.
    if (PlayToggleState == 1)
        PlayToggleState = 2;
    (void)unit;
    return true;
}

void Scrub(PU* unit)
{
    if (!unit->pu_Projekt)
        return;
    int32_t pointerX = 0, cursorX = 0, pointerSample = 0;
    // When the window reports no pointer to follow, PlaySpeed keeps its value.
    if (!EngineWindows().ScrubPointer(unit->pu_Projekt, unit->pu_Cursor, &pointerX, &cursorX, &pointerSample))
        return;
    double speed;
    // Mode 0 takes the distance on screen: 100 units to the right of the cursor give speed 0.5.
    // Mode 2 takes the samples to cover in one buffer: 3000 samples ahead with 2000 frames give
    // 1.5.
    if (Settings.ScrubbingMode == 0)
        speed = (pointerX - cursorX) * 0.005;
    else if (Settings.ScrubbingMode == 2 && unit->pu_Frames > 0)
        speed = static_cast<double>(pointerSample - unit->pu_Position) / unit->pu_Frames;
    else
        return;
    PlaySpeed = std::clamp(speed, -2.0, 2.0);
}

// The processing load: the time from a buffer's return to the end of its refill against the
// time the buffers play, shown when the ring has wrapped.
void MeasureLoad(PU* unit)
{
    const uint32_t now = timeGetTime();
    // The first call only starts the measurement, so the initial fill does not count.
    if (unit->pu_RefillTime == 0) {
        unit->pu_RefillTime = now;
        return;
    }
    unit->pu_LoadBusy += static_cast<int32_t>(now - unit->pu_ReturnTime);
    ++unit->pu_LoadCount;
    unit->pu_RefillTime = now;
    if (unit->pu_Current != 0)
        return;
    // The average covers one round of the ring: four refills taking 60 ms together against buffers
    // of 50 ms give 60 / 200, shown as 30.00 %.
    const int32_t span = std::max(unit->pu_BufferMs, 1) * std::max(unit->pu_LoadCount, 1);
    unit->pu_Load = static_cast<float>(unit->pu_LoadBusy) / static_cast<float>(span);
    unit->pu_LoadBusy = 0;
    unit->pu_LoadCount = 0;
    if (!unit->pu_Master)
        return;
    ProjektInfo* project = unit->pu_Projekt;
    const char* label = "DSP: %.2f %% ";
    float load = unit->pu_Load;
    const bool several = PlayLayout != LAYOUT_SINGLE;
    if (several) {
        label = PlayLayout == LAYOUT_PER_TRACK ? "MDSP: %.2f %% " : "ADSP: %.2f %% ";
        // With several units, the loads add up, as they share the processing: 0.3 and 0.4 show as
        // 70.00 %.
        load = 0.0f;
        const int32_t units = std::min(OutputDeviceCount() + 2, AOUCount);
        for (int32_t i = 0; i < units; ++i)
            if (PlayLayout == LAYOUT_AUX ? DeviceInUse(i) : ProjectUsesDevice(project, i))
                load += AOUTable[i].pu_Load;
    }
    LastLoad = load;
    char text[512];
    int used = std::snprintf(text, sizeof text, label, static_cast<double>(load) * 100.0);
    // High load alone brings no warning; the device must also have run dry at least once.
    if (load > 1.0f && unit->pu_Underruns > 0) {
        int id = IdsOverloadBuffers;
        if (!several) {
            switch (unit->pu_Mode) {
            case 3: case 5: case 7: case 8: case 36: case 37:
                id = IdsOverloadEffects;
                break;
            case 30: case 32: case 34:
                id = IdsOverloadPrecision;
                break;
            default:
                break;
            }
        }
        const char* warning = FindStringById(id);
        if (warning && used > 0 && used < static_cast<int>(sizeof text))
            std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%s", warning);
    }
    ShowPlayStatus(0, text);
}

} // namespace

// Handles one buffer the device has finished with. The order matters: bookkeeping, clock and
// cursor, the checks for an end, then the due events and the refill.
void WomData(WAVEHDR* header)
{
    auto* instance = header ? reinterpret_cast<WaveInstance*>(header->dwUser) : nullptr;
    PU* unit = instance ? instance->wi_Unit : nullptr;
    if (!instance)
        INTERNAL_ERROR("No WaveInstance while WomData");
    if (unit) {
        // Done even when no play is active, because a stopped unit's buffers still come back and
        // must be counted.
        --unit->pu_InFlight;
        instance->wi_State = WI_RETURNED;
        // Stopping or resetting a unit makes the device return its queued buffers, and these must
        // not be refilled.
        if (unit->pu_State == AOU_STOPPED || unit->pu_State == AOU_RESET)
            return;
    }
    if (unit && PlayActive) {
        ProjektInfo* project = unit->pu_Projekt;
        const uint32_t now = timeGetTime();
        // The clock is rebased before ProcessTimedPlayEvents compares stamps with it below.
        if (unit->pu_Master)
            ReadPlayClock(unit, now);
        if (Settings.Flags & FLAG_PROFILING)
            unit->pu_ReturnTime = now;
        unit->pu_Cursor = instance->wi_Position;
        Scrub(unit);

        // More returns than writes means the count is broken. StopPlayback clears PlayActive, so
        // both end checks below are passed over.
        if (unit->pu_InFlight < 0) {
            PlayStopRequest = 1;
            StopPlayback(project);
        }
        if (instance->wi_Last)
            unit->pu_EndState = END_LASTBACK;
        if (PlayActive && AllUnitsOfPlayEnded(project)) {
            // The play's end is seen here once, when every unit has its last buffer back (the
            // sends that met the end only marked their buffers last): a play through one
            // object's range moves on to the next object. StopPlayback tells the partner
            // programs that playback stopped.
            if (StepsThroughObjects()) {
                NotifyObjectPlayEnded(project);
                if (PU* master = GetActiveAOU(project))
                    NotifyMasterObjectPlayEnded(project, master->pu_Cursor);
            }
            PlayStopRequest = 1;
            StopPlayback(project);
            PlayToggleState = 0;
        } else if (PlayActive && UserStops(unit)) {
            if (PlayToggleState != 2)
                PlayToggleState = 0;
            PlayStopRequest = 1;
            unit->pu_Cursor = -1;
            StopPlayback(project);
        }

        if (PlayStopRequest) {
            unit->pu_Cursor = -1;
            UpdatePlayCursor(unit);
        } else {
            // The scope sees the buffer as it was played, before the refill overwrites it.
            DrawScopeBufferNow(unit, header->lpData, static_cast<int32_t>(header->dwBufferLength / 4));
            // Runs before the refill, which may queue records for audio that sounds later.
            ProcessTimedPlayEvents(GetActiveAOU(project));
            if (PlayLayout == LAYOUT_AUX && project) {
                if (!SendOneBufferAllUnits(instance->wi_Index))
                    return;
            } else if (!SendOneBuffer(header)) {
                return;
            }
            ShowBufferFill(unit);
            if (Settings.Flags & FLAG_PROFILING)
                MeasureLoad(unit);
        }
    }
    // Comes last so that it overrides the speed Scrub has just set.
    if (ChaseHalt)
        PlaySpeed = 0.0;
}

// The common end for StopPlay and WomData. The units stop first, so buffers that come back from
// them meet the early return in WomData; only then are the flag, the partners, the meters and the
// transport brought into line.
void StopPlayback(ProjektInfo* project)
{
    if (PlayLayout == LAYOUT_SINGLE)
        StopAOU(&AOUTable[0]);
    else
        StopAllAOU(project);
    SetPlayActive(0);
    NotifyPartnersStop();
    ResetLevelMeters(project, 0);
    LatchTransportStopNow();
    if (RecordActive)
        if (RecordWindows* windows = GetRecordWindows())
            windows->PlaybackStopped(project);
}

// Returns 1 when the message was a finished output buffer and 0 for others, so the caller can pass
// those on.
int DispatchOutputMessage(const DriverMessage& message)
{
    if (message.dm_Message != MM_WOM_DONE)
        return 0;
    // A played buffer is one step for the windows: the cursor's range, a stop at the end, the
    // next object of a step-through.
    ProjektChangeBatch step(ProjektChangeBatch::Kind::Tick);
    // The message carries the header's address. The batch object stays alive until the return, so
    // it encloses all changes made in WomData.
    WomData(reinterpret_cast<WAVEHDR*>(message.dm_LParam));
    return 1;
}
