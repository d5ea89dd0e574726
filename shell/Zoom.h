// Zoom and scroll of a project window's active display section.
//
// Every operation reads and writes the view of the first track in the active section
// (pi_ActiveDisplay) and then copies its interval and value band to the other tracks of that
// section (CopySectionSettingsToAllTracks), so the first track is the section's master. A
// horizontal change also tells the partner link what is visible (ReportVisibleRange) and asks
// the window to redraw the views whose values changed; a vertical one only redraws. The window
// is reached through the view window (shell/ViewWindow.h), so the arithmetic runs (and is
// tested) without a GUI.
//
// A VIP's length is the extent of its timeline, not of data: zooming out or scrolling past its
// end makes it longer (SetVipLength, one undo snapshot "VIP- Längenänderung"). A wave project's
// view always stays inside 0..pi_Length.
//
// Every function does nothing for a null project or a project without tracks. GUI thread only.
#pragma once

#include <cstdint>

#include "shell/RangeInfo.h"

struct ProjektInfo;
struct SampleInfo;
struct TrackSectionView;

// The first track of the project and its view in the active section (null without tracks).
SampleInfo* ZoomFirstTrack(const ProjektInfo* project);
TrackSectionView* ActiveSectionView(ProjektInfo* project);

// Copies the five display settings of the first track's view in `section` to every other
// track's view in that section, then refreshes the current undo snapshot.
void CopySectionSettingsToAllTracks(ProjektInfo* project, int section);
// Asks the window for the views whose display values changed.
void RedrawChangedViews(ProjektInfo* project);
// Called after every horizontal zoom or scroll; intentionally does nothing: the visible interval
// is not among the notices the partner programs get.
void ReportVisibleRange(ProjektInfo* project);


// Horizontal ------------------------------------------------------------------------------
void ScrollViewToBegin(ProjektInfo* project);
void ScrollViewLeft(ProjektInfo* project);
void ScrollViewHalfLeft(ProjektInfo* project);
// cursor 1 (keys, wheel): afterwards the range becomes a cursor in the middle of the view and
// playback restarts from it; 0 (auto-scroll while dragging): the range stays.
void ScrollViewStepLeft(ProjektInfo* project, int cursor);
void ScrollViewRight(ProjektInfo* project);
void ScrollViewHalfRight(ProjektInfo* project);
void ScrollViewStepRight(ProjektInfo* project, int cursor);
void ScrollViewToEnd(ProjektInfo* project);
void CenterViewOn(ProjektInfo* project, TrackSectionView* view, int32_t position);
// Narrows the view to half its width around the cursor or the visible range edge; a view
// narrower than 8 samples stays.
void ZoomIn(ProjektInfo* project);
// Widens the view to twice its width; refuses (message 183) past 2^30 samples.
void ZoomOut(ProjektInfo* project);
void ZoomToSeconds(ProjektInfo* project, int32_t seconds);
void ZoomOnePixelPerSample(ProjektInfo* project);
void ViewWholeProjekt(ProjektInfo* project);
void ShowRangeAsView(ProjektInfo* project, int redraw);
// Shows a..b (a <= b); a VIP grows when b lies past its end.
void ShowRangeInView(ProjektInfo* project, int32_t a, int32_t b);
// A VIP's new length: scroll bars, undo snapshot "VIP- Längenänderung", title.
void SetVipLength(ProjektInfo* project, int32_t length);

// Vertical --------------------------------------------------------------------------------
void VScrollToTop(ProjektInfo* project);
void VScrollUp(ProjektInfo* project);
void VScrollHalfUp(ProjektInfo* project);
void VScrollHalfDown(ProjektInfo* project);
void VScrollDown(ProjektInfo* project);
void VScrollToBottom(ProjektInfo* project);
void VZoomOnePixelPerValue(ProjektInfo* project);
void VZoomIn(ProjektInfo* project);
void VZoomOut(ProjektInfo* project);
void VZoomToRange(ProjektInfo* project);
void VZoomAll(ProjektInfo* project);
// The waveform inside VIP objects twice as high / half as high (VIPs only).
void ZoomWaveIn(ProjektInfo* project);
void ZoomWaveOut(ProjektInfo* project);

// The string ids the operations show or name.
inline constexpr int kIdProjectTooLong = 183;
inline constexpr int kIdVipLengthUndo = 517;
inline constexpr int kIdOnlyForVip = 61255;
