#pragma once
// One step, one set of notifications.
//
// An edit, an effect, an undo or opening a file changes a project in many small moves, and each
// move tells the windows what it touched (store/ProjektViews.h): a cut alone said "markers
// changed" twice and had the title built over and over. While a ProjektChangeBatch is open the
// project views collect what changed, per project, instead of drawing: each kind once (the
// samples as one interval per track, the range as the difference from where it was drawn when
// the step began), and the outermost batch sends them when it ends. Batches nest: an inner one
// joins the outermost, as a freeze inside a freeze. The calls that are not notifications
// (making, closing, showing a window, the recent-file list) go through at once.
//
// The order at the end is the range first, then everything that redraws from the records
// (the whole window, tracks, sample intervals, curves, object marks, the marker bar), then the
// title: a redraw draws the range as it is now, so the range's difference must be inverted
// before it, never after.
//
// A change of the whole window brings its title along (the complete redraw ends with it), and
// the redraw itself builds none. A temporary project without a window (an undo copy, the clip,
// the preview) is shown by nobody: nothing is told of it.
//
// A step is begun where the program takes its input (a command, an effect, a buffer of the
// engine, a partner's request), so everything it calls joins that one batch without knowing.
// A step that waits for the user in a modal loop (a dialog, a message box, a menu) shows what
// it changed so far before the loop waits: the loop flushes the batch (FlushChangeBatch), and
// what the dialog's own buttons change is shown each time the loop waits again.
//
// GUI thread only.

class IProjektViews;
struct ProjektInfo;

class ProjektChangeBatch {
public:
    // What the step may change, for the changed mark (store/ChangeMarks.h): a step of input (a
    // key, a mouse press, a command, a drop, a partner's request, a dialog) and a drag's move
    // with a button held anything; the mouse passing over a project window with no button held,
    // as a tick; a step of the mixer window's controls the settings of tracks and master, not
    // objects or curves; a tick of a timer or a played or recorded buffer nothing of itself
    // (what it changes, it tells the windows, and what it tells is compared).
    //
    // A step of input (not a drag's move: its end is the button let go) ends with every
    // hard-disk wave project that now differs from its files written (SaveWhereFilesDiffer):
    // closing one saves it without asking, so it never stays marked.
    enum class Kind { Input, Drag, Mixer, Tick };

    explicit ProjektChangeBatch(Kind kind = Kind::Input);
    ~ProjektChangeBatch();
    ProjektChangeBatch(const ProjektChangeBatch&) = delete;
    ProjektChangeBatch& operator=(const ProjektChangeBatch&) = delete;
};

// Whether a batch is open.
bool ChangeBatchOpen();
// Sends what the open batch collected so far; the batch stays open and collects anew.
void FlushChangeBatch();
// The collecting views while a batch is open, null otherwise (ProjektViews()).
IProjektViews* ChangeBatchViews();
// The installed views without the batch: what the batch sends to at its end.
IProjektViews& DirectProjektViews();
// A project being deleted takes what was collected for it along (DeleteProjekt).
void ForgetBatchedChanges(const ProjektInfo* project);
