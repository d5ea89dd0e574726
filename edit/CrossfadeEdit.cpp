// The crossfade between the selected objects of a VIP.

#include "edit/CrossfadeEdit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "edit/EditHooks.h"
#include "edit/ObjectNudge.h"
#include "edit/ObjectOps.h"
#include "edit/TrackObjects.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

namespace {

// This bit sits on the right member only: ApplyCrossfadeCurves and MarkCrossfadePair set it,
// RemoveCrossfade clears it.
constexpr uint32_t kCrossfadesWithPrevious = 0x100;
constexpr uint32_t kCosineIn = 0x2000000;
constexpr uint32_t kCosineOut = 0x4000000;
// Values of pl_EditMark; 0 means the object takes no part. FindCrossfadePair writes them, and the
// functions that go through ForMembers depend on them, so it has to run first and the marks must
// last as long as the edit.
constexpr int32_t kLeft = 1;
constexpr int32_t kRight = 2;

bool Selected(const PlayListEntry* o) { return (o->pl_ObjFlags & OBJ_SELECTED) != 0; }

// The source's length in frames: si_Length counts the values of all channels, so an interleaved
// stereo record of 2000 values gives 1000. An object with neither record nor project gets
// INT32_MAX, in effect no limit.
int32_t SourceLength(const PlayListEntry* o)
{
    if (o->pl_Sample)
        return o->pl_Sample->si_Length / RecordChannels(o->pl_Sample);
    return o->pl_Projekt ? o->pl_Projekt->pi_Length : INT32_MAX;
}

// Visits the objects carrying the mark on all tracks. The callbacks change fields only; lists are
// re-sorted after the loop.
template <class F>
void ForMembers(ProjektInfo* vip, int32_t mark, F&& f)
{
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            if (o->pl_EditMark == mark)
                f(o);
}

// Trims the front edge without shifting the audio: the source start moves by the same distance.
// Moving a start from 1000 to 1200 turns a source start of 0 into 200. The end stays.
void MoveStart(PlayListEntry* o, int32_t start)
{
    const int32_t d = start - o->pl_Start;
    o->pl_Start = start;
    o->pl_SrcStart += d;
    ShiftOriginalPosition(o, d);
}

void MoveEnd(PlayListEntry* o, int32_t end)
{
    // Needs the old pl_End, so it comes before the assignment.
    o->pl_SrcEnd += end - o->pl_End;
    o->pl_End = end;
}

// Needed after edges move, since FindCrossfadePair takes the preceding list entry for the
// neighbour in time.
void Resort(ProjektInfo* vip)
{
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        SortTrackObjects(t);
}

} // namespace

struct CrossfadeSession {
    ProjektInfo* vip = nullptr;
    int32_t position = 0;
    // The length applied to the objects so far; the next entered length is turned into a step
    // against it.
    int32_t length = 0;
    CrossfadeCurves curves;
    // Every object of the VIP with its record as it was when the session began.
    std::vector<std::pair<PlayListEntry*, PlayListEntry>> saved;
};

// Both families run from 1 at u = 0 to 0 at u = 1 and are the same straight line for kind 0. Ramp,
// kind 50, fade-out at x = 0.5: 1 - 0.5 * 0.5 - 0.5 * 0.25 = 0.625. x itself is not limited.
double FadeGain(int32_t kind, int cosine, int fadeIn, double x)
{
    const double k = std::clamp(kind, -100, 100) / 100.0;
    const double u = fadeIn ? 1.0 - x : x;  // a fade-in mirrors the fade-out
    const double pi = 3.1415925f;
    if (cosine)
        return k / 2 * (1 + std::cos(pi * u)) + (1 - k) * (1 - u);
    return 1 - (1 - k) * u - k * u * u;
}

int8_t CrossfadeKind(int32_t kind)
{
    // Limited before narrowing, or 200 would wrap to -56 in an int8_t.
    return int8_t(std::clamp(kind, -100, 100));
}

// Works in three passes: clear the marks and find the largest selected start, mark the selected
// objects, then pull in unselected neighbours. With selected starts 1000 and 5000, P is 5000, the
// second object is right and the first left. With nothing selected, P, L and the result are all 0.
int32_t FindCrossfadePair(ProjektInfo* vip, int32_t* position, int32_t* length)
{
    *position = 0;
    *length = 0;
    if (!IsVip(vip))
        return 0;
    int32_t selected = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            o->pl_EditMark = 0;
            if (Selected(o)) {
                *position = selected ? std::max(*position, o->pl_Start) : o->pl_Start;
                ++selected;
            }
        }
    bool lengthFound = false;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            if (!Selected(o))
                continue;
            if (selected == 1 || o->pl_Start == *position) {
                o->pl_EditMark = kRight;
                // A flag of its own, because 0 is a valid fade-in and must not let a later right
                // member replace the first one's length.
                if (!lengthFound) {
                    *length = o->pl_FadeIn;
                    lengthFound = true;
                }
            } else {
                o->pl_EditMark = kLeft;
            }
        }
    int32_t count = selected;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
        PlayListEntry* prev = nullptr;
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            // Touching is enough: a neighbour ending at 5000 joins a right member starting at
            // 5000, one ending at 4999 does not.
            if (prev && o->pl_EditMark == kRight && !Selected(prev) && prev->pl_End >= o->pl_Start) {
                prev->pl_EditMark = kLeft;
                prev->pl_ObjFlags |= OBJ_SELECTED;
                ++count;
            }
            prev = o;
        }
    }
    return count;
}

int CheckCrossfadePossible(ProjektInfo* vip, int32_t position, int32_t length)
{
    int possible = 1;
    ForMembers(vip, kLeft, [&](PlayListEntry* o) {
        // The distance the left member's end has to move, in 64 bits so that the sum cannot
        // overflow. With P = 1000, L = 500 and an end at 1200 it is 300, so the source must hold
        // 300 frames beyond pl_SrcEnd unless the object loops.
        const int64_t d = int64_t(position) + length - o->pl_End;
        if ((o->pl_SrcEnd + d > SourceLength(o) && !(o->pl_ObjFlags & OBJ_LOOP)) ||
            position < o->pl_Start + o->pl_FadeIn)
            possible = 0;
    });
    return possible;
}

void SetCrossfadeSpan(ProjektInfo* vip, int32_t position, int32_t length)
{
    // With the P that FindCrossfadePair found, the right members already start there and only
    // their fade changes; the left members are the ones stretched or shortened.
    ForMembers(vip, kRight, [&](PlayListEntry* o) {
        MoveStart(o, position);
        o->pl_FadeIn = length;
        CutObjectFades(o);
    });
    ForMembers(vip, kLeft, [&](PlayListEntry* o) {
        MoveEnd(o, position + length);
        o->pl_FadeOut = length;
        CutObjectFades(o);
    });
    Resort(vip);
}

void XorCrossfadeOutlines(ProjektInfo* vip)
{
    // The pair's members are the selected objects (FindCrossfadePair selects the left one).
    if (vip)
        EditWindows().XorObjectOutlines(vip);
}

int32_t ApplyCrossfadeCurves(ProjektInfo* vip, const CrossfadeCurves& c, int32_t newLength, int32_t oldLength,
                             int redraw)
{
    // Without a redraw the outlines show the change: erased with the old curves, drawn again
    // with the new ones.
    if (!redraw)
        XorCrossfadeOutlines(vip);
    ForMembers(vip, kLeft, [&](PlayListEntry* o) {
        o->pl_FadeOutKind = CrossfadeKind(c.outKind);
        // Set or cleared explicitly, so that going back from cosine to ramp takes effect.
        o->pl_ObjFlags = c.outCosine ? (o->pl_ObjFlags | kCosineOut) : (o->pl_ObjFlags & ~kCosineOut);
    });
    ForMembers(vip, kRight, [&](PlayListEntry* o) {
        o->pl_FadeInKind = CrossfadeKind(c.inKind);
        o->pl_ObjFlags = c.inCosine ? (o->pl_ObjFlags | kCosineIn) : (o->pl_ObjFlags & ~kCosineIn);
        o->pl_ObjFlags |= kCrossfadesWithPrevious;
    });
    if (!redraw)
        XorCrossfadeOutlines(vip);
    // The nudge marks its own left and right objects; the members' marks are put back after.
    std::vector<std::pair<PlayListEntry*, int32_t>> marks;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            marks.emplace_back(o, o->pl_EditMark);
    // The step may be carried out only in part, so callers must go by the returned change. Equal
    // lengths give step 0, and only the curves are written.
    const int32_t applied = NudgeObjectsByStep(vip, newLength - oldLength);
    for (auto& [o, mark] : marks)
        o->pl_EditMark = mark;
    if (redraw && applied)
        ProjektViews().ProjektChanged(vip);
    return applied;
}

void MarkCrossfadePair(ProjektInfo* vip)
{
    ForMembers(vip, kRight, [](PlayListEntry* o) {
        o->pl_ObjFlags |= kCrossfadesWithPrevious;
        o->pl_XfadeWord = 0;
        // Without a fade-in the hotspot keeps its place.
        if (o->pl_FadeIn != 0)
            o->pl_Hotspot = o->pl_FadeIn;
    });
}

void RemoveCrossfade(ProjektInfo* vip, int32_t position, int32_t length)
{
    // Integer division: P = 1000 and L = 501 meet at 1250.
    const int32_t c = position + length / 2;
    ForMembers(vip, kRight, [&](PlayListEntry* o) {
        o->pl_ObjFlags &= ~kCrossfadesWithPrevious;
        // Compared before pl_FadeIn is zeroed; a hotspot set elsewhere survives.
        if (o->pl_Hotspot == o->pl_FadeIn)
            o->pl_Hotspot = 0;
        o->pl_FadeIn = 0;
        // An object ending at or before the meeting point keeps its start, else its length would
        // drop to zero or below. The left members are guarded the same way, and the fades go in
        // either case.
        if (c < o->pl_End)
            MoveStart(o, c);
        CutObjectFades(o);
    });
    ForMembers(vip, kLeft, [&](PlayListEntry* o) {
        o->pl_FadeOut = 0;
        if (c > o->pl_Start)
            MoveEnd(o, c);
        CutObjectFades(o);
    });
    Resort(vip);
    ProjektViews().ProjektChanged(vip);
}

CrossfadeSession* BeginCrossfadeEdit(ProjektInfo* vip)
{
    if (!IsVip(vip))
        return nullptr;
    int32_t p = 0, l = 0;
    FindCrossfadePair(vip, &p, &l);
    if (!CheckCrossfadePossible(vip, p, l)) {
        MsgBoxId(IdsCrossfadeImpossible, MB_OK);
        return nullptr;
    }
    auto* s = new CrossfadeSession;
    s->vip = vip;
    s->position = p;
    s->length = l;
    // The copies must be taken before SetCrossfadeSpan moves edges and fades, or Cancel would
    // restore the changed values.
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            s->saved.emplace_back(o, *o);
    SetCrossfadeSpan(vip, p, l);
    bool right = false, left = false;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            if (o->pl_EditMark == kRight && !right) {
                right = true;
                s->curves.inKind = o->pl_FadeInKind;
                s->curves.inCosine = (o->pl_ObjFlags & kCosineIn) ? 1 : 0;
                // Read back from the object after the span was set, so later steps count from the
                // fade-in it really holds.
                s->length = o->pl_FadeIn;
            } else if (o->pl_EditMark == kLeft && !left) {
                left = true;
                s->curves.outKind = o->pl_FadeOutKind;
                s->curves.outCosine = (o->pl_ObjFlags & kCosineOut) ? 1 : 0;
            }
        }
    // Any selection yields a right member, so this branch means nothing is selected. The time is
    // in milliseconds: 100 at 44100 Hz gives 4410 frames.
    if (!right) {
        s->curves.inKind = Settings.CrossFadeLinLogIn;
        s->curves.inCosine = Settings.CrossFadeInFlags & 1;
        s->curves.outKind = Settings.CrossFadeLinLogOut;
        s->curves.outCosine = Settings.CrossFadeOutFlags & 1;
        s->length = int32_t(double(vip->pi_SampleRate) * Settings.CrossFadeTime * 0.001);
    }
    ProjektViews().ProjektChanged(vip);
    ApplyCrossfadeCurves(vip, s->curves, s->length, s->length, 0);
    return s;
}

CrossfadeCurves& SessionCurves(CrossfadeSession* s) { return s->curves; }
int32_t SessionPosition(const CrossfadeSession* s) { return s->position; }
int32_t SessionLength(const CrossfadeSession* s) { return s->length; }

int32_t SetSessionLength(CrossfadeSession* s, int32_t entered)
{
    if (!s)
        return 0;
    // Adds what was applied, not what was asked: from 1000 with 1500 entered, a nudge that manages
    // 300 leaves 1300.
    s->length += ApplyCrossfadeCurves(s->vip, s->curves, entered, s->length, 0);
    return s->length;
}

// The fades are gone by then, so the next entered length has to count in full from 0.
void ResetSessionLength(CrossfadeSession* s)
{
    if (s)
        s->length = 0;
}

int32_t MoveSessionCut(CrossfadeSession* s, int32_t step)
{
    if (!s)
        return 0;
    const int32_t c = NudgeCrossfadeByStep(s->vip, step);
    // P follows the distance really moved, which may be less than step.
    s->position += c;
    if (c)
        ProjektViews().ProjektChanged(s->vip);
    return c;
}

void ApplySessionCurves(CrossfadeSession* s)
{
    if (s)
        ApplyCrossfadeCurves(s->vip, s->curves, s->length, s->length, 0);
}

// Frees the session; the caller's pointer is invalid afterwards, as after CancelCrossfadeEdit.
void CommitCrossfadeEdit(CrossfadeSession* s)
{
    if (!s)
        return;
    MarkCrossfadePair(s->vip);
    ApplyCrossfadeCurves(s->vip, s->curves, s->length, s->length, 1);
    ++s->vip->pi_Changes;
    CreateUndoProjekt(s->vip, IdsUndoCrossfadeEditor);
    delete s;
}

void CancelCrossfadeEdit(CrossfadeSession* s)
{
    if (!s)
        return;
    // The session only changes the fields of objects it found (nudges and the span move no
    // object between tracks and make or free none), so their records come back whole.
    for (auto& [o, record] : s->saved) {
        // The current list links are kept, because re-sorting may have given the object other
        // neighbours since the copy; the old links would corrupt the list. Resort then restores
        // the order from the old starts.
        Node links = o->pl_Node;
        std::memcpy(static_cast<void*>(o), &record, sizeof(PlayListEntry));
        o->pl_Node = links;
    }
    Resort(s->vip);
    ProjektViews().ProjektChanged(s->vip);
    delete s;
}
