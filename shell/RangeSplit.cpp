#include "shell/RangeSplit.h"

#include "engine/sync/Sync.h"
#include "shell/Zoom.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Section `section` around position p with h frames to either side, inside 0..length. An edge
// behind the project's end (a range left where the project was longer) is taken at the end: the
// section never shows a span that ends before it starts.
void Around(TrackSectionView& v, const TrackSectionView& whole, int32_t p, int64_t h, int32_t length)
{
    v.tsv_TopValue = whole.tsv_TopValue;
    v.tsv_BottomValue = whole.tsv_BottomValue;
    const int64_t at = std::clamp<int64_t>(p, 0, std::max(length, 0));
    const int64_t first = at - h;
    v.tsv_FirstSample = first <= 0 ? 0 : static_cast<int32_t>(first);
    v.tsv_LastSample = static_cast<int32_t>(std::min<int64_t>(at + h, std::max(length, 0)));
    v.tsv_WaveZoom = std::trunc(whole.tsv_WaveZoom);
}

// The width of a section in pixels. The tracks of a section share it, but only the tracks the
// section showed when it was last laid out carry it (a track scrolled out of it, or a section
// never shown, keeps 0): every track takes the widest, so the tracks of a section show the same
// frames, and a section never laid out takes the first section's.
int32_t SectionWidth(ProjektInfo* project, int section)
{
    int32_t width = 0, whole = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        width = std::max(width, t->si_DisplayViews[section].tsv_Width);
        whole = std::max(whole, t->si_DisplayViews[0].tsv_Width);
    }
    return width > 0 ? width : whole;
}

int Split(ProjektInfo* project, int relaid, bool video)
{
    if (!project)
        return 0;
    const int32_t l = project->pi_RangeInfo.ri_Left;
    const int32_t r = project->pi_RangeInfo.ri_Right;
    const int32_t length = project->pi_Length;
    auto half = [&](int section) -> int64_t {
        const int32_t width = SectionWidth(project, section);
        return video ? FramesToSamples(project, width / 2) : width / 2;
    };
    const int64_t h1 = half(1), h2 = half(2);
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        TrackSectionView* s = t->si_DisplayViews;
        s[0].tsv_FirstSample = 0;
        s[0].tsv_LastSample = length;
        Around(s[1], s[0], l, h1, length);
        Around(s[2], s[0], r, h2, length);
    }
    if (!relaid)
        RedrawChangedViews(project);
    return relaid;
}

} // namespace

int SplitRange(ProjektInfo* project, int relaid) { return Split(project, relaid, false); }

int SplitRangeForVideo(ProjektInfo* project, int relaid) { return Split(project, relaid, true); }
