// The object drag engine of a VIP window.

#include "edit/ObjectDrag.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "edit/Curves.h"
#include "edit/EditHooks.h"
#include "edit/ObjectEdges.h"
#include "edit/ObjectNudge.h"
#include "edit/ObjectOps.h"
#include "edit/PositionUpdate.h"
#include "edit/RangesMarkers.h"
#include "edit/TrackChanges.h"
#include "edit/TrackObjects.h"
#include "store/Messages.h"
#include "store/ObjectOverlaps.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/TrackView.h"

// Turns mouse gestures over a VIP's tracks into edits of its objects, curves and selection. The
// single shared ObjectDrag state carries one gesture from press to release: BeginObjectDragAt
// resets it and settles on a curve stroke, a curve point, a lasso or an object drag, DragObjectsAt
// advances whichever was chosen, and EndObjectDragAt redraws, records the undo step and resets it
// again. An object step goes from mouse pixels to a sample distance, is snapped and cut to the
// limits, then applied to the selected objects, which may change track or VIP on the way. The
// lasso and outlines are drawn by inversion, so they are hidden before objects change and shown
// again afterwards.
ObjectDragState ObjectDrag{};
int32_t MoveZoneKind = 0;
int32_t ObjectLinkMode = LINK_SINGLE;
int32_t ObjectLinkKey = 0;

// The link key switches linking on whatever the mode says. SelectLinkedObjects reads the two apart
// again: with the key held, even LINK_ALL_TRACKS reaches just the tracks that hold a selection.
bool ObjectLinkActive()
{
    return ObjectLinkMode == LINK_TRACK || ObjectLinkMode == LINK_ALL_TRACKS || ObjectLinkKey;
}

namespace {

constexpr uint32_t kCrossfadesWithPrevious = 0x100;
constexpr uint32_t kTrackFades = 0x1000;
constexpr uint32_t kTrackVolumeLines = 0x2000;
constexpr uint32_t kTrackLocked = 0x40;
constexpr int32_t kUniversalBit = 0x800;
constexpr uint32_t kFirstClickSelects = 0x800;  // display definition: a first click only selects
constexpr uint32_t kSelectedBeforePress = OBJ_SELECTEDBEFORE;
constexpr int32_t kCopyPixels = 5;
constexpr int32_t kSnapPixels = 10;

bool OldMouseMode() { return Settings.MouseModeOld == 1; }

uint32_t DisplayDefinition(const ProjektInfo* p)
{
    return uint32_t(p && p->pi_ObjectView ? Settings.ObjectDef2 : Settings.ObjectDef1);
}

// The handles of an object are grabbed within 8 by 10 pixels in object view and within 4 by 6
// otherwise.
int32_t TolX(const ProjektInfo* p) { return p && p->pi_ObjectView ? 8 : 4; }
int32_t TolY(const ProjektInfo* p) { return p && p->pi_ObjectView ? 10 : 6; }

bool Selected(const PlayListEntry* o) { return (o->pl_ObjFlags & OBJ_SELECTED) != 0; }
bool Loops(const PlayListEntry* o) { return (o->pl_ObjFlags & OBJ_LOOP) != 0; }

// The result is in the unit of pl_SrcStart and pl_SrcEnd: si_Length divided by the channels, so
// 2000 with two channels gives 1000. An object with neither a sample nor a VIP behind it gets
// INT32_MAX, which in effect lifts the limit; callers that add a position to it need 64 bits.
int32_t SourceLength(const PlayListEntry* o)
{
    if (o->pl_Sample)
        return o->pl_Sample->si_Length / RecordChannels(o->pl_Sample);
    return o->pl_Projekt ? o->pl_Projekt->pi_Length : INT32_MAX;
}

// pl_Volume is kept 0x8000 above the value scale of the view: 0x8000 lies at 0 and 0xFFFF at
// 32767. On a track without volume lines the line counts as lying at 32767, so the hit test takes
// nearly the full height of the object.
int32_t VolumeLine(const SampleInfo* track, const PlayListEntry* o)
{
    return (track->si_TrackFlags & kTrackVolumeLines) ? o->pl_Volume - 0x8000 : 32767;
}

// The lock option that forbids a mode's change of a locked object.
uint32_t LockOptionOf(int32_t mode)
{
    switch (mode) {
    case DRAG_MOVE: return kLockNoMove;
    case DRAG_START: case DRAG_END: return kLockNoLength;
    case DRAG_VOLUME: return kLockNoVolume;
    case DRAG_FADEIN: case DRAG_FADEOUT: return kLockNoFade;
    default: return 0;
    }
}

// Takes both the lock on the object and the matching option in the settings. A mode without an
// option, such as DRAG_NOMOVE, gets mask 0 and so is not held back here.
bool Protected(const PlayListEntry* o, int32_t mode)
{
    return (o->pl_ObjFlags & OBJ_LOCKED) && (uint32_t(Settings.Flags) & LockOptionOf(mode));
}

int32_t UndoNameOf(int32_t mode)
{
    switch (mode) {
    case DRAG_VOLUME: return IdsUndoObjectVolume;
    case DRAG_START: return IdsUndoObjectStart;
    case DRAG_END: return IdsUndoObjectEnd;
    case DRAG_FADEIN: return IdsUndoObjectFadeIn;
    case DRAG_FADEOUT: return IdsUndoObjectFadeOut;
    default: return IdsUndoMoveObjects;
    }
}

// The anchor is the edge that follows the mouse. DragObjectsAt measures its step from this point,
// so each mode must name the same edge here as in its step formula there.
int32_t AnchorOf(const PlayListEntry* o, int32_t mode)
{
    switch (mode) {
    case DRAG_FADEIN: return o->pl_Start + o->pl_FadeIn;
    case DRAG_FADEOUT: return o->pl_End - o->pl_FadeOut;
    case DRAG_END: return o->pl_End;
    default: return o->pl_Start;
    }
}

int32_t TrackCount(const ProjektInfo* p)
{
    int32_t n = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        (void)t;
        ++n;
    }
    return n;
}

// Both results stay -1 when nothing is selected, which callers must test before using them as
// track indices. One selected object is enough to count a track, hence the break.
void SelectedTrackSpan(ProjektInfo* p, int32_t* first, int32_t* last)
{
    *first = *last = -1;
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            if (Selected(o)) {
                if (*first < 0)
                    *first = i;
                *last = i;
                break;
            }
        ++i;
    }
}

void DeselectAll(ProjektInfo* p)
{
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            o->pl_ObjFlags &= ~OBJ_SELECTED;
}

// Shift on an unselected object (new mouse mode): every object on the tracks from the first
// holding a selection to the clicked one that overlaps the span from the smallest selected
// start to the largest selected end, the clicked object included, becomes selected.
void ExtendObjectSelection(ProjektInfo* p, int32_t clickedTrack, PlayListEntry* clicked)
{
    int32_t first = -1, last = -1;
    SelectedTrackSpan(p, &first, &last);
    // The span begins with the clicked object, so it is valid even when nothing was selected
    // before.
    int32_t lo = clicked->pl_Start, hi = clicked->pl_End;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
        SelectedObjectsExtent(t, &lo, &hi);
    // The -1 of an empty selection would win the min, so it is replaced first; the max below needs
    // no such care. Selected tracks 1 to 2 and a click on track 4 give 1 to 4, a click on track 0
    // gives 0 to 2.
    first = first < 0 ? clickedTrack : std::min(first, clickedTrack);
    last = std::max(last, clickedTrack);
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        if (i >= first && i <= last)
            for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
                if (o->pl_Start < hi && o->pl_End > lo)
                    o->pl_ObjFlags |= OBJ_SELECTED;
        ++i;
    }
}

// Which edits a track and its objects take in this mode: the dragged object's edge decides
// which selected objects follow (those that share it).
bool SharesEdge(const PlayListEntry* o, const PlayListEntry& before, int32_t mode)
{
    // The fade modes compare the outer edge as well as the fade length, so two objects with equal
    // fades at different places do not move together. The comparison is against a copy taken
    // before the step, because the dragged object itself may already have changed while the others
    // are still being tested.
    switch (mode) {
    case DRAG_START: return o->pl_Start == before.pl_Start;
    case DRAG_FADEIN: return o->pl_Start == before.pl_Start && o->pl_FadeIn == before.pl_FadeIn;
    case DRAG_END: return o->pl_End == before.pl_End;
    case DRAG_FADEOUT: return o->pl_End == before.pl_End && o->pl_FadeOut == before.pl_FadeOut;
    case DRAG_VOLUME: return o->pl_Volume == before.pl_Volume;
    default: return true;
    }
}

// The step t cut so that no object that takes it breaks its limits.
int32_t ClampDragStep(ProjektInfo* s, int32_t t, const PlayListEntry& before, int32_t mode)
{
    // The step is narrowed object by object, so all that follow take the same distance and the
    // tightest limit decides. Objects that will not take the step are left out and do not hold the
    // others back.
    for (SampleInfo* track : ListItems<SampleInfo>(s->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            if (!Selected(o) || Protected(o, mode) || !SharesEdge(o, before, mode))
                continue;
            const int32_t start = o->pl_Start, end = o->pl_End, fi = o->pl_FadeIn, fo = o->pl_FadeOut;
            switch (mode) {
            case DRAG_START:
                // Neither the source start nor the start may pass 0.
                t = std::max(t, std::max(-o->pl_SrcStart, -start));
                // The upper limit leaves room for both fades and at least one sample. With start
                // 100, end 1000, fade-in 50, fade-out 100 and source start 30 the step is kept
                // between -30 and 750.
                t = std::min(t, std::min(end - fo - fi - start, end - 1 - start));
                break;
            case DRAG_END:
                // The same limits seen from the end: start 100, end 1000 and fades of 50 and 100
                // allow no less than -750. A looped object may run past its source end, so only
                // the others are held to the source length.
                t = std::max(t, std::max(start + fi + fo - end, start + 1 - end));
                if (!Loops(o))
                    t = std::min(t, SourceLength(o) - o->pl_SrcEnd);
                break;
            case DRAG_FADEOUT:
                // A positive step moves the fade-out's beginning to the right and so shortens the
                // fade. It can shrink to nothing at most, and to the left it may grow until it
                // meets the end of the fade-in.
                t = std::min(t, fo);
                t = std::max(t, start + fi - end + fo);
                break;
            case DRAG_FADEIN:
                t = std::max(t, -fi);
                t = std::min(t, end - fo - start - fi);
                break;
            case DRAG_MOVE:
            case DRAG_NOMOVE:
                // The earliest selected object stops the whole group at 0, which keeps the
                // distances between the objects.
                t = std::max(t, -start);
                break;
            default:
                break;
            }
        }
    return t;
}

// The crossfade partner before a selected object reaches to the end of its fade-in again.
void KeepCrossfadePartners(SampleInfo* track)
{
    PlayListEntry* prev = nullptr;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        // Only an unselected predecessor that still overlaps but ends inside the fade-in is
        // stretched; it is never shortened. With its end at 200 and a selected object at 180 with
        // a fade-in of 50, the end becomes 230, and the source end moves by the same 30 so that
        // the audio already there keeps its place.
        if (prev && Selected(o) && !Selected(prev) && (o->pl_ObjFlags & kCrossfadesWithPrevious) &&
            prev->pl_End > o->pl_Start && prev->pl_End < o->pl_Start + o->pl_FadeIn && !Loops(prev)) {
            // The farthest end the predecessor's source can fill. It is computed in 64 bits
            // because SourceLength may be INT32_MAX, to which a start is still added.
            const int64_t limit = int64_t(SourceLength(prev)) - prev->pl_SrcStart + prev->pl_Start;
            const int32_t end = int32_t(std::min<int64_t>(o->pl_Start + o->pl_FadeIn, limit));
            if (end > prev->pl_End) {
                prev->pl_SrcEnd += end - prev->pl_End;
                prev->pl_End = end;
            }
        }
        prev = o;
    }
}

// kCurveBit and kObjectBit are tested as bits of the mouse mode, while kDrawVolume, kDrawPan and
// kLassoMode are compared with its whole value.
constexpr uint32_t kCurveBit = 0x4;
constexpr uint32_t kObjectBit = 0x2;
constexpr uint32_t kDrawVolume = 0x20;
constexpr uint32_t kDrawPan = 0x40;
constexpr uint32_t kLassoMode = 0x100;
constexpr int32_t kStrokePixels = 3;

// In the new mouse mode the right button reaches objects under whichever tool is set. In the old
// mode a mouse mode of 0 stands for all tools at once, so it includes this one.
bool ObjectToolActive(uint32_t keyFlags)
{
    if (ObjectDrag.lasso)
        return false;
    const uint32_t mode = uint32_t(Settings.MouseMode);
    if (OldMouseMode())
        return mode == 0 || (mode & kObjectBit);
    return (keyFlags & DRAG_KEY_RBUTTON) || (mode & kObjectBit);
}

// Both curves of a track and of its linked partner inverted (the stroke's feedback).
void XorTrackCurve(ProjektInfo* p, SampleInfo* t, int curve)
{
    // Drawing by inversion undoes itself when repeated. The calls around a change must therefore
    // come in pairs and name the same curve, or traces of the old line remain.
    EditWindows().XorCurve(p, t, curve, nullptr);
    if (t->si_TrackFlags & TF_CURVESLINKED)
        if (SampleInfo* partner = GetLinkedTrack(t))
            EditWindows().XorCurve(p, partner, curve, nullptr);
}

void BeginCurveStroke(ProjektInfo* p, SampleInfo* t, TrackSectionView* view, int32_t x, int32_t y)
{
    int curve = 0;
    // A pan stroke works on the active curve nearest to the press; otherwise curve 0 is drawn and
    // has to be active. When neither holds, drawActive stays 0 and the moves that follow do
    // nothing.
    if (uint32_t(Settings.MouseMode) == kDrawPan) {
        curve = NearestActiveCurve(p, t, view, x, y);
        if (curve < 0)
            return;
    } else if (!IsCurveActive(t, t->si_TrackFlags, 0)) {
        MsgBoxId(IdsActivateVolumeCurve, MB_OK);
        return;
    }
    // The curve stays inverted from here on. CurveStrokeStep inverts it back, edits the points and
    // inverts it anew, so this first call is the partner of the first one there.
    XorTrackCurve(p, t, curve);
    ObjectDrag.drawActive = 1;
    ObjectDrag.drawCurve = curve;
    ObjectDrag.drawLastSample = PixelToSample(view, x);
    ObjectDrag.drawLastValue = RubberBandValueAt(view, y, curve);
    ObjectDrag.drawLastX = x;
    ObjectDrag.drawLastY = y;
}

void CurveStrokeStep(ProjektInfo* p, TrackSectionView* view, int32_t trackIndex, int32_t x, int32_t y)
{
    if (trackIndex != ObjectDrag.dragTrack || !view)
        return;
    SampleInfo* t = GetProjektSample(p, trackIndex);
    const int32_t dx = std::abs(x - ObjectDrag.drawLastX), dy = std::abs(y - ObjectDrag.drawLastY);
    // A step needs more than 3 pixels sideways, or more than 3 up or down with at least 1
    // sideways. A move of 0 by 20 is ignored, since it would set another point at the same sample;
    // 1 by 4 counts.
    if (!t || !(dx > kStrokePixels || (dy > kStrokePixels && dx >= 1)))
        return;
    const int curve = ObjectDrag.drawCurve;
    const int32_t s = PixelToSample(view, x);
    const int32_t v = RubberBandValueAt(view, y, curve);
    XorTrackCurve(p, t, curve);
    for (SampleInfo* target : {t, (t->si_TrackFlags & TF_CURVESLINKED) ? GetLinkedTrack(t) : nullptr}) {
        if (!target)
            continue;
        // Points between the last position and the new one go before the new point is set, so that
        // drawing back over a stretch replaces it instead of mixing with the old points.
        DeleteCurvePointsBetween(p, target, s, ObjectDrag.drawLastSample, curve);
        if (PlayListEntry* point = InsertRubberBandPoint(target, s, v, 0, curve, 0); point && target == t)
            EditWindows().CurvePointInfoChanged(p, point, curve);
    }
    XorTrackCurve(p, t, curve);
    ObjectDrag.drawLastSample = s;
    ObjectDrag.drawLastValue = v;
    ObjectDrag.drawLastX = x;
    ObjectDrag.drawLastY = y;
    ObjectDrag.changed = 1;
}

void CurvePointStep(ProjektInfo* p, TrackSectionView* view, int32_t trackIndex, int32_t x, int32_t y)
{
    if (trackIndex != ObjectDrag.dragTrack || !view)
        return;
    PlayListEntry* point = ObjectDrag.curvePoint;
    const int32_t s = PixelToSample(view, x);
    const int32_t v = RubberBandValueAt(view, y, ObjectDrag.curvePointCurve);
    // The distances are passed as old minus new: a point at 1000 with the mouse at 1200 gives
    // -200. They are measured from the point as it stands now, so it catches up with the mouse on
    // each step. Shift holds the time and lets the value change.
    MoveSelectedCurvePoints(p, ObjectDrag.shiftHeld ? 0 : point->pl_Left - s, point->pl_Value - v);
    EditWindows().CurvePointInfoChanged(p, point, ObjectDrag.curvePointCurve);
    MarkTrackChanged(GetProjektSample(p, trackIndex));
    ObjectDrag.changed = 1;
}

// The pixels a span of samples covers in the view.
int32_t SampleSpanToPixelsOf(const TrackSectionView* view, int32_t samples)
{
    // The lower bound of 1 keeps an empty view from dividing by zero. With 48000 samples shown
    // over 960 pixels, 500 samples come to 10 pixels.
    const double shown = std::max(1.0, double(view->tsv_LastSample) - view->tsv_FirstSample);
    return int32_t(double(samples) * view->tsv_Width / shown);
}

// The snapped anchor of a step (the grid of the VIP, or the magnetic edges within 10 pixels).
int32_t SnappedAnchor(ProjektInfo* p, const TrackSectionView* view, const PlayListEntry* o, int32_t anchor,
                      int32_t mouse, int32_t mode)
{
    // An anchor still at the object's start is left alone, so a press without movement does not
    // pull an off-grid object onto the grid.
    if (!p->pi_GridOn || anchor == o->pl_Start)
        return anchor;
    // A moved object is aligned by its hotspot, an edge by itself. The hotspot is added before
    // snapping and taken off afterwards, so it is the hotspot that lands on the grid.
    const int32_t h = mode == DRAG_MOVE ? o->pl_Hotspot : 0;
    if (p->pi_GridType >= 2 && p->pi_GridType <= 4) {
        const double step = p->pi_GridSpacing;
        if (!(step > 0.0))
            return anchor;
        const double x = double(anchor) + h - p->pi_GridOffset;
        // Rounds to the nearest grid line, with an exact half going down. With spacing 1000 and
        // offset 0, anchor 2600 becomes 3000 and 2500 becomes 2000; with a hotspot of 100, 2600
        // becomes 2900, which puts the hotspot on 3000.
        double q = std::trunc(x / step);
        if (x - q * step > step * 0.5)
            q += 1;
        return int32_t(std::trunc(q * step + p->pi_GridOffset)) - h;
    }
    if (p->pi_GridType == 1) {
        int32_t target = anchor + h;
        // Without a hotspot the middle of the fade-in is what gets matched. The distance found is
        // then applied to the anchor itself.
        if (h == 0)
            target += o->pl_FadeIn / 2;
        const int32_t d = GetSnapDistance(p, target, OBJ_SELECTED, 1, mode == DRAG_MOVE ? 1 : 0);
        // The reach is measured on the screen, so zooming in makes the snap finer in samples. The
        // pixel count is cut to a whole number: at 50 samples per pixel 499 samples still snap and
        // 500 do not.
        if (view && std::abs(SampleSpanToPixelsOf(view, d)) < kSnapPixels)
            return anchor + d;
        return anchor;
    }
    // With any other grid type the edge goes to the mouse sample itself, without keeping the
    // distance it had from the mouse at the press.
    return mouse;
}

bool LinkModeActive()
{
    return ObjectLinkActive();
}

// A linked press: what was selected is noted, then every object at or after the pressed one's
// start (on the tracks holding a selection, or on every track) and the curve points after it
// join the selection.
void SelectLinkedObjects(ProjektInfo* p, const PlayListEntry* pressed)
{
    // The held key takes precedence over the all-tracks mode and keeps the link to the tracks that
    // hold a selection.
    const bool allTracks = ObjectLinkMode == LINK_ALL_TRACKS && !ObjectLinkKey;
    std::vector<SampleInfo*> tracks;
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples)) {
        bool holds = false;
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            if (Selected(o)) {
                // This mark is what EndLinkedMove goes by when it takes back the selection made
                // here. It has to be set before the loop below selects the objects further right.
                o->pl_ObjFlags |= kSelectedBeforePress;
                holds = true;
            }
        if (holds || allTracks)
            tracks.push_back(t);
    }
    const int32_t start = pressed->pl_Start;
    for (SampleInfo* t : tracks) {
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            if (o->pl_Start >= start)
                o->pl_ObjFlags |= OBJ_SELECTED;
        SelectCurvePointsInRange(t, start, INT32_MAX);
    }
    ObjectDrag.linked = 1;
    // Kept because the drag changes the pressed object's start, and the markers are shifted at the
    // end by the difference between the two.
    ObjectDrag.linkPressStart = start;
    UpdateCurvePointMarks(p);
}

// The markers behind a linked move's pressed object follow it: moved right, those at or after
// the old start move along; moved left, those between the new and the old start go and the
// later ones move along.
void MoveMarkersWithLinkedObjects(ProjektInfo* p, int32_t from, int32_t to)
{
    if (from == to)
        return;
    Node* n = FirstNode(&p->pi_Markers);
    while (n) {
        PlayListEntry* m = FromNode<PlayListEntry>(n);
        // The successor is fetched first, because the marker may be deleted below.
        n = NextNode(n);
        // Moving from 1000 to 800 deletes markers at 800 up to 999, takes one at 1000 to 800 and
        // one at 1500 to 1300. Moving from 1000 to 1200 deletes none and takes one at 1100 to
        // 1300.
        if (to < from && m->pl_Left >= to && m->pl_Left < from) {
            DeleteCursorEntry(p, m);
            continue;
        }
        if (m->pl_Left >= from) {
            m->pl_Left += to - from;
            m->pl_Right = m->pl_Left;
        }
    }
    NotifyMarkersChanged(p);
    ProjektViews().MarkersChanged(p);
}

// The end of a linked drag: only what was selected before the press stays selected.
void EndLinkedMove(ProjektInfo* p)
{
    for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            if (o->pl_ObjFlags & kSelectedBeforePress)
                o->pl_ObjFlags = (o->pl_ObjFlags & ~kSelectedBeforePress) | OBJ_SELECTED;
            else
                o->pl_ObjFlags &= ~OBJ_SELECTED;
        }
    // Markers follow only after a drag that changed something, and only if the pressed object's
    // start differs from that of the press. This reads ObjectDrag, so the state must not be reset
    // before this function has run.
    if (ObjectDrag.changed && ObjectDrag.object)
        MoveMarkersWithLinkedObjects(p, ObjectDrag.linkPressStart, ObjectDrag.object->pl_Start);
    DeselectAllCurvePoints(p);
    UpdateCurvePointMarks(p);
}

// The info line of the dragged object, for the drag's mode.
void DrawDragInfo(ProjektInfo* project)
{
    if (project && ObjectDrag.object)
        EditWindows().ObjectInfoChanged(project, ObjectDrag.object, DragInfoKind(ObjectDrag.mode));
}

// The live redraw of a step with Alt held: the tracks the drag touched, in both VIPs when the
// objects went into another one. Tracks holding the selection count too: a volume or fade step
// changes objects without moving them between tracks, and so marks none.
void RedrawDragTracks()
{
    ProjektInfo* current = ObjectDrag.currentProject;
    MarkTracksWithSelection(current);
    RedrawChangedTracks(current);
    if (ObjectDrag.startProject && ObjectDrag.startProject != current)
        RedrawChangedTracks(ObjectDrag.startProject);
    // The marks are dropped after each redraw, so the next step redraws only what it touches
    // itself.
    ClearTrackChangeMarks(nullptr);
}

} // namespace

int DragInfoKind(int32_t mode)
{
    switch (mode) {
    case DRAG_VOLUME: return 0;
    case DRAG_START: return 1;
    case DRAG_END: return 2;
    case DRAG_FADEIN: return 3;
    case DRAG_FADEOUT: return 4;
    case DRAG_MOVE:
    case DRAG_NOMOVE: return 5;
    default: return 6;  // the line keeps its text
    }
}

void ObjectDragAltChanged()
{
    if (!ObjectDrag.active || !ObjectDrag.object || ObjectDrag.lasso || ObjectDrag.curvePoint ||
        ObjectDrag.drawActive || !IsVip(ObjectDrag.currentProject))
        return;
    // The outlines must be off while the tracks are redrawn. Otherwise the redraw would wipe them,
    // and the next inversion would draw what it was meant to erase.
    HideObjectDragFeedback();
    RedrawDragTracks();
    ShowObjectDragFeedback();
}

void HideObjectDragFeedback()
{
    if (ObjectDrag.lassoShown) {
        EditWindows().XorLassoRect(ObjectDrag.startProject, ObjectDrag.lassoPressX, ObjectDrag.lassoPressY,
                                   ObjectDrag.lassoX, ObjectDrag.lassoY);
        ObjectDrag.lassoShown = 0;
    }
    // The VIP the outlines were drawn in is remembered, because currentProject can change before
    // they are erased. Clearing it, like lassoShown, makes a second call do nothing instead of
    // inverting the figure back onto the screen.
    if (ObjectDrag.outlinesShownIn) {
        EditWindows().XorObjectOutlines(ObjectDrag.outlinesShownIn);
        ObjectDrag.outlinesShownIn = nullptr;
    }
}

void ShowObjectDragFeedback()
{
    if (ObjectDrag.lasso && !ObjectDrag.lassoShown && ObjectDrag.startProject) {
        EditWindows().XorLassoRect(ObjectDrag.startProject, ObjectDrag.lassoPressX, ObjectDrag.lassoPressY,
                                   ObjectDrag.lassoX, ObjectDrag.lassoY);
        ObjectDrag.lassoShown = 1;
    }
    if (ObjectDrag.active && ObjectDrag.object && !ObjectDrag.outlinesShownIn && ObjectDrag.currentProject) {
        EditWindows().XorObjectOutlines(ObjectDrag.currentProject);
        ObjectDrag.outlinesShownIn = ObjectDrag.currentProject;
    }
}

bool IsToggleKey(uint32_t keyFlags)
{
    return (keyFlags & (OldMouseMode() ? DRAG_KEY_SHIFT : DRAG_KEY_CONTROL)) != 0;
}

PlayListEntry* ObjectAtPoint(ProjektInfo* project, SampleInfo* track, const TrackSectionView* view, int32_t x,
                             int32_t y)
{
    if (!project || !track || !view)
        return nullptr;
    // Must come before the search, which compares against pl_EffEnd.
    ComputeObjectOverlaps(project, track);
    const int32_t s = PixelToSample(view, x);
    const float v = PixelToValue(view, y);
    if (IsListEmpty(&track->si_Objects))
        return nullptr;
    // The search runs from the tail, so where objects overlap the later one in the list is hit. An
    // object takes its start sample but not its effective end, and a press above its volume line
    // goes through to what lies beneath.
    for (Node* n = ListTailPred(&track->si_Objects); n; n = PrevNode(n)) {
        PlayListEntry* o = FromNode<PlayListEntry>(n);
        if (o->pl_Start <= s && s < o->pl_EffEnd && v <= float(VolumeLine(track, o)))
            return o;
    }
    return nullptr;
}

int32_t ObjectZoneAt(ProjektInfo* project, SampleInfo* track, const TrackSectionView* view, PlayListEntry* o,
                     int32_t x, int32_t y)
{
    const int32_t tolX = TolX(project), tolY = TolY(project);
    const int32_t bottom = view->tsv_Top + view->tsv_Height;
    const int32_t lineY = ValueToPixel(view, VolumeLine(track, o));
    const bool fades = (track->si_TrackFlags & kTrackFades) != 0;
    // The zones overlap and the first match wins: start, fade-in, end, fade-out, volume, then the
    // body. The tests assume a point that ObjectAtPoint has already placed inside the object,
    // which is why most of them check one side only.
    if (x - SampleToPixel(view, o->pl_Start) < tolX && bottom - y < tolY)
        return DRAG_START;
    // With no lower bound on x, the whole width of the fade-in near the volume line belongs to its
    // handle. If it runs from pixel 100 to 140 with a tolerance of 4, pixels 100 to 143 grab it,
    // unless the start handle came first.
    if (x - SampleToPixel(view, o->pl_Start + o->pl_FadeIn) < tolX && y - lineY < tolY && fades)
        return DRAG_FADEIN;
    if (SampleToPixel(view, o->pl_End) - x < tolX && bottom - y < tolY)
        return DRAG_END;
    const int32_t foX = SampleToPixel(view, o->pl_End - o->pl_FadeOut) - x;
    if (foX >= 0 && foX < tolX && y - lineY < tolY && fades)
        return DRAG_FADEOUT;
    if (track->si_TrackFlags & kTrackVolumeLines) {
        // The volume handle sits in the middle of the part between the fades, cut short where the
        // next object begins. It is also clipped to the view so that it stays reachable when
        // zoomed in: a part from 0 to 48000 seen from 24000 on has its handle at 36000.
        int32_t e = o->pl_End - o->pl_FadeOut;
        if (PlayListEntry* next = ListNext(o); next && next->pl_Start < e)
            e = next->pl_Start;
        const int32_t a = std::max(o->pl_Start + o->pl_FadeIn, view->tsv_FirstSample);
        const int32_t b = std::min(e, view->tsv_LastSample);
        const int32_t mx = x - SampleToPixel(view, a + (b - a) / 2);
        if (mx >= 0 && mx < tolX && y - lineY < tolY)
            return DRAG_VOLUME;
    }
    bool move = true;
    // MoveZoneKind narrows where the body can be moved in time: the bottom 8 pixels, a strip below
    // the volume line, nowhere, or a strip below the middle between line and bottom. Other values
    // leave the whole body.
    switch (MoveZoneKind) {
    case 1: move = bottom - y <= 8; break;
    case 2: move = y >= lineY && y - lineY < tolY; break;
    case 3: move = false; break;
    case 4: {
        const int32_t half = (lineY + bottom) / 2;
        move = y > half && y - half < tolY;
        break;
    }
    default: break;
    }
    // DRAG_NOMOVE is still a drag: DragObjectsAt keeps the time fixed but lets the objects change
    // track.
    return move ? DRAG_MOVE : DRAG_NOMOVE;
}

int32_t BeginObjectDragAt(ProjektInfo* project, TrackSectionView* view, int32_t trackIndex, int32_t x, int32_t y,
                          uint32_t keyFlags)
{
    ObjectDrag = ObjectDragState{};
    if (!IsVip(project))
        return PRESS_DONE;
    ClearTrackChangeMarks(project);
    SaveObjectOrigins(project);
    const bool toggle = IsToggleKey(keyFlags);
    SampleInfo* track = trackIndex >= 0 ? GetProjektSample(project, trackIndex) : nullptr;
    if (!track || !view) {
        if (!toggle)
            DeselectAll(project);
        ProjektViews().ObjectsChanged(project);
        return PRESS_DONE;
    }
    const uint32_t mode0 = uint32_t(Settings.MouseMode);
    ObjectDrag.dragTrack = trackIndex;
    ObjectDrag.startProject = ObjectDrag.currentProject = project;
    if (mode0 == kDrawVolume || mode0 == kDrawPan) {
        BeginCurveStroke(project, track, view, x, y);
        return PRESS_DONE;
    }
    // Curve points are tried before objects, so a point lying on an object can be caught. The
    // function then returns with active still 0, and DragObjectsAt recognises the gesture by
    // curvePoint.
    if (mode0 == 0 || (mode0 & kCurveBit)) {
        if (!toggle)
            DeselectAllCurvePoints(project);
        int curve = 0;
        if (PlayListEntry* point = HitCurvePoint(project, track, view, x, y, &curve)) {
            ObjectDrag.curvePoint = point;
            ObjectDrag.curvePointCurve = curve;
            EditWindows().CurvePointInfoChanged(project, point, curve);
            return PRESS_DONE;
        }
    }
    const bool upperHalf = y < view->tsv_Top + view->tsv_Height / 2;
    const bool universalRange = !OldMouseMode() && (keyFlags & DRAG_KEY_LBUTTON) &&
                                (Settings.MouseMode & kUniversalBit) && upperHalf;
    PlayListEntry* o = ObjectToolActive(keyFlags) ? ObjectAtPoint(project, track, view, x, y) : nullptr;
    if (!o) {
        if (universalRange)
            return PRESS_RANGE;
        if (!toggle) {
            DeselectAll(project);
            DeselectAllCurvePoints(project);
            ProjektViews().ObjectsChanged(project);
            UpdateCurvePointMarks(project);
        }
        // Any value but 0 marks a lasso. Press and current corner start out equal, which
        // EndObjectDragAt takes as a plain click.
        ObjectDrag.lasso = 2;
        ObjectDrag.lassoPressX = ObjectDrag.lassoX = x;
        ObjectDrag.lassoPressY = ObjectDrag.lassoY = y;
        ObjectDrag.lassoPressSample = ObjectDrag.lassoSample = PixelToSample(view, x);
        ObjectDrag.lassoPressTrack = ObjectDrag.lassoTrack = trackIndex;
        ShowObjectDragFeedback();
        return PRESS_LASSO;
    }
    const int32_t mode = ObjectZoneAt(project, track, view, o, x, y);
    // The upper half of a track is the range area in universal mode (its caption says so): a
    // press on an object's body there draws a time range over the object instead of moving it;
    // only the handles at the volume line stay the object's.
    if ((mode == DRAG_NOMOVE || mode == DRAG_MOVE) && universalRange)
        return PRESS_RANGE;

    // Read before the selection changes. Pressing an object that is already selected keeps the
    // other selected ones, so a group can be dragged; the display option for first clicks further
    // down needs the old state too.
    const bool wasSelected = Selected(o);
    if (!toggle) {
        if (OldMouseMode()) {
            if (!wasSelected)
                DeselectAll(project);
        } else if (keyFlags & DRAG_KEY_SHIFT) {
            if (!wasSelected)
                ExtendObjectSelection(project, trackIndex, o);
        } else if (!wasSelected) {
            DeselectAll(project);
        }
    }
    DeselectAllCurvePoints(project);
    // A linked press builds its selection afresh from the pressed object, so the old one is
    // dropped first. Volume drags are not linked.
    const bool link = LinkModeActive() && mode != DRAG_VOLUME;
    if (link)
        DeselectAll(project);
    ShowObjectSourceExtent(o);
    // In the new mouse mode a press with the toggle key leaves the object as it is. It is flipped
    // at the release if no step followed, or selected by DragObjectsAt once the mouse has gone far
    // enough to copy.
    if (!(toggle && !OldMouseMode())) {
        o->pl_ObjFlags |= OBJ_SELECTED;
        if (o->pl_Group)
            SelectGroup(project, o->pl_Group);
    }
    if (link)
        SelectLinkedObjects(project, o);
    ProjektViews().ObjectsChanged(project);

    ObjectDrag.mode = mode;
    ObjectDrag.object = o;
    // The old mouse mode copies at the press, the new one only after a movement. The entry
    // following the pressed one is taken as its copy and dragged in its place, and ctrlCopyDone
    // prevents a second duplication.
    if (OldMouseMode() && (keyFlags & DRAG_KEY_CONTROL) && Selected(o)) {
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
            DoTrackObjectOp(project, t, 0, 0, OP_DUPLICATE);
        RenumberNewGroups(project);
        if (PlayListEntry* copy = ListNext(o))
            ObjectDrag.object = copy;
        ObjectDrag.ctrlCopyDone = 1;
    }
    DrawDragInfo(project);
    // Here the first click ends the gesture at once. The linked selection has to be undone before
    // the reset, which would lose the note that there was one; since changed is still 0, the
    // markers stay put.
    if ((DisplayDefinition(project) & kFirstClickSelects) && !toggle && !wasSelected) {
        if (ObjectDrag.linked)
            EndLinkedMove(project);
        ObjectDrag = ObjectDragState{};
        return PRESS_DONE;
    }
    ObjectDrag.anchor = AnchorOf(ObjectDrag.object, mode);
    ObjectDrag.prevSample = PixelToSample(view, x);
    ObjectDrag.dragTrack = trackIndex;
    ObjectDrag.active = 1;
    ObjectDrag.startProject = ObjectDrag.currentProject = project;
    ObjectDrag.pressX = x;
    ObjectDrag.pressY = y;
    MarkTracksWithSelection(project);
    ShowObjectDragFeedback();
    return PRESS_DONE;
}

int32_t ApplyObjectDragStep(ProjektInfo* s, ProjektInfo* p, int32_t t, int32_t trackDelta,
                            const PlayListEntry& before)
{
    const int32_t mode = ObjectDrag.mode;
    t = ClampDragStep(s, t, before, mode);
    // Objects are first taken out of all tracks and put back afterwards. If they went straight
    // into a later track, the loop would meet them there and apply the step again.
    std::vector<std::vector<PlayListEntry*>> lifted(size_t(std::max(TrackCount(s), 0)));
    int32_t i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(s->pi_Samples)) {
        const bool lockedTrack = (track->si_TrackFlags & kTrackLocked) &&
                                 (uint32_t(Settings.Flags) & LockOptionOf(mode));
        // A locked track gives its objects a step of 0, but they are still lifted and so can
        // follow trackDelta.
        const int32_t tt = lockedTrack ? 0 : t;
        Node* n = FirstNode(&track->si_Objects);
        while (n) {
            Node* next = NextNode(n);
            PlayListEntry* o = FromNode<PlayListEntry>(n);
            n = next;
            if (!Selected(o) || Protected(o, mode))
                continue;
            const bool edge = SharesEdge(o, before, mode);
            switch (mode) {
            case DRAG_START:
                if (edge && tt) {
                    const bool tied = (o->pl_ObjFlags & kCrossfadesWithPrevious) && o->pl_Hotspot == o->pl_FadeIn;
                    o->pl_Start += tt;
                    o->pl_SrcStart += tt;
                    ShiftOriginalPosition(o, tt);
                    // The hotspot counts from the object's start, so it shrinks by the step to
                    // hold its place in time: start 1000 with hotspot 300 becomes 1100 with 200. A
                    // hotspot of 0 is left alone, and one tied to a crossfade keeps matching the
                    // fade-in length.
                    if (o->pl_Hotspot != 0 && !tied)
                        o->pl_Hotspot -= tt;
                    ShowObjectSourceExtent(o);
                }
                break;
            case DRAG_END:
                if (edge && tt) {
                    // Source end and object end move together, so the edge uncovers or hides audio
                    // and does not shift it.
                    o->pl_SrcEnd += tt;
                    o->pl_End += tt;
                    ShowObjectSourceExtent(o);
                }
                break;
            case DRAG_FADEOUT:
                if (edge)
                    o->pl_FadeOut -= tt;
                break;
            case DRAG_FADEIN:
                if (edge) {
                    const bool tied = (o->pl_ObjFlags & kCrossfadesWithPrevious) && o->pl_Hotspot == o->pl_FadeIn;
                    o->pl_FadeIn += tt;
                    if (tied)
                        o->pl_Hotspot = o->pl_FadeIn;
                }
                break;
            case DRAG_VOLUME:
                if (edge)
                    o->pl_Volume = ObjectDrag.object ? ObjectDrag.object->pl_Volume : o->pl_Volume;
                break;
            case DRAG_MOVE:
                o->pl_Start += tt;
                o->pl_End += tt;
                break;
            default:
                break;
            }
            // A volume change does not affect the order within a track, so those objects stay in
            // their lists.
            if (mode != DRAG_VOLUME && size_t(i) < lifted.size()) {
                RemoveNode(ToNode(o));
                --track->si_ObjectCount;
                lifted[size_t(i)].push_back(o);
            }
        }
        ++i;
    }
    // Back into the tracks, trackDelta further down (into the target VIP when the mouse left
    // the holding one).
    for (i = 0; i < int32_t(lifted.size()); ++i) {
        if (lifted[size_t(i)].empty())
            continue;
        SampleInfo* from = GetProjektSample(s, i);
        SampleInfo* to = GetProjektSample(p, i + trackDelta);
        // When the target VIP has no such track, the objects return to the one they came from and
        // are not lost.
        if (!to)
            to = from;
        for (PlayListEntry* o : lifted[size_t(i)]) {
            MarkTrackChanged(from, 1);
            MarkTrackChanged(to);
            InsertObjectSorted(o, to);
        }
    }
    // Runs once everything is back in place, because the partner is found by the order of the
    // list.
    if (mode == DRAG_START || mode == DRAG_FADEIN)
        for (SampleInfo* track : ListItems<SampleInfo>(p->pi_Samples))
            KeepCrossfadePartners(track);
    return t;
}

bool CheckStereoTargets(ProjektInfo* s, ProjektInfo* p, int32_t trackDelta)
{
    int32_t i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(s->pi_Samples)) {
        SampleInfo* target = GetProjektSample(p, i + trackDelta);
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            // Objects without a sample, and tracks without a counterpart, do not stand in the way
            // of the step.
            if (!Selected(o) || !o->pl_Sample || !target)
                continue;
            if ((o->pl_Sample->si_Flags & MEM_STEREO) && !(target->si_Flags & MEM_STEREO)) {
                // The refusal is noted and not announced, since this runs during the drag. A later
                // step that passes clears it, so the message at the release appears only if the
                // last check failed.
                ObjectDrag.stereoRefusal = 1;
                return false;
            }
        }
        ++i;
    }
    ObjectDrag.stereoRefusal = 0;
    return true;
}

void DragObjectsAt(ProjektInfo* project, TrackSectionView* view, int32_t trackIndex, int32_t x, int32_t y,
                   uint32_t keyFlags)
{
    if (!IsVip(project))
        return;
    ObjectDrag.shiftHeld = (keyFlags & DRAG_KEY_SHIFT) ? 1 : 0;
    if (ObjectDrag.lasso) {
        if (project == ObjectDrag.startProject && view && trackIndex >= 0) {
            HideObjectDragFeedback();
            ObjectDrag.lassoX = x;
            ObjectDrag.lassoY = y;
            ObjectDrag.lassoSample = PixelToSample(view, x);
            ObjectDrag.lassoTrack = trackIndex;
            ShowObjectDragFeedback();
        }
        return;
    }
    // Apart from the lasso handled above, a right-button drag in the new mouse mode moves nothing.
    if (!OldMouseMode() && (keyFlags & DRAG_KEY_RBUTTON))
        return;
    if (ObjectDrag.drawActive) {
        if (project == ObjectDrag.startProject)
            CurveStrokeStep(project, view, trackIndex, x, y);
        return;
    }
    if (ObjectDrag.curvePoint) {
        if (project == ObjectDrag.startProject)
            CurvePointStep(project, view, trackIndex, x, y);
        return;
    }
    if (!ObjectDrag.active || !ObjectDrag.object || trackIndex < 0 || !view)
        return;
    // The selection goes into the VIP under the mouse (a linked drag stays in its own).
    ProjektInfo* s = ObjectDrag.currentProject;
    if (project != s && ObjectDrag.linked)
        return;
    // A full copy of the dragged object before the step. The matching in SharesEdge depends on it,
    // above all for volume, which is changed further down before the others are compared.
    const PlayListEntry before = *ObjectDrag.object;
    const int32_t mode = ObjectDrag.mode;
    int32_t trackDelta = (mode == DRAG_MOVE || mode == DRAG_NOMOVE) && !ObjectDrag.linked
                             ? trackIndex - ObjectDrag.dragTrack
                             : 0;
    int32_t first = -1, last = -1;
    SelectedTrackSpan(s, &first, &last);
    const int32_t count = TrackCount(project);
    // Leaves when nothing is selected or the selected tracks span more than the target VIP has.
    // This also guarantees that the lower bound of the clamp below does not exceed the upper one,
    // as std::clamp requires.
    if (first < 0 || last - first >= count)
        return;
    // The whole selection has to stay within the tracks: one on tracks 2 to 3 of 6 can go 2 up or
    // 2 down at most.
    trackDelta = std::clamp(trackDelta, -first, count - 1 - last);
    if ((trackDelta || project != s) && !CheckStereoTargets(s, project, trackDelta))
        return;

    // The outlines go before anything changes (they are drawn from the objects as they are).
    HideObjectDragFeedback();
    if (project != s) {
        // Later steps act on whatever is selected in this VIP, so its own selection must go before
        // the dragged objects arrive.
        DeselectAll(project);
        ProjektViews().ObjectsChanged(project);
    }
    // Ctrl and a move of more than 5 pixels copies the selection once (new mouse mode).
    if (!OldMouseMode() && !ObjectDrag.ctrlCopyDone && (keyFlags & DRAG_KEY_CONTROL) &&
        (std::abs(x - ObjectDrag.pressX) > kCopyPixels || std::abs(y - ObjectDrag.pressY) > kCopyPixels)) {
        if (Selected(ObjectDrag.object)) {
            PlayListEntry* dragged = ObjectDrag.object;
            for (SampleInfo* t : ListItems<SampleInfo>(s->pi_Samples))
                DoTrackObjectOp(s, t, 0, 0, OP_DUPLICATE);
            RenumberNewGroups(s);
            if (PlayListEntry* copy = ListNext(dragged))
                ObjectDrag.object = copy;
            ObjectDrag.ctrlCopyDone = 1;
        } else {
            // The press with Ctrl left this object unselected. It is selected now, and since
            // ctrlCopyDone stays 0 the next such move makes the copy.
            ObjectDrag.object->pl_ObjFlags |= OBJ_SELECTED;
        }
    }

    const int32_t m = PixelToSample(view, x);
    // The anchor collects the raw mouse movement and is never replaced by the snapped value. On a
    // grid of 1000, an object at 2000 moved twice by 400 stays at 2000 for anchor 2400 and jumps
    // to 3000 for 2800; if the snapped place were kept, small moves would never add up.
    ObjectDrag.anchor += m - ObjectDrag.prevSample;
    PlayListEntry* o = ObjectDrag.object;
    const int32_t snapped = SnappedAnchor(project, view, o, ObjectDrag.anchor, m, mode);
    int32_t t = 0;
    switch (mode) {
    case DRAG_VOLUME:
        if (!((o->pl_ObjFlags & OBJ_LOCKED) && (uint32_t(Settings.Flags) & kLockNoVolume)))
            o->pl_Volume = std::clamp(int32_t(PixelToValue(view, y)), -32768, 32767) + 0x8000;
        break;
    case DRAG_FADEIN: t = ObjectDrag.anchor - (o->pl_Start + o->pl_FadeIn); break;
    case DRAG_FADEOUT: t = ObjectDrag.anchor - (o->pl_End - o->pl_FadeOut); break;
    case DRAG_END: t = snapped - o->pl_End; break;
    case DRAG_MOVE:
    case DRAG_START: {
        t = snapped - o->pl_Start;
        const int32_t firstStart = FirstSelectedStart(s);
        // With the earliest selected start at 300 and a step of -500, the group goes to 0 without
        // a grid and stays where it is with grid type 1. Other grid types rely on ClampDragStep.
        // The sum is formed in 64 bits so it cannot overflow.
        if (int64_t(firstStart) + t < 0) {
            if (!project->pi_GridOn)
                t = -firstStart;
            else if (project->pi_GridType == 1)
                t = 0;
        }
        break;
    }
    default: break;
    }
    SampleInfo* under = GetProjektSample(project, trackIndex);
    if (under && (under->si_TrackFlags & kTrackLocked) && (uint32_t(Settings.Flags) & LockOptionOf(mode)))
        t = 0;
    // Shift holds the time but not the track. The value returned is the step after clamping, and
    // the curve points below must use that one to stay with the objects.
    const int32_t applied = ApplyObjectDragStep(s, project, ObjectDrag.shiftHeld ? 0 : t, trackDelta, before);
    // Advances by what was applied, not to the track under the mouse. After a clamped step the
    // remainder is asked for again, and the objects do not lag behind when the mouse comes back.
    ObjectDrag.dragTrack += trackDelta;
    ObjectDrag.changed = 1;
    ObjectDrag.prevSample = m;
    ObjectDrag.currentProject = project;
    // A linked drag takes the curve points behind the pressed object along, as far as the
    // objects went (a Shift step moves neither).
    if (ObjectDrag.linked && applied != 0 && (mode == DRAG_MOVE || mode == DRAG_START))
        MoveSelectedCurvePoints(project, -applied, 0);
    if (keyFlags & DRAG_KEY_ALT)
        RedrawDragTracks();
    DrawDragInfo(project);
    ShowObjectDragFeedback();
}

void MarkDroppedCrossfades(ProjektInfo* project)
{
    if (!project || !project->pi_AutoFades)
        return;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        PlayListEntry* prev = nullptr;
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            // Applies where a selected object now overlaps the unselected one just before it and
            // is not yet marked. Setting the hotspot to the fade-in length makes it count as tied
            // in later start and fade-in drags.
            if (prev && Selected(o) && !Selected(prev) && !(o->pl_ObjFlags & kCrossfadesWithPrevious) &&
                prev->pl_End > o->pl_Start) {
                o->pl_ObjFlags |= kCrossfadesWithPrevious;
                o->pl_XfadeWord = 0;
                if (o->pl_FadeIn != 0)
                    o->pl_Hotspot = o->pl_FadeIn;
            }
            prev = o;
        }
    }
}

int EndObjectDragAt(ProjektInfo*, uint32_t keyFlags)
{
    // The inverted figures go first: everything below draws in copy mode.
    HideObjectDragFeedback();
    if (ObjectDrag.stereoRefusal) {
        ObjectDrag.stereoRefusal = 0;
        MsgBoxId(IdsStereoObjectRefused, MB_OK);
    }
    ProjektInfo* vip = ObjectDrag.startProject;
    if (ObjectDrag.curvePoint && IsVip(vip)) {
        ++vip->pi_Changes;
        if (ObjectDrag.changed)
            RedrawChangedTracks(vip);
        CreateUndoProjekt(vip, IdsUndoEditCurves);
        ProjektViews().RangeChanged(vip, vip->pi_RangeInfo, 0);
    } else if (ObjectDrag.drawActive && IsVip(vip)) {
        ++vip->pi_Changes;
        ProjektViews().ProjektChanged(vip);
        CreateUndoProjekt(vip, IdsUndoDrawCurve);
    } else if (ObjectDrag.lasso && IsVip(vip)) {
        // A lasso that covers no time is a plain click; the press has already dealt with the
        // selection.
        if (ObjectDrag.lassoPressSample != ObjectDrag.lassoSample) {
            if (OldMouseMode() && ((keyFlags & DRAG_KEY_CONTROL) || uint32_t(Settings.MouseMode) == kLassoMode)) {
                const int section = std::clamp(vip->pi_ActiveDisplay, 0, 2);
                vip->pi_VisibleStartChannels[section] = std::min(ObjectDrag.lassoPressTrack, ObjectDrag.lassoTrack);
                // The visible end is one past the last track: a lasso over tracks 2 to 4 stores 2
                // and 5.
                vip->pi_VisibleEndChannels[section] = std::max(ObjectDrag.lassoPressTrack, ObjectDrag.lassoTrack) + 1;
                ProjektViews().ProjektChanged(vip);
            } else {
                SelectInLasso(vip, keyFlags);
                ProjektViews().ObjectsChanged(vip);
                UpdateCurvePointMarks(vip);
            }
        }
    } else if (ObjectDrag.active && IsVip(vip)) {
        // The objects are in the VIP the last step reached.
        ProjektInfo* holding = IsVip(ObjectDrag.currentProject) ? ObjectDrag.currentProject : vip;
        const bool crossed = holding != vip;
        // Comes before the marks and the redraw, so these go by the restored selection.
        if (ObjectDrag.linked)
            EndLinkedMove(holding);
        if (ObjectDrag.changed) {
            const int32_t oldLength = holding->pi_Length;
            const int32_t end = std::max(oldLength, GetVipEnd(holding));
            MarkTracksWithSelection(holding);
            MarkDroppedCrossfades(holding);
            if (end > oldLength) {
                // A VIP that has become too short grows to a quarter beyond the new end: an end at
                // 1000000 gives a length of 1250000. The old length is kept for
                // UpdatePositionsAfterEdit, which is told of the growth as an insertion.
                holding->pi_Length = int32_t(double(end) * 5.0 * 0.25);
                UpdatePositionsAfterEdit(holding, oldLength, oldLength, holding->pi_Length, EDIT_INSERT, 1.0, 0);
                ProjektViews().ProjektChanged(holding);
            } else {
                // The curves stay where they are when the objects went into another VIP.
                if (!crossed)
                    MoveCurvesWithObjects(holding, CurveMoveInfo{ObjectDrag.mode == DRAG_MOVE ? 1 : 0,
                                                                 ObjectDrag.linked, ObjectDrag.ctrlCopyDone});
                // The window is drawn whole once: the tracks' frames, the range and the marks
                // of the tracks the objects passed over, and a linked drag's markers.
                ProjektViews().ProjektChanged(holding);
            }
            ++holding->pi_Changes;
            CreateUndoProjekt(holding, UndoNameOf(ObjectDrag.mode));
            if (crossed) {
                // The VIP the objects left takes the same undo step, so that its history holds
                // what it shows now.
                ProjektViews().ProjektChanged(vip);
                ++vip->pi_Changes;
                CreateUndoProjekt(vip, UndoNameOf(ObjectDrag.mode));
                holding->pi_SampleRate = vip->pi_SampleRate;
                ProjektViews().TitleChanged(holding);
                ProjektViews().BringToTop(holding);
            }
        } else {
            // A toggle click without a step takes effect here, because the press left the object
            // alone. Taking an object out does not touch its group; adding one selects the whole
            // group.
            if (!OldMouseMode() && IsToggleKey(keyFlags) && ObjectDrag.object) {
                PlayListEntry* o = ObjectDrag.object;
                o->pl_ObjFlags ^= OBJ_SELECTED;
                if (Selected(o) && o->pl_Group)
                    SelectGroup(vip, o->pl_Group);
            }
            if (ObjectDrag.linked)
                ProjektViews().ProjektChanged(vip);
            ProjektViews().ObjectsChanged(vip);
        }
        ProjektViews().RangeChanged(holding, holding->pi_RangeInfo, 1);
    }
    ClearTrackChangeMarks(nullptr);
    ObjectDrag = ObjectDragState{};
    return 0;
}

bool LassoSelectsObjectsAndPoints(uint32_t keyFlags)
{
    const uint32_t mode = uint32_t(Settings.MouseMode);
    if (mode == kLassoMode || mode == 0 || ((mode & kObjectBit) && (mode & kCurveBit)))
        return true;
    return !OldMouseMode() && (keyFlags & DRAG_KEY_RBUTTON);
}

void SelectInLasso(ProjektInfo* project, uint32_t keyFlags)
{
    if (!IsVip(project))
        return;
    const int32_t a = std::min(ObjectDrag.lassoPressSample, ObjectDrag.lassoSample);
    const int32_t b = std::max(ObjectDrag.lassoPressSample, ObjectDrag.lassoSample);
    const int32_t first = std::min(ObjectDrag.lassoPressTrack, ObjectDrag.lassoTrack);
    const int32_t last = std::max(ObjectDrag.lassoPressTrack, ObjectDrag.lassoTrack);
    const uint32_t mode = uint32_t(Settings.MouseMode);
    const bool both = LassoSelectsObjectsAndPoints(keyFlags);
    // Where both kinds can be selected, the direction decides: pulled to the right the lasso takes
    // objects, to the left curve points. Otherwise the bits of the mouse mode decide.
    const bool rightwards = ObjectDrag.lassoPressSample < ObjectDrag.lassoSample;
    const bool objects = both ? rightwards : (mode & kObjectBit) != 0;
    const bool points = both ? !rightwards : (mode & kCurveBit) != 0;
    if (a != b) {
        for (int32_t i = std::max(first, 0); i <= last; ++i) {
            SampleInfo* t = GetProjektSample(project, i);
            if (!t)
                break;
            // Refreshes pl_EffEnd, which the test below uses, so the part of an object covered by
            // its successor is not caught.
            ComputeObjectOverlaps(project, t);
            if (objects)
                for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
                    if (o->pl_Start < b && o->pl_EffEnd > a) {
                        o->pl_ObjFlags |= OBJ_SELECTED;
                        // The group is selected as a whole, including members outside the lasso.
                        if (o->pl_Group)
                            SelectGroup(project, o->pl_Group);
                    }
            if (points)
                SelectCurvePointsInRange(t, a, b);
        }
    }
    ObjectDrag.lassoPressSample = ObjectDrag.lassoSample = 0;
}

// Tries its targets in a fixed order and returns 1 as soon as one has dealt with the click: a
// curve point with the left button, a new point on a curve, then the objects from the tail of the
// list.
int BringObjectWindowToTopAt(ProjektInfo* project, TrackSectionView* view, int32_t trackIndex, int32_t x, int32_t y,
                             uint32_t keyFlags)
{
    ObjectDrag.changed = 0;
    ObjectDrag.dragTrack = trackIndex;
    SampleInfo* track = trackIndex >= 0 ? GetProjektSample(project, trackIndex) : nullptr;
    if (!IsVip(project) || !track || !view)
        return 0;
    const uint32_t mode = uint32_t(Settings.MouseMode);
    if ((mode == 0 || (mode & 0x1)) && (keyFlags & DRAG_KEY_LBUTTON)) {
        ToggleCurvePointAt(project, track, view, x, y, 0);
        return 1;
    }
    if (mode == 0 || (mode & kCurveBit)) {
        if (InsertPointOnCurveAt(project, track, view, x, y)) {
            ++project->pi_Changes;
            ProjektViews().TitleChanged(project);
            return 1;
        }
    }
    if (mode == 0 || (mode & kObjectBit)) {
        const int32_t s = PixelToSample(view, x);
        const float v = PixelToValue(view, y);
        if (!IsListEmpty(&track->si_Objects))
            for (Node* n = ListTailPred(&track->si_Objects); n; n = PrevNode(n)) {
                PlayListEntry* o = FromNode<PlayListEntry>(n);
                if (!(o->pl_Start < s && s < o->pl_End && v <= float(VolumeLine(track, o))))
                    continue;
                // In the new mouse mode a hit in the lower half ends here with nothing opened, and
                // one in the upper half goes on to the curve point below. The old mode raises the
                // window of the object's VIP, and if there is none the search continues with the
                // objects beneath.
                if (!OldMouseMode()) {
                    if (y >= view->tsv_Top + view->tsv_Height / 2)
                        return 1;
                    break;
                }
                ShowObjectSourceExtent(o);
                if (o->pl_Projekt && o->pl_Projekt->pi_Window) {
                    ProjektViews().BringToTop(o->pl_Projekt);
                    return 1;
                }
            }
    }
    // Reached when nothing above returned. A curve point is toggled if the mouse mode includes
    // curves, except in the new mode with the universal bit set alongside the curve bit; the
    // result is 0 either way.
    if ((OldMouseMode() && (mode == 0 || (mode & kCurveBit))) ||
        (!OldMouseMode() && (mode == 0 || ((mode & kCurveBit) && !(mode & kUniversalBit)))))
        ToggleCurvePointAt(project, track, view, x, y, 0);
    return 0;
}
