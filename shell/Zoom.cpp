/*
 * Computes the visible sample interval, the value band and, for a VIP, the run of visible tracks.
 * A horizontal operation fetches the first track's view, works out both ends in 64 bits, stores
 * them through SetInterval and ends in finishing steps that copy the view to the other tracks and
 * redraw. Vertical operations split by project kind: a wave project moves the band of that same
 * view, while a VIP mostly changes its track run through VipTrackRun and redraws the whole window.
 * The finishing steps read the stored view, so they have to come after the last change to it.
 */
#include "shell/Zoom.h"

#include "edit/EditHooks.h"
#include "engine/play/PlayControl.h"
#include "shell/ProjektLayout.h"
#include "shell/ProjektTitle.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"
#include "shell/ViewWindow.h"

#include <algorithm>
#include <cstdint>


namespace {

// The active section, held inside the three records every track has.
int ActiveSection(const ProjektInfo* project)
{
    return std::clamp(project->pi_ActiveDisplay, 0, 2);
}

// Saturates instead of wrapping, so an end computed past the 32-bit range stays at the limit and
// does not turn negative.
int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Stores the ends as given, without checking their order or the project's bounds; that is left to
// the callers.
void SetInterval(TrackSectionView* v, int64_t first, int64_t last)
{
    v->tsv_FirstSample = Clamp32(first);
    v->tsv_LastSample = Clamp32(last);
}

// The finishing steps of a horizontal change.
void FinishHorizontal(ProjektInfo* project)
{
    ReportVisibleRange(project);
    // The copy comes before the redraw because the redraw picks views by their changed values; a
    // track not yet copied to would still hold its old ones.
    CopySectionSettingsToAllTracks(project, ActiveSection(project));
    RedrawChangedViews(project);
}

// The finishing steps of a change of the value band.
void FinishVertical(ProjektInfo* project)
{
    CopySectionSettingsToAllTracks(project, ActiveSection(project));
    RedrawChangedViews(project);
}

// A VIP's track run changed: the track layout changes, so the whole window is redrawn.
void FinishTrackRun(ProjektInfo* project)
{
    RedrawProjekt(project);
}

// The range becomes a cursor in the middle of the view and playback restarts from it.
void CursorToMiddle(ProjektInfo* project, const TrackSectionView* v, int cursor)
{
    if (!cursor)
        return;
    // Half the width is added to the first sample because the sum of both ends could overflow 32
    // bits. The range is set before playback restarts, since the restart is meant to begin at the
    // new cursor.
    SetRangeToPosition(project, v->tsv_FirstSample + (v->tsv_LastSample - v->tsv_FirstSample) / 2);
    RestartPlay(project);
}

// Scrolling right by d: inside the project, to a wave project's end, or a VIP grows.
void ScrollRightBy(ProjektInfo* project, TrackSectionView* v, int64_t d)
{
    // With length 1000, view 700..900 and d = 200, the end would pass 1000: a wave project stops
    // at 800..1000, while a VIP shows 900..1100 and becomes 1100 long.
    const int64_t first = v->tsv_FirstSample, last = v->tsv_LastSample, w = last - first;
    const int64_t len = project->pi_Length;
    if (last <= len - d) {
        SetInterval(v, first + d, last + d);
    } else if (project->pi_Kind != PK_VIP) {
        SetInterval(v, len - w, len);
    } else {
        SetInterval(v, first + d, last + d);
        // Takes the stored end, not last + d, so that the length agrees with the view even when
        // SetInterval has saturated.
        SetVipLength(project, v->tsv_LastSample);
    }
}

// Scrolling left by d with the rule "shift once first reaches the step" (strict: first > d).
void ScrollLeftBy(TrackSectionView* v, int64_t d, bool strict)
{
    // A view 100..300 with d = 200 becomes 0..200, keeping its width. At first == d both branches
    // give 0..w, so strict does not alter the result there.
    const int64_t first = v->tsv_FirstSample, last = v->tsv_LastSample, w = last - first;
    if (strict ? first > d : first >= d)
        SetInterval(v, first - d, last - d);
    else
        SetInterval(v, 0, w);
}

// What a wave band operation needs: the view to change and the first track's value limits, mx
// above and mn below.
struct Band {
    TrackSectionView* v;
    float mx, mn;
    int64_t h;  // the band's height truncated
};

// Leaves *band unset when it returns false, so a caller must either test the result or have made
// sure of a first track beforehand.
bool WaveBand(ProjektInfo* project, Band* band)
{
    SampleInfo* first = ZoomFirstTrack(project);
    TrackSectionView* v = ActiveSectionView(project);
    if (!first || !v)
        return false;
    band->v = v;
    band->mx = static_cast<float>(first->si_MaxValue);
    band->mn = static_cast<float>(first->si_MinValue);
    // Cutting to an integer makes scroll steps whole values. A band pushed against a limit is
    // rebuilt from h, so one 100.5 high becomes 100 high there.
    band->h = static_cast<int64_t>(v->tsv_TopValue - v->tsv_BottomValue);
    return true;
}

// Note the order, bottom before top. The doubles let callers add large values and round to float
// just once, here.
void SetBand(TrackSectionView* v, double bottom, double top)
{
    v->tsv_BottomValue = static_cast<float>(bottom);
    v->tsv_TopValue = static_cast<float>(top);
}

}  // namespace

SampleInfo* ZoomFirstTrack(const ProjektInfo* project)
{
    // The cast relies on the list node standing at the start of SampleInfo.
    return project ? reinterpret_cast<SampleInfo*>(FirstNode(&project->pi_Samples)) : nullptr;
}

TrackSectionView* ActiveSectionView(ProjektInfo* project)
{
    SampleInfo* first = ZoomFirstTrack(project);
    // A null project gives no first track, so ActiveSection, which dereferences the project, is
    // not reached.
    return first ? &first->si_DisplayViews[ActiveSection(project)] : nullptr;
}

void CopySectionSettingsToAllTracks(ProjektInfo* project, int section)
{
    SampleInfo* first = ZoomFirstTrack(project);
    if (!first || section < 0 || section > 2)
        return;
    const TrackSectionView& m = first->si_DisplayViews[section];
    for (SampleInfo* s : ListItems<SampleInfo>(project->pi_Samples))
        if (s != first)
            CopySectionSettings(&s->si_DisplayViews[section], &m);
    // Runs even when the project has a single track and the loop copied nothing, because the first
    // track's own view may have changed.
    RefreshCurrentUndoProjekt(project);
}

void RedrawChangedViews(ProjektInfo* project)
{
    if (project)
        ViewWindow().RedrawChangedViews(project);
}

void ReportVisibleRange(ProjektInfo*)
{
    // Empty on purpose: the partner programs are told of plays, positions and files, never of
    // what a window shows, so a VIP's visible interval goes nowhere and nothing can fail here.
}

// Horizontal ------------------------------------------------------------------------------

void ScrollViewToBegin(ProjektInfo* project)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    SetInterval(v, 0, int64_t(v->tsv_LastSample) - v->tsv_FirstSample);
    FinishHorizontal(project);
}

void ScrollViewLeft(ProjektInfo* project)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    ScrollLeftBy(v, int64_t(v->tsv_LastSample) - v->tsv_FirstSample, true);
    FinishHorizontal(project);
}

void ScrollViewHalfLeft(ProjektInfo* project)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    ScrollLeftBy(v, (int64_t(v->tsv_LastSample) - v->tsv_FirstSample) / 2, false);
    FinishHorizontal(project);
}

void ScrollViewStepLeft(ProjektInfo* project, int cursor)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    // A view of 1200 samples moves by 100. Below 12 samples the step is 0 and the view stays, yet
    // with cursor set the range still moves to the middle.
    ScrollLeftBy(v, (int64_t(v->tsv_LastSample) - v->tsv_FirstSample) / 12, false);
    FinishHorizontal(project);
    CursorToMiddle(project, v, cursor);
}

void ScrollViewRight(ProjektInfo* project)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    ScrollRightBy(project, v, int64_t(v->tsv_LastSample) - v->tsv_FirstSample);
    FinishHorizontal(project);
}

void ScrollViewHalfRight(ProjektInfo* project)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    ScrollRightBy(project, v, (int64_t(v->tsv_LastSample) - v->tsv_FirstSample) / 2);
    FinishHorizontal(project);
}

void ScrollViewStepRight(ProjektInfo* project, int cursor)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    ScrollRightBy(project, v, (int64_t(v->tsv_LastSample) - v->tsv_FirstSample) / 12);
    FinishHorizontal(project);
    CursorToMiddle(project, v, cursor);
}

void ScrollViewToEnd(ProjektInfo* project)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    const int64_t len = project->pi_Length;
    // Both ends shift by the same amount, so the width stays: 100..300 in a length of 1000 becomes
    // 800..1000. A VIP does not grow here; a view reaching past its end moves back.
    SetInterval(v, v->tsv_FirstSample + (len - v->tsv_LastSample), len);
    FinishHorizontal(project);
}

// The finishing steps copy from the first track's view in the active section, so v has to be that
// view for the other tracks to follow.
void CenterViewOn(ProjektInfo* project, TrackSectionView* v, int32_t position)
{
    if (!project || !v)
        return;
    // Near either end the view is pushed inside at full width. In between it spans 2 * half, so an
    // odd width of 5 around position 10 becomes 8..12.
    const int64_t w = int64_t(v->tsv_LastSample) - v->tsv_FirstSample, half = w / 2;
    const int64_t len = project->pi_Length, pos = position;
    if (pos + half > len)
        SetInterval(v, len - w, len);
    else if (pos - half < 0)
        SetInterval(v, 0, w);
    else
        SetInterval(v, pos - half, pos + half);
    FinishHorizontal(project);
}

void ZoomIn(ProjektInfo* project)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    int64_t first = v->tsv_FirstSample, last = v->tsv_LastSample;
    const int64_t w = last - first;
    if (w < 8)
        return;
    const int64_t q = w / 4, len = project->pi_Length;
    const int64_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    // The first match decides: a cursor in view, edges included; the range's left edge strictly
    // inside; its right edge when the left one lies before the view; otherwise the middle. View
    // 0..800 with range 300..600 gives q = 200 and 100..500.
    if (l == r && first <= l && l <= last) {
        first = l - q, last = l + q;
    } else if (first < l && l < last) {
        first = l - q, last = l + q;
    } else if (first > l && first < r && r < last) {
        first = r - q, last = r + q;
    } else {
        first += q, last -= q;
    }
    // Shifts the narrowed view back inside the project instead of cutting it: a cursor at 100 in
    // 0..800 gives -100..300, which becomes 0..400.
    if (first < 0)
        first = 0, last = w / 2;
    if (last > len)
        last = len, first = len - w / 2;
    SetInterval(v, first, last);
    FinishHorizontal(project);
}

void ZoomOut(ProjektInfo* project)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    int64_t first = v->tsv_FirstSample, last = v->tsv_LastSample;
    const int64_t w = last - first;
    // Tested before anything is stored, so a refusal leaves the view as it was. It looks at the
    // widened end before any cut to the project's length, so it holds for wave projects too.
    if (double(last) + double(w) * 0.5 > 1073741824.0) {
        MsgBoxId(kIdProjectTooLong, MB_OK);
        return;
    }
    const int64_t h = w / 2;
    // What the left end loses at 0 is not added on the right: 100..500 becomes 0..700, not 0..800.
    first = std::max<int64_t>(first - h, 0);
    last += h;
    SetInterval(v, first, last);
    // The widened end now lies past the project: a VIP's length follows the view, any other
    // project's view is cut back to its length.
    if (last > project->pi_Length) {
        if (IsVip(project)) {
            SetVipLength(project, v->tsv_LastSample);
        } else {
            v->tsv_LastSample = project->pi_Length;
        }
    }
    FinishHorizontal(project);
}

void ZoomToSeconds(ProjektInfo* project, int32_t seconds)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    // Multiplied in 64 bits, since 48000 * 50000 would already overflow 32.
    const int64_t span = int64_t(project->pi_SampleRate) * seconds;
    const int64_t first = v->tsv_FirstSample, last = v->tsv_LastSample, l = project->pi_RangeInfo.ri_Left;
    // The range's left edge stays in the middle if it lies strictly inside the view, otherwise the
    // view's own middle does.
    const int64_t anchor = (first < l && l < last) ? l : first + (last - first) / 2;
    int64_t a = anchor - span / 2, b = anchor + span / 2;
    // Ends outside the project are cut, not shifted: at rate 48000, two seconds around 30000 give
    // -18000..78000, shown as 0..78000.
    b = std::min<int64_t>(b, project->pi_Length);
    a = std::max<int64_t>(a, 0);
    SetInterval(v, a, b);
    FinishHorizontal(project);
}

void ZoomOnePixelPerSample(ProjektInfo* project)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    // One sample for each of the view's tsv_Width pixels; near the project's end the interval is
    // cut and holds fewer.
    SetInterval(v, v->tsv_FirstSample,
                std::min<int64_t>(int64_t(v->tsv_FirstSample) + v->tsv_Width, project->pi_Length));
    FinishHorizontal(project);
}

void ViewWholeProjekt(ProjektInfo* project)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    int64_t last = project->pi_Length;
    // Side-by-side objects lay a VIP's objects out one slot each; a wave project has no objects,
    // so it keeps its whole length rather than collapsing to an empty view.
    if (IsVip(project) && (ProjektObjectDef(project) & OD_SIDEBYSIDE))
        last = ZoomFirstTrack(project)->si_ObjectCount;
    SetInterval(v, 0, last);
    FinishHorizontal(project);
}

void ShowRangeAsView(ProjektInfo* project, int redraw)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    const RangeInfo& r = project->pi_RangeInfo;
    // An empty range has no width to show, so the view keeps its own and is centred. CenterViewOn
    // finishes the change whatever redraw says.
    if (r.ri_Left == r.ri_Right) {
        CenterViewOn(project, v, r.ri_Left);
        return;
    }
    SetInterval(v, r.ri_Left, r.ri_Right);
    // Without redraw just the first track's view has changed; copying it to the other tracks and
    // redrawing are left to the caller.
    if (redraw)
        FinishHorizontal(project);
}

void ShowRangeInView(ProjektInfo* project, int32_t a, int32_t b)
{
    TrackSectionView* v = ActiveSectionView(project);
    if (!v)
        return;
    if (a == b) {
        CenterViewOn(project, v, a);
        return;
    }
    SetInterval(v, a, b);
    const int32_t far = std::max(a, b);
    if (far > project->pi_Length && IsVip(project))
        SetVipLength(project, far);
    CopySectionSettingsToAllTracks(project, ActiveSection(project));
    RedrawChangedViews(project);
}

void SetVipLength(ProjektInfo* project, int32_t length)
{
    if (!project)
        return;
    // Stored first, so that the scroll bars, the snapshot and the title that follow all meet the
    // new length. The project's kind is not tested here; the callers in this file do that.
    project->pi_Length = length;
    for (int section = 0; section < std::clamp(project->pi_Displays, 1, 3); ++section)
        ViewWindow().DrawSectionScrollBar(project, section);
    CreateUndoProjekt(project, kIdVipLengthUndo);
    UpdateProjektTitle(project);
}

// Vertical --------------------------------------------------------------------------------

void VScrollToTop(ProjektInfo* project)
{
    Band b;
    if (!project || !WaveBand(project, &b))
        return;
    SetBand(b.v, double(b.mx) - b.h, b.mx);
    FinishVertical(project);
}

void VScrollToBottom(ProjektInfo* project)
{
    Band b;
    if (!project || !WaveBand(project, &b))
        return;
    SetBand(b.v, b.mn, double(b.mn) + b.h);
    FinishVertical(project);
}

void VZoomOnePixelPerValue(ProjektInfo* project)
{
    Band b;
    if (!project || !WaveBand(project, &b))
        return;
    // The bottom stays and the top lies tsv_Height values above it, one per pixel row: bottom -100
    // and height 200 give top 100, unless mx is lower.
    const double top = std::min<double>(double(b.v->tsv_BottomValue) + b.v->tsv_Height, b.mx);
    SetBand(b.v, b.v->tsv_BottomValue, top);
    FinishVertical(project);
}

namespace {

// The run goes from s up to but not including e, and mode (pi_Mode) is the limit for e. change
// edits the project's fields in place; being a plain function pointer it can't capture, so mode is
// handed in.
void VipTrackRun(ProjektInfo* project, void (*change)(int32_t& s, int32_t& e, int32_t mode))
{
    const int section = ActiveSection(project);
    change(project->pi_VisibleStartChannels[section], project->pi_VisibleEndChannels[section],
           project->pi_Mode);
    FinishTrackRun(project);
}

void WaveScrollUp(ProjektInfo* project, bool half)
{
    Band b;
    if (!WaveBand(project, &b))
        return;
    const int64_t step = half ? b.h / 2 : b.h;
    const double t = b.v->tsv_TopValue, bottom = b.v->tsv_BottomValue;
    // With mx 32767 and a band 0..20000, a full step would pass the limit, so the band becomes
    // 12767..32767. A half step shortens the move, but at the limit the band still gets its full
    // height h.
    if (double(b.mx) - step > t)
        SetBand(b.v, bottom + step, t + step);
    else
        SetBand(b.v, double(b.mx) - b.h, b.mx);
    FinishVertical(project);
}

void WaveScrollDown(ProjektInfo* project, bool half)
{
    Band b;
    if (!WaveBand(project, &b))
        return;
    const int64_t step = half ? b.h / 2 : b.h;
    const double t = b.v->tsv_TopValue, bottom = b.v->tsv_BottomValue;
    // Mirror of scrolling up: with mn -32768 a band -30000..-20000 has 2768 left below it, less
    // than a step of 10000, and becomes -32768..-22768.
    if (bottom - b.mn >= double(step))
        SetBand(b.v, bottom - step, t - step);
    else
        SetBand(b.v, b.mn, double(b.mn) + b.h);
    FinishVertical(project);
}

}  // namespace

void VScrollUp(ProjektInfo* project)
{
    if (!ZoomFirstTrack(project))
        return;
    if (!IsVip(project))
        return WaveScrollUp(project, false);
    // Moves by a whole run: 5..8 becomes 2..5, and the next call gives 0..3, still three tracks.
    VipTrackRun(project, [](int32_t& s, int32_t& e, int32_t) {
        const int32_t n = e - s;
        if (s > n)
            s -= n, e -= n;
        else
            s = 0, e = n;
    });
}

void VScrollHalfUp(ProjektInfo* project)
{
    if (!ZoomFirstTrack(project))
        return;
    if (!IsVip(project))
        return WaveScrollUp(project, true);
    // For a VIP the half step is one track, whatever the length of the run.
    VipTrackRun(project, [](int32_t& s, int32_t& e, int32_t) {
        if (s > 0)
            --s, --e;
    });
}

void VScrollHalfDown(ProjektInfo* project)
{
    if (!ZoomFirstTrack(project))
        return;
    if (!IsVip(project))
        return WaveScrollDown(project, true);
    VipTrackRun(project, [](int32_t& s, int32_t& e, int32_t mode) {
        if (e < mode)
            ++s, ++e;
    });
}

void VScrollDown(ProjektInfo* project)
{
    if (!ZoomFirstTrack(project))
        return;
    if (!IsVip(project))
        return WaveScrollDown(project, false);
    // With mode 10, a run 4..8 can't move by its four tracks and is set against the end as 6..10.
    VipTrackRun(project, [](int32_t& s, int32_t& e, int32_t mode) {
        const int32_t n = e - s;
        if (e + n < mode)
            s += n, e += n;
        else
            s = mode - n, e = mode;
    });
}

void VZoomIn(ProjektInfo* project)
{
    if (!ZoomFirstTrack(project))
        return;
    if (IsVip(project)) {
        // The first track stays and the run gives up half its tracks, rounded down: 0..5 becomes
        // 0..3, and a single track stays.
        VipTrackRun(project, [](int32_t& s, int32_t& e, int32_t) { e -= (e - s) / 2; });
        return;
    }
    TrackSectionView* v = ActiveSectionView(project);
    // A quarter goes from each side, so the middle value keeps its place: 0..1000 becomes
    // 250..750.
    const float q = (v->tsv_TopValue - v->tsv_BottomValue) * 0.25f;
    SetBand(v, v->tsv_BottomValue + q, v->tsv_TopValue - q);
    FinishVertical(project);
}

void VZoomOut(ProjektInfo* project)
{
    if (!ZoomFirstTrack(project))
        return;
    if (IsVip(project)) {
        VipTrackRun(project, [](int32_t& s, int32_t& e, int32_t mode) {
            // n is taken before e changes, as both ends need the old length: 4..8 becomes 2..10 if
            // mode allows. The minimum of 1 lets a single track grow: 4..5 becomes 4..6.
            const int32_t n = e - s;
            e = std::min(e + std::max(n / 2, 1), mode);
            s = std::max(s - static_cast<int32_t>(n * 0.5), 0);
        });
        return;
    }
    Band b;
    // The result needs no test, because the first track was checked above.
    WaveBand(project, &b);
    const int32_t bytes = ZoomFirstTrack(project)->si_BytesPerSample;
    const float d = b.v->tsv_TopValue - b.v->tsv_BottomValue;
    // Four-byte samples are not held to mx and mn below, so this limit ends their growth. As a
    // float the constant rounds to 2^30, so a band of exactly that height still doubles.
    if (bytes == 4 && d > 1073741822.0f)
        return;
    float top = b.v->tsv_TopValue + d * 0.5f, bottom = b.v->tsv_BottomValue - d * 0.5f;
    if (bytes < 4) {
        top = std::min(top, b.mx);
        bottom = std::max(bottom, b.mn);
    }
    SetBand(b.v, bottom, top);
    FinishVertical(project);
}

void VZoomToRange(ProjektInfo* project)
{
    if (!ZoomFirstTrack(project))
        return;
    const RangeInfo& r = project->pi_RangeInfo;
    if (IsVip(project)) {
        // A range without tracks (-1) would leave a negative track run.
        if (r.ri_Left == r.ri_Right || r.ri_StartChannel < 0 || r.ri_EndChannel < r.ri_StartChannel)
            return;
        const int section = ActiveSection(project);
        project->pi_VisibleStartChannels[section] = r.ri_StartChannel;
        // ri_EndChannel is the last track itself while the run's end is exclusive, hence + 1:
        // tracks 2 to 4 give 2..5.
        project->pi_VisibleEndChannels[section] = std::min(r.ri_EndChannel + 1, project->pi_Mode);
        FinishTrackRun(project);
        return;
    }
    // A range without height would leave an empty band, so the view stays as it is.
    if (r.ri_Top == r.ri_Bottom)
        return;
    SetBand(ActiveSectionView(project), r.ri_Bottom, r.ri_Top);
    FinishVertical(project);
}

void VZoomAll(ProjektInfo* project)
{
    if (!ZoomFirstTrack(project))
        return;
    if (IsVip(project)) {
        VipTrackRun(project, [](int32_t& s, int32_t& e, int32_t mode) { s = 0, e = mode; });
        return;
    }
    Band b;
    WaveBand(project, &b);
    SetBand(b.v, b.mn, b.mx);
    FinishVertical(project);
}

void ZoomWaveIn(ProjektInfo* project)
{
    if (!ZoomFirstTrack(project) || !IsVip(project))
        return;
    TrackSectionView* v = ActiveSectionView(project);
    const float d = v->tsv_TopValue - v->tsv_BottomValue;
    if (d < 8.0f)
        return;
    // The bottom stays and the top drops by half the height: 0..1000 becomes 0..500, so the same
    // values fill twice the space. Just the band changes, not the track run, so the vertical
    // finish is enough.
    v->tsv_TopValue -= d * 0.5f;
    FinishVertical(project);
}

void ZoomWaveOut(ProjektInfo* project)
{
    if (!ZoomFirstTrack(project) || !IsVip(project))
        return;
    TrackSectionView* v = ActiveSectionView(project);
    const int64_t h = static_cast<int64_t>(v->tsv_TopValue - v->tsv_BottomValue);
    if (h > 1073741822)
        return;
    // The height, cut to an integer, is added on top: 0..1000 becomes 0..2000. The track's value
    // limits are not applied; the test above is what bounds the growth.
    v->tsv_TopValue = static_cast<float>(double(v->tsv_TopValue) + double(h));
    FinishVertical(project);
}
