// Making and copying the entries of a project's records.

#include "store/RecordCopy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleFileNames.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/ProjektParticipants.h"

// Objects ---------------------------------------------------------------------------------

PlayListEntry* CopyObjectClipped(SampleInfo* track, const PlayListEntry* object, PlayListEntry* after,
                                 int32_t a, int32_t b)
{
    PlayListEntry* copy = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!copy)
        return nullptr;
    // The whole record, links included; linking below overwrites the links.
    std::memcpy(static_cast<void*>(copy), object, sizeof(PlayListEntry));
    // Positions become relative to a, then each side is cut. With a = 100 and b = 200, an object
    // at 50 to 250 with source 0 to 200 first becomes -50 to 150. The head cut of 50 gives start 0
    // and source start 50; the tail cut of 50 gives end 100 and source end 150.
    copy->pl_Start -= a;
    copy->pl_End -= a;
    if (copy->pl_Start < 0) {
        const int32_t cut = -copy->pl_Start;
        copy->pl_Start = 0;
        copy->pl_SrcStart += cut;
        copy->pl_OrigPos += cut;
    }
    // Computed in 64 bits, since b - a can overflow 32 bits when a is negative and b is large.
    const int64_t limit = int64_t(b) - a;
    if (copy->pl_End > limit) {
        const int32_t cut = int32_t(copy->pl_End - limit);
        copy->pl_End = int32_t(limit);
        copy->pl_SrcEnd -= cut;
    }
    // Has to follow both cuts, because the fades are limited by the final length.
    CutObjectFades(copy);
    // The copied record points to the same sample as the original, so that sample is locked for
    // the copy as well.
    LockSample(copy->pl_Sample);
    InsertNode(&track->si_Objects, ToNode(copy), after ? ToNode(after) : nullptr);
    ++track->si_ObjectCount;
    return copy;
}

// Gives 1 also when no object lies in the interval. On 0 after a failed copy, the objects copied
// so far stay in toTrack.
int CopyTrackObjects(SampleInfo* fromTrack, SampleInfo* toTrack, int32_t a, int32_t b)
{
    if (!fromTrack || !toTrack)
        return 0;
    PlayListEntry* after = nullptr;
    // Keep the source order: each copy goes after the previous one.
    if (!IsListEmpty(&toTrack->si_Objects))
        after = FromNode<PlayListEntry>(ListTailPred(&toTrack->si_Objects));
    for (PlayListEntry* object : ListItems<PlayListEntry>(fromTrack->si_Objects)) {
        // The interval excludes b: an object that starts exactly at b or ends exactly at a is left
        // out, while one that only overlaps is clipped.
        if (object->pl_Start >= b || object->pl_End <= a)
            continue;
        after = CopyObjectClipped(toTrack, object, after, a, b);
        if (!after)
            return 0;
    }
    return 1;
}

// Relies on the list being sorted by start already, as the search stops at the first later object.
// An object with an equal start goes behind those already there. No sample lock is taken here,
// unlike in CopyObjectClipped.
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
    // The model's length is divided by its channels for the request: 2000 with two channels asks
    // for 1000. A channel count of zero or less divides by 1.
    request.np_Length = model->si_Length / (model->si_Channels > 0 ? model->si_Channels : 1);
    SampleInfo* track = CreateSample(&request, path, 1);
    if (!track)
        return nullptr;
    // Set before the notification, so that participants already see the VIP's rate on the new
    // track.
    track->si_SampleRate = vip->pi_SampleRate;
    NotifyTrackAdded(vip, track);
    return track;
}

// The fade-in has priority and the fade-out gets what is left: with length 100, fade-in 80 and
// fade-out 50, the fade-out becomes 20. The checks against zero come after the upper limits, so a
// negative length ends with both fades at 0.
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

// Looks at every object, since the one that starts last need not end last. Without objects the
// result is 0.
int32_t GetVipEnd(const ProjektInfo* vip)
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
    // The project length is only the answer for a VIP without objects. The first object replaces
    // it whatever its value, so a start beyond pi_Length is still reported.
    int32_t start = vip->pi_Length;
    bool any = false;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            start = any ? std::min(start, o->pl_Start) : o->pl_Start;
            any = true;
        }
    return start;
}

// Curves ----------------------------------------------------------------------------------

// A point keeps its value relative to the track's volume (or pan), so that the
// curve can follow a later change of the track's own setting.
double CurvePointFactor(const SampleInfo* track, int32_t value, int curve)
{
    // The added 0.1 keeps the divisor above zero at a volume of -32768. A value equal to the
    // volume gives 1; value -16384 at volume 0 gives about 0.5.
    if (curve == 0)
        return (value + 32768.1) / (track->si_Volume + 32768.1);
    return double(value) + track->si_Pan;
}

// Hands out the list together with its counter, because whoever links a point must raise the count
// too. Any curve other than 0 means pan, so the range check is left to the callers.
ListHeader* CurvePointList(SampleInfo* track, int curve, int32_t** count)
{
    if (curve == 0) {
        *count = &track->si_VolumeCurveCount;
        return &track->si_VolumeCurve;
    }
    *count = &track->si_PanCurveCount;
    return &track->si_PanCurve;
}

PlayListEntry* InsertRubberBandPoint(SampleInfo* track, int32_t position, int32_t value,
                                     uint32_t flags, int curve, int force)
{
    if (!track || curve < 0 || curve >= 2)
        return nullptr;
    const uint32_t onBit = curve == 0 ? TF_VOLUMECURVE : TF_PANCURVE;
    // A curve that is switched off takes no points unless the caller forces it.
    if (!force && !(track->si_TrackFlags & onBit))
        return nullptr;
    PlayListEntry* point = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!point)
        return nullptr;
    point->pl_Left = position;
    point->pl_Right = position;
    point->pl_Value = value;
    point->pl_Flags = flags;
    // Depends on the track's volume or pan at this moment; a later change of either does not
    // recompute it here.
    point->pl_Factor = CurvePointFactor(track, value, curve);

    int32_t* count = nullptr;
    ListHeader* list = CurvePointList(track, curve, &count);
    PlayListEntry* after = nullptr;
    for (PlayListEntry* p : ListItems<PlayListEntry>(*list)) {
        // A point at an occupied position goes behind the ones already there, so points copied in
        // list order keep their order.
        if (p->pl_Left > position)
            break;
        after = p;
    }
    InsertNode(list, ToNode(point), after ? ToNode(after) : nullptr);
    ++*count;
    return point;
}

void CopyRubberBandsInRange(ProjektInfo* fromVip, ProjektInfo* toVip, int32_t a, int32_t b,
                            int32_t firstFromTrack, int32_t firstToTrack, int32_t trackCount)
{
    if (!fromVip || !toVip || fromVip->pi_Kind != PK_VIP)
        return;
    for (int32_t i = 0; i < trackCount; ++i) {
        SampleInfo* from = GetProjektSample(fromVip, firstFromTrack + i);
        SampleInfo* to = GetProjektSample(toVip, firstToTrack + i);
        // The first missing track on either side ends the copy; the tracks before it stay copied.
        if (!from || !to)
            break;
        to->si_Volume = from->si_Volume;
        // Both curves on while the points go in, so that none is refused.
        to->si_TrackFlags = TF_VOLUMECURVE | TF_PANCURVE;
        for (int curve = 0; curve < 2; ++curve) {
            int32_t* count = nullptr;
            ListHeader* list = CurvePointList(from, curve, &count);
            for (PlayListEntry* p : ListItems<PlayListEntry>(*list)) {
                // Both ends count here: a point exactly at b is kept and lands at b - a.
                if (p->pl_Left < a || p->pl_Left > b)
                    continue;
                PlayListEntry* copy =
                    InsertRubberBandPoint(to, p->pl_Left - a, p->pl_Value, p->pl_Flags, curve, 1);
                if (copy) {
                    // Insertion set the right edge to the left one and worked out the factor from
                    // the target track's settings, so both are replaced by the source point's own.
                    copy->pl_Right = p->pl_Right - a;
                    copy->pl_Factor = p->pl_Factor;
                }
            }
        }
        // Ends the temporary state with both curves on; the target now has the source's switches.
        to->si_TrackFlags = from->si_TrackFlags;
        to->si_Volume = from->si_Volume;
        to->si_Pan = from->si_Pan;
        std::memcpy(to->si_ChannelLabel, from->si_ChannelLabel, sizeof to->si_ChannelLabel);
    }
}

// Named ranges and markers -------------------------------------------------------------------

namespace {

// Names hold at most 29 characters and the terminator.
constexpr int kMaxNameChars = 29;

void SetEntryName(PlayListEntry* entry, const char* name)
{
    // The precision cuts a longer name at the limit, and a null name becomes an empty one.
    std::snprintf(entry->pl_Name, sizeof entry->pl_Name, "%.*s", kMaxNameChars, name ? name : "");
}

bool IsRangeOwner(const ProjektInfo* project)
{
    return project && (project->pi_Kind == PK_WAVE || project->pi_Kind == PK_VIP);
}

} // namespace

PlayListEntry* NewRangeEntry(ProjektInfo* project, const RangeEntryDesc* desc)
{
    if (!IsRangeOwner(project)) {
        InternalError("NewRangeEntry", "RANGVIEW", __LINE__);
        return nullptr;
    }
    PlayListEntry* entry = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!entry)
        return nullptr;
    // Ranges stand in the order they were made, not by position as markers do.
    AddTail(&project->pi_Ranges, ToNode(entry));
    ++project->pi_RangeCount;
    entry->pl_Left = desc->rd_Left;
    entry->pl_Right = desc->rd_Right;
    entry->pl_Bottom = desc->rd_Bottom;
    entry->pl_Top = desc->rd_Top;
    entry->pl_Projekt = project;
    entry->pl_Sample = nullptr;
    SetEntryName(entry, desc->rd_Name);
    // The newest entry becomes the current one, so after CopyRangeEntries the last range copied is
    // current.
    project->pi_CurrentRange = entry;
    return entry;
}

void InsertCursorSorted(ProjektInfo* project, PlayListEntry* marker)
{
    // From the end backwards: a new marker goes in front of every marker that
    // already stands at its position.
    Node* after = nullptr;
    Node* n = ListTailPred(&project->pi_Markers);
    // Bounded by the marker count, which therefore must not yet include the new marker. With
    // markers at 10, 20 and 20, a new one at 20 passes both and goes in after 10. If no earlier
    // marker is found, `after` stays null and the marker goes to the front.
    for (int32_t steps = 0; steps < project->pi_MarkerCount && n->ln_Pred; ++steps, n = n->ln_Pred) {
        if (FromNode<PlayListEntry>(n)->pl_Left < marker->pl_Left) {
            after = n;
            break;
        }
    }
    InsertNode(&project->pi_Markers, ToNode(marker), after);
}

PlayListEntry* NewCursorEntry(ProjektInfo* project, const RangeEntryDesc* desc)
{
    if (!IsRangeOwner(project)) {
        InternalError("NewCursorEntry", "RANGVIEW", __LINE__);
        return nullptr;
    }
    PlayListEntry* entry = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!entry)
        return nullptr;
    // Has to be set before InsertCursorSorted, which compares it. A marker has no width, so both
    // edges take rd_Left and rd_Right is not used.
    entry->pl_Left = desc->rd_Left;
    entry->pl_Right = desc->rd_Left;
    InsertCursorSorted(project, entry);
    // Raised only after the insertion, whose walk is limited by the old count.
    ++project->pi_MarkerCount;
    entry->pl_Sample = nullptr;
    SetEntryName(entry, desc->rd_Name);
    project->pi_CurrentMarker = entry;
    return entry;
}

void CopyRangeEntries(ProjektInfo* from, ProjektInfo* to, int32_t a, int32_t b)
{
    if (!from || !to)
        return;
    for (PlayListEntry* r : ListItems<PlayListEntry>(from->pi_Ranges)) {
        // A range must lie wholly within a to b; one that crosses an edge is dropped, not clipped.
        // Ranges named "All" are not copied either.
        if (r->pl_Left < a || r->pl_Right > b || std::strcmp(r->pl_Name, "All") == 0)
            continue;
        const RangeEntryDesc desc{r->pl_Left - a, r->pl_Right - a, r->pl_Bottom, r->pl_Top, r->pl_Name};
        NewRangeEntry(to, &desc);
    }
}

void CopyCursorEntries(ProjektInfo* from, ProjektInfo* to, int32_t a, int32_t b)
{
    if (!from || !to)
        return;
    for (PlayListEntry* m : ListItems<PlayListEntry>(from->pi_Markers)) {
        // A marker exactly at b is left out, so two adjoining sections do not both take the one on
        // their border.
        if (m->pl_Left < a || m->pl_Left >= b)
            continue;
        const RangeEntryDesc desc{m->pl_Left - a, m->pl_Left - a, 0, 0, m->pl_Name};
        PlayListEntry* copy = NewCursorEntry(to, &desc);
        if (!copy)
            continue;
        // NewCursorEntry takes only position and name from the description, so the remaining
        // fields are carried over here.
        copy->pl_Flags = m->pl_Flags;
        copy->pl_Top = m->pl_Top;
        copy->pl_Bottom = m->pl_Bottom;
        std::memcpy(copy->pl_ISRC, m->pl_ISRC, sizeof copy->pl_ISRC);
    }
}

void CopyMarkersAt(ProjektInfo* from, ProjektInfo* to, int32_t at, int32_t b, int32_t c)
{
    if (!from || !to)
        return;
    for (PlayListEntry* m : ListItems<PlayListEntry>(from->pi_Markers)) {
        // Unlike in CopyCursorEntries, the upper end c is included.
        if (m->pl_Left < b || m->pl_Left > c)
            continue;
        // The distance from b is kept: with b = 1000 and at = 500, a marker at 1200 goes to 700.
        const int32_t position = m->pl_Left - b + at;
        const RangeEntryDesc desc{position, position, 0, 0, m->pl_Name};
        PlayListEntry* copy = NewCursorEntry(to, &desc);
        if (!copy)
            continue;
        copy->pl_Flags = m->pl_Flags;
        std::memcpy(copy->pl_ISRC, m->pl_ISRC, sizeof copy->pl_ISRC);
    }
}
