/*
 * Keeps the output ring running. A driver message goes through DispatchOutputMessage to WomData,
 * which books the returned buffer, rebases the play clock and then either stops the play or has
 * SendOneBuffer refill that buffer. SendOneBuffer picks the filler by the unit's mode and writes
 * the header in wi_WriteHeader. Both share PlayStopRequest: once it is set, no project fill runs
 * and WomData sends nothing back. The end of the data travels through pu_EndState and wi_Last, so
 * a play ends only after its last marked buffer has returned.
 */
#include "engine/PlayCycle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/EngineHooks.h"
#include "engine/FillBuffers.h"
#include "engine/OutputUnits.h"
#include "engine/PlayClock.h"
#include "engine/PlayLayouts.h"
#include "engine/Units.h"
#include "platform/UiBridge.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"

EngineHooks gEngineHooks;

int32_t PlayActive = 0;
int32_t PlayStopRequest = 0;
int32_t PlayToggleState = 0;
int32_t SpaceReleased = 0;
double PlaySpeed = 1.0;
int32_t ChaseHalt = 0;

namespace {

constexpr uint32_t FlagLoadDisplay = 0x4000000;

// Float samples (full scale 1.0) to 16-bit words, clipped. The mix pipeline's converter with
// dither takes this place once it exists.
void FloatSamplesToPcm16(const float* source, int16_t* target, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const float v = source[i] * 32767.0f;
        // The clip tests also keep the cast within int16_t. NaN fails both of them and v == v as
        // well, and becomes 0. The cast cuts toward zero: 0.5 scales to 16383.5 and gives 16383.
        target[i] = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : v == v ? static_cast<int16_t>(v) : 0;
    }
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
    // 8-bit samples are unsigned, so their silence is 0x80. Filling the whole buffer first leaves
    // silence behind a stretch or read that is too short.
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
    // pu_FileBytes counts what is left in output bytes, not file bytes. For packed 24-bit data,
    // 4096 bytes here mean 2048 samples, which take 6144 bytes from the file.
    const int32_t bytes = static_cast<int32_t>(std::min<int64_t>(unit->pu_Bytes, unit->pu_FileBytes));
    bool complete = true;
    if (unit->pu_FileSampleBytes == 4 || unit->pu_FileSampleBytes == 3) {
        // Wide samples play as 16-bit: floats are converted, packed 24-bit samples keep their
        // upper two bytes.
        const int32_t fileBytes = bytes / 2 * unit->pu_FileSampleBytes;
        auto* temp = static_cast<uint8_t*>(MyAllocGlobalPtr(fileBytes, MT_WorkBuffer));
        if (!temp) {
            PlayStopRequest = 1;
            return;
        }
        const int32_t got = ReadFileChecked(unit->pu_File, temp, fileBytes, "", 0);
        complete = got == fileBytes;
        // The max turns a negative read result into no samples, and the division drops an
        // incomplete sample at the end.
        const int32_t samples = std::max(got, 0) / unit->pu_FileSampleBytes;
        auto* target = reinterpret_cast<int16_t*>(data);
        if (unit->pu_FileSampleBytes == 4) {
            FloatSamplesToPcm16(reinterpret_cast<const float*>(temp), target, samples);
        } else {
            // The lowest byte comes first and is dropped: the bytes 56 34 12 (hex) give 0x1234.
            for (int32_t i = 0; i < samples; ++i)
                target[i] = static_cast<int16_t>(temp[i * 3 + 1] | temp[i * 3 + 2] << 8);
        }
        MyFreeGlobalPtr(temp, fileBytes, MT_WorkBuffer);
    } else {
        complete = ReadFileChecked(unit->pu_File, data, bytes, "", 0) == bytes;
    }
    // A short read requests the stop in this same send, unlike the regular end of the data above,
    // which waits for one more.
    if (!complete)
        PlayStopRequest = 1;
    unit->pu_FileBytes -= bytes;
    if (unit->pu_FileBytes < 0)
        unit->pu_FileBytes = 0;
}

void ShowBoxf(const char* format, long a, long b, long c)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    MsgBoxText(text);
}

// Whether every unit of the play has had its last buffer back.
bool AllUnitsOfPlayEnded(ProjektInfo* project)
{
    if (PlayLayout == LAYOUT_SINGLE)
        return AOUTable[0].pu_EndState == END_LASTBACK;
    // Stays false when no unit belongs to the play, so that an empty set does not count as ended.
    bool any = false;
    for (int32_t i = 0; i < AOUCount; ++i) {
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
    // The driver may answer in another unit than the one asked for. Bytes become frames at 4 bytes
    // each, which is 16-bit stereo.
    int64_t position = time.wType == TIME_BYTES ? time.value / 4 : time.value;
    if (SysBase->sb_LastDevicePos > 120) {
        // A position behind the last one is replaced by an estimate, so the backward value does
        // not become the clock base.
        if (position < SysBase->sb_LastDevicePos)
            position = SysBase->sb_LastDevicePos + unit->pu_ReadFrames;
        const int32_t rate = GetProjectRate(unit->pu_Projekt) > 1 ? GetProjectRate(unit->pu_Projekt) : unit->pu_Rate;
        SysBase->sb_ClockRate = rate;
        SysBase->sb_DevicePos = position;
        // 88200 frames at 44100 Hz give 2000 ms. PlayClock adds the time passed since sb_ClockTime
        // to this, so the two fields must be set together.
        SysBase->sb_ClockMs = rate > 0 ? static_cast<int32_t>(std::llround(position * 1000.0 / rate)) : 0;
        SysBase->sb_ClockTime = static_cast<int32_t>(now);
    }
    SysBase->sb_LastDevicePos = position;
    SysBase->sb_LastPosTime = static_cast<int32_t>(now);
}

// The buffers the device has finished with, plus the one being refilled; all of them means the
// device ran dry before this return.
void ShowBufferFill(PU* unit)
{
    // Starts at 1 for the buffer being refilled. In a ring of 8, seven finished headers make 8 and
    // count as an underrun.
    int32_t filled = 1;
    for (int32_t i = 0; i < unit->pu_Count; ++i)
        if (unit->pu_Headers[i] && (WaveHeaderFlags(unit->pu_Headers[i]) & WHDR_DONE))
            ++filled;
    const bool underrun = filled == unit->pu_Count;
    if (underrun)
        ++unit->pu_Underruns;
    if ((unit->pu_Master && filled != unit->pu_ShownFilled) || underrun) {
        unit->pu_MaxFilled = std::max(unit->pu_MaxFilled, filled);
        char text[96];
        std::snprintf(text, sizeof text, "Buf: %ld/%ld Max:%ld Err:%ld", static_cast<long>(filled),
                      static_cast<long>(unit->pu_Count), static_cast<long>(unit->pu_MaxFilled),
                      static_cast<long>(unit->pu_Underruns));
        GetUiBridge().SetStatusText(1, text);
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

int SendOneBuffer(WAVEHDR* header)
{
    auto* instance = header ? reinterpret_cast<WaveInstance*>(header->dwUser) : nullptr;
    if (!instance) {
        INTERNAL_ERROR("No WaveInstance in SendOneBuffer");
        return 1;
    }
    PU* unit = instance->wi_Unit;
    if (!unit) {
        INTERNAL_ERROR("No PU in SendOneBuffer");
        return 1;
    }
    instance->wi_Header = header;
    instance->wi_Cleared = 0;
    header->lpData = reinterpret_cast<char*>(instance->wi_Data);
    header->dwBufferLength = static_cast<uint32_t>(unit->pu_Bytes);

    // A virtual AUX unit has no device, so it reports success before anything is filled or
    // written.
    if (IsVirtualAuxUnit(unit))
        return 1;
    ProjektInfo* project = unit->pu_Projekt;
    // Also puts pu_Position inside the range before the fill. Units without a project, as in file
    // play, skip the test.
    if (project && !ComputePlayRange(unit)) {
        PlayStopRequest = 1;
        return 0;
    }

    switch (unit->pu_Mode) {
    case UNIT_PROJECT: {
        // Read before the fill, so that the total below grows by exactly pu_Frames whatever the
        // filler does to the counter.
        const int64_t sentBefore = SysBase ? SysBase->sb_SentFrames : 0;
        // A unit already in its closing silence gets one last fill. END_LASTFILL marks that buffer
        // wi_Last below, and WomData moves the unit to END_LASTBACK when it returns.
        if (unit->pu_EndState == END_SILENCE)
            unit->pu_EndState = END_LASTFILL;
        // With a stop already requested the fill is skipped, and the buffer keeps what it holds.
        if (!PlayStopRequest && !FillOutputBuffer(unit, 1, instance->wi_Index, 0)) {
            PlayStopRequest = 1;
            return 0;
        }
        if (unit->pu_Master && SysBase) {
            SysBase->sb_SentFrames = sentBefore + unit->pu_Frames;
            // The rate is raised to at least 1 to avoid a division by zero. 88200 sent frames at
            // 44100 Hz give 2000 ms.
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
        const RangeInfo& range = project->pi_RangeInfo;
        // Equal edges mean no range, so the project length is the limit. Otherwise the larger edge
        // is, as the edges may come in either order: with a range of 1000 to 5000, position 5200
        // is noted as 5000. Post-listen and skip-range play go beyond the range and are not
        // limited.
        if (range.ri_Left == range.ri_Right)
            position = std::min(position, project->pi_Length);
        else if (!(project->pi_PlayMode & (PM_POSTLISTEN | PM_SKIP_RANGE)))
            position = std::min(position, std::max(range.ri_Left, range.ri_Right));
    }
    instance->wi_Position = position;

    // Tested after the fill, because the filler itself may have requested the stop.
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
    // Works once: this send fills its buffer but writes nothing to the device, and the next one
    // writes as usual.
    if (instance->wi_Skip) {
        instance->wi_Skip = 0;
        return 1;
    }

    WAVEHDR* write = instance->wi_WriteHeader;
    if (!write)
        return 0;
    // A header that is still prepared is written again as it is. Preparing is tried twice before
    // the error is shown.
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
        DLLwaveOutUnprepareHeader(unit, unit->pu_Handle, write, sizeof(WAVEHDR));
        ShowBoxf("Cannot waveOutWrite() Error #: %ld DeviceNumber #%ld pn #%ld\n", static_cast<long>(result),
                 unit->pu_Device, unit->pu_Current);
        return 0;
    }
    // Counts only successful writes; WomData takes one off for each returned buffer.
    ++unit->pu_InFlight;
    return 1;
}

void WomData(WAVEHDR* header)
{
    auto* instance = header ? reinterpret_cast<WaveInstance*>(header->dwUser) : nullptr;
    PU* unit = instance ? instance->wi_Unit : nullptr;
    if (!instance)
        INTERNAL_ERROR("No WaveInstance while WomData");
    if (unit) {
        // Counted down before the state test, so that buffers coming back from a stopped or reset
        // unit are booked too, though they are not refilled.
        --unit->pu_InFlight;
        instance->wi_State = WI_RETURNED;
        if (unit->pu_State == AOU_STOPPED || unit->pu_State == AOU_RESET)
            return;
    }
    if (unit && PlayActive) {
        ProjektInfo* project = unit->pu_Projekt;
        const uint32_t now = timeGetTime();
        if (unit->pu_Master)
            ReadPlayClock(unit, now);
        if (Settings.Flags & FlagLoadDisplay)
            unit->pu_ReturnTime = now;
        // The cursor takes the position noted when this buffer was filled, not pu_Position, which
        // the later fills have moved on.
        unit->pu_Cursor = instance->wi_Position;

        // More buffers came back than were written, so the count no longer holds and the play is
        // stopped.
        if (unit->pu_InFlight < 0) {
            PlayStopRequest = 1;
            StopPlayback(project);
        }
        if (instance->wi_Last)
            unit->pu_EndState = END_LASTBACK;
        // PlayActive is tested again because the stop above may have cleared it; this avoids
        // stopping the units twice.
        if (PlayActive && AllUnitsOfPlayEnded(project)) {
            PlayStopRequest = 1;
            StopPlayback(project);
            PlayToggleState = 0;
        } else if (PlayActive && GetUiBridge().IsEscapeDown() && GetUiBridge().IsProgramWindowInFront()) {
            PlayStopRequest = 1;
            unit->pu_Cursor = -1;
            PlayToggleState = 0;
            StopPlayback(project);
        }

        // Catches the stops made just above as well as one requested elsewhere. The buffer is not
        // sent again, which lets the ring run empty.
        if (PlayStopRequest) {
            unit->pu_Cursor = -1;
            UpdatePlayCursor(unit);
        } else {
            // Not built yet: draining the timed play events up to the clock.
            if (!SendOneBuffer(header))
                return;
            ShowBufferFill(unit);
        }
    }
    // While the chase halt lasts, the speed is held at 0; StopPlay sets it back to 1.0.
    if (ChaseHalt)
        PlaySpeed = 0.0;
}

void StopPlayback(ProjektInfo* project)
{
    // The single layout uses unit 0 alone, so the project is not needed to find the units.
    if (PlayLayout == LAYOUT_SINGLE)
        StopAOU(&AOUTable[0]);
    else
        StopAllAOU(project);
    SetPlayActive(0);
    // Not built yet: resetting the level meters of the project's tracks and mixer window.
}

int DispatchOutputMessage(const DriverMessage& message)
{
    if (message.dm_Message != MM_WOM_DONE)
        return 0;
    // For MM_WOM_DONE, lParam carries the address of the returned WAVEHDR.
    WomData(reinterpret_cast<WAVEHDR*>(message.dm_LParam));
    return 1;
}
