/*
 * Applies display, mouse-mode, playback and routing commands to global settings or project fields,
 * and answers which menu entries are checked. Small tables map command ids to values; setters and
 * check functions look up the same tables, so a new id belongs in the table rather than in both
 * places. Changes to a track or to the time unit are then reported to the project views, and the
 * play commands drive the engine directly. Routing functions act on the track index that the
 * project holds for its open popup menu.
 */
#include "shell/PlaybackModes.h"

#include <algorithm>

#include "edit/TrackObjects.h"
#include "engine/plugins/PlugInChain.h"
#include "engine/EngineState.h"
#include "engine/play/FillBuffers.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/sync/Partners.h"
#include "engine/display/PositionText.h"
#include "shell/RangeInfo.h"
#include "shell/TrackHeaders.h"
#include "shell/Transport.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "shell/ViewMouse.h"


namespace {

constexpr int32_t kUniversalMode = 2054;

struct TimeUnitCommand {
    unsigned id;
    int32_t unit; // what SetTimeUnit receives
};
// These are SetTimeUnit's arguments, not the values stored in pi_TimeUnit: 3, 4, 5 and 9 all end
// up as time code.
constexpr TimeUnitCommand kTimeUnitCommands[] = {
    {32884, 1}, {32885, 2}, {32886, 3}, {32887, 4}, {32888, 5}, {32889, 6}, {33152, 7}, {33505, 9},
};

struct ModeCommand {
    unsigned id;
    int32_t mode;
};
constexpr ModeCommand kVipMouseModes[] = {
    {33010, 1}, {33011, 2}, {33012, 4}, {33013, 6}, {33137, 32}, {33139, 64}, {33307, 256}, {33351, kUniversalMode},
};
constexpr ModeCommand kWaveMouseModes[] = {{33135, 8}, {33136, 16}, {33138, 1}};
constexpr ModeCommand kGridStyles[] = {{32892, 0}, {32893, 1}, {32894, 2}, {32895, 4}, {32896, 3}, {33363, 5}};
constexpr ModeCommand kFollowModes[] = {{33358, 1}, {33359, 2}, {33360, 4}, {33361, 8}};
// Cut play: over the cut, to the range start, from the range start, from the range end, to
// the range end.
constexpr ModeCommand kCutPlayModes[] = {
    {33212, PM_SKIP_RANGE}, {33213, PM_PREROLL}, {33214, PM_PRELISTEN}, {33215, PM_POSTLISTEN}, {33216, PM_PREROLL_END},
};

// Returns the first entry with this id, or null; callers treat null as a command that is not
// theirs.
template <size_t N>
const ModeCommand* Find(const ModeCommand (&table)[N], unsigned id)
{
    for (const ModeCommand& c : table)
        if (c.id == id)
            return &c;
    return nullptr;
}

void TellTrack(ProjektInfo* project, SampleInfo* track)
{
    // Without registered views the field change stands and nobody is told.
    if (HasProjektViews())
        ProjektViews().TrackChanged(project, track);
}

// The linked partner takes the device too, unless the track holds both channels itself.
SampleInfo* PartnerFor(SampleInfo* track)
{
    if (!track || track->si_Channels > 1)
        return nullptr;
    return GetLinkedTrack(track);
}

} // namespace

void SetTimeUnit(ProjektInfo* project, int32_t unit)
{
    if (!project)
        return;
    // Four units fold into one stored value plus a frame rate. Unit 4, for example, sets
    // TimeCodeFps to 25 and stores TU_TIMECODE; since the rate is global, choosing it here also
    // affects the other projects that show time code.
    switch (unit) {
    case 3: TimeCodeFps = 24; unit = TU_TIMECODE; break;
    case 4: TimeCodeFps = 25; unit = TU_TIMECODE; break;
    case 5: TimeCodeFps = 30; unit = TU_TIMECODE; break;
    case 9: TimeCodeFps = 1000; unit = TU_TIMECODE; break;
    default: break;
    }
    project->pi_TimeUnit = unit;
    if (!HasProjektViews())
        return;
    if (project->pi_GridShown && (project->pi_Kind == PK_WAVE || project->pi_Kind == PK_VIP))
        ProjektViews().ProjektChanged(project);
    else
        ProjektViews().RangeChanged(project, project->pi_RangeInfo, 1);
}

int32_t TimeUnitOfCommand(unsigned id)
{
    for (const TimeUnitCommand& c : kTimeUnitCommands)
        if (c.id == id)
            return c.unit;
    return 0;
}

bool TimeUnitCommandChecked(const ProjektInfo* project, unsigned id)
{
    if (!project)
        return false;
    // The project stores only TU_TIMECODE, so the frame rate must be compared as well to tell the
    // four time-code commands apart. An unknown id yields unit 0 and is never checked.
    switch (TimeUnitOfCommand(id)) {
    case 3: return project->pi_TimeUnit == TU_TIMECODE && TimeCodeFps == 24;
    case 4: return project->pi_TimeUnit == TU_TIMECODE && TimeCodeFps == 25;
    case 5: return project->pi_TimeUnit == TU_TIMECODE && TimeCodeFps == 30;
    case 9: return project->pi_TimeUnit == TU_TIMECODE && TimeCodeFps == 1000;
    case 0: return false;
    default: return project->pi_TimeUnit == TimeUnitOfCommand(id);
    }
}

int32_t GridStyleOfCommand(unsigned id)
{
    const ModeCommand* c = Find(kGridStyles, id);
    // Zero is a real style (command 32892), so a missing id has to be reported as -1.
    return c ? c->mode : -1;
}

bool SetVipMouseModeCommand(unsigned id)
{
    const int32_t before = Settings.MouseMode;
    if (id == 33009) {
        Settings.MouseMode = 0;
        Settings.MouseModeOld = 1;
        return false;
    }
    // A toggle, with MouseModeOld as its memory: 1 means mode 0 was chosen last. From mode 2 the
    // first call gives mode 0, the second the universal mode, the third mode 0 again.
    if (id == 33353) {
        if (Settings.MouseModeOld == 1) {
            Settings.MouseModeOld = 0;
            Settings.MouseMode = kUniversalMode;
            return true;
        }
        Settings.MouseMode = 0;
        Settings.MouseModeOld = 1;
        return before == kUniversalMode;
    }
    const ModeCommand* c = Find(kVipMouseModes, id);
    if (!c)
        return false;
    // Choosing a mode from the table clears the toggle's memory, so the next 33353 goes to mode 0
    // first.
    Settings.MouseMode = c->mode;
    Settings.MouseModeOld = 0;
    if (c->mode == 256)
        return false;
    if (c->mode == kUniversalMode)
        return before != kUniversalMode;
    return before == kUniversalMode;
}

bool VipMouseModeCommandChecked(unsigned id)
{
    if (id == 33009)
        return Settings.MouseMode == 0;
    // Both values are needed, because 33353 also switches to the universal mode, where
    // MouseModeOld is 0.
    if (id == 33353)
        return Settings.MouseModeOld == 1 && Settings.MouseMode == 0;
    const ModeCommand* c = Find(kVipMouseModes, id);
    return c && Settings.MouseMode == c->mode;
}

void SetWaveMouseModeCommand(unsigned id)
{
    const ModeCommand* c = Find(kWaveMouseModes, id);
    if (!c)
        return;
    WaveMouseMode = c->mode;
    // The two drawing modes reset the 33353 toggle; 33138 leaves it as it was.
    if (id != 33138)
        Settings.MouseModeOld = 0;
}

bool WaveMouseModeCommandChecked(unsigned id)
{
    const ModeCommand* c = Find(kWaveMouseModes, id);
    return c && WaveMouseMode == c->mode;
}

void SetObjectFollowModeCommand(unsigned id)
{
    switch (id) {
    case 33358: ObjectFollowMode = 1; break;
    case 33361: ObjectFollowMode = 8; break;
    // 33359 and 33360 switch themselves off when repeated, falling back to mode 1; 33358 and 33361
    // simply set their mode.
    case 33359: ObjectFollowMode = ObjectFollowMode == 2 ? 1 : 2; break;
    case 33360: ObjectFollowMode = ObjectFollowMode == 4 ? 1 : 4; break;
    default: break;
    }
}

bool ObjectFollowModeCommandChecked(unsigned id)
{
    const ModeCommand* c = Find(kFollowModes, id);
    if (!c)
        return false;
    // While the override is held, 33359 shows as checked in addition to the entry of the stored
    // mode.
    return ObjectFollowMode == c->mode || (id == 33359 && ObjectFollowOverride);
}

void SetInternalPrecision(int32_t precision)
{
    // Playback has to end before the precision changes, so that the engine does not switch sample
    // form in the middle of a run.
    if (EnginePlaying)
        StopPlay();
    // Any value other than 1 selects 2. InternalPrecision and the settings flag must change
    // together, as both describe the same choice.
    if (precision == 1) {
        InternalPrecision = 1;
        Settings.Flags |= FLAG_INTEGER_PRECISION;
    } else {
        InternalPrecision = 2;
        Settings.Flags &= ~FLAG_INTEGER_PRECISION;
    }
    // Plug-ins in the VIPs' chains are rebuilt for the new sample form at their next start;
    // some do not take that well, so the user hears of it.
    WarnPlugInsOnPrecisionChange();
}

void ToggleForwardBackward(ProjektInfo* project)
{
    if (!project)
        return;
    // The direction lives in two places, the PM_REVERSE bit and the sign of PlaySpeed, and both
    // are brought into line. The sign is flipped only when it disagrees with the new direction,
    // and the amount is kept: 1.5 becomes -1.5.
    if (project->pi_PlayMode & PM_REVERSE) {
        project->pi_PlayMode &= ~PM_REVERSE;
        if (PlaySpeed < 0.0)
            PlaySpeed = -PlaySpeed;
    } else {
        project->pi_PlayMode |= PM_REVERSE;
        if (PlaySpeed > 0.0)
            PlaySpeed = -PlaySpeed;
    }
    if (EnginePlaying) {
        // Equal borders mean the range is only a cursor, which may follow the play position; a
        // real selection is left alone.
        if (project->pi_RangeInfo.ri_Left == project->pi_RangeInfo.ri_Right)
            SetRangeToPosition(project, GetPlayPosition(project));
        // The transport's play or backward button shows the new direction.
        UpdateTransportButtons();
    }
}

int CutPlay(ProjektInfo* project, unsigned id)
{
    if (!project)
        return 0;
    // The same command serves as a stop key, and then it leaves the play mode untouched.
    if (EnginePlaying) {
        StopPlay();
        return 0;
    }
    const ModeCommand* c = Find(kCutPlayModes, id);
    if (!c)
        return 0;
    // The assignment replaces the whole play mode, dropping bits set earlier. Mode and current
    // project are set before PreparePlay; if that refuses, playback does not start but both stay
    // set.
    project->pi_PlayMode = c->mode;
    CurrentProjekt = project;
    MarkPlayStartLocal();
    if (!PreparePlay(project))
        return 0;
    return StartPlay(project);
}

void TogglePunchInMode()
{
    // Switching on clears the other mode, while switching off leaves it alone, so both can be off
    // but these toggles never leave both on.
    if (Settings.Flags & FLAG_PUNCH_IN) {
        Settings.Flags &= ~FLAG_PUNCH_IN;
    } else {
        Settings.Flags |= FLAG_PUNCH_IN;
        Settings.Flags &= ~FLAG_LIVE_INPUT;
    }
}

void ToggleLiveInputMode()
{
    if (Settings.Flags & FLAG_LIVE_INPUT) {
        Settings.Flags &= ~FLAG_LIVE_INPUT;
    } else {
        Settings.Flags |= FLAG_LIVE_INPUT;
        Settings.Flags &= ~FLAG_PUNCH_IN;
    }
}

void SetPopupTrackInputChannels(ProjektInfo* project, int32_t channels)
{
    if (!project || project->pi_Kind != PK_VIP)
        return;
    // The popup's track may no longer exist, so the lookup is checked before anything is written.
    SampleInfo* track = GetVipTrack(project, project->pi_InputMenuTrack);
    if (!track)
        return;
    track->si_RecordInput = channels;
    // An armed track's new channels take precedence: armed tracks on the same device that use
    // one of them are disarmed.
    if (track->si_TrackFlags & TRACK_ARMED)
        DisarmOtherTracks(project, track->si_RecordDevice, project->pi_InputMenuTrack, channels);
    SetRecordButtonText(track);
    TellTrack(project, track);
}

void SetPopupTrackInputDevice(ProjektInfo* project, int32_t device)
{
    // Valid device numbers run from 0 to 31; others are ignored.
    if (!project || project->pi_Kind != PK_VIP || device < 0 || device > 31)
        return;
    SampleInfo* track = GetVipTrack(project, project->pi_InputMenuTrack);
    if (!track)
        return;
    // A track that records now keeps its device.
    if ((track->si_TrackFlags & TRACK_ARMED) && EngineRecording)
        return;
    track->si_RecordDevice = device;
    // The partner gets its own button text and view notice, because the calls for the track
    // further down cover that track alone.
    if (SampleInfo* partner = PartnerFor(track)) {
        partner->si_RecordDevice = device;
        SetRecordButtonText(partner);
        TellTrack(project, partner);
    }
    // Runs after the new device is stored: an armed track that moves to another device may collide
    // with tracks armed there on the same channels.
    if (track->si_TrackFlags & TRACK_ARMED)
        DisarmOtherTracks(project, device, project->pi_InputMenuTrack, track->si_RecordInput);
    SetRecordButtonText(track);
    TellTrack(project, track);
}

void SetPopupTrackOutputDevice(ProjektInfo* project, int32_t device)
{
    if (!project || project->pi_Kind != PK_VIP || device < 0 || device > 31)
        return;
    SampleInfo* track = GetVipTrack(project, project->pi_OutputMenuTrack);
    if (!track)
        return;
    // Unlike the input device, the output device can change while the track is recording, and no
    // other track is disarmed.
    track->si_OutputDevice = device;
    if (SampleInfo* partner = PartnerFor(track)) {
        partner->si_OutputDevice = device;
        SetOutputButtonText(partner);
        TellTrack(project, partner);
    }
    SetOutputButtonText(track);
    TellTrack(project, track);
}

void MixerBankFromRange(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_VIP)
        return;
    const RangeInfo& r = project->pi_RangeInfo;
    if (r.ri_Left == r.ri_Right)
        return;
    // Keeps the bank within the tracks, with pi_Mode taken as their number. With 20 tracks and
    // eight strips, a range starting at track 15 gives min(15, 12) = 12; with 5 tracks the limit
    // is -3 and the bank starts at 0.
    project->pi_MixerFirstTrack = std::max(0, std::min(r.ri_StartChannel, project->pi_Mode - kClassicStrips));
    // Every strip gets a default first, so those beyond the last track still point at a valid
    // record when the second loop stops early.
    for (int i = 0; i < kClassicStrips; ++i) {
        DefaultStrips[i] = DefaultMixTrack;
        MixStrips[i] = &DefaultStrips[i];
    }
    for (int i = 0; i < kClassicStrips; ++i) {
        SampleInfo* track = GetVipTrack(project, project->pi_MixerFirstTrack + i);
        if (!track || !track->si_MixTrack)
            break;
        MixStrips[i] = track->si_MixTrack;
    }
}
