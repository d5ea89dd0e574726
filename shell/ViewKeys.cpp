/*
 * Turns keys into playback, scrubbing and temporary mouse tools, and maps wheel turns to view
 * operations. HandleViewKeyDown and HandleViewKeyUp work as a pair through global state: a press
 * records what is held, and the release undoes it. A tool key released during a left-button drag
 * leaves its undo to EndTemporaryToolAfterDrag. While playback runs, ScrubSpeedFromPointer derives
 * PlaySpeed from the pointer through ScrubSpeedFor.
 */
#include "shell/ViewKeys.h"

#include "edit/MultiRecord.h"
#include "edit/ObjectDrag.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/sync/Partners.h"
#include "shell/Accel.h"
#include "shell/RangeInfo.h"
#include "store/Settings.h"
#include "shell/ViewHitTest.h"
#include "shell/ViewMouse.h"
#include "store/Projekt.h"
#include "store/TrackView.h"
#include "shell/ViewWindow.h"

#include <algorithm>

// 1 from the press of a play key until its release or until another key goes down.
int32_t PlayWhileHeld = 0;
// The mouse mode to return to; 0 means that no temporary tool is active.
int32_t TemporaryToolMode = 0;
// 1 when the tool key was released during a drag and the old mode is still to be restored.
int32_t TemporaryToolWaits = 0;
// The sample noted when a held play key goes down over a track view; scrubbing mode 0 leaves it
// alone.
int32_t ScrubOrigin = 0;

namespace {

constexpr int32_t kRangeMode = 1;
constexpr int32_t kObjectMode = 2;
constexpr int32_t kCurveMode = 4;

// The settings word Flags: keep the scrub speed after the held key's release.
constexpr uint32_t kKeepScrubSpeed = 0x400000;

bool IsToolKey(uint16_t key)
{
    return key == vk::OemPeriod || key == vk::OemMinus;
}

bool IsPlayHeldKey(uint16_t key)
{
    return key == vk::Insert || key == vk::Numpad0;
}

void WarpPointer(ProjektInfo* project, int32_t x, int32_t y)
{
    ViewWindow().WarpPointer(project, x, y);
}

// Playback at normal speed from the range.
void StartNormalSpeed(ProjektInfo* project)
{
    // The speed is set before StartPlay, and it stays at 1.0 even if PreparePlay fails and nothing
    // starts.
    MarkPlayStartLocal();
    PlaySpeed = 1.0;
    if (PreparePlay(project))
        StartPlay(project);
}

// Insert or numpad 0 went down (not a repeat).
void StartPlayWhileHeld(ProjektInfo* project)
{
    project->pi_PlayMode &= ~kPlayBackward;
    int32_t x = 0, y = 0;
    const bool pointer = ViewWindow().PointerInView(project, &x, &y);
    // Null when the pointer is outside the view or over no track; the pointer is then not moved
    // and ScrubOrigin keeps its old value.
    TrackSectionView* view = pointer ? FindTrackViewAt(project, x, y) : nullptr;
    const bool playing = PlayActive != 0;
    switch (Settings.ScrubbingMode) {
    case 0: {
        int32_t position = project->pi_RangeInfo.ri_Left;
        if (playing) {
            // Running playback is halted at its position, and the pointer then moves to that spot.
            // ScrubSpeedFor measures mode 0 from the play position, so the distance, and with it
            // the speed, begins at zero.
            position = GetPlayPosition(project);
            PlaySpeed = 0.0;
        }
        if (view)
            WarpPointer(project, SampleToPixel(view, position), y);
        if (!playing)
            StartNormalSpeed(project);
        break;
    }
    case 1:
        if (view) {
            // The middle of the view is the zero point of the mode 1 scale in ScrubSpeedFor.
            const int32_t middle = view->tsv_Left + view->tsv_Width / 2;
            WarpPointer(project, middle, y);
            ScrubOrigin = PixelToSample(view, middle);
        }
        if (!playing)
            StartNormalSpeed(project);
        break;
    // The pointer stays where it is. Playback that has to be started begins at speed 0, and if it
    // already runs only ScrubOrigin changes.
    default:
        if (view)
            ScrubOrigin = PixelToSample(view, x);
        if (!playing) {
            PlaySpeed = 0.0;
            MarkPlayStartLocal();
            if (PreparePlay(project))
                StartPlay(project);
        }
        break;
    }
}

void EndPlayWhileHeld(ProjektInfo* project)
{
    PlayWhileHeld = 0;
    // The range takes over the play position before StopPlay ends the playback.
    SetRangeToPlayPosition(project);
    PlayToggleState = 0;
    StopPlay();
    // With the flag set, both speed and direction survive the release.
    if (!(Settings.Flags & kKeepScrubSpeed)) {
        PlaySpeed = 1.0;
        project->pi_PlayMode &= ~kPlayBackward;
    }
    ViewWindow().SetArrowCursor(project);
}

} // namespace

int HandleViewKeyDown(ProjektInfo* project, uint16_t key, int, uint32_t keyFlags)
{
    const bool repeat = keyFlags & kKeyRepeatFlag;
    if (key == vk::Space) {
        // Repeats of a held space bar are swallowed without toggling playback again.
        if (!repeat && project)
            PlayOrRecord(project, 0);
        KKeyHeld = 0;
        PlayWhileHeld = 0;
        return project ? 1 : 0;
    }
    if (key != 'K')
        KKeyHeld = 0;
    if (key == vk::Menu) {
        // An object drag shows at once what Alt changes in it; the key is not the view's.
        if (!repeat)
            ObjectDragAltChanged();
        PlayWhileHeld = 0;
        return 0;
    }
    if (IsToolKey(key)) {
        // Entered only from range mode, so a repeat or the second tool key cannot overwrite the
        // saved mode. Period switches 1 to 2 and saves 1; pressing minus as well then changes
        // nothing.
        if (Settings.MouseMode == kRangeMode) {
            Settings.MouseMode = key == vk::OemPeriod ? kObjectMode : kCurveMode;
            TemporaryToolMode = kRangeMode;
            TemporaryToolWaits = 0;
        }
        PlayWhileHeld = 0;
        return 1;
    }
    if (key == 'K') {
        KKeyHeld = 1;
        PlayWhileHeld = 0;
        return 1;
    }
    if (IsPlayHeldKey(key) && project) {
        PlayWhileHeld = 1;
        // Repeats keep PlayWhileHeld set but must not restart playback or move the pointer again.
        if (!repeat)
            StartPlayWhileHeld(project);
        return 1;
    }
    PlayWhileHeld = 0;
    return 0;
}

int HandleViewKeyUp(ProjektInfo* project, uint16_t key, int, uint32_t, bool leftButtonDown)
{
    if (IsToolKey(key) && TemporaryToolMode) {
        // The tool must not change in the middle of a drag, so the restore waits while the button
        // is down. Neither branch returns; the last line reports the key as handled.
        if (leftButtonDown) {
            TemporaryToolWaits = 1;
        } else {
            Settings.MouseMode = TemporaryToolMode;
            TemporaryToolMode = 0;
            TemporaryToolWaits = 0;
        }
    }
    if (key == 'K') {
        KKeyHeld = 0;
        return 1;
    }
    KKeyHeld = 0;
    if (key == vk::Menu) {
        ObjectDragAltChanged();
        return 0;
    }
    // Does not look at PlayWhileHeld, so the release stops playback even if another key cleared
    // that flag in between.
    if (IsPlayHeldKey(key) && project) {
        EndPlayWhileHeld(project);
        return 1;
    }
    return IsToolKey(key) ? 1 : 0;
}

void ScrubSpeedFromPointer(ProjektInfo* project, int32_t x, int32_t y)
{
    TrackSectionView* view = FindTrackViewAt(project, x, y);
    if (!view)
        return;
    // -1 stands for no play position, in which case mode 0 keeps the current speed.
    const int32_t position = PlayActive ? GetPlayPosition(project) : -1;
    const bool hasPlayPixel = position >= 0;
    PlaySpeed = ScrubSpeedFor(Settings.ScrubbingMode, x, view->tsv_Left, view->tsv_Width, hasPlayPixel,
                              hasPlayPixel ? SampleToPixel(view, position) : 0, PlaySpeed);
}

// To be called when a drag ends; does nothing unless a tool key was released during it.
void EndTemporaryToolAfterDrag()
{
    if (!TemporaryToolWaits)
        return;
    Settings.MouseMode = TemporaryToolMode;
    TemporaryToolMode = 0;
    TemporaryToolWaits = 0;
}

double ScrubSpeedFor(int scrubbingMode, int x, int viewLeft, int viewWidth, bool hasPlayPixel, int playPixel,
                     double current)
{
    double speed = current;
    // With left 100 and width 400 the middle is 300 and a quarter is 100: x = 350 gives 0.5, and
    // the view's edges give -2 and 2.
    if (scrubbingMode == 1) {
        const int quarter = viewWidth / 4;
        // A view narrower than four pixels has no scale; the speed stays.
        if (quarter > 0)
            speed = static_cast<double>(x - (viewLeft + viewWidth / 2)) / quarter;
    } else if (scrubbingMode == 0) {
        // Each pixel adds 0.02, so 50 pixels right of the play position is normal speed and 100
        // pixels reaches the limit. Left of it the speed is negative.
        if (hasPlayPixel)
            speed = (x - playPixel) * 0.02;
    }
    // Applies to a kept speed too: a current value of 3.0 comes back as 2.0.
    return std::clamp(speed, -2.0, 2.0);
}

WheelOp WheelOperation(bool up, bool ctrl, bool shift, bool vip)
{
    // Must come before the single-key tests, or Ctrl alone would claim the combination. The vip
    // argument matters only for Shift without Ctrl.
    if (ctrl && shift)
        return up ? WheelOp::VScrollHalfUp : WheelOp::VScrollHalfDown;
    if (ctrl)
        return up ? WheelOp::ZoomIn : WheelOp::ZoomOut;
    if (shift) {
        if (vip)
            return up ? WheelOp::ZoomWaveIn : WheelOp::ZoomWaveOut;
        return up ? WheelOp::VZoomIn : WheelOp::VZoomOut;
    }
    return up ? WheelOp::ScrollStepLeft : WheelOp::ScrollStepRight;
}

bool WheelReportsHandled(bool ctrl, bool shift)
{
    // True only for the plain wheel, although WheelOperation names an operation for every
    // combination.
    return !ctrl && !shift;
}
