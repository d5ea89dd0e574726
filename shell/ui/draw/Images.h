// The program's own pictures: tool-bar button images, window icons, and the bitmaps and images
// of the main frame, all drawn with QPainter when they are first asked for.
//
// Tool-bar images are drawn per device pixel ratio (1x and 2x), so buttons stay crisp on every
// screen. Bitmaps are drawn at the pixel sizes the windows that use them expect (a 100 x 100
// background tile, 17 x 18 track-header buttons, ...). The program hands the drawers to the
// framework (SetToolBarImageProvider, SetWindowIconProvider, SetBitmapResourceLoader).
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// Draws the named tool-bar image (a glyph name from the tool-bar resource) as an icon with 1x
// and 2x pixmaps. An unknown name gives a lettered button from the command's tool tip.
QIcon DrawToolBarIcon(const QString& image, unsigned commandId);
// The window icon of a resource (3 wave project, 148 VIP, 179 main frame).
QIcon ProgramWindowIcon(unsigned resourceId);
// The bitmap resource id drawn as an image (RGB32, or Indexed8 for the 256-colour ones);
// null image when the program has no bitmap of that id.
QImage DrawProgramBitmap(unsigned id);
// The bit count the resource has (4, 8 or 24; 0 when unknown).
int ProgramBitmapBitCount(unsigned id);
