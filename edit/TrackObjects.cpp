// VIP objects: clipped copies with their own lock, new tracks shaped like an existing one,
// and the small queries over the objects of a VIP.

#include <algorithm>
#include <cstring>

#include "edit/EditServices.h"
#include "edit/TrackObjects.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/SampleInfo.h"
#include "store/StoreHooks.h"

PlayListEntry* CopyObjectClipped(SampleInfo* track, const PlayListEntry* object, PlayListEntry* after,
                                 int32_t a, int32_t b)
{
    PlayListEntry* copy = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!copy)
        return nullptr;
    // The whole record, links included; linking below overwrites the links.
    std::memcpy(static_cast<void*>(copy), object, sizeof(PlayListEntry));
    copy->pl_Start -= a;
    copy->pl_End -= a;
    if (copy->pl_Start < 0) {
        const int32_t cut = -copy->pl_Start;
        copy->pl_Start = 0;
        copy->pl_SrcStart += cut;
        copy->pl_OrigPos += cut;
    }
    const int64_t limit = int64_t(b) - a;
    if (copy->pl_End > limit) {
        const int32_t cut = int32_t(copy->pl_End - limit);
        copy->pl_End = int32_t(limit);
        copy->pl_SrcEnd -= cut;
    }
    CutObjectFades(copy);
    LockSample(copy->pl_Sample);
    InsertNode(&track->si_Objects, ToNode(copy), after ? ToNode(after) : nullptr);
    ++track->si_ObjectCount;
    return copy;
}

int CopyTrackObjects(SampleInfo* fromTrack, SampleInfo* toTrack, int32_t a, int32_t b)
{
    if (!fromTrack || !toTrack)
        return 0;
    PlayListEntry* after = nullptr;
    // Keep the source order: each copy goes after the previous one.
    if (!IsListEmpty(&toTrack->si_Objects))
        after = FromNode<PlayListEntry>(ListTailPred(&toTrack->si_Objects));
    for (PlayListEntry* object : ListItems<PlayListEntry>(fromTrack->si_Objects)) {
        if (object->pl_Start >= b || object->pl_End <= a)
            continue;
        after = CopyObjectClipped(toTrack, object, after, a, b);
        if (!after)
            return 0;
    }
    return 1;
}

void InsertObjectSorted(PlayListEntry* object, SampleInfo* track)
{
    PlayListEntry* after = nullptr;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        if (o->pl_Start > object->pl_Start)
            break;
        after = o;
    }
    InsertNode(&track->si_Objects, ToNode(object), after ? ToNode(after) : nullptr);
    ++track->si_ObjectCount;
}

SampleInfo* NewTrackSample(ProjektInfo* vip, SampleInfo* model, int32_t index)
{
    if (!vip || !model)
        return nullptr;
    char path[kMaxPathChars];
    MakeSampleFileName(vip->pi_Directory, vip->pi_Name, index, path, vip->pi_StorageFlags,
                       vip->pi_Mode, "");
    NewProjektInfo request{};
    request.np_Bits = model->si_Bits;
    request.np_Flags = model->si_Flags;
    request.np_Length = model->si_Length / (model->si_Channels > 0 ? model->si_Channels : 1);
    SampleInfo* track = CreateSample(&request, path, 1);
    if (!track)
        return nullptr;
    track->si_SampleRate = vip->pi_SampleRate;
    NotifyTrackAdded(vip, track);
    return track;
}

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

int32_t GetVipEnd(ProjektInfo* vip)
{
    int32_t end = 0;
    if (!vip)
        return end;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            end = std::max(end, o->pl_End);
    return end;
}

int32_t GetVipStart(ProjektInfo* vip)
{
    if (!vip)
        return 0;
    int32_t start = vip->pi_Length;
    bool any = false;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            start = any ? std::min(start, o->pl_Start) : o->pl_Start;
            any = true;
        }
    return start;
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

void CutObjectFades(PlayListEntry* object)
{
    const int32_t length = object->pl_End - object->pl_Start;
    if (object->pl_FadeIn > length)
        object->pl_FadeIn = length;
    if (object->pl_FadeIn < 0)
        object->pl_FadeIn = 0;
    if (object->pl_FadeOut > length - object->pl_FadeIn)
        object->pl_FadeOut = std::max(length - object->pl_FadeIn, 0);
    if (object->pl_FadeOut < 0)
        object->pl_FadeOut = 0;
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
