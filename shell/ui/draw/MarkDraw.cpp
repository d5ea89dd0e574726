// The range, cursors and markers of a project window, and its info line.
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/ToolWindows.h"

#include "cd/CDMarkers.h"
#include "cd/ui/MediaPlayer.h"
#include "edit/MultiRecord.h"
#include "engine/display/PositionText.h"
#include "shell/InfoLine.h"
#include "shell/ProjektLayout.h"
#include "shell/RangeInfo.h"
#include "store/Settings.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

#include <QFontInfo>
#include <QPainter>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The info line's text, shared by the three info operations.
char InfoLine[kInfoLineChars];

// The rows the info line takes from the top: 15 as laid out, or the text's height with its
// shadow where the view's font is taller, so a shorter line covers every pixel of the last one.
int32_t InfoLineThickness(CDC* dc)
{
    int32_t thick = 15;
    if (QPainter* p = dc->GetPainter())
        thick = std::max<int32_t>(thick, QFontMetrics(p->font()).height() + 2);
    return thick;
}

// The strip the info line is drawn in.
QRect InfoStrip(const ProjektInfo* project, CDC* dc, int32_t width)
{
    const int32_t thick = InfoLineThickness(dc);
    return IsVerticalProjekt(project) ? QRect(0, 0, std::max<int32_t>(18, thick), 300) : QRect(0, 0, width, thick);
}

// Clears the info line for its next text. With tracks running down the window the strip is the
// column along the window's left edge, yet the text still runs across the window: oriented
// output swaps only where it starts, (5, 1) becoming (1, 5). The rows that text takes, four
// lower than across, are cleared as well, or a changed text is drawn over the old one's ink.
void TileInfoStrip(const ProjektInfo* project, CDC* dc, int32_t width)
{
    TileBackground(project, dc, InfoStrip(project, dc, width));
    if (IsVerticalProjekt(project))
        TileBackground(project, dc, QRect(0, 0, width, InfoLineThickness(dc) + 4));
}

bool IsWaveOrVip(const ProjektInfo* project)
{
    return IsWave(project) || IsVip(project);
}

SampleInfo* FirstVisibleTrack(ProjektInfo* project, int section)
{
    return GetProjektSample(project, project->pi_VisibleStartChannels[section]);
}

int Sections(const ProjektInfo* project)
{
    return std::clamp(project->pi_Displays, 1, 3);
}

int32_t MarkerLine(const ProjektInfo* project, const TrackSectionView* view)
{
    return view->tsv_Top - (project->pi_GridShown ? kMarkerBarHeight : 2);
}

// The CD numbers of a marker bar start 35 rows above its line, and everything they draw must
// end above the markers' flags (10 rows above the line), in the strip the bar clears.
constexpr int32_t kCDNumberTop = 35;
constexpr int32_t kCDNumberRows = kCDNumberTop - 10;
// The subindex number's distance below the track number where the font leaves room for it.
constexpr int32_t kCDNumberStep = 10;

struct CDNumberPlace {
    CFont font;
    int32_t step;
};

// The font of the CD numbers and the distance of the subindex number below the track number:
// the digits' ink (they have no descenders) and one clear row between the two numbers, with a
// row to spare for the edge the smoothing adds. The program font is taken down until both
// numbers fit above the flags; the standard font keeps the 10 rows it always had.
CDNumberPlace PlaceCDNumbers()
{
    CDNumberPlace place{{}, kCDNumberStep};
    QFont& f = place.font.m_font;
    f = ProgramFontForDrawing()->m_font;
    place.font.m_valid = true;
    for (int pixels = QFontInfo(f).pixelSize();; f.setPixelSize(--pixels)) {
        const QFontMetrics fm(f);
        const QRect ink = fm.tightBoundingRect(QStringLiteral("0123456789P"));
        place.step = std::max(kCDNumberStep, ink.height() + 2);
        if (place.step + fm.ascent() + ink.bottom() < kCDNumberRows || pixels <= 7)
            return place;
    }
}

} // namespace

void DrawRangeRect(ProjektInfo* project, int32_t trackIndex, TrackSectionView* view, const RangeInfo* range)
{
    PixelRect r;
    if (RangeViewRect(project, trackIndex, view, range, &r))
        InvertViewRect(project, r.x1, r.y1, r.x2, r.y2);
}

void InvertRangeDelta(ProjektInfo* project, int32_t ox1, int32_t oy1, int32_t ox2, int32_t oy2, int32_t nx1,
                      int32_t ny1, int32_t nx2, int32_t ny2)
{
    if (oy1 == ny1 && oy2 == ny2) {
        if (ox1 != nx1)
            InvertViewRect(project, std::min(ox1, nx1), oy1, std::max(ox1, nx1) - 1, oy2);
        if (ox2 != nx2)
            InvertViewRect(project, std::min(ox2, nx2) + 1, oy1, std::max(ox2, nx2), oy2);
    } else if (ox1 == nx1 && ox2 == nx2 && oy2 == ny2) {
        InvertViewRect(project, ox1, std::min(oy1, ny1), ox2, std::max(oy1, ny1) - 1);
    } else if (ox1 == nx1 && ox2 == nx2 && oy1 == ny1) {
        InvertViewRect(project, ox1, std::min(oy2, ny2) + 1, ox2, std::max(oy2, ny2));
    } else {
        InvertViewRect(project, ox1, oy1, ox2, oy2);
        InvertViewRect(project, nx1, ny1, nx2, ny2);
    }
}

void DrawCursorLine(ProjektInfo* project, TrackSectionView* view, int32_t position, CDC* dc)
{
    if (!project || !view || !dc)
        return;
    if (position < view->tsv_FirstSample || position > view->tsv_LastSample)
        return;
    const int32_t x = SampleToPixel(view, position);
    OrientedMoveTo(dc, project, x, view->tsv_Top);
    OrientedLineTo(dc, project, x, view->tsv_Top + view->tsv_Height + 1);
}

void XorPlayCursor(ProjektInfo* project, int32_t position)
{
    ViewDC dc(project);
    if (!dc || position < 0)
        return;
    dc->SetROP2(R2_NOT);
    for (int s = 0; s < Sections(project); ++s)
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
            if (IsTrackVisibleInSection(project, t, s))
                DrawCursorLine(project, &t->si_DisplayViews[s], position, dc.get());
}

void DrawPositionLinesXor(ProjektInfo* project, int32_t a, int32_t b)
{
    ViewDC dc(project);
    if (!dc)
        return;
    dc->SetROP2(R2_NOT);
    for (int s = 0; s < Sections(project); ++s)
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
            if (IsTrackVisibleInSection(project, t, s)) {
                DrawCursorLine(project, &t->si_DisplayViews[s], a, dc.get());
                DrawCursorLine(project, &t->si_DisplayViews[s], b, dc.get());
            }
}

void RedrawMarkerBar(ProjektInfo* project)
{
    if (!IsWaveOrVip(project))
        return;
    for (int s = 0; s < Sections(project); ++s)
        if (SampleInfo* t = FirstVisibleTrack(project, s))
            DrawMarkerBar(project, &t->si_DisplayViews[s]);
}

void DrawMarkerFlag(ProjektInfo* project, int32_t x, int32_t y, COLORREF colour)
{
    ViewDC dc(project);
    if (!dc)
        return;
    CPen pen(PS_SOLID, 1, colour);
    const CPen* old = dc->SelectObject(&pen);
    DrawLine(dc.get(), x, y - 10, x, y - 1, project);
    DrawLine(dc.get(), x - 1, y - 10, x - 1, y - 5, project);
    dc->SelectObject(old);
}

void XorMarkerFlag(ProjektInfo* project, int32_t x, int32_t y)
{
    ViewDC dc(project);
    if (!dc)
        return;
    dc->SetROP2(R2_NOT);
    DrawLine(dc.get(), x, y - 10, x, y - 1, project);
    DrawLine(dc.get(), x - 1, y - 10, x - 1, y - 5, project);
}

void XorMarkerFlagsAt(ProjektInfo* project, int32_t a, int32_t b)
{
    if (!project)
        return;
    for (int s = 0; s < Sections(project); ++s) {
        SampleInfo* t = FirstVisibleTrack(project, s);
        if (!t)
            continue;
        TrackSectionView* view = &t->si_DisplayViews[s];
        const int32_t y = MarkerLine(project, view);
        for (int32_t p : {b, a})
            if (p >= view->tsv_FirstSample && p <= view->tsv_LastSample)
                XorMarkerFlag(project, SampleToPixel(view, p), y);
    }
}

void DrawMarkerBar(ProjektInfo* project, TrackSectionView* view)
{
    if (!project || !view)
        return;
    // Punch markers dragged past each other swap roles before they are drawn: "PI" always
    // comes first.
    if (IsVip(project))
        OrderPunchMarkers(project);
    ViewDC dc(project);
    if (!dc)
        return;
    const int32_t y = MarkerLine(project, view);
    const bool cd = CountCDMarkers(project) > 0;
    QRect strip(QPoint(view->tsv_Left - 3, y - (cd ? 35 : 13)), QPoint(view->tsv_Left + view->tsv_Width + 8, y + 1));
    if (IsVerticalProjekt(project))
        strip = QRect(strip.top(), strip.left(), strip.height(), strip.width());
    TileBackground(project, dc.get(), strip);
    const CDNumberPlace numbers = cd ? PlaceCDNumbers() : CDNumberPlace{{}, kCDNumberStep};
    auto number = [&](int32_t x, int32_t row, const char* text, COLORREF colour) {
        DrawColoredText(project, x, row, text, colour, &numbers.font);
    };
    for (PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        const int32_t pos = m->pl_From;
        if (pos < view->tsv_FirstSample || pos > view->tsv_LastSample)
            continue;
        const int32_t x = SampleToPixel(view, pos);
        COLORREF colour = 0;
        const bool track = IsCDTrackMarker(m);
        const bool sub = IsCDSubIndexMarker(m);
        const bool pause = IsCDPauseMarker(m);
        if (track)
            colour = RGB(255, 0, 0);
        if (sub)
            colour = 0;
        if (pause)
            colour = RGB(0, 0, 255);
        if (m->pl_ObjFlags & (CURSOR_PUNCHIN | CURSOR_PUNCHOUT))
            colour = RGB(0, 0x80, 0);
        DrawMarkerFlag(project, x, y, colour);
        const PlayListEntry* next = ListNext(m);
        const int32_t endPos = next ? std::min(next->pl_From, view->tsv_LastSample) : view->tsv_LastSample;
        const int32_t x2 = SampleToPixel(view, endPos);
        char text[16];
        if (pause) {
            number(x - 3, y - kCDNumberTop, "P", colour);
            continue;
        }
        if (track || sub) {
            std::snprintf(text, sizeof text, "%ld", static_cast<long>(m->pl_Top));
            number(x - 3, y - kCDNumberTop, text, colour);
        }
        if (sub) {
            std::snprintf(text, sizeof text, "%ld", static_cast<long>(m->pl_Bottom));
            number(x - 3, y - kCDNumberTop + numbers.step, text, colour);
        }
        char name[kPlNameChars + 1];
        const int keep = std::clamp((x2 - x) / 8, 0, kPlNameChars);
        std::snprintf(name, sizeof name, "%.*s", keep, m->pl_Name);
        DrawFittedTextInView(project, x + 1, y - 15, name, x2 - x + 3, colour, 0);
    }
}

void DrawRangeInfo(ProjektInfo* project, int timeDisplay)
{
    if (!IsWaveOrVip(project) || project->pi_RangeInfo.ri_Left < 0)
        return;
    {
        ViewDC dc(project);
        if (!dc)
            return;
        TileInfoStrip(project, dc.get(), 800);
    }
    const RangeInfo& r = project->pi_RangeInfo;
    FormatRangeInfoText(project, InfoLine);
    if (timeDisplay) {
        const int32_t first = std::min(r.ri_Left, r.ri_Right), last = std::max(r.ri_Left, r.ri_Right);
        UpdateTimeDisplay(project, first, 0);
        UpdateTimeDisplay(project, last - first, 1);
        UpdateTimeDisplay(project, last, 2);
    }
    DrawShadowText(project, 5, 1, InfoLine);
    // The range moved: an open play-along video shows its start.
    SeekVideoToRange(project);
    DrawVideoFrameStrip(project, 0, std::min(r.ri_Left, r.ri_Right), std::max(r.ri_Left, r.ri_Right));
}

void DrawObjectInfo(ProjektInfo* project, PlayListEntry* o, int kind)
{
    if (!IsWaveOrVip(project) || !o)
        return;
    // The time display follows the edge being pulled (start or end, with the length) or, for a
    // move, the whole object.
    if (kind == 1 || kind == 5)
        UpdateTimeDisplay(project, o->pl_Pos, 0);
    if (kind == 1 || kind == 2 || kind == 5)
        UpdateTimeDisplay(project, o->pl_PosEnd - o->pl_Pos, 1);
    if (kind == 2 || kind == 5)
        UpdateTimeDisplay(project, o->pl_PosEnd, 2);
    {
        ViewDC dc(project);
        if (!dc)
            return;
        TileInfoStrip(project, dc.get(), 800);
    }
    FormatObjectInfoText(project, o, kind, InfoLine);
    if (kind == 1 || kind == 2 || kind == 5)
        DrawVideoFrameStrip(project, 0, o->pl_Pos, o->pl_PosEnd);
    DrawShadowText(project, 5, 1, InfoLine);
}

void DrawVolumePanInfo(ProjektInfo* project, PlayListEntry* point, int pan)
{
    if (!IsWaveOrVip(project) || !point)
        return;
    {
        ViewDC dc(project);
        if (!dc)
            return;
        const QRect r = InfoStrip(project, dc.get(), 300);
        FillColorRect(project, dc.get(), r.left(), r.top(), r.right() + 1, r.bottom() + 1,
                      static_cast<COLORREF>(Settings.Window));
    }
    FormatVolumePanInfoText(project, point, pan, InfoLine);
    DrawShadowText(project, 5, 1, InfoLine);
}
