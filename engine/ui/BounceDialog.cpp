/*
 * Asks how a project is to be bounced and starts the bounce. RunTrackBounceDialog shows the dialog
 * modally; OnInitDialog fills the controls from Settings.Flags and the project, and OnOK writes
 * the choices to the flags and to members, which the caller reads once the dialog has closed.
 * Range, level and two-mono choices are remembered in the flags, while the 24-bit choice is worked
 * out anew each time. The level choice reaches the caller's side through the flags alone.
 */
#include "engine/ui/BounceDialog.h"

#include "engine/mix/Bounce.h"
#include "engine/play/OutputUnits.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

namespace {

constexpr int IdsNeedRange = 61266;

// The two radio buttons form one group: the first carries DS_GROUP and the second does not. A
// doubled "&&" shows as a single ampersand, whereas a single one marks the shortcut letter.
DialogTemplate BounceTemplate()
{
    DialogTemplate t;
    t.id = IDD_TRACKBOUNCE;
    t.caption = QString::fromUtf8("Trackbouncing: Parameter für HD-Projekt");
    t.cx = 230;
    t.cy = 124;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::RadioButton, IDC_BOUNCE_RANGE, QString::fromUtf8("Nur markierter Bereich"), 10, 10, 150, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_BOUNCE_WHOLE, QString::fromUtf8("Komplettes Projekt"), 10, 24, 150, 10, 0},
        {DlgControl::CheckBox, IDC_BOUNCE_MAXLEVEL, QString::fromUtf8("Maximal-Amplitude berechnen "), 10, 44, 200, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_BOUNCE_TWOMONO, QString::fromUtf8("In zwei Mono-Dateien (L && R) speichern"), 10, 58, 200, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_BOUNCE_24BIT, QString::fromUtf8("Speichere im 24 Bit Format"), 10, 72, 200, 10, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 7, 100, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 90, 100, 50, 14, 0},
        {DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 173, 100, 50, 14, 0},
    };
    return t;
}

} // namespace

CTrackBounceDialog::CTrackBounceDialog(ProjektInfo* project, CWnd* parent)
    : CDialog(BounceTemplate(), parent), m_project(project)
{
}

bool CTrackBounceDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    const uint32_t f = Settings.Flags;
    CheckRadioButton(IDC_BOUNCE_RANGE, IDC_BOUNCE_WHOLE, (f & FlagBounceWhole) ? IDC_BOUNCE_WHOLE : IDC_BOUNCE_RANGE);
    CheckDlgButton(IDC_BOUNCE_MAXLEVEL, (f & FlagBounceMaxLevel) ? 1 : 0);
    // Without a project, or with a template that does not offer two mono files, the box is cleared
    // and disabled even if the stored flag is set.
    const bool offers = m_project && TemplateOffersTwoMono(m_project->pi_Template);
    CheckDlgButton(IDC_BOUNCE_TWOMONO, offers && (f & FlagBounceTwoMono) ? 1 : 0);
    EnableDlgItem(IDC_BOUNCE_TWOMONO, offers);
    const bool wide = OutputResolution != 1;
    // The proposal looks at the whole length of the project, whichever range is selected. At
    // output resolution 1 the box is cleared and hidden.
    CheckDlgButton(IDC_BOUNCE_24BIT,
                   wide && m_project && HasWideObjectsInRange(m_project, 0, m_project->pi_Length) ? 1 : 0);
    ShowDlgItem(IDC_BOUNCE_24BIT, wide);
    return true;
}

void CTrackBounceDialog::OnOK()
{
    m_whole = GetCheckedRadioButton(IDC_BOUNCE_RANGE, IDC_BOUNCE_WHOLE) == IDC_BOUNCE_WHOLE;
    const bool maxLevel = IsDlgButtonChecked(IDC_BOUNCE_MAXLEVEL) != 0;
    // This is a reference to the live settings, so the choices stay stored even when the caller
    // then turns the bounce down for an empty range.
    uint32_t& f = Settings.Flags;
    f = m_whole ? (f | FlagBounceWhole) : (f & ~FlagBounceWhole);
    f = maxLevel ? (f | FlagBounceMaxLevel) : (f & ~FlagBounceMaxLevel);
    // The two-mono choice is stored only where it is offered; elsewhere it stays as it was.
    if (m_project && TemplateOffersTwoMono(m_project->pi_Template)) {
        m_twoMono = IsDlgButtonChecked(IDC_BOUNCE_TWOMONO) != 0;
        f = m_twoMono ? (f | FlagBounceTwoMono) : (f & ~FlagBounceTwoMono);
    }
    // The resolution is tested again, so that the hidden box can never ask for 24 bits.
    m_bits24 = OutputResolution != 1 && IsDlgButtonChecked(IDC_BOUNCE_24BIT) != 0;
    CDialog::OnOK();
}

void RunTrackBounceDialog(ProjektInfo* project, CWnd* parent)
{
    if (!project || project->pi_Kind != PK_VIP)
        return;
    CTrackBounceDialog dlg(project, parent);
    if (dlg.DoModal() != IDOK)
        return;
    const RangeInfo& r = project->pi_RangeInfo;
    // Equal range ends mean that nothing is marked: with both at 4800 only the whole project can
    // be bounced, and the range choice brings the message instead.
    if (dlg.Whole() || r.ri_Left != r.ri_Right)
        DoTrackBounce(project, dlg.Whole() ? 1 : 0, dlg.TwoMono() ? 1 : 0, 1, 1, dlg.Bits24() ? 1 : 0);
    else
        MsgBoxId(IdsNeedRange, MB_OK | MB_ICONEXCLAMATION);
}
