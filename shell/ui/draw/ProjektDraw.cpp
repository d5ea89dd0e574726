// The project window as a whole: the redraw in its fixed order, track frames and headers,
// window buttons, sliders and scroll bars.
#include "shell/ui/draw/ProjektDraw.h"

#include "cd/CDMarkers.h"
#include "cd/ui/MediaPlayer.h"
#include "edit/Curves.h"
#include "edit/TrackObjects.h"
#include "engine/display/PositionText.h"
#include "mixer/StripControls.h"
#include "shell/ProjektLayout.h"
#include "shell/ProjektTitle.h"
#include "shell/ui/draw/HeaderMeters.h"
#include "store/Settings.h"
#include "shell/WindowButtons.h"
#include "shell/ui/draw/CurveDraw.h"
#include "shell/ui/draw/Dib.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/ChangeMarks.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Paints the project window and moves the sliders in its track headers. A whole redraw walks each
// section's visible tracks, drawing body, curves, range and frame in that order, then adds
// buttons, rulers' scroll bars, the marker bar and the video frames. Smaller redraws repeat parts
// of this for one track, one slider or one button. Geometry is kept in logical coordinates, and a
// vertical project swaps x with y and width with height on the way to the window. Functions open
// their own ViewDC, so they work alone or under an outer one that holds the painter. A slider drag
// works through the shared SliderDrag: steps change the track and draw the curve by XOR, and the
// end of the drag redraws the track normally.
constexpr COLORREF kGrey = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kLightGrey = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kTeal = 0x808000;

// Keeps the low 24 bits, so a stored value with its top byte set still gives a plain colour: -1
// becomes 0xFFFFFF.
COLORREF SettingColour(int32_t value)
{
    return static_cast<COLORREF>(value) & 0xFFFFFF;
}

// Track flag: the two tracks of a stereo pair are edited together.
constexpr uint32_t kTrackLinked = 0x8000;

// Forces the section count into 1 to 3, whatever pi_Displays holds: 0 gives 1 and 7 gives 3. The
// loops over sections use it as their bound when they index the per-section views and visible
// ranges.
int Sections(const ProjektInfo* project)
{
    return std::clamp(project->pi_Displays, 1, 3);
}

// GDI's 3-D rectangle: top and left edge in one colour, right and bottom in the other.
void Oriented3dRect(CDC* dc, const ProjektInfo* project, int32_t x, int32_t y, int32_t cx, int32_t cy,
                    COLORREF topLeft, COLORREF bottomRight)
{
    auto fill = [&](int32_t l, int32_t t, int32_t w, int32_t h, COLORREF c) {
        // Drops strips without area. A rectangle one pixel wide has a top edge of cx - 1 = 0
        // pixels, and only its right edge remains.
        if (w <= 0 || h <= 0)
            return;
        if (IsVerticalProjekt(project)) {
            std::swap(l, t);
            std::swap(w, h);
        }
        dc->FillSolidRect(QRect(l, t, w, h), c);
    };
    // The top and left strips stop one pixel short, so the top right and bottom left corners
    // belong to the second colour. With cx = 10 the top edge covers x to x + 8 and the right edge
    // takes x + 9.
    fill(x, y, cx - 1, 1, topLeft);
    fill(x, y, 1, cy - 1, topLeft);
    fill(x + cx - 1, y, 1, cy, bottomRight);
    fill(x, y + cy - 1, cx, 1, bottomRight);
}

// Draws one open line through the points: the first only sets the position, each later one draws
// from the point before it.
void LineInColour(CDC* dc, const ProjektInfo* project, COLORREF colour, std::initializer_list<std::pair<int32_t, int32_t>> points)
{
    CPen pen(PS_SOLID, 1, colour);
    const CPen* old = dc->SelectObject(&pen);
    bool first = true;
    for (auto [x, y] : points) {
        if (first)
            OrientedMoveTo(dc, project, x, y);
        else
            OrientedLineTo(dc, project, x, y);
        first = false;
    }
    // The pen is local to this function, so the previous one must be selected again before it is
    // destroyed.
    dc->SelectObject(old);
}

// Tells whether a track's view touches the area to paint. A null area means everything is to be
// painted.
bool QRectMeets(const ProjektInfo* project, const TrackSectionView& v, const QRect* paint)
{
    if (!paint)
        return true;
    QRect r(v.tsv_Left, v.tsv_Top, v.tsv_Width, v.tsv_Height + 2);
    // The paint area is in window coordinates, so a vertical project's view has to be swapped
    // before the two can be compared.
    if (IsVerticalProjekt(project))
        r = QRect(r.top(), r.left(), r.height(), r.width());
    return r.intersects(*paint);
}

void DrawSectionButtons(ProjektInfo* project, int section)
{
    // A ViewDC can fail to open, as when there is nothing to draw on; the functions here test it
    // and leave without drawing.
    ViewDC dc(project);
    if (!dc)
        return;
    // The buttons of all sections lie in one array, one run of kSectionWindowButtons after
    // another, so section 1 starts at index kSectionWindowButtons.
    for (int k = 0; k < kSectionWindowButtons; ++k)
        DrawWindowButton(&project->pi_WindowButtons[section * kSectionWindowButtons + k], dc.get(), project);
}

} // namespace

// Finds the track by comparing pointers along the list and never reads through the one it is
// given. That lets the slider drag ask whether a remembered track still belongs to the project.
// The result is -1 for null or for a track not in the list.
int32_t TrackIndexOf(const ProjektInfo* project, const SampleInfo* track)
{
    if (!project || !track)
        return -1;
    int32_t index = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        if (t == track)
            return index;
        ++index;
    }
    return -1;
}

int IsTrackVisibleInSection(const ProjektInfo* project, const SampleInfo* track, int section)
{
    if (!project || section < 0 || section > 2)
        return 0;
    const int32_t index = TrackIndexOf(project, track);
    // The visible range excludes its end: with start 2 and end 5, tracks 2, 3 and 4 are visible. A
    // track outside the project has index -1 and is visible nowhere.
    return index >= 0 && index >= project->pi_VisibleStartChannels[section]
                   && index < project->pi_VisibleEndChannels[section]
               ? 1
               : 0;
}

// Returns 0 when there is no project, no track or no view, and 1 after drawing. The paint area
// only spares the bodies of tracks it does not touch; headers, buttons and bars are drawn
// regardless of it.
int RedrawProjektClipped(ProjektInfo* project, const QRect* paint)
{
    if (!project || IsListEmpty(&project->pi_Samples))
        return 0;
    if (!GetProjektView(project))
        return 0;
    ViewDC hold(project); // one painter for the whole redraw
    const COLORREF fore = SettingColour(Settings.ForeGround);
    const COLORREF back = SettingColour(Settings.BackGround);
    for (int s = 0; s < Sections(project); ++s) {
        int32_t index = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
            // Counted before the range test, so tracks skipped by the continue still advance the
            // index.
            const int32_t j = index++;
            if (j < project->pi_VisibleStartChannels[s] || j >= project->pi_VisibleEndChannels[s])
                continue;
            TrackSectionView* view = &t->si_DisplayViews[s];
            if (QRectMeets(project, *view, paint)) {
                // The order matters because each step draws over the one before: body, curves,
                // range rectangle, and the frame last. The fifth argument marks the first visible
                // track of the section.
                DrawTrackView(project, t, view, j == project->pi_VisibleStartChannels[s], fore, back, 1, 1, 1.0);
                DrawTrackCurves(project, t, view);
                DrawRangeRect(project, j, view, &project->pi_RangeInfo);
                DrawTrackFrame(project, view);
            }
            // Headers belong to the first section alone. This stands outside the paint test, so a
            // header is drawn even where its track's view was spared.
            if (s == 0)
                DrawTrackHeader(project, t, view, j);
        }
        DrawSectionButtons(project, s);
    }
    DrawVipWindowButtons(project);
    const uint32_t def = ProjektObjectDef(project);
    if (project->pi_Kind == PK_VIP && (def & OD_HEADERS) && !(def & OD_VERTICAL)) {
        // The captions take their position from the first visible track of the first section;
        // without such a track none of them are written.
        if (SampleInfo* t = GetProjektSample(project, project->pi_VisibleStartChannels[0])) {
            const int32_t dy = project->pi_GridShown ? kMarkerBarHeight : 0;
            const int32_t x = t->si_DisplayViews[0].tsv_Left;
            const int32_t y = t->si_DisplayViews[0].tsv_Top;
            if (CountCDMarkers(project) > 0) {
                const CDCaptionRows rows = PlaceCDCaptions(project, InfoLineRows());
                DrawFittedTextInView(project, x - 65, rows.cr_Track, "Track", 70, 0, 0);
                DrawFittedTextInView(project, x - 65, rows.cr_SubIndex, "SubIndex", 70, 0, 0);
            }
            if (project->pi_GridShown)
                DrawFittedTextInView(project, x - 20, y - dy - 10, "dB", 70, 0, 0);
        }
    }
    DrawRangeInfo(project, 1);
    RedrawMarkerBar(project);
    DrawScrollBars(project);
    const RangeInfo& r = project->pi_RangeInfo;
    // The range may have been drawn from right to left, so its ends are put in order and the first
    // frame gets the smaller position.
    DrawVideoFrameStrip(project, 1, std::min(r.ri_Left, r.ri_Right), std::max(r.ri_Left, r.ri_Right));
    return 1;
}

// Redraws one track in each section that shows it, then its header sliders. A track that is not in
// the project is visible in no section, so nothing is drawn for it.
void RedrawTrack(ProjektInfo* project, SampleInfo* track)
{
    if (!project || !track)
        return;
    ViewDC hold(project);
    const int32_t index = TrackIndexOf(project, track);
    for (int s = 0; s < Sections(project); ++s) {
        if (!IsTrackVisibleInSection(project, track, s))
            continue;
        TrackSectionView* view = &track->si_DisplayViews[s];
        DrawTrackView(project, track, view, index == project->pi_VisibleStartChannels[s],
                      SettingColour(Settings.ForeGround), SettingColour(Settings.BackGround), 1, 1, 1.0);
        DrawTrackCurves(project, track, view);
        DrawRangeRect(project, index, view, &project->pi_RangeInfo);
        DrawTrackFrame(project, view);
        // The frame of a section's first track reaches into the marker bar above it, which a
        // whole redraw draws after the tracks.
        if (index == project->pi_VisibleStartChannels[s])
            DrawMarkerBar(project, view);
    }
    RedrawTrackSliders(project, track);
}

namespace {

// A rectangle of logical coordinates as the window has it.
QRect OnScreen(const ProjektInfo* project, const QRect& r)
{
    return IsVerticalProjekt(project) ? QRect(r.top(), r.left(), r.height(), r.width()) : r;
}

// What the two header sliders draw, their frames' well included (window coordinates); null when
// they are not shown.
QRect TrackSlidersRect(ProjektInfo* project, SampleInfo* track)
{
    QRect changed;
    // The volume slider's height decides for both: without it the result stays null, even if the
    // pan slider has a height.
    if (track->si_VolumeSlider.wb_Height <= 0 || !IsTrackVisibleInSection(project, track, 0))
        return changed;
    for (const WindowButton* s : {&track->si_VolumeSlider, &track->si_PanSlider})
        if (s->wb_Height > 0)
            changed |= QRect(s->wb_X - 2, s->wb_Y - 2, s->wb_Width + 6, s->wb_Height + 5);
    return OnScreen(project, changed);
}

} // namespace

void RedrawTrackSliders(ProjektInfo* project, SampleInfo* track)
{
    // The header's sliders show the track's level and pan as they are now (a mixer control
    // moved them), as a slider drag draws them.
    if (!project || !track || project->pi_Kind != PK_VIP)
        return;
    const QRect changed = TrackSlidersRect(project, track);
    if (changed.isNull())
        return;
    ViewDC hold(project, changed);
    // The label text must be made before the slider is drawn, since DrawWindowSlider paints
    // whatever wb_Label holds. The frame argument is 0 because the frame lines are already on
    // screen and do not change.
    FormatTrackVolumeLabel(project, track);
    DrawWindowSlider(project, &track->si_VolumeSlider, track->si_Volume, 0);
    FormatTrackPanLabel(project, track);
    DrawWindowSlider(project, &track->si_PanSlider, track->si_Pan, 0);
}

// Redraws only what a change of level or pan alters: the header sliders and the columns around the
// track's curves. It first collects these columns from all sections that show the track, because
// the outer ViewDC needs their union before drawing starts. Then it draws the track once per band,
// clipped to that band.
void RedrawTrackMix(ProjektInfo* project, SampleInfo* track)
{
    if (!project || !track || project->pi_Kind != PK_VIP)
        return;
    struct Band {
        TrackSectionView* view;
        int section;
        QRect columns;  // logical
    };
    std::vector<Band> bands;
    QRect changed = TrackSlidersRect(project, track);
    for (int s = 0; s < Sections(project); ++s) {
        if (!IsTrackVisibleInSection(project, track, s))
            continue;
        TrackSectionView* view = &track->si_DisplayViews[s];
        // The view's inside, the rows its background fills; the frame around it stays.
        const int32_t top = view->tsv_Top, bottom = view->tsv_Top + view->tsv_Height + 1;
        for (const auto& [x1, x2] : CurveBaseColumns(project, track, view)) {
            // A QRect made from two points includes both corners. A view with top 10 and height 50
            // gives rows 10 to 61, which is 52 rows.
            const QRect columns(QPoint(x1, top), QPoint(x2, bottom));
            bands.push_back({view, s, columns});
            changed |= OnScreen(project, columns);
        }
    }
    if (changed.isNull())
        return;
    ViewDC hold(project, changed);
    RedrawTrackSliders(project, track);
    const int32_t index = TrackIndexOf(project, track);
    for (const Band& b : bands) {
        // Each band opens its own ViewDC. IntersectClipRect can only narrow a clip, so two
        // separate bands applied to the same one would leave nothing to draw in.
        ViewDC dc(project);
        if (!dc)
            return;
        dc->IntersectClipRect(OnScreen(project, b.columns));
        DrawTrackView(project, track, b.view, index == project->pi_VisibleStartChannels[b.section],
                      SettingColour(Settings.ForeGround), SettingColour(Settings.BackGround), 1, 1, 1.0);
        DrawTrackCurves(project, track, b.view);
        DrawRangeRect(project, index, b.view, &project->pi_RangeInfo);
    }
}

void DrawTimeScrollBar(ProjektInfo* project, int section)
{
    if (!project || section < 0 || section >= Sections(project))
        return;
    // The section's first visible track supplies the view whose extent the bar shows; with no such
    // track nothing is drawn.
    if (SampleInfo* t = GetProjektSample(project, project->pi_VisibleStartChannels[section]))
        DrawSectionScrollBar(project, t, &t->si_DisplayViews[section], &project->pi_TimeRulers[section], 0, section);
}

void DrawTrackFrame(ProjektInfo* project, TrackSectionView* view)
{
    if (!project || !view || !(ProjektObjectDef(project) & OD_FRAME))
        return;
    if (view->tsv_Width <= 0 || view->tsv_Height <= 0)
        return;
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    // A stereo wave shown in two halves gets a frame around each half. The decision rests on the
    // project's first track, not on the track that owns the view.
    if (project->pi_Kind == PK_WAVE && first && (first->si_Flags & MEM_STEREO)
        && (ProjektObjectDef(project) & OD_STEREOINTWO)) {
        TrackSectionView upper = *view;
        upper.tsv_Height = view->tsv_Height / 2;
        TrackSectionView lower = upper;
        // Both halves use the same rounded height: a view 101 high gives two of 50, the lower one
        // starting 50 below the top.
        lower.tsv_Top += view->tsv_Height / 2;
        ViewDC dc(project);
        if (!dc)
            return;
        for (TrackSectionView* v : {&upper, &lower}) {
            const int32_t x = v->tsv_Left, y = v->tsv_Top, w = v->tsv_Width, h = v->tsv_Height;
            // Below six pixels of height the light edges are drawn black too, so a very flat view
            // has a frame of one colour.
            const COLORREF light = h < 6 ? 0 : RGB(255, 255, 255);
            LineInColour(dc.get(), project, light, {{x + w, y - 1}, {x + w, y + h + 2}, {x - 1, y + h + 2}});
            LineInColour(dc.get(), project, 0, {{x - 1, y + h + 2}, {x - 1, y - 1}, {x + w, y - 1}});
        }
        return;
    }
    ViewDC dc(project);
    if (!dc)
        return;
    const int32_t x = view->tsv_Left, y = view->tsv_Top, w = view->tsv_Width, h = view->tsv_Height;
    const COLORREF light = h < 6 ? 0 : RGB(255, 255, 255);
    // The right and bottom edges come first and the black left and top edges second, so black wins
    // where the two lines meet.
    LineInColour(dc.get(), project, light, {{x + w, y - 1}, {x + w, y + h + 2}, {x - 1, y + h + 2}});
    LineInColour(dc.get(), project, 0, {{x - 1, y + h + 2}, {x - 1, y - 1}, {x + w, y - 1}});
}

// Draws a button from its fields: an image if there is one for its state, otherwise a coloured
// face with raised or sunken edges, and the label on top of either. A button without width or
// height counts as not laid out and is skipped. Slider and scroll bar knobs are drawn through here
// as well, as temporary buttons without label or image.
void DrawWindowButton(WindowButton* b, CDC* dc, ProjektInfo* project)
{
    if (!b || !dc || b->wb_Width <= 0 || b->wb_Height <= 0)
        return;
    // Only the lowest bit of wb_State means pressed, the same bit that ToggleWindowButton flips.
    const bool pressed = b->wb_State & 1;
    const int32_t x = b->wb_X, y = b->wb_Y, w = b->wb_Width, h = b->wb_Height;
    CDIB* image = pressed ? b->wb_PressedImage : b->wb_Image;
    if (image && image->HasImage()) {
        image->Draw(dc, x, y);
    } else if (!pressed) {
        FillColorRect(project, dc, x + 1, y + 1, x + w, y + h, b->wb_Colour);
        // Keeps a very narrow knob visible. With w = 1 the outer edge is 3 pixels wide and the
        // inner one 3 - 2 = 1, where w + 1 would have left the inner one with no width.
        const int32_t outer = std::max(w + 1, 3);
        Oriented3dRect(dc, project, x, y, outer, h + 1, RGB(255, 255, 255), 0);
        Oriented3dRect(dc, project, x + 1, y + 1, outer - 2, h - 1, b->wb_Colour, kGrey);
    } else {
        FillColorRect(project, dc, x + 1, y + 1, x + w, y + h, b->wb_PressedColour);
        // A pressed face has its dark edges at the top and left and its light ones at the right
        // and bottom, the reverse of the raised face, which makes it look sunken.
        Oriented3dRect(dc, project, x, y, w + 1, h + 1, 0, RGB(255, 255, 255));
        Oriented3dRect(dc, project, x + 1, y + 1, w - 1, h - 1, kGrey, b->wb_PressedColour);
    }
    // Labels that start with a run of blanks are captions of their switch; they are fitted to
    // any face tall enough for a small font.
    const bool caption = b->wb_Label[0] == ' ' && b->wb_Label[1] == ' ';
    if ((h > 13 || (caption && h > 8)) && b->wb_Label[0]) {
        dc->SetBkMode(TRANSPARENT);
        const CFont* font = ProgramFontForDrawing();
        // A label that leaves its button (a small header button under a large program font) is
        // centred and, where it still does not fit, drawn smaller; the one blank the device
        // buttons' texts start with (" M1", " R1") is not drawn when the text is fitted.
        CFont smaller;
        int32_t at = x + 7;
        const char* label = b->wb_Label;
        if (!caption && !IsVerticalProjekt(project)) {
            QFont f = font->m_font;
            const char* shown = label[0] == ' ' ? label + 1 : label;
            const QString text = QString::fromUtf8(shown);
            // The white copy one pixel right of the black one, and a glyph's ink a pixel past
            // its advance, count too.
            // Text taller than the button (drawn from y + 1 down) runs out below it.
            int width = QFontMetrics(f).horizontalAdvance(QString::fromUtf8(label));
            // The unfitted text starts at x + 7. For w = 30 a width of 21 gives 31, which is too
            // much, so the leading blank goes; if 19 pixels remain they fit, and the text starts
            // at x + (30 - 19) / 2 = x + 5 without getting smaller, provided its height fits too.
            if (8 + width + 2 > w || QFontMetrics(f).height() + 1 > h) {
                label = shown;
                width = QFontMetrics(f).horizontalAdvance(text);
                int pixels = QFontMetrics(f).height();
                // The size goes down one pixel at a time and stops at 7 whether the text fits or
                // not, so the loop ends even for a very long label or a tiny button.
                while ((width + 2 > w || QFontMetrics(f).height() + 1 > h) && pixels > 7) {
                    f.setPixelSize(--pixels);
                    width = QFontMetrics(f).horizontalAdvance(text);
                }
                smaller.m_font = f;
                smaller.m_valid = true;
                font = &smaller;
                at = x + std::max<int32_t>(1, (w - width) / 2);
            }
        } else if (caption && !IsVerticalProjekt(project)) {
            // A caption's blanks would carry it past its switch into the CD marker bar's
            // "Track" and "SubIndex" labels: it is written on the switch's face instead,
            // centred and taken down until it fits the face.
            while (*label == ' ')
                ++label;
            const QString text = QString::fromUtf8(label);
            // The height is settled first and the width in the loop below. The text may take w - 5
            // pixels, 35 on a button 40 wide, unless the limit of 7 pixels is reached first.
            smaller = ProgramFontFitting(h - 2);
            QFont& f = smaller.m_font;
            int pixels = QFontMetrics(f).height();
            while (QFontMetrics(f).horizontalAdvance(text) + 3 > w - 2 && pixels > 7)
                f.setPixelSize(--pixels);
            font = &smaller;
            at = x + std::max<int32_t>(1, (w - QFontMetrics(f).horizontalAdvance(text)) / 2);
        }
        dc->SelectObject(font);
        // A vertical project gets the label as it stands, with its blanks, in the program font and
        // in white only; none of the fitting above applies.
        if (IsVerticalProjekt(project)) {
            dc->SetTextColor(RGB(255, 255, 255));
            OrientedTextOut(dc, project, x, y + 2, b->wb_Label, -1);
        } else {
            // The white copy goes down first, one pixel right and below, and the black one over
            // it. In the opposite order the white would cover parts of the black letters.
            dc->SetTextColor(RGB(255, 255, 255));
            OrientedTextOut(dc, project, at + 1, y + 2, label, -1);
            dc->SetTextColor(0);
            OrientedTextOut(dc, project, at, y + 1, label, -1);
        }
        // The fitted font is a local object, so the drawing context must be given the program font
        // again before this function returns.
        if (font == &smaller)
            dc->SelectObject(ProgramFontForDrawing());
    }
}

void RedrawWindowButton(ProjektInfo* project, WindowButton* button)
{
    ViewDC dc(project);
    if (dc)
        DrawWindowButton(button, dc.get(), project);
}

void ToggleWindowButton(ProjektInfo* project, WindowButton* button)
{
    if (!button)
        return;
    // Flips the pressed bit and leaves the other state bits alone, then shows the new state at
    // once.
    button->wb_State ^= 1;
    RedrawWindowButton(project, button);
}

void DrawVipWindowButtons(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_VIP || !(ProjektObjectDef(project) & OD_HEADERS))
        return;
    ViewDC dc(project);
    if (!dc)
        return;
    for (int k = 0; k < 4; ++k) {
        // The eight memory buttons are drawn in pairs from one array, 0 with 4, 1 with 5 and so
        // on.
        DrawWindowButton(&project->pi_MemoryButtons[k], dc.get(), project);
        DrawWindowButton(&project->pi_MemoryButtons[k + 4], dc.get(), project);
    }
    DrawWindowButton(&project->pi_MultiCardSwitch, dc.get(), project);
    DrawWindowButton(&project->pi_MarkerLockButton, dc.get(), project);
}

// Gives the row height for the info line from the program font, two pixels more than the font
// needs but at least 15: a height of 12 gives 15 and one of 18 gives 20.
int32_t InfoLineRows()
{
    return std::max<int32_t>(15, QFontMetrics(ProgramFontForDrawing()->m_font).height() + 2);
}

// Paints the slider's well, then the knob for the value, then the label beside it. The frame lines
// are drawn only on request, so a drag step can repaint the inside alone. A slider without height
// is not shown and is skipped.
void DrawWindowSlider(ProjektInfo* project, WindowButton* s, int32_t value, int frame)
{
    if (!project || !s || s->wb_Height <= 0)
        return;
    ViewDC dc(project);
    if (!dc)
        return;
    const int32_t x = s->wb_X, y = s->wb_Y, w = s->wb_Width, h = s->wb_Height;
    FillColorRect(project, dc.get(), x - 1, y - 1, x + w + 3, y + h + 2, kLightGrey);
    if (frame) {
        LineInColour(dc.get(), project, RGB(255, 255, 255), {{x + w + 3, y - 2}, {x + w + 3, y + h + 2}, {x - 2, y + h + 2}});
        LineInColour(dc.get(), project, 0, {{x - 2, y + h + 2}, {x - 2, y - 2}, {x + w + 3, y - 2}});
    }
    // This has to come before the knob fields and wb_Value are read below, so that they belong to
    // the value being drawn.
    PlaceSliderKnob(s, value);
    // An empty project shows the well and the label but no knob.
    if (project->pi_Length != 0) {
        WindowButton knob = {};
        knob.wb_X = s->wb_KnobLeft;
        knob.wb_Width = s->wb_KnobWidth;
        knob.wb_Y = y;
        knob.wb_Height = h;
        // A darker knob marks a slider that stands at its default value.
        knob.wb_Colour = s->wb_Value == s->wb_Default ? kGrey : kLightGrey;
        DrawWindowButton(&knob, dc.get(), project);
    }
    if (!IsVerticalProjekt(project)) {
        // The label stays inside the slider's frame: a large program font is taken down for it.
        const int32_t at = s->wb_KnobLeft < x + (w - s->wb_KnobWidth) / 2 ? x + w - 60 : x;
        CFont fitting = ProgramFontFitting(h + 3);
        const QFontMetrics fm(fitting.m_font);
        QString text = QString::fromUtf8(s->wb_Label);
        // Characters are cut from the end until the text is narrower than the 60 pixels set aside
        // for it above.
        while (!text.isEmpty() && fm.horizontalAdvance(text) >= 60)
            text.chop(1);
        const QByteArray bytes = text.toUtf8();
        dc->SelectObject(&fitting);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        OrientedTextOut(dc.get(), project, at + 1, y - 1, bytes.constData(), bytes.size());
        dc->SetTextColor(0);
        OrientedTextOut(dc.get(), project, at, y - 2, bytes.constData(), bytes.size());
        // The fitted font is about to be destroyed, so it must not stay selected.
        dc->SelectObject(ProgramFontForDrawing());
    }
}

// Draws the header of one track in a VIP project: number, buttons, meters, name and the two
// sliders. How much of it appears depends on the view's height beyond the first header element. A
// first element less than 5 high means there is no room for a header at all.
void DrawTrackHeader(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t trackNumber)
{
    if (!project || !track || !view || project->pi_Kind != PK_VIP)
        return;
    const uint32_t def = ProjektObjectDef(project);
    if (!(def & OD_HEADERS))
        return;
    WindowButton* e = track->si_HeaderElements;
    if (e[0].wb_Height < 5)
        return;
    ViewDC dc(project);
    if (!dc)
        return;
    // The right track of a linked pair has no number or buttons of its own, but its meters, name
    // and sliders are still drawn.
    const bool secondOfPair = (track->si_Flags & MEM_RIGHT) && (track->si_TrackFlags & 0x8000);
    int32_t offset = 0;
    if (!secondOfPair) {
        char number[16];
        std::snprintf(number, sizeof number, "%ld", static_cast<long>(trackNumber + 1));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(0);
        OrientedTextOut(dc.get(), project, e[0].wb_X - 20, e[0].wb_Y + 1, number, -1);
        const bool pair = (track->si_Flags & (MEM_LEFT | MEM_RIGHT)) != 0;
        for (int k = 0; k < kTrackHeaderElements; ++k) {
            // The second element is drawn only for a track flagged as left or right.
            if (k == 1 && !pair)
                continue;
            DrawWindowButton(&e[k], dc.get(), project);
        }
    }
    // With an element 14 high, a view of 90 leaves 76, enough for meters and name; a view of 80
    // leaves 66, enough for the meters only.
    const int32_t spare = view->tsv_Height - e[0].wb_Height;
    if ((def & OD_PEAKMETER) && spare > 10) {
        DrawHeaderMeters(project, track, trackNumber, dc.get());
        // Moves the name down by 18 pixels when the meters have been drawn.
        offset = 18;
    }
    if (spare > 72 && !(def & OD_VERTICAL))
        DrawFittedText(project, dc.get(), e[0].wb_X - 19, track->si_PanSlider.wb_Y + offset, track->si_TrackName, 100, 0,
                       0, 0);
    FormatTrackVolumeLabel(project, track);
    DrawWindowSlider(project, &track->si_VolumeSlider, track->si_Volume, 1);
    FormatTrackPanLabel(project, track);
    DrawWindowSlider(project, &track->si_PanSlider, track->si_Pan, 1);
}

// Carries out one mouse move of a slider drag. It returns 0 when no drag is running or the dragged
// track is no longer in this project, and 1 when the step was applied.
int DragTrackSlider(ProjektInfo* project, int32_t x)
{
    if (!SliderDrag.sd_Slider || !SliderDrag.sd_Track || TrackIndexOf(project, SliderDrag.sd_Track) < 0)
        return 0;
    SampleInfo* track = SliderDrag.sd_Track;
    const int32_t value = SliderDragStep(&SliderDrag, x);
    // The move changes the track's level or pan, its curve of it when that is on, and a linked
    // partner's level and volume curve: only these are compared with the file (the view's step
    // of a slider drag compares nothing of itself).
    NoteTrackMaybeChanged(project, track, true);
    // Only a volume drag reaches the linked partner, so a pan drag notes nothing for it. Both
    // notes are made before any value changes.
    if (SliderDrag.sd_Slider != &track->si_PanSlider && (track->si_TrackFlags & kTrackLinked))
        NoteTrackMaybeChanged(project, GetLinkedTrack(track), true);
    // The curve follows the slider as an inverted figure: out at its old values, in at the
    // new ones; the release redraws the track.
    // The mixer's fader or pan control follows the slider.
    if (SliderDrag.sd_Slider == &track->si_PanSlider) {
        // An XOR figure disappears only if exactly the same one is drawn again. So this call must
        // come before the pan and the curve change, and the second one after both; a change
        // outside the pair would leave traces on screen.
        XorDrawRubberBands(project, track, 1, nullptr);
        track->si_Pan = value;
        SetTrackPanControl(project, track, TrackIndexOf(project, track));
        FormatTrackPanLabel(project, track);
        RescaleVolumeCurve(track, track->si_Pan, 1);
        XorDrawRubberBands(project, track, 1, nullptr);
        DrawWindowSlider(project, &track->si_PanSlider, track->si_Pan, 0);
        return 1;
    }
    // The old level is kept because the partner's new level is worked out from the dragged track's
    // old and new values.
    const int32_t old = track->si_Volume;
    XorDrawRubberBands(project, track, 0, nullptr);
    track->si_Volume = value;
    SetTrackFaderControl(project, track, TrackIndexOf(project, track));
    FormatTrackVolumeLabel(project, track);
    DrawWindowSlider(project, &track->si_VolumeSlider, track->si_Volume, 0);
    RescaleVolumeCurve(track, track->si_Volume, 0);
    XorDrawRubberBands(project, track, 0, nullptr);
    if (track->si_TrackFlags & kTrackLinked) {
        if (SampleInfo* partner = GetLinkedTrack(track)) {
            const WindowButton& ps = partner->si_VolumeSlider;
            // A partner whose slider has no range yet, for instance with both limits 0, gets the
            // fixed limits below in place of its slider's.
            const bool laidOut = ps.wb_Max > ps.wb_Min;
            // The partner's curve needs its own pair of XOR calls around its own change.
            XorDrawRubberBands(project, partner, 0, nullptr);
            partner->si_Volume = LinkedTrackVolume(old, value, partner->si_Volume, laidOut ? ps.wb_Min : -32768,
                                                   laidOut ? ps.wb_Max : 98303);
            FormatTrackVolumeLabel(project, partner);
            DrawWindowSlider(project, &partner->si_VolumeSlider, partner->si_Volume, 0);
            RescaleVolumeCurve(partner, partner->si_Volume, 0);
            XorDrawRubberBands(project, partner, 0, nullptr);
        }
    }
    return 1;
}

// Ends the drag and replaces the XOR drawing with a normal redraw of the track and its linked
// partner. Returns 1 if a drag was running, even when its track has since left the project.
int EndSliderDrag(ProjektInfo* project)
{
    if (!SliderDrag.sd_Slider)
        return 0;
    SampleInfo* track = SliderDrag.sd_Track;
    // Cleared before the redraw, with the track pointer saved above. The test that follows only
    // compares that pointer, so a track that is gone is not read.
    SliderDrag = {};
    if (TrackIndexOf(project, track) >= 0) {
        RedrawTrack(project, track);
        if (track->si_TrackFlags & kTrackLinked)
            if (SampleInfo* partner = GetLinkedTrack(track))
                RedrawTrack(project, partner);
    }
    return 1;
}

void DrawScrollBars(ProjektInfo* project)
{
    if (!project)
        return;
    for (int s = 0; s < Sections(project); ++s) {
        SampleInfo* t = GetProjektSample(project, project->pi_VisibleStartChannels[s]);
        if (!t)
            continue;
        DrawSectionScrollBar(project, t, &t->si_DisplayViews[s], &project->pi_TimeRulers[s], 0, s);
        DrawSectionScrollBar(project, t, &t->si_DisplayViews[s], &project->pi_ValueRulers[s], 1, s);
    }
}

// Draws one scroll bar, horizontal for time or vertical for values. The bar is itself a view: it
// is given the whole range as its scale, and the part that the track's view shows is then mapped
// through it to get the knob's two ends.
void DrawSectionScrollBar(ProjektInfo* project, SampleInfo* firstTrack, TrackSectionView* view,
                          TrackSectionView* bar, int vertical, int section)
{
    if (!project || !firstTrack || !view || !bar || bar->tsv_Height <= 2 || bar->tsv_Width <= 2)
        return;
    ViewDC dc(project);
    if (!dc)
        return;
    const int32_t x = bar->tsv_Left, y = bar->tsv_Top, w = bar->tsv_Width, h = bar->tsv_Height;
    {
        QRect well(x - 2, y - 2, w + 6, h + 5);
        if (IsVerticalProjekt(project))
            well = QRect(well.top(), well.left(), well.height(), well.width());
        TileBackground(project, dc.get(), well);
        LineInColour(dc.get(), project, RGB(255, 255, 255), {{x + w + 3, y - 2}, {x + w + 3, y + h + 2}, {x - 2, y + h + 2}});
        LineInColour(dc.get(), project, 0, {{x - 2, y + h + 2}, {x - 2, y - 2}, {x + w + 3, y - 2}});
    }
    WindowButton knob = {};
    knob.wb_Colour = kTeal;
    if (vertical) {
        int32_t y1, y2;
        if (project->pi_Kind == PK_VIP) {
            // In a VIP project the vertical scale counts tracks, turned round so that the first
            // one is at the top. With pi_Mode 8 and tracks 2 to 5 visible, the ends are at 6 and 3
            // on a scale from 8 down to 0.
            bar->tsv_TopValue = static_cast<float>(project->pi_Mode);
            bar->tsv_BottomValue = 0;
            y1 = ValueToPixel(bar, project->pi_Mode - project->pi_VisibleStartChannels[section]);
            y2 = ValueToPixel(bar, project->pi_Mode - project->pi_VisibleEndChannels[section]);
        } else {
            bar->tsv_TopValue = static_cast<float>(firstTrack->si_MaxValue);
            bar->tsv_BottomValue = static_cast<float>(firstTrack->si_MinValue);
            y1 = ValueToPixel(bar, static_cast<int32_t>(view->tsv_TopValue));
            y2 = ValueToPixel(bar, static_cast<int32_t>(view->tsv_BottomValue));
        }
        knob.wb_X = x;
        knob.wb_Width = w;
        // The smaller end becomes the top, so the knob has a positive height whichever way the
        // values run.
        knob.wb_Y = std::min(y1, y2);
        knob.wb_Height = std::abs(y2 - y1);
        DrawWindowButton(&knob, dc.get(), project);
        return;
    }
    bar->tsv_TopValue = 16000;
    bar->tsv_BottomValue = -16000;
    bar->tsv_FirstSample = 0;
    int32_t length = project->pi_Length != 0 ? project->pi_Length : 16000;
    // Here the bar's length is the first track's object count, not the project's length.
    if (ProjektObjectDef(project) & OD_SIDEBYSIDE)
        length = firstTrack->si_ObjectCount;
    bar->tsv_LastSample = length;
    int32_t x1 = SampleToPixel(bar, view->tsv_FirstSample);
    int32_t x2 = SampleToPixel(bar, view->tsv_LastSample);
    if (x2 - x1 < 8) {
        // The knob is kept at least 8 pixels wide. If it came out at 3, then 5 are missing: both
        // ends are mapped again with that amount taken into account, and the right end is moved
        // out by 5.
        const int32_t missing = 8 - (x2 - x1);
        x1 = SampleToPixelInWidth(bar, view->tsv_FirstSample, missing);
        x2 = SampleToPixelInWidth(bar, view->tsv_LastSample, missing) + missing;
    }
    if (project->pi_Length != 0) {
        knob.wb_X = x1;
        knob.wb_Width = x2 - x1;
        knob.wb_Y = y;
        knob.wb_Height = h;
        DrawWindowButton(&knob, dc.get(), project);
    }
    char text[kPositionTextChars];
    FormatTimeCode(project, view->tsv_LastSample - view->tsv_FirstSample, text);
    // The visible duration is written where 51 pixels are free: on the knob, else to its right,
    // else to its left. A knob 30 wide that ends at 200 in a bar ending at 260 leaves 58 on the
    // right, so the text goes there. If no place is wide enough it is left out.
    if (x2 - x1 >= 51)
        DrawFittedText(project, dc.get(), x1 + 2, y - 2, text, x2 - x1 - 2, 0, 0, 0);
    else if (x + w - (x2 + 2) >= 51)
        DrawFittedText(project, dc.get(), x2 + 2, y - 2, text, x + w - x2 - 2, 0, 0, 0);
    else if (x1 - (view->tsv_Left + 2) >= 51)
        DrawFittedText(project, dc.get(), view->tsv_Left + 2, y - 2, text, x1 - view->tsv_Left - 2, 0, 0, 0);
}

// Draws the video pictures of a VIP project: bit 0x20 of pi_VideoFlags turns on the strip and 0x40
// the two single frames. The caller can leave out the strip with a zero argument, and either frame
// by passing -1 as its position.
void DrawVideoFrameStrip(ProjektInfo* project, int strip, int32_t a, int32_t b)
{
    if (!project || project->pi_Kind != PK_VIP || !(project->pi_VideoFlags & 0x60))
        return;
    // Every area maps its x through the first track's view of the first section.
    SampleInfo* first = GetProjektSample(project, 0);
    const TrackSectionView* view = first ? &first->si_DisplayViews[0] : nullptr;
    ViewDC dc(project);
    if (!dc)
        return;
    const uint32_t flags = project->pi_VideoFlags;
    if ((flags & 0x20) && strip) {
        // Right and bottom are edges, not the last pixels, so the width is simply their
        // difference. The grey goes down first, and the frames are drawn over it.
        const ViewRect& s = project->pi_VideoStrip;
        dc->GetPainter()->fillRect(QRect(s.vr_Left, s.vr_Top, s.vr_Right - s.vr_Left, s.vr_Bottom - s.vr_Top),
                                   QColor(64, 64, 64));
        DrawVideoFrames(dc.get(), project, view, -1, s.vr_Left, s.vr_Top, s.vr_Right, s.vr_Bottom);
    }
    if (flags & 0x40) {
        const ViewRect& fa = project->pi_VideoFrameA;
        const ViewRect& fb = project->pi_VideoFrameB;
        if (a != -1)
            DrawVideoFrames(dc.get(), project, view, a, fa.vr_Left, fa.vr_Top, fa.vr_Right, fa.vr_Bottom);
        if (b != -1)
            DrawVideoFrames(dc.get(), project, view, b, fb.vr_Left, fb.vr_Top, fb.vr_Right, fb.vr_Bottom);
    }
}
