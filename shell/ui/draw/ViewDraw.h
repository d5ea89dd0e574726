// Drawing primitives of the project window.
//
// All drawing of a project window goes into its view's back buffer (a QImage) and is shown by
// the view's paint event. A primitive that takes no device context fetches one with ViewDC,
// which shares the painter of an outer ViewDC on the same view (one painter per image) and
// gives every user a fresh state: copy mode, default pen and brush, the program font. When the
// outermost ViewDC ends, the view is asked to repaint. A project without a view is not drawn.
//
// Coordinates are logical (x along the timeline). When the project's display word has bit 0x80
// (tracks run vertically) the Oriented* calls swap x and y as they reach the graphics system,
// so the drawing code never does.
//
// Inverting operations (InvertViewRect, the range, the cursor, handles, drag outlines) use the
// NOT raster operation on the RGB32 back buffer, so drawing the same figure twice restores every
// pixel exactly.
//
// GUI thread only.
#pragma once

#include "platform/ui/Gdi.h"

#include <QRect>

#include <cstdint>
#include <memory>

struct ProjektInfo;
class CZub4View;

// The view of a project, or null.
CZub4View* GetProjektView(const ProjektInfo* project);

// A device context on the project view's back buffer for one scope. The outermost one shows what
// was drawn when it ends: the whole view, or only `changed` (window coordinates) when given.
class ViewDC {
public:
    explicit ViewDC(const ProjektInfo* project);
    ViewDC(const ProjektInfo* project, const QRect& changed);
    ~ViewDC();
    ViewDC(const ViewDC&) = delete;
    ViewDC& operator=(const ViewDC&) = delete;
    CDC* get() const { return m_dc.get(); }
    CDC* operator->() const { return m_dc.get(); }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    CZub4View* m_view = nullptr;
    QPainter* m_painter = nullptr;
    bool m_owner = false;
    QRect m_changed;
    std::unique_ptr<CDC> m_dc;
};

// Whether the project's tracks run vertically (display bit 0x80).
bool IsVerticalProjekt(const ProjektInfo* project);
// The program font (a default font when none was made).
const CFont* ProgramFontForDrawing();
// The program font, taken down until text drawn from a row's top (with its shadow a pixel lower)
// keeps its ink within the given number of rows; never below 7 pixels.
CFont ProgramFontFitting(int32_t rows);
// The background tile of the info line and the ruler margins (bitmap 237).
const QImage& ViewBackgroundTile();

// Oriented graphics calls. Rectangles are GDI rectangles (right and bottom outside).
void OrientedMoveTo(CDC* dc, const ProjektInfo* project, int32_t x, int32_t y);
void OrientedLineTo(CDC* dc, const ProjektInfo* project, int32_t x, int32_t y);
void OrientedRectangle(CDC* dc, const ProjektInfo* project, int32_t left, int32_t top, int32_t right, int32_t bottom);
void OrientedInvertRect(CDC* dc, const ProjektInfo* project, int32_t left, int32_t top, int32_t right, int32_t bottom);
void OrientedTextOut(CDC* dc, const ProjektInfo* project, int32_t x, int32_t y, const char* text, int length);

// A line from (x1, y1) to (x2, y2); a single point still lights one pixel.
void DrawLine(CDC* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ProjektInfo* project);
// Inverts the inclusive rectangle x1..x2 by y1..y2. 0 when there is no view.
int InvertViewRect(const ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Inverts x1 + 1 .. x2 - 1 by y1 + 1 .. y2 - 1: after InvertViewRect a one-pixel outline.
void InvertInnerRect(const ProjektInfo* project, CDC* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Tiles the background bitmap over the client rectangle (not oriented), tiles anchored at the
// client origin.
void TileBackground(const ProjektInfo* project, CDC* dc, const QRect& rect);
// A rectangle filled and outlined in one colour (oriented, GDI rectangle).
void FillColorRect(const ProjektInfo* project, CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   COLORREF colour);
// White shadow at (x + 1, y + 1), the text in black at (x, y). 0 when there is no view.
int DrawShadowText(const ProjektInfo* project, int32_t x, int32_t y, const char* text);
// The text cut from its end until it is narrower than width, shadowed; right-aligned at x with
// the flag; with objectColour a brightened shadow and a darkened text of the colour. Returns the
// width of the text as last measured.
int32_t DrawFittedText(const ProjektInfo* project, CDC* dc, int32_t x, int32_t y, const char* text, int32_t width,
                       COLORREF colour, int rightAligned, int objectColour);
int32_t DrawFittedTextInView(const ProjektInfo* project, int32_t x, int32_t y, const char* text, int32_t width,
                             COLORREF colour, int rightAligned);
// The width DrawFittedText gives the text in width pixels (nothing drawn).
int32_t MeasureFittedText(const char* text, int32_t width);
// The text in a colour, no shadow, in the program font or the given one. 1, or 0 when there is
// no view.
int DrawColoredText(const ProjektInfo* project, int32_t x, int32_t y, const char* text, COLORREF colour,
                    const CFont* font = nullptr);
