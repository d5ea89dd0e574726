// Device contexts, pens, brushes, fonts and bitmaps in the manner of GDI, drawn with QPainter.
//
// The drawing code of the program thinks in GDI terms: a current pen and brush, lines that end
// one pixel before their end point, rectangles whose right and bottom edges lie outside,
// inverting and XOR raster operations that erase what they drew when drawn twice. CDC keeps
// those rules on top of a QPainter with antialiasing off and flat caps:
//  - LineTo(x, y) draws from the current position up to, not including, (x, y);
//  - Rectangle(l, t, r, b) covers columns l..r-1 and rows t..b-1 (outline with the pen, inside
//    with the brush);
//  - R2_NOT inverts, R2_XORPEN xors with the pen colour; both restore every pixel when the same
//    figure is drawn again (only on a QImage back buffer, Format_RGB32).
//
// Windows and views paint only inside their paintEvent. Code that draws at other times draws
// into the view's back buffer (a QImage) through a CDC and then asks for a repaint.
//
// Colours are COLORREF values 0x00BBGGRR, as the settings store them.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
struct LogFont;

using COLORREF = uint32_t;
constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;

// Binary raster operations (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;

// Ternary raster operations (BitBlt, PatBlt).
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t PATINVERT = 0x005A0049;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// DrawText formats.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    bool CreatePen(int style, int width, COLORREF color);
    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_color = 0;
};

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    bool CreateSolidBrush(COLORREF color);
    // A brush that tiles an image (the pattern brushes of the program's backgrounds).
    bool CreatePatternBrush(const QImage& image);
    bool m_null = true;
    COLORREF m_color = 0;
    QImage m_pattern;
};

class CFont {
public:
    CFont() = default;
    // Height in pixels (negative: character height, as the program's fonts store it).
    bool CreateFont(int height, int weight, bool italic, const QString& face);
    bool CreateFontIndirect(const LogFont& font);
    QFont m_font;
    bool m_valid = false;
};

// A bitmap held as an image. LoadBitmap takes it from the program's bitmap resources.
class CBitmap {
public:
    bool LoadBitmap(unsigned id);
    bool CreateBitmap(int width, int height);
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    QImage m_image;
};

// The program's bitmap resources: the shell installs the loader that draws them.
using BitmapResourceLoader = std::function<QImage(unsigned id)>;
void SetBitmapResourceLoader(BitmapResourceLoader loader);
QImage LoadBitmapResource(unsigned id); // null image when missing
const BitmapResourceLoader& InstalledBitmapResourceLoader();

// Stock objects.
enum StockObject { NULL_BRUSH, WHITE_BRUSH, BLACK_BRUSH, GRAY_BRUSH, LTGRAY_BRUSH, NULL_PEN,
                   BLACK_PEN, WHITE_PEN };

class CDC {
public:
    CDC();
    // Draws on device (a QImage back buffer or, inside paintEvent, a widget).
    explicit CDC(QPaintDevice* device);
    // Draws with a painter the caller owns (paintEvent of a widget that paints more itself).
    explicit CDC(QPainter* painter);
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    bool Attach(QPaintDevice* device);
    void Detach();
    QPainter* GetPainter() const { return m_painter; }
    // The image drawn on, when the device is a QImage (BitBlt sources, GetPixel).
    QImage* GetImage() const { return m_image; }

    // Selecting returns the previous object (null for the initial defaults).
    const CPen* SelectObject(const CPen* pen);
    const CBrush* SelectObject(const CBrush* brush);
    const CFont* SelectObject(const CFont* font);
    void SelectStockObject(StockObject which);

    int SetROP2(int mode);
    int GetROP2() const { return m_rop2; }
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);

    QPoint MoveTo(int x, int y);
    QPoint MoveTo(QPoint p) { return MoveTo(p.x(), p.y()); }
    bool LineTo(int x, int y);
    bool LineTo(QPoint p) { return LineTo(p.x(), p.y()); }
    QPoint GetCurrentPosition() const { return m_pos; }
    bool Polyline(const QPoint* points, int count);
    bool Rectangle(int left, int top, int right, int bottom);
    bool Rectangle(const QRect& r) { return Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1); }
    bool Ellipse(int left, int top, int right, int bottom);
    // Rectangles given as QRect cover exactly r (QRect's right() is inclusive).
    void FillSolidRect(const QRect& r, COLORREF color);
    void FillRect(const QRect& r, const CBrush* brush);
    void FrameRect(const QRect& r, const CBrush* brush);
    void InvertRect(const QRect& r);
    bool PatBlt(int x, int y, int width, int height, uint32_t rop);
    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;
    bool BitBlt(int x, int y, int width, int height, const CDC* src, int xSrc, int ySrc, uint32_t rop);
    // Draws an image unscaled at (x, y) with a copy or a raster operation.
    void DrawImage(int x, int y, const QImage& image, uint32_t rop = SRCCOPY);
    bool StretchImage(const QRect& dest, const QImage& image, const QRect& source);

    bool TextOut(int x, int y, const QString& text);
    int DrawText(const QString& text, QRect& rect, unsigned format);
    QSize GetTextExtent(const QString& text) const;
    int GetTextHeight() const;

    void IntersectClipRect(const QRect& r);
    void SelectClipRgn(std::nullptr_t);
    int SaveDC();
    bool RestoreDC(int saved);

private:
    void ApplyPen();
    void ApplyBrush();
    void ApplyRop();

    QPainter* m_painter = nullptr;
    bool m_ownsPainter = false;
    QImage* m_image = nullptr;
    const CPen* m_pen = nullptr;
    const CBrush* m_brush = nullptr;
    const CFont* m_font = nullptr;
    CPen m_stockPen;
    CBrush m_stockBrush;
    bool m_nullPen = false;
    int m_rop2 = R2_COPYPEN;
    COLORREF m_textColor = 0;
    COLORREF m_bkColor = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    QPoint m_pos;
    std::vector<int> m_saved;
};
