#include "edit/ObjectPositions.h"

#include <algorithm>
#include <vector>

#include "edit/ObjectOps.h"
#include "edit/RangesMarkers.h"
#include "edit/SaveAs.h"
#include "edit/TrackObjects.h"
#include "edit/WaveEdits.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"

namespace {

bool Selected(const PlayListEntry* o) { return (o->pl_ObjFlags & OBJ_SELECTED) != 0; }

// The selected objects of a track as it holds them now: the commands below take objects out and
// put them back in order, which a walk over the live list would visit twice.
std::vector<PlayListEntry*> SelectedObjects(SampleInfo* track)
{
    std::vector<PlayListEntry*> objects;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
        if (Selected(o))
            objects.push_back(o);
    return objects;
}

// Takes the object out of its track (keeping its lock) and puts it back at its new start.
void Resort(SampleInfo* track, PlayListEntry* o)
{
    RemoveNode(ToNode(o));
    --track->si_ObjectCount;
    InsertObjectSorted(o, track);
}

void GrowToObjects(ProjektInfo* vip)
{
    vip->pi_Length = std::max(vip->pi_Length, GetVipEnd(vip));
}

} // namespace

PlayListEntry* FirstSelectedObject(ProjektInfo* vip, SampleInfo** track)
{
    if (vip)
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
                if (Selected(o)) {
                    if (track)
                        *track = t;
                    return o;
                }
    return nullptr;
}

int MakeLoopedObject(ProjektInfo* vip)
{
    if (!vip)
        return 0;
    const int32_t left = vip->pi_RangeInfo.ri_Left;
    const int32_t right = vip->pi_RangeInfo.ri_Right;
    if (left == right) {
        MsgNeedRange();
        return 0;
    }
    // Every selected object is checked before any changes, so a refusal leaves all of them as
    // they were.
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            if (!Selected(o))
                continue;
            if (left < o->pl_Start || right > o->pl_End) {
                MsgBoxId(IdsRangeNotInObject, MB_OK);
                return 0;
            }
            const int64_t sourceLength = o->pl_Projekt ? o->pl_Projekt->pi_Length : 0;
            if (int64_t(right) > int64_t(o->pl_Start) + sourceLength - o->pl_SrcStart) {
                MsgBoxId(IdsRangeBeyondSource, MB_OK);
                return 0;
            }
        }
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        bool changed = false;
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            if (!Selected(o))
                continue;
            o->pl_LoopStart = o->pl_SrcStart + (left - o->pl_Start);
            o->pl_LoopEnd = o->pl_SrcStart + (right - o->pl_Start);
            o->pl_ObjFlags |= OBJ_LOOP;
            changed = true;
        }
        if (changed)
            ProjektViews().TrackChanged(vip, track);
    }
    // No undo step belongs to the loop, but the project is changed: closing it must ask.
    ++vip->pi_Changes;
    ProjektViews().TitleChanged(vip);
    return 1;
}

void MoveSelectedObjectsTo(ProjektInfo* vip, int32_t position)
{
    if (!vip)
        return;
    position = std::max(position, 0);
    bool moved = false;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : SelectedObjects(track)) {
            const int32_t length = o->pl_End - o->pl_Start;
            o->pl_Start = position;
            o->pl_End = position + length;
            Resort(track, o);
            moved = true;
        }
    if (!moved)
        return;
    GrowToObjects(vip);
    // As with the loop: no undo step, but closing must ask.
    ++vip->pi_Changes;
    ProjektViews().ProjektChanged(vip);
}

bool SelectedObjectsSpan(ProjektInfo* vip, int32_t* first, int32_t* last)
{
    int32_t lo = vip ? vip->pi_Length : 0;
    int32_t hi = 0;
    int32_t n = 0;
    if (vip)
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
            n += SelectedObjectsExtent(track, &lo, &hi);
    *first = lo;
    *last = hi;
    return n > 0;
}

int MultiCopySelectedObjects(ProjektInfo* vip, int32_t count, int32_t difference)
{
    if (!vip)
        return 0;
    count = std::max(count, 0);
    int32_t first = 0;
    int32_t last = 0;
    const bool any = SelectedObjectsSpan(vip, &first, &last);
    // Positions are 32-bit frames: copies that would end past the longest project are refused
    // before anything changes.
    if (any && int64_t(last) + int64_t(difference) * (int64_t(count) + 2) > kMaxProjektLength) {
        MsgBoxId(IdsLengthTooLarge, MB_OK);
        return 0;
    }
    const int32_t group = FindFreeGroupNumber();
    if (group == 0) {
        MsgBoxId(IDS_NO_FREE_GROUP, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    struct Copied {
        SampleInfo* track;
        PlayListEntry* object;
        uint16_t group;
        uint16_t savedGroup;
    };
    std::vector<Copied> originals;
    std::vector<std::pair<SampleInfo*, PlayListEntry*>> copies;
    bool ranOut = false;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        for (PlayListEntry* o : SelectedObjects(track)) {
            originals.push_back({track, o, o->pl_Group, o->pl_SavedGroup});
            o->pl_SavedGroup = o->pl_Group;
            o->pl_Group = uint16_t(group);
            for (int32_t k = 1; k <= count && !ranOut; ++k) {
                PlayListEntry* c = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
                if (!c) {
                    ranOut = true;
                    break;
                }
                CopyPlayListEntry(c, o);
                c->pl_Start = o->pl_Start + k * difference;
                c->pl_End = o->pl_End + k * difference;
                c->pl_SavedGroup = 0;
                c->pl_ObjFlags &= ~(OBJ_SELECTED | OBJ_SELECTDRAWN);
                LockSample(c->pl_Sample);
                InsertObjectSorted(c, track);
                copies.emplace_back(track, c);
            }
            if (ranOut)
                break;
        }
        if (ranOut)
            break;
    }
    if (ranOut) {
        // The pool gave out part way: the copies made so far go again and the groups come back.
        for (auto& [track, c] : copies)
            RemoveObject(track, c);
        for (const Copied& c : originals) {
            c.object->pl_Group = c.group;
            c.object->pl_SavedGroup = c.savedGroup;
        }
        ProjektViews().ProjektChanged(vip);
        return 0;
    }
    SelectGroup(vip, group);
    if (any) {
        const int64_t wanted = int64_t(first) + int64_t(difference) * (int64_t(count) + 2);
        // Only the length grows: no time was inserted, so markers and curves stay where they are.
        if (wanted > vip->pi_Length)
            vip->pi_Length = int32_t(wanted);
        GrowToObjects(vip);
    }
    ++vip->pi_Changes;
    CreateUndoProjekt(vip, IdsUndoMultiCopy);
    ProjektViews().ProjektChanged(vip);
    return 1;
}

void MoveObjectsToOriginalPosition(ProjektInfo* vip)
{
    if (!vip)
        return;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : SelectedObjects(track)) {
            // A recorded position before the VIP's start (a take that began before 0) cannot be
            // played there: the object stops at 0.
            const int32_t start = std::max(int32_t(uint32_t(uint64_t(o->pl_OrigPos))), 0);
            o->pl_Start = start;
            o->pl_End = start + (o->pl_SrcEnd - o->pl_SrcStart);
            Resort(track, o);
        }
    GrowToObjects(vip);
    ++vip->pi_Changes;
    ProjektViews().ProjektChanged(vip);
    CreateUndoProjekt(vip, IdsUndoOriginalPosition);
}

void SetOriginalPosition(ProjektInfo* vip)
{
    if (!vip)
        return;
    int32_t index = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (Selected(o)) {
                o->pl_OrigPos = o->pl_Start;
                o->pl_OrigTrack = index;
            }
        ++index;
    }
    ++vip->pi_Changes;
    ProjektViews().ProjektChanged(vip);
    CreateUndoProjekt(vip, IdsUndoOriginalPosition);
}

int EditObjectSource(ProjektInfo* vip)
{
    if (!vip)
        return 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            ProjektInfo* source = o->pl_Projekt;
            if (!Selected(o) || !source)
                continue;
            SetRangeFromEntry(source, o);
            // The current range of a project is one of its own named ranges: an object of a VIP
            // can go away while its source stays open.
            source->pi_CurrentRange = nullptr;
            if (source->pi_Window) {
                ProjektViews().ShowProjektWindow(source);
                ProjektViews().BringToTop(source);
                return 1;
            }
        }
    return 0;
}
