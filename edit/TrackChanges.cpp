// The changed marks of the tracks an object edit touched.

#include "edit/TrackChanges.h"

#include <algorithm>
#include <vector>

#include "edit/RangesMarkers.h"
#include "store/ObjectOverlaps.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"

namespace {

// Either flag alone makes the track count as changed. The pointer serves only as a key and is not
// followed here.
struct Mark {
    const SampleInfo* track;
    int left;
    int entered;
};
// Marks of all projects share this list. An entry stays until ClearTrackChangeMarks removes it.
std::vector<Mark> marks;

// The result points into the vector, so it holds only until a mark is added or erased.
Mark* Find(const SampleInfo* track)
{
    for (Mark& m : marks)
        if (m.track == track)
            return &m;
    return nullptr;
}

} // namespace

void ClearTrackChangeMarks(ProjektInfo* project)
{
    // Null drops the marks of every project; otherwise only those of the project's present tracks
    // go.
    if (!project) {
        marks.clear();
        return;
    }
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
        std::erase_if(marks, [t](const Mark& m) { return m.track == t; });
}

void MarkTrackChanged(SampleInfo* track, int left)
{
    if (!track)
        return;
    Mark* m = Find(track);
    if (!m) {
        marks.push_back({track, 0, 0});
        // Taken after push_back, which may move the elements.
        m = &marks.back();
    }
    (left ? m->left : m->entered) = 1;
}

bool IsTrackChanged(const SampleInfo* track)
{
    return Find(track) != nullptr;
}

void MarkTracksWithSelection(ProjektInfo* project)
{
    if (!project)
        return;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects))
            if (o->pl_ObjFlags & OBJ_SELECTED) {
                MarkTrackChanged(t, 1);
                break;
            }
}

void RedrawChangedTracks(ProjektInfo* project)
{
    if (!project)
        return;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
        if (IsTrackChanged(t)) {
            ProjektViews().TrackChanged(project, t);
            ProjektViews().CurvesChanged(project, t);
        }
    ProjektViews().TitleChanged(project);
}

void SaveObjectOrigins(ProjektInfo* project)
{
    if (!project)
        return;
    int32_t index = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        // Runs before the loop below reads pl_EffEnd, so the saved end fits the present overlaps.
        ComputeObjectOverlaps(project, t);
        for (PlayListEntry* o : ListItems<PlayListEntry>(t->si_Objects)) {
            o->pl_DragStart = o->pl_Start;
            o->pl_DragEffEnd = o->pl_EffEnd;
            o->pl_DragTrack = index;
        }
        ++index;
    }
}

void ShowObjectSourceExtent(const PlayListEntry* o)
{
    ProjektInfo* source = o ? o->pl_Projekt : nullptr;
    if (!source || (o->pl_ObjFlags & OBJ_LOOP))
        return;
    // A copy of the current range, so fields other than the two ends stay as they are.
    RangeInfo r = source->pi_RangeInfo;
    // The left end is clamped first because it is the lower limit for the right one. With a source
    // of 1000 frames, [900, 1200] becomes [900, 1000] and [1100, 1200] becomes the empty [1000,
    // 1000].
    r.ri_Left = std::clamp(o->pl_SrcStart, 0, source->pi_Length);
    r.ri_Right = std::clamp(o->pl_SrcEnd, r.ri_Left, source->pi_Length);
    ChangeProjektRange(source, r, 0);
}
