/*
 * Interpolates linearly between a view's rectangle and its sample and value ranges, and sets the
 * display state those mappings read. Each mapping deals with an empty view before it divides. The
 * five display values exist twice: MarkViewDrawn copies the current ones into tsv_Drawn, while
 * CopySectionSettings touches only the current ones. ResetViewRanges sets both copies and the
 * project's memory slots, so pi_Length, pi_Kind, pi_Mode and the first track's value limits must
 * be set before it runs.
 */
#include "store/TrackView.h"

#include "store/Projekt.h"

#include <cstddef>
#include <cstring>

namespace {

using Real = long double;

int32_t Truncate(Real v)
{
    return static_cast<int32_t>(v);
}

} // namespace

int32_t PixelToSample(const TrackSectionView* view, int32_t x)
{
    const int32_t f = view->tsv_FirstSample;
    const int32_t l = view->tsv_LastSample;
    if (view->tsv_Width <= 0)
        return f;
    // The product is formed in long double because a pixel offset times a long range can exceed
    // int32. With left edge 10, width 100 and samples 1000 to 2000, x = 35 gives 1000 + 25 * 1000
    // / 100 = 1250.
    int32_t s = f + Truncate(Real(x - view->tsv_Left) * Real(Real(l) - f) / view->tsv_Width);
    if (s <= f)
        s = f;
    if (s >= l)
        s = l;
    return s;
}

float PixelToValue(const TrackSectionView* view, int32_t y)
{
    const Real top = view->tsv_TopValue;
    const Real bottom = view->tsv_BottomValue;
    if (view->tsv_Height <= 0)
        return view->tsv_TopValue;
    // Values fall as y grows. With a band of 100 to -100 over 50 pixels, the row 10 below the top
    // edge gives 100 - 10 * 200 / 50 = 60.
    Real v = top - Real(y - view->tsv_Top) * (top - bottom) / view->tsv_Height;
    if (v > top)
        v = top;
    if (v < bottom)
        v = bottom;
    return static_cast<float>(v);
}

int32_t PixelsToSamples(const TrackSectionView* view, int32_t n)
{
    if (view->tsv_Width <= 0)
        return 0;
    // Nothing is clamped: a negative n gives a negative count.
    return Truncate((Real(view->tsv_LastSample) - view->tsv_FirstSample) * n / view->tsv_Width);
}

int32_t SampleToPixelInWidth(const TrackSectionView* view, int32_t sample, int32_t n)
{
    const int32_t f = view->tsv_FirstSample;
    const int32_t l = view->tsv_LastSample;
    const int32_t w = view->tsv_Width - n;
    if (sample <= f)
        return view->tsv_Left;
    // The last sample itself still takes the formula below. With samples 0 to 1000, left edge 10
    // and width 100, sample 333 gives 33.3 + 10 + 0.5, truncated to 43.
    if (sample > l)
        return view->tsv_Left + w;
    // f < sample <= l, so l - f is at least 1 here.
    return Truncate(Real(Real(sample) - f) * w / (Real(l) - f) + view->tsv_Left + Real(0.5));
}

int32_t SampleToPixel(const TrackSectionView* view, int32_t sample)
{
    return SampleToPixelInWidth(view, sample, 0);
}

int32_t ValueToPixel(const TrackSectionView* view, int32_t value)
{
    const Real v = static_cast<float>(value);
    const Real top = view->tsv_TopValue;
    const Real bottom = view->tsv_BottomValue;
    if (v < bottom)
        return view->tsv_Top + view->tsv_Height;
    if (v > top)
        return view->tsv_Top;
    // Only a value equal to both edges of an empty band gets this far; the division below would be
    // by zero.
    if (top <= bottom)
        return view->tsv_Top;
    return view->tsv_Top + Truncate((top - v) * view->tsv_Height / (top - bottom));
}

void MarkViewDrawn(TrackSectionView* view)
{
    view->tsv_Drawn.TopValue = view->tsv_TopValue;
    view->tsv_Drawn.BottomValue = view->tsv_BottomValue;
    view->tsv_Drawn.FirstSample = view->tsv_FirstSample;
    view->tsv_Drawn.LastSample = view->tsv_LastSample;
    view->tsv_Drawn.WaveZoom = view->tsv_WaveZoom;
}

void CopySectionSettings(TrackSectionView* to, const TrackSectionView* from)
{
    // The target's tsv_Drawn is left alone, so it still holds what was last drawn there.
    constexpr size_t first = offsetof(TrackSectionView, tsv_TopValue);
    constexpr size_t end = offsetof(TrackSectionView, tsv_WaveZoom) + sizeof(float);
    static_assert(end - first == 5 * 4, "the five display values are contiguous");
    std::memcpy(reinterpret_cast<char*>(to) + first, reinterpret_cast<const char*>(from) + first, end - first);
}

int MarkActiveDisplaySection(ProjektInfo* project)
{
    if (!project)
        return 0;
    int tracks = 0;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        // An active display outside 0 to 2 leaves all three sections inactive.
        for (int d = 0; d < 3; ++d)
            s->si_DisplayViews[d].tsv_Active = d == project->pi_ActiveDisplay ? 1 : 0;
        ++tracks;
    }
    return tracks;
}

void ResetViewRanges(ProjektInfo* project)
{
    if (!project)
        return;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    // The first track's limits serve every track; a project without tracks gets 0. Limits of 32767
    // and -32768 make the cursor span 16383 to -16384.
    const int32_t maxValue = first ? first->si_MaxValue : 0;
    const int32_t minValue = first ? first->si_MinValue : 0;
    project->pi_RangeInfo.ri_Left = 0;
    project->pi_RangeInfo.ri_Right = 0;
    project->pi_RangeInfo.ri_Top = maxValue / 2;
    project->pi_RangeInfo.ri_Bottom = minValue / 2;
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples)) {
        for (TrackSectionView& v : s->si_DisplayViews) {
            v.tsv_TopValue = static_cast<float>(maxValue);
            v.tsv_BottomValue = static_cast<float>(minValue);
            v.tsv_FirstSample = 0;
            v.tsv_LastSample = project->pi_Length;
            v.tsv_WaveZoom = 1.0f;
            v.tsv_Drawn.TopValue = v.tsv_TopValue;
            v.tsv_Drawn.BottomValue = v.tsv_BottomValue;
            v.tsv_Drawn.FirstSample = v.tsv_FirstSample;
            v.tsv_Drawn.LastSample = v.tsv_LastSample;
            v.tsv_Drawn.WaveZoom = v.tsv_WaveZoom;
        }
    }
    // Every memory slot of every section starts as the whole project in one section.
    const bool vip = project->pi_Kind == PK_VIP;
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 4; ++k) {
            int32_t* t = project->pi_TrackMemories[s][k];
            int32_t* z = project->pi_ZoomMemories[s][k];
            // A VIP stores 0 and pi_Mode where other projects store the value limits. Word 2 is
            // the first sample in a track memory but the length in a zoom memory.
            t[0] = z[0] = vip ? 0 : maxValue;
            t[1] = z[1] = vip ? project->pi_Mode : minValue;
            t[2] = 0;
            t[3] = project->pi_Length;
            z[2] = project->pi_Length;
        }
    for (int k = 0; k < 4; ++k)
        project->pi_TrackMemoryCounts[k] = project->pi_ZoomMemoryCounts[k] = 1;
}
