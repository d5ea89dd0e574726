// VIP objects as the store copies them: clipped copies with their own lock, and
// new tracks shaped like an existing one.

#include <cstring>

#include "edit/EditServices.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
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
    const int32_t length = copy->pl_End - copy->pl_Start;
    if (copy->pl_FadeIn > length)
        copy->pl_FadeIn = length;
    if (copy->pl_FadeOut > length - copy->pl_FadeIn)
        copy->pl_FadeOut = length - copy->pl_FadeIn;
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
    if (gStoreHooks.InitTrackMix)
        gStoreHooks.InitTrackMix(track);
    return track;
}
