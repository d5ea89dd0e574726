/*
 * Gives a Qt widget the window operations the program's code calls. The window methods check
 * m_pWidget and do nothing without one, so a CWnd built on null can still show a message box,
 * which AfxMessageBox relies on. A message box goes from MessageBox to the UI bridge, or to
 * ShowMessageBoxQt when none is installed. Timers and dropped files come back through the virtual
 * OnTimer and OnDropFiles, the latter from an event filter that DragAcceptFiles installs.
 */
#include "platform/ui/Wnd.h"
#include "platform/ui/Help.h"

#include "platform/ui/Resources.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

CWnd* g_mainWnd = nullptr;
QString g_appTitle = QStringLiteral("Zubrano");

} // namespace

// Watches the window's widget for what a mixin cannot override: file drops.
class CWndHook : public QObject {
public:
    CWndHook(CWnd* wnd, QWidget* widget) : QObject(widget), m_wnd(wnd) {}
    bool m_acceptDrops = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_acceptDrops || watched != m_wnd->GetSafeHwnd())
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
            return false;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            QStringList files;
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile())
                    files << url.toLocalFile();
            if (files.isEmpty())
                return false;
            e->acceptProposedAction();
            m_wnd->OnDropFiles(files, e->position().toPoint(), e->modifiers());
            return true;
        }
        default:
            return false;
        }
    }

private:
    CWnd* m_wnd;
};

CWnd::CWnd(QWidget* self) : m_pWidget(self)
{
}

CWnd::~CWnd()
{
    // The timers and the hook are children of the widget, which dies after this part of the
    // object; stop them now so none calls into a destroyed window.
    for (auto& [id, timer] : m_timers) {
        timer->stop();
        delete timer;
    }
    m_timers.clear();
    if (m_pHook) {
        if (m_pWidget)
            m_pWidget->removeEventFilter(m_pHook);
        delete m_pHook;
        m_pHook = nullptr;
    }
    if (g_mainWnd == this)
        g_mainWnd = nullptr;
}

CWnd* CWnd::FromWidget(QWidget* widget)
{
    return dynamic_cast<CWnd*>(widget);
}

unsigned CWnd::SetTimer(unsigned id, unsigned ms)
{
    if (!m_pWidget || ms == 0)
        return 0;
    // A reference into the map: a new id inserts a null that is filled in place, while a known id
    // keeps its timer and its one connection and is only restarted.
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(m_pWidget);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id] { OnTimer(id); });
    }
    timer->start(static_cast<int>(ms));
    return id;
}

bool CWnd::KillTimer(unsigned id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    // deleteLater() waits for the event loop, so the timer is stopped now to keep it from firing
    // again. Erasing the entry at once lets SetTimer make a new timer for the same id within the
    // same OnTimer call.
    it->second->stop();
    // Deleted later: KillTimer is often called from OnTimer itself.
    it->second->deleteLater();
    m_timers.erase(it);
    return true;
}

void CWnd::OnTimer(unsigned)
{
}

int CWnd::MessageBox(const QString& text, const QString& caption, int style)
{
    // Through the UI bridge when one is installed, so every box of the program (core and
    // windows alike) goes one way and tests can answer it.
    if (HasUiBridge())
        return GetUiBridge().MessageBox(text.toStdString(), caption.toStdString(), style, 0);
    return ShowMessageBoxQt(m_pWidget ? m_pWidget->window() : nullptr, text, caption, style);
}

int ShowMessageBoxQt(QWidget* owner, const QString& text, const QString& caption, int style, int helpId)
{
    QMessageBox box(owner);
    box.setWindowTitle(caption.isEmpty() ? AfxGetAppTitle() : caption);
    box.setText(text);
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct B { const char* text; int id; QMessageBox::ButtonRole role; };
    std::vector<B> buttons;
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{"OK", IDOK, QMessageBox::AcceptRole}, {"Abbrechen", IDCANCEL, QMessageBox::RejectRole}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{"&Abbrechen", IDABORT, QMessageBox::RejectRole}, {"&Wiederholen", IDRETRY, QMessageBox::AcceptRole}, {"&Ignorieren", IDIGNORE, QMessageBox::AcceptRole}}; break;
    case MB_YESNOCANCEL: buttons = {{"&Ja", IDYES, QMessageBox::YesRole}, {"&Nein", IDNO, QMessageBox::NoRole}, {"Abbrechen", IDCANCEL, QMessageBox::RejectRole}}; break;
    case MB_YESNO: buttons = {{"&Ja", IDYES, QMessageBox::YesRole}, {"&Nein", IDNO, QMessageBox::NoRole}}; break;
    case MB_RETRYCANCEL: buttons = {{"&Wiederholen", IDRETRY, QMessageBox::AcceptRole}, {"Abbrechen", IDCANCEL, QMessageBox::RejectRole}}; break;
    default: buttons = {{"OK", IDOK, QMessageBox::AcceptRole}}; break;
    }
    // Runs parallel to buttons, so index i means the same button in both; the Help button is in
    // neither.
    std::vector<QPushButton*> made;
    for (const B& b : buttons)
        made.push_back(box.addButton(QString::fromUtf8(b.text), b.role));
    // A field of 0x100 gives 1, the second button, which is Nein for MB_YESNO. An index past the
    // last button leaves the choice to Qt.
    const int def = (style & MB_DEFMASK) >> 8;
    if (def < static_cast<int>(made.size()))
        box.setDefaultButton(made[def]);
    // Escape answers as the platform does: cancel where there is one, else the only button.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].id == IDCANCEL || buttons.size() == 1 || buttons[i].id == IDNO)
            box.setEscapeButton(made[i]);
    if (helpId && HelpAvailable()) {
        // The platform's Help button of a box answers nothing: the box stays, the page opens.
        QPushButton* help = box.addButton(QStringLiteral("Hilfe"), QMessageBox::HelpRole);
        // Qt's own connection closes the box on a click. It has to go before the next connect, or
        // that one would be removed as well.
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(help, &QAbstractButton::clicked, &box, [helpId] {
            WinHelp(HID_BASE_PROMPT + static_cast<uint32_t>(helpId), HELP_CONTEXT);
        });
    }
    box.exec();
    for (size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i])
            return buttons[i].id;
    // Reached when no button in made was clicked; the result is then IDCANCEL even for a set
    // without a cancel button, unless the style is MB_OK.
    return (style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

void CWnd::SetWindowText(const QString& text)
{
    if (m_pWidget)
        m_pWidget->setWindowTitle(text);
}

QString CWnd::GetWindowText() const
{
    return m_pWidget ? m_pWidget->windowTitle() : QString();
}

bool CWnd::ShowWindow(int cmd)
{
    if (!m_pWidget)
        return false;
    const bool was = m_pWidget->isVisible();
    switch (cmd) {
    case SW_HIDE: m_pWidget->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: m_pWidget->showMinimized(); break;
    case SW_SHOWMAXIMIZED: m_pWidget->showMaximized(); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: m_pWidget->showNormal(); break;
    // SW_SHOW and the commands not listed go here; show() keeps a minimised or maximised state.
    default: m_pWidget->show(); break;
    }
    return was;
}

bool CWnd::IsWindowVisible() const { return m_pWidget && m_pWidget->isVisible(); }
bool CWnd::IsIconic() const { return m_pWidget && m_pWidget->isMinimized(); }
bool CWnd::IsZoomed() const { return m_pWidget && m_pWidget->isMaximized(); }

void CWnd::EnableWindow(bool enable)
{
    if (m_pWidget)
        m_pWidget->setEnabled(enable);
}

void CWnd::Invalidate()
{
    if (m_pWidget)
        m_pWidget->update();
}

void CWnd::UpdateWindow()
{
    // Paints at once, whereas the update() in Invalidate is queued and merged with others.
    if (m_pWidget)
        m_pWidget->repaint();
}

void CWnd::SetFocus()
{
    if (m_pWidget)
        m_pWidget->setFocus();
}

QRect CWnd::GetClientRect() const
{
    return m_pWidget ? m_pWidget->rect() : QRect();
}

QRect CWnd::GetWindowRect() const
{
    return m_pWidget ? m_pWidget->frameGeometry() : QRect();
}

void CWnd::MoveWindow(const QRect& rect, bool)
{
    if (m_pWidget)
        m_pWidget->setGeometry(rect);
}

void CWnd::CenterWindow(QWidget* over)
{
    if (!m_pWidget)
        return;
    QWidget* ref = over ? over : m_pWidget->parentWidget();
    QRect area;
    // A child's own position is relative to its parent, so it is mapped to the screen.
    if (ref)
        area = ref->isWindow() ? ref->frameGeometry() : QRect(ref->mapToGlobal(QPoint()), ref->size());
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    QRect r = m_pWidget->frameGeometry();
    // For an area of 1000 by 800 at (0, 0) and a window of 400 by 200, the top left corner becomes
    // (300, 300).
    r.moveCenter(area.center());
    m_pWidget->move(r.topLeft());
}

bool CWnd::GetWindowPlacement(WindowPlacement& p) const
{
    if (!m_pWidget)
        return false;
    p = WindowPlacement();
    // Hidden comes first: a hidden window can still carry the minimised or maximised state.
    if (!m_pWidget->isVisible())
        p.showCmd = SW_HIDE;
    else if (m_pWidget->isMinimized())
        p.showCmd = SW_SHOWMINIMIZED;
    else if (m_pWidget->isMaximized())
        p.showCmd = SW_SHOWMAXIMIZED;
    else
        p.showCmd = SW_SHOWNORMAL;
    QRect r = m_rcNormal.isValid() ? m_rcNormal : m_pWidget->geometry();
    p.left = r.left();
    p.top = r.top();
    // One past the last pixel: left 10 and width 100 give 110, where QRect::right() would give
    // 109. SetWindowPlacement takes the difference and gets 100 back.
    p.right = r.left() + r.width();
    p.bottom = r.top() + r.height();
    return true;
}

bool CWnd::SetWindowPlacement(const WindowPlacement& p)
{
    if (!m_pWidget)
        return false;
    // A right edge left of the left edge gives width 0. Such a rectangle is not valid, so
    // GetWindowPlacement then reports the widget's geometry instead of m_rcNormal.
    QRect r(p.left, p.top, std::max(0, p.right - p.left), std::max(0, p.bottom - p.top));
    m_rcNormal = r;
    // The geometry is set before the show command, so that a maximised or minimised window has it
    // to return to.
    m_pWidget->setGeometry(r);
    ShowWindow(p.showCmd);
    return true;
}

void CWnd::DragAcceptFiles(bool accept)
{
    if (!m_pWidget)
        return;
    if (!m_pHook) {
        auto* hook = new CWndHook(this, m_pWidget);
        m_pWidget->installEventFilter(hook);
        m_pHook = hook;
    }
    // Both switches are needed: setAcceptDrops() makes Qt send drag events, and m_acceptDrops
    // makes the filter act on them. The filter stays installed when accept is false.
    static_cast<CWndHook*>(m_pHook)->m_acceptDrops = accept;
    m_pWidget->setAcceptDrops(accept);
}

void CWnd::OnDropFiles(const QStringList&, QPoint, Qt::KeyboardModifiers)
{
}

void CWnd::OnClose()
{
    DestroyWindow();
}

void CWnd::DestroyWindow()
{
    // Only hides: neither the widget nor this object is deleted.
    if (m_pWidget)
        m_pWidget->hide();
}

CWnd* AfxGetMainWnd()
{
    return g_mainWnd;
}

void AfxSetMainWnd(CWnd* wnd)
{
    g_mainWnd = wnd;
}

QString AfxGetAppTitle()
{
    return g_appTitle;
}

void AfxSetAppTitle(const QString& title)
{
    g_appTitle = title;
}

int AfxMessageBox(const QString& text, int style)
{
    if (g_mainWnd)
        return g_mainWnd->MessageBox(text, QString(), style);
    // Has no widget, so the box gets no owner; ShowMessageBoxQt still replaces the empty caption
    // with the program's title.
    CWnd none(nullptr);
    return none.MessageBox(text, QString(), style);
}

int AfxMessageBox(unsigned stringId, int style)
{
    return AfxMessageBox(LoadResString(stringId), style);
}
