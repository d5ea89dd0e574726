/*
 * Removes from a wave project the frames no object plays and moves the objects' source positions
 * to match. CompactWaveProject drives it in a fixed order: collect marks from the objects, merge
 * them, open the transaction, move samples, resize the records, shift the objects, free the marks.
 * The mark list in each channel is the shared state: moving samples and shifting objects both read
 * it, so it must keep the old positions until both are done. ForEachObjectOfChannel is the one
 * walk from a channel to its objects, used for marking as well as shifting.
 */
#include "edit/Compaction.h"

#include "edit/WriteChecks.h"
#include "store/Export.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/SampleRuns.h"
#include "store/SystemBase.h"
#include "store/WavTransaction.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int IdsCutting = 61303;  // "Beim Schneiden"

std::vector<SampleInfo*> Channels(ProjektInfo* project)
{
    std::vector<SampleInfo*> channels;
    for (SampleInfo* c : ListItems<SampleInfo>(project->pi_Samples))
        channels.push_back(c);
    return channels;
}

// Values per frame, at least 1. Marks count frames while the sample calls count values, so frame
// 10 of a record with two channels starts at value 20.
int32_t Width(const SampleInfo* c) { return c->si_Channels > 1 ? c->si_Channels : 1; }

PlayListEntry* NewMark(int32_t position, uint32_t kind)
{
    PlayListEntry* m = CreatePlayListEntry(__FILE__, __LINE__);
    if (m) {
        m->pl_Left = position;
        m->pl_Flags = kind;
    }
    return m;
}

void FreeMarks(SampleInfo* channel) { FreePlayListCounted(&channel->si_UsageMarks, &channel->si_UsageMarkCount); }

// Every channel's marks go, also after a step that was taken back.
struct MarksFreed {
    ProjektInfo* project;
    ~MarksFreed()
    {
        for (SampleInfo* c : ListItems<SampleInfo>(project->pi_Samples))
            FreeMarks(c);
    }
};

// The first frame the compaction moves or drops: the end of the first used stretch that a gap
// follows, or the start of the first stretch after a leading gap.
int32_t FirstChangedFrame(const SampleInfo* channel, int32_t length)
{
    int32_t e = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(channel->si_UsageMarks)) {
        if (m->pl_Flags == USAGE_START && m->pl_Left > e)
            return e;
        if (m->pl_Flags == USAGE_END)
            e = m->pl_Left;
    }
    return std::min(e, length);
}

} // namespace

void InsertUsageMark(PlayListEntry* mark, SampleInfo* channel)
{
    if (!mark || !channel)
        return;
    // Stays at the list head when no mark has a position at or below the new one, so the mark goes
    // in first.
    Node* after = ListAsNode(&channel->si_UsageMarks);
    // From the tail: a mark usually lands near the end, and equal positions keep their order.
    for (Node* n = ListTailPred(&channel->si_UsageMarks); n && n->ln_Pred; n = n->ln_Pred) {
        if (FromNode<PlayListEntry>(n)->pl_Left <= mark->pl_Left) {
            after = n;
            break;
        }
    }
    InsertNode(&channel->si_UsageMarks, ToNode(mark), after);
    ++channel->si_UsageMarkCount;
}

void MarkObjectUsage(PlayListEntry* o)
{
    if (!o || !o->pl_Sample)
        return;
    const bool loop = (o->pl_ObjFlags & OBJ_LOOP) != 0;
    // A loop may begin before the source start: source start 500 with a loop from 300 to 800 marks
    // 300 to 800.
    PlayListEntry* start = NewMark(loop ? std::min(o->pl_SrcStart, o->pl_LoopStart) : o->pl_SrcStart, USAGE_START);
    if (!start)
        return;
    InsertUsageMark(start, o->pl_Sample);
    if (PlayListEntry* end = NewMark(loop ? o->pl_LoopEnd : o->pl_SrcEnd, USAGE_END))
        InsertUsageMark(end, o->pl_Sample);
}

// Counts how many stretches are open and drops marks inside an open one. For 0-100 and 50-150 the
// start at 50 comes at depth 1 and the end at 100 at depth 2, so both go and 0-150 remains. Needs
// the marks in ascending order.
void MergeUsageMarks(SampleInfo* channel)
{
    if (!channel)
        return;
    int32_t depth = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(channel->si_UsageMarks)) {
        bool drop = false;
        if (m->pl_Flags == USAGE_START) {
            drop = depth > 0;
            ++depth;
        } else {
            drop = depth >= 2;
            --depth;
        }
        if (drop) {
            RemoveNode(ToNode(m));
            FreePlayListEntry(m);
            --channel->si_UsageMarkCount;
        }
    }
}

void CopyUsageMarks(const SampleInfo* from, SampleInfo* to)
{
    if (!from || !to)
        return;
    for (PlayListEntry* m : ListItems<PlayListEntry>(from->si_UsageMarks))
        if (PlayListEntry* copy = NewMark(m->pl_Left, m->pl_Flags))
            InsertUsageMark(copy, to);
}

void MergeStereoUsageMarks(SampleInfo* channel0, SampleInfo* channel1)
{
    CopyUsageMarks(channel0, channel1);
    // Channel 1 now holds the union. Channel 0 is emptied first, or its own marks would come back
    // a second time with the copy.
    FreeMarks(channel0);
    CopyUsageMarks(channel1, channel0);
}

// Needs merged marks, so that starts and ends alternate. Here g is the sum of the gaps so far and
// e the end of the last stretch. For 100-200 and 300-350, the first stretch moves down by 100 to
// 0, the second by 200 to 100, and 150 is returned. Going upwards, a stretch lands only on frames
// already moved or dropped.
int32_t CompactChannel(ProjektInfo* project, SampleInfo* channel)
{
    if (IsListEmpty(&channel->si_UsageMarks))
        return project->pi_Length;
    const int32_t w = Width(channel);
    int32_t g = 0, e = 0, s = 0, used = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(channel->si_UsageMarks)) {
        if (m->pl_Flags == USAGE_START) {
            s = m->pl_Left;
            g += s - e;
        } else {
            const int32_t n = m->pl_Left - s;
            if (g > 0 && n > 0)
                CopySampleRange(channel, channel, s * w, (s - g) * w, n * w, IdsCutting);
            used += n;
            e = m->pl_Left;
        }
    }
    return used;
}

void ShiftObjectSourceAfterCompaction(PlayListEntry* o)
{
    if (!o || !o->pl_Sample)
        return;
    int32_t g = 0, e = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(o->pl_Sample->si_UsageMarks)) {
        // The first mark beyond the source start closes the stretch the object lies in, so g holds
        // the gaps before it. With marks 100-200 and 300-350, a source start of 320 becomes 120.
        // One shift fits the object's end and loop too, as merging keeps its stretch in one piece.
        if (m->pl_Left > o->pl_SrcStart) {
            o->pl_SrcStart -= g;
            o->pl_SrcEnd -= g;
            if (o->pl_ObjFlags & OBJ_LOOP) {
                o->pl_LoopStart -= g;
                o->pl_LoopEnd -= g;
            }
            return;
        }
        if (m->pl_Flags == USAGE_START)
            g += m->pl_Left - e;
        else
            e = m->pl_Left;
    }
}

namespace {

// Source and timeline positions, fades and loop are halved together; integer division drops the
// remainder, so 5 becomes 2.
void HalveObjectPositions(PlayListEntry* o)
{
    for (int32_t* v : {&o->pl_SrcStart, &o->pl_SrcEnd, &o->pl_Start, &o->pl_End, &o->pl_EffEnd, &o->pl_Hotspot,
                       &o->pl_FadeIn, &o->pl_FadeOut, &o->pl_LoopStart, &o->pl_LoopEnd})
        *v /= 2;
}

} // namespace

int32_t ForEachObjectOfChannel(ProjektInfo* wave, int mode)
{
    if (!wave || !SysBase)
        return 0;
    int32_t count = 0;
    for (SampleInfo* channel : ListItems<SampleInfo>(wave->pi_Samples)) {
        if (channel->si_Users <= 0)
            continue;
        for (ProjektInfo* vip : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
            bool touched = false;
            for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
                for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
                    if (o->pl_Sample != channel)
                        continue;
                    ++count;
                    // Marking leaves the object as it is, so it counts no change and its VIP keeps
                    // its undo snapshots.
                    if (mode == 0) {
                        MarkObjectUsage(o);
                        continue;
                    }
                    if (mode == 1)
                        ShiftObjectSourceAfterCompaction(o);
                    else
                        HalveObjectPositions(o);
                    ++vip->pi_Changes;
                    touched = true;
                }
            if (!touched)
                continue;
            // The snapshots hold the old source positions; a step under way drops them once it
            // stands (taken back, they are right again).
            if (WavTransaction::Current())
                WavTransaction::Current()->ObjectsShifted(vip);
            else
                DeleteAllUndoProjekte(vip);
        }
    }
    return count;
}

int CompactWaveProject(ProjektInfo* p)
{
    if (!p || p->pi_Kind != PK_WAVE)
        return 0;
    // Stands before the first mark is made, so the early return below frees the marks too.
    MarksFreed freed{p};
    ForEachObjectOfChannel(p, 0);
    std::vector<SampleInfo*> ch = Channels(p);
    if (ch.size() == 2)
        MergeStereoUsageMarks(ch[0], ch[1]);
    int32_t from = p->pi_Length;
    for (SampleInfo* c : ch) {
        MergeUsageMarks(c);
        // The step must begin at the earliest frame that changes in either channel, hence the
        // minimum over all of them.
        from = std::min(from, FirstChangedFrame(c, p->pi_Length));
    }
    WavTransaction step(p, std::clamp(from, 0, p->pi_Length));
    if (!step.Ok())
        return 0;
    // A project no object plays has no marks, so this becomes its full length and no frame is
    // dropped.
    int32_t a = 0;
    for (SampleInfo* c : ch)
        a = std::max(a, CompactChannel(p, c));
    bool failed = false;
    for (SampleInfo* c : ch)
        if (!SetSampleSize(c, (a + 2) * Width(c)))
            failed = true;
    p->pi_Length = a;
    // Must run before the marks are freed below: the shift works out each object's gaps from them.
    ForEachObjectOfChannel(p, 1);
    const int displays = std::clamp(p->pi_Displays, 1, 3);
    for (SampleInfo* c : ch) {
        FreeMarks(c);
        for (int i = 0; i < displays; ++i) {
            // The views show the whole shortened project, since their old sections could lie past
            // its new end.
            c->si_DisplayViews[i].tsv_FirstSample = 0;
            c->si_DisplayViews[i].tsv_LastSample = a;
        }
    }
    SaveWaveProjekt(p);
    ProjektViews().TitleChanged(p);
    ProjektViews().ProjektChanged(p);
    return step.Finish(failed ? 0 : 1);
}

int DeleteUnusedSamples()
{
    if (!SysBase)
        return 0;
    // The projects are gathered first, so the system's list isn't being walked while a compaction
    // runs. Temporary and read-only ones are left out.
    std::vector<ProjektInfo*> waves;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (p->pi_Kind == PK_WAVE && !(p->pi_TempFlags & TMP_TEMPORARY) && !IsReadOnlyHDProjekt(p))
            waves.push_back(p);
    int done = 0;
    for (ProjektInfo* p : waves)
        done += CompactWaveProject(p);
    return done;
}
