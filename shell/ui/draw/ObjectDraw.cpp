// VIP objects: boxes with their waveform, fades, crossfades, handles, texts and tags.
#include "shell/ui/draw/ProjektDraw.h"

#include "edit/CrossfadeEdit.h"
#include "store/ObjectOverlaps.h"
#include "shell/ProjektLayout.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/TrackView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

// Paints a track's objects into one view and toggles marks on top of them by inverting pixels.
// DrawObject is the full pass: for each object in sight it draws the waveform box, dB marks,
// outline and texts, then fades, handles and mark line. Repeating an inverted figure with
// unchanged values removes it, so OBJ_SELECTDRAWN and OBJ_LOCKDRAWN record what is on screen and
// UpdateObjectSelectionMarks draws just the difference. ObjectEditTarget picks the strip
// DrawObjectHandles highlights, so it must hold the same value when handles are drawn and when
// they are removed. The envelope outlines and the lasso toggle the same way, but keep no record.
int32_t ObjectEditTarget = 0;

namespace {

// Track flags: fade slopes and handles shown; box height follows the object volume.
constexpr uint32_t kTrackShowsFades = 0x1000;
constexpr uint32_t kTrackShowsVolume = 0x2000;

PlayListEntry* NextObject(PlayListEntry* o)
{
    return ListNext(o);
}

// The null test comes before the conversion, so the first object of a list yields nullptr and not
// a pointer made from a missing node.
PlayListEntry* PrevObject(PlayListEntry* o)
{
    Node* n = PrevNode(ToNode(o));
    return n ? FromNode<PlayListEntry>(n) : nullptr;
}

// Shifts the volume into the value range of the view: volume 0 gives -32768, the bottom line of
// the fades, and 65535 gives 32767, the same height that objects get when the track does not show
// volumes.
int32_t ObjectLevel(const SampleInfo* track, const PlayListEntry* o)
{
    return (track->si_TrackFlags & kTrackShowsVolume) ? o->pl_Volume - 32768 : 32767;
}

// An object is covered from the point where its successor in the list starts. An object from 1000
// to 5000 followed by one at 4000 is drawn to 4000; with no successor, or a later one, it is drawn
// to its own end.
int32_t DrawnEnd(PlayListEntry* o)
{
    PlayListEntry* next = NextObject(o);
    return next && next->pl_Pos < o->pl_PosEnd ? next->pl_Pos : o->pl_PosEnd;
}

// The index is the pointer's offset within the track's own si_DisplayViews, so the view has to be
// an element of that array and not a copy. An index outside 0 to 2 becomes 0.
int SectionOfView(const SampleInfo* track, const TrackSectionView* view)
{
    const std::ptrdiff_t i = view - track->si_DisplayViews;
    return i >= 0 && i < 3 ? static_cast<int>(i) : 0;
}

// A line clipped at the view's left and right edges, the height interpolated on the slope.
void ClippedLine(CDC* dc, const ProjektInfo* project, const TrackSectionView* view, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2)
{
    const double left = view->tsv_Left;
    const double right = view->tsv_Left + view->tsv_Width;
    double ax = x1, ay = y1, bx = x2, by = y2;
    // Moves point p along the line through q to the given edge. With the left edge at 50, a line
    // from (0, 100) to (200, 0) starts at (50, 75) instead. A vertical line keeps its height,
    // which also avoids a division by zero.
    auto clip = [&](double& px, double& py, double qx, double qy, double edge) {
        if (qx != px)
            py = py + (qy - py) * (edge - px) / (qx - px);
        px = edge;
    };
    // Lines wholly beyond one side are dropped first, so the clipping below does not pull both
    // ends onto the edge and draw a false vertical line there.
    if (ax < left && bx < left)
        return;
    if (ax > right && bx > right)
        return;
    // The second end is clipped against the already moved first end. That is fine because the
    // moved point still lies on the same line.
    if (ax < left) clip(ax, ay, bx, by, left);
    if (bx < left) clip(bx, by, ax, ay, left);
    if (ax > right) clip(ax, ay, bx, by, right);
    if (bx > right) clip(bx, by, ax, ay, right);
    DrawLine(dc, static_cast<int32_t>(ax), static_cast<int32_t>(ay), static_cast<int32_t>(bx),
             static_cast<int32_t>(by), project);
}

// A fade drawn along its curve: from the fade's first pixel column to its last, each column's
// height is the fade's gain between the object's bottom and its volume line. A fade of kind 0 is
// a straight slope and drawn as one line.
void FadeCurve(CDC* dc, ProjektInfo* project, SampleInfo* track, TrackSectionView* view, const PlayListEntry* o,
               bool fadeIn, int32_t start, int32_t length, int32_t bottom)
{
    // Also protects the division by length below. Callers that need an edge for a fade of no
    // length draw it themselves, as EnvelopeXor does.
    if (length <= 0)
        return;
    const int32_t top = ValueToPixel(view, ObjectLevel(track, o));
    const int32_t x0 = SampleToPixel(view, start);
    const int32_t x1 = SampleToPixel(view, start + length);
    const int32_t kind = fadeIn ? o->pl_FadeInKind : o->pl_FadeOutKind;
    const int cosine = (o->pl_ObjFlags & (fadeIn ? OBJ_COSFADEIN : OBJ_COSFADEOUT)) ? 1 : 0;
    // A fade less than two columns wide has no room for a curve. Both straight lines run from
    // right to left, the way EnvelopeXor goes round its outline after the bottom edge: each line
    // leaves out its end point and the next one starts on it, so corners are inverted once.
    if (kind == 0 || x1 - x0 < 2) {
        if (fadeIn)
            ClippedLine(dc, project, view, SampleToPixel(view, start + length), top, x0, bottom);
        else
            ClippedLine(dc, project, view, x1, bottom, x0, top);
        return;
    }
    // Each segment starts where the one before ended, so the curve has no gaps, and with lines
    // that leave out their end point the joints are not inverted twice.
    int32_t px = x0, py = fadeIn ? bottom : top;
    for (int32_t x = x0 + 1; x <= x1; ++x) {
        // The column is turned back into a sample and then into a fraction of the fade. Rounding
        // to whole pixels can put that sample slightly outside the fade, hence the clamp to 0 to
        // 1.
        const double f = std::clamp((double(PixelToSample(view, x)) - start) / length, 0.0, 1.0);
        const double g = FadeGain(kind, cosine, fadeIn ? 1 : 0, f);
        // Gain 0 lies on the bottom and gain 1 on the volume line: with bottom 200 and top 100, a
        // gain of 0.25 gives y = 175. The clamp keeps the curve between both lines, whichever has
        // the larger y.
        const int32_t y = std::clamp(static_cast<int32_t>(bottom - g * (bottom - top)), std::min(top, bottom),
                                     std::max(top, bottom));
        ClippedLine(dc, project, view, px, py, x, y);
        px = x;
        py = y;
    }
}

// Position sets the height of the mark in the box's own values, while level is a separate value
// from which the dB number is computed. With caption set, the text "dB" is written and level is
// ignored.
void DrawObjectScaleMark(const TrackSectionView* box, double position, double level, ProjektInfo* project,
                         int32_t x, CDC* dc, int caption, int tick)
{
    const double range = double(box->tsv_TopValue) - box->tsv_BottomValue;
    if (range == 0)
        return;
    // Linear from the top value down: in a box of values 60000 to 0 and height 100, position 30000
    // lands 50 pixels below the top. The two limits after it keep marks at the very top or bottom
    // within the box; in a very low box the bottom limit wins.
    int32_t y = box->tsv_Top + static_cast<int32_t>((box->tsv_TopValue - std::trunc(position)) * box->tsv_Height / range);
    y = std::max(y, box->tsv_Top + 6);
    y = std::min(y, box->tsv_Top + box->tsv_Height - 2);
    if (caption) {
        DrawFittedText(project, dc, x - 6, y - 8, "dB", 30, 0, 1, 0);
        return;
    }
    // At this level the divisor below would be zero, and below it the logarithm would get a
    // negative number.
    if (level <= -32768)
        return;
    // Level 32767 gives about 0 dB, and level 0 gives 65536 / 32768 = 2, or about 6 dB, printed
    // with a minus sign as attenuation.
    const double a = 20.0 * std::log10(65536.0 / (level + 32768.0));
    char text[32];
    // The cast cuts toward zero, so anything less than 1 dB away from full level is printed as a
    // plain 0 without a sign.
    if (static_cast<int>(a) == 0)
        std::snprintf(text, sizeof text, " %3.0f", 0.0);
    else if (a < 0)
        std::snprintf(text, sizeof text, "+%3.0f", -a);
    else
        std::snprintf(text, sizeof text, "-%3.0f", a);
    DrawFittedText(project, dc, x - 6, y - 8, text, 30, 0, 1, 0);
    if (tick) {
        // A black line with a white one directly below it stays visible on dark and on light
        // waveforms. The old pen is selected again before the two local pens are destroyed.
        CPen black(PS_SOLID, 1, 0);
        CPen white(PS_SOLID, 1, RGB(255, 255, 255));
        const CPen* old = dc->SelectObject(&black);
        DrawLine(dc, x - 4, y, x, y, project);
        dc->SelectObject(&white);
        DrawLine(dc, x - 4, y + 1, x, y + 1, project);
        dc->SelectObject(old);
    }
}

// Draws left and top edge in white and right and bottom edge in black, which makes the box look
// raised. The cross argument is an offset from pos, and 0 means that no dotted line is drawn.
void DrawObjectOutline(ProjektInfo* project, CDC* dc, const TrackSectionView* view, int32_t pos, int32_t end,
                       int32_t cross, int32_t level)
{
    const int32_t x1 = SampleToPixel(view, pos);
    const int32_t x2 = SampleToPixel(view, end);
    const int32_t y1 = ValueToPixel(view, level);
    const int32_t y2 = ValueToPixel(view, static_cast<int32_t>(view->tsv_BottomValue)) + 1;
    CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    CPen black(PS_SOLID, 1, 0);
    const CPen* old = dc->SelectObject(&white);
    OrientedMoveTo(dc, project, x1, y2);
    // When the start is out of view, the pen moves up without drawing, so no false left edge
    // appears but the top edge still begins at the right place. The right edge is handled the same
    // way below.
    if (pos < view->tsv_FirstSample || pos > view->tsv_LastSample)
        OrientedMoveTo(dc, project, x1, y1);
    else
        OrientedLineTo(dc, project, x1, y1);
    OrientedLineTo(dc, project, x2, y1);
    dc->SelectObject(&black);
    if (end < view->tsv_FirstSample || end > view->tsv_LastSample)
        OrientedMoveTo(dc, project, x2, y2);
    else
        OrientedLineTo(dc, project, x2, y2);
    // The line leaves out its end point, so it runs one pixel past the left edge to include the
    // corner.
    OrientedLineTo(dc, project, x1 - 1, y2);
    int32_t crossTop = y1;
    // With the wave zoomed below 1, a second line marks the reduced height: zoom 0.5 gives 0.5 *
    // 65536 - 32768 = 0, the middle of the value range. The dotted line then starts there instead
    // of at the volume line.
    if (view->tsv_WaveZoom < 1.0f) {
        const int32_t yz = ValueToPixel(view, static_cast<int32_t>(view->tsv_WaveZoom * 65536.0f - 32768.0f));
        DrawLine(dc, x1, yz, x2, yz, project);
        crossTop = yz;
    }
    if (cross != 0) {
        CPen dotted(PS_DOT, 1, RGB(0xC0, 0xC0, 0xC0));
        dc->SelectObject(&dotted);
        const int32_t xc = SampleToPixel(view, pos + cross);
        DrawLine(dc, xc, crossTop, xc, y2, project);
    }
    dc->SelectObject(old);
}

// The view of the box of one object: its rectangle and the stretch of the source it shows.
TrackSectionView ObjectBox(const TrackSectionView* view, PlayListEntry* o, int32_t drawnEnd, int32_t level)
{
    TrackSectionView box = *view;
    const int32_t from = std::max(o->pl_Pos, view->tsv_FirstSample);
    const int32_t to = std::min(drawnEnd, view->tsv_LastSample);
    box.tsv_Left = SampleToPixel(view, o->pl_Pos);
    box.tsv_Width = SampleToPixel(view, drawnEnd) - box.tsv_Left;
    box.tsv_Top = ValueToPixel(view, level);
    box.tsv_Height = view->tsv_Top + view->tsv_Height - box.tsv_Top;
    // The part hidden to the left of the view is skipped in the source too. An object at 1000 with
    // pl_From 500, in a view that starts at 1200, shows its source from 700.
    box.tsv_FirstSample = o->pl_From + (from - o->pl_Pos);
    box.tsv_LastSample = o->pl_From + (to - o->pl_Pos);
    // Only the visible part of the box is drawn.
    const int32_t x1 = SampleToPixel(view, from);
    const int32_t x2 = SampleToPixel(view, to);
    box.tsv_Left = x1;
    box.tsv_Width = x2 - x1;
    return box;
}

// Unrolls the loop into pieces: an optional lead-in before the loop start, then passes through the
// loop until the box is full. timeline runs on without a break, while src jumps back to
// pl_LoopStart after each piece.
void DrawLoopPieces(ProjektInfo* temp, SampleInfo* source, const TrackSectionView& box, PlayListEntry* o,
                    COLORREF wave, COLORREF back, int marks, int texts, double factor)
{
    const int32_t loopLength = o->pl_LoopEnd - o->pl_LoopStart;
    // A loop without length would make the modulo below divide by zero, and an empty box would do
    // the same to the pixel scale, so the source is drawn in one piece.
    if (loopLength <= 0 || box.tsv_LastSample <= box.tsv_FirstSample) {
        DrawTrackView(temp, source, const_cast<TrackSectionView*>(&box), 1, wave, back, marks, texts, factor);
        return;
    }
    // Box positions run through the object's timeline; source positions fold into the loop.
    const double pixelsPerSample = double(box.tsv_Width) / (box.tsv_LastSample - box.tsv_FirstSample);
    int32_t timeline = box.tsv_FirstSample; // source-relative position of the box's left edge
    int32_t src = timeline;
    int32_t pieceLength;
    if (src < o->pl_LoopStart) {
        pieceLength = o->pl_LoopStart - src;
    } else {
        // The left edge of the box can fall inside a later pass. With a loop from 100 to 300 and
        // an edge at 550, src is 100 + 450 % 200 = 150 and the first piece has 150 samples left.
        src = o->pl_LoopStart + (src - o->pl_LoopStart) % loopLength;
        pieceLength = o->pl_LoopEnd - src;
    }
    int32_t lastMark = box.tsv_Left - 3; // the box edge counts as a mark
    bool firstPiece = true;
    while (timeline < box.tsv_LastSample) {
        pieceLength = std::min(pieceLength, box.tsv_LastSample - timeline);
        TrackSectionView piece = box;
        // Both edges are computed from the start of the box and not by adding up widths. So
        // rounding errors do not accumulate, and the right edge of a piece is exactly the left
        // edge of the next.
        piece.tsv_Left = box.tsv_Left + static_cast<int32_t>((timeline - box.tsv_FirstSample) * pixelsPerSample);
        const int32_t right = box.tsv_Left
                              + static_cast<int32_t>((timeline + pieceLength - box.tsv_FirstSample) * pixelsPerSample);
        piece.tsv_Width = right - piece.tsv_Left;
        piece.tsv_FirstSample = src;
        piece.tsv_LastSample = src + pieceLength;
        if (piece.tsv_Width > 0)
            DrawTrackView(temp, source, &piece, 1, wave, back, marks, texts, firstPiece ? factor : 1.0);
        // The boundary is marked over the piece just drawn, never closer than 3 pixels to the last.
        if (!firstPiece && piece.tsv_Left - lastMark > 2) {
            InvertViewRect(temp, piece.tsv_Left, box.tsv_Top, piece.tsv_Left, box.tsv_Top + box.tsv_Height - 1);
            lastMark = piece.tsv_Left;
        }
        // After the first piece, each one starts at the loop start and is a full loop long; the
        // minimum at the top of the loop shortens the last one to the end of the box.
        timeline += pieceLength;
        src = o->pl_LoopStart;
        pieceLength = loopLength;
        firstPiece = false;
    }
}

} // namespace

// Lists the settings that differ from neutral as short tags, each followed by a space. The result
// is cut to size and still terminated, so size must count the terminating zero.
void ObjectTagsText(const PlayListEntry* o, char* text, int size)
{
    std::string tags;
    const MixEqBands& eq = o->pl_EQ;
    if (eq.eq_Band[0].eb_Level != 0 || eq.eq_Band[1].eb_Level != 0 || eq.eq_Band[2].eb_Level != 0)
        tags += "Eqs ";
    const DynamicsSection& d = o->pl_Dynamics;
    if (d.ds_Ratio != 1.0f || d.ds_Gate > -100.0f || d.ds_Distortion != 0)
        tags += "Dyn ";
    const uint32_t f = o->pl_ObjFlags;
    if (f & OBJ_MUTELEFT) tags += "MuL ";
    if (f & OBJ_MUTERIGHT) tags += "MuR ";
    if (f & OBJ_INVERTLEFT) tags += "InL ";
    if (f & OBJ_INVERTRIGHT) tags += "InR ";
    if (f & OBJ_SWAP) tags += "R-L ";
    if (f & OBJ_RAW) tags += "NoFX ";
    // What counts as neutral depends on the flags: with OBJ_TWOPAN and without OBJ_PANLAW it is
    // the pair -1 and 1, otherwise both values are 0. Testing for zeros alone would tag untouched
    // two-pan objects as panned.
    const bool neutral = (f & OBJ_TWOPAN) && !(f & OBJ_PANLAW)
                             ? o->pl_Balance == -1.0f && o->pl_Width == 1.0f
                             : o->pl_Balance == 0.0f && o->pl_Width == 0.0f;
    if (!neutral)
        tags += "Pan ";
    std::snprintf(text, static_cast<size_t>(size), "%s", tags.c_str());
}

void HatchAboveFullScale(ProjektInfo* project, TrackSectionView* view)
{
    ViewDC dc(project);
    if (!dc)
        return;
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    const CPen* old = dc->SelectObject(&red);
    // Starts at value 32768 and climbs in steps of 5 pixels to just below the view's top, so the
    // hatching covers just the part above full scale.
    for (int32_t y = ValueToPixel(view, 32768); y > view->tsv_Top; y -= 5)
        DrawLine(dc.get(), view->tsv_Left, y, view->tsv_Left + view->tsv_Width, y, project);
    dc->SelectObject(old);
}

void DrawObject(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int firstOfSection, int marks,
                int texts)
{
    if (!project || !track || !view || view->tsv_Height < 4)
        return;
    ViewDC dc(project);
    if (!dc)
        return;
    // Done once before the loop. The fades and handles drawn below read the pl_Eff fields, which
    // this function does not set itself; RedrawObjectMarks and XorSelectedObjectOutlines make the
    // same call first.
    ComputeObjectOverlaps(project, track);
    const double bandWidth = double(view->tsv_TopValue) - view->tsv_BottomValue;
    if (bandWidth > 65536)
        HatchAboveFullScale(project, view);
    const uint32_t def = ProjektObjectDef(project);
    const bool vertical = (def & OD_VERTICAL) != 0;
    int32_t index = 0;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        // Counted before the skips below, so i stays the object's place in the list even when
        // earlier objects are out of view.
        const int32_t i = index++;
        int32_t drawnEnd = DrawnEnd(o);
        const int32_t level = ObjectLevel(track, o);
        TrackSectionView box;
        // Side by side, the view's sample range is read as a range of object indices. With a range
        // of 2 to 6 and a width of 400, each slot is 100 pixels wide and object 3 starts 100
        // pixels from the left.
        if (def & OD_SIDEBYSIDE) {
            const int64_t slotCount = int64_t(view->tsv_LastSample) - view->tsv_FirstSample;
            // An empty range would lead to a division by zero. With more objects than pixels the
            // slot width becomes 0, and the width test further down then skips the waveform.
            if (slotCount <= 0 || i < view->tsv_FirstSample || i >= view->tsv_LastSample)
                continue;
            const int32_t slot = static_cast<int32_t>(view->tsv_Width / slotCount);
            box = *view;
            box.tsv_Left = view->tsv_Left + (i - view->tsv_FirstSample) * slot;
            box.tsv_Width = slot;
            box.tsv_Top = ValueToPixel(view, level);
            box.tsv_Height = view->tsv_Top + view->tsv_Height - box.tsv_Top;
            box.tsv_FirstSample = o->pl_From;
            box.tsv_LastSample = o->pl_From + (drawnEnd - o->pl_Pos);
        } else {
            if (!(o->pl_Pos < view->tsv_LastSample && o->pl_PosEnd >= view->tsv_FirstSample))
                continue;
            box = ObjectBox(view, o, drawnEnd, level);
        }
        SampleInfo* source = o->pl_Sample;
        // A stand-in wave project: no range shows inside objects, no scale.
        auto temp = std::make_unique<ProjektInfo>(*project);
        temp->pi_RangeInfo.ri_Left = -1;
        temp->pi_RangeInfo.ri_Right = -1;
        temp->pi_RangeInfo.ri_Top = track->si_MaxValue / 2;
        temp->pi_RangeInfo.ri_Bottom = track->si_MinValue / 2;
        temp->pi_GridShown = 0;
        temp->pi_Kind = PK_WAVE;
        temp->pi_Length = source ? source->si_Length : 0;
        const double srcMax = source ? source->si_MaxValue : 32767;
        const double zoom = view->tsv_WaveZoom > 0 ? view->tsv_WaveZoom : 1.0;
        double top = srcMax / zoom;
        double factor;
        const double volume = o->pl_Volume;
        // With the volume line above the view's top, the box shows just part of the object's
        // height, so its top value shrinks by band over volume: 32767 * 32768 / 65535 is about
        // 16384. Otherwise the factor scales the wave, and a band of 65536 with volume 32768 gives
        // 2. Zero volume is caught in both cases before the division.
        if (level > view->tsv_TopValue) {
            top = volume != 0 ? srcMax * bandWidth / volume : srcMax;
            factor = 1.0;
        } else {
            factor = volume != 0 ? bandWidth / volume : bandWidth;
        }
        if (!(def & OD_HALVED))
            top *= 2;
        box.tsv_TopValue = static_cast<float>(top);
        box.tsv_BottomValue = 0;
        // Without the matching option kNoColour is passed on. The mask keeps the three colour
        // bytes and drops whatever the top byte holds.
        const COLORREF wave = (def & OD_SAMPLE) ? (o->pl_WaveColour & 0xFFFFFF) : kNoColour;
        const COLORREF back = (def & OD_BACKGROUND) ? (o->pl_Colour & 0xFFFFFF) : kNoColour;
        if (box.tsv_Height > 3 && box.tsv_Width > 0) {
            // An object without a sample has no waveform, so at most its background is filled.
            if (!source) {
                if (back != kNoColour)
                    FillColorRect(project, dc.get(), box.tsv_Left, box.tsv_Top, box.tsv_Left + box.tsv_Width,
                                  box.tsv_Top + box.tsv_Height + 2, back);
            } else if (o->pl_ObjFlags & OBJ_LOOP) {
                DrawLoopPieces(temp.get(), source, box, o, wave, back, marks, texts, factor);
            } else {
                DrawTrackView(temp.get(), source, &box, 1, wave, back, marks, texts, factor);
            }
        }
        // dB marks at the box's right edge.
        if (project->pi_GridShown && !(def & OD_HALVED) && box.tsv_Height > 35 && box.tsv_Width > 40 && source
            && source->si_MaxValue != source->si_MinValue) {
            // F is the height of the object's scale in view values. For a box of 0 to 65534, a
            // source from -32768 to 32767 and volume 65535, it is about 65535; added to a view
            // bottom of -32768 this gives 32767, which is printed as 0 dB.
            const double F = (double(box.tsv_TopValue) - box.tsv_BottomValue) * 65536.0
                             / (double(source->si_MaxValue) - source->si_MinValue) * volume / 65535.0;
            const double Bv = view->tsv_BottomValue;
            const double bt = box.tsv_TopValue, bb = box.tsv_BottomValue;
            auto at = [&](double fraction) { return bb + (bt - bb) * fraction; };
            const int32_t xr = box.tsv_Left + box.tsv_Width;
            int threshold;
            if (source->si_Channels == 2 && (def & OD_STEREOINTWO)) {
                DrawObjectScaleMark(&box, at(4.0 / 8), Bv + F, project, xr, dc.get(), 0, 1);
                DrawObjectScaleMark(&box, at(1.0 / 8), Bv + F / 2, project, xr, dc.get(), 0, 1);
                DrawObjectScaleMark(&box, at(7.0 / 8), Bv + F / 2, project, xr, dc.get(), 0, 1);
                if (box.tsv_Height > 80) {
                    DrawObjectScaleMark(&box, at(3.0 / 8), Bv + F, project, xr, dc.get(), 0, 1);
                    DrawObjectScaleMark(&box, at(5.0 / 8), Bv + F, project, xr, dc.get(), 0, 1);
                    DrawObjectScaleMark(&box, at(2.0 / 8), 0, project, xr, dc.get(), 1, 0);
                    DrawObjectScaleMark(&box, at(6.0 / 8), 0, project, xr, dc.get(), 1, 0);
                }
                threshold = 151;
            } else {
                // The middle of the box is silence and carries the caption, and level grows toward
                // both edges. At full scale, two thirds of F prints as 4 dB down and one third as
                // 10 dB down.
                DrawObjectScaleMark(&box, at(1.0 / 6), Bv + 2 * F / 3, project, xr, dc.get(), 0, 1);
                DrawObjectScaleMark(&box, at(5.0 / 6), Bv + 2 * F / 3, project, xr, dc.get(), 0, 1);
                DrawObjectScaleMark(&box, at(3.0 / 6), 0, project, xr, dc.get(), 1, 0);
                if (box.tsv_Height > 60) {
                    DrawObjectScaleMark(&box, at(2.0 / 6), Bv + F / 3, project, xr, dc.get(), 0, 1);
                    DrawObjectScaleMark(&box, at(4.0 / 6), Bv + F / 3, project, xr, dc.get(), 0, 1);
                }
                threshold = 111;
            }
            // The outermost marks are pushed inward by the limits in DrawObjectScaleMark, so in a
            // lower box they would run into their neighbours.
            if (box.tsv_Height >= threshold) {
                DrawObjectScaleMark(&box, bb, Bv + F, project, xr, dc.get(), 0, 0);
                DrawObjectScaleMark(&box, bt, Bv + F, project, xr, dc.get(), 0, 0);
            }
        }
        if (def & OD_SIDEBYSIDE)
            drawnEnd = o->pl_PosEnd;
        DrawObjectOutline(project, dc.get(), view, o->pl_Pos, drawnEnd, o->pl_CrossPoint, level);
        if (texts) {
            const int32_t boxLeft = SampleToPixel(view, o->pl_Pos);
            const int32_t boxWidth = SampleToPixel(view, drawnEnd) - boxLeft;
            const int32_t extent = vertical ? view->tsv_Height : boxWidth;
            const int32_t limit = extent - 5;
            // Reckons with 8 pixels per character: a box 85 pixels wide leaves a limit of 80 and
            // thus 10 characters.
            const int chars = std::max(0, limit / 8);
            int32_t x = boxLeft + 4;
            int32_t y = view->tsv_Top - 1;
            // Writes one text and moves on to the next place, 12 pixels down, or 12 to the right
            // in vertical layout. The cut to 63 characters leaves room for the terminating zero in
            // the buffer.
            auto line = [&](const char* text) {
                char cut[64];
                std::snprintf(cut, sizeof cut, "%.*s", std::min(chars, 63), text);
                DrawFittedText(project, dc.get(), x, y, cut, limit, 0, 0, 0);
                if (vertical)
                    x += 12;
                else
                    y += 12;
            };
            const int32_t h = view->tsv_Height;
            if (limit > 0) {
                // Texts are added as the view gets higher: the name first, then the project name,
                // then tags and group. A text that is left out takes no space, because the
                // position moves on just when one is written.
                if ((def & OD_OBJECTNAME) && h > 10)
                    line(o->pl_Name);
                if ((def & OD_PROJEKTNAME) && h > 25 && o->pl_Projekt)
                    line(o->pl_Projekt->pi_Name);
                if (!(def & OD_NOTAGS) && h > 30) {
                    char tags[64];
                    ObjectTagsText(o, tags, sizeof tags);
                    line(tags);
                }
                if ((def & OD_GROUP) && h > 30 && o->pl_Group != 0) {
                    char group[16];
                    std::snprintf(group, sizeof group, "%d", o->pl_Group);
                    line(group);
                }
            }
        }
        if (marks) {
            if (o->pl_FadeIn != 0 || o->pl_FadeOut != 0)
                DrawObjectFades(project, track, view, o, 0);
            // The flag notes that the handles are now on screen. Without it
            // UpdateObjectSelectionMarks would draw them again, and the second inversion would
            // erase them.
            if (o->pl_ObjFlags & OBJ_SELECTED) {
                DrawObjectHandles(project, track, o, view);
                o->pl_ObjFlags |= OBJ_SELECTDRAWN;
            }
            if (o->pl_ObjFlags & OBJ_LOCKED) {
                DrawObjectMarkLine(project, o, view);
                o->pl_ObjFlags |= OBJ_LOCKDRAWN;
            }
        }
    }
    MarkViewDrawn(view);
    // The scale comes after all objects, as their boxes would otherwise paint over it.
    if (project->pi_GridShown)
        DrawScale(project, view, 1, firstOfSection);
}

// Starts at o and steps back through the list as long as an object crossfades in over its
// predecessor. Returns the earliest object reached, or o itself when there is no device context.
// With continuation set, fade-ins are left out.
PlayListEntry* DrawObjectFades(ProjektInfo* project, SampleInfo* track, TrackSectionView* view,
                               PlayListEntry* o, int continuation)
{
    PlayListEntry* visited = o;
    ViewDC dc(project);
    if (!dc)
        return visited;
    dc->SetROP2(R2_NOT);
    const bool fades = (track->si_TrackFlags & kTrackShowsFades) != 0;
    while (o) {
        const int32_t level = ObjectLevel(track, o);
        const int32_t xS = SampleToPixelInWidth(view, o->pl_Pos, 0);
        const int32_t xE = SampleToPixel(view, o->pl_EffEnd);
        const int32_t xI = SampleToPixel(view, o->pl_Pos + o->pl_EffFadeIn);
        const int32_t xO = SampleToPixel(view, o->pl_EffEnd - o->pl_EffFadeOut);
        const int32_t yL = ValueToPixel(view, level);
        const int32_t yB = ValueToPixel(view, -32768);
        PlayListEntry* next = NextObject(o);
        // True when the next object fades in over the end of this one. On the first step this
        // object's fade-out is then left to the call for that next object, because drawing it
        // twice with inverted pixels would erase it.
        const bool nextCrossfades = next && (next->pl_ObjFlags & OBJ_XFADEIN) && next->pl_Pos < o->pl_PosEnd;
        // Fades follow their curves (CrossfadeCurveOut, CrossfadeCurveIn); a crossfade's
        // fade-out is drawn from the object after it, with that object's fade-in.
        if (!(continuation == 0 && nextCrossfades)) {
            if ((o->pl_FadeOutCurve || fades) && o->pl_EffFadeOut != 0)
                CrossfadeCurveOut(project, track, dc.get(), o, view);
        }
        if (continuation == 0 && (o->pl_FadeInCurve || fades) && o->pl_EffFadeIn != 0)
            CrossfadeCurveIn(project, track, dc.get(), o, view);
        (void)xE;
        (void)xO;
        (void)xI;
        (void)yL;
        visited = o;
        PlayListEntry* prev = PrevObject(o);
        // The flag alone is not enough: the previous object must also reach past this one's start.
        // The walk ends at the first object without such an overlap, at the latest at the head of
        // the list.
        if ((o->pl_ObjFlags & OBJ_XFADEIN) && prev && prev->pl_PosEnd > o->pl_Pos) {
            o = prev;
            continuation = 1;
        } else {
            o = nullptr;
        }
    }
    return visited;
}

// Inverts small rectangles at the corners for start and end, and on the volume line for fades and
// volume. The same call again removes them, provided that object, view and ObjectEditTarget have
// not changed in between.
void DrawObjectHandles(ProjektInfo* project, SampleInfo* track, PlayListEntry* o, TrackSectionView* view)
{
    if (!project || !track || !o || !view)
        return;
    const int section = SectionOfView(track, view);
    if (!IsTrackVisibleInSection(project, track, section))
        return;
    const int32_t drawnEnd = DrawnEnd(o);
    // The next object starts at the same position and covers this one completely, so there is
    // nothing to take hold of.
    if (drawnEnd == o->pl_Pos)
        return;
    const int32_t w = project->pi_ObjectView ? 8 : 4;
    const int32_t hh = std::min(project->pi_ObjectView ? 10 : 6, view->tsv_Height);
    const int32_t left = view->tsv_Left;
    const int32_t right = view->tsv_Left + view->tsv_Width;
    const int32_t bottom = view->tsv_Top + view->tsv_Height;
    const int32_t y2 = bottom + 1;
    const int32_t yT = ValueToPixel(view, ObjectLevel(track, o)) + 1;
    const int32_t yH = std::min(yT + hh, bottom);
    const int32_t xS = SampleToPixel(view, o->pl_Pos);
    const int32_t xD = SampleToPixel(view, drawnEnd);
    const int32_t xI = SampleToPixel(view, o->pl_Pos + o->pl_EffFadeIn);
    // When the effective end differs from the real one, the end of the fade-out is not the
    // object's own end, and its handle is left out below.
    const bool cut = o->pl_EffEnd != o->pl_PosEnd;
    const int32_t xO = SampleToPixel(view, std::min(o->pl_EffEnd, drawnEnd) - o->pl_EffFadeOut);
    const int32_t xM = (xI + xO) / 2;
    ViewDC dc(project);
    if (!dc)
        return;
    // A hollow handle has its inside inverted a second time, leaving a frame. It marks a value at
    // its limit: source start, source end, no fade or full volume.
    auto handle = [&](int32_t x1, int32_t ya, int32_t x2, int32_t yb, bool hollow) {
        InvertViewRect(project, x1, ya, x2, yb);
        if (hollow)
            InvertInnerRect(project, dc.get(), x1, ya, x2 + 1, yb + 1);
    };
    const bool fades = (track->si_TrackFlags & kTrackShowsFades) != 0;
    int32_t sourceLength = 0;
    if (o->pl_Sample)
        sourceLength = o->pl_Sample->si_Length / std::max(1, o->pl_Sample->si_Channels);
    // si_Length counts the values of all channels while pl_To is compared per channel: 96000
    // values in 2 channels are 48000 samples. The maximum keeps a channel count of 0 from dividing
    // by zero.
    if (xS + w + 1 <= right && o->pl_Pos >= view->tsv_FirstSample)
        handle(xS + 1, y2 - hh, xS + w + 1, y2, o->pl_From == 0);
    // The end handle is shown just where the object's real end is visible, not where the next
    // object cuts it off.
    if (xD - w > left && drawnEnd <= view->tsv_LastSample && drawnEnd == o->pl_PosEnd)
        handle(xD - w, y2 - hh, xD, y2, o->pl_To == sourceLength);
    if (fades && xI + 1 >= left && xI + w + 1 <= right)
        handle(xI + 1, yT, xI + w + 1, yH, o->pl_FadeIn == 0);
    if (fades && !cut && xO - w >= left && xO <= right)
        handle(xO - w, yT, xO, yH, o->pl_FadeOut == 0);
    if ((track->si_TrackFlags & kTrackShowsVolume) && xM + 1 >= left && xM + w + 1 <= right)
        handle(xM + 1, yT, xM + w + 1, yH, o->pl_Volume == 65535);
    // Target 1 inverts the strip along the bottom and target 2 the strip between the fades on the
    // volume line. Handles inside the strip are inverted back by this and so stand out against it.
    if (ObjectEditTarget == 1)
        InvertViewRect(project, xS + 1, y2 - hh, xD, y2);
    else if (ObjectEditTarget == 2)
        InvertViewRect(project, xI + 1, yT, xO, yH);
}

// A diagonal from the top left to the bottom right of the drawn part, across the full height of
// the view. It is inverted, so a second call removes it.
void DrawObjectMarkLine(ProjektInfo* project, PlayListEntry* o, TrackSectionView* view)
{
    ViewDC dc(project);
    if (!dc || !o || !view)
        return;
    dc->SetROP2(R2_NOT);
    DrawLine(dc.get(), SampleToPixel(view, o->pl_Pos), view->tsv_Top, SampleToPixel(view, DrawnEnd(o)),
             view->tsv_Top + view->tsv_Height, project);
}

void UpdateObjectSelectionMarks(ProjektInfo* project)
{
    if (!project)
        return;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            const uint32_t f = o->pl_ObjFlags;
            // True when the wanted and the drawn state differ. A selected object whose handles are
            // not drawn yet gets them now, and one deselected with handles still on screen loses
            // them by the same drawing call.
            const bool handles = ((f & OBJ_SELECTED) != 0) != ((f & OBJ_SELECTDRAWN) != 0);
            const bool markLine = ((f & OBJ_LOCKED) != 0) != ((f & OBJ_LOCKDRAWN) != 0);
            // The flags are brought up to date before the visibility tests, so objects out of view
            // are settled as well and do not come up again on the next call.
            if (handles)
                o->pl_ObjFlags = (f & OBJ_SELECTED) ? (o->pl_ObjFlags | OBJ_SELECTDRAWN)
                                                    : (o->pl_ObjFlags & ~OBJ_SELECTDRAWN);
            if (markLine)
                o->pl_ObjFlags = (f & OBJ_LOCKED) ? (o->pl_ObjFlags | OBJ_LOCKDRAWN)
                                                  : (o->pl_ObjFlags & ~OBJ_LOCKDRAWN);
            if (!handles && !markLine)
                continue;
            for (int s = 0; s < std::clamp(project->pi_Displays, 1, 3); ++s) {
                TrackSectionView* view = &track->si_DisplayViews[s];
                if (!IsTrackVisibleInSection(project, track, s))
                    continue;
                if (!(o->pl_Pos < view->tsv_LastSample && o->pl_PosEnd > view->tsv_FirstSample))
                    continue;
                if (handles)
                    DrawObjectHandles(project, track, o, view);
                if (markLine)
                    DrawObjectMarkLine(project, o, view);
            }
        }
    }
}

// Draws the marks in the same order as DrawObject but no boxes, and leaves the drawn flags as they
// are. It suits a view whose marks are gone; on one that still shows them it would erase them.
void RedrawObjectMarks(ProjektInfo* project, SampleInfo* track, TrackSectionView* view)
{
    if (!project || !track || !view)
        return;
    ComputeObjectOverlaps(project, track);
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        if (!(o->pl_Pos < view->tsv_LastSample && o->pl_PosEnd >= view->tsv_FirstSample))
            continue;
        if (o->pl_FadeIn != 0 || o->pl_FadeOut != 0)
            DrawObjectFades(project, track, view, o, 0);
        if (o->pl_ObjFlags & OBJ_SELECTED)
            DrawObjectHandles(project, track, o, view);
        if (o->pl_ObjFlags & OBJ_LOCKED)
            DrawObjectMarkLine(project, o, view);
    }
}

namespace {

// Goes round the object in one closed figure: along the bottom to the end, up the fade-out, back
// along the volume line and down the fade-in. Calling it again with equal values removes the
// figure.
void EnvelopeXor(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, PlayListEntry* o, int32_t end,
                 int32_t fadeIn, int32_t fadeOut)
{
    ViewDC dc(project);
    if (!dc)
        return;
    dc->SetROP2(R2_NOT);
    const int32_t level = ObjectLevel(track, o);
    const int32_t yL = ValueToPixel(view, level);
    const int32_t yB = ValueToPixel(view, -32768) + 1;
    const int32_t xS = SampleToPixel(view, o->pl_Pos);
    const int32_t xE = SampleToPixel(view, end);
    const int32_t xO = SampleToPixel(view, end - fadeOut);
    const int32_t xI = SampleToPixel(view, o->pl_Pos + fadeIn);
    ClippedLine(dc.get(), project, view, xS, yB, xE, yB);
    FadeCurve(dc.get(), project, track, view, o, false, end - fadeOut, fadeOut, yB);
    // FadeCurve draws nothing for a fade of no length, so the vertical edge that closes the
    // outline is drawn here. The fade-in side does the same.
    if (fadeOut <= 0)
        ClippedLine(dc.get(), project, view, xE, yB, xO, yL);
    ClippedLine(dc.get(), project, view, xO, yL, xI, yL);
    FadeCurve(dc.get(), project, track, view, o, true, o->pl_Pos, fadeIn, yB);
    if (fadeIn <= 0)
        ClippedLine(dc.get(), project, view, xI, yL, xS, yB);
}

} // namespace

// Covers the last pl_EffFadeOut samples before the effective end. The drawing mode is whatever the
// caller has set on dc; DrawObjectFades sets it to inverting beforehand.
void CrossfadeCurveOut(ProjektInfo* project, SampleInfo* track, CDC* dc, PlayListEntry* o, TrackSectionView* view)
{
    if (!project || !track || !dc || !o || !view)
        return;
    FadeCurve(dc, project, track, view, o, false, o->pl_EffEnd - o->pl_EffFadeOut, o->pl_EffFadeOut,
              ValueToPixel(view, -32768) + 1);
}

void CrossfadeCurveIn(ProjektInfo* project, SampleInfo* track, CDC* dc, PlayListEntry* o, TrackSectionView* view)
{
    if (!project || !track || !dc || !o || !view)
        return;
    FadeCurve(dc, project, track, view, o, true, o->pl_Pos, o->pl_EffFadeIn, ValueToPixel(view, -32768) + 1);
}

void DrawObjectEnvelopeXor(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, PlayListEntry* o)
{
    if (!project || !track || !view || !o)
        return;
    // On tracks that do not show fades both lengths become 0, and the outline turns into a plain
    // rectangle.
    const bool fades = (track->si_TrackFlags & kTrackShowsFades) != 0;
    EnvelopeXor(project, track, view, o, o->pl_EffEnd, fades ? o->pl_EffFadeIn : 0, fades ? o->pl_EffFadeOut : 0);
}

// Uses the stored end and fades instead of the effective ones, and shows the fades whatever the
// track flags say. An outline drawn here has to be removed here too, as DrawObjectEnvelopeXor may
// trace a different shape.
void DrawObjectEnvelopeRawXor(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, PlayListEntry* o)
{
    if (!project || !track || !view || !o)
        return;
    EnvelopeXor(project, track, view, o, o->pl_PosEnd, o->pl_FadeIn, o->pl_FadeOut);
}

void XorSelectedObjectOutlines(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_VIP)
        return;
    const int sections = std::clamp(project->pi_Displays, 1, 3);
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        bool computed = false;
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            if (!(o->pl_ObjFlags & OBJ_SELECTED))
                continue;
            // Overlaps are computed at the first selected object of a track, so tracks without a
            // selection cost nothing and the others are computed once.
            if (!computed) {
                ComputeObjectOverlaps(project, track);
                computed = true;
            }
            for (int s = 0; s < sections; ++s) {
                TrackSectionView* view = &track->si_DisplayViews[s];
                if (!IsTrackVisibleInSection(project, track, s) || view->tsv_Width <= 0)
                    continue;
                if (o->pl_Pos > view->tsv_LastSample || o->pl_EffEnd < view->tsv_FirstSample)
                    continue;
                DrawObjectEnvelopeXor(project, track, view, o);
            }
        }
    }
}

void XorLassoRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ViewDC dc(project);
    if (!dc)
        return;
    dc->SetROP2(R2_NOT);
    // The corners may come in any order, depending on the direction of the drag.
    const int32_t left = std::min(x1, x2), right = std::max(x1, x2);
    const int32_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    // Each pixel of the outline once (a line leaves out its end point), so that the figure
    // drawn twice is gone.
    DrawLine(dc.get(), left, top, right + 1, top, project);
    // A flat rectangle is a single row, and drawing the bottom as well would invert it back.
    if (bottom == top)
        return;
    DrawLine(dc.get(), left, bottom, right + 1, bottom, project);
    if (bottom - top < 2)
        return;
    // The sides leave out the rows already drawn. For corners (10, 10) and (14, 13), the top and
    // bottom rows cover x from 10 to 14 and the sides just y 11 and 12. A rectangle one pixel wide
    // gets one side, since two would cancel out.
    DrawLine(dc.get(), left, top + 1, left, bottom, project);
    if (right != left)
        DrawLine(dc.get(), right, top + 1, right, bottom, project);
}
