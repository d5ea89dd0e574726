// What playback, recording and synchronisation ask of the windows above the engine.
//
// The engine sits below every window, so the few things only a window can do (move the play
// cursor, redraw the views that follow it, light the level meters, feed the time display, the
// transport and the oscilloscope, run the preload dialog, read the scrub pointer, show a VIP's
// mixer) go through the one IEngineWindows installed here. The program installs its windows at
// start-up (shell/ui/EngineWindowsQt.h, from app/Wiring.cpp); tests install a recording stand-in
// through ScopedEngineWindows. Every function has a safe default that draws nothing, so the
// engine plays, records and chases alone in tests and without windows.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct PU;

class IEngineWindows {
public:
    // Pure so the class stays abstract although every function has a default.
    virtual ~IEngineWindows() = 0;

    // Play cursor -----------------------------------------------------------------------------
    // Inverts the play cursor at `position` in the view of track `track` in display section
    // `display`: as a line over the view's height (rangeForm 0) or as the zero-width range of
    // the range drawing (rangeForm 1). Draws nothing for positions outside the view.
    virtual void InvertPlayCursor(ProjektInfo* project, int32_t track, int32_t display, int32_t position,
                                  int rangeForm);
    // Redraws every view whose section settings (first and last visible sample) changed. The
    // engine has erased the play cursor before and draws it anew afterwards.
    virtual void RedrawChangedViews(ProjektInfo* project);

    // Level meters ----------------------------------------------------------------------------
    // One track's peaks (track -1: the master), then one redraw of the headers' and the mixer's
    // meters.
    virtual void SetTrackPeak(ProjektInfo* project, int32_t track, int32_t left, int32_t right);
    virtual void DrawTrackMeters(ProjektInfo* project);
    // Every meter of the project (headers and mixer) back to level 0, the peak holds too with
    // clearPeak.
    virtual void ResetLevelMeters(ProjektInfo* project, int clearPeak);
    // After each input buffer: the armed tracks' header meters show the input peaks the
    // recorder left in their si_MeterState words.
    virtual void DrawRecordMeters(ProjektInfo* project);

    // Tool windows ----------------------------------------------------------------------------
    // The time display: creates it unless it exists; whether it exists (default 0); shows a
    // position (samples) of the project on one of its lines.
    virtual void CreateTimeDisplay();
    virtual int TimeDisplayExists();
    virtual void UpdateTimeDisplay(ProjektInfo* project, int32_t position, int line);
    // The transport: playback started (the play or backward button latches) / stopped (stop).
    virtual void UpdateTransportButtons();
    virtual void LatchTransportStop();
    // The oscilloscope: one played buffer of the unit, frames = bytes / 4.
    virtual void DrawScopeBuffer(PU* unit, const void* data, int32_t frames);

    // Play commands ---------------------------------------------------------------------------
    // The modal "Preload" dialog; returns when the user closes it. Default: no wait.
    virtual void RunPreloadDialog();
    // Scrubbing: 1 when the project view's scrub switch is on and the pointer is over a track
    // view of the project's window; then the pointer's x, the pixel x of `cursor`, and the
    // sample under the pointer. Default 0: never scrubbing.
    virtual int ScrubPointer(ProjektInfo* project, int32_t cursor, int32_t* pointerX, int32_t* cursorX,
                             int32_t* pointerSample);

    // Mixer -----------------------------------------------------------------------------------
    // The project became the mixer's current one: the open mixer window shows it.
    virtual void AttachMixerWindow(ProjektInfo* project);
};

// Installs the windows (not owned; the caller keeps them alive while installed). Null removes
// them. Returns the windows installed before.
IEngineWindows* SetEngineWindows(IEngineWindows* windows);
// The installed windows, or the silent default when none are installed. Never null.
IEngineWindows& EngineWindows();
// The installed windows, null when none are (the wiring test).
IEngineWindows* InstalledEngineWindows();

// Installs windows for the lifetime of a scope and puts back the previous ones (tests).
class ScopedEngineWindows {
public:
    explicit ScopedEngineWindows(IEngineWindows& windows) : m_previous(SetEngineWindows(&windows)) {}
    ~ScopedEngineWindows() { SetEngineWindows(m_previous); }
    ScopedEngineWindows(const ScopedEngineWindows&) = delete;
    ScopedEngineWindows& operator=(const ScopedEngineWindows&) = delete;

private:
    IEngineWindows* m_previous;
};
