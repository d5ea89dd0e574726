/*
 * Runs two floating windows of the main frame, a row of seven transport buttons and a large time
 * readout. Each has one global QPointer that doubles as its open/closed state: the create
 * functions fill it, the close functions note the placement, clear it and then destroy the window.
 * Mouse clicks go to the transport model and paints read back from it, while time texts arrive
 * through UpdateTimeDisplay, land in the cells of the display's model and are drawn on the next
 * paint. At shutdown NoteToolWindowsAtClose has to run while the windows still exist, because
 * ToolWindowBitsAtExit later answers from what it noted.
 */
#include "shell/ui/ToolWindows.h"

#include <QApplication>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/display/PositionText.h"
#include "engine/display/TimeDisplay.h"
#include "engine/play/ToolWindows.h"
#include "platform/ui/ToolPlacement.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Resources.h"
#include "shell/Transport.h"
#include "shell/ViewKeys.h"
#include "shell/ui/commands/RecordDocCommands.h"
#include "shell/ui/Shortcuts.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/Projekt.h"
#include "store/Settings.h"

namespace {

// Red sits in the lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128, blue 255.
// The top byte is ignored.
QColor FromColorRef(int32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Keys typed into a tool window act on the current project's window, so its shortcuts work
// while the tool window has the focus.
bool ForwardKeyDown(QKeyEvent* event)
{
    // False tells the caller to ignore the event, so Qt passes it on to the parent widget. That
    // happens with no project, with a project that has no view, and for keys without a virtual key
    // code (0).
    ProjektInfo* project = CurrentProjekt;
    if (!project || !GetProjektView(project))
        return false;
    const uint16_t key = QtKeyToVirtualKey(event->key(), event->modifiers());
    return key && HandleViewKeyDown(project, key, event->isAutoRepeat() ? 1 : 0, 0);
}

bool ForwardKeyUp(QKeyEvent* event)
{
    // Qt reports a held key as repeated release and press pairs. The repeated releases are
    // swallowed as handled, otherwise the project window would see the key let go while it is
    // still down.
    if (event->isAutoRepeat())
        return true;
    if (!CurrentProjekt)
        return false;
    const uint16_t key = QtKeyToVirtualKey(event->key(), event->modifiers());
    return key && HandleViewKeyUp(CurrentProjekt, key, 1, 0, QApplication::mouseButtons() & Qt::LeftButton);
}

// The settings keep right and bottom as the first pixel outside, whereas QRect built from two
// points includes the second one, hence the minus 1. Stored 100, 50, 350, 110 becomes a rectangle
// 250 wide and 60 high.
QRect StoredRect(int16_t l, int16_t t, int16_t r, int16_t b)
{
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Inverse of StoredRect: QRect::right() is the last pixel inside, so 1 is added to get back the
// outside edge. Values beyond 16 bits are clamped rather than wrapped, so a far-off window cannot
// come back on the opposite side.
void NoteRect(const QRect& rect, int16_t& l, int16_t& t, int16_t& r, int16_t& b)
{
    auto clamp16 = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    l = clamp16(rect.left());
    t = clamp16(rect.top());
    r = clamp16(rect.right() + 1);
    b = clamp16(rect.bottom() + 1);
}

// The template has no controls because both windows paint their whole client area. Its size is
// provisional, since PlaceAndShow resizes the window before showing it.
DialogTemplate ToolTemplate(unsigned id, const char* caption)
{
    DialogTemplate t;
    t.id = id;
    t.caption = QString::fromUtf8(caption);
    t.cx = 186;
    t.cy = 94;
    t.style = DLG_SYSMENU | DLG_RESIZABLE | DLG_TOOLWINDOW;
    return t;
}

// ---- Transport --------------------------------------------------------------------------------

class CTransportDlg : public CDialog {
public:
    CTransportDlg() : CDialog(ToolTemplate(IDD_TRANSPORT, "Transport"), nullptr)
    {
        setMouseTracking(false);
        // Playback latches the buttons from elsewhere: repaint when the model changed.
        SetTimer(2, 30);
    }

    // Button b's rectangle, computed afresh from the client size so that painting and hit testing
    // agree after a resize. At 240 by 60 the width is 210 / 7 = 30, the height 50 and the step 220
    // / 7 + 3 = 34, so button 6 starts at 5 + 6 * 34 = 209 and ends just inside the window. Very
    // small windows still get one pixel per button.
    QRect ButtonRect(int b) const
    {
        const QRect c = rect();
        const int w = (c.width() - 30) / 7, h = c.height() - 10;
        const int x = 5 + b * ((c.width() - 20) / 7 + 3);
        return QRect(x, 5, std::max(w, 1), std::max(h, 1));
    }

    // Returns -1 for the margins and for the gaps between buttons.
    int ButtonAt(QPoint p) const
    {
        for (int b = 0; b < TransportButtonCount; ++b)
            if (ButtonRect(b).contains(p))
                return b;
        return -1;
    }

    void OnTimer(unsigned id) override
    {
        // Timer 1 runs while a winding button is held and moves the transport on; timer 2 runs for
        // the window's whole life. Both end in the generation check, so a change made by the tick
        // itself shows up without waiting for timer 2.
        if (id == 1)
            TransportTimerTick();
        if (Transport.Generation != m_drawn)
            update();
    }

    // Goes through CloseTransport so that the placement is saved and the global pointer cleared
    // before the window is destroyed.
    void OnCancel() override { CloseTransport(); }

    // The window was made with new and nobody else deletes it. deleteLater leaves the object valid
    // until the handlers still on the stack have returned.
    void PostNcDestroy() override { deleteLater(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Taken before drawing, so a later change of the model differs from m_drawn and triggers
        // another paint.
        m_drawn = Transport.Generation;
        QPainter p(this);
        p.fillRect(rect(), FromColorRef(Settings.Window));
        p.setRenderHint(QPainter::Antialiasing, true);
        for (int b = 0; b < TransportButtonCount; ++b)
            DrawButton(p, b);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const int b = ButtonAt(event->position().toPoint());
        // Cleared before the hit test: after a click beside the buttons the release handler finds
        // -1 and does nothing.
        Transport.Pressed = -1;
        if (b < 0)
            return;
        TransportPress(b);
        // A press can ask for the record dialog, so this follows TransportPress directly.
        OpenRequestedRecordDialog();
        // The fast 10 ms timer is started just for winding and is stopped again on release.
        if (TransportWinding())
            SetTimer(1, 10);
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || Transport.Pressed < 0)
            return;
        // Stopped before the release is processed, so no further winding tick follows it.
        KillTimer(1);
        TransportRelease();
        update();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (!ForwardKeyDown(event))
            event->ignore();
    }

    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!ForwardKeyUp(event))
            event->ignore();
    }

private:
    // Draws a flat face, a one-pixel bevel that swaps its light and dark sides when the button is
    // down, and the symbol. Symbols are placed in fractions of the button, so they scale with the
    // window.
    void DrawButton(QPainter& p, int b)
    {
        const QRect r = ButtonRect(b);
        // The lowest bit alone decides whether the button looks pressed; other bits in the entry
        // do not affect the drawing.
        const bool down = Transport.Down[b] & 1;
        const QColor face(0xC0, 0xC0, 0xC0);
        p.setPen(Qt::NoPen);
        p.fillRect(r, face);
        // A raised or pressed bevel.
        p.setPen(down ? Qt::darkGray : Qt::white);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(down ? Qt::white : Qt::darkGray);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        // The record dot stays red in both states, while the other symbols turn from black to blue
        // when down.
        const QColor symbol = b == TB_RECORD ? QColor(255, 0, 0) : down ? QColor(0, 0, 255) : QColor(0, 0, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(symbol);
        const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
        // The middle two thirds of the button: for 30 by 60 pixels a box of 20 by 40, inset by 5
        // and 10.
        const QRectF box(x + w / 6, y + h / 6, w * 4 / 6, h * 4 / 6);
        // left and right are the horizontal ends whichever way the tip points; vertically it
        // covers the middle half of the button.
        auto triangle = [&](double left, double right, bool pointsRight) {
            QPainterPath path;
            const double top = y + h / 4, bottom = y + 3 * h / 4, mid = y + h / 2;
            if (pointsRight) {
                path.moveTo(left, top);
                path.lineTo(right, mid);
                path.lineTo(left, bottom);
            } else {
                path.moveTo(right, top);
                path.lineTo(left, mid);
                path.lineTo(right, bottom);
            }
            path.closeSubpath();
            p.drawPath(path);
        };
        switch (b) {
        case TB_TO_START:
            p.drawRect(QRectF(x + w / 6, y + h / 4, w / 12, h / 2));
            triangle(x + w / 4, x + 5 * w / 6, false);
            break;
        case TB_REWIND:
            triangle(x + w / 6, x + w / 2, false);
            triangle(x + w / 2, x + 5 * w / 6, false);
            break;
        case TB_BACKWARD:
            triangle(x + w / 6, x + 5 * w / 6, false);
            break;
        case TB_STOP:
            p.drawRect(box);
            break;
        case TB_PLAY:
            triangle(x + w / 6, x + 5 * w / 6, true);
            break;
        case TB_FORWARD:
            triangle(x + w / 6, x + w / 2, true);
            triangle(x + w / 2, x + 5 * w / 6, true);
            break;
        case TB_RECORD:
            p.drawEllipse(box);
            break;
        default:
            break;
        }
    }

    // Transport.Generation as of the last paint; OnTimer repaints when the two differ.
    uint32_t m_drawn = 0;
};

// A QPointer turns null by itself when Qt deletes the window, for instance along with its parent,
// so the existence tests below hold in that case too.
QPointer<CTransportDlg> TransportWindow;
// Set at the first opening. From then on TransportLastPlace, filled by CloseTransport, takes
// precedence over the stored rectangle.
bool TransportPlacedThisRun = false;
QRect TransportLastPlace;

// ---- Time display -----------------------------------------------------------------------------

class CTimeDisplayDlg : public CDialog, public ITimeDisplayPainter {
public:
    CTimeDisplayDlg() : CDialog(ToolTemplate(IDD_TIME_DISPLAY, "Zeitanzeige"), nullptr)
    {
        m_font.setFamily(QString::fromUtf8(Settings.TimeWindowFontName));
    }

    TimeDisplayModel model;

    int Rows() const { return TimeDisplayRowCount(Settings.TimeDisplayRows); }

    // Makes the font for the window's size (chosen: the font dialog's factor).
    void Layout(bool chosen = false)
    {
        // Column positions depend on the width alone and are renewed even when the height yields
        // no usable font size; in that case the previous font and FontHeight stay.
        LayoutTimeDisplayColumns(model, width());
        const int height = TimeDisplayFontHeight(this->height(), Rows(), chosen);
        if (height > 0) {
            m_font.setFamily(QString::fromUtf8(Settings.TimeWindowFontName));
            m_font.setPixelSize(height);
            // The characters are as wide as the layout says, whatever the face's own shape.
            m_font.setStretch(QFont::Unstretched);
            // Measured with the stretch reset, otherwise the last stretch would be counted again
            // at each resize. With a natural digit width of 20 and a wanted width of 30 the
            // stretch becomes 150 percent; the clamp keeps it within the range QFont accepts.
            const int natural = QFontMetrics(m_font).horizontalAdvance(QLatin1Char('0'));
            const int wanted = TimeDisplayFontWidth(width());
            if (natural > 0 && wanted > 0)
                m_font.setStretch(std::clamp(100 * wanted / natural, 1, 4000));
            model.FontHeight = height;
        }
        update();
    }

    // Of the chosen font the family alone is kept in the settings; size and stretch are worked out
    // again from the window.
    void ChooseFont()
    {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, m_font, this, QString(), QFontDialog::DontUseNativeDialog);
        if (ok) {
            // Has to precede Layout, which reads the family back from the settings.
            std::snprintf(Settings.TimeWindowFontName, SettingsPathMax, "%s", chosen.family().toUtf8().constData());
            m_font = chosen;
            Layout(true);
        }
        // Also done after a cancelled dialog.
        ClearTimeDisplayCells(model);
        update();
    }

    // ITimeDisplayPainter: the digits are painted from the cells on the next paint.
    void DrawCell(int, int, char) override { update(); }
    void DrawLabel(int, const char*) override { update(); }
    void RedrawAll() override { update(); }

    void OnCancel() override { CloseTimeDisplay(); }
    void PostNcDestroy() override { deleteLater(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        CDialog::resizeEvent(event);
        // Font size, stretch and columns all derive from the window size, so each resize lays them
        // out again.
        Layout();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), FromColorRef(Settings.TimeWindowBack));
        p.setPen(FromColorRef(Settings.TimeWindowFont));
        p.setFont(m_font);
        const QFontMetrics metrics(m_font);
        for (int line = 0; line < Rows(); ++line) {
            // drawText expects the baseline, so the font's ascent is added to the top of the line.
            const int y = TimeDisplayLineY(line, model.FontHeight) + metrics.ascent();
            // A zero cell has nothing to draw. Each character is placed at its own column, so
            // digits do not shift when a neighbour changes.
            for (int k = 0; k < TimeDisplayColumns; ++k)
                if (const char c = model.Cells[line][k])
                    p.drawText(model.ColumnX[k], y, QString(QChar(c)));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // The offset opens the menu 10 pixels left of and 22 above the pointer.
        if (event->button() == Qt::RightButton)
            Popup(event->globalPosition().toPoint() - QPoint(10, 22));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (!ForwardKeyDown(event))
            event->ignore();
    }

    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!ForwardKeyUp(event))
            event->ignore();
    }

private:
    // Builds the context menu from the first popup of the resource; without such a popup no menu
    // appears. Entries of a submenu are taken as line counts and handled here, the others are sent
    // to the main frame as commands.
    void Popup(QPoint at)
    {
        const MenuResource* res = FindMenuResource(IDR_POPUP_TIMEDISPLAY);
        if (!res || res->items.empty() || !res->items.front().IsPopup())
            return;
        QMenu menu(this);
        auto frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
        for (const MenuItem& item : res->items.front().children) {
            if (item.separator) {
                menu.addSeparator();
            } else if (item.IsPopup()) {
                QMenu* sub = menu.addMenu(item.text);
                for (const MenuItem& row : item.children) {
                    QAction* a = sub->addAction(row.text);
                    // The ids run on from one line, so 33356 - 33354 + 1 gives three lines.
                    const int rows = static_cast<int>(row.id - ID_TIME_DISPLAY_ROWS_FIRST) + 1;
                    a->setCheckable(true);
                    a->setChecked(rows == Rows());
                    QObject::connect(a, &QAction::triggered, [rows] { SetTimeDisplayRows(rows); });
                }
            } else {
                QAction* a = menu.addAction(item.text);
                const unsigned id = item.id;
                QObject::connect(a, &QAction::triggered, [frame, id] {
                    if (frame)
                        frame->SendCommand(id);
                });
            }
        }
        menu.exec(at);
    }

    QFont m_font;
};

QPointer<CTimeDisplayDlg> TimeDisplayWindow;
bool TimeDisplayPlacedThisRun = false;
QRect TimeDisplayLastPlace;

// Shared opening sequence. The stored rectangle counts for the first opening of a run, lastPlace
// afterwards; the close functions fill lastPlace, and the create functions come here just when no
// window exists.
template <class Dlg>
void PlaceAndShow(Dlg* dlg, bool& placedThisRun, QRect& lastPlace, const QRect& stored)
{
    CWnd* frame = AfxGetMainWnd();
    dlg->Create(frame);
    QRect place = placedThisRun ? lastPlace : stored;
    // Covers settings that hold no usable rectangle: four zeros give width 0 and become 250 by 60
    // at the same corner.
    if (place.width() < 40 || place.height() < 20)
        place.setSize(QSize(250, 60));
    dlg->resize(place.size());
    placedThisRun = true;
    // Whole on the screen, title bar included, and never over the main frame's menus.
    const QPoint corner = place.topLeft();
    ShowToolWindow(dlg, &corner);
}

} // namespace

void CreateTransport()
{
    if (TransportWindow) {
        TransportWindow->raise();
        return;
    }
    TransportWindow = new CTransportDlg;
    const SettingsBlock& s = Settings;
    PlaceAndShow(TransportWindow.data(), TransportPlacedThisRun, TransportLastPlace,
                 StoredRect(s.TransportWindowLeft, s.TransportWindowTop, s.TransportWindowRight, s.TransportWindowBottom));
    // With nothing playing, the stop button is latched so the window opens showing the actual
    // state.
    if (!PlayActive)
        LatchTransportStop();
}

bool SaveTransportPlacement(bool store)
{
    if (!TransportWindow)
        return false;
    if (store) {
        SettingsBlock& s = Settings;
        // Pairs the corner of the outer frame with the inner size, because PlaceAndShow hands them
        // to the same two uses. Storing the outer size would make the window grow by its title bar
        // and borders at each reopening.
        NoteRect(QRect(TransportWindow->frameGeometry().topLeft(), TransportWindow->size()), s.TransportWindowLeft, s.TransportWindowTop, s.TransportWindowRight,
                 s.TransportWindowBottom);
    }
    return true;
}

void CloseTransport()
{
    if (!TransportWindow)
        return;
    TransportLastPlace = QRect(TransportWindow->frameGeometry().topLeft(), TransportWindow->size());
    // Needs the window pointer, so it comes before the pointer is cleared.
    SaveTransportPlacement(true);
    CTransportDlg* dlg = TransportWindow.data();
    // Cleared before DestroyWindow, so anything that asks during destruction already finds the
    // window closed.
    TransportWindow = nullptr;
    dlg->DestroyWindow();
}

void CreateTimeDisplay()
{
    if (TimeDisplayWindow) {
        TimeDisplayWindow->raise();
        return;
    }
    TimeDisplayWindow = new CTimeDisplayDlg;
    const SettingsBlock& s = Settings;
    PlaceAndShow(TimeDisplayWindow.data(), TimeDisplayPlacedThisRun, TimeDisplayLastPlace,
                 StoredRect(s.TimeWindowLeft, s.TimeWindowTop, s.TimeWindowRight, s.TimeWindowBottom));
    // Columns and font height must be in the model before the first text is shown.
    TimeDisplayWindow->Layout();
    ShowTimeText(TimeDisplayWindow->model, "00:00:00", 0, 0, *TimeDisplayWindow);
}

bool SaveTimeDisplayPlacement(bool store)
{
    if (!TimeDisplayWindow)
        return false;
    if (store) {
        SettingsBlock& s = Settings;
        NoteRect(QRect(TimeDisplayWindow->frameGeometry().topLeft(), TimeDisplayWindow->size()), s.TimeWindowLeft, s.TimeWindowTop, s.TimeWindowRight, s.TimeWindowBottom);
    }
    return true;
}

void CloseTimeDisplay()
{
    if (!TimeDisplayWindow)
        return;
    TimeDisplayLastPlace = QRect(TimeDisplayWindow->frameGeometry().topLeft(), TimeDisplayWindow->size());
    SaveTimeDisplayPlacement(true);
    CTimeDisplayDlg* dlg = TimeDisplayWindow.data();
    // As for the transport window, cleared first so that code running during destruction sees no
    // window.
    TimeDisplayWindow = nullptr;
    dlg->DestroyWindow();
}

void UpdateTimeDisplay(ProjektInfo* project, int32_t position, int line)
{
    char text[kPositionTextChars];
    // When no text can be made for the position, the line keeps what it showed before.
    if (!TimeDisplayWindow || !TimeDisplayText(project, position, line, text))
        return;
    ShowTimeText(TimeDisplayWindow->model, text, line, 0, *TimeDisplayWindow);
}

std::string TimeDisplayLineText(int line)
{
    std::string text;
    if (!TimeDisplayWindow || line < 0 || line >= TimeDisplayMaxLines)
        return text;
    const char* cells = TimeDisplayWindow->model.Cells[line];
    // A line whose first cell is empty has not been drawn and has no label to skip. Otherwise the
    // label is skipped by its length: with three characters, reading starts at cell 3.
    const size_t label = cells[0] ? std::strlen(TimeDisplayLabel(line)) : 0;
    for (size_t i = label; i < size_t(TimeDisplayColumns); ++i)
        if (cells[i] && cells[i] != ' ')
            text += cells[i];
    return text;
}

void RefreshTimeDisplay(ProjektInfo* project)
{
    if (!TimeDisplayWindow)
        return;
    ClearTimeDisplayCells(TimeDisplayWindow->model);
    TimeDisplayWindow->update();
    // The range may have been dragged leftwards, so its start is the smaller end: Left 4000 and
    // Right 1000 show 1000.
    if (project)
        UpdateTimeDisplay(project, std::min(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right), 0);
}

void ChooseTimeDisplayFont()
{
    if (TimeDisplayWindow)
        TimeDisplayWindow->ChooseFont();
}

void SetTimeDisplayRows(int rows)
{
    // Stored even when the window is closed, since the next opening reads it; 7 becomes 4 and 0
    // becomes 1.
    Settings.TimeDisplayRows = std::clamp(rows, 1, 4);
    if (TimeDisplayWindow)
        TimeDisplayWindow->Layout();
}

void OpenToolWindowsAtStart()
{
    if (Settings.Flags & FLAG_TIME_DISPLAY_OPEN)
        CreateTimeDisplay();
    if (Settings.Flags & FLAG_TRANSPORT_OPEN)
        CreateTransport();
}

// Derived from the window pointers, so it is accurate just as long as the windows have not been
// destroyed with the frame.
uint32_t OpenToolWindowBits()
{
    return (TimeDisplayWindow ? FLAG_TIME_DISPLAY_OPEN : 0u) | (TransportWindow ? FLAG_TRANSPORT_OPEN : 0u);
}

namespace {
// Separates "noted, and no window was open" from "not noted yet", which NotedBits being 0 could
// not tell.
bool BitsNoted = false;
uint32_t NotedBits = 0;
} // namespace

void NoteToolWindowsAtClose()
{
    // Read while the windows still exist; after the frame has taken them along the result would be
    // 0 and nothing would reopen at the next start.
    NotedBits = OpenToolWindowBits();
    BitsNoted = true;
    SaveTransportPlacement(true);
    SaveTimeDisplayPlacement(true);
}

uint32_t ToolWindowBitsAtExit()
{
    return BitsNoted ? NotedBits : OpenToolWindowBits();
}
