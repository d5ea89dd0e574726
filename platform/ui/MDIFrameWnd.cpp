// CMDIFrameWnd: the main window with its MDI area, menus, tool bars and status bar.
#include "platform/CommandIds.h"
#include "platform/ui/Help.h"
#include "platform/ui/Frame.h"

#include "platform/ui/FrameInternal.h"
#include "platform/ui/ToolPlacement.h"
#include "platform/ui/WinApp.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>

using namespace frame_detail;

// ---------------------------------------------------------------------------------------------
// CMDIFrameWnd

namespace {

// The Window menu's own entry after the nine windows it names.
constexpr unsigned kMoreWindowsIndex = 9;

// A child with this property set true is the window of something internal (a preview, a clip,
// a noise sample): the program sets it, and no list of windows offers it.
constexpr const char* kUnlistedWindowProperty = "zubUnlistedWindow";

// The children the Window menu lists and activates: the ones shown, minimised ones included,
// but no internal project's window.
std::vector<CMDIChildWnd*> ListedChildren(const CMDIFrameWnd& frame)
{
    std::vector<CMDIChildWnd*> out;
    for (CMDIChildWnd* c : frame.GetMDIChildren())
        if ((!c->isHidden() || c->isMinimized()) && !c->property(kUnlistedWindowProperty).toBool())
            out.push_back(c);
    return out;
}

// The Window menu names nine windows; the rest are reached through this list of all of them.
// Returns the index of the chosen window, or -1.
int ChooseFromAllWindows(QWidget* parent, const std::vector<CMDIChildWnd*>& children, CMDIChildWnd* active)
{
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("MoreWindowsDialog"));
    dlg.setWindowTitle(QString::fromUtf8("Fenster auswählen"));
    auto* list = new QListWidget(&dlg);
    for (CMDIChildWnd* c : children) {
        list->addItem(c->windowTitle());
        if (c == active)
            list->setCurrentRow(list->count() - 1);
    }
    if (list->currentRow() < 0)
        list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbruch"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(list);
    layout->addWidget(buttons);
    return dlg.exec() == QDialog::Accepted ? list->currentRow() : -1;
}

} // namespace

CMDIFrameWnd::CMDIFrameWnd() : QMainWindow(nullptr), CFrameWnd(this)
{
    AddDefaultCommand(ID_WINDOW_ARRANGE, [this] { MDIIconArrange(); });
    AddDefaultCommand(ID_WINDOW_CASCADE, [this] { MDICascade(); });
    AddDefaultCommand(ID_WINDOW_TILE_HORZ, [this] { MDITile(true); });
    AddDefaultCommand(ID_WINDOW_TILE_VERT, [this] { MDITile(false); });
    AddDefaultCommand(AFX_IDW_TOOLBAR, [this] { OnBarCheck(AFX_IDW_TOOLBAR); });
    AddDefaultUpdate(AFX_IDW_TOOLBAR, [this](CCmdUI* ui) { OnUpdateControlBarMenu(ui); });
    AddDefaultCommand(AFX_IDW_STATUS_BAR, [this] { OnBarCheck(AFX_IDW_STATUS_BAR); });
    AddDefaultUpdate(AFX_IDW_STATUS_BAR, [this](CCmdUI* ui) { OnUpdateControlBarMenu(ui); });
    AddDefaultCommandRange(AFX_IDM_FIRST_MDICHILD, AFX_IDM_FIRST_MDICHILD + 0xFF, [this](unsigned id) {
        const auto children = ListedChildren(*this);
        unsigned i = id - AFX_IDM_FIRST_MDICHILD;
        if (i == kMoreWindowsIndex) {
            const int chosen = ChooseFromAllWindows(this, children, MDIGetActive());
            if (chosen < 0)
                return;
            i = static_cast<unsigned>(chosen);
        }
        if (i < children.size()) {
            if (children[i]->isMinimized())
                children[i]->showNormal();
            MDIActivate(children[i]);
        }
    });
}

CMDIFrameWnd::~CMDIFrameWnd()
{
    DisconnectMDI();
}

void CMDIFrameWnd::DisconnectMDI()
{
    if (m_resourceListener >= 0) {
        RemoveResourceSetListener(m_resourceListener);
        m_resourceListener = -1;
    }
    if (m_pIdleTimer) {
        m_pIdleTimer->stop();
        delete m_pIdleTimer;
        m_pIdleTimer = nullptr;
    }
    for (QShortcut* s : m_shortcuts)
        delete s;
    m_shortcuts.clear();
    if (m_pMDIClient) {
        QObject::disconnect(m_pMDIClient, nullptr, this, nullptr);
        // The children go now, while the frame they call back into is whole.
        for (QMdiSubWindow* w : m_pMDIClient->subWindowList()) {
            QObject::disconnect(w, nullptr, this, nullptr);
            if (auto* c = dynamic_cast<CMDIChildWnd*>(w)) {
                c->m_bDestroying = true;
                c->m_pMDIFrame = nullptr;
            }
            m_pMDIClient->removeSubWindow(w);
            delete w;
        }
    }
    if (menuBar())
        QObject::disconnect(menuBar(), nullptr, this, nullptr);
    for (CToolBar* bar : m_toolBars)
        bar->m_pFrame = nullptr;
    m_toolBars.clear();
    if (AfxGetMainWnd() == this)
        AfxSetMainWnd(nullptr);
}

QMdiArea* CMDIFrameWnd::CreateMDIClient()
{
    return new QMdiArea;
}

bool CMDIFrameWnd::LoadFrame(unsigned resourceId, uint32_t style)
{
    m_nIDResource = resourceId;
    m_dwStyle = style;
    m_pMDIClient = CreateMDIClient();
    m_pMDIClient->setParent(this);
    m_pMDIClient->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMDIClient->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pMDIClient);
    QObject::connect(m_pMDIClient, &QMdiArea::subWindowActivated, this,
                     [this](QMdiSubWindow* w) { OnSubWindowActivated(w); });
    setWindowIcon(GetWindowIcon(resourceId));
    OnUpdateFrameTitle(true);
    SetFrameMenu(resourceId);
    LoadAccelTable(resourceId);
    m_resourceListener = AddResourceSetListener([this] {
        BuildMenuBar(m_nShownMenu ? m_nShownMenu : m_nFrameMenu);
    });
    if (OnCreate() == -1)
        return false;
    m_pIdleTimer = new QTimer(this);
    QObject::connect(m_pIdleTimer, &QTimer::timeout, this, [this] {
        if (m_bCmdUIStale)
            UpdateCmdUI();
    });
    qApp->installEventFilter(this);
    m_pIdleTimer->start(kIdleUpdateMs);
    UpdateCmdUI();
    return true;
}

int CMDIFrameWnd::OnCreate()
{
    return 0;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const
{
    if (!m_pMDIClient)
        return nullptr;
    // currentSubWindow: the active child even while the frame itself is not the active window.
    return dynamic_cast<CMDIChildWnd*>(m_pMDIClient->currentSubWindow());
}

CMDIChildWnd* CMDIFrameWnd::MDIGetShownActive() const
{
    CMDIChildWnd* active = MDIGetActive();
    if (!m_pMDIClient || !active || active->isVisible())
        return active;
    const QList<QMdiSubWindow*> history = m_pMDIClient->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        if (auto* child = dynamic_cast<CMDIChildWnd*>(*it); child && child->isVisible())
            return child;
    return nullptr;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetMDIChildren() const
{
    std::vector<CMDIChildWnd*> out;
    if (!m_pMDIClient)
        return out;
    for (QMdiSubWindow* w : m_pMDIClient->subWindowList(QMdiArea::CreationOrder))
        if (auto* c = dynamic_cast<CMDIChildWnd*>(w))
            out.push_back(c);
    return out;
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child)
{
    if (m_pMDIClient && child)
        m_pMDIClient->setActiveSubWindow(child);
}

void CMDIFrameWnd::MDITile(bool horizontal)
{
    ArrangeMdiTiled(m_pMDIClient, horizontal);
}

void CMDIFrameWnd::MDICascade()
{
    ArrangeMdiCascade(m_pMDIClient);
}

void CMDIFrameWnd::MDIIconArrange()
{
    ArrangeMdiIcons(m_pMDIClient);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* c = MDIGetActive();
    return c ? static_cast<CFrameWnd*>(c) : this;
}

CView* CMDIFrameWnd::GetActiveView() const
{
    // The main frame holds no view of its own; its "active view" is the active child's.
    return nullptr;
}

bool CMDIFrameWnd::OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly)
{
    if (CMDIChildWnd* child = MDIGetActive())
        if (child->OnCmdMsg(id, code, ui, probeOnly))
            return true;
    return CFrameWnd::OnCmdMsg(id, code, ui, probeOnly);
}

bool CMDIFrameWnd::SendCommand(unsigned id)
{
    const bool ran = ExecuteRoutedCommand(this, id);
    if (!m_bDestroyed)
        UpdateCmdUI();
    return ran;
}

void CMDIFrameWnd::RunMenuCommand(unsigned id)
{
    // In context help (Shift+F1) the chosen item shows its page instead of acting.
    if (TakeContextHelpCommand(id))
        return;
    SendCommand(id);
}

void CMDIFrameWnd::ApplyCmdUI(QAction* action, CCmdUI& ui)
{
    if (action->isEnabled() != ui.m_bEnabled)
        action->setEnabled(ui.m_bEnabled);
    if (ui.m_bCheckChanged) {
        action->setCheckable(true);
        if (action->isChecked() != (ui.m_nCheck != 0))
            action->setChecked(ui.m_nCheck != 0);
    } else if (action->isCheckable()) {
        // Qt toggles a checkable action by itself when chosen; only handlers set the mark.
        action->setChecked(false);
    }
    if (ui.m_bTextChanged && action->text() != ui.m_strText)
        action->setText(ui.m_strText);
}

bool CMDIFrameWnd::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        // The mouse passing over a window with no button held changes nothing the handlers
        // read; what a window's handler changes on the way, it tells (InvalidateCmdUI).
        if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
            m_bCmdUIStale = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // A release holds no button any more, but what it ends (a click on a tool window's
        // button, a drag) is input like the press.
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Drop:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::Clipboard:
        m_bCmdUIStale = true;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMDIFrameWnd::UpdateCmdUI()
{
    if (m_bDestroyed)
        return;
    m_bCmdUIStale = false;
    for (CToolBar* bar : m_toolBars)
        for (QAction* a : bar->GetButtons()) {
            CCmdUI ui;
            ui.m_nID = a->data().toUInt();
            ui.m_pAction = a;
            ui.DoUpdate(this, true);
            ApplyCmdUI(a, ui);
        }
    // Menus that are open right now follow too.
    if (menuBar())
        for (QAction* top : menuBar()->actions())
            if (QMenu* m = top->menu(); m && m->isVisible())
                UpdateMenuCmdUI(m);
}

void CMDIFrameWnd::UpdateMenuCmdUI(QMenu* menu)
{
    if (!menu)
        return;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu()) {
            // A popup is usable when any of its items is (decided when it opens).
            continue;
        }
        const unsigned id = a->data().toUInt();
        if (id == 0)
            continue;
        // The open windows' entries were marked when the list was built (the active one checked).
        if (id >= AFX_IDM_FIRST_MDICHILD && id <= AFX_IDM_FIRST_MDICHILD + 0xFF)
            continue;
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_pAction = a;
        ui.DoUpdate(this, true);
        ApplyCmdUI(a, ui);
    }
}

QAction* CMDIFrameWnd::FindMenuAction(unsigned id)
{
    if (!menuBar())
        return nullptr;
    FillAllMenus();
    std::vector<QMenu*> todo;
    for (QAction* a : menuBar()->actions())
        if (a->menu())
            todo.push_back(a->menu());
    while (!todo.empty()) {
        QMenu* m = todo.back();
        todo.pop_back();
        for (QAction* a : m->actions()) {
            if (a->menu())
                todo.push_back(a->menu());
            else if (!a->isSeparator() && a->data().toUInt() == id)
                return a;
        }
    }
    return nullptr;
}

void CMDIFrameWnd::SetFrameMenu(unsigned resourceId)
{
    m_nFrameMenu = resourceId;
    if (!MDIGetActive())
        BuildMenuBar(resourceId);
}

void CMDIFrameWnd::ShowMenuOf(unsigned resourceId)
{
    if (resourceId == m_nShownMenu || !FindMenuResource(resourceId))
        return;
    BuildMenuBar(resourceId);
}

void CMDIFrameWnd::AddMenuItems(QMenu* menu, const std::vector<MenuItem>& items, const std::vector<int>& path)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (item.separator) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            // A submenu gets its items when it first opens (or when the whole tree is asked for).
            QMenu* sub = menu->addMenu(item.text);
            std::vector<int> subPath = path;
            subPath.push_back(static_cast<int>(i));
            m_unfilledMenus[sub] = std::move(subPath);
            QObject::connect(sub, &QMenu::aboutToShow, this, [this, sub] {
                FillMenu(sub);
                UpdateRecentFileMenu(sub);
                UpdateMenuCmdUI(sub);
            });
        } else {
            QAction* a = menu->addAction(item.text);
            a->setData(item.id);
            a->setStatusTip(CommandPrompt(item.id));
            const unsigned id = item.id;
            QObject::connect(a, &QAction::triggered, this, [this, id] { RunMenuCommand(id); });
        }
    }
}

void CMDIFrameWnd::FillMenu(QMenu* menu)
{
    auto it = m_unfilledMenus.find(menu);
    if (it == m_unfilledMenus.end())
        return;
    const std::vector<int> path = std::move(it->second);
    m_unfilledMenus.erase(it);
    // The path leads from the shown resource's bar down to this popup; the bar is rebuilt
    // whenever that resource changes, so it still leads to the same item.
    const MenuResource* res = FindMenuResource(m_nShownMenu);
    if (!res)
        return;
    const std::vector<MenuItem>* items = &res->items;
    for (int index : path) {
        if (index < 0 || static_cast<size_t>(index) >= items->size())
            return;
        items = &(*items)[static_cast<size_t>(index)].children;
    }
    AddMenuItems(menu, *items, path);
    OnMenuFilled(menu);
}

void CMDIFrameWnd::FillAllMenus()
{
    while (!m_unfilledMenus.empty())
        FillMenu(m_unfilledMenus.begin()->first);
}

void CMDIFrameWnd::UpdateWindowMenu(QMenu* menu)
{
    // The framework lists the open windows below the Window menu's own items.
    for (QAction* a : menu->actions())
        if (a->data().toUInt() >= AFX_IDM_FIRST_MDICHILD && a->data().toUInt() <= AFX_IDM_FIRST_MDICHILD + 0xFF)
            delete a;
        else if (a->property("zubChildSeparator").toBool())
            delete a;
    const auto children = ListedChildren(*this);
    if (children.empty())
        return;
    QAction* sep = menu->addSeparator();
    sep->setProperty("zubChildSeparator", true);
    CMDIChildWnd* active = MDIGetActive();
    for (size_t i = 0; i < children.size() && i < 9; ++i) {
        // A title's own "&" (a two-channel project's "L & R") is shown, not taken as a key.
        QString title = children[i]->windowTitle();
        title.replace('&', QStringLiteral("&&"));
        QAction* a = menu->addAction(QString("&%1 %2").arg(i + 1).arg(title));
        const unsigned id = AFX_IDM_FIRST_MDICHILD + static_cast<unsigned>(i);
        a->setData(id);
        a->setCheckable(true);
        a->setChecked(children[i] == active);
        QObject::connect(a, &QAction::triggered, this, [this, id] { RunMenuCommand(id); });
    }
    if (children.size() > kMoreWindowsIndex) {
        QAction* more = menu->addAction(QString::fromUtf8("&Weitere Fenster..."));
        const unsigned id = AFX_IDM_FIRST_MDICHILD + kMoreWindowsIndex;
        more->setData(id);
        QObject::connect(more, &QAction::triggered, this, [this, id] { RunMenuCommand(id); });
    }
}

namespace {

// A recent file as its menu entry names it: the whole path while it is short, else the root,
// "..." and as many of its last parts as fit (the file's name always); '&' shown as itself.
QString RecentFileMenuName(const QString& path)
{
    constexpr int kMaxShown = 40;
    QString shown = path;
    if (path.size() > kMaxShown) {
        const QStringList parts = path.split(QLatin1Char('/'));
        QString tail = parts.last();
        for (int i = int(parts.size()) - 2; i > 0; --i) {
            const QString longer = parts[i] + QLatin1Char('/') + tail;
            if (longer.size() + 5 > kMaxShown)
                break;
            tail = longer;
        }
        shown = (path.startsWith(QLatin1Char('/')) ? QStringLiteral("/.../") : QStringLiteral(".../")) + tail;
    }
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void CMDIFrameWnd::UpdateRecentFileMenu(QMenu* menu)
{
    // The menu resource holds one item for the whole list; the framework shows an entry per file
    // in its place, and the item's own text, greyed, while the list is empty.
    const QList<QAction*> actions = menu->actions();
    int first = -1, last = -1;
    for (int i = 0; i < actions.size(); ++i) {
        const unsigned id = actions[i]->data().toUInt();
        if (!actions[i]->isSeparator() && !actions[i]->menu() && id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE16) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return;
    QAction* item = actions[first];
    const QVariant own = item->property("zubRecentItemText");
    const QString itemText = own.isValid() ? own.toString() : item->text();
    QAction* before = last + 1 < actions.size() ? actions[last + 1] : nullptr;
    for (int i = first; i <= last; ++i)
        if (actions[i]->data().toUInt() >= ID_FILE_MRU_FILE1 && actions[i]->data().toUInt() <= ID_FILE_MRU_FILE16)
            delete actions[i];
    CWinApp* app = AfxGetApp();
    const int count = app ? std::min(app->GetRecentFileCount(), int(ID_FILE_MRU_FILE16 - ID_FILE_MRU_FILE1 + 1)) : 0;
    auto add = [&](const QString& text, unsigned id) {
        auto* a = new QAction(text, menu);
        a->setData(id);
        a->setProperty("zubRecentItemText", itemText);
        a->setStatusTip(CommandPrompt(id));
        QObject::connect(a, &QAction::triggered, this, [this, id] { RunMenuCommand(id); });
        menu->insertAction(before, a);
        return a;
    };
    if (count == 0) {
        add(itemText, ID_FILE_MRU_FILE1)->setEnabled(false);
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Entries 1 to 9 take their digit as the key, the tenth 0, as the framework numbers them.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : i == 9 ? QStringLiteral("1&0") : QString::number(i + 1);
        add(number + QLatin1Char(' ') + RecentFileMenuName(app->GetRecentFile(i)), ID_FILE_MRU_FILE1 + unsigned(i));
    }
}

void CMDIFrameWnd::BuildMenuBar(unsigned resourceId)
{
    const MenuResource* res = FindMenuResource(resourceId);
    QMenuBar* bar = menuBar();
    // The bar's menus are its children: clearing the bar alone would keep every menu built
    // before, one tree more at each switch between a project window and the frame. Deleted
    // later, as the switch may come from one of their own items.
    for (QAction* a : bar->actions())
        if (QMenu* m = a->menu(); m && m->parent() == bar)
            m->deleteLater();
    bar->clear();
    m_unfilledMenus.clear();
    m_nShownMenu = resourceId;
    if (!res)
        return;
    // Only the bar's titles are made now: a menu's items (and their submenus) are widgets the
    // program would otherwise keep for every item the user may never open. The commands and
    // their keys do not depend on them (the keys are the frame's shortcuts).
    for (size_t i = 0; i < res->items.size(); ++i) {
        const MenuItem& item = res->items[i];
        if (!item.IsPopup())
            continue;
        QMenu* menu = bar->addMenu(item.text);
        m_unfilledMenus[menu] = {static_cast<int>(i)};
        bool windowMenu = false;
        for (const MenuItem& c : item.children)
            if (c.id == ID_WINDOW_TILE_HORZ || c.id == ID_WINDOW_CASCADE || c.id == ID_WINDOW_ARRANGE)
                windowMenu = true;
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu, windowMenu] {
            FillMenu(menu);
            if (windowMenu)
                UpdateWindowMenu(menu);
            UpdateRecentFileMenu(menu);
            UpdateMenuCmdUI(menu);
        });
    }
    OnMenuBarBuilt();
}

void CMDIFrameWnd::SetAccelerators(const std::vector<Accelerator>& table)
{
    for (QShortcut* s : m_shortcuts)
        delete s;
    m_shortcuts.clear();
    m_accelerators = table;
    auto make = [this](int key, int mods, unsigned command) {
        int qmods = 0;
        if (mods & ACCEL_CONTROL)
            qmods |= Qt::ControlModifier;
        if (mods & ACCEL_SHIFT)
            qmods |= Qt::ShiftModifier;
        if (mods & ACCEL_ALT)
            qmods |= Qt::AltModifier;
        if (mods & ACCEL_KEYPAD)
            qmods |= Qt::KeypadModifier;
        auto* s = new QShortcut(QKeySequence(QKeyCombination(Qt::KeyboardModifiers(qmods), Qt::Key(key))), this);
        s->setContext(Qt::WindowShortcut);
        // Two tables may name one key; the later entry loses, as in the platform's table
        // search, but Qt reports such keys as ambiguous instead of activated.
        QObject::connect(s, &QShortcut::activated, this, [this, command] { SendCommand(command); });
        QObject::connect(s, &QShortcut::activatedAmbiguously, this, [this, command] { SendCommand(command); });
        m_shortcuts.push_back(s);
    };
    std::vector<std::pair<int, int>> seen;
    for (const Accelerator& a : table) {
        // The first entry of a key wins.
        if (std::find(seen.begin(), seen.end(), std::make_pair(a.key, a.modifiers)) != seen.end())
            continue;
        seen.emplace_back(a.key, a.modifiers);
        make(a.key, a.modifiers, a.command);
        // Return and the keypad's Enter are one key to the program.
        if (a.key == Qt::Key_Return)
            make(Qt::Key_Enter, a.modifiers, a.command);
    }
}

bool CMDIFrameWnd::LoadAccelTable(unsigned resourceId)
{
    const std::vector<Accelerator>* table = FindAcceleratorTable(resourceId);
    if (!table)
        return false;
    SetAccelerators(*table);
    return true;
}

void CMDIFrameWnd::EnableDocking(uint32_t sides)
{
    m_dwDockSides = sides & CBRS_ALIGN_ANY;
}

std::vector<std::vector<CToolBar*>>& CMDIFrameWnd::RowsOf(Qt::ToolBarArea area)
{
    return m_rows[static_cast<int>(area)];
}

void CMDIFrameWnd::RemoveFromRows(CToolBar* bar)
{
    for (auto& [area, rows] : m_rows) {
        for (auto& row : rows)
            row.erase(std::remove(row.begin(), row.end(), bar), row.end());
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto& r) { return r.empty(); }), rows.end());
    }
}

void CMDIFrameWnd::ApplyRows(Qt::ToolBarArea area)
{
    // Re-adding every bar of the side in row order rebuilds Qt's lines to match; moving a bar
    // keeps it shown or hidden as it was.
    bool first = true;
    for (const auto& row : RowsOf(area)) {
        if (!first)
            addToolBarBreak(area);
        first = false;
        for (CToolBar* bar : row) {
            const bool hidden = bar->isHidden();
            addToolBar(area, bar);
            bar->setHidden(hidden);
        }
    }
}

void CMDIFrameWnd::DockControlBar(CToolBar* bar, unsigned dockBarId)
{
    if (!bar)
        return;
    if (dockBarId == 0)
        dockBarId = FirstDockBarOfStyle(bar->GetEnabledAlignment() ? bar->GetEnabledAlignment() : bar->GetBarStyle());
    // A bar docked this way starts a row of its own at the end of the side.
    const Qt::ToolBarArea area = AreaOfDockBar(dockBarId);
    RemoveFromRows(bar);
    RowsOf(area).push_back({bar});
    ApplyRows(area);
}

void CMDIFrameWnd::DockControlBarLeftOf(CToolBar* bar, CToolBar* neighbour)
{
    if (!bar || !neighbour || bar == neighbour)
        return;
    RemoveFromRows(bar);
    for (auto& [areaKey, rows] : m_rows)
        for (auto& row : rows) {
            auto it = std::find(row.begin(), row.end(), neighbour);
            if (it != row.end()) {
                row.insert(it + 1, bar);
                ApplyRows(static_cast<Qt::ToolBarArea>(areaKey));
                return;
            }
        }
    // The neighbour was never docked by the frame: join its side at the end.
    const Qt::ToolBarArea area = toolBarArea(neighbour);
    if (RowsOf(area).empty())
        RowsOf(area).push_back({});
    RowsOf(area).back().push_back(bar);
    ApplyRows(area);
}

void CMDIFrameWnd::ShowControlBar(CToolBar* bar, bool show, bool)
{
    if (bar)
        bar->setVisible(show);
}

CToolBar* CMDIFrameWnd::GetControlBar(unsigned id) const
{
    for (CToolBar* b : m_toolBars)
        if (b->GetDlgCtrlID() == id)
            return b;
    return nullptr;
}

void CMDIFrameWnd::OnBarCheck(unsigned id)
{
    if (id == AFX_IDW_STATUS_BAR) {
        if (QStatusBar* s = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
            s->setVisible(s->isHidden());
        return;
    }
    if (CToolBar* bar = GetControlBar(id))
        ShowControlBar(bar, bar->isHidden(), false);
}

void CMDIFrameWnd::OnUpdateControlBarMenu(CCmdUI* ui)
{
    if (ui->m_nID == AFX_IDW_STATUS_BAR) {
        QStatusBar* s = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
        ui->Enable(s != nullptr);
        ui->SetCheck(s && !s->isHidden());
        return;
    }
    CToolBar* bar = GetControlBar(ui->m_nID);
    if (!bar) {
        ui->ContinueRouting();
        return;
    }
    ui->SetCheck(!bar->isHidden());
}

void CMDIFrameWnd::AddControlBarCommands(unsigned first, unsigned last)
{
    AddCommandRange(first, last, [this](unsigned id) { OnBarCheck(id); });
    AddUpdateRange(first, last, [this](CCmdUI* ui) { OnUpdateControlBarMenu(ui); });
}

void CMDIFrameWnd::GetDockState(CDockState& state) const
{
    state.Clear();
    if (QScreen* s = QGuiApplication::primaryScreen())
        state.m_screenSize = s->size();
    // Order of the bars on each side: rows in Qt's order, each row left to right (top to bottom
    // for the vertical sides). Rows are told apart by the breaks Qt keeps between them.
    std::map<unsigned, std::vector<unsigned>> sides;
    for (unsigned side : {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT}) {
        const Qt::ToolBarArea area = AreaOfDockBar(side);
        const bool horizontalSide = side == AFX_IDW_DOCKBAR_TOP || side == AFX_IDW_DOCKBAR_BOTTOM;
        std::vector<std::vector<CToolBar*>> rows;
        if (isVisible()) {
            // The user may have dragged bars: read the rows from where they are.
            std::vector<CToolBar*> bars;
            for (CToolBar* b : m_toolBars)
                if (!b->isFloating() && toolBarArea(b) == area && !b->isHidden())
                    bars.push_back(b);
            auto line = [&](CToolBar* b) { return horizontalSide ? b->geometry().top() : b->geometry().left(); };
            auto along = [&](CToolBar* b) { return horizontalSide ? b->geometry().left() : b->geometry().top(); };
            std::stable_sort(bars.begin(), bars.end(), [&](CToolBar* a, CToolBar* b) {
                return line(a) != line(b) ? line(a) < line(b) : along(a) < along(b);
            });
            for (size_t i = 0; i < bars.size(); ++i) {
                if (i == 0 || line(bars[i]) != line(bars[i - 1]))
                    rows.push_back({});
                rows.back().push_back(bars[i]);
            }
            // Hidden bars keep their place in the frame's rows.
            for (const auto& row : m_rows.count(static_cast<int>(area)) ? m_rows.at(static_cast<int>(area)) : rows)
                for (CToolBar* b : row)
                    if (b->isHidden() && toolBarArea(b) == area) {
                        if (rows.empty())
                            rows.push_back({});
                        rows.back().push_back(b);
                    }
        } else if (m_rows.count(static_cast<int>(area))) {
            rows = m_rows.at(static_cast<int>(area));
        }
        std::vector<unsigned> ids;
        for (const auto& row : rows) {
            for (CToolBar* b : row)
                ids.push_back(b->GetDlgCtrlID());
            if (!row.empty())
                ids.push_back(0);
        }
        sides[side] = ids;
    }
    for (CToolBar* b : m_toolBars) {
        CControlBarInfo info;
        info.m_nBarID = b->GetDlgCtrlID();
        info.m_bVisible = !b->isHidden();
        info.m_bHorz = b->orientation() == Qt::Horizontal;
        info.m_bFloating = b->isFloating();
        if (b->isFloating())
            info.m_pointPos = b->pos();
        info.m_bDocking = true;
        info.m_uMRUDockID = DockBarOfArea(toolBarArea(b));
        info.m_rectMRUDockPos = b->geometry();
        info.m_ptMRUFloatPos = b->isFloating() ? b->pos() : QPoint();
        state.m_arrBarInfo.push_back(info);
    }
    for (auto& [side, ids] : sides) {
        if (ids.empty())
            continue;
        CControlBarInfo info;
        info.m_nBarID = side;
        info.m_bDockBar = true;
        info.m_arrBarID = ids;
        state.m_arrBarInfo.push_back(info);
    }
}

void CMDIFrameWnd::SetDockState(const CDockState& in)
{
    CDockState state = in;
    if (QScreen* s = QGuiApplication::primaryScreen())
        state.ScaleToScreen(s->size());
    std::vector<unsigned> placed;
    for (const CControlBarInfo& info : state.m_arrBarInfo) {
        if (!info.m_bDockBar)
            continue;
        const Qt::ToolBarArea area = AreaOfDockBar(info.m_nBarID);
        std::vector<std::vector<CToolBar*>> rows(1);
        for (unsigned id : info.m_arrBarID) {
            if (id == 0) {
                if (!rows.back().empty())
                    rows.push_back({});
                continue;
            }
            CToolBar* bar = GetControlBar(id);
            if (!bar || !(bar->allowedAreas() & area) ||
                std::find(placed.begin(), placed.end(), id) != placed.end())
                continue;
            RemoveFromRows(bar);
            rows.back().push_back(bar);
            placed.push_back(id);
        }
        if (rows.back().empty())
            rows.pop_back();
        for (auto& row : rows)
            RowsOf(area).push_back(row);
    }
    for (auto& [area, rows] : m_rows) {
        (void)rows;
        ApplyRows(static_cast<Qt::ToolBarArea>(area));
    }
    for (const CControlBarInfo& info : state.m_arrBarInfo) {
        if (info.m_bDockBar)
            continue;
        CToolBar* bar = GetControlBar(info.m_nBarID);
        if (!bar)
            continue;
        // A bar the dock records do not place goes to the side it was docked at last, so that
        // a floating bar docks there when it is dragged back.
        if (std::find(placed.begin(), placed.end(), info.m_nBarID) == placed.end() && info.m_bDocking &&
            info.m_uMRUDockID) {
            RemoveFromRows(bar);
            RowsOf(AreaOfDockBar(info.m_uMRUDockID)).push_back({bar});
            ApplyRows(AreaOfDockBar(info.m_uMRUDockID));
        }
        if (info.m_bFloating && bar->isFloatable()) {
            // What the toolkit does when a bar is dragged off: a frameless tool window at the
            // saved place, which the frame's layout leaves out until it is docked again.
            bar->hide();
            bar->setOrientation(info.m_bHorz ? Qt::Horizontal : Qt::Vertical);
            bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
            if (info.m_pointPos != QPoint(-1, -1))
                bar->move(info.m_pointPos);
            bar->adjustSize();
        }
        bar->setVisible(info.m_bVisible);
    }
}

void CMDIFrameWnd::OnSubWindowActivated(QMdiSubWindow* window)
{
    if (m_bDestroyed)
        return;
    auto* child = dynamic_cast<CMDIChildWnd*>(window);
    if (child && !child->m_bDestroying) {
        if (CView* v = child->GetActiveView())
            v->OnActivateView(true, v, nullptr);
        // Project windows show their template's shared menu (the resource of the template, not
        // the frame's own id).
        unsigned menu = m_nFrameMenu;
        if (CDocument* d = child->GetActiveDocument())
            if (d->GetDocTemplate())
                menu = d->GetDocTemplate()->m_nIDResource;
        if (menu != m_nShownMenu)
            BuildMenuBar(menu);
    } else if (!MDIGetActive() && m_nShownMenu != m_nFrameMenu) {
        BuildMenuBar(m_nFrameMenu);
    }
    OnUpdateFrameTitle(true);
    UpdateCmdUI();
}

void CMDIFrameWnd::OnUpdateFrameTitle(bool addToTitle)
{
    // The program's name, followed by the active project window's title when the frame's style
    // asks for it.
    QString title;
    CDocTemplate::GetDocStringOf(LoadResString(m_nIDResource), title, docWindowTitle);
    if (title.isEmpty())
        title = AfxGetAppTitle();
    CMDIChildWnd* child = MDIGetShownActive();
    if (addToTitle && (m_dwStyle & FWS_ADDTOTITLE) && child && !child->windowTitle().isEmpty())
        title += " - " + child->windowTitle();
    setWindowTitle(title);
}

void CMDIFrameWnd::OnClose()
{
    // Every project window's document must agree before the frame goes.
    if (CWinApp* app = AfxGetApp())
        if (!app->CloseAllDocuments())
            return;
    DestroyWindow();
}

void CMDIFrameWnd::DestroyWindow()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    if (m_pIdleTimer)
        m_pIdleTimer->stop();
    hide();
    if (AfxGetMainWnd() == this)
        QCoreApplication::quit();
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event)
{
    // Closing is the frame's decision (it may refuse while playing or when a save is
    // cancelled); Qt only asks.
    event->ignore();
    if (!m_bClosing && !m_bDestroyed) {
        m_bClosing = true;
        OnClose();
        m_bClosing = false;
    }
    if (m_bDestroyed)
        event->accept();
}

bool CMDIFrameWnd::GetWindowPlacement(WindowPlacement& p) const
{
    p = PlacementOf(*this, m_rcNormal);
    return true;
}

bool CMDIFrameWnd::SetWindowPlacement(const WindowPlacement& p)
{
    const QRect r(p.left, p.top, std::max(1, p.right - p.left), std::max(1, p.bottom - p.top));
    if (isMinimized() || isMaximized())
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    // A place saved on another (larger) screen opens whole on this one.
    RestoreSavedGeometry(this, r);
    m_rcNormal = geometry();
    return true;
}

void CMDIFrameWnd::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
}

void CMDIFrameWnd::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) && isVisible())
        m_rcNormal = geometry();
}

void CMDIFrameWnd::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) && isVisible())
        m_rcNormal = geometry();
}
