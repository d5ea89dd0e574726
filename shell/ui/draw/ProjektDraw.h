// Drawing a project window: track waveforms, VIP objects, the range, cursors and markers, the
// info line, rulers and scales, track headers, window buttons, sliders and scroll bars.
//
// Everything draws into the project view's back buffer through ViewDC (shell/ui/draw/ViewDraw.h)
// and reads the rectangles that the layout (shell/ProjektLayout.h) left in the records; the
// arithmetic (mappings, columns, ruler steps, slider laws, overlaps) lives in the core
// libraries. The rest of the program asks for redraws through these calls after every change:
// RedrawProjekt (the whole window), RedrawTrack, RedrawInterval, RedrawMarkerBar,
// DrawRangeInfo and UpdateProjektTitle. Ranges, cursors, markers in XOR, handles and drag
// outlines are inverted, so drawing them twice erases them.
//
// Files: TrackDraw.cpp (waveforms), ObjectDraw.cpp (VIP objects), MarkDraw.cpp (range,
// cursor, markers, info lines), ScaleDraw.cpp (ruler and scales), ProjektDraw.cpp (the window).
// GUI thread only.
#pragma once

#include "platform/ui/Gdi.h"

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct RangeInfo;
struct SampleInfo;
struct TrackSectionView;
struct WindowButton;

// Waveforms ------------------------------------------------------------------------------------
// Colour -1: no waveform / background left as it is.
inline constexpr COLORREF kNoColour = 0xFFFFFFFFu;
// The recording code sets it while a recording runs ("LEER" is then not shown under Flags 0x4).
extern int32_t RecordingRuns;

void DrawTrackView(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int firstOfSection,
                   COLORREF waveColour, COLORREF backColour, int marks, int texts, double peakLimit);
void DrawTrackContents(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int firstOfSection,
                       COLORREF waveColour, COLORREF backColour, int marks, int texts, double peakLimit,
                       int rightChannel);
void RedrawSampleInterval(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t from, int32_t to);
void RedrawInterval(ProjektInfo* project, int32_t from, int32_t to);

// VIP objects ----------------------------------------------------------------------------------
// The keyboard edit target of objects (0..4; 1 and 2 add a highlight bar to the handles).
extern int32_t ObjectEditTarget;

void DrawObject(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int firstOfSection, int marks,
                int texts);
PlayListEntry* DrawObjectFades(ProjektInfo* project, SampleInfo* track, TrackSectionView* view,
                               PlayListEntry* object, int continuation);
void DrawObjectHandles(ProjektInfo* project, SampleInfo* track, PlayListEntry* object, TrackSectionView* view);
void DrawObjectMarkLine(ProjektInfo* project, PlayListEntry* object, TrackSectionView* view);
void UpdateObjectSelectionMarks(ProjektInfo* project);
void RedrawObjectMarks(ProjektInfo* project, SampleInfo* track, TrackSectionView* view);
void DrawObjectEnvelopeXor(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, PlayListEntry* object);
// An object's effective fade-out or fade-in drawn along its curve (kind and family) between
// its bottom and its volume line, in the dc's current mode.
void CrossfadeCurveOut(ProjektInfo* project, SampleInfo* track, CDC* dc, PlayListEntry* object, TrackSectionView* view);
void CrossfadeCurveIn(ProjektInfo* project, SampleInfo* track, CDC* dc, PlayListEntry* object, TrackSectionView* view);
void DrawObjectEnvelopeRawXor(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, PlayListEntry* object);
void HatchAboveFullScale(ProjektInfo* project, TrackSectionView* view);
// The outlines of every selected object (DrawObjectEnvelopeXor) in every section where its
// track shows: an object drag's feedback.
void XorSelectedObjectOutlines(ProjektInfo* project);
// The lasso: the inverted one-pixel outline of the rectangle with corners (x1, y1), (x2, y2).
void XorLassoRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The tags line of an object ("Eqs ", "Dyn ", "MuL ", ...), at most size - 1 characters.
void ObjectTagsText(const PlayListEntry* object, char* text, int size);

// Range, cursor, markers, info lines -----------------------------------------------------------
void DrawRangeRect(ProjektInfo* project, int32_t trackIndex, TrackSectionView* view, const RangeInfo* range);
void InvertRangeDelta(ProjektInfo* project, int32_t ox1, int32_t oy1, int32_t ox2, int32_t oy2, int32_t nx1,
                      int32_t ny1, int32_t nx2, int32_t ny2);
// The play cursor's line at position in one view on dc; the caller sets the raster mode (R2_NOT
// to draw and erase it). Nothing for a position outside the view's samples.
void DrawCursorLine(ProjektInfo* project, TrackSectionView* view, int32_t position, CDC* dc);
// The play cursor inverted in every view of every section where the track is visible: drawing
// it twice at the same position erases it. For the engine's cursor movement.
void XorPlayCursor(ProjektInfo* project, int32_t position);
void DrawPositionLinesXor(ProjektInfo* project, int32_t a, int32_t b);
void RedrawMarkerBar(ProjektInfo* project);
void DrawMarkerBar(ProjektInfo* project, TrackSectionView* view);
void DrawMarkerFlag(ProjektInfo* project, int32_t x, int32_t y, COLORREF colour);
void XorMarkerFlag(ProjektInfo* project, int32_t x, int32_t y);
void XorMarkerFlagsAt(ProjektInfo* project, int32_t a, int32_t b);
void DrawRangeInfo(ProjektInfo* project, int timeDisplay);
void DrawObjectInfo(ProjektInfo* project, PlayListEntry* object, int kind);
void DrawVolumePanInfo(ProjektInfo* project, PlayListEntry* point, int pan);

// Ruler and scales -----------------------------------------------------------------------------
// The grid line style of the grid pop-up menu (0 solid .. 4 dash-dot-dot, 5 none).
extern int32_t GridLineStyle;

void DrawScale(ProjektInfo* project, TrackSectionView* view, int levelScale, int firstOfSection);
// One ruler position of the scale being drawn: a label (with labels, the first view of a
// section), a tick or a grid line (with lines); rounding places labels at the roundest texts.
void DrawRulerTick(TrackSectionView* view, double position, ProjektInfo* project, int lines, int labels, CDC* dc,
                   int rounding);
void DrawLevelLabel(TrackSectionView* view, int32_t value, ProjektInfo* project, int drawLine, CDC* dc, int32_t bits);
void DrawVipLevelLabel(TrackSectionView* view, int32_t value, ProjektInfo* project, CDC* dc);

// The window -----------------------------------------------------------------------------------
// The complete redraw in its fixed order (what RedrawProjekt of shell/ProjektTitle.h asks the
// view for); with a paint rectangle only the tracks whose view meets it (null: all). 0 when the
// project has no tracks or no view.
int RedrawProjektClipped(ProjektInfo* project, const QRect* paint);
void RedrawTrack(ProjektInfo* project, SampleInfo* track);
// The volume and pan sliders of a VIP track's header with their labels, nothing else.
void RedrawTrackSliders(ProjektInfo* project, SampleInfo* track);
// What a change of a VIP track's level or pan moves: the header's sliders and, in every section,
// the columns where its active curves run from or to their base (CurveBaseColumns), drawn as a
// whole redraw draws them; the rest of the window stays.
void RedrawTrackMix(ProjektInfo* project, SampleInfo* track);
// Redraws every visible track view whose display values differ from what it last drew
// (tsv_Drawn): the view (ScrollOrRedrawView), its range and frame, and for the first track of a
// section its marker bar, grid ruler and, with rulers, the scroll bar whose values changed.
void RedrawChangedViews(ProjektInfo* project, int rulers);
// RedrawChangedViews with the rulers; zoom and scroll ask for it (the view window).
void RedrawChangedTrackViews(ProjektInfo* project);
// A view that moved sideways by whole pixels (soft autoscroll, no grid lines, horizontal
// tracks, the same band and width, overlapping intervals) keeps its picture
// shifted in the back buffer and gets only the uncovered strip, widened by 16 pixels, drawn
// anew; its interval is then the drawn one moved by whole pixels. Any other change draws the
// view whole. The range is the caller's: it is taken off before a shift and must be drawn
// after. 1 when the view shows its values now (the caller draws the range over it), 0 when a
// move of less than a pixel left the picture as it was.
int ScrollOrRedrawView(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int firstOfSection);
// Draws only the columns of samples a..b of the view (without object marks); the view's drawn
// interval becomes its current one.
void DrawViewInterval(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t a, int32_t b);
// Moves the pixels of a view (its rectangle, 2 pixels higher) dx columns toward its start
// (negative: toward its end) in the back buffer. 0 when nothing could be moved.
int ShiftViewPixels(ProjektInfo* project, const TrackSectionView* view, int32_t dx);
// The time scroll bar of one section (its first visible track's view).
void DrawTimeScrollBar(ProjektInfo* project, int section);
int IsTrackVisibleInSection(const ProjektInfo* project, const SampleInfo* track, int section);
void DrawTrackFrame(ProjektInfo* project, TrackSectionView* view);
void DrawTrackHeader(ProjektInfo* project, SampleInfo* track, TrackSectionView* view, int32_t trackNumber);
void DrawWindowButton(WindowButton* button, CDC* dc, ProjektInfo* project);
void RedrawWindowButton(ProjektInfo* project, WindowButton* button);
void ToggleWindowButton(ProjektInfo* project, WindowButton* button);
void DrawVipWindowButtons(ProjektInfo* project);
// The rows the info line covers at the top of a view under the program font (at least 15).
int32_t InfoLineRows();
void DrawWindowSlider(ProjektInfo* project, WindowButton* slider, int32_t value, int frame);
int DragTrackSlider(ProjektInfo* project, int32_t x);
int EndSliderDrag(ProjektInfo* project);
void DrawScrollBars(ProjektInfo* project);
void DrawSectionScrollBar(ProjektInfo* project, SampleInfo* firstTrack, TrackSectionView* view,
                          TrackSectionView* bar, int vertical, int section);
void DrawVideoFrameStrip(ProjektInfo* project, int strip, int32_t a, int32_t b);
// The index of a track in its project's list, or -1.
int32_t TrackIndexOf(const ProjektInfo* project, const SampleInfo* track);
