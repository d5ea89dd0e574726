// Keyboard nudge of the selected objects of a VIP.

#include "edit/ObjectNudge.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "edit/Curves.h"
#include "edit/EditHooks.h"
#include "edit/TrackChanges.h"
#include "edit/TrackObjects.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

namespace {

constexpr uint32_t kCrossfadesWithPrevious = 0x100;
// The marks are bits in pl_EditMark. A lone selected object carries both, so it answers to the
// left kinds and the right kinds alike.
constexpr int32_t kMarkLeft = 1;
constexpr int32_t kMarkRight = 2;
constexpr int32_t kMarkSingle = 3;

// The edits one kind switches on (a kind may switch on two: start and end trim together).
struct Edits {
    bool startTrim = false, endTrim = false, fadeIn = false, fadeOut = false;
    bool volume = false, move = false, shift = false;
    int32_t movers = 0;  // the marks a move, a volume change or a content shift acts on
};

// A kind that is not listed leaves every switch off.
Edits EditsOf(int32_t kind)
{
    Edits e;
    switch (kind) {
    case NUDGE_END_SHORTER: case NUDGE_END_LONGER: e.endTrim = true; break;
    case NUDGE_START_EARLIER: case NUDGE_START_LATER: e.startTrim = true; break;
    // One step goes to the end of the left objects and the start of the right ones, so the cut
    // between them travels: with both at 1000 and a step of 100, the left end and the right start
    // land on 1100.
    case NUDGE_CUT_BACK: case NUDGE_CUT_ON: e.startTrim = e.endTrim = true; break;
    case NUDGE_FADEIN_LONGER: case NUDGE_FADEIN_SHORTER: e.fadeIn = true; break;
    case NUDGE_FADEOUT_LONGER: case NUDGE_FADEOUT_SHORTER: e.fadeOut = true; break;
    case NUDGE_MOVE_LEFT_BACK: case NUDGE_MOVE_LEFT_ON: e.move = true; e.movers = kMarkLeft; break;
    case NUDGE_MOVE_RIGHT_BACK: case NUDGE_MOVE_RIGHT_ON: e.move = true; e.movers = kMarkRight; break;
    case NUDGE_VOLUME_LEFT_UP: case NUDGE_VOLUME_LEFT_DOWN: e.volume = true; e.movers = kMarkLeft; break;
    case NUDGE_VOLUME_RIGHT_UP: case NUDGE_VOLUME_RIGHT_DOWN: e.volume = true; e.movers = kMarkRight; break;
    case NUDGE_SHIFT_LEFT_BACK: case NUDGE_SHIFT_LEFT_ON: e.shift = true; e.movers = kMarkLeft; break;
    case NUDGE_SHIFT_RIGHT_BACK: case NUDGE_SHIFT_RIGHT_ON: e.shift = true; e.movers = kMarkRight; break;
    default: break;
    }
    return e;
}

// The sign of the step a kind adds.
int32_t SignOf(int32_t kind)
{
    switch (kind) {
    // The step is subtracted from a fade-out but added to a fade-in, which is why a longer
    // fade-out stands here with the negative kinds and a longer fade-in does not.
    case NUDGE_END_SHORTER: case NUDGE_FADEIN_SHORTER: case NUDGE_FADEOUT_LONGER: case NUDGE_MOVE_LEFT_BACK:
    case NUDGE_START_EARLIER: case NUDGE_MOVE_RIGHT_BACK: case NUDGE_CUT_BACK: case NUDGE_SHIFT_LEFT_BACK:
    case NUDGE_SHIFT_RIGHT_BACK: case NUDGE_VOLUME_LEFT_DOWN: case NUDGE_VOLUME_RIGHT_DOWN:
        return -1;
    default:
        return 1;
    }
}

bool VolumeUp(int32_t kind) { return kind == NUDGE_VOLUME_LEFT_UP || kind == NUDGE_VOLUME_RIGHT_UP; }

bool IsLeft(const PlayListEntry* o) { return (o->pl_EditMark & kMarkLeft) != 0; }
bool IsRight(const PlayListEntry* o) { return (o->pl_EditMark & kMarkRight) != 0; }
bool IsSingle(const PlayListEntry* o) { return o->pl_EditMark == kMarkSingle; }

int32_t SourceLength(const PlayListEntry* o)
{
    // si_Length counts the samples of all channels, while object positions count frames: 200000
    // samples in two channels are 100000 frames. An object with neither sample nor project gets
    // INT32_MAX, in effect no limit.
    if (o->pl_Sample)
        return o->pl_Sample->si_Length / RecordChannels(o->pl_Sample);
    return o->pl_Projekt ? o->pl_Projekt->pi_Length : INT32_MAX;
}

bool Loops(const PlayListEntry* o) { return (o->pl_ObjFlags & OBJ_LOOP) != 0; }

// Whether the lock options leave a locked object to this edit.
bool Eligible(const PlayListEntry* o, const Edits& e)
{
    if (!(o->pl_ObjFlags & OBJ_SELECTED))
        return false;
    if (!(o->pl_ObjFlags & OBJ_LOCKED))
        return true;
    // Each option blocks only its own group of edits. ClampNudgeDelta and ApplyNudge both ask
    // here, so an object that is locked out neither changes nor limits the step of the others.
    const uint32_t f = uint32_t(Settings.Flags);
    if ((e.move || e.shift) && (f & kLockNoMove))
        return false;
    if ((e.startTrim || e.endTrim) && (f & kLockNoLength))
        return false;
    if ((e.fadeIn || e.fadeOut) && (f & kLockNoFade))
        return false;
    if (e.volume && (f & kLockNoVolume))
        return false;
    return true;
}

bool Selected(const PlayListEntry* o) { return (o->pl_ObjFlags & OBJ_SELECTED) != 0; }

int32_t Step(int32_t stepIndex)
{
    return stepIndex ? Settings.ssb_ObjectMoveTimeInSamples1 : Settings.ssb_ObjectMoveTimeInSamples0;
}

float VolumeFactor(int32_t stepIndex, bool up)
{
    // Each pair is close to reciprocal, so a step up and a step down come back near the old gain,
    // apart from the rounding down in ApplyNudge.
    if (stepIndex)
        return up ? 1.122f : 0.8912656f;
    return up ? 1.0116f : 0.988533f;
}

int32_t UndoNameOf(const Edits& e)
{
    if (e.volume)
        return IdsUndoObjectVolume;
    // The order decides for the cut kinds, which trim both edges: they take the name of the end
    // edit. A content shift matches no test and shares the name of a move.
    if (e.endTrim)
        return IdsUndoObjectEnd;
    if (e.startTrim)
        return IdsUndoObjectStart;
    if (e.fadeIn)
        return IdsUndoObjectFadeIn;
    if (e.fadeOut)
        return IdsUndoObjectFadeOut;
    return IdsUndoMoveObjects;
}

bool AnySelected(ProjektInfo* vip)
{
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            if (Selected(o))
                return true;
    return false;
}

// The previous object of a selected crossfading object keeps reaching to the end of its
// partner's fade-in after a fade-in or start nudge.
void KeepCrossfades(ProjektInfo* vip)
{
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
        PlayListEntry* prev = nullptr;
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            // Only an unselected predecessor that overlaps the object but ends inside its fade-in
            // is stretched. With the object at 1000, a fade-in of 300 and the predecessor ending
            // at 1200, the new end is 1300 and its source end grows by 100.
            if (prev && Selected(o) && !Selected(prev) && (o->pl_ObjFlags & kCrossfadesWithPrevious) &&
                prev->pl_End > o->pl_Start && prev->pl_End < o->pl_Start + o->pl_FadeIn) {
                int32_t end = o->pl_Start + o->pl_FadeIn;
                // Without a loop the predecessor can reach no further than its source lasts,
                // counted from its own start; a loop repeats and needs no such cap.
                if (!Loops(prev))
                    end = std::min<int64_t>(end, int64_t(SourceLength(prev)) - prev->pl_SrcStart + prev->pl_Start);
                // The cap can fall at or before the present end; the predecessor is only ever
                // lengthened here.
                if (end > prev->pl_End) {
                    prev->pl_SrcEnd += end - prev->pl_End;
                    prev->pl_End = end;
                    MarkTrackChanged(t);
                }
            }
            prev = o;
        }
    }
}

} // namespace

bool NudgeCommand(uint32_t id, int32_t* kind, int32_t* stepIndex)
{
    struct Row {
        uint32_t command;
        int32_t kind;
        int32_t step;
    };
    // Columns are command, kind and step index. The numbers of the two spaces overlap, so a
    // command must not be used as a kind: command 33431 means kind 33427, while kind 33431 belongs
    // to commands 33429 and 33433.
    static constexpr Row kRows[] = {
        {33384, 33384, 0}, {33385, 33385, 0}, {33386, 33386, 0}, {33387, 33387, 0}, {33388, 33388, 0},
        {33389, 33389, 0}, {33390, 33390, 0}, {33391, 33391, 0}, {33392, 33392, 0}, {33393, 33393, 0},
        {33402, 33384, 1}, {33403, 33385, 1}, {33405, 33386, 1}, {33404, 33387, 1}, {33406, 33388, 1},
        {33407, 33389, 1}, {33408, 33390, 1}, {33409, 33391, 1}, {33400, 33392, 1}, {33401, 33393, 1},
        {33411, 33408, 0}, {33412, 33409, 0}, {33413, 33408, 1}, {33414, 33409, 1},
        {33415, 33415, 0}, {33416, 33416, 0}, {33417, 33415, 1}, {33418, 33416, 1},
        {33419, 33419, 0}, {33420, 33420, 0}, {33421, 33421, 0}, {33422, 33422, 0},
        {33423, 33419, 1}, {33424, 33420, 1}, {33425, 33421, 1}, {33426, 33422, 1},
        {33427, 33427, 0}, {33428, 33428, 0}, {33429, 33431, 0}, {33430, 33432, 0},
        {33431, 33427, 1}, {33432, 33428, 1}, {33433, 33431, 1}, {33434, 33432, 1},
    };
    for (const Row& r : kRows)
        if (r.command == id) {
            *kind = r.kind;
            *stepIndex = r.step;
            return true;
        }
    // The outputs are left untouched for an unknown command.
    return false;
}

void MarkNudgeEdges(ProjektInfo* vip)
{
    // Two passes are needed because a mark depends on the number of selected objects and their
    // earliest start over all tracks. Selected starts of 500, 500 and 900 give left, left and
    // right; if all starts are equal, no object is marked right.
    int32_t count = 0;
    int32_t smallest = INT32_MAX;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            o->pl_EditMark = 0;
            if (Selected(o)) {
                ++count;
                smallest = std::min(smallest, o->pl_Start);
            }
        }
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            if (Selected(o))
                o->pl_EditMark = count == 1 ? kMarkSingle : o->pl_Start == smallest ? kMarkLeft : kMarkRight;
}

int32_t ClampNudgeDelta(ProjektInfo* vip, int32_t d, int32_t kind)
{
    if (!vip)
        return 0;
    // One d runs through all eligible objects and each may cut it further, so the tightest object
    // holds back the whole group. The marks from MarkNudgeEdges must be current, since most limits
    // depend on them.
    const Edits e = EditsOf(kind);
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            if (!Eligible(o, e))
                continue;
            const int32_t start = o->pl_Start, end = o->pl_End, fi = o->pl_FadeIn, fo = o->pl_FadeOut;
            const int32_t srcLength = SourceLength(o);
            // The start may not pass 0: a start of 300 turns a step of -500 into -300.
            if (e.move)
                d = std::max(d, -start);
            if (e.startTrim && IsRight(o)) {
                // Neither the source start nor the start may pass 0.
                d = std::max(d, std::max(-o->pl_SrcStart, -start));
                // One frame stays even without fades.
                d = std::min(d, std::min(end - fo - fi - start, end - start - 1));
            }
            if (e.endTrim && IsLeft(o)) {
                // The fades and at least one frame must still fit. An object from 0 to 1000 with
                // fades of 200 and 300 allows -500 at most; the upper limit is what remains of the
                // source, unless the object loops.
                d = std::max(d, std::max(start + fi + fo - end, start + 1 - end));
                if (!Loops(o))
                    d = std::min(d, srcLength - o->pl_SrcEnd);
            }
            if (e.fadeOut && IsLeft(o)) {
                // A positive step shortens the fade-out, so it may not exceed the fade itself.
                d = std::min(d, fo);
                if (IsSingle(o)) {
                    d = std::max(d, start + fi - end + fo);
                } else {
                    // Here the end moves out by half the step, so the fade's beginning moves in by
                    // only the other half and the room counts double. From 0 to 1000 with fades of
                    // 200 and 300, 500 frames are free and d may go down to -1000.
                    if (start + fi > end - fo + d / 2)
                        d = 2 * (start + fi - end + fo);
                    // The outward half needs source material: with a source end of 900, a length
                    // of 1000 and d -300, the end would reach 1050, so d becomes -200.
                    if (!Loops(o) && o->pl_SrcEnd - d / 2 > srcLength)
                        d = 2 * (o->pl_SrcEnd - srcLength);
                }
            }
            if (e.fadeIn && IsRight(o)) {
                d = std::max(d, -fi);
                // The mirror of the fade-out with the sign turned: a positive step lengthens. For
                // a lone object the start stays and the whole step must fit between the fades;
                // otherwise half of it moves the start earlier, so a source start of 100 cuts d
                // 300 to 200.
                if (IsSingle(o)) {
                    d = std::min(d, end - fo - start - fi);
                } else {
                    if (start + fi + d / 2 > end - fo)
                        d = 2 * (end - fo - fi - start);
                    if (o->pl_SrcStart - d / 2 < 0)
                        d = 2 * o->pl_SrcStart;
                    // Nor may the start pass the VIP's start.
                    if (start - d / 2 < 0)
                        d = 2 * start;
                }
            }
            // Only the source range slides, so it must stay within the source: a source start of
            // 100 turns -300 into -100.
            if (e.shift && (o->pl_EditMark & e.movers)) {
                d = std::max(d, -o->pl_SrcStart);
                if (!Loops(o))
                    d = std::min(d, srcLength - o->pl_SrcEnd);
            }
        }
    return d;
}

int32_t ApplyNudge(ProjektInfo* vip, int32_t d, float factor, int32_t kind)
{
    if (!vip)
        return 0;
    const Edits e = EditsOf(kind);
    // The step is clamped again here, so callers may pass a raw one, but MarkNudgeEdges must have
    // run before. A volume kind has no limits and lets d through unchanged.
    d = ClampNudgeDelta(vip, d, kind);
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
        std::vector<PlayListEntry*> moved;
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            if (!Eligible(o, e))
                continue;
            const int32_t start = o->pl_Start;
            bool sourceChanged = false;
            if (e.startTrim && IsRight(o) && d) {
                // Start and source start move together, which keeps the remaining material at its
                // place on the timeline.
                o->pl_Start += d;
                o->pl_SrcStart += d;
                ShiftOriginalPosition(o, d);
                // The hotspot counts from the start, so it shrinks by d to stay in place: start
                // 1000 and hotspot 400 become 1100 and 300. One that is tied to the crossfade
                // stays equal to the fade-in, and 0 stays on the start.
                const bool tied = (o->pl_ObjFlags & kCrossfadesWithPrevious) && o->pl_Hotspot == o->pl_FadeIn;
                if (o->pl_Hotspot != 0 && !tied)
                    o->pl_Hotspot -= d;
                sourceChanged = true;
            }
            if (e.endTrim && IsLeft(o) && d) {
                o->pl_End += d;
                o->pl_SrcEnd += d;
                sourceChanged = true;
            }
            if (e.fadeOut && IsLeft(o)) {
                o->pl_FadeOut -= d;
                // Moving the end by half the step keeps the fade's centre in place: a fade-out of
                // 300 ending at 1000 with d -100 becomes 400 ending at 1050, centred on 850 both
                // times. The division drops the fraction, so a step of 1 changes the fade alone.
                if (!IsSingle(o) && d / 2) {
                    o->pl_End -= d / 2;
                    o->pl_SrcEnd -= d / 2;
                    sourceChanged = true;
                }
            }
            if (e.fadeIn && IsRight(o)) {
                // This must be read before the fade-in changes, or the comparison with the hotspot
                // would no longer hold.
                const bool tied = (o->pl_ObjFlags & kCrossfadesWithPrevious) && o->pl_Hotspot == o->pl_FadeIn;
                o->pl_FadeIn += d;
                if (IsSingle(o)) {
                    if (tied)
                        o->pl_Hotspot += d;
                } else if (d / 2) {
                    // As with the fade-out, half the step goes outward and the centre of the fade
                    // stays where it was.
                    o->pl_Start -= d / 2;
                    o->pl_SrcStart -= d / 2;
                    ShiftOriginalPosition(o, -(d / 2));
                    sourceChanged = true;
                }
            }
            if (e.volume && (o->pl_EditMark & e.movers)) {
                // The gain stays a positive 32-bit value however often it is raised.
                const double v = std::floor(double(o->pl_Volume) * double(factor));
                // The product is formed in double and limited before the conversion, as converting
                // a value beyond the 32-bit range would be undefined.
                o->pl_Volume = int32_t(std::clamp(v, 0.0, double(INT32_MAX)));
            }
            if (e.move && (o->pl_EditMark & e.movers)) {
                o->pl_Start += d;
                o->pl_End += d;
            }
            // Start and end stay put while the source range slides beneath them, so the object
            // plays other material at the same place.
            if (e.shift && (o->pl_EditMark & e.movers) && d) {
                o->pl_SrcStart += d;
                o->pl_SrcEnd += d;
                sourceChanged = true;
            }
            if (sourceChanged)
                ShowObjectSourceExtent(o);
            MarkTrackChanged(t);
            if (o->pl_Start != start)
                moved.push_back(o);
        }
        // Reordering waits until the walk over the track is over, as relinking nodes during it
        // would upset the iteration. All moved objects are taken out before the first goes back,
        // so none is sorted against another that still stands at its old place.
        for (PlayListEntry* o : moved) {
            RemoveNode(ToNode(o));
            --t->si_ObjectCount;
        }
        for (PlayListEntry* o : moved)
            InsertObjectSorted(o, t);
    }
    // This runs after the reinsertion because KeepCrossfades takes neighbours from the list order.
    // The cut kinds are left out: they trim the ends as well.
    if ((e.fadeIn || e.startTrim) && !e.volume && !e.endTrim && !e.fadeOut)
        KeepCrossfades(vip);
    return d;
}

int32_t NudgeObjects(ProjektInfo* vip, int32_t kind, int32_t stepIndex)
{
    if (!IsVip(vip))
        return 0;
    ClearTrackChangeMarks(vip);
    // The marks and the saved origins must describe the objects before ApplyNudge changes them, so
    // both come first.
    MarkNudgeEdges(vip);
    SaveObjectOrigins(vip);
    const Edits e = EditsOf(kind);
    // Without a selection there is nothing to change, and so no undo step either.
    if (!AnySelected(vip))
        return 0;
    // A negative setting counts as 0 and cannot reverse the direction of a command.
    const int32_t step = SignOf(kind) * std::max(Step(stepIndex), 0);
    // Volume kinds work through the factor alone; the 1 merely makes the returned amount non-zero,
    // so the edit is not taken for one without effect.
    const int32_t amount = ApplyNudge(vip, e.volume ? 1 : step, VolumeFactor(stepIndex, VolumeUp(kind)), kind);
    // A step cut down to 0 ends here, without a counted change, a redraw or an undo step.
    if (amount == 0)
        return 0;
    if (e.move)
        MoveCurvesWithObjects(vip, CurveMoveInfo{1, 0, 0});
    ++vip->pi_Changes;
    RedrawChangedTracks(vip);
    CreateUndoProjekt(vip, UndoNameOf(e));
    return amount;
}

int32_t NudgeObjectsByStep(ProjektInfo* vip, int32_t a)
{
    if (!vip || a == 0)
        return 0;
    const int32_t outKind = a < 0 ? NUDGE_FADEOUT_SHORTER : NUDGE_FADEOUT_LONGER;
    const int32_t inKind = a < 0 ? NUDGE_FADEIN_SHORTER : NUDGE_FADEIN_LONGER;
    MarkNudgeEdges(vip);
    // Both limits are found before either fade changes. For a left and a right object with a 100,
    // a fade-out limit of 60 gives c -60, and a fade-in limit of 40 then gives r 40; both fades
    // grow by 40.
    const int32_t c = ClampNudgeDelta(vip, -a, outKind);
    const int32_t r = ClampNudgeDelta(vip, -c, inKind);
    if (!AnySelected(vip))
        return 0;
    ApplyNudge(vip, -r, 1.0f, outKind);
    return ApplyNudge(vip, r, 1.0f, inKind);
}

int32_t NudgeCrossfadeByStep(ProjektInfo* vip, int32_t a)
{
    if (!vip || !AnySelected(vip))
        return 0;
    MarkNudgeEdges(vip);
    // The step already carries its sign and SignOf is not asked; a -100 moves the left end and the
    // right start back by 100, as far as the limits allow. Like NudgeObjectsByStep, this creates
    // no undo step.
    return ApplyNudge(vip, a, 1.0f, a >= 0 ? NUDGE_CUT_ON : NUDGE_CUT_BACK);
}
