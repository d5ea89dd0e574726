/*
 * Hosts the skinned mixer in a Qt tool window. The window owns an image and lends it to the
 * mixer's control tree as a canvas: Invalidate() collects damaged areas, PaintDirty() has the tree
 * draw them into the image, and paintEvent() copies the image to the screen. Mouse events go the
 * other way, through Dispatch() into the tree, and requests for dialogs, menus and tools are
 * opened from here. Root() ties the current project's mixer root to this window on each call, so
 * code that detaches the root must not use it.
 */
#include "mixer/ui/MixerWindow.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include "edit/MultiRecord.h"
#include "effects/ui/ClassicRangeDlgs.h"
#include "effects/ui/DynamicsDlg.h"
#include "effects/ui/ParaEqDlg.h"
#include "effects/ui/PlugInDialog.h"
#include "engine/ui/PlayDialogs.h"
#include "engine/ui/PlayParamDlg.h"
#include "engine/ui/ScopeDialog.h"
#include "engine/sync/Partners.h"
#include "engine/play/PlayControl.h"
#include "engine/ui/MasterFilterDlg.h"
#include "engine/plugins/PlugInChain.h"
#include "mixer/MixerTexts.h"
#include "mixer/ui/EnhancerDlg.h"
#include "mixer/StripControls.h"
#include "mixer/VipMixer.h"
#include "platform/ui/ToolPlacement.h"
#include "platform/UiBridge.h"
#include "platform/ui/Help.h"
#include "platform/ui/Resources.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/Settings.h"

namespace {

// The one open mixer window, or null. The constructor sets it and closeEvent() clears it at once,
// since the object itself is deleted only later.
MixerWindowWidget* TheWindow = nullptr;

// The client area the root asks for: the root's window size without the frame of a tool window.
QSize ClientSizeOf(const MixerRoot* root)
{
    // A root of 664 by 516 gives 663 by 500, the size ResizeToRoot() also uses without a root. The
    // lower limit of 40 keeps the image from becoming empty.
    return QSize(std::max(root->mr_WindowWidth - 1, 40), std::max(root->mr_WindowHeight - 16, 40));
}

// The canvas calls this for text, and its owner field must point to the image that ResizeToRoot()
// set there. The right and bottom edges of the boxes lie just outside the area.
void DrawSkinText(SkinCanvas* canvas, const SRect& box, const char* text, uint32_t colour)
{
    auto* image = static_cast<QImage*>(canvas->owner);
    if (!image)
        return;
    QPainter p(image);
    // A text stays inside its box, so that repainting the box repaints all of it.
    const QRect area(box.left, box.top, box.right - box.left, box.bottom - box.top);
    // The canvas clip is the rectangle being repainted, so text that reaches beyond it does not
    // draw over pixels outside the damaged area.
    p.setClipRect(area.intersected(QRect(canvas->clip.left, canvas->clip.top, canvas->clip.right - canvas->clip.left,
                                         canvas->clip.bottom - canvas->clip.top)));
    // The skin's fields are sized for a narrow face: a text wider than its field is drawn
    // smaller, down to 7 pixels, before it is cut.
    QFont font(QStringLiteral("Arial"));
    const QString shown = QString::fromUtf8(text);
    for (int pixels = 11; pixels >= 7; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(shown) <= area.width())
            break;
    }
    p.setFont(font);
    p.setPen(QColor::fromRgb(colour));
    // TextDontClip leaves the cutting to the clip rectangle set above. When no size fits, the loop
    // ends with the font at 7 pixels.
    p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
}

} // namespace

MixerWindowWidget::MixerWindowWidget(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    // paintEvent() covers its whole area from the image, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QString::fromStdString(MixerText(kIdsMixerTitle)));
    TheWindow = this;
    ResizeToRoot();
}

MixerWindowWidget::~MixerWindowWidget()
{
    // By now another window may have been opened, so the pointers are cleared only where they
    // still name this one. The root is fetched with GetMixerRoot(), because Root() would attach it
    // to this window again.
    if (TheWindow == this)
        TheWindow = nullptr;
    for (ProjektInfo* p : {GetMixerVip()})
        if (MixerRoot* root = GetMixerRoot(p); root && root->mr_Window == this) {
            root->mr_Window = nullptr;
            root->mr_Canvas = nullptr;
        }
}

// Looks the root up on each call, since the mixer's current project can change while the window is
// open. It also sets SCtrlRoot and the root's window and canvas pointers, which is why a const
// method needs the casts. Returns null when the current project has no root.
MixerRoot* MixerWindowWidget::Root() const
{
    MixerRoot* root = GetMixerRoot(GetMixerVip());
    if (root) {
        SCtrlRoot = root;
        root->mr_Window = const_cast<MixerWindowWidget*>(this);
        root->mr_Canvas = const_cast<SkinCanvas*>(&m_canvas);
    }
    return root;
}

void MixerWindowWidget::ResizeToRoot()
{
    MixerRoot* root = Root();
    const QSize size = root ? ClientSizeOf(root) : QSize(663, 500);
    setFixedSize(size);
    m_surface = QImage(size, QImage::Format_RGB32);
    m_surface.fill(Qt::black);
    // The canvas points straight into the image's pixels, so it must be rebuilt whenever the image
    // is replaced. Its row length counts pixels, not bytes: at 4 bytes each, a row of 2652 bytes
    // is 663 pixels.
    m_canvas = MakeSkinCanvas(reinterpret_cast<uint32_t*>(m_surface.bits()), size.width(), size.height(),
                              int32_t(m_surface.bytesPerLine() / 4));
    m_canvas.drawText = DrawSkinText;
    m_canvas.owner = &m_surface;
    if (root)
        root->mr_Canvas = &m_canvas;
    m_dirty = QRegion(rect());
    update();
}

// For areas whose contents must be drawn anew: they are added to the damage and wait for the next
// PaintDirty(). Parts outside the window are dropped.
void MixerWindowWidget::Invalidate(const SRect& r)
{
    const QRect q(r.left, r.top, r.right - r.left, r.bottom - r.top);
    const QRect clipped = q.intersected(rect());
    if (clipped.isEmpty())
        return;
    m_dirty += clipped;
    update(clipped);
}

// For pixels that already stand in the image: it asks for a copy to the screen and adds nothing to
// the damage.
void MixerWindowWidget::Flush(const SRect& r)
{
    update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top).intersected(rect()));
}

void MixerWindowWidget::PaintDirty()
{
    MixerRoot* root = Root();
    if (!root || m_dirty.isEmpty())
        return;
    // The damage is taken over and cleared before drawing, so that an area invalidated during the
    // pass is kept for the next one.
    const QRegion dirty = m_dirty;
    m_dirty = QRegion();
    // The root's background and partial-update flag belong to one paint pass over the whole
    // damaged area: a rectangle at a time, the flag as the pass began.
    const int32_t partial = root->mr_PartialUpdate;
    for (const QRect& r : dirty) {
        // QRect counts its last pixel as inside, the canvas clip does not. Left 10 and width 20
        // give right() = 29 and a clip edge of 30.
        m_canvas.clip = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        // A full pass starts from black; a partial one draws over the picture already there.
        if (!partial)
            FillCanvasRect(&m_canvas, r.left(), r.top(), r.right() + 1, r.bottom() + 1, SkinRgb(0, 0, 0));
        root->mr_PartialUpdate = partial;
        root->mr_DrawBitmaps = root->mr_DrawVectors = 1;
        DrawSCtrl(&root->mr_Ctrl);
    }
    // A partial update holds for one pass; the next is a full one unless the flag is set again.
    root->mr_PartialUpdate = 0;
    m_canvas.clip = {0, 0, m_canvas.width, m_canvas.height};
}

// Draws the whole mixer into the image at once instead of waiting for a paint event.
void MixerWindowWidget::RedrawAll()
{
    if (MixerRoot* root = Root())
        root->mr_PartialUpdate = 0;
    m_dirty = QRegion(rect());
    PaintDirty();
}

void MixerWindowWidget::paintEvent(QPaintEvent* event)
{
    // Damage is drawn first so that the copy below shows it. When the window was merely uncovered
    // there is no damage and the copy alone is enough.
    PaintDirty();
    QPainter p(this);
    p.drawImage(event->rect(), m_surface, event->rect());
}

void MixerWindowWidget::Dispatch(int32_t message, QMouseEvent* event)
{
    MixerRoot* root = Root();
    if (!root)
        return;
    // Each press, move and release is one step for the project windows and the changed mark,
    // as in a project window. A press may open a tool that changes anything; a move drags a
    // control, which changes settings of tracks or the master.
    ProjektChangeBatch step(message == SCM_MOUSEMOVE ? ProjektChangeBatch::Kind::Mixer
                                                     : ProjektChangeBatch::Kind::Input);
    // The control tree receives only coordinates as arguments; the kind of event and the Shift
    // state reach it through the root, so they must be set before the call.
    root->mr_Message = message;
    root->mr_KeyState = (event->modifiers() & Qt::ShiftModifier) ? SCK_SHIFT : 0;
    const QPoint pos = event->position().toPoint();
    SCtrlMouse(&root->mr_Ctrl, pos.x(), pos.y());
}

void MixerWindowWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Dispatch(SCM_LBUTTONDOWN, event);
    else if (event->button() == Qt::RightButton)
        Dispatch(SCM_RBUTTONDOWN, event);
}

// Only the left button reports its release; a right click acts on the press alone.
void MixerWindowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Dispatch(SCM_LBUTTONUP, event);
}

// Qt sends this in place of the second press, so the controls see down, up, double click, up.
void MixerWindowWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Dispatch(SCM_LBUTTONDBLCLK, event);
    else if (event->button() == Qt::RightButton)
        Dispatch(SCM_RBUTTONDBLCLK, event);
}

// Mouse tracking is off by default and the constructor leaves it so; moves then arrive only while
// a button is held.
void MixerWindowWidget::mouseMoveEvent(QMouseEvent* event)
{
    Dispatch(SCM_MOUSEMOVE, event);
}

void MixerWindowWidget::wheelEvent(QWheelEvent* event)
{
    MixerRoot* root = Root();
    ProjektChangeBatch step(ProjektChangeBatch::Kind::Mixer);
    // One notch is 120 units: 240 gives 2 steps, while 60 gives 0 and the event is left
    // unaccepted.
    const int steps = event->angleDelta().y() / 120;
    const QPoint pos = event->position().toPoint();
    if (root && steps && SCtrlWheel(root, pos.x(), pos.y(), steps))
        event->accept();
    else
        event->ignore();
}

void MixerWindowWidget::keyPressEvent(QKeyEvent* event)
{
    MixerRoot* root = Root();
    ProjektChangeBatch step;
    switch (event->key()) {
    case Qt::Key_Space:
        if (ProjektInfo* vip = GetMixerVip())
            PlayOrRecord(vip, 0);
        return;
    case Qt::Key_F1: OpenMixerTool(MIXER_TOOL_HELP, GetMixerVip(), -1); return;
    case Qt::Key_Up:
    case Qt::Key_Right:
        // The arrows step the control clicked last. When there is none to step, the key goes on to
        // the main frame like any other.
        if (root && SCtrlStepLastClicked(root, 1))
            return;
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        if (root && SCtrlStepLastClicked(root, -1))
            return;
        break;
    default: break;
    }
    // Every other key acts as if typed in the main frame.
    if (QWidget* owner = parentWidget()) {
        // sendEvent() returns only after the frame has handled the key, so a copy on the stack is
        // enough.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QCoreApplication::sendEvent(owner, &copy);
    }
}

void MixerWindowWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        if (MixerRoot* root = Root())
            root->mr_PartialUpdate = 0;
    QWidget::changeEvent(event);
}

void MixerWindowWidget::closeEvent(QCloseEvent* event)
{
    // The corner of the frame, as the window is placed by it when it opens again.
    const QRect g(frameGeometry().topLeft(), size());
    Settings.SmallMixerWindowLeft = int16_t(g.left());
    Settings.SmallMixerWindowTop = int16_t(g.top());
    Settings.SmallMixerWindowRight = int16_t(g.right() + 1);
    Settings.SmallMixerWindowBottom = int16_t(g.bottom() + 1);
    CloseValueEdit();
    // Root() would set the window and canvas pointers again, so the root is fetched directly. All
    // three pointers must go before the window is deleted, or the root would keep using a window
    // and an image that no longer exist.
    if (MixerRoot* root = GetMixerRoot(GetMixerVip())) {
        root->mr_Window = nullptr;
        root->mr_Canvas = nullptr;
        root->mr_Captured = nullptr;
    }
    TheWindow = nullptr;
    NotifyPartnersMidiCC(249, 2, 10);
    if (QWidget* owner = parentWidget())
        owner->activateWindow();
    event->accept();
}

void MixerWindowWidget::Close()
{
    close();
}

void MixerWindowWidget::ToScreen(int32_t* x, int32_t* y)
{
    const QPoint p = mapToGlobal(QPoint(*x, *y));
    *x = p.x();
    *y = p.y();
}

void MixerWindowWidget::ShowPlugInMenu(int32_t x, int32_t y, ProjektInfo* project, int32_t slot, int32_t kind)
{
    // The caller switches the slot on after the menu, and off again when it holds no chain.
    ShowMixerPlugInMenu(this, mapToGlobal(QPoint(x, y)), project, slot, kind);
}

// Kinds 1 to 3 edit the strip's track and need its mix record; kinds 4 to 6 edit the master and
// ignore the track. A missing record counts as a cancelled dialog.
void MixerWindowWidget::OpenSectionDialog(ProjektInfo* project, SampleInfo* track, int32_t kind)
{
    if (!IsVip(project))
        return;
    MixTrack* mt = track ? track->si_MixTrack : nullptr;
    MixTrack* pm = nullptr;
    // For a linked track the partner's record goes along to the dialog; it stays null when the
    // track is not linked or has no partner.
    if (mt && (mt->mt_Flags & MT_LINKED))
        if (SampleInfo* partner = GetPairPartner(project, track))
            pm = partner->si_MixTrack;
    int ok = 0;
    switch (kind) {
    case 1: ok = mt ? EditMixerEq(project, nullptr, mt, pm) : 0; break;
    case 2: ok = mt ? EditMixerEcho(&mt->mt_Echo, pm ? &pm->mt_Echo : nullptr) : 0; break;
    case 3: ok = mt ? EditMixerDynamics(project, &mt->mt_Dynamics, pm ? &pm->mt_Dynamics : nullptr) : 0; break;
    case 4: ok = project->pi_MixMaster ? EditMixerEq(project, project->pi_MixMaster, nullptr, nullptr) : 0; break;
    case 5: ok = project->pi_MixMaster ? RunMasterFilterDialog(project->pi_MixMaster) : 0; break;
    case 6: ok = project->pi_MixMaster ? RunEnhancerDialog(project, project->pi_MixMaster) : 0; break;
    default: break;
    }
    if (ok)
        RefreshVipMixer(project);
}

// Only the track settings use the project and index, so the F1 key can pass -1 for the index.
void MixerWindowWidget::OpenMixerTool(int32_t tool, ProjektInfo* project, int32_t index)
{
    switch (tool) {
    case MIXER_TOOL_PLAY_PARAMS: TogglePlayParamDialog(); break;
    case MIXER_TOOL_SCOPE: OpenScopeDialog(AfxGetMainWnd()); break;
    case MIXER_TOOL_AUX_DEVICES: OpenAuxDevicesDialog(AfxGetMainWnd()); break;
    case MIXER_TOOL_TRACK_SETTINGS: SendTrackSettingsCommand(project, index); break;
    case MIXER_TOOL_HELP:
        // The mixer window's help topic (context 131297); its short page when there is no help.
        if (!WinHelp(kMixerHelpContext, HELP_CONTEXT))
            GetUiBridge().MessageBox(MixerText(kIdsMixerHelp), MixerText(kIdsMixerTitle), 0, 0);
        break;
    default: break;
    }
}

// kind 1: the chain of the strip's track at `slot`; 2: the master's; 3: the AUX return `slot`.
void ShowMixerPlugInMenu(QWidget* window, QPoint at, ProjektInfo* project, int32_t slot, int32_t kind)
{
    if (!IsVip(project))
        return;
    // The address of the chain pointer is handed on, not the chain, so an empty slot can be passed
    // to the menu as well.
    DxChain** chain = nullptr;
    int32_t owner = 0;
    MixMaster* mm = project->pi_MixMaster;
    if (kind == 1) {
        if (MixTrack* mt = GetMixTrackPtr(project, slot)) {
            chain = &mt->mt_Chain;
            owner = DX_OWNER_TRACK;
        }
    } else if (mm && kind == 2) {
        chain = &mm->mm_MasterChain;
        owner = DX_OWNER_MASTER;
    } else if (mm && kind == 3) {
        // Slot 0 is the first AUX return; any other value selects the second.
        chain = slot == 0 ? &mm->mm_BusChain1 : &mm->mm_BusChain2;
        owner = DX_OWNER_BUS;
    }
    if (!chain)
        return;
    ShowPlugInMenu(window, at.x(), at.y(), chain, owner, project);
}

void MixerWindowWidget::OpenValueEdit(const SRect& box, const char* text)
{
    // There is at most one value field, so an earlier one goes first.
    CloseValueEdit();
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    m_edit->setFont(font);
    m_edit->setMaxLength(9);
    m_edit->setGeometry(box.left, box.top, box.right - box.left, box.bottom - box.top + 2);
    m_edit->setText(QString::fromUtf8(text).trimmed());
    m_edit->selectAll();
    m_edit->show();
    m_edit->setFocus();
    // textEdited reports only the user's typing, not setText(), so the text filled in above does
    // not count as a change.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& t) { OnEditText(t); });
    // The value has been applied with each keystroke, so Return only ends the editing. The control
    // is invalidated before mr_Edited is cleared, and the focus goes back to the window so that
    // its keys work again.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        MixerRoot* root = Root();
        CloseValueEdit();
        if (root) {
            InvalidateSCtrl(root->mr_Edited);
            root->mr_Edited = nullptr;
            root->mr_EditOpen = 0;
        }
        setFocus();
    });
}

// This can run from the field's own returnPressed signal, so the field is deleted later and not
// while it is still sending. The member is cleared first, so a nested call finds nothing to close.
void MixerWindowWidget::CloseValueEdit()
{
    if (!m_edit)
        return;
    QLineEdit* edit = m_edit;
    m_edit = nullptr;
    edit->hide();
    edit->deleteLater();
}

void MixerWindowWidget::OnEditText(const QString& text)
{
    MixerRoot* root = Root();
    SCtrl* c = root ? root->mr_Edited : nullptr;
    if (!c)
        return;
    bool ok = false;
    const double v = text.left(9).trimmed().toDouble(&ok);
    // Typing 0.75 applies 0, 0.7 and 0.75 in turn. An empty text, 1.5 or 0,5 with a comma is
    // ignored and the last valid value stays.
    if (!ok || v < 0.0 || v > 1.0)
        return;
    c->sc_Value = v;
    // A typed value changes the mix parameter as the control would.
    SCtrlChanged(c);
    InvalidateSCtrl(c);
}

// Returns the window that is already open, or null; opening is the work of ToggleMixerWindow().
MixerWindowWidget* OpenMixerWindow()
{
    return TheWindow;
}

MixerWindowOps* ShownMixerWindow()
{
    return TheWindow;
}

void ToggleMixerWindow(ProjektInfo* project, QWidget* owner)
{
    if (!IsVip(project) || !GetVipMixer(project))
        return;
    // The project's mixer must be current before a window is created, because the constructor
    // takes its size from the current root.
    MixerRoot* root = MakeMixerCurrent(project);
    if (TheWindow) {
        TheWindow->close();
        // closeEvent() detaches only the root of the mixer's current project, so this project's
        // root is cleared here as well.
        root->mr_Window = nullptr;
        return;
    }
    if (!GetMixerVip())
        SetMixerVip(project);
    // The window deletes itself when it is closed, so nobody here keeps or frees the pointer.
    auto* window = new MixerWindowWidget(owner);
    const QPoint stored(Settings.SmallMixerWindowLeft, Settings.SmallMixerWindowTop);
    ShowToolWindow(window, &stored);
    NotifyPartnersMidiCC(249, 3, 10);
}

void InitMixerSkins()
{
    // The folder is passed with its closing slash.
    const std::string folder = (GetResourceFolder() + QStringLiteral("/bitmaps/")).toStdString();
    InitSkinPath(folder.c_str());
}
