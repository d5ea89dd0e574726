/*
 * Edits the settings of a delay bank in the global gDsp7Settings, lets the user hear them, and
 * then runs the bank over the project's selected range. The radio buttons and edit fields write
 * into the settings as they change, so Test and the final run read the same values without an
 * apply step. OK only checks the field texts; the values are already stored. RunDsp7 checks the
 * project before the dialog opens, and starts the transaction and the undo copy only after OK.
 */
#include "effects/ui/Dsp7Dlg.h"

#include "edit/ObjectPositions.h"
#include "edit/SaveAs.h"
#include "edit/WaveEdits.h"
#include "effects/Dsp7.h"
#include "effects/ui/EffectDialogHelp.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/WavTransaction.h"

#include <cstdlib>

// Static, so the settings get their defaults only at the first opening in a program run.
bool CDsp7Dialog::s_Opened = false;

namespace {

constexpr int32_t kDsp7UndoCode = 1562;

} // namespace

DialogTemplate Dsp7DlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_DSP7;
    t.caption = QString::fromUtf8("DSP 7");
    t.cx = 200;
    t.cy = 124;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::GroupBox, -1, QString::fromUtf8("Filter"), 6, 4, 70, 56, 0},
        {DlgControl::RadioButton, IDC_D7_COMB, QString::fromUtf8("Kamm"), 12, 16, 60, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_D7_ALLPASS, QString::fromUtf8("Allpass"), 12, 30, 60, 10, 0},
        {DlgControl::RadioButton, IDC_D7_TAPS, QString::fromUtf8("Verzögerung"), 12, 44, 60, 10, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Rückkopplung:"), 84, 8, 60, 8, 0},
        {DlgControl::Edit, IDC_D7_FEEDBACK, QString(), 146, 6, 48, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Basislänge:"), 84, 24, 60, 8, 0},
        {DlgControl::Edit, IDC_D7_BASE, QString(), 146, 22, 48, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Erste Leitung:"), 84, 40, 60, 8, 0},
        {DlgControl::Edit, IDC_D7_FIRST, QString(), 146, 38, 48, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Letzte Leitung:"), 84, 56, 60, 8, 0},
        {DlgControl::Edit, IDC_D7_LAST, QString(), 146, 54, 48, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_D7_TEST, QString::fromUtf8("&Test"), 6, 72, 50, 14, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 6, 102, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Cancel"), 62, 102, 50, 14, 0},
        {DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 144, 102, 50, 14, 0},
    };
    return t;
}

CDsp7Dialog::CDsp7Dialog(ProjektInfo* project, CWnd* parent) : CDialog(Dsp7DlgTemplate(), parent), m_pProjekt(project)
{
    AddCommand(IDC_D7_COMB, [] { gDsp7Settings.d7_Mode = 1; });
    AddCommand(IDC_D7_ALLPASS, [] { gDsp7Settings.d7_Mode = 2; });
    AddCommand(IDC_D7_TAPS, [] { gDsp7Settings.d7_Mode = 3; });
    for (int id : {IDC_D7_FEEDBACK, IDC_D7_BASE, IDC_D7_FIRST, IDC_D7_LAST})
        AddNotify(id, EN_CHANGE, [this, id] { EditChanged(id); });
    AddCommand(IDC_D7_TEST, [this] { Test(); });
}

bool CDsp7Dialog::OnInitDialog()
{
    if (!s_Opened) {
        s_Opened = true;
        gDsp7Settings = Dsp7Settings{};
    }
    // The mode is not remembered: each opening starts with the comb filter, while the other values
    // stay as last entered.
    gDsp7Settings.d7_Mode = 1;
    Repaint();
    return true;
}

void CDsp7Dialog::Repaint()
{
    // Setting a text can raise EN_CHANGE. Without the flag EditChanged would read the fields back
    // during the repaint and store the feedback cut to the six decimals of %f.
    m_Painting = true;
    // Modes 1 to 3 map onto consecutive ids: mode 3 gives 376 + 3 - 1 = 378, which is IDC_D7_TAPS.
    CheckRadioButton(IDC_D7_COMB, IDC_D7_TAPS, IDC_D7_COMB + gDsp7Settings.d7_Mode - 1);
    SetDlgItemText(IDC_D7_FEEDBACK, QString::asprintf("%f", gDsp7Settings.d7_Feedback));
    SetDlgItemText(IDC_D7_BASE, QString::asprintf("%d", gDsp7Settings.d7_Base));
    SetDlgItemText(IDC_D7_FIRST, QString::asprintf("%d", gDsp7Settings.d7_First));
    SetDlgItemText(IDC_D7_LAST, QString::asprintf("%d", gDsp7Settings.d7_Last));
    m_Painting = false;
}

void CDsp7Dialog::EditChanged(int id)
{
    if (m_Painting)
        return;
    const QByteArray text = GetDlgItemText(id).toLatin1();
    switch (id) {
    case IDC_D7_FEEDBACK: gDsp7Settings.d7_Feedback = static_cast<float>(ReadEditNumber(this, id, 30)); break;
    // The cast keeps 16 bits, so a typed 70000 is stored as 4464. DoDataExchange reads the text
    // anew into an int and refuses such an entry on OK.
    case IDC_D7_BASE: gDsp7Settings.d7_Base = static_cast<int16_t>(std::atoi(text.constData())); break;
    case IDC_D7_FIRST: gDsp7Settings.d7_First = std::atoi(text.constData()); break;
    default: gDsp7Settings.d7_Last = std::atoi(text.constData()); break;
    }
}

// The bank runs only with settings it can take: the values are checked when the dialog closes
// with OK (the framework's range message keeps it open).
void CDsp7Dialog::DoDataExchange(CDataExchange* dx)
{
    if (!dx->m_bSaveAndValidate)
        return;
    float feedback = gDsp7Settings.d7_Feedback;
    DDX_Text(dx, IDC_D7_FEEDBACK, feedback);
    DDV_MinMaxFloat(dx, feedback, -1.0f, 1.0f);
    int base = gDsp7Settings.d7_Base;
    DDX_Text(dx, IDC_D7_BASE, base);
    DDV_MinMaxInt(dx, base, 1, 32767);
    int first = gDsp7Settings.d7_First;
    DDX_Text(dx, IDC_D7_FIRST, first);
    DDV_MinMaxInt(dx, first, 0, kDsp7Lines - 1);
    int last = gDsp7Settings.d7_Last;
    DDX_Text(dx, IDC_D7_LAST, last);
    // The lower limit depends on first, so first has to be read before this check. With first at
    // 5, last must be at least 6.
    DDV_MinMaxInt(dx, last, first + 1, kDsp7Lines);
}

// The button is a toggle. A running test is ended before the project is checked, so it can be
// stopped even when no object is selected any more.
void CDsp7Dialog::Test()
{
    ProjektInfo* p = m_pProjekt;
    if (p && IsVip(p)) {
        const PlayListEntry* object = FirstSelectedObject(p);
        p = object ? object->pl_Projekt : nullptr;
    }
    if (PlayToggleState == 1) {
        StopPreviewPlay();
        PlayToggleState = 0;
        return;
    }
    if (PlayToggleState == 2) {
        PlayToggleState = 0;
        return;
    }
    // EditChanged stores half-typed numbers unchecked, so the settings are tested here before the
    // bank plays with them.
    if (EnginePlaying || !p || !Dsp7SettingsValid(gDsp7Settings)) {
        StopPreviewPlay();
        return;
    }
    p->pi_PlayMode &= ~0x40;
    StartEffectTest(p, static_cast<CWnd*>(this), UNIT_DSP7_TEST, 1);
}

void CDsp7Dialog::OnOK()
{
    // While a value is refused the dialog stays open and a running test goes on.
    if (!UpdateData(true))
        return;
    StopPreviewPlay();
    PlayToggleState = 0;
    EndDialog(IDOK);
}

// Edits are already in gDsp7Settings and are not rolled back here.
void CDsp7Dialog::OnCancel()
{
    StopPreviewPlay();
    PlayToggleState = 0;
    EndDialog(IDCANCEL);
}

int RunDsp7(ProjektInfo* project)
{
    if (!project)
        return 0;
    // The first entry of the sample list decides the format; a project with an empty list gets the
    // same refusal.
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    // The bank reads and writes 16-bit values; float data is refused like 8-bit data.
    if (!first || first->si_BytesPerSample != 2) {
        MsgBoxId(IdsNeed16Bit, MB_OK);
        return 0;
    }
    const int32_t l = project->pi_RangeInfo.ri_Left, r = project->pi_RangeInfo.ri_Right;
    if (l == r) {
        MsgNeedRange();
        return 0;
    }
    CDsp7Dialog dlg(project);
    if (dlg.DoModal() != IDOK)
        return 0;
    // Opened only after OK, so a cancelled dialog leaves no step to close. Once Ok() holds, both
    // ways out go through Finish; a failed undo copy passes 0 and the bank does not run.
    WavTransaction step(project, l, WJ_EDIT, WavTransaction::Keeps::Everything, r);
    if (!step.Ok())
        return 0;
    // The bank overwrites the range: an undo copy lets the user take it back.
    if (!TakeUndoCopy(project, l, r, l, r, 1, kDsp7UndoCode))
        return step.Finish(0);
    return step.Finish(Dsp7ApplyToProjekt(project));
}
