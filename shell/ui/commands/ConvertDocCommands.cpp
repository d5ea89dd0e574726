/*
 * Builds the bit resolution and save format dialogs and runs the conversion commands of a project
 * window. A command enters through ConvertDocCommand, which checks the project, sets the abort
 * flags with a LongOperation where the work can take long, and calls ChangeBitResolution,
 * SaveInFormat or a function from elsewhere. Those two fill a dialog from the project, show it and
 * hand the choice to the converting function. UpdateConvertDocCommand is the counterpart that
 * greys or checks the same menu entries.
 */
#include "shell/ui/commands/ConvertDocCommands.h"

#include "edit/CompleteVip.h"
#include "edit/Convert.h"
#include "platform/CommandIds.h"
#include "platform/ui/CmdTarget.h"
#include "shell/DocCommands.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Edl.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

namespace {

// One button for each of 1 to 16 bits and a last one for 24.
constexpr int kBitChoices = 17;

// The long-operation state around a conversion: Escape may stop it, and the state is put back on
// every way out.
class LongOperation {
public:
    // With harmless set, AbortWarningOff becomes 1; the abort check itself is on in both cases.
    explicit LongOperation(bool harmless)
    {
        ContinueFlag = 1;
        AbortCheckOn = 1;
        AbortWarningOff = harmless ? 1 : 0;
    }
    // Writes fixed values instead of the earlier ones, so an object nested in another would end
    // the abort check of the outer one.
    ~LongOperation()
    {
        ContinueFlag = 1;
        AbortCheckOn = 0;
        AbortWarningOff = 0;
        AbortWarningKind = 0;
    }
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;
};

// Accepts a null project, which lets callers ask for the channel before they have tested the
// project.
const SampleInfo* FirstChannel(const ProjektInfo* p)
{
    return p ? ListFirst<SampleInfo>(&p->pi_Samples) : nullptr;
}

} // namespace

DialogTemplate BitResolutionDialogTemplate()
{
    DialogTemplate t;
    t.id = IDD_BIT_RESOLUTION;
    t.caption = QString::fromUtf8("Bitauflösung ändern auf...");
    t.cx = 190;
    t.cy = 110;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // Buttons fill columns of five from top to bottom. The last one, i = 16, falls in column 3,
    // row 1, at x = 142 and y = 24.
    for (int i = 0; i < kBitChoices; ++i) {
        const QString text = i < 16 ? QString::number(i + 1) : QString::fromUtf8("24 Bit");
        const int column = i / 5;
        const int row = i % 5;
        // Only the first button starts a group, so all seventeen exclude one another and DDX_Radio
        // sees them as one index; the group flag on OK ends the run.
        t.items.push_back({DlgControl::RadioButton, IDC_BITS_FIRST + i, text, 10 + column * 44, 10 + row * 14, 40, 10,
                           i == 0 ? DS_GROUP : 0u});
    }
    t.items.push_back({DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 10, 88, 50, 14, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 70, 88, 50, 14, 0});
    t.items.push_back({DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 130, 88, 50, 14, 0});
    return t;
}

CBitResolutionDialog::CBitResolutionDialog(CWnd* parent) : CDialog(BitResolutionDialogTemplate(), parent)
{
    AddEmptyCommand(ID_HELP);
    // Covers ids 1000 to 1016. A click on any of them is a choice, so OK may be enabled from then
    // on.
    AddCommandRange(IDC_BITS_FIRST, IDC_BITS_FIRST + kBitChoices - 1, [this](unsigned) { EnableDlgItem(IDOK, true); });
}

bool CBitResolutionDialog::OnInitDialog()
{
    const bool result = CDialog::OnInitDialog();
    // A 32-bit float project has no button of its own: OK waits for a choice, so that it never
    // closes the dialog with nothing done.
    EnableDlgItem(IDOK, m_Choice >= 0);
    return result;
}

void CBitResolutionDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Radio(dx, IDC_BITS_FIRST, m_Choice);
}

DialogTemplate SaveFormatDialogTemplate()
{
    DialogTemplate t;
    t.id = IDD_SAVE_FORMAT;
    t.caption = QString::fromUtf8("Im neuen Format speichern");
    t.cx = 260;
    t.cy = 130;
    t.style = DLG_SYSMENU | DLG_CENTER;
    const char* layouts[] = {"1 Mono-Sample", "2 Mono-Samples (L && R)", "1 Stereo-Sample"};
    const char* storages[] = {"RAM", "HD"};
    for (int side = 0; side < 2; ++side) {
        const int x = 7 + side * 126;
        const int layoutId = side ? IDC_FORMAT_NEW_LAYOUT : IDC_FORMAT_OLD_LAYOUT;
        const int storageId = side ? IDC_FORMAT_NEW_STORAGE : IDC_FORMAT_OLD_STORAGE;
        // Side 0 is the present format and is shown disabled; side 1 is the new one at x = 133,
        // where the user chooses.
        const uint32_t off = side ? 0u : DS_DISABLED;
        t.items.push_back({DlgControl::GroupBox, -1, QString::fromUtf8(side ? "Neues Format" : "Jetziges Format"), x,
                           5, 120, 90, 0});
        for (int i = 0; i < 3; ++i)
            t.items.push_back({DlgControl::RadioButton, layoutId + i, QString::fromUtf8(layouts[i]), x + 8,
                               18 + i * 14, 104, 10, (i == 0 ? DS_GROUP : 0u) | off});
        for (int i = 0; i < 2; ++i)
            t.items.push_back({DlgControl::RadioButton, storageId + i, QString::fromUtf8(storages[i]), x + 8 + i * 50,
                               66, 44, 10, (i == 0 ? DS_GROUP : 0u) | off});
    }
    // Hidden, so the user cannot change it; it carries m_Wave through the dialog to the choice
    // made in SaveInFormat.
    t.items.push_back({DlgControl::CheckBox, IDC_FORMAT_WAVE, QString::fromUtf8("Wave-Format"), 140, 80, 80, 10,
                       DS_GROUP | DS_HIDDEN});
    t.items.push_back({DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 7, 106, 50, 14, DS_GROUP});
    t.items.push_back({DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 67, 106, 50, 14, 0});
    t.items.push_back({DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 127, 106, 50, 14, 0});
    return t;
}

CSaveFormatDialog::CSaveFormatDialog(CWnd* parent) : CDialog(SaveFormatDialogTemplate(), parent)
{
    AddEmptyCommand(ID_HELP);
}

bool CSaveFormatDialog::OnInitDialog()
{
    return CDialog::OnInitDialog();
}

void CSaveFormatDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Radio(dx, IDC_FORMAT_OLD_LAYOUT, m_OldLayout);
    DDX_Radio(dx, IDC_FORMAT_OLD_STORAGE, m_OldStorage);
    DDX_Radio(dx, IDC_FORMAT_NEW_LAYOUT, m_NewLayout);
    DDX_Radio(dx, IDC_FORMAT_NEW_STORAGE, m_NewStorage);
    DDX_Check(dx, IDC_FORMAT_WAVE, m_Wave);
}

ProjektInfo* ChangeBitResolution(ProjektInfo* project, CWnd* parent)
{
    const SampleInfo* first = FirstChannel(project);
    if (!IsWave(project) || !first)
        return nullptr;
    CBitResolutionDialog dlg(parent);
    // Turns bits into a button index: 16 gives 15, 24 gives 16, and anything else, such as 32,
    // gives -1 for no selection.
    dlg.m_Choice = first->si_Bits >= 1 && first->si_Bits <= 16 ? first->si_Bits - 1 : first->si_Bits == 24 ? 16 : -1;
    if (dlg.DoModal() != IDOK || dlg.m_Choice < 0 || dlg.m_Choice >= kBitChoices)
        return nullptr;
    // The reverse of the mapping above: index 7 gives 8 bits, index 16 gives 24.
    const int32_t bits = dlg.m_Choice < 16 ? dlg.m_Choice + 1 : 24;
    return ChangeBitResolutionTo(project, bits);
}

ProjektInfo* SaveInFormat(ProjektInfo* project, CWnd* parent)
{
    if (!IsWave(project) || !FirstChannel(project))
        return nullptr;
    CSaveFormatDialog dlg(parent);
    // Old and new start out equal, so OK without a change asks for the present format.
    dlg.m_OldLayout = dlg.m_NewLayout = CurrentChannelLayout(project);
    dlg.m_OldStorage = dlg.m_NewStorage = (project->pi_StorageFlags & MEM_HD) ? 1 : 0;
    dlg.m_Wave = (project->pi_StorageFlags & MEM_WAVEHEADER) ? 1 : 0;
    if (dlg.DoModal() != IDOK)
        return nullptr;
    const SaveFormatChoice choice{dlg.m_NewLayout, dlg.m_NewStorage, dlg.m_Wave};
    return SaveInFormatAs(project, choice);
}

void ConvertDocCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    switch (id) {
    case 32914:
        if (CheckWaveProjektEditable(p)) {
            // Created after the check, so a refused command never touches the abort flags. The
            // braces end its life before the break.
            LongOperation operation(false);
            ChangeBitResolution(p);
        }
        break;
    case 32934:
        if (CheckWaveProjektEditable(p) && p->pi_Length > 0)
            BuildSubSamplesForRange(p, 0, p->pi_Length);
        // Runs for any project, even when the rebuild was skipped because the project was refused
        // or empty.
        if (p)
            ProjektViews().ProjektChanged(p);
        break;
    case 32984:
        if (RequireWaveProjekt(p)) {
            LongOperation operation(true);
            SaveInFormat(p);
        }
        break;
    case 33001:
        ToggleMultiCardPlayback(p);
        break;
    case 33262:
    case 33263:
        if (RequireWaveProjekt(p)) {
            LongOperation operation(false);
            ConvertProjektBitsQuick(p, id == 33263 ? 1 : 0);
        }
        break;
    case 33290:
    case 33291:
        if (p)
            p->pi_OutputCount = id == 33290 ? 1 : 2;
        break;
    case 33203:
        SaveCompleteVIPTo(p);
        break;
    case 33503:
        if (RequireVip(p))
            ExportEDLCommand(p);
        break;
    default:
        break;
    }
}

void UpdateConvertDocCommand(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    const SampleInfo* first = FirstChannel(p);
    switch (ui->m_nID) {
    case 32914:
        // If the rule does not apply, the entry's state is left untouched rather than disabled.
        if (DocRuleApplies(DocRule::WaveEdit))
            ui->Enable(DocRuleEnabled(p, DocRule::WaveEdit));
        break;
    case 32934:
        if (DocRuleApplies(DocRule::WaveEdit))
            ui->Enable(DocRuleEnabled(p, DocRule::WaveEdit));
        break;
    case 32984:
        if (DocRuleApplies(DocRule::Wave))
            ui->Enable(DocRuleEnabled(p, DocRule::Wave));
        break;
    case 33001:
        ui->Enable(IsVip(p));
        // IsVip is tested before the output count is read; a wave project with count 2 shows no
        // check mark.
        ui->SetCheck(IsVip(p) && p->pi_OutputCount == 2 ? 1 : 0);
        break;
    case 33203:
        if (DocRuleApplies(DocRule::Vip))
            ui->Enable(DocRuleEnabled(p, DocRule::Vip));
        break;
    case 33262:
        // Tests the storage size of the first channel's samples, four bytes, whereas 33263 below
        // tests its bit count, 16. An empty project disables both.
        ui->Enable(IsWave(p) && p->pi_Length > 0 && first && first->si_BytesPerSample == 4);
        break;
    case 33263:
        ui->Enable(IsWave(p) && p->pi_Length > 0 && first && first->si_Bits == 16);
        break;
    default:
        break;
    }
}
