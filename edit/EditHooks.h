#pragma once
// Services of the libraries above editing that the edit operations call: the CD markers, the
// project window (title, redraws, the current range) and the system colour dialog.
//
// Start-up installs the real functions; every hook is null by default and a null hook means
// the documented default, so the operations build and test on their own. GUI thread only.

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
    // CD mastering: numbers the project's CD track and subindex markers. Null: no renumbering.
    int32_t (*RenumberCDMarkers)(ProjektInfo* project) = nullptr;
    // Project window: rewrites the title (with the modified mark). Null: nothing.
    void (*UpdateProjektTitle)(ProjektInfo* project) = nullptr;
    // Project window: full redraw. Null: nothing.
    void (*RedrawProjekt)(ProjektInfo* project) = nullptr;
    // Project window: redraws the selection and lock marks of the objects whose drawn copies
    // (0x2, 0x8) differ from their state (0x1, 0x4). Null: nothing.
    void (*UpdateObjectSelectionMarks)(ProjektInfo* project) = nullptr;
    // Project window: redraws the tracks marked changed. Null: nothing.
    void (*RedrawChangedTracks)(ProjektInfo* project) = nullptr;
    // Project window: orders the punch markers and redraws the marker bar. Null: nothing.
    void (*RedrawMarkerBar)(ProjektInfo* project) = nullptr;
    // Project window: makes `range` the project's range (redrawing the difference, the info
    // line and, with withTimeDisplay, the time display). Null: the range is copied into
    // pi_RangeInfo and the current undo snapshot takes it.
    void (*SetRangeInfo)(ProjektInfo* project, const RangeInfo* range, int withTimeDisplay) = nullptr;
    // Project window: redraws the range-info line. Null: nothing.
    void (*DrawRangeInfo)(ProjektInfo* project, int withTimeDisplay) = nullptr;
    // The system colour dialog opened with *colour (0x00BBGGRR); 1 and the chosen colour on
    // OK, 0 on Cancel. Null: the colour commands have no handler.
    int (*ChooseColor)(uint32_t* colour) = nullptr;
    // The project's linked video seeks to the range start. Null: nothing.
    void (*SeekVideoToRange)(ProjektInfo* project) = nullptr;

    // Project window: redraws one track in every display section where it is visible
    // (waveform and objects, curves, range, frame). Null: nothing.
    void (*RedrawTrack)(ProjektInfo* project, SampleInfo* track) = nullptr;
    // Project window: draws the track's active curves in every display section, under the
    // range. Null: nothing.
    void (*DrawTrackCurvesInAllSections)(ProjektInfo* project, SampleInfo* track) = nullptr;
    // Project window: inverts one active curve of the track (segments and handles) in one view,
    // or in every display section for a null view; drawn twice it is gone. 0 when nothing was
    // drawn. Null: nothing.
    int (*XorDrawRubberBands)(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view) = nullptr;
    // Project window: after a curve colour changed, the curves and the V and P buttons of every
    // visible track are drawn again. Null: RedrawProjekt.
    void (*RedrawAllTrackCurves)(ProjektInfo* project) = nullptr;
    // Project window: inverts the handle of a point of the track's curve in one view. Null:
    // nothing.
    void (*XorCurvePointHandle)(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view, int curve) = nullptr;
    // Project window: inverts, on the visible tracks of every section, the handles of the
    // selected points of one curve and every segment that touches one: the figure a point drag
    // moves. Null: nothing.
    void (*XorSelectedCurvePoints)(ProjektInfo* project, int curve) = nullptr;
    // The name dialogs: dialog 119 (a marker), 120 (a range) or 121 (objects) opened with the
    // text as its preset; 1 and the entered text (at most size - 1 bytes) on OK, 0 on Cancel.
    // Null: the commands that store or rename by a typed name have no handler.
    int (*AskName)(int dialog, char* text, int size) = nullptr;
};

extern EditHooks gEditHooks;

// The calls the operations make through the hooks, with their defaults.
void EditRenumberCDMarkers(ProjektInfo* project);
void EditUpdateTitle(ProjektInfo* project);
void EditRedraw(ProjektInfo* project);
void EditUpdateSelectionMarks(ProjektInfo* project);
void EditRedrawChangedTracks(ProjektInfo* project);
void EditRedrawMarkerBar(ProjektInfo* project);
void EditSetRangeInfo(ProjektInfo* project, const RangeInfo& range, int withTimeDisplay);
void EditDrawRangeInfo(ProjektInfo* project, int withTimeDisplay);
void EditRedrawTrack(ProjektInfo* project, SampleInfo* track);
void EditDrawTrackCurvesInAllSections(ProjektInfo* project, SampleInfo* track);
int EditXorDrawRubberBands(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view);
void EditXorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view, int curve);
void EditXorSelectedCurvePoints(ProjektInfo* project, int curve);
