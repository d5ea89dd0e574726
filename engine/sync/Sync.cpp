/*
 * Keeps play and recording in step with an incoming MIDI clock or time code, and sends clock or
 * time code when this program leads. OpenSyncDevices opens the ports the sync flags ask for;
 * received messages are handled by OnMidiInData and OnSmpteTime. Both chases work ahead: they pick
 * a start far enough in the future to fill the buffers, give the driver that target, let
 * StartSyncedRun prepare the units, and announce the start when the target arrives. SyncSettings
 * holds the chosen devices and the state flags, SyncChase the counters and target of the current
 * chase. Conversions between samples, milliseconds, frames and time-code text close the file.
 */
#include "engine/sync/Sync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/record/ArmedRecorder.h"
#include "engine/EngineState.h"
#include "engine/play/FillBuffers.h"
#include "engine/record/InputUnits.h"
#include "engine/play/OutputUnits.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/PlayParticipants.h"
#include "engine/display/PositionText.h"
#include "engine/record/RecordWrite.h"
#include "engine/play/ToolWindows.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/Conv.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

SyncSettingsRecord SyncSettings = {0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1.0, 0.0, 1, 0, nullptr};
SyncChaseState SyncChase = {};
double SyncMaxDeviation = 1.0;
// The timeGetTime value of the latest time-code frame that arrived in the expected format.
int32_t SyncLastStartTime = 0;
int32_t SyncStartRequest = 0;

namespace {

constexpr int16_t DefaultBpm = 120;
constexpr int32_t DefaultSmpteType = 4;
constexpr int32_t RateWithoutProject = 44100;

bool ValidType(int32_t type) { return type >= 2 && type <= 5; }

// The tempos and the factor are divisors or multipliers further down, so a zero left in the record
// is caught at the read and not just at loading.
int32_t Bpm() { return SyncSettings.SyncBPM > 0 ? SyncSettings.SyncBPM : DefaultBpm; }
int32_t OutBpm() { return SyncSettings.SyncOutBPM > 0 ? SyncSettings.SyncOutBPM : DefaultBpm; }
double Factor() { return SyncSettings.SyncFX != 0.0 ? SyncSettings.SyncFX : 1.0; }

// The sync velocity goes to the driver only under chase lock.
int Velocity()
{
    if (!(SyncSettings.SyncFlags & SYNC_CHASE_LOCK))
        return 0;
    return SyncSettings.SyncVelocity > 0 ? SyncSettings.SyncVelocity : 100;
}

void Status(int pane, const char* text) { GetUiBridge().SetStatusText(pane, text); }

void StatusId(int pane, int id) { Status(pane, GetStringById(id)); }

template <class... Args>
void StatusFormat(int pane, int id, Args... args)
{
    char text[128];
    // The format comes from the string table, so the argument types must match that string; the
    // callers cast to long for this reason. Text beyond 127 characters is cut.
    std::snprintf(text, sizeof text, GetStringById(id), args...);
    Status(pane, text);
}

int32_t RateOf(const ProjektInfo* project)
{
    const int32_t rate = project ? GetProjectRate(project) : 0;
    // Several conversions divide by this result, so it must never be 0.
    return rate > 0 ? rate : RateWithoutProject;
}

// The buffer frames a play of the project uses, as the output units choose them.
int64_t PlayBufferFrames(const ProjektInfo* project)
{
    if (project->pi_Kind == PK_VIP)
        return Settings.StudioBuffer;
    return ProjektNeedsDiskBuffer(project) ? Settings.TestBuffer : Settings.RamBuffer;
}

int64_t PlayBuffersMs(const ProjektInfo* project)
{
    // The time all buffers together hold: 4 buffers of 8192 frames at 44100 Hz make 743 ms. A
    // buffer number below 1 counts as 1.
    return PlayBufferFrames(project) * std::max<int64_t>(Settings.BufferNumber, 1) * 1000 / RateOf(project);
}

int32_t ClampToInt(double v)
{
    // NaN is the one value that differs from itself. It has to go first, because clamp would let
    // it through to an undefined cast.
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Makes the range start (and the end of an empty range) the position, as a play start does.
void MoveRangeStartTo(ProjektInfo* project, int32_t start)
{
    const RangeInfo before = project->pi_RangeInfo;
    RangeInfo& r = project->pi_RangeInfo;
    const bool empty = r.ri_Left == r.ri_Right;
    r.ri_Left = start;
    // A range that has a length keeps its end unless the start passes it: 100..500 moved to 300
    // becomes 300..500, moved to 600 it becomes 600..600.
    if (empty || r.ri_Right < start)
        r.ri_Right = start;
    RefreshCurrentUndoProjekt(project);
    ProjektViews().RangeChanged(project, before, 1);
}

// A time-code device became active: the project reads positions in time code.
void SwitchToTimeCode(ProjektInfo* project)
{
    // Without a project there is no unit to switch, but the time display is still created.
    if (project) {
        project->pi_TimeUnit = TU_TIMECODE;
        TimeCodeFps = SyncFpsOfFrameIndex(SyncSettings.FrameTypeIndex);
        ProjektViews().ProjektChanged(project);
    }
    CreateTimeDisplayWindow();
}

int32_t PackTime(int32_t ms, int32_t frameMs)
{
    // Gives the byte layout of incoming time code, hours on top, so two times compare as plain
    // integers. 3723500 ms with 40 ms frames is 1 h, 2 min, 3 s and 500 / 40 = 12 frames, packed
    // as 0x0102030C.
    const int32_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60;
    const int32_t f = frameMs > 0 ? ms % 1000 / frameMs : 0;
    return h << 24 | m << 16 | s << 8 | f;
}

// A chase stopped from outside (stop message, jump, time code gone): the play stops with it.
void StopChasedPlay()
{
    // Stops the play and the recordings but leaves the sync flags and SyncChase alone; the callers
    // reset those.
    PlayToggleState = 0;
    StopPlay();
    if (ArmedTrackRecorder* recorder = GetArmedTrackRecorder())
        recorder->EndSyncedRecording();
    // The record dialog ends its recording as its Stop would (it asks once back in its loop).
    if (RecordDialogOpen && RecordActive)
        if (RecordWindows* windows = GetRecordWindows())
            windows->RecordEnded(&AIUTable[0], RecordEnd::SyncStopped);
}

// The record dialog's recording waits for this sync source's start.
bool RecordDialogWaits()
{
    return RecordDialogOpen && WaitingForSync;
}

// A chase reached its start: the partners hear of it and the linked media starts. Whose link:
// the current project's, but the global link's (the record dialog's) when there is no project
// or the dialog's recording waits without playing the project along.
void AnnounceChaseStart()
{
    NotifyPartnersStarted();
    ProjektInfo* project = CurrentProjekt;
    if (RecordDialogWaits() && !(Settings.Flags & RECFLAG_PLAY_WHILE_RECORDING))
        project = nullptr;
    NotifyChaseStarted(project);
}

// Picks the song position at which the chase will start and prepares the run for it. From then on
// the clock messages count down to that point in OnMidiInData.
void ArmClockChase()
{
    ProjektInfo* project = CurrentProjekt;
    if (!project)
        return;
    const int32_t rate = RateOf(project);
    const int32_t bpm = Bpm();
    // The pre-roll must outlast the filling of the buffers, so a second is added to what they
    // hold.
    SyncChase.PreloadMs = static_cast<int32_t>(PlayBuffersMs(project) + 1000);
    // MIDI clock runs at 24 clocks a quarter note, so one clock lasts 2500 / bpm ms. At 120 bpm a
    // preload of 1743 ms gives 83 whole clocks.
    SyncChase.PreRollClocks = static_cast<int32_t>(int64_t{bpm} * SyncChase.PreloadMs / 2500);
    // Advances by the rounded clocks and not by PreloadMs, so that the target falls on a clock: 83
    // clocks at 120 bpm are 1729 ms.
    SyncChase.SongPositionMs += static_cast<int32_t>(int64_t{SyncChase.PreRollClocks} * 2500 / bpm);
    SyncChase.ChaseStart = ClampToInt(
        static_cast<double>(SyncChase.SongPositionMs - SyncSettings.SyncSMPTEOffset) * rate * 0.001);
    // A waiting recording may start beyond the project's end: it appends.
    if (SyncChase.ChaseStart > project->pi_Length && !RecordDialogWaits()) {
        // No pre-roll flag is set on this way out, so the clocks that follow are counted but start
        // nothing.
        SyncChase.ChaseStart = 0;
        return;
    }
    SyncChase.ClockCount = 0;
    SyncSettings.SyncFlags = (SyncSettings.SyncFlags & ~SYNC_CLOCK_RUNNING) | SYNC_CLOCK_PREROLL;
    StatusFormat(0, IdsSyncMcStart, static_cast<long>(SyncChase.SongPositionMs));
    DLLSetSyncParameters(SyncModeClockChase, rate, bpm, SyncChase.PreRollClocks, 0, -1);
    // ChaseStart stays in the master's time; the time factor is applied only to the position
    // handed to the project.
    StartSyncedRun(ClampToInt(SyncChase.ChaseStart * Factor()));
}

int OnSpeedReport(double ratio)
{
    // An input monitor follows no speed; a recording takes the ratio at its record unit when
    // the hardware pitches, and only playback hands it to the output unit.
    if (MonitorActive)
        return 1;
    PU* unit = GetActiveAOU(CurrentProjekt);
    int id = IdsSyncCent;
    if (RecordActive) {
        if (SyncSettings.SyncFlags & SYNC_HARDWARE_PITCH) {
            RU* input = GetRecordUnitForProject(CurrentProjekt);
            if (!input)
                return 1;
            SendDriverRateMessage(input, ratio);
            // The input hardware already follows the ratio. Leaving it in PlaySpeed too would
            // apply the correction twice.
            PlaySpeed = 1.0;
            id = IdsSyncArc;
        } else {
            PlaySpeed = ratio;
        }
    } else if (SyncSettings.SyncFlags & SYNC_HARDWARE_PITCH) {
        if (!unit || !unit->pu_Handle)
            return 1;
        // The pitch is a 16.16 fixed-point number: 1.0 is 65536 and 1.5 is 98304. A negative ratio
        // is raised to 0 before the unsigned cast.
        waveOutSetPitch(unit->pu_Handle, static_cast<uint32_t>(std::max(0.0, ratio) * 65536.0));
        PlaySpeed = 1.0;
        id = IdsSyncPitch;
    } else {
        PlaySpeed = ratio;
    }
    // Compares distances from 1.0 but stores the ratio itself, so the status line keeps the sign
    // of the largest deviation.
    if (std::fabs(ratio - 1.0) > std::fabs(SyncMaxDeviation - 1.0))
        SyncMaxDeviation = ratio;
    // Both figures are the deviation times 1681, truncated: a ratio of 1.01 shows 16.
    StatusFormat(2, id, static_cast<long>((ratio - 1.0) * 1681), static_cast<long>((SyncMaxDeviation - 1.0) * 1681));
    return 1;
}

} // namespace

// ---- Settings ---------------------------------------------------------------------------------

void LoadSyncSettings()
{
    const SettingsBlock& s = Settings;
    SyncSettingsRecord& r = SyncSettings;
    // The assignment replaces the whole flag word, so state bits outside the persisted mask are
    // dropped as well.
    r.SyncFlags = s.SyncFlags & SyncPersistedFlags;
    r.SyncMidiIn = static_cast<int16_t>(s.SyncMidiIn);
    r.SyncMidiOut = static_cast<int16_t>(s.SyncMidiOut);
    r.SyncSMPTEIn = static_cast<int16_t>(s.SyncSMPTEIn);
    r.SyncSMPTEOut = static_cast<int16_t>(s.SyncSMPTEOut);
    r.SyncMediaIn = static_cast<int16_t>(s.SyncMediaIn);
    r.SyncSMPTEType = ValidType(s.SyncSMPTEType) ? s.SyncSMPTEType : DefaultSmpteType;
    // The chase and the clock output divide by the tempos.
    r.SyncBPM = s.SyncBPM > 0 && s.SyncBPM <= INT16_MAX ? static_cast<int16_t>(s.SyncBPM) : DefaultBpm;
    r.SyncOutBPM = s.SyncOutBPM > 0 && s.SyncOutBPM <= INT16_MAX ? static_cast<int16_t>(s.SyncOutBPM) : DefaultBpm;
    r.SyncSMPTEOffset = s.SyncSMPTEOffset;
    // The record holds 16 bits: 40000 from the settings becomes 32767 instead of turning negative.
    r.SyncPreRollFrames = static_cast<int16_t>(std::clamp<int32_t>(s.SyncPreRollFrames, 0, INT16_MAX));
    // NaN is refused here as well as 0, since Factor later catches nothing but 0.
    r.SyncFX = s.SyncFX != 0.0 && s.SyncFX == s.SyncFX ? s.SyncFX : 1.0;
    r.SyncFX2 = s.SyncFX2;
    // Derived from the type, so it must follow the type's own check above.
    r.FrameTypeIndex = SyncFrameIndexOfType(r.SyncSMPTEType);
    // The velocity does not come from the settings; a value already in the record survives a
    // reload.
    if (r.SyncVelocity <= 0)
        r.SyncVelocity = 100;
    r.SyncProjekt = nullptr;
}

void StoreSyncSettings()
{
    SettingsBlock& s = Settings;
    const SyncSettingsRecord& r = SyncSettings;
    // The bits that are not persisted keep what the file said (nothing reads them from it).
    s.SyncFlags = (s.SyncFlags & ~SyncPersistedFlags) | (r.SyncFlags & SyncPersistedFlags);
    s.SyncMidiIn = r.SyncMidiIn;
    s.SyncMidiOut = r.SyncMidiOut;
    s.SyncSMPTEIn = r.SyncSMPTEIn;
    s.SyncSMPTEOut = r.SyncSMPTEOut;
    s.SyncMediaIn = r.SyncMediaIn;
    s.SyncSMPTEType = r.SyncSMPTEType;
    s.SyncBPM = r.SyncBPM;
    s.SyncOutBPM = r.SyncOutBPM;
    s.SyncSMPTEOffset = r.SyncSMPTEOffset;
    s.SyncPreRollFrames = r.SyncPreRollFrames;
    s.SyncFX = r.SyncFX;
    s.SyncFX2 = r.SyncFX2;
}

int32_t SyncTypeOfFrameIndex(int32_t index)
{
    // SyncFrameIndexOfType is the inverse of this table, so the two must change together. An index
    // outside 0..3 takes the nearest entry.
    static constexpr int32_t types[] = {5, 4, 3, 2};
    return types[std::clamp(index, 0, 3)];
}

int32_t SyncFpsOfFrameIndex(int32_t index)
{
    // Indexes 2 and 3 share 30 frames; what sets type 3 apart is worked out in SyncTimeCodeMs.
    static constexpr int32_t fps[] = {24, 25, 30, 30};
    return fps[std::clamp(index, 0, 3)];
}

int32_t SyncFrameIndexOfType(int32_t type)
{
    switch (type) {
    case 5: return 0;
    case 3: return 2;
    case 2: return 3;
    // Type 4 and unknown types meet here, in line with DefaultSmpteType.
    default: return 1;
    }
}

// ---- Devices ----------------------------------------------------------------------------------

int OpenSyncDevices(ProjektInfo* project, void* window)
{
    SyncSettingsRecord& r = SyncSettings;
    const int32_t rate = RateOf(project);
    // A provisional lead until a chase computes its own from the project's buffers: at 120 bpm
    // 4000 ms are 192 clocks.
    SyncChase.PreloadMs = 4000;
    SyncChase.PreRollClocks = Bpm() * 4000 / 2500;
    bool reported = false;
    // Reports the first failure only: one refused device is one message, not a cascade.
    auto ok = [&reported](MMRESULT result, bool output, int device) {
        if (result == MMSYSERR_NOERROR)
            return true;
        if (!reported) {
            MIDICAPS caps;
            const MMRESULT named = output ? midiOutGetDevCaps(static_cast<uint32_t>(device), &caps)
                                          : midiInGetDevCaps(static_cast<uint32_t>(device), &caps);
            // When the driver cannot name the device, its number stands in for the name.
            const std::string name = named == MMSYSERR_NOERROR ? caps.szPname : std::to_string(device);
            char text[512];
            std::snprintf(text, sizeof text, GetStringById(IdsSyncDeviceFailed), name.c_str(),
                          DriverErrorText(result));
            GetUiBridge().MessageBox(text, {}, MB_OK, 0);
            reported = true;
        }
        return false;
    };
    if (r.SyncFlags & SYNC_CLOCK_OUT) {
        // The nesting matters: the timer is started only once the port is open, so a refused port
        // is not followed by a second call that depends on it.
        if (ok(DLLMidiOutOpen(static_cast<uint32_t>(r.SyncMidiOut), MidiPortClock, AOUTable, AIUTable), true,
               r.SyncMidiOut))
            ok(DLLTimerStart(0, 4), true, r.SyncMidiOut);
    }
    if (r.SyncFlags & SYNC_MTC_OUT) {
        if (ok(DLLMidiOutOpen(static_cast<uint32_t>(r.SyncSMPTEOut), MidiPortTimeCode, AOUTable, AIUTable), true,
               r.SyncSMPTEOut)) {
            ok(DLLTimerStart(0, 4), true, r.SyncSMPTEOut);
            SwitchToTimeCode(project);
        }
    }
    if (r.SyncFlags & SYNC_CLOCK_IN) {
        const auto device = static_cast<uint32_t>(r.SyncMidiIn);
        // Opening, starting and setting the parameters form a chain that ends at the first
        // failure. The 1 is this input's slot, and CloseSyncDevices must use the same one.
        if (ok(DLLMidiInOpen(device, window, 1, AOUTable, AIUTable), false, r.SyncMidiIn)
            && ok(DLLMidiInStart(device, 0, 1), false, r.SyncMidiIn))
            ok(DLLSetSyncParameters(SyncModeClockChase, rate, Bpm(), SyncChase.PreRollClocks, 0, Velocity()),
               false, r.SyncMidiIn);
    }
    if (r.SyncFlags & SYNC_SMPTE_IN) {
        // The time-code input keeps a slot of its own, so closing one input never leaves the
        // other open.
        const auto device = static_cast<uint32_t>(r.SyncSMPTEIn);
        if (ok(DLLMidiInOpen(device, window, 2, AOUTable, AIUTable), false, r.SyncSMPTEIn)
            && ok(DLLMidiInStart(device, 0, 2), false, r.SyncSMPTEIn)) {
            // In this mode the third and fourth arguments carry the offset and the frame type,
            // where the clock chase passes tempo and pre-roll clocks.
            ok(DLLSetSyncParameters(SyncModeTimeCodeChase, rate, r.SyncSMPTEOffset, r.SyncSMPTEType, 0,
                                    Velocity()),
               false, r.SyncSMPTEIn);
            SwitchToTimeCode(project);
        }
    }
    // A 0 does not mean that nothing was opened: the devices that succeeded stay open until
    // CloseSyncDevices.
    return reported ? 0 : 1;
}

void CloseSyncDevices()
{
    // Closing what is not open is no failure here: every device is closed whatever was opened.
    DLLTimerStop(0, 0);
    // The device numbers are read from SyncSettings at this moment. Change them only after this
    // call, or the ports opened under the old numbers are not the ones closed.
    DLLMidiOutClose(static_cast<uint32_t>(SyncSettings.SyncMidiOut), MidiPortClock);
    DLLMidiOutClose(static_cast<uint32_t>(SyncSettings.SyncSMPTEOut), MidiPortTimeCode);
    DLLMidiInStop(static_cast<uint32_t>(SyncSettings.SyncMidiIn), 1);
    DLLMidiInClose(static_cast<uint32_t>(SyncSettings.SyncMidiIn), 1);
    DLLMidiInStop(static_cast<uint32_t>(SyncSettings.SyncSMPTEIn), 2);
    DLLMidiInClose(static_cast<uint32_t>(SyncSettings.SyncSMPTEIn), 2);
}

// ---- Output -----------------------------------------------------------------------------------

int32_t SendSyncOutPosition(ProjektInfo* project, int32_t start)
{
    if (!project)
        return start;
    const int32_t rate = RateOf(project);
    // Time code is tested first, so it wins when both output flags are set.
    if (SyncSettings.SyncFlags & SYNC_MTC_OUT) {
        SyncSettings.SyncProjekt = project;
        // Time-code output begins on a whole second: a start at sample 100000 with 44100 Hz falls
        // back to 2 s, sample 88200 at a factor of 1. The caller must play from the returned
        // position, not from the one it passed.
        const int32_t seconds = start / rate;
        const int32_t begin = ClampToInt(static_cast<double>(rate) * seconds * Factor());
        MoveRangeStartTo(project, begin);
        const int32_t timeCodeMs = SyncSettings.SyncSMPTEOffset + seconds * 1000;
        int32_t code = 2;
        switch (SyncSettings.SyncSMPTEType) {
        case 5: code = 0; break;
        case 3: code = 4; break;
        case 2: code = 6; break;
        default: break;
        }
        DLLSetSyncParameters(SyncModeTimeCodeOut, rate, OutBpm(), code, timeCodeMs, Velocity());
        return begin;
    }
    if (SyncSettings.SyncFlags & SYNC_CLOCK_OUT) {
        const int32_t bpm = OutBpm();
        const int64_t ms = int64_t{start} * 1000 / rate;
        // MIDI song position counts sixteenths of 15000 / bpm ms in 14 bits, hence the limit
        // 0x3FFF. Sample 100000 at 44100 Hz is 2267 ms, which at 120 bpm is sixteenth 18.
        const int32_t songPosition = static_cast<int32_t>(std::clamp<int64_t>(ms * bpm / 15000, 0, 0x3FFF));
        // Song position goes out with the low seven bits first.
        const uint8_t position[4] = {0xF2, static_cast<uint8_t>(songPosition & 0x7F),
                                     static_cast<uint8_t>(songPosition >> 7 & 0x7F), 0};
        DLLMidiOutSend(position, MidiPortClock);
        // 0xFA starts from the beginning, so any other position needs 0xFB, which continues from
        // the one just sent.
        const uint8_t go[4] = {static_cast<uint8_t>(songPosition != 0 ? 0xFB : 0xFA), 0, 0, 0};
        DLLMidiOutSend(go, MidiPortClock);
        const int32_t begin =
            ClampToInt(static_cast<double>(int64_t{songPosition} * 15000 / bpm) * rate * 0.001 * Factor());
        // The project moves to the sixteenth that was sent, or the two would be apart by the
        // rounding: sixteenth 18 at 120 bpm is 2250 ms, sample 99225.
        MoveRangeStartTo(project, begin);
        DLLSetSyncParameters(SyncModeClockOut, rate, bpm, 0, 0, Velocity());
        return begin;
    }
    return start;
}

void SendMidiStop()
{
    if (!(SyncSettings.SyncFlags & SYNC_CLOCK_OUT))
        return;
    const uint8_t stop[4] = {0xFC, 0, 0, 0};
    DLLMidiOutSend(stop, MidiPortClock);
}

// ---- Input ------------------------------------------------------------------------------------

int OnMidiInData(uint32_t type, intptr_t data, double value)
{
    SyncSettingsRecord& r = SyncSettings;
    switch (type) {
    case MidiTypeSpeedReport:
        return OnSpeedReport(value);
    case 1:
        StatusFormat(1, IdsSyncBufferStatus, value);
        return 1;
    case 2:
        StatusFormat(2, IdsSyncSmpteStatus, static_cast<long>(data));
        return 1;
    case 0xF2: {
        // The two data bytes hold seven bits each, the low one first. 0x10 and 0x01 make 16 + 128
        // = 144 sixteenths, which at 120 bpm is 18000 ms.
        const int32_t sixteenths = static_cast<int32_t>((data >> 8 & 0x7F) + 128 * (data >> 16 & 0x7F));
        SyncChase.SongPositionMs = sixteenths * 15000 / Bpm();
        return 1;
    }
    case 0xFA:
    case 0xFB:
        if (!(r.SyncFlags & (SYNC_CLOCK_RUNNING | SYNC_CLOCK_PREROLL))) {
            SyncChase.ClockCount = 0;
            // A start message rewinds to 0, while a continue keeps the position that 0xF2
            // delivered.
            if (type == 0xFA)
                SyncChase.SongPositionMs = 0;
        }
        // Under the open record dialog only its waiting recording follows the master.
        if (RecordDialogOpen && !WaitingForSync)
            return 0;
        ArmClockChase();
        return 1;
    case 0xF8:
        if (r.SyncFlags & SYNC_CLOCK_PREROLL) {
            // The clock that finds the count complete is not counted itself: with 83 pre-roll
            // clocks, the 84th message announces the start, 83 clock intervals after the first.
            if (SyncChase.ClockCount == SyncChase.PreRollClocks) {
                r.SyncFlags = (r.SyncFlags & ~SYNC_CLOCK_PREROLL) | SYNC_CLOCK_RUNNING;
                AnnounceChaseStart();
                StatusId(0, IdsSyncClockStart);
                return 1;
            }
            if (SyncChase.ClockCount > SyncChase.PreRollClocks) {
                r.SyncFlags &= ~SYNC_CLOCK_PREROLL;
                StatusId(0, IdsSyncClockNoPreload);
            }
        }
        ++SyncChase.ClockCount;
        return 1;
    case 0xFC:
        SyncChase.ClockCount = 0;
        SyncChase.ChaseStart = 0;
        if (r.SyncFlags & SYNC_CLOCK_RUNNING) {
            r.SyncFlags &= ~(SYNC_CLOCK_RUNNING | SYNC_CLOCK_PREROLL);
            StopChasedPlay();
            // Speed reports may have left another ratio behind, which a later play without sync
            // would inherit.
            if (r.SyncFlags & SYNC_CHASE_LOCK)
                PlaySpeed = 1.0;
        }
        return 1;
    default:
        return 1;
    }
}

// Whole milliseconds: 33 stands for 33.3 and 42 for 41.7. A result of 0 makes PackTime leave the
// frames at 0.
int32_t SyncFrameMs(int32_t type)
{
    switch (type) {
    case 2:
    case 3: return 33;
    case 4: return 40;
    case 5: return 42;
    default: return 0;
    }
}

// Leaves out the frame byte, so all frames of one second give the same value; a caller that needs
// the frames adds them.
int32_t SyncTimeCodeMs(int32_t type, int32_t packed)
{
    const int32_t h = packed >> 24 & 0xFF, m = packed >> 16 & 0xFF, s = packed >> 8 & 0xFF;
    // Type 3 counts 1001 ms a second and takes off 6 ms for each minute within the current ten:
    // 0:01:10 is 60000 - 6 + 10010 = 70004 ms.
    if (type == 3)
        return 60000 * (60 * h + m) - 6 * (m % 10) + 1001 * s;
    return 1000 * (3600 * h + 60 * m + s);
}

// Takes a frame through display, format check, arrival at an armed target, jump test and pre-roll
// count, and then picks a target if there is none. Returns 1 when a target stands after the frame,
// and 0 for a frame that is refused, still counts as pre-roll, starts the run or finds no start
// inside the project.
int OnSmpteTime(int32_t type, int32_t packed)
{
    // No frame duration is defined for other codes: such a message is no time code.
    if (!ValidType(type))
        return 0;
    SyncSettingsRecord& r = SyncSettings;
    const int32_t frameMs = SyncFrameMs(type);
    const int32_t frames = packed & 0xFF;
    const int32_t timeCodeMs = SyncTimeCodeMs(type, packed);
    ProjektInfo* project = CurrentProjekt;
    if (project && TimeDisplayWindowExists()) {
        // The offset is the time code at which the project begins, so it is taken off to get a
        // project position.
        const double ms = static_cast<double>(frames) * frameMs - r.SyncSMPTEOffset + timeCodeMs;
        UpdateTimeDisplayLine(project, ClampToInt(ms * 0.001 * RateOf(project)), 0);
    } else {
        StatusFormat(1, IdsSyncSmpteTime, static_cast<long>(packed >> 24 & 0xFF), static_cast<long>(packed >> 16 & 0xFF),
                     static_cast<long>(packed >> 8 & 0xFF), static_cast<long>(frames));
    }
    if (!(Settings.Flags & (FLAG_PUNCH_IN | FLAG_LIVE_INPUT)) && RecordDialogOpen && !WaitingForSync)
        return 0;
    if (type != r.SyncSMPTEType) {
        StatusId(0, IdsSyncWrongFormat);
        return 0;
    }
    SyncLastStartTime = static_cast<int32_t>(timeGetTime());
    if (r.SyncFlags & SYNC_SMPTE_ARMED) {
        // The start frame reached (within two frames of it) starts; a later one means the run
        // could not be started in time.
        if (packed > SyncChase.TargetTimeCode + 2) {
            // The target is left standing, so the frames that follow do not arm a new run until a
            // jump or a stop clears it.
            r.SyncFlags &= ~SYNC_SMPTE_ARMED;
            StatusId(0, IdsSyncSmpteNoPreload);
            SyncChase.TimeCodeCount = 0;
            return 0;
        }
        // Under the open record dialog the start belongs to its waiting recording alone: while
        // the dialog waits for nothing, the frame passes on as one short of the start.
        if (packed >= SyncChase.TargetTimeCode && (!RecordDialogOpen || WaitingForSync)) {
            r.SyncFlags = (r.SyncFlags & ~SYNC_SMPTE_ARMED) | SYNC_SMPTE_RUNNING;
            AnnounceChaseStart();
            StatusId(0, IdsSyncSmpteStarted);
            return 0;
        }
    }
    // Time may stand still or advance by up to PreloadMs: after 10000 with a preload of 4000,
    // 14000 passes and 14001 is a jump. LastTimeCodeMs is 0 after a stop, so a first frame far
    // from zero also comes through here.
    if (timeCodeMs < SyncChase.LastTimeCodeMs || timeCodeMs > SyncChase.LastTimeCodeMs + SyncChase.PreloadMs) {
        StopChasedPlay();
        r.SyncFlags &= ~(SYNC_SMPTE_RUNNING | SYNC_SMPTE_ARMED);
        SyncChase.LastTimeCodeMs = 0;
        SyncChase.TargetTimeCode = 0;
        StatusId(0, IdsSyncSmpteJumped);
        SyncChase.TimeCodeCount = 0;
    }
    // After a jump this frame becomes the new reference and the first one of the pre-roll.
    SyncChase.LastTimeCodeMs = timeCodeMs;
    ++SyncChase.TimeCodeCount;
    if (SyncChase.TimeCodeCount < r.SyncPreRollFrames)
        return 0;
    // A target other than 0 means that the run has been chosen already; without this test each
    // further frame would choose it again.
    if (SyncChase.TargetTimeCode != 0)
        return 1;
    if (!project) {
        // Nothing to start: the target stays until a stop or jump clears it.
        SyncChase.TargetMs = SyncChase.PreloadMs + timeCodeMs;
        SyncChase.TargetTimeCode = PackTime(SyncChase.TargetMs, frameMs);
        return 1;
    }
    const int32_t rate = RateOf(project);
    // Whole seconds plus two: buffers of 743 ms give 2000, buffers of 1743 ms give 3000. Together
    // with the missing frame byte this puts the target on a whole second, except for type 3.
    SyncChase.PreloadMs = static_cast<int32_t>((PlayBuffersMs(project) / 1000 + 2) * 1000);
    SyncChase.TargetMs = SyncChase.PreloadMs + timeCodeMs;
    SyncChase.TargetTimeCode = PackTime(SyncChase.TargetMs, frameMs);
    SyncChase.ChaseStart =
        ClampToInt(static_cast<double>(SyncChase.TargetMs - r.SyncSMPTEOffset) * 0.001 * rate);
    if (SyncChase.ChaseStart > project->pi_Length && !RecordDialogWaits()) {
        // With the target back at 0, the next frame makes a new attempt.
        SyncChase.TargetTimeCode = 0;
        return 0;
    }
    if (SyncChase.ChaseStart < 0) {
        // The target lies before the project's beginning, so the run waits for the offset. With an
        // offset of 3600000 ms and a target of 3592000 ms, the target becomes 3600000 and the play
        // starts at sample 0.
        SyncChase.ChaseStart = 0;
        SyncChase.TargetMs = r.SyncSMPTEOffset;
        SyncChase.TargetTimeCode = PackTime(r.SyncSMPTEOffset, frameMs);
    }
    r.SyncFlags |= SYNC_SMPTE_ARMED;
    DLLSetSyncParameters(SyncModeTimeCodeChase, rate, r.SyncSMPTEOffset, r.SyncSMPTEType,
                         SyncChase.TargetMs - r.SyncSMPTEOffset, -1);
    // Each armed chase measures its largest deviation afresh.
    SyncMaxDeviation = 1.0;
    PlaySpeed = 1.0;
    StartSyncedRun(ClampToInt(SyncChase.ChaseStart * Factor()));
    return 1;
}

// Returns the time-code chase to its initial state: the next frame counts as pre-roll again and a
// new target is chosen after it.
int OnSmpteStopped()
{
    StopChasedPlay();
    if (SyncSettings.SyncFlags & SYNC_CHASE_LOCK)
        PlaySpeed = 1.0;
    SyncSettings.SyncFlags &= ~(SYNC_SMPTE_RUNNING | SYNC_SMPTE_ARMED);
    SyncChase.LastTimeCodeMs = 0;
    SyncChase.TargetTimeCode = 0;
    SyncChase.TimeCodeCount = 0;
    StatusId(0, IdsSyncSmpteStopped);
    return 1;
}

// ---- Start ------------------------------------------------------------------------------------

void LocateForSyncStart(ProjektInfo* project, int32_t position)
{
    if (!project || project->pi_Length < 1)
        return;
    const RangeInfo before = project->pi_RangeInfo;
    // Collapses the range to a cursor, where MoveRangeStartTo would keep the end of a range that
    // has a length.
    project->pi_RangeInfo.ri_Left = position;
    project->pi_RangeInfo.ri_Right = position;
    RefreshCurrentUndoProjekt(project);
    ProjektViews().RangeChanged(project, before, 1);
}

// Gets play, recording or both ready at a sample position to which the time factor has already
// been applied. It announces nothing: that happens when the master reaches the target.
void StartSyncedRun(int32_t position)
{
    // Master messages may ask again while a run is on; a play in progress is not restarted.
    if (PlayActive)
        return;
    ProjektInfo* project = CurrentProjekt;
    // A waiting recording starts now: the record dialog's, else that of the armed tracks. Its
    // units are armed and the driver starts them at the chase target.
    RecordWindows* dialog = RecordDialogWaits() ? GetRecordWindows() : nullptr;
    ArmedTrackRecorder* waiting = WaitingForSync && !dialog ? GetArmedTrackRecorder() : nullptr;
    const int32_t dialogStatus = (Settings.Flags & RECFLAG_PLAY_WHILE_RECORDING) ? 1 : 0;
    // An empty or absent project has nothing to play, but a waiting recording can still start.
    if (!project || project->pi_Length < 1) {
        if (dialog) {
            if (dialog->StartWaitingRecording())
                DLLSendRWPStatus(0);
        } else if (waiting) {
            waiting->StartWaitingRecording();
        }
        return;
    }
    project->pi_PlayMode = PM_ONCE;
    if (SysBase)
        SysBase->sb_LastDevicePos = 0;
    LocateForSyncStart(project, position);
    if (waiting) {
        // The recorder takes over the whole start here, so no play is prepared below. The driver
        // is told only if the recording did start.
        if (waiting->StartWaitingRecording())
            DLLSendRWPStatus(0);
        return;
    }
    // Under the record dialog the project plays only along with its recording.
    const bool play = !RecordDialogOpen || (dialog && dialogStatus);
    // A recording that appends may begin at or past the end. Play is skipped then, while the
    // dialog's recording below still starts.
    if (play && position >= 0 && position < project->pi_Length) {
        const bool armedTracks =
            project->pi_Kind == PK_VIP && (Settings.Flags & (FLAG_PUNCH_IN | FLAG_LIVE_INPUT)) && !dialog;
        if (armedTracks) {
            // The armed tracks record while the VIP plays; punch state 3 (a punch asked for
            // before the start) becomes the punch command's own state.
            ArmedTrackRecorder* recorder = GetArmedTrackRecorder();
            if (!recorder) {
                Status(0, GetStringById(IdsMultiRecordNotBuilt));
                return;
            }
            if (SysBase)
                SysBase->sb_PunchState = SysBase->sb_PunchState == 3 ? 2 : 1;
            if (!recorder->RecordFromSyncStart(project)) {
                // Takes back the state set just above, so a failed start does not look like a
                // punch in progress.
                if (SysBase)
                    SysBase->sb_PunchState = 0;
                return;
            }
        } else if (!PreparePlay(project)) {
            StopPlay();
            return;
        }
        // The units stay paused with their buffers; the driver starts them at the chase target.
        SetPlayActive(1);
        // Only units whose buffers are filled are marked as running; those in other states are
        // left alone.
        for (PU& unit : AOUTable) {
            if (unit.pu_State != AOU_PRELOADED)
                continue;
            unit.pu_State = AOU_RUNNING;
            if (unit.pu_Master && SysBase) {
                // Read once, so that the three times begin equal and the first position is
                // measured from zero.
                const int32_t now = static_cast<int32_t>(timeGetTime());
                SysBase->sb_StartTime = now;
                SysBase->sb_ClockTime = now;
                SysBase->sb_LastPosTime = now;
                SysBase->sb_LastDevicePos = 0;
                SysBase->sb_DevicePos = 0;
                SysBase->sb_ClockRate = RateOf(project);
            }
        }
        UpdateTransportButtonsNow();
        DLLSendRWPStatus(armedTracks ? 1 : 0);
    }
    // Comes after the play units are ready. The play branch has already sent status 0, so this
    // later status is the one that tells the driver whether the project plays along.
    if (dialog && dialog->StartWaitingRecording())
        DLLSendRWPStatus(dialogStatus);
}

// ---- Conversions ------------------------------------------------------------------------------

int32_t FramesToSamples(const ProjektInfo* project, int32_t frames)
{
    // A frame rate that is not set falls back to the start value, which keeps the division
    // defined. At 25 frames and 44100 Hz, 10 frames are 17640 samples.
    const int32_t fps = TimeCodeFps > 0 ? TimeCodeFps : TimeCodeFpsStart;
    return static_cast<int32_t>(int64_t{RateOf(project)} * frames / fps);
}

int32_t MsToSamples(const ProjektInfo* project, int32_t ms)
{
    // Without a project the result is 0, not a value at the fallback rate. 1500 ms at 44100 Hz are
    // 66150 samples.
    return project ? ClampToInt(static_cast<double>(RateOf(project)) * ms * 0.001) : 0;
}

int32_t MsToSamplesAtRate(int32_t rate, int32_t ms)
{
    // A rate of 0 gives 1, whatever the time.
    return rate == 0 ? 1 : ClampToInt(static_cast<double>(rate) * ms * 0.001);
}

int32_t SamplesToMs(const ProjektInfo* project, int32_t samples)
{
    // Unlike MsToSamples, this uses 44100 Hz when there is no project. The result is truncated, so
    // a round trip can lose samples: 100 samples are 2 ms, and 2 ms are 88 samples.
    return static_cast<int32_t>(int64_t{samples} * 1000 / RateOf(project));
}

int32_t SamplesToMsAtRate(int32_t rate, int32_t samples)
{
    return rate > 0 ? static_cast<int32_t>(int64_t{samples} * 1000 / rate) : 0;
}

// Reads one to four numbers separated by colons or full stops, with spaces allowed at both ends.
// At 25 frames, 1:2:3:12 gives 480 + 3000 + 120000 + 3600000 = 3723480 ms. The result is written
// only on success.
bool TimeCodeTextToMs(const char* text, int32_t* ms)
{
    if (!text || !ms)
        return false;
    int64_t fields[4] = {};
    int count = 0;
    const char* p = text;
    while (*p == ' ')
        ++p;
    for (;;) {
        // The digit test comes before strtol, which would itself accept signs and leading spaces.
        // It also refuses empty text, a separator at the end and a fifth field.
        if (*p < '0' || *p > '9' || count == 4)
            return false;
        char* end = nullptr;
        fields[count++] = std::strtol(p, &end, 10);
        p = end;
        if (*p != ':' && *p != '.')
            break;
        ++p;
    }
    while (*p == ' ')
        ++p;
    if (*p)
        return false;
    // The last field counts frames; the ones before it seconds, minutes, hours.
    const int32_t fps = TimeCodeFps > 0 ? TimeCodeFps : TimeCodeFpsStart;
    int64_t total = fields[count - 1] * 1000 / fps;
    static constexpr int64_t scale[] = {1000, 60000, 3600000};
    // Walks back from the field before the frames, so short input works: 50 alone is frames, and
    // 1:00 is one second.
    for (int i = count - 2, k = 0; i >= 0; --i, ++k)
        total += fields[i] * scale[k];
    *ms = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    return true;
}
