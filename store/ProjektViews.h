#pragma once
// How a project tells its windows what happened.
//
// The store and the libraries above it change project records; they never draw. After a change
// they say what changed through the one IProjektViews installed here (samples in an interval of
// a track, a track's level and pan, the range, the markers, the title, the objects, the curves,
// or everything), and the
// window that shows the project decides what to redraw. The same interface makes, closes, shows
// and raises a project's window, since only the shell knows windows.
//
// The shell's windows install their implementation at start-up (shell/ui/ProjektWindows.h);
// tests install a recording stand-in (store/testing/RecordingViews.h) through ScopedProjektViews.
// Every function has a safe default, so a project without windows (start-up, a test, the
// command line) works on its records alone: creating makes the project without a window,
// closing deletes it, every notification is heard by nobody. The defaults never draw.
//
// GUI thread only.

#include <cstdint>

struct NewProjektInfo;
struct PlayListEntry;
struct ProjektInfo;
struct RangeInfo;
struct SampleInfo;
struct TrackSectionView;

class IProjektViews {
public:
    // Pure so the class stays abstract although every function has a default.
    virtual ~IProjektViews() = 0;

    // Windows ---------------------------------------------------------------------------------
    // Makes a project with its window (the document protocol: GlobalNewProjekt points at the
    // request while the window's document creates it). Default: CreateProjekt without a window.
    virtual ProjektInfo* CreateProjektWindow(NewProjektInfo* request);
    // Closes a project with its window; the user may refuse (the project then stays open).
    // Default: DeleteProjekt.
    virtual void CloseProjekt(ProjektInfo* project);
    // Shows the project's window normally (a minimised one is restored) / makes it the active
    // window on top / minimises it. Defaults: nothing.
    virtual void ShowProjektWindow(ProjektInfo* project);
    virtual void BringToTop(ProjektInfo* project);
    virtual void MinimizeProjektWindow(ProjektInfo* project);
    // A project was opened from or saved to path: the path heads the recent-file list.
    // Default: nothing.
    virtual void AddToRecentFileList(const char* path);
    // The window's active display section shows the whole project (after an effect made a
    // wave project longer). Default: nothing.
    virtual void ShowWholeProjekt(ProjektInfo* project);

    // What changed ----------------------------------------------------------------------------
    // Anything may have changed (length, tracks, layout): the whole window is drawn again.
    virtual void ProjektChanged(ProjektInfo* project);
    // The samples [from, to] of one track changed (track null: of every track).
    virtual void SamplesChanged(ProjektInfo* project, SampleInfo* track, int32_t from, int32_t to);
    // Everything one track shows changed (samples, objects, curves).
    virtual void TrackChanged(ProjektInfo* project, SampleInfo* track);
    // Only the level or the pan of one track changed (a mixer fader or pan knob moved): what its
    // header shows of them, the sliders and their labels, and where its active curves run from
    // or to their base (the level or pan); the rest of its view draws nothing of them.
    virtual void TrackMixChanged(ProjektInfo* project, SampleInfo* track);
    // The project's range (pi_RangeInfo) changed from `before`; the windows draw the difference
    // and the range-info line (withTimeDisplay: the time display's range fields too). Called
    // with before equal to the range when only the info line changed.
    virtual void RangeChanged(ProjektInfo* project, const RangeInfo& before, int withTimeDisplay);
    // Markers were added, moved, renamed, removed or renumbered: the marker bar and what the
    // markers touch in the track views.
    virtual void MarkersChanged(ProjektInfo* project);
    // What the title shows changed (name, length, the modified mark, the format).
    virtual void TitleChanged(ProjektInfo* project);
    // The selection or lock state of the project's objects changed.
    virtual void ObjectsChanged(ProjektInfo* project);
    // The curves of one track changed (track null: the curves of every track, or their colours).
    virtual void CurvesChanged(ProjektInfo* project, SampleInfo* track);
    // The feedback of a mouse drag in progress is no change of the project: the edit library
    // draws it through its own windows (IEditWindows in edit/EditHooks.h).
};

// Installs the views (not owned; the caller keeps them alive while installed). Null removes
// them. Returns the views installed before.
IProjektViews* SetProjektViews(IProjektViews* views);
// The installed views, or the silent default when none are installed; while a change batch is
// open (store/ProjektChangeBatch.h), the batch that collects the notifications. Never null.
IProjektViews& ProjektViews();
// Whether views other than the default are installed.
bool HasProjektViews();
// The installed views, null when none are (the wiring test).
IProjektViews* InstalledProjektViews();

// Installs views for the lifetime of a scope and puts back the previous ones (tests).
class ScopedProjektViews {
public:
    explicit ScopedProjektViews(IProjektViews& views) : m_previous(SetProjektViews(&views)) {}
    ~ScopedProjektViews() { SetProjektViews(m_previous); }
    ScopedProjektViews(const ScopedProjektViews&) = delete;
    ScopedProjektViews& operator=(const ScopedProjektViews&) = delete;

private:
    IProjektViews* m_previous;
};
