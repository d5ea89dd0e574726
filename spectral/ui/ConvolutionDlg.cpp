/*
 * Runs a modal dialog that sets the gain, the share of the original and the impulse project for a
 * convolution and leaves them in the global Convolution. While the dialog is open the two numbers
 * live in m_Gain and m_Share; an edit and its bar both write there, and each handler then brings
 * the other control into line. m_Syncing marks text set by the program, so that it is not taken
 * for typing. OK and the preview first pass UpdateData(true), which checks the ranges, and then
 * copy the members and the selected name into Convolution.
 */
#include "spectral/ui/ConvolutionDlg.h"

#include <QComboBox>
#include <QFileInfo>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "effects/ui/EffectPresetFiles.h"
#include "effects/DynamicsPreset.h"
#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "platform/UiBridge.h"
#include "spectral/room/Convolution.h"
#include "store/FilePrim.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

namespace {

constexpr const char* kCvlFilter = "(*.cvl)|*.cvl|(*.*)|*.*||";
// The slider, the typed value and the range check in DoDataExchange share these limits, so the
// gain bar has 61 positions, 0 to 60.
constexpr int kGainMin = -40, kGainMax = 20;

bool AskPresetPath(std::string* path, FileDialogKind kind)
{
    return AskEffectPresetPath(path, kind, "*.cvl", kCvlFilter);
}

// An inverted vertical bar: the top is the maximum.
void SetBar(QScrollBar* bar, int lowest, int highest, int value)
{
    if (!bar)
        return;
    // Changing the range or the position would otherwise send the bar's signals, as if the user
    // had moved it.
    const QSignalBlocker quiet(bar);
    bar->setRange(0, highest - lowest);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    // For a gain of -10 the range is 0..60 and the position 20 - (-10) = 30; +20 sits at position
    // 0, the top. A value outside the range stops at the nearer end, while the caller's number
    // stays as it is.
    bar->setSliderPosition(highest - std::clamp(value, lowest, highest));
}

} // namespace

// Items that the code never addresses carry the id -1; the others use the ids from the header. The
// help button is disabled and has no command.
DialogTemplate ConvolutionDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_CONVOLUTION;
    t.caption = QString::fromUtf8("Faltung");
    t.cx = 232;
    t.cy = 150;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, QString::fromUtf8("Faltungs-Sample:"), 7, 9, 60, 8, 0},
        {DlgControl::ComboDropList, IDC_CV_LIST, QString(), 68, 7, 90, 80, DS_GROUP},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Mix"), 7, 26, 151, 100, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Ergebnis:\n (dB)"), 14, 38, 40, 18, 0},
        {DlgControl::Edit, IDC_CV_GAIN, QString(), 14, 58, 32, 12, DS_GROUP},
        {DlgControl::ScrollBarVert, IDC_CV_GAIN_BAR, QString(), 52, 38, 10, 82, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Original: %"), 84, 38, 44, 8, 0},
        {DlgControl::Edit, IDC_CV_SHARE, QString(), 84, 58, 32, 12, DS_GROUP},
        {DlgControl::ScrollBarVert, IDC_CV_SHARE_BAR, QString(), 134, 38, 10, 82, 0},
        {DlgControl::CheckBox, IDC_CV_COPY, QString::fromUtf8("Erzeuge Kopie"), 7, 132, 80, 10, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 168, 7, 57, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 168, 25, 57, 14, 0},
        {DlgControl::PushButton, IDC_CV_PREVIEW, QString::fromUtf8("Vorschau"), 168, 47, 57, 14, 0},
        {DlgControl::PushButton, IDC_CV_LOAD, QString::fromUtf8("&Lade Setup..."), 168, 69, 57, 14, 0},
        {DlgControl::PushButton, IDC_CV_SAVE, QString::fromUtf8("&Speichere Setup..."), 168, 87, 57, 14, 0},
        {DlgControl::PushButton, IDC_CV_HELP, QString::fromUtf8("&Hilfe"), 168, 129, 57, 14, DS_DISABLED},
    };
    return t;
}

CConvolutionDlg::CConvolutionDlg(ProjektInfo* target, CWnd* parent)
    : CDialog(ConvolutionDlgTemplate(), parent), m_pTarget(target)
{
    // Edits report a change for program-set text as well as for typing, hence the m_Syncing test
    // at the start of both handlers.
    AddNotify(IDC_CV_GAIN, EN_CHANGE, [this] { GainTyped(); });
    AddNotify(IDC_CV_SHARE, EN_CHANGE, [this] { ShareTyped(); });
    AddCommand(IDC_CV_PREVIEW, [this] { Preview(); });
    AddCommand(IDC_CV_LOAD, [this] { LoadPreset(); });
    AddCommand(IDC_CV_SAVE, [this] { SavePreset(); });
}

bool CConvolutionDlg::OnInitDialog()
{
    ContinueFlag = 1;
    // The defaults are put in once; later openings start from whatever the last OK or preview
    // stored.
    if (Convolution.cv_FirstOpen) {
        Convolution.cv_Gain = -10;
        Convolution.cv_Share = 0;
        Convolution.cv_ListIndex = 0;
        Convolution.cv_FirstOpen = 0;
    }
    m_Gain = Convolution.cv_Gain;
    m_Share = Convolution.cv_Share;
    FillList();
    CheckDlgButton(IDC_CV_COPY, (EffectCopyOptions & kConvolutionCopyBit) ? 1 : 0);
    ShowValues();
    return true;
}

void CConvolutionDlg::FillList()
{
    QComboBox* list = GetComboBox(IDC_CV_LIST);
    if (!list)
        return;
    list->clear();
    const std::string& remembered = Convolution.cv_ImpulseName;
    ProjektInfo* first = FindImpulseProjekt(remembered);
    // The target cannot be its own impulse response. With first cleared, entry 0 becomes the " "
    // placeholder.
    if (first == m_pTarget)
        first = nullptr;
    list->addItem(first ? QString::fromUtf8(first->pi_Name) : QStringLiteral(" "));
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        // Skipping first keeps the remembered project from appearing twice, as it already stands
        // at the top.
        if (p == m_pTarget || p == first || p->pi_Kind != PK_WAVE || (p->pi_TempFlags & TMP_TEMPORARY))
            continue;
        list->addItem(QString::fromUtf8(p->pi_Name));
    }
    list->setCurrentIndex(0);
}

std::vector<std::string> CConvolutionDlg::ListedNames() const
{
    std::vector<std::string> out;
    if (QComboBox* list = GetComboBox(IDC_CV_LIST))
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->itemText(i).toStdString());
    return out;
}

// Setting the edits would call GainTyped and ShareTyped, so m_Syncing covers both calls. The bars
// need no such cover because SetBar blocks their signals.
void CConvolutionDlg::ShowValues()
{
    m_Syncing = true;
    SetDlgItemInt(IDC_CV_GAIN, m_Gain);
    SetDlgItemInt(IDC_CV_SHARE, m_Share);
    m_Syncing = false;
    SetBar(GetScrollBar(IDC_CV_GAIN_BAR), kGainMin, kGainMax, m_Gain);
    SetBar(GetScrollBar(IDC_CV_SHARE_BAR), 0, 100, m_Share);
}

void CConvolutionDlg::GainTyped()
{
    if (m_Syncing)
        return;
    bool ok = false;
    const int v = GetDlgItemInt(IDC_CV_GAIN, &ok);
    if (!ok)
        return;
    // The number is kept as typed: 50 puts the bar at +20 but stays 50 here, until UpdateData
    // refuses it on OK, preview or save. Unreadable text leaves the last number in place.
    m_Gain = v;
    SetBar(GetScrollBar(IDC_CV_GAIN_BAR), kGainMin, kGainMax, v);
}

void CConvolutionDlg::ShareTyped()
{
    if (m_Syncing)
        return;
    bool ok = false;
    const int v = GetDlgItemInt(IDC_CV_SHARE, &ok);
    if (!ok)
        return;
    m_Share = v;
    SetBar(GetScrollBar(IDC_CV_SHARE_BAR), 0, 100, v);
}

void CConvolutionDlg::OnVScroll(int, int, QAbstractSlider* bar)
{
    if (bar == GetScrollBar(IDC_CV_GAIN_BAR)) {
        // Undoes the inversion of SetBar: position 30 gives 20 - 30 = -10 dB.
        m_Gain = kGainMax - bar->sliderPosition();
        m_Syncing = true;
        SetDlgItemInt(IDC_CV_GAIN, m_Gain);
        m_Syncing = false;
    } else if (bar == GetScrollBar(IDC_CV_SHARE_BAR)) {
        m_Share = 100 - bar->sliderPosition();
        m_Syncing = true;
        SetDlgItemInt(IDC_CV_SHARE, m_Share);
        m_Syncing = false;
    }
}

void CConvolutionDlg::DoDataExchange(CDataExchange* dx)
{
    // Each range check directly follows the exchange of its own value, since it tests the number
    // just read from the edit.
    DDX_Text(dx, IDC_CV_GAIN, m_Gain);
    DDV_MinMaxInt(dx, m_Gain, kGainMin, kGainMax);
    DDX_Text(dx, IDC_CV_SHARE, m_Share);
    DDV_MinMaxInt(dx, m_Share, 0, 100);
}

// Shows the message itself when nothing is chosen, so callers just stop on an empty result and add
// no message of their own.
std::string CConvolutionDlg::SelectedName()
{
    QComboBox* list = GetComboBox(IDC_CV_LIST);
    const QString text = list ? list->currentText() : QString();
    if (text.isEmpty() || text == QStringLiteral(" ")) {
        MsgBoxId(IdsNoImpulseChosen, MB_OK);
        return {};
    }
    return text.toStdString();
}

void CConvolutionDlg::Preview()
{
    if (!UpdateData(true))
        return;
    const std::string name = SelectedName();
    if (name.empty())
        return;
    // The call below carries neither the numbers nor the name, so they go through Convolution and
    // must be stored first. They stay there even if the dialog is cancelled afterwards. The range
    // check makes the narrowing to 16 bits lossless.
    Convolution.cv_Gain = static_cast<int16_t>(m_Gain);
    Convolution.cv_Share = m_Share;
    Convolution.cv_ImpulseName = name;
    PreviewFunction(m_pTarget, EFFECT_CONVOLUTION, nullptr);
}

void CConvolutionDlg::LoadPreset()
{
    std::string path;
    if (!AskPresetPath(&path, FileDialogOpen))
        return;
    // Read into locals, so a file of the wrong format leaves the current values untouched.
    int16_t gain = 0;
    int32_t share = 0;
    if (!ReadConvolutionPreset(path.c_str(), &gain, &share)) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return;
    }
    m_Gain = gain;
    m_Share = share;
    ShowValues();
}

void CConvolutionDlg::SavePreset()
{
    // Checked before the file dialog opens, so a preset is not written with numbers out of range.
    // The impulse name is not part of the preset.
    if (!UpdateData(true))
        return;
    std::string path;
    if (!AskPresetPath(&path, FileDialogSave))
        return;
    // "hall" becomes "hall.cvl", while "hall.v2" already counts as having a suffix and is kept.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty())
        path += ".cvl";
    if (!WriteConvolutionPreset(path.c_str(), static_cast<int16_t>(m_Gain), m_Share))
        ShowFileMessage(IdsFileOpenFailed, path.c_str());
}

void CConvolutionDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    QComboBox* list = GetComboBox(IDC_CV_LIST);
    Convolution.cv_ListIndex = list ? list->currentIndex() : 0;
    Convolution.cv_Gain = static_cast<int16_t>(m_Gain);
    Convolution.cv_Share = m_Share;
    SetEffectCopyBit(kConvolutionCopyBit, IsDlgButtonChecked(IDC_CV_COPY) != 0);
    const std::string name = SelectedName();
    Convolution.cv_ImpulseName = name.empty() ? std::string(" ") : name;
    // A project closed while the dialog was open is not there any more.
    if (!name.empty() && !FindImpulseProjekt(name)) {
        MsgBoxId(IdsNoImpulseChosen, MB_OK);
        Convolution.cv_ImpulseName = " ";
    }
    // " " stands for no impulse project. The dialog then closes as cancelled, although gain, share
    // and copy option are already stored.
    EndDialog(Convolution.cv_ImpulseName == " " ? IDCANCEL : IDOK);
}

void CConvolutionDlg::OnCancel()
{
    GetUiBridge().WaitForEscapeRelease();
    EndDialog(IDCANCEL);
}

int RunConvolutionDlg(ProjektInfo* project, PlayListEntry*)
{
    if (!project)
        return 0;
    CConvolutionDlg dlg(project);
    return dlg.DoModal() == IDOK ? 1 : 0;
}
