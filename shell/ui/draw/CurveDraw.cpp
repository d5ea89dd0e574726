// Drawing the volume and pan curves of VIP tracks.
#include "shell/ui/draw/CurveDraw.h"

#include "edit/Curves.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kPointSelected = 0x1;
// Set while a selected point's inverted handle is on screen; DrawTrackCurves updates it for the
// points inside the view it draws.
constexpr uint32_t kPointMarkDrawn = 0x2;
// The V and P buttons among a track's header elements.
constexpr int kVolumeCurveButton = 5;
constexpr int kPanCurveButton = 6;

// The number of sections to walk, held to 1..3: a stored 0 counts as 1 and a stored 7 as 3. The
// result bounds the index into si_DisplayViews.
int Sections(const ProjektInfo* project)
{
    return std::clamp(project->pi_Displays, 1, 3);
}

bool Active(const SampleInfo* track, int curve)
{
    return track && IsCurveActive(track, track->si_TrackFlags, curve);
}

const ListHeader& Points(const SampleInfo* track, int curve)
{
    return curve == 0 ? track->si_VolumeCurve : track->si_PanCurve;
}

// Views of two pixels or less in either direction are skipped, as is a null view.
bool Drawable(const TrackSectionView* view)
{
    return view && view->tsv_Width > 2 && view->tsv_Height > 2;
}

// Keeps the three colour bytes and drops the top byte, so 0x01FF8000 becomes 0x00FF8000.
COLORREF PenColour(int curve)
{
    return CurveColor(curve) & 0xFFFFFF;
}

// The handle outline of a point (and, when drawing in the curve's colour, its 3 x 3 square).
void DrawHandle(ProjektInfo* project, CDC* dc, TrackSectionView* view, const PlayListEntry* point, int curve,
                bool square)
{
    const CurvePixelRect r = CurvePointHandleRect(project, view, point, curve);
    dc->SelectStockObject(NULL_BRUSH);
    OrientedRectangle(dc, project, r.left, r.top, r.right, r.bottom);
    if (square) {
        const int32_t x = SampleToPixel(view, point->pl_Left);
        const int32_t y = RubberBandValueToPixel(view, point->pl_Value, curve);
        FillColorRect(project, dc, x - 1, y - 1, x + 2, y + 2, PenColour(curve));
    }
}

// Calls f(startPos, startValue, endPos, endValue, endPoint) for every segment of the curve,
// the last one with a null end point.
template <typename F>
void ForEachSegment(ProjektInfo* project, SampleInfo* track, int curve, F f)
{
    // The curve starts and ends at the base value. With points (100, 5) and (300, 8), base b and
    // length 1000, f gets 0,b to 100,5, then 100,5 to 300,8, then 300,8 to 1000,b. Without points
    // there is one flat segment over the whole length. The points must be in order of position, as
    // each one starts the next segment.
    const int32_t base = CurveBaseValue(track, curve);
    int32_t pos = 0;
    int32_t value = base;
    for (PlayListEntry* p : ListItems<PlayListEntry>(Points(track, curve))) {
        f(pos, value, p->pl_Left, p->pl_Value, p);
        pos = p->pl_Left;
        value = p->pl_Value;
    }
    f(pos, value, project->pi_Length, base, nullptr);
}

// The views of the track to draw in: the given one, or the track's view in every section
// where it is visible.
std::vector<TrackSectionView*> ViewsOf(ProjektInfo* project, SampleInfo* track, TrackSectionView* view)
{
    std::vector<TrackSectionView*> views;
    // A view handed in is taken as it is, without asking whether the track is visible in it.
    if (view) {
        views.push_back(view);
        return views;
    }
    for (int s = 0; s < Sections(project); ++s)
        if (IsTrackVisibleInSection(project, track, s))
            views.push_back(&track->si_DisplayViews[s]);
    return views;
}

// Drawing limited to a view's rectangle for one scope: handles at the top or bottom of the
// value band would reach into the frame and the next track. The rows run from the top to the
// bottom edge, where the lowest value lies.
class ViewClip {
public:
    ViewClip(CDC* dc, const ProjektInfo* project, const TrackSectionView* view) : m_dc(dc)
    {
        // Restoring the saved state also undoes brush, pen and drawing mode changes made inside
        // the scope, such as the empty brush from DrawHandle. What should last longer has to be
        // set before the clip is created.
        m_saved = dc->SaveDC();
        // The extra row takes in the bottom edge: top 40 and height 60 cover rows 40 to 100, which
        // is 61 rows.
        QRect r(view->tsv_Left, view->tsv_Top, view->tsv_Width, view->tsv_Height + 1);
        // In a vertical project time runs down the window, so the rectangle's x and y and its
        // width and height change places.
        if (IsVerticalProjekt(project))
            r = QRect(r.top(), r.left(), r.height(), r.width());
        dc->IntersectClipRect(r);
    }
    ~ViewClip() { m_dc->RestoreDC(m_saved); }
    // A copy would restore the same saved state a second time.
    ViewClip(const ViewClip&) = delete;
    ViewClip& operator=(const ViewClip&) = delete;

private:
    CDC* m_dc;
    int m_saved = 0;
};

} // namespace

void DrawCurveSegment(TrackSectionView* view, CDC* dc, int32_t startPos, int32_t startValue, int32_t endPos,
                      int32_t endValue, ProjektInfo* project, int curve)
{
    // CurveSegmentInView both decides whether the segment is visible and fills in the pixel line.
    // Pen and drawing mode are the caller's, which lets the same function draw normally and by
    // inversion.
    CurveSegmentLine line{};
    if (!dc || !CurveSegmentInView(view, startPos, startValue, endPos, endValue, curve, &line))
        return;
    DrawLine(dc, line.x1, line.y1, line.x2, line.y2, project);
}

void DrawTrackCurves(ProjektInfo* project, SampleInfo* track, TrackSectionView* view)
{
    if (!IsVip(project) || !track || !Drawable(view) || !GetProjektView(project))
        return;
    ViewDC dc(project);
    if (!dc)
        return;
    // Volume (0) is drawn before pan (1), so pan lies on top where the two cross.
    for (int curve = 0; curve < 2; ++curve) {
        if (!Active(track, curve))
            continue;
        CPen pen(PS_SOLID, 1, PenColour(curve));
        dc->SetROP2(R2_COPYPEN);
        const CPen* old = dc->SelectObject(&pen);
        {
            // The inner block ends the clip before the old pen is selected again. In the other
            // order, restoring the saved state would bring back the local pen, which is about to
            // be destroyed.
            ViewClip clip(dc.get(), project, view);
            ForEachSegment(project, track, curve,
                           [&](int32_t a, int32_t av, int32_t b, int32_t bv, PlayListEntry* end) {
                               if (end && CurvePositionInView(view, end->pl_Left))
                                   DrawHandle(project, dc.get(), view, end, curve, true);
                               DrawCurveSegment(view, dc.get(), a, av, b, bv, project, curve);
                           });
        }
        dc->SelectObject(old);
        // Selected handles are inverted after every segment is down, so that inverting them
        // again (when the selection goes) restores the segments under them too.
        for (PlayListEntry* p : ListItems<PlayListEntry>(Points(track, curve))) {
            // Points outside the view are passed over with their flags unchanged, since nothing
            // was drawn for them here.
            if (!CurvePositionInView(view, p->pl_Left))
                continue;
            if (p->pl_Flags & kPointSelected) {
                XorCurvePointHandle(project, p, view, curve);
                p->pl_Flags |= kPointMarkDrawn;
            } else {
                p->pl_Flags &= ~kPointMarkDrawn;
            }
        }
    }
}

// Gives the pixel columns covered by the parts of the active curves that depend on the base value:
// the stretch before the first point and the one after the last. The spans come back sorted, cut
// to the view and without overlap. An inactive curve adds nothing.
std::vector<std::pair<int32_t, int32_t>> CurveBaseColumns(ProjektInfo* project, SampleInfo* track,
                                                           const TrackSectionView* view)
{
    std::vector<std::pair<int32_t, int32_t>> spans;
    if (!IsVip(project) || !track || !Drawable(view))
        return spans;
    // A segment's line ends on the pixel of its position; a pixel either side holds its
    // rounding.
    auto add = [&](int32_t from, int32_t to) {
        spans.emplace_back(SampleToPixel(view, from) - 1, SampleToPixel(view, to) + 1);
    };
    for (int curve = 0; curve < 2; ++curve) {
        if (!Active(track, curve))
            continue;
        const ListHeader& points = Points(track, curve);
        const PlayListEntry* first = ListFirst<PlayListEntry>(&points);
        // Without points the whole curve lies at the base value, so its full length counts.
        if (!first) {
            add(0, project->pi_Length);
            continue;
        }
        add(0, first->pl_Left);
        add(FromNode<PlayListEntry>(ListTailPred(&points))->pl_Left, project->pi_Length);
    }
    const int32_t left = view->tsv_Left, right = view->tsv_Left + view->tsv_Width - 1;
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int32_t, int32_t>> joined;
    for (auto [a, b] : spans) {
        // Cut to the view first, so a span wholly outside ends up with a > b and is dropped.
        a = std::max(a, left);
        b = std::min(b, right);
        if (a > b)
            continue;
        // The + 1 also joins spans that merely touch: (0, 9) and (10, 20) become (0, 20), while
        // (0, 9) and (11, 20) stay apart. This works in one pass only because the spans are sorted
        // by their start.
        if (!joined.empty() && a <= joined.back().second + 1)
            joined.back().second = std::max(joined.back().second, b);
        else
            joined.emplace_back(a, b);
    }
    return joined;
}

void DrawTrackCurvesInAllSections(ProjektInfo* project, SampleInfo* track)
{
    if (!IsVip(project) || !track)
        return;
    ViewDC hold(project);
    const int32_t index = TrackIndexOf(project, track);
    for (TrackSectionView* view : ViewsOf(project, track, nullptr)) {
        // The range is drawn with the same arguments before and after the curves. Keep the two
        // calls paired, with nothing in between that changes pi_RangeInfo.
        DrawRangeRect(project, index, view, &project->pi_RangeInfo);
        DrawTrackCurves(project, track, view);
        DrawRangeRect(project, index, view, &project->pi_RangeInfo);
    }
}

// Draws the curve by inverting the pixels, so a second call with the same points and view takes it
// off again. The points must therefore not change between the two calls; a drag has to remove the
// old lines before it moves a point. Returns 1 when at least one view was large enough to draw in,
// even if no segment fell inside it.
int XorDrawRubberBands(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view)
{
    if (!IsVip(project) || !Active(track, curve))
        return 0;
    ViewDC dc(project);
    if (!dc)
        return 0;
    int drawn = 0;
    CPen pen(PS_SOLID, 1, PenColour(curve));
    const CPen* old = dc->SelectObject(&pen);
    // Set before ViewClip saves the state, so the inverting mode is still in force for the next
    // view after a restore. The handles leave out their filled square, because a fill in the
    // curve's colour could not be undone by drawing it again.
    dc->SetROP2(R2_NOT);
    for (TrackSectionView* v : ViewsOf(project, track, view)) {
        if (!Drawable(v))
            continue;
        ViewClip clip(dc.get(), project, v);
        ForEachSegment(project, track, curve, [&](int32_t a, int32_t av, int32_t b, int32_t bv, PlayListEntry* end) {
            if (end && CurvePositionInView(v, end->pl_Left))
                DrawHandle(project, dc.get(), v, end, curve, false);
            DrawCurveSegment(v, dc.get(), a, av, b, bv, project, curve);
        });
        drawn = 1;
    }
    dc->SetROP2(R2_COPYPEN);
    dc->SelectObject(old);
    return drawn;
}

// Inverts the handle's rectangle, so calling it twice restores the screen. It limits the rectangle
// to the view itself and needs no ViewClip around it.
void XorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view, int curve)
{
    if (!project || !point || !view || !CurvePositionInView(view, point->pl_Left))
        return;
    const CurvePixelRect r = CurvePointHandleRect(project, view, point, curve);
    const int32_t x1 = std::max(r.left, view->tsv_Left);
    // The handle's right edge is exclusive and becomes inclusive here. With a view at left 100 and
    // width 200 the last column is 299, so a handle from 296 to 303 is cut to 296..299. The bottom
    // limit includes the same extra row as ViewClip.
    const int32_t x2 = std::min(r.right - 1, view->tsv_Left + view->tsv_Width - 1);
    const int32_t y1 = std::max(r.top, view->tsv_Top);
    const int32_t y2 = std::min(r.bottom - 1, view->tsv_Top + view->tsv_Height);
    if (x1 <= x2 && y1 <= y2)
        InvertViewRect(project, x1, y1, x2, y2);
}

// Inverts the selected points' handles and the segments that meet them, in the views where the
// tracks are visible. Calling it before and after a change of the points takes the old picture off
// and puts the new one on.
void XorSelectedCurvePoints(ProjektInfo* project, int curve)
{
    if (!IsVip(project))
        return;
    ViewDC dc(project);
    if (!dc)
        return;
    CPen pen(PS_SOLID, 1, PenColour(curve));
    const CPen* old = dc->SelectObject(&pen);
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        if (!Active(track, curve))
            continue;
        for (TrackSectionView* v : ViewsOf(project, track, nullptr)) {
            if (!Drawable(v))
                continue;
            {
                ViewClip clip(dc.get(), project, v);
                dc->SetROP2(R2_NOT);
                // Carries the selection of one segment's end over to the start of the next, which
                // relies on ForEachSegment going in order. A segment between two selected points
                // is thus inverted once; handling it from each point in turn would invert it twice
                // and make it vanish.
                bool startSelected = false;  // the segment's start point (none for (0, base))
                ForEachSegment(project, track, curve,
                               [&](int32_t a, int32_t av, int32_t b, int32_t bv, PlayListEntry* end) {
                                   const bool endSelected = end && (end->pl_Flags & kPointSelected);
                                   if (startSelected || endSelected)
                                       DrawCurveSegment(v, dc.get(), a, av, b, bv, project, curve);
                                   startSelected = endSelected;
                               });
                // Back to plain drawing before the handles, which are inverted by
                // XorCurvePointHandle in its own way.
                dc->SetROP2(R2_COPYPEN);
            }
            for (PlayListEntry* p : ListItems<PlayListEntry>(Points(track, curve)))
                if (p->pl_Flags & kPointSelected)
                    XorCurvePointHandle(project, p, v, curve);
        }
    }
    dc->SelectObject(old);
}

void RedrawAllTrackCurves(ProjektInfo* project)
{
    if (!IsVip(project) || !GetProjektView(project))
        return;
    ViewDC hold(project);
    // The V and P buttons show the colour of their curve when pressed.
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        // The colours have to be in place before DrawTrackHeader runs in the loop below.
        track->si_HeaderElements[kVolumeCurveButton].wb_PressedColour = PenColour(0);
        track->si_HeaderElements[kPanCurveButton].wb_PressedColour = PenColour(1);
    }
    for (int s = 0; s < Sections(project); ++s) {
        int32_t index = 0;
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
            // The index advances before the visibility check, so hidden tracks count too and j
            // stays the track's place in the project's list. If the second of three tracks is
            // hidden, the third is still drawn with index 2.
            const int32_t j = index++;
            if (!IsTrackVisibleInSection(project, track, s))
                continue;
            TrackSectionView* view = &track->si_DisplayViews[s];
            // Headers are redrawn for the first section only; the curves are redrawn in each
            // section that shows the track.
            if (s == 0)
                DrawTrackHeader(project, track, view, j);
            DrawRangeRect(project, j, view, &project->pi_RangeInfo);
            DrawTrackCurves(project, track, view);
            DrawRangeRect(project, j, view, &project->pi_RangeInfo);
        }
    }
}
