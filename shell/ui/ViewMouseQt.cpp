/*
 * Turns the Qt mouse and wheel events of a project view into calls of the toolkit-free mouse code,
 * and answers that code's own requests for pointer, cursor and drag feedback. Each event handler
 * takes the view's project, converts the widget position into logical coordinates and the Qt
 * buttons and modifiers into MOUSE_ flags, then passes them on; a drag between windows is first
 * redirected to the view under the pointer. Left presses, left releases and auto-scroll ticks end
 * by copying the press state to the auto-scroll switch. A right press opens a menu at once or
 * starts a drag, and in the second case the release handler may open the menu. The handlers share
 * unguarded file statics, so they must all run on one thread.
 */
#include "shell/ui/ViewMouseQt.h"

#include "edit/ObjectDrag.h"
#include "edit/MultiRecord.h"
#include "shell/TrackHeaders.h"
#include "shell/ui/dialogs/TrackSettingsDlg.h"

#include "engine/play/PlayControl.h"
#include "platform/Driver.h"
#include "platform/StringTable.h"
#include "platform/ui/Resources.h"
#include "shell/DocCommands.h"
#include "shell/ObjectMouse.h"
#include "shell/ProjektLayout.h"
#include "store/Settings.h"
#include "shell/ViewHitTest.h"
#include "shell/ViewKeys.h"
#include "shell/ViewMouse.h"
#include "shell/WindowButtons.h"
#include "shell/Zoom.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/Shortcuts.h"
#include "shell/ui/StatusBar.h"
#include "shell/ui/ToolWindows.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ui/ViewWindowQt.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

namespace {

// The last pointer position a mouse event of a project view reported (global coordinates).
QPoint LastPointer;
// True while the forbidden cursor set by SetDropFeedback is on Qt's override cursor stack. It
// keeps pushes and pops in pairs.
bool DropRefusedShown = false;
// A menu opened by a right press takes that button's release (as a tracking menu does).
bool MenuTookRightRelease = false;

// A vertical project is drawn with its axes swapped. The mouse code works in logical coordinates,
// where x runs along time, so positions are swapped on the way in and again on the way out.
bool Vertical(const ProjektInfo* project)
{
    return ProjektObjectDef(project) & OD_VERTICAL;
}

// Logical view coordinates of a widget position.
QPoint Logical(const ProjektInfo* project, QPoint p)
{
    // Widget point (30, 200) in a vertical project becomes logical (200, 30). The swap is its own
    // inverse, which is why the menu code and WarpPointer use the same exchange to get back to
    // widget coordinates.
    return Vertical(project) ? QPoint(p.y(), p.x()) : p;
}

// For a release event Qt's buttons() no longer contains the button just let go, so the flags made
// here lack it. Code that needs it must add it, as RightRelease does with MOUSE_RBUTTON.
uint32_t KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    uint32_t flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MOUSE_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MOUSE_RBUTTON;
    if (mods & Qt::ShiftModifier)
        flags |= MOUSE_SHIFT;
    if (mods & Qt::ControlModifier)
        flags |= MOUSE_CONTROL;
    if (mods & Qt::AltModifier)
        flags |= MOUSE_ALT;
    return flags;
}

// Copies whether a press is active into the switch the auto-scroll reads. It has to run after each
// step that may start or end a press, or scrolling would follow the previous state.
void SyncAutoScroll()
{
    DragAutoScrollState[0] = MousePress.mp_Active ? 1u : 0u;
}

// The project view under a global position (the last match wins: VIPs first, then wave
// projects, as the windows are searched), or null.
CZub4View* ViewUnder(QPoint global)
{
    QWidget* w = QApplication::widgetAt(global);
    if (!w) {
        // Where the platform cannot say which window lies under a point (offscreen), the
        // project windows are searched from the top of the MDI area down.
        CMDIFrameWnd* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
        // Without an MDI frame as the main window there is nothing to search, and the answer is
        // null.
        QMdiArea* area = frame ? frame->GetMDIClient() : nullptr;
        if (!area)
            return nullptr;
        // Qt lists the stacking order from the bottom up, so the list is walked backwards to meet
        // the front window first.
        const QList<QMdiSubWindow*> subs = area->subWindowList(QMdiArea::StackingOrder);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
            QMdiSubWindow* sub = *it;
            if (!sub->isVisible() || sub->isMinimized())
                continue;
            for (CZub4View* view : sub->findChildren<CZub4View*>())
                if (view->isVisible() && view->rect().contains(view->mapFromGlobal(global)))
                    return view;
            // A window that covers the point without a view there still hides those behind it, so
            // the search ends instead of finding a covered view.
            if (sub->rect().contains(sub->mapFromGlobal(global)))
                return nullptr;
        }
        return nullptr;
    }
    // Climbs from the innermost widget to its parents. A hit on the frame or title bar of an MDI
    // window counts as a hit on its view, if that view is the window's own widget.
    for (; w; w = w->parentWidget()) {
        if (auto* view = dynamic_cast<CZub4View*>(w))
            return view;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            if (auto* view = dynamic_cast<CZub4View*>(sub->widget()))
                return view;
    }
    return nullptr;
}

// The project a cross-window move or release goes to, with the point in its view.
ProjektInfo* CrossWindowTarget(CZub4View* own, QPoint global, QPoint* local)
{
    // The point comes back in widget coordinates of the target view, not logical ones: the caller
    // converts it with the target's orientation, which may differ from the source's. With no view
    // under the pointer, local stays untouched.
    CZub4View* target = ViewUnder(global);
    if (!target)
        return nullptr;
    *local = target->mapFromGlobal(global);
    (void)own;
    return target->GetProjekt();
}

// Objects dragged with the left button go to the VIP window under the pointer.
bool ObjectsCrossWindows()
{
    // A linked drag is left out and stays with the view that received the press.
    return ObjectDrag.active && ObjectDrag.object && !ObjectDrag.linked;
}

// The window's services (CProjektViewWindow) ------------------------------------------------------

void MoveMarkerLine(ProjektInfo* project, int32_t from, int32_t to)
{
    // A negative position means no line, so from = -1 only draws and to = -1 only erases. Both
    // steps are the same XOR drawing, so from must be exactly the position drawn last; any other
    // value leaves the old line and adds a stray one.
    if (from >= 0) {
        XorMarkerFlagsAt(project, from, -1);
        DrawPositionLinesXor(project, from, -1);
    }
    if (to >= 0) {
        XorMarkerFlagsAt(project, to, -1);
        DrawPositionLinesXor(project, to, -1);
    }
}

// Inverts pixels along the span from position to end on count tracks, in each visible section.
// Since inverting twice restores the picture, the same call again removes the outline, provided
// that scroll and zoom have not changed in between.
void DrawDropOutline(ProjektInfo* vip, int32_t firstTrack, int32_t count, int32_t position, int32_t end)
{
    // The per-section arrays are indexed with 0 to 2, so a display count of 0 is treated as 1 and
    // anything above 3 as 3.
    const int sections = std::clamp(vip->pi_Displays, 1, 3);
    for (int s = 0; s < sections; ++s)
        for (int32_t i = firstTrack; i < firstTrack + count; ++i) {
            // The end channel is exclusive: with start 2 and end 5, tracks 2, 3 and 4 are drawn.
            if (i < vip->pi_VisibleStartChannels[s] || i >= vip->pi_VisibleEndChannels[s])
                continue;
            SampleInfo* t = GetProjektSample(vip, i);
            if (!t)
                continue;
            const TrackSectionView* v = &t->si_DisplayViews[s];
            // Skips spans that lie wholly outside the section's samples. A span that only touches
            // the first or last visible sample is still drawn.
            if (end < v->tsv_FirstSample || position > v->tsv_LastSample)
                continue;
            const int32_t x1 = SampleToPixel(v, position), x2 = SampleToPixel(v, end);
            ViewDC dc(vip);
            // Without a drawing context the whole outline is given up, not just this track.
            if (!dc)
                return;
            InvertViewRect(vip, x1, v->tsv_Top, x2 + 1, v->tsv_Top + v->tsv_Height);
            InvertInnerRect(vip, dc.get(), x1, v->tsv_Top, x2 + 1, v->tsv_Top + v->tsv_Height);
        }
}

// May be called on every move with the same value; only a change of state touches the cursor. Qt
// stacks override cursors, so a second push without its own restore would leave the forbidden
// cursor behind after the drag.
void SetDropFeedback(int refused)
{
    if (refused && !DropRefusedShown) {
        QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
        DropRefusedShown = true;
    } else if (!refused && DropRefusedShown) {
        QGuiApplication::restoreOverrideCursor();
        DropRefusedShown = false;
    }
}

// Does nothing when the project has no window or when its window is not an MDI child, since the
// cast then gives null.
void ActivateWindowOf(ProjektInfo* project)
{
    if (auto* child = dynamic_cast<CMDIChildWnd*>(static_cast<CFrameWnd*>(project->pi_Window)))
        child->MDIActivate();
}

// Uses the position of the last mouse event handled here, not the live pointer, so the answer
// matches the event being processed. The window must be a CZub4View, as the cast is unchecked. For
// null the result is 0 and x and y keep their values.
int PointerInWindow(void* window, int32_t* x, int32_t* y)
{
    auto* view = static_cast<CZub4View*>(window);
    if (!view)
        return 0;
    const QPoint p = Logical(view->GetProjekt(), view->mapFromGlobal(LastPointer));
    *x = p.x();
    *y = p.y();
    return 1;
}

int CtrlHeldNow()
{
    // Qt updates this state as it handles events. During a long operation that does not return to
    // the event loop it therefore still shows the earlier state.
    return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) ? 1 : 0;
}

// Tracks are counted from 0 inside and from 1 on screen: track 0 appears as 1. The project and the
// sample are not used.
void ShowPointerTrack(ProjektInfo*, int32_t track, int32_t)
{
    // The time display's pointer line follows every move of the mouse (ViewMouseMoveEvent).
    SetStatusText(QString::fromStdString(GetResString(kIdTrackStatus)).replace("%ld", QString::number(track + 1)), 2);
}

// Asks for the live pointer position, unlike PointerInWindow, so it also serves callers that run
// outside a mouse event. The result may lie outside the view; on 0 the outputs are unchanged.
int PointerInView(ProjektInfo* project, int32_t* x, int32_t* y)
{
    CZub4View* view = GetProjektView(project);
    if (!view)
        return 0;
    const QPoint p = Logical(project, view->mapFromGlobal(QCursor::pos()));
    *x = p.x();
    *y = p.y();
    return 1;
}

// Takes logical coordinates and swaps them back for a vertical project. A result of 0 means the
// pointer did not move, so the caller must not reckon with the new position.
int WarpPointer(ProjektInfo* project, int32_t x, int32_t y)
{
    // Wayland lets no client move the pointer.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return 0;
    CZub4View* view = GetProjektView(project);
    if (!view)
        return 0;
    const QPoint p = Vertical(project) ? QPoint(y, x) : QPoint(x, y);
    QCursor::setPos(view->mapToGlobal(p));
    return 1;
}

void SetArrowCursor(ProjektInfo* project)
{
    if (CZub4View* view = GetProjektView(project))
        view->setCursor(Qt::ArrowCursor);
}

}  // namespace

// Gives the scrub code the pointer and the play cursor on the same pixel scale, that of the
// section under the pointer, so the two can be compared directly. It returns 0 and leaves all
// three outputs alone when play-while-held is off, the project has no view or no track lies under
// the pointer.
int ViewScrubPointer(ProjektInfo* project, int32_t cursor, int32_t* pointerX, int32_t* cursorX,
                     int32_t* pointerSample)
{
    if (!PlayWhileHeld)
        return 0;
    int32_t x = 0, y = 0;
    if (!PointerInView(project, &x, &y))
        return 0;
    TrackSectionView* view = FindTrackViewAt(project, x, y);
    if (!view)
        return 0;
    *pointerX = x;
    *cursorX = SampleToPixel(view, cursor);
    *pointerSample = PixelToSample(view, x);
    return 1;
}

// The switch is copied after the scroll step, so the next tick works with the press state this
// step left.
void ViewAutoScrollTick()
{
    RangeViewAutoScroll();
    SyncAutoScroll();
}

namespace {

// The switch has no default label, so a compiler can warn when a new ViewCursor value is not
// handled; such a value would get the arrow.
Qt::CursorShape CursorShapeOf(ViewCursor shape)
{
    switch (shape) {
    case ViewCursor::SizeHorizontal:
        return Qt::SizeHorCursor;
    case ViewCursor::SizeVertical:
        return Qt::SizeVerCursor;
    case ViewCursor::Pencil:
        return Qt::CrossCursor;
    case ViewCursor::CurvePoint:
        return Qt::PointingHandCursor;
    case ViewCursor::Move:
        return Qt::SizeAllCursor;
    case ViewCursor::RangeArrow:
        return Qt::IBeamCursor;
    case ViewCursor::Default:
        break;
    }
    return Qt::ArrowCursor;
}

void UpdateCursor(CZub4View* view, ProjektInfo* project, QPoint logical)
{
    // "Maus ändern" off: the window keeps the default cursor.
    if (!(ProjektObjectDef(project) & kChangeMouseBit)) {
        // Unsetting is not the same as setting an arrow: the view then shows the cursor of its
        // parent widget.
        view->unsetCursor();
        return;
    }
    view->setCursor(CursorShapeOf(ViewCursorAt(project, logical.x(), logical.y())));
}

// Right-button menus ----------------------------------------------------------------------------

struct PopupName {
    const char* name;
    unsigned id;
};
// Maps the names the mouse code uses to menu resource ids. TrackPopup resolves its argument here,
// so a name used there needs an entry with exactly the same spelling.
constexpr PopupName kPopups[] = {
    {"POPUP_PHYSICAL", 4001},  {"POPUP_PROJECT", 4002},  {"POPUP_TRACK", 4003},
    {"POPUP_OBJECT", 4004},    {"POPUP_LOCATOR", 4005},  {"POPUP_GRID", 4006},
    {"POPUP_VERTICAL", 4007},  {"POPUP_HORIZONTAL_PHYSICAL", 4008}, {"POPUP_HORIZONTAL_VIRTUAL", 4009},
    {"POPUP_VIDEO", 4010},     {"POPUPMENUV", 4011},
};

CMDIFrameWnd* ProgramFrame()
{
    return dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
}

// Builds the Qt menu recursively. Each command's id is stored as the action's data, where the
// popup functions read it back after the menu closes.
void AddItems(QMenu* menu, const std::vector<MenuItem>& items)
{
    for (const MenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            QMenu* sub = menu->addMenu(item.text);
            AddItems(sub, item.children);
            // The command states of a submenu are refreshed each time it is about to open. The
            // frame is looked up at that moment rather than captured, so no stale pointer is kept,
            // and the connection ends with the submenu.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub] {
                if (CMDIFrameWnd* frame = ProgramFrame())
                    frame->UpdateMenuCmdUI(sub);
            });
        } else {
            menu->addAction(item.text)->setData(item.id);
        }
    }
}

// Tracks the named menu's first submenu at the logical point; its command goes through the
// normal routing.
void TrackPopup(CZub4View* view, const char* name, QPoint logical, bool keyTexts = true)
{
    // Only the children of the resource's first entry are shown, so that entry must itself be a
    // submenu. Otherwise no menu opens and the button's release is handled normally.
    const MenuResource* res = FindMenuResource(PopupMenuId(name));
    CMDIFrameWnd* frame = ProgramFrame();
    if (!res || res->items.empty() || !res->items.front().IsPopup() || !frame)
        return;
    QMenu menu(view);
    AddItems(&menu, res->items.front().children);
    if (keyTexts)
        ApplyAccelTextsToMenu(&menu);
    frame->UpdateMenuCmdUI(&menu);
    const QPoint p = Vertical(view->GetProjekt()) ? QPoint(logical.y(), logical.x()) : logical;
    // Must be set before exec, which blocks in its own event loop until the menu closes. The view
    // may see the button's release in that time, and would otherwise open a second menu.
    MenuTookRightRelease = true;
    QAction* chosen = menu.exec(view->mapToGlobal(p));
    if (chosen && chosen->data().toUInt())
        frame->SendCommand(chosen->data().toUInt());
}

// The device menus of the track headers: every output device (ids 34000 on) or every input
// device (34100 on) by its product name, the input menu then the channel modes; the command
// goes through the normal routing to the track the window noted.
void TrackDevicePopup(CZub4View* view, bool input, QPoint logical)
{
    // Ids are the base plus the device index, so input device 2 sends 34102. Commands look the
    // device up by that number, which makes the order of the entries part of the contract.
    CMDIFrameWnd* frame = ProgramFrame();
    if (!frame)
        return;
    QMenu menu(view);
    // At most 32 devices are listed, which keeps outputs within 34000 to 34031 and inputs within
    // 34100 to 34131, clear of each other.
    const uint32_t devices = std::min<uint32_t>(input ? waveInGetNumDevs() : waveOutGetNumDevs(), 32);
    for (uint32_t d = 0; d < devices; ++d) {
        WAVEOUTCAPS caps;
        const MMRESULT r = input ? waveInGetDevCaps(d, &caps) : waveOutGetDevCaps(d, &caps);
        // When the query fails, caps holds nothing usable, so the entry shows the device number
        // counted from 1 instead.
        const QString name = r == MMSYSERR_NOERROR ? QString::fromUtf8(caps.szPname) : QString::number(d + 1);
        QAction* item = menu.addAction(name);
        item->setData((input ? 34100u : 34000u) + d);
        item->setCheckable(true);
    }
    if (input) {
        menu.addSeparator();
        static constexpr struct {
            int text;
            unsigned id;
        } kChannels[] = {{kIdsInputStereo, 33370}, {kIdsInputMono, 33369}, {kIdsInputLeft, 33371},
                         {kIdsInputRight, 33372}};
        for (const auto& c : kChannels) {
            QAction* item = menu.addAction(QString::fromStdString(GetResString(c.text)));
            item->setData(c.id);
            item->setCheckable(true);
        }
    }
    frame->UpdateMenuCmdUI(&menu);
    const QPoint p = Vertical(view->GetProjekt()) ? QPoint(logical.y(), logical.x()) : logical;
    MenuTookRightRelease = true;
    // exec gives null when the menu is dismissed, and then no command is sent.
    QAction* chosen = menu.exec(view->mapToGlobal(p));
    if (chosen && chosen->data().toUInt())
        frame->SendCommand(chosen->data().toUInt());
}

// Over a ruler or a zoom button of a section: i for the vertical side, i + 3 for the horizontal.
int RulerOrZoomButtonAt(ProjektInfo* project, int32_t x, int32_t y)
{
    // A hit on a section's ruler gives the plain section number, which RightPress reads as the
    // vertical side.
    const int s = SectionIndexAt(project, x, y);
    if (s >= 0)
        return s;
    const int sections = std::clamp(project->pi_Displays, 1, 3);
    for (int i = 0; i < sections; ++i)
        for (int b = 0; b < kSectionWindowButtons; ++b) {
            // The buttons lie in one array, one block per section. The first two of a block belong
            // to the vertical side, the rest to the horizontal one: button 3 of section 1 gives 1
            // + 3 = 4. Both edges of a button count as inside.
            const WindowButton& button = project->pi_WindowButtons[i * kSectionWindowButtons + b];
            if (x >= button.wb_X && x <= button.wb_X + button.wb_Width && y >= button.wb_Y
                && y <= button.wb_Y + button.wb_Height)
                return b < 2 ? i : i + 3;
        }
    return -1;
}

// Tests the special areas from the header buttons to the rulers before the tracks, and the first
// hit wins. A branch that opens a menu also claims the button's release; a branch that starts a
// drag leaves it to RightRelease.
void RightPress(CZub4View* view, ProjektInfo* project, QPoint p, uint32_t flags)
{
    const int32_t x = p.x(), y = p.y();
    if (ProjektObjectDef(project) & OD_VERTICAL) {
        // Without a track chosen: the track the output menu was last opened on.
        TrackDevicePopup(view, false, p);
        return;
    }
    const bool vip = project->pi_Kind == PK_VIP;
    // In this mode a menu opens on the press, not on the release. Only a VIP in mouse mode 0, with
    // the pointer on a section or track, starts a right drag instead.
    if (Settings.MouseModeOld == 1) {
        if (vip && Settings.MouseMode == 0 && (SectionIndexAt(project, x, y) >= 0 || TrackIndexAt(project, x, y) >= 0)) {
            RightButtonDown(project, x, y, flags);
            return;
        }
        if (VideoAreaAt(project, x, y))
            TrackPopup(view, "POPUP_VIDEO", p);
        else
            TrackPopup(view, vip ? "POPUPMENUV" : "POPUP_PHYSICAL", p);
        return;
    }
    int input = 0;
    // The track is noted before the menu opens, because the chosen command carries only the device
    // or channel id and finds its track through this field.
    if (const int32_t track = HeaderDeviceButtonAt(project, x, y, &input); track >= 0) {
        (input ? project->pi_InputMenuTrack : project->pi_OutputMenuTrack) = track;
        TrackDevicePopup(view, input != 0, p);
        return;
    }
    if (MarkerBarAt(project, x, y, flags, 0)) {
        TrackPopup(view, "POPUP_LOCATOR", p);
        return;
    }
    if (GridRulerAt(project, x, y)) {
        TrackPopup(view, "POPUP_GRID", p, false);
        return;
    }
    if (const int s = RulerOrZoomButtonAt(project, x, y); s >= 0) {
        // Undoes the coding of RulerOrZoomButtonAt: 4 % 3 = 1 gives the section, and 3 or more
        // means the horizontal side. The active section is set first so that the menu's commands
        // apply to the one clicked.
        project->pi_ActiveDisplay = s % 3;
        if (s < 3)
            TrackPopup(view, "POPUP_VERTICAL", p);
        else
            TrackPopup(view, vip ? "POPUP_HORIZONTAL_VIRTUAL" : "POPUP_HORIZONTAL_PHYSICAL", p);
        return;
    }
    if (vip && TrackIndexAt(project, x, y) >= 0 && Settings.MouseMode != 32 && Settings.MouseMode != 64)
        RightButtonDown(project, x, y, flags);
}

// Reached only when the press opened no menu. The project may be that of another window if a
// cross-window drag was released there.
void RightRelease(CZub4View* view, ProjektInfo* project, QPoint p, uint32_t flags)
{
    const int32_t x = p.x(), y = p.y();
    // Here the menus belong to the press, so the release only ends a drag.
    if (Settings.MouseModeOld == 1) {
        if (Settings.MouseMode == 0)
            EndRightDrag(project, x, y, flags | MOUSE_RBUTTON);
        return;
    }
    const int32_t t = TrackIndexAt(project, x, y);
    // The released button is missing from the event's flags and is added again, so that the drag
    // code sees a right-button action.
    EndRightDrag(project, x, y, flags | MOUSE_RBUTTON);
    const bool vip = project->pi_Kind == PK_VIP;
    if (t < 0) {
        TrackPopup(view, vip ? "POPUP_PROJECT" : "POPUP_PHYSICAL", p);
    } else if (vip && GetFirstSelectedObject(project)) {
        // Noted before the menu opens, since its commands run inside TrackPopup.
        project->pi_ObjectMenuTrack = t;
        TrackPopup(view, "POPUP_OBJECT", p);
    } else {
        project->pi_TrackMenuTrack = t;
        // The menu's commands run before it closes; a new object goes where it was opened.
        if (vip) {
            const TrackSectionView* at = FindTrackViewAt(project, x, y);
            // The insertion point is the sample under the pointer, or the left edge of the range
            // when no track section is found there. It is valid only while the menu runs and is
            // cleared afterwards, so later commands cannot pick up an old position.
            NewObjectMenuPoint = {project, t, at ? PixelToSample(at, x) : project->pi_RangeInfo.ri_Left};
        }
        TrackPopup(view, vip ? "POPUP_TRACK" : "POPUP_PHYSICAL", p);
        NewObjectMenuPoint = {};
    }
}

}  // namespace

// Compares the full name, including case. An unknown name gives 0, which is no entry's id.
unsigned PopupMenuId(const char* name)
{
    for (const PopupName& p : kPopups)
        if (std::strcmp(p.name, name) == 0)
            return p.id;
    return 0;
}

// The handling of a press depends on the button: the middle one plays or records, the right one
// goes to RightPress, the left one to the common mouse code. Other buttons are ignored.
void ViewMousePress(CZub4View* view, QMouseEvent* event)
{
    ProjektInfo* project = view->GetProjekt();
    if (!project)
        return;
    // Stored before anything else, because the code called below may ask PointerInWindow for it.
    LastPointer = event->globalPosition().toPoint();
    const QPoint p = Logical(project, event->position().toPoint());
    const uint32_t flags = KeyFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::MiddleButton) {
        PlayOrRecord(project, 0);
        return;
    }
    if (event->button() == Qt::RightButton) {
        // An open menu may have received the last release itself, leaving the flag set. Clearing
        // it here keeps it from swallowing the release of this new press.
        MenuTookRightRelease = false;
        // A right press ends any left-button drag state before its own action begins, and the
        // auto-scroll switch is copied at once so that no scrolling continues behind a menu.
        RangeDrag.rd_CrossWindow = 0;
        MousePress.mp_Active = 0;
        SyncAutoScroll();
        ActivateWindowOf(project);
        RightPress(view, project, p, flags);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    int32_t modifiers = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        modifiers |= kPressShift;
    if (event->modifiers() & Qt::ControlModifier)
        modifiers |= kPressCtrl;
    ViewLeftButtonDown(project, view, p.x(), p.y(), flags, modifiers);
    SyncAutoScroll();
    // The press code only leaves a request for the settings dialog. It is taken here, after the
    // press has been fully handled, so the modal dialog does not run in the middle of it. A
    // negative number means no request.
    const int32_t settingsTrack = TakeTrackSettingsRequest(project);
    if (settingsTrack >= 0)
        if (SampleInfo* track = GetProjektSample(project, settingsTrack))
            TrackSettingsDialog(project, track, AfxGetMainWnd());
}

void ViewMouseRelease(CZub4View* view, QMouseEvent* event)
{
    ProjektInfo* project = view->GetProjekt();
    if (!project)
        return;
    LastPointer = event->globalPosition().toPoint();
    const uint32_t flags = KeyFlags(event->buttons(), event->modifiers());
    ProjektInfo* target = project;
    QPoint local = event->position().toPoint();
    // Range drags marked as cross-window follow the pointer with either button, object drags only
    // with the left one. If no project lies under the pointer, the release goes to the view that
    // got the event, so the drag still ends.
    if (RangeDrag.rd_CrossWindow || (event->button() == Qt::LeftButton && ObjectsCrossWindows())) {
        QPoint there;
        if (ProjektInfo* other = CrossWindowTarget(view, LastPointer, &there)) {
            target = other;
            local = there;
        }
    }
    // Converted with the target's orientation, as source and target may differ in it.
    const QPoint p = Logical(target, local);
    if (event->button() == Qt::RightButton) {
        if (MenuTookRightRelease)
            MenuTookRightRelease = false;
        else
            RightRelease(view, target, p, flags);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    ViewLeftButtonUp(target, p.x(), p.y(), flags);
    SyncAutoScroll();
}

void ViewMouseMoveEvent(CZub4View* view, QMouseEvent* event)
{
    ProjektInfo* project = view->GetProjekt();
    if (!project)
        return;
    LastPointer = event->globalPosition().toPoint();
    const uint32_t flags = KeyFlags(event->buttons(), event->modifiers());
    ProjektInfo* target = project;
    QPoint local = event->position().toPoint();
    // A track slider keeps the mouse while the left button is held. Its moves stay with the
    // project where it was grabbed, and only the logical x counts.
    if ((event->buttons() & Qt::LeftButton) && SliderDrag.sd_Slider) {
        DragTrackSlider(project, Logical(project, local).x());
        return;
    }
    // Unlike a release, a move that hits no project window is dropped rather than sent to the
    // source view.
    if ((RangeDrag.rd_CrossWindow || ObjectsCrossWindows()) && (event->buttons() & Qt::LeftButton)) {
        target = CrossWindowTarget(view, LastPointer, &local);
        // Moves over no project window are ignored.
        if (!target)
            return;
    }
    const QPoint p = Logical(target, local);
    ViewMouseMove(target, p.x(), p.y(), flags);
    // The shape follows the pointer only while no button is held, so a drag keeps the cursor it
    // started with.
    if (target == project && !event->buttons())
        UpdateCursor(view, project, p);
    // The time display's last line shows the position under the mouse.
    if (TrackSectionView* under = FindTrackViewAt(target, p.x(), p.y()))
        UpdateTimeDisplay(target, PixelToSample(under, p.x()), 3);
}

void ViewMouseDoubleClick(CZub4View* view, QMouseEvent* event)
{
    ProjektInfo* project = view->GetProjekt();
    if (!project)
        return;
    const QPoint p = Logical(project, event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        LeftDoubleClick(project, p.x(), p.y());
    } else if (event->button() == Qt::RightButton) {
        // The device buttons in the track header come first; only if they do not take the click
        // can it reach an object, and then only in mouse mode 0.
        if (HeaderDeviceDoubleClick(project, p.x(), p.y()))
            return;
        if (Settings.MouseMode == 0)
            ObjectDoubleClick(project, p.x(), p.y(), KeyFlags(event->buttons(), event->modifiers()));
    }
}

// Returns whether the event counts as handled. Without a project or a vertical turn it is false,
// so a purely horizontal wheel movement is left to others.
bool ViewWheel(CZub4View* view, QWheelEvent* event)
{
    ProjektInfo* project = view->GetProjekt();
    if (!project)
        return false;
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return false;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Only the direction counts, not the size of the turn: each event makes one step, however
    // large its delta.
    switch (WheelOperation(delta > 0, ctrl, shift, project->pi_Kind == PK_VIP)) {
    case WheelOp::ScrollStepLeft:
        ScrollViewStepLeft(project, 1);
        break;
    case WheelOp::ScrollStepRight:
        ScrollViewStepRight(project, 1);
        break;
    case WheelOp::ZoomIn:
        ZoomIn(project);
        break;
    case WheelOp::ZoomOut:
        ZoomOut(project);
        break;
    case WheelOp::ZoomWaveIn:
        ZoomWaveIn(project);
        break;
    case WheelOp::ZoomWaveOut:
        ZoomWaveOut(project);
        break;
    case WheelOp::VZoomIn:
        VZoomIn(project);
        break;
    case WheelOp::VZoomOut:
        VZoomOut(project);
        break;
    case WheelOp::VScrollHalfUp:
        VScrollHalfUp(project);
        break;
    case WheelOp::VScrollHalfDown:
        VScrollHalfDown(project);
        break;
    }
    // The answer depends on the modifiers alone, not on the operation that ran.
    return WheelReportsHandled(ctrl, shift);
}

// The pointer, cursor and drag feedback the mouse and key code asks of the window.

void CProjektViewWindow::MoveMarkerLine(ProjektInfo* project, int32_t from, int32_t to)
{
    ::MoveMarkerLine(project, from, to);
}

// The leading :: in this and the following methods is essential: without it the name would find
// the method itself and recurse without end.
void CProjektViewWindow::DrawDropOutline(ProjektInfo* vip, int32_t firstTrack, int32_t count, int32_t position,
                                         int32_t end)
{
    ::DrawDropOutline(vip, firstTrack, count, position, end);
}

void CProjektViewWindow::SetDropFeedback(int refused)
{
    ::SetDropFeedback(refused);
}

void CProjektViewWindow::ActivateProjektWindow(ProjektInfo* project)
{
    // Needs no :: because the helper has a different name.
    ActivateWindowOf(project);
}

int CProjektViewWindow::PointerInWindow(void* window, int32_t* x, int32_t* y)
{
    return ::PointerInWindow(window, x, y);
}

int CProjektViewWindow::CtrlHeldNow()
{
    return ::CtrlHeldNow();
}

// The sample is passed on but the helper does not use it.
void CProjektViewWindow::ShowPointerTrack(ProjektInfo* project, int32_t track, int32_t sample)
{
    ::ShowPointerTrack(project, track, sample);
}

int CProjektViewWindow::PointerInView(ProjektInfo* project, int32_t* x, int32_t* y)
{
    return ::PointerInView(project, x, y);
}

int CProjektViewWindow::WarpPointer(ProjektInfo* project, int32_t x, int32_t y)
{
    return ::WarpPointer(project, x, y);
}

void CProjektViewWindow::SetArrowCursor(ProjektInfo* project)
{
    ::SetArrowCursor(project);
}
