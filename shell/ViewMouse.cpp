/*
 * Turns mouse presses, moves and releases in a project's view into range selections, marker drags,
 * object edits, scrubbing and drops of a wave range into a VIP. A press is offered in turn to the
 * right-button path, the headers and rulers, the markers, the object tool and last to
 * BeginRangeDrag; whoever takes it leaves its state in MousePress and RangeDrag, and the later
 * moves and the release branch on that state. The range lives in pi_RangeInfo and is drawn by
 * inversion, so it is either replaced through SetRange or edited in place between two InvertRange
 * calls. During a drag its edges may stand reversed, and EndRangeDrag puts them in order.
 */
#include "shell/ViewMouse.h"

#include "cd/CDMarkers.h"
#include "edit/ObjectDrag.h"
#include "edit/ObjectEdges.h"
#include "edit/ObjectPlacement.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "engine/play/OutputUnits.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "platform/Driver.h"
#include "platform/UiBridge.h"
#include "shell/DocCommands.h"
#include "shell/ObjectMouse.h"
#include "shell/Pencil.h"
#include "shell/ProjektLayout.h"
#include "shell/RangeInfo.h"
#include "shell/SectionRulers.h"
#include "shell/TrackHeaders.h"
#include "shell/ViewWindow.h"
#include "shell/WindowButtons.h"
#include "store/Settings.h"
#include "shell/ViewHitTest.h"
#include "shell/ViewKeys.h"
#include "shell/Zoom.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

MousePressRecord MousePress;
RangeDragState RangeDrag;
// One-shot: the next left press still fills MousePress, then clears this flag and goes no further.
int32_t IgnoreNextPress = 0;
// Compared for equality with the two drawing modes, unlike Settings.MouseMode, whose bits are
// tested one by one.
int32_t WaveMouseMode = 1;
// Called through a pointer so that the clock can be exchanged; press and release must read the
// same one, because EndRangeDrag subtracts their values.
uint32_t (*ViewMouseClock)() = &timeGetTime;

namespace {

constexpr int32_t kRangeMode = 1;
constexpr int32_t kUniversalBit = 0x800;
constexpr int32_t kWaveDrawMode = 8;
constexpr int32_t kVolumeDrawMode = 16;
// A short click: released within this many milliseconds and pixels of the press.
constexpr uint32_t kShortClickMs = 100;
// Both mouse modes accept a horizontal distance of 0 to 9 pixels as a short click; 10 is already a
// drag.
constexpr int32_t kShortClickPixels = 10;
// An object snap target is taken when it lies within this many pixels.
constexpr int32_t kSnapPixels = 9;
// The value band of a full-height range.
constexpr int32_t kFullHeightTop = 1073741823;
constexpr int32_t kFullHeightBottom = -1073741824;
// A range drawn with the mouse spans the whole value band while the vertical lock is on, and
// also until the pointer has left the press row by a short-click distance: a plain horizontal
// drag gives a time range drawn as a block, not a hairline at the pressed value.
constexpr int32_t kVerticalRangePixels = 10;
bool FullHeightRanges(const ProjektInfo* project)
{
    return project->pi_FullHeightRanges || project->pi_VerticalLock;
}
// The colours of objects made by dropping a range into a VIP.
constexpr uint32_t kDropForeColour = 0xB49373;
constexpr uint32_t kDropBackColour = 0x800080;

// Chooses between two rule sets at the release and at a double click: how a short click is
// recognised, and which range a double click works on.
bool OldMouseMode() { return Settings.MouseModeOld == 1; }

bool WaveDrawing(const ProjektInfo* project)
{
    return IsWave(project) && (WaveMouseMode == kWaveDrawMode || WaveMouseMode == kVolumeDrawMode);
}

// A VIP in a tool other than range mode (the object edit engine gets the press).
bool VipObjectTool(const ProjektInfo* project)
{
    return IsVip(project) && Settings.MouseMode != 0 && !(Settings.MouseMode & kRangeMode);
}

SampleInfo* FirstChannel(ProjektInfo* project)
{
    return reinterpret_cast<SampleInfo*>(FirstNode(&project->pi_Samples));
}

// Drawing inverts pixels, so a second call with the same range removes the first. Code that edits
// pi_RangeInfo in place calls this once before the change, with the old values, and once after it;
// leaving out either call leaves a stale block on the screen.
void InvertRange(ProjektInfo* project)
{
    DrawRangeInAllViews(project, &project->pi_RangeInfo);
}

// For callers that prepared a changed copy of the range. They must not write pi_RangeInfo
// themselves first, because the old values are needed to take the old picture away.
void SetRange(ProjektInfo* project, const RangeInfo& range)
{
    SetRangeInfo(project, &project->pi_RangeInfo, &range, 1);
}

// After the range moved: playback and the linked video follow.
void RangeMoved(ProjektInfo* project)
{
    NotifyPartnersRangeStart(project);
    RestartPlay(project);
}

// Both channels at -1 mark a fresh cursor that has no tracks yet. It becomes a range over all of
// them, for example 0 to 1 when pi_Mode is 2; a range that already has channels is left alone.
void DefaultChannels(ProjektInfo* project, RangeInfo* range)
{
    if (range->ri_StartChannel == -1 && range->ri_EndChannel == -1) {
        range->ri_StartChannel = 0;
        range->ri_EndChannel = project->pi_Mode - 1;
    }
}

bool PlayingWhileHeld()
{
    return PlayActive && PlayWhileHeld;
}

// Clamps before the cast, because converting a double outside the int32_t range is undefined in
// C++. A value of 3e9 gives 2147483647, and -2.7 gives -2.
int32_t Trunc32(double v)
{
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// The one-track CD layout situation of a press: Ctrl, the upper half of a track view, the
// universal tool.
bool CDTrackDragSituation(ProjektInfo* project, const TrackSectionView* view, int32_t y, uint32_t flags)
{
    return IsCDTocVip(project) && (flags & MOUSE_CONTROL) && (Settings.MouseMode & kUniversalBit)
           && y < view->tsv_Top + view->tsv_Height / 2;
}

void ResetDropFeedback()
{
    ViewWindow().SetDropFeedback(0);
    RangeDrag.rd_Incompatible = 0;
}

// The outline is removed by drawing it a second time at the stored place. It therefore has to run
// before rd_DropVip, rd_DropTrack, rd_DropPos or the clip fields change; with no VIP reached it
// does nothing.
void EraseDropOutline()
{
    if (RangeDrag.rd_DropVip)
        ViewWindow().DrawDropOutline(RangeDrag.rd_DropVip, RangeDrag.rd_DropTrack, RangeDrag.rd_ClipTracks,
                                     RangeDrag.rd_DropPos,
                                     RangeDrag.rd_DropPos + (RangeDrag.rd_ClipEnd - RangeDrag.rd_ClipStart));
}

void ClearPendingDrop()
{
    RangeDrag.rd_DropSource = nullptr;
    RangeDrag.rd_DropVip = nullptr;
    RangeDrag.rd_DropView = nullptr;
    RangeDrag.rd_Incompatible = 0;
}

// A wave range dragged into a VIP lands there when the release ends the drag. The VIP reached
// last gets it; a drag taken back over its source, or ending over a track that cannot take it,
// drops nothing.
void CompletePendingDrop(ProjektInfo* releaseProject, uint32_t backColour, bool activate)
{
    ProjektInfo* source = RangeDrag.rd_DropSource;
    ProjektInfo* vip = RangeDrag.rd_DropVip;
    if (!source)
        return;
    RangeInfo& r = source->pi_RangeInfo;
    // A drag to the left leaves the right edge below the left one, so the source's range is put in
    // order before it is inserted.
    if (r.ri_Right < r.ri_Left)
        std::swap(r.ri_Left, r.ri_Right);
    // Read before ResetDropFeedback clears the flag further down.
    const bool refused = RangeDrag.rd_Incompatible != 0;
    if (vip && refused) {
        EraseDropOutline();
        MsgBoxId(kIdDropRefused, 0);
    } else if (vip) {
        EraseDropOutline();
        vip->pi_CurrentRange = nullptr;
        if (InsertWaveRangeIntoVip(source, vip, RangeDrag.rd_DropPos, RangeDrag.rd_DropTrack, kDropForeColour,
                                   backColour)) {
            // The undo step is made only after a successful insertion, so a failed drop adds no
            // entry.
            CreateUndoProjekt(vip, kIdDropUndoName);
            if (releaseProject)
                releaseProject->pi_SampleRate = vip->pi_SampleRate;
            if (activate)
                ViewWindow().ActivateProjektWindow(vip);
        }
    }
    // Reached after a drop, a refusal and a drag that met no VIP alike, so the next press starts
    // without a leftover target.
    ResetDropFeedback();
    ClearPendingDrop();
}

void ShowPointerTrack(ProjektInfo* project, int32_t x, int32_t y)
{
    const int32_t track = TrackIndexAt(project, x, y);
    if (track < 0)
        return;
    TrackSectionView* view = FindTrackViewAt(project, x, y);
    ViewWindow().ShowPointerTrack(project, track, view ? PixelToSample(view, x) : 0);
}

// Moves the pressed marker to the pointer.
void DragMarker(ProjektInfo* project, int32_t x)
{
    PlayListEntry* marker = RangeDrag.rd_Marker;
    TrackSectionView* view = RangeDrag.rd_MarkerView;
    if (!view)
        return;
    // The marker cannot be pulled beyond the part of the project the view shows.
    int32_t e = std::clamp(PixelToSample(view, x), view->tsv_FirstSample, view->tsv_LastSample);
    // Snapping comes before the spacing check below, so that the check judges the position the
    // marker will really get.
    if (IsCDTrackMarker(marker) || IsCDSubIndexMarker(marker) || IsCDPauseMarker(marker))
        e = SnapToCDFrame(project, e);
    // A CD track keeps its distance to its neighbours: the marker stays where the rule holds.
    if (IsCDTrackMarker(marker) && CheckTrackMarkerSpacing(project, marker, e, 0) != 1)
        return;
    const int32_t old = marker->pl_From;
    if (old == e)
        return;
    // Needs both the old and the new position, so it runs before pl_From is overwritten.
    ViewWindow().MoveMarkerLine(project, old, e);
    RangeInfo cursor = project->pi_RangeInfo;
    cursor.ri_Left = cursor.ri_Right = old;
    SetRange(project, cursor);
    RangeMoved(project);
    ProjektViews().RangeChanged(project, project->pi_RangeInfo, 1);
    marker->pl_From = e;
    marker->pl_To = e;
}

// Step 10 of a move: the whole range follows the pointer.
void MoveWholeRange(ProjektInfo* project, TrackSectionView* view, int32_t g, int32_t x)
{
    RangeInfo range = project->pi_RangeInfo;
    // The width is kept in 64 bits, as are the edges derived from it, so that the sums below
    // cannot overflow before they are limited to the project.
    const int64_t width = int64_t(range.ri_Right) - range.ri_Left;
    if (RangeDrag.rd_CDDrag) {
        // The pressed point snaps to the nearest CD track marker.
        const int32_t pressed = PixelToSample(view, x);
        // rd_CDOffset is the distance from the range's left edge to the pressed point. With an
        // offset of 300, the pointer at 5300 and a marker distance of -100, the left edge lands at
        // 5300 - 300 - 100 = 4900.
        int64_t left = int64_t(pressed) - RangeDrag.rd_CDOffset;
        left += DistanceToCDTrackMarker(project, pressed);
        // The inner max keeps the upper limit from falling below 0 when the range is longer than
        // the project; std::clamp requires its limits in order.
        left = std::clamp<int64_t>(left, 0, std::max<int64_t>(0, project->pi_Length - width));
        range.ri_Left = static_cast<int32_t>(left);
        range.ri_Right = static_cast<int32_t>(left + width);
        SetRange(project, range);
        return;
    }
    // The move is relative to the last pointer position. With the anchor at 500 and the pointer at
    // 620, d is -120 and a range of 400 to 900 becomes 520 to 1020.
    const int64_t d = int64_t(RangeDrag.rd_Anchor) - g;
    int64_t left = range.ri_Left - d, right = range.ri_Right - d;
    // At either end of the project the range stops with its width unchanged: the edge that hit the
    // limit is set and the other one is derived from the width.
    if (left < 0) {
        left = 0;
        right = width;
    }
    if (right > project->pi_Length) {
        right = project->pi_Length;
        left = right - width;
    }
    range.ri_Left = static_cast<int32_t>(left);
    range.ri_Right = static_cast<int32_t>(right);
    SetRange(project, range);
    // Taken over even when the range was stopped at an end, so the range follows at once when the
    // pointer turns back.
    RangeDrag.rd_Anchor = g;
}

// Step 11: a plain drag that began inside the range turns into sizing once it leaves it.
void LeaveRangeFromInside(ProjektInfo* project, int32_t x, int32_t y, int32_t g, int32_t v)
{
    RangeInfo range = project->pi_RangeInfo;
    // The time edges themselves count as inside here, while the value edges do not. Which of the
    // two tests fails decides below whether the time edges or the value edges follow the pointer.
    const bool inTime = g >= range.ri_Left && g <= range.ri_Right;
    const bool inValue = v > range.ri_Bottom && v < range.ri_Top;
    if (inTime && inValue) {
        const int32_t t = TrackIndexAt(project, x, y);
        // Still on a track of the range, or on none: nothing changes and the drag stays undecided.
        if (t < 0 || range.ri_StartChannel < 0 || (t >= range.ri_StartChannel && t <= range.ri_EndChannel))
            return;
        // The pointer reached another track inside the same time and value area, so the range only
        // widens to that track. Axis 3 keeps later moves from touching the right time edge.
        range.ri_StartChannel = std::min(range.ri_StartChannel, t);
        range.ri_EndChannel = std::max(range.ri_EndChannel, t);
        RangeDrag.rd_Axis = 3;
    } else if (!inTime) {
        // The edge the pointer left from follows it; the far edge stays.
        if (g < range.ri_Left)
            range.ri_Left = range.ri_Right;
        // The moving edge is stored as the right one even when it lies to the left. For a range of
        // 100 to 500 and a pointer at 80 the result is left 500, right 80; at 520 it is left 100,
        // right 520. The release swaps reversed edges.
        range.ri_Right = g;
        RangeDrag.rd_Axis = 1;
    } else {
        if (FullHeightRanges(project))
            return;
        // Works like the time edges: the edge that stays goes into ri_Top and the moving one into
        // ri_Bottom. A band of 0 to 100 left upwards at 120 gives top 0, bottom 120, which
        // EndRangeDrag swaps.
        if (v >= range.ri_Top)
            range.ri_Top = range.ri_Bottom;
        range.ri_Bottom = v;
        RangeDrag.rd_Axis = 3;
    }
    SetRange(project, range);
    // From the next move on, RangeViewMouseMove takes its sizing branch, limited by the axis
    // chosen here.
    RangeDrag.rd_Moving = 0;
}

}  // namespace

int ScrubbingNow()
{
    return PlayingWhileHeld() ? 1 : 0;
}

// Returns c unchanged when there is no project, the grid is off, the type is unknown or an object
// target is too far away. Type 1 pulls to the target GetSnapDistance finds, types 2 to 4 round to
// evenly spaced lines.
int32_t SnapRangePosition(ProjektInfo* project, const TrackSectionView* view, int32_t c)
{
    if (!project || !project->pi_GridOn)
        return c;
    if (project->pi_GridType == 1) {
        if (!view)
            return c;
        const int32_t o = c + GetSnapDistance(project, c, 0, 0, 0);
        // The reach is measured in pixels rather than samples, so the pull feels the same at every
        // zoom: a target 9 pixels away is taken, one 10 pixels away is not.
        if (std::abs(SampleToPixel(view, o) - SampleToPixel(view, c)) <= kSnapPixels)
            return o;
        return c;
    }
    if (project->pi_GridType >= 2 && project->pi_GridType <= 4) {
        const double spacing = project->pi_GridSpacing;
        // Written as a negation so that NaN is turned away together with zero and negative
        // spacings, before the division.
        if (!(spacing > 0.0))
            return c;
        const double offset = project->pi_GridOffset;
        // With spacing 100 and offset 20, c = 175 gives n = 1 and a remainder of 55, above half,
        // so the result is 220. c = 170 leaves exactly 50 and goes to the lower line, 120.
        const double n = std::trunc((c - offset) / spacing);
        if ((c - offset) - spacing * n > spacing / 2)
            return Trunc32(spacing * (n + 1) + offset);
        return Trunc32(spacing * n + offset);
    }
    return c;
}

// The view handlers ------------------------------------------------------------------------------

void ViewLeftButtonDown(ProjektInfo* project, void* window, int32_t x, int32_t y, uint32_t flags,
                        int32_t modifiers)
{
    // Cleared on every press; BeginRangeDrag sets it again once the press has turned out to be
    // neither a CD track drag nor a scrub.
    RangeDrag.rd_CrossWindow = 0;
    MousePress.mp_Projekt = project;
    MousePress.mp_View = FindTrackViewAt(project, x, y);
    MousePress.mp_Window = window;
    // Arms RangeViewAutoScroll. A press outside the track views, or in a project whose definition
    // forbids edge scrolling, leaves it off.
    MousePress.mp_Active = project && MousePress.mp_View && window && !(ProjektObjectDef(project) & kNoEdgeScroll);
    MousePress.mp_Modifiers = modifiers;
    if (IgnoreNextPress) {
        IgnoreNextPress = 0;
        return;
    }
    if (project)
        RangeViewMouseDown(project, x, y, flags);
}

void ViewLeftButtonUp(ProjektInfo* target, int32_t x, int32_t y, uint32_t flags)
{
    MousePress.mp_Active = 0;
    if (target)
        RangeViewMouseUp(target, x, y, flags);
    // Must follow RangeViewMouseUp, which still asks for the current tool to decide how the drag
    // ends; giving range mode back earlier would end an object drag as a range drag.
    EndTemporaryToolAfterDrag();
}

void ViewCaptureChanged()
{
    // Stops only the scrolling at the edges. The drag state in RangeDrag is left as it is.
    MousePress.mp_Active = 0;
}

void ViewMouseMove(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags)
{
    // Shift is latched: once seen during a move it stays in force after the key is let go, until
    // the next BeginRangeDrag over a track view clears it.
    if (flags & MOUSE_SHIFT)
        RangeDrag.rd_AccShift = 1;
    if (project)
        RangeViewMouseMove(project, x, y, RangeDrag.rd_AccShift, flags);
}

// The operations ----------------------------------------------------------------------------------

void RangeViewMouseDown(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags)
{
    if (!project)
        return;
    // What an earlier press left behind is cleared before anyone is offered this one, because
    // moves and releases look at these fields first.
    RangeDrag.rd_Marker = nullptr;
    RangeDrag.rd_MarkerView = nullptr;
    RangeDrag.rd_Extend = 0;
    RangeDrag.rd_CDDrag = 0;
    // Stays 0 unless BeginRangeDrag sets a real time for a press outside the range. A press inside
    // then shows a long elapsed time at the release, and only an unmoved pointer can still make it
    // a click.
    MousePress.mp_Time = 0;
    MousePress.mp_X = x;
    MousePress.mp_Y = y;
    if (flags & MOUSE_RBUTTON) {
        EndRightDrag(project, x, y, flags);
        return;
    }
    if (HeaderAndRulerMouseDown(project, x, y, flags))
        return;
    if (TrackSectionView* markerView = FindMarkerAt(project, x, y, flags, 0)) {
        // Read after the hit test has succeeded; it may still be null, and then the press is used
        // up without an effect.
        PlayListEntry* marker = project->pi_CurrentMarker;
        RangeDrag.rd_Marker = marker;
        RangeDrag.rd_MarkerView = markerView;
        if (!marker)
            return;
        const int32_t m = marker->pl_From;
        if (flags & MOUSE_SHIFT) {
            RangeDrag.rd_Extend = 1;
            RangeInfo& r = project->pi_RangeInfo;
            // The left edge is the fixed point of a Shift press on a marker. From 200 to 500, a
            // marker at 350 gives 200 to 350 and one at 100 gives 100 to 200; a marker on the left
            // edge changes nothing.
            if (m == r.ri_Left)
                return;
            InvertRange(project);
            if (r.ri_Left < m) {
                r.ri_Right = m;
            } else {
                r.ri_Right = r.ri_Left;
                r.ri_Left = m;
            }
            r.ri_StartChannel = 0;
            r.ri_EndChannel = project->pi_Mode - 1;
            InvertRange(project);
        } else {
            ViewWindow().MoveMarkerLine(project, -1, m);
        }
        return;
    }
    // Any press in a wave that gets this far may become a drop, since the pointer can later enter
    // a VIP. Without such a VIP the release merely clears it.
    if (IsWave(project))
        RangeDrag.rd_DropSource = project;
    if (VipObjectTool(project)) {
        // With rd_Begun at 0 the following moves are passed to ObjectMouseMove.
        RangeDrag.rd_Begun = 0;
        ObjectMouseDown(project, x, y, flags, 0);
        return;
    }
    BeginRangeDrag(project, x, y, flags);
}

// Starts a range drag, a CD track drag, a scrub mark or a pencil stroke. It returns 0 when the
// press has been dealt with here, and 1 when a range drag goes on or the press met no track view.
int BeginRangeDrag(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags)
{
    if (WaveDrawing(project)) {
        DrawSamplesWithMouse(project, x, y);
        return 0;
    }
    RangeDrag.rd_Begun = 1;
    RangeDrag.rd_Axis = 0;
    TrackSectionView* view = FindTrackViewAt(project, x, y);
    if (!view)
        return 1;
    RangeDrag.rd_AccShift = 0;
    int32_t c = PixelToSample(view, x);
    const float v = PixelToValue(view, y);
    RangeDragRunning = 1;
    RangeDrag.rd_Anchor = c;
    // Saved before anything below can replace the range.
    project->pi_PrevRangeInfo = project->pi_RangeInfo;
    project->pi_CurrentRange = nullptr;
    RangeInfo& r = project->pi_RangeInfo;

    // All four comparisons are strict, so a press exactly on an edge starts a new range, and a
    // cursor, whose two edges are equal, can never be grabbed.
    bool moving = r.ri_Left < c && c < r.ri_Right && r.ri_Bottom < v && v < r.ri_Top;
    if (moving && IsVip(project)) {
        const int32_t t = TrackIndexAt(project, x, y);
        // Track views share one time axis, so in a VIP the pressed track must also belong to the
        // range; otherwise a press beside it would grab it.
        moving = t >= r.ri_StartChannel && t <= r.ri_EndChannel;
    }
    RangeDrag.rd_Moving = moving ? 1 : 0;
    // Only a press outside the range gets a time, which allows its release to count as a short
    // click.
    if (!moving)
        MousePress.mp_Time = ViewMouseClock();

    if (CDTrackDragSituation(project, view, y, flags)) {
        InvertRange(project);
        BeginCDTrackDrag(project, c);
        RangeDrag.rd_CDDrag = 1;
        // r refers to the live range, so the offset is taken from the left edge as it stands after
        // BeginCDTrackDrag.
        RangeDrag.rd_CDOffset = c - r.ri_Left;
        InvertRange(project);
        RangeDrag.rd_Moving = 1;
        return 0;
    }
    if (PlayingWhileHeld()) {
        SetRangeStartAtPlayPosition(project, x, y);
        return 0;
    }
    RangeDrag.rd_CrossWindow = 1;
    // The range is kept as it is; the first move decides between moving it and sizing it.
    if (moving)
        return 1;

    if (flags & MOUSE_SHIFT) {
        RangeDrag.rd_Extend = 1;
        // The edge nearer to the outside press moves: from 200 to 500, a press at 700 gives 200 to
        // 700 and one at 50 gives 50 to 500.
        if (c > r.ri_Right || c < r.ri_Left) {
            InvertRange(project);
            DefaultChannels(project, &r);
            // A cursor brings no value band of its own choosing, so the band is taken from the
            // first channel's limits before the cursor grows into a range.
            if (r.ri_Left == r.ri_Right) {
                SampleInfo* first = FirstChannel(project);
                r.ri_Bottom = first ? first->si_MinValue : r.ri_Bottom;
                r.ri_Top = first ? first->si_MaxValue : r.ri_Top;
            }
            if (c > r.ri_Right)
                r.ri_Right = c;
            else
                r.ri_Left = c;
            InvertRange(project);
            RangeMoved(project);
            ProjektViews().RangeChanged(project, project->pi_RangeInfo, 1);
            return 0;
        }
    }
    // A new cursor.
    InvertRange(project);
    // Snapped only now, because the inside test and the Shift extension work with the unsnapped
    // position.
    c = SnapRangePosition(project, view, c);
    r.ri_Left = r.ri_Right = c;
    RangeDrag.rd_Anchor = c;
    // Kept aside because the cursor itself spans the whole band; it becomes one value edge once
    // the pointer has left the press row.
    RangeDrag.rd_PressValue = Trunc32(v);
    r.ri_Bottom = kFullHeightBottom;
    r.ri_Top = kFullHeightTop;
    r.ri_StartChannel = 0;
    r.ri_EndChannel = project->pi_Mode - 1;
    InvertRange(project);
    RangeMoved(project);
    // Set after the cursor has been drawn over all channels. The -1 pair tells the first move to
    // start with the track under the pointer.
    r.ri_StartChannel = r.ri_EndChannel = -1;
    // The info line reports the new cursor at once: the moves only redraw it when the range
    // changes, and a press without a move would otherwise leave the old range's text standing.
    ProjektViews().RangeChanged(project, project->pi_RangeInfo, 1);
    return 1;
}

void RangeViewMouseMove(ProjektInfo* project, int32_t x, int32_t y, int32_t accShift, uint32_t flags)
{
    if (!project)
        return;
    ShowPointerTrack(project, x, y);
    // A header slider's knob takes the move before the rulers.
    if (SliderDrag.sd_Slider && (flags & MOUSE_LBUTTON) && ViewWindow().DragHeaderSlider(project, x))
        return;
    RulerDrag(project, x, y, flags);
    // A marker pressed with Shift has set rd_Extend and does not enter here, so the marker itself
    // stays in place.
    if (RangeDrag.rd_Marker && !RangeDrag.rd_Extend) {
        if (!(project->pi_ProjektFlags & PF_MARKERS_LOCKED) && (flags & MOUSE_LBUTTON))
            DragMarker(project, x);
        return;
    }
    if (WaveDrawing(project) && (flags & MOUSE_LBUTTON)) {
        PencilMove(project, x, y);
        return;
    }
    if (PlayingWhileHeld())
        ScrubSpeedFromPointer(project, x, y);
    if (!RangeDrag.rd_Begun)
        ObjectMouseMove(project, x, y, accShift, flags);
    // The project passed in is the one under the pointer, which need not be the one the drag began
    // in.
    if (RangeDrag.rd_DropSource && RangeDragRunning) {
        if (IsVip(project)) {
            DragWaveRangeOverVip(RangeDrag.rd_DropSource, project, x, y);
            return;
        }
        if (project == RangeDrag.rd_DropSource) {
            // Back over the source: the drop is called off.
            EraseDropOutline();
            // Only after the outline has been erased, which still needs the VIP.
            RangeDrag.rd_DropVip = nullptr;
            ResetDropFeedback();
        }
    }
    if (!RangeDragRunning)
        return;
    TrackSectionView* view = FindTrackViewAt(project, x, y);
    if (!view)
        return;
    const int32_t g = SnapRangePosition(project, view, PixelToSample(view, x));
    const int32_t v = Trunc32(PixelToValue(view, y));

    if (!RangeDrag.rd_Moving) {
        RangeInfo range = project->pi_RangeInfo;
        // rd_Axis limits what the drag may size: 0 leaves time and value free, 1 holds the value
        // band and 3 holds the time edges.
        if (RangeDrag.rd_Axis != 3)
            range.ri_Right = g;
        if (RangeDrag.rd_Axis != 1 && !FullHeightRanges(project)) {
            // With the press at y = 200, a pointer at 205 keeps the full band, and one at 210
            // spans from the pressed value to the pointer's. Coming back towards the press row
            // restores the full band.
            if (std::abs(y - MousePress.mp_Y) >= kVerticalRangePixels) {
                range.ri_Top = RangeDrag.rd_PressValue;
                range.ri_Bottom = v;
            } else {
                range.ri_Top = kFullHeightTop;
                range.ri_Bottom = kFullHeightBottom;
            }
        }
        const int32_t t = TrackIndexAt(project, x, y);
        // First move after a new cursor. The live range gets back the channels it was drawn with,
        // so that replacing it erases the right area, while the new range starts with the
        // pointer's track alone.
        if (project->pi_RangeInfo.ri_StartChannel == -1 && project->pi_RangeInfo.ri_EndChannel == -1) {
            project->pi_RangeInfo.ri_StartChannel = 0;
            project->pi_RangeInfo.ri_EndChannel = project->pi_Mode - 1;
            range.ri_StartChannel = range.ri_EndChannel = t;
        } else if (t >= 0) {
            // Tracks are only added during the drag; going back over them does not take them out
            // again.
            range.ri_StartChannel = std::min(range.ri_StartChannel, t);
            range.ri_EndChannel = std::max(range.ri_EndChannel, t);
        }
        SetRange(project, range);
        return;
    }
    // With Shift latched or Ctrl down the grabbed range moves as a whole; a plain drag leaves it
    // alone until the pointer gets out of it.
    if (accShift || (flags & MOUSE_CONTROL)) {
        MoveWholeRange(project, view, g, x);
        return;
    }
    LeaveRangeFromInside(project, x, y, g, v);
}

void RangeViewMouseUp(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags)
{
    if (!project)
        return;
    PencilUp(project);
    NormaliseAllRanges();
    RefreshCurrentUndoProjekt(project);
    const int ruler = ResetRulerDrag(project, x, y);
    // A header slider's knob drag ends with the release; the window redraws what it moved.
    const bool sliderEnded = SliderDrag.sd_Slider != nullptr;
    if (sliderEnded) {
        ViewWindow().EndHeaderSliderDrag(project);
        SliderDrag = SliderDragState{};
    }
    // A release that ended a ruler or slider drag must not also finish a range, marker or object
    // drag.
    if (ruler < 0 && !sliderEnded) {
        if (RangeDrag.rd_DropSource) {
            CompletePendingDrop(project, kDropBackColour, true);
        }
        if (RangeDrag.rd_Marker) {
            PlayListEntry* marker = RangeDrag.rd_Marker;
            if (!RangeDrag.rd_Extend) {
                // The marker's position may have changed during the drag, so it is taken out and
                // inserted again to keep the list in order.
                RemoveNode(&marker->pl_Node);
                InsertCursorSorted(project, marker);
                RangeInfo cursor = project->pi_RangeInfo;
                cursor.ri_Left = cursor.ri_Right = marker->pl_From;
                SetRange(project, cursor);
            }
            ProjektViews().RangeChanged(project, project->pi_RangeInfo, 1);
            RenumberCDMarkers(project);
            ProjektViews().MarkersChanged(project);
            RangeDrag.rd_Marker = nullptr;
            RangeDrag.rd_MarkerView = nullptr;
            RangeDragRunning = 0;
            return;
        }
        // A CD track drag is finished with the range's left edge as its new place. EndRangeDrag is
        // not run for it, since its click test could collapse the range.
        if (RangeDrag.rd_CDDrag) {
            EndCDTrackDrag(project, project->pi_RangeInfo.ri_Left);
            RangeDrag.rd_CDDrag = 0;
        } else if (OldMouseMode()) {
            if (VipObjectTool(project))
                EndRightDrag(project, x, y, flags);
            else
                EndRangeDrag(project, x, y);
        } else if (VipObjectTool(project)) {
            EndRightDrag(project, x, y, flags);
            // The press cleared rd_Begun for an object tool, so a set flag means BeginRangeDrag
            // ran since then, and the range needs its own ending as well.
            if (RangeDrag.rd_Begun) {
                EndRangeDrag(project, x, y);
                RangeDrag.rd_Begun = 0;
            }
        } else {
            EndRangeDrag(project, x, y);
        }
    }
    RangeDragRunning = 0;
}

void EndRangeDrag(ProjektInfo* project, int32_t x, int32_t y)
{
    if (!project)
        return;
    RangeInfo& r = project->pi_RangeInfo;
    // Unsigned subtraction gives the right difference even when the millisecond counter wrapped
    // around between press and release.
    const uint32_t elapsed = ViewMouseClock() - MousePress.mp_Time;
    const int32_t moved = std::abs(x - MousePress.mp_X);
    TrackSectionView* view = FindTrackViewAt(project, x, y);
    bool ordered = false;
    if (OldMouseMode()) {
        // Old mode: a release after 100 ms or more, or 10 pixels or more away, ends a drag;
        // anything shorter collapses the range to its left edge.
        if (elapsed >= kShortClickMs || moved > kShortClickPixels - 1) {
            ordered = true;
        } else {
            InvertRange(project);
            r.ri_Right = r.ri_Left;
            InvertRange(project);
        }
    } else {
        const bool exact = x == MousePress.mp_X;
        // An unmoved pointer counts as a click however long the button was held. Pressed at x =
        // 300, a release at 305 after 60 ms is a click, at 305 after 150 ms a drag, at 300 after
        // two seconds a click.
        const bool shortClick = view && !RangeDrag.rd_Extend
                                && ((elapsed < kShortClickMs && moved < kShortClickPixels) || exact);
        if (shortClick) {
            InvertRange(project);
            project->pi_PrevRangeInfo = r;
            // Matters for a press inside an existing range, which left the range standing:
            // released unmoved, it becomes a cursor at the pointer. After a small movement the
            // left edge is kept.
            if (exact)
                r.ri_Left = SnapRangePosition(project, view, PixelToSample(view, x));
            r.ri_Right = r.ri_Left;
            InvertRange(project);
        } else {
            ordered = true;
        }
    }
    if (ordered && r.ri_Right < r.ri_Left)
        std::swap(r.ri_Left, r.ri_Right);
    // A cursor's value band is left alone; only a range with some width gets its band put in
    // order.
    if (r.ri_Left != r.ri_Right && r.ri_Bottom > r.ri_Top)
        std::swap(r.ri_Bottom, r.ri_Top);
    RangeDragRunning = 0;
    ProjektViews().RangeChanged(project, project->pi_RangeInfo, 1);
}

// Does one step of scrolling or widening while the pointer is beside the pressed view. The step
// grows with the distance from the edge, and the first track's view serves as the master that the
// other tracks are copied from.
void RangeViewAutoScroll()
{
    ProjektInfo* project = MousePress.mp_Projekt;
    TrackSectionView* pressed = MousePress.mp_View;
    if (!MousePress.mp_Active || !project || !pressed)
        return;
    if (ProjektObjectDef(project) & kNoEdgeScroll)
        return;
    if (ObjectLassoRunning())
        return;
    int32_t x = 0, y = 0;
    if (!ViewWindow().PointerInWindow(MousePress.mp_Window, &x, &y))
        return;
    int section = -1;
    SampleInfo* first = FirstChannel(project);
    // Finds which of the three sections the pressed view belongs to by comparing addresses. A view
    // no longer found among the project's tracks ends the call.
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
        for (int s = 0; s < 3; ++s)
            if (&t->si_DisplayViews[s] == pressed)
                section = s;
    if (section < 0 || !first)
        return;
    // Over another track view the pointer is selecting tracks or another section, not pulling at
    // the edge.
    if (TrackSectionView* under = FindTrackViewAt(project, x, y); under && under != pressed)
        return;
    const int32_t viewWidth = pressed->tsv_Width;
    if (viewWidth <= 0)
        return;
    const int32_t right = pressed->tsv_Left + pressed->tsv_Width;
    int32_t dx;
    bool toLeft;
    if (x < pressed->tsv_Left) {
        dx = pressed->tsv_Left - x;
        toLeft = true;
    } else if (x > right) {
        dx = x - right;
        toLeft = false;
    } else {
        return;
    }
    const int64_t w = int64_t(pressed->tsv_LastSample) - pressed->tsv_FirstSample;
    TrackSectionView& master = first->si_DisplayViews[section];
    const int64_t len = project->pi_Length;
    const bool ctrlNow = ViewWindow().CtrlHeldNow();
    const bool ctrlAtPress = MousePress.mp_Modifiers & kPressCtrl;
    const bool ranging = RangeDragRunning != 0;

    // Ctrl held now but not at the press widens the view; in every other case the view scrolls.
    if (ctrlAtPress || !ctrlNow) {
        // Twice the pointer's distance, converted to samples: 10 pixels outside a view of 800
        // pixels showing 80000 samples gives 10 * 80000 * 2 / 800 = 2000. The product is formed in
        // 64 bits.
        int64_t step = int64_t(dx) * w * 2 / viewWidth;
        // Limited to what is left before the start or after the end, so the visible span keeps its
        // width; at the limit the step is 0 and nothing is redrawn.
        if (toLeft)
            step = std::min<int64_t>(step, master.tsv_FirstSample);
        else
            step = std::min<int64_t>(step, std::max<int64_t>(0, len - master.tsv_LastSample));
        if (step <= 0)
            return;
        const int64_t signedStep = toLeft ? -step : step;
        // An object drag's inverted outlines must not scroll with the picture.
        HideObjectDragFeedback();
        if (ranging) {
            RangeInfo range = project->pi_RangeInfo;
            // A drag without modifiers sizes the range, so only its moving edge goes along. With a
            // modifier the whole range moves and stops at the project's ends with its width kept.
            if (MousePress.mp_Modifiers == 0) {
                range.ri_Right = static_cast<int32_t>(range.ri_Right + signedStep);
            } else {
                const int64_t move = toLeft ? -std::min<int64_t>(step, range.ri_Left)
                                            : std::min<int64_t>(step, std::max<int64_t>(0, len - range.ri_Right));
                range.ri_Left = static_cast<int32_t>(range.ri_Left + move);
                range.ri_Right = static_cast<int32_t>(range.ri_Right + move);
            }
            // The anchor goes to the edge the view will have after the step. The master is shifted
            // only below, hence the added step; otherwise the next move would measure from a place
            // already scrolled away.
            RangeDrag.rd_Anchor = static_cast<int32_t>(toLeft ? master.tsv_FirstSample + signedStep
                                                              : master.tsv_LastSample + signedStep);
            SetRange(project, range);
        }
        master.tsv_FirstSample = static_cast<int32_t>(master.tsv_FirstSample + signedStep);
        master.tsv_LastSample = static_cast<int32_t>(master.tsv_LastSample + signedStep);
    } else {
        // Each side grows by this amount: with the same 10 pixels, 800 pixels and 80000 samples it
        // is 1500, held at the project's start and end.
        const int64_t step = static_cast<int64_t>(std::trunc(double(dx) * double(w) * 1.5 / viewWidth));
        if (step <= 0)
            return;
        HideObjectDragFeedback();
        master.tsv_FirstSample = static_cast<int32_t>(std::max<int64_t>(0, master.tsv_FirstSample - step));
        master.tsv_LastSample = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(0, len - 1),
                                                                       master.tsv_LastSample + step));
        if (ranging) {
            RangeInfo range = project->pi_RangeInfo;
            // The master has already been widened here, so the range's moving edge reaches the new
            // edge of the view.
            range.ri_Right = toLeft ? master.tsv_FirstSample : master.tsv_LastSample;
            SetRange(project, range);
        }
    }
    ReportVisibleRange(project);
    // The master's new span has to reach the other tracks before the redraw, or they would be
    // drawn at the old position.
    CopySectionSettingsToAllTracks(project, section);
    RedrawChangedViews(project);
    // The objects follow the scrolled view, their outlines drawn on its new picture.
    if (!ranging && (ctrlAtPress || !ctrlNow))
        ObjectMouseMove(project, toLeft ? pressed->tsv_Left + 1 : right - 1, pressed->tsv_Top + 1, 0, 0);
    // Counterpart of HideObjectDragFeedback above; it comes last so that the outlines are inverted
    // on the finished picture.
    ShowObjectDragFeedback();
}

void RightButtonDown(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags)
{
    if (!project)
        return;
    if (SectionIndexAt(project, x, y) >= 0) {
        RulerRightButtonDown(project, x, y);
        return;
    }
    // While scrubbing, the left button sets the range's start and the right button its end.
    if (PlayingWhileHeld()) {
        SetRangeEndAtPlayPosition(project, x, y);
        return;
    }
    // A right drag in a wave can carry its range into a VIP as well; EndRightDrag completes it.
    if (IsWave(project)) {
        RangeDrag.rd_DropSource = project;
        return;
    }
    RangeDrag.rd_Begun = 0;
    ObjectMouseDown(project, x, y, flags, 0);
}

void EndRightDrag(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags)
{
    // In a left release RangeViewMouseUp has already completed the drop and cleared the source, so
    // it is not inserted twice.
    if (RangeDrag.rd_DropSource)
        CompletePendingDrop(project, 0, false);
    ResetRulerDrag(project, x, y);
    ObjectMouseUp(project, x, y, flags);
}

void LeftDoubleClick(ProjektInfo* project, int32_t x, int32_t y)
{
    if (!project)
        return;
    ResetRulerDrag(project, x, y);
    if (ObjectDoubleClick(project, x, y, 0))
        return;
    if (HeaderSliderDoubleClick(project, x, y))
        return;
    if (SectionIndexAt(project, x, y) >= 0) {
        RulerDoubleClick(project, x, y);
        return;
    }
    if (VipObjectTool(project) && !(Settings.MouseMode & kUniversalBit)) {
        ObjectDoubleClick(project, x, y, 0);
        return;
    }
    TrackSectionView* view = FindTrackViewAt(project, x, y);
    if (!view)
        return;
    if (OldMouseMode()) {
        project->pi_PrevRangeInfo = project->pi_RangeInfo;
    } else {
        // The double click's first press made a cursor: the range before it counts.
        InvertRange(project);
        project->pi_RangeInfo = project->pi_PrevRangeInfo;
        InvertRange(project);
    }
    const RangeInfo& r = project->pi_RangeInfo;
    const int32_t c = PixelToSample(view, x);
    const float v = PixelToValue(view, y);
    // Tested against the range chosen just above, with the same strict comparisons as a press.
    const bool inside = r.ri_Left < c && c < r.ri_Right && r.ri_Bottom < v && v < r.ri_Top;
    const bool partlyHidden = r.ri_Left < view->tsv_FirstSample || r.ri_Right > view->tsv_LastSample;
    // With the view at 0 to 1000 and a range of 800 to 1500, a double click at 900 shows the range
    // as the view and then leaves a cursor at 800. If the range is fully visible, or the click is
    // outside it, the view zooms out.
    if (inside && partlyHidden) {
        ShowRangeAsView(project, 1);
        RangeInfo cursor = project->pi_RangeInfo;
        cursor.ri_Right = cursor.ri_Left;
        SetRange(project, cursor);
    } else {
        ZoomOut(project);
    }
}

void SetRangeStartAtPlayPosition(ProjektInfo* project, int32_t x, int32_t y)
{
    if (!project || !FindTrackViewAt(project, x, y) || !PlayActive)
        return;
    const int32_t p = GetPlayPosition(project);
    if (p < 0)
        return;
    RangeInfo range = project->pi_RangeInfo;
    const bool empty = range.ri_Left == range.ri_Right;
    // Playing backwards, only a position before the right edge of a real range is taken; a cursor
    // stays as it is.
    if (project->pi_PlayMode & kPlayBackward) {
        if (empty || p >= range.ri_Right)
            return;
        range.ri_Left = p;
    } else {
        // Playing forwards past the right edge, or with only a cursor, both edges go to the play
        // position. For a range of 100 to 500, p = 300 gives 300 to 500 and p = 700 gives a cursor
        // at 700.
        if (empty || p >= range.ri_Right)
            range.ri_Right = p;
        range.ri_Left = p;
    }
    // The drag flag is off just for this SetRange call and is then given back, since the press
    // that led here has already started a drag.
    const int32_t running = RangeDragRunning;
    RangeDragRunning = 0;
    SetRange(project, range);
    RangeDragRunning = running;
}

void SetRangeEndAtPlayPosition(ProjektInfo* project, int32_t x, int32_t y)
{
    if (!project || !FindTrackViewAt(project, x, y) || !PlayActive)
        return;
    const int32_t p = GetPlayPosition(project);
    if (p < 0)
        return;
    RangeInfo range = project->pi_RangeInfo;
    const bool empty = range.ri_Left == range.ri_Right;
    if (project->pi_PlayMode & kPlayBackward) {
        if (empty || p >= range.ri_Right)
            return;
        range.ri_Left = p;
    } else if (!empty) {
        // The end follows the play position. If that lies at or before the start, the range
        // collapses to a cursor there: 400 to 900 with p = 300 becomes 300 to 300.
        range.ri_Right = p;
        if (range.ri_Left >= p)
            range.ri_Left = p;
    } else if (range.ri_Left < p) {
        range.ri_Right = p;
    }
    SetRange(project, range);
}

// Returns -1 when there is no track to drop on, 0 when a channel does not fit, and 1 when the
// outline has been drawn. With -1 the last target stays in force.
int DragWaveRangeOverVip(ProjektInfo* source, ProjektInfo* vip, int32_t x, int32_t y)
{
    if (!source || !vip)
        return -1;
    const int32_t track = TrackIndexAt(vip, x, y);
    TrackSectionView* view = FindTrackViewAt(vip, x, y);
    if (track < 0 || !view)
        return -1;
    // A channel of the source and the VIP track it would land on, in order: interleaved stereo
    // goes only into an interleaved stereo track.
    int32_t channel = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(source->pi_Samples)) {
        // Source channel 0 is compared with the pointed track, channel 1 with the next, and so on.
        // Running out of VIP tracks ends the check without refusing the drop.
        SampleInfo* t = GetProjektSample(vip, track + channel++);
        if (!t)
            break;
        if ((s->si_Flags & MEM_STEREO) && !(t->si_Flags & MEM_STEREO)) {
            ViewWindow().SetDropFeedback(1);
            // Nothing else is changed on a refusal, so an earlier outline stays and
            // CompletePendingDrop can still erase it.
            RangeDrag.rd_Incompatible = 1;
            return 0;
        }
    }
    ResetDropFeedback();
    // The old outline has to go before the fields below describe the new one.
    EraseDropOutline();
    const RangeInfo& r = source->pi_RangeInfo;
    // The source's drag is still running, so its edges may be reversed at this point.
    RangeDrag.rd_ClipStart = std::min(r.ri_Left, r.ri_Right);
    RangeDrag.rd_ClipEnd = std::max(r.ri_Left, r.ri_Right);
    RangeDrag.rd_ClipTracks = source->pi_Mode;
    RangeDrag.rd_DropVip = vip;
    RangeDrag.rd_DropView = view;
    RangeDrag.rd_DropTrack = track;
    RangeDrag.rd_DropPos = PixelToSample(view, x);
    ViewWindow().DrawDropOutline(vip, track, RangeDrag.rd_ClipTracks, RangeDrag.rd_DropPos,
                                 RangeDrag.rd_DropPos + (RangeDrag.rd_ClipEnd - RangeDrag.rd_ClipStart));
    return 1;
}

// Cursor shapes ---------------------------------------------------------------------------------

namespace {

// Finds the first object under the pointer and checks its handles in order: the start and fade-in,
// the end and fade-out, then the volume handle. Universal mode gives the upper half of a view to
// the range arrow.
ViewCursor ObjectCursor(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t x, int32_t y)
{
    const bool upperHalf = y < view->tsv_Top + view->tsv_Height / 2;
    const bool universal = Settings.MouseMode & kUniversalBit;
    const int32_t sample = PixelToSample(view, x);
    const float value = PixelToValue(view, y);
    // Size of the handles in pixels, across and down; pi_ObjectView makes them larger.
    const int32_t tx = project->pi_ObjectView ? 8 : 4;
    const int32_t ty = project->pi_ObjectView ? 10 : 6;
    const int32_t bottom = view->tsv_Top + view->tsv_Height;
    const bool volumeLine = track->si_TrackFlags & 0x2000;
    const bool fadeLines = track->si_TrackFlags & 0x1000;
    PlayListEntry* previous = nullptr;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        (void)previous;
        previous = o;
        if (!(o->pl_ObjFlags & 0x1) || sample < o->pl_Pos || sample > o->pl_EffEnd - 1)
            continue;
        // Shifts the volume onto the view's signed value scale: 32768 lies at 0 and 65535 at
        // 32767. Without a volume line the top of the scale is used.
        const int32_t lineValue = volumeLine ? o->pl_Volume - 32768 : 32767;
        // Above its line the pointer does not touch the object, so the search goes on.
        if (value > lineValue)
            continue;
        const int32_t line = ValueToPixel(view, lineValue);
        // The object's start is grabbed at the bottom of the view, the end of its fade-in up at
        // the volume line.
        if ((x < SampleToPixel(view, o->pl_Pos) + tx && y > bottom - ty)
            || (fadeLines && x < SampleToPixel(view, o->pl_Pos + o->pl_FadeIn) + tx && y < line + ty))
            return ViewCursor::SizeHorizontal;
        const int32_t fadeOutPixel = SampleToPixel(view, o->pl_PosEnd - o->pl_FadeOut);
        if ((SampleToPixel(view, o->pl_PosEnd) - x < tx && y > bottom - ty)
            || (fadeLines && fadeOutPixel - x >= 0 && fadeOutPixel - x < tx && y < line + ty))
            return ViewCursor::SizeHorizontal;
        if (volumeLine) {
            PlayListEntry* next = reinterpret_cast<PlayListEntry*>(NextNode(&o->pl_Node));
            // The volume handle sits in the middle of the part that is visible, between the fades
            // and not covered by the next object. From 1000 to 3000 it is at sample 2000, so it
            // moves along as the view scrolls.
            const int64_t a = std::max<int64_t>(int64_t(o->pl_Pos) + o->pl_FadeIn, view->tsv_FirstSample);
            int64_t b = int64_t(o->pl_PosEnd) - o->pl_FadeOut;
            if (next)
                b = std::min<int64_t>(b, next->pl_Pos);
            b = std::min<int64_t>(b, view->tsv_LastSample);
            const int32_t m = SampleToPixel(view, static_cast<int32_t>(a + (b - a) / 2));
            if (x - m >= 0 && x - m < tx && y < line + ty)
                return ViewCursor::SizeVertical;
        }
        return upperHalf && universal ? ViewCursor::RangeArrow : ViewCursor::Move;
    }
    return upperHalf && universal ? ViewCursor::RangeArrow : ViewCursor::Default;
}

}  // namespace

ViewCursor ViewCursorAt(ProjektInfo* project, int32_t x, int32_t y)
{
    if (!project)
        return ViewCursor::Default;
    // A running marker drag keeps the sizing shape even when the pointer gets ahead of the marker.
    if (FindMarkerAt(project, x, y, 0, 1) || RangeDrag.rd_Marker)
        return ViewCursor::SizeHorizontal;
    ShowPointerTrack(project, x, y);
    TrackSectionView* view = FindTrackViewAt(project, x, y);
    if (view && PlayWhileHeld)
        return ViewCursor::SizeHorizontal;
    const int32_t mode = Settings.MouseMode;
    if (view) {
        if (WaveDrawing(project) || (IsVip(project) && (mode == 32 || mode == 64)))
            return ViewCursor::Pencil;
        if (IsVip(project) && mode == 4)
            return ViewCursor::CurvePoint;
    }
    const int32_t section = SectionIndexAt(project, x, y);
    // Sections from 3 on are the time rulers, so section - 3 gives both the ruler and the display
    // view it controls.
    if (section >= 3) {
        // The thumb's edges of the time ruler: the edge drag resizes the view.
        TrackSectionView ruler = project->pi_TimeRulers[section - 3];
        SampleInfo* first = GetProjektSample(project, project->pi_VisibleStartChannels[section - 3]);
        if (!first)
            return ViewCursor::Default;
        // ruler is a local copy, stretched over the whole project so that the visible span can be
        // converted to the thumb's pixels without changing the real ruler.
        ruler.tsv_FirstSample = 0;
        ruler.tsv_LastSample = project->pi_Length;
        const TrackSectionView& shown = first->si_DisplayViews[section - 3];
        int32_t h = SampleToPixel(&ruler, shown.tsv_FirstSample);
        int32_t l = SampleToPixel(&ruler, shown.tsv_LastSample);
        int32_t c = 3;
        // A thumb narrower than 8 pixels is widened: with h = 100 and l = 103, m is 5, both edges
        // are computed again and the right one is moved out by 5. The grab zones shrink as well,
        // which leaves room between them.
        if (const int32_t m = h - l + 8; m > 0) {
            h = SampleToPixelInWidth(&ruler, shown.tsv_FirstSample, m);
            l = SampleToPixelInWidth(&ruler, shown.tsv_LastSample, m) + m;
            c = 2;
        }
        // Each zone reaches one pixel outside the thumb. With c = 3, h = 100 and l = 300 they
        // cover 99 to 102 and 298 to 301.
        if ((x >= h - 1 && x < h + c) || (x > l - c && x <= l + 1))
            return ViewCursor::SizeHorizontal;
        return ViewCursor::Default;
    }
    if (!view || !IsVip(project))
        return ViewCursor::Default;
    const int32_t track = TrackIndexAt(project, x, y);
    SampleInfo* t = GetProjektSample(project, track);
    // Objects shape the pointer only in modes with this bit, and not during a lasso, whose pointer
    // merely passes over them.
    if ((mode & 0x2) && t && !ObjectLassoRunning()) {
        const ViewCursor shape = ObjectCursor(project, t, view, x, y);
        if (shape != ViewCursor::Default)
            return shape;
    }
    if (mode & kRangeMode)
        return ViewCursor::RangeArrow;
    return ViewCursor::Default;
}
