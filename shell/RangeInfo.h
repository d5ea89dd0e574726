// The current range of a project on screen, and the display sections' shared settings.
//
// Every change of a project's current range goes through SetRangeInfo: it inverts, in every
// visible track view, only the pixels where the old and the new range differ, copies the new
// record over the current one, redraws the info line and refreshes the current undo snapshot.
// So the screen always shows pi_RangeInfo inverted exactly once (between the two inversions of a
// drag it is shown zero times). The range geometry (which pixels a range covers in a view and
// which pixels change between two ranges) is plain arithmetic here; the window only inverts
// rectangles, through the view window (shell/ViewWindow.h), so everything runs and is tested
// without a GUI.
//
// The move operations are the range commands and keyboard steps; the section operations keep
// the three display sections consistent (the first track's record of a section is its master);
// the view memories store and recall zoom depths and scroll positions.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct RangeInfo;
struct SampleInfo;
struct TrackSectionView;

// Non-zero while the mouse drags a range: the keyboard's range moves then only remember the
// previous range. The mouse code sets and clears it.
extern int32_t RangeDragRunning;

// An inclusive pixel rectangle of the window.
struct PixelRect {
    int32_t x1, y1, x2, y2;
};

// The pixels a range covers in one track view: a cursor (left = right) is a line over the
// view's height, a range the rectangle of its samples and values. False when nothing of it is
// drawn there (a negative start, a view too small, the range outside the view's samples, or a
// VIP track outside the range's tracks).
bool RangeViewRect(const ProjektInfo* project, int32_t trackIndex, const TrackSectionView* view,
                   const RangeInfo* range, PixelRect* rect);

// The rectangles to invert in one view to turn the old range into the new one: only the
// difference when both are ranges drawn there (on a VIP track inside both ranges' tracks),
// else the old one and the new one. Returns the count (0..2).
int RangeChangeRects(const ProjektInfo* project, int32_t trackIndex, const TrackSectionView* view,
                     const RangeInfo* oldRange, const RangeInfo* newRange, PixelRect rects[2]);

// Makes *newRange current on screen and in *current (the caller passes &pi_RangeInfo), then
// redraws the info line (infoFlag: with the time display) and refreshes the current undo
// snapshot. 1, or 0 without project.
int SetRangeInfo(ProjektInfo* project, RangeInfo* current, const RangeInfo* newRange, int infoFlag);
// SetRangeInfo on the project's own range. (The libraries below change pi_RangeInfo themselves
// and tell the windows, which draw the difference through SetRangeInfo.)
void SetProjektRange(ProjektInfo* project, const RangeInfo* range, int infoFlag);
// Inverts the range in every visible track view (twice erases it).
void DrawRangeInAllViews(ProjektInfo* project, const RangeInfo* range);
// In every open project, swaps ri_Left and ri_Right when right < left.
void NormaliseAllRanges();

// An empty range at the position (pi_PrevRangeInfo takes the new range). 0 without length.
int SetRangeToPosition(ProjektInfo* project, int32_t position);
// An empty range at the play position when playback has one.
void SetRangeToPlayPosition(ProjektInfo* project);

// The range commands and keyboard steps (kinds of the tables below; a is the amount).
//  toward the start: 0 both edges by a, 1 left edge, 2 right edge, 3 cursor at the start,
//  4 range to the start, 5 flip left of the start, 6 cursor at 0, 8 cursor at left + a, 9 at a;
//  toward the end: 0 both edges, 1 left edge, 2 right edge, 3 cursor at the end, 4 range to the
//  end, 5 flip right of the end, 6 cursor at the end of the project, 7 the whole project, 8
//  cursor at left + a.
// Other kinds change nothing but redraw. Nothing without length; while a range is dragged
// only pi_PrevRangeInfo is set.
void MoveRangeTowardStart(ProjektInfo* project, int kind, int32_t amount);
void MoveRangeTowardEnd(ProjektInfo* project, int kind, int32_t amount);
// One range edge by two pixels' worth of samples: 0 start left, 1 start right, 2 end left,
// 3 end right.
void ZoomRangeStep(ProjektInfo* project, int kind);

// Sections --------------------------------------------------------------------------------
// In every track, the five display settings of section `from` copied raw to section `to`.
void CopyDisplaySection(ProjektInfo* project, int from, int to);
// Shows one, two or three sections (the view's commands "&1", "&2", "&3"); a request for the
// current count does nothing. 1 when the count changed.
int ShowDisplaySections(ProjektInfo* project, int count);
// The first and last sample of a view set to `width` samples around the range start (when it
// is inside the view) or the view's middle, held to 0..pi_Length each on its own.
void CentreSpan(ProjektInfo* project, TrackSectionView* view, int32_t width);

// View memories (slots 0..3) ----------------------------------------------------------------
// Zoom memory: per section the visible width and the band (wave) or track run (VIP).
void StoreZoomMemory(ProjektInfo* project, int slot);
void RecallZoomMemory(ProjektInfo* project, int slot);
// Track memory: per section the interval and band or track run, and every track's mute and
// solo state.
void StoreTrackMemory(ProjektInfo* project, int slot);
void RecallTrackMemory(ProjektInfo* project, int slot);

// Track flags the memories keep: mute and solo, the muted-by-solo state, and per slot t the
// stored mute (kTrackMemoryMute << t) and solo (kTrackMemorySolo << t).
inline constexpr uint32_t kTrackMute = 0x1;
inline constexpr uint32_t kTrackSolo = 0x4;
inline constexpr uint32_t kTrackMutedBySolo = 0x10;
inline constexpr uint32_t kTrackMemoryMute = 0x100000;
inline constexpr uint32_t kTrackMemorySolo = 0x1000000;

// Status texts shown after a recall.
inline constexpr int kIdTrackMemoryHint = 320;
inline constexpr int kIdZoomMemoryHint = 322;
