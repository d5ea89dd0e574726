#include "platform/ui/Gdi.h"

#include "platform/LogFont.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include <cstdlib>

namespace {

BitmapResourceLoader& Loader()
{
    static BitmapResourceLoader loader;
    return loader;
}

Qt::PenStyle QtPenStyle(int style)
{
    switch (style) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: return Qt::DotLine;
    case PS_DASHDOT: return Qt::DashDotLine;
    case PS_DASHDOTDOT: return Qt::DashDotDotLine;
    case PS_NULL: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

} // namespace

bool CPen::CreatePen(int style, int width, COLORREF color)
{
    m_style = style;
    m_width = width;
    m_color = color;
    return true;
}

bool CBrush::CreateSolidBrush(COLORREF color)
{
    m_null = false;
    m_color = color;
    m_pattern = QImage();
    return true;
}

bool CBrush::CreatePatternBrush(const QImage& image)
{
    if (image.isNull())
        return false;
    m_null = false;
    m_pattern = image;
    return true;
}

bool CFont::CreateFont(int height, int weight, bool italic, const QString& face)
{
    m_font = QFont(face);
    // The platform's negative height is the character height; positive the cell height. Both
    // become the pixel size here, which is what the program's fonts care about.
    m_font.setPixelSize(std::max(1, std::abs(height)));
    if (weight > 0)
        m_font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    m_font.setItalic(italic);
    m_valid = true;
    return true;
}

bool CFont::CreateFontIndirect(const LogFont& font)
{
    return CreateFont(font.lfHeight == 0 ? 12 : font.lfHeight, font.lfWeight, font.lfItalic != 0,
                      QString::fromUtf8(font.lfFaceName));
}

bool CBitmap::LoadBitmap(unsigned id)
{
    QImage image = LoadBitmapResource(id);
    if (image.isNull())
        return false;
    m_image = image;
    return true;
}

bool CBitmap::CreateBitmap(int width, int height)
{
    m_image = QImage(width, height, QImage::Format_RGB32);
    m_image.fill(Qt::black);
    return !m_image.isNull();
}

void SetBitmapResourceLoader(BitmapResourceLoader loader)
{
    Loader() = std::move(loader);
}

QImage LoadBitmapResource(unsigned id)
{
    return Loader() ? Loader()(id) : QImage();
}

const BitmapResourceLoader& InstalledBitmapResourceLoader()
{
    return Loader();
}

// ---------------------------------------------------------------------------------------------

CDC::CDC()
{
    m_stockPen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    m_stockBrush.CreateSolidBrush(RGB(255, 255, 255));
}

CDC::CDC(QPaintDevice* device) : CDC()
{
    Attach(device);
}

CDC::CDC(QPainter* painter) : CDC()
{
    m_painter = painter;
    m_ownsPainter = false;
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    ApplyPen();
    ApplyBrush();
}

CDC::~CDC()
{
    Detach();
}

bool CDC::Attach(QPaintDevice* device)
{
    Detach();
    if (!device)
        return false;
    m_painter = new QPainter(device);
    m_ownsPainter = true;
    if (device->devType() == QInternal::Image)
        m_image = static_cast<QImage*>(device);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    ApplyPen();
    ApplyBrush();
    return m_painter->isActive();
}

void CDC::Detach()
{
    if (m_ownsPainter && m_painter) {
        m_painter->end();
        delete m_painter;
    }
    m_painter = nullptr;
    m_ownsPainter = false;
    m_image = nullptr;
}

void CDC::ApplyPen()
{
    if (!m_painter)
        return;
    const CPen* pen = m_pen ? m_pen : &m_stockPen;
    if (m_nullPen || pen->m_style == PS_NULL) {
        m_painter->setPen(Qt::NoPen);
        return;
    }
    QPen p(ToQColor(pen->m_color));
    p.setWidth(pen->m_width <= 1 ? 0 : pen->m_width);
    p.setStyle(QtPenStyle(pen->m_style));
    // Flat caps and mitred joins: a line covers exactly the pixels GDI would.
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    m_painter->setPen(p);
}

void CDC::ApplyBrush()
{
    if (!m_painter)
        return;
    const CBrush* brush = m_brush ? m_brush : &m_stockBrush;
    if (brush->m_null)
        m_painter->setBrush(Qt::NoBrush);
    else if (!brush->m_pattern.isNull())
        m_painter->setBrush(QBrush(brush->m_pattern));
    else
        m_painter->setBrush(ToQColor(brush->m_color));
}

void CDC::ApplyRop()
{
    if (!m_painter)
        return;
    switch (m_rop2) {
    case R2_NOT: m_painter->setCompositionMode(QPainter::RasterOp_NotDestination); break;
    case R2_XORPEN: m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case R2_NOTXORPEN: m_painter->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); break;
    default: m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
}

const CPen* CDC::SelectObject(const CPen* pen)
{
    const CPen* old = m_pen;
    m_pen = pen;
    m_nullPen = false;
    ApplyPen();
    return old;
}

const CBrush* CDC::SelectObject(const CBrush* brush)
{
    const CBrush* old = m_brush;
    m_brush = brush;
    ApplyBrush();
    return old;
}

const CFont* CDC::SelectObject(const CFont* font)
{
    const CFont* old = m_font;
    m_font = font;
    if (m_painter && font && font->m_valid)
        m_painter->setFont(font->m_font);
    return old;
}

void CDC::SelectStockObject(StockObject which)
{
    switch (which) {
    case NULL_PEN: m_pen = nullptr; m_nullPen = true; ApplyPen(); return;
    case BLACK_PEN: m_pen = nullptr; m_nullPen = false; m_stockPen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0)); ApplyPen(); return;
    case WHITE_PEN: m_pen = nullptr; m_nullPen = false; m_stockPen.CreatePen(PS_SOLID, 1, RGB(255, 255, 255)); ApplyPen(); return;
    case NULL_BRUSH: m_brush = nullptr; m_stockBrush = CBrush(); ApplyBrush(); return;
    case WHITE_BRUSH: m_brush = nullptr; m_stockBrush.CreateSolidBrush(RGB(255, 255, 255)); break;
    case BLACK_BRUSH: m_brush = nullptr; m_stockBrush.CreateSolidBrush(RGB(0, 0, 0)); break;
    case GRAY_BRUSH: m_brush = nullptr; m_stockBrush.CreateSolidBrush(RGB(128, 128, 128)); break;
    case LTGRAY_BRUSH: m_brush = nullptr; m_stockBrush.CreateSolidBrush(RGB(192, 192, 192)); break;
    }
    ApplyBrush();
}

int CDC::SetROP2(int mode)
{
    const int old = m_rop2;
    m_rop2 = mode;
    ApplyRop();
    return old;
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    const COLORREF old = m_textColor;
    m_textColor = color;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    const COLORREF old = m_bkColor;
    m_bkColor = color;
    return old;
}

int CDC::SetBkMode(int mode)
{
    const int old = m_bkMode;
    m_bkMode = mode;
    return old;
}

QPoint CDC::MoveTo(int x, int y)
{
    const QPoint old = m_pos;
    m_pos = QPoint(x, y);
    return old;
}

bool CDC::LineTo(int x, int y)
{
    if (!m_painter)
        return false;
    const QPoint from = m_pos;
    const QPoint to(x, y);
    m_pos = to;
    if (from == to)
        return true;
    // GDI leaves out the end point. Qt's one-pixel lines with flat caps leave out the end with
    // the larger coordinate along the major axis, whichever way they are drawn; a line that runs
    // towards smaller coordinates is therefore moved one pixel along its major axis.
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    QPoint shift;
    if (std::abs(dx) == std::abs(dy))
        shift = QPoint(dx < 0 ? 1 : 0, dy < 0 ? 1 : 0);
    else if (std::abs(dx) > std::abs(dy) ? dx < 0 : dy < 0)
        shift = std::abs(dx) > std::abs(dy) ? QPoint(1, 0) : QPoint(0, 1);
    const CPen* pen = m_pen ? m_pen : &m_stockPen;
    if (pen->m_width > 1)
        shift = QPoint();
    m_painter->drawLine(from + shift, to + shift);
    return true;
}

bool CDC::Polyline(const QPoint* points, int count)
{
    if (!points || count < 2)
        return false;
    const QPoint saved = m_pos;
    MoveTo(points[0]);
    for (int i = 1; i < count; ++i)
        LineTo(points[i]);
    // GDI's Polyline leaves the current position alone.
    m_pos = saved;
    return true;
}

bool CDC::Rectangle(int left, int top, int right, int bottom)
{
    if (!m_painter)
        return false;
    if (right <= left || bottom <= top)
        return false;
    const CPen* pen = m_pen ? m_pen : &m_stockPen;
    const bool noPen = m_nullPen || pen->m_style == PS_NULL;
    if (noPen) {
        // Without a pen GDI fills one pixel less on the right and at the bottom.
        const CBrush* brush = m_brush ? m_brush : &m_stockBrush;
        if (!brush->m_null && right - left > 1 && bottom - top > 1)
            m_painter->fillRect(QRect(left, top, right - left - 1, bottom - top - 1), m_painter->brush());
        return true;
    }
    // Qt's drawRect covers one pixel more than the rectangle it is given.
    m_painter->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    return true;
}

bool CDC::Ellipse(int left, int top, int right, int bottom)
{
    if (!m_painter)
        return false;
    m_painter->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    return true;
}

void CDC::FillSolidRect(const QRect& r, COLORREF color)
{
    if (m_painter)
        m_painter->fillRect(r, ToQColor(color));
    m_bkColor = color;
}

void CDC::FillRect(const QRect& r, const CBrush* brush)
{
    if (!m_painter || !brush || brush->m_null)
        return;
    if (!brush->m_pattern.isNull())
        m_painter->fillRect(r, QBrush(brush->m_pattern));
    else
        m_painter->fillRect(r, ToQColor(brush->m_color));
}

void CDC::FrameRect(const QRect& r, const CBrush* brush)
{
    if (!m_painter || !brush || brush->m_null)
        return;
    const QColor c = ToQColor(brush->m_color);
    m_painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    m_painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    m_painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    m_painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

void CDC::InvertRect(const QRect& r)
{
    PatBlt(r.left(), r.top(), r.width(), r.height(), DSTINVERT);
}

bool CDC::PatBlt(int x, int y, int width, int height, uint32_t rop)
{
    if (!m_painter || width <= 0 || height <= 0)
        return false;
    const QRect r(x, y, width, height);
    m_painter->save();
    switch (rop) {
    case DSTINVERT:
        m_painter->setCompositionMode(QPainter::RasterOp_NotDestination);
        m_painter->fillRect(r, Qt::black);
        break;
    case PATINVERT:
        m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        m_painter->fillRect(r, m_painter->brush());
        break;
    case BLACKNESS:
        m_painter->setCompositionMode(QPainter::CompositionMode_Source);
        m_painter->fillRect(r, Qt::black);
        break;
    case WHITENESS:
        m_painter->setCompositionMode(QPainter::CompositionMode_Source);
        m_painter->fillRect(r, Qt::white);
        break;
    default:
        m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_painter->fillRect(r, m_painter->brush());
        break;
    }
    m_painter->restore();
    return true;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color)
{
    if (m_image && m_image->rect().contains(x, y) && m_rop2 == R2_COPYPEN) {
        m_image->setPixel(x, y, qRgb(GetRValue(color), GetGValue(color), GetBValue(color)));
        return color;
    }
    if (m_painter) {
        m_painter->save();
        m_painter->setPen(ToQColor(color));
        m_painter->drawPoint(x, y);
        m_painter->restore();
    }
    return color;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    if (!m_image || !m_image->rect().contains(x, y))
        return 0xFFFFFFFFu; // CLR_INVALID
    const QRgb c = m_image->pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

bool CDC::BitBlt(int x, int y, int width, int height, const CDC* src, int xSrc, int ySrc, uint32_t rop)
{
    if (!m_painter)
        return false;
    if (!src || !src->m_image)
        return PatBlt(x, y, width, height, rop);
    const QImage part = src->m_image->copy(xSrc, ySrc, width, height);
    DrawImage(x, y, part, rop);
    return true;
}

void CDC::DrawImage(int x, int y, const QImage& image, uint32_t rop)
{
    if (!m_painter || image.isNull())
        return;
    m_painter->save();
    switch (rop) {
    case SRCINVERT: m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case SRCAND: m_painter->setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case SRCPAINT: m_painter->setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    default: m_painter->setCompositionMode(QPainter::CompositionMode_Source); break;
    }
    m_painter->drawImage(QPoint(x, y), image);
    m_painter->restore();
}

bool CDC::StretchImage(const QRect& dest, const QImage& image, const QRect& source)
{
    if (!m_painter || image.isNull())
        return false;
    m_painter->drawImage(dest, image, source);
    return true;
}

bool CDC::TextOut(int x, int y, const QString& text)
{
    if (!m_painter)
        return false;
    const QFontMetrics fm(m_painter->font());
    const QRect r(x, y, fm.horizontalAdvance(text), fm.height());
    m_painter->save();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_bkMode == OPAQUE)
        m_painter->fillRect(r, ToQColor(m_bkColor));
    m_painter->setPen(ToQColor(m_textColor));
    // GDI places text by the top of its cell.
    m_painter->drawText(QPoint(x, y + fm.ascent()), text);
    m_painter->restore();
    return true;
}

int CDC::DrawText(const QString& text, QRect& rect, unsigned format)
{
    if (!m_painter)
        return 0;
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (format & DT_VCENTER)
        flags |= Qt::AlignVCenter;
    else if (format & DT_BOTTOM)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    if (!(format & DT_NOPREFIX))
        flags |= Qt::TextShowMnemonic;
    QString shown = text;
    if (format & DT_END_ELLIPSIS)
        shown = QFontMetrics(m_painter->font()).elidedText(text, Qt::ElideRight, rect.width());
    if (format & DT_CALCRECT) {
        const QRect need = m_painter->boundingRect(rect, flags, shown);
        rect.setWidth(need.width());
        rect.setHeight(need.height());
        return need.height();
    }
    m_painter->save();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_bkMode == OPAQUE)
        m_painter->fillRect(m_painter->boundingRect(rect, flags, shown) & rect, ToQColor(m_bkColor));
    m_painter->setPen(ToQColor(m_textColor));
    QRect bound;
    m_painter->drawText(rect, flags, shown, &bound);
    m_painter->restore();
    return bound.height();
}

QSize CDC::GetTextExtent(const QString& text) const
{
    const QFontMetrics fm(m_painter ? m_painter->font() : QFont());
    return QSize(fm.horizontalAdvance(text), fm.height());
}

int CDC::GetTextHeight() const
{
    const QFontMetrics fm(m_painter ? m_painter->font() : QFont());
    return fm.height();
}

void CDC::IntersectClipRect(const QRect& r)
{
    if (m_painter)
        m_painter->setClipRect(r, m_painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void CDC::SelectClipRgn(std::nullptr_t)
{
    if (m_painter)
        m_painter->setClipping(false);
}

int CDC::SaveDC()
{
    if (!m_painter)
        return 0;
    m_painter->save();
    m_saved.push_back(m_rop2);
    return static_cast<int>(m_saved.size());
}

bool CDC::RestoreDC(int saved)
{
    if (!m_painter || saved <= 0 || saved > static_cast<int>(m_saved.size()))
        return false;
    while (static_cast<int>(m_saved.size()) >= saved) {
        m_painter->restore();
        m_rop2 = m_saved.back();
        m_saved.pop_back();
    }
    return true;
}
