#pragma once
// Where the program's tool windows (mixer, plug-in property windows, time display, transport,
// oscilloscope) open. A tool window that has no place of its own yet opens beside the main
// frame's client area, at its top right, never over the menus and tool bars; every tool window
// lies whole on the screen, its title bar included, so it can always be grabbed and moved.
// Tool windows never stay on top of everything: the modal boxes of the program come above them.
// GUI thread only.

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// The top-left corner of a window of the given frame size beside the main frame's client area
// (inside it, at its top right), moved onto the screen; without a main frame the available
// area's top left.
QPoint ToolWindowPlace(const QSize& frameSize);

// A frame rectangle moved (not resized, unless it is larger than the area) so that it lies
// whole inside the available area.
QRect KeepInside(const QRect& frame, const QRect& available);

// The part of the screen a tool window may cover without hiding the main frame's menus and tool
// bars: the available area of the client area's screen from the top of the client area down;
// the whole available area without a main frame.
QRect ToolWindowArea();

// The available area of the screen a window opening over `over` lands on: the screen of `over`
// (a window, the main frame, the dialog in front), else the one under the pointer.
QRect AvailableAreaFor(const QWidget* over);

// Once the window manager has framed a shown window (its title bar known only then), a frame
// that reaches past the available area is moved back onto it, and made smaller where it is
// larger than the area.
void KeepOnScreenWhenFramed(QWidget* window);

// A saved place on the screen it opens on (the one under the place's centre, else the primary
// screen): `place` with `frame` around it (the frame's margins: title bar and borders) made no
// larger than the screen's available area and moved whole onto it; the place without its frame
// comes back. A place saved on a larger screen, or on a screen that is gone, opens on this one.
QRect KeepPlaceOnScreen(const QRect& place, const QMargins& frame);

// Every window that opens where it was left goes through one of these two. The window gets the
// saved place, its client area's geometry (as setGeometry takes it) or the top-left corner of
// its frame (as move takes it), kept on the screen with the frame the window has now (none
// before the window manager framed it); once shown and framed, KeepOnScreenWhenFramed finishes
// the fit with the real title bar.
void RestoreSavedGeometry(QWidget* window, const QRect& geometry);
void RestoreSavedFramePosition(QWidget* window, const QPoint& frameTopLeft);

// Shows the window at `frameTopLeft` (the corner of its frame, title bar included), or beside
// the client area when it has no place (null). After the window manager framed it, a window
// whose frame reaches past the screen moves back onto it.
void ShowToolWindow(QWidget* window, const QPoint* frameTopLeft);
