/*
 * Turns transport button presses and remote key events into play, stop, wind and record calls on
 * CurrentProjekt, with the shared Transport record holding the state between events. A mouse press
 * runs its action and then latches the button; timer ticks carry a wind on until the release,
 * which may resume playback. The remote goes through the same action helpers but keeps its own
 * key, wind direction and step, sharing only WasPlaying with the mouse path. The helpers latch
 * nothing themselves, so a remote key leaves the buttons to whatever reports that playback started
 * or stopped.
 */
#include "shell/Transport.h"

#include <algorithm>
#include <cstdio>

#include "edit/MultiRecord.h"
#include "edit/RangesMarkers.h"
#include "engine/play/FillBuffers.h"
#include "engine/record/InputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/Units.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "shell/RangeInfo.h"
#include "shell/Zoom.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

// Starts with the stop button (index 3) down, no mouse button or remote key pending, and both
// steps at 1 sample.
TransportModel Transport = {{0, 0, 0, 1, 0, 0, 0}, -1, 1.0, 0, 0, -1, 0, 1.0};

namespace {

bool IsWind(int button) { return button == TB_REWIND || button == TB_FORWARD; }

// The play position where the active unit last put its cursor (-1 none).
int32_t UnitCursor(ProjektInfo* project)
{
    const PU* unit = GetActiveAOU(project);
    return unit ? unit->pu_Cursor : -1;
}

// A range of zero length is the plain cursor; with Left and Right apart the user has a real
// selection, which stop and play leave alone.
bool RangeIsCursor(const ProjektInfo* project)
{
    return project->pi_RangeInfo.ri_Left == project->pi_RangeInfo.ri_Right;
}

// A wind key or button pressed: a running play stops where it is; a stopped one winds a step.
void WindPress(ProjektInfo* project, int direction, double step)
{
    if (!project)
        return;
    // Noted before StopPlay, because RestartAfterWind decides by it on the release whether to
    // resume.
    Transport.WasPlaying = PlayActive ? 1 : 0;
    if (PlayActive) {
        // Read while the unit is still playing; after the stop there may be no active unit to ask.
        // Unlike StopKey, the move below happens even when a range is selected.
        const int32_t at = UnitCursor(project);
        PlayToggleState = 0;
        StopPlay();
        if (at != -1)
            MoveRangeTowardStart(project, 9, at);
    } else if (direction < 0) {
        // The step loses its fraction: 12.7 winds back by 12. It is never below 1 at a press, so a
        // wind always asks for a move.
        MoveRangeTowardStart(project, 8, -static_cast<int32_t>(step));
    } else {
        MoveRangeTowardEnd(project, 8, static_cast<int32_t>(step));
    }
}

// After a wind: playback that ran at the press runs again from the wound cursor.
void RestartAfterWind()
{
    ProjektInfo* project = CurrentProjekt;
    // PlayActive is tested so that a play started in the meantime is not started twice.
    if (!Transport.WasPlaying || PlayActive || !project)
        return;
    MarkPlayStartLocal();
    if (PreparePlay(project))
        StartPlay(project);
}

void StopKey(ProjektInfo* project)
{
    // Recording of armed tracks is ended first and on its own; the ordinary stop and its cursor
    // move are skipped.
    if (MultiRecordVip() && RecordActive) {
        StopArmedRecording();
        return;
    }
    if (!PlayActive || !project)
        return;
    const int32_t at = UnitCursor(project);
    PlayToggleState = 0;
    StopPlay();
    if (RangeIsCursor(project) && at != -1)
        MoveRangeTowardStart(project, 9, at);
}

// Play forward (reverse = false) or backward.
void PlayKey(ProjektInfo* project, bool reverse)
{
    if (!project)
        return;
    // Direction lives in two places, the project's PM_REVERSE flag and the sign of PlaySpeed, and
    // both must agree. Only the sign changes: 0.5 played backward becomes -0.5.
    if (reverse) {
        project->pi_PlayMode |= PM_REVERSE;
        if (PlaySpeed > 0)
            PlaySpeed = -PlaySpeed;
    } else {
        project->pi_PlayMode &= ~PM_REVERSE;
        if (PlaySpeed < 0)
            PlaySpeed = -PlaySpeed;
    }
    // A running play is not restarted: it has its new direction already, and only a plain cursor
    // is brought to the play position.
    if (PlayActive) {
        const PU* unit = GetActiveAOU(project);
        if (RangeIsCursor(project) && unit)
            SetRangeToPosition(project, unit->pu_Position);
        return;
    }
    if (!reverse && project->pi_Kind == PK_VIP && (Settings.Flags & FLAG_PUNCH_IN)) {
        // The armed tracks record while the VIP plays.
        PlayOrRecord(project, 0);
        return;
    }
    MarkPlayStartLocal();
    if (PreparePlay(project))
        StartPlay(project);
}

bool RecordRequested = false;

// The record button and the remote's record key: a running recording of the armed tracks ends;
// a VIP in punch-in or live-input mode records its armed tracks while it plays, as its play key
// would (the record dialog would clear that mode); anything else asks for the record dialog,
// which the window that took the press opens once its event has returned (the dialog is modal).
void RecordKey(ProjektInfo* project)
{
    if (MultiRecordVip() && RecordActive) {
        StopArmedRecording();
        return;
    }
    if (project && project->pi_Kind == PK_VIP && (Settings.Flags & (FLAG_PUNCH_IN | FLAG_LIVE_INPUT))) {
        PlayOrRecord(project, 0);
        return;
    }
    RecordRequested = true;
}

// Generation moves only on a real change, so setting a button to the state it has causes no
// repaint.
void SetDown(int button, int down)
{
    if (Transport.Down[button] != down) {
        Transport.Down[button] = down;
        ++Transport.Generation;
    }
}

} // namespace

double TransportStepOf(ProjektInfo* project)
{
    const TrackSectionView* view = project ? ActiveSectionView(project) : nullptr;
    if (!view || view->tsv_Width <= 0)
        return 1.0;
    // For example, 100000 visible samples across 800 pixels give 2 * 100000 / 800 = 250 samples.
    const double samples = static_cast<double>(view->tsv_LastSample) - view->tsv_FirstSample;
    return std::max(2.0 * samples / view->tsv_Width, 1.0);
}

void LatchTransportButton(int button)
{
    if (button < 0 || button >= TransportButtonCount || Transport.Down[button])
        return;
    for (int b = 0; b < TransportButtonCount; ++b)
        SetDown(b, b == button ? 1 : 0);
}

void UpdateTransportButtons()
{
    const ProjektInfo* project = CurrentProjekt;
    LatchTransportButton(project && (project->pi_PlayMode & PM_REVERSE) ? TB_BACKWARD : TB_PLAY);
}

void LatchTransportStop()
{
    LatchTransportButton(TB_STOP);
}

void TransportPress(int button)
{
    Transport.Pressed = -1;
    if (button < 0 || button >= TransportButtonCount)
        return;
    ProjektInfo* project = CurrentProjekt;
    // Computed anew at each press, which discards the growth left by the previous wind.
    if (project)
        Transport.WindStep = TransportStepOf(project);
    Transport.Pressed = button;
    // The action runs before the latch at the end, so the pressed button wins over any other
    // button latched during the action.
    switch (button) {
    case TB_TO_START:
        if (project) {
            Transport.WasPlaying = PlayActive ? 1 : 0;
            if (PlayActive) {
                PlayToggleState = 0;
                StopPlay();
            }
            MoveRangeTowardStart(project, 6, 0);
        }
        break;
    case TB_REWIND:
        WindPress(project, -1, Transport.WindStep);
        break;
    case TB_FORWARD:
        WindPress(project, 1, Transport.WindStep);
        break;
    case TB_BACKWARD:
        PlayKey(project, true);
        break;
    case TB_STOP:
        StopKey(project);
        break;
    case TB_PLAY:
        PlayKey(project, false);
        break;
    case TB_RECORD:
        RecordKey(project);
        break;
    default:
        break;
    }
    // The pressed button becomes the only one down (a latched one stays as it is).
    if (!Transport.Down[button])
        LatchTransportButton(button);
}

bool TakeRecordDialogRequest()
{
    const bool requested = RecordRequested;
    RecordRequested = false;
    return requested;
}

bool TransportWinding()
{
    return IsWind(Transport.Pressed);
}

void TransportRelease()
{
    const int button = Transport.Pressed;
    if (button < 0)
        return;
    // Restarting comes before the PlayActive test at the end; otherwise stop would be latched
    // although the play resumes.
    if (button == TB_TO_START || IsWind(button))
        RestartAfterWind();
    if (button == TB_TO_START || IsWind(button) || button == TB_RECORD)
        SetDown(button, 0);
    // The pressed button stays noted; only the wind timer looks at it, and it has stopped.
    if (IsWind(button))
        Transport.Pressed = -1;
    // Also covers a play press whose PreparePlay failed: play was latched by the press, and stop
    // takes over here.
    if (!PlayActive)
        LatchTransportButton(TB_STOP);
}

void TransportWindTick(int direction, double& step)
{
    ProjektInfo* project = CurrentProjekt;
    if (!project || project->pi_Length < 1)
        return;
    // The caller's step is changed in place, so the wind accelerates: 250 becomes 275, then 302.5,
    // of which 302 is moved. The fraction stays in the step for the next tick.
    step *= 1.1;
    if (direction < 0)
        MoveRangeTowardStart(project, 8, -static_cast<int32_t>(step));
    else
        MoveRangeTowardEnd(project, 8, static_cast<int32_t>(step));
    // The active display follows the cursor, staying inside the project.
    TrackSectionView* view = ActiveSectionView(project);
    if (!view)
        return;
    const int32_t cursor = project->pi_RangeInfo.ri_Left;
    const int32_t width = view->tsv_LastSample - view->tsv_FirstSample;
    bool moved = false;
    // Past the right edge the view pages on, with the cursor at its left edge. At the project's
    // end it is pushed back: width 1000, length 5000 and cursor 4500 give 4000 to 5000. A project
    // shorter than the width is shown from 0 to its length.
    if (cursor > view->tsv_LastSample) {
        view->tsv_FirstSample = cursor;
        view->tsv_LastSample = cursor + width;
        if (view->tsv_LastSample > project->pi_Length) {
            view->tsv_LastSample = project->pi_Length;
            view->tsv_FirstSample = std::max(0, project->pi_Length - width);
        }
        moved = true;
    } else if (cursor < view->tsv_FirstSample) {
        // Past the left edge the cursor becomes the right edge: a view of 1000 to 2000 with the
        // cursor at 990 would start at -10, so it becomes 0 to 1000.
        view->tsv_LastSample = cursor;
        view->tsv_FirstSample = cursor - width;
        if (view->tsv_FirstSample < 0) {
            view->tsv_FirstSample = 0;
            view->tsv_LastSample = width;
        }
        moved = true;
    }
    if (moved) {
        CopySectionSettingsToAllTracks(project, project->pi_ActiveDisplay);
        RedrawChangedViews(project);
    }
}

void TransportTimerTick()
{
    if (!CurrentProjekt || !IsWind(Transport.Pressed))
        return;
    TransportWindTick(Transport.Pressed == TB_REWIND ? -1 : 1, Transport.WindStep);
}

// ---- The remote -------------------------------------------------------------------------------

int OnRemoteKeyDown(int type)
{
    Transport.RemoteKey = type;
    ProjektInfo* project = CurrentProjekt;
    if (project) {
        // Twice the whole samples of one pixel, at least 1.
        const TrackSectionView* view = ActiveSectionView(project);
        // Whole-number division, unlike TransportStepOf: 1000 samples over 300 pixels give 3, so a
        // step of 6 rather than 6.67. The 64-bit subtraction cannot overflow.
        const int64_t perPixel = view && view->tsv_Width > 0
                                     ? (int64_t{view->tsv_LastSample} - view->tsv_FirstSample) / view->tsv_Width
                                     : 0;
        Transport.RemoteStep = static_cast<double>(std::max<int64_t>(2 * perPixel, 1));
    }
    switch (type) {
    case 16:
        Transport.RemoteWind = -1;
        WindPress(project, -1, Transport.RemoteStep);
        break;
    case 18:
        Transport.RemoteWind = 1;
        WindPress(project, 1, Transport.RemoteStep);
        break;
    case 20:
        StopKey(project);
        break;
    case 22:
        PlayKey(project, false);
        break;
    case 24:
        RecordKey(project);
        break;
    case 28:
        if (project)
            SetMarkerAtPlayPosition(project);
        break;
    default:
        break;
    }
    return 1;
}

int OnRemoteKeyUp(int type)
{
    // A release with no key pending is ignored. A wind's release code is its press code plus one:
    // 16 ends with 17, 18 with 19.
    if (Transport.RemoteKey == -1)
        return 1;
    if (type == 17 || type == 19) {
        Transport.RemoteWind = 0;
        RestartAfterWind();
    }
    Transport.RemoteKey = -1;
    return 1;
}

bool RemoteWinding()
{
    return Transport.RemoteWind != 0;
}

void RemoteTimerTick()
{
    if (Transport.RemoteWind != 0)
        TransportWindTick(Transport.RemoteWind, Transport.RemoteStep);
}

int OnRemoteShuttle(int type, int32_t value)
{
    const int32_t e = value + 1;
    // An e of 0 would divide by zero, and from 1000 up the speed is left as it is.
    if ((type == 30 || type == 31) && e < 1000 && e != 0) {
        // A smaller value means a faster play. For type 30, value 1 gives 10 / 2 = 5, limited to
        // 2.0; value 12 gives about 0.77, which snaps to normal speed 1.0; value 19 gives 0.5 and
        // is kept. Type 31 mirrors this with negative speeds.
        double speed = (type == 30 ? 10.0 : -10.0) / e;
        if (speed > 2.0)
            speed = 2.0;
        else if (speed < -2.0)
            speed = -2.0;
        else if (speed > 0.7 && speed < 2.0)
            speed = 1.0;
        else if (speed < -0.7 && speed > -2.0)
            speed = -1.0;
        // Only the speed is set, not PM_REVERSE; a later PlayKey keeps the magnitude and imposes
        // its own sign.
        PlaySpeed = speed;
        char text[64];
        // The table's text serves as the format, so it must contain exactly one conversion, for a
        // double.
        std::snprintf(text, sizeof text, GetStringById(IdsRemoteSpeed), speed);
        GetUiBridge().SetStatusText(2, text);
    }
    // Set for the halt and for both wheel directions, even when the value left the speed
    // unchanged.
    if (type >= 30 && type <= 32)
        ChaseHalt = 1;
    return 1;
}
