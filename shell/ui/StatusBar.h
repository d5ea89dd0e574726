// The main frame's status bar: the program's message line and the progress bar of long
// operations on sample data.
//
// The main frame creates the bar with three panes: pane 0 stretches and doubles as the progress
// bar, panes 1 and 2 are each as wide as the text of string 61357 ("WWWWWWWWWWW"). The program
// leaves the framework's pane texts empty: the functions below draw straight onto the bar, into
// a surface image that the bar paints (nothing on screen is drawn outside a paint event). A
// resize of the bar starts a fresh surface, which erases every text and the bar; callers draw
// each new text or progress step again. The framework's transient texts (menu and button
// prompts) are shown over pane 0 while they stand.
//
// The progress bar is drawn by inverting one-pixel columns of pane 0, so that a column drawn
// twice disappears again; ProgressX remembers the column up to which it is drawn.
//
// GUI thread only.
#pragma once

#include "platform/ui/Frame.h"
#include "shell/ui/PackedPicture.h"

#include <QImage>

#include <cstdint>

struct VPointer;
struct BlockEntry;

class CZubStatusBar : public CStatusBar {
public:
    static constexpr int PaneCount = 3;

    CZubStatusBar();
    ~CZubStatusBar() override;

    // Drawing primitives of the status functions below.
    // Fills the pane's rectangle shrunk by one pixel with light grey (192, 192, 192).
    void ClearPane(int pane);
    // Draws the text into the pane as the platform's status text: lowered border, the bar's font.
    void DrawPaneText(int pane, const QString& text);
    // Inverts the column x of pane 0, from one pixel below its top to one above its bottom.
    void InvertColumn(int x);

    // What the bar shows now, in bar coordinates (tests read pixels from it).
    const QImage& Surface();

    // Paints a pane from the surface (or the framework's transient text over pane 0).
    void DrawPane(int index, QPainter& painter, const QRect& rect) override;

    // Starts a fresh surface with the bar's empty look (also done whenever the bar or a pane
    // changed its size or place).
    void ResetSurface();

    // A surface not drawn on or shown for this long is kept packed (its pixels compressed), as
    // the project windows keep their pictures; the next use restores it exactly.
    static constexpr int kPackAfterMs = 2000;
    bool SurfacePacked() const { return m_packed.IsPacked(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Restores a packed surface and resets it when the layout moved since it was made.
    void EnsureSurface();
    void UpdatePanes();

    QImage m_surface;
    CPackedPicture m_packed;
    int m_packTimer = 0;
    bool m_surfaceUsed = false; // since the pack timer's last tick
    QRect m_rects[PaneCount];
    bool m_renderingBase = false;
};

// The bar the status functions draw on; the main frame registers its bar when it creates it and
// clears it before the bar goes. Null: the functions do nothing.
void SetProgramStatusBar(CZubStatusBar* bar);
CZubStatusBar* GetProgramStatusBar();

// The x pixel of pane 0 up to which the progress bar is drawn.
extern int32_t ProgressX;
// 1 while the stereo-object warning stands in pane 0.
extern int32_t StereoWarningShown;

// Clears the pane and draws the text into it; a text in pane 0 restarts the progress bar at the
// pane's left edge + 1 (ProgressX). The third value is not used. Returns 1 when a bar was there to draw on.
int SetStatusText(const QString& text, int pane, int unused = 0);
// Draws the text into pane 0 without clearing it first; resets ProgressX as SetStatusText does.
int SetStatusMessage(const QString& text);
// Clears pane 0 and resets ProgressX. The values are not used.
void ClearStatusProgress(int = 0, int = 0, int = 0);
// ClearStatusProgress, then the string-table text of id in pane 0.
void StartStatusProgress(unsigned stringId, int = 0, int = 0);
// Draws the progress bar up to pixel x (inverting columns, see above) and sets ProgressX = x.
void DrawStatusProgressTo(int x);
// The progress pixel of a fraction 0..1 of pane 0 (clamped to the pane).
int StatusProgressPixel(double fraction);
// Advances the bar by the block a walking pointer reached; only while the store's progress is
// active and the pointer carries it.
void UpdateSampleProgress(VPointer* pointer, BlockEntry* block);
// Advances the bar to value within the store's shared progress range.
void UpdateProgress(int32_t value);
// The warning that stereo objects cannot go into VIPs with mono tracks, drawn once into pane 0.
void ShowStereoObjectWarning();
// Clears the warning from pane 0 when it is shown.
void ClearStereoObjectWarning();
