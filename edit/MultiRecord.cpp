/*
 * Records all armed tracks of a VIP at once, with one input unit per device, and places the punch
 * markers that bound a take. A start checks the devices, opens the units, creates their target
 * files, preloads them and then starts them, together with playback if wanted. A stop runs the
 * other way: playback, units, the keep question, then closing. gMultiVip and the small flags
 * beside it carry the state from start to stop, while sb_PunchState tells what the next punch
 * command does. With a sync input the start can be split, so that the units open only when the
 * source begins.
 */
#include "edit/MultiRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "edit/EditHooks.h"
#include "edit/RecordTakes.h"
#include "edit/TrackObjects.h"
#include "engine/record/InputUnits.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/record/RecordWrite.h"
#include "engine/sync/Partners.h"
#include "engine/sync/Sync.h"
#include "engine/play/Units.h"
#include "platform/UiBridge.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/VipUndoBase.h"

namespace {

// Set from a start until its stop or failure, and also while the recording still waits for sync.
// Code that needs a running recording therefore tests RecordActive as well.
ProjektInfo* gMultiVip = nullptr;
// Tells StopRecording that it must stop the playback which was started along with the inputs.
bool gPlaysAlong = false;
// The recording of gMultiVip waits for the sync source's start (nothing is open yet).
bool gWaiting = false;
// True while StopArmedRecording runs. RecordEnded or PlaybackStopped arriving in the middle of it
// then returns at once instead of finishing the same units twice.
bool gStopping = false;
constexpr uint32_t FlagPreload = 0x4000;
constexpr uint32_t RecordModeBits = RECFLAG_PUNCH_IN | RECFLAG_LIVE_INPUT;
constexpr int32_t MonitorFrames = 4096;

// Ends the recording when the VIP's playback stops (its end, a stop command) or the units ask
// for it (stop key, a failed write) while no record dialog shows it: the dialogs register
// their own windows over this one.
class PlayAlongWindows : public RecordWindows {
public:
    void RecordEnded(RU*, RecordEnd) override { StopArmedRecording(); }
    void PlaybackStopped(ProjektInfo* project) override
    {
        // Playback of another project may stop without ending this recording.
        if (project && project == gMultiVip)
            StopArmedRecording();
    }
};
PlayAlongWindows gPlayAlongWindows;

void InstallPlayAlongWindows()
{
    ProgramRecordWindows().Join(&gPlayAlongWindows);
}

void RemovePlayAlongWindows()
{
    ProgramRecordWindows().Leave(&gPlayAlongWindows);
}

int AskKeep(ProjektInfo* vip)
{
    return EditWindows().AskKeepRecording(vip);
}

bool Armed(const SampleInfo* track)
{
    return track && (track->si_TrackFlags & TrackArmedFlag);
}

int32_t KindOf(const SampleInfo* track)
{
    // A stored value that is none of the four known kinds counts as stereo, so the callers need no
    // branch for bad settings.
    const int32_t k = track->si_RecordInput;
    return k == INPUT_LEFT || k == INPUT_RIGHT || k == INPUT_STEREO || k == INPUT_MONO_SUM ? k : INPUT_STEREO;
}

// The first armed track (index) on the device, -1 when none before `before`.
int32_t FirstTrackOfDevice(ProjektInfo* vip, int32_t device, int32_t before)
{
    // The index counts unarmed tracks too, so it can be passed to GetProjektSample. The bound is
    // exclusive: a track passing its own index as `before` does not find itself.
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
        if (i >= before)
            break;
        if (Armed(t) && t->si_RecordDevice == device)
            return i;
        ++i;
    }
    return -1;
}

bool IsFirstTrackOfDevice(ProjektInfo* vip, int32_t index)
{
    // Lets the loops over armed tracks handle a shared device once. With armed tracks 1 and 3 on
    // one device, index 1 answers true and index 3 false. Whether the track itself is armed is not
    // tested here; the callers come from ForArmed.
    SampleInfo* t = GetProjektSample(vip, index);
    return t && FirstTrackOfDevice(vip, t->si_RecordDevice, index) < 0;
}

bool IsLastTrackOfUnit(ProjektInfo* vip, int32_t index)
{
    SampleInfo* t = GetProjektSample(vip, index);
    if (!t)
        return false;
    // Stereo and mono sum take the whole device, and ValidateArmedDevices lets no second track
    // share it, so such a track is always the last one.
    if (KindOf(t) == INPUT_STEREO || KindOf(t) == INPUT_MONO_SUM)
        return true;
    int32_t i = 0;
    for (SampleInfo* o : ListItems<SampleInfo>(vip->pi_Samples)) {
        // For a left/right pair on tracks 0 and 2 the answer is false for 0 and true for 2.
        if (i > index && Armed(o) && o->si_RecordDevice == t->si_RecordDevice)
            return false;
        ++i;
    }
    return true;
}

// Calls f(index, track) for every armed track in order.
template <class F>
void ForArmed(ProjektInfo* vip, F f)
{
    // The loop cannot be left early, so callbacks that may fail keep an ok flag and return at once
    // when it is cleared. The index also advances over unarmed tracks.
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
        if (Armed(t))
            f(i, t);
        ++i;
    }
}

int32_t CrossfadeOf(ProjektInfo* vip)
{
    // CrossFadeTime is in milliseconds and the result in frames: 10 ms at 44100 gives 441. Without
    // automatic fades the length is 0.
    return vip->pi_AutoFades ? static_cast<int32_t>(vip->pi_SampleRate * Settings.CrossFadeTime * 0.001) : 0;
}

void RemoveMarker(ProjektInfo* vip, PlayListEntry* m)
{
    if (!m)
        return;
    // The current marker must be dropped before the entry is freed, or the project would keep a
    // dangling pointer.
    if (vip->pi_CurrentMarker == m)
        vip->pi_CurrentMarker = nullptr;
    RemoveNode(ToNode(m));
    --vip->pi_MarkerCount;
    FreePlayListEntry(m);
}

} // namespace

int32_t CountArmedTracks(ProjektInfo* vip)
{
    int32_t n = 0;
    if (IsVip(vip))
        ForArmed(vip, [&](int32_t, SampleInfo*) { ++n; });
    return n;
}

RU* TrackUnit(ProjektInfo* vip, int32_t track)
{
    SampleInfo* t = GetProjektSample(vip, track);
    // si_RecordDevice is the index into AIUTable; a value outside the open range of units gives
    // null, which each caller has to test.
    if (!t || t->si_RecordDevice < 0 || t->si_RecordDevice >= AIUCount)
        return nullptr;
    return &AIUTable[t->si_RecordDevice];
}

int ValidateArmedDevices(ProjektInfo* vip)
{
    int ok = 1;
    ForArmed(vip, [&](int32_t i, SampleInfo* t) {
        if (!ok)
            return;
        const int32_t first = FirstTrackOfDevice(vip, t->si_RecordDevice, i);
        if (first < 0)
            return;
        // A second track on a device: only the other channel of a left/right pair fits, and
        // only when no third track shares it.
        SampleInfo* f = GetProjektSample(vip, first);
        // Counts the armed tracks on this device up to and including track i. Later tracks are
        // judged on their own turn. With left, right, left on tracks 0, 1 and 2, track 1 passes
        // with users 2, and track 2 fails with users 3.
        int32_t users = 0;
        int32_t i2 = 0;
        for (SampleInfo* o : ListItems<SampleInfo>(vip->pi_Samples)) {
            if (i2 <= i && Armed(o) && o->si_RecordDevice == t->si_RecordDevice)
                ++users;
            ++i2;
        }
        const int32_t a = KindOf(f), b = KindOf(t);
        const bool pair = users == 2 && ((a == INPUT_LEFT && b == INPUT_RIGHT) || (a == INPUT_RIGHT && b == INPUT_LEFT));
        if (!pair) {
            char text[96];
            // The message shows track numbers from 1, the indices here start at 0.
            std::snprintf(text, sizeof text, "Ärger in Track %ld und %ld\n", static_cast<long>(first + 1),
                          static_cast<long>(i + 1));
            MsgBoxText(text);
            ok = 0;
        }
    });
    return ok;
}

// Opens one unit per device, set up from the first armed track that uses it. On failure the units
// opened so far stay open, so the caller must follow a 0 with CloseAllAIU.
int OpenArmedUnits(ProjektInfo* vip, int32_t rate, int32_t frames, int32_t count)
{
    if (!ValidateArmedDevices(vip))
        return 0;
    bool first = true;
    int ok = 1;
    ForArmed(vip, [&](int32_t i, SampleInfo* t) {
        if (!ok || !IsFirstTrackOfDevice(vip, i))
            return;
        RU* u = TrackUnit(vip, i);
        if (!u) {
            ok = 0;
            return;
        }
        uint32_t flags = MEM_WAVEHEADER | ((t->si_TrackFlags & TrackRamFlag) ? MEM_RAM : MEM_HD);
        int32_t targets = 1;
        const int32_t kind = KindOf(t);
        if (kind == INPUT_LEFT || kind == INPUT_RIGHT) {
            flags |= MEM_MONO | MEM_WAVEMONO;
            // A left or right track gets two targets even when it is alone on the device, since
            // the second armed track of a pair brings no open of its own and uses the other slot
            // of this unit.
            targets = 2;
        } else if (kind == INPUT_STEREO) {
            flags |= MEM_STEREO;
        } else {
            flags |= MEM_MONO | MEM_WAVEMONO;
        }
        u->ru_Vip = vip;
        if (!OpenAIU(u, rate, 16, flags, targets, t->si_RecordDevice, nullptr, frames, count)) {
            ok = 0;
            return;
        }
        // Exactly one unit of the recording, the first one opened, carries this mark;
        // FinishArmedUnits looks at its takes to see whether anything was punched.
        u->ru_First = first ? 1 : 0;
        u->ru_Vip = vip;
        first = false;
    });
    return ok;
}

int CreateArmedTargets(ProjektInfo* vip)
{
    ClearRecordTargetFlags();
    // The flags are cleared on every unit, not just those in use, so that slots from an earlier
    // recording or from the monitor do not count as targets.
    for (RU& u : AIUTable)
        u.ru_TargetOn[0] = u.ru_TargetOn[1] = 0;
    // Live input creates no files, and having no targets counts as success.
    if (Settings.Flags & RECFLAG_LIVE_INPUT)
        return 1;
    // A punch replaces a stretch of the VIP: its take is placed between the punch markers,
    // whatever the record dialog last had ("Erzeuge VIP Objekt" unticked for a wave project's
    // take); a loose file that nothing plays would replace nothing.
    if (Settings.Flags & RECFLAG_PUNCH_IN)
        Settings.Flags |= RECFLAG_VIP_OBJECTS;
    int ok = 1;
    ForArmed(vip, [&](int32_t i, SampleInfo* t) {
        if (!ok)
            return;
        RU* u = TrackUnit(vip, i);
        if (!u)
            return;
        // The right channel uses slot 1 and every other kind slot 0, so a pair sharing one unit
        // keeps its track indices, file names and target projects apart.
        const int slot = KindOf(t) == INPUT_RIGHT ? 1 : 0;
        u->ru_TargetOn[slot] = 1;
        u->ru_Track[slot] = i;
        MakeTrackRecordName(vip, u->ru_FileName[slot], i, u->ru_Flags, KindOf(t) == INPUT_STEREO);
        // An open project of the track's record name is extended; none means a new one.
        u->ru_Target[slot] = nullptr;
        if (SysBase)
            for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
                if (strcasecmp(p->pi_Name, u->ru_FileName[slot]) == 0)
                    u->ru_Target[slot] = p;
        // The files are created once per unit, after the last of its tracks has filled its slot.
        // For a pair on tracks 0 and 2 that happens at track 2, when both names are known.
        if (IsLastTrackOfUnit(vip, i) && !CreateRecordFiles(u, vip))
            ok = 0;
    });
    ProjektViews().BringToTop(vip);
    return ok;
}

int PreloadArmedUnits(ProjektInfo* vip, int32_t mode)
{
    int ok = 1;
    ForArmed(vip, [&](int32_t i, SampleInfo* t) {
        // The meter is reset before the tests, so it happens for every armed track, including the
        // second of a pair and those after a failure.
        t->si_MeterState[0] = 0;
        if (!ok || !IsFirstTrackOfDevice(vip, i))
            return;
        RU* u = TrackUnit(vip, i);
        if (mode == INPUT_MONITOR && u)
            u->ru_Vip = vip;
        if (!u || !PreloadAIU(u, mode))
            ok = 0;
    });
    return ok;
}

// Starts each device once. With startNow 0 the units are only armed and begin with the playback or
// when the sync driver starts them.
void StartArmedUnits(ProjektInfo* vip, int32_t startNow)
{
    ForArmed(vip, [&](int32_t i, SampleInfo*) {
        if (IsFirstTrackOfDevice(vip, i))
            if (RU* u = TrackUnit(vip, i))
                StartAIU(u, startNow);
    });
}

void StopArmedUnits(ProjektInfo* vip)
{
    ForArmed(vip, [&](int32_t i, SampleInfo*) {
        if (IsFirstTrackOfDevice(vip, i))
            if (RU* u = TrackUnit(vip, i))
                StopAIU(u);
    });
}

// Returns 1 for a kept take, 2 for one discarded after the question, and 0 when there was nothing
// to ask about. A null ask means keep. The units must still be open, because their takes are read
// here.
int FinishArmedUnits(ProjektInfo* vip, int (*ask)(ProjektInfo* vip))
{
    if (Settings.Flags & RECFLAG_LIVE_INPUT)
        return 0;
    int keep = 0;
    bool asked = false;
    if (Settings.Flags & RECFLAG_PUNCH_IN) {
        int punched = 0;
        ForArmed(vip, [&](int32_t i, SampleInfo*) {
            RU* u = TrackUnit(vip, i);
            if (u && u->ru_First)
                for (int s = 0; s < 2; ++s)
                    if (u->ru_TargetOn[s] && u->ru_Takes[s][0] != -1)
                        ++punched;
        });
        if (punched > 0) {
            keep = ask ? ask(vip) : 1;
            asked = true;
        }
    } else {
        keep = ask ? ask(vip) : 1;
        asked = true;
    }
    // The units are finished even when no question was asked; keep is then 0 and what they hold is
    // dropped.
    ForArmed(vip, [&](int32_t i, SampleInfo*) {
        if (IsFirstTrackOfDevice(vip, i))
            if (RU* u = TrackUnit(vip, i))
                FinishRecording(u, keep);
    });
    // The project is rolled back only after a declined question. Without a punch there was no
    // question, and the project is left as it stands.
    if (!keep && (Settings.Flags & RECFLAG_PUNCH_IN) && asked)
        DiscardTakeUndo(vip);
    return keep ? 1 : asked ? 2 : 0;
}

namespace {

// syncStart: the sync source's start in punch-in or live-input mode; the units and the playback
// are left armed for the driver, which starts them at the chase target.
int StartArmedRecording(ProjektInfo* vip, int32_t rate, bool syncStart)
{
    // All refusals come before the first change of state, so a call with no armed tracks or
    // unsuitable inputs leaves project and units untouched.
    if (!IsVip(vip))
        return 0;
    const int32_t frames = RecordBufferFrames();
    if (CountArmedTracks(vip) == 0) {
        MsgBoxId(IdsNoArmedTrack, MB_OK);
        return 0;
    }
    if (Settings.Flags & RECFLAG_LIVE_INPUT) {
        bool stereo = true;
        // One armed track that is not stereo is enough to refuse live input.
        ForArmed(vip, [&](int32_t, SampleInfo* t) { stereo = stereo && KindOf(t) == INPUT_STEREO; });
        if (!stereo) {
            MsgBoxId(IdsLiveNeedsStereo, MB_OK);
            return 0;
        }
    }
    // The snapshot is taken before anything is recorded. In punch-in mode the newest one is
    // marked, so that DiscardTakeUndo can find its way back to the state before the take.
    TakeUndoBase(vip);
    if (Settings.Flags & RECFLAG_PUNCH_IN)
        if (ProjektInfo* newest = ListFirst<ProjektInfo>(&vip->pi_UndoProjekts))
            newest->pi_UndoMark = 1;
    gMultiVip = vip;
    gWaiting = false;
    // Only a plain recording waits here; punch-in and live input go on to open their units at
    // once. The return value is 1 although nothing is open yet, and RecordActive is not set on
    // this path.
    if (!syncStart && (SyncSettings.SyncFlags & (SYNC_SMPTE_IN | SYNC_CLOCK_IN)) && !(Settings.Flags & RecordModeBits)) {
        // A sync input leads: the units open when its start comes (MultiRecordSyncStart).
        SyncChase.ClockCount = 0;
        SyncChase.TimeCodeCount = 0;
        WaitingForSync = 1;
        GetUiBridge().SetStatusText(0, WaitingForSyncStatus);
        CloseAllAOU();
        gWaiting = true;
        return 1;
    }
    CloseAllAOU();
    KeptTakes = 0;
    // The buffer count is held between 2 and MaxUnitBuffers, so a setting of 1 opens two. The
    // units come first because the target names are built from their flags.
    if (!OpenArmedUnits(vip, rate, frames, std::clamp(Settings.BufferNumber, 2, MaxUnitBuffers)) ||
        !CreateArmedTargets(vip)) {
        CloseAllAIU();
        gMultiVip = nullptr;
        return 0;
    }
    if (!PreloadArmedUnits(vip, INPUT_RECORD)) {
        CloseAllAIU();
        gMultiVip = nullptr;
        return 0;
    }
    const bool playAlong = (Settings.Flags & RECFLAG_POSITIONED) != 0;
    if (playAlong) {
        PlaySpeed = 1.0;
        // The target files exist by now, so a failed playback must finish each unit with keep 0
        // before the units are closed.
        if (!PreparePlay(vip)) {
            CloseAllAOU();
            ForArmed(vip, [&](int32_t i, SampleInfo*) {
                if (IsFirstTrackOfDevice(vip, i))
                    if (RU* u = TrackUnit(vip, i))
                        FinishRecording(u, 0);
            });
            CloseAllAIU();
            gMultiVip = nullptr;
            return 0;
        }
    }
    // Set only after every step that can fail, so that a failed start never shows as a running
    // recording.
    RecordActive = 1;
    EngineRecording = 1;
    gPlaysAlong = playAlong;
    // With playback the inputs wait for the output's start, so what plays and what is
    // recorded line up.
    DLLSendRWPStatus(playAlong ? 1 : 0);
    if (syncStart) {
        // Armed, not started: the chase's target starts inputs and output together.
        StartArmedUnits(vip, 0);
        return 1;
    }
    if (Settings.Flags & FlagPreload)
        RunPreloadDialog();
    // With playback the units are merely armed, and StartPlay, called last, sets inputs and output
    // going together. Without it they start right here.
    StartArmedUnits(vip, playAlong ? 0 : 1);
    NotifyPartnersRecordStart(vip, vip->pi_RangeInfo.ri_Left, playAlong);
    if (playAlong)
        StartPlay(vip);
    return 1;
}

} // namespace

int MultiRecordStart(ProjektInfo* vip, int32_t rate)
{
    return StartArmedRecording(vip, rate, false);
}

int MultiRecordSyncStart(ProjektInfo* vip)
{
    // A repeated start while recording reports success and opens nothing twice.
    if (RecordActive)
        return 1;
    if (!IsVip(vip) || CountArmedTracks(vip) == 0)
        return 0;
    // The rate handed to MultiRecordStart is not stored while waiting, so the VIP's own rate is
    // used, or 44100 when it has none.
    const int32_t rate = vip->pi_SampleRate > 0 ? vip->pi_SampleRate : 44100;
    gMultiVip = vip;
    gWaiting = false;
    KeptTakes = 0;
    // The chain stops at the first step that fails, and one cleanup serves all three. No undo base
    // is taken here: on the way through StartWaitingRecording that was done when the wait began.
    if (!OpenArmedUnits(vip, rate, RecordBufferFrames(), std::clamp(Settings.BufferNumber, 2, MaxUnitBuffers)) ||
        !CreateArmedTargets(vip) || !PreloadArmedUnits(vip, INPUT_RECORD)) {
        CloseAllAIU();
        gMultiVip = nullptr;
        WaitingForSync = 0;
        return 0;
    }
    RecordActive = 1;
    EngineRecording = 1;
    gPlaysAlong = false;
    // Armed, not started: the driver starts them when the chase reaches its start.
    StartArmedUnits(vip, 0);
    return 1;
}

int StopRecording(ProjektInfo* vip, int (*ask)(ProjektInfo* vip))
{
    RecordActive = 0;
    EngineRecording = 0;
    // This test comes before the units are touched, since a waiting recording has none open and
    // asks no question.
    if (gWaiting) {
        // Stopped before the sync source started it: nothing was opened or recorded.
        gWaiting = false;
        WaitingForSync = 0;
        gMultiVip = nullptr;
        return 0;
    }
    if (!vip)
        return 0;
    // Playback is stopped before the inputs. The flag is cleared first, so a nested call would not
    // stop the playback a second time.
    if (gPlaysAlong) {
        gPlaysAlong = false;
        PlayStopRequest = 1;
        StopPlay();
    }
    StopArmedUnits(vip);
    // Must run between stopping and closing: the takes are complete only after the stop, and the
    // units are still needed to finish them.
    const int result = FinishArmedUnits(vip, ask);
    CloseAllAIU();
    if (Settings.Flags & RECFLAG_TO_44100)
        PlaySpeed = 1.0;
    gMultiVip = nullptr;
    return result;
}

ProjektInfo* MultiRecordVip()
{
    return gMultiVip;
}

bool MultiRecordPlaysAlong()
{
    return gPlaysAlong && gMultiVip;
}

int StopArmedRecording()
{
    ProjektInfo* vip = gMultiVip;
    // Returns 0 when there is nothing to stop or a stop is already under way. Otherwise the punch
    // state and the play toggle are reset, and the windows that listened for the end are removed.
    if (!vip || gStopping)
        return 0;
    gStopping = true;
    StopRecording(vip, &AskKeep);
    if (SysBase)
        SysBase->sb_PunchState = 0;
    PlayToggleState = 0;
    RemovePlayAlongWindows();
    gStopping = false;
    return 1;
}

int PlayOrRecord(ProjektInfo* project, int withPreload)
{
    // The same command stops a running recording, starts one when a record mode is set and nothing
    // plays, and otherwise just toggles playback.
    if (gMultiVip && RecordActive) {
        StopArmedRecording();
        return 1;
    }
    if (IsVip(project) && (Settings.Flags & RecordModeBits) && !PlayActive)
        return RecordArmedWhilePlaying(project);
    return TogglePlay(project, withPreload);
}

int RecordArmedWhilePlaying(ProjektInfo* vip)
{
    if (!IsVip(vip) || RecordActive)
        return 0;
    // Punch markers set before the start are kept to (the state of "Punch In Aufnahme" pressed
    // before the start); without them the punch command punches by hand.
    if (SysBase)
        SysBase->sb_PunchState =
            (Settings.Flags & RECFLAG_PUNCH_IN) && FindMarkerByFlags(vip, CURSOR_PUNCHIN) ? 2 : 1;
    InstallPlayAlongWindows();
    if (!MultiRecordStart(vip, vip->pi_SampleRate > 0 ? vip->pi_SampleRate : 44100)) {
        RemovePlayAlongWindows();
        if (SysBase)
            SysBase->sb_PunchState = 0;
        return 0;
    }
    PlayToggleState = 1;
    return 1;
}

int RecordArmedFromSyncStart(ProjektInfo* vip)
{
    if (!IsVip(vip) || RecordActive)
        return 0;
    // Unlike RecordArmedWhilePlaying this leaves sb_PunchState alone, because PunchInRecord may
    // have set it to 3 while waiting for the source.
    InstallPlayAlongWindows();
    if (!StartArmedRecording(vip, vip->pi_SampleRate > 0 ? vip->pi_SampleRate : 44100, true)) {
        RemovePlayAlongWindows();
        return 0;
    }
    PlayToggleState = 1;
    return 1;
}

namespace {

// Gives the engine a way to start and end armed recordings through its ArmedTrackRecorder
// interface, without depending on this code directly.
class EditArmedRecorder : public ArmedTrackRecorder {
public:
    int RecordWhilePlaying(ProjektInfo* vip) override { return RecordArmedWhilePlaying(vip); }
    int RecordFromSyncStart(ProjektInfo* vip) override { return RecordArmedFromSyncStart(vip); }
    int StartWaitingRecording() override
    {
        // An already running recording counts as started. A waiting one is opened now, and with
        // neither the answer is 0.
        if (RecordActive && gMultiVip)
            return 1;
        return gWaiting && gMultiVip ? MultiRecordSyncStart(gMultiVip) : 0;
    }
    void EndSyncedRecording() override
    {
        if (!gMultiVip || !RecordActive)
            return;
        // The window that shows the recording ends it as its Stop does (the dialog asks its
        // question once it has returned to the event loop); without one it ends here.
        if (RecordWindows* windows = GetRecordWindows())
            windows->RecordEnded(GetRecordUnitForProject(gMultiVip), RecordEnd::SyncStopped);
        else
            StopArmedRecording();
    }
};

} // namespace

ArmedTrackRecorder& ArmedRecorder()
{
    static EditArmedRecorder recorder;
    return recorder;
}

namespace {

// Where a VIP that plays is heard (its master unit's cursor), or -1 when it does not play.
int32_t PlayingVipPosition(ProjektInfo* vip)
{
    for (PU& unit : AOUTable)
        if (unit.pu_Projekt == vip && unit.pu_Master && unit.pu_Handle)
            return unit.pu_Cursor >= 0 ? unit.pu_Cursor : unit.pu_Position;
    return -1;
}

} // namespace

void PunchInRecord(ProjektInfo* vip)
{
    // The mode is switched even when the project cannot be punched. Live input is cleared because
    // it writes no files that a punch could fill.
    Settings.Flags = (Settings.Flags | RECFLAG_PUNCH_IN) & ~RECFLAG_LIVE_INPUT;
    if (!IsVip(vip) || !SysBase)
        return;
    if (RecordActive && gMultiVip == vip) {
        // While recording, each press alternates: state 1 sets the punch-in and goes to 3, state 3
        // sets the punch-out and goes back to 1. In state 2, where markers set beforehand rule, a
        // press changes nothing.
        if (SysBase->sb_PunchState == 1) {
            DeletePunchMarkers(vip);
            SetPunchMarker(vip, 0);
            SysBase->sb_PunchState = 3;
        } else if (SysBase->sb_PunchState == 3) {
            SetPunchMarker(vip, 1);
            SysBase->sb_PunchState = 1;
        }
        return;
    }
    if (RecordActive)
        return;
    if (EnginePlaying && PlayingVipPosition(vip) >= 0) {
        // Pressed while the VIP only plays: the armed tracks record from where it is heard, and
        // this press punches in there; the next one punches out.
        const int32_t at = PlayingVipPosition(vip);
        StopPlay();
        vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = at;
        // The old markers must go before the start: RecordArmedWhilePlaying would otherwise find a
        // punch-in and choose state 2 instead of punching by hand.
        DeletePunchMarkers(vip);
        if (!RecordArmedWhilePlaying(vip))
            return;
        SetPunchMarker(vip, 0);
        SysBase->sb_PunchState = 3;
        return;
    }
    if (SyncSettings.SyncFlags & (SYNC_SMPTE_IN | SYNC_CLOCK_IN)) {
        // The sync source's start records, punching in at once (state 3 becomes 2 then).
        SysBase->sb_PunchState = 3;
        GetUiBridge().SetStatusText(1, WaitingForSyncStatus);
        SyncChase.ClockCount = 0;
        SyncChase.TimeCodeCount = 0;
        return;
    }
    SysBase->sb_PunchState = 2;
    InstallPlayAlongWindows();
    if (!MultiRecordStart(vip, vip->pi_SampleRate > 0 ? vip->pi_SampleRate : 44100)) {
        RemovePlayAlongWindows();
        SysBase->sb_PunchState = 0;
    }
}

int MultiMonitor(ProjektInfo* vip, int32_t rate)
{
    if (!IsVip(vip))
        return 0;
    if (CountArmedTracks(vip) == 0) {
        MsgBoxId(IdsNoArmedTrack, MB_OK);
        return 0;
    }
    // The meters are cleared even when the monitor already runs, in which case nothing else
    // happens.
    ForArmed(vip, [&](int32_t, SampleInfo* t) { t->si_MeterState[0] = t->si_MeterState[1] = 0; });
    if (MonitorActive)
        return 1;
    CloseAllAOU();
    if (!OpenArmedUnits(vip, rate, MonitorFrames, 2)) {
        CloseAllAIU();
        return 0;
    }
    // Each armed track's unit knows which of its inputs feeds the track.
    for (RU& u : AIUTable)
        u.ru_TargetOn[0] = u.ru_TargetOn[1] = 0;
    ForArmed(vip, [&](int32_t i, SampleInfo* t) {
        if (RU* u = TrackUnit(vip, i)) {
            // Same slot rule as in CreateArmedTargets, but no files are created, so monitoring
            // leaves nothing on disk.
            const int slot = KindOf(t) == INPUT_RIGHT ? 1 : 0;
            u->ru_TargetOn[slot] = 1;
            u->ru_Track[slot] = i;
        }
    });
    if (!PreloadArmedUnits(vip, INPUT_MONITOR)) {
        CloseAllAIU();
        return 0;
    }
    // The monitor has no output to start with: the inputs start at once.
    StartArmedUnits(vip, 1);
    MonitorActive = 1;
    return 1;
}

void StopMultiMonitor(ProjektInfo* vip)
{
    MonitorActive = 0;
    // A null or non-VIP project skips the orderly stop, but the units are closed all the same.
    if (IsVip(vip))
        StopArmedUnits(vip);
    CloseAllAIU();
    if (IsVip(vip))
        ForArmed(vip, [&](int32_t, SampleInfo* t) { t->si_MeterState[0] = t->si_MeterState[1] = 0; });
}

int32_t GetPunchPosition(ProjektInfo* vip)
{
    RU* best = nullptr;
    ForArmed(vip, [&](int32_t i, SampleInfo*) {
        RU* u = TrackUnit(vip, i);
        // The unit with the most punch buffers gives the position; on a tie the one of the earlier
        // track stays.
        if (u && (!best || u->ru_PunchBuffers > best->ru_PunchBuffers))
            best = u;
    });
    // Without an armed track the position is the range start.
    return best ? best->ru_RecordPos : vip->pi_RangeInfo.ri_Left;
}

PlayListEntry* SetPunchMarker(ProjektInfo* vip, int which)
{
    if (!IsVip(vip))
        return nullptr;
    const int32_t c = CrossfadeOf(vip);
    int32_t position;
    if (RecordActive && gMultiVip == vip)
        position = GetPunchPosition(vip) + (which == 0 ? c / 2 : -c / 2);
    else
        position = which == 0 ? vip->pi_RangeInfo.ri_Left : vip->pi_RangeInfo.ri_Right;
    PlayListEntry* in = FindMarkerByFlags(vip, CURSOR_PUNCHIN);
    PlayListEntry* out = FindMarkerByFlags(vip, CURSOR_PUNCHOUT);
    // An old punch-out at or before the new punch-in would leave an empty or reversed stretch, so
    // it is removed. The next test does the same for a punch-in at or after a new punch-out.
    if (which == 0 && out && out->pl_Left <= position) {
        RemoveMarker(vip, out);
        out = nullptr;
    }
    if (which == 1 && in && in->pl_Left >= position) {
        RemoveMarker(vip, in);
        in = nullptr;
    }
    PlayListEntry* m = which == 0 ? in : out;
    if (m) {
        // The marker is taken out and inserted again rather than just given a new position,
        // because the marker list is kept sorted. The count ends where it began.
        RemoveNode(ToNode(m));
        --vip->pi_MarkerCount;
        m->pl_Left = m->pl_Right = position;
        InsertCursorSorted(vip, m);
        ++vip->pi_MarkerCount;
    } else {
        RangeEntryDesc d{};
        d.rd_Left = d.rd_Right = position;
        d.rd_Name = which == 0 ? "PI" : "PO";
        m = NewCursorEntry(vip, &d);
        if (m)
            m->pl_Flags |= which == 0 ? CURSOR_PUNCHIN : CURSOR_PUNCHOUT;
    }
    OrderPunchMarkers(vip);
    ProjektViews().MarkersChanged(vip);
    // No step of its own is made during a recording, where the snapshot taken at the start already
    // covers the markers.
    if (!RecordActive)
        CreateUndoProjekt(vip, IdsPunchMarkerUndo);
    return m;
}

void DeletePunchMarkers(ProjektInfo* vip)
{
    if (!IsVip(vip))
        return;
    // Either marker may be missing, as RemoveMarker accepts null; both removals share one undo
    // step.
    RemoveMarker(vip, FindMarkerByFlags(vip, CURSOR_PUNCHIN));
    RemoveMarker(vip, FindMarkerByFlags(vip, CURSOR_PUNCHOUT));
    ProjektViews().MarkersChanged(vip);
    if (!RecordActive)
        CreateUndoProjekt(vip, IdsPunchDeleteUndo);
}

void OrderPunchMarkers(ProjektInfo* vip)
{
    PlayListEntry* in = FindMarkerByFlags(vip, CURSOR_PUNCHIN);
    PlayListEntry* out = FindMarkerByFlags(vip, CURSOR_PUNCHOUT);
    if (!in || !out || in->pl_Left <= out->pl_Left)
        return;
    // Names and roles are exchanged instead of positions, so the sorted list stays as it is. With
    // the punch-in at 900 and the punch-out at 300, the entry at 300 becomes the punch-in and the
    // one at 900 the punch-out.
    std::swap(in->pl_Name, out->pl_Name);
    const uint32_t both = CURSOR_PUNCHIN | CURSOR_PUNCHOUT;
    in->pl_Flags = (in->pl_Flags & ~both) | CURSOR_PUNCHOUT;
    out->pl_Flags = (out->pl_Flags & ~both) | CURSOR_PUNCHIN;
}

void DiscardTakeUndo(ProjektInfo* vip)
{
    if (!IsVip(vip))
        return;
    // Snapshots are kept newest first: the newer ones lie before the marked one.
    ProjektInfo* marked = nullptr;
    for (ProjektInfo* s : ListItems<ProjektInfo>(vip->pi_UndoProjekts))
        if (s->pi_UndoMark)
            marked = s;
    if (!marked)
        return;
    marked->pi_UndoMark = 0;
    // Everything newer than the marked snapshot is deleted. From the order A, B, marked, C the
    // loop removes A and B, which leaves the marked one first for RestoreUndoProjekt.
    while (ProjektInfo* newest = ListFirst<ProjektInfo>(&vip->pi_UndoProjekts)) {
        if (newest == marked)
            break;
        DeleteUndoProjekt(newest, vip);
    }
    vip->pi_UndoPos = 0;
    RestoreUndoProjekt(vip);
    ProjektViews().ProjektChanged(vip);
}
