// VIP objects: the small queries over the objects of a VIP and the edits of single objects
// (the copies of whole tracks are the store's, store/RecordCopy.h).

#include <algorithm>
#include <cstring>

#include "store/RecordCopy.h"
#include "edit/TrackObjects.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"

// Object role -----------------------------------------------------------------------------

void CopyPlayListEntry(PlayListEntry* destination, const PlayListEntry* source)
{
    std::memcpy(static_cast<void*>(destination), source, sizeof(PlayListEntry));
}

void RemoveObject(SampleInfo* track, PlayListEntry* object)
{
    if (!track || !object)
        return;
    RemoveNode(ToNode(object));
    --track->si_ObjectCount;
    if (object->pl_Sample)
        UnLockSample(object->pl_Sample);
    FreePlayListEntry(object);
}

int32_t FirstSelectedStartInTrack(SampleInfo* track, int32_t limit)
{
    if (!track)
        return limit;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
        if ((o->pl_ObjFlags & OBJ_SELECTED) && o->pl_Start < limit)
            limit = o->pl_Start;
    return limit;
}

int32_t FirstSelectedStart(ProjektInfo* vip)
{
    if (!vip)
        return 0;
    int32_t limit = vip->pi_Length;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        limit = FirstSelectedStartInTrack(track, limit);
    return limit;
}

int32_t SelectedObjectsExtent(SampleInfo* track, int32_t* lo, int32_t* hi)
{
    int32_t count = 0;
    if (!track)
        return count;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        if (!(o->pl_ObjFlags & OBJ_SELECTED))
            continue;
        ++count;
        if (lo && o->pl_Start < *lo)
            *lo = o->pl_Start;
        if (hi && o->pl_End > *hi)
            *hi = o->pl_End;
    }
    return count;
}

SampleInfo* GetLinkedTrack(SampleInfo* track)
{
    if (!track)
        return nullptr;
    if (track->si_Flags & MEM_RIGHT) {
        Node* n = PrevNode(ToNode(track));
        return n ? FromNode<SampleInfo>(n) : nullptr;
    }
    if (track->si_Flags & MEM_LEFT)
        return ListNext(track);
    return nullptr;
}

void ShiftOriginalPosition(PlayListEntry* object, int32_t amount)
{
    if (object)
        object->pl_OrigPos += int64_t(amount);
}

void HalveObject(PlayListEntry* o)
{
    if (!o)
        return;
    // Halving the four ends separately would leave the timeline and source lengths a frame
    // apart; the timeline end follows the halved source stretch, which stays in its source.
    o->pl_SrcStart /= 2;
    o->pl_SrcEnd /= 2;
    if (o->pl_SrcEnd <= o->pl_SrcStart)
        o->pl_SrcEnd = o->pl_SrcStart + 1;
    o->pl_Start /= 2;
    o->pl_End = o->pl_Start + (o->pl_SrcEnd - o->pl_SrcStart);
    o->pl_LoopStart /= 2;
    o->pl_LoopEnd /= 2;
    o->pl_FadeIn /= 2;
    o->pl_FadeOut /= 2;
    o->pl_Hotspot /= 2;
    o->pl_OrigPos /= 2;
    CutObjectFades(o);
}

SampleInfo* GetVipTrack(ProjektInfo* vip, int32_t index)
{
    return GetProjektSample(vip, index);
}
