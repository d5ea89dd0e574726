/*
 * Turns mouse presses, moves and double clicks on the rulers of a section into scrolling and
 * zooming of its view. A press finds the ruler under the pointer, makes its section active and
 * either pages at once or arms a drag in RulerDragInfo, which RulerDrag then carries on until
 * ResetRulerDrag clears it. Pointer positions become samples, values or tracks through a mapping
 * record laid over the ruler's rectangle. Wave value bands and time intervals are written to the
 * first track's view and copied from there to the other tracks, while a VIP's visible tracks are
 * kept in the project itself.
 */
#include "shell/SectionRulers.h"

#include "edit/EditHooks.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "shell/ProjektLayout.h"
#include "shell/ProjektTitle.h"
#include "shell/RangeInfo.h"
#include "shell/RangeMoves.h"
#include "shell/TrackHeaders.h"
#include "store/Settings.h"
#include "shell/ViewHitTest.h"
#include "shell/Zoom.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"
#include "shell/ViewWindow.h"

#include <algorithm>
#include <cmath>

// Shared by the press, move and release handlers. rd_Last holds an x for a horizontal ruler and a
// y for a vertical one, so it means something only together with rd_Ruler.
RulerDragState RulerDragInfo;

namespace {

// Usable checks this result for null at the mouse entry points; the helpers behind them
// dereference it without a test.
SampleInfo* FirstTrack(const ProjektInfo* project)
{
    return ListFirst<SampleInfo>(&project->pi_Samples);
}

// The drag functions read the section back from pi_ActiveDisplay, so a press has to come through
// here before a drag can start.
void MakeActive(ProjektInfo* project, int section)
{
    project->pi_ActiveDisplay = section;
    MarkActiveDisplaySection(project);
}

void RedrawButton(ProjektInfo* project, WindowButton* button)
{
    ViewWindow().RedrawWindowButton(project, button);
}

// Rounds toward zero, so -3.7 becomes -3, and limits the result to the 32-bit range, because
// casting a larger double would be undefined.
int32_t Trunc(double v)
{
    return static_cast<int32_t>(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

// The thumb of a vertical ruler in pixels: t1 <= t2. A wave project's band values are
// truncated to whole values on the way (the mapping takes integers).
void ValueThumb(const ProjektInfo* project, int section, int32_t* t1, int32_t* t2)
{
    const TrackSectionView map = ValueRulerMapping(project, section);
    int32_t top, bottom;
    if (IsVip(project)) {
        // Tracks count downward while the mapping has pi_Mode at its top and 0 at its bottom, so
        // an index is mirrored: with 10 tracks, a visible run from 2 to 6 becomes the values 8 and
        // 4.
        top = project->pi_Mode - project->pi_VisibleStartChannels[section];
        bottom = project->pi_Mode - project->pi_VisibleEndChannels[section];
    } else {
        const TrackSectionView& v = FirstTrack(project)->si_DisplayViews[section];
        top = Trunc(v.tsv_TopValue);
        bottom = Trunc(v.tsv_BottomValue);
    }
    const int32_t a = ValueToPixel(&map, top), b = ValueToPixel(&map, bottom);
    *t1 = std::min(a, b);
    *t2 = std::max(a, b);
}

// The finishing steps of a drag on a horizontal ruler.
void FinishHorizontalDrag(ProjektInfo* project)
{
    ReportVisibleRange(project);
    // The drag has changed only the first track's view; the others take it over here, ahead of the
    // redraw.
    CopySectionSettingsToAllTracks(project, project->pi_ActiveDisplay);
    RedrawChangedViews(project);
    // While playback follows softly, the cursor follows the view: it jumps to its middle.
    if (PlayActive && (Settings.Flags & FLAG_PLAYPARAM_1) && !(Settings.Flags & FLAG_PLAYPARAM_2)) {
        const TrackSectionView* v = ActiveSectionView(project);
        // Starts from a copy of the present range, so only the two ends differ in what
        // SetRangeInfo receives.
        RangeInfo next = project->pi_RangeInfo;
        // Both ends get the same sample, which leaves a plain cursor: a view of 1000 to 3000 puts
        // it at 2000. Halving the difference avoids adding two large sample numbers.
        next.ri_Left = next.ri_Right = v->tsv_FirstSample + (v->tsv_LastSample - v->tsv_FirstSample) / 2;
        SetRangeInfo(project, &project->pi_RangeInfo, &next, 1);
        NotifyPartnersRangeStart(project);
        RestartPlay(project);
    }
}

// Moves the band by the pointer's way since the previous move and keeps its height. At either
// limit of the first track's value range the band is laid against that limit instead.
void DragValueRulerWave(ProjektInfo* project, int32_t y)
{
    const int s = project->pi_ActiveDisplay;
    SampleInfo* first = FirstTrack(project);
    TrackSectionView& v = first->si_DisplayViews[s];
    const TrackSectionView map = ValueRulerMapping(project, s);
    const int32_t d = RulerDragInfo.rd_Last;
    if (y == d)
        return;
    const double mx = first->si_MaxValue, mn = first->si_MinValue;
    const double top = v.tsv_TopValue, bottom = v.tsv_BottomValue;
    const int32_t height = Trunc(top - bottom);
    const int32_t D = y - d;
    if (D > 0) {
        // The top pixel of the ruler stands for si_MaxValue, so the drop in value D pixels below
        // it is the distance to move. If that pixel maps to 90 and the maximum is 100, f is 10.
        const double f = mx - Trunc(PixelToValue(&map, map.tsv_Top + D));
        if (bottom - f > mn) {
            v.tsv_TopValue = static_cast<float>(top - f);
            v.tsv_BottomValue = static_cast<float>(bottom - f);
        } else {
            v.tsv_BottomValue = static_cast<float>(mn);
            v.tsv_TopValue = static_cast<float>(mn + height);
        }
    } else {
        // D is negative here, so the same distance is measured from the top with its sign turned,
        // and the band moves up by it.
        const double f = mx - Trunc(PixelToValue(&map, map.tsv_Top - D));
        if (top + f >= mx) {
            v.tsv_TopValue = static_cast<float>(mx);
            v.tsv_BottomValue = static_cast<float>(mx - height);
        } else {
            v.tsv_TopValue = static_cast<float>(top + f);
            v.tsv_BottomValue = static_cast<float>(bottom + f);
        }
    }
    // The next move counts from here, even when the band has stopped at a limit; turning the
    // pointer back therefore moves the band at once.
    RulerDragInfo.rd_Last = y;
    CopySectionSettingsToAllTracks(project, s);
    RedrawChangedViews(project);
}

// Works out the first visible track anew from the one at the press. Tracks are whole numbers, so
// adding up many small moves would add up their rounding as well.
void DragValueRulerVip(ProjektInfo* project, int32_t y)
{
    const int s = project->pi_ActiveDisplay;
    const TrackSectionView map = ValueRulerMapping(project, s);
    const int32_t mode = project->pi_Mode;
    const int32_t s0 = RulerDragInfo.rd_StartTrack;
    const int32_t start = project->pi_VisibleStartChannels[s];
    // The drag keeps this difference between start and end, and the end may reach pi_Mode at most.
    const int32_t n = project->pi_VisibleEndChannels[s] - start;
    // Measured from the press: the last coordinate stays the press's.
    const int32_t D = y - RulerDragInfo.rd_Last;
    int32_t next;
    if (D >= 0) {
        const int32_t v = Trunc(PixelToValue(&map, map.tsv_Top + D));
        // With 10 tracks, a start of 2 at the press and a pointer value of 7, the new start is 5.
        // With a start of 5 and n of 4 it would be 8, which the limit below brings back to 6.
        next = s0 + mode - v;
        if (next + n > mode)
            next = mode - n;
    } else {
        const int32_t v = Trunc(PixelToValue(&map, map.tsv_Top - D));
        next = std::max(0, s0 + v - mode);
    }
    // Nothing is stored or redrawn until the pointer has moved far enough to change the start
    // track.
    if (next == start)
        return;
    project->pi_VisibleStartChannels[s] = next;
    project->pi_VisibleEndChannels[s] = next + n;
    RedrawProjekt(project);
}

// Computes a new interval a to b from the present one according to the edge mode, then stores it
// in the first track's view. The arithmetic is 64-bit because doubling the anchor can exceed 32
// bits.
void DragTimeRuler(ProjektInfo* project, int32_t x, uint32_t mouseFlags)
{
    const int s = project->pi_ActiveDisplay;
    TrackSectionView& v = FirstTrack(project)->si_DisplayViews[s];
    const TrackSectionView map = TimeRulerMapping(project, s);
    const int64_t len = map.tsv_LastSample;
    const int64_t first = v.tsv_FirstSample, last = v.tsv_LastSample;
    // The anchor about which the edge modes mirror the opposite edge. It is taken anew at each
    // move, so pressing or releasing Ctrl during a drag changes it.
    const int64_t f = (mouseFlags & MOUSE_CONTROL) ? project->pi_RangeInfo.ri_Left : first + (last - first) / 2;
    const int32_t d = RulerDragInfo.rd_Last;
    if (x == d)
        return;
    const int64_t P = PixelToSample(&map, x);
    int64_t a = first, b = last;
    switch (RulerDragInfo.rd_EdgeMode) {
    case RULER_THUMB: {
        const int32_t D = x - d;
        if (D > 0) {
            // The mapping begins with sample 0 at its left, so the sample found D pixels from
            // there is the distance itself.
            const int64_t delta = PixelToSample(&map, map.tsv_Left + D);
            if (last + delta < len) {
                a = first + delta;
                b = last + delta;
            } else {
                // At the end of the project the interval keeps its length: 1000 to 3000 moved by
                // 500 in a length of 3200 gives 1200 to 3200, not 1500 to 3500.
                b = len;
                a = len - (last - first);
            }
        } else {
            const int64_t delta = PixelToSample(&map, map.tsv_Left - D);
            if (first - delta <= 0) {
                b = last - first;
                a = 0;
            } else {
                a = first - delta;
                b = last - delta;
            }
        }
        break;
    }
    case RULER_LEFT_EDGE:
        // Acts only while the pointer is left of the anchor. For a view of 1000 to 3000 with its
        // anchor at 2000, a pointer at 500 gives 500 to 3500, the right end being cut at the
        // length.
        if (P < f) {
            a = P >= last ? last - 8 : P;
            b = std::min(2 * f - a, len);
        }
        break;
    case RULER_RIGHT_EDGE:
        if (P > f) {
            b = P <= first ? first + 8 : P;
            a = std::max<int64_t>(2 * f - b, 0);
        } else if (x < d) {
            a = std::max<int64_t>(std::min(P, last - 8), 0);
        }
        break;
    case RULER_LEFT_ONLY:
        // At least 8 samples stay visible: with the right edge at 3000, a pointer at 2999 gives
        // 2992.
        a = std::max<int64_t>(std::min(P, last - 8), 0);
        break;
    case RULER_RIGHT_ONLY:
        b = std::min(std::max(P, first + 8), len);
        break;
    default:
        break;
    }
    v.tsv_FirstSample = static_cast<int32_t>(std::clamp<int64_t>(a, INT32_MIN, INT32_MAX));
    v.tsv_LastSample = static_cast<int32_t>(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX));
    RulerDragInfo.rd_Last = x;
    FinishHorizontalDrag(project);
}

// The precondition for the drag and thumb helpers: a project with a first track and a positive
// pi_Mode.
bool Usable(const ProjektInfo* project)
{
    return project && FirstTrack(project) && project->pi_Mode > 0;
}

} // namespace

// Only the ruler's rectangle is copied; the interval always starts at 0, so pixel distances from
// the left edge convert directly into sample distances.
TrackSectionView TimeRulerMapping(const ProjektInfo* project, int section)
{
    TrackSectionView map{};
    const TrackSectionView& r = project->pi_TimeRulers[std::clamp(section, 0, 2)];
    map.tsv_Left = r.tsv_Left;
    map.tsv_Width = r.tsv_Width;
    map.tsv_Top = r.tsv_Top;
    map.tsv_Height = r.tsv_Height;
    map.tsv_FirstSample = 0;
    map.tsv_LastSample = project->pi_Length;
    if (IsVip(project) && (ProjektObjectDef(project) & OD_SIDEBYSIDE))
        if (SampleInfo* first = FirstTrack(project))
            map.tsv_LastSample = first->si_ObjectCount;
    return map;
}

// The larger value lies at the top, so moving down the ruler lowers the value.
TrackSectionView ValueRulerMapping(const ProjektInfo* project, int section)
{
    TrackSectionView map{};
    const TrackSectionView& r = project->pi_ValueRulers[std::clamp(section, 0, 2)];
    map.tsv_Left = r.tsv_Left;
    map.tsv_Width = r.tsv_Width;
    map.tsv_Top = r.tsv_Top;
    map.tsv_Height = r.tsv_Height;
    if (IsVip(project)) {
        map.tsv_TopValue = static_cast<float>(project->pi_Mode);
        map.tsv_BottomValue = 0.0f;
    } else if (SampleInfo* first = FirstTrack(project)) {
        map.tsv_TopValue = static_cast<float>(first->si_MaxValue);
        map.tsv_BottomValue = static_cast<float>(first->si_MinValue);
    }
    return map;
}

// The project needs a first track, which the mouse handlers ensure through Usable.
TimeThumb TimeRulerThumb(const ProjektInfo* project, int section)
{
    const TrackSectionView map = TimeRulerMapping(project, section);
    const TrackSectionView& v = FirstTrack(project)->si_DisplayViews[section];
    TimeThumb t{SampleToPixel(&map, v.tsv_FirstSample), SampleToPixel(&map, v.tsv_LastSample), 3};
    // The number of pixels missing to a width of 8: edges at 100 and 103 give 5. Both edges are
    // then mapped again with that number, and the right one is moved out by it. A width of exactly
    // 8 gives 0 and stays as it is.
    const int32_t m = t.h - t.l + 8;
    if (m > 0) {
        t.h = SampleToPixelInWidth(&map, v.tsv_FirstSample, m);
        t.l = SampleToPixelInWidth(&map, v.tsv_LastSample, m) + m;
        t.edge = 2;
    }
    return t;
}

int WindowButtonClick(ProjektInfo* project, int32_t x, int32_t y)
{
    if (!Usable(project))
        return 0;
    const int hit = SectionWindowButtonAt(project, x, y);
    if (hit < 0)
        return 0;
    // Buttons are numbered through all sections, four to each: hit 6 is button 2 of section 1,
    // which zooms in horizontally.
    const int section = hit / kSectionWindowButtons;
    WindowButton* button = &project->pi_WindowButtons[hit];
    // The zoom calls below receive no section, so the clicked one is made active beforehand.
    MakeActive(project, section);
    button->wb_State ^= 1;
    RedrawButton(project, button);
    switch (hit % kSectionWindowButtons) {
    case 0: VZoomIn(project); break;
    case 1: VZoomOut(project); break;
    case 2: ZoomIn(project); break;
    default: ZoomOut(project); break;
    }
    // Flipping the same bit a second time restores the state from before the click.
    button->wb_State ^= 1;
    RedrawButton(project, button);
    return 1;
}

int HeaderAndRulerMouseDown(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags)
{
    if (!Usable(project))
        return 0;
    if (WindowButtonClick(project, x, y))
        return 0;
    if (TrackHeaderPress(project, x, y, flags))
        return 1;
    // Ends a drag left over from an earlier press, since many presses below only page and arm
    // nothing.
    RulerDragInfo.rd_Active = 0;
    const int32_t s = SectionIndexAt(project, x, y);
    if (s < 0)
        return 0;
    RulerDragInfo.rd_Ruler = s;
    // Suits a horizontal ruler; a drag on a vertical one replaces it with y below.
    RulerDragInfo.rd_Last = x;
    if (s < 3) {
        MakeActive(project, s);
        int32_t t1, t2;
        ValueThumb(project, s, &t1, &t2);
        if (y < t1) {
            VScrollUp(project);
        } else if (y > t2) {
            VScrollDown(project);
        } else {
            RulerDragInfo.rd_Active = 1;
            RulerDragInfo.rd_Last = y;
            RulerDragInfo.rd_StartTrack = project->pi_VisibleStartChannels[s];
        }
        return 1;
    }
    // The default for a press inside the thumb, which also replaces the mode of an earlier drag;
    // the edge tests below may change it.
    RulerDragInfo.rd_EdgeMode = RULER_THUMB;
    MakeActive(project, s - 3);
    const TimeThumb t = TimeRulerThumb(project, s - 3);
    // The last pixel that does not page right. With t.l at 300 that is 301, or 305 if the thumb is
    // still narrower than 8; a press on the extra pixels is taken but starts no drag.
    const int32_t beyond = t.l - t.h < 8 ? t.l + 5 : t.l + 1;
    if (x < t.h - 1) {
        ScrollViewStepLeft(project, 0);
        return 1;
    }
    if (x > beyond) {
        ScrollViewStepRight(project, 0);
        return 1;
    }
    // With t.h at 100 and an edge of 3, the pixels 99 to 102 grip the left edge.
    if (x >= t.h - 1 && x < t.h + t.edge) {
        RulerDragInfo.rd_EdgeMode = RULER_LEFT_EDGE;
        RulerDragInfo.rd_Active = 1;
    }
    // On a narrow thumb the right edge wins over the left one.
    if (x > t.l - t.edge && x <= t.l + 1) {
        RulerDragInfo.rd_EdgeMode = RULER_RIGHT_EDGE;
        RulerDragInfo.rd_Active = 1;
    }
    if (x > t.h - 1 && x < t.l + 1)
        RulerDragInfo.rd_Active = 1;
    return 1;
}

// Answers 1 for a running drag even when the move leaves the view unchanged.
int RulerDrag(ProjektInfo* project, int32_t x, int32_t y, uint32_t mouseFlags)
{
    if (!Usable(project) || !RulerDragInfo.rd_Active || RulerDragInfo.rd_Ruler < 0)
        return 0;
    if (RulerDragInfo.rd_Ruler < 3) {
        if (IsVip(project))
            DragValueRulerVip(project, y);
        else
            DragValueRulerWave(project, y);
    } else {
        DragTimeRuler(project, x, mouseFlags);
    }
    return 1;
}

int32_t ResetRulerDrag(ProjektInfo* project, int32_t x, int32_t y)
{
    RulerDragInfo = RulerDragState{};
    return SectionIndexAt(project, x, y);
}

int RulerDoubleClick(ProjektInfo* project, int32_t x, int32_t y)
{
    // Drops the drag that the first press of the double click may have armed, so that later moves
    // do not continue it.
    RulerDragInfo = RulerDragState{};
    if (!Usable(project))
        return 0;
    const int32_t s = SectionIndexAt(project, x, y);
    if (s < 0)
        return 0;
    RulerDragInfo.rd_Last = x;
    RulerDragInfo.rd_Ruler = s;
    if (s < 3) {
        MakeActive(project, s);
        int32_t t1, t2;
        ValueThumb(project, s, &t1, &t2);
        if (y < t1)
            VScrollUp(project);
        else if (y > t2)
            VScrollDown(project);
        else
            VZoomAll(project);
        return 1;
    }
    MakeActive(project, s - 3);
    const TrackSectionView map = TimeRulerMapping(project, s - 3);
    const TrackSectionView& v = FirstTrack(project)->si_DisplayViews[s - 3];
    // These are the plain positions of the interval, without the widening that TimeRulerThumb
    // gives a narrow thumb.
    const int32_t d = SampleToPixel(&map, v.tsv_FirstSample), e = SampleToPixel(&map, v.tsv_LastSample);
    if (x < d)
        ScrollViewLeft(project);
    else if (x > e)
        ScrollViewRight(project);
    else if (x >= d - 2 && x <= e + 2)
        ViewWholeProjekt(project);
    return 1;
}

int RulerRightButtonDown(ProjektInfo* project, int32_t x, int32_t y)
{
    if (!Usable(project))
        return 0;
    const int32_t s = SectionIndexAt(project, x, y);
    // Covers the vertical rulers and also a negative index, which means no ruler at all.
    if (s < 3)
        return 0;
    RulerDragInfo.rd_Last = x;
    RulerDragInfo.rd_Ruler = s;
    MakeActive(project, s - 3);
    const TrackSectionView map = TimeRulerMapping(project, s - 3);
    const TrackSectionView& v = FirstTrack(project)->si_DisplayViews[s - 3];
    const int32_t b = SampleToPixel(&map, v.tsv_FirstSample), c = SampleToPixel(&map, v.tsv_LastSample);
    if (x < b) {
        ViewPrevObjectEdge(project);
        return 1;
    }
    if (x > c) {
        ViewNextObjectEdge(project);
        return 1;
    }
    // Too narrow to tell the two edges apart with certainty, so the press is taken without arming
    // a drag.
    if (c - b < 8)
        return 1;
    // Presses outside b to c have already returned, so with edges at 100 and 200 the pixels 100 to
    // 102 grip the left edge and 198 to 200 the right one. A press between them arms nothing.
    if (x >= b - 1 && x < b + 3) {
        RulerDragInfo.rd_EdgeMode = RULER_LEFT_ONLY;
        RulerDragInfo.rd_Active = 1;
    } else if (x > c - 3 && x <= c + 1) {
        RulerDragInfo.rd_EdgeMode = RULER_RIGHT_ONLY;
        RulerDragInfo.rd_Active = 1;
    }
    return 1;
}
