/*
 * Measures how far a timeline position lies from the landmarks around it. The snap functions keep
 * a running signed 64-bit distance, replace it with whatever lies strictly nearer and cut the
 * result to 32 bits at the end. The navigation functions walk a list forward or back and stop at
 * the first landmark that qualifies; SmallestOverTracks then picks the shortest result among the
 * tracks. Apart from the range that JumpToNextObject sets, the project is only read.
 */
#include "edit/ObjectEdges.h"

#include "edit/RangesMarkers.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Over all tracks, the smallest non-zero distance below the VIP's length; the length is the
// starting value, so a distance as long as the whole VIP counts as none.
template <class PerTrack>
int32_t SmallestOverTracks(const ProjektInfo* project, int32_t p, PerTrack perTrack)
{
    if (!project || project->pi_Kind != PK_VIP)
        return 0;
    const int32_t none = project->pi_Length;
    int32_t best = none;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        // A track without an edge in the wanted direction answers 0, so 0 is left out or it would
        // beat every real distance. Tracks answering 0, 300 and 120 in a VIP of 1000 frames give
        // 120.
        const int32_t d = perTrack(track, p);
        if (d != 0 && d < best)
            best = d;
    }
    return best == none ? 0 : best;
}

// The one-track CD layout: a VIP of a single stereo track, whose objects' ends plus the pause
// before a CD track are edges too.
bool IsOneTrackCDLayout(const ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_VIP || project->pi_Mode != 1)
        return false;
    const SampleInfo* track = ListFirst<SampleInfo>(&project->pi_Samples);
    return track && track->si_Channels == 2;
}

// Keeps the nearer of d and a candidate at target (strictly nearer: the first of equals wins).
void Nearer(int64_t& d, int64_t target, int64_t p)
{
    // Magnitudes are compared but the sign is kept: with d 50, p 100 and a target at 70, d becomes
    // -30. The 64-bit operands keep the subtraction from overflowing.
    if (std::llabs(target - p) < std::llabs(d))
        d = target - p;
}

int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

int32_t NearestObjectEdge(const ProjektInfo* project, const SampleInfo* track, int32_t p, int32_t best,
                          uint32_t skipMask, int fadeCentres, int noLoops)
{
    int64_t d = best;
    if (!track)
        return best;
    const bool cdLayout = IsOneTrackCDLayout(project);
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        const int64_t start = o->pl_Start, end = o->pl_End;
        if (!(o->pl_ObjFlags & skipMask)) {
            if (fadeCentres) {
                Nearer(d, start + o->pl_FadeIn / 2, p);
                Nearer(d, end - o->pl_FadeOut / 2, p);
                // A hotspot of 0 would lie on the start, which must not attract while the fade
                // centres stand in for it.
                if (o->pl_Hotspot != 0)
                    Nearer(d, start + o->pl_Hotspot, p);
            } else {
                Nearer(d, start, p);
                Nearer(d, end, p);
                Nearer(d, start + o->pl_Hotspot, p);
            }
            if (cdLayout)
                Nearer(d, end + Settings.CDPauseInSamples, p);
        }
        // The positions where a loop object starts its loop again.
        const int64_t period = int64_t(o->pl_LoopEnd) - o->pl_LoopStart;
        // A positive period also guards the modulo below against a division by zero.
        if ((o->pl_ObjFlags & OBJ_LOOP) && !noLoops && period > 0) {
            const int64_t half = period / 2;
            const int64_t x = half + p - o->pl_SrcStart - o->pl_LoopStart - start;
            if (-half < x && x < end - start + period) {
                // r is p's signed offset from the nearest loop restart. With start, source start
                // and loop start all 0, a period of 100 and p 230, x is 280 and r is 80 - 50 = 30,
                // so d becomes -30 and leads back to 200; p 270 gives r -30 and leads on to 300.
                const int64_t r = (x + 2 * int64_t(o->pl_SrcStart)) % period - half;
                if (std::llabs(r) < std::llabs(d))
                    d = -r;
            }
        }
    }
    // Frame 0 must be strictly nearer to win: with p 40 and an edge at 80 the edge is kept.
    if (std::llabs(int64_t(p)) < std::llabs(d))
        return Clamp32(-int64_t(p));
    return Clamp32(d);
}

int32_t GetSnapDistance(const ProjektInfo* project, int32_t p, uint32_t skipMask, int fadeCentres, int noLoops)
{
    if (!project)
        return 0;
    int64_t d = project->pi_Length;
    if (project->pi_Kind == PK_VIP)
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
            const int64_t e = NearestObjectEdge(project, track, p, Clamp32(d), skipMask, fadeCentres, noLoops);
            if (std::llabs(e) < std::llabs(d))
                d = e;
        }
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        Nearer(d, m->pl_Left, p);
    // Without tracks the project start has not been weighed yet.
    if (std::llabs(int64_t(p)) < std::llabs(d))
        return Clamp32(-int64_t(p));
    return Clamp32(d);
}

int32_t NextObjectEdgeInTrack(const SampleInfo* track, int32_t p)
{
    if (!track)
        return 0;
    // An edge exactly at p is passed over, so repeated jumps keep advancing. For an object from
    // 100 to 500 with hotspot 50, p 100 gives 50 and p 150 gives 350.
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        const int64_t start = o->pl_Start;
        const int64_t hotspot = start + o->pl_Hotspot;
        if (p < start)
            return static_cast<int32_t>(start - p);
        if (p < hotspot)
            return static_cast<int32_t>(hotspot - p);
        if (p < o->pl_End)
            return o->pl_End - p;
    }
    return 0;
}

int32_t PrevObjectEdgeInTrack(const SampleInfo* track, int32_t p)
{
    if (!track)
        return 0;
    for (Node* n = ListTailPred(&track->si_Objects); n->ln_Pred; n = n->ln_Pred) {
        const PlayListEntry* o = FromNode<PlayListEntry>(n);
        const int64_t start = o->pl_Start;
        const int64_t hotspot = start + o->pl_Hotspot;
        // The tests run from the end back to the start: an object from 100 to 500 with hotspot 50
        // gives 150 at p 300.
        if (o->pl_End < p)
            return p - o->pl_End;
        if (hotspot < p)
            return static_cast<int32_t>(p - hotspot);
        if (start < p)
            return static_cast<int32_t>(p - start);
    }
    return 0;
}

int32_t DistanceToNextObjectEdge(const ProjektInfo* project, int32_t p)
{
    return SmallestOverTracks(project, p, NextObjectEdgeInTrack);
}

int32_t DistanceToPrevObjectEdge(const ProjektInfo* project, int32_t p)
{
    return SmallestOverTracks(project, p, PrevObjectEdgeInTrack);
}

int32_t DistanceToNextMarker(const ProjektInfo* project, int32_t p)
{
    if (!project)
        return 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers))
        if (m->pl_Left > p)
            return m->pl_Left - p;
    return 0;
}

int32_t DistanceToPrevMarker(const ProjektInfo* project, int32_t p)
{
    if (!project)
        return 0;
    for (Node* n = ListTailPred(&project->pi_Markers); n->ln_Pred; n = n->ln_Pred) {
        const PlayListEntry* m = FromNode<PlayListEntry>(n);
        if (m->pl_Left < p)
            return p - m->pl_Left;
    }
    return 0;
}

int32_t JumpToNextObject(ProjektInfo* project, int32_t p)
{
    if (!project)
        return p;
    // Track order outranks time: with p 1000, an object at 5000 on the first track is chosen
    // before one at 3000 on the second.
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (o->pl_Start > p) {
                SetRangeFromObject(project, o);
                return o->pl_Start;
            }
    return p;
}
