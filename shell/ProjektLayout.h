// The geometry of a project window: display sections, track views, rulers, window buttons and
// the VIP track headers, laid out into the project's own records.
//
// The view runs the layout on every paint and resize; everything that draws or hit-tests a
// project window then reads the rectangles from the records (TrackSectionView of each track and
// section, pi_ValueRulers, pi_TimeRulers, pi_WindowButtons, the header elements and sliders).
// Coordinates are logical: x along the timeline. Under display bit 0x80 the client rectangle is
// transposed first, so that tracks run vertically while every record stays logical.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "store/WindowButton.h"

struct ProjektInfo;
struct SampleInfo;

// Display bits of the ObjectDef words.
enum : uint32_t {
    OD_SAMPLE = 0x1,
    OD_OBJECTNAME = 0x2,
    OD_PROJEKTNAME = 0x4,
    OD_GROUP = 0x8,
    OD_BACKGROUND = 0x10,
    OD_HALVED = 0x20,
    OD_HEADERS = 0x40,
    OD_VERTICAL = 0x80,
    OD_SIDEBYSIDE = 0x100,
    OD_PEAKMETER = 0x200,
    OD_FRAME = 0x1000,
    OD_STEREOINTWO = 0x2000,
    OD_NOTAGS = 0x4000,
};

// The ObjectDef word of the project's display mode (pi_ObjectView 0: ObjectDef1, 1: ObjectDef2).
uint32_t ProjektObjectDef(const ProjektInfo* project);

// The strip heights of the window.
inline constexpr int32_t kMarkerBarHeight = 15;  // sb_MarkerBarHeight
inline constexpr int32_t kHeaderColumnWidth = 170;

// Lays out the window for a client area of width x height pixels into the project's records
// and panes[0..2] (client rectangles of the display sections). videoHeight is the setting
// VideoHeight. infoRows is the height of the info line at the top as the window's font draws
// it: where it is taller than the 15 rows laid out for it, a VIP's track headers, with the
// "Multi Card Mode" switch above them, move down by the difference so that the info line does
// not cover the switch. 0 when the project has no tracks (nothing is laid out).
inline constexpr int32_t kInfoLineRows = 15;
int LayoutProjektView(ProjektInfo* project, int32_t width, int32_t height, int32_t videoHeight,
                      ViewRect panes[3], int32_t infoRows = kInfoLineRows);

// The rows of the "Track" and "SubIndex" captions beside the first section's CD marker bar of a
// VIP with track headers, from the first visible track's view as laid out. They lie 10 rows
// apart at the standard info line; a font that draws the info line taller (infoRows as for
// LayoutProjektView) draws the captions taller too, and the "SubIndex" caption moves down by the
// difference so that the two never overlap.
struct CDCaptionRows {
    int32_t cr_Track;
    int32_t cr_SubIndex;
};
CDCaptionRows PlaceCDCaptions(const ProjektInfo* project, int32_t infoRows = kInfoLineRows);
