// The time ruler, grid lines and level scales of a project window.
#include "shell/ui/draw/ProjektDraw.h"

#include "shell/ProjektLayout.h"
#include "shell/Ruler.h"
#include "store/Settings.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

// Draws the time ruler, the grid lines and the level labels of one track view into the back
// buffer. DrawScale is the entry: it resets the shared Placement, sends each ruler position
// through DrawRulerTick, which turns it into labels and ticks or lines, and then adds the level
// labels. Wave projects get dB labels with lines inside the view, VIP projects a label column to
// its left. Placement is kept from one tick to the next, so DrawRulerTick counts on the reset in
// DrawScale.
int32_t GridLineStyle = 0;

namespace {

// The label placement of the scale being drawn (reset by every DrawScale).
RulerPlacement Placement;

// The mask drops the top byte, so a stored -1 becomes white (0xFFFFFF) and cannot be taken for
// kNoColour.
COLORREF GridColour()
{
    return static_cast<COLORREF>(Settings.Grid) & 0xFFFFFF;
}

// A client rectangle given in logical coordinates, tiled with the background.
void TileLogical(ProjektInfo* project, CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // In a vertical project the time axis runs down the window, so logical x is client y. The swap
    // must come before the width and height are formed for QRect.
    if (IsVerticalProjekt(project)) {
        std::swap(left, top);
        std::swap(right, bottom);
    }
    TileBackground(project, dc, QRect(left, top, right - left, bottom - top));
}

} // namespace

// The text is the distance of |value| from full scale, 2^(bits-1): with 16 bits both 16384 and
// -16384 give "-6.0 dB". Zero has no logarithm and is written as "0". Values outside the view draw
// nothing.
void DrawLevelLabel(TrackSectionView* view, int32_t value, ProjektInfo* project, int drawLine, CDC* dc, int32_t bits)
{
    const double top = view->tsv_TopValue;
    const double bottom = view->tsv_BottomValue;
    if (value > top || value < bottom || top <= bottom)
        return;
    // Linear, with the top value on the first row: for top 100, bottom -100 and height 200, value
    // 50 lies 50 rows down. The test above has ruled out a zero span.
    const int32_t y = view->tsv_Top + static_cast<int32_t>((top - value) * view->tsv_Height / (top - bottom));
    char text[32];
    if (value == 0)
        std::snprintf(text, sizeof text, "0");
    else
        std::snprintf(text, sizeof text, "%-3.1f dB",
                      -20.0 * std::log10(std::ldexp(1.0, bits - 1) / std::fabs(double(value))));
    // Labels end 50 pixels into the track; one wider than that (a large program font) starts at
    // the track's edge instead, so its minus sign is not drawn outside the track.
    const int32_t measured = MeasureFittedText(text, 200);
    const int32_t end = std::max(view->tsv_Left + 50, view->tsv_Left + 2 + measured);
    // In the last 8 rows the text is left out, but the line is still drawn.
    if (y < view->tsv_Top + view->tsv_Height - 8)
        DrawFittedText(project, dc, end, y - 1, text, std::max(60, measured + 1), GridColour(), 1, 0);
    if (drawLine)
        DrawLine(dc, view->tsv_Left, y, view->tsv_Left + view->tsv_Width, y, project);
}

// Volume label of a VIP view. The value counts from -32768 as silence, and 65536 steps above that
// are 0 dB: value 0 gives 20*log10(2), shown as "-  6", and values above 32768 count as gain with
// a plus sign.
void DrawVipLevelLabel(TrackSectionView* view, int32_t value, ProjektInfo* project, CDC* dc)
{
    // At -32768 the divisor below would be zero, and under it the logarithm would have a negative
    // argument.
    if (value <= -32768)
        return;
    const double a = 20.0 * std::log10(65536.0 / (double(value) + 32768.0));
    char text[32];
    // The cast truncates, so anything less than 1 dB either side of zero is shown as 0 without a
    // sign.
    if (static_cast<int>(a) == 0)
        std::snprintf(text, sizeof text, " %3.0f", 0.0);
    else if (a <= 0)
        std::snprintf(text, sizeof text, "+%3.0f", -a);
    else
        std::snprintf(text, sizeof text, "-%3.0f", a);
    const double top = view->tsv_TopValue;
    const double bottom = view->tsv_BottomValue;
    if (top <= bottom)
        return;
    // Unlike DrawLevelLabel this does not reject a value outside the view; the caller has to pass
    // one between bottom and top.
    const int32_t y = view->tsv_Top + static_cast<int32_t>((top - value) * view->tsv_Height / (top - bottom));
    DrawFittedText(project, dc, view->tsv_Left - 6, y - 8, text, 30, GridColour(), 1, 0);
    CPen plain(PS_SOLID, 1, 0);
    const CPen* old = dc->SelectObject(&plain);
    DrawLine(dc, view->tsv_Left - 4, y, view->tsv_Left, y, project);
    dc->SelectObject(old);
}

void DrawRulerTick(TrackSectionView* view, double position, ProjektInfo* project, int lines, int labels, CDC* dc,
                   int rounding)
{
    const int32_t top = view->tsv_Top;
    const int32_t right = view->tsv_Left + view->tsv_Width;
    std::vector<RulerMark> marks;
    const LabelWidthFn width = [](const std::string& text, int32_t room) { return MeasureFittedText(text.c_str(), room); };
    PlaceRulerTick(&Placement, view, position, project, lines, labels, rounding, width, &marks);
    // PS_NULL stands for "no grid lines" here; a pen of that style would draw nothing, so a solid
    // one takes its place.
    CPen gridPen(GridLineStyle == PS_NULL ? PS_SOLID : GridLineStyle, 1, GridColour());
    const CPen* old = dc->SelectObject(&gridPen);
    for (const RulerMark& m : marks) {
        if (m.rm_Kind == RulerMark::Label) {
            DrawFittedText(project, dc, m.rm_X, top - 15, m.rm_Text.c_str(), right - 2 - m.rm_X, GridColour(), 0, 0);
            continue;
        }
        if (GridLineStyle == PS_NULL) {
            // No grid lines: a short mark above the first track of the section only.
            if (!labels)
                continue;
            // A labelled tick is black and one row longer than the others, which use the grid
            // colour.
            const bool labelled = m.rm_Kind == RulerMark::LabelledTick;
            CPen tick(PS_SOLID, 1, labelled ? 0 : GridColour());
            dc->SelectObject(&tick);
            OrientedMoveTo(dc, project, m.rm_X, top - 1);
            OrientedLineTo(dc, project, m.rm_X, labelled ? top - 5 : top - 4);
            // The local tick pen ends with this pass of the loop, so the grid pen goes back first.
            dc->SelectObject(&gridPen);
        } else {
            OrientedMoveTo(dc, project, m.rm_X, top);
            // The line runs 2 rows past the view, as far as DrawTrackContents fills the
            // background.
            OrientedLineTo(dc, project, m.rm_X, top + view->tsv_Height + 2);
        }
    }
    dc->SelectObject(old);
}

// levelScale has two uses: it is the lines argument of every ruler tick and it allows the dB
// scale. firstOfSection likewise becomes the labels argument.
void DrawScale(ProjektInfo* project, TrackSectionView* view, int levelScale, int firstOfSection)
{
    if (!project || !view || view->tsv_Width < 3 || view->tsv_Height < 3)
        return;
    ViewDC dc(project);
    if (!dc)
        return;
    const int32_t left = view->tsv_Left;
    const int32_t top = view->tsv_Top;
    const int32_t w = view->tsv_Width;
    const int32_t h = view->tsv_Height;
    ResetRulerPlacement(&Placement, left);
    // The 15 rows above the view hold the ruler texts, and only a section's first view has them;
    // old labels must go before new ones are drawn transparently.
    if (firstOfSection)
        TileLogical(project, dc.get(), left - 1, top - 15, left + w + 1, top - 1);
    const int style = GridLineStyle == PS_NULL ? PS_SOLID : GridLineStyle;
    CPen gridPen(style, 1, GridColour());
    const CPen* old = dc->SelectObject(&gridPen);
    // Keeps the waveform visible between the dashes of a styled pen and behind the texts.
    dc->SetBkMode(TRANSPARENT);

    bool rounding = false;
    // RulerPositions sets rounding before the first pass, since the range of the loop is evaluated
    // once.
    for (double p : RulerPositions(project, view, &rounding)) {
        DrawRulerTick(view, p, project, levelScale, firstOfSection, dc.get(), rounding);
        dc->SelectObject(&gridPen);
    }
    // The level lines appear only while pi_GridOn is off. They use the grid pen chosen above, so
    // they stay visible, as solid lines, even with the style "none".
    if (levelScale && !project->pi_GridOn && project->pi_Kind == PK_WAVE) {
        SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
        int32_t bits = first ? first->si_Bits : 16;
        // 32-bit tracks are measured against the 24-bit full scale, so 0 dB is 2^23 = 8388608.
        if (bits == 32)
            bits = 24;
        for (int32_t v : LevelScaleValues(view)) {
            DrawLevelLabel(view, v, project, 1, dc.get(), bits);
            dc->SelectObject(&gridPen);
        }
    }
    dc->SelectObject(old);
    if (project->pi_Kind == PK_VIP) {
        // Clears the label column; it begins above the view because the label of the top value
        // does too.
        TileLogical(project, dc.get(), left - 32, top - 7, left - 1, top + h);
        const double t = view->tsv_TopValue;
        const double b = view->tsv_BottomValue;
        // Taller views get more labels: top and middle above 30 rows, the quarters as well above
        // 60. A view from -32768 to 32767 shows 0, -2, -6 and -12 from top to bottom.
        if (h > 30) {
            DrawVipLevelLabel(view, static_cast<int32_t>(t), project, dc.get());
            DrawVipLevelLabel(view, static_cast<int32_t>(b + (t - b) / 2), project, dc.get());
        }
        if (h > 60) {
            DrawVipLevelLabel(view, static_cast<int32_t>(b + (t - b) / 4), project, dc.get());
            DrawVipLevelLabel(view, static_cast<int32_t>(b + 3 * (t - b) / 4), project, dc.get());
        }
    }
}
