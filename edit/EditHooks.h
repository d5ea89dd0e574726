#pragma once
// What the edit operations ask of the windows above the Qt-free core (the colour, name and
// record-finished dialogs, the program palette, the feedback of a drag in progress).
//
// What an operation changed in a project is told one way only: straight to the project views,
// ProjektViews().MarkersChanged(project) and its kin (store/ProjektViews.h), with
// NotifyMarkersChanged (store/ProjektParticipants.h) when markers moved, so the participants
// renumber the CD markers; the feedback of a drag goes to EditWindows() below. No forwarding
// function of this library stands between: a step's notifications are batched by the views
// themselves, and a second spelling of the same call only hides which kind was sent. A function
// of its own is right where it does more than tell (ChangeProjektRange in edit/RangesMarkers.h
// sets the range and its undo snapshot first).
//
// The program installs its windows once at start-up (shell/ui/EditWindowsQt.h, from
// app/Wiring.cpp); tests install a stand-in through ScopedEditWindows. Every function has a safe
// default, so the operations build and test on their own. GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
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

class IEditWindows {
public:
    // Pure so the class stays abstract although every function has a default.
    virtual ~IEditWindows() = 0;

    // The system colour dialog opened with *colour (0x00BBGGRR); 1 and the chosen colour on
    // OK, 0 on Cancel. Default: 0.
    virtual int ChooseColor(uint32_t* colour);
    // The name dialogs: dialog 119 (a marker), 120 (a range) or 121 (objects) opened with the
    // text as its preset; 1 and the entered text (at most size - 1 bytes) on OK, 0 on Cancel.
    // Default: 0.
    virtual int AskName(int dialog, char* text, int size);
    // The record-finished question for a recording of a VIP's armed tracks that no record
    // dialog runs (a play command started it): 1 keep, 0 discard. Default: 1.
    virtual int AskKeepRecording(ProjektInfo* vip);
    // Entry `index` (0..255) of the program palette the takes are coloured from. Default: 0.
    virtual uint32_t PaletteEntry(int index);
    // The record dialog's "Medien...": the AVI / MIDI link dialog on the global link at the
    // recording's rate; the dialog's result (IDOK when the link was taken). Default: -1, no
    // dialog (the button stays greyed).
    virtual int EditMediaLink(int32_t rate);

    // Feedback of a mouse drag in progress, drawn straight onto the project's window: only the
    // object and curve drags of this library draw it, so it is theirs, not a change of the
    // project. The figures are inverted (drawn twice they are gone). Defaults: nothing drawn.
    // One active curve of the track in one view, or in every display section for a null view;
    // 0 when nothing was drawn.
    virtual int XorCurve(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view);
    // The handle of one curve point in one view.
    virtual void XorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view,
                                     int curve);
    // The selected points of one curve and the segments touching them, on every visible track.
    virtual void XorSelectedCurvePoints(ProjektInfo* project, int curve);
    // The outlines of the project's selected objects in every section where their tracks show.
    virtual void XorObjectOutlines(ProjektInfo* project);
    // The one-pixel outline of the rectangle between two points of the view (logical
    // coordinates).
    virtual void XorLassoRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The info line shows the value an object drag changes (kind 0 volume, 1 start, 2 end,
    // 3 fade-in, 4 fade-out, 5 the whole object moving).
    virtual void ObjectInfoChanged(ProjektInfo* project, PlayListEntry* object, int kind);
    // The info line shows a drawn or dragged curve point's position and value (curve 0 the
    // volume as a level, 1 the pan as the weaker side's level).
    virtual void CurvePointInfoChanged(ProjektInfo* project, PlayListEntry* point, int curve);
};

// Installs the windows (not owned; the caller keeps them alive while installed). Null removes
// them. Returns the windows installed before.
IEditWindows* SetEditWindows(IEditWindows* windows);
// The installed windows, or the silent default when none are installed. Never null.
IEditWindows& EditWindows();
// Whether windows other than the default are installed: the commands that need a colour or a
// typed name exist only then.
bool HasEditWindows();
// The installed windows, null when none are (the wiring test).
IEditWindows* InstalledEditWindows();

// Installs windows for the lifetime of a scope and puts back the previous ones (tests).
class ScopedEditWindows {
public:
    explicit ScopedEditWindows(IEditWindows& windows) : m_previous(SetEditWindows(&windows)) {}
    ~ScopedEditWindows() { SetEditWindows(m_previous); }
    ScopedEditWindows(const ScopedEditWindows&) = delete;
    ScopedEditWindows& operator=(const ScopedEditWindows&) = delete;

private:
    IEditWindows* m_previous;
};
