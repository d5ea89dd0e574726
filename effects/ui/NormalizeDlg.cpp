/*
 * Lets the user pick a target level from 0 to 400 % and hands it on in the global
 * NormalizePercent. The percent edit, the dB edit, the two buttons and the slider all change
 * m_Percent, and each path then updates the other displays. The global is written on a preview and
 * on OK, while Cancel puts back the value found at the start. NormalizeDialog has to run
 * PrepareNormalize before it builds the dialog.
 */
#include "effects/ui/NormalizeDlg.h"

#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "effects/Normalize.h"

#include <QAbstractSlider>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxPercent = 400;

QString Fixed2(double v)
{
    return QString::asprintf("%4.2f", v).trimmed();
}

} // namespace

// The copy box is hidden, yet OnInitDialog sets it and OnOK reads it back, so the stored option
// passes through an OK unchanged.
DialogTemplate NormalizeDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_NORMALIZE;
    t.caption = QString::fromUtf8("Normalisierung");
    t.cx = 186;
    t.cy = 118;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::ScrollBarVert, IDC_NORMALIZE_BAR, QString(), 7, 7, 10, 104, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Prozent"), 24, 9, 40, 8, 0},
        {DlgControl::Edit, IDC_NORMALIZE_PERCENT, QString(), 66, 7, 40, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("dB"), 24, 27, 40, 8, 0},
        {DlgControl::Edit, IDC_NORMALIZE_DB, QString(), 66, 25, 40, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_NORMALIZE_100, QString::fromUtf8("&100%"), 24, 45, 40, 14, DS_GROUP},
        {DlgControl::PushButton, IDC_NORMALIZE_50, QString::fromUtf8("&50%"), 66, 45, 40, 14, 0},
        {DlgControl::Label, IDC_NORMALIZE_DIFFERENCE, QString(), 24, 66, 82, 8, 0},
        {DlgControl::CheckBox, IDC_NORMALIZE_COPY, QString::fromUtf8("Kopie anleg."), 24, 80, 82, 10, DS_HIDDEN},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 124, 7, 55, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 124, 25, 55, 14, 0},
        {DlgControl::PushButton, IDC_NORMALIZE_PREVIEW, QString::fromUtf8("Vorschau"), 124, 45, 55, 14, 0},
        {DlgControl::PushButton, IDC_NORMALIZE_HELP, QString::fromUtf8("&Hilfe"), 124, 97, 55, 14, DS_DISABLED},
    };
    return t;
}

CNormalizeDlg::CNormalizeDlg(ProjektInfo* project, int32_t full, int32_t peak, CWnd* parent)
    : CDialog(NormalizeDlgTemplate(), parent), m_Percent(NormalizePercent), m_pProjekt(project), m_Full(full),
      m_Peak(peak), m_OpenPercent(NormalizePercent)
{
    AddNotify(IDC_NORMALIZE_PERCENT, EN_KILLFOCUS, [this] { PercentTyped(); });
    AddNotify(IDC_NORMALIZE_DB, EN_KILLFOCUS, [this] { DbTyped(); });
    AddCommand(IDC_NORMALIZE_100, [this] { SetPercent(100.0f, QStringLiteral("100")); });
    AddCommand(IDC_NORMALIZE_50, [this] { SetPercent(50.0f, QStringLiteral("50")); });
    AddCommand(IDC_NORMALIZE_PREVIEW, [this] { Preview(); });
}

bool CNormalizeDlg::OnInitDialog()
{
    if (QScrollBar* bar = GetScrollBar(IDC_NORMALIZE_BAR)) {
        // Qt holds a slider position within the range, so the range has to be set before
        // SetPercent places the slider.
        bar->setRange(0, kMaxPercent);
        bar->setSingleStep(1);
        bar->setPageStep(10);
    }
    CheckDlgButton(IDC_NORMALIZE_COPY, (EffectCopyOptions & 0x1) ? 1 : 0);
    SetPercent(m_Percent, Fixed2(m_Percent));
    return true;
}

void CNormalizeDlg::SetPercent(float percent, const QString& percentText)
{
    m_Percent = percent;
    SetDlgItemText(IDC_NORMALIZE_PERCENT, percentText);
    if (QScrollBar* bar = GetScrollBar(IDC_NORMALIZE_BAR)) {
        // Without the blocker the move would be signalled like a user's scroll, and OnVScroll
        // would cut the value to a whole percent.
        const QSignalBlocker quiet(bar);
        // Position 0 is the top of the bar and stands for 400 %, so 100 % sits at 300; values
        // above the range park at the top.
        bar->setSliderPosition(kMaxPercent - std::clamp(static_cast<int>(percent), 0, kMaxPercent));
    }
    ShowDb();
    ShowDifference();
}

void CNormalizeDlg::ShowDb()
{
    // Zero and below have no usable logarithm and show as off; 50 % gives -6.02 and 200 % gives
    // 6.02.
    m_DbShown = m_Percent <= 0.0f ? QStringLiteral("off") : Fixed2(20.0 * std::log10(m_Percent * 0.01));
    SetDlgItemText(IDC_NORMALIZE_DB, m_DbShown);
}

void CNormalizeDlg::ShowDifference()
{
    char text[32];
    FormatNormalizeDifference(m_Full, m_Peak, m_Percent, text, sizeof text);
    SetDlgItemText(IDC_NORMALIZE_DIFFERENCE, QString::fromUtf8(text));
}

// Takes a comma or a point as the decimal sign. Text that is no number leaves the old value and
// the displays alone, and a number out of range is kept until OnOK checks it.
void CNormalizeDlg::PercentTyped()
{
    bool ok = false;
    const float percent = GetDlgItemText(IDC_NORMALIZE_PERCENT).trimmed().replace(',', '.').toFloat(&ok);
    if (!ok)
        return;
    m_Percent = percent;
    if (QScrollBar* bar = GetScrollBar(IDC_NORMALIZE_BAR)) {
        const QSignalBlocker quiet(bar);
        bar->setSliderPosition(kMaxPercent - std::clamp(static_cast<int>(percent), 0, kMaxPercent));
    }
    ShowDb();
    ShowDifference();
}

void CNormalizeDlg::DbTyped()
{
    bool ok = false;
    const double db = GetDlgItemText(IDC_NORMALIZE_DB).trimmed().replace(',', '.').toDouble(&ok);
    if (!ok)
        return;
    // Dividing by 20 is done as times 0.05: -6 dB becomes 50.12 %.
    const float percent = static_cast<float>(std::pow(10.0, db * 0.05) * 100.0);
    m_Percent = percent;
    // The typed text stays as it is and counts as taken over, so that OnOK does not convert it
    // again.
    m_DbShown = GetDlgItemText(IDC_NORMALIZE_DB);
    if (QScrollBar* bar = GetScrollBar(IDC_NORMALIZE_BAR)) {
        const QSignalBlocker quiet(bar);
        bar->setSliderPosition(kMaxPercent - std::clamp(static_cast<int>(percent), 0, kMaxPercent));
    }
    ShowDifference();
    SetDlgItemText(IDC_NORMALIZE_PERCENT, Fixed2(percent));
}

void CNormalizeDlg::OnVScroll(int, int pos, QAbstractSlider* bar)
{
    if (bar != GetScrollBar(IDC_NORMALIZE_BAR))
        return;
    m_Percent = static_cast<float>(kMaxPercent - std::clamp(pos, 0, kMaxPercent));
    SetDlgItemText(IDC_NORMALIZE_PERCENT, Fixed2(m_Percent));
    ShowDb();
    ShowDifference();
}

void CNormalizeDlg::Preview()
{
    // An edit that still has the focus is read first, so the global gets the newest value.
    PercentTyped();
    NormalizePercent = m_Percent;
    PreviewFunction(m_pProjekt, EFFECT_NORMALIZE, nullptr);
}

void CNormalizeDlg::DoDataExchange(CDataExchange* dx)
{
    if (!dx->m_bSaveAndValidate)
        return;
    DDX_Text(dx, IDC_NORMALIZE_PERCENT, m_Percent);
    const double percent = m_Percent;
    // A float far outside int has no defined conversion, so it is first pulled to 401 or -1, which
    // the check still rejects. Fractions just outside pass, 400.5 as 400 and -0.5 as 0, until OnOK
    // clamps them.
    const int whole = percent >= kMaxPercent + 1.0 ? kMaxPercent + 1 : percent <= -1.0 ? -1 : static_cast<int>(percent);
    DDV_MinMaxInt(dx, whole, 0, kMaxPercent);
}

void CNormalizeDlg::OnOK()
{
    // The edit holds what counts, even when it still has the focus; a dB value typed and not yet
    // taken over (Return in the dB edit) writes its percent there first.
    if (GetDlgItemText(IDC_NORMALIZE_DB) != m_DbShown)
        DbTyped();
    else
        PercentTyped();
    if (!UpdateData(true))
        return;
    m_Percent = std::clamp(m_Percent, 0.0f, static_cast<float>(kMaxPercent));
    SetEffectCopyBit(0x1, IsDlgButtonChecked(IDC_NORMALIZE_COPY) != 0);
    NormalizePercent = m_Percent;
    EndDialog(IDOK);
}

void CNormalizeDlg::OnCancel()
{
    NormalizePercent = m_OpenPercent;
    EndDialog(IDCANCEL);
}

int NormalizeDialog(ProjektInfo* project, PlayListEntry*)
{
    // Without success no dialog opens and the caller gets 0; NormalizePeak is read only after this
    // call.
    if (!PrepareNormalize(project))
        return 0;
    CNormalizeDlg dlg(project, NormalizeReferenceFullScale(project), NormalizePeak);
    return dlg.DoModal() == IDOK ? 1 : 0;
}
