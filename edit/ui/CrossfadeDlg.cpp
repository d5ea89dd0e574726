/*
 * Runs the modal crossfade editor, whose curves, length and position live in a CrossfadeSession
 * and not in the dialog. Buttons, fields and sliders write to the session, and the controls and
 * the preview are then refreshed from it. Because filling a control can raise the same
 * notification as a user's change, m_setting is held true meanwhile and the handlers return at
 * once. OpenCrossfadeEditor begins the session before the dialog exists and ends it by commit or
 * cancel according to how the dialog closed. Two button tables feed both the layout and the
 * command hookup.
 */
#include "edit/ui/CrossfadeDlg.h"

#include "edit/ui/StepWidthDlg.h"

#include "edit/CrossfadeEdit.h"
#include "edit/EditHooks.h"
#include "edit/ObjectNudge.h"
#include "engine/play/PlayControl.h"
#include "platform/CommandIds.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/ui/WindowPlacement.h"

#include <algorithm>
#include <cmath>

#include <QAbstractSlider>
#include <QPainter>
#include <QResizeEvent>

namespace {

// One shape button: a click sets the kind, from -100 to 100 with 0 as linear, and the cosine flag
// of one fade together.
struct ShapeButton {
    int id;
    const char* text;
    bool fadeIn;
    int32_t kind;
    int cosine;
};
// The layout derives each button's place from its index modulo 5, so each fade needs its five rows
// together, in display order.
constexpr ShapeButton kShapes[] = {
    {153, "Cosinus", false, 100, 1}, {147, "Exp.", false, 100, 0}, {148, "Linear", false, 0, 0},
    {151, "Log.", false, -100, 0},   {152, "Sin/Cos", false, -100, 1}, {155, "Cosinus", true, 100, 1},
    {141, "Exp.", true, 100, 0},     {142, "Linear", true, 0, 0},      {145, "Log.", true, -100, 0},
    {154, "Sin/Cos", true, -100, 1},
};

struct StepButton {
    int id;
    const char* text;
    int width;   // 0 or 1
    int sign;
    bool position;
};
// The column is the index modulo 4: the four length steps must stay together, and so must the four
// position steps.
constexpr StepButton kSteps[] = {
    {507, "-", 0, -1, false}, {506, "--", 1, -1, false}, {509, "+", 0, 1, false}, {508, "++", 1, 1, false},
    {511, "-", 0, -1, true},  {513, "--", 1, -1, true},  {512, "+", 0, 1, true},  {514, "++", 1, 1, true},
};

// Looked up at each click, so widths changed through the "-?+" button count from the next step on.
int32_t StepWidth(int width)
{
    return width ? Settings.ssb_ObjectMoveTimeInSamples1 : Settings.ssb_ObjectMoveTimeInSamples0;
}

} // namespace

// Draws the two fade curves of the editor's values, green on black.
class CrossfadePreview : public QWidget {
public:
    CrossfadePreview(QWidget* parent, CrossfadeSession* session) : QWidget(parent), m_session(session) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const CrossfadeCurves& c = SessionCurves(m_session);
        painter.setPen(QPen(Qt::green));
        const int w = width();
        const int h = height() - 1;
        for (int fadeIn = 0; fadeIn < 2; ++fadeIn) {
            const int32_t kind = fadeIn ? c.inKind : c.outKind;
            const int cosine = fadeIn ? c.inCosine : c.outCosine;
            QPolygon line;
            for (int x = 0; x < w; ++x) {
                // Dividing by w - 1 lets the last column reach exactly 1.0; a preview one pixel
                // wide would divide by zero and takes 0.0 instead.
                const double g = FadeGain(kind, cosine, fadeIn, w > 1 ? double(x) / (w - 1) : 0.0);
                // Rows count downwards, so the gain is subtracted from the height: with 150 rows h
                // is 149, gain 1 lands on row 0, gain 0 on row 149 and gain 0.5 on row 74.
                line << QPoint(x, h - int(std::lround(std::clamp(g, 0.0, 1.0) * h)));
            }
            painter.drawPolyline(line);
        }
    }

private:
    // Read afresh at each paint, so an update() is enough to show changed curves.
    CrossfadeSession* m_session;
};

DialogTemplate CrossfadeDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_CROSSFADE;
    t.caption = QString::fromUtf8("Crossfade-Editor");
    t.cx = 300;
    t.cy = 198;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::GroupBox, -1, QString::fromUtf8("Fade Out"), 6, 4, 140, 84, 0},
        {DlgControl::Edit, IDC_XF_OUT_KIND, QString(), 12, 16, 40, 12, DS_GROUP},
        {DlgControl::SliderVert, IDC_XF_OUT_SLIDER, QString(), 120, 12, 20, 72, 0},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Fade In"), 154, 4, 140, 84, 0},
        {DlgControl::Edit, IDC_XF_IN_KIND, QString(), 160, 16, 40, 12, DS_GROUP},
        {DlgControl::SliderVert, IDC_XF_IN_SLIDER, QString(), 268, 12, 20, 72, 0},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Crossfade Länge"), 6, 90, 288, 48, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Samples:"), 12, 104, 34, 8, 0},
        {DlgControl::Edit, TimeFieldsFirst.samples, QString(), 48, 102, 60, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Millisec.:"), 112, 104, 36, 8, 0},
        {DlgControl::Edit, TimeFieldsFirst.milliseconds, QString(), 150, 102, 60, 12, 0},
        {DlgControl::Label, -1, QString::fromUtf8("SMPTE:"), 12, 122, 34, 8, 0},
        {DlgControl::Edit, TimeFieldsFirst.timeCode, QString(), 48, 120, 60, 12, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Takte:"), 112, 122, 36, 8, 0},
        {DlgControl::Edit, TimeFieldsFirst.bars, QString(), 150, 120, 60, 12, 0},
        {DlgControl::PushButton, 173, QString::fromUtf8("Hole Bereichslänge"), 214, 102, 74, 14, 0},
        {DlgControl::PushButton, 510, QString::fromUtf8("-?+"), 104, 142, 26, 14, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Verschiebe Crossfade Position"), 6, 163, 100, 8, 0},
        {DlgControl::PushButton, 3, QString::fromUtf8("Crossfade aus"), 200, 142, 88, 14, 0},
        {DlgControl::PushButton, 270, QString::fromUtf8("Holen"), 200, 160, 42, 14, 0},
        {DlgControl::PushButton, 271, QString::fromUtf8("Setzen"), 246, 160, 42, 14, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 6, 180, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 62, 180, 50, 14, 0},
        {DlgControl::PushButton, 101, QString::fromUtf8("Play / Stop"), 118, 180, 56, 14, 0},
        {DlgControl::PushButton, int(ID_HELP), QString::fromUtf8("&Hilfe"), 180, 180, 50, 14, 0},
        {DlgControl::CheckBox, 470, QString::fromUtf8("Sin/Cos"), 60, 16, 50, 10, DS_HIDDEN | DS_DISABLED},
        {DlgControl::CheckBox, 471, QString::fromUtf8("Sin/Cos"), 208, 16, 50, 10, DS_HIDDEN | DS_DISABLED},
    };
    int i = 0;
    for (const ShapeButton& b : kShapes) {
        // Three buttons go in the upper row and two in the lower. The fade-in "Log." has index 8,
        // so k is 3 and it starts the lower row at x = 160, y = 54.
        const int k = i % 5;
        const int x = (b.fadeIn ? 160 : 12) + (k < 3 ? k : k - 3) * 34;
        const int y = k < 3 ? 36 : 54;
        t.items.push_back({DlgControl::PushButton, b.id, QString::fromUtf8(b.text), x, y, 32, 14, 0});
        ++i;
    }
    i = 0;
    for (const StepButton& b : kSteps) {
        // The position steps begin at index 4, which gives column 0 again: x = 106 for the first,
        // x = 172 for the last.
        const int x = b.position ? 106 + (i % 4) * 22 : 12 + (i % 4) * 22;
        const int y = b.position ? 160 : 142;
        t.items.push_back({DlgControl::PushButton, b.id, QString::fromUtf8(b.text), x, y, 20, 14, 0});
        ++i;
    }
    return t;
}

CCrossfadeDlg::CCrossfadeDlg(ProjektInfo* vip, CrossfadeSession* session, CWnd* parent)
    : CDialog(CrossfadeDlgTemplate(), parent), m_vip(vip), m_vipConst(vip), m_session(session)
{
    for (const ShapeButton& b : kShapes)
        AddCommand(b.id, [this, b] { Shape(b.fadeIn, b.kind, b.cosine); });
    for (const StepButton& b : kSteps)
        AddCommand(b.id, [this, b] {
            const int32_t step = b.sign * StepWidth(b.width);
            if (b.position)
                PositionStep(step);
            else
                LengthStep(step);
        });
    AddNotify(IDC_XF_OUT_KIND, EN_CHANGE, [this] { KindTyped(false); });
    AddNotify(IDC_XF_IN_KIND, EN_CHANGE, [this] { KindTyped(true); });
    m_length.Connect(*this, &m_vipConst, [this] { LengthApplied(); });
    AddCommand(510, [this] { OpenStepWidthDialog(this, m_vip); });
    AddCommand(101, [this] { TogglePlay(m_vip, 0); });
    AddCommand(173, [this] {
        const RangeInfo& r = m_vip->pi_RangeInfo;
        // An empty range has no length to take over, so the user gets a message and the session
        // stays as it is.
        if (r.ri_Left == r.ri_Right) {
            MsgBoxId(61266, MB_OK);
            return;
        }
        SetSessionLength(m_session, r.ri_Right - r.ri_Left);
        ShowValues();
    });
    // The removal needs the session's present length, so it comes before the reset.
    AddCommand(3, [this] {
        RemoveCrossfade(m_vip, SessionPosition(m_session), SessionLength(m_session));
        ResetSessionLength(m_session);
        ShowValues();
    });
    // Takes shape and length from the settings. Bit 0 of each flag word is the cosine flag, and
    // the time is in milliseconds: 100 at 44100 Hz gives 4410 samples.
    AddCommand(270, [this] {
        CrossfadeCurves& c = SessionCurves(m_session);
        c.inKind = Settings.CrossFadeLinLogIn;
        c.inCosine = Settings.CrossFadeInFlags & 1;
        c.outKind = Settings.CrossFadeLinLogOut;
        c.outCosine = Settings.CrossFadeOutFlags & 1;
        SetSessionLength(m_session, int32_t(double(m_vip->pi_SampleRate) * Settings.CrossFadeTime * 0.001));
        ApplySessionCurves(m_session);
        ShowValues();
    });
    // The way back into the settings replaces bit 0 alone and keeps the other flags. The time is
    // cut to whole milliseconds, so 1000 samples at 44100 Hz are stored as 22 and would be fetched
    // again as 970. Without a sample rate the stored time stays, which avoids a division by zero.
    AddCommand(271, [this] {
        const CrossfadeCurves& c = SessionCurves(m_session);
        Settings.CrossFadeLinLogIn = int16_t(CrossfadeKind(c.inKind));
        Settings.CrossFadeInFlags = (Settings.CrossFadeInFlags & ~1) | (c.inCosine ? 1 : 0);
        Settings.CrossFadeLinLogOut = int16_t(CrossfadeKind(c.outKind));
        Settings.CrossFadeOutFlags = (Settings.CrossFadeOutFlags & ~1) | (c.outCosine ? 1 : 0);
        if (m_vip->pi_SampleRate > 0)
            Settings.CrossFadeTime = int32_t(double(SessionLength(m_session)) * 1000.0 / m_vip->pi_SampleRate);
    });
}

bool CCrossfadeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The range has to be set before ShowValues runs: Qt's default of 0 to 99 would hold a linear
    // curve, position 100, at 99.
    for (const auto& [id, fadeIn] : {std::pair{IDC_XF_OUT_SLIDER, false}, std::pair{IDC_XF_IN_SLIDER, true}}) {
        auto* slider = qobject_cast<QAbstractSlider*>(GetDlgItem(id));
        if (!slider)
            continue;
        // Kind + 100: the top of the slider is +100.
        slider->setRange(0, 200);
        slider->setSingleStep(1);
        slider->setPageStep(10);
        QObject::connect(slider, &QAbstractSlider::valueChanged, this,
                         [this, fadeIn = fadeIn](int v) { SliderMoved(fadeIn, v); });
    }
    // The preview's room below the controls: 360 columns from x = 20, 150 rows ending 20 above
    // the bottom.
    setFixedSize(std::max(width(), 400), std::max(kCrossfadeMinHeight, height() + 180));
    // As a child of the dialog the preview is deleted by Qt together with it.
    m_preview = new CrossfadePreview(this, m_session);
    m_preview->setGeometry(PreviewRect());
    m_preview->show();
    // Where the user left it last time (the first time: centred over the program, as placed).
    MoveToStoredPlace(this, kCrossfadePlacement);
    ShowValues();
    return true;
}

QRect CCrossfadeDlg::PreviewRect() const
{
    const int bottom = height();
    // Both corner points belong to a QRect, hence 379 and 21: columns 20 to 379 are 360, and a
    // height of 500 gives rows 330 to 479, which are 150.
    return QRect(QPoint(20, bottom - 170), QPoint(379, bottom - 21));
}

void CCrossfadeDlg::resizeEvent(QResizeEvent* event)
{
    CDialog::resizeEvent(event);
    // A resize can arrive before OnInitDialog has made the preview, for instance from its own
    // setFixedSize.
    if (m_preview)
        m_preview->setGeometry(PreviewRect());
}

void CCrossfadeDlg::ShowValues()
{
    // Without the flag, filling the first field would call KindTyped and apply the curves again
    // halfway through the refresh. It is simply cleared at the end, not restored, so a caller
    // cannot rely on its own guard after this call.
    m_setting = true;
    const CrossfadeCurves& c = SessionCurves(m_session);
    SetDlgItemInt(IDC_XF_OUT_KIND, CrossfadeKind(c.outKind));
    SetDlgItemInt(IDC_XF_IN_KIND, CrossfadeKind(c.inKind));
    if (auto* s = qobject_cast<QAbstractSlider*>(GetDlgItem(IDC_XF_OUT_SLIDER)))
        s->setValue(CrossfadeKind(c.outKind) + 100);
    if (auto* s = qobject_cast<QAbstractSlider*>(GetDlgItem(IDC_XF_IN_SLIDER)))
        s->setValue(CrossfadeKind(c.inKind) + 100);
    // Both boxes are hidden and disabled in the template; they mirror the cosine flags, which the
    // shape buttons and "Holen" set.
    CheckDlgButton(470, c.outCosine ? 1 : 0);
    CheckDlgButton(471, c.inCosine ? 1 : 0);
    m_length.Fill(*this, m_vip, SessionLength(m_session));
    m_setting = false;
    if (m_preview)
        m_preview->update();
}

void CCrossfadeDlg::Shape(bool fadeIn, int32_t kind, int cosine)
{
    CrossfadeCurves& c = SessionCurves(m_session);
    (fadeIn ? c.inKind : c.outKind) = kind;
    (fadeIn ? c.inCosine : c.outCosine) = cosine;
    // The curves are applied before the refresh, so the controls show the session as it stands
    // afterwards.
    ApplySessionCurves(m_session);
    ShowValues();
}

// Updates the slider and the preview but leaves the field alone, so the text is not rewritten
// while the user types. The cosine flag keeps its value.
void CCrossfadeDlg::KindTyped(bool fadeIn)
{
    if (m_setting)
        return;
    CrossfadeCurves& c = SessionCurves(m_session);
    (fadeIn ? c.inKind : c.outKind) = CrossfadeKind(GetDlgItemInt(fadeIn ? IDC_XF_IN_KIND : IDC_XF_OUT_KIND));
    ApplySessionCurves(m_session);
    // Otherwise setValue would call SliderMoved, which writes the number back into the field being
    // typed in.
    m_setting = true;
    if (auto* s = qobject_cast<QAbstractSlider*>(GetDlgItem(fadeIn ? IDC_XF_IN_SLIDER : IDC_XF_OUT_SLIDER)))
        s->setValue((fadeIn ? c.inKind : c.outKind) + 100);
    m_setting = false;
    if (m_preview)
        m_preview->update();
}

// The counterpart of KindTyped: position 0 is kind -100, 100 is linear and 200 is +100. Here the
// field is written, under the flag, so that it does not answer with KindTyped.
void CCrossfadeDlg::SliderMoved(bool fadeIn, int position)
{
    if (m_setting)
        return;
    CrossfadeCurves& c = SessionCurves(m_session);
    (fadeIn ? c.inKind : c.outKind) = CrossfadeKind(position - 100);
    ApplySessionCurves(m_session);
    m_setting = true;
    SetDlgItemInt(fadeIn ? IDC_XF_IN_KIND : IDC_XF_OUT_KIND, position - 100);
    m_setting = false;
    if (m_preview)
        m_preview->update();
}

void CCrossfadeDlg::LengthApplied()
{
    // A negative length from the time fields counts as 0.
    SetSessionLength(m_session, std::max(m_length.Value(), 0));
    ShowValues();
}

void CCrossfadeDlg::LengthStep(int32_t step)
{
    SetSessionLength(m_session, SessionLength(m_session) + step);
    // Reads the length back from the session, so the time fields show what it holds and not the
    // sum asked for.
    ShowValues();
}

// No control shows the position and the curves stay the same, so there is nothing to refresh.
void CCrossfadeDlg::PositionStep(int32_t step)
{
    MoveSessionCut(m_session, step);
}

void CCrossfadeDlg::OnOK()
{
    // A time typed but not yet taken over must reach the session first, since the caller commits
    // the session once the dialog has closed.
    if (m_length.ApplyPending(*this, m_vip))
        LengthApplied();
    SaveWindowPlacement(this, kCrossfadePlacement);
    CDialog::OnOK();
}

// Returns 1 after OK, and 0 when no session could be begun or the dialog closed in another way. A
// begun session is ended exactly once, by commit or by cancel; a new exit path between them has to
// do the same.
int OpenCrossfadeEditor(ProjektInfo* vip)
{
    CrossfadeSession* session = BeginCrossfadeEdit(vip);
    if (!session)
        return 0;
    CCrossfadeDlg dlg(vip, session, nullptr);
    if (dlg.DoModal() == IDOK) {
        CommitCrossfadeEdit(session);
        return 1;
    }
    CancelCrossfadeEdit(session);
    return 0;
}
