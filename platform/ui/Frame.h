// Frame windows, tool bars and the status bar.
//
// CMDIFrameWnd is the main window: a QMainWindow whose central widget is the MDI area (a
// QMdiArea; a derived frame may supply its own subclass through CreateMDIClient). Project
// windows are CMDIChildWnd, real QMdiArea sub-windows that overlap, minimise to icons and are
// restored; each keeps its normal rectangle current, since Qt reports none for MDI children.
// Tile and cascade use the framework's own arrangement (ArrangeMdiTiled), which leaves the row
// of minimised icons at the bottom free.
//
// The frame builds its menu bar from a menu resource (Resources.h); while a child frame is
// active, the menu of the child's template (its resource id) is shown instead. Menu items and
// tool-bar buttons carry their command id; choosing one routes the command (CCmdTarget) through
// the active child frame's view, document, template and frame, then the application and last
// the main frame. Accelerators are a table of {key, modifiers, command}; they run even when no
// menu item shows them, and, like menu items, not while the update handlers disable them.
//
// The update pass (UpdateCmdUI) sets enabled state, check mark and text of every tool-bar
// button after every command and on sub-window activation, and on a timer once something may
// have changed them: input to the program, or InvalidateCmdUI from whoever changed a state the
// handlers read without input (a sound that ends, a partner's request). An idle program runs
// no handler. A menu's items are updated just before the menu opens.
//
// Tool bars dock on every side (CBRS_ALIGN_*) in rows that the frame keeps, may be hidden and
// shown by their bar id as a command, and their layout is read and written as a CDockState. The
// user drags bars between sides and rows; bars do not float, since a floating bar could not be
// put back where it was from a saved layout.
//
// GUI thread only.
#pragma once

#include "platform/ui/DocView.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Wnd.h"

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>

#include <cstdint>
#include <map>
#include <vector>

class QMdiArea;
class QMenu;
class QShortcut;
class QTimer;
class CMDIFrameWnd;
class CStatusBar;

// Control-bar ids of the framework.
constexpr unsigned AFX_IDW_TOOLBAR = 59392;
constexpr unsigned AFX_IDW_STATUS_BAR = 59393;
constexpr unsigned AFX_IDW_DOCKBAR_TOP = 59419;
constexpr unsigned AFX_IDW_DOCKBAR_LEFT = 59420;
constexpr unsigned AFX_IDW_DOCKBAR_RIGHT = 59421;
constexpr unsigned AFX_IDW_DOCKBAR_BOTTOM = 59422;

// Framework command ids the base classes answer: platform/CommandIds.h.
// The first child window entry of the Window menu (the framework lists the open windows).
constexpr unsigned AFX_IDM_FIRST_MDICHILD = 0xFF00;

// Control-bar styles (the framework's values).
constexpr uint32_t CBRS_ALIGN_LEFT = 0x1000;
constexpr uint32_t CBRS_ALIGN_TOP = 0x2000;
constexpr uint32_t CBRS_ALIGN_RIGHT = 0x4000;
constexpr uint32_t CBRS_ALIGN_BOTTOM = 0x8000;
constexpr uint32_t CBRS_ALIGN_ANY = 0xF000;
constexpr uint32_t CBRS_TOP = CBRS_ALIGN_TOP;
constexpr uint32_t CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;
constexpr uint32_t CBRS_LEFT = CBRS_ALIGN_LEFT;
constexpr uint32_t CBRS_RIGHT = CBRS_ALIGN_RIGHT;
constexpr uint32_t CBRS_TOOLTIPS = 0x0010;
constexpr uint32_t CBRS_FLYBY = 0x0020;
constexpr uint32_t CBRS_SIZE_DYNAMIC = 0x0040;

// Status-bar pane styles.
constexpr uint32_t SBPS_NORMAL = 0x0000;
constexpr uint32_t SBPS_NOBORDERS = 0x0100;
constexpr uint32_t SBPS_POPOUT = 0x0200;
constexpr uint32_t SBPS_DISABLED = 0x04000000;
constexpr uint32_t SBPS_STRETCH = 0x08000000;

// ---------------------------------------------------------------------------------------------

// A frame: routes commands to its active view first.
class CFrameWnd : public CWnd {
public:
    explicit CFrameWnd(QWidget* self);

    virtual CView* GetActiveView() const { return m_pViewActive; }
    virtual void SetActiveView(CView* view);
    virtual CDocument* GetActiveDocument() const;
    // The frame whose view gets commands (the active child for the main frame).
    virtual CFrameWnd* GetActiveFrame() { return this; }

    // Active view, own map, then the application.
    bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly = false) override;

    virtual void InitialUpdateFrame(CDocument* doc, bool makeVisible);
    virtual void RecalcLayout(bool notify = true);
    virtual void OnUpdateFrameTitle(bool addToTitle);

    uint32_t m_dwStyle = 0;
    unsigned m_nIDResource = 0;

protected:
    CView* m_pViewActive = nullptr;
};

// ---------------------------------------------------------------------------------------------

class CToolBar : public QToolBar, public CWnd {
public:
    CToolBar();
    ~CToolBar() override;

    // Creates the bar in frame with its id and style (CBRS_ALIGN_* picks the first side).
    bool CreateEx(CMDIFrameWnd* frame, uint32_t style, unsigned id);
    // Buttons from a tool-bar resource; their images come from the image provider.
    bool LoadToolBar(unsigned resourceId);
    void EnableDocking(uint32_t sides);

    unsigned GetDlgCtrlID() const { return m_nID; }
    uint32_t GetBarStyle() const { return m_dwStyle; }
    uint32_t GetEnabledAlignment() const { return m_dwDockStyle; }
    // The button of command id, or null.
    QAction* FindButton(unsigned id) const;
    const std::vector<QAction*>& GetButtons() const { return m_buttons; }

private:
    friend class CMDIFrameWnd;
    unsigned m_nID = 0;
    uint32_t m_dwStyle = 0;
    uint32_t m_dwDockStyle = 0;
    CMDIFrameWnd* m_pFrame = nullptr;
    std::vector<QAction*> m_buttons;
};

// The images of tool-bar buttons: the shell installs a provider that draws them (crisp at every
// device pixel ratio). Without one, buttons show their prompt text.
using ToolBarImageProvider = std::function<QIcon(const QString& image, unsigned id)>;
void SetToolBarImageProvider(ToolBarImageProvider provider);
QIcon GetToolBarImage(const QString& image, unsigned id);
const ToolBarImageProvider& InstalledToolBarImageProvider();
// The window icons of frames by resource id (the shell installs the drawer).
using WindowIconProvider = std::function<QIcon(unsigned resourceId)>;
void SetWindowIconProvider(WindowIconProvider provider);
QIcon GetWindowIcon(unsigned resourceId);
const WindowIconProvider& InstalledWindowIconProvider();

// ---------------------------------------------------------------------------------------------

class CStatusBar : public QStatusBar, public CWnd {
public:
    CStatusBar();
    ~CStatusBar() override;

    bool Create(CMDIFrameWnd* frame, unsigned id = AFX_IDW_STATUS_BAR);
    // Panes by id: 0 is a separator pane (the message pane), others take the width of their
    // string's text. Pane 0 stretches over the free width.
    bool SetIndicators(const unsigned* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    void SetPaneInfo(int index, unsigned id, uint32_t style, int width);
    void GetPaneInfo(int index, unsigned& id, uint32_t& style, int& width) const;
    bool SetPaneText(int index, const QString& text, bool update = true);
    QString GetPaneText(int index) const;
    // The pane's rectangle in status-bar coordinates.
    QRect GetItemRect(int index) const;
    QWidget* GetPaneWidget(int index) const;

    // Paints one pane: the default draws its text; derived bars draw more (a progress bar).
    virtual void DrawPane(int index, QPainter& painter, const QRect& rect);

private:
    struct Pane {
        unsigned id = 0;
        uint32_t style = 0;
        int width = 0;
        QString text;
        QWidget* widget = nullptr;
    };
    std::vector<Pane> m_panes;
    unsigned m_nID = AFX_IDW_STATUS_BAR;
};

// ---------------------------------------------------------------------------------------------

// The layout of the control bars, as the framework keeps it: one record per bar and one per
// dock side (the dock-bar records list the bar ids of the side in order, 0 ending a row).
struct CControlBarInfo {
    unsigned m_nBarID = 0;
    bool m_bVisible = true;
    bool m_bFloating = false;
    bool m_bHorz = true;
    bool m_bDockBar = false;
    QPoint m_pointPos{-1, -1};
    int m_nMRUWidth = 32767;
    bool m_bDocking = false;
    unsigned m_uMRUDockID = 0;
    QRect m_rectMRUDockPos;
    uint32_t m_dwMRUFloatStyle = 0;
    QPoint m_ptMRUFloatPos;
    std::vector<unsigned> m_arrBarID;
};

struct CDockState {
    std::vector<CControlBarInfo> m_arrBarInfo;
    QSize m_screenSize;
    // Moves positions saved at m_screenSize to the current screen size.
    void ScaleToScreen(const QSize& screen);
    void Clear() { m_arrBarInfo.clear(); }
};

// ---------------------------------------------------------------------------------------------

class CMDIChildWnd : public QMdiSubWindow, public CFrameWnd {
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // Creates the child in the main frame's MDI area with the view of ctx, the icon and
    // document strings of resourceId, and the style (WS_MINIMIZE: created minimised,
    // WS_MAXIMIZE: maximised). Not shown yet: InitialUpdateFrame shows it.
    virtual bool LoadFrame(unsigned resourceId, uint32_t style, CMDIFrameWnd* parent,
                           CCreateContext* ctx);
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }

    void MDIActivate();
    void MDIDestroy();
    void MDIMaximize();
    void MDIRestore();
    void MDIMinimize();

    bool ShowWindow(int cmd) override;
    bool GetWindowPlacement(WindowPlacement& placement) const override;
    bool SetWindowPlacement(const WindowPlacement& placement) override;
    // The rectangle the window has when neither minimised nor maximised (MDI coordinates).
    QRect GetNormalRect() const { return m_rcNormal; }

    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;
    void OnUpdateFrameTitle(bool addToTitle) override;
    // The framework's close: asks the document (CanCloseFrame); closes the document when this
    // was its last frame, otherwise only this frame.
    void OnClose() override;
    void DestroyWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class CMDIFrameWnd;
    void TrackNormalRect();
    CMDIFrameWnd* m_pMDIFrame = nullptr;
    bool m_bDestroying = false;
    bool m_bPlacing = false;
};

// ---------------------------------------------------------------------------------------------

class CMDIFrameWnd : public QMainWindow, public CFrameWnd {
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // Creates the frame: the MDI area, the menu, accelerators and caption of resourceId, then
    // OnCreate; false when OnCreate returns -1.
    virtual bool LoadFrame(unsigned resourceId, uint32_t style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
    // The frame's own creation steps (bars, images, timer). Returns 0, or -1 to fail.
    virtual int OnCreate();
    // The MDI area; a derived frame may return its own subclass.
    virtual QMdiArea* CreateMDIClient();
    QMdiArea* GetMDIClient() const { return m_pMDIClient; }

    CMDIChildWnd* MDIGetActive() const;
    // The child window the user sees as the current one: the active child when it is shown,
    // else the shown child activated last. A child still being made (hidden until its document
    // has opened) is never it, though the client area names it current while no child is active.
    CMDIChildWnd* MDIGetShownActive() const;
    std::vector<CMDIChildWnd*> GetMDIChildren() const;
    void MDIActivate(CMDIChildWnd* child);
    void MDITile(bool horizontal = true);
    void MDICascade();
    void MDIIconArrange();
    CFrameWnd* GetActiveFrame() override;
    CView* GetActiveView() const override;

    // Routing: the active child (view, document, template, child frame, application) first,
    // then this frame's own map and the application.
    bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly = false) override;
    // Runs a command as a menu item does (disabled: not run), then the update pass.
    bool SendCommand(unsigned id);

    // The update pass over the tool bars (and the open menus); UpdateMenuCmdUI for one menu.
    void UpdateCmdUI();
    // Asks for an update pass at the timer's next tick.
    void InvalidateCmdUI() { m_bCmdUIStale = true; }
    void UpdateMenuCmdUI(QMenu* menu);
    // The menu items (of the menu bar now shown) with command id; null when none. Fills every
    // menu first.
    QAction* FindMenuAction(unsigned id);

    // Menus: the frame's own menu resource and the one shown while a child of a template with
    // another resource id is active (rebuilt when the resource set changes).
    void SetFrameMenu(unsigned resourceId);
    void ShowMenuOf(unsigned resourceId);
    unsigned GetShownMenu() const { return m_nShownMenu; }
    // The bar's menus get their items when they first open. FillAllMenus gives every menu
    // of the shown bar its items now, for walks over the whole tree (the shortcut lists).
    void FillAllMenus();
    // Called after the menu bar was built anew from its resource, and after a menu got its
    // items (the program writes its key texts into the fresh items here).
    virtual void OnMenuBarBuilt() {}
    virtual void OnMenuFilled(QMenu*) {}

    // Accelerators: the table in use (replaces the old one).
    void SetAccelerators(const std::vector<Accelerator>& table);
    const std::vector<Accelerator>& GetAccelerators() const { return m_accelerators; }
    bool LoadAccelTable(unsigned resourceId);

    // Control bars.
    void EnableDocking(uint32_t sides);
    // Docks bar at a side (a dock-bar id; 0: the bar's first enabled side) in a row of its own
    // after the rows already on that side.
    void DockControlBar(CToolBar* bar, unsigned dockBarId = 0);
    // Docks bar on the same side and row as neighbour, right after it.
    void DockControlBarLeftOf(CToolBar* bar, CToolBar* neighbour);
    void ShowControlBar(CToolBar* bar, bool show, bool delay = false);
    CToolBar* GetControlBar(unsigned id) const;
    const std::vector<CToolBar*>& GetToolBars() const { return m_toolBars; }
    CStatusBar* GetStatusBar() const { return m_pStatusBar; }
    void GetDockState(CDockState& state) const;
    void SetDockState(const CDockState& state);
    // The show/hide command of a control bar (ids 59392.. the bar's id) and its check mark.
    void OnBarCheck(unsigned id);
    void OnUpdateControlBarMenu(CCmdUI* ui);
    // Adds the bar commands for the ids first..last to this frame's map.
    void AddControlBarCommands(unsigned first, unsigned last);

    // Caption: the program's name (document strings of the frame's resource), then " - " and the
    // active project window's title.
    void OnUpdateFrameTitle(bool addToTitle) override;
    // The framework's close: every document's frames are asked, then the frame is destroyed.
    void OnClose() override;
    void DestroyWindow() override;
    bool GetWindowPlacement(WindowPlacement& placement) const override;
    bool SetWindowPlacement(const WindowPlacement& placement) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Watches the program's input for the update pass.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Unhooks the MDI area and every child from the frame. Destructors of derived frames call
    // it first, so no signal reaches a half-destroyed frame.
    void DisconnectMDI();

private:
    friend class CToolBar;
    friend class CStatusBar;
    friend class CMDIChildWnd;
    void OnSubWindowActivated(QMdiSubWindow* window);
    // The rows of bars on each side, as the frame docked them (top, bottom, left, right).
    std::vector<std::vector<CToolBar*>>& RowsOf(Qt::ToolBarArea area);
    void RemoveFromRows(CToolBar* bar);
    void ApplyRows(Qt::ToolBarArea area);
    void BuildMenuBar(unsigned resourceId);
    void AddMenuItems(QMenu* menu, const std::vector<MenuItem>& items, const std::vector<int>& path);
    void FillMenu(QMenu* menu);
    void RunMenuCommand(unsigned id);
    void ApplyCmdUI(QAction* action, CCmdUI& ui);
    void UpdateWindowMenu(QMenu* menu);
    // Puts the application's recent-file list in the place of a menu's recent-file item(s).
    void UpdateRecentFileMenu(QMenu* menu);

    QMdiArea* m_pMDIClient = nullptr;
    CStatusBar* m_pStatusBar = nullptr;
    std::vector<CToolBar*> m_toolBars;
    std::map<int, std::vector<std::vector<CToolBar*>>> m_rows;
    std::vector<QShortcut*> m_shortcuts;
    std::vector<Accelerator> m_accelerators;
    unsigned m_nFrameMenu = 0;
    unsigned m_nShownMenu = 0;
    // The bar's menus not yet filled, each with the path of indices to its item in the shown
    // menu resource.
    std::map<QMenu*, std::vector<int>> m_unfilledMenus;
    uint32_t m_dwDockSides = 0;
    QTimer* m_pIdleTimer = nullptr;
    bool m_bCmdUIStale = true;
    int m_resourceListener = -1;
    bool m_bDestroyed = false;
    bool m_bClosing = false;
};

// Arranges the visible, non-minimised children of area in a grid over the area's viewport,
// leaving the bottom row free for minimised icons when there are any, and lines the icons up
// along the bottom edge. horizontal: the windows are wider than tall (rows first).
void ArrangeMdiTiled(QMdiArea* area, bool horizontal);
void ArrangeMdiCascade(QMdiArea* area);
void ArrangeMdiIcons(QMdiArea* area);
