/*
 * Builds dialogs from templates as Qt widgets and moves values between those widgets and program
 * variables. BuildControls creates the widgets once, before OnInitDialog, and connects their
 * signals to OnControl, which picks the OK, Cancel or help handling or the command map. UpdateData
 * runs DoDataExchange with a CDataExchange that carries the direction and the failure flag; DDX
 * functions copy a value and DDV functions check it afterwards. The first failure makes the
 * exchange functions after it return at once, and OnOK then leaves the dialog open.
 */
#include "platform/ui/Dialog.h"
#include "platform/CommandIds.h"

#include "platform/ui/Help.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Dialog units

QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics fm(font);
    // The average width of the 52 letters, rounded, as the platform computes its base unit.
    const int total = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // total / 26 is twice the average, and adding 1 before halving rounds it: a total of 338 gives
    // 13, then 14 / 2 = 7 for an average of 6.5. The lower bound of 1 keeps the later mapping from
    // collapsing to nothing.
    const int baseX = std::max(1, (total / 26 + 1) / 2);
    const int baseY = std::max(1, fm.height());
    return QSize(baseX, baseY);
}

// Maps the edges and takes the size from their difference, so controls that touch in the template
// still touch in pixels. With a base width of 7, x 3 and width 3 give the edges 5 and 11 (5.25 and
// 10.5 rounded), thus a width of 6.
QRect MapDialogRect(const QRect& r, const QSize& base)
{
    // MulDiv rounding, as the platform maps each edge.
    auto mx = [&](int v) { return static_cast<int>(std::lround(v * base.width() / 4.0)); };
    auto my = [&](int v) { return static_cast<int>(std::lround(v * base.height() / 8.0)); };
    const int left = mx(r.left());
    const int top = my(r.top());
    const int right = mx(r.left() + r.width());
    const int bottom = my(r.top() + r.height());
    return QRect(left, top, right - left, bottom - top);
}


namespace {

constexpr const char* kHelpButtonProperty = "zubHelpButton";

// "&Hilfe", "Hilfe...": the caption of a dialog's help button.
bool IsHelpCaption(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.trimmed().startsWith(QStringLiteral("Hilfe"));
}

// Relies on the mark BuildControls sets, so a button whose caption changes later is still
// recognised. A null widget is no help button.
bool IsHelpButton(const QWidget* w)
{
    return w && w->property(kHelpButtonProperty).toBool();
}

// The width a one-line control needs to show its whole text, or 0 when it has no such text.
int TextWidthNeeded(DlgControl kind, QWidget* w)
{
    const QFontMetrics fm(w->font());
    // The mnemonic ampersand is not drawn as a character, so it must not count towards the width.
    auto plain = [](QString t) { return t.remove(QLatin1Char('&')); };
    switch (kind) {
    case DlgControl::PushButton:
    case DlgControl::DefPushButton: {
        const auto* b = static_cast<QPushButton*>(w);
        if (b->text().isEmpty())
            return 0;
        const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        return fm.horizontalAdvance(plain(b->text())) + 2 * margin + 2 * frame;
    }
    case DlgControl::CheckBox:
    case DlgControl::RadioButton:
        // The size hint includes the check or radio mark and its spacing, which the text width
        // alone would miss.
        return static_cast<QAbstractButton*>(w)->text().isEmpty() ? 0 : w->sizeHint().width();
    case DlgControl::Label:
    case DlgControl::LabelCenter:
    case DlgControl::LabelRight: {
        const auto* l = static_cast<QLabel*>(w);
        // A label that wraps or has line breaks spreads over several lines, so a one-line width
        // says nothing about it; 0 makes it count as fitting.
        if (l->wordWrap() || l->text().isEmpty() || l->text().contains(QLatin1Char('\n')))
            return 0;
        return fm.horizontalAdvance(l->text()) + 1;
    }
    default:
        return 0;
    }
}

} // namespace

// The templates were laid out for a narrower font and flatter buttons than this desktop's: a
// control whose text does not fit first grows into free room beside it (to the left for
// right-aligned labels), never over another control; one with nothing beside it may widen the
// dialog. What still does not fit is drawn in a smaller font, so no text is cut. Returns the
// dialog's width afterwards.
int FitControlTexts(const std::vector<std::pair<DlgControl, QWidget*>>& controls, int dialogWidth)
{
    int width = dialogWidth;
    for (const auto& [kind, w] : controls) {
        const int needed = TextWidthNeeded(kind, w);
        // Geometries are read as they stand now, so a control widened earlier in the list already
        // limits the ones after it.
        QRect r = w->geometry();
        if (needed <= r.width())
            continue;
        // A right-aligned label keeps its right edge, next to the field it names, and grows to the
        // left.
        const bool leftward = kind == DlgControl::LabelRight;
        int limit = leftward ? 2 : INT_MAX;
        for (const auto& [otherKind, other] : controls) {
            // A group box surrounds other controls and would block all growth, and a hidden
            // control takes no visible room. isHidden is used because isVisible is false for every
            // child until the dialog itself is shown.
            if (other == w || otherKind == DlgControl::GroupBox || other->isHidden())
                continue;
            const QRect o = other->geometry();
            // Controls wholly above or below share no line with this one and cannot be run over.
            if (o.bottom() < r.top() || o.top() > r.bottom())
                continue;
            // Keeps the nearest neighbour on the growing side, less a gap of 2 pixels.
            if (!leftward && o.left() > r.left() && o.left() - 2 < limit)
                limit = o.left() - 2;
            if (leftward && o.right() < r.right() && o.right() + 2 > limit)
                limit = o.right() + 2;
        }
        if (!leftward) {
            // Never narrower than before. A control at x 10, 40 wide and needing 70, with a
            // neighbour at x 64, has the limit 62 and becomes 52 wide; the font below has to make
            // up the rest.
            r.setWidth(std::max(r.width(), std::min(needed, limit - r.left())));
            // Asks for a margin of about 8 pixels to the right of the control, which is how a
            // control without a neighbour widens the dialog.
            width = std::max(width, r.right() + 8);
        } else {
            // r.right() + 1 - needed is the left edge that gives exactly the needed width: right
            // 99 and needed 40 give 60.
            r.setLeft(std::min(r.left(), std::max(r.right() + 1 - needed, limit)));
        }
        w->setGeometry(r);
        if (needed <= r.width())
            continue;
        QFont f = w->font();
        // A font set in pixels reports a point size of -1, so its pixel size is used instead.
        const qreal size = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize();
        // Goes down in half steps to 70 percent of the size but not below 6, and stops at the
        // first size that fits. From 9 it tries 8.5 down to 6.5, as the floor is 6.3.
        for (qreal s = size - 0.5; s >= std::max<qreal>(6.0, size * 0.7); s -= 0.5) {
            if (f.pointSizeF() > 0)
                f.setPointSizeF(s);
            else
                f.setPixelSize(static_cast<int>(s));
            w->setFont(f);
            if (TextWidthNeeded(kind, w) <= r.width())
                break;
        }
    }
    return width;
}

// ---------------------------------------------------------------------------------------------
// CDialog

CDialog::CDialog(const DialogTemplate& tmpl, CWnd* parent)
    : QDialog(parent ? parent->GetSafeHwnd() : (AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr)),
      CWnd(this), m_template(tmpl), m_pParentWnd(parent)
{
    QFont f = QApplication::font();
    if (tmpl.pointSize > 0)
        f.setPointSize(tmpl.pointSize);
    setFont(f);
    // The units must come from the font the controls will use, or the template's rectangles would
    // not match their texts.
    m_baseUnits = DialogBaseUnits(f);
    setWindowTitle(tmpl.caption);
    Qt::WindowFlags flags = windowFlags() & ~Qt::WindowContextHelpButtonHint;
    if (tmpl.style & DLG_TOOLWINDOW)
        flags |= Qt::Tool;
    setWindowFlags(flags);
    // F1 asks for the dialog's page, as its Help button does.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // F1 counts while the focus is anywhere inside this dialog, and leaves other windows alone.
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [this] { OnHelp(); });
}

CDialog::~CDialog() = default;

QRect CDialog::MapDialogRect(const QRect& r) const
{
    // The qualification is needed: the member hides the free function of the same name, and a
    // plain call would look only at the member.
    return ::MapDialogRect(r, m_baseUnits);
}

// Turns the template's items into child widgets in template order, each wired to OnControl with
// its id, then fits the texts. DoModal and Create both call it before OnInitDialog, which needs
// the controls to exist.
void CDialog::BuildControls()
{
    // A dialog shown a second time keeps its widgets and their contents; building again would
    // double them.
    if (m_bCreated)
        return;
    m_bCreated = true;
    const QRect client = MapDialogRect(QRect(0, 0, m_template.cx, m_template.cy));
    if (m_template.style & DLG_RESIZABLE)
        resize(client.size());
    else
        setFixedSize(client.size());
    QButtonGroup* group = nullptr;
    std::vector<std::pair<DlgControl, QWidget*>> built;
    for (const DlgItem& item : m_template.items) {
        QWidget* w = nullptr;
        const int id = item.id;
        switch (item.kind) {
        case DlgControl::Label:
        case DlgControl::LabelCenter:
        case DlgControl::LabelRight: {
            auto* l = new QLabel(item.text, this);
            // A label wraps only if its template height has room for more than one line. With a
            // base height of 16, a cy of 8 maps to 16 and stays on one line, while 16 maps to 32
            // and wraps.
            l->setWordWrap(MapDialogRect(QRect(0, 0, 0, item.cy)).height() > m_baseUnits.height() + 2);
            l->setAlignment((item.kind == DlgControl::LabelCenter ? Qt::AlignHCenter
                             : item.kind == DlgControl::LabelRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
            w = l;
            break;
        }
        case DlgControl::Frame: {
            auto* f = new QFrame(this);
            f->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            w = f;
            break;
        }
        case DlgControl::PushButton:
        case DlgControl::DefPushButton: {
            auto* b = new QPushButton(item.text, this);
            // Qt makes push buttons in a dialog auto-default, so whichever has the focus would
            // take Enter; here only the template's default button is marked.
            b->setAutoDefault(false);
            if (item.kind == DlgControl::DefPushButton)
                b->setDefault(true);
            connect(b, &QPushButton::clicked, this, [this, id] { OnControl(id, BN_CLICKED); });
            // A dialog's help button opens its page, whatever its id: older templates give it
            // an id of their own and grey it. Without a help book a Help button that did
            // nothing would pretend: it is greyed.
            if (id == static_cast<int>(ID_HELP) || IsHelpCaption(item.text)) {
                b->setProperty(kHelpButtonProperty, true);
                if (!HelpAvailable())
                    b->setEnabled(false);
            }
            w = b;
            break;
        }
        case DlgControl::CheckBox: {
            auto* c = new QCheckBox(item.text, this);
            connect(c, &QCheckBox::clicked, this, [this, id] { OnControl(id, BN_CLICKED); });
            w = c;
            break;
        }
        case DlgControl::RadioButton: {
            auto* r = new QRadioButton(item.text, this);
            // Consecutive radio buttons share a group until one carries DS_GROUP. Five buttons
            // with the flag on the first and fourth form groups of three and two, and each group
            // allows one choice.
            if (!group || (item.style & DS_GROUP)) {
                group = new QButtonGroup(this);
                m_radioGroups.push_back(group);
            }
            group->addButton(r);
            connect(r, &QRadioButton::clicked, this, [this, id] { OnControl(id, BN_CLICKED); });
            w = r;
            break;
        }
        case DlgControl::GroupBox: {
            auto* g = new QGroupBox(item.text, this);
            w = g;
            break;
        }
        case DlgControl::Edit: {
            auto* e = new QLineEdit(item.text, this);
            e->setReadOnly(item.style & DS_READONLY);
            if (item.style & DS_PASSWORD)
                e->setEchoMode(QLineEdit::Password);
            // textEdited reports only the user's typing, so filling the field through
            // SetDlgItemText sends no EN_CHANGE.
            connect(e, &QLineEdit::textEdited, this, [this, id] { OnControl(id, EN_CHANGE); });
            connect(e, &QLineEdit::editingFinished, this, [this, id] { OnControl(id, EN_KILLFOCUS); });
            w = e;
            break;
        }
        case DlgControl::EditMultiLine: {
            auto* e = new QPlainTextEdit(item.text, this);
            e->setReadOnly(item.style & DS_READONLY);
            // This signal also fires when the program sets the text, unlike the one of the
            // single-line field, so handlers may run during UpdateData(false).
            connect(e, &QPlainTextEdit::textChanged, this, [this, id] { OnControl(id, EN_CHANGE); });
            w = e;
            break;
        }
        case DlgControl::ComboDropDown:
        case DlgControl::ComboDropList: {
            auto* c = new QComboBox(this);
            c->setEditable(item.kind == DlgControl::ComboDropDown);
            // A choice made with the mouse or the keys both changes the selection and ends it, so
            // handlers of either notification hear of it.
            connect(c, &QComboBox::activated, this, [this, id] {
                // The first handler may destroy the dialog; the guarded pointer then becomes null
                // and the second notification is left out.
                const QPointer<CDialog> alive(this);
                OnControl(id, CBN_SELCHANGE);
                if (alive)
                    OnControl(id, CBN_SELENDOK);
            });
            if (c->isEditable())
                connect(c, &QComboBox::editTextChanged, this, [this, id] { OnControl(id, CBN_EDITCHANGE); });
            w = c;
            // The template's height includes the dropped list; the box itself is one line.
            break;
        }
        case DlgControl::ListBox: {
            auto* l = new QListWidget(this);
            if (item.style & DS_SORT)
                l->setSortingEnabled(true);
            // A list of several choices tells every change of its selection (a Ctrl+click on the
            // current row changes the selection but not the current row); one of one choice
            // tells a new current row.
            if (item.style & DS_MULTISEL) {
                l->setSelectionMode(QAbstractItemView::ExtendedSelection);
                connect(l, &QListWidget::itemSelectionChanged, this, [this, id] { OnControl(id, LBN_SELCHANGE); });
            } else {
                // Also fires when the program changes the current row, so a handler may run while
                // the list is being filled.
                connect(l, &QListWidget::currentRowChanged, this, [this, id] { OnControl(id, LBN_SELCHANGE); });
            }
            connect(l, &QListWidget::itemDoubleClicked, this, [this, id] { OnControl(id, LBN_DBLCLK); });
            w = l;
            break;
        }
        case DlgControl::ScrollBarVert:
        case DlgControl::ScrollBarHorz:
        case DlgControl::SliderVert:
        case DlgControl::SliderHorz: {
            const bool vertical = item.kind == DlgControl::ScrollBarVert || item.kind == DlgControl::SliderVert;
            QAbstractSlider* s;
            if (item.kind == DlgControl::ScrollBarVert || item.kind == DlgControl::ScrollBarHorz)
                s = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, this);
            else
                s = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, this);
            s->setPageStep(10);
            connect(s, &QAbstractSlider::actionTriggered, this,
                    [this, s, vertical](int action) { OnScrollAction(s, action, vertical); });
            // The end of a drag is reported as two calls: the final position first, then the end
            // of scrolling, whose position is always 0.
            connect(s, &QAbstractSlider::sliderReleased, this, [this, s, vertical] {
                if (vertical) {
                    OnVScroll(SB_THUMBPOSITION, s->sliderPosition(), s);
                    OnVScroll(SB_ENDSCROLL, 0, s);
                } else {
                    OnHScroll(SB_THUMBPOSITION, s->sliderPosition(), s);
                    OnHScroll(SB_ENDSCROLL, 0, s);
                }
            });
            w = s;
            break;
        }
        case DlgControl::Progress:
            w = new QProgressBar(this);
            static_cast<QProgressBar*>(w)->setTextVisible(false);
            break;
        case DlgControl::Custom:
            w = new QWidget(this);
            break;
        }
        QRect r = MapDialogRect(QRect(item.x, item.y, item.cx, item.cy));
        // The mapped height is an upper bound; the size hint cuts it down to the closed box.
        if (item.kind == DlgControl::ComboDropDown || item.kind == DlgControl::ComboDropList)
            r.setHeight(std::min(r.height(), w->sizeHint().height()));
        w->setGeometry(r);
        // A help button greyed by its template opens its page once there is a help book.
        if ((item.style & DS_DISABLED) && !(IsHelpButton(w) && HelpAvailable()))
            w->setEnabled(false);
        if (item.style & DS_HIDDEN)
            w->hide();
        // A group box may come after the controls it frames; at the bottom of the stack it cannot
        // cover them or take their clicks.
        if (item.kind == DlgControl::GroupBox)
            w->lower();
        // Negative ids cannot be looked up, and if an id occurs twice GetDlgItem finds the first
        // control with it.
        if (id >= 0 && !m_controls.count(id))
            m_controls[id] = w;
        w->setProperty("zubCtrlId", id);
        built.emplace_back(item.kind, w);
    }
    // Runs after all controls exist, since the free room beside one depends on the others. Only
    // the width can grow.
    const int width = FitControlTexts(built, client.width());
    if (width > client.width()) {
        if (m_template.style & DLG_RESIZABLE)
            resize(width, client.height());
        else
            setFixedSize(width, client.height());
    }
}

// Translates Qt's slider action into the platform's scroll code and hands it on with the new
// position. The codes are the same for both directions; which of the two handlers is called tells
// them apart. Actions without a counterpart are dropped.
void CDialog::OnScrollAction(QAbstractSlider* bar, int action, bool vertical)
{
    int code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    // The platform's scroll bar does not move by itself: the handler sets the position. Qt has
    // moved the slider already; the handler's SetScrollPos (setSliderPosition) wins.
    const int pos = bar->sliderPosition();
    if (vertical)
        OnVScroll(code, pos, bar);
    else
        OnHScroll(code, pos, bar);
}

void CDialog::OnVScroll(int, int, QAbstractSlider*)
{
}

void CDialog::OnHScroll(int, int, QAbstractSlider*)
{
}

// The help context is the template's id moved up by HID_BASE_RESOURCE, so each template id has its
// own page number.
void CDialog::OnHelp()
{
    WinHelp(HID_BASE_RESOURCE + m_template.id, HELP_CONTEXT);
}

// All control notifications come through here, as do accept and reject. OK and Cancel ask the
// dialog's own map first and fall back to the virtual methods, so they never travel on to the
// application.
void CDialog::OnControl(int id, int code)
{
    if (id == IDOK && code == BN_CLICKED) {
        if (!DispatchOwnMap(IDOK, BN_CLICKED, nullptr, false))
            OnOK();
        return;
    }
    if (id == IDCANCEL && code == BN_CLICKED) {
        if (!DispatchOwnMap(IDCANCEL, BN_CLICKED, nullptr, false))
            OnCancel();
        return;
    }
    // Controls with a negative id have no usable command number, so their notifications end here.
    if (id < 0)
        return;
    // "&Hilfe" opens the dialog's page, whatever the dialog's own map says of it.
    if (code == BN_CLICKED && IsHelpButton(GetDlgItem(id))) {
        OnHelp();
        return;
    }
    // A click is a command and may be answered by the application too. Other codes stay in the
    // dialog's own map, where the id shows which kind of control a code such as 1 came from.
    if (code == BN_CLICKED)
        OnCmdMsg(static_cast<unsigned>(id), CN_COMMAND, nullptr, false);
    else
        DispatchOwnMap(static_cast<unsigned>(id), code, nullptr, false);
}

// Builds, places and initialises the dialog before it runs the event loop. The result is cleared
// first, so that a value left from an earlier run is not taken for an end inside OnInitDialog.
int CDialog::DoModal()
{
    BuildControls();
    m_nModalResult = 0;
    // Over the owner, as the program's dialogs are placed.
    CenterWindow(parentWidget());
    // True asks for the default focus; an override that has set the focus itself returns false.
    if (OnInitDialog()) {
        // First control that takes the focus, as the platform gives it.
        focusNextChild();
    }
    if (m_nModalResult != 0) // ended inside OnInitDialog
        return m_nModalResult;
    setModal(true);
    const int r = exec();
    // EndDialog leaves its result in m_nModalResult; if that is 0, the value from exec is
    // returned.
    return m_nModalResult ? m_nModalResult : r;
}

bool CDialog::Create(CWnd* parent)
{
    // The flags are passed again because setParent without them would turn the dialog into a child
    // embedded in the parent. A null parent keeps the owner chosen by the constructor.
    if (parent && parent->GetSafeHwnd() != parentWidget())
        setParent(parent->GetSafeHwnd(), windowFlags());
    m_pParentWnd = parent;
    BuildControls();
    OnInitDialog();
    if (m_template.style & DLG_VISIBLE)
        show();
    return true;
}

void CDialog::EndDialog(int result)
{
    // Stored before done, because inside OnInitDialog no event loop is running yet and DoModal can
    // learn of the end only from this member.
    m_nModalResult = result;
    QDialog::done(result);
}

void CDialog::DestroyWindow()
{
    hide();
    // Comes last, so no member of the dialog is used after it.
    PostNcDestroy();
}

// Fills the controls from the variables. An override normally calls this once its own lists and
// ranges are set up, as the exchange can select only what exists.
bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::OnOK()
{
    // On failure the message has been shown and the focus set by the exchange, so the dialog
    // simply stays open.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

// One call moves data in one direction: false fills the controls, true reads and checks them.
// Variables read before a failure keep their new values, as nothing is rolled back.
bool CDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

// Qt calls this for Escape and for closing the window. It takes the Cancel button's path, so an
// IDCANCEL entry or an OnCancel override sees these as well. EndDialog uses done and so does not
// come back here.
void CDialog::reject()
{
    OnControl(IDCANCEL, BN_CLICKED);
}

void CDialog::accept()
{
    OnControl(IDOK, BN_CLICKED);
}

// The route of a dialog is its own tables, then the application. Control notifications and
// refusals stop at the dialog.
bool CDialog::OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly)
{
    if (CCmdTarget::OnCmdMsg(id, code, ui, probeOnly))
        return true;
    if (code != CN_COMMAND && code != CN_UPDATE_COMMAND_UI)
        return false;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, ui, probeOnly);
}

QWidget* CDialog::GetDlgItem(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// The control's type decides which property counts as its text; the button case covers push, check
// and radio buttons. An unknown id makes every cast fail and nothing happens, and a combo box
// without an edit field ignores the call.
void CDialog::SetDlgItemText(int id, const QString& text)
{
    QWidget* w = GetDlgItem(id);
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable())
            c->setEditText(text);
    } else if (w)
        w->setWindowTitle(text);
}

QString CDialog::GetDlgItemText(int id) const
{
    QWidget* w = GetDlgItem(id);
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    // For a list the text is that of the current row, and empty when there is none.
    if (auto* l = qobject_cast<QListWidget*>(w))
        return l->currentItem() ? l->currentItem()->text() : QString();
    return QString();
}

void CDialog::SetDlgItemInt(int id, int value, bool isSigned)
{
    // Unsigned output reinterprets the bits, so -1 appears as 4294967295.
    SetDlgItemText(id, isSigned ? QString::number(value) : QString::number(static_cast<unsigned>(value)));
}

// Returns 0 for text that is not a number, so only ok can tell a typed 0 from a failure.
int CDialog::GetDlgItemInt(int id, bool* ok, bool isSigned) const
{
    bool good = false;
    const QString t = GetDlgItemText(id).trimmed();
    int v = isSigned ? t.toInt(&good) : static_cast<int>(t.toUInt(&good));
    if (ok)
        *ok = good;
    return good ? v : 0;
}

void CDialog::CheckDlgButton(int id, int check)
{
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
        // Buttons that are not checkable ignore setChecked, so this comes first. Any check value
        // but 0 counts as checked, the indeterminate 2 included.
        b->setCheckable(true);
        b->setChecked(check != 0);
    }
}

int CDialog::IsDlgButtonChecked(int id) const
{
    auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    return b && b->isChecked() ? 1 : 0;
}

// Goes through the whole id range and checks only checkId; ids that are no buttons are skipped. If
// checkId lies outside the range, every button in it ends up unchecked.
void CDialog::CheckRadioButton(int firstId, int lastId, int checkId)
{
    for (int id = firstId; id <= lastId; ++id)
        if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
            // Unchecking inside an exclusive group needs the group's exclusivity off a moment.
            QButtonGroup* g = b->group();
            const bool exclusive = g && g->exclusive();
            if (g)
                g->setExclusive(false);
            b->setChecked(id == checkId);
            if (g)
                g->setExclusive(exclusive);
        }
}

// Returns the first checked id in the range, or 0 when none is checked.
int CDialog::GetCheckedRadioButton(int firstId, int lastId) const
{
    for (int id = firstId; id <= lastId; ++id)
        if (IsDlgButtonChecked(id))
            return id;
    return 0;
}

void CDialog::EnableDlgItem(int id, bool enable)
{
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(enable);
}

void CDialog::ShowDlgItem(int id, bool show)
{
    if (QWidget* w = GetDlgItem(id))
        w->setVisible(show);
}

// This getter and the three below return null both for an unknown id and for a control of another
// type.
QComboBox* CDialog::GetComboBox(int id) const { return qobject_cast<QComboBox*>(GetDlgItem(id)); }
QListWidget* CDialog::GetListBox(int id) const { return qobject_cast<QListWidget*>(GetDlgItem(id)); }
QScrollBar* CDialog::GetScrollBar(int id) const { return qobject_cast<QScrollBar*>(GetDlgItem(id)); }
QProgressBar* CDialog::GetProgressBar(int id) const { return qobject_cast<QProgressBar*>(GetDlgItem(id)); }

// ---------------------------------------------------------------------------------------------
// Data exchange

void CDataExchange::Fail()
{
    // The flag stops the remaining exchange functions. The focus goes to the control named by the
    // latest PrepareCtrl, with its text selected so that typing replaces it.
    m_bFailed = true;
    if (QWidget* w = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
        w->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->selectAll();
    }
}

// Has to run before a value is checked, because Fail finds the control to focus through the id
// stored here.
QWidget* CDataExchange::PrepareCtrl(int id)
{
    m_idLastControl = id;
    return m_pDlgWnd->GetDlgItem(id);
}

namespace {

// The program's string resource takes precedence over the built-in text.
QString Message(unsigned id, const char* fallback)
{
    const QString s = LoadResString(id);
    return s.isEmpty() ? QString::fromUtf8(fallback) : s;
}

// Fills the limits into %1 and %2, so 1 and 10 read "zwischen 1 und 10". The message comes first
// and Fail after it, so the focus ends on the faulty control.
void ShowParseError(CDataExchange* dx, unsigned id, const char* fallback,
                    const QString& a1 = QString(), const QString& a2 = QString())
{
    QString text = Message(id, fallback);
    text.replace("%1", a1).replace("%2", a2);
    dx->m_pDlgWnd->MessageBox(text, QString(), MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}

constexpr const char* kParseInt = "Geben Sie bitte eine ganze Zahl ein.";
constexpr const char* kParseReal = "Geben Sie bitte eine Zahl ein.";
constexpr const char* kParseIntRange = "Geben Sie bitte eine ganze Zahl zwischen %1 und %2 ein.";
constexpr const char* kParseRealRange = "Geben Sie bitte eine Zahl zwischen %1 und %2 ein.";
constexpr const char* kParseStringSize = "Geben Sie bitte nicht mehr als %1 Zeichen ein.";

// The platform's number scan: leading and trailing blanks allowed, nothing else after the
// number, and a value that does not fit is refused.
bool ParseLong(const QString& text, long long& out)
{
    const QByteArray b = text.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number.
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(b.constData(), &end, 10);
    // end must have reached the end of the text, which refuses "12a" as a whole where only 12 was
    // read.
    return errno == 0 && end && *end == 0;
}

bool ParseDouble(const QString& text, double& out)
{
    QByteArray b = text.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    // German users type a decimal comma.
    b.replace(',', '.');
    errno = 0;
    char* end = nullptr;
    out = std::strtod(b.constData(), &end);
    // strtod also accepts words such as "inf" and "nan"; the last test refuses them.
    return errno == 0 && end && *end == 0 && std::isfinite(out);
}

// Shared by the integer overloads, with lo and hi as the limits of T. For an int, 3000000000
// parses but lies above hi, so the message appears and value keeps its old content; without the
// limits the cast would change the number.
template <typename T>
void TextInteger(CDataExchange* dx, int id, T& value, long long lo, long long hi)
{
    if (dx->m_bFailed)
        return;
    dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, QString::number(value));
        return;
    }
    long long v = 0;
    if (!ParseLong(dx->m_pDlgWnd->GetDlgItemText(id), v) || v < lo || v > hi) {
        ShowParseError(dx, AFX_IDP_PARSE_INT, kParseInt);
        return;
    }
    value = static_cast<T>(v);
}

template <typename T>
void TextReal(CDataExchange* dx, int id, T& value)
{
    if (dx->m_bFailed)
        return;
    dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        // Shows only the digits the type can hold: a float 0.1 appears as 0.1, where 15 digits
        // would give 0.100000001490116.
        dx->m_pDlgWnd->SetDlgItemText(id, QString::number(static_cast<double>(value), 'g', std::is_same_v<T, float> ? 6 : 15));
        return;
    }
    double v = 0;
    if (!ParseDouble(dx->m_pDlgWnd->GetDlgItemText(id), v)) {
        ShowParseError(dx, AFX_IDP_PARSE_REAL, kParseReal);
        return;
    }
    value = static_cast<T>(v);
}

} // namespace

void DDX_Text(CDataExchange* dx, int id, int& value) { TextInteger(dx, id, value, INT_MIN, INT_MAX); }
void DDX_Text(CDataExchange* dx, int id, long& value) { TextInteger(dx, id, value, LONG_MIN, LONG_MAX); }
// The lower limit of 0 refuses a typed minus value instead of letting it wrap to a large number.
void DDX_Text(CDataExchange* dx, int id, unsigned& value) { TextInteger(dx, id, value, 0, UINT_MAX); }
void DDX_Text(CDataExchange* dx, int id, double& value) { TextReal(dx, id, value); }
void DDX_Text(CDataExchange* dx, int id, float& value) { TextReal(dx, id, value); }

void DDX_Text(CDataExchange* dx, int id, QString& value)
{
    if (dx->m_bFailed)
        return;
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = dx->m_pDlgWnd->GetDlgItemText(id);
    else
        dx->m_pDlgWnd->SetDlgItemText(id, value);
}

// Exchanges UTF-8 text with a fixed buffer of size bytes, terminator included. A null buffer or a
// size below 1 is ignored.
void DDX_Text(CDataExchange* dx, int id, char* buffer, int size)
{
    if (dx->m_bFailed || !buffer || size <= 0)
        return;
    dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        // strnlen stops at size, so a buffer without a terminator is not read past its end.
        dx->m_pDlgWnd->SetDlgItemText(id, QString::fromUtf8(buffer, static_cast<int>(strnlen(buffer, static_cast<size_t>(size)))));
        return;
    }
    QByteArray b = dx->m_pDlgWnd->GetDlgItemText(id).toUtf8();
    // Cut at a character boundary so the buffer holds valid UTF-8.
    int n = std::min<int>(static_cast<int>(b.size()), size - 1);
    // Steps back while the first byte left out is a continuation byte. "aäö" has 5 bytes; with
    // size 5, n starts at 4, which would split the last letter, so it becomes 3 and "aä" is
    // stored.
    while (n > 0 && n < b.size() && (static_cast<unsigned char>(b[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, b.constData(), static_cast<size_t>(n));
    buffer[n] = 0;
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    if (dx->m_bFailed)
        return;
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = dx->m_pDlgWnd->IsDlgButtonChecked(id);
    else
        dx->m_pDlgWnd->CheckDlgButton(id, value);
}

// The id is that of a button in the group, and value is a position in the group, counted from 0 in
// the order the buttons were added. No checked button reads as -1.
void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    if (dx->m_bFailed)
        return;
    auto* first = qobject_cast<QAbstractButton*>(dx->PrepareCtrl(id));
    if (!first || !first->group())
        return;
    const QList<QAbstractButton*> buttons = first->group()->buttons();
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                value = i;
    } else {
        QButtonGroup* g = first->group();
        // An exclusive group does not let its checked button be cleared, so a value of -1 could
        // not empty it; exclusivity returns after the loop.
        g->setExclusive(false);
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setChecked(i == value);
        g->setExclusive(true);
    }
}

// -1 stands for no selection in both directions. The entries must be in the box before the index
// is set.
void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
    if (dx->m_bFailed)
        return;
    auto* c = qobject_cast<QComboBox*>(dx->PrepareCtrl(id));
    if (!c)
        return;
    if (dx->m_bSaveAndValidate)
        index = c->currentIndex();
    else
        c->setCurrentIndex(index);
}

void DDX_CBString(CDataExchange* dx, int id, QString& value)
{
    if (dx->m_bFailed)
        return;
    auto* c = qobject_cast<QComboBox*>(dx->PrepareCtrl(id));
    if (!c)
        return;
    if (dx->m_bSaveAndValidate) {
        value = c->currentText();
    } else if (c->isEditable()) {
        c->setEditText(value);
    } else {
        // The first entry that begins with the text, as the platform's select-string does.
        for (int i = 0; i < c->count(); ++i)
            if (c->itemText(i).startsWith(value, Qt::CaseInsensitive)) {
                // Without a match the loop ends and the present selection stays.
                c->setCurrentIndex(i);
                break;
            }
    }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index)
{
    if (dx->m_bFailed)
        return;
    auto* l = qobject_cast<QListWidget*>(dx->PrepareCtrl(id));
    if (!l)
        return;
    // Here too -1 stands for no current row, both read and written.
    if (dx->m_bSaveAndValidate)
        index = l->currentRow();
    else
        l->setCurrentRow(index);
}

void DDX_Scroll(CDataExchange* dx, int id, int& value)
{
    if (dx->m_bFailed)
        return;
    auto* s = qobject_cast<QAbstractSlider*>(dx->PrepareCtrl(id));
    if (!s)
        return;
    if (dx->m_bSaveAndValidate)
        value = s->sliderPosition();
    else {
        // Qt limits both values to the slider's range, so the range has to be set before
        // UpdateData(false) runs.
        s->setSliderPosition(value);
        s->setValue(value);
    }
}

void DDX_Slider(CDataExchange* dx, int id, int& value)
{
    DDX_Scroll(dx, id, value);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal)
{
    DDV_MinMaxLong(dx, value, minVal, maxVal);
}

// Checks only when data is read from the controls, and both limits are allowed values. It belongs
// directly after the DDX call for the same control, since Fail focuses the control prepared last;
// the variable already holds the refused value by then.
void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal)
{
    if (dx->m_bFailed || !dx->m_bSaveAndValidate)
        return;
    if (value < minVal || value > maxVal)
        ShowParseError(dx, AFX_IDP_PARSE_INT_RANGE, kParseIntRange, QString::number(minVal), QString::number(maxVal));
}

// Compares as unsigned instead of passing the values on as long, which on platforms with a 32-bit
// long could not hold the upper half of the range.
void DDV_MinMaxUInt(CDataExchange* dx, unsigned value, unsigned minVal, unsigned maxVal)
{
    if (dx->m_bFailed || !dx->m_bSaveAndValidate)
        return;
    if (value < minVal || value > maxVal)
        ShowParseError(dx, AFX_IDP_PARSE_INT_RANGE, kParseIntRange, QString::number(minVal), QString::number(maxVal));
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal)
{
    if (dx->m_bFailed || !dx->m_bSaveAndValidate)
        return;
    if (value < minVal || value > maxVal)
        ShowParseError(dx, AFX_IDP_PARSE_REAL_RANGE, kParseRealRange, QString::number(minVal), QString::number(maxVal));
}

void DDV_MinMaxFloat(CDataExchange* dx, float value, float minVal, float maxVal)
{
    // Every float converts to double exactly, so the comparison gives the same answer.
    DDV_MinMaxDouble(dx, value, minVal, maxVal);
}

void DDV_MaxChars(CDataExchange* dx, const QString& value, int maxChars)
{
    if (dx->m_bFailed || !dx->m_bSaveAndValidate)
        return;
    // QString counts UTF-16 units, so a character outside the basic plane counts as two. Exactly
    // maxChars is still accepted.
    if (value.size() > maxChars)
        ShowParseError(dx, AFX_IDP_PARSE_STRING_SIZE, kParseStringSize, QString::number(maxChars));
}
