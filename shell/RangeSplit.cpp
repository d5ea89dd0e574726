#include "shell/RangeSplit.h"

#include "engine/sync/Sync.h"
#include "shell/Zoom.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Section `section` around position p with h frames to either side, inside 0..length.
void Around(TrackSectionView& v, const TrackSectionView& whole, int32_t p, int64_t h, int32_t length)
{
    v.tsv_TopValue = whole.tsv_TopValue;
    v.tsv_BottomValue = whole.tsv_BottomValue;
    const int64_t first = int64_t(p) - h;
    v.tsv_FirstSample = first <= 0 ? 0 : static_cast<int32_t>(first);
    v.tsv_LastSample = static_cast<int32_t>(std::min<int64_t>(int64_t(p) + h, length));
    v.tsv_WaveZoom = std::trunc(whole.tsv_WaveZoom);
}

int Split(ProjektInfo* project, int relaid, bool video)
{
    if (!project)
        return 0;
    const int32_t l = project->pi_RangeInfo.ri_Left;
    const int32_t r = project->pi_RangeInfo.ri_Right;
    const int32_t length = project->pi_Length;
    auto half = [&](const TrackSectionView& v) -> int64_t {
        return video ? FramesToSamples(project, v.tsv_Width / 2) : v.tsv_Width / 2;
    };
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        TrackSectionView* s = t->si_DisplayViews;
        s[0].tsv_FirstSample = 0;
        s[0].tsv_LastSample = length;
        Around(s[1], s[0], l, half(s[1]), length);
        Around(s[2], s[0], r, half(s[2]), length);
    }
    if (!relaid)
        RedrawChangedViews(project);
    return relaid;
}

} // namespace

int SplitRange(ProjektInfo* project, int relaid) { return Split(project, relaid, false); }

int SplitRangeForVideo(ProjektInfo* project, int relaid) { return Split(project, relaid, true); }
