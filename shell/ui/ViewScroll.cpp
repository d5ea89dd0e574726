// Redrawing the track views that zoom and scroll changed: a view that only moved sideways by
// whole pixels keeps its picture, shifted in the back buffer, and only the uncovered strip is
// drawn anew; any other change draws the view whole.
#include "shell/ui/draw/ProjektDraw.h"

#include "shell/ProjektLayout.h"
#include "store/Settings.h"
#include "shell/ui/draw/CurveDraw.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ui/Zub4View.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

COLORREF SettingColour(int32_t value)
{
    return static_cast<COLORREF>(value) & 0xFFFFFF;
}

int Sections(const ProjektInfo* project)
{
    return std::clamp(project->pi_Displays, 1, 3);
}

// The strip drawn beside the uncovered columns, so that figures cut at the edge join up.
constexpr int32_t kStripMargin = 16;

bool BandChanged(const TrackSectionView& v)
{
    return v.tsv_TopValue != v.tsv_Drawn.TopValue || v.tsv_BottomValue != v.tsv_Drawn.BottomValue
        || v.tsv_WaveZoom != v.tsv_Drawn.WaveZoom;
}

bool SpanChanged(const TrackSectionView& v)
{
    return v.tsv_FirstSample != v.tsv_Drawn.FirstSample || v.tsv_LastSample != v.tsv_Drawn.LastSample;
}

// The view as it was last drawn.
TrackSectionView DrawnCopy(const TrackSectionView& v)
{
    TrackSectionView old = v;
    old.tsv_TopValue = v.tsv_Drawn.TopValue;
    old.tsv_BottomValue = v.tsv_Drawn.BottomValue;
    old.tsv_FirstSample = v.tsv_Drawn.FirstSample;
    old.tsv_LastSample = v.tsv_Drawn.LastSample;
    old.tsv_WaveZoom = v.tsv_Drawn.WaveZoom;
    return old;
}

// Whether a sideways move can keep the picture: soft autoscroll, no grid lines to redraw,
// horizontal tracks, the same band and width, and an overlap of the two intervals. (Playback
// that follows the cursor takes its cursor off before the views move and puts it back after.)
bool CanShift(const ProjektInfo* project, const TrackSectionView& v)
{
    if (project->pi_GridShown && GridLineStyle != PS_NULL)
        return false;
    if (!(Settings.Flags & FLAG_PLAYPARAM_1) || (Settings.Flags & FLAG_PLAYPARAM_2))
        return false;
    if (ProjektObjectDef(project) & OD_VERTICAL)
        return false;
    if (BandChanged(v) || v.tsv_Width <= 0 || v.tsv_Height <= 0)
        return false;
    const int64_t width = int64_t(v.tsv_LastSample) - v.tsv_FirstSample;
    if (width <= 0 || width != int64_t(v.tsv_Drawn.LastSample) - v.tsv_Drawn.FirstSample)
        return false;
    return v.tsv_FirstSample < v.tsv_Drawn.LastSample && v.tsv_Drawn.FirstSample < v.tsv_LastSample;
}

// The inverted decorations of a track view that the pixel shift would carry along: the object
// marks of a VIP track (the range is the caller's).
void InvertObjectMarks(ProjektInfo* project, SampleInfo* track, TrackSectionView* view)
{
    if (project->pi_Kind == PK_VIP)
        RedrawObjectMarks(project, track, view);
    // The curves are drawn solid (their selected handles inverted, cut to a view): they move
    // with the picture and the strip draws its own part of them.
}

} // namespace

int ShiftViewPixels(ProjektInfo* project, const TrackSectionView* view, int32_t dx)
{
    CZub4View* window = GetProjektView(project);
    QImage* buffer = window ? window->PrepareBackBuffer() : nullptr;
    if (!buffer || !view || dx == 0)
        return 0;
    // The view's columns left .. left + width and its rows top .. top + height + 1, held to the
    // buffer.
    const int32_t x0 = std::max(view->tsv_Left, 0);
    const int32_t x1 = std::min(view->tsv_Left + view->tsv_Width, buffer->width() - 1);
    const int32_t y0 = std::max(view->tsv_Top, 0);
    const int32_t y1 = std::min(view->tsv_Top + view->tsv_Height + 1, buffer->height() - 1);
    const int32_t columns = x1 - x0 + 1;
    const int32_t moved = columns - std::abs(dx);
    if (moved <= 0 || y1 < y0)
        return 0;
    const int32_t rows = y1 - y0 + 1;
    if (buffer->isDetached()) {
        // The buffer's own bytes: the raster painter writes straight into them, so moving them
        // under an open painter is safe as long as no copy shares them.
        for (int32_t y = y0; y <= y1; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(const_cast<uchar*>(buffer->constScanLine(y)));
            if (dx > 0)
                std::memmove(row + x0, row + x0 + dx, size_t(moved) * sizeof(uint32_t));
            else
                std::memmove(row + x0 - dx, row + x0, size_t(moved) * sizeof(uint32_t));
        }
        window->update(QRect(x0, y0, columns, rows));
        return 1;
    }
    ViewDC dc(project);
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    if (!painter)
        return 0;
    // A shared buffer: the kept part is copied out and put back at its new place through the
    // painter (an image is never drawn onto itself).
    const QImage kept = buffer->copy(dx > 0 ? x0 + dx : x0, y0, moved, rows);
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPoint(dx > 0 ? x0 : x0 - dx, y0), kept);
    return 1;
}

void DrawViewInterval(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t a, int32_t b)
{
    if (!project || !track || !view)
        return;
    if (b < view->tsv_FirstSample || a > view->tsv_LastSample || b < a)
        return;
    TrackSectionView narrow = *view;
    narrow.tsv_FirstSample = std::max(a, view->tsv_FirstSample);
    narrow.tsv_LastSample = std::min(b, view->tsv_LastSample);
    narrow.tsv_Left = SampleToPixel(view, narrow.tsv_FirstSample);
    narrow.tsv_Width = SampleToPixel(view, narrow.tsv_LastSample) - narrow.tsv_Left;
    const int32_t index = TrackIndexOf(project, track);
    int section = 0;
    for (int s = 0; s < 3; ++s)
        if (view == &track->si_DisplayViews[s])
            section = s;
    // The strip is drawn without marks: the caller inverts the marks of the whole view after.
    DrawTrackView(project, track, &narrow, index == project->pi_VisibleStartChannels[section],
                  SettingColour(Settings.ForeGround), SettingColour(Settings.BackGround), 0, 1, 1.0);
    DrawTrackCurves(project, track, &narrow);
    view->tsv_Drawn.FirstSample = view->tsv_FirstSample;
    view->tsv_Drawn.LastSample = view->tsv_LastSample;
}

int ScrollOrRedrawView(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int firstOfSection)
{
    if (!project || !track || !view)
        return 0;
    const int32_t index = TrackIndexOf(project, track);
    if (CanShift(project, *view)) {
        TrackSectionView old = DrawnCopy(*view);
        const int32_t oldFirst = old.tsv_FirstSample;
        const int32_t width = old.tsv_LastSample - old.tsv_FirstSample;
        // The pixel distance of the move.
        const int64_t delta = int64_t(view->tsv_FirstSample) - oldFirst;
        const int32_t dx = static_cast<int32_t>(delta * old.tsv_Width / width);
        if (dx == 0)
            return 0;  // not a whole pixel yet: the picture stays as drawn
        ViewDC hold(project);
        DrawRangeRect(project, index, &old, &project->pi_RangeInfo);
        InvertObjectMarks(project, track, &old);
        if (ShiftViewPixels(project, &old, dx)) {
            // The new interval is the old one moved by the samples the shifted pixels cover,
            // so that the picture and the interval agree to the pixel.
            int32_t first = oldFirst + PixelsToSamples(&old, dx);
            if (first < 0)
                first = 0;
            view->tsv_FirstSample = first;
            view->tsv_LastSample = first + width;
            const int32_t right = view->tsv_Left + view->tsv_Width;
            int32_t a, b;
            if (dx > 0) {
                a = PixelToSample(view, right - dx - kStripMargin);
                b = view->tsv_LastSample;
            } else {
                a = view->tsv_FirstSample;
                b = PixelToSample(view, view->tsv_Left - dx + kStripMargin);
            }
            DrawViewInterval(project, track, view, a, b);
            InvertObjectMarks(project, track, view);
            MarkViewDrawn(view);
            return 1;
        }
        // The picture could not be moved: the marks go back and the view is drawn whole.
        InvertObjectMarks(project, track, &old);
        DrawRangeRect(project, index, &old, &project->pi_RangeInfo);
    }
    DrawTrackView(project, track, view, firstOfSection, SettingColour(Settings.ForeGround),
                  SettingColour(Settings.BackGround), 1, 1, 1.0);
    DrawTrackCurves(project, track, view);
    MarkViewDrawn(view);
    return 1;
}

void RedrawChangedViews(ProjektInfo* project, int rulers)
{
    if (!project || !GetProjektView(project))
        return;
    ViewDC hold(project);
    bool firstSpanChanged = false;
    for (int s = 0; s < Sections(project); ++s) {
        int32_t index = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
            const int32_t j = index++;
            if (j < project->pi_VisibleStartChannels[s] || j >= project->pi_VisibleEndChannels[s])
                continue;
            TrackSectionView* view = &t->si_DisplayViews[s];
            const bool band = BandChanged(*view), span = SpanChanged(*view);
            if (!band && !span)
                continue;
            const bool first = j == project->pi_VisibleStartChannels[s];
            if (first && s == 0 && span)
                firstSpanChanged = true;
            if (!ScrollOrRedrawView(project, t, view, first ? 1 : 0))
                continue;
            DrawRangeRect(project, j, view, &project->pi_RangeInfo);
            DrawTrackFrame(project, view);
            // The marker bar shares its bottom row with the frame's top line and is drawn after
            // it, as in a whole redraw. (The grid ruler comes with the track view's own drawing
            // when the grid is shown.)
            if (first)
                DrawMarkerBar(project, view);
            if (first && rulers) {
                if (band)
                    DrawSectionScrollBar(project, t, view, &project->pi_ValueRulers[s], 1, s);
                if (span)
                    DrawSectionScrollBar(project, t, view, &project->pi_TimeRulers[s], 0, s);
            }
        }
    }
    if (firstSpanChanged) {
        const RangeInfo& r = project->pi_RangeInfo;
        DrawVideoFrameStrip(project, 1, std::min(r.ri_Left, r.ri_Right), std::max(r.ri_Left, r.ri_Right));
    }
}

void RedrawChangedTrackViews(ProjektInfo* project)
{
    RedrawChangedViews(project, 1);
}
