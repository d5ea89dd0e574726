/*
 * Changes a project's selected range, splits its window into one to three display sections, and
 * stores and recalls views of those sections. A range shows as inverted pixels, so the record and
 * the screen have to change together: SetRangeInfo compares the stored range with the new one,
 * inverts what differs and then stores it. The move and zoom functions edit a copy of pi_RangeInfo
 * and hand that copy to SetRangeInfo, the two move functions by way of FinishMove. Changing the
 * section count or recalling a memory rewrites the view records of the tracks and then asks for a
 * complete redraw through RedrawProjekt.
 */
#include "shell/RangeInfo.h"

#include "engine/play/OutputUnits.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "shell/ProjektLayout.h"
#include "shell/ProjektTitle.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "shell/ViewWindow.h"

#include <algorithm>
#include <cstring>
#include <utility>

// While this is non-zero, MoveRangeTowardStart and MoveRangeTowardEnd leave the range where it is
// and just copy it to pi_PrevRangeInfo.
int32_t RangeDragRunning = 0;

namespace {

int Sections(const ProjektInfo* project)
{
    // si_DisplayViews is indexed with section numbers below this count, so a pi_Displays of 0 or
    // above 3 must not get through.
    return std::clamp(project->pi_Displays, 1, 3);
}

bool InTrackSpan(const RangeInfo& r, int32_t track)
{
    // Both ends belong to the span, unlike the visible track runs, whose end is exclusive. A span
    // of -1 to -1 contains no track.
    return track >= r.ri_StartChannel && track <= r.ri_EndChannel;
}

// One drawing context around a batch of inversions.
struct DrawingBatch {
    ProjektInfo* project;
    explicit DrawingBatch(ProjektInfo* p) : project(p)
    {
        ViewWindow().BeginDrawing(project);
    }
    ~DrawingBatch()
    {
        ViewWindow().EndDrawing(project);
    }
    // A copy would call EndDrawing a second time for a single BeginDrawing.
    DrawingBatch(const DrawingBatch&) = delete;
    DrawingBatch& operator=(const DrawingBatch&) = delete;
};

void Invert(ProjektInfo* project, const PixelRect& r)
{
    // Inverting the same rectangle twice restores its pixels, so this one call both draws a range
    // and erases it.
    ViewWindow().InvertRect(project, r.x1, r.y1, r.x2, r.y2);
}

// Calls f(trackIndex, view) for every visible track view of every shown section.
template <typename F>
void ForEachVisibleView(ProjektInfo* project, F f)
{
    for (int s = 0; s < Sections(project); ++s) {
        int32_t index = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
            const int32_t j = index++;
            // The run is half open: start 2 and end 5 visit tracks 2, 3 and 4. The index counts
            // hidden tracks too, so it can be compared with the track span of a range.
            if (j >= project->pi_VisibleStartChannels[s] && j < project->pi_VisibleEndChannels[s])
                f(j, &t->si_DisplayViews[s]);
        }
    }
}

// The move operations' common end: the partner program, playback, the track default, the range
// on screen, the previous range.
void FinishMove(ProjektInfo* project, RangeInfo* next)
{
    // The partners and playback are told before SetRangeInfo stores the new range; pi_RangeInfo
    // still holds the old one during both calls.
    NotifyPartnersRangeStart(project);
    RestartPlay(project);
    // -1 at both ends means that no tracks are chosen; the range then gets the whole project, for
    // instance 0 to 3 with a pi_Mode of 4.
    if (next->ri_StartChannel == -1 && next->ri_EndChannel == -1) {
        next->ri_StartChannel = 0;
        next->ri_EndChannel = project->pi_Mode - 1;
    }
    SetRangeInfo(project, &project->pi_RangeInfo, next, 1);
    // Taken after the change, so that the previous range equals the new one once a move is done.
    project->pi_PrevRangeInfo = project->pi_RangeInfo;
}

// The section count and the first track of a memory slot.
int32_t& TrackMemoryCount(ProjektInfo* project, int slot)
{
    return project->pi_TrackMemoryCounts[slot];
}

bool ValidSlot(const ProjektInfo* project, int slot)
{
    // The store functions read the first track's views without a test of their own, so a project
    // with no tracks is refused here. Slots run from 0 to 3.
    return project && slot >= 0 && slot < 4 && !IsListEmpty(&project->pi_Samples);
}

void ShowStatusHint(int id)
{
    GetUiBridge().SetStatusText(0, GetStringById(id));
}

// The muted-by-solo bit of every track after a change of the solo states.
void UpdateSoloMutes(ProjektInfo* project)
{
    // Whether one track is muted depends on the others, so the solo states have to be gathered
    // over the whole list before a bit is changed.
    bool anySolo = false;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
        anySolo = anySolo || (t->si_TrackFlags & kTrackSolo);
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        // With track 0 on solo and track 1 not, track 1 gets the bit. Once no track is on solo,
        // the bit is cleared throughout.
        if (anySolo && !(t->si_TrackFlags & kTrackSolo))
            t->si_TrackFlags |= kTrackMutedBySolo;
        else
            t->si_TrackFlags &= ~kTrackMutedBySolo;
    }
}

// A stored track run, held inside the project's tracks.
void RecallTrackRun(ProjektInfo* project, int section, int32_t start, int32_t end)
{
    // The project may have fewer tracks than when the run was stored. With 4 tracks now, a stored
    // run of 2 to 8 becomes 2 to 4, and one of 6 to 8 becomes 0 to 4.
    project->pi_VisibleStartChannels[section] = start > project->pi_Mode ? 0 : start;
    project->pi_VisibleEndChannels[section] = std::min(end, project->pi_Mode);
}

} // namespace

// Geometry ------------------------------------------------------------------------------------

bool RangeViewRect(const ProjektInfo* project, int32_t trackIndex, const TrackSectionView* view,
                   const RangeInfo* range, PixelRect* rect)
{
    // A negative left end stands for no range to show.
    if (!project || !view || !range || range->ri_Left < 0)
        return false;
    if (view->tsv_Width <= 2 || view->tsv_Height <= 2)
        return false;
    // The ends may be stored in reverse order, so they are sorted here and callers need not do it.
    const int32_t a = std::min(range->ri_Left, range->ri_Right);
    const int32_t b = std::max(range->ri_Left, range->ri_Right);
    if (b < view->tsv_FirstSample || a > view->tsv_LastSample)
        return false;
    // A framed view's frame covers its last column (left + width), and the frame is drawn
    // after the range: the range stops one column short, so that a range drawn by itself and a
    // whole redraw show the same pixels.
    const int32_t lastColumn = view->tsv_Left + view->tsv_Width - ((ProjektObjectDef(project) & OD_FRAME) ? 1 : 0);
    // An empty range is a cursor line: one column over the full height of the view. It returns
    // before the track test, so it shows on VIP tracks outside the range's span as well.
    if (a == b) {
        const int32_t x = std::min(SampleToPixel(view, a), lastColumn);
        *rect = {x, view->tsv_Top, x, view->tsv_Top + view->tsv_Height};
        return true;
    }
    // The track span restricts a VIP only; in other projects the range shows on every track view
    // it reaches.
    if (IsVip(project) && !InTrackSpan(*range, trackIndex))
        return false;
    *rect = {std::min(SampleToPixel(view, a), lastColumn), ValueToPixel(view, std::max(range->ri_Top, range->ri_Bottom)),
             std::min(SampleToPixel(view, b), lastColumn), ValueToPixel(view, std::min(range->ri_Top, range->ri_Bottom))};
    return true;
}

int RangeChangeRects(const ProjektInfo* project, int32_t trackIndex, const TrackSectionView* view,
                     const RangeInfo* oldRange, const RangeInfo* newRange, PixelRect rects[2])
{
    PixelRect o{}, n{};
    const bool oldShown = RangeViewRect(project, trackIndex, view, oldRange, &o);
    const bool newShown = RangeViewRect(project, trackIndex, view, newRange, &n);
    // A cursor spans the full view height and ignores the track span, so its rectangle cannot be
    // compared edge by edge with that of a real range.
    const bool empty = oldRange->ri_Left == oldRange->ri_Right || newRange->ri_Left == newRange->ri_Right;
    const bool outside = project->pi_Kind != PK_WAVE
                      && (!InTrackSpan(*oldRange, trackIndex) || !InTrackSpan(*newRange, trackIndex));
    // Only two ranges that are both on screen here can be changed by their difference: a range
    // outside the view's samples is not drawn, so its edge pixels must not be inverted.
    if (empty || outside || !oldShown || !newShown) {
        // Inverting the old rectangle erases it and inverting the new one draws it. Pixels in both
        // are inverted twice and so stay marked.
        int count = 0;
        if (oldShown)
            rects[count++] = o;
        if (newShown)
            rects[count++] = n;
        return count;
    }
    // The symmetric difference of the two rectangles, as at most two rectangles.
    if (o.y1 == n.y1 && o.y2 == n.y2) {
        // With equal heights only the side strips change. Old columns 10 to 50 and new 20 to 60
        // give the strips 10 to 19 and 51 to 60; the right column belongs to a rectangle, hence
        // the -1 and +1. Ranges that don't touch work too: for 10 to 20 and 40 to 50 the strips
        // are 10 to 39 and 21 to 50, and the gap, inverted twice, stays as it was. Identical
        // rectangles give a count of 0.
        int count = 0;
        if (o.x1 != n.x1)
            rects[count++] = {std::min(o.x1, n.x1), o.y1, std::max(o.x1, n.x1) - 1, o.y2};
        if (o.x2 != n.x2)
            rects[count++] = {std::min(o.x2, n.x2) + 1, o.y1, std::max(o.x2, n.x2), o.y2};
        return count;
    }
    // Just the top edge moved: from row 100 to row 80, rows 80 to 99 are inverted.
    if (o.x1 == n.x1 && o.x2 == n.x2 && o.y2 == n.y2) {
        rects[0] = {o.x1, std::min(o.y1, n.y1), o.x2, std::max(o.y1, n.y1) - 1};
        return 1;
    }
    if (o.x1 == n.x1 && o.x2 == n.x2 && o.y1 == n.y1) {
        rects[0] = {o.x1, std::min(o.y2, n.y2) + 1, o.x2, std::max(o.y2, n.y2)};
        return 1;
    }
    // More than one kind of edge moved, so the old rectangle is erased and the new one drawn in
    // full.
    rects[0] = o;
    rects[1] = n;
    return 2;
}

// Range ---------------------------------------------------------------------------------------

int SetRangeInfo(ProjektInfo* project, RangeInfo* current, const RangeInfo* newRange, int infoFlag)
{
    if (!project || !current || !newRange)
        return 0;
    const RangeInfo next = *newRange;
    {
        // During this block *current must still hold the old range, since it tells what is on
        // screen now. The inner scope closes the drawing context before the range is stored and
        // the info display is drawn.
        DrawingBatch batch(project);
        ForEachVisibleView(project, [&](int32_t j, TrackSectionView* v) {
            PixelRect rects[2];
            const int count = RangeChangeRects(project, j, v, current, &next, rects);
            for (int k = 0; k < count; ++k)
                Invert(project, rects[k]);
        });
    }
    *current = next;
    ViewWindow().DrawRangeInfo(project, infoFlag);
    RefreshCurrentUndoProjekt(project);
    return 1;
}

// Leaves pi_PrevRangeInfo, the partners and playback alone, unlike the move functions. A null
// range is turned away by SetRangeInfo.
void SetProjektRange(ProjektInfo* project, const RangeInfo* range, int infoFlag)
{
    if (project)
        SetRangeInfo(project, &project->pi_RangeInfo, range, infoFlag);
}

// Inverts the full range without recording it: a first call draws it, and a second with the same
// range and unchanged views removes it again.
void DrawRangeInAllViews(ProjektInfo* project, const RangeInfo* range)
{
    if (!project || !range)
        return;
    DrawingBatch batch(project);
    ForEachVisibleView(project, [&](int32_t j, TrackSectionView* v) {
        PixelRect r;
        if (RangeViewRect(project, j, v, range, &r))
            Invert(project, r);
    });
}

// Swaps the left and right ends where they are reversed, so 500 to 200 becomes 200 to 500. The
// screen needs no update, because RangeViewRect sorts the ends itself and gives the same rectangle
// before and after.
void NormaliseAllRanges()
{
    if (!SysBase)
        return;
    for (ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
        for (ProjektInfo* p : ListItems<ProjektInfo>(*list)) {
            if (p->pi_Kind != PK_WAVE && p->pi_Kind != PK_VIP)
                continue;
            RangeInfo& r = p->pi_RangeInfo;
            if (r.ri_Right < r.ri_Left)
                std::swap(r.ri_Left, r.ri_Right);
        }
}

// Collapses the range to a cursor and keeps its tracks and values. The position is stored as
// given, without a limit to the project's length.
int SetRangeToPosition(ProjektInfo* project, int32_t position)
{
    if (!project || project->pi_Length < 1)
        return 0;
    RangeInfo next = project->pi_RangeInfo;
    next.ri_Left = next.ri_Right = position;
    SetRangeInfo(project, &project->pi_RangeInfo, &next, 1);
    project->pi_PrevRangeInfo = project->pi_RangeInfo;
    return 1;
}

void SetRangeToPlayPosition(ProjektInfo* project)
{
    if (!project || project->pi_Length < 1)
        return;
    // -1 stands for no play position; the range then stays, and just the previous range is brought
    // up to date below.
    const int32_t position = PlayActive ? GetPlayPosition(project) : -1;
    if (position != -1) {
        RangeInfo next = project->pi_RangeInfo;
        next.ri_Left = next.ri_Right = position;
        // The same steps as FinishMove, but without RestartPlay: the cursor follows playback here
        // and must not restart it.
        NotifyPartnersRangeStart(project);
        if (next.ri_StartChannel == -1 && next.ri_EndChannel == -1) {
            next.ri_StartChannel = 0;
            next.ri_EndChannel = project->pi_Mode - 1;
        }
        SetRangeInfo(project, &project->pi_RangeInfo, &next, 1);
    }
    project->pi_PrevRangeInfo = project->pi_RangeInfo;
}

// The amount is added, so a negative one moves toward the start. Results are held at 0 or above;
// the project's length is no limit here.
void MoveRangeTowardStart(ProjektInfo* project, int kind, int32_t amount)
{
    if (!project || project->pi_Length < 1)
        return;
    if (RangeDragRunning) {
        project->pi_PrevRangeInfo = project->pi_RangeInfo;
        return;
    }
    RangeInfo next = project->pi_RangeInfo;
    // Sums and doubled positions are worked out in 64 bits, so they cannot overflow before they
    // are limited.
    const int64_t l = next.ri_Left, r = next.ri_Right, a = amount;
    auto atLeast0 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); };
    switch (kind) {
    // Both ends are limited separately, so a range that hits the start gets shorter: 100 to 300
    // moved by -200 becomes 0 to 100.
    case 0:
        next.ri_Left = atLeast0(l + a);
        next.ri_Right = atLeast0(r + a);
        break;
    case 1:
        next.ri_Left = atLeast0(l + a);
        break;
    // The right end pushes the left one along: 100 to 300 with -250 becomes a cursor at 50.
    case 2:
        next.ri_Right = atLeast0(r + a);
        if (next.ri_Right < next.ri_Left)
            next.ri_Left = next.ri_Right;
        break;
    case 3:
        next.ri_Right = next.ri_Left;
        break;
    case 4:
        next.ri_Left = 0;
        break;
    // Steps back by the range's own length: 400 to 600 becomes 200 to 400. From 100 to 300 the new
    // left end would be -100, so the range stays.
    case 5:
        if (2 * l - r >= 0) {
            next.ri_Left = static_cast<int32_t>(2 * l - r);
            next.ri_Right = static_cast<int32_t>(l);
        }
        break;
    case 6:
        next.ri_Left = next.ri_Right = 0;
        break;
    case 8:
        next.ri_Left = next.ri_Right = atLeast0(l + a);
        break;
    // Here the amount is the new position itself and not a distance.
    case 9:
        next.ri_Left = next.ri_Right = amount;
        break;
    // An unlisted kind leaves the range unchanged but still goes through FinishMove, so playback
    // is restarted.
    default:
        break;
    }
    FinishMove(project, &next);
}

// The counterpart of MoveRangeTowardStart: the amount is again added, but results are held at the
// project's length instead of at 0.
void MoveRangeTowardEnd(ProjektInfo* project, int kind, int32_t amount)
{
    if (!project || project->pi_Length < 1)
        return;
    if (RangeDragRunning) {
        project->pi_PrevRangeInfo = project->pi_RangeInfo;
        return;
    }
    RangeInfo next = project->pi_RangeInfo;
    const int64_t l = next.ri_Left, r = next.ri_Right, a = amount, len = project->pi_Length;
    auto atMostLen = [len](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, len)); };
    switch (kind) {
    case 0:
        next.ri_Left = atMostLen(l + a);
        next.ri_Right = atMostLen(r + a);
        break;
    // Here the left end pushes the right one along, so that the range cannot turn over.
    case 1:
        next.ri_Left = atMostLen(l + a);
        if (next.ri_Right < next.ri_Left)
            next.ri_Right = next.ri_Left;
        break;
    case 2:
        next.ri_Right = atMostLen(r + a);
        break;
    case 3:
        next.ri_Left = next.ri_Right;
        break;
    case 4:
        next.ri_Right = project->pi_Length;
        break;
    // Steps on by the range's own length. In a project of 1000 samples 400 to 600 becomes 600 to
    // 800, while 700 to 900 would end at 1100 and stays.
    case 5:
        if (2 * r - l <= len) {
            next.ri_Left = static_cast<int32_t>(r);
            next.ri_Right = static_cast<int32_t>(2 * r - l);
        }
        break;
    case 6:
        next.ri_Left = next.ri_Right = project->pi_Length;
        break;
    // Selects the whole length; the value span becomes half of the first track's extremes, or
    // stays as it is in a project without tracks.
    case 7:
        next.ri_Left = 0;
        next.ri_Right = project->pi_Length;
        if (SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples)) {
            next.ri_Top = first->si_MaxValue / 2;
            next.ri_Bottom = first->si_MinValue / 2;
        }
        break;
    case 8:
        next.ri_Left = next.ri_Right = atMostLen(l + a);
        break;
    default:
        break;
    }
    FinishMove(project, &next);
}

void ZoomRangeStep(ProjektInfo* project, int kind)
{
    SampleInfo* first = project ? ListFirst<SampleInfo>(&project->pi_Samples) : nullptr;
    if (!first)
        return;
    // The section number comes from the current project when there is one, while the view it
    // selects is this project's. The clamp keeps the index inside si_DisplayViews.
    const int section = std::clamp(CurrentProjekt ? CurrentProjekt->pi_ActiveDisplay : project->pi_ActiveDisplay, 0, 2);
    const TrackSectionView& v = first->si_DisplayViews[section];
    int64_t d = 1;
    // One step is about two pixel columns: 100000 samples across 800 columns give 125 each and a
    // step of 250. Zoomed in below one sample per column the division gives 0, and the step is
    // held at 1.
    if (v.tsv_Width > 0)
        d = std::max<int64_t>(1, 2 * ((int64_t(v.tsv_LastSample) - v.tsv_FirstSample) / v.tsv_Width));
    RangeInfo next = project->pi_RangeInfo;
    int64_t lo = std::min(next.ri_Left, next.ri_Right), hi = std::max(next.ri_Left, next.ri_Right);
    switch (kind) {
    case 0: lo -= d; break;
    case 1: lo += d; break;
    case 2: hi -= d; break;
    case 3: hi += d; break;
    default: return;
    }
    const int64_t len = std::max(project->pi_Length, 0);
    // Limited first and sorted afterwards, since one end may step past the other: 100 to 110 with
    // the lower end moved up by 50 becomes 110 to 150.
    lo = std::clamp<int64_t>(lo, 0, len);
    hi = std::clamp<int64_t>(hi, 0, len);
    next.ri_Left = static_cast<int32_t>(std::min(lo, hi));
    next.ri_Right = static_cast<int32_t>(std::max(lo, hi));
    SetRangeInfo(project, &project->pi_RangeInfo, &next, 1);
}

// Sections ------------------------------------------------------------------------------------

void CopyDisplaySection(ProjektInfo* project, int from, int to)
{
    if (!project || from < 0 || from > 2 || to < 0 || to > 2 || from == to)
        return;
    // Changes the records without a redraw; ShowDisplaySections makes several copies and redraws
    // once at the end.
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
        CopySectionSettings(&t->si_DisplayViews[to], &t->si_DisplayViews[from]);
}

int ShowDisplaySections(ProjektInfo* project, int count)
{
    if (!project || count < 1 || count > 3 || project->pi_Displays == count)
        return 0;
    // The early return compares the raw count, but the choice of copies below needs a valid one.
    const int shown = std::clamp(project->pi_Displays, 1, 3);
    if (count == 1) {
        project->pi_ActiveDisplay = 0;
        MarkActiveDisplaySection(project);
    } else if (count == 2) {
        // A section that comes into view takes over the settings of the first. Going from three
        // sections to two, the second is already on screen and keeps its own.
        if (shown == 1)
            CopyDisplaySection(project, 0, 1);
        // The third section disappears, so it cannot stay the active one.
        if (project->pi_ActiveDisplay == 2) {
            project->pi_ActiveDisplay = 0;
            MarkActiveDisplaySection(project);
        }
    } else {
        if (shown == 1) {
            CopyDisplaySection(project, 0, 1);
            CopyDisplaySection(project, 0, 2);
        } else {
            // With two sections shown, the new third one continues from its neighbour, the second.
            CopyDisplaySection(project, 1, 2);
        }
    }
    project->pi_Displays = count;
    RedrawProjekt(project);
    return 1;
}

void CentreSpan(ProjektInfo* project, TrackSectionView* view, int32_t width)
{
    if (!project || !view)
        return;
    const int64_t first = view->tsv_FirstSample, last = view->tsv_LastSample, l = project->pi_RangeInfo.ri_Left;
    // The span is centred on the range's left end when that lies strictly inside the visible
    // samples, and otherwise on the middle of the view.
    const int64_t anchor = (first < l && l < last) ? l : first + (last - first) / 2;
    const int64_t half = width / 2;
    int64_t a = anchor - half, b = anchor + half;
    // The span is cut at the project's ends and not shifted: a width of 1000 around sample 300
    // gives -200 to 800 and ends up as 0 to 800.
    b = std::min<int64_t>(b, project->pi_Length);
    a = std::max<int64_t>(a, 0);
    view->tsv_FirstSample = static_cast<int32_t>(std::clamp<int64_t>(a, INT32_MIN, INT32_MAX));
    view->tsv_LastSample = static_cast<int32_t>(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX));
}

// View memories -------------------------------------------------------------------------------

void StoreZoomMemory(ProjektInfo* project, int slot)
{
    if (!ValidSlot(project, slot))
        return;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    // Sections that are not shown are stored as well, so that the slot is complete whatever the
    // count.
    for (int s = 0; s < 3; ++s) {
        const TrackSectionView& v = first->si_DisplayViews[s];
        int32_t* m = project->pi_ZoomMemories[s][slot];
        // The first two entries have two meanings: the visible track run for a VIP, and the top
        // and bottom values, without their fractions, for other projects. Recall makes the same
        // distinction.
        if (IsVip(project)) {
            m[0] = project->pi_VisibleStartChannels[s];
            m[1] = project->pi_VisibleEndChannels[s];
        } else {
            m[0] = static_cast<int32_t>(v.tsv_TopValue);
            m[1] = static_cast<int32_t>(v.tsv_BottomValue);
        }
        // Just the width is kept, not the position, so a recall zooms around the place now in
        // view.
        m[2] = v.tsv_LastSample - v.tsv_FirstSample;
    }
    project->pi_ZoomMemoryCounts[slot] = project->pi_Displays;
}

void RecallZoomMemory(ProjektInfo* project, int slot)
{
    if (!ValidSlot(project, slot))
        return;
    // A slot that holds a count of 0 is shown as one section.
    project->pi_Displays = std::clamp(project->pi_ZoomMemoryCounts[slot], 1, 3);
    for (int s = 0; s < 3; ++s) {
        const int32_t* m = project->pi_ZoomMemories[s][slot];
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
            TrackSectionView* v = &t->si_DisplayViews[s];
            // Works from the track's present span, which is why nothing may overwrite the first
            // and last sample before this call.
            CentreSpan(project, v, m[2]);
            if (!IsVip(project)) {
                v->tsv_TopValue = static_cast<float>(m[0]);
                v->tsv_BottomValue = static_cast<float>(m[1]);
            }
        }
        if (IsVip(project))
            RecallTrackRun(project, s, m[0], m[1]);
    }
    RedrawProjekt(project);
    ShowStatusHint(kIdZoomMemoryHint);
}

void StoreTrackMemory(ProjektInfo* project, int slot)
{
    if (!ValidSlot(project, slot))
        return;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    for (int s = 0; s < 3; ++s) {
        const TrackSectionView& v = first->si_DisplayViews[s];
        int32_t* m = project->pi_TrackMemories[s][slot];
        if (IsVip(project)) {
            m[0] = project->pi_VisibleStartChannels[s];
            m[1] = project->pi_VisibleEndChannels[s];
        } else {
            m[0] = static_cast<int32_t>(v.tsv_TopValue);
            m[1] = static_cast<int32_t>(v.tsv_BottomValue);
        }
        // Unlike the zoom memory, this one keeps the position itself, so a recall returns to the
        // same place.
        m[2] = v.tsv_FirstSample;
        m[3] = v.tsv_LastSample;
    }
    // Every slot has its own pair of bits in the track flags, found by shifting the masks by the
    // slot number; the four slots do not disturb each other.
    const uint32_t muteBit = kTrackMemoryMute << slot, soloBit = kTrackMemorySolo << slot;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        // Bits from an earlier store into this slot must go first, or a track that is no longer
        // muted would come back muted.
        t->si_TrackFlags &= ~(muteBit | soloBit);
        if (t->si_TrackFlags & kTrackMute)
            t->si_TrackFlags |= muteBit;
        if (t->si_TrackFlags & kTrackSolo)
            t->si_TrackFlags |= soloBit;
    }
    TrackMemoryCount(project, slot) = project->pi_Displays;
}

void RecallTrackMemory(ProjektInfo* project, int slot)
{
    if (!ValidSlot(project, slot))
        return;
    project->pi_Displays = std::clamp(TrackMemoryCount(project, slot), 1, 3);
    for (int s = 0; s < 3; ++s) {
        const int32_t* m = project->pi_TrackMemories[s][slot];
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
            TrackSectionView* v = &t->si_DisplayViews[s];
            v->tsv_FirstSample = m[2];
            v->tsv_LastSample = m[3];
            if (!IsVip(project)) {
                v->tsv_TopValue = static_cast<float>(m[0]);
                v->tsv_BottomValue = static_cast<float>(m[1]);
            }
        }
        if (IsVip(project))
            RecallTrackRun(project, s, m[0], m[1]);
    }
    const uint32_t muteBit = kTrackMemoryMute << slot, soloBit = kTrackMemorySolo << slot;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        // The live states are cleared before the slot's bits are copied back, so a mute or solo
        // set since the store does not survive the recall.
        t->si_TrackFlags &= ~(kTrackMute | kTrackSolo);
        if (t->si_TrackFlags & muteBit)
            t->si_TrackFlags |= kTrackMute;
        if (t->si_TrackFlags & soloBit)
            t->si_TrackFlags |= kTrackSolo;
        // The header's mute and solo buttons show the recalled states.
        t->si_HeaderElements[2].wb_State = (t->si_TrackFlags & kTrackMute) ? 1 : 0;
        t->si_HeaderElements[3].wb_State = (t->si_TrackFlags & kTrackSolo) ? 1 : 0;
    }
    // The muted-by-solo bit is not part of the memory and is worked out afresh. This has to wait
    // until the loop has restored the solo states of all tracks, and to come before the redraw.
    UpdateSoloMutes(project);
    RedrawProjekt(project);
    ShowStatusHint(kIdTrackMemoryHint);
}
