/*
 * Gives drawing code a device context on a project view's back buffer and the primitives that draw
 * through it. A ViewDC either creates the buffer's painter or joins the one an enclosing ViewDC
 * left in the view's m_sharedPainter. Functions without a CDC parameter open their own ViewDC, so
 * they can be nested inside a caller's scope and still paint on the same image. Coordinates pass
 * through the Oriented calls, which swap the axes for vertical projects; TileBackground alone
 * takes them as they are. Text is measured and drawn with the one cached program font, so widths
 * agree.
 */
#include "shell/ui/draw/ViewDraw.h"

#include "shell/ProjektLayout.h"
#include "shell/ui/App.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/Zub4View.h"
#include "store/Projekt.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Palette-relative colours carry 0x2000000; the back buffer is true colour.
COLORREF Plain(COLORREF c)
{
    // Keeps the three colour bytes: 0x20000FF becomes 0x0000FF.
    return c & 0xFFFFFF;
}

QString Text(const char* text, int length = -1)
{
    // A length of -1 reads up to the terminating zero; otherwise the length counts UTF-8 bytes,
    // not characters.
    return QString::fromUtf8(text, length);
}

} // namespace

CZub4View* GetProjektView(const ProjektInfo* project)
{
    if (!project || !project->pi_View)
        return nullptr;
    // The stored pointer is taken as a CView first and then checked, so a view of another class
    // gives null as well.
    return dynamic_cast<CZub4View*>(static_cast<CView*>(project->pi_View));
}

ViewDC::ViewDC(const ProjektInfo* project)
{
    m_view = GetProjektView(project);
    // Every early return leaves m_dc null, which callers see as a false ViewDC, and m_painter
    // null, which makes the destructor do nothing.
    if (!m_view)
        return;
    QImage* buffer = m_view->PrepareBackBuffer();
    if (!buffer || buffer->isNull())
        return;
    if (m_view->m_sharedPainter) {
        m_painter = m_view->m_sharedPainter;
        // Paired with restore() in the destructor, so whatever the inner scope selects or sets is
        // undone for the outer one.
        m_painter->save();
    } else {
        m_painter = new QPainter(buffer);
        m_owner = true;
        // Published so that a ViewDC opened during this scope joins this painter: an image takes
        // only one active painter at a time.
        m_view->m_sharedPainter = m_painter;
    }
    m_dc = std::make_unique<CDC>(m_painter);
    m_dc->SetROP2(R2_COPYPEN);
    m_dc->SetBkMode(OPAQUE);
    m_dc->SelectObject(ProgramFontForDrawing());
}

ViewDC::ViewDC(const ProjektInfo* project, const QRect& changed) : ViewDC(project)
{
    // Read only by the ViewDC that owns the painter; in a nested one the rectangle has no effect
    // on what is repainted.
    m_changed = changed;
}

ViewDC::~ViewDC()
{
    if (!m_painter)
        return;
    // The CDC works on the painter, so it goes before the painter is ended or restored.
    m_dc.reset();
    if (m_owner) {
        m_painter->end();
        delete m_painter;
        m_view->m_sharedPainter = nullptr;
        if (m_changed.isNull())
            m_view->update();
        else
            m_view->update(m_changed);
        m_view->PictureUsed();
    } else {
        m_painter->restore();
    }
}

bool IsVerticalProjekt(const ProjektInfo* project)
{
    return (ProjektObjectDef(project) & OD_VERTICAL) != 0;
}

const CFont* ProgramFontForDrawing()
{
    // The returned pointer stays the same for the whole run, while the font behind it is replaced
    // when the program font changes. Copy m_font to keep a particular state, as ProgramFontFitting
    // does.
    static CFont font;
    static QFont made;
    QFont wanted = ProgramFontObject ? *ProgramFontObject : QFont();
    if (!ProgramFontObject)
        wanted.setPixelSize(11);
    if (!font.m_valid || made != wanted) {
        font.m_font = wanted;
        font.m_valid = true;
        made = wanted;
    }
    return &font;
}

const QImage& ViewBackgroundTile()
{
    // The frame's bitmap is asked for on each call, so it takes over from the fallback as soon as
    // it is there. The fallback is loaded once, and is plain grey if the resource cannot be
    // loaded.
    if (MainFrame) {
        const QImage& tile = MainFrame->GetBitmap(237);
        if (!tile.isNull())
            return tile;
    }
    static QImage fallback;
    if (fallback.isNull()) {
        fallback = LoadBitmapResource(237);
        if (fallback.isNull()) {
            fallback = QImage(100, 100, QImage::Format_RGB32);
            fallback.fill(QColor(214, 216, 220));
        }
    }
    return fallback;
}

void OrientedMoveTo(CDC* dc, const ProjektInfo* project, int32_t x, int32_t y)
{
    if (IsVerticalProjekt(project))
        std::swap(x, y);
    dc->MoveTo(x, y);
}

void OrientedLineTo(CDC* dc, const ProjektInfo* project, int32_t x, int32_t y)
{
    if (IsVerticalProjekt(project))
        std::swap(x, y);
    dc->LineTo(x, y);
}

void OrientedRectangle(CDC* dc, const ProjektInfo* project, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Swapping within each corner keeps left before right and top before bottom: (10, 20)-(50, 30)
    // becomes (20, 10)-(30, 50).
    if (IsVerticalProjekt(project)) {
        std::swap(left, top);
        std::swap(right, bottom);
    }
    dc->Rectangle(left, top, right, bottom);
}

void OrientedInvertRect(CDC* dc, const ProjektInfo* project, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (IsVerticalProjekt(project)) {
        std::swap(left, top);
        std::swap(right, bottom);
    }
    // Empty or reversed rectangles are left out, so callers may pass bounds that have shrunk to
    // nothing.
    if (right > left && bottom > top)
        dc->InvertRect(QRect(left, top, right - left, bottom - top));
}

void OrientedTextOut(CDC* dc, const ProjektInfo* project, int32_t x, int32_t y, const char* text, int length)
{
    if (IsVerticalProjekt(project))
        std::swap(x, y);
    dc->TextOut(x, y, Text(text, length));
}

void DrawLine(CDC* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ProjektInfo* project)
{
    OrientedMoveTo(dc, project, x1, y1);
    // By GDI's rule a line leaves out its end point, so one of no length would light nothing.
    // Ending it at y2 + 1 lights just (x1, y1).
    if (x1 == x2 && y1 == y2)
        OrientedLineTo(dc, project, x2, y2 + 1);
    else
        OrientedLineTo(dc, project, x2, y2);
}

int InvertViewRect(const ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!project)
        return 0;
    // Nothing to invert counts as done, not as a missing view.
    if (x2 < x1 || y2 < y1)
        return 1;
    ViewDC dc(project);
    if (!dc)
        return 0;
    // The inclusive bounds become exclusive ones: 10..10 by 5..5 is passed as 10..11 by 5..6 and
    // inverts one pixel.
    OrientedInvertRect(dc.get(), project, x1, y1, x2 + 1, y2 + 1);
    return 1;
}

void InvertInnerRect(const ProjektInfo* project, CDC* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    OrientedInvertRect(dc, project, x1 + 1, y1 + 1, x2 - 1, y2 - 1);
}

void TileBackground(const ProjektInfo*, CDC* dc, const QRect& rect)
{
    QPainter* p = dc->GetPainter();
    if (!p || rect.isEmpty())
        return;
    p->save();
    // Source mode replaces the pixels whatever mixing mode the painter was left in; save() and
    // restore() keep that from the caller.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    // A fixed origin makes separately painted areas join: with a tile 100 pixels wide, a rectangle
    // starting at x = 250 begins at tile column 50.
    p->setBrushOrigin(0, 0);
    p->fillRect(rect, QBrush(ViewBackgroundTile()));
    p->restore();
}

void FillColorRect(const ProjektInfo* project, CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   COLORREF colour)
{
    CBrush brush(Plain(colour));
    CPen pen(PS_SOLID, 1, Plain(colour));
    const CBrush* oldBrush = dc->SelectObject(&brush);
    const CPen* oldPen = dc->SelectObject(&pen);
    OrientedRectangle(dc, project, left, top, right, bottom);
    // The old pen and brush go back before the local ones are destroyed, or the device context
    // would keep pointers to dead objects.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

CFont ProgramFontFitting(int32_t rows)
{
    CFont font;
    font.m_font = ProgramFontForDrawing()->m_font;
    font.m_valid = true;
    // Counting down from the line height also works for a font set in points, whose pixelSize() is
    // -1.
    int pixels = QFontMetrics(font.m_font).height();
    // The extra row is for the shadow: with 10 rows the size drops until the ascent is 9 or less,
    // or until 7 pixels is reached.
    while (QFontMetrics(font.m_font).ascent() + 1 > rows && pixels > 7)
        font.m_font.setPixelSize(--pixels);
    return font;
}

int DrawShadowText(const ProjektInfo* project, int32_t x, int32_t y, const char* text)
{
    ViewDC dc(project);
    if (!dc)
        return 0;
    dc->SetBkMode(TRANSPARENT);
    // The shadow goes first so that the black text covers it where they overlap.
    dc->SetTextColor(RGB(255, 255, 255));
    OrientedTextOut(dc.get(), project, x + 1, y + 1, text, -1);
    dc->SetTextColor(RGB(0, 0, 0));
    OrientedTextOut(dc.get(), project, x, y, text, -1);
    return 1;
}

int32_t MeasureFittedText(const char* text, int32_t width)
{
    const QFontMetrics fm(ProgramFontForDrawing()->m_font);
    QString s = Text(text);
    int32_t measured = fm.horizontalAdvance(s);
    // The same cut as in DrawFittedText; the two must change together or layouts measured here
    // will not match what is drawn. Text exactly as wide as width is cut too, and a width of 0 or
    // less leaves nothing and returns 0.
    while (!s.isEmpty() && measured >= width) {
        s.chop(1);
        measured = fm.horizontalAdvance(s);
    }
    return measured;
}

int32_t DrawFittedText(const ProjektInfo* project, CDC* dc, int32_t x, int32_t y, const char* text, int32_t width,
                       COLORREF colour, int rightAligned, int objectColour)
{
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(ProgramFontForDrawing());
    const QFontMetrics fm(ProgramFontForDrawing()->m_font);
    QString s = Text(text);
    int32_t measured = fm.horizontalAdvance(s);
    while (!s.isEmpty() && measured >= width) {
        s.chop(1);
        measured = fm.horizontalAdvance(s);
    }
    COLORREF shadow = RGB(255, 255, 255);
    COLORREF ink = Plain(colour);
    if (objectColour) {
        auto twice = [](int v) { return std::min(255, v * 2); };
        // Doubling stops at 255 per channel: (200, 100, 50) gives the shadow (255, 200, 100) and
        // the ink (100, 50, 25).
        shadow = RGB(twice(GetRValue(ink)), twice(GetGValue(ink)), twice(GetBValue(ink)));
        ink = RGB(GetRValue(ink) / 2, GetGValue(ink) / 2, GetBValue(ink) / 2);
    }
    // Right alignment puts the text's right end at x.
    const int32_t at = rightAligned ? x - measured : x;
    // OrientedTextOut takes UTF-8 and a byte count, so the shortened string is converted back.
    const QByteArray bytes = s.toUtf8();
    dc->SetTextColor(shadow);
    OrientedTextOut(dc, project, at + 1, y + 1, bytes.constData(), bytes.size());
    dc->SetTextColor(ink);
    OrientedTextOut(dc, project, at, y, bytes.constData(), bytes.size());
    return measured;
}

int32_t DrawFittedTextInView(const ProjektInfo* project, int32_t x, int32_t y, const char* text, int32_t width,
                             COLORREF colour, int rightAligned)
{
    ViewDC dc(project);
    if (!dc)
        return 0;
    return DrawFittedText(project, dc.get(), x, y, text, width, colour, rightAligned, 0);
}

int DrawColoredText(const ProjektInfo* project, int32_t x, int32_t y, const char* text, COLORREF colour,
                    const CFont* font)
{
    ViewDC dc(project);
    if (!dc)
        return 0;
    // Without a font the program font chosen by ViewDC stays selected.
    if (font)
        dc->SelectObject(font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(Plain(colour));
    OrientedTextOut(dc.get(), project, x, y, text, -1);
    return 1;
}
