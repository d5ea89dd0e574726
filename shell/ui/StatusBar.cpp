#include "shell/ui/StatusBar.h"

#include "platform/StringTable.h"
#include "store/VPointer.h"

#include <QPainter>
#include <QTimerEvent>
#include <qdrawutil.h>

#include <algorithm>

#include <malloc.h>

int32_t ProgressX = 0;
int32_t StereoWarningShown = 0;

namespace {

CZubStatusBar* g_bar = nullptr;

constexpr int kStringStereoWarning = 61400;
constexpr int kTextIndent = 3; // text inside a pane's border

const QColor kLightGrey(192, 192, 192);

} // namespace

CZubStatusBar::CZubStatusBar()
{
    setObjectName("StatusBar");
}

CZubStatusBar::~CZubStatusBar()
{
    if (g_bar == this)
        g_bar = nullptr;
}

void CZubStatusBar::ResetSurface()
{
    QSize size = this->size();
    if (size.isEmpty())
        size = QSize(1, 1);
    m_packed = CPackedPicture();
    m_surface = QImage(size, QImage::Format_RGB32);
    m_surface.fill(palette().color(QPalette::Window));
    // The empty look of every pane, as the framework draws it.
    QPainter p(&m_surface);
    m_renderingBase = true;
    for (int pane = 0; pane < PaneCount; ++pane) {
        QRect r = GetItemRect(pane);
        m_rects[pane] = r;
        if (r.isEmpty())
            continue;
        p.save();
        p.translate(r.topLeft());
        CStatusBar::DrawPane(pane, p, QRect(QPoint(0, 0), r.size()));
        p.restore();
    }
    m_renderingBase = false;
    if (g_bar == this)
        ProgressX = GetItemRect(0).left() + 1;
    UpdatePanes();
}

void CZubStatusBar::EnsureSurface()
{
    if (m_packed.IsPacked()) {
        QImage surface(m_packed.Size(), QImage::Format_RGB32);
        if (m_packed.UnpackInto(surface))
            m_surface = std::move(surface);
    }
    m_surfaceUsed = true;
    if (!m_packTimer)
        m_packTimer = startTimer(kPackAfterMs);
    bool moved = m_surface.size() != size();
    for (int pane = 0; pane < PaneCount && !moved; ++pane)
        moved = m_rects[pane] != GetItemRect(pane);
    // A new size starts from an empty bar: what was drawn for the old layout is gone.
    if (moved)
        ResetSurface();
}

void CZubStatusBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_packTimer) {
        CStatusBar::timerEvent(event);
        return;
    }
    if (m_surfaceUsed || m_surface.isNull()) {
        m_surfaceUsed = false;
        return;
    }
    killTimer(m_packTimer);
    m_packTimer = 0;
    // Mostly flat grey: it packs to a few hundred bytes.
    if (!m_packed.Pack(m_surface))
        return;
    m_surface = QImage();
    // The pixels lay inside the heap, which gives back only its top by itself.
    malloc_trim(0);
}

const QImage& CZubStatusBar::Surface()
{
    EnsureSurface();
    return m_surface;
}

void CZubStatusBar::UpdatePanes()
{
    for (int pane = 0; pane < GetCount(); ++pane)
        if (QWidget* w = GetPaneWidget(pane))
            w->update();
}

void CZubStatusBar::DrawPane(int index, QPainter& painter, const QRect& rect)
{
    if (m_renderingBase) {
        CStatusBar::DrawPane(index, painter, rect);
        return;
    }
    EnsureSurface();
    painter.drawImage(rect, m_surface, GetItemRect(index));
}

void CZubStatusBar::ClearPane(int pane)
{
    EnsureSurface();
    QRect r = GetItemRect(pane).adjusted(1, 1, -1, -1);
    if (r.isEmpty())
        return;
    QPainter p(&m_surface);
    p.fillRect(r, kLightGrey);
    p.end();
    UpdatePanes();
}

void CZubStatusBar::DrawPaneText(int pane, const QString& text)
{
    EnsureSurface();
    QRect r = GetItemRect(pane);
    if (r.isEmpty())
        return;
    QPainter p(&m_surface);
    QPalette pal = palette();
    pal.setColor(QPalette::Button, kLightGrey);
    // The platform's status text: a lowered border around an opaque pane with the text.
    qDrawShadePanel(&p, r, pal, true, 1, nullptr);
    p.fillRect(r.adjusted(1, 1, -1, -1), kLightGrey);
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(r.adjusted(kTextIndent, 0, -1, 0),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    p.end();
    UpdatePanes();
}

void CZubStatusBar::InvertColumn(int x)
{
    EnsureSurface();
    QRect r = GetItemRect(0);
    // Columns outside pane 0's inside belong to its border or another pane.
    if (x <= r.left() || x >= r.right() || x >= m_surface.width())
        return;
    const int y0 = r.top() + 1;
    const int y1 = std::min(r.bottom() - 1, m_surface.height() - 1);
    for (int y = y0; y <= y1; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(m_surface.scanLine(y));
        line[x] = 0xFF000000u | (~line[x] & 0x00FFFFFFu);
    }
    if (QWidget* w = GetPaneWidget(0))
        w->update(x - r.left(), 0, 1, r.height());
}

void SetProgramStatusBar(CZubStatusBar* bar)
{
    g_bar = bar;
    if (bar) {
        bar->Surface();
        ProgressX = bar->GetItemRect(0).left() + 1;
    }
}

CZubStatusBar* GetProgramStatusBar()
{
    return g_bar;
}

int SetStatusText(const QString& text, int pane, int)
{
    if (!g_bar)
        return 0;
    g_bar->ClearPane(pane);
    // Only pane 0 carries the progress bar; a text in pane 1 or 2 (buffer statistics, load)
    // must not move its start into another pane.
    if (pane == 0)
        ProgressX = g_bar->GetItemRect(0).left() + 1;
    g_bar->DrawPaneText(pane, text);
    return 1;
}

int SetStatusMessage(const QString& text)
{
    if (!g_bar)
        return 0;
    ProgressX = g_bar->GetItemRect(0).left() + 1;
    g_bar->DrawPaneText(0, text);
    return 1;
}

void ClearStatusProgress(int, int, int)
{
    if (!g_bar)
        return;
    g_bar->ClearPane(0);
    ProgressX = g_bar->GetItemRect(0).left() + 1;
}

void StartStatusProgress(unsigned stringId, int, int)
{
    ClearStatusProgress();
    if (g_bar)
        g_bar->DrawPaneText(0, QString::fromUtf8(GetStringById(static_cast<int>(stringId))));
}

void DrawStatusProgressTo(int x)
{
    if (!g_bar)
        return;
    g_bar->Surface(); // a layout change resets ProgressX before the old value is used
    const int from = ProgressX;
    if (x == from)
        return;
    if (x - from >= 2) {
        // Only columns inside the pane can change; a far end must not cost a long loop.
        const QRect r = g_bar->GetItemRect(0);
        const int first = std::max(from + 1, r.left() + 1);
        const int last = std::min(x, r.right() - 1);
        for (int column = first; column <= last; ++column)
            g_bar->InvertColumn(column);
    } else {
        // One column forward, or a step back: only the column at the new end flips.
        g_bar->InvertColumn(x);
    }
    ProgressX = x;
}

int StatusProgressPixel(double fraction)
{
    if (!g_bar)
        return 0;
    g_bar->Surface();
    QRect r = g_bar->GetItemRect(0);
    const int left = r.left();
    const int right = r.right() + 1; // the item rectangle's exclusive right edge
    const int w = (right - left) - 2;
    if (fraction < 0)
        fraction = 0;
    if (fraction > 1)
        fraction = 1;
    int x = left + 1 + static_cast<int>(w * fraction);
    if (x > right - 2)
        x = right - 2;
    return x;
}

void UpdateSampleProgress(VPointer* pointer, BlockEntry* block)
{
    if (!g_bar || !ProgressActive || !pointer || !block || !pointer->vp_HasProgress)
        return;
    g_bar->Surface();
    QRect r = g_bar->GetItemRect(0);
    const int left = r.left();
    const double w = (r.right() + 1 - left) - 2;
    if (w <= 0)
        return;
    const double span = double(pointer->vp_ProgressTo) - double(pointer->vp_ProgressFrom);
    const double perPixel = span / w;
    double x;
    if (span > 0)
        x = left + 1 + (double(block->be_Start) - pointer->vp_ProgressFrom) / perPixel;
    else if (span < 0)
        x = left + 1 - (double(pointer->vp_ProgressFrom) - block->be_End) / perPixel;
    else
        return; // an empty walk moves nothing
    // A block outside the walk's range stops the bar at the pane's ends.
    const double right = r.right() + 1;
    x = std::clamp(x, double(left), right - 2);
    DrawStatusProgressTo(static_cast<int>(x));
}

void UpdateProgress(int32_t value)
{
    if (!g_bar)
        return;
    g_bar->Surface();
    QRect r = g_bar->GetItemRect(0);
    const int64_t left = r.left();
    const int64_t right = r.right() + 1;
    const int64_t w = (right - left) - 2;
    const int64_t low = SharedProgressPointer.vp_ProgressFrom;
    const int64_t high = SharedProgressPointer.vp_ProgressTo;
    int64_t x;
    if (high == low)
        x = left + 1 + w * (int64_t(value) - low);
    else if (high > low)
        x = left + 1 + w * (int64_t(value) - low) / (high - low);
    else
        x = left + 1 - (low - int64_t(value)) * w / (high - low);
    x = std::clamp(x, left, right - 2);
    DrawStatusProgressTo(static_cast<int>(x));
}

void ShowStereoObjectWarning()
{
    if (StereoWarningShown)
        return;
    SetStatusText(QString::fromUtf8(GetStringById(kStringStereoWarning)), 0);
    StereoWarningShown = 1;
}

void ClearStereoObjectWarning()
{
    if (!StereoWarningShown)
        return;
    SetStatusText(QString(), 0);
    StereoWarningShown = 0;
}
