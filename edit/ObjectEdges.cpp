#include "edit/ObjectEdges.h"

#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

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
        const int32_t d = perTrack(track, p);
        if (d != 0 && d < best)
            best = d;
    }
    return best == none ? 0 : best;
}

} // namespace

int32_t NextObjectEdgeInTrack(const SampleInfo* track, int32_t p)
{
    if (!track)
        return 0;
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
