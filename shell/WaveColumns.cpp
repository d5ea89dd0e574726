/*
 * Turns the sample values behind a track view into vertical pixel bands, one per screen column.
 * ChooseWaveLevel picks a record level and rescales the view to it, ComputeWaveBand gives the
 * mapping from values to pixels, and ComputeWaveColumns walks the record from left to right
 * through a paged pointer. Dense views take the extremes of a run of values through Scan, the
 * others read a single value per column. The view given to ComputeWaveColumns must count samples
 * in the units of the record given with it.
 */
#include "shell/WaveColumns.h"

#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Float data is drawn in 24-bit units.
constexpr double kFloatScale = 8388607.0;

// Walks `count` elements forward from the pointer and widens lo/hi: every element, or with
// pairs only the first of each pair (one channel of an interleaved record). Works on the page
// memory and moves to the next page only when the current one is used up.
template <class T>
void ScanRun(VPointer* p, int64_t count, bool everyOther, double scale, double& lo, double& hi)
{
    // index counts the elements visited so far, so that "every other" keeps to one channel
    // across page boundaries.
    int64_t index = 0;
    while (count > 0 && p->vp_Block) {
        const T* at = reinterpret_cast<const T*>(p->vp_Pos);
        const T* end = reinterpret_cast<const T*>(p->vp_BlockEnd);
        const int64_t n = std::min<int64_t>(count, end - at);
        // An odd index means the last page ended in the middle of a pair, so the wanted channel
        // starts at the second element of this page.
        const int64_t i0 = everyOther ? (index & 1) : 0;
        if (i0 < n) {
            T mn = at[i0], mx = at[i0];
            if (everyOther) {
                for (int64_t i = i0 + 2; i < n; i += 2) {
                    const T v = at[i];
                    mn = v < mn ? v : mn;
                    mx = v > mx ? v : mx;
                }
            } else {
                int64_t i = i0 + 1;
#if defined(__SSE2__)
                // Zoomed-out views scan up to 128 values per pixel: eight at a time.
                if constexpr (std::is_same_v<T, int16_t>) {
                    // The vectors start from the scalar extremes, and the loop below finishes the
                    // rest. With n = 20 and i = 1, two loads cover 1 to 16 and the scalar loop
                    // takes 17 to 19.
                    if (n - i >= 16) {
                        __m128i vmin = _mm_set1_epi16(mn), vmax = _mm_set1_epi16(mx);
                        for (; i + 8 <= n; i += 8) {
                            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
                            vmin = _mm_min_epi16(vmin, v);
                            vmax = _mm_max_epi16(vmax, v);
                        }
                        alignas(16) int16_t lanes[2][8];
                        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), vmin);
                        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), vmax);
                        for (int k = 0; k < 8; ++k) {
                            mn = std::min(mn, lanes[0][k]);
                            mx = std::max(mx, lanes[1][k]);
                        }
                    }
                }
#endif
                for (; i < n; ++i) {
                    const T v = at[i];
                    mn = v < mn ? v : mn;
                    mx = v > mx ? v : mx;
                }
            }
            lo = std::min(lo, double(mn) * scale);
            hi = std::max(hi, double(mx) * scale);
        }
        index += n;
        count -= n;
        p->vp_Pos = reinterpret_cast<uint8_t*>(const_cast<T*>(at + n));
        if (p->vp_Pos >= p->vp_BlockEnd && !NextPage(p))
            break;
    }
}

// Only widens lo and hi, so the caller sets their starting values. Float values are scaled,
// integers keep their own units, and an unlisted element size changes nothing.
void Scan(VPointer* p, int64_t count, bool everyOther, double& lo, double& hi)
{
    switch (p->vp_ElemSize) {
    case 1: ScanRun<int8_t>(p, count, everyOther, 1.0, lo, hi); break;
    case 2: ScanRun<int16_t>(p, count, everyOther, 1.0, lo, hi); break;
    case 4: ScanRun<float>(p, count, everyOther, kFloatScale, lo, hi); break;
    default: break;
    }
}

} // namespace

WaveBand ComputeWaveBand(const TrackSectionView* view, uint32_t objectDef)
{
    WaveBand b;
    const double h = view->tsv_Height;
    b.wb_Top = view->tsv_TopValue;
    b.wb_Bottom = view->tsv_BottomValue;
    b.wb_Range = b.wb_Top - b.wb_Bottom;
    // A view with equal top and bottom values would otherwise divide by zero below.
    if (b.wb_Range == 0)
        b.wb_Range = 1.0;
    b.wb_PixelsPerUnit = h / b.wb_Range;
    b.wb_ZeroLine = view->tsv_Top + static_cast<int32_t>(h * b.wb_Top / b.wb_Range);
    if (!(objectDef & 0x20)) {
        b.wb_Top = b.wb_Range / 2;
        b.wb_Bottom = -b.wb_Range / 2;
        b.wb_ZeroLine = view->tsv_Top + view->tsv_Height / 2;
    }
    return b;
}

SampleInfo* ChooseWaveLevel(SampleInfo* record, const TrackSectionView* view, TrackSectionView* levelView)
{
    *levelView = *view;
    // Descends only while more than kOverviewRatio samples fall on a pixel, so about one value per
    // pixel or more remains after the division. The 64-bit arithmetic keeps the difference and the
    // product from overflowing.
    while (record->si_SubSample
           && int64_t(levelView->tsv_LastSample) - levelView->tsv_FirstSample
                  > int64_t(levelView->tsv_Width) * kOverviewRatio) {
        record = record->si_SubSample;
        levelView->tsv_FirstSample /= kOverviewRatio;
        levelView->tsv_LastSample /= kOverviewRatio;
    }
    return record;
}

// Appends at most one entry per column and returns 1. It returns 0 with out untouched when the
// view is under 3 pixels either way, starts outside the record, or no pointer can be made.
int ComputeWaveColumns(SampleInfo* record, const TrackSectionView* view, const WaveBand& band,
                       int isWave, int rightChannel, int split, double peakLimit,
                       std::vector<WaveColumn>* out)
{
    const int32_t width = view->tsv_Width;
    const int32_t h = view->tsv_Height;
    if (width < 3 || h < 3)
        return 0;
    const bool stereo = (record->si_Flags & MEM_STEREO) != 0;
    int64_t first = view->tsv_FirstSample;
    int64_t last = view->tsv_LastSample;
    // From here on positions count interleaved elements rather than stereo frames, and the right
    // channel sits one element after the left.
    if (stereo) {
        first *= 2;
        last *= 2;
    }
    if (rightChannel) {
        ++first;
        ++last;
    }
    const int64_t length = record->si_Length;
    if (first >= length || first < 0)
        return 0;
    const double span = static_cast<double>(last - first);
    const bool dense = width < span;
    const bool gaps = 2 * span < width;
    const double step = span / (width + 1);
    const bool overview = record->si_SubLevel > 0;
    const int64_t n = RecordChannels(record);
    const bool pairs = n == 2;
    const double top = band.wb_Top;
    const double bottom = band.wb_Bottom;
    const int32_t bottomEdge = view->tsv_Top + h;
    const double scale = record->si_BytesPerSample == 4 ? kFloatScale : 1.0;
    auto y = [&](double v) { return band.wb_ZeroLine - static_cast<int32_t>(v * band.wb_PixelsPerUnit); };

    ScopedVPointer p(CreateVPointer(record, static_cast<int32_t>(first), VP_READ, record->si_BytesPerSample,
                                    VP_HERE, 0));
    if (!p)
        return 0;
    int64_t pos = first; // where the pointer stands
    // Starts one step to the left so that column 0 can count as a new element: first = 100 and
    // step = 0.25 give L = 99 against U = 100.
    int64_t L = static_cast<int64_t>(first - step);
    WaveColumn previous = {0, 0, 0, 0, 0};
    bool havePrevious = false;
    out->reserve(out->size() + width + 1);
    for (int32_t i = 0; i <= width; ++i) {
        const int32_t x = view->tsv_Left + i;
        const int64_t U = first + static_cast<int64_t>(i * step);
        if (U >= length)
            break;
        // Several columns can fall on the same element or pair. They repeat the last band without
        // the new-element mark, or add nothing if that band was not drawn.
        if (L / n == U / n) {
            if (havePrevious)
                out->push_back({x, previous.wc_Y1, previous.wc_Y2, 0, 1});
            continue;
        }
        // The first column's left neighbour lies outside the view.
        const bool newElement = gaps && i > 0;
        bool draw = true;
        WaveColumn c = {x, 0, 0, static_cast<uint8_t>(newElement ? 1 : 0), 1};
        if (dense) {
            double lo = 0, hi = 0;
            // Two-channel records are read in whole pairs; never past the record's end.
            int64_t count = U - L;
            // An odd count is rounded up, 3 to 4, so that pos stays on the channel it started on.
            if (pairs)
                count = 2 * ((count + 1) / 2);
            count = std::min(count, length - pos);
            if (count > 0) {
                Scan(p, count, pairs && split, lo, hi);
                pos += count;
            }
            if (overview)
                lo = -hi;
            // lo and hi start at 0, so a dense band includes the zero value and is hidden only
            // when its whole extent lies beyond one edge.
            if (hi < bottom || lo > top) {
                draw = false;
            } else {
                // With peakLimit 1 the band ends at the view's top; a larger factor lets peaks
                // rise past it.
                hi = std::min(hi, top * peakLimit);
                c.wc_Y1 = lo < bottom ? bottomEdge : y(lo);
                c.wc_Y2 = y(hi);
            }
        } else {
            // The element of this column, on the channel being drawn.
            int64_t e = U;
            // With first = 101 and U = 104 the distance is odd, so e becomes 103 and stays on the
            // right channel.
            if (pairs && isWave)
                e -= (U - first) & 1;
            if (e != pos) {
                if (e > pos)
                    SkipSamples(p, static_cast<int32_t>(e - pos));
                else
                    MovePointer(p, static_cast<int32_t>(e));
                pos = e;
            }
            const double v = double(PeekSample(p)) * scale;
            const int32_t yv = v < bottom ? bottomEdge : v > top ? view->tsv_Top : y(v);
            const bool zeroBelow = band.wb_ZeroLine > bottomEdge;
            const bool zeroAbove = band.wb_ZeroLine < view->tsv_Top;
            // The bar runs from the zero line to the value, so it is invisible when both lie
            // beyond the same edge. In a view of 10000 to 30000, a value of 5000 draws nothing.
            if ((v < bottom && zeroBelow) || (v > top && zeroAbove)) {
                draw = false;
            } else if (overview) {
                c.wc_Y1 = -v < bottom ? bottomEdge : y(-v);
                c.wc_Y2 = yv;
            } else {
                c.wc_Y1 = band.wb_ZeroLine;
                c.wc_Y2 = yv;
            }
        }
        if (draw) {
            out->push_back(c);
            previous = c;
            havePrevious = true;
        } else {
            // Columns still on this element must not repeat an older band. A new element keeps its
            // mark through an entry whose last field is 0.
            havePrevious = false;
            if (newElement)
                out->push_back({x, 0, 0, 1, 0});
        }
        L = U;
        // Makes up for the rounding to pairs. With first = 100 and step = 3, U is 100, 103, 106,
        // 109 and the counts are 4, 4, 2, 4; without this the third would be 4 too and pos would
        // run ahead.
        if (pairs && isWave && (U & 1))
            L = U + 1;
    }
    return 1;
}

std::vector<int32_t> ValueStepRows(const TrackSectionView* view, const WaveBand& band)
{
    std::vector<int32_t> rows;
    const int32_t h = view->tsv_Height;
    // Rows are given only when a whole value step is more than two pixels high.
    if (h < 3 || !(2 * band.wb_Range < h))
        return rows;
    int64_t previous = INT64_MIN;
    for (int32_t k = 0; k < h; ++k) {
        // The cast truncates towards zero, and a row is added when the level changes. Top 3, range
        // 6 and height 60 give offsets 0, 10, 20, 40 and 50; level 0 at 30 is left out.
        const int64_t level = static_cast<int64_t>(band.wb_Top - k * band.wb_Range / h);
        if (level == previous)
            continue;
        previous = level;
        if (level != 0)
            rows.push_back(view->tsv_Top + static_cast<int32_t>((band.wb_Top - level) * h / band.wb_Range));
    }
    return rows;
}
