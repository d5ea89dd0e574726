// CWnd: what every window of the program shares, on top of a Qt widget.
//
// The window classes of the framework are Qt widgets that also derive from CWnd
// (class CView : public QWidget, public CWnd). CWnd holds no widget of its own: it is handed the
// widget it belongs to and adds what the program's window code expects of a window: command
// routing (CCmdTarget), numbered timers that call OnTimer, message boxes, show commands,
// placements with a normal rectangle, and accepting dropped files with their drop position.
// CWnd::FromWidget finds the CWnd of any widget (a cross-cast).
//
// Painting: no widget is painted outside its paintEvent. Code that wants to draw at any time
// draws into a back buffer (CDC over a QImage, Gdi.h) and calls Invalidate.
//
// GUI thread only.
#pragma once

#include "platform/UiBridge.h"
#include "platform/ui/CmdTarget.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

class QWidget;
class QTimer;
class QObject;

// Show commands (the Windows values, which placements store).
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// Window styles that frames and the document template pass around (the Windows values).
constexpr uint32_t WS_OVERLAPPED = 0x00000000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_MINIMIZE = 0x20000000u;
constexpr uint32_t WS_MAXIMIZE = 0x01000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t FWS_ADDTOTITLE = 0x00008000u;

// A window placement (the platform's record, all 32-bit signed): show command, flags,
// minimised and maximised positions, and the normal (restored) rectangle as left, top, right,
// bottom. Child windows use coordinates of their MDI area, top-level windows screen
// coordinates.
struct WindowPlacement {
    int32_t showCmd = SW_SHOWNORMAL;
    int32_t flags = 0;
    int32_t minX = -1, minY = -1;
    int32_t maxX = -1, maxY = -1;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CWnd : public CCmdTarget {
public:
    explicit CWnd(QWidget* self);
    ~CWnd() override;

    QWidget* GetSafeHwnd() const { return m_pWidget; }
    // The CWnd of a widget, or null when the widget is a plain Qt widget.
    static CWnd* FromWidget(QWidget* widget);

    // Numbered timers: OnTimer(id) is called every ms milliseconds until KillTimer. Setting an
    // existing id restarts it with the new period. Returns id (0 when ms is 0).
    unsigned SetTimer(unsigned id, unsigned ms);
    bool KillTimer(unsigned id);
    virtual void OnTimer(unsigned id);

    // Modal message box owned by this window; caption empty: the program's title. style: MB_*.
    // Goes through the UI bridge when one is installed.
    int MessageBox(const QString& text, const QString& caption = QString(), int style = MB_OK);

    void SetWindowText(const QString& text);
    QString GetWindowText() const;
    // Applies a show command (SW_*). Returns whether the window was visible before.
    virtual bool ShowWindow(int cmd);
    bool IsWindowVisible() const;
    bool IsIconic() const;
    bool IsZoomed() const;
    void EnableWindow(bool enable = true);
    void Invalidate();
    void UpdateWindow();
    void SetFocus();
    // Rectangles: the client area in its own coordinates; the window in its parent's
    // coordinates (screen coordinates for a top-level window).
    QRect GetClientRect() const;
    QRect GetWindowRect() const;
    void MoveWindow(const QRect& rect, bool repaint = true);
    void CenterWindow(QWidget* over = nullptr);

    // Placement with the normal rectangle kept while minimised or maximised.
    virtual bool GetWindowPlacement(WindowPlacement& placement) const;
    virtual bool SetWindowPlacement(const WindowPlacement& placement);

    // Files dropped on the window: OnDropFiles gets the paths in drop order and the drop point
    // in this window's client coordinates, with the keyboard modifiers held at the drop.
    void DragAcceptFiles(bool accept = true);
    virtual void OnDropFiles(const QStringList& files, QPoint point, Qt::KeyboardModifiers mods);

    // Closing: the framework calls OnClose when the user closes the window; the default
    // destroys (closes) it.
    virtual void OnClose();
    virtual void DestroyWindow();

protected:
    // The normal rectangle the placement functions report; frames keep it current.
    QRect m_rcNormal;

private:
    friend class CWndHook;
    QWidget* m_pWidget;
    std::map<unsigned, QTimer*> m_timers;
    QObject* m_pHook = nullptr; // event filter for drops and the normal rectangle
};

// The program's main window (the frame), or null before it exists.
CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* wnd);
// The program's title, used as the caption of message boxes ("Zubrano" unless set).
QString AfxGetAppTitle();
void AfxSetAppTitle(const QString& title);
// The Qt message box itself (the bridge's implementation uses it): German button texts, the
// MB_* button set, icon and default button. Returns the ID* of the pressed button.
// helpId not 0: the box has a "Hilfe" button that opens the message's page and leaves the box
// open (platform/ui/Help.h).
int ShowMessageBoxQt(QWidget* owner, const QString& text, const QString& caption, int style, int helpId = 0);
// A message box owned by the main window.
int AfxMessageBox(const QString& text, int style = MB_OK);
int AfxMessageBox(unsigned stringId, int style = MB_OK);
