#pragma once
// The dialogs the edit operations open (the colour and name dialogs live in edit/ui, above the
// Qt-free core), and the calls by which the operations tell the project's windows what changed
// (store/ProjektViews.h) and the CD numbering that markers changed (the participants).
//
// Start-up installs the dialogs; a null dialog hook means the documented default, so the
// operations build and test on their own. GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct RangeInfo;
struct SampleInfo;
struct TrackSectionView;

// The name dialogs AskName opens, and the string ids of their preset texts.
enum : int {
    kMarkerNameDialog = 119,
    kRangeNameDialog = 120,
    kObjectNameDialog = 121,
    IDS_RANGE_NAME_PRESET = 61320,   // "Bereich"
    IDS_MARKER_NAME_PRESET = 61321,  // "Marker"
    IDS_OBJECT_NAME_PRESET = 61322,  // "Objekt"
};

struct EditHooks {
    // The system colour dialog opened with *colour (0x00BBGGRR); 1 and the chosen colour on
    // OK, 0 on Cancel. Null: the colour commands have no handler.
    int (*ChooseColor)(uint32_t* colour) = nullptr;
    // The name dialogs: dialog 119 (a marker), 120 (a range) or 121 (objects) opened with the
    // text as its preset; 1 and the entered text (at most size - 1 bytes) on OK, 0 on Cancel.
    // Null: the commands that store or rename by a typed name have no handler.
    int (*AskName)(int dialog, char* text, int size) = nullptr;
    // The record-finished question for a recording of a VIP's armed tracks that no record
    // dialog runs (a play command started it): 1 keep, 0 discard. Null: keep.
    int (*AskKeepRecording)(ProjektInfo* vip) = nullptr;
};

extern EditHooks gEditHooks;

// What the operations tell: the markers changed (the participants renumber the CD markers),
// and the windows' notifications (null projects are ignored).
void EditRenumberCDMarkers(ProjektInfo* project);
void EditUpdateTitle(ProjektInfo* project);
void EditRedraw(ProjektInfo* project);
void EditUpdateSelectionMarks(ProjektInfo* project);
void EditRedrawMarkerBar(ProjektInfo* project);
// Makes `range` the project's range (the current undo snapshot takes it) and tells the windows,
// which draw the difference and the info line (withTimeDisplay: the time display too).
void EditSetRangeInfo(ProjektInfo* project, const RangeInfo& range, int withTimeDisplay);
// Only the range-info line changed.
void EditDrawRangeInfo(ProjektInfo* project, int withTimeDisplay);
void EditRedrawTrack(ProjektInfo* project, SampleInfo* track);
void EditDrawTrackCurvesInAllSections(ProjektInfo* project, SampleInfo* track);
int EditXorDrawRubberBands(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view);
void EditXorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view, int curve);
void EditXorSelectedCurvePoints(ProjektInfo* project, int curve);
void EditXorObjectOutlines(ProjektInfo* project);
void EditXorLassoRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
