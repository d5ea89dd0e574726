// The undo history of wave projects: undo copies, and the exchange that serves
// both undo and redo.

#include "store/ChangeMarks.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/Overview.h"
#include "store/RecordCopy.h"
#include "store/WaveUndo.h"

#include <algorithm>
#include <optional>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "store/Export.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Settings.h"
#include "store/Lists.h"
#include "store/ScopedVPointer.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/RecordFileBits.h"
#include "store/SampleBlocks.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"
#include "store/WavJournal.h"
#include "store/WavTransaction.h"

namespace {

constexpr int32_t kWholeTimeline = INT32_MAX;
constexpr int IdsNoMoreRedo = 61283;    // "Es ist kein Redo mehr möglich!"
constexpr int IdsNoMoreUndo = 61284;    // "Es ist kein Undo mehr möglich!"
constexpr int IdsCutting = 61303;       // "Beim Schneiden"
constexpr int IdsCopyToClip = 61376;    // "Daten werden ins Clip kopiert..."

// The runs below walk one pointer per record page by page and move the largest stretch that
// lies in both current pages at once. They do not stop for the user: an undo step is finished
// once begun. A page that cannot be taken stops them (false).

int32_t LeftOnPage(const VPointer* p)
{
    return int32_t((p->vp_BlockEnd - p->vp_Pos) / p->vp_ElemSize);
}

int32_t DoneOnPage(const VPointer* p)
{
    return int32_t((p->vp_Pos - p->vp_BlockStart) / p->vp_ElemSize) + 1;
}

// The pair a run works with; the second is freed first.
struct Pointers {
    ScopedVPointer a;
    ScopedVPointer b;
};

bool InRecord(const SampleInfo* s, int32_t pos, int32_t count)
{
    return pos >= 0 && count >= 0 && int64_t(pos) + count <= s->si_Length;
}

// Copies `count` values from one record (or place) to another; a move to higher positions
// within one record runs from the top down, so overlapping runs are safe both ways.
bool MoveRun(SampleInfo* from, int32_t fromPos, SampleInfo* to, int32_t toPos, int32_t count,
             int textId)
{
    if (count <= 0)
        return true;
    const int32_t elem = from->si_BytesPerSample;
    if (to->si_BytesPerSample != elem || !InRecord(from, fromPos, count) || !InRecord(to, toPos, count))
        return false;
    const bool backwards = from == to && toPos > fromPos;
    Pointers p;
    p.a.Reset(CreateVPointer(from, backwards ? fromPos + count - 1 : fromPos, VP_READ, elem, VP_HERE, 0));
    p.b.Reset(p.a ? CreateVPointer(to, backwards ? toPos + count - 1 : toPos, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0)
                  : nullptr);
    if (!p.a || !p.b)
        return false;
    StartProgress(p.b, toPos, toPos + count, textId);
    for (int32_t left = count; left > 0;) {
        if (backwards) {
            const int32_t inA = DoneOnPage(p.a), inB = DoneOnPage(p.b);
            const int32_t n = std::min({left, inA, inB});
            const size_t back = size_t(n - 1) * size_t(elem);
            std::memmove(p.b->vp_Pos - back, p.a->vp_Pos - back, size_t(n) * size_t(elem));
            left -= n;
            if (left == 0)
                break;
            // A pointer whose page is used up goes to the last value of the page before; it is
            // never formed below its page's memory.
            if (n == inA) {
                if (!PrevPage(p.a))
                    return false;
            } else {
                p.a->vp_Pos -= size_t(n) * size_t(elem);
            }
            if (n == inB) {
                if (!PrevPage(p.b))
                    return false;
            } else {
                p.b->vp_Pos -= size_t(n) * size_t(elem);
            }
        } else {
            const int32_t n = std::min({left, LeftOnPage(p.a), LeftOnPage(p.b)});
            if (n <= 0)
                return false;
            std::memmove(p.b->vp_Pos, p.a->vp_Pos, size_t(n) * size_t(elem));
            p.a->vp_Pos += size_t(n) * size_t(elem);
            p.b->vp_Pos += size_t(n) * size_t(elem);
            left -= n;
            if (left == 0)
                break;
            if ((p.a->vp_Pos >= p.a->vp_BlockEnd && !NextPage(p.a)) ||
                (p.b->vp_Pos >= p.b->vp_BlockEnd && !NextPage(p.b)))
                return false;
        }
    }
    return true;
}

// Whether any page of the record holds a change its file does not have yet.
bool HasDirtyPage(const SampleInfo* s)
{
    for (const BlockEntry* b : ListItems<BlockEntry>(const_cast<SampleInfo*>(s)->si_BlockList))
        if (b->be_Page && (b->be_Page->pe_Flags & PE_DIRTY))
            return true;
    return false;
}

// Fills the whole of a fresh record `to` with `count` values of `from` straight from file to
// file, with its level-1 overview built on the way: an undo copy of a long
// stretch of a file-backed channel then costs the bytes it copies and no more. Taken when
// both files hold the values as the pages do and no page of either holds anything the file
// does not; anything else goes through the pages (MoveRun). nullopt: not taken (nothing
// written); else whether the copy succeeded.
std::optional<bool> CopyRunInFiles(SampleInfo* from, int32_t fromPos, SampleInfo* to, int32_t count)
{
    const int32_t elem = from->si_BytesPerSample;
    auto direct = [elem](const SampleInfo* s) {
        return s->si_Extension && s->si_Extension->sf_File && !(s->si_Flags & MEM_RAM) && s->si_SubLevel == 0 &&
               s->si_BytesPerSample == elem && s->si_FileBytesPerSample == elem;
    };
    if (from == to || count <= 0 || (elem != 2 && elem != 4) || !direct(from) || !direct(to) ||
        to->si_Length != count || !InRecord(from, fromPos, count) || HasDirtyPage(from) || HasDirtyPage(to))
        return std::nullopt;
    OverviewStream overview(to, 0, count);
    // The record's blocks were marked as about to be overwritten through the pages: they are
    // written here instead, so a page taken later reads them from the file.
    FreeAllPagesForSI(to);
    for (BlockEntry* b : ListItems<BlockEntry>(to->si_BlockList))
        b->be_Flags &= ~BE_OVERWRITE;
    // Pieces of 128 KiB: a write that fills fresh pages of a file in one go of several MiB took
    // several times as long as the same bytes in small pieces (the kernel's large pages).
    constexpr int64_t kPiece = int64_t(128) << 10;
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(kPiece, int64_t(count) * elem)));
    bool ok = true;
    StartProgressGlobal(0, count, IdsCopyToClip);
    for (int64_t done = 0, total = int64_t(count) * elem; ok && done < total;) {
        const int32_t n = int32_t(std::min<int64_t>(int64_t(buffer.size()), total - done));
        ok = MovePosition(from, buffer.data(), n, int64_t(fromPos) * elem + done, MoveRead) &&
             MovePosition(to, buffer.data(), n, done, MoveWrite);
        if (ok && overview.Usable())
            overview.Feed(buffer.data(), n);
        done += n;
        SetProgress(int32_t(done / elem));
    }
    EndProgress();
    // Values the stream could not place come from the file.
    if (ok && !overview.Complete())
        BuildSubSample(to, 0, count, 0);
    return ok;
}

// Swaps `count` values of two records element by element.
bool SwapRun(SampleInfo* a, int32_t aPos, SampleInfo* b, int32_t bPos, int32_t count)
{
    if (count <= 0)
        return true;
    const int32_t elem = a->si_BytesPerSample;
    if (b->si_BytesPerSample != elem || !InRecord(a, aPos, count) || !InRecord(b, bPos, count))
        return false;
    Pointers p;
    p.a.Reset(CreateVPointer(a, aPos, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0));
    p.b.Reset(p.a ? CreateVPointer(b, bPos, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0) : nullptr);
    if (!p.a || !p.b)
        return false;
    StartProgress(p.b, bPos, bPos + count, IdsCopyToClip);
    for (int32_t left = count; left > 0;) {
        const int32_t n = std::min({left, LeftOnPage(p.a), LeftOnPage(p.b)});
        if (n <= 0)
            return false;
        std::swap_ranges(p.a->vp_Pos, p.a->vp_Pos + size_t(n) * size_t(elem), p.b->vp_Pos);
        p.a->vp_Pos += size_t(n) * size_t(elem);
        p.b->vp_Pos += size_t(n) * size_t(elem);
        left -= n;
        if (left == 0)
            break;
        if ((p.a->vp_Pos >= p.a->vp_BlockEnd && !NextPage(p.a)) ||
            (p.b->vp_Pos >= p.b->vp_BlockEnd && !NextPage(p.b)))
            return false;
    }
    return true;
}

std::vector<SampleInfo*> Channels(ProjektInfo* project)
{
    std::vector<SampleInfo*> out;
    for (SampleInfo* s = ListFirst<SampleInfo>(&project->pi_Samples); s; s = ListNext(s))
        out.push_back(s);
    return out;
}

int32_t Width(const SampleInfo* s) { return s->si_Channels > 1 ? s->si_Channels : 1; }

// What the moves put down goes to the file before the file shrinks, so no frame is ever only
// in memory while its place in the file is gone.
bool ShrinkProjekt(ProjektInfo* p, int32_t frames)
{
    if ((p->pi_StorageFlags & MEM_HD) && !WriteAllPagesForProjekt(p))
        return false;
    return ResizeProjektChannels(p, frames) != 0;
}

void RebuildOverviews(ProjektInfo* project)
{
    const OverviewBuildFn build = CurrentOverviewBuild();
    if (!build)
        return;
    for (SampleInfo* s : Channels(project))
        if (s->si_SubSample)
            build(s->si_SubSample, 0, s->si_SubSample->si_Length, 0);
}

// The undo project of each entry notes the generations (store/ChangeMarks.h) of the samples
// before and after its edit: the undo gives the project the one from before, the redo the one
// from after, so the mark follows what the step leaves. A step from a state other than the one
// the entry left (an edit without an undo copy came between) leaves the step's own new
// generation: marked. After a step that stands: `was` is the generation the samples had before it.
void GiveStepGeneration(ProjektInfo* p, const PlayListEntry* entry, bool undo, uint32_t was)
{
    const ProjektInfo* u = entry->pl_Projekt;
    if (!u)
        return;
    if (undo && was == u->pi_UndoGenerationAfter)
        SetSampleGeneration(p, u->pi_UndoGenerationBefore);
    else if (!undo && was == u->pi_UndoGenerationBefore)
        SetSampleGeneration(p, u->pi_UndoGenerationAfter);
}

void CloseUndoEntry(PlayListEntry* entry)
{
    if (entry->pl_Projekt)
        DeleteProjekt(entry->pl_Projekt);
    FreePlayListEntry(entry);
}

// An entry leaves the history: closed, or set aside while the project keeps what it drops.
void DropUndoEntry(ProjektInfo* project, PlayListEntry* entry, bool fromHead)
{
    if (!project->pi_KeepsDroppedUndoEntries) {
        CloseUndoEntry(entry);
        return;
    }
    AddTail(fromHead ? &project->pi_DroppedUndoHeads : &project->pi_DroppedUndoTails, ToNode(entry));
}

void SwapLists(ListHeader* a, ListHeader* b)
{
    ListHeader ta, tb;
    NewList(&ta);
    NewList(&tb);
    while (Node* n = RemHead(a))
        AddTail(&ta, n);
    while (Node* n = RemHead(b))
        AddTail(&tb, n);
    while (Node* n = RemHead(&ta))
        AddTail(b, n);
    while (Node* n = RemHead(&tb))
        AddTail(a, n);
}

void SetOwner(ListHeader* list, ProjektInfo* owner)
{
    for (PlayListEntry* e = ListFirst<PlayListEntry>(list); e; e = ListNext(e))
        e->pl_Projekt = owner;
}

// The views, ranges, markers and rates of the two projects change places with their data.
void ExchangeAttributes(ProjektInfo* p, ProjektInfo* u)
{
    std::vector<SampleInfo*> a = Channels(p), b = Channels(u);
    const int sections = std::clamp(u->pi_Displays, 1, 3);
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        for (int d = 0; d < sections; ++d) {
            TrackSectionView& x = a[i]->si_DisplayViews[d];
            TrackSectionView& y = b[i]->si_DisplayViews[d];
            std::swap(x.tsv_TopValue, y.tsv_TopValue);
            std::swap(x.tsv_BottomValue, y.tsv_BottomValue);
            std::swap(x.tsv_FirstSample, y.tsv_FirstSample);
            std::swap(x.tsv_LastSample, y.tsv_LastSample);
            std::swap(x.tsv_WaveZoom, y.tsv_WaveZoom);
        }
    }
    std::swap(p->pi_RangeInfo, u->pi_RangeInfo);
    SwapLists(&p->pi_Markers, &u->pi_Markers);
    std::swap(p->pi_MarkerCount, u->pi_MarkerCount);
    std::swap(p->pi_CurrentMarker, u->pi_CurrentMarker);
    SwapLists(&p->pi_Ranges, &u->pi_Ranges);
    std::swap(p->pi_RangeCount, u->pi_RangeCount);
    std::swap(p->pi_CurrentRange, u->pi_CurrentRange);
    SetOwner(&p->pi_Ranges, p);
    SetOwner(&u->pi_Ranges, u);
    SetOwner(&p->pi_Markers, p);
    SetOwner(&u->pi_Markers, u);
    std::swap(p->pi_SampleRate, u->pi_SampleRate);
    for (ProjektInfo* x : {p, u}) {
        NotifyRateChanged(x, x->pi_SampleRate);
    }
}

// Exchanges project P's stretch [s, s + d) with the undo project's [0, u) where the
// two lengths may differ: afterwards P's stretch holds U's old values and U holds the
// stretch's. The entry's end follows P's new stretch.
bool ExchangeReplace(ProjektInfo* p, ProjektInfo* u, PlayListEntry* entry)
{
    const int32_t s = entry->pl_Pos;
    const int32_t d = entry->pl_PosEnd - s;
    const int32_t ul = u->pi_Length;
    const int32_t L = p->pi_Length;
    std::vector<SampleInfo*> a = Channels(p), b = Channels(u);
    if (ul < d) {
        if (!ResizeProjektChannels(u, d))
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const int32_t w = RecordChannels(a[i]);
            if (!SwapRun(a[i], s * w, b[i], 0, ul * w) ||
                !MoveRun(a[i], (s + ul) * w, b[i], ul * w, (d - ul) * w, IdsCutting) ||
                !MoveRun(a[i], (s + d) * w, a[i], (s + ul) * w, (L - s - d) * w, IdsCutting))
                return false;
        }
        if (!ShrinkProjekt(p, L + ul - d))
            return false;
    } else if (ul > d) {
        if (!ResizeProjektChannels(p, L + ul - d))
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const int32_t w = RecordChannels(a[i]);
            if (!MoveRun(a[i], (s + d) * w, a[i], (s + ul) * w, (L - s - d) * w, IdsCutting) ||
                !SwapRun(a[i], s * w, b[i], 0, d * w) ||
                !MoveRun(b[i], d * w, a[i], (s + d) * w, (ul - d) * w, IdsCutting))
                return false;
        }
        if (!ResizeProjektChannels(u, d))
            return false;
    } else {
        for (size_t i = 0; i < a.size(); ++i)
            if (!SwapRun(a[i], s * RecordChannels(a[i]), b[i], 0, ul * RecordChannels(a[i])))
                return false;
    }
    entry->pl_PosEnd = s + ul;
    entry->pl_To = u->pi_Length;
    return true;
}

// Puts U's values back into P at s (P grows by U's length).
bool ExchangeInsert(ProjektInfo* p, ProjektInfo* u, int32_t s)
{
    const int32_t ul = u->pi_Length;
    const int32_t L = p->pi_Length;
    if (!ResizeProjektChannels(p, L + ul))
        return false;
    // A file opened in place moves what stands behind s up in the file itself.
    const int inFile = MoveJournaledFrames(p, s, s + ul, L - s);
    if (inFile == 0)
        return false;
    if (inFile > 0)
        MarkProjektBlocksDirty(p, s, s + ul);
    else
        MarkProjektBlocksDirty(p, L, L + ul);
    std::vector<SampleInfo*> a = Channels(p), b = Channels(u);
    for (size_t i = 0; i < a.size(); ++i) {
        const int32_t w = RecordChannels(a[i]);
        if ((inFile < 0 && !MoveRun(a[i], s * w, a[i], (s + ul) * w, (L - s) * w, IdsCutting)) ||
            !MoveRun(b[i], 0, a[i], s * w, ul * w, IdsCopyToClip))
            return false;
    }
    return true;
}

// Takes U's length out of P at s.
bool ExchangeRemove(ProjektInfo* p, ProjektInfo* u, int32_t s)
{
    const int32_t ul = u->pi_Length;
    const int32_t L = p->pi_Length;
    if (s + ul > L)
        return false;
    const int inFile = MoveJournaledFrames(p, s + ul, s, L - s - ul);
    if (inFile == 0)
        return false;
    for (SampleInfo* c : Channels(p)) {
        if (inFile > 0)
            break;
        const int32_t w = RecordChannels(c);
        if (!MoveRun(c, (s + ul) * w, c, s * w, (L - s - ul) * w, IdsCutting))
            return false;
    }
    return ShrinkProjekt(p, L - ul);
}

enum class Direction { Undo, Redo };

// Whether exchanging the two records' data changes the layout of a channel file: 24 bits and
// the float format share the memory form, not the file form.
bool ChangesFileLayout(const SampleInfo* x, const SampleInfo* y)
{
    return x->si_Bits != y->si_Bits && x->si_BytesPerSample == 4 && y->si_BytesPerSample == 4 &&
           FileBytesPerSample(x->si_Bits) != FileBytesPerSample(y->si_Bits);
}

// An entry's pl_EditMark when its edit said how it moved the objects (SetNewestUndoObjectMove).
constexpr int32_t kObjectMoveGiven = 0x4F424A4D;  // "OBJM"

// The objects of open VIPs that play the project follow its samples when an undo or a redo
// moves them, as they follow an edit: an object whose source starts at or behind `from`
// moves by `by` frames. The VIPs whose objects moved join `moved`: their undo snapshots name
// the old places, which are right again should the step be taken back.
void ShiftPlayingObjects(ProjektInfo* p, int32_t from, int32_t by, std::vector<ProjektInfo*>& moved)
{
    if (by == 0 || !SysBase || !IsProjektSampleUsed(p))
        return;
    const std::vector<SampleInfo*> channels = Channels(p);
    for (ProjektInfo* vip : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
        bool shifted = false;
        for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
                if (o->pl_SrcStart >= from &&
                    std::find(channels.begin(), channels.end(), o->pl_Sample) != channels.end()) {
                    o->pl_SrcStart += by;
                    o->pl_SrcEnd += by;
                    shifted = true;
                }
        if (shifted) {
            if (std::find(moved.begin(), moved.end(), vip) == moved.end())
                moved.push_back(vip);
            ProjektViews().ObjectsChanged(vip);
        }
    }
}

// The snapshots of VIPs whose objects stand moved no longer fit them.
void DropSnapshotsOf(const std::vector<ProjektInfo*>& vips)
{
    for (ProjektInfo* vip : vips)
        DeleteAllUndoProjekte(vip);
}

int Exchange(ProjektInfo* p, PlayListEntry* entry, Direction dir, std::vector<ProjektInfo*>& movedVips)
{
    ProjektInfo* u = entry->pl_Projekt;
    if (!u)
        return 0;
    const int32_t s = entry->pl_Pos;
    const int32_t kind = u->pi_UndoKind;
    const bool grows = (dir == Direction::Undo && kind == UNDO_DELETE) || (dir == Direction::Redo && kind == UNDO_INSERT);
    const bool shrinks = (dir == Direction::Undo && kind == UNDO_INSERT) || (dir == Direction::Redo && kind == UNDO_DELETE);
    // The stretch of P the step reads: nothing for a re-insert, U's length for a removal,
    // the entry's stretch for an exchange in place. A project changed behind the history's
    // back is refused rather than touched outside its channels.
    const int64_t end = grows ? s : shrinks ? int64_t(s) + u->pi_Length : entry->pl_PosEnd;
    if (s < 0 || s > p->pi_Length || end < s || end > p->pi_Length)
        return 0;
    std::vector<SampleInfo*> a = Channels(p), b = Channels(u);
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i]->si_BytesPerSample != b[i]->si_BytesPerSample || RecordChannels(a[i]) != RecordChannels(b[i]))
            return 0;
    // A step between 24 bits and the float format changes the layout of the channel files: the
    // side that widens to floats does so before the values change places (nothing is limited on
    // the way), the side that narrows to 24 bits after, when it holds the 24-bit side's values.
    std::vector<int32_t> bitsA, bitsB;
    for (size_t i = 0; i < a.size(); ++i) {
        bitsA.push_back(a[i]->si_Bits);
        bitsB.push_back(b[i]->si_Bits);
    }
    for (size_t i = 0; i < a.size(); ++i)
        if (ChangesFileLayout(a[i], b[i]) && !ChangeRecordFileBits(bitsA[i] == 24 ? a[i] : b[i], 32))
            return 0;

    bool ok;
    // Where the frames behind the step's stretch start before it, and how far they move.
    int32_t behind = 0, moves = 0;
    if (grows) {
        behind = s;
        moves = u->pi_Length;
        ok = ExchangeInsert(p, u, s);
    } else if (shrinks) {
        behind = s + u->pi_Length;
        moves = -u->pi_Length;
        ok = ExchangeRemove(p, u, s);
    } else {
        behind = entry->pl_PosEnd;
        moves = u->pi_Length - (entry->pl_PosEnd - s);
        ok = ExchangeReplace(p, u, entry);
    }
    if (entry->pl_EditMark == kObjectMoveGiven) {
        // pl_LoopStart and pl_LoopEnd say how the edit moved the objects, on its own timeline.
        behind = dir == Direction::Undo ? entry->pl_LoopStart : entry->pl_LoopStart - entry->pl_LoopEnd;
        moves = dir == Direction::Undo ? -entry->pl_LoopEnd : entry->pl_LoopEnd;
    }
    RebuildOverviews(p);
    RebuildOverviews(u);
    if (!ok)
        return 0;
    ShiftPlayingObjects(p, behind, moves, movedVips);
    for (size_t i = 0; i < a.size(); ++i) {
        if (FileBytesPerSample(bitsA[i]) != FileBytesPerSample(bitsB[i]) && bitsA[i] != bitsB[i] &&
            a[i]->si_BytesPerSample == 4) {
            if (!ChangeRecordFileBits(a[i], bitsB[i]) || !ChangeRecordFileBits(b[i], bitsA[i]))
                return 0;
            continue;
        }
        std::swap(a[i]->si_Bits, b[i]->si_Bits);
        std::swap(a[i]->si_MinValue, b[i]->si_MinValue);
        std::swap(a[i]->si_MaxValue, b[i]->si_MaxValue);
    }
    ExchangeAttributes(p, u);
    return 1;
}

// An undo or redo is one step on the project's own audio files: journaled before it touches
// them, and written back whole (samples and header) when it ends, so the file on the disk is
// what the window shows after every step, not only after the project closes.
// A write that fails on the way (a full disk) takes the whole step back at once: the exchange
// is made the other way in memory, so the undo copy, the project's ranges and markers and the
// objects of the VIPs that play it are as before, and the files get their bytes back from the
// journal. The VIP undo snapshots that name the objects' old places go only once the step
// stands; a step taken back leaves them as they were.
int ExchangeStep(ProjektInfo* p, PlayListEntry* entry, Direction dir)
{
    // An exchange in place that keeps the length writes the entry's stretch alone.
    const ProjektInfo* u = entry->pl_Projekt;
    const bool inPlace = u && u->pi_UndoKind == UNDO_REPLACE && entry->pl_PosEnd - entry->pl_Pos == u->pi_Length &&
                         entry->pl_EditMark != kObjectMoveGiven;
    // A step that puts a stretch back in or takes one out moves what stands behind it.
    const int32_t kind = u ? u->pi_UndoKind : 0;
    const bool grows = (dir == Direction::Undo && kind == UNDO_DELETE) || (dir == Direction::Redo && kind == UNDO_INSERT);
    const bool shrinks = (dir == Direction::Undo && kind == UNDO_INSERT) || (dir == Direction::Redo && kind == UNDO_DELETE);
    const int32_t s = entry->pl_Pos, ul = u ? u->pi_Length : 0, L = p->pi_Length;
    std::optional<WavMove> move;
    if (grows && s >= 0 && s <= L)
        move = WavMove{s, s + ul, L - s};
    else if (shrinks && s >= 0 && s + ul <= L)
        move = WavMove{s + ul, s, L - s - ul};
    // A step between 24 bits and the float format rewrites every channel file whole.
    bool relaid = false;
    if (u) {
        const std::vector<SampleInfo*> a = Channels(p), b = Channels(entry->pl_Projekt);
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            relaid = relaid || ChangesFileLayout(a[i], b[i]);
    }
    const int32_t journal = (dir == Direction::Undo ? WJ_UNDO : WJ_REDO) | (relaid ? WJ_EVERY_FILE : 0);
    const uint32_t generation = SampleGeneration(p);
    WavTransaction step(p, relaid ? 0 : std::max(0, entry->pl_Pos), journal, WavTransaction::Keeps::FilesOnly,
                        inPlace && !relaid ? entry->pl_PosEnd : -1, nullptr, move && !relaid ? &*move : nullptr);
    if (!step.Ok())
        return 0;
    // A redo of a delete takes out again what the undo copy holds.
    if (shrinks && kind == UNDO_DELETE)
        KeepDroppedFrames(p, entry->pl_Projekt, s, s + ul);
    int done;
    std::vector<ProjektInfo*> movedVips;
    {
        QuietFileWriteErrors quiet;
        done = Exchange(p, entry, dir, movedVips);
    }
    if (step.Commit()) {
        DropSnapshotsOf(movedVips);
        if (done)
            GiveStepGeneration(p, entry, dir == Direction::Undo, generation);
        return done;
    }
    if (done) {
        QuietFileWriteErrors quiet;
        std::vector<ProjektInfo*> movedBack;
        // An exchange back that fails leaves the objects where the step put them.
        if (!Exchange(p, entry, dir == Direction::Undo ? Direction::Redo : Direction::Undo, movedBack))
            DropSnapshotsOf(movedVips);
    }
    step.RollBack();
    return 0;
}

// A hard-disk project's files are the project after every step, as after every edit: its
// project file follows the samples, so nothing is left unsaved (the title shows no change mark
// for a file that is what the window shows).
void SaveAfterStep(ProjektInfo* p)
{
    if (p->pi_StorageFlags & MEM_HD)
        SaveWaveProjekt(p);
}

// The entries a new edit makes unreachable: those before the redo position, and the one at
// it when the last step was an undo.
void DropRedoEntries(ProjektInfo* project)
{
    int32_t drop = project->pi_UndoHistoryPos + (project->pi_LastUndoAction == UA_UNDO ? 1 : 0);
    for (; drop > 0; --drop) {
        Node* n = RemHead(&project->pi_UndoHistory);
        if (!n)
            break;
        DropUndoEntry(project, FromNode<PlayListEntry>(n), true);
        --project->pi_UndoHistoryCount;
    }
    project->pi_UndoHistoryPos = 0;
}

PlayListEntry* EntryAt(ProjektInfo* project, int32_t pos)
{
    PlayListEntry* e = ListFirst<PlayListEntry>(&project->pi_UndoHistory);
    for (int32_t i = 0; e && i < pos; ++i)
        e = ListNext(e);
    return e;
}

}  // namespace

int (*ChannelSizeSetter)(SampleInfo* sample, int32_t newLength) = &SetSampleSize;

int DropNewestUndoStep(ProjektInfo* project)
{
    PlayListEntry* entry = project ? ListFirst<PlayListEntry>(&project->pi_UndoHistory) : nullptr;
    if (!entry)
        return 0;
    RemoveNode(ToNode(entry));
    --project->pi_UndoHistoryCount;
    // The copy kept the project's views, ranges and markers from before its edit.
    if (entry->pl_Projekt)
        ExchangeAttributes(project, entry->pl_Projekt);
    CloseUndoEntry(entry);
    return 1;
}

void SetNewestUndoObjectMove(ProjektInfo* project, int32_t from, int32_t by)
{
    if (PlayListEntry* entry = project ? ListFirst<PlayListEntry>(&project->pi_UndoHistory) : nullptr) {
        entry->pl_EditMark = kObjectMoveGiven;
        entry->pl_LoopStart = from;
        entry->pl_LoopEnd = by;
    }
}

int ResizeProjektChannels(ProjektInfo* project, int32_t frames)
{
    if (!project || frames < 0)
        return 0;
    std::vector<SampleInfo*> ch = Channels(project);
    std::vector<int32_t> old;
    for (SampleInfo* s : ch)
        old.push_back(s->si_Length);
    for (size_t i = 0; i < ch.size(); ++i) {
        if (!ChannelSizeSetter(ch[i], frames * RecordChannels(ch[i]))) {
            for (size_t j = 0; j <= i; ++j)
                SetSampleSize(ch[j], old[j]);
            return 0;
        }
    }
    project->pi_Length = frames;
    return 1;
}

int IsPhysicalUndoOn(const ProjektInfo*, int32_t)
{
    return (Settings.UndoFlags & kUndoFlagWave) != 0;
}

void MakeUndoProjektName(const ProjektInfo* project, int month, int day, int year, int hour,
                         int minute, int second, long millis, bool hd, char* out, int size)
{
    char title[kMaxPathChars];
    std::snprintf(title, sizeof title, "%s", project->pi_Name);
    if (char* dot = std::strrchr(title, '.'))
        *dot = 0;
    std::snprintf(out, size_t(size), ".~und_%s_%02d_%02d_%02d_%02d_%02d_%02d_%03ld%s", title, month, day,
                  year % 100, hour, minute, second, millis, hd ? ".HDP" : ".RAP");
}

ProjektInfo* SaveUndoRange(ProjektInfo* project, int32_t start, int32_t end, int32_t entryStart,
                           int32_t entryEnd, int32_t editKind, int32_t editCode)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const long millis = long(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    if (!project || project->pi_Kind != PK_WAVE || !IsPhysicalUndoOn(project, editCode))
        return nullptr;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    if (!first || start < 0 || end < start || end > project->pi_Length)
        return nullptr;
    // The edit that takes the copy writes the samples: the project's mark follows. The entry
    // notes the generation before the edit and the one it gives.
    const uint32_t before = WavTransaction::SampleGenerationBeforeWrite(project);
    NoteSampleWrite(project);
    const uint32_t after = SampleGeneration(project);
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);

    uint32_t flags = first->si_Flags & ~(MEM_WAVEHEADER | MEM_WAVEMONO | MEM_EXTTEXT | MEM_EXISTING);
    const char* folder = project->pi_Directory;
    if ((flags & MEM_RAM) && (Settings.UndoFlags & kUndoFlagWaveToHd)) {
        flags = (flags & ~MEM_RAM) | MEM_HD;
        folder = Settings.HDDirectory;
    }
    const bool hd = (flags & MEM_HD) != 0;
    char name[kMaxPathChars];
    MakeUndoProjektName(project, tm.tm_mon + 1, tm.tm_mday, tm.tm_year, tm.tm_hour, tm.tm_min,
                        tm.tm_sec, millis, hd, name, sizeof name);
    // Two copies within one millisecond would share a name: step the field on.
    for (long m = millis + 1; FindProjektByName(name, LOOKUP_WAVE) && m < millis + 1000; ++m)
        MakeUndoProjektName(project, tm.tm_mon + 1, tm.tm_mday, tm.tm_year, tm.tm_hour, tm.tm_min,
                            tm.tm_sec, m % 1000, hd, name, sizeof name);

    // Float data arises only by converting 24-bit data in place, so a float copy starts as
    // an empty 24-bit project and takes the float format before it gets its length (its
    // channel files then hold four bytes a value, not three).
    const bool isFloat = first->si_Bits > 24;
    NewProjektInfo request{};
    request.np_Length = isFloat ? 0 : end - start;
    request.np_Bits = isFloat ? 24 : first->si_Bits;
    request.np_Flags = flags;
    request.np_Count = project->pi_Mode;
    request.np_Name = name;
    request.np_Directory = folder;
    request.np_Kind = PK_WAVE;
    request.np_ShowWindow = 0;
    request.np_SampleRate = project->pi_SampleRate;
    request.np_FirstFlaggedTrack = 100;
    request.np_Tempo = project->pi_Tempo;
    request.np_PPQ = project->pi_PPQ;
    // Its files lie beside the project's: a program killed before it closes the copy leaves
    // them to the next start to remove.
    if (hd)
        NoteScratchStem(folder, name);
    ProjektInfo* undo = CreateProjekt(&request);
    if (!undo)
        return nullptr;
    if (isFloat) {
        for (SampleInfo* c : Channels(undo))
            SetSampleFormat(c, first->si_Bits, first->si_BytesPerSample);
        if (!ResizeProjektChannels(undo, end - start)) {
            DeleteProjekt(undo);
            return nullptr;
        }
    }
    undo->pi_TempFlags |= TMP_TEMPORARY;
    undo->pi_Displays = 1;
    undo->pi_GridShown = project->pi_GridShown;
    undo->pi_ObjectView = project->pi_ObjectView;
    undo->pi_ActiveDisplay = 0;
    undo->pi_UndoKind = editKind;
    MarkProjektBlocksDirty(undo, 0, undo->pi_Length);
    std::vector<SampleInfo*> a = Channels(project), b = Channels(undo);
    bool ok = a.size() == b.size();
    for (size_t i = 0; ok && i < a.size(); ++i) {
        const int32_t w = RecordChannels(a[i]);
        const std::optional<bool> direct = CopyRunInFiles(a[i], start * w, b[i], (end - start) * w);
        ok = direct ? *direct : MoveRun(a[i], start * w, b[i], 0, (end - start) * w, IdsCopyToClip);
    }
    RebuildOverviews(undo);
    if (!ok) {
        DeleteProjekt(undo);
        return nullptr;
    }
    // The redo entries go only now that the new undo copy exists. After an undo the entry
    // at the redo position has been undone too: it goes with the ones before it, or a later
    // undo would exchange it a second time and bring the undone edit back.
    DropRedoEntries(project);
    const int32_t levels = std::max(1, Settings.PhysicalUndoLevels);
    while (project->pi_UndoHistoryCount >= levels) {
        Node* n = RemTail(&project->pi_UndoHistory);
        if (!n)
            break;
        DropUndoEntry(project, FromNode<PlayListEntry>(n), false);
        --project->pi_UndoHistoryCount;
    }
    PlayListEntry* entry = CreatePlayListEntry(VP_HERE);
    if (!entry) {
        DeleteProjekt(undo);
        return nullptr;
    }
    entry->pl_Sample = b.empty() ? nullptr : b[0];
    entry->pl_Projekt = undo;
    entry->pl_From = 0;
    entry->pl_To = undo->pi_Length;
    entry->pl_Pos = entryStart;
    entry->pl_PosEnd = entryEnd;
    AddHead(&project->pi_UndoHistory, ToNode(entry));
    ++project->pi_UndoHistoryCount;
    undo->pi_UndoGenerationBefore = before;
    undo->pi_UndoGenerationAfter = after;
    undo->pi_RangeInfo = project->pi_RangeInfo;
    CopyTrackViewSettings(project, undo);
    // The undo copy keeps every named range and marker of the project as it was: undo and redo
    // exchange the lists whole, so a copy of only its own stretch would lose the rest.
    CopyRangeEntries(project, undo, 0, kWholeTimeline);
    CopyCursorEntries(project, undo, 0, kWholeTimeline);
    project->pi_LastUndoAction = UA_EDIT;
    // A delete of a file opened in place need not journal what the copy holds.
    if (editKind == UNDO_DELETE)
        KeepDroppedFrames(project, undo, start, end);
    return undo;
}

int UndoLastEdit(ProjektInfo* project)
{
    if (!project || project->pi_UndoHistoryCount <= 0) {
        MsgBoxId(IdsNoMoreUndo, MB_OK);
        return 0;
    }
    int32_t pos = project->pi_UndoHistoryPos;
    if (project->pi_LastUndoAction == UA_UNDO) {
        if (pos + 1 >= project->pi_UndoHistoryCount) {
            MsgBoxId(IdsNoMoreUndo, MB_OK);
            return 0;
        }
        ++pos;
    }
    PlayListEntry* entry = EntryAt(project, pos);
    if (!entry || !ExchangeStep(project, entry, Direction::Undo))
        return 0;
    project->pi_UndoHistoryPos = pos;
    project->pi_LastUndoAction = UA_UNDO;
    SaveAfterStep(project);
    return 1;
}

int RedoLastEdit(ProjektInfo* project)
{
    if (!project || project->pi_UndoHistoryCount <= 0) {
        MsgBoxId(IdsNoMoreRedo, MB_OK);
        return 0;
    }
    int32_t pos = project->pi_UndoHistoryPos;
    if (project->pi_LastUndoAction != UA_UNDO) {
        if (pos == 0) {
            MsgBoxId(IdsNoMoreRedo, MB_OK);
            return 0;
        }
        --pos;
    }
    PlayListEntry* entry = EntryAt(project, pos);
    if (!entry || !ExchangeStep(project, entry, Direction::Redo))
        return 0;
    project->pi_UndoHistoryPos = pos;
    project->pi_LastUndoAction = UA_REDO;
    SaveAfterStep(project);
    return 1;
}

void KeepDroppedUndoEntries(ProjektInfo* project)
{
    if (project)
        project->pi_KeepsDroppedUndoEntries = 1;
}

void CloseDroppedUndoEntries(ProjektInfo* project)
{
    if (!project || !project->pi_KeepsDroppedUndoEntries)
        return;
    project->pi_KeepsDroppedUndoEntries = 0;
    for (ListHeader* list : {&project->pi_DroppedUndoHeads, &project->pi_DroppedUndoTails})
        while (Node* n = RemHead(list))
            CloseUndoEntry(FromNode<PlayListEntry>(n));
}

void PutBackDroppedUndoEntries(ProjektInfo* project)
{
    if (!project || !project->pi_KeepsDroppedUndoEntries)
        return;
    project->pi_KeepsDroppedUndoEntries = 0;
    // Each list goes back in the reverse order it was taken out, so every entry is where it was.
    while (Node* n = RemTail(&project->pi_DroppedUndoHeads)) {
        AddHead(&project->pi_UndoHistory, n);
        ++project->pi_UndoHistoryCount;
    }
    while (Node* n = RemTail(&project->pi_DroppedUndoTails)) {
        AddTail(&project->pi_UndoHistory, n);
        ++project->pi_UndoHistoryCount;
    }
}

int FreeUndoHistory(ProjektInfo* project)
{
    if (!project)
        return 1;
    CloseDroppedUndoEntries(project);
    while (Node* n = RemHead(&project->pi_UndoHistory))
        CloseUndoEntry(FromNode<PlayListEntry>(n));
    project->pi_UndoHistoryCount = 0;
    project->pi_UndoHistoryPos = 0;
    return 1;
}
