#include "edit/ui/CrossfadeDlg.h"

#include "edit/ui/StepWidthDlg.h"

#include "edit/CrossfadeEdit.h"
#include "edit/EditHooks.h"
#include "edit/ObjectNudge.h"
#include "platform/CommandIds.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/Settings.h"

#include <algorithm>

namespace {

struct ShapeButton {
    int id;
    const char* text;
    bool fadeIn;
    int32_t kind;
    int cosine;
};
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
constexpr StepButton kSteps[] = {
    {507, "-", 0, -1, false}, {506, "--", 1, -1, false}, {509, "+", 0, 1, false}, {508, "++", 1, 1, false},
    {511, "-", 0, -1, true},  {513, "--", 1, -1, true},  {512, "+", 0, 1, true},  {514, "++", 1, 1, true},
};

int32_t StepWidth(int width)
{
    return width ? Settings.ssb_ObjectMoveTimeInSamples1 : Settings.ssb_ObjectMoveTimeInSamples0;
}

} // namespace

DialogTemplate CrossfadeDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_CROSSFADE;
    t.caption = QString::fromUtf8("Crossfade-Editor");
    t.cx = 300;
    t.cy = 196;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::GroupBox, -1, QString::fromUtf8("Fade Out"), 6, 4, 140, 60, 0},
        {DlgControl::Edit, IDC_XF_OUT_KIND, QString(), 12, 16, 40, 12, DS_GROUP},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Fade In"), 154, 4, 140, 60, 0},
        {DlgControl::Edit, IDC_XF_IN_KIND, QString(), 160, 16, 40, 12, DS_GROUP},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Crossfade Länge"), 6, 68, 288, 34, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Samples:"), 12, 82, 40, 8, 0},
        {DlgControl::Edit, IDC_XF_LENGTH, QString(), 54, 80, 60, 12, DS_GROUP},
        {DlgControl::PushButton, 173, QString::fromUtf8("Hole Bereichslänge"), 200, 80, 88, 14, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Verschiebe Crossfade Position"), 6, 126, 120, 8, 0},
        {DlgControl::PushButton, 3, QString::fromUtf8("Crossfade aus"), 200, 106, 88, 14, 0},
        {DlgControl::PushButton, 510, QString::fromUtf8("-?+"), 100, 106, 30, 14, 0},
        {DlgControl::PushButton, 270, QString::fromUtf8("Holen"), 200, 124, 42, 14, 0},
        {DlgControl::PushButton, 271, QString::fromUtf8("Setzen"), 246, 124, 42, 14, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 6, 174, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 62, 174, 50, 14, 0},
    };
    int i = 0;
    for (const ShapeButton& b : kShapes) {
        const int x = (b.fadeIn ? 160 : 12) + (i % 5) * 26;
        t.items.push_back({DlgControl::PushButton, b.id, QString::fromUtf8(b.text), x, 34, 25, 14, 0});
        ++i;
    }
    i = 0;
    for (const StepButton& b : kSteps) {
        const int x = 12 + (i % 4) * 22 + (b.position ? 0 : 0);
        const int y = b.position ? 138 : 106;
        t.items.push_back({DlgControl::PushButton, b.id, QString::fromUtf8(b.text), x, y, 20, 14, 0});
        ++i;
    }
    return t;
}

CCrossfadeDlg::CCrossfadeDlg(ProjektInfo* vip, CrossfadeSession* session, CWnd* parent)
    : CDialog(CrossfadeDlgTemplate(), parent), m_vip(vip), m_session(session)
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
    AddNotify(IDC_XF_OUT_KIND, EN_CHANGE, [this] {
        if (m_setting)
            return;
        SessionCurves(m_session).outKind = GetDlgItemInt(IDC_XF_OUT_KIND);
        ApplySessionCurves(m_session);
    });
    AddNotify(IDC_XF_IN_KIND, EN_CHANGE, [this] {
        if (m_setting)
            return;
        SessionCurves(m_session).inKind = GetDlgItemInt(IDC_XF_IN_KIND);
        ApplySessionCurves(m_session);
    });
    AddNotify(IDC_XF_LENGTH, EN_CHANGE, [this] {
        if (!m_setting)
            SetSessionLength(m_session, std::max(GetDlgItemInt(IDC_XF_LENGTH), 0));
    });
    AddCommand(510, [this] { OpenStepWidthDialog(this); });
    AddCommand(173, [this] {
        const RangeInfo& r = m_vip->pi_RangeInfo;
        if (r.ri_Left == r.ri_Right) {
            MsgBoxId(61266, MB_OK);
            return;
        }
        SetSessionLength(m_session, r.ri_Right - r.ri_Left);
        ShowValues();
    });
    AddCommand(3, [this] {
        RemoveCrossfade(m_vip, SessionPosition(m_session), SessionLength(m_session));
        ResetSessionLength(m_session);
        ShowValues();
    });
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
    ShowValues();
    return true;
}

void CCrossfadeDlg::ShowValues()
{
    m_setting = true;
    const CrossfadeCurves& c = SessionCurves(m_session);
    SetDlgItemInt(IDC_XF_OUT_KIND, CrossfadeKind(c.outKind));
    SetDlgItemInt(IDC_XF_IN_KIND, CrossfadeKind(c.inKind));
    SetDlgItemInt(IDC_XF_LENGTH, SessionLength(m_session));
    m_setting = false;
}

void CCrossfadeDlg::Shape(bool fadeIn, int32_t kind, int cosine)
{
    CrossfadeCurves& c = SessionCurves(m_session);
    (fadeIn ? c.inKind : c.outKind) = kind;
    (fadeIn ? c.inCosine : c.outCosine) = cosine;
    ApplySessionCurves(m_session);
    ShowValues();
}

void CCrossfadeDlg::LengthStep(int32_t step)
{
    SetSessionLength(m_session, SessionLength(m_session) + step);
    ShowValues();
}

void CCrossfadeDlg::PositionStep(int32_t step)
{
    MoveSessionCut(m_session, step);
}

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
