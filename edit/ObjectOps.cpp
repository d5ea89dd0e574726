// Operations on the objects of VIP tracks.

#include "edit/ObjectOps.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "edit/EditHooks.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "platform/StringTable.h"
#include "edit/SaveAs.h"
#include "edit/TrackObjects.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "store/Settings.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"

// Edits the objects on a VIP's tracks: selecting, splitting, duplicating, deleting, trimming,
// grouping, colouring and naming. Most commands send an operation code through ForEachTrack and
// DoTrackObjectOp to ApplyToObject, which changes one object, and then end in Finish with a redraw
// and an undo snapshot. Copies and split-off parts carry OBJ_NEW until RenumberNewGroups has given
// them group numbers of their own, so that pass has to run after the copying and before the undo
// snapshot. GroupCounter is the shared starting point of the search for free group numbers. A
// track's list is kept sorted by start, so code that moves a start sorts the track again or
// inserts the object only afterwards.
int32_t GroupCounter = 1;

namespace {

// Longest object name that OP_NAME stores, not counting the terminating zero; the precision in its
// format string cuts longer text.
constexpr int kMaxNameChars = 29;

bool AutoCrossfadesOn(const ProjektInfo* vip) { return vip && vip->pi_AutoFades != 0; }

// The length of the object's source project in frames.
int32_t SourceLength(const PlayListEntry* o)
{
    if (o->pl_Projekt)
        return o->pl_Projekt->pi_Length;
    // si_Length counts the samples of all channels together, so it is divided by the channel count
    // to get frames.
    if (o->pl_Sample)
        return o->pl_Sample->si_Length / RecordChannels(o->pl_Sample);
    // With neither a project nor a sample the length equals the source end, which leaves
    // AddDefaultFadeOut no room to extend the object.
    return o->pl_SrcEnd;
}

// The meaning of a and b depends on code: a range for OP_DESELECT_IN, a position and the crossfade
// switch for OP_SPLIT, a group number or a colour for others.
void ForEachTrack(ProjektInfo* vip, int32_t a, int32_t b, int32_t code, const char* text = nullptr)
{
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        DoTrackObjectOp(vip, track, a, b, code, text);
}

// The change counter, a redraw and the undo snapshot that end an object command.
void Finish(ProjektInfo* vip, bool changed, bool fullRedraw, bool marks, int32_t undoId)
{
    // The snapshot comes last, so it holds the finished edit together with the raised change
    // counter. Callers must therefore complete everything, group numbers included, before they
    // call this.
    if (marks)
        ProjektViews().ObjectsChanged(vip);
    if (changed)
        ++vip->pi_Changes;
    if (fullRedraw)
        ProjektViews().ProjektChanged(vip);
    CreateUndoProjekt(vip, undoId);
}

template <class F>
void ForEachObject(ProjektInfo* project, F&& f)
{
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            f(o);
}

// How many objects of all open VIPs hold each group number (in pl_Group or pl_SavedGroup):
// the renumbering passes ask "is n used" many times, so they count once and keep the table
// current as they replace numbers.
class GroupUsage {
public:
    // Counts each open VIP except exclude; nullptr counts them all. Without SysBase the table
    // stays at zero and each valid number looks free.
    explicit GroupUsage(ProjektInfo* exclude)
        : m_count(kMaxGroupNumber + 1, 0)
    {
        if (!SysBase)
            return;
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
            if (p != exclude)
                Count(p, +1);
    }
    void Count(ProjektInfo* p, int delta)
    {
        ForEachObject(p, [&](PlayListEntry* o) {
            Add(o->pl_Group, delta);
            Add(o->pl_SavedGroup, delta);
        });
    }
    // Number 0 means no group and is not counted. An object with the same number in both fields
    // counts twice, which matches Replace, since that takes the two fields out one by one.
    void Add(int32_t n, int delta)
    {
        if (n > 0 && n <= kMaxGroupNumber)
            m_count[size_t(n)] += delta;
    }
    bool Used(int32_t n) const { return n > 0 && n <= kMaxGroupNumber && m_count[size_t(n)] > 0; }
    // NextFreeGroupNumber against this table.
    int32_t Next()
    {
        // Returns 0 once the numbers up to kMaxGroupNumber are used up. The search only moves
        // forward from GroupCounter, so gaps below it are found only after a caller has set the
        // counter back to 1.
        if (GroupCounter >= kMaxGroupNumber + 1)
            return 0;
        for (int32_t n = std::max(GroupCounter, int32_t(1)); n <= kMaxGroupNumber; ++n)
            if (!Used(n)) {
                GroupCounter = n + 1;
                return n;
            }
        return 0;
    }

private:
    std::vector<int32_t> m_count;
};

// ReplaceGroupNumber / ReplaceNewGroupNumber keeping a usage table current (when the project
// is counted in it).
void Replace(ProjektInfo* project, int32_t from, int32_t to, bool onlyNew, GroupUsage* usage)
{
    // Both fields are replaced independently, so a group keeps its members together whether they
    // hold the number as current or as saved. With onlyNew the originals keep the old number and
    // only the OBJ_NEW objects move to the new one.
    ForEachObject(project, [&](PlayListEntry* o) {
        if (onlyNew && !(o->pl_ObjFlags & OBJ_NEW))
            return;
        if (o->pl_Group == from) {
            o->pl_Group = uint16_t(to);
            if (usage) {
                usage->Add(from, -1);
                usage->Add(to, +1);
            }
        }
        if (o->pl_SavedGroup == from) {
            o->pl_SavedGroup = uint16_t(to);
            if (usage) {
                usage->Add(from, -1);
                usage->Add(to, +1);
            }
        }
    });
}

void ApplyToObject(ProjektInfo* vip, SampleInfo* track, PlayListEntry* o, int32_t a, int32_t b,
                   int32_t code, const char* text)
{
    const bool selected = (o->pl_ObjFlags & OBJ_SELECTED) != 0;
    switch (code) {
    case OP_DELETE_SELECTED:
        if (selected)
            RemoveObject(track, o);
        break;
    case OP_SELECT_IN:
        // Overlap with open edges: an object from 100 to 200 is hit by the range 150 to 300 but
        // not by 200 to 300, which only touches its end.
        if (o->pl_Start < b && o->pl_End > a)
            o->pl_ObjFlags |= OBJ_SELECTED;
        break;
    case OP_DESELECT_IN:
        if (o->pl_Start < b && o->pl_End > a)
            o->pl_ObjFlags &= ~OBJ_SELECTED;
        break;
    case OP_TOGGLE_SELECTION:
        o->pl_ObjFlags ^= OBJ_SELECTED;
        break;
    case OP_LOCK:
        if (selected)
            o->pl_ObjFlags |= OBJ_LOCKED;
        break;
    case OP_UNLOCK:
        if (selected)
            o->pl_ObjFlags &= ~OBJ_LOCKED;
        break;
    case OP_SPLIT:
        // The strict comparison keeps both parts at least one frame long; a split exactly on an
        // edge does nothing.
        if (selected && o->pl_Start < a && a < o->pl_End)
            SplitObjectAt(vip, track, o, a, b);
        break;
    case OP_HOTSPOT:
        if (selected)
            o->pl_Hotspot = a - o->pl_Start;
        break;
    case OP_DELETE_UNSELECTED:
        if (!selected)
            RemoveObject(track, o);
        break;
    case OP_DUPLICATE:
        if (selected)
            DuplicateObject(track, o);
        break;
    case OP_GROUP:
        if (selected) {
            // The previous number is remembered one level deep. An object in group 3 that is
            // grouped as 7 holds 7 with 3 saved; ungrouping brings back 3 and clears the saved
            // number, and ungrouping again leaves it without a group.
            o->pl_SavedGroup = o->pl_Group;
            o->pl_Group = uint16_t(a & 0xFFFF);
        }
        break;
    case OP_UNGROUP:
        if (selected) {
            o->pl_Group = o->pl_SavedGroup;
            o->pl_SavedGroup = 0;
        }
        break;
    case OP_SELECT_GROUP:
        if (o->pl_Group == a)
            o->pl_ObjFlags |= OBJ_SELECTED;
        break;
    case OP_BACKCOLOR:
        if (selected)
            o->pl_BackColor = uint32_t(a);
        break;
    case OP_NAME:
        // A null text clears the name.
        if (selected)
            std::snprintf(o->pl_Name, sizeof o->pl_Name, "%.*s", kMaxNameChars, text ? text : "");
        break;
    case OP_FORECOLOR:
        if (selected)
            o->pl_ForeColor = a;
        break;
    default:
        break;
    }
}

// Selects by the range rule of SelectObjectsInRange; `inside` counts an object in a non-empty
// range only with the part between its fades.
void SelectByRange(ProjektInfo* vip, bool inside)
{
    // The selection is rebuilt from nothing, so whatever was selected within the VIP's length is
    // dropped first.
    DeselectObjectsInRange(vip, 0, vip->pi_Length);
    const RangeInfo& r = vip->pi_RangeInfo;
    const int32_t left = std::min(r.ri_Left, r.ri_Right);
    const int32_t right = std::max(r.ri_Left, r.ri_Right);
    int32_t index = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        const int32_t i = index++;
        if (r.ri_Left != r.ri_Right) {
            // Two negative channel numbers mean that the range covers all tracks; otherwise both
            // limits are inclusive track indices.
            const bool allTracks = r.ri_StartChannel < 0 && r.ri_EndChannel < 0;
            if (!allTracks && (i < r.ri_StartChannel || i > r.ri_EndChannel))
                continue;
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
                // Take an object from 0 to 1000 with a fade-out of 100 and a range from 950 to
                // 2000. The plain rule selects it because 1000 lies beyond 950; the inside rule
                // does not, because its part before the fade-out ends at 900.
                const bool hit = inside ? o->pl_Start + o->pl_FadeIn < right &&
                                              o->pl_End - o->pl_FadeOut > left
                                        : o->pl_Start < right && o->pl_End > left;
                if (hit)
                    o->pl_ObjFlags |= OBJ_SELECTED;
            }
        } else {
            // An empty range is a cursor: it selects the objects that it lies strictly within, on
            // each track, whatever the channel limits say.
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                if (o->pl_Start < r.ri_Left && r.ri_Left < o->pl_End)
                    o->pl_ObjFlags |= OBJ_SELECTED;
        }
    }
}

} // namespace

// One track ------------------------------------------------------------------------------------

void DoTrackObjectOp(ProjektInfo* vip, SampleInfo* track, int32_t a, int32_t b, int32_t code,
                     const char* text)
{
    if (!track)
        return;
    // The count is taken before the walk, so objects added on the way cannot make it run longer.
    const int32_t steps = track->si_ObjectCount;
    Node* n = FirstNode(&track->si_Objects);
    for (int32_t i = 0; i < steps && n; ++i) {
        // The successor is fetched before the operation because a delete takes the node out of the
        // list. It also means that a duplicate, inserted directly after its original, is not
        // visited and duplicated again.
        Node* next = NextNode(n);
        ApplyToObject(vip, track, FromNode<PlayListEntry>(n), a, b, code, text);
        n = next;
    }
}

// Cuts o at p, which must lie strictly between its start and end; callers check this. The object o
// becomes the left part and a new entry the right part. Returns 0 with o unchanged when no entry
// can be created.
int SplitObjectAt(ProjektInfo* vip, SampleInfo* track, PlayListEntry* o, int32_t p, int crossfades)
{
    PlayListEntry* n = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!n)
        return 0;
    // The copy has to be made while o still has its full length, because the right part takes its
    // fade-out, flags and group from it.
    CopyPlayListEntry(n, o);
    const int32_t s = o->pl_SrcStart;
    const int32_t t = o->pl_Start;
    const int32_t e = o->pl_End;
    const int32_t fi = o->pl_FadeIn;
    const int32_t fo = o->pl_FadeOut;

    o->pl_End = p;
    // An object from 1000 to 5000 with source start 200, split at 3000, leaves a left part with
    // source 200 to 2200 and a right part with source 2200 to 4200.
    o->pl_SrcEnd = s + (p - t);
    o->pl_FadeOut = 0;
    o->pl_FadeIn = std::min(fi, p - t);
    // Only the left part loses its selection. The right part keeps the copied flag, so a second
    // split further on still finds it selected.
    o->pl_ObjFlags &= ~(OBJ_SELECTED | OBJ_SELECTDRAWN | OBJ_NEW);

    n->pl_SrcStart = s + (p - t);
    ShiftOriginalPosition(n, p - t);
    n->pl_Start = p;
    n->pl_End = e;
    n->pl_SrcEnd = n->pl_SrcStart + (e - p);
    n->pl_ObjFlags |= OBJ_NEW;
    n->pl_FadeIn = 0;
    n->pl_FadeOut = std::min(fo, e - p);

    // The new part is a second user of the same sample and takes its own lock on it.
    LockSample(n->pl_Sample);
    // The crossfade moves the new part's start back; it goes into the list at its final start
    // so that the track stays sorted.
    if (AutoCrossfadesOn(vip) && crossfades) {
        // Each side grows by half the length and fades over the whole of it. With 1000 frames the
        // left part ends at p + 500 and the right one starts at p - 500, so they overlap by 1000,
        // provided the source has enough material on both sides.
        const int32_t length = DefaultCrossfadeLength(vip);
        AddDefaultFadeOut(vip, o, length);
        AddDefaultFadeIn(vip, n, length);
    }
    InsertObjectSorted(n, track);
    return 1;
}

// Splits the objects at position whether selected or not, and without crossfades. It stops at the
// first failure and leaves earlier splits in place. The new parts still carry OBJ_NEW, because
// groups are not renumbered here.
int SplitObjectsAtPosition(ProjektInfo* vip, SampleInfo* track, int32_t position)
{
    if (!track)
        return 0;
    const int32_t steps = track->si_ObjectCount;
    Node* n = FirstNode(&track->si_Objects);
    for (int32_t i = 0; i < steps && n; ++i) {
        Node* next = NextNode(n);
        PlayListEntry* o = FromNode<PlayListEntry>(n);
        if (o->pl_Start < position && position < o->pl_End && !SplitObjectAt(vip, track, o, position, 0))
            return 0;
        n = next;
    }
    return 1;
}

int DuplicateObject(SampleInfo* track, PlayListEntry* o)
{
    PlayListEntry* n = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!n)
        return 0;
    CopyPlayListEntry(n, o);
    // The selection passes to the copy, which inherits the flag, so the next command acts on the
    // duplicates. A lock on the original is not inherited.
    o->pl_ObjFlags &= ~OBJ_SELECTED;
    n->pl_ObjFlags = (n->pl_ObjFlags & ~OBJ_LOCKED) | OBJ_NEW;
    // The copy has the same start as its original, so placing it directly behind keeps the track
    // sorted.
    InsertNode(&track->si_Objects, ToNode(n), ToNode(o));
    LockSample(n->pl_Sample);
    // InsertNode only links the node. The count must be kept in step by hand because
    // DoTrackObjectOp uses it as its limit.
    ++track->si_ObjectCount;
    return 1;
}

int32_t DefaultCrossfadeLength(const ProjektInfo* vip)
{
    if (!vip)
        return 0;
    // The setting is in milliseconds: 10 at a rate of 44100 gives 441 frames. Fractions are cut
    // off.
    return int32_t(double(vip->pi_SampleRate) * double(Settings.CrossFadeTime) * 0.001);
}

void AddDefaultFadeIn(ProjektInfo* vip, PlayListEntry* o, int32_t length)
{
    if (!AutoCrossfadesOn(vip) || !o)
        return;
    // The start can only be pulled back over source material that exists before it. With length
    // 1000, source start 600 and object start 200, l becomes 600, then 400 because half of 600
    // exceeds 200; the object then starts at 0 with source start 400.
    int32_t l = std::min(length, o->pl_SrcStart);
    // The start must not move before the VIP's start: at most the object's own start.
    if (l / 2 > o->pl_Start)
        l = 2 * o->pl_Start;
    if (l <= 0)
        return;
    const int32_t h = l / 2;
    o->pl_SrcStart -= h;
    ShiftOriginalPosition(o, -h);
    o->pl_Start -= h;
    o->pl_FadeIn += l;
    o->pl_ObjFlags |= OBJ_XFADEIN;
    o->pl_XfadeWord = 0;
    o->pl_FadeInKind = int8_t(Settings.CrossFadeLinLogIn & 0xFF);
    o->pl_ObjFlags = (o->pl_ObjFlags & ~(OBJ_COSFADEIN | OBJ_COSFADEOUT)) |
                     ((Settings.CrossFadeInFlags & 1) ? OBJ_COSFADEIN : 0u) |
                     ((Settings.CrossFadeOutFlags & 1) ? OBJ_COSFADEOUT : 0u);
    // The fade-in grows by the whole length while the object grows by half of it.
    CutObjectFades(o);
}

void AddDefaultFadeOut(ProjektInfo* vip, PlayListEntry* o, int32_t length)
{
    if (!AutoCrossfadesOn(vip) || !o)
        return;
    int32_t l = length;
    // A looped object can be extended past the end of its source; any other is limited to the
    // frames left behind its source end.
    if (!(o->pl_ObjFlags & OBJ_LOOP))
        l = std::min(l, SourceLength(o) - o->pl_SrcEnd);
    if (l <= 0)
        return;
    const int32_t h = l / 2;
    o->pl_End += h;
    o->pl_SrcEnd += h;
    o->pl_FadeOut += l;
    // The fade-in has priority and the fade-out gets what remains. In an object of 1000 frames
    // with a fade-in of 700, a fade-out of 400 is cut to 300.
    if (o->pl_FadeIn > o->pl_End - o->pl_Start)
        o->pl_FadeIn = o->pl_End - o->pl_Start;
    const int32_t r = o->pl_End - o->pl_FadeIn - o->pl_Start;
    if (o->pl_FadeOut > r)
        o->pl_FadeOut = std::max(r, 0);
    o->pl_FadeOutKind = int8_t(Settings.CrossFadeLinLogOut & 0xFF);
}

void ApplyDefaultCrossfadesAt(ProjektInfo* vip, SampleInfo* track, int32_t position)
{
    if (!AutoCrossfadesOn(vip) || !track)
        return;
    const int32_t length = DefaultCrossfadeLength(vip);
    bool moved = false;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        // Only edges exactly at position count, so this has to run before anything shifts them.
        // Where one object ends and the next begins there, the two calls together form the
        // crossfade.
        if (o->pl_Start == position) {
            AddDefaultFadeIn(vip, o, length);
            moved = true;
        }
        if (o->pl_End == position)
            AddDefaultFadeOut(vip, o, length);
    }
    // A start moved back may have passed a neighbour's.
    if (moved)
        SortTrackObjects(track);
}

void SortTrackObjects(SampleInfo* track)
{
    if (!track)
        return;
    // Stable insertion sort: the list is sorted but for a few objects that moved a little.
    Node* n = FirstNode(&track->si_Objects);
    while (n) {
        Node* next = NextNode(n);
        PlayListEntry* o = FromNode<PlayListEntry>(n);
        Node* before = PrevNode(n);
        // The strict comparison leaves objects with equal starts in their existing order. With
        // starts 100, 300, 250 the last node steps back over 300 and goes in after 100; if nothing
        // smaller is found it goes to the head of the list.
        if (before && FromNode<PlayListEntry>(before)->pl_Start > o->pl_Start) {
            RemoveNode(n);
            while (before && FromNode<PlayListEntry>(before)->pl_Start > o->pl_Start)
                before = PrevNode(before);
            InsertNode(&track->si_Objects, n, before ? before : ListAsNode(&track->si_Objects));
        }
        n = next;
    }
}

void ApplyDefaultCrossfadesOnRangeTracks(ProjektInfo* vip, int32_t position)
{
    if (!vip)
        return;
    const int32_t first = std::max(vip->pi_RangeInfo.ri_StartChannel, int32_t(0));
    const int32_t last = vip->pi_RangeInfo.ri_EndChannel;
    for (int32_t i = first; i <= last; ++i)
        ApplyDefaultCrossfadesAt(vip, GetVipTrack(vip, i), position);
}

void TrimSelectedObjectsToRange(SampleInfo* track, int32_t l, int32_t r)
{
    if (!track)
        return;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        // Only selected objects that cover the whole range are trimmed; one that begins or ends
        // inside it stays as it is.
        if (!(o->pl_ObjFlags & OBJ_SELECTED) || o->pl_Start > l || o->pl_End < r)
            continue;
        // An object from 1000 to 5000 with source 0 to 4000, trimmed to 2000 to 3000, ends up with
        // source 1000 to 2000. Both source values are worked out from the old edges, so they must
        // be updated before pl_Start and pl_End.
        const int32_t d = l - o->pl_Start;
        o->pl_SrcStart += d;
        ShiftOriginalPosition(o, d);
        o->pl_Start = l;
        o->pl_SrcEnd += r - o->pl_End;
        o->pl_End = r;
        CutObjectFades(o);
    }
    // A start moved on may have passed a neighbour's.
    SortTrackObjects(track);
}

// Group numbers ------------------------------------------------------------------------------

bool IsGroupNumberUsed(ProjektInfo* project, int32_t n)
{
    if (!project)
        return false;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (o->pl_Group == n || o->pl_SavedGroup == n)
                return true;
    return false;
}

bool IsGroupNumberUsedElsewhere(ProjektInfo* project, int32_t n)
{
    if (!SysBase)
        return false;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
        if (p != project && IsGroupNumberUsed(p, n))
            return true;
    return false;
}

// Gives the lowest number that no open VIP uses, as current or saved group, and 0 if there is
// none. It ignores GroupCounter, so numbers of dissolved groups are used again.
int32_t FindFreeGroupNumber()
{
    GroupUsage usage(nullptr);
    for (int32_t n = 1; n <= kMaxGroupNumber; ++n)
        if (!usage.Used(n))
            return n;
    return 0;
}

// Unlike FindFreeGroupNumber this moves GroupCounter past the number it returns, so successive
// calls give different numbers even before any object holds them.
int32_t NextFreeGroupNumber()
{
    GroupUsage usage(nullptr);
    return usage.Next();
}

void ReplaceGroupNumber(ProjektInfo* project, int32_t from, int32_t to)
{
    if (project)
        Replace(project, from, to, false, nullptr);
}

void ReplaceNewGroupNumber(ProjektInfo* project, int32_t from, int32_t to)
{
    if (project)
        Replace(project, from, to, true, nullptr);
}

void RenumberPastedGroups(ProjektInfo* clip)
{
    if (!clip)
        return;
    GroupCounter = 1;
    // A number must go when another VIP holds it; its replacement is one that no VIP, the
    // clip included, holds.
    GroupUsage others(clip);
    GroupUsage all(nullptr);
    for (SampleInfo* track : ListItems<SampleInfo>(clip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            for (int field = 0; field < 2; ++field) {
                const int32_t g = field == 0 ? o->pl_Group : o->pl_SavedGroup;
                if (g == 0 || !others.Used(g))
                    continue;
                // If another VIP holds 1 and 2 and the clip holds 2 and 3, then 2 becomes 4
                // throughout the clip and 3 stays. The later members already hold 4, which is not
                // in the others table, so they are passed over.
                Replace(clip, g, all.Next(), false, &all);
            }
        }
}

void RenumberNewGroups(ProjektInfo* vip)
{
    if (!vip)
        return;
    // Starting again at 1 lets this pass fill gaps left by groups that no longer exist.
    GroupCounter = 1;
    GroupUsage usage(nullptr);
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            if (!(o->pl_ObjFlags & OBJ_NEW))
                continue;
            for (int field = 0; field < 2; ++field) {
                const int32_t g = field == 0 ? o->pl_Group : o->pl_SavedGroup;
                // The object itself holds g, so a non-zero number always counts as used.
                if (g == 0 || !usage.Used(g))
                    continue;
                // The new objects of a group are changed together, so they stay one group, apart
                // from the originals. With two originals in group 1 and no other groups, their two
                // copies become 2 at the first copy and 3 at the second.
                Replace(vip, g, usage.Next(), true, &usage);
            }
        }
    // The mark is cleared so that the next pass does not renumber these objects again.
    ForEachObject(vip, [](PlayListEntry* o) { o->pl_ObjFlags &= ~OBJ_NEW; });
}

// Commands -------------------------------------------------------------------------------------

void DeleteObjects(ProjektInfo* vip, int flag)
{
    if (!vip)
        return;
    // A non-zero flag deletes the selected objects, zero deletes the others and keeps the
    // selection.
    ForEachTrack(vip, 0, 0, flag ? OP_DELETE_SELECTED : OP_DELETE_UNSELECTED);
    Finish(vip, true, true, false, IDS_UNDO_DELETE_OBJECTS);
}

void LockSelectedObjects(ProjektInfo* vip)
{
    if (!vip)
        return;
    ForEachTrack(vip, 0, 0, OP_LOCK);
    Finish(vip, true, false, true, IDS_UNDO_LOCK_OBJECTS);
}

void UnlockSelectedObjects(ProjektInfo* vip)
{
    if (!vip)
        return;
    ForEachTrack(vip, 0, 0, OP_UNLOCK);
    Finish(vip, false, false, true, IDS_UNDO_UNLOCK_OBJECTS);
}

void DuplicateSelectedObjects(ProjektInfo* vip)
{
    if (!vip)
        return;
    ForEachTrack(vip, 0, 0, OP_DUPLICATE);
    RenumberNewGroups(vip);
    Finish(vip, true, false, true, IDS_UNDO_DUPLICATE_OBJECTS);
}

void InvertObjectSelection(ProjektInfo* vip)
{
    if (!vip)
        return;
    ForEachTrack(vip, 0, 0, OP_TOGGLE_SELECTION);
    Finish(vip, false, false, true, IDS_UNDO_TOGGLE_SELECTION);
}

void SelectObjectsInRange(ProjektInfo* vip)
{
    if (!vip)
        return;
    SelectByRange(vip, false);
    ProjektViews().ObjectsChanged(vip);
    CreateUndoProjekt(vip, IDS_UNDO_SELECT_OBJECTS);
}

// Takes no undo snapshot of its own, unlike SelectObjectsInRange; SplitObjects calls it shortly
// before Finish, which takes one.
void SelectObjectsInsideRange(ProjektInfo* vip)
{
    if (!vip)
        return;
    SelectByRange(vip, true);
    ProjektViews().ObjectsChanged(vip);
}

int SplitObjects(ProjektInfo* vip)
{
    if (!vip)
        return 0;
    int32_t left;
    int32_t right;
    if (EnginePlaying) {
        // During playback the split is made at the play position, on the objects already selected;
        // the range is not consulted.
        left = right = GetPlayPosition(vip);
        // Without a play position there is nowhere to split.
        if (left < 0)
            return 0;
    } else {
        left = vip->pi_RangeInfo.ri_Left;
        right = vip->pi_RangeInfo.ri_Right;
        // A real range chooses the objects to split itself, while a cursor splits the current
        // selection.
        if (left != right)
            SelectObjectsInRange(vip);
    }
    ForEachTrack(vip, left, 1, OP_SPLIT);
    if (left != right) {
        // The second split clears OBJ_NEW on the parts it leaves in the middle. Without this pass
        // before it they would keep the group number of the parts to the left of the range.
        RenumberNewGroups(vip);
        ForEachTrack(vip, right, 1, OP_SPLIT);
        // An object from 0 to 1000 with the range 300 to 600 ends as three parts, of which only
        // the middle one is selected. The inside rule is needed because crossfades make the outer
        // parts reach into the range with their fades.
        SelectObjectsInsideRange(vip);
    }
    RenumberNewGroups(vip);
    Finish(vip, true, true, false, IDS_UNDO_SPLIT_OBJECTS);
    return 1;
}

void ApplyObjectColor(ProjektInfo* vip, int foreground, uint32_t colour)
{
    if (!vip)
        return;
    // The colour travels through the signed parameter a, and ApplyToObject casts it back for the
    // background colour.
    ForEachTrack(vip, int32_t(colour), 0, foreground ? OP_FORECOLOR : OP_BACKCOLOR);
    Finish(vip, true, true, false, foreground ? IDS_UNDO_FORECOLOR : IDS_UNDO_BACKCOLOR);
}

namespace {
int ChooseAndApplyColor(ProjektInfo* vip, int foreground)
{
    if (!vip)
        return 0;
    uint32_t colour = 0xFFFFFF;
    // The dialog opens with the colour of the first selected object.
    bool found = false;
    ForEachObject(vip, [&](PlayListEntry* o) {
        if (!found && (o->pl_ObjFlags & OBJ_SELECTED)) {
            colour = foreground ? uint32_t(o->pl_ForeColor) : o->pl_BackColor;
            found = true;
        }
    });
    // Cancelling the dialog leaves the objects unchanged and takes no undo snapshot.
    if (!EditWindows().ChooseColor(&colour))
        return 0;
    ApplyObjectColor(vip, foreground, colour);
    return 1;
}
} // namespace

int SetObjectBackgroundColor(ProjektInfo* vip) { return ChooseAndApplyColor(vip, 0); }

int SetObjectForegroundColor(ProjektInfo* vip) { return ChooseAndApplyColor(vip, 1); }

int GroupSelectedObjects(ProjektInfo* vip)
{
    if (!vip)
        return 0;
    // The number is free in all open VIPs, not just this one, so objects moved between them do not
    // join a foreign group by accident.
    const int32_t n = FindFreeGroupNumber();
    if (n == 0) {
        MsgBoxId(IDS_NO_FREE_GROUP, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    ForEachTrack(vip, n, 0, OP_GROUP);
    Finish(vip, true, true, false, IDS_UNDO_GROUP);
    return 1;
}

void UngroupSelectedObjects(ProjektInfo* vip)
{
    if (!vip)
        return;
    // Locked tracks are left out, so this walks the tracks itself instead of using ForEachTrack.
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        if (!(track->si_TrackFlags & TF_LOCKED))
            DoTrackObjectOp(vip, track, 0, 0, OP_UNGROUP);
    Finish(vip, true, true, false, IDS_UNDO_UNGROUP);
}

int SetHotspot(ProjektInfo* vip)
{
    if (!vip || vip->pi_RangeInfo.ri_Left != vip->pi_RangeInfo.ri_Right)
        return 0;
    // Each object stores the distance from its own start: a cursor at 1500 gives 500 for an object
    // that starts at 1000.
    ForEachTrack(vip, vip->pi_RangeInfo.ri_Left, 0, OP_HOTSPOT);
    Finish(vip, true, true, false, IDS_UNDO_HOTSPOT);
    return 1;
}

int TrimObjectsToRange(ProjektInfo* vip)
{
    if (!vip)
        return 0;
    const int32_t left = vip->pi_RangeInfo.ri_Left;
    const int32_t right = vip->pi_RangeInfo.ri_Right;
    if (left == right) {
        MsgNeedRange();
        return 0;
    }
    // The range may have been drawn backwards, so its edges are put in order here; the trim
    // expects l before r.
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        TrimSelectedObjectsToRange(track, std::min(left, right), std::max(left, right));
    Finish(vip, true, true, false, IDS_UNDO_TRIM_OBJECTS);
    return 1;
}

// Only sets the names; the redraw, the change counter and the undo snapshot are up to the caller,
// as in RenameSelectedObjects.
void SetSelectedObjectsName(ProjektInfo* vip, const char* name)
{
    if (vip)
        ForEachTrack(vip, 0, 0, OP_NAME, name);
}

int RenameSelectedObjects(ProjektInfo* vip)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return 0;
    char name[kPlNameChars] = {};
    const PlayListEntry* first = nullptr;
    ForEachObject(vip, [&](const PlayListEntry* o) {
        if (!first && (o->pl_ObjFlags & OBJ_SELECTED))
            first = o;
    });
    // The dialog starts with the name of the first selected object, or a preset text if none is
    // selected. The name entered then goes to all selected objects.
    std::snprintf(name, sizeof name, "%s", first ? first->pl_Name : GetResString(IDS_OBJECT_NAME_PRESET));
    if (!EditWindows().AskName(kObjectNameDialog, name, int(sizeof name)))
        return 0;
    SetSelectedObjectsName(vip, name);
    Finish(vip, true, true, false, IDS_UNDO_RENAME_OBJECTS);
    return 1;
}

// Adds the group's members to the current selection and deselects nothing. Only the current number
// counts, not a saved one.
void SelectGroup(ProjektInfo* vip, int32_t n)
{
    if (vip)
        ForEachTrack(vip, n, 0, OP_SELECT_GROUP);
}

// Also deselects objects that lie only partly in the range. It neither redraws nor takes an undo
// snapshot.
void DeselectObjectsInRange(ProjektInfo* vip, int32_t a, int32_t b)
{
    if (vip)
        ForEachTrack(vip, a, b, OP_DESELECT_IN);
}
