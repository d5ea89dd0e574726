// The control bars: CToolBar, CStatusBar, and the CDockState that keeps their layout.
#include "platform/ui/Frame.h"

#include "platform/ui/FrameInternal.h"
#include "platform/ui/WinApp.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>

using namespace frame_detail;

namespace {

// One status-bar pane; it paints through the bar so derived bars can draw into panes.
class StatusPane : public QWidget {
public:
    // The bar is the Qt parent and so deletes the pane with itself. The index is the pane's
    // position in the bar's m_panes and is what DrawPane looks up.
    StatusPane(CStatusBar* bar, int index) : QWidget(bar), m_index(index), m_bar(bar) {}
    int m_index;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_bar->DrawPane(m_index, p, rect());
    }

private:
    CStatusBar* m_bar;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// CToolBar

CToolBar::CToolBar() : QToolBar(nullptr), CWnd(this)
{
}

// The frame keeps plain pointers to its bars, so the bar takes itself out of the list and the rows
// before it goes. A bar that never passed CreateEx has no frame to leave.
CToolBar::~CToolBar()
{
    if (m_pFrame) {
        auto& bars = m_pFrame->m_toolBars;
        bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
        m_pFrame->RemoveFromRows(this);
    }
}

// Registers the bar with the frame and docks it on the first side its style names. It has to run
// before LoadToolBar, which reads the style stored here, and before a button can reach the frame.
// A null frame fails with nothing changed.
bool CToolBar::CreateEx(CMDIFrameWnd* frame, uint32_t style, unsigned id)
{
    if (!frame)
        return false;
    m_pFrame = frame;
    m_nID = id;
    m_dwStyle = style;
    setParent(frame);
    setObjectName(QString("ToolBar%1").arg(id));
    setIconSize(QSize(16, 15));
    // Dragged off its side a bar floats as a small window of its own, and docks again when
    // dragged back onto a side its dock style allows.
    setFloatable(true);
    frame->m_toolBars.push_back(this);
    const unsigned side = FirstDockBarOfStyle(style);
    auto& rows = frame->RowsOf(AreaOfDockBar(side));
    // The bar joins the last row of its side; the first bar on a side has to create that row.
    if (rows.empty())
        rows.push_back({});
    rows.back().push_back(this);
    frame->addToolBar(AreaOfDockBar(side), this);
    // A bar's own show/hide: the frame's update pass follows it.
    return true;
}

// Replaces the buttons with those of a resource. An unknown resource returns false before anything
// is cleared, so the present buttons stay.
bool CToolBar::LoadToolBar(unsigned resourceId)
{
    const ToolBarResource* res = FindToolBarResource(resourceId);
    if (!res)
        return false;
    clear();
    // Emptied together with the bar, or FindButton would go on returning actions of the earlier
    // resource.
    m_buttons.clear();
    for (const ToolBarButton& b : res->buttons) {
        // Id 0 stands for a separator. It gets no place in m_buttons, so ids 10, 0, 20 leave two
        // entries there and positions in the list differ from positions on the bar.
        if (b.id == 0) {
            addSeparator();
            continue;
        }
        // The tip: the string's tip part, else its prompt, else the command's menu text.
        QString tip = CommandToolTip(b.id);
        if (tip.isEmpty())
            tip = CommandPrompt(b.id);
        if (tip.isEmpty())
            tip = CommandMenuText(b.id);
        // Without any string the action still gets a text, the digits of its id.
        QAction* a = addAction(GetToolBarImage(b.image, b.id), tip.isEmpty() ? QString::number(b.id) : tip);
        a->setData(b.id);
        a->setToolTip(tip);
        if (m_dwStyle & CBRS_FLYBY)
            a->setStatusTip(CommandPrompt(b.id));
        const unsigned id = b.id;
        // The id is captured by value, and the click goes through the frame, so a button takes the
        // frame's menu command path instead of calling a handler itself.
        connect(a, &QAction::triggered, this, [this, id] {
            if (m_pFrame)
                m_pFrame->RunMenuCommand(id);
        });
        m_buttons.push_back(a);
    }
    return true;
}

// Bits outside CBRS_ALIGN_ANY are dropped. If no side remains, the bar can no longer be moved.
void CToolBar::EnableDocking(uint32_t sides)
{
    m_dwDockStyle = sides & CBRS_ALIGN_ANY;
    setAllowedAreas(AreasOfStyle(m_dwDockStyle));
    setMovable(m_dwDockStyle != 0);
}

QAction* CToolBar::FindButton(unsigned id) const
{
    for (QAction* a : m_buttons)
        if (a->data().toUInt() == id)
            return a;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// CStatusBar

CStatusBar::CStatusBar() : QStatusBar(nullptr), CWnd(this)
{
    setSizeGripEnabled(false);
}

CStatusBar::~CStatusBar() = default;

// QMainWindow takes ownership of the status bar; m_pStatusBar is the frame's typed pointer to the
// same object.
bool CStatusBar::Create(CMDIFrameWnd* frame, unsigned id)
{
    if (!frame)
        return false;
    m_nID = id;
    frame->setStatusBar(this);
    frame->m_pStatusBar = this;
    return true;
}

// Rebuilds the panes from scratch, so texts and widths set earlier are lost and a count of 0
// leaves the bar empty. Pane i belongs to ids[i].
bool CStatusBar::SetIndicators(const unsigned* ids, int count)
{
    // The widgets are deleted by hand because clearing m_panes drops only the pointers; otherwise
    // the old panes would stay on the bar.
    for (Pane& p : m_panes)
        delete p.widget;
    m_panes.clear();
    const QFontMetrics fm(font());
    for (int i = 0; i < count; ++i) {
        Pane p;
        p.id = ids[i];
        // The width fits the resource string of the pane plus 6 pixels: a string 40 pixels wide
        // gives 46. Id 0 has no string and keeps the default width of Pane.
        if (p.id != 0)
            p.width = fm.horizontalAdvance(LoadResString(p.id)) + 6;
        p.style = i == 0 ? SBPS_STRETCH : SBPS_NORMAL;
        auto* w = new StatusPane(this, i);
        w->setMinimumHeight(fm.height() + 4);
        p.widget = w;
        m_panes.push_back(p);
        // Pane 0 is a normal item so the toolkit's transient prompts cover it; the others stay.
        if (i == 0)
            addWidget(w, 1);
        else {
            w->setFixedWidth(p.width);
            addPermanentWidget(w);
        }
    }
    return true;
}

void CStatusBar::SetPaneInfo(int index, unsigned id, uint32_t style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    Pane& p = m_panes[index];
    p.id = id;
    p.style = style;
    p.width = width;
    // A stretching pane only has its width recorded, as the layout decides its real size.
    if (!(style & SBPS_STRETCH))
        p.widget->setFixedWidth(width);
}

// An index out of range yields zeros in all three outputs, so callers never read unset values.
void CStatusBar::GetPaneInfo(int index, unsigned& id, uint32_t& style, int& width) const
{
    if (index < 0 || index >= GetCount()) {
        id = 0;
        style = 0;
        width = 0;
        return;
    }
    id = m_panes[index].id;
    style = m_panes[index].style;
    width = m_panes[index].width;
}

// With update false the text is only stored and shows at the next repaint of the pane.
bool CStatusBar::SetPaneText(int index, const QString& text, bool update)
{
    if (index < 0 || index >= GetCount())
        return false;
    m_panes[index].text = text;
    if (update)
        m_panes[index].widget->update();
    return true;
}

QString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[index].text : QString();
}

// The rectangle is in the coordinates of the bar, the parent of the pane widgets.
QRect CStatusBar::GetItemRect(int index) const
{
    if (index < 0 || index >= GetCount())
        return QRect();
    return m_panes[index].widget->geometry();
}

QWidget* CStatusBar::GetPaneWidget(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[index].widget : nullptr;
}

// Runs from the pane's paint event, so the rectangle is in the pane's own coordinates.
void CStatusBar::DrawPane(int index, QPainter& painter, const QRect& rect)
{
    if (index < 0 || index >= GetCount())
        return;
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect paints its right and bottom lines one pixel beyond the size given, so one pixel is
    // taken off to keep them inside the pane.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, m_panes[index].text);
}

// ---------------------------------------------------------------------------------------------
// CDockState

void CDockState::ScaleToScreen(const QSize& screen)
{
    // Without a usable stored size there is no ratio to scale by, and an equal size needs no
    // change.
    if (!m_screenSize.isValid() || m_screenSize.isEmpty() || screen == m_screenSize)
        return;
    // Multiplying before dividing keeps the integer result exact enough: 300 from a width of 1920
    // to 1280 gives 300 * 1280 / 1920 = 200.
    auto sx = [&](int v) { return v * screen.width() / std::max(1, m_screenSize.width()); };
    auto sy = [&](int v) { return v * screen.height() / std::max(1, m_screenSize.height()); };
    for (CControlBarInfo& info : m_arrBarInfo) {
        // (-1, -1) marks a position that is not set and must survive unscaled; halving it would
        // turn it into (0, 0), a real place.
        if (info.m_pointPos != QPoint(-1, -1))
            info.m_pointPos = QPoint(sx(info.m_pointPos.x()), sy(info.m_pointPos.y()));
        info.m_ptMRUFloatPos = QPoint(sx(info.m_ptMRUFloatPos.x()), sy(info.m_ptMRUFloatPos.y()));
        const QRect r = info.m_rectMRUDockPos;
        info.m_rectMRUDockPos = QRect(QPoint(sx(r.left()), sy(r.top())), QPoint(sx(r.right()), sy(r.bottom())));
    }
    // The positions now belong to this screen, so a second call with the same size does nothing.
    m_screenSize = screen;
}
