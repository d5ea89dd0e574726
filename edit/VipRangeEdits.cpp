// Range and clipboard edits of a VIP.

#include "edit/VipRangeEdits.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "edit/Curves.h"
#include "edit/ObjectOps.h"
#include "edit/PositionUpdate.h"
#include "edit/TrackObjects.h"
#include "edit/WaveEdits.h"
#include "engine/mix/MixRecords.h"
#include "engine/plugins/PlugInChain.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/TrackView.h"
#include "store/VPointer.h"

namespace {

// The first flag marks a track as solo; the second is derived from it by UpdateTrackPairsAndSolo
// for the tracks that are not.
constexpr uint32_t kTrackSolo = 0x4;
constexpr uint32_t kTrackMutedBySolo = 0x10;

ProjektInfo* VipClip() { return FindClipProjekt(PK_VIP); }

int32_t TrackCount(ProjektInfo* vip)
{
    int32_t n = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
        (void)t;
        ++n;
    }
    return n;
}

// The range's track span cut to the VIP's tracks; a range that names no tracks spans all.
void TrackSpan(ProjektInfo* vip, int32_t* first, int32_t* last)
{
    // With 4 tracks, a range of 2 to 9 gives 2 to 3, and -1 to -1 gives 0 to 3. A reversed span
    // shrinks to its first track. A VIP without tracks gives 0 to 0 although track 0 does not
    // exist, so a track fetched by these indexes can still be null.
    const int32_t count = TrackCount(vip);
    const RangeInfo& r = vip->pi_RangeInfo;
    *first = r.ri_StartChannel < 0 ? 0 : std::min(r.ri_StartChannel, std::max(count - 1, 0));
    *last = r.ri_EndChannel < 0 ? count - 1 : std::min(r.ri_EndChannel, count - 1);
    if (*last < *first)
        *last = *first;
}

// Moves only the place on the timeline. The source stretch stays, and therefore pl_OrigPos stays
// too.
void MoveObject(PlayListEntry* o, int32_t d)
{
    o->pl_Start += d;
    o->pl_End += d;
}

// Copies a track's mix parameters: the copy keeps none of the source's running buffers, and a
// plug-in chain of its own only with whole tracks (withChain), else none.
void CopyTrackMix(SampleInfo* from, SampleInfo* to, int withChain, ProjektInfo* owner)
{
    if (!from || !to || !from->si_MixTrack || !to->si_MixTrack || from == to)
        return;
    // The order matters: the target's own buffers are freed before the record copy overwrites its
    // pointers to them, and the effects are reset after it, so that the two tracks do not share
    // running state. The chain comes last because the record copy also overwrites mt_Chain.
    FreeTrackMixBuffers(to);
    *to->si_MixTrack = *from->si_MixTrack;
    ResetMixTrackEffects(to->si_MixTrack);
    if (withChain && ChainPlugInCount(from->si_MixTrack->mt_Chain) > 0)
        CopyEffectChain(owner, from->si_MixTrack->mt_Chain, &to->si_MixTrack->mt_Chain);
}

void CopySectionViews(SampleInfo* from, SampleInfo* to)
{
    if (from && to && from != to)
        std::memcpy(to->si_DisplayViews, from->si_DisplayViews, sizeof to->si_DisplayViews);
}

void RelabelTracks(ProjektInfo* vip)
{
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        SetChannelLabel(t, i++);
}

// A new empty track like the VIP's first, labelled with its index; linked before `before`, or
// at the end when that is null.
SampleInfo* AddTrack(ProjektInfo* vip, int32_t index, SampleInfo* before)
{
    // The first track is the pattern for the new one, for its record as well as for its display
    // views.
    SampleInfo* first = ListFirst<SampleInfo>(&vip->pi_Samples);
    SampleInfo* track = NewTrackSample(vip, first, index);
    if (!track)
        return nullptr;
    SetChannelLabel(track, index);
    CopySectionViews(first, track);
    // InsertNode puts the node behind the one given, hence the predecessor of before. If before is
    // the head there is no predecessor, and the track becomes the new head.
    if (before)
        InsertNode(&vip->pi_Samples, ToNode(track), PrevNode(ToNode(before)));
    else
        AddTail(&vip->pi_Samples, ToNode(track));
    // pi_Mode goes up with each track added here and down with each one DeleteVipRange takes out,
    // so it has to change together with the list.
    ++vip->pi_Mode;
    return track;
}

// Every display whose last shown track was the last of `oldCount` tracks shows the new ones too.
void ShowNewTracks(ProjektInfo* vip, int32_t oldCount)
{
    // With 4 old tracks and 2 new ones, a display that ended at index 3 now ends at 5, while one
    // that ended at 2 stays. oldCount must be taken before the tracks are added.
    const int32_t count = TrackCount(vip);
    for (int i = 0; i < 3; ++i)
        if (vip->pi_VisibleEndChannels[i] >= oldCount - 1)
            vip->pi_VisibleEndChannels[i] = count - 1;
}

void GrowToObjects(ProjektInfo* vip)
{
    vip->pi_Length = std::max(vip->pi_Length, GetVipEnd(vip));
}

// A paste that would move positions past the largest project length is refused: positions are
// 32-bit frames.
bool TooLong(ProjektInfo* vip, int32_t n)
{
    // The sum is formed in 64 bits so that it cannot wrap before the comparison. A length of 1000,
    // a paste of 300 and a range start of 200 are tested as 1500.
    const int64_t end = std::max<int64_t>({vip->pi_Length, GetVipEnd(vip), vip->pi_RangeInfo.ri_Left});
    if (end + n + vip->pi_RangeInfo.ri_Left <= kMaxProjektLength)
        return false;
    MsgBoxId(IdsLengthTooLarge, MB_OK);
    return true;
}

// The clipboard a paste reads, or null after the message.
ProjektInfo* PastableClip(ProjektInfo* vip)
{
    ProjektInfo* clip = VipClip();
    if (!clip) {
        MsgBoxId(IdsNoClip, MB_OK);
        return nullptr;
    }
    if (clip == vip) {
        MsgBoxId(IdsPasteClipIntoClip, MB_OK);
        return nullptr;
    }
    if (clip->pi_Length <= 0) {
        MsgBoxId(IdsClipEmpty, MB_OK);
        return nullptr;
    }
    return clip;
}

// Ends a command that changed the VIP: split parts get their groups, the window redraws and
// the undo snapshot takes the new state.
void Finish(ProjektInfo* vip, int32_t undoId)
{
    // Groups are renumbered first so that the undo snapshot, taken last, already holds the final
    // numbers. Changes made after this call would not be in the snapshot.
    RenumberNewGroups(vip);
    ++vip->pi_Changes;
    ProjektViews().ProjektChanged(vip);
    CreateUndoProjekt(vip, undoId);
}

// A clip that a failed copy left half filled goes again: a paste must never see part of a copy.
void DropClip(ProjektInfo* clip)
{
    if (clip)
        DeleteProjekt(clip);
}

// The ranges, markers and curves of [a, b] of the tracks from `first` into the clipboard,
// whose range becomes [0, 0] and whose views start anew.
void FinishClip(ProjektInfo* vip, ProjektInfo* clip, int32_t a, int32_t b, int32_t first, int32_t count)
{
    // Track first + i of the VIP supplies the curves for track i of the clip. The positions a and
    // b must be the ones the objects were copied with, or the curves and objects of the clip drift
    // apart.
    CopyRangeEntries(vip, clip, a, b);
    CopyCursorEntries(vip, clip, a, b);
    CopyRubberBandsInRange(vip, clip, a, b, first, 0, count);
    clip->pi_RangeInfo.ri_Left = clip->pi_RangeInfo.ri_Right = 0;
    ResetViewRanges(clip);
}

// Starts with the extent inside out, so that the first selected object can narrow it from both
// sides: objects at [100, 300] and [250, 400] give 100 and 400. When nothing is selected the
// result is false, and *lo and *hi are no usable range.
bool SelectedExtent(ProjektInfo* vip, int32_t* lo, int32_t* hi)
{
    *lo = vip->pi_Length;
    *hi = 0;
    int32_t n = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        n += SelectedObjectsExtent(t, lo, hi);
    return n > 0;
}

} // namespace

// Per-track helpers ----------------------------------------------------------------------------

int CopySelectedObjects(SampleInfo* fromTrack, SampleInfo* toTrack, int32_t a, int32_t b)
{
    if (!fromTrack || !toTrack)
        return 0;
    // Copies are appended behind the track's last object, and each copy becomes the place for the
    // next one. The order by start therefore holds if the target is empty or ends before the first
    // copy.
    PlayListEntry* after = IsListEmpty(&toTrack->si_Objects)
                               ? nullptr
                               : FromNode<PlayListEntry>(ListTailPred(&toTrack->si_Objects));
    for (PlayListEntry* o : ListItems<PlayListEntry>(fromTrack->si_Objects)) {
        // The range is half open: an object that ends exactly at a or starts exactly at b is not
        // copied.
        if (!(o->pl_ObjFlags & OBJ_SELECTED) || o->pl_Start >= b || o->pl_End <= a)
            continue;
        after = CopyObjectClipped(toTrack, o, after, a, b);
        // Copies made so far stay in the target; SelectedObjectsClip answers the 0 by deleting the
        // whole clip.
        if (!after)
            return 0;
    }
    return 1;
}

void MoveSelectedObjects(SampleInfo* fromTrack, SampleInfo* toTrack, int32_t a)
{
    if (!fromTrack || !toTrack)
        return;
    Node* n = FirstNode(&fromTrack->si_Objects);
    while (n) {
        // Fetched before the node is unlinked, because moving it to the other list replaces its
        // links.
        Node* next = NextNode(n);
        PlayListEntry* o = FromNode<PlayListEntry>(n);
        if (o->pl_ObjFlags & OBJ_SELECTED) {
            // The record itself changes lists, so its lock on the source goes with it and only the
            // two object counts need adjusting. Subtracting a makes the clip start at 0: an object
            // at 5000 with a = 4000 lands at 1000.
            RemoveNode(n);
            --fromTrack->si_ObjectCount;
            MoveObject(o, -a);
            AddTail(&toTrack->si_Objects, n);
            ++toTrack->si_ObjectCount;
        }
        n = next;
    }
}

PlayListEntry* CopyObjectShifted(SampleInfo* track, const PlayListEntry* object, PlayListEntry* after, int32_t a)
{
    PlayListEntry* copy = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!copy)
        return nullptr;
    // The record copy brings the original's list links and flags along. InsertNode sets new links
    // below, while flags such as OBJ_NEW stay, which AppendVipObjects relies on.
    CopyPlayListEntry(copy, object);
    MoveObject(copy, a);
    // The copy is an object of its own and needs its own lock, since RemoveObject will later
    // release one for each object.
    LockSample(copy->pl_Sample);
    InsertNode(&track->si_Objects, ToNode(copy), after ? ToNode(after) : nullptr);
    ++track->si_ObjectCount;
    return copy;
}

PlayListEntry* PasteObjectShiftedSorted(SampleInfo* track, const PlayListEntry* object, int32_t a)
{
    const int32_t start = object->pl_Start + a;
    PlayListEntry* after = nullptr;
    // Searches from the end for the last object that starts earlier. Because of the strict
    // comparison the copy goes before objects with the same start: among starts 0, 100, 100 and
    // 200, a new 100 goes right behind 0. If none starts earlier, after stays null and the copy
    // becomes the head.
    for (Node* n = IsListEmpty(&track->si_Objects) ? nullptr : ListTailPred(&track->si_Objects); n;
         n = PrevNode(n)) {
        PlayListEntry* o = FromNode<PlayListEntry>(n);
        if (o->pl_Start < start) {
            after = o;
            break;
        }
    }
    return CopyObjectShifted(track, object, after, a);
}

// Finds the place for each object separately, so the track may already hold objects in the pasted
// stretch; they stay and may overlap the new ones. After a failure the objects already pasted
// remain.
int PasteTrackObjects(SampleInfo* clipTrack, SampleInfo* track, int32_t a)
{
    if (!clipTrack || !track)
        return 0;
    for (PlayListEntry* o : ListItems<PlayListEntry>(clipTrack->si_Objects))
        if (!PasteObjectShiftedSorted(track, o, a))
            return 0;
    return 1;
}

// Looks up the place only once, behind the last object that starts before b, and chains the copies
// from there. The caller must therefore have emptied [a, b) first, by shifting or deleting. With
// objects at 0 and 150, a = 100 and b = 150, clip objects at 0 and 20 give the order 0, 100, 120,
// 150.
int PasteTrackObjectsShifted(SampleInfo* clipTrack, SampleInfo* track, int32_t a, int32_t b)
{
    if (!clipTrack || !track)
        return 0;
    PlayListEntry* after = nullptr;
    for (Node* n = IsListEmpty(&track->si_Objects) ? nullptr : ListTailPred(&track->si_Objects); n;
         n = PrevNode(n)) {
        PlayListEntry* o = FromNode<PlayListEntry>(n);
        if (o->pl_Start < b) {
            after = o;
            break;
        }
    }
    for (PlayListEntry* o : ListItems<PlayListEntry>(clipTrack->si_Objects)) {
        after = CopyObjectShifted(track, o, after, a);
        if (!after)
            return 0;
    }
    return 1;
}

int ShiftObjectsAfterInsert(ProjektInfo* vip, SampleInfo* track, int32_t a, int32_t b)
{
    if (!track)
        return 0;
    // The split lets the loop judge objects by their start alone. With a = 100 and b = 150, an
    // object at [80, 140) becomes [80, 100) and [150, 190). The moved part keeps its source
    // stretch, so only its place changes.
    const int ok = SplitObjectsAtPosition(vip, track, a);
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
        if (o->pl_Start >= a)
            MoveObject(o, b - a);
    return ok;
}

int DeleteObjectsInRange(ProjektInfo* vip, SampleInfo* track, int32_t a, int32_t b, int closeGap)
{
    if (!track)
        return 0;
    // After both splits no object crosses an edge, so the start alone decides. With a = 100 and b
    // = 200, an object at [50, 250) becomes three parts; the middle one is removed, and with
    // closeGap the last moves from 200 to 100. The second split is tried only if the first
    // succeeded.
    const int ok = SplitObjectsAtPosition(vip, track, a) && SplitObjectsAtPosition(vip, track, b);
    Node* n = FirstNode(&track->si_Objects);
    while (n) {
        // RemoveObject gives the record back to the pool, so its successor has to be read
        // beforehand.
        Node* next = NextNode(n);
        PlayListEntry* o = FromNode<PlayListEntry>(n);
        if (o->pl_Start >= a && o->pl_Start < b)
            RemoveObject(track, o);
        else if (closeGap && o->pl_Start >= b)
            MoveObject(o, -(b - a));
        n = next;
    }
    return ok;
}

int KeepObjectsInRange(ProjektInfo* vip, SampleInfo* track, int32_t a, int32_t b)
{
    if (!track)
        return 0;
    // The counterpart of DeleteObjectsInRange: what starts outside [a, b) goes, and the rest moves
    // so that a becomes 0. The VIP's length is left to the caller.
    const int ok = SplitObjectsAtPosition(vip, track, a) && SplitObjectsAtPosition(vip, track, b);
    Node* n = FirstNode(&track->si_Objects);
    while (n) {
        Node* next = NextNode(n);
        PlayListEntry* o = FromNode<PlayListEntry>(n);
        if (o->pl_Start < a || o->pl_Start >= b)
            RemoveObject(track, o);
        else
            MoveObject(o, -a);
        n = next;
    }
    return ok;
}

int MoveObjectsInRange(ProjektInfo* vip, SampleInfo* track, SampleInfo* clipTrack, int32_t a, int32_t b)
{
    if (!track || !clipTrack)
        return 0;
    const int ok = SplitObjectsAtPosition(vip, track, a) && SplitObjectsAtPosition(vip, track, b);
    Node* n = FirstNode(&track->si_Objects);
    while (n) {
        Node* next = NextNode(n);
        PlayListEntry* o = FromNode<PlayListEntry>(n);
        if (o->pl_Start >= a && o->pl_Start < b) {
            // Moved rather than copied, so the object keeps its one lock. AddTail keeps the clip
            // track ordered only if it holds no later objects before the call.
            RemoveNode(n);
            --track->si_ObjectCount;
            MoveObject(o, -a);
            AddTail(&clipTrack->si_Objects, n);
            ++clipTrack->si_ObjectCount;
        }
        n = next;
    }
    return ok;
}

void UpdateTrackPairsAndSolo(ProjektInfo* vip)
{
    if (!IsVip(vip))
        return;
    SampleInfo* first = ListFirst<SampleInfo>(&vip->pi_Samples);
    // Without MEM_STEREO on the first track, tracks work in pairs of left and right. Five tracks
    // get a sixth, then indexes 0, 2 and 4 become left and 1, 3 and 5 right. The flags are set
    // anew for all tracks because an insertion or deletion may have shifted a track to the other
    // side.
    if (first && !(first->si_Flags & MEM_STEREO)) {
        const int32_t count = TrackCount(vip);
        if (count % 2)
            AddTrack(vip, count, nullptr);
        int32_t i = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
            if (i++ % 2 == 0)
                t->si_Flags = (t->si_Flags | MEM_LEFT) & ~MEM_RIGHT;
            else
                t->si_Flags = (t->si_Flags | MEM_RIGHT) & ~MEM_LEFT;
        }
    }
    // Counted over all tracks first, since one solo track mutes all the others. With none left,
    // the second loop clears the mute from every track.
    int32_t solo = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
        solo += (t->si_TrackFlags & kTrackSolo) ? 1 : 0;
    for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
        if (solo > 0 && !(t->si_TrackFlags & kTrackSolo))
            t->si_TrackFlags |= kTrackMutedBySolo;
        else
            t->si_TrackFlags &= ~kTrackMutedBySolo;
    }
}

// Object clipboard -------------------------------------------------------------------------------

namespace {

// The clip of the selected objects' extent, with each track's selected objects copied (cut:
// moved) into the clip's track of the same position. Null after the message when the VIP is
// the clip itself, nothing is selected, the clip cannot be made or a copy failed.
ProjektInfo* SelectedObjectsClip(ProjektInfo* vip, bool cut, int32_t* lo, int32_t* hi)
{
    if (!IsVip(vip))
        return nullptr;
    // Checked before CreateClipProjekt, because the clipboard cannot be source and target at once.
    if (vip == VipClip()) {
        MsgBoxId(cut ? IdsCutClipIntoClip : IdsClipIntoClip, MB_OK);
        return nullptr;
    }
    if (!SelectedExtent(vip, lo, hi))
        return nullptr;
    ProjektInfo* clip = CreateClipProjekt(vip, *hi - *lo, 0);
    if (!clip) {
        MsgBoxId(IdsNoClip, MB_OK);
        return nullptr;
    }
    // Tracks pair up by index until either project has no more.
    for (int32_t i = 0;; ++i) {
        SampleInfo* track = GetProjektSample(vip, i);
        SampleInfo* clipTrack = GetProjektSample(clip, i);
        if (!track || !clipTrack)
            break;
        if (cut) {
            // Each object moves by the common start *lo, not by its own track's first start, so
            // the distances between tracks are kept in the clip.
            MoveSelectedObjects(track, clipTrack, *lo);
        } else if (!CopySelectedObjects(track, clipTrack, *lo, *hi)) {
            DropClip(clip);
            return nullptr;
        }
    }
    FinishClip(vip, clip, *lo, *hi, 0, TrackCount(clip));
    return clip;
}

} // namespace

int CopyObjectsToClip(ProjektInfo* vip)
{
    int32_t lo = 0, hi = 0;
    if (!SelectedObjectsClip(vip, false, &lo, &hi))
        return 0;
    // The VIP's content is the same, so there is no undo snapshot, only a higher change count.
    ++vip->pi_Changes;
    return 1;
}

int CutObjectsToClip(ProjektInfo* vip)
{
    int32_t lo = 0, hi = 0;
    if (!SelectedObjectsClip(vip, true, &lo, &hi))
        return 0;
    Finish(vip, IdsUndoCutObjects);
    return 1;
}

int PasteObjects(ProjektInfo* vip)
{
    if (!IsVip(vip))
        return 0;
    ProjektInfo* clip = PastableClip(vip);
    if (!clip)
        return 0;
    const int32_t a = vip->pi_RangeInfo.ri_Left;
    // Computed in 64 bits and cut to the VIP's present length, so the cast fits even before the
    // length check below. With length 1000, position 800 and a clip of 500, the range ends at
    // 1000, though the VIP may then grow to cover the pasted objects.
    const int32_t e = int32_t(std::min<int64_t>(vip->pi_Length, int64_t(a) + clip->pi_Length));
    if (int64_t(a) + clip->pi_Length > kMaxProjektLength) {
        MsgBoxId(IdsLengthTooLarge, MB_OK);
        return 0;
    }
    if (IsVip(clip))
        RenumberPastedGroups(clip);
    SampleInfo* clipTrack = nullptr;
    for (int32_t i = 0;; ++i) {
        SampleInfo* track = GetProjektSample(vip, i);
        if (!track)
            break;
        // clipTrack keeps its last value when the clip runs out of tracks. With 2 clip tracks and
        // 4 VIP tracks, the second clip track is pasted into tracks 1, 2 and 3.
        if (SampleInfo* next = GetProjektSample(clip, i))
            clipTrack = next;
        if (clipTrack && !PasteTrackObjects(clipTrack, track, a))
            break;
    }
    vip->pi_RangeInfo.ri_Right = e;
    // The pasted objects stay inside the VIP: it grows to cover them.
    GrowToObjects(vip);
    Finish(vip, IdsUndoPasteObjects);
    return 1;
}

// Range clipboard --------------------------------------------------------------------------------

int CopyVipRangeToClip(ProjektInfo* vip, int wholeTracks)
{
    // No VIP means nothing to do, which counts as success here and in the other range commands.
    if (!vip)
        return 1;
    if (!IsVip(vip)) {
        MsgBoxId(IdsVipOperationOnly, MB_OK);
        return 0;
    }
    const int32_t l = wholeTracks ? 0 : vip->pi_RangeInfo.ri_Left;
    const int32_t r = wholeTracks ? vip->pi_Length : vip->pi_RangeInfo.ri_Right;
    if (vip == VipClip()) {
        MsgBoxId(IdsClipIntoClip, MB_OK);
        return 0;
    }
    // An empty range would leave objects of no length in the clip.
    if (r <= l) {
        MsgBoxId(IdsNeedRange, MB_OK);
        return 0;
    }
    int32_t first = 0, last = 0;
    TrackSpan(vip, &first, &last);
    ProjektInfo* clip = CreateClipProjekt(vip, r - l, 1);
    if (!clip) {
        MsgBoxId(IdsNoClip, MB_OK);
        return 0;
    }
    int32_t copied = 0;
    for (int32_t j = 0;; ++j) {
        // Index j counts in the clip and first + j in the VIP, so a span of 2 to 4 fills clip
        // tracks 0 to 2.
        SampleInfo* track = GetProjektSample(vip, first + j);
        SampleInfo* clipTrack = GetProjektSample(clip, j);
        if (!track || !clipTrack || first + j > last)
            break;
        if (!CopyTrackObjects(track, clipTrack, l, r)) {
            DropClip(clip);
            return 0;
        }
        CopyTrackMix(track, clipTrack, wholeTracks, clip);
        ++copied;
    }
    clip->pi_Length = r - l;
    // Uses the number of tracks really copied, so the curves cover the same tracks as the objects.
    FinishClip(vip, clip, l, r, first, copied);
    ProjektViews().BringToTop(vip);
    return 1;
}

int DeleteVipRange(ProjektInfo* vip, int wholeTracks, int closeGap)
{
    if (!vip)
        return 1;
    if (!IsVip(vip)) {
        MsgBoxId(IdsVipOperationOnly, MB_OK);
        return 0;
    }
    int32_t first = 0, last = 0;
    TrackSpan(vip, &first, &last);
    const int32_t count = TrackCount(vip);
    const bool everyTrack = first == 0 && last == count - 1;
    // Refused because the VIP would be left without a single track.
    if (wholeTracks && everyTrack) {
        MsgBoxId(IdsWholeTracksRefused, MB_OK);
        return 0;
    }
    RangeInfo& range = vip->pi_RangeInfo;
    // Copied out because range refers to the live record, whose fields are rewritten further down.
    const int32_t l = range.ri_Left, r = range.ri_Right, oldLength = vip->pi_Length;
    if (!wholeTracks && r <= l) {
        MsgBoxId(IdsNeedRange, MB_OK);
        return 0;
    }
    if (wholeTracks) {
        // The tracks are collected before any is removed, as every removal shifts the indexes
        // behind it.
        std::vector<SampleInfo*> doomed;
        for (int32_t i = first; i <= last; ++i)
            if (SampleInfo* t = GetProjektSample(vip, i))
                doomed.push_back(t);
        for (SampleInfo* t : doomed) {
            // Emptied through RemoveObject so that every object releases its source lock before
            // the track goes.
            while (PlayListEntry* o = ListFirst<PlayListEntry>(&t->si_Objects))
                RemoveObject(t, o);
            RemoveNode(ToNode(t));
            --vip->pi_Mode;
            FreeTrackMixBuffers(t);
            DeleteOneSample(vip, t);
        }
        // The displays' tracks are indexes: they hold only after the tracks are numbered anew.
        RelabelTracks(vip);
        const int32_t left = TrackCount(vip);
        for (int i = 0; i < 3; ++i) {
            vip->pi_VisibleStartChannels[i] = 0;
            vip->pi_VisibleEndChannels[i] = left - 1;
        }
    } else {
        for (int32_t i = first; i <= last; ++i) {
            SampleInfo* t = GetProjektSample(vip, i);
            DeleteObjectsInRange(vip, t, l, r, closeGap);
            DeleteTrackCurvesInRange(t, l, r, closeGap);
        }
        // The cut span is written back because the crossfade calls take their tracks from the
        // range, which may still hold -1 or an index past the end.
        range.ri_EndChannel = last;
        range.ri_StartChannel = first;
        ApplyDefaultCrossfadesOnRangeTracks(vip, l);
        // A closed gap leaves one seam, at l, where both sides meet. An open one has a second edge
        // at r.
        if (!closeGap)
            ApplyDefaultCrossfadesOnRangeTracks(vip, r);
    }
    UpdateTrackPairsAndSolo(vip);
    if (closeGap && !wholeTracks) {
        range.ri_Right = range.ri_Left;
        // Time is taken out of the VIP only if every track was cut; otherwise the remaining tracks
        // still need the old length. A length of 1000 with 200 to 500 deleted becomes 700, and the
        // other positions are updated to match.
        if (everyTrack) {
            vip->pi_Length = oldLength - (r - l);
            UpdatePositionsAfterEdit(vip, oldLength, l, r, EDIT_DELETE, 1.0, 0);
        }
    }
    range.ri_StartChannel = range.ri_EndChannel = 0;
    // Needed only when the set of tracks has changed, and only after UpdateTrackPairsAndSolo,
    // which may add one more.
    if (wholeTracks)
        LoadProjectMixer(vip);
    Finish(vip, IdsUndoRangeDelete);
    return 1;
}

int CutVipRangeToClip(ProjektInfo* vip, int wholeTracks, int closeGap)
{
    if (!vip)
        return 1;
    if (!IsVip(vip)) {
        MsgBoxId(IdsVipOperationOnly, MB_OK);
        return 0;
    }
    int32_t first = 0, last = 0;
    TrackSpan(vip, &first, &last);
    // DeleteVipRange refuses this too, but by then the copy would already have replaced the
    // clipboard.
    if (wholeTracks && first == 0 && last == TrackCount(vip) - 1) {
        MsgBoxId(IdsWholeTracksRefused, MB_OK);
        return 0;
    }
    // Nothing is deleted unless the copy succeeded, so the material is in the clipboard before it
    // leaves the VIP.
    if (!CopyVipRangeToClip(vip, wholeTracks))
        return 0;
    return DeleteVipRange(vip, wholeTracks, closeGap);
}

int PasteVipClip(ProjektInfo* vip, int wholeTracks, int insert)
{
    if (!vip)
        return 1;
    if (!IsVip(vip)) {
        MsgBoxId(IdsVipOperationOnly, MB_OK);
        return 0;
    }
    ProjektInfo* clip = PastableClip(vip);
    if (!clip)
        return 0;
    const int32_t oldLength = vip->pi_Length;
    const int32_t oldCount = TrackCount(vip);
    const int32_t n = clip->pi_Length;
    // Whole tracks are pasted at their own positions from 0 and move nothing, so they add no
    // length to the test.
    if (TooLong(vip, wholeTracks ? 0 : n))
        return 0;
    // The larger of both lengths, so that copying [0, m] takes in the whole clip.
    const int32_t m = std::max(oldLength, n);
    const int32_t clipTracks = TrackCount(clip);
    RangeInfo& range = vip->pi_RangeInfo;
    int32_t first = 0, last = 0;
    TrackSpan(vip, &first, &last);
    const int32_t l = range.ri_Left;

    if (wholeTracks) {
        // Each new track goes in front of the one made before it. For 3 clip tracks at first = 2,
        // the tracks made first, second and third end at indexes 4, 3 and 2. As they are still
        // empty their order does not matter, but their labels are wrong until RelabelTracks runs.
        SampleInfo* before = GetProjektSample(vip, first);
        for (int32_t k = 0; k < clipTracks; ++k) {
            SampleInfo* made = AddTrack(vip, first + k, before);
            if (!made)
                return 0;
            before = made;
        }
        RelabelTracks(vip);
    }
    RenumberPastedGroups(clip);
    int32_t paired = 0;
    for (int32_t j = 0; j < clipTracks; ++j) {
        SampleInfo* clipTrack = GetProjektSample(clip, j);
        SampleInfo* track = GetProjektSample(vip, first + j);
        // Clip tracks beyond the VIP's last track are not pasted. For whole tracks this cannot cut
        // anything off, because the loop above made one for each.
        if (!track)
            break;
        ++paired;
        if (wholeTracks) {
            CopyTrackObjects(clipTrack, track, 0, m);
            CopyTrackMix(clipTrack, track, 1, vip);
            continue;
        }
        // Both ways leave [l, l + n) free of object starts, which PasteTrackObjectsShifted needs:
        // inserting pushes later material back by n, overwriting removes what lies there.
        if (insert)
            ShiftObjectsAfterInsert(vip, track, l, l + n);
        else
            DeleteObjectsInRange(vip, track, l, l + n, 0);
        PasteTrackObjectsShifted(clipTrack, track, l, l + n);
        // The existing points make room before the clip's curves are pasted, or the pasted points
        // would be shifted as well.
        if (insert)
            ShiftTrackCurvePoints(track, l, l + n, EDIT_INSERT);
        PasteCurvesIntoTrack(track, clipTrack, l);
        // One crossfade for each seam: where the old material meets the pasted start, and where
        // the pasted end meets what follows.
        ApplyDefaultCrossfadesAt(vip, track, l);
        ApplyDefaultCrossfadesAt(vip, track, l + n);
    }
    if (wholeTracks) {
        CopyRubberBandsInRange(clip, vip, 0, m, 0, first, paired);
        ShowNewTracks(vip, oldCount);
        GrowToObjects(vip);
    } else {
        range.ri_Right = l + n;
        GrowToObjects(vip);
        // Positions of the VIP as a whole move only when all its original tracks made room. If
        // some tracks stayed in place, the shared time has not shifted.
        if (insert && first == 0 && last == oldCount - 1)
            UpdatePositionsAfterEdit(vip, oldLength, l, l + n, EDIT_INSERT, 1.0, 0);
    }
    UpdateTrackPairsAndSolo(vip);
    if (wholeTracks)
        LoadProjectMixer(vip);
    Finish(vip, IdsUndoPaste);
    return 1;
}

int AppendVipObjects(ProjektInfo* vip, ProjektInfo* appended)
{
    if (!vip || !appended || !IsVip(vip) || !IsVip(appended) || appended->pi_Length <= 0)
        return 0;
    const int32_t LP = vip->pi_Length;
    const int32_t LQ = appended->pi_Length;
    // Tested before anything changes, since the steps below shift objects and set flags in both
    // VIPs.
    if (TooLong(vip, LQ))
        return 0;
    // Objects that reach past the VIP's end (or lie beyond it) make room, as for an insert.
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        ShiftObjectsAfterInsert(vip, track, LP, LP + LQ);
    RenumberPastedGroups(appended);
    // The copies come marked new, so they get group numbers of their own below: the appended VIP
    // stays open beside this one and keeps its groups.
    auto markNew = [appended](bool on) {
        for (SampleInfo* track : ListItems<SampleInfo>(appended->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                o->pl_ObjFlags = on ? o->pl_ObjFlags | OBJ_NEW : o->pl_ObjFlags & ~uint32_t(OBJ_NEW);
    };
    // Set before pasting because the copies take over the flags of their originals, and cleared
    // from the originals afterwards. RenumberNewGroups further down then finds only the copies
    // marked.
    markNew(true);
    int ok = 1;
    const int32_t pairs = std::min(TrackCount(vip), TrackCount(appended));
    // The paste stands before && ok so that it still runs for the remaining tracks after one has
    // failed; the result stays 0. Clearing ContinueFlag ends the loop early without changing ok.
    for (int32_t j = 0; j < pairs && ContinueFlag; ++j)
        ok = PasteTrackObjectsShifted(GetProjektSample(appended, j), GetProjektSample(vip, j), LP, LP + LQ) && ok;
    markNew(false);
    // With 1000 and 400 frames the VIP becomes 1400 long, the range covers 1000 to 1400, and an
    // appended object at 50 starts at 1050.
    vip->pi_Length = LP + LQ;
    vip->pi_RangeInfo.ri_Left = LP;
    vip->pi_RangeInfo.ri_Right = LP + LQ;
    UpdatePositionsAfterEdit(vip, LP, LP, LP + LQ, EDIT_INSERT, 1.0, 1);
    RenumberNewGroups(vip);
    UpdateTrackPairsAndSolo(vip);
    // Does the closing steps of Finish itself, but takes no undo snapshot.
    ++vip->pi_Changes;
    ProjektViews().ProjektChanged(vip);
    return ok;
}

int InsertTracks(ProjektInfo* vip, int copy, int stereo)
{
    if (!vip)
        return 1;
    if (!IsVip(vip)) {
        MsgBoxId(IdsVipOperationOnly, MB_OK);
        return 0;
    }
    const int32_t oldCount = TrackCount(vip);
    int32_t first = 0, last = 0;
    TrackSpan(vip, &first, &last);
    std::vector<SampleInfo*> made;
    if (stereo) {
        SampleInfo* head = ListFirst<SampleInfo>(&vip->pi_Samples);
        // A stereo head track means one track is enough; otherwise left and right need one each,
        // which UpdateTrackPairsAndSolo flags below.
        const int32_t k = head && (head->si_Flags & MEM_STEREO) ? 1 : 2;
        for (int32_t i = 0; i < k; ++i) {
            SampleInfo* t = AddTrack(vip, TrackCount(vip), nullptr);
            if (!t)
                return 0;
        }
    } else {
        // New tracks go behind the span, in front of the track that follows it; with none
        // following, before is null and they go to the end. Because before stays the same, they
        // keep their order: a span of 1 to 2 yields new tracks 3 and 4.
        SampleInfo* after = GetProjektSample(vip, last);
        SampleInfo* before = after ? ListNext(after) : nullptr;
        for (int32_t i = first; i <= last; ++i) {
            SampleInfo* t = AddTrack(vip, last + 1 + (i - first), before);
            if (!t)
                return 0;
            made.push_back(t);
        }
        RelabelTracks(vip);
        if (copy) {
            // The originals still have their indexes, as the new tracks lie behind them. Objects
            // and curves are copied, the mix parameters are not.
            for (int32_t i = first; i <= last; ++i) {
                SampleInfo* from = GetProjektSample(vip, i);
                SampleInfo* to = made[size_t(i - first)];
                CopyTrackObjects(from, to, 0, vip->pi_Length);
                PasteCurvesIntoTrack(to, from, 0);
            }
        }
    }
    // Runs before UpdateTrackPairsAndSolo, so a track added there only to complete a pair does not
    // widen the displays.
    ShowNewTracks(vip, oldCount);
    GrowToObjects(vip);
    UpdateTrackPairsAndSolo(vip);
    LoadProjectMixer(vip);
    Finish(vip, IdsUndoInsertTracks);
    return 1;
}
