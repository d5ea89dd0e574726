// Volume and pan curves of VIP tracks.

#include <algorithm>
#include <cstring>
#include <memory>

#include "edit/Curves.h"
#include "edit/EditHooks.h"
#include "store/RecordCopy.h"
#include "edit/TrackObjects.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

// Basics ------------------------------------------------------------------------------------

namespace {

// Bits of pl_Flags on a curve point. The two Drawn bits record what is already on screen: handles
// are inverted in and out, so a second inversion wipes the first, and UpdateCurvePointMarks
// compares the Selected bit with its Drawn bit to know whether to invert.
constexpr uint32_t kPointSelected = 0x1;
constexpr uint32_t kPointMarkDrawn = 0x2;
constexpr uint32_t kPointMarked = 0x4;
constexpr uint32_t kPointMarkedDrawn = 0x8;
constexpr uint32_t kBothCurves = TF_VOLUMECURVE | TF_PANCURVE;

// A null track counts as having no active curve, so callers may pass a lookup result unchecked.
bool Active(const SampleInfo* track, int curve)
{
    return track && IsCurveActive(track, track->si_TrackFlags, curve);
}

// The partner whose curve points follow this track's, or null.
SampleInfo* CurvePartner(SampleInfo* track)
{
    // The link counts only while TF_CURVESLINKED is set; the callers treat null as "no twin to
    // keep in step".
    if (!track || !(track->si_TrackFlags & TF_CURVESLINKED))
        return nullptr;
    return GetLinkedTrack(track);
}

// The point must be in this track's list for this curve, since that list's counter is the one
// lowered. The entry is freed, so no caller may read it afterwards.
void RemovePoint(SampleInfo* track, PlayListEntry* point, int curve)
{
    int32_t* count = nullptr;
    // Called for the counter alone; the node unlinks without its list header.
    CurvePointList(track, curve, &count);
    RemoveNode(ToNode(point));
    --*count;
    FreePlayListEntry(point);
}

// Value at pos on the straight line between two points, rounded toward zero: from (0, 0) to (100,
// 10), position 25 gives 250 / 100 = 2. The product is formed in 64 bits because a value
// difference times a sample position can exceed 32 bits. Segments of no length yield the start
// value, which also avoids a division by zero.
int32_t Interpolate(int32_t startPos, int32_t startValue, int32_t endPos, int32_t endValue, int32_t pos)
{
    if (endPos == startPos)
        return startValue;
    return startValue + int32_t(int64_t(endValue - startValue) * (int64_t(pos) - startPos) /
                                (int64_t(endPos) - startPos));
}

// Uses pl_EffEnd only when it lies after the object's start; otherwise the plain end stands in.
int32_t EffectiveEnd(const PlayListEntry* o)
{
    return o->pl_EffEnd > o->pl_Start ? o->pl_EffEnd : o->pl_End;
}

bool IsSelected(const PlayListEntry* o) { return (o->pl_ObjFlags & OBJ_SELECTED) != 0; }

// Returns the last match in list order, without comparing distances, so it is the nearest object
// only as far as the list is sorted by position. An object ending exactly at p counts as before
// it.
PlayListEntry* FindUnselectedObjectBefore(SampleInfo* track, int32_t p)
{
    PlayListEntry* found = nullptr;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
        if (!IsSelected(o) && EffectiveEnd(o) <= p)
            found = o;
    return found;
}

// Counterpart of FindUnselectedObjectBefore: the first match in list order, with an object
// starting exactly at p included.
PlayListEntry* FindUnselectedObjectAfter(SampleInfo* track, int32_t p)
{
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
        if (!IsSelected(o) && o->pl_Start >= p)
            return o;
    return nullptr;
}

bool SelectedObjectEndsAt(SampleInfo* track, int32_t p)
{
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
        if (IsSelected(o) && EffectiveEnd(o) == p)
            return true;
    return false;
}

bool SelectedObjectStartsAt(SampleInfo* track, int32_t p)
{
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
        if (IsSelected(o) && o->pl_Start == p)
            return true;
    return false;
}

// Inserts a copy of a point (value, flags) into a track's curve at a position.
PlayListEntry* InsertCopy(SampleInfo* track, const PlayListEntry* point, int32_t position, int curve)
{
    return InsertRubberBandPoint(track, position, point->pl_Value, point->pl_Flags, curve, 1);
}

} // namespace

// Works from the flags passed in, not from the track, which is ignored. Curve 0 is volume and 1 is
// pan; other numbers are inactive.
int IsCurveActive(const SampleInfo*, uint32_t trackFlags, int curve)
{
    if (curve == 0)
        return (trackFlags & TF_VOLUMECURVE) ? 1 : 0;
    if (curve == 1)
        return (trackFlags & TF_PANCURVE) ? 1 : 0;
    return 0;
}

// The level the curve has at position 0 and at the project's end, where no point says otherwise.
// Pan is negated because curve values run against si_Pan, and ShiftPanCurve subtracts the pan for
// the same reason.
int32_t CurveBaseValue(const SampleInfo* track, int curve)
{
    if (!track)
        return 0;
    if (curve == 0)
        return track->si_Volume;
    if (curve == 1)
        return -track->si_Pan;
    return 0;
}

uint32_t CurveColor(int curve)
{
    return uint32_t(curve == 0 ? Settings.RubberBands : Settings.PanoramaRubberBands);
}

// Returns 1 whenever the dialog was confirmed, even with the same colour; the setting is written
// and the projects are notified only if the colour really differs.
int ChooseCurveColor(int curve)
{
    if (curve != 0 && curve != 1)
        return 0;
    // A reference, so the assignment below changes the global setting itself.
    int32_t& setting = curve == 0 ? Settings.RubberBands : Settings.PanoramaRubberBands;
    uint32_t colour = uint32_t(setting);
    if (!EditWindows().ChooseColor(&colour))
        return 0;
    if (int32_t(colour) != setting) {
        setting = int32_t(colour);
        // The colour is shared by all projects, so each one in the system list is told, with no
        // particular track named.
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
            ProjektViews().CurvesChanged(p, nullptr);
        }
    }
    return 1;
}

// Walks the curve as segments: from (0, base) through the points to (pi_Length, base). With base 0
// and one point of value 1000 at 100, position 50 gives 500. Positions past the project's end give
// the base value. InsertPointOnCurveAt and InsertInterpolatedPoint walk the same segments, so a
// change to the implied end points has to be made in all three.
int32_t CurveValueAtPosition(ProjektInfo* project, SampleInfo* track, int32_t pos, int curve)
{
    if (!project || !track || curve < 0 || curve > 1)
        return 0;
    const int32_t base = CurveBaseValue(track, curve);
    int32_t startPos = 0;
    int32_t startValue = base;
    int32_t* count = nullptr;
    ListHeader* list = CurvePointList(track, curve, &count);
    // Tests one segment and then makes its end the start of the next. A segment of no length never
    // answers, so a point at position 0 replaces the base value as the start instead of being
    // interpolated to.
    auto segment = [&](int32_t endPos, int32_t endValue, int32_t* result) {
        const bool qualifies = endPos >= pos && endPos != startPos;
        // A pos at or before the segment's start takes the start value, which covers negative
        // positions too.
        if (qualifies)
            *result = startPos >= pos ? startValue
                                      : Interpolate(startPos, startValue, endPos, endValue, pos);
        startPos = endPos;
        startValue = endValue;
        return qualifies;
    };
    int32_t result = 0;
    for (PlayListEntry* p : ListItems<PlayListEntry>(*list))
        if (segment(p->pl_Left, p->pl_Value, &result))
            return result;
    if (segment(project->pi_Length, base, &result))
        return result;
    // Reached when pos lies past pi_Length, or when the last point sits exactly at the end; the
    // lambda has by then set startValue to base.
    return startValue;
}

// Point lists -------------------------------------------------------------------------------

void DeleteRubberBandPoint(SampleInfo* track, PlayListEntry* point, int curve, int alsoLinked)
{
    if (!track || !point || curve < 0 || curve > 1)
        return;
    // The twin in the linked track is recognised by equal position and value, since nothing else
    // ties the two points together. Edits that move or change one without the other therefore
    // break the pairing.
    if (alsoLinked) {
        if (SampleInfo* partner = CurvePartner(track)) {
            int32_t* count = nullptr;
            ListHeader* list = CurvePointList(partner, curve, &count);
            for (PlayListEntry* p : ListItems<PlayListEntry>(*list))
                if (p != point && p->pl_Left == point->pl_Left && p->pl_Value == point->pl_Value)
                    RemovePoint(partner, p, curve);
        }
    }
    // Must come last: the search above still reads the point's position and value, and this call
    // frees it.
    RemovePoint(track, point, curve);
}

// The end given as a is included and the one given as b is not, in either direction: a = 100, b =
// 200 removes 100 to 199, while a = 200, b = 100 removes 101 to 200. Equal ends remove nothing.
// Inactive curves are left alone.
void DeleteCurvePointsBetween(ProjektInfo*, SampleInfo* track, int32_t a, int32_t b, int curve)
{
    if (!Active(track, curve))
        return;
    int32_t* count = nullptr;
    ListHeader* list = CurvePointList(track, curve, &count);
    for (PlayListEntry* p : ListItems<PlayListEntry>(*list)) {
        const int32_t pos = p->pl_Left;
        if (a >= b ? (b < pos && pos <= a) : (a <= pos && pos < b))
            RemovePoint(track, p, curve);
    }
}

// Unlike DeleteCurvePointsBetween, both ends are included and their order does not matter, so
// equal ends still remove a point at that position.
void DeleteCurvePointsInSpan(ProjektInfo*, SampleInfo* track, int32_t a, int32_t b, int curve)
{
    if (!Active(track, curve))
        return;
    const int32_t lo = std::min(a, b);
    const int32_t hi = std::max(a, b);
    int32_t* count = nullptr;
    ListHeader* list = CurvePointList(track, curve, &count);
    for (PlayListEntry* p : ListItems<PlayListEntry>(*list))
        if (p->pl_Left >= lo && p->pl_Left <= hi)
            RemovePoint(track, p, curve);
}

// Adds a copy to a detached list, keeping it sorted by position; points at the same position stay
// in order of arrival. The copies belong to the list until FreeCurvePointList releases them. If no
// entry can be created, the list and its counter stay as they were.
void CopyCurvePointToList(const PlayListEntry* point, ListHeader* list, int32_t* count)
{
    PlayListEntry* copy = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!copy)
        return;
    CopyPlayListEntry(copy, point);
    // Stays null when the list is empty or its first point lies later, which is the case of
    // inserting at the front.
    Node* after = nullptr;
    for (PlayListEntry* p : ListItems<PlayListEntry>(*list)) {
        if (p->pl_Left > point->pl_Left)
            break;
        after = ToNode(p);
    }
    InsertNode(list, ToNode(copy), after);
    if (count)
        ++*count;
}

// Picks points by the same rule as DeleteCurvePointsBetween, a included and b not, but also reads
// curves that are switched off. The copies keep their original positions; an offset is applied
// only when they are inserted again.
void CopyCurvePointsBetween(SampleInfo* track, int32_t a, int32_t b, ListHeader* list,
                            int32_t* count, int curve)
{
    if (!track || curve < 0 || curve > 1)
        return;
    int32_t* own = nullptr;
    ListHeader* source = CurvePointList(track, curve, &own);
    for (PlayListEntry* p : ListItems<PlayListEntry>(*source)) {
        const int32_t pos = p->pl_Left;
        if (a >= b ? (b < pos && pos <= a) : (a <= pos && pos < b))
            CopyCurvePointToList(p, list, count);
    }
}

// Copies each point into the track at its position plus offset. The list is only read, so the
// caller still has to free it.
void InsertCurvePointsFromList(SampleInfo* track, int32_t offset, ListHeader* list, int curve)
{
    if (!track)
        return;
    for (PlayListEntry* p : ListItems<PlayListEntry>(*list))
        InsertCopy(track, p, offset + p->pl_Left, curve);
}

// Empties the list but leaves the header in place, so the same header can be filled again.
void FreeCurvePointList(ListHeader* list, int32_t* count)
{
    while (Node* n = RemHead(list))
        FreePlayListEntry(FromNode<PlayListEntry>(n));
    if (count)
        *count = 0;
}

// Both ends are excluded, and points already selected stay so. Only the flags change; the handles
// on screen follow at the next UpdateCurvePointMarks.
void SelectCurvePointsInRange(SampleInfo* track, int32_t a, int32_t b)
{
    for (int curve = 0; curve < 2; ++curve) {
        if (!Active(track, curve))
            continue;
        int32_t* count = nullptr;
        for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count)))
            if (a < p->pl_Left && p->pl_Left < b)
                p->pl_Flags |= kPointSelected;
    }
}

// Clears the bit on switched-off curves too, so that no hidden point is still selected when its
// curve is turned on again. The final call inverts away the handles still drawn.
void DeselectAllCurvePoints(ProjektInfo* project)
{
    if (!project)
        return;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (int curve = 0; curve < 2; ++curve) {
            int32_t* count = nullptr;
            for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count)))
                p->pl_Flags &= ~kPointSelected;
        }
    UpdateCurvePointMarks(project);
}

// Both deltas are subtracted, so a positive dPos moves points to the left and a positive dValue
// lowers them. Selected points may close up to an unselected neighbour but not pass it, which
// keeps each list sorted.
int32_t MoveSelectedCurvePoints(ProjektInfo* project, int32_t dPos, int32_t dValue)
{
    if (!IsVip(project))
        return 0;
    for (int curve = 0; curve < 2; ++curve) {
        // The gaps are taken over all tracks with this curve active, so the selection moves as one
        // rigid figure, limited by its tightest spot. The project length is the starting limit.
        int32_t gapBefore = project->pi_Length;
        int32_t gapAfter = project->pi_Length;
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
            if (!Active(track, curve))
                continue;
            // Zero stands for the project's start, so a selected point with no unselected one
            // before it can move left as far as position 0.
            int32_t lastUnselected = 0;
            bool haveSelected = false;
            int32_t lastSelected = 0;
            int32_t* count = nullptr;
            for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count))) {
                if (p->pl_Flags & kPointSelected) {
                    // With an unselected point at 100 and a selected one at 150 the gap is 50, and
                    // a dPos of 80 is cut to 50.
                    gapBefore = std::min(gapBefore, p->pl_Left - lastUnselected);
                    lastSelected = p->pl_Left;
                    haveSelected = true;
                } else {
                    if (haveSelected)
                        gapAfter = std::min(gapAfter, p->pl_Left - lastSelected);
                    lastUnselected = p->pl_Left;
                }
            }
        }
        if (dPos > 0)
            dPos = std::min(dPos, gapBefore);
        else if (dPos < 0)
            dPos = std::max(dPos, -gapAfter);
        // The drag's feedback: the moving figure is inverted away here and in again at its new
        // place below, so the window shows it move without a redraw.
        EditWindows().XorSelectedCurvePoints(project, curve);
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
            if (!Active(track, curve))
                continue;
            int32_t* count = nullptr;
            for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count))) {
                if (!(p->pl_Flags & kPointSelected))
                    continue;
                p->pl_Left -= dPos;
                p->pl_Right -= dPos;
                p->pl_Value -= dValue;
                // RescaleVolumeCurve and ShiftPanCurve rebuild values from pl_Factor, so it has to
                // follow the new value; with a stale factor the next volume or pan change would
                // undo the drag.
                p->pl_Factor = CurvePointFactor(track, p->pl_Value, curve);
            }
        }
        EditWindows().XorSelectedCurvePoints(project, curve);
    }
    return dPos;
}

// Removes the selected points of one curve on all tracks, together with their twins on linked
// tracks. Returns 1 for any valid call, also when nothing was selected.
int DeleteSelectedCurvePoints(ProjektInfo* project, int curve)
{
    if (!IsVip(project) || curve < 0 || curve > 1)
        return 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        if (!Active(track, curve))
            continue;
        int32_t* count = nullptr;
        ListHeader* list = CurvePointList(track, curve, &count);
        // A twin removed with its point may be the next point of this very list (a pair's
        // partner is another track, so it never is); take points one at a time from the head.
        for (Node* n = FirstNode(list); n;) {
            PlayListEntry* p = FromNode<PlayListEntry>(n);
            // Fetched before the deletion, because the node is freed with its point.
            Node* next = NextNode(n);
            if (p->pl_Flags & kPointSelected)
                DeleteRubberBandPoint(track, p, curve, 1);
            n = next;
        }
    }
    CreateUndoProjekt(project, IDS_UNDO_DELETE_CURVE_POINTS);
    ProjektViews().ProjektChanged(project);
    return 1;
}

// Following the track's volume and pan --------------------------------------------------------

void RescaleVolumeCurve(SampleInfo* track, int32_t newValue, int curve)
{
    if (curve == 1) {
        ShiftPanCurve(track, newValue, curve);
        return;
    }
    if (curve != 0 || !Active(track, 0))
        return;
    // Values are shifted by 32768 so that the range starts at 0, multiplied, and shifted back:
    // factor 0.5 at a new volume of 0 gives 16384 - 32768 = -16384. The conversion drops
    // fractions, and the extra 0.1 keeps a product that falls just short of a whole number from
    // losing a step.
    for (PlayListEntry* p : ListItems<PlayListEntry>(track->si_VolumeCurve))
        p->pl_Value = int32_t((newValue + 32768.1) * p->pl_Factor) - 32768;
}

void ShiftPanCurve(SampleInfo* track, int32_t newPan, int curve)
{
    if (curve != 1 || !Active(track, 1))
        return;
    // For pan the factor is a distance and not a ratio: factor 0 follows the base value exactly,
    // and factor 500 with a new pan of 200 gives 300.
    for (PlayListEntry* p : ListItems<PlayListEntry>(track->si_PanCurve))
        p->pl_Value = int32_t(p->pl_Factor - newPan);
}

// Whole-curve edits -----------------------------------------------------------------------------

void PasteCurvesIntoTrack(SampleInfo* target, SampleInfo* source, int32_t offset)
{
    if (!target || !source)
        return;
    const uint32_t flags = target->si_TrackFlags;
    // While the points go in, both curves count as active and the remaining flags, TF_CURVESLINKED
    // among them, are off. The saved flags return afterwards, so pasting does not switch a curve
    // on, and an early exit added in between would have to restore them.
    target->si_TrackFlags = kBothCurves;
    for (int curve = 0; curve < 2; ++curve) {
        int32_t* count = nullptr;
        for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(source, curve, &count)))
            InsertCopy(target, p, offset + p->pl_Left, curve);
    }
    target->si_TrackFlags = flags;
}

// Tracks are paired by their order in the two projects; surplus tracks on either side are skipped.
void PasteTrackCurves(ProjektInfo* from, ProjektInfo* to, int32_t offset)
{
    if (!from || !to)
        return;
    SampleInfo* target = ListFirst<SampleInfo>(&to->pi_Samples);
    for (SampleInfo* source : ListItems<SampleInfo>(from->pi_Samples)) {
        if (!target)
            break;
        PasteCurvesIntoTrack(target, source, offset);
        target = ListNext(target);
    }
}

// Works on both curves whether active or not, and expects a <= b. Points from a up to but not
// including b go. With closeGap the rest moves up: for a = 100 and b = 300, a point at 300 lands
// on 100, which has just been emptied.
void DeleteTrackCurvesInRange(SampleInfo* track, int32_t a, int32_t b, int closeGap)
{
    if (!track)
        return;
    for (int curve = 0; curve < 2; ++curve) {
        int32_t* count = nullptr;
        for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count))) {
            if (p->pl_Left >= a && p->pl_Left < b) {
                RemovePoint(track, p, curve);
            } else if (closeGap && p->pl_Left >= b) {
                p->pl_Left -= b - a;
                p->pl_Right -= b - a;
            }
        }
    }
}

namespace {
// Maps one position through a timeline edit. With a = 100 and b = 300, kind 1 closes the range:
// 400 becomes 200 and 200 becomes 100. Kind 2 opens a gap of b - a: 400 becomes 600, while 100
// stays. Kind 3 keeps just the range: 200 becomes 100, 50 becomes 0 and 400 becomes length.
int32_t ShiftedPosition(int32_t pos, int32_t a, int32_t b, int kind, int32_t length)
{
    switch (kind) {
    case 1:
        if (pos > b)
            return pos + a - b;
        if (pos > a)
            return a;
        return pos;
    case 2:
        return pos > a ? pos + b - a : pos;
    case 3:
        if (pos > b)
            return length;
        if (pos >= a)
            return pos - a;
        return 0;
    default:
        return pos;
    }
}

// No point is removed. Those inside a closed range or outside a kept one gather at its edge, so
// several may share a position afterwards.
void ShiftPoints(SampleInfo* track, int32_t a, int32_t b, int kind, int32_t length)
{
    for (int curve = 0; curve < 2; ++curve) {
        int32_t* count = nullptr;
        for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count))) {
            p->pl_Left = ShiftedPosition(p->pl_Left, a, b, kind, length);
            p->pl_Right = ShiftedPosition(p->pl_Right, a, b, kind, length);
        }
    }
}
} // namespace

void ShiftTrackCurvePoints(SampleInfo* track, int32_t a, int32_t b, int kind)
{
    // Kind 3 is refused because it needs a project length, which this entry point does not have;
    // the 0 passed on is not read for kinds 1 and 2.
    if (track && (kind == 1 || kind == 2))
        ShiftPoints(track, a, b, kind, 0);
}

void ShiftTrackCurvesAfterEdit(ProjektInfo* project, int32_t a, int32_t b, int kind)
{
    if (!IsVip(project) || kind < 1 || kind > 3)
        return;
    // Kind 3 sends later points to pi_Length as it is at the time of the call.
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        ShiftPoints(track, a, b, kind, project->pi_Length);
}

// Integer division may bring neighbours together: positions 6 and 7 both become 3. Order is kept,
// and values and pi_Length are not touched.
void HalveTrackCurves(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (int curve = 0; curve < 2; ++curve) {
            int32_t* count = nullptr;
            for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count))) {
                p->pl_Left /= 2;
                p->pl_Right /= 2;
            }
        }
}

// Pins the curve at pos with a point on its present line, so a later edit on one side leaves the
// shape on the other side alone. Nothing happens if a point is already there or pos lies beyond
// the project. Position 0 is pinned only with keepFirst set, as the base value already holds the
// curve there.
void InsertInterpolatedPoint(ProjektInfo* project, SampleInfo* track, int32_t pos, int keepFirst,
                             int curve)
{
    if (!project || !track || curve < 0 || curve > 1)
        return;
    if (pos == 0 && !keepFirst)
        return;
    int32_t* count = nullptr;
    ListHeader* list = CurvePointList(track, curve, &count);
    for (PlayListEntry* p : ListItems<PlayListEntry>(*list))
        if (p->pl_Left == pos)
            return;
    const int32_t base = CurveBaseValue(track, curve);
    int32_t startPos = 0;
    int32_t startValue = base;
    for (PlayListEntry* p : ListItems<PlayListEntry>(*list)) {
        if (startPos <= pos && pos <= p->pl_Left) {
            InsertRubberBandPoint(track, pos, Interpolate(startPos, startValue, p->pl_Left, p->pl_Value, pos),
                                  p->pl_Flags, curve, 0);
            return;
        }
        startPos = p->pl_Left;
        startValue = p->pl_Value;
    }
    // Past the last point the line runs back to the base value at the project's end.
    if (startPos <= pos && pos <= project->pi_Length)
        InsertRubberBandPoint(track, pos, Interpolate(startPos, startValue, project->pi_Length, base, pos),
                              0, curve, 0);
}

// Lets curve points follow objects that were dragged. It runs after the move: pl_Start and the
// track's list hold the new place, while pl_DragStart, pl_DragEffEnd and pl_DragTrack hold the old
// one. The first pass pins the curves and collects points, the second clears the targets and
// inserts, and the last frees the work lists.
void MoveCurvesWithObjects(ProjektInfo* project, const CurveMoveInfo& info)
{
    if (!IsVip(project) || !(Settings.Flags2 & 1) || !info.moved)
        return;
    const int32_t tracks = project->pi_Mode;
    if (tracks <= 0)
        return;
    // The shift every selected object made.
    int32_t d = 0;
    bool found = false;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (!found && IsSelected(o)) {
                // One shift serves for the whole selection, read from the first selected object
                // found.
                d = o->pl_Start - o->pl_DragStart;
                found = true;
            }
    if (!found)
        return;

    struct WorkLists {
        ListHeader list[2];
        int32_t count[2];
    };
    // One pair of lists per track, indexed by the track's place in pi_Samples, so pi_Mode must be
    // at least the number of tracks in that list.
    std::unique_ptr<WorkLists[]> work(new WorkLists[size_t(tracks)]);
    for (int32_t i = 0; i < tracks; ++i)
        for (int c = 0; c < 2; ++c) {
            NewList(&work[size_t(i)].list[c]);
            work[size_t(i)].count[c] = 0;
        }

    int32_t ti = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        WorkLists& w = work[size_t(ti++)];
        for (int c = 0; c < 2; ++c) {
            // Collecting for all tracks is finished before any target is cleared, because one
            // object's target may be another one's source.
            for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
                if (!IsSelected(o))
                    continue;
                SampleInfo* s = GetVipTrack(project, o->pl_DragTrack);
                if (!s)
                    continue;
                const int32_t oldStart = o->pl_DragStart;
                const int32_t oldEnd = o->pl_DragEffEnd;
                // A target without this curve gets it switched on when the source has it, since
                // the points arriving there would otherwise belong to an inactive curve.
                if (Active(s, c) && !Active(t, c))
                    t->si_TrackFlags |= c == 0 ? TF_VOLUMECURVE : TF_PANCURVE;
                if (!Active(s, c) && !Active(t, c))
                    continue;
                // Pins the source curve where the unselected neighbour ends, so that taking points
                // out of the moved span does not bend the curve under that neighbour.
                if (PlayListEntry* before = FindUnselectedObjectBefore(s, oldStart))
                    InsertInterpolatedPoint(project, s, EffectiveEnd(before), 0, c);
                // In link mode the pin above is all that is done; no points are collected and the
                // second pass is skipped.
                if (info.linkMode)
                    continue;
                if (PlayListEntry* after = FindUnselectedObjectAfter(s, oldEnd))
                    InsertInterpolatedPoint(project, s, after->pl_Start, 0, c);
                if (!SelectedObjectEndsAt(s, oldStart))
                    InsertInterpolatedPoint(project, s, oldStart, 0, c);
                if (!SelectedObjectStartsAt(s, oldEnd))
                    InsertInterpolatedPoint(project, s, oldEnd, 1, c);
                // The copy excludes its far end, so oldEnd + 1 is passed to take along a point
                // exactly at oldEnd, such as one just pinned there.
                CopyCurvePointsBetween(s, oldStart, oldEnd + 1, &w.list[c], &w.count[c], c);
                // The same protection on the target track, around the object's new place. It has
                // to happen before the second pass clears that place.
                if (PlayListEntry* before = FindUnselectedObjectBefore(t, o->pl_Start))
                    InsertInterpolatedPoint(project, t, EffectiveEnd(before), 0, c);
                if (PlayListEntry* after = FindUnselectedObjectAfter(t, o->pl_End))
                    InsertInterpolatedPoint(project, t, after->pl_Start, 0, c);
                // For a move the points leave the source, both ends included, matching what was
                // just copied. For a copy they stay.
                if (!info.copied)
                    DeleteCurvePointsInSpan(project, s, oldStart, oldEnd, c);
            }
        }
    }

    if (!info.linkMode) {
        ti = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
            WorkLists& w = work[size_t(ti++)];
            for (int c = 0; c < 2; ++c) {
                for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
                    if (!IsSelected(o))
                        continue;
                    SampleInfo* s = GetVipTrack(project, o->pl_DragTrack);
                    // The source lookup may have given null here; Active then answers false and
                    // the target's own state decides. A point exactly at pl_End survives, as that
                    // end is excluded.
                    if (Active(s, c) || Active(t, c))
                        DeleteCurvePointsBetween(project, t, o->pl_Start, o->pl_End, c);
                }
                // Runs once per track after all its selected objects are cleared; inserting per
                // object would let a later clearing remove points just placed.
                InsertCurvePointsFromList(t, d, &w.list[c], c);
            }
        }
    }
    // The smart pointer releases just the array, so the copied points in the lists have to be
    // freed by hand.
    for (int32_t i = 0; i < tracks; ++i)
        for (int c = 0; c < 2; ++c)
            FreeCurvePointList(&work[size_t(i)].list[c], &work[size_t(i)].count[c]);
}

// Pixels and values ---------------------------------------------------------------------------

namespace {

// The view as the curve maps values: the pan curve over the whole 16-bit band.
TrackSectionView CurveBand(const TrackSectionView* view, int curve)
{
    TrackSectionView v = *view;
    if (curve == 1) {
        v.tsv_TopValue = 32767.0f;
        v.tsv_BottomValue = -32768.0f;
    }
    return v;
}

// Limits the count to 1 to 3, so a stray pi_Displays cannot drive the section loops outside that
// range.
int32_t Sections(const ProjektInfo* project) { return std::clamp(project->pi_Displays, 1, 3); }

// The end channel is excluded: start 2 and end 5 show the tracks 2, 3 and 4.
bool TrackShownInSection(const ProjektInfo* project, int32_t index, int section)
{
    return section < Sections(project) && index >= project->pi_VisibleStartChannels[section] &&
           index < project->pi_VisibleEndChannels[section];
}

} // namespace

// Inverse of RubberBandValueToPixel on the same scale, with the fraction dropped. A pixel spans
// several values in most zooms, so going to pixels and back need not return the exact value.
int32_t RubberBandValueAt(const TrackSectionView* view, int32_t y, int curve)
{
    if (!view || curve < 0 || curve > 1)
        return 0;
    const TrackSectionView v = CurveBand(view, curve);
    return int32_t(PixelToValue(&v, y));
}

int32_t RubberBandValueToPixel(const TrackSectionView* view, int32_t value, int curve)
{
    if (!view)
        return 0;
    const TrackSectionView v = CurveBand(view, curve);
    return ValueToPixel(&v, value);
}

bool CurvePositionInView(const TrackSectionView* view, int32_t position)
{
    return view && position >= view->tsv_FirstSample && position <= view->tsv_LastSample;
}

// Handles are 4 by 6 pixels, or 8 by 12 in object view. The height shrinks to fit a low track and
// does not go below 0.
CurveHandleSize CurvePointHandleSize(const ProjektInfo* project, const TrackSectionView* view)
{
    const bool large = project && project->pi_ObjectView;
    CurveHandleSize size{large ? 8 : 4, large ? 12 : 6};
    if (view)
        size.height = std::max(0, std::min(size.height, view->tsv_Height));
    return size;
}

// Centred on the point: for x = 100 and width 4 the handle runs from 98 to 102.
CurvePixelRect CurvePointHandleRect(const ProjektInfo* project, const TrackSectionView* view,
                                    const PlayListEntry* point, int curve)
{
    const CurveHandleSize size = CurvePointHandleSize(project, view);
    const int32_t x = SampleToPixel(view, point->pl_Left);
    const int32_t y = RubberBandValueToPixel(view, point->pl_Value, curve);
    const int32_t left = x - size.width / 2;
    const int32_t top = y - size.height / 2;
    return {left, top, left + size.width, top + size.height};
}

// Cuts a segment to the visible sample range and gives its end points in pixels. A segment from
// (0, 0) to (1000, 1000) seen through samples 250 to 500 becomes the line from (250, 250) to (500,
// 500). Cutting is horizontal only. On a result of 0 the line is left unwritten.
int CurveSegmentInView(const TrackSectionView* view, int32_t startPos, int32_t startValue,
                       int32_t endPos, int32_t endValue, int curve, CurveSegmentLine* line)
{
    if (!view || !line)
        return 0;
    const int32_t first = view->tsv_FirstSample;
    const int32_t last = view->tsv_LastSample;
    if (endPos < first || startPos > last)
        return 0;
    int32_t a = startPos, av = startValue, b = endPos, bv = endValue;
    if (a < first) {
        av = Interpolate(startPos, startValue, endPos, endValue, first);
        a = first;
    }
    if (b > last) {
        // Interpolates from the original end points and not from the cut start, so rounding at the
        // left edge does not carry over to the right one.
        bv = Interpolate(startPos, startValue, endPos, endValue, last);
        b = last;
    }
    line->x1 = SampleToPixel(view, a);
    line->y1 = RubberBandValueToPixel(view, av, curve);
    line->x2 = SampleToPixel(view, b);
    line->y2 = RubberBandValueToPixel(view, bv, curve);
    return 1;
}

// Mouse operations --------------------------------------------------------------------------------

PlayListEntry* HitCurvePoint(ProjektInfo* project, SampleInfo* track, TrackSectionView* view,
                             int32_t x, int32_t y, int* curveOut)
{
    if (!IsVip(project) || !track || !view)
        return nullptr;
    const CurveHandleSize tol = CurvePointHandleSize(project, view);
    for (int curve = 0; curve < 2; ++curve) {
        if (!Active(track, curve))
            continue;
        int32_t* count = nullptr;
        for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count))) {
            if (!CurvePositionInView(view, p->pl_Left))
                continue;
            const int32_t dx = x - SampleToPixel(view, p->pl_Left);
            const int32_t dy = y - RubberBandValueToPixel(view, p->pl_Value, curve);
            // The tolerance is the full handle size to each side, so the target is twice as wide
            // and high as the drawn handle: for width 4, dx from -4 to 3 hits.
            if (dx < -tol.width || dx >= tol.width || dy < -tol.height || dy >= tol.height)
                continue;
            p->pl_Flags |= kPointSelected;
            // The twin on the linked track is selected too, because MoveSelectedCurvePoints moves
            // just what is selected, and both must move alike to keep matching.
            if (SampleInfo* partner = CurvePartner(track)) {
                for (PlayListEntry* q : ListItems<PlayListEntry>(*CurvePointList(partner, curve, &count)))
                    if (q->pl_Left == p->pl_Left && q->pl_Value == p->pl_Value) {
                        q->pl_Flags |= kPointSelected;
                        break;
                    }
            }
            UpdateCurvePointMarks(project);
            if (curveOut)
                *curveOut = curve;
            return p;
        }
    }
    return nullptr;
}

// Deletes the point under the mouse, or inserts one there if none is hit. The hit area is a fixed
// 8 by 8 pixels, whatever the handle size.
int ToggleCurvePointAt(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t x,
                       int32_t y, int curve)
{
    if (!IsVip(project) || !view || !Active(track, curve))
        return 0;
    int32_t* count = nullptr;
    for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count))) {
        if (!CurvePositionInView(view, p->pl_Left))
            continue;
        const int32_t dx = x - SampleToPixel(view, p->pl_Left);
        const int32_t dy = y - RubberBandValueToPixel(view, p->pl_Value, curve);
        if (dx >= -4 && dx <= 3 && dy >= -4 && dy <= 3) {
            DeleteRubberBandPoint(track, p, curve, 1);
            ProjektViews().ProjektChanged(project);
            CreateUndoProjekt(project, IDS_UNDO_NEW_CURVE_POINT);
            // The loop must not go on, since p has been freed.
            return 1;
        }
    }
    const int32_t position = PixelToSample(view, x);
    const int32_t value = RubberBandValueAt(view, y, curve);
    int changed = 0;
    if (InsertRubberBandPoint(track, position, value, 0, curve, 0)) {
        changed = 1;
        ProjektViews().TrackChanged(project, track);
        // The twin gets the identical position and value, which is what DeleteRubberBandPoint
        // later matches on. It is added only if the track's own point went in.
        if (SampleInfo* partner = CurvePartner(track)) {
            if (InsertRubberBandPoint(partner, position, value, 0, curve, 0))
                ProjektViews().TrackChanged(project, partner);
        }
    }
    CreateUndoProjekt(project, IDS_UNDO_NEW_CURVE_POINT);
    return changed;
}

// Returns 1 if the click belongs to this segment, which tells the caller to stop searching; the
// toggle's own result is not passed on. A click counts within 3 pixels above or below the line.
int InsertPointOnSegmentAt(ProjektInfo* project, SampleInfo* track, TrackSectionView* view,
                           int32_t startPos, int32_t startValue, int32_t endPos, int32_t endValue,
                           int32_t x, int32_t y, int curve)
{
    if (!IsVip(project) || !view || !Active(track, curve))
        return 0;
    const int32_t s = PixelToSample(view, x);
    if (s < startPos || s > endPos)
        return 0;
    // A segment of no length has no line to click on; it answers for its position without toggling
    // anything.
    if (startPos == endPos)
        return 1;
    const int32_t value = Interpolate(startPos, startValue, endPos, endValue, s);
    const int32_t row = RubberBandValueToPixel(view, value, curve);
    if (std::abs(int64_t(y) - row) < 4) {
        ToggleCurvePointAt(project, track, view, x, y, curve);
        return 1;
    }
    return 0;
}

// Offers the click to the segments of each active curve, volume before pan, until one answers.
int InsertPointOnCurveAt(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t x,
                         int32_t y)
{
    if (!IsVip(project) || !track || !view)
        return 0;
    for (int curve = 0; curve < 2; ++curve) {
        if (!Active(track, curve))
            continue;
        const int32_t base = CurveBaseValue(track, curve);
        int32_t startPos = 0;
        int32_t startValue = base;
        int32_t* count = nullptr;
        // The toggle may change the list, but only on the segment that answers: the walk ends
        // there.
        for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count))) {
            const int32_t endPos = p->pl_Left;
            const int32_t endValue = p->pl_Value;
            if (InsertPointOnSegmentAt(project, track, view, startPos, startValue, endPos, endValue, x, y, curve))
                return 1;
            startPos = endPos;
            startValue = endValue;
        }
        if (InsertPointOnSegmentAt(project, track, view, startPos, startValue, project->pi_Length, base, x, y,
                                   curve))
            return 1;
    }
    return 0;
}

// Returns the active curve closest to the mouse in value, or -1 if there is none. On a tie volume
// wins, because pan has to be strictly closer.
int NearestActiveCurve(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t x,
                       int32_t y)
{
    if (!IsVip(project))
        return 0;
    if (!track || !view)
        return -1;
    const int32_t s = PixelToSample(view, x);
    int best = -1;
    // Above 65535, the largest difference between two 16-bit values, so a single active curve
    // within that range is found at any distance.
    int64_t limit = 66000;
    for (int curve = 0; curve < 2; ++curve) {
        if (!Active(track, curve))
            continue;
        // Each curve against the mouse's value on its own scale: the pan curve keeps the whole
        // band when the view is zoomed vertically.
        const int64_t d = std::abs(int64_t(CurveValueAtPosition(project, track, s, curve)) -
                                   RubberBandValueAt(view, y, curve));
        if (d < limit) {
            limit = d;
            best = curve;
        }
    }
    return best;
}

// Brings the handles on screen in line with the selection. Call it after changing kPointSelected;
// it draws only differences, so a repeated call changes nothing.
void UpdateCurvePointMarks(ProjektInfo* project)
{
    if (!IsVip(project))
        return;
    for (int curve = 0; curve < 2; ++curve) {
        int32_t index = 0;
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
            const int32_t j = index++;
            if (!TrackShownInSection(project, j, 0) || !Active(track, curve))
                continue;
            int32_t* count = nullptr;
            for (PlayListEntry* p : ListItems<PlayListEntry>(*CurvePointList(track, curve, &count))) {
                const uint32_t f = p->pl_Flags;
                const bool selected = (f & kPointSelected) != 0;
                const bool drawn = (f & kPointMarkDrawn) != 0;
                // A newly selected point goes from 0x1 to 0x3 and is inverted in; a deselected one
                // goes from 0x2 to 0 and is inverted away.
                uint32_t g = selected ? (f | kPointMarkDrawn) : (f & ~kPointMarkDrawn);
                g = (f & kPointMarked) ? (g | kPointMarkedDrawn) : (g & ~kPointMarkedDrawn);
                p->pl_Flags = g;
                // Both tests use the flags from before the update. An equal pair means the screen
                // is already right, and another inversion would wipe the handle.
                if (selected == drawn)
                    continue;
                // A track may be visible in several sections, each with its own view, so the
                // handle is inverted in each of them.
                for (int s = 0; s < Sections(project); ++s)
                    if (TrackShownInSection(project, j, s))
                        EditWindows().XorCurvePointHandle(project, p, &track->si_DisplayViews[s], curve);
            }
        }
    }
}
