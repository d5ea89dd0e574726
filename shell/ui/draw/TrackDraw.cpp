// Track waveforms: one track in one display section.
#include "shell/ui/draw/ProjektDraw.h"

#include "platform/StringTable.h"
#include "shell/ProjektLayout.h"
#include "store/Settings.h"
#include "shell/WaveColumns.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// Draws the waveform of one track in one display section, or hands a VIP track to DrawObject.
// DrawTrackView splits a stereo track into two half-height views where the display mode asks for
// it; DrawTrackContents fills the background and then picks the empty-track text, the objects, a
// coarser overview level or the sample columns. RedrawInterval and RedrawSampleInterval reuse the
// same path for a stretch of samples, with a narrowed copy of the view and a changed copy of the
// project. The grid comes after the waveform, because the background fill would erase it.
int32_t RecordingRuns = 0;

namespace {

constexpr int IdsEmptyTrack = 61256;    // "LEER"
constexpr int IdsCursorArea = 616;      // "Play-Cursor- und Bereichsmanipulations-Areal"
constexpr int IdsObjectArea = 617;      // "Objekt-Manipulations-Areal"

// Without the mask a stored -1 would equal kNoColour and suppress the drawing; with it the colour
// is white.
COLORREF SettingColour(int32_t value)
{
    return static_cast<COLORREF>(value) & 0xFFFFFF;
}

} // namespace

// The two halves are drawn through copies of the view, so the caller's rectangle stays as it is.
// With height 101 each half gets 50 rows and the lower one starts 50 rows down.
void DrawTrackView(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int firstOfSection,
                   COLORREF waveColour, COLORREF backColour, int marks, int texts, double peakLimit)
{
    if (!project || !track || !view)
        return;
    const uint32_t def = ProjektObjectDef(project);
    if (project->pi_Kind == PK_WAVE && track->si_Channels == 2 && (def & OD_STEREOINTWO)) {
        TrackSectionView upper = *view;
        upper.tsv_Height = view->tsv_Height / 2;
        DrawTrackContents(project, track, &upper, 1, waveColour, backColour, marks, texts, peakLimit, 0);
        TrackSectionView lower = upper;
        lower.tsv_Top += view->tsv_Height / 2;
        // firstOfSection is 0 for the lower half, which keeps ruler labels from being drawn across
        // the upper one.
        DrawTrackContents(project, track, &lower, 0, waveColour, backColour, marks, texts, peakLimit, 1);
        // DrawTrackContents has marked only the copies as drawn; the real view needs its own mark.
        MarkViewDrawn(view);
        return;
    }
    DrawTrackContents(project, track, view, firstOfSection, waveColour, backColour, marks, texts, peakLimit, 0);
}

// Calls itself for overview levels. kNoColour as waveColour leaves out the waveform, as backColour
// it leaves the background untouched.
void DrawTrackContents(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int firstOfSection,
                       COLORREF waveColour, COLORREF backColour, int marks, int texts, double peakLimit,
                       int rightChannel)
{
    if (!project || !track || !view)
        return;
    ViewDC dc(project);
    if (!dc)
        return;
    const uint32_t def = ProjektObjectDef(project);
    // Without OD_BACKGROUND the waveform is black whatever the caller passed, but kNoColour has to
    // survive because it is tested further down.
    if (!(def & OD_BACKGROUND) && waveColour != kNoColour)
        waveColour = 0;
    const WaveBand band = ComputeWaveBand(view, def);
    const int32_t left = view->tsv_Left;
    const int32_t top = view->tsv_Top;
    const int32_t w = view->tsv_Width;
    const int32_t h = view->tsv_Height;
    // Comes before the size test, so a view too small for a waveform is still cleared.
    if (backColour != kNoColour)
        FillColorRect(project, dc.get(), left, top, left + w, top + h + 2, backColour);
    if (h < 3 || w < 3)
        return;

    if (track->si_Length < 1 || project->pi_Length < 1) {
        // The text is held back while a recording runs with FLAG_PUNCH_IN set, and for overview
        // records, whose si_SubLevel is not 0.
        const bool recording = RecordingRuns && (Settings.Flags & FLAG_PUNCH_IN);
        if (track->si_SubLevel == 0 && !recording)
            DrawFittedTextInView(project, left + w / 2 - 16, top + h / 2 - 2, GetStringById(IdsEmptyTrack), w,
                                 RGB(255, 0, 0), 0);
        return;
    }

    if (project->pi_Kind == PK_VIP) {
        const bool split = (Settings.MouseMode & 0x800) != 0;
        // The two hints name the upper and lower mouse areas. They are drawn before the objects,
        // which may cover them.
        if (h > 40 && split && (!(Settings.Flags & 0x1) || (Settings.Flags & 0x2))) {
            const COLORREF c = SettingColour(Settings.BackGround);
            DrawFittedText(project, dc.get(), left, top + h / 2 - 20, GetStringById(IdsCursorArea), w, c, 0, 1);
            DrawFittedText(project, dc.get(), left, top + h / 2, GetStringById(IdsObjectArea), w, c, 0, 1);
        }
        DrawObject(project, track, view, firstOfSection, marks, texts);
        // Drawn after DrawObject so that the dividing line stays on top of the objects.
        if (h > 20 && split) {
            CPen grey(PS_SOLID, 1, RGB(0xA0, 0xA0, 0xA0));
            const CPen* old = dc->SelectObject(&grey);
            DrawLine(dc.get(), left, top + h / 2, left + w, top + h / 2, project);
            dc->SelectObject(old);
        }
        return;
    }

    // Zoomed out: draw from the overview level that has about one peak per pixel.
    if (track->si_SubSample
        && int64_t(view->tsv_LastSample) - view->tsv_FirstSample > int64_t(w) * kOverviewRatio) {
        // One entry of the level stands for kOverviewRatio samples, so both bounds are divided.
        // The call below may descend again: a view of w * kOverviewRatio * kOverviewRatio samples
        // goes down one level, then has exactly w * kOverviewRatio entries and is drawn there.
        TrackSectionView level = *view;
        level.tsv_FirstSample /= kOverviewRatio;
        level.tsv_LastSample /= kOverviewRatio;
        const int32_t grid = project->pi_GridShown;
        // The level's bounds are not sample positions of the track, so a grid drawn inside the
        // nested call would show wrong times. It is switched off there, put back, and drawn below
        // with the real view.
        project->pi_GridShown = 0;
        // The background is already filled, hence kNoColour.
        DrawTrackContents(project, track->si_SubSample, &level, firstOfSection, waveColour, kNoColour, 1, 1,
                          peakLimit, rightChannel);
        project->pi_GridShown = grid;
        // The nested call marked only the local copy.
        MarkViewDrawn(view);
        if (grid)
            DrawScale(project, view, 1, firstOfSection);
        return;
    }
    if (waveColour == kNoColour)
        return;

    std::vector<WaveColumn> columns;
    ComputeWaveColumns(track, view, band, project->pi_Kind == PK_WAVE, rightChannel, (def & OD_STEREOINTWO) != 0,
                       peakLimit, &columns);
    // Gaps are painted in the background colour; in a nested call, which gets kNoColour, that is
    // the one from the settings.
    const COLORREF gapColour = backColour != kNoColour ? backColour : SettingColour(Settings.BackGround);
    CPen wave(PS_SOLID, 1, waveColour & 0xFFFFFF);
    CPen gap(PS_SOLID, 1, gapColour & 0xFFFFFF);
    const CPen* old = dc->SelectObject(&wave);
    for (const WaveColumn& c : columns) {
        if (c.wc_Gap) {
            dc->SelectObject(&gap);
            // The gap line covers the full height one column before wc_X, so it cuts the waveform
            // without touching the column drawn next.
            OrientedMoveTo(dc.get(), project, c.wc_X - 1, top);
            OrientedLineTo(dc.get(), project, c.wc_X - 1, top + h);
            dc->SelectObject(&wave);
        }
        if (c.wc_Draw) {
            OrientedMoveTo(dc.get(), project, c.wc_X, c.wc_Y1);
            OrientedLineTo(dc.get(), project, c.wc_X, c.wc_Y2);
        }
    }
    // These rows are drawn over the finished columns in the gap colour and so cut the waveform
    // horizontally.
    const std::vector<int32_t> rows = ValueStepRows(view, band);
    if (!rows.empty()) {
        dc->SelectObject(&gap);
        for (int32_t y : rows) {
            OrientedMoveTo(dc.get(), project, left, y);
            OrientedLineTo(dc.get(), project, left + w, y);
        }
    }
    dc->SelectObject(old);
    MarkViewDrawn(view);
    if (project->pi_GridShown)
        DrawScale(project, view, 1, firstOfSection);
}

// Redraws samples from..to of one view and keeps the inverted range intact. An interval that only
// touches the view's edge, such as to equal to tsv_FirstSample, draws nothing.
void RedrawSampleInterval(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t from, int32_t to)
{
    if (!project || !track || !view || from >= view->tsv_LastSample || to <= view->tsv_FirstSample)
        return;
    // A stand-in project: the same window and display mode, nothing but this record's samples.
    auto temp = std::make_unique<ProjektInfo>(*project);
    // PK_WAVE leads DrawTrackContents to the waveform branch even in a VIP project, and the length
    // makes its empty test depend on this record alone. The grid is off because it must be drawn
    // for the whole view, not the narrow one.
    temp->pi_Kind = PK_WAVE;
    temp->pi_Length = track->si_Length;
    temp->pi_GridShown = 0;
    TrackSectionView narrow = *view;
    narrow.tsv_Left = SampleToPixel(view, from);
    narrow.tsv_Width = SampleToPixel(view, to) - narrow.tsv_Left;
    // For a view of samples 1000 to 5000 and an interval 500 to 2000 this leaves 1000 to 2000.
    narrow.tsv_FirstSample = std::max(from, view->tsv_FirstSample);
    narrow.tsv_LastSample = std::min(to, view->tsv_LastSample);
    const int32_t index = TrackIndexOf(project, track);
    const COLORREF fore = SettingColour(Settings.ForeGround);
    const COLORREF back = SettingColour(Settings.BackGround);
    if (project->pi_GridShown) {
        // The range is an inversion: the first call takes it off the whole view, and the second
        // puts it back over the new waveform and grid. Without the first, the untouched columns
        // would be inverted twice and lose it.
        DrawRangeRect(project, index, view, &project->pi_RangeInfo);
        DrawTrackView(temp.get(), track, &narrow, 0, fore, back, 1, 1, 1.0);
        DrawScale(project, view, 1, 0);
        DrawRangeRect(project, index, view, &project->pi_RangeInfo);
        return;
    }
    DrawTrackView(temp.get(), track, &narrow, 0, fore, back, 1, 1, 1.0);
    const RangeInfo& r = project->pi_RangeInfo;
    // The range may have been drawn from right to left: 900 to 300 becomes 300 to 900 and then
    // meets an interval of 800 to 1000.
    const int32_t a = std::min(r.ri_Left, r.ri_Right);
    const int32_t b = std::max(r.ri_Left, r.ri_Right);
    // The background fill has erased the inversion in the narrow strip only, so it is restored
    // only there.
    if (a < to && from < b)
        DrawRangeRect(project, index, &narrow, &r);
}

void RedrawInterval(ProjektInfo* project, int32_t from, int32_t to)
{
    if (!project)
        return;
    // The clamp keeps s within 0..2 and gives at least one section even when pi_Displays is 0.
    for (int s = 0; s < std::clamp(project->pi_Displays, 1, 3); ++s) {
        int32_t index = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
            // The end index is exclusive: 2 and 5 show tracks 2, 3 and 4. index therefore has to
            // count hidden tracks too.
            if (index >= project->pi_VisibleStartChannels[s] && index < project->pi_VisibleEndChannels[s])
                RedrawSampleInterval(project, t, &t->si_DisplayViews[s], from, to);
            ++index;
        }
    }
}
