#pragma once
// The object drag engine of a VIP window: a press picks an object handle or body, each mouse
// step applies one step of the edit to every selected object, and the release commits the edit
// with one undo snapshot.
//
// The window finds the track view under the pointer (shell/ViewHitTest.h) and passes it with
// the pointer in the view's logical coordinates and the mouse-key flags (1 left, 2 right,
// 4 Shift, 8 Ctrl); everything else (hit zones, selection rules, clamps, snapping, moving
// between tracks, growth of the VIP, crossfade marking) happens here, so the engine runs and is
// tested without a window. One drag runs at a time for the whole program (ObjectDrag).
//
// Every step keeps the object invariants (edit/TrackObjects.h): a start or end drag leaves at
// least one frame. While an object drag runs the tracks keep their picture and the selected
// objects' outlines are inverted over it (the lasso likewise shows its rectangle): each step
// takes the figure away, changes the objects and draws it anew, and the release takes it away
// before it draws the changed tracks once. Moves over another VIP's window carry the selected
// objects into that VIP. GUI thread only.

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;
struct TrackSectionView;

enum ObjectDragMode : int32_t {
    DRAG_NONE = 0,
    DRAG_VOLUME,
    DRAG_FADEOUT,
    DRAG_FADEIN,
    DRAG_END,
    DRAG_START,
    DRAG_MOVE,
    DRAG_NOMOVE,  // the press hit an object outside its move zone: only track changes
};

// Key flags of the mouse messages.
enum : uint32_t {
    DRAG_KEY_LBUTTON = 0x1,
    DRAG_KEY_RBUTTON = 0x2,
    DRAG_KEY_SHIFT = 0x4,
    DRAG_KEY_CONTROL = 0x8,
    DRAG_KEY_ALT = 0x20,  // held: each step draws the touched tracks anew (live redraw)
};

struct ObjectDragState {
    int32_t mode;
    int32_t active;
    int32_t changed;
    PlayListEntry* object;      // the object under the mouse at the press (after a Ctrl copy: the copy)
    int32_t anchor;             // the sample that follows the mouse (see AnchorOf)
    int32_t prevSample;
    int32_t dragTrack;          // the track index under the mouse, moved with every track change
    int32_t firstTrack, lastTrack;  // the span of tracks holding selected objects
    ProjektInfo* startProject;
    ProjektInfo* currentProject;
    int32_t ctrlCopyDone;
    int32_t shiftHeld;
    int32_t stereoRefusal;
    int32_t pressX, pressY;
    // The curve gestures and the lasso.
    PlayListEntry* curvePoint;  // the curve point picked at the press, and its curve
    int32_t curvePointCurve;
    int32_t drawActive;         // a freehand curve stroke runs
    int32_t drawCurve;          // 0 volume, 1 pan
    int32_t drawLastSample, drawLastValue, drawLastX, drawLastY;
    int32_t lasso;              // 2 while a lasso runs
    int32_t lassoPressX, lassoPressY, lassoX, lassoY;
    int32_t lassoPressSample, lassoSample;
    int32_t lassoPressTrack, lassoTrack;
    // The inverted feedback on the screen: the window whose selected objects' outlines show
    // (null: none), and whether the lasso's rectangle shows.
    ProjektInfo* outlinesShownIn;
    int32_t lassoShown;
    // A link mode runs: the objects behind the pressed one move with it (see ObjectLinkMode).
    int32_t linked;
    int32_t linkPressStart;  // the pressed object's start at the press
};
extern ObjectDragState ObjectDrag;

// Where a press on an object body starts a move (commands 33346-33350): 0 anywhere, 1 within
// 8 pixels above the view's bottom, 2 less than the vertical tolerance below the volume line,
// 3 never, 4 just below the line halfway between the volume line and the bottom.
extern int32_t MoveZoneKind;

// The link mode of the next press (the window sets it before each press from the follow-mode
// commands 33358-33361, and 2 while K is held): 1 single objects; 2 every object on the
// pressed object's track (and on tracks holding selected objects) that starts at or after it
// moves with it, and the curve points after it; 4 the same on every track; 8 nothing linked.
// A linked drag moves along the timeline only, and the markers behind the pressed object
// follow at the release.
extern int32_t ObjectLinkMode;
enum : int32_t { LINK_SINGLE = 1, LINK_TRACK = 2, LINK_ALL_TRACKS = 4, LINK_NONE = 8 };
// While K is held (the view sets ObjectLinkKey) a press links as in LINK_TRACK, whatever the mode.
extern int32_t ObjectLinkKey;
// Whether the next press links (mode 2 or 4, or K held).
bool ObjectLinkActive();
// Object flag: selected before a linked press; the release gives these objects their selection
// back.
inline constexpr uint32_t OBJ_SELECTEDBEFORE = 0x400000;

// What the press did.
enum ObjectPressResult : int32_t {
    PRESS_DONE = 0,         // handled (a drag runs, or the press only changed the selection)
    PRESS_RANGE = 1,        // the range code takes the press (universal mode, upper half)
    PRESS_LASSO = 2,        // nothing hit: a lasso would start here
};

// The toggle key: Shift with the old mouse mode, Ctrl otherwise.
bool IsToggleKey(uint32_t keyFlags);
// The topmost object of the track at the pointer (later objects lie on top): start <= sample <
// effective end and the pointer's value at most the volume line. Null when none.
PlayListEntry* ObjectAtPoint(ProjektInfo* project, SampleInfo* track, const TrackSectionView* view, int32_t x,
                             int32_t y);
// The zone of the object the press hit (a mode of ObjectDragMode).
int32_t ObjectZoneAt(ProjektInfo* project, SampleInfo* track, const TrackSectionView* view, PlayListEntry* object,
                     int32_t x, int32_t y);

// The press, the mouse steps and the release. view and trackIndex: the track view under the
// pointer (null and -1 over none).
int32_t BeginObjectDragAt(ProjektInfo* project, TrackSectionView* view, int32_t trackIndex, int32_t x, int32_t y,
                          uint32_t keyFlags);
void DragObjectsAt(ProjektInfo* project, TrackSectionView* view, int32_t trackIndex, int32_t x, int32_t y,
                   uint32_t keyFlags);
// The release: commits the gesture the press began. Returns 0; a press the range code took
// (PRESS_RANGE) is ended by the range code itself.
int EndObjectDragAt(ProjektInfo* project, uint32_t keyFlags);

// The double click: a curve point toggled, a point put on a curve, or an object's source shown
// (old mouse mode). 1 when it did something.
int BringObjectWindowToTopAt(ProjektInfo* project, TrackSectionView* view, int32_t trackIndex, int32_t x, int32_t y,
                             uint32_t keyFlags);
// The lasso's selection: objects (dragged to the right) or curve points (to the left) of the
// span between its two samples on the tracks between its two tracks.
void SelectInLasso(ProjektInfo* project, uint32_t keyFlags);
// Whether the lasso selects both objects and curve points (lasso mode, the old two-button mode,
// objects and curves together, or the right button in the new mouse mode).
bool LassoSelectsObjectsAndPoints(uint32_t keyFlags);

// The inverted feedback of the running gesture: HideObjectDragFeedback takes it off the
// screen, ShowObjectDragFeedback puts it back (each does nothing when it already is so). What
// draws into a window during a drag in any other way (scrolling it) hides the feedback first.
void HideObjectDragFeedback();
void ShowObjectDragFeedback();
// Alt was pressed or released during an object drag: the tracks the drag touched are drawn anew
// at once with the objects where they are now (as each step with Alt held draws them), without
// waiting for the next mouse move. Nothing outside an object drag.
void ObjectDragAltChanged();
// The info line kind (IEditWindows::ObjectInfoChanged) that shows what a drag mode changes.
int DragInfoKind(int32_t mode);

// One step of the drag (the engine's core, also used by tests and the keyboard): every
// selected, unprotected object of `holding` is changed by t in the drag's mode and moved
// trackDelta tracks down into `target`; `before` is the dragged object as it was before the
// step. Returns the t used.
int32_t ApplyObjectDragStep(ProjektInfo* holding, ProjektInfo* target, int32_t t, int32_t trackDelta,
                            const PlayListEntry& before);
// False (and the stereo refusal set) when a selected stereo object would land on a track of the
// target that is not a stereo track.
bool CheckStereoTargets(ProjektInfo* holding, ProjektInfo* target, int32_t trackDelta);
// With automatic crossfades on: a selected object whose unselected predecessor ends after its
// start crossfades with it.
void MarkDroppedCrossfades(ProjektInfo* project);

// Messages and undo names.
inline constexpr int IdsStereoObjectRefused = 61423;
inline constexpr int IdsActivateVolumeCurve = 340;  // "Bitte aktivieren Sie erst die Volumenkurve ..."
inline constexpr int IdsUndoDrawCurve = 561;        // "Kurven zeichnen"
inline constexpr int IdsUndoEditCurves = 572;       // "Automationskurven editieren"
